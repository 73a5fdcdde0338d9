/*
 * Draws pictures in table cells and changes the mouse cursor over them, both driven by roles of
 * the model's data. The delegate reads the picture through one helper for the size hint and for
 * painting, so both start from the same size. The view installs header and delegate, and asks for
 * the cursor role on each mouse move it gets.
 */
#include "widgetry/TableView.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace Widgetry {

namespace {

QPixmap CellPixmap(const QModelIndex &index)
{
    const QVariant value = index.data(ROLE_TABLE_PIXMAP);
    return value.userType() == QMetaType::QPixmap ? value.value<QPixmap>() : QPixmap();
}

// The picture's size in the view's pixels.
QSize LogicalSize(const QPixmap &pixmap)
{
    // A 64x64 pixmap with a ratio of 2 covers 32x32 here.
    return pixmap.size() / pixmap.devicePixelRatio();
}

} // namespace

void CTableViewDelegate::paint(QPainter *pPainter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyledItemDelegate::paint(pPainter, option, index);
    const QPixmap pixmap = CellPixmap(index);
    if (pixmap.isNull())
        return;
    const QVariant align = index.data(Qt::TextAlignmentRole);
    const Qt::Alignment alignment =
        align.isValid() ? Qt::Alignment(align.toInt()) : Qt::Alignment(Qt::AlignCenter);
    const QSize size = LogicalSize(pixmap).boundedTo(option.rect.size());
    const QRect target = QStyle::alignedRect(option.direction, alignment, size, option.rect);
    pPainter->save();
    pPainter->setClipRect(option.rect);
    pPainter->drawPixmap(target, pixmap);
    pPainter->restore();
}

QSize CTableViewDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize hint = QStyledItemDelegate::sizeHint(option, index);
    const QPixmap pixmap = CellPixmap(index);
    // A 32x32 picture asks for at least 36x36.
    return pixmap.isNull() ? hint : hint.expandedTo(LogicalSize(pixmap) + QSize(4, 4));
}

CTableView::CTableView(QWidget *pParent) : QTableView(pParent)
{
    setHorizontalHeader(new CHeaderView(Qt::Horizontal, this));
    setItemDelegate(new CTableViewDelegate(this));
    // Without tracking, move events come only while a button is held.
    setMouseTracking(true);
    connect(this, &QAbstractItemView::clicked, this, &CTableView::SignalClicked);
}

void CTableView::mouseMoveEvent(QMouseEvent *event)
{
    QTableView::mouseMoveEvent(event);
    const QVariant cursor = indexAt(event->pos()).data(ROLE_TABLE_CURSOR);
    // Off the cells indexAt gives an invalid index, whose data is an invalid QVariant, so the
    // cursor is unset.
    if (cursor.userType() == QMetaType::QCursor)
        viewport()->setCursor(cursor.value<QCursor>());
    else if (cursor.toBool())
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

} // namespace Widgetry
