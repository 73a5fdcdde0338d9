// DevlinkSDK and DevlinkUtils over the simulated device network.
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkSessions.h"
#include "devlink/DevlinkTest.h"
#include "devlink/DevlinkUtils.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/CallbackThread.h"
#include "devlink/DevlinkInternal.h"

namespace {

// Implements the DLK_ calls as a small state machine over one shared SdkState guarded by one
// mutex. Calls are recorded first, then checked for an injected failure and for initialisation,
// and only then touch the state or ask the simulated network about a device. Logins map an id to a
// device serial, and broadcast members refer to a login. Exceptions and captured audio reach the
// client's callbacks through the callback thread, with the mutex released during the call. The
// DLKU_ calls keep a separate initialised flag, and the DevlinkTest functions inject failures,
// raise events and read the state back.
constexpr const char *kSdk = "DevlinkSDK";
constexpr const char *kUtils = "DevlinkUtils";

// One voice channel of one device in the broadcast. The serial is copied from the login, so the
// busy test and the audio sending need no lookup in the logins.
struct Member
{
    int userId = -1;
    unsigned int voiceChannel = 0;
    std::string serial;
    // Grows by the size of each SendCapturedAudio block that finds the member still present and
    // its device online.
    unsigned long long bytesSent = 0;
};

struct SdkState
{
    // Guards every field below. It is not recursive, so a function holding it must not call
    // Precheck, UtilsPrecheck or another function that locks it.
    std::mutex mutex;
    // Notified each time inCallback goes back to false; WaitForCallbackLocked waits on it.
    std::condition_variable callbackDone;
    bool initialised = false;
    std::map<int, std::string> logins; // login id -> device serial
    // Only grows until DevlinkTest::Reset; DLK_Cleanup leaves it alone, so an id from before a
    // cleanup does not match a later login.
    int nextUserId = 0;
    bool capturing = false;
    DLK_VOICEDATA_CALLBACK voiceCallback = nullptr;
    void *voiceUser = nullptr;
    std::map<int, Member> broadcast; // handle -> member
    // Counts like nextUserId: a removed member's handle is not given out again before
    // DevlinkTest::Reset.
    int nextHandle = 0;
    DLK_EXCEPTION_CALLBACK exceptionCallback = nullptr;
    void *exceptionUser = nullptr;
    // True from the moment DeliverException has copied the exception callback until that callback
    // has returned.
    bool inCallback = false;
    std::string logDir;
    bool utilsInitialised = false;
    std::string utilsLogDir;
    std::string dllLoadPath;
};

// Never destroyed: the callback thread may outlive static destruction.
SdkState &State()
{
    static SdkState *state = new SdkState;
    return *state;
}
// Holds the failures waiting to be taken, keyed by function name or by function name with
// arguments. It is used without holding the state mutex.
CallRecorder::CInjections &Injections()
{
    static auto *injections = new CallRecorder::CInjections;
    return *injections;
}
Devlink::CCallbackThread &CallbackThread()
{
    static auto *thread = new Devlink::CCallbackThread;
    return *thread;
}

// One value per thread, so a failure on the callback thread does not show in DLK_GetLastError on
// the client's thread.
thread_local unsigned int t_lastError = DLK_ERR_NONE;

// Lets a failing call set its code and return in one statement. The default result 0 suits most
// calls; those that answer an id or handle pass -1, because 0 is a valid id.
int Fail(unsigned int code, int result = 0)
{
    t_lastError = code;
    return result;
}

using CallRecorder::Args;

const char *PointerText(const void *p, const char *what)
{
    return p ? what : "null";
}

// A text field of a record, up to its first zero; false when the field has
// no zero.
bool FieldText(const char *field, size_t size, std::string &out)
{
    // A user name "admin" in its 64-byte field has its zero at offset 5, so out gets 5 characters.
    // With no zero in the field, out gets all 64 bytes and the answer is false, and nothing past
    // the field is read.
    const void *end = std::memchr(field, '\0', size);
    out.assign(field, end ? static_cast<size_t>(static_cast<const char *>(end) - field) : size);
    return end != nullptr;
}

// Injected failure or not initialised: the code to fail with, else 0.
unsigned int Precheck(const char *function)
{
    long code = 0;
    // The injection is looked at before the initialised flag, so an injected code is also what a
    // call gets before DLK_Init.
    if (Injections().Take(function, &code))
        return static_cast<unsigned int>(code);
    // The lock ends with this function. The state can change before the caller locks again, which
    // is why DLK_Login_V40 looks at the flag a second time.
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().initialised ? DLK_ERR_NONE : DLK_ERR_NOT_INITIALISED;
}

// Like Precheck, but the DLKU_ calls report no error code, so the injected one is not asked for
// and the answer is just true or false.
bool UtilsPrecheck(const char *function)
{
    if (Injections().Take(function, nullptr))
        return false;
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().utilsInitialised;
}

// Waits for a callback under way on another thread. Called with the lock.
void WaitForCallbackLocked(std::unique_lock<std::mutex> &lock)
{
    // On the callback thread the running callback is the caller itself, and waiting for it would
    // never end. Elsewhere the wait releases the mutex, which DeliverException needs to lower the
    // flag, so other calls may change the state before this returns.
    if (!CallbackThread().IsCurrent())
        State().callbackDone.wait(lock, [] { return !State().inCallback; });
}

// Runs on the callback thread. The callback is looked up at delivery and not when the exception
// was raised, so an exception queued before a change of callback goes to the new one, or nowhere
// when there is none.
void DeliverException(unsigned long type, long userId, long handle)
{
    SdkState &s = State();
    DLK_EXCEPTION_CALLBACK callback;
    void *user;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        callback = s.exceptionCallback;
        user = s.exceptionUser;
        if (!callback)
            return;
        // Set under the same lock as the copy of the pointer. Whoever replaces the callback
        // therefore either does so before the copy, or sees the flag and waits for the old
        // callback to return.
        s.inCallback = true;
    }
    std::ostringstream type16;
    type16 << "0x" << std::hex << type;
    CallRecorder::Record(kSdk, "ExceptionCallBack", Args(type16.str(), userId, handle));
    // Called without the mutex, so the callback may itself make SDK calls that lock it.
    callback(type, userId, handle, user);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.inCallback = false;
    }
    // Wakes all waiters, since several threads may be replacing the callback or cleaning up at
    // once.
    s.callbackDone.notify_all();
}

