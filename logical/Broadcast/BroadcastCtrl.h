#pragma once
// Voice broadcast: the device SDK captures the local microphone once and
// sends it to every device added. The controller, reached through
// Zezoz::CSingleton<CBroadcastCtrl>, starts and stops the capture on the
// caller's thread and adds and removes devices through tasks on the
// device-SDK loop, so the caller never waits for a device. Every outcome
// reaches the observers as a BroadcastStateParam on the notify loop, in
// posting order.
#include <atomic>

#include "ObserverList.h"
#include "zezoz/Noncopyable.h"
#include "zezoz/RunnableMethod.h"
#include "zezoz/Task.h"
#include "zezoz/WeakReference.h"

namespace talvix {

// What happened to the capture or to one device. Fields that do not apply
// are -1; errorModule 1 means errorCode is a device-SDK code.
struct BroadcastStateParam
{
    enum {
        STATE_CAPTURE_STARTED = 1,
        STATE_CAPTURE_STOPPED = 2,
        STATE_DEVICE_ADDED = 3,
        STATE_ADD_DEVICE_FAILED = 4,
        STATE_DEVICE_REMOVED = 5,
        STATE_DEL_DEVICE_FAILED = 6,
    };

    BroadcastStateParam() = default;
    BroadcastStateParam(int state_, int loginId_, int channel_, int handle_, int errorModule_,
                        int errorCode_)
        : state(state_), loginId(loginId_), channel(channel_), handle(handle_),
          errorModule(errorModule_), errorCode(errorCode_)
    {
    }

    int state = 0;
    int loginId = -1;
    int channel = -1;
    int handle = -1;
    int errorModule = 0;
    int errorCode = 0;
};

class CBroadcastObserver
{
public:
    // On the notify loop's thread.
    virtual void UpdateBroadcastState(const BroadcastStateParam &param) = 0;

protected:
    ~CBroadcastObserver() = default; // never deleted through this interface
};

class CBroadcastCtrl : public Zezoz::CNonThreadSafe
{
public:
    CBroadcastCtrl();
    // Stops a running capture (state 2), then waits until the state tasks
    // given out have come back, or until the notify loop no longer runs.
    ~CBroadcastCtrl();
    CBroadcastCtrl(const CBroadcastCtrl &) = delete;
    CBroadcastCtrl &operator=(const CBroadcastCtrl &) = delete;

    // Starts the capture unless it runs (state 1). False with the last error
    // {1, SDK code} when the SDK refuses.
    bool StartBroadcast();
    // Stops the capture if it runs (state 2). Devices stay in the broadcast.
    void StopBroadcast();
    // Queues the adding of the device's voice channel; state 3 or 4 follows.
    // False with the last error {0, 113} for login id -1.
    bool AddDevice(int loginId, int voiceChannel);
    // Queues the removal of the broadcast member; state 5 or 6 follows.
    bool DelDevice(int handle);
    bool IsStarted() const { return m_bStarted.load(std::memory_order_acquire); }

    bool AddObserver(CBroadcastObserver *observer);
    bool RemoveObserver(CBroadcastObserver *observer);
    bool RemoveObserverSync(CBroadcastObserver *observer);

    // The walk of a state task.
    void NotifyObservers(const BroadcastStateParam &param);
    // Posts the record as a state task to the notify loop.
    bool PostBroadcastState(const BroadcastStateParam &param);

    // A task bound to this controller: it reaches the controller through
    // the reference, which turns invalid when the controller goes.
    Zezoz::CWeakPtrBase<CBroadcastCtrl> GetTaskRef();
    // A state task for the record, owned by the caller until posted.
    Zezoz::CTask *NewStateTask(const BroadcastStateParam &param);

private:
    std::atomic<bool> m_bStarted{false};
    Zezoz::CScopedRunnableMethodFactory<CBroadcastCtrl> m_factory;
    CObserverList<CBroadcastObserver> m_observers;
    Zezoz::CWeakReferenceOwner m_taskOwner;
};

} // namespace talvix
