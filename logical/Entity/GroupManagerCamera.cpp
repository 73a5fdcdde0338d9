// Camera operations of the group manager that work across groups.
#include "GroupManager.h"

#include <algorithm>

#include "DestroyEntityTask.h"
#include "EntityErrors.h"
#include "LogicalSettings.h"
#include "TransactionScope.h"
#include "zezoz/Error.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
// Shared, so lookups on several threads run side by side. A thread that holds it must not call
// another method that takes it: with a writer waiting in between, the second lock would block for
// good.
typedef boost::shared_lock<boost::shared_mutex> ReadLock;
void SetError(int code) { Zezoz::Error::SetLastError(Zezoz::Error::kModuleProgram, code); }
} // namespace

// Asks the groups in the order of their ids, as the map is sorted by them, and stops at the first
// that knows the camera. An unknown id gives an empty reference and sets no error here.
CameraRef CGroupManager::FindCamera(ID camera)
{
    ReadLock lock(m_lock);
    for (const auto &entry : m_groups)
        if (CameraRef found = entry.second->FindCamera(camera))
            return found;
    return CameraRef();
}

// Go by the return value, not by groupOut: when the group exists but the camera is not in it,
// groupOut is already filled and the answer is still false.
bool CGroupManager::FindCameraInGroup(ID group, ID camera, GroupRef &groupOut, CameraRef &cameraOut)
{
    ReadLock lock(m_lock);
    auto it = m_groups.find(group);
    if (it == m_groups.end())
        return false;
    groupOut = it->second;
    cameraOut = it->second->FindCamera(camera);
    return static_cast<bool>(cameraOut);
}

// Both outputs stay untouched when no group has the camera.
bool CGroupManager::FindCameraAndGroup(ID camera, GroupRef &groupOut, CameraRef &cameraOut)
{
    ReadLock lock(m_lock);
    for (const auto &entry : m_groups)
        if (CameraRef found = entry.second->FindCamera(camera)) {
            groupOut = entry.second;
            cameraOut = found;
            return true;
        }
    return false;
}

bool CGroupManager::GetCameras(ID group, std::vector<CameraRef> &cameras)
{
    GroupRef found = FindGroup(group);
    return found ? found->GetCameras(cameras) : false;
}

CameraRef CGroupManager::CreateCamera(IAbstractChannel *channel, ID group, int index)
{
    // The manager's lock is let go first: the limit check takes it again.
    GroupRef found = FindGroup(group);
    return found ? found->CreateCamera(channel, index) : CameraRef();
}

bool CGroupManager::DeleteCamera(ID camera)
{
    GroupRef group;
    CameraRef found;
    if (!FindCameraAndGroup(camera, group, found)) {
        SetError(EntityError::kNoSuchCamera);
        return false;
    }
    // The manager's lock is free again by now, so the camera may have left the group since the
    // lookup; the group's own answer is the one returned.
    return group->DeleteCamera(camera);
}

bool CGroupManager::DeleteCameraOfGroup(ID group, ID camera)
{
    GroupRef found = FindGroup(group);
    if (!found) {
        SetError(EntityError::kNoSuchGroup);
        return false;
    }
    return found->DeleteCamera(camera);
}

// Everything that can refuse the move is checked before the row and the memory are touched. A
// camera that exists, but in another group than source, is refused as unknown.
bool CGroupManager::MoveCamera(ID camera, ID source, ID target, int index)
{
    GroupRef from;
    CameraRef moving;
    if (!FindCameraInGroup(source, camera, from, moving)) {
        SetError(EntityError::kNoSuchCamera);
        return false;
    }
    // A change of place only. Further down, the channel check would find the camera itself in its
    // own group and refuse the move.
    if (source == target)
        return from->MoveCameraInGroup(camera, index);
    GroupRef to = FindGroup(target);
    if (!to) {
        SetError(EntityError::kNoSuchGroup);
        return false;
    }
    // With a limit of 16, a target holding 15 cameras goes on to the next check and one holding 16
    // refuses.
    if (static_cast<unsigned>(to->GetCameraCount()) ==
        Zezoz::CSingleton<CLogicalSettings>::Instance()->GetMaxGroupCameraCount()) {
        SetError(EntityError::kGroupFull);
        return false;
    }
    if (to->FindCameraByChannel(moving->GetChannelGUID(), moving->GetDeviceElementName())) {
        SetError(EntityError::kCameraInGroup);
        return false;
    }
    // The row names the new group first: a camera whose row stays with the
    // old group stays there in memory too.
    if (!CommitWrite([&] {
            return CameraTable::UpdateGroupID(static_cast<int>(target), static_cast<int>(camera));
        }))
        return EntityError::Fail(EntityError::kDatabase);
    // Read while the camera is still in its old group, for the way back if the target does not
    // take it.
    const int oldPlace = moving->GetSequence();
    CameraRef detached = from->DetachCamera(camera);
    if (!detached)
        return false;
    if (to->AttachCamera(detached, index))
        return true;
    // Back where it came from; failing that, removed for good, row included.
    const Zezoz::ErrorCode error = Zezoz::Error::GetLastError();
    if (!from->AttachCamera(detached, oldPlace))
        from->DestroyDetachedCamera(detached);
    // The way back may set an error of its own; the caller is to learn why the target refused.
    Zezoz::Error::SetLastError(error);
    return false;
}

