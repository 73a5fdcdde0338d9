/*
 * Keeps every group twice, by id in m_groups and by place in m_order, and changes both together
 * under m_lock. Creation checks the name and the limit, writes the row and only then inserts the
 * group; deletion removes the rows first, then the list entries, and posts the entity's
 * destruction last. After each change the sequences are set to match the places in m_order.
 * Arrivals and removals of devices are passed to the observer hub. Group names and sequences are
 * read under m_lock, so a group must not call in here while it holds its own name mutex.
 */
#include "GroupManager.h"

#include <iterator>

#include "DestroyEntityTask.h"
#include "EntityDB.h"
#include "EntityErrors.h"
#include "HubTransaction.h"
#include "InterfaceSet.h"
#include "LogicalSettings.h"
#include "NotifyTask.h"
#include "TransactionScope.h"
#include "zezoz/Error.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
typedef boost::unique_lock<boost::shared_mutex> WriteLock;
typedef boost::shared_lock<boost::shared_mutex> ReadLock;

CInterfaceSet *Registry() { return Zezoz::CSingleton<CInterfaceSet>::Instance(); }
CLogicalSettings *Settings() { return Zezoz::CSingleton<CLogicalSettings>::Instance(); }
void SetError(int code) { Zezoz::Error::SetLastError(Zezoz::Error::kModuleProgram, code); }
} // namespace

CGroupManager::CGroupManager() : m_factory(this) {}

CGroupManager::~CGroupManager() { m_factory.RevokeAll(); }

void CGroupManager::Load()
{
    {
        // Quick way out when already loaded. The flag is tested again under the exclusive lock
        // below, because another thread may have loaded between the two locks.
        ReadLock lock(m_lock);
        if (m_bLoaded)
            return;
    }
    if (IAbstractDeviceManager *manager = Registry()->GetDeviceManager())
        manager->AddObserver(this);
    std::vector<GroupingRecord> rows;
    GroupingTable::SelectAll(rows);
    WriteLock lock(m_lock);
    if (m_bLoaded)
        return;
    // Groups take the order in which SelectAll returned the rows, and gaps in the stored sequences
    // are closed: rows stored with 0, 4 and 9 become 0, 1 and 2. A row whose id is already present
    // is skipped and uses up no place.
    int place = 0;
    for (const GroupingRecord &row : rows) {
        GroupRef group(new CGroup(static_cast<ID>(row.ID), row.Name, row.Sequence, row.DeviceGUID));
        if (m_groups.emplace(group->GetID(), group).second) {
            m_order.push_back(group);
            group->SetSequence(place++);
        }
    }
    m_bLoaded = true;
}

std::vector<GroupRef> CGroupManager::GroupsInIdOrder()
{
    // The references in the copy keep the groups alive after the lock is released, even if one is
    // deleted meanwhile.
    std::vector<GroupRef> groups;
    ReadLock lock(m_lock);
    for (const auto &entry : m_groups)
        groups.push_back(entry.second);
    return groups;
}

void CGroupManager::UnbindDevices()
{
    // The groups stay in memory and in both lists; only devices, channels and open bursts are let
    // go. Clear can follow and empties the lists.
    HubTransaction()->CloseAll();
    if (IAbstractDeviceManager *manager = Registry()->GetDeviceManager())
        manager->RemoveObserver(this);
    // Devices and channels are handed back outside the manager's lock.
    const std::vector<GroupRef> groups = GroupsInIdOrder();
    // One transaction spans the sequence writes of all groups, instead of one for each group.
    CEntityTransactionScope transaction;
    for (const GroupRef &group : groups) {
        group->UnbindDevice();
        group->SaveCameraSequences();
        group->UnbindAllCameras();
    }
}

