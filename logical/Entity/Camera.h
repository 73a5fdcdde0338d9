#pragma once
// One channel of a device as the logic layer keeps it: a row of table Camera
// and, while the device is connected, the live channel it observes.
#include <atomic>
#include <mutex>
#include <string>

#include "DeviceElement.h"
#include "DeviceManagerInterface.h"
#include "Entity.h"
#include "EntityInfo.h"
#include "EntityObserver.h"
#include "GroupElement.h"
#include "ObserverList.h"
#include "zezoz/Noncopyable.h"
#include "zezoz/RunnableMethod.h"

namespace talvix {

class CGroup;

class CCamera : public CEntity,
                public CGroupElement,
                public CDeviceElement<IAbstractChannel>,
                public IAbstractChannelObserver,
                public Zezoz::CNonThreadSafe
{
public:
    // Made from a live channel: bound from the start and observing it.
    CCamera(ID id, const std::string &name, CGroup *group, IAbstractChannel *channel, int place);
    // Made from a stored row: unbound until the plug-in manager binds it.
    CCamera(ID id, const std::string &name, CGroup *group, int streamType, int protocolType,
            int sequence, int rotateType, int playbackStreamType, int streamProtocolType,
            int streamTypeDisplay, const StrGUID &channelGUID, int videoLevel);
    ~CCamera() override;

    virtual bool BindChannel(IAbstractChannel *channel);
    virtual bool SetVideoLevel(int level);
    virtual CameraStruct GetCameraStruct();
    virtual void UnbindChannel();
    bool IsSameChannel(IAbstractChannel *channel);

    // The camera's own name (const, so it stays apart from the device
    // element's name that the element table answers: hiding it is intended).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    std::string GetName() const;
#pragma GCC diagnostic pop
    StrGUID GetChannelGUID() const { return m_strChannelGUID; }
    std::string GetDeviceElementName() override;
    // The name and the settings below are written to the camera's row
    // first: a row that cannot be written leaves the camera as it was and
    // answers false with error 50.
    bool SetName(const std::string &name);
    // Brings the name and the settings back to what the camera's row holds
    // (after a transaction that did not reach the file). False when the row
    // could not be read; the camera is left as it is then.
    bool ReloadFromRow();
    bool SyncNameFromChannel();
    bool NotifyText(const std::string &text);
    void PostNotification(const ICameraObserver::Param &param);
    bool AddObserver(ICameraObserver *observer);
    bool RemoveObserver(ICameraObserver *observer);
    bool RemoveObserverSync(ICameraObserver *observer);

    bool SetStreamType(int value);
    bool SetStreamTypeDisplay(int value);
    bool SetPlaybackStreamType(int value);
    bool SetRotateType(int value);
    bool SetProtocolType(int value);
    bool SetStreamProtocolType(int value);
    int GetStreamType() const { return m_nStreamType; }
    int GetStreamTypeDisplay() const { return m_nStreamTypeDisplay; }
    int GetPlaybackStreamType() const { return m_nPlaybackStreamType; }
    int GetRotateType() const { return m_nRotateType; }
    int GetProtocolType() const { return m_nProtocolType; }
    int GetStreamProtocolType() const { return m_nStreamProtocolType; }
    int GetVideoLevel() const { return m_nVideoLevel; }
    bool GetChannelFlagA() const { return m_bFlagA; }
    bool GetChannelFlagB() const { return m_bFlagB; }

    int GetSequence() const;
    bool SetSequence(int place);
    void SaveSequence();
    bool SetGroup(CGroup *group);

    int GetChannelValue27();
    int GetChannelValue28();
    int GetChannelValue35();
    int GetChannelValue36();
    int GetChannelValue38();
    std::string GetChannelText();
    bool GetChannelFlag33();
    SupportedVideoLevels GetSupportedVideoLevels();
    int GetChannelValue15() override;

    // Channel events, on the device manager's threads.
    void UpdateChannelState(const IAbstractChannelObserver::Param &param) override;

private:
    void NotifyObservers(const ICameraObserver::Param &param);
    void Post(int type, const std::string &text);

    mutable std::mutex m_nameMutex; // the name is read from plug-in threads
    // Held by a name's writer across the row and memory, so that the last
    // name written to the row is the one memory keeps; readers never wait
    // for the file.
    std::mutex m_nameWriteMutex;
    std::string m_strName;
    const StrGUID m_strChannelGUID;
    const std::string m_strDeviceElementName;
    std::atomic<int> m_nStreamType{0};
    std::atomic<int> m_nStreamTypeDisplay{7};
    std::atomic<int> m_nPlaybackStreamType{0};
    std::atomic<int> m_nRotateType{0};
    std::atomic<int> m_nProtocolType{0};
    std::atomic<int> m_nStreamProtocolType{0};
    std::atomic<int> m_nSequence{0};
    std::atomic<int> m_nVideoLevel{2};
    std::atomic<bool> m_bFlagA{false};
    std::atomic<bool> m_bFlagB{false};
    CObserverList<ICameraObserver> m_observers;
    Zezoz::CScopedRunnableMethodFactory<CCamera> m_factory;
};

} // namespace talvix
