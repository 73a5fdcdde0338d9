#pragma once
// The toolkit's table view: a QTableView that also tells a click on an item
// as SignalClicked. Its horizontal header is the toolkit's CHeaderView, and a
// cell draws the picture its item holds under ROLE_TABLE_PIXMAP over its
// background, placed by the item's text alignment.
#include <QStyledItemDelegate>
#include <QTableView>

#include "widgetry/HeaderView.h"

namespace Widgetry {

enum TableViewRole {
    ROLE_TABLE_PIXMAP = 436, // a QPixmap drawn in the cell
};

class CTableViewDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit CTableViewDelegate(QObject *pParent = nullptr) : QStyledItemDelegate(pParent) {}

    void paint(QPainter *pPainter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

class CTableView : public QTableView
{
    Q_OBJECT

public:
    explicit CTableView(QWidget *pParent = nullptr) : QTableView(pParent)
    {
        setHorizontalHeader(new CHeaderView(Qt::Horizontal, this));
        setItemDelegate(new CTableViewDelegate(this));
        connect(this, &QAbstractItemView::clicked, this, &CTableView::SignalClicked);
    }

signals:
    void SignalClicked(const QModelIndex &index);
};

} // namespace Widgetry