// Ends the SDK's session state; the caller holds the lock.
void ClearSessionsLocked(SdkState &s)
{
    // The id and handle counters and the exception callback are not touched here; DLK_Cleanup and
    // DevlinkTest::Reset deal with those themselves.
    s.logins.clear();
    s.broadcast.clear();
    s.capturing = false;
    s.voiceCallback = nullptr;
    s.voiceUser = nullptr;
}

} // namespace

extern "C" {

int DLK_Init(void)
{
    CallRecorder::Record(kSdk, "DLK_Init");
    long code = 0;
    // Takes the injection directly, because Precheck would refuse the call for not being
    // initialised yet.
    if (Injections().Take("DLK_Init", &code))
        return Fail(static_cast<unsigned int>(code));
    // The network answers from its table from now on.
    DeviceSim::CDeviceNetwork::Instance().GetDevices();
    std::lock_guard<std::mutex> lock(State().mutex);
    State().initialised = true;
    return 1;
}

int DLK_Cleanup(void)
{
    CallRecorder::Record(kSdk, "DLK_Cleanup");
    // A second DLK_Cleanup in a row fails here with DLK_ERR_NOT_INITIALISED.
    if (const unsigned int code = Precheck("DLK_Cleanup"))
        return Fail(code);
    SdkState &s = State();
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        // The flag, the sessions and the callback go under one lock, so no other thread sees an
        // initialised SDK with half its state gone. They go before the wait, since the wait lets
        // other threads in.
        s.initialised = false;
        ClearSessionsLocked(s);
        s.exceptionCallback = nullptr;
        s.exceptionUser = nullptr;
        WaitForCallbackLocked(lock);
    }
    // Stop waits for running work, so it is called after the mutex is released: a delivery that
    // still needs the mutex could not finish otherwise. A cleanup made from a callback cannot stop
    // its own thread; exceptions still queued then find no callback and are skipped, unless a new
    // one is set first.
    if (!CallbackThread().IsCurrent())
        CallbackThread().Stop();
    return 1;
}

