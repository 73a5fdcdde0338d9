#include "SDKException.h"

#include <new>
#include <string>

#include "DataHubInterface.h"
#include "DeviceManagerInterface.h"
#include "InterfaceSet.h"
#include "devlink/DevlinkSDK.h"
#include "viewbroker/PublicClientController.h"
#include "vyr/vyr.h"
#include "zezoz/Log.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {

const char kLogger[] = "talvix.SDKException";
const char kDebugTag[] = "[TalvixRuda] ";

#define kSource "logical/Remote/SDKException"
#define kCallBackSignature                                                                         \
    "void __stdcall talvix::CSDKException::SDKExceptionCallBack(unsigned long,long,long,void *)"

enum : unsigned long {
    kExceptionExchange = 0x8000,
    kExceptionVoice = 0x8001,
    kFirstPlaybackException = 0x8002,
    kLastPlaybackException = 0x8008,
    kPlaybackExceptionB = 0x8010,
};

// Serialises the runs of the callback. Never destroyed: an SDK thread may
// still call in while static objects are being torn down at exit.
VYR_Mutex &CallBackMutex()
{
    static VYR_Mutex *mutex = new VYR_Mutex;
    return *mutex;
}

// The text goes both to the log and, tagged, to the debugger output.
void Report(const std::string &text, const Zezoz::CLocationInfo &where)
{
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Info(kLogger, text, where);
    VYR_OutputDebug((kDebugTag + text + "\n").c_str());
}

} // namespace

void CSDKException::RegisterSDKExceptionCallBack()
{
    DLK_SetExceptionCallBack_V30(0, nullptr, &CSDKException::SDKExceptionCallBack, nullptr);
}

void CSDKException::UnregisterSDKExceptionCallBack()
{
    DLK_SetExceptionCallBack_V30(0, nullptr, nullptr, nullptr);
}

void CSDKException::SDKExceptionCallBack(unsigned long type, long userId, long handle, void *)
{
    // The lock only orders the runs of this callback: nothing called below
    // takes it or waits for another SDK callback.
    VYR_Guard guard(CallBackMutex());
    if (type == kExceptionExchange) {
        // The loop owns the task from here on; without one nothing is posted.
        if (CExceptionExchangeTask *task =
                new (std::nothrow) CExceptionExchangeTask(static_cast<int>(userId)))
            Zezoz::CSingleton<Zezoz::CMessageLoopForDevlinkSDK>::Instance()->PostTask(task);
        Report(Zezoz::FormatLogText("SDKExceptionCallBack EXCEPTION_EXCHANGE, use id: %d",
                                    static_cast<int>(userId)),
               ZEZOZ_LOCATION(kSource, kCallBackSignature));
    } else if (type == kExceptionVoice) {
        // The controller exists only while the user interface runs.
        if (ViewBroker::CPublicClientController *controller =
                ViewBroker::CPublicClientController::Instance())
            controller->StopVoiceTalkByUserID(userId, true);
    } else if ((type >= kFirstPlaybackException && type <= kLastPlaybackException) ||
               type == kPlaybackExceptionB) {
        Report(Zezoz::FormatLogText("SDKExceptionCallBack EXCEPTION_PLAYBACK, Handle id: %d",
                                    static_cast<int>(handle)),
               ZEZOZ_LOCATION(kSource, kCallBackSignature));
    }
}

CExceptionExchangeTask::~CExceptionExchangeTask() = default;

void CExceptionExchangeTask::Run()
{
    AbstractDeviceStruct device;
    CInterfaceSet *registry = Zezoz::CSingleton<CInterfaceSet>::Instance();
    if (!registry->GetDeviceInfo(device, m_userId))
        return;
    // The hub queues the log-out to the GUI thread, where it lives.
    if (INetworkDataHub *hub = registry->GetNetworkDataHub())
        hub->SignalLogoutDevice(device);
}

} // namespace talvix
