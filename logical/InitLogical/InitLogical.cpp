/*
 * Starts and stops the logic layer as a pair guarded by one flag. The start brings up the device
 * SDK and its companion libraries first, then sets the limits, loads the system settings, pushes
 * two of them into the SDK, and only then loads local data, views, the SDK exception callback and
 * the stage module. The stop takes the upper layers down before the libraries they were started
 * on. The two SDK setters report a refusal through the last error, but the start ignores their
 * results.
 */
#include "InitLogical.h"

#include <atomic>
#include <cstring>
#include <string>

#include <sqlite3.h>

#include "GroupManager.h"
#include "LocalDataManager.h"
#include "LogicalSettings.h"
#include "SDKException.h"
#include "SystemManager.h"
#include "ViewManager.h"
#include "avstage/Avstage.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkUtils.h"
#include "endpointgate/EndpointGate.h"
#include "skyvane/SkyvaneBridge.h"
#include "widgetry/TargetPath.h"
#include "widgetry/TextConvert.h"
#include "zezoz/Error.h"
#include "zezoz/FileUtil.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {

const char kLogger[] = "talvix.InitLogical";

#define kSource "logical/InitLogical"
#define kInitSignature                                                                             \
    "bool __cdecl talvix::InitLogical(int,unsigned int,unsigned int,unsigned int,const char *)"

// Values handed to the outside libraries as they are.
const int kSdkLogLevel = 3;
const int kSdkLogAutoDelete = 1;
const int kDllLoadPathType = 9;
const uint32_t kCheckDeviceTime = 40000;
const uint32_t kCheckDeviceCount = 3;

// Set as the last step of a start, cleared as the last step of a stop.
std::atomic<bool> g_bInitialised{false};

void LogInfo(const std::string &text, const Zezoz::CLocationInfo &where)
{
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Info(kLogger, text, where);
}

// The SDK's own error of the call that just failed on this thread.
void SetSdkLastError()
{
    Zezoz::Error::SetLastError(Zezoz::Error::kModuleDevlinkSDK,
                               static_cast<int>(DLK_GetLastError()));
}

std::string LogFolder(const char *name)
{
    // No separator is put between the target path and the name; the names passed in carry their
    // own trailing slash.
    return Widgetry::ConvertFromUnicode(Widgetry::GetTargetPath() + QString::fromLatin1(name));
}

} // namespace

// Maps the setting to a pair of SDK values before touching the SDK: 1 gives a connect time of
// 15000 with environment 0, while 2 gives 30000 with environment 1.
bool ApplyNetworkPerformance(int performance)
{
    unsigned int waitTime;
    unsigned int environment;
    switch (performance) {
    case 0:
        waitTime = 3000;
        environment = 0;
        break;
    case 1:
        waitTime = 15000;
        environment = 0;
        break;
    case 2:
        waitTime = 30000;
        environment = 1;
        break;
    default:
        // Returns ahead of both SDK calls, so the last error is not updated for an unknown value.
        return false;
    }
    if (!DLK_SetConnectTime(waitTime, 0)) {
        SetSdkLastError();
        return false;
    }
    // A refusal here does not undo the connect time already set above.
    if (!DLK_SetNetworkEnvironment(environment)) {
        SetSdkLastError();
        return false;
    }
    return true;
}

bool SetSDKCheckDeviceConfig()
{
    static_assert(sizeof(DLK_LOCAL_CHECK_DEV) == 264, "the SDK reads a 264-byte record");
    DLK_LOCAL_CHECK_DEV check;
    // Clears the whole record so that every byte other than the two fields set below reaches the
    // SDK as zero.
    std::memset(&check, 0, sizeof check);
    check.dwCheckTime = kCheckDeviceTime;
    check.dwCheckCount = kCheckDeviceCount;
    if (!DLK_SetSDKLocalCfg(DLK_LOCAL_CFG_CHECK_DEV, &check)) {
        SetSdkLastError();
        return false;
    }
    return true;
}

