/*
 * Answers queries about groups and cameras from the one CGroupManager, either as plain structs or
 * as delegate objects. A query first collects counted references, then copies data out of them or
 * wraps them in new delegates. Structs belong to the caller outright; delegates are owned by the
 * caller too, but must come back through ReleaseGroup or ReleaseCamera. Observer calls go straight
 * to the manager.
 */
#include "GroupManagerDelegate.h"

#include "CameraDelegate.h"
#include "GroupDelegate.h"
#include "GroupManager.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
// The singleton is asked for on each call, so the delegate itself keeps no pointer to the manager.
CGroupManager *Manager() { return Zezoz::CSingleton<CGroupManager>::Instance(); }
} // namespace

// The references found for a call are held by the local lists and dropped
// before the call returns; only the delegates handed out keep one each.

bool CGroupManagerDeletage::GetGroupInfos(std::vector<GroupInfo> &infos)
{
    // Filled first in place of the caller's list, so a refused query leaves that list as it was.
    std::vector<GroupRef> groups;
    if (!Manager()->GetGroups(groups))
        return false;
    // The result replaces the old content: asking twice with three groups present gives three
    // entries, not six.
    infos.clear();
    for (const GroupRef &group : groups)
        infos.push_back(group->GetGroupInfo());
    return true;
}

bool CGroupManagerDeletage::GetGroupInfo(GroupInfo &info, ID group)
{
    // The reference keeps the group in memory while its data is copied, even if another thread
    // removes it from the manager meanwhile.
    GroupRef found = Manager()->FindGroup(group);
    if (!found)
        return false;
    info = found->GetGroupInfo();
    return true;
}

IGroup *CGroupManagerDeletage::GetGroup(ID group)
{
    GroupRef found = Manager()->FindGroup(group);
    // Each call makes a new delegate, so two requests for the same id give different pointers, and
    // both have to be released. Compare groups by GetID, not by address.
    return found ? new CGroupDelegate(found) : nullptr;
}

bool CGroupManagerDeletage::GetGroups(std::vector<IGroup *> &groups)
{
    std::vector<GroupRef> found;
    if (!Manager()->GetGroups(found))
        return false;
    // The caller's former pointers are its own to give back.
    groups.clear();
    // One allocation per entry: the caller has to release every pointer in the list, not just the
    // list.
    for (const GroupRef &group : found)
        groups.push_back(new CGroupDelegate(group));
    return true;
}

bool CGroupManagerDeletage::ReleaseGroup(IGroup *group)
{
    // The virtual destructor leads to the delegate's, which drops its reference to the group. A
    // null pointer is harmless to delete, and the answer is true in that case as well.
    delete group;
    return true;
}

void CGroupManagerDeletage::DeleteCamerasOfElement(const std::string &text)
{
    Manager()->DeleteCamerasOfElement(text);
}

bool CGroupManagerDeletage::GetCameraStructs(std::vector<CameraStruct> &cameras, ID group)
{
    std::vector<CameraRef> found;
    if (!Manager()->GetCameras(group, found))
        return false;
    // Cleared only once the manager has answered, so a failure does not cost the caller its former
    // content.
    cameras.clear();
    for (const CameraRef &camera : found)
        cameras.push_back(camera->GetCameraStruct());
    return true;
}

bool CGroupManagerDeletage::GetCameraStruct(CameraStruct &camera, ID id)
{
    CameraRef found = Manager()->FindCamera(id);
    if (!found)
        return false;
    // Written only when the camera was found; after a false answer the caller's struct is
    // unchanged.
    camera = found->GetCameraStruct();
    return true;
}

ICamera *CGroupManagerDeletage::GetCamera(ID id)
{
    CameraRef found = Manager()->FindCamera(id);
    // Null means no camera was found for the id, so callers test the pointer before use. Otherwise
    // it is theirs until ReleaseCamera.
    return found ? new CCameraDelegate(found) : nullptr;
}

bool CGroupManagerDeletage::GetCameras(std::vector<ICamera *> &cameras, ID group)
{
    std::vector<CameraRef> found;
    if (!Manager()->GetCameras(group, found))
        return false;
    // The caller's former pointers are its own to give back.
    cameras.clear();
    for (const CameraRef &camera : found)
        cameras.push_back(new CCameraDelegate(camera));
    return true;
}

bool CGroupManagerDeletage::ReleaseCamera(ICamera *camera)
{
    // Ends the delegate, not necessarily the camera, which lives on while other references exist.
    // The pointer must not be used or released again afterwards.
    delete camera;
    return true;
}

bool CGroupManagerDeletage::AddObserver(IGroupManagerObserver *observer)
{
    // The manager holds the registration, so it does not depend on the lifetime of this delegate.
    return Manager()->AddObserver(observer);
}

bool CGroupManagerDeletage::RemoveObserver(IGroupManagerObserver *observer)
{
    return Manager()->RemoveObserver(observer);
}

bool CGroupManagerDeletage::RemoveObserverSync(IGroupManagerObserver *observer)
{
    return Manager()->RemoveObserverSync(observer);
}

} // namespace talvix
