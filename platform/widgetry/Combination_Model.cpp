/*
 * Presents several item models as one by translating indexes both ways instead of copying data.
 * Each index handed out points at a Node, which names the joined model and the parent there;
 * MapToSource and MapFromSource convert through it, and reads and edits pass through MappedSource,
 * which also applies the key mapping. Row numbers are shifted by the live row counts of the models
 * joined earlier, so nothing is cached. Connect turns each joined model's change signals into this
 * model's begin and end calls, which have to stay paired and in order. Nodes must live as long as
 * any index that points at them.
 */
#include "Combination_Model.h"

#include <algorithm>
#include <set>

namespace Widgetry {

CCombination_Model::CCombination_Model(QObject *pParent) : QAbstractItemModel(pParent) {}

CCombination_Model::~CCombination_Model() = default;

bool CCombination_Model::AddModel(QAbstractItemModel *pModel)
{
    if (pModel == nullptr || pModel == this || FindSource(pModel) != nullptr)
        return false;
    auto source = std::make_unique<Source>();
    source->pModel = pModel;
    source->top.reset(new Node{pModel, QPersistentModelIndex(), true});
    // The first new row is taken before the source joins the list, because rowCount() sums the
    // joined models. With 3 rows present and 2 arriving, rows 3 to 4 are announced; an empty model
    // joins without a row signal.
    const int first = rowCount();
    const int count = pModel->rowCount();
    if (count > 0)
        beginInsertRows(QModelIndex(), first, first + count - 1);
    m_sources.push_back(std::move(source));
    Connect(pModel);
    if (count > 0)
        endInsertRows();
    return true;
}

QList<QAbstractItemModel *> CCombination_Model::GetModels() const
{
    QList<QAbstractItemModel *> models;
    for (const auto &source : m_sources)
        models.append(source->pModel);
    return models;
}

void CCombination_Model::Connect(QAbstractItemModel *pModel)
{
    // The begin call is made while the joined model still has its old rows, as views expect. Only
    // top-level rows are shifted: behind 3 earlier rows, an insert at 0 to 1 becomes 3 to 4, while
    // rows below an item keep their numbers.
    connect(pModel, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this, pModel](const QModelIndex &parent, int first, int last) {
                int offset = 0;
                const QModelIndex ours = MapParent(pModel, parent, offset);
                beginInsertRows(ours, first + offset, last + offset);
            });
    connect(pModel, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(pModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, pModel](const QModelIndex &parent, int first, int last) {
                int offset = 0;
                const QModelIndex ours = MapParent(pModel, parent, offset);
                beginRemoveRows(ours, first + offset, last + offset);
            });
    // The purge waits for endRemoveRows, which invalidates our persistent indexes to the removed
    // rows; before that they would still hold on to their nodes.
    connect(pModel, &QAbstractItemModel::rowsRemoved, this, [this, pModel] {
        endRemoveRows();
        if (Source *source = FindSource(pModel))
            PurgeNodes(*source);
    });
    // The two ends are mapped apart, as their offsets can differ: behind 3 earlier rows, moving
    // top-level row 1 under an item starts at row 4, but the target row is not shifted.
    connect(pModel, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this, pModel](const QModelIndex &from, int first, int last, const QModelIndex &to, int row) {
                int fromOffset = 0, toOffset = 0;
                const QModelIndex ourFrom = MapParent(pModel, from, fromOffset);
                const QModelIndex ourTo = MapParent(pModel, to, toOffset);
                beginMoveRows(ourFrom, first + fromOffset, last + fromOffset, ourTo, row + toOffset);
            });
    connect(pModel, &QAbstractItemModel::rowsMoved, this, [this] { endMoveRows(); });
    connect(pModel, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QVector<int> &roles) {
                const QModelIndex ourTopLeft = MapFromSource(topLeft);
                const QModelIndex ourBottomRight = MapFromSource(bottomRight);
                if (ourTopLeft.isValid() && ourBottomRight.isValid())
                    emit dataChanged(ourTopLeft, ourBottomRight, roles);
            });
    connect(pModel, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this, pModel](const QList<QPersistentModelIndex> &parents,
                           QAbstractItemModel::LayoutChangeHint hint) {
                Source *source = FindSource(pModel);
                QList<QPersistentModelIndex> ourParents;
                for (const QPersistentModelIndex &p : parents) {
                    int offset = 0;
                    ourParents.append(MapParent(pModel, p, offset));
                }
                // This goes out before the indexes are gathered, so that persistent indexes which
                // listeners create in answer to it are caught as well.
                emit layoutAboutToBeChanged(ourParents, hint);
                // Our indexes follow the joined model's through the change.
                source->layoutIndexes.clear();
                for (const QModelIndex &ours : persistentIndexList()) {
                    // The list holds the indexes of all joined models; only those of the model
                    // being rearranged need to be paired.
                    const auto *node = static_cast<const Node *>(ours.internalPointer());
                    if (node->pModel == pModel)
                        source->layoutIndexes.emplace_back(ours, MapToSource(ours));
                }
            });
    connect(pModel, &QAbstractItemModel::layoutChanged, this,
            [this, pModel](const QList<QPersistentModelIndex> &parents,
                           QAbstractItemModel::LayoutChangeHint hint) {
                Source *source = FindSource(pModel);
                // The second of each pair is persistent in the joined model and has moved with its
                // item, so mapping it again gives our index at the new place.
                for (const auto &pair : source->layoutIndexes)
                    changePersistentIndex(pair.first, MapFromSource(pair.second));
                source->layoutIndexes.clear();
                QList<QPersistentModelIndex> ourParents;
                for (const QPersistentModelIndex &p : parents) {
                    int offset = 0;
                    ourParents.append(MapParent(pModel, p, offset));
                }
                emit layoutChanged(ourParents, hint);
            });
    auto beginReset = [this] { beginResetModel(); };
    // The nodes are dropped after the joined model has finished its reset and before ours ends, so
    // listeners to our reset start with fresh ones. Nodes of the other models stay.
    auto endReset = [this, pModel] {
        if (Source *source = FindSource(pModel))
            source->children.clear(); // no index of ours survives a reset
        endResetModel();
    };
    connect(pModel, &QAbstractItemModel::modelAboutToBeReset, this, beginReset);
    connect(pModel, &QAbstractItemModel::modelReset, this, endReset);
    // Columns below a row are that row's own (an item model gives a row its
    // first column when it gets its first child). The top level's columns
    // are shared by all joined models: a change there is taken as a reset.
    using Begin = void (QAbstractItemModel::*)(const QModelIndex &, int, int);
    using End = void (QAbstractItemModel::*)();
    auto columnsChanging = [this](Begin begin) {
        return [this, begin](const QModelIndex &parent, int first, int last) {
            // The end signal's handler takes no parent, so the kind of change is remembered here
            // for TakeColumnChange.
            m_columnChanges.push_back(parent.isValid());
            if (parent.isValid())
                (this->*begin)(MapFromSource(parent), first, last);
            else
                beginResetModel();
        };
    };
    auto columnsChanged = [this, endReset](End end) {
        return [this, endReset, end] {
            if (TakeColumnChange())
                (this->*end)();
            else
                endReset();
        };
    };
    // The begin and end functions are protected in QAbstractItemModel, so a pointer to them can
    // only be formed through this class's name.
    connect(pModel, &QAbstractItemModel::columnsAboutToBeInserted, this,
            columnsChanging(&CCombination_Model::beginInsertColumns));
    connect(pModel, &QAbstractItemModel::columnsInserted, this, columnsChanged(&CCombination_Model::endInsertColumns));
    connect(pModel, &QAbstractItemModel::columnsAboutToBeRemoved, this,
            columnsChanging(&CCombination_Model::beginRemoveColumns));
    connect(pModel, &QAbstractItemModel::columnsRemoved, this, columnsChanged(&CCombination_Model::endRemoveColumns));
    // Column moves reset the combination at whatever level they happen, and so leave nothing on
    // the column change stack.
    connect(pModel, &QAbstractItemModel::columnsAboutToBeMoved, this, beginReset);
    connect(pModel, &QAbstractItemModel::columnsMoved, this, endReset);
    // By the time this signal comes the object is only a QObject, so the pointer serves for
    // comparison alone.
    connect(pModel, &QObject::destroyed, this, [this](QObject *gone) { RemoveSource(gone); });
}

