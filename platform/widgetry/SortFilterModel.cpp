/*
 * Decides row by row which source rows the proxy lets through. Qt asks filterAcceptsRow; in keep
 * mode the base class answers, in hide mode its answer is negated once the empty pattern and the
 * row without a value are dealt with. A change of mode has the rows judged again.
 */
#include "SortFilterModel.h"

namespace Widgetry {

CSortFilterModel::CSortFilterModel(QObject *pParent) : QSortFilterProxyModel(pParent) {}

CSortFilterModel::~CSortFilterModel() = default;

bool CSortFilterModel::SetFilterMode(int nMode)
{
    if (nMode != FILTER_KEEP_MATCHES && nMode != FILTER_HIDE_MATCHES)
        return false;
    if (nMode != m_nFilterMode) {
        m_nFilterMode = nMode;
        invalidateFilter();
    }
    return true;
}

bool CSortFilterModel::HasFilterValue(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    const int column = filterKeyColumn();
    // A negative key column makes Qt match against all columns, so one valid value among them is
    // enough.
    if (column >= 0)
        return source->index(sourceRow, column, sourceParent).data(filterRole()).isValid();
    for (int c = 0; c < source->columnCount(sourceParent); ++c)
        if (source->index(sourceRow, c, sourceParent).data(filterRole()).isValid())
            return true;
    return false;
}

bool CSortFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_nFilterMode == FILTER_KEEP_MATCHES)
        return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    // Qt keeps the pattern in one of two forms, whichever was set last.
    if (filterRegularExpression().pattern().isEmpty() && filterRegExp().pattern().isEmpty())
        return true;
    // Qt would match such a row as an empty text; a pattern like .* fits that, and the negation
    // would hide the row.
    if (!HasFilterValue(sourceRow, sourceParent))
        return true;
    return !QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
}

CSecondarySortFilterModel::CSecondarySortFilterModel(QObject *pParent) : CSortFilterModel(pParent) {}

CSecondarySortFilterModel::~CSecondarySortFilterModel() = default;

} // namespace Widgetry
