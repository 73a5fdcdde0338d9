#pragma once
// The toolkit's sort and filter proxy of tables: it filters on every column
// at once (a row stays when any of its cells matches the pattern) and sorts
// as Qt's proxy does.
#include <QSortFilterProxyModel>

namespace Widgetry {

class CMutilColumnFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit CMutilColumnFilterProxyModel(QObject *pParent = nullptr) : QSortFilterProxyModel(pParent)
    {
        setFilterKeyColumn(-1);
    }
};

} // namespace Widgetry