void CGroupManager::Clear()
{
    HubTransaction()->CloseAll();
    // The map is swapped into this local, so the slow work below runs without m_lock while the
    // references keep the groups alive. Resetting m_bLoaded allows a later Load.
    std::map<ID, GroupRef> groups;
    {
        WriteLock lock(m_lock);
        if (!m_bLoaded)
            return;
        m_order.clear();
        groups.swap(m_groups);
        m_bLoaded = false;
    }
    CEntityTransactionScope transaction;
    for (const auto &entry : groups) {
        const GroupRef &group = entry.second;
        group->SaveCameraSequences();
        group->UnbindAllCameras();
        group->SaveSequence();
        // A group still bound (devices not unbound first) must not outlive
        // its registration with the device.
        group->UnbindDevice();
    }
}

bool CGroupManager::CheckNewGroup(const std::string &name)
{
    // The name is tested before the limit, so a duplicate name at the limit reports error 210
    // rather than 200. With a limit of 4, a group is accepted while 3 exist and refused while 4
    // do.
    if (FindGroupByName(name)) {
        SetError(EntityError::kGroupNameUsed);
        return false;
    }
    if (static_cast<unsigned>(GetGroupCount()) >= Settings()->GetMaxGroupCount()) {
        SetError(EntityError::kGroupLimit);
        return false;
    }
    return true;
}

bool CGroupManager::NewGroupRow(const std::string &name, const StrGUID &deviceGUID, ID &id)
{
    int maxId = 0;
    if (!GroupingTable::GetMaxID(maxId)) {
        SetError(EntityError::kDatabase);
        return false;
    }
    // The new id is one above the largest in the table: with 7 as the largest it is 8.
    id = static_cast<ID>(maxId) + 1;
    {
        ReadLock lock(m_lock);
        // Memory may still hold a group under this id. That is tested before the row is written,
        // so a clash fails with no row left behind.
        if (m_groups.count(id)) {
            SetError(EntityError::kDatabase);
            return false;
        }
    }
    GroupingRecord record;
    record.ID = static_cast<int>(id);
    SetRecordText(record.Name, name);
    SetRecordText(record.DeviceGUID, deviceGUID);
    if (!GroupingTable::Insert(record)) {
        SetError(EntityError::kDatabase);
        return false;
    }
    return true;
}

GroupRef CGroupManager::Insert(const GroupRef &group, size_t index)
{
    WriteLock lock(m_lock);
    // An id already present yields a null reference, and neither list is changed.
    if (!m_groups.emplace(group->GetID(), group).second)
        return GroupRef();
    // The index is compared again under the lock, since the list may have shrunk after the caller
    // counted it; too large an index then means the end.
    if (index >= m_order.size()) {
        index = m_order.size();
        m_order.push_back(group);
    } else {
        auto at = m_order.begin();
        std::advance(at, index);
        at = m_order.insert(at, group);
        // Groups behind the new one move up by one. Inserting X at 1 into A, B, C gives A, X, B,
        // C: the loop sets B to 2 and C to 3, and X gets 1 below.
        size_t k = index;
        for (++at; at != m_order.end(); ++at)
            (*at)->SetSequence(static_cast<int>(++k));
    }
    group->SetSequence(static_cast<int>(index));
    // Posted while the lock is held, so that notifications are queued in the same order as the
    // changes they report.
    PostNotification(IGroupManagerObserver::Param(0, group->GetID(), static_cast<int>(index)));
    return group;
}

namespace {
size_t ClampIndex(int index, int count)
{
    // Negative and too large indexes mean the end. With a count of 3, both -1 and 8 give 3, while
    // 0 to 3 stay as they are.
    return (index < 0 || index > count) ? static_cast<size_t>(count) : static_cast<size_t>(index);
}
} // namespace

GroupRef CGroupManager::CreateGroup(const std::string &name, const StrGUID &deviceGUID, int index)
{
    if (!CheckNewGroup(name))
        return GroupRef();
    ID id = 0;
    if (!NewGroupRow(name, deviceGUID, id))
        return GroupRef();
    const size_t place = ClampIndex(index, GetGroupCount());
    return Insert(GroupRef(new CGroup(id, name, static_cast<int>(place), deviceGUID)), place);
}