unsigned int DLK_GetLastError(void)
{
    CallRecorder::Record(kSdk, "DLK_GetLastError");
    return t_lastError;
}

int DLK_SetLogToFile(int nLogLevel, const char *strLogDir, int bAutoDel)
{
    CallRecorder::Record(kSdk, "DLK_SetLogToFile", Args(nLogLevel, CallRecorder::Quote(strLogDir), bAutoDel));
    if (const unsigned int code = Precheck("DLK_SetLogToFile"))
        return Fail(code);
    // Levels 0 to 3 are accepted. A null directory is an error, and a refused call leaves the
    // earlier directory in place.
    if (nLogLevel < 0 || nLogLevel > 3 || !strLogDir)
        return Fail(DLK_ERR_PARAMETER);
    std::lock_guard<std::mutex> lock(State().mutex);
    State().logDir = strLogDir;
    return 1;
}

int DLK_SetConnectTime(unsigned int dwWaitTime, unsigned int dwTryTimes)
{
    CallRecorder::Record(kSdk, "DLK_SetConnectTime", Args(dwWaitTime, dwTryTimes));
    if (const unsigned int code = Precheck("DLK_SetConnectTime"))
        return Fail(code);
    // The two times are recorded but neither checked nor stored, so they change nothing in later
    // calls.
    return 1;
}

int DLK_SetNetworkEnvironment(unsigned int dwEnvironmentLevel)
{
    CallRecorder::Record(kSdk, "DLK_SetNetworkEnvironment", Args(dwEnvironmentLevel));
    if (const unsigned int code = Precheck("DLK_SetNetworkEnvironment"))
        return Fail(code);
    // 0: local network, 1: wide-area network.
    if (dwEnvironmentLevel > 1)
        return Fail(DLK_ERR_PARAMETER);
    return 1;
}

int DLK_SetSDKLocalCfg(int enumType, void *lpInBuff)
{
    // The text for the recorder is built before any check, so that a refused call is recorded with
    // its contents too.
    std::string record = "null";
    if (lpInBuff && enumType == DLK_LOCAL_CFG_CHECK_DEV) {
        DLK_LOCAL_CHECK_DEV check;
        // Copied into a local record, so the caller's buffer needs no particular alignment.
        std::memcpy(&check, lpInBuff, sizeof check);
        // Stays true only if all 256 reserved bytes are zero. The result goes into the recorded
        // text and does not make the call fail.
        bool zero = true;
        for (uint8_t b : check.byRes)
            zero = zero && b == 0;
        record = "{" + Args(check.dwCheckTime, check.dwCheckCount, zero ? "reserved zero" : "reserved not zero") + "}";
    } else if (lpInBuff) {
        record = "record";
    }
    CallRecorder::Record(kSdk, "DLK_SetSDKLocalCfg", Args(enumType, record));
    if (const unsigned int code = Precheck("DLK_SetSDKLocalCfg"))
        return Fail(code);
    // Null is tested before the type, so a null buffer with an unknown type gives
    // DLK_ERR_PARAMETER and not DLK_ERR_NOT_SUPPORTED.
    if (!lpInBuff)
        return Fail(DLK_ERR_PARAMETER);
    if (enumType != DLK_LOCAL_CFG_CHECK_DEV)
        return Fail(DLK_ERR_NOT_SUPPORTED);
    return 1;
}

int DLK_SetExceptionCallBack_V30(unsigned int nMessage, void *hWnd, DLK_EXCEPTION_CALLBACK fExceptionCallBack,
                                 void *pUser)
{
    CallRecorder::Record(kSdk, "DLK_SetExceptionCallBack_V30",
                         Args(nMessage, PointerText(hWnd, "window"),
                              PointerText(reinterpret_cast<const void *>(fExceptionCallBack), "callback"),
                              PointerText(pUser, "user")));
    long code = 0;
    // Only an injected failure can stop this call. It skips the initialised check, so a client may
    // register its callback before DLK_Init.
    if (Injections().Take("DLK_SetExceptionCallBack_V30", &code))
        return Fail(static_cast<unsigned int>(code));
    SdkState &s = State();
    std::unique_lock<std::mutex> lock(s.mutex);
    // Null removes the callback. Function and user pointer change under one lock, so a delivery
    // cannot pair the new function with the old pointer.
    s.exceptionCallback = fExceptionCallBack;
    s.exceptionUser = pUser;
    // The old callback is not called once this returns.
    WaitForCallbackLocked(lock);
    return 1;
}

