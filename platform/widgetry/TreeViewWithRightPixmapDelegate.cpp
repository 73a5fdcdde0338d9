/*
 * Paints the tree item as usual, then lays its picture over the right end.
 */
#include "widgetry/TreeViewWithRightPixmapDelegate.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace Widgetry {

void CTreeViewWithRightPixmapDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QVariant data = index.data(kRightPixmapRole);
    QPixmap pixmap;
    if (data.userType() == QMetaType::QPixmap)
        pixmap = data.value<QPixmap>();
    else if (data.userType() == QMetaType::QIcon)
        pixmap = data.value<QIcon>().pixmap(option.decorationSize);
    // Data of another type and an icon that yields no pixmap both end here.
    if (pixmap.isNull())
        return;
    const QSize size = pixmap.size() / pixmap.devicePixelRatio();
    // QRect::right() is left + width - 1, hence the + 1: in a rect 100 wide from 0, a picture 16
    // wide covers 84 to 99.
    const QRect target(option.rect.right() + 1 - size.width(),
                       option.rect.top() + (option.rect.height() - size.height()) / 2, size.width(),
                       size.height());
    painter->drawPixmap(target, pixmap);
}

} // namespace Widgetry
