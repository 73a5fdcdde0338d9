#pragma once
// The ordered list of one group's cameras. It also waits for the device's
// channels that are not yet enabled and has the observer hub create their
// cameras once they are.
#include <list>
#include <map>
#include <string>
#include <vector>

#include <boost/thread/shared_mutex.hpp>

#include "Camera.h"
#include "DeviceManagerInterface.h"
#include "zezoz/RefCounted.h"

namespace talvix {

class CGroup;

typedef Zezoz::CScopedRefptr<CCamera> CameraRef;

class CCameraGroup : public IAbstractChannelObserver
{
public:
    explicit CCameraGroup(CGroup *group);
    ~CCameraGroup(); // leaves and hands back every waiting channel
    CCameraGroup(const CCameraGroup &) = delete;
    CCameraGroup &operator=(const CCameraGroup &) = delete;

    CameraRef CreateCamera(IAbstractChannel *channel, int index);
    bool CreateCameras(const std::vector<IAbstractChannel *> &channels, std::vector<ID> &ids);
    bool WatchChannels(const std::vector<IAbstractChannel *> &channels);
    void LoadCameras();
    bool DeleteCamera(ID id);
    bool DeleteCameraByChannel(StrGUID channelGUID, const std::string &elementName);
    // Rows first, in the caller's transaction: memory is left to
    // ForgetAllCameras once that transaction has reached the file.
    bool DeleteCameraRows();
    void ForgetAllCameras();
    // Takes the cameras of these ids back out of memory (their rows did not
    // reach the file); their channels are handed back.
    void ForgetCameras(const std::vector<ID> &ids);
    CameraRef DetachCamera(ID id);
    bool AttachCamera(const CameraRef &camera, int index);
    bool MoveCamera(ID id, int index);
    void UnbindAllCameras();
    void SaveSequences();
    bool GetCameras(std::vector<CameraRef> &cameras);
    CameraRef FindCamera(ID id);
    CameraRef FindCameraByChannel(StrGUID channelGUID, const std::string &elementName);
    int GetCameraCount();
    ID GetMaxCameraID();

    // Events of the channels it waits for, on the device manager's threads.
    void UpdateChannelState(const IAbstractChannelObserver::Param &param) override;

    // Leaves every waiting channel and hands it back.
    void ReleaseWaitingChannels();
    // Unbinds a camera that is not (or no longer) in the list, invalidates it,
    // deletes its row and has it destroyed on the notify loop.
    void DestroyCamera(const CameraRef &camera);
    // The same for a camera whose row is gone already.
    void ForgetCamera(const CameraRef &camera);

private:
    bool CanAddCamera();
    CameraRef FindCameraOfChannel(IAbstractChannel *channel);
    int FindInsertIndex(IAbstractChannel *channel);
    void Renumber(size_t from);
    // Takes a camera out of the map and the order; its former place in `place`.
    CameraRef TakeOut(ID id, size_t &place);
    // Stores a channel to wait for (replacing a waiting entry of the same
    // GUID) and observes it; answers false when it turned out enabled.
    bool Wait(IAbstractChannel *channel);
    void Post(int type, ID camera, int index);

    CGroup *const m_pGroup;
    std::map<ID, CameraRef> m_cameras;
    std::list<CameraRef> m_order;
    boost::shared_mutex m_cameraLock;
    std::map<std::string, IAbstractChannel *> m_waiting;
    boost::shared_mutex m_waitingLock;
};

} // namespace talvix
