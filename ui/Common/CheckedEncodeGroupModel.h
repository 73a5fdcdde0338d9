#pragma once
// The encoding devices (groups) and their cameras of the group manager, as a
// tree whose rows can be ticked; the copy-to dialog's model. The check state
// of a row is kept under ROLE_CHECK_STATE_STORE. GUI thread only.
#include <QList>

#include "CommonTypes.h"
#include "viewbroker/LogicModel.h"

class CCheckedEncodeGroupModel : public ViewBroker::CEncodeLogicModel
{
    Q_OBJECT

public:
    explicit CCheckedEncodeGroupModel(QObject *pParent = nullptr);
    ~CCheckedEncodeGroupModel() override;

    // The ids of the ticked camera rows, in row order; device rows count
    // for nothing themselves.
    QList<talvix::ID> GetCheckedCameraIDs() const;
    // Ticks the camera rows of those ids and clears every other one.
    void SetCheckedCameras(const QList<talvix::ID> &ids);
    // Clears every camera row.
    void ClearChecks();

    // A row's check state is the stored one; a row never ticked is unchecked.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // A check state is stored under ROLE_CHECK_STATE_STORE.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // Calls f(index) for every camera row, in row order.
    template <class F> void ForEachCamera(F f) const;
};
