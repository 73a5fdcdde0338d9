/*
 * Redirects check states to a role of their own: setData writes there, data looks there first, and
 * GetCheckedIndexes reads through data, so it sees what a view sees.
 */
#include "CheckedModel.h"

#include "viewbroker/ModelRoles.h"

namespace BrispCommDialog {

CCheckedModel::CCheckedModel(QObject *pParent) : QStandardItemModel(pParent) {}

CCheckedModel::~CCheckedModel() = default;

QVariant CCheckedModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::CheckStateRole) {
        // An invalid value means nothing was stored yet; the item's own state then answers.
        const QVariant stored = QStandardItemModel::data(index, ViewBroker::ROLE_CHECK_STATE_STORE);
        if (stored.isValid())
            return stored;
    }
    return QStandardItemModel::data(index, role);
}

bool CCheckedModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    return QStandardItemModel::setData(index, value,
                                       role == Qt::CheckStateRole ? int(ViewBroker::ROLE_CHECK_STATE_STORE) : role);
}

Qt::ItemFlags CCheckedModel::flags(const QModelIndex &index) const
{
    return QStandardItemModel::flags(index) | Qt::ItemIsUserCheckable;
}

// Looks at top-level rows only. A missing state reads as 0, unchecked, and partially checked rows
// are left out.
QList<QModelIndex> CCheckedModel::GetCheckedIndexes() const
{
    QList<QModelIndex> checked;
    for (int row = 0; row < rowCount(); ++row) {
        const QModelIndex first = index(row, 0);
        if (data(first, Qt::CheckStateRole).toUInt() == Qt::Checked)
            checked.append(first);
    }
    return checked;
}

} // namespace BrispCommDialog
