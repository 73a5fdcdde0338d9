/*
 * Keeps a tree of groups and their cameras in step with a group manager. CEncodeLogicModel
 * observes the manager and its groups; a change only queues a pass, in which Sync reads groups and
 * cameras anew and Reconcile alters the rows that differ. Rows that stay keep their item objects,
 * so pointers to them outlast a pass. The ids live in the items' data roles, where CLogicModel's
 * searches find them. The first pass runs in the constructor, and the destructor ends the
 * observing.
 */
#include "LogicModel.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "GroupManagerInterface.h"
#include "viewbroker/ModelRoles.h"
#include "widgetry/StandardItemModel.h"
#include "widgetry/TextConvert.h"
#include "widgetry/QueuedCall.h"

namespace ViewBroker {

namespace {

// Setting the flags outright drops editing, dragging and dropping, which a QStandardItem allows by
// default.
void SetRow(QStandardItem *item, NodeType type, talvix::ID group, talvix::ID camera)
{
    item->setData(static_cast<int>(type), ROLE_NODE_TYPE);
    item->setData(static_cast<int>(group), ROLE_GROUP_ID); // INVALID_ID becomes -1
    item->setData(static_cast<int>(camera), ROLE_CAMERA_ID);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

// Brings the children of parent (rows of type T, each with an id) in step
// with wanted (id and text, in order), moving, inserting and removing rows.
// add(id, text) makes a new row.
template <class T, class Parent, class Add>
void Reconcile(Parent *parent, const std::vector<std::pair<talvix::ID, QString>> &wanted,
               talvix::ID (T::*idOf)() const, Add add)
{
    // The cast is unchecked, so every child of parent must be a T.
    auto at = [parent](int row) { return static_cast<T *>(parent->child(row)); };
    // Goes from the last row up, so that a removal does not shift the rows still to be looked at.
    for (int row = parent->rowCount() - 1; row >= 0; --row) {
        const talvix::ID id = (at(row)->*idOf)();
        if (std::none_of(wanted.begin(), wanted.end(), [id](const auto &w) { return w.first == id; }))
            parent->removeRow(row);
    }
    // Before step i, rows 0 to i-1 already match wanted, so the search starts at i. Rows 1, 2, 3
    // with 3, 1, 4 wanted: 2 was removed above, leaving 1, 3; 3 is found at row 1 and moved to row
    // 0; 1 is then in place; 4 is not found and is inserted at row 2. The ids in wanted are taken
    // to be distinct.
    for (int i = 0; i < static_cast<int>(wanted.size()); ++i) {
        int found = -1;
        for (int row = i; row < parent->rowCount() && found < 0; ++row)
            if ((at(row)->*idOf)() == wanted[i].first)
                found = row;
        if (found < 0) {
            parent->insertRow(i, add(wanted[i].first, wanted[i].second));
            continue;
        }
        if (found != i) // the row keeps its items, and so their data
            parent->insertRow(i, parent->takeRow(found));
        if (at(i)->text() != wanted[i].second)
            at(i)->setText(wanted[i].second);
    }
}

// The top level of an item model, shaped like an item's children.
struct TopLevel
{
    // Lets Reconcile work on the model's top rows through the same calls it makes on a
    // QStandardItem. The insertRow taking one item serves new rows, the one taking a list puts
    // back what takeRow gave.
    Widgetry::CStandardItemModel *model;
    int rowCount() const { return model->rowCount(); }
    QStandardItem *child(int row) const { return model->item(row); }
    void removeRow(int row) { model->removeRow(row); }
    QList<QStandardItem *> takeRow(int row) { return model->takeRow(row); }
    void insertRow(int row, QStandardItem *item) { model->insertRow(row, item); }
    void insertRow(int row, const QList<QStandardItem *> &items) { model->insertRow(row, items); }
};

} // namespace

CLogicAreaModel::CLogicAreaModel(talvix::ID id, const QString &name) : QStandardItem(name)
{
    SetRow(this, NODE_GROUP, id, talvix::INVALID_ID);
}

talvix::ID CLogicAreaModel::GetAreaID() const
{
    return static_cast<talvix::ID>(data(ROLE_GROUP_ID).toInt());
}

CLogicCameraModel::CLogicCameraModel(talvix::ID id, const QString &name) : QStandardItem(name)
{
    SetRow(this, NODE_CAMERA, talvix::INVALID_ID, id);
}

talvix::ID CLogicCameraModel::GetID() const
{
    return static_cast<talvix::ID>(data(ROLE_CAMERA_ID).toInt());
}

CLogicModel::CLogicModel(QObject *pParent) : Widgetry::CCombination_Model(pParent) {}

CLogicModel::~CLogicModel() = default;

namespace {
// The item of type T under parent (the invisible root for top-level rows)
// whose role holds id, searched depth first.
template <class T>
T *FindItem(const QStandardItem *parent, int role, talvix::ID id)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem *item = parent->child(row);
        if (item == nullptr)
            continue;
        // The type is tested first because group and camera rows both carry both roles, one of
        // them holding INVALID_ID. It also makes the cast below valid.
        if (item->type() == T::kType && item->data(role).toInt() == static_cast<int>(id))
            return static_cast<T *>(item);
        if (T *found = FindItem<T>(item, role, id))
            return found;
    }
    return nullptr;
}

// Models are searched in list order and the first match wins; one that is not a QStandardItemModel
// is passed over.
template <class T>
T *FindInModels(const QList<QAbstractItemModel *> &models, int role, talvix::ID id)
{
    for (QAbstractItemModel *model : models)
        if (auto *items = qobject_cast<QStandardItemModel *>(model))
            if (T *found = FindItem<T>(items->invisibleRootItem(), role, id))
                return found;
    return nullptr;
}
} // namespace