// Pops the innermost change, matching the begin signal that pushed it. An empty stack counts as a
// top-level change, which ends as a reset.
bool CCombination_Model::TakeColumnChange()
{
    const bool below = !m_columnChanges.empty() && m_columnChanges.back();
    if (!m_columnChanges.empty())
        m_columnChanges.pop_back();
    return below;
}

void CCombination_Model::RemoveSource(QObject *pModel)
{
    auto it = std::find_if(m_sources.begin(), m_sources.end(),
                           [pModel](const std::unique_ptr<Source> &s) { return s->pModel == pModel; });
    if (it == m_sources.end())
        return;
    // The model is half destroyed: it leaves before anyone can ask us, and
    // its nodes go only after every index of ours is dropped.
    std::unique_ptr<Source> gone = std::move(*it);
    m_sources.erase(it);
    beginResetModel();
    endResetModel();
}

CCombination_Model::Source *CCombination_Model::FindSource(const QAbstractItemModel *pModel) const
{
    for (const auto &source : m_sources)
        if (source->pModel == pModel)
            return source.get();
    return nullptr;
}

// Sums live row counts up to the model: with models of 3, 2 and 4 rows the third starts at 5. A
// model that is not joined would get the total of all rows.
int CCombination_Model::Offset(const QAbstractItemModel *pModel) const
{
    int offset = 0;
    for (const auto &source : m_sources) {
        if (source->pModel == pModel)
            break;
        offset += source->pModel->rowCount();
    }
    return offset;
}

