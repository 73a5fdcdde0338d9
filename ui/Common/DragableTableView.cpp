/*
 * Starts a drag of one row once the left button has moved far enough from where it was pressed;
 * mousePressEvent stores that point and mouseMoveEvent measures from it.
 */
#include "DragableTableView.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>

CDragableTableView::CDragableTableView(QWidget *pParent) : CTableView(pParent)
{
    setSortingEnabled(false);
}

CDragableTableView::~CDragableTableView() = default;

void CDragableTableView::SetDragEnabled(bool bEnabled)
{
    m_bDragEnabled = bEnabled;
}

void CDragableTableView::mousePressEvent(QMouseEvent *pEvent)
{
    m_ptPress = pEvent->pos();
    CTableView::mousePressEvent(pEvent);
}

void CDragableTableView::mouseMoveEvent(QMouseEvent *pEvent)
{
    // manhattanLength adds both distances: with a start distance of 10, a move of 6 across and 5
    // down gives 11 and starts the drag.
    if (pEvent->modifiers() == Qt::NoModifier && m_bDragEnabled && (pEvent->buttons() & Qt::LeftButton) &&
        (pEvent->pos() - m_ptPress).manhattanLength() >= QApplication::startDragDistance()) {
        auto *pData = new QMimeData;
        // The row under the press point, not under the cursor now; row 4 travels as the text "4".
        pData->setData(QString::fromLatin1(kDragMimeType), QByteArray::number(indexAt(m_ptPress).row()));
        auto *pDrag = new QDrag(this);
        pDrag->setMimeData(pData);
        pDrag->setPixmap(QPixmap(QStringLiteral(":/Talvix/Tree/Images/Public/Control/Tree/Camera.png")));
        ExecDrag(pDrag);
    }
    CTableView::mouseMoveEvent(pEvent);
}

void CDragableTableView::ExecDrag(QDrag *pDrag)
{
    // Returns only when the drag has ended, so mouseMoveEvent calls the base class after the drop.
    pDrag->exec(Qt::MoveAction);
}
