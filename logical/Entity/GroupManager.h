#pragma once
// The owner of every group and, through them, of every camera. It keeps the
// group order, turns the device manager's device reports into requests to
// the observer hub, and tells its observers about created, deleted and moved
// groups.
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <boost/thread/shared_mutex.hpp>

#include "DeviceManagerInterface.h"
#include "EntityObserver.h"
#include "Group.h"
#include "ObserverList.h"
#include "zezoz/RunnableMethod.h"

namespace talvix {

class CGroupManager final : public IAbstractDeviceManagerObserver
{
public:
    CGroupManager();
    ~CGroupManager();
    CGroupManager(const CGroupManager &) = delete;
    CGroupManager &operator=(const CGroupManager &) = delete;

    void Load();
    void UnbindDevices();
    void Clear();

    GroupRef CreateGroup(const std::string &name, const StrGUID &deviceGUID, int index);
    GroupRef CreateGroupFromDevice(IAbstractDevice *device, int index);
    bool DeleteGroup(ID id);
    bool SetGroupSequence(ID id, int index);
    bool GetGroups(std::vector<GroupRef> &groups);
    GroupRef FindGroup(ID id);
    GroupRef FindGroupByName(const std::string &name);
    GroupRef FindGroupByDeviceGUID(const StrGUID &deviceGUID);
    bool IsNameUsedByOtherGroup(const std::string &name, ID own);
    int GetGroupCount();
    static std::string MakeSuffixedName(std::string base, int n);

    bool AddObserver(IGroupManagerObserver *observer);
    bool RemoveObserver(IGroupManagerObserver *observer);
    bool RemoveObserverSync(IGroupManagerObserver *observer);

    // Device reports, on the device manager's threads.
    void UpdateDeviceManagerState(const IAbstractDeviceManagerObserver::Param &param) override;
    void PostNotification(const IGroupManagerObserver::Param &param);

    // Camera operations across groups.
    CameraRef FindCamera(ID camera);
    bool FindCameraInGroup(ID group, ID camera, GroupRef &groupOut, CameraRef &cameraOut);
    bool FindCameraAndGroup(ID camera, GroupRef &groupOut, CameraRef &cameraOut);
    bool GetCameras(ID group, std::vector<CameraRef> &cameras);
    CameraRef CreateCamera(IAbstractChannel *channel, ID group, int index);
    // New cameras of all groups are made under this one lock: the limit
    // checks, the new id and the row's insert are one step. Taken before any
    // group's own lock.
    std::unique_lock<std::mutex> LockCameraCreation();
    // A new camera's id, past both the table's MAX(ID) and every camera id in
    // memory (a row whose write failed must not have its id given twice).
    // With the creation lock held and no group's lock; false when the table
    // could not be read.
    bool NewCameraID(ID &id);
    bool DeleteCamera(ID camera);
    bool DeleteCameraOfGroup(ID group, ID camera);
    bool MoveCamera(ID camera, ID source, ID target, int index);
    void DeleteCamerasOfElement(const std::string &text);
    int GetCameraCount();
    bool IsCameraLimitReached();
    int GetMaxCameraCount();
    bool BindCameraChannel(ID camera, IAbstractChannel *channel);
    bool FindCameraAndGroupByChannel(StrGUID channelGUID, std::string elementName,
                                     GroupRef &groupOut, CameraRef &cameraOut);
    void GetCamerasOfSameChannel(ID camera, std::vector<CameraRef> &cameras);

private:
    void NotifyObservers(const IGroupManagerObserver::Param &param);
    GroupRef Insert(const GroupRef &group, size_t index);
    bool CheckNewGroup(const std::string &name);
    bool NewGroupRow(const std::string &name, const StrGUID &deviceGUID, ID &id);
    std::vector<GroupRef> GroupsInIdOrder();

    std::map<ID, GroupRef> m_groups;
    std::list<GroupRef> m_order;
    boost::shared_mutex m_lock;
    std::mutex m_cameraCreation;
    bool m_bLoaded = false;
    Zezoz::CScopedRunnableMethodFactory<CGroupManager> m_factory;
    CObserverList<IGroupManagerObserver> m_observers;
};

} // namespace talvix