bool InitLogical(int language, unsigned int maxGroups, unsigned int maxCameras,
                 unsigned int maxGroupCameras, const char *clientName)
{
    // The flag is tested here but set only at the very end, so calls must not overlap.
    if (g_bInitialised.load(std::memory_order_acquire))
        return false;
    // The only step that can abort the start. The flag is still false then, so a later call may
    // try again and UninitLogical does nothing.
    if (!DLK_Init())
        return false;
    // From here on a failing step is left as it is and the start-up goes on.

    dal::EndpointGateInitParam gateParam;
    gateParam.language = language;
    dal::EndpointGateInit(gateParam);

    DLKU_Init();
    DLKU_SetDllLoadPath(kDllLoadPathType, ".");

    NetSkyvaneLoadLib(Zezoz::FileUtil::GetCurExeDir().c_str());

    DLK_SetLogToFile(kSdkLogLevel, LogFolder("log/devlinksdk/").c_str(), kSdkLogAutoDelete);
    DLKU_SetLogToFile(kSdkLogLevel, LogFolder("log/devlinkutils/").c_str(), kSdkLogAutoDelete);

    LogInfo(Zezoz::FormatLogText("sqlite3 lib version = %s", sqlite3_libversion()),
            ZEZOZ_LOCATION(kSource, kInitSignature));
    LogInfo(Zezoz::FormatLogText("sqlite3 lib version number = %d", sqlite3_libversion_number()),
            ZEZOZ_LOCATION(kSource, kInitSignature));
    // The value is only logged; a result other than 1 does not stop the start.
    LogInfo(Zezoz::FormatLogText("The following information is very important: SQLITE_THREADSAFE = "
                                 "%d, if the value is not equal to 1, the client will have "
                                 "disastrous consequences!",
                                 sqlite3_threadsafe()),
            ZEZOZ_LOCATION(kSource, kInitSignature));

    // -1 passes through as -1: the limit keeps its default. The three
    // limits nothing reads become 0.
    Zezoz::CSingleton<CLogicalSettings>::Instance()->SetParam(
        static_cast<int>(maxGroups), static_cast<int>(maxCameras),
        static_cast<int>(maxGroupCameras), 0, 0, 0, clientName);

    // Making the managers connects their delegates to the objects they own.
    CSystemManager *systemManager = Zezoz::CSingleton<CSystemManager>::Instance();
    // Must come before the next line, which reads the network performance from the loaded
    // configuration.
    systemManager->Load();
    // With a value outside 0 to 2, both SDK settings stay as they were and the start continues.
    ApplyNetworkPerformance(systemManager->GetSystemConfig()->GetNetworkPerformance());
    SetSDKCheckDeviceConfig();

    Zezoz::CSingleton<CLocalDataManager>::Instance()->Init();
    Zezoz::CSingleton<CViewManager>::Instance()->Load();
    Zezoz::CSingleton<CSDKException>::Instance()->RegisterSDKExceptionCallBack();
    InitAvstage();

    LogInfo("finish InitLogical", ZEZOZ_LOCATION(kSource, kInitSignature));
    // The release store pairs with the acquire loads, so a thread that sees true also sees the
    // work done before it.
    g_bInitialised.store(true, std::memory_order_release);
    return true;
}

bool UninitLogical()
{
    if (!g_bInitialised.load(std::memory_order_acquire))
        return false;
    UninitAvstage();
    // Unregistered before the views, groups and local data are emptied.
    Zezoz::CSingleton<CSDKException>::Instance()->UnregisterSDKExceptionCallBack();
    Zezoz::CSingleton<CViewManager>::Instance()->Unload();
    // Has no counterpart in InitLogical, which never touches the group manager directly.
    Zezoz::CSingleton<CGroupManager>::Instance()->Clear();
    Zezoz::CSingleton<CLocalDataManager>::Instance()->Uninit();
    Zezoz::CSingleton<CSystemManager>::Instance()->Unload();
    NetSkyvaneUnloadLib();
    dal::EndpointGateUnInit();
    DLK_Cleanup();
    DLKU_Fini();
    // Until this store, InitLogical still returns false; afterwards a new start is accepted.
    g_bInitialised.store(false, std::memory_order_release);
    return true;
}

} // namespace talvix
