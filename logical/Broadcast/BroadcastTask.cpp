/*
 * Runs the device SDK's add and remove calls as tasks and turns their outcomes into states for the
 * broadcast controller. A task's Run makes its SDK call, reads the error code if that call was
 * refused, and packs the result into a BroadcastStateParam. PostStateOf then has the controller
 * build a state task, which goes to the notify loop, so the state is not handled on the stack of
 * the SDK call.
 */
#include "BroadcastTask.h"

#include "devlink/DevlinkSDK.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace talvix {
namespace details {

void PostStateOf(const Zezoz::CWeakPtrBase<CBroadcastCtrl> &controller,
                 const BroadcastStateParam &param)
{
    // BeginCall and EndCall bracket the use of the raw pointer: ctrl is not touched after EndCall.
    // A null answer returns at once, with no EndCall to match.
    CBroadcastCtrl *ctrl = controller.BeginCall();
    if (ctrl == nullptr)
        return;
    // The task holds the controller's reference from here on, so the
    // controller's destructor waits for it; it is posted outside the call.
    Zezoz::CTask *task = ctrl->NewStateTask(param);
    controller.EndCall();
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->PostTask(task);
}

CBroadcastAddDeviceTask::CBroadcastAddDeviceTask(
    int loginId, int voiceChannel, const Zezoz::CWeakPtrBase<CBroadcastCtrl> &controller)
    : m_loginId(loginId), m_voiceChannel(voiceChannel), m_controller(controller)
{
}

CBroadcastAddDeviceTask::~CBroadcastAddDeviceTask() = default;

void CBroadcastAddDeviceTask::Run()
{
    // The SDK answers -1 for a refused add, so -1 also fills the handle field of the failure
    // state.
    const int handle = DLK_AddDVR_V30(m_loginId, static_cast<unsigned int>(m_voiceChannel));
    if (handle != -1) {
        PostStateOf(m_controller, BroadcastStateParam(BroadcastStateParam::STATE_DEVICE_ADDED,
                                                      m_loginId, m_voiceChannel, handle, 0, 0));
    } else {
        // The code is read straight after the refused call, before another SDK call on this thread
        // can replace it.
        const int code = static_cast<int>(DLK_GetLastError());
        PostStateOf(m_controller, BroadcastStateParam(BroadcastStateParam::STATE_ADD_DEVICE_FAILED,
                                                      m_loginId, m_voiceChannel, -1, 1, code));
    }
}

CBroadcastDelDeviceTask::CBroadcastDelDeviceTask(
    int handle, const Zezoz::CWeakPtrBase<CBroadcastCtrl> &controller)
    : m_handle(handle), m_controller(controller)
{
}

CBroadcastDelDeviceTask::~CBroadcastDelDeviceTask() = default;

void CBroadcastDelDeviceTask::Run()
{
    // The task knows only the handle, so login id and voice channel go out as -1 in both states.
    if (DLK_DelDVR_V30(m_handle)) {
        PostStateOf(m_controller, BroadcastStateParam(BroadcastStateParam::STATE_DEVICE_REMOVED, -1,
                                                      -1, m_handle, 0, 0));
    } else {
        const int code = static_cast<int>(DLK_GetLastError());
        PostStateOf(m_controller, BroadcastStateParam(BroadcastStateParam::STATE_DEL_DEVICE_FAILED,
                                                      -1, -1, m_handle, 1, code));
    }
}

} // namespace details
} // namespace talvix
