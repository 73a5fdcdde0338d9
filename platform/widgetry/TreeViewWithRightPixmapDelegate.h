#pragma once
// The toolkit's tree item delegate: the styled item, then the picture that
// the item gives under kRightPixmapRole (a QPixmap or a QIcon) against the
// item's right edge, centred vertically. An item without one is drawn as
// the styled delegate draws it.
#include <QStyledItemDelegate>

namespace Widgetry {

class CTreeViewWithRightPixmapDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRightPixmapRole = Qt::UserRole + 500;

    explicit CTreeViewWithRightPixmapDelegate(QObject *pParent = nullptr) : QStyledItemDelegate(pParent) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace Widgetry