// Gives the same node for the same parent each time, because two indexes are equal only if their
// internal pointers are. A node is made the first time a parent is asked for, even from const
// methods.
CCombination_Model::Node *CCombination_Model::NodeFor(Source &source, const QModelIndex &sourceParent) const
{
    if (!sourceParent.isValid())
        return source.top.get();
    for (const auto &node : source.children)
        if (node->parent == sourceParent)
            return node.get();
    // The persistent index follows the parent as rows shift around it, and the separate allocation
    // keeps the node's address when the vector grows.
    source.children.emplace_back(new Node{source.pModel, QPersistentModelIndex(sourceParent), false});
    return source.children.back().get();
}

QModelIndex CCombination_Model::MapParent(const QAbstractItemModel *pModel, const QModelIndex &sourceParent,
                                          int &offset) const
{
    if (!sourceParent.isValid()) {
        offset = Offset(pModel);
        return QModelIndex();
    }
    offset = 0;
    return MapFromSource(sourceParent);
}

void CCombination_Model::PurgeNodes(Source &source)
{
    std::set<const void *> kept;
    // An index of ours that is still held reads its node when used, so such a node is kept even if
    // its parent is gone.
    for (const QModelIndex &ours : persistentIndexList())
        kept.insert(ours.internalPointer());
    auto &nodes = source.children;
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                               [&kept](const std::unique_ptr<Node> &n) {
                                   return !n->parent.isValid() && kept.count(n.get()) == 0;
                               }),
                nodes.end());
}