CLogicCameraModel *CLogicModel::FindCameraByCameraID(talvix::ID id) const
{
    return FindInModels<CLogicCameraModel>(GetModels(), ROLE_CAMERA_ID, id);
}

CLogicAreaModel *CLogicModel::FindAreaByAreaID(talvix::ID id) const
{
    return FindInModels<CLogicAreaModel>(GetModels(), ROLE_GROUP_ID, id);
}

CEncodeLogicModel::CEncodeLogicModel(talvix::IGroupManager *pGroupManager, QObject *pParent,
                                     const LogicNodeParam &param)
    : CLogicModel(pParent), m_pGroupManager(pGroupManager), m_param(param),
      m_pItems(new Widgetry::CStandardItemModel(0, 1, this)) // one column from the start: no reset later
{
    AddModel(m_pItems);
    if (m_pGroupManager == nullptr)
        return;
    // Observing starts before the first read, so a change made during that read queues another
    // pass instead of being missed. Without a manager the tree stays empty.
    m_pGroupManager->AddObserver(this);
    Sync();
}

CEncodeLogicModel::~CEncodeLogicModel()
{
    if (m_pGroupManager == nullptr)
        return;
    m_pGroupManager->RemoveObserverSync(this);
    // LeaveGroup erases the entry it is given, which is what ends this loop. It takes the id by
    // value, so the erase does not pull it away.
    while (!m_groups.empty())
        LeaveGroup(m_groups.begin()->first);
}

// The model still owns the items handed out; a later pass deletes those whose group is gone.
void CEncodeLogicModel::GetAllAreaModels(QList<CLogicAreaModel *> &areas) const
{
    areas.clear();
    for (int row = 0; row < m_pItems->rowCount(); ++row)
        areas.append(AreaAt(row));
}

talvix::ID CEncodeLogicModel::GetAreaID(const CLogicAreaModel *pArea)
{
    return pArea != nullptr ? pArea->GetAreaID() : talvix::INVALID_ID;
}

// An unknown area gives an empty list, the same as an area without cameras.
void CEncodeLogicModel::GetAllCamerasByAreaID(talvix::ID areaID, QList<CLogicCameraModel *> &cameras) const
{
    cameras.clear();
    for (int row = 0; row < m_pItems->rowCount(); ++row) {
        CLogicAreaModel *area = AreaAt(row);
        if (area->GetAreaID() != areaID)
            continue;
        for (int child = 0; child < area->rowCount(); ++child)
            cameras.append(static_cast<CLogicCameraModel *>(area->child(child)));
        return;
    }
}

