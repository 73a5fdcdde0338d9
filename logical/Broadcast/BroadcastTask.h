#pragma once
// The device-SDK loop's side of the broadcast: each task makes one SDK call
// and reports its outcome as a state of the controller that posted it.
#include "BroadcastCtrl.h"
#include "zezoz/Task.h"
#include "zezoz/WeakReference.h"

namespace talvix {
namespace details {

class CBroadcastAddDeviceTask : public Zezoz::CTask
{
public:
    CBroadcastAddDeviceTask(int loginId, int voiceChannel,
                            const Zezoz::CWeakPtrBase<CBroadcastCtrl> &controller);
    ~CBroadcastAddDeviceTask() override;
    void Run() override;

private:
    const int m_loginId;
    const int m_voiceChannel;
    Zezoz::CWeakPtrBase<CBroadcastCtrl> m_controller;
};

class CBroadcastDelDeviceTask : public Zezoz::CTask
{
public:
    CBroadcastDelDeviceTask(int handle, const Zezoz::CWeakPtrBase<CBroadcastCtrl> &controller);
    ~CBroadcastDelDeviceTask() override;
    void Run() override;

private:
    const int m_handle;
    Zezoz::CWeakPtrBase<CBroadcastCtrl> m_controller;
};

// Posts the state through the controller while it lives; a controller
// already gone hears nothing.
void PostStateOf(const Zezoz::CWeakPtrBase<CBroadcastCtrl> &controller,
                 const BroadcastStateParam &param);

} // namespace details
} // namespace talvix
