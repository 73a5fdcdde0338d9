#pragma once
// Checkable device lists for device pickers: each row shows a box whose
// state the rows keep under ROLE_CHECK_STATE_STORE, and the models report
// what was ticked. GUI thread only.
#include <QList>
#include <QModelIndexList>
#include <QStringList>

#include "DeviceCombinationModel.h"
#include "viewbroker/ModelRoles.h"
#include "widgetry/Combination_Model.h"

// Makes a combination model checkable: the check state that views read and
// write (Qt::CheckStateRole) is the one the row keeps.
template <class Base>
class CCheckableModel : public Base
{
public:
    using Base::Base;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (role == Qt::CheckStateRole) {
            const QVariant stored = Base::data(index, ViewBroker::ROLE_CHECK_STATE_STORE);
            if (stored.isValid())
                return stored;
        }
        return Base::data(index, role);
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override
    {
        return Base::setData(index, value, role == Qt::CheckStateRole ? ViewBroker::ROLE_CHECK_STATE_STORE : role);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return Base::flags(index) | Qt::ItemIsUserCheckable;
    }

    // Gives every top-level row that check state.
    void SetAllCheckState(Qt::CheckState state)
    {
        for (int row = 0; row < this->rowCount(); ++row)
            setData(this->index(row, 0), state, Qt::CheckStateRole);
    }

protected:
    bool IsChecked(const QModelIndex &index) const
    {
        return data(index, Qt::CheckStateRole).toInt() == Qt::Checked;
    }
};

// The plug-ins' devices, without row actions.
class CCheckedDeviceModel : public CCheckableModel<CDeviceCombinationModel>
{
    Q_OBJECT

public:
    explicit CCheckedDeviceModel(QObject *pParent = nullptr);
    ~CCheckedDeviceModel() override;

    // Of the checked top-level rows: the ids (ROLE_OBJECT_ID) of rows of
    // kind 55, 59 and 91.
    QList<int> GetCheckedIDsOfKind55() const;
    QList<int> GetCheckedIDsOfKind59() const;
    QList<int> GetCheckedIDsOfKind91() const;
    // The device GUIDs of those of any kind but 57 and 59.
    QStringList GetCheckedDeviceGUIDs() const;
    // The indexes of those of kind 55, 59, 91, and of every other kind.
    QModelIndexList GetCheckedIndexesOfKind55() const;
    QModelIndexList GetCheckedIndexesOfKind59() const;
    QModelIndexList GetCheckedIndexesOfKind91() const;
    QModelIndexList GetCheckedIndexesOfOtherKinds() const;

private:
    // The checked top-level rows whose kind passes.
    template <class Pass>
    QModelIndexList CheckedRows(Pass pass) const;
    QList<int> IDsOf(const QModelIndexList &rows) const;
};

// Matrix outputs: no rows of its own; models added to it are reported.
class CCheckedMatrixModel : public CCheckableModel<Widgetry::CCombination_Model>
{
    Q_OBJECT

public:
    explicit CCheckedMatrixModel(QObject *pParent = nullptr);
    ~CCheckedMatrixModel() override;

    // The device GUIDs of the checked top-level rows of kind 40.
    QStringList GetCheckedDeviceGUIDs() const;
};

// The devices of the interface registry's device manager, every row and
// child row unchecked at first.
class CCheckedACSDeviceModel : public CCheckableModel<Widgetry::CCombination_Model>
{
    Q_OBJECT

public:
    explicit CCheckedACSDeviceModel(QObject *pParent = nullptr);
    ~CCheckedACSDeviceModel() override;

    // Of each top-level row with children, the text of every checked child
    // (the role its kind names); of each checked top-level row without
    // children, its device GUID.
    QStringList GetCheckedTexts() const;
};
