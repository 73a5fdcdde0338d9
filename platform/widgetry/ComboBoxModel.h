#pragma once
// The toolkit's model of a device list box: one entry for all ("All") first,
// then the rows of every model added, in order. GUI thread only.
#include "widgetry/Combination_Model.h"

class QStandardItemModel;

namespace Widgetry {

class CComboBoxModel : public CCombination_Model
{
    Q_OBJECT

public:
    explicit CComboBoxModel(QObject *pParent = nullptr);
    ~CComboBoxModel() override;

    // Appends the model's rows; not owned. False as AddModel gives it.
    bool AddComboBoxModel(QAbstractItemModel *pModel);

private:
    QStandardItemModel *m_pAllModel;
};


} // namespace Widgetry