QModelIndex CCombination_Model::MapToSource(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return QModelIndex();
    const auto *node = static_cast<const Node *>(index.internalPointer());
    // While RemoveSource resets, indexes may still carry nodes of the model that has left. They
    // map to nothing here, before the half destroyed model can be called.
    if (FindSource(node->pModel) == nullptr)
        return QModelIndex();
    // Takes the offset off again: row 4 behind 3 earlier rows is the joined model's row 1. A
    // column that the joined model lacks is expected to come back invalid, and MappedSource builds
    // on that.
    if (node->bTop)
        return node->pModel->index(index.row() - Offset(node->pModel), index.column());
    if (!node->parent.isValid())
        return QModelIndex();
    return node->pModel->index(index.row(), index.column(), node->parent);
}

// The reverse of MapToSource: the item's parent picks the node, and only top-level rows get the
// offset added.
QModelIndex CCombination_Model::MapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid())
        return QModelIndex();
    Source *source = FindSource(sourceIndex.model());
    if (source == nullptr)
        return QModelIndex();
    const QModelIndex sourceParent = sourceIndex.parent();
    Node *node = NodeFor(*source, sourceParent);
    const int row = sourceParent.isValid() ? sourceIndex.row() : sourceIndex.row() + Offset(source->pModel);
    return createIndex(row, sourceIndex.column(), node);
}

QModelIndex CCombination_Model::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columnCount(parent))
        return QModelIndex();
    if (!parent.isValid()) {
        int first = 0;
        // Walks the models until the row falls inside one. With 3 and 2 rows, row 4 is not below 3
        // but is below 5, so it gets the second model's node. The index keeps the joined row 4;
        // MapToSource subtracts later.
        for (const auto &source : m_sources) {
            const int count = source->pModel->rowCount();
            if (row < first + count)
                return createIndex(row, column, source->top.get());
            first += count;
        }
        return QModelIndex();
    }
    const QModelIndex sourceParent = MapToSource(parent);
    if (!sourceParent.isValid() || row >= sourceParent.model()->rowCount(sourceParent))
        return QModelIndex();
    Source *source = FindSource(sourceParent.model());
    return createIndex(row, column, NodeFor(*source, sourceParent));
}

QModelIndex CCombination_Model::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return QModelIndex();
    const auto *node = static_cast<const Node *>(child.internalPointer());
    if (node->bTop)
        return QModelIndex();
    // The node stores the parent as the joined model's index, so mapping it yields our parent with
    // its current offset. A parent that is gone gives an invalid index.
    return MapFromSource(node->parent);
}

int CCombination_Model::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid()) {
        int count = 0;
        for (const auto &source : m_sources)
            count += source->pModel->rowCount();
        return count;
    }
    const QModelIndex sourceParent = MapToSource(parent);
    return sourceParent.isValid() ? sourceParent.model()->rowCount(sourceParent) : 0;
}

void CCombination_Model::SetColumnCount(int nColumns)
{
    beginResetModel();
    // Zero or less brings back the automatic count in columnCount.
    m_nColumnCount = nColumns > 0 ? nColumns : 0;
    endResetModel();
}

QModelIndex CCombination_Model::MappedSource(const QModelIndex &index, int role, int &sourceRole) const
{
    sourceRole = role;
    QModelIndex source = MapToSource(index);
    if (m_keyMapping.IsEmpty() || !index.isValid())
        return source;
    // The row's item in the joined model's first column: where a column
    // the joined model lacks is read from.
    const auto *node = static_cast<const Node *>(index.internalPointer());
    auto sibling = [&](int column) {
        // Goes through our column 0, as the asked column may not exist in the joined model, and
        // takes row and parent from there to reach the wanted column.
        const QModelIndex first = MapToSource(createIndex(index.row(), 0, index.internalPointer()));
        return first.isValid() ? node->pModel->index(first.row(), column, first.parent()) : QModelIndex();
    };
    int sourceColumn = 0;
    if (m_keyMapping.Map(index.column(), role, sourceColumn, sourceRole))
        return sibling(sourceColumn);
    // A column the joined model lacks has no check box of its own.
    if (!source.isValid() && role != Qt::CheckStateRole) {
        const int mapped = m_keyMapping.SourceColumnOf(index.column());
        // With no source column known for ours, the row's first column answers: column 2 over a
        // one-column model then reads column 0.
        source = sibling(mapped >= 0 ? mapped : 0);
    }
    return source;
}

