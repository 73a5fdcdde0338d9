#pragma once
// The toolkit's table view: a QTableView that also tells a click on an item
// as SignalClicked.
#include <QTableView>

namespace Widgetry {

class CTableView : public QTableView
{
    Q_OBJECT

public:
    explicit CTableView(QWidget *pParent = nullptr) : QTableView(pParent)
    {
        connect(this, &QAbstractItemView::clicked, this, &CTableView::SignalClicked);
    }

signals:
    void SignalClicked(const QModelIndex &index);
};

} // namespace Widgetry
