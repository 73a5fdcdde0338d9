#include "ExpandTreeView.h"

#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "viewbroker/ModelRoles.h"
#include "widgetry/KeyRules.h"

namespace ViewBroker {

CExpandHeaderView::CExpandHeaderView(QWidget *pParent) : QHeaderView(Qt::Horizontal, pParent)
{
    setSectionsClickable(true);
    connect(this, &QHeaderView::sectionCountChanged, this, [this] {
        viewport()->update();
        Widgetry::RecheckSectionsByKeys(this);
    });
    // As a click: on a section's box, the box; elsewhere, Qt's own click.
    Widgetry::ClickSectionsByKeys(
        this, [this](int section) { return HasCheckBox(section) || Widgetry::SortsBySection(this, section); },
        [this](int section) {
            if (HasCheckBox(section))
                emit SignalCheckBoxClicked(section);
            else
                Widgetry::ClickSectionAsQtDoes(this, section);
        });
}

CExpandHeaderView::~CExpandHeaderView() = default;

bool CExpandHeaderView::HasCheckBox(int logicalIndex) const
{
    return model() != nullptr &&
           model()->headerData(logicalIndex, orientation(), ROLE_HEADER_CHECKABLE).toBool();
}

QRect CExpandHeaderView::CheckBoxRect(const QRect &rect) const
{
    QStyleOptionButton option;
    const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    return QRect(rect.left() + 3, rect.top() + (rect.height() - box.height()) / 2, box.width(), box.height());
}

void CExpandHeaderView::paintSection(QPainter *pPainter, const QRect &rect, int logicalIndex) const
{
    if (!HasCheckBox(logicalIndex)) {
        QHeaderView::paintSection(pPainter, rect, logicalIndex);
        return;
    }
    // The title moves right of the box.
    pPainter->save();
    QHeaderView::paintSection(pPainter, rect.adjusted(CheckBoxRect(rect).width() + 6, 0, 0, 0), logicalIndex);
    pPainter->restore();
    QStyleOptionButton option;
    option.rect = CheckBoxRect(rect);
    option.state = QStyle::State_Enabled;
    const int state = model()->headerData(logicalIndex, orientation(), Qt::CheckStateRole).toInt();
    option.state |= state == Qt::Checked ? QStyle::State_On
                    : state == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                    : QStyle::State_Off;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, pPainter, this);
}

void CExpandHeaderView::mousePressEvent(QMouseEvent *pEvent)
{
    const int logicalIndex = logicalIndexAt(pEvent->pos());
    if (logicalIndex >= 0 && HasCheckBox(logicalIndex)) {
        const QRect rect(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex), height());
        if (CheckBoxRect(rect).contains(pEvent->pos())) {
            emit SignalCheckBoxClicked(logicalIndex);
            return;
        }
    }
    QHeaderView::mousePressEvent(pEvent);
}

CExpandTreeView::CExpandTreeView(QWidget *pParent) : QTreeView(pParent)
{
    auto *header = new CExpandHeaderView(this);
    // As a tree view's own header: the last column takes the view's width,
    // so that names are not cut at a default column width.
    header->setStretchLastSection(true);
    setHeader(header);
    connect(header, &CExpandHeaderView::SignalCheckBoxClicked, this, &CExpandTreeView::OnHeaderCheckBoxClicked);
    connect(this, &QAbstractItemView::doubleClicked, this, &CExpandTreeView::SignalDoubleClicked);
}

CExpandTreeView::~CExpandTreeView() = default;

void CExpandTreeView::SetChildrenCheckState(const QModelIndex &parent, Qt::CheckState state)
{
    QAbstractItemModel *m = model();
    if (m == nullptr)
        return;
    for (int row = 0; row < m->rowCount(parent); ++row) {
        const QModelIndex child = m->index(row, 0, parent);
        if (m->flags(child) & Qt::ItemIsUserCheckable)
            m->setData(child, state, Qt::CheckStateRole);
        SetChildrenCheckState(child, state);
    }
}

void CExpandTreeView::OnHeaderCheckBoxClicked(int logicalIndex)
{
    QAbstractItemModel *m = model();
    if (m == nullptr)
        return;
    const bool checked = m->headerData(logicalIndex, Qt::Horizontal, Qt::CheckStateRole).toInt() == Qt::Checked;
    const Qt::CheckState state = checked ? Qt::Unchecked : Qt::Checked;
    m->setHeaderData(logicalIndex, Qt::Horizontal, state, Qt::CheckStateRole);
    SetChildrenCheckState(QModelIndex(), state);
    header()->viewport()->update();
}

void CExpandTreeView::FollowToggle(const QPersistentModelIndex &index, const QVariant &before)
{
    if (!index.isValid())
        return;
    const QVariant after = index.data(Qt::CheckStateRole);
    if (after.isValid() && after != before)
        SetChildrenCheckState(index, after.toInt() == Qt::Checked ? Qt::Checked : Qt::Unchecked);
}

void CExpandTreeView::mouseReleaseEvent(QMouseEvent *pEvent)
{
    // The box is toggled by the item delegate inside the base handler,
    // whichever delegate the view has.
    const QPersistentModelIndex index = indexAt(pEvent->pos());
    const QVariant before = index.data(Qt::CheckStateRole);
    QTreeView::mouseReleaseEvent(pEvent);
    FollowToggle(index, before);
}

void CExpandTreeView::keyPressEvent(QKeyEvent *pEvent)
{
    const bool plain = (pEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool enter = (pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter) && plain;
    const QModelIndex current = currentIndex();
    // Return opens the current row as a double click does, where something
    // listens; elsewhere it goes on (to a box's default button).
    if (enter && current.isValid() &&
        isSignalConnected(QMetaMethod::fromSignal(&CExpandTreeView::SignalDoubleClicked))) {
        if (!pEvent->isAutoRepeat())
            DoubleClick(current);
        return;
    }
    // Space ticks a row's box, as a click on it does; on a row without a box
    // a click only chooses it (the arrows do that), and what the mouse does
    // there is the double click.
    if (pEvent->key() == Qt::Key_Space && plain && current.isValid() &&
        !(current.flags() & Qt::ItemIsUserCheckable)) {
        if (!pEvent->isAutoRepeat()) {
            if (selectionModel() != nullptr)
                selectionModel()->select(current, selectionCommand(current, pEvent));
            DoubleClick(current);
        }
        return;
    }
    const QPersistentModelIndex index = current;
    const QVariant before = index.data(Qt::CheckStateRole);
    QTreeView::keyPressEvent(pEvent);
    FollowToggle(index, before);
}

void CExpandTreeView::DoubleClick(const QModelIndex &index)
{
    // As QTreeView's double click: told (SignalDoubleClicked follows), then
    // the row's editor where a double click opens one, or else a group opens
    // or closes.
    const QPersistentModelIndex row = index;
    emit doubleClicked(row);
    if (!row.isValid() || edit(row, QAbstractItemView::DoubleClicked, nullptr))
        return;
    if (itemsExpandable() && expandsOnDoubleClick() && model()->hasChildren(row))
        setExpanded(row, !isExpanded(row));
}

} // namespace ViewBroker