int CCombination_Model::columnCount(const QModelIndex &parent) const
{
    // A fixed count holds for the top level only; below a row the joined model's own count stands.
    if (!parent.isValid() && m_nColumnCount > 0)
        return m_nColumnCount;
    if (!parent.isValid()) {
        int count = 1;
        for (const auto &source : m_sources)
            count = std::max(count, source->pModel->columnCount());
        return count;
    }
    const QModelIndex sourceParent = MapToSource(parent);
    return sourceParent.isValid() ? sourceParent.model()->columnCount(sourceParent) : 0;
}

bool CCombination_Model::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return rowCount() > 0;
    const QModelIndex sourceParent = MapToSource(parent);
    // Asks the joined model's hasChildren, not its row count, so a model that reports children
    // before it loads them still shows as expandable.
    return sourceParent.isValid() && sourceParent.model()->hasChildren(sourceParent);
}

QVariant CCombination_Model::data(const QModelIndex &index, int role) const
{
    int sourceRole = role;
    const QModelIndex sourceIndex = MappedSource(index, role, sourceRole);
    if (!sourceIndex.isValid())
        return QVariant();
    const int store = m_keyMapping.GetCheckStateStore();
    // The store is used only if the mapping left the check state role as it was. An item with
    // nothing stored yet falls back to its own check state.
    if (role == Qt::CheckStateRole && sourceRole == role && store >= 0) {
        const QVariant stored = sourceIndex.data(store);
        if (stored.isValid())
            return stored;
    }
    return sourceIndex.data(sourceRole);
}

bool CCombination_Model::setData(const QModelIndex &index, const QVariant &value, int role)
{
    int sourceRole = role;
    const QModelIndex sourceIndex = MappedSource(index, role, sourceRole);
    if (!sourceIndex.isValid())
        return false;
    const int store = m_keyMapping.GetCheckStateStore();
    // Writes to the same role that data() looks at first, so the new state is what is read back.
    if (role == Qt::CheckStateRole && sourceRole == role && store >= 0)
        sourceRole = store;
    Source *source = FindSource(sourceIndex.model());
    // No dataChanged is emitted here: the joined model's own signal is forwarded by Connect, and a
    // second one would repeat it. The lookup above supplies a non-const pointer, which the index
    // does not.
    return source->pModel->setData(sourceIndex, value, sourceRole);
}

Qt::ItemFlags CCombination_Model::flags(const QModelIndex &index) const
{
    int sourceRole = Qt::DisplayRole;
    const QModelIndex sourceIndex = MappedSource(index, Qt::DisplayRole, sourceRole);
    if (!sourceIndex.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = sourceIndex.flags();
    if (m_keyMapping.GetCheckStateStore() >= 0 && MapToSource(index).isValid())
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

namespace {
// Display and edit texts of a header are one, as in Qt's item models.
int HeaderRole(int role)
{
    return role == Qt::EditRole ? Qt::DisplayRole : role;
}
} // namespace

QVariant CCombination_Model::headerData(int section, Qt::Orientation orientation, int role) const
{
    role = HeaderRole(role);
    // A header that was never set falls to Qt's default, which numbers the sections from 1.
    auto it = m_headers.find(std::make_tuple(static_cast<int>(orientation), section, role));
    if (it != m_headers.end())
        return it->second;
    return QAbstractItemModel::headerData(section, orientation, role);
}

bool CCombination_Model::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                                       int role)
{
    if (section < 0)
        return false;
    role = HeaderRole(role);
    // The section is not held against the current column or row count, so headers can be set
    // before any model is added.
    m_headers[std::make_tuple(static_cast<int>(orientation), section, role)] = value;
    emit headerDataChanged(orientation, section, section);
    return true;
}

} // namespace Widgetry