GroupRef CGroupManager::CreateGroupFromDevice(IAbstractDevice *device, int index)
{
    if (!device) {
        SetError(EntityError::kBadArgument);
        return GroupRef();
    }
    // Read once, so that the name checked is also the name written to the row.
    const std::string name = device->GetDeviceName();
    if (!CheckNewGroup(name))
        return GroupRef();
    // The group's row and its cameras' rows are each made good on their own
    // (the cameras are let go when theirs are not): never joined to a
    // device's burst, whose later failure would take the group's row along.
    // A burst whose rows did not reach the file is a failed save like any.
    if (!HubTransaction()->Commit()) {
        SetError(EntityError::kDatabase);
        return GroupRef();
    }
    ID id = 0;
    if (!NewGroupRow(name, device->GetDeviceGUID(), id))
        return GroupRef();
    // The group's constructor opens a transaction of its own for the cameras, so it runs after the
    // row has been inserted and outside m_lock.
    const size_t place = ClampIndex(index, GetGroupCount());
    return Insert(GroupRef(new CGroup(id, device, static_cast<int>(place))), place);
}

bool CGroupManager::DeleteGroup(ID id)
{
    // The local reference keeps the group usable to the end of the method, after both lists have
    // dropped it.
    GroupRef group = FindGroup(id);
    if (!group) {
        SetError(EntityError::kNoSuchGroup);
        return false;
    }
    // The rows go first, in one transaction of their own (a device's burst
    // left open is committed before it): the group, its device and its
    // cameras are let go only once the file no longer holds them.
    if (!HubTransaction()->Commit()) {
        SetError(EntityError::kDatabase);
        return false;
    }
    {
        CEntityTransactionScope transaction;
        // DeleteAllCameras(false) removes only rows and leaves the cameras in memory, so a
        // rollback here needs nothing restored but the file.
        if (!group->DeleteAllCameras(false) || !GroupingTable::Delete(static_cast<int>(id))) {
            transaction.Rollback();
            SetError(EntityError::kDatabase);
            return false;
        }
        if (!transaction.Commit()) {
            SetError(EntityError::kDatabase);
            return false;
        }
    }
    // Counts up to the removed group's former place, which is where the renumbering below starts.
    // Removing place 1 of four groups leaves 0 alone and sets the last two to 1 and 2.
    size_t place = 0;
    {
        WriteLock lock(m_lock);
        auto it = m_groups.find(id);
        // Deleted meanwhile by another caller, which let it go.
        if (it == m_groups.end() || it->second != group)
            return true;
        m_groups.erase(it);
        for (auto o = m_order.begin(); o != m_order.end(); ++o, ++place)
            if (*o == group) {
                m_order.erase(o);
                break;
            }
    }
    group->UnbindDevice();
    group->ForgetAllCameras();
    {
        // A shared lock is enough, because m_order itself is not changed and SetSequence takes the
        // group's own mutex.
        ReadLock lock(m_lock);
        size_t k = 0;
        for (const GroupRef &g : m_order) {
            if (k >= place)
                g->SetSequence(static_cast<int>(k));
            ++k;
        }
    }
    // Invalidates the group at once, but the destruction waits: the task lets go only when it
    // holds the last reference, and this method still holds one.
    PostDestroyEntity(Zezoz::CScopedRefptr<CEntity>(group.get()));
    PostNotification(IGroupManagerObserver::Param(1, id, -1));
    return true;
}