void CGroupManager::DeleteCamerasOfElement(const std::string &text)
{
    // The cameras are unbound (which waits for running channel
    // notifications) outside the manager's lock.
    const std::vector<GroupRef> groups = GroupsInIdOrder();
    // Opened ahead of the loops so that the deletions in all groups share one scope.
    CEntityTransactionScope transaction;
    for (const GroupRef &group : groups) {
        // The loop runs over this local list, so deleting from the group does not disturb it.
        std::vector<CameraRef> cameras;
        group->GetCameras(cameras);
        for (const CameraRef &camera : cameras)
            if (camera->GetChannelText2() == text)
                group->DeleteCamera(camera->GetID());
    }
}

int CGroupManager::GetCameraCount()
{
    ReadLock lock(m_lock);
    int count = 0;
    for (const auto &entry : m_groups)
        count += entry.second->GetCameraCount();
    return count;
}

// The lock lasts as long as the caller keeps the returned object; dropping the result frees it at
// once.
std::unique_lock<std::mutex> CGroupManager::LockCameraCreation()
{
    return std::unique_lock<std::mutex>(m_cameraCreation);
}

// If the table's largest id is 7 and a group holds camera 9 in memory, the new id is 10. On false,
// id is left as it was.
bool CGroupManager::NewCameraID(ID &id)
{
    int maxId = 0;
    if (!CameraTable::GetMaxID(maxId))
        return false;
    ID largest = static_cast<ID>(maxId);
    // Taken only after the table was read, so the manager's lock is not held during the database
    // call.
    ReadLock lock(m_lock);
    for (const auto &entry : m_groups)
        largest = std::max(largest, entry.second->GetMaxCameraID());
    id = largest + 1;
    return true;
}

// Takes the manager's lock through GetCameraCount, so the caller must not hold it.
bool CGroupManager::IsCameraLimitReached()
{
    return static_cast<unsigned>(GetCameraCount()) >=
           Zezoz::CSingleton<CLogicalSettings>::Instance()->GetMaxCameraCount();
}

int CGroupManager::GetMaxCameraCount()
{
    return static_cast<int>(Zezoz::CSingleton<CLogicalSettings>::Instance()->GetMaxCameraCount());
}

bool CGroupManager::BindCameraChannel(ID camera, IAbstractChannel *channel)
{
    CameraRef found = FindCamera(camera);
    if (!found) {
        SetError(EntityError::kNoSuchCamera);
        return false;
    }
    // Runs on the found reference, with the manager's lock already released.
    return found->BindChannel(channel);
}

bool CGroupManager::FindCameraAndGroupByChannel(StrGUID channelGUID, std::string elementName,
                                                GroupRef &groupOut, CameraRef &cameraOut)
{
    ReadLock lock(m_lock);
    for (const auto &entry : m_groups)
        if (CameraRef found = entry.second->FindCameraByChannel(channelGUID, elementName)) {
            groupOut = entry.second;
            cameraOut = found;
            return true;
        }
    return false;
}

// Two cameras count as the same channel when both their channel text and their element name are
// equal; the camera asked about is left out.
void CGroupManager::GetCamerasOfSameChannel(ID camera, std::vector<CameraRef> &cameras)
{
    std::vector<CameraRef> same;
    CameraRef self = FindCamera(camera);
    if (self) {
        const std::string text2 = self->GetChannelText2();
        const std::string text0 = self->GetDeviceElementName();
        for (const GroupRef &group : GroupsInIdOrder()) {
            std::vector<CameraRef> list;
            group->GetCameras(list);
            for (const CameraRef &other : list)
                if (other != self && other->GetChannelText2() == text2 &&
                    other->GetDeviceElementName() == text0)
                    same.push_back(other);
        }
    }
    // Replaces whatever the caller's list held; for an unknown camera it ends up empty.
    cameras.swap(same);
}

} // namespace talvix
