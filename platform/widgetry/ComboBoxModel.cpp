/*
 * Starts the combined list with a one-row model of its own, added in the constructor, so "All"
 * stays ahead of the models added afterwards.
 */
#include "ComboBoxModel.h"

#include <QStandardItemModel>

namespace Widgetry {

CComboBoxModel::CComboBoxModel(QObject *pParent)
    : CCombination_Model(pParent), m_pAllModel(new QStandardItemModel(this))
{
    auto *all = new QStandardItem(tr("All"));
    all->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    m_pAllModel->appendRow(all);
    AddModel(m_pAllModel);
}

CComboBoxModel::~CComboBoxModel() = default;

bool CComboBoxModel::AddComboBoxModel(QAbstractItemModel *pModel)
{
    return AddModel(pModel);
}

} // namespace Widgetry