int DLK_Login_V40(DLK_USER_LOGIN_INFO *pLoginInfo, DLK_DEVICEINFO_V40 *lpDeviceInfo)
{
    std::string address, user, password;
    bool terminated = false;
    if (pLoginInfo) {
        terminated = FieldText(pLoginInfo->sDeviceAddress, sizeof pLoginInfo->sDeviceAddress, address);
        // FieldText stands left of && so that it runs even when an earlier field had no zero; the
        // other way round, user would stay empty and the record would be incomplete.
        terminated = FieldText(pLoginInfo->sUserName, sizeof pLoginInfo->sUserName, user) && terminated;
        terminated = FieldText(pLoginInfo->sPassword, sizeof pLoginInfo->sPassword, password) && terminated;
        // The password is replaced by a fixed marker, so its text does not reach the recorder.
        CallRecorder::Record(kSdk, "DLK_Login_V40",
                             Args(CallRecorder::Quote(address), pLoginInfo->wPort, CallRecorder::Quote(user),
                                  CallRecorder::kSecret, PointerText(lpDeviceInfo, "device info")));
    } else {
        CallRecorder::Record(kSdk, "DLK_Login_V40", Args("null", PointerText(lpDeviceInfo, "device info")));
    }
    if (const unsigned int code = Precheck("DLK_Login_V40"))
        return Fail(code, -1);
    // A field without a terminating zero is refused, although its text has been recorded by now.
    if (!pLoginInfo || !lpDeviceInfo || !terminated)
        return Fail(DLK_ERR_PARAMETER, -1);

    DeviceSim::Device device;
    // Asked without holding the state mutex. Each refusal has its own error code, and device is
    // used further down only after Ok.
    switch (DeviceSim::CDeviceNetwork::Instance().CheckLogin(address, pLoginInfo->wPort, user, password, &device)) {
    case DeviceSim::LoginCheck::Ok:
        break;
    case DeviceSim::LoginCheck::Unreachable:
        return Fail(DLK_ERR_CONNECT, -1);
    case DeviceSim::LoginCheck::NotActivated:
        return Fail(DLK_ERR_NOT_ACTIVATED, -1);
    case DeviceSim::LoginCheck::WrongPassword:
        return Fail(DLK_ERR_PASSWORD, -1);
    }

    int userId;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        // DLK_Cleanup may have run on another thread during the network check. Without this second
        // look a login could be left behind in an SDK that is no longer initialised.
        if (!State().initialised)
            return Fail(DLK_ERR_NOT_INITIALISED, -1);
        // The first login after DevlinkTest::Reset gets id 0, so callers must test for failure
        // with -1 and not with zero.
        userId = State().nextUserId++;
        State().logins[userId] = device.serial;
    }
    DLK_DEVICEINFO_V40 info;
    std::memset(&info, 0, sizeof info);
    // Copies at most 47 characters into the 48-byte field. The memset before it leaves the last
    // byte zero, so the text is terminated even when the serial is cut.
    std::strncpy(info.sSerialNumber, device.serial.c_str(), sizeof info.sSerialNumber - 1);
    std::strncpy(info.sMacAddress, device.mac.c_str(), sizeof info.sMacAddress - 1);
    info.wDevType = device.typeCode;
    info.byDeviceClass = static_cast<uint8_t>(device.type);
    info.byActivated = 1;
    info.byChanNum = static_cast<uint8_t>(device.channels.size());
    info.byStartChan = 1;
    info.byAudioChanNum = static_cast<uint8_t>(device.voiceChannels);
    info.byAlarmOutPortNum = static_cast<uint8_t>(device.alarmOutputs.size());
    info.byIPAlarmOutPortNum = static_cast<uint8_t>(device.ipAlarmOutputs.size());
    info.byCloudEnabled = device.cloud.enabled ? 1 : 0;
    // The caller's record is written only here, once the login has succeeded; after a failure it
    // still holds what it held before.
    std::memcpy(lpDeviceInfo, &info, sizeof info);
    return userId;
}

