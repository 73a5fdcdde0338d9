/*
 * Shows tool icons in a list and lets the user reorder them. A drag packs the strip's name and a
 * row into bytes; enter, move and drop each unpack them through DraggedRow and go on only when
 * both fit this strip. Drops and Control with an arrow key end in MoveIcon. Strips are told apart
 * by the name alone, so each needs its own.
 */
#include "ToolIconView.h"

#include <QDataStream>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace Widgetry {

CToolIconView::CToolIconView(QWidget *pParent) : QListWidget(pParent)
{
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setMovement(QListView::Snap);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void CToolIconView::AddToolIcon(const QPixmap &pixmap, const QString &strText, int nId, bool bShown)
{
    // The parent argument appends the item to the list at once, so EditToolIcon finds it belongs
    // to this view.
    auto *item = new QListWidgetItem(this);
    EditToolIcon(item, pixmap, strText, nId, bShown);
}

void CToolIconView::EditToolIcon(QListWidgetItem *pItem, const QPixmap &pixmap, const QString &strText, int nId,
                                 bool bShown)
{
    if (pItem == nullptr || pItem->listWidget() != this)
        return;
    pItem->setIcon(QIcon(pixmap));
    pItem->setText(strText);
    pItem->setToolTip(strText);
    pItem->setData(kIdRole, nId);
    pItem->setData(kShownRole, bShown);
}

void CToolIconView::GetAllAddedToolType(QVector<int> &ids, QVector<bool> &shown) const
{
    // Filled in step, so ids[i] and shown[i] belong to the same icon.
    ids.clear();
    shown.clear();
    for (int i = 0; i < count(); ++i) {
        ids << item(i)->data(kIdRole).toInt();
        shown << item(i)->data(kShownRole).toBool();
    }
}

QStringList CToolIconView::mimeTypes() const
{
    return {QLatin1String(kMimeType)};
}

QMimeData *CToolIconView::mimeData(const QList<QListWidgetItem *> items) const
{
    // Null tells Qt that there is nothing to drag.
    if (items.isEmpty())
        return nullptr;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // DraggedRow must read these two back in the same order and types.
    out << m_strMimeName << row(items.first());
    auto *data = new QMimeData;
    data->setData(QLatin1String(kMimeType), bytes);
    return data;
}

int CToolIconView::DraggedRow(const QMimeData *pData) const
{
    if (pData == nullptr || !pData->hasFormat(QLatin1String(kMimeType)))
        return -1;
    QDataStream in(pData->data(QLatin1String(kMimeType)));
    QString name;
    int from = -1;
    in >> name >> from;
    // Bytes that end too early fail the status; the row must also exist in the list as it is now.
    if (in.status() != QDataStream::Ok || name != m_strMimeName || from < 0 || from >= count())
        return -1;
    return from;
}

void CToolIconView::dragEnterEvent(QDragEnterEvent *pEvent)
{
    if (DraggedRow(pEvent->mimeData()) < 0) {
        pEvent->ignore();
        return;
    }
    pEvent->setDropAction(Qt::MoveAction);
    pEvent->accept();
}

void CToolIconView::dragMoveEvent(QDragMoveEvent *pEvent)
{
    if (DraggedRow(pEvent->mimeData()) < 0) {
        pEvent->ignore();
        return;
    }
    pEvent->setDropAction(Qt::MoveAction);
    pEvent->accept();
}

void CToolIconView::dropEvent(QDropEvent *pEvent)
{
    const int from = DraggedRow(pEvent->mimeData());
    if (from < 0) {
        pEvent->ignore();
        return;
    }
    // Before the icon dropped on; after the last one when dropped past it.
    QListWidgetItem *target = itemAt(pEvent->pos());
    // Past the icons the target is count() - 1, the last place MoveIcon accepts.
    int to = target != nullptr ? row(target) : count() - 1;
    MoveIcon(from, to);
    // Moved here: the view must not remove the dragged row once more.
    pEvent->setDropAction(Qt::CopyAction);
    pEvent->accept();
}

void CToolIconView::MoveIcon(int from, int to)
{
    // This also stops a key move at either end: Left on row 0 asks for -1.
    if (to == from || from < 0 || from >= count() || to < 0 || to >= count())
        return;
    // takeItem gives the item up without deleting it, so its id and state survive until insertItem
    // takes it back. The target is the row it has afterwards: A B C D moved from 0 to 2 gives B C
    // A D.
    QListWidgetItem *moved = takeItem(from);
    insertItem(to, moved);
    setCurrentItem(moved);
}

void CToolIconView::keyPressEvent(QKeyEvent *pEvent)
{
    // Arrows on the numeric pad carry KeypadModifier, so it is masked out; Control with Shift
    // still goes to the base class.
    if ((pEvent->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && currentRow() >= 0) {
        const int key = pEvent->key();
        if (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down) {
            const int from = currentRow();
            MoveIcon(from, from + (key == Qt::Key_Left || key == Qt::Key_Up ? -1 : 1));
            return;
        }
    }
    QListWidget::keyPressEvent(pEvent);
}

} // namespace Widgetry
