#pragma once
// The toolkit's table view: a QTableView that also tells a click on an item
// as SignalClicked. Its horizontal header is the toolkit's CHeaderView, and a
// cell draws the picture its item holds under ROLE_TABLE_PIXMAP over its
// background, placed by the item's text alignment. Over a cell whose item
// holds ROLE_TABLE_CURSOR the mouse takes that cursor (true: a pointing
// hand), as over a button.
#include <QStyledItemDelegate>
#include <QTableView>

#include "widgetry/HeaderView.h"

namespace Widgetry {

enum TableViewRole {
    ROLE_TABLE_PIXMAP = 436, // a QPixmap drawn in the cell
    ROLE_TABLE_CURSOR = 476, // a QCursor, or true, over the cell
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
    explicit CTableView(QWidget *pParent = nullptr);

signals:
    void SignalClicked(const QModelIndex &index);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
};

} // namespace Widgetry