int DLK_Logout(int lUserID)
{
    CallRecorder::Record(kSdk, "DLK_Logout", Args(lUserID));
    if (const unsigned int code = Precheck("DLK_Logout"))
        return Fail(code);
    SdkState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Erasing doubles as the lookup: 0 erased means no such id, so a second logout of the same id
    // fails.
    if (s.logins.erase(lUserID) == 0)
        return Fail(DLK_ERR_INVALID_USER);
    // Takes the login's members out of the broadcast, so no member is left without a login. erase
    // answers the next iterator, which keeps the loop valid while it removes. The handles removed
    // here fail in DLK_DelDVR_V30 afterwards.
    for (auto it = s.broadcast.begin(); it != s.broadcast.end();)
        it = it->second.userId == lUserID ? s.broadcast.erase(it) : std::next(it);
    return 1;
}

int DLK_ClientAudioStart_V30(DLK_VOICEDATA_CALLBACK fVoiceDataCallBack, void *pUser)
{
    CallRecorder::Record(kSdk, "DLK_ClientAudioStart_V30",
                         Args(PointerText(reinterpret_cast<const void *>(fVoiceDataCallBack), "callback"),
                              PointerText(pUser, "user")));
    if (const unsigned int code = Precheck("DLK_ClientAudioStart_V30"))
        return Fail(code);
    SdkState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // There is one capture for the whole SDK; a second start fails and leaves the first callback
    // in place.
    if (s.capturing)
        return Fail(DLK_ERR_ORDER);
    s.capturing = true;
    // May be null: the devices still get the audio, and the client just receives no copy.
    s.voiceCallback = fVoiceDataCallBack;
    s.voiceUser = pUser;
    return 1;
}

int DLK_ClientAudioStop(void)
{
    CallRecorder::Record(kSdk, "DLK_ClientAudioStop");
    if (const unsigned int code = Precheck("DLK_ClientAudioStop"))
        return Fail(code);
    SdkState &s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.capturing)
        return Fail(DLK_ERR_ORDER);
    // The devices stay in the broadcast until they are removed.
    s.capturing = false;
    s.voiceCallback = nullptr;
    s.voiceUser = nullptr;
    return 1;
}

// Works in two locked steps with the device lookup between them, so that the network is not asked
// while the mutex is held.
int DLK_AddDVR_V30(int lUserID, unsigned int dwVoiceChan)
{
    CallRecorder::Record(kSdk, "DLK_AddDVR_V30", Args(lUserID, dwVoiceChan));
    if (const unsigned int code = Precheck("DLK_AddDVR_V30"))
        return Fail(code, -1);
    SdkState &s = State();
    std::string serial;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.capturing)
            return Fail(DLK_ERR_ORDER, -1);
        auto it = s.logins.find(lUserID);
        if (it == s.logins.end())
            return Fail(DLK_ERR_INVALID_USER, -1);
        serial = it->second;
    }
    DeviceSim::Device device;
    if (!DeviceSim::CDeviceNetwork::Instance().FindBySerial(serial, &device) || !device.online)
        return Fail(DLK_ERR_CONNECT, -1);
    // Voice channels count from 1: a device with two accepts 1 and 2, and refuses 0 and 3.
    if (dwVoiceChan < 1 || dwVoiceChan > static_cast<unsigned int>(device.voiceChannels))
        return Fail(DLK_ERR_CHANNEL, -1);
    std::lock_guard<std::mutex> lock(s.mutex);
    // The login may have ended during the lookup, and a member must not be added for an id that is
    // gone.
    if (!s.logins.count(lUserID))
        return Fail(DLK_ERR_INVALID_USER, -1);
    // Compares serials and not login ids, so a second login to the same device cannot take a
    // channel that the first one uses.
    for (const auto &entry : s.broadcast)
        if (entry.second.serial == serial && entry.second.voiceChannel == dwVoiceChan)
            return Fail(DLK_ERR_VOICE_BUSY, -1);
    const int handle = s.nextHandle++;
    s.broadcast[handle] = Member{lUserID, dwVoiceChan, serial, 0};
    return handle;
}

