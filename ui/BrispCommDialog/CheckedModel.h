#pragma once
// The item model of the device tables with a check box in column 0. The
// check state (Qt::CheckStateRole) of an index is kept under
// ViewBroker::ROLE_CHECK_STATE_STORE, so that a model of rows filled item by
// item and one checked through the view agree on where it lies.
#include <QList>
#include <QModelIndex>
#include <QStandardItemModel>

namespace BrispCommDialog {

class CCheckedModel : public QStandardItemModel
{
    Q_OBJECT

public:
    explicit CCheckedModel(QObject *pParent = nullptr);
    ~CCheckedModel() override;

    // Qt::CheckStateRole answers the stored check state when there is one,
    // else the item's own.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // A write under Qt::CheckStateRole goes to the store.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Every index can be checked by the user.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Column 0 of every checked row, in row order.
    QList<QModelIndex> GetCheckedIndexes() const;
};

} // namespace BrispCommDialog