// What changed is not looked at, since Sync reads everything again.
void CEncodeLogicModel::UpdateGroupManagerState(const talvix::IGroupManagerObserver::Param &)
{
    ScheduleSync();
}

void CEncodeLogicModel::UpdateGroupState(const talvix::IGroupObserver::Param &)
{
    ScheduleSync();
}

// Only the caller that turns the flag from false to true posts a call: three changes before the
// pass runs give one Sync, not three.
void CEncodeLogicModel::ScheduleSync()
{
    // One pass on the GUI thread takes in every change made before it.
    if (!m_bSyncQueued.exchange(true))
        Widgetry::PostQueuedCall(this, [this] { Sync(); });
}

CLogicAreaModel *CEncodeLogicModel::AreaAt(int row) const
{
    return static_cast<CLogicAreaModel *>(m_pItems->item(row));
}

void CEncodeLogicModel::Sync()
{
    // Cleared before anything is read, so a change arriving during the read queues a new pass.
    // Cleared at the end, it could swallow that change.
    m_bSyncQueued = false;
    std::vector<talvix::GroupInfo> infos;
    // When the groups cannot be read the tree stays as it was until a later change queues another
    // pass.
    if (!m_pGroupManager->GetGroupInfos(infos))
        return;
    std::vector<std::pair<talvix::ID, QString>> wanted;
    for (const talvix::GroupInfo &info : infos)
        wanted.emplace_back(info.id, Widgetry::ConvertToUnicode(info.name));
    for (auto it = m_groups.begin(); it != m_groups.end();) {
        // The iterator moves on before LeaveGroup erases the entry, as the erase would invalidate
        // it.
        const talvix::ID id = (it++)->first;
        if (std::none_of(wanted.begin(), wanted.end(), [id](const auto &w) { return w.first == id; }))
            LeaveGroup(id);
    }
    TopLevel top{m_pItems};
    Reconcile<CLogicAreaModel>(&top, wanted, &CLogicAreaModel::GetAreaID,
                               [this](talvix::ID id, const QString &name) {
                                   // Observed before its cameras are read below, so
                                   // none is missed.
                                   ObserveGroup(id);
                                   return new CLogicAreaModel(id, name);
                               });
    // Rows that were kept are gone through too, because their cameras may have changed while the
    // group itself did not.
    for (int row = 0; row < m_pItems->rowCount(); ++row)
        SyncCameras(AreaAt(row));
}

void CEncodeLogicModel::SyncCameras(CLogicAreaModel *pArea)
{
    std::vector<talvix::ICamera *> cameras;
    if (!m_pGroupManager->GetCameras(cameras, pArea->GetAreaID()))
        return; // the group is gone: the next pass removes it
    std::vector<std::pair<talvix::ID, QString>> wanted;
    for (talvix::ICamera *camera : cameras) {
        // Id and name are copied out before the camera is released; the rows hold no camera
        // pointer.
        wanted.emplace_back(camera->GetID(), Widgetry::ConvertToUnicode(camera->GetName()));
        m_pGroupManager->ReleaseCamera(camera);
    }
    Reconcile<CLogicCameraModel>(pArea, wanted, &CLogicCameraModel::GetID, [](talvix::ID id, const QString &name) {
        return new CLogicCameraModel(id, name);
    });
}

// The check on m_groups keeps this to one AddObserver for an id, matched by the one removal in
// LeaveGroup. A group that cannot be had leaves no entry, and LeaveGroup then does nothing for it.
void CEncodeLogicModel::ObserveGroup(talvix::ID id)
{
    if (m_groups.count(id) != 0)
        return;
    talvix::IGroup *group = m_pGroupManager->GetGroup(id);
    if (group == nullptr)
        return;
    group->AddObserver(this);
    m_groups[id] = group;
}

void CEncodeLogicModel::LeaveGroup(talvix::ID id)
{
    auto it = m_groups.find(id);
    if (it == m_groups.end())
        return;
    // The pointer is taken out before the erase destroys the entry. The observer is removed before
    // the release, after which the group must not be used here.
    talvix::IGroup *group = it->second;
    m_groups.erase(it);
    group->RemoveObserverSync(this);
    m_pGroupManager->ReleaseGroup(group);
}

} // namespace ViewBroker