int DLK_DelDVR_V30(int lVoiceHandle)
{
    CallRecorder::Record(kSdk, "DLK_DelDVR_V30", Args(lVoiceHandle));
    if (const unsigned int code = Precheck("DLK_DelDVR_V30"))
        return Fail(code);
    std::lock_guard<std::mutex> lock(State().mutex);
    // Works whether or not capture is running, since members outlast DLK_ClientAudioStop.
    if (State().broadcast.erase(lVoiceHandle) == 0)
        return Fail(DLK_ERR_INVALID_HANDLE);
    return 1;
}

int DLKU_Init(void)
{
    CallRecorder::Record(kUtils, "DLKU_Init");
    if (Injections().Take("DLKU_Init", nullptr))
        return 0;
    std::lock_guard<std::mutex> lock(State().mutex);
    // Independent of DLK_Init: either library can be initialised without the other.
    State().utilsInitialised = true;
    return 1;
}

int DLKU_Fini(void)
{
    CallRecorder::Record(kUtils, "DLKU_Fini");
    if (!UtilsPrecheck("DLKU_Fini"))
        return 0;
    std::lock_guard<std::mutex> lock(State().mutex);
    State().utilsInitialised = false;
    State().dllLoadPath.clear();
    return 1;
}

int DLKU_SetDllLoadPath(int nType, const char *strPath)
{
    CallRecorder::Record(kUtils, "DLKU_SetDllLoadPath", Args(nType, CallRecorder::Quote(strPath)));
    if (!UtilsPrecheck("DLKU_SetDllLoadPath") || !strPath)
        return 0;
    std::lock_guard<std::mutex> lock(State().mutex);
    State().dllLoadPath = strPath;
    return 1;
}

int DLKU_SetLogToFile(int nLogLevel, const char *strLogDir, int bAutoDel)
{
    CallRecorder::Record(kUtils, "DLKU_SetLogToFile", Args(nLogLevel, CallRecorder::Quote(strLogDir), bAutoDel));
    if (!UtilsPrecheck("DLKU_SetLogToFile") || nLogLevel < 0 || nLogLevel > 3 || !strLogDir)
        return 0;
    std::lock_guard<std::mutex> lock(State().mutex);
    State().utilsLogDir = strLogDir;
    return 1;
}

} // extern "C"

namespace Devlink {

// On failure *serial is left unchanged. A caller that only wants to know whether the login exists
// may pass null.
bool GetLoginDevice(int lUserID, std::string *serial)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    auto it = State().logins.find(lUserID);
    if (it == State().logins.end())
        return false;
    if (serial)
        *serial = it->second;
    return true;
}

} // namespace Devlink

namespace Devlink {
namespace details {

unsigned int Precheck(const char *function)
{
    // The leading :: picks the file's own function; without it this one would call itself. The
    // same goes for Fail below.
    return ::Precheck(function);
}

bool TakeInjection(const std::string &key, unsigned int *code)
{
    long value = 0;
    // *code is written only when an injection was waiting, and must not be null in that case.
    if (!Injections().Take(key, &value))
        return false;
    *code = static_cast<unsigned int>(value);
    return true;
}

int Fail(unsigned int code, int result)
{
    return ::Fail(code, result);
}

} // namespace details
} // namespace Devlink

namespace DevlinkTest {

// Must not run inside a callback, because it stops the callback thread. It does not touch the
// simulated network, so a device taken offline by LoseDevice stays offline.
void Reset()
{
    SdkState &s = State();
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        // Cleared before the wait, which releases the mutex: a delivery that gets in meanwhile
        // finds no callback and ends.
        s.exceptionCallback = nullptr;
        s.exceptionUser = nullptr;
        WaitForCallbackLocked(lock);
        ClearSessionsLocked(s);
        s.initialised = false;
        s.nextUserId = 0;
        s.nextHandle = 0;
        s.logDir.clear();
        s.utilsInitialised = false;
        s.utilsLogDir.clear();
        s.dllLoadPath.clear();
    }
    // Outside the lock for the same reason as in DLK_Cleanup.
    CallbackThread().Stop();
    Injections().Clear();
    Devlink::details::ResetAlarmScripts();
    // Resets the calling thread's value only; other threads keep theirs.
    t_lastError = DLK_ERR_NONE;
}

