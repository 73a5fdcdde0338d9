#pragma once
// The toolkit's combination model: joins the rows of the models added to it,
// one model's top-level rows after another's, each row keeping its children
// below it. Data, flags and edits go to the model that holds the row; every
// row, data, layout and reset signal of a joined model comes out of this
// model at the joined rows' places. Headers are the combination's own.
//
// A joined model that is deleted leaves the combination (a reset). Column
// changes below a row are forwarded; those of a joined model's top level
// reset the combination.
//
// The key mapping (empty at first) can give the combination columns and
// roles of its own over the joined rows' roles, and keep check states in a
// role of the joined items; SetColumnCount fixes the number of columns.
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include <QAbstractItemModel>
#include <QPersistentModelIndex>
#include <QVariant>

#include "widgetry/ModelKeyMapping.h"

namespace Widgetry {

class CCombination_Model : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit CCombination_Model(QObject *pParent = nullptr);
    ~CCombination_Model() override;

    // Appends the model's rows after those of the models added before.
    // False for null, this model, or a model already added. The model is not
    // owned.
    bool AddModel(QAbstractItemModel *pModel);
    // The joined models in the order they were added.
    QList<QAbstractItemModel *> GetModels() const;

    CModelKeyMapping &GetKeyMapping() { return m_keyMapping; }
    // The top level's columns; 0 (the default): as many as the joined
    // models have, at least one.
    void SetColumnCount(int nColumns);

    // The joined model's index of one of ours, and back; invalid for an
    // index that is not of the respective side.
    QModelIndex MapToSource(const QModelIndex &index) const;
    QModelIndex MapFromSource(const QModelIndex &sourceIndex) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;

private:
    // What an index of ours points at: the joined model and the parent, in
    // that model, of the rows it is one of. Top-level rows share one node
    // per model, whose rows are offset by the rows of the models before.
    struct Node
    {
        QAbstractItemModel *pModel;
        QPersistentModelIndex parent;
        bool bTop;
    };
    struct Source
    {
        QAbstractItemModel *pModel;
        std::unique_ptr<Node> top;
        std::vector<std::unique_ptr<Node>> children; // one per parent seen
        // Ours and the joined model's persistent indexes across a layout change.
        std::vector<std::pair<QPersistentModelIndex, QPersistentModelIndex>> layoutIndexes;
    };

    void Connect(QAbstractItemModel *pModel);
    Source *FindSource(const QAbstractItemModel *pModel) const;
    // Rows of the models added before this one.
    int Offset(const QAbstractItemModel *pModel) const;
    Node *NodeFor(Source &source, const QModelIndex &sourceParent) const;
    // Our parent of the joined model's rows under sourceParent, and the
    // offset of those rows in ours.
    QModelIndex MapParent(const QAbstractItemModel *pModel, const QModelIndex &sourceParent,
                          int &offset) const;
    // Drops the nodes whose parent is gone and that no index of ours keeps.
    void PurgeNodes(Source &source);
    void RemoveSource(QObject *pModel);
    // Whether the column change that ends now was below a row.
    bool TakeColumnChange();

    std::vector<std::unique_ptr<Source>> m_sources;
    std::map<std::tuple<int, int, int>, QVariant> m_headers; // orientation, section, role
    std::vector<bool> m_columnChanges; // under way, innermost last: below a row or not

    // The joined item and role that answer a role of one of our indexes.
    QModelIndex MappedSource(const QModelIndex &index, int role, int &sourceRole) const;
    CModelKeyMapping m_keyMapping;
    int m_nColumnCount = 0;
};

} // namespace Widgetry
