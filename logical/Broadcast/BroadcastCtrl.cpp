#include "BroadcastCtrl.h"

#include <new>

#include "BroadcastTask.h"
#include "devlink/DevlinkSDK.h"
#include "vyr/vyr.h"
#include "zezoz/Error.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {

// Login id -1: the device has no device-SDK login.
const int kErrorNotLoggedIn = 113;
const unsigned int kWaitStepMs = 15;

Zezoz::CMessageLoopBase *NotifyLoop()
{
    return Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance();
}

Zezoz::CMessageLoopBase *DevlinkSDKLoop()
{
    return Zezoz::CSingleton<Zezoz::CMessageLoopForDevlinkSDK>::Instance();
}

} // namespace

CBroadcastCtrl::CBroadcastCtrl() : m_factory(this) {}

CBroadcastCtrl::~CBroadcastCtrl()
{
    if (m_bStarted.exchange(false, std::memory_order_acq_rel)) {
        DLK_ClientAudioStop();
        PostBroadcastState(
            BroadcastStateParam(BroadcastStateParam::STATE_CAPTURE_STOPPED, -1, -1, -1, 0, 0));
    }
    // A device task that runs from now on reports to nobody; one reporting
    // right now has finished when this returns.
    m_taskOwner.Invalidate();
    // A running notify loop hands back every state task, run or dropped. At
    // exit the loop may have stopped, or be a fresh one that never runs:
    // what it still holds then never reaches this object (revoked below).
    while (!m_factory.empty() && NotifyLoop()->IsRunning())
        VYR_Sleep(kWaitStepMs);
    // Waits for a walk under way, so the observer list is not in use when
    // it goes.
    m_factory.RevokeAll();
}

bool CBroadcastCtrl::StartBroadcast()
{
    if (IsStarted())
        return true;
    if (!DLK_ClientAudioStart_V30(nullptr, nullptr)) {
        Zezoz::Error::SetLastError(Zezoz::Error::kModuleDevlinkSDK,
                                   static_cast<int>(DLK_GetLastError()));
        return false;
    }
    m_bStarted.store(true, std::memory_order_release);
    PostBroadcastState(
        BroadcastStateParam(BroadcastStateParam::STATE_CAPTURE_STARTED, -1, -1, -1, 0, 0));
    return true;
}

void CBroadcastCtrl::StopBroadcast()
{
    if (!IsStarted())
        return;
    DLK_ClientAudioStop();
    m_bStarted.store(false, std::memory_order_release);
    PostBroadcastState(
        BroadcastStateParam(BroadcastStateParam::STATE_CAPTURE_STOPPED, -1, -1, -1, 0, 0));
}

bool CBroadcastCtrl::AddDevice(int loginId, int voiceChannel)
{
    if (loginId == -1) {
        Zezoz::Error::SetLastError(Zezoz::Error::kModuleProgram, kErrorNotLoggedIn);
        return false;
    }
    // The loop owns the task from here on; its outcome comes as a state.
    if (Zezoz::CTask *task = new (std::nothrow)
            details::CBroadcastAddDeviceTask(loginId, voiceChannel, GetTaskRef()))
        DevlinkSDKLoop()->PostTask(task);
    return true;
}

bool CBroadcastCtrl::DelDevice(int handle)
{
    if (Zezoz::CTask *task =
            new (std::nothrow) details::CBroadcastDelDeviceTask(handle, GetTaskRef()))
        DevlinkSDKLoop()->PostTask(task);
    return true;
}

bool CBroadcastCtrl::AddObserver(CBroadcastObserver *observer)
{
    return m_observers.AddObserver(observer);
}

bool CBroadcastCtrl::RemoveObserver(CBroadcastObserver *observer)
{
    return m_observers.RemoveObserver(observer);
}

bool CBroadcastCtrl::RemoveObserverSync(CBroadcastObserver *observer)
{
    return m_observers.RemoveObserverSync(observer);
}

void CBroadcastCtrl::NotifyObservers(const BroadcastStateParam &param)
{
    m_observers.Notify(&CBroadcastObserver::UpdateBroadcastState, param);
}

bool CBroadcastCtrl::PostBroadcastState(const BroadcastStateParam &param)
{
    return NotifyLoop()->PostTask(NewStateTask(param));
}

Zezoz::CWeakPtrBase<CBroadcastCtrl> CBroadcastCtrl::GetTaskRef()
{
    return Zezoz::CWeakPtrBase<CBroadcastCtrl>(m_taskOwner.GetRef(), this);
}

Zezoz::CTask *CBroadcastCtrl::NewStateTask(const BroadcastStateParam &param)
{
    return m_factory.NewRunnableMethod(&CBroadcastCtrl::NotifyObservers, param);
}

} // namespace talvix
