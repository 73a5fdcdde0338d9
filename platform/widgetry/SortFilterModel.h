#pragma once
// The toolkit's sort and filter proxies. Filter mode 0 is Qt's own filter:
// rows whose filter-role value matches the pattern stay. Filter mode 1
// turns it round: rows whose value matches are hidden, and a row without a
// value under the filter role is never hidden (nor is any row while the
// pattern is empty).
#include <QSortFilterProxyModel>

namespace Widgetry {

class CSortFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    enum FilterMode { FILTER_KEEP_MATCHES = 0, FILTER_HIDE_MATCHES = 1 };

    explicit CSortFilterModel(QObject *pParent = nullptr);
    ~CSortFilterModel() override;

    // 0 or 1; another value is refused (false) and the mode stays.
    bool SetFilterMode(int nMode);
    int GetFilterMode() const { return m_nFilterMode; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    bool HasFilterValue(int sourceRow, const QModelIndex &sourceParent) const;

    int m_nFilterMode = FILTER_KEEP_MATCHES;
};

// The proxy that the windows put over a second model of theirs; it filters
// as CSortFilterModel does.
class CSecondarySortFilterModel : public CSortFilterModel
{
    Q_OBJECT

public:
    explicit CSecondarySortFilterModel(QObject *pParent = nullptr);
    ~CSecondarySortFilterModel() override;
};

} // namespace Widgetry