bool CGroupManager::SetGroupSequence(ID id, int index)
{
    WriteLock lock(m_lock);
    auto o = m_order.begin();
    for (; o != m_order.end(); ++o)
        if ((*o)->GetID() == id)
            break;
    if (o == m_order.end()) {
        SetError(EntityError::kNoSuchGroup);
        return false;
    }
    // Already in place: nothing is renumbered and no notification is sent.
    if ((*o)->GetSequence() == index)
        return true;
    GroupRef group = *o;
    m_order.erase(o);
    // The index counts places after the group was taken out. Moving A to 2 in A, B, C, D leaves B,
    // C, D and gives B, C, A, D; an index of 9 is cut to 3, the end.
    const size_t place = ClampIndex(index, static_cast<int>(m_order.size()));
    auto at = m_order.begin();
    std::advance(at, place);
    m_order.insert(at, group);
    int k = 0;
    // Everything is renumbered from 0, because the groups between the old and the new place shift
    // by one in either direction.
    for (const GroupRef &g : m_order)
        g->SetSequence(k++);
    // Reports the place the group really got, which differs from the requested index when that was
    // out of range.
    PostNotification(IGroupManagerObserver::Param(2, id, group->GetSequence()));
    return true;
}

bool CGroupManager::GetGroups(std::vector<GroupRef> &groups)
{
    ReadLock lock(m_lock);
    // Copied in display order from m_order, unlike GroupsInIdOrder; the caller gets references and
    // may use them without the lock.
    groups.assign(m_order.begin(), m_order.end());
    return true;
}

GroupRef CGroupManager::FindGroup(ID id)
{
    ReadLock lock(m_lock);
    auto it = m_groups.find(id);
    return it == m_groups.end() ? GroupRef() : it->second;
}

GroupRef CGroupManager::FindGroupByName(const std::string &name)
{
    ReadLock lock(m_lock);
    // The comparison is exact and case-sensitive, and finding nothing sets no error; CheckNewGroup
    // relies on a null answer for a free name.
    for (const auto &entry : m_groups)
        if (entry.second->GetName() == name)
            return entry.second;
    return GroupRef();
}

GroupRef CGroupManager::FindGroupByDeviceGUID(const StrGUID &deviceGUID)
{
    ReadLock lock(m_lock);
    // Runs through the map in id order, so among groups with the same device GUID the one with the
    // lowest id is found.
    for (const auto &entry : m_groups)
        if (entry.second->GetDeviceGUID() == deviceGUID)
            return entry.second;
    return GroupRef();
}

bool CGroupManager::IsNameUsedByOtherGroup(const std::string &name, ID own)
{
    ReadLock lock(m_lock);
    for (const auto &entry : m_groups)
        if (entry.first != own && entry.second->GetName() == name)
            return true;
    return false;
}

int CGroupManager::GetGroupCount()
{
    ReadLock lock(m_lock);
    return static_cast<int>(m_groups.size());
}

std::string CGroupManager::MakeSuffixedName(std::string base, int n)
{
    // Zero keeps the base name: "Door" with 0 stays "Door", and with 2 it becomes "Door_2".
    return n == 0 ? base : base + "_" + std::to_string(n);
}

bool CGroupManager::AddObserver(IGroupManagerObserver *observer)
{
    return m_observers.AddObserver(observer);
}
bool CGroupManager::RemoveObserver(IGroupManagerObserver *observer)
{
    return m_observers.RemoveObserver(observer);
}
bool CGroupManager::RemoveObserverSync(IGroupManagerObserver *observer)
{
    return m_observers.RemoveObserverSync(observer);
}

void CGroupManager::UpdateDeviceManagerState(const IAbstractDeviceManagerObserver::Param &param)
{
    IObserverDataHub *hub = Registry()->GetObserverDataHub();
    if (!hub)
        return;
    // Groups are not created or deleted here: the hub is given the device's GUID and decides what
    // follows. Other types are ignored.
    if (param.type == 0)
        hub->CreateGroup(param.deviceGUID);
    else if (param.type == 1)
        hub->DeleteGroup(param.deviceGUID);
}

void CGroupManager::PostNotification(const IGroupManagerObserver::Param &param)
{
    // The task is bound to m_factory, so the destructor's RevokeAll keeps it from running on a
    // manager that is gone.
    PostNotifyTask(m_factory, &CGroupManager::NotifyObservers, param);
}

void CGroupManager::NotifyObservers(const IGroupManagerObserver::Param &param)
{
    m_observers.Notify(&IGroupManagerObserver::UpdateGroupManagerState, param);
}

} // namespace talvix