void InjectError(const std::string &function, unsigned int code, int times)
{
    // Besides a plain function name, the key can name one DLK_GetDVRConfig request, such as
    // "DLK_GetDVRConfig 1026 3" for command 1026 on channel 3.
    Injections().Inject(function, static_cast<long>(code), times);
}

void RaiseException(unsigned long type, long userId, long handle)
{
    // Returns before the callback has run; WaitForCallbacks waits for it. The values are captured
    // by copy, as the caller's variables are gone by then.
    CallbackThread().Post([type, userId, handle] { DeliverException(type, userId, handle); });
}

void WaitForCallbacks()
{
    CallbackThread().WaitIdle();
}

bool LoseDevice(const std::string &serial)
{
    if (!DeviceSim::CDeviceNetwork::Instance().SetOnline(serial, false))
        return false;
    // The ids are collected under the lock and raised after it. A device with logins 0 and 3 gives
    // two exceptions, for 0 and then for 3. The logins and broadcast members themselves stay.
    std::vector<int> lost;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        for (const auto &login : State().logins)
            if (login.second == serial)
                lost.push_back(login.first);
    }
    for (int userId : lost)
        RaiseException(DLK_EXCEPTION_EXCHANGE, userId, -1);
    return true;
}

// Answers how many members the block reached. With three members, one of them offline, a block of
// 480 bytes adds 480 to two members and the answer is 2.
int SendCapturedAudio(const std::vector<unsigned char> &data)
{
    SdkState &s = State();
    std::map<int, std::string> members;
    DLK_VOICEDATA_CALLBACK callback;
    void *user;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.capturing)
            return 0;
        // Works from a copy of the members, so the mutex is not held while the network is asked
        // whether each device is online.
        for (const auto &entry : s.broadcast)
            members[entry.first] = entry.second.serial;
        callback = s.voiceCallback;
        user = s.voiceUser;
    }
    int reached = 0;
    for (const auto &member : members) {
        if (!DeviceSim::CDeviceNetwork::Instance().IsOnline(member.second))
            continue;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            // Looked up again because the member may have been removed since the copy; such a
            // member is neither counted nor recorded.
            auto it = s.broadcast.find(member.first);
            if (it == s.broadcast.end())
                continue;
            it->second.bytesSent += data.size();
        }
        CallRecorder::Record(kSdk, "AudioSend", Args(member.first, data.size()));
        ++reached;
    }
    if (callback) {
        // The work owns its own copy of the audio, since the caller's vector may be gone when it
        // runs. The pointer the callback gets points into that copy, so a client that needs the
        // audio later must copy it. This is posted even when no device was reached.
        CallbackThread().Post([callback, user, data] {
            callback(data.data(), static_cast<unsigned int>(data.size()), user);
        });
    }
    return reached;
}

bool IsInitialised()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().initialised;
}

bool IsUtilsInitialised()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().utilsInitialised;
}

bool IsAudioCaptureRunning()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().capturing;
}

std::vector<int> LoginIds()
{
    // A copy in ascending id order, which is also the order of login.
    std::vector<int> ids;
    std::lock_guard<std::mutex> lock(State().mutex);
    for (const auto &login : State().logins)
        ids.push_back(login.first);
    return ids;
}

// A snapshot in ascending handle order. Members whose device is offline are included, with the
// bytes they got before.
std::vector<BroadcastMember> Broadcast()
{
    std::vector<BroadcastMember> members;
    std::lock_guard<std::mutex> lock(State().mutex);
    for (const auto &entry : State().broadcast)
        members.push_back(BroadcastMember{entry.first, entry.second.userId, entry.second.voiceChannel,
                                          entry.second.serial, entry.second.bytesSent});
    return members;
}

std::string LogDir()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    // The string is copied while the lock is still held. DLK_Cleanup does not clear it, so it can
    // also be read after a cleanup.
    return State().logDir;
}

std::string UtilsLogDir()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().utilsLogDir;
}

} // namespace DevlinkTest
