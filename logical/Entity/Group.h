#pragma once
// One device as the logic layer keeps it: a row of table Grouping, the
// ordered list of its cameras and, while connected, the live device it
// observes.
#include <mutex>
#include <string>
#include <vector>

#include <boost/thread/shared_mutex.hpp>

#include "CameraGroup.h"
#include "DeviceManagerInterface.h"
#include "Entity.h"
#include "EntityInfo.h"
#include "EntityObserver.h"
#include "ObserverList.h"
#include "zezoz/RunnableMethod.h"

namespace talvix {

class CGroup : public CEntity, public IAbstractDeviceObserver
{
public:
    // Bound from birth: the cameras of the device's enabled channels are made
    // in one transaction and the others are watched.
    CGroup(ID id, IAbstractDevice *device, int sequence);
    // From stored values: unbound; the group loads its stored cameras.
    CGroup(ID id, const std::string &name, int sequence, const StrGUID &deviceGUID);
    ~CGroup() override;

    std::string GetName() const;
    // Written to the row first: a row that cannot be written leaves the
    // name as it was and answers false with error 50.
    bool SetName(const std::string &name);
    GroupInfo GetGroupInfo() const;
    StrGUID GetDeviceGUID() const { return m_strDeviceGUID; }
    int GetSequence() const;
    bool SetSequence(int sequence);
    void SaveSequence();
    int GetDeviceValue4();
    bool IsSameDevice(IAbstractDevice *device);
    bool BindDevice(IAbstractDevice *device);
    void UnbindDevice();

    CameraRef CreateCamera(IAbstractChannel *channel, int index);
    bool CreateCameras(std::vector<ID> &ids, const std::vector<IAbstractChannel *> &channels);
    bool DeleteCamera(ID camera);
    bool DeleteCameraByChannel(StrGUID channelGUID, std::string elementName);
    // With its own transaction: the rows, and once they are gone from the
    // file, the cameras in memory. Without: only the rows, in the caller's
    // transaction, which calls ForgetAllCameras once it has committed.
    bool DeleteAllCameras(bool withTransaction);
    bool DeleteCameraRows();
    void ForgetAllCameras();
    // Takes cameras whose rows did not reach the file back out of memory.
    void ForgetCameras(const std::vector<ID> &cameras);
    bool GetCameras(std::vector<CameraRef> &cameras);
    CameraRef FindCamera(ID camera);
    CameraRef FindCameraByChannel(StrGUID channelGUID, const std::string &elementName);
    int GetCameraCount();
    // The largest id of its cameras, 0 with none.
    ID GetMaxCameraID();
    bool MoveCameraInGroup(ID camera, int index);
    CameraRef DetachCamera(ID camera);
    bool AttachCamera(const CameraRef &camera, int index);
    void UnbindAllCameras();
    // Removes for good a camera that was detached from this group.
    void DestroyDetachedCamera(const CameraRef &camera);
    bool SaveCameraSequences();
    void WatchChannel(const StrGUID &channelGUID);

    bool AddObserver(IGroupObserver *observer);
    bool RemoveObserver(IGroupObserver *observer);
    bool RemoveObserverSync(IGroupObserver *observer);

    // Device events, on the device plug-in's threads.
    void UpdateDeviceState(const IAbstractDeviceObserver::Param &param) override;

    void PostNotification(const IGroupObserver::Param &param);

private:
    void NotifyObservers(const IGroupObserver::Param &param);
    bool CheckValid() const;

    mutable std::mutex m_nameMutex; // name and sequence are read from plug-in threads
    // Held by a name's writer across the row and memory, so that the last
    // name written to the row is the one memory keeps.
    std::mutex m_nameWriteMutex;
    std::string m_strName;
    int m_nSequence;
    const StrGUID m_strDeviceGUID;
    CCameraGroup m_cameras;
    IAbstractDevice *m_pDevice = nullptr;
    boost::shared_mutex m_deviceLock;
    Zezoz::CScopedRunnableMethodFactory<CGroup> m_factory;
    CObserverList<IGroupObserver> m_observers;
};

typedef Zezoz::CScopedRefptr<CGroup> GroupRef;

} // namespace talvix
