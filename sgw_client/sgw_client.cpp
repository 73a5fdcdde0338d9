// The exported functions: start and stop, the last error, and the frame that
// every call travels through before it reaches a session or stream object.
#include "sgw_client.h"

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <unistd.h>

#include "play_sdk/play_plugin_mgr.h"
#include "sgw_client_frame.h"
#include "sgw_client_handle.h"
#include "sgw_client_implement.h"
#include "sgw_client_preview.h"
#include "sgw_client_state.h"
#include "sgw_client_transmit.h"
#include "sgw_codec.h"
#include "sgw_log.h"
#include "tgw_client_device_record.h"
#include "tgw_client_device_talk.h"
#include "vyr/vyr.h"

using sgw::FrameEnter;
using sgw::SetLastError;
using sgw::State;

namespace {

// Both names are relative, so they resolve against the current folder of the process. InitLocked
// calls EnterHostFolder before it uses them, and that order is what makes the files beside the
// host program the ones that are read.
const char kLogConfigFile[] = "log_config.xml";
const char kDevicePasswordFile[] = "device_password.xml";

// Runs op on the session of the login handle; 1008 when it is unknown. The
// shared reference keeps the session alive for the call even if another
// thread logs out meanwhile.
template <typename Op>
int WithClient(int loginHandle, Op op)
{
    // The lookup hands out a shared reference held in this local, so the object outlives op even
    // when op is Logout and the registry gives up its own reference meanwhile.
    std::shared_ptr<CSgwClient> client = CSgwClientHandle::Instance()->FindClient(loginHandle);
    if (!client) {
        SetLastError(SGW_ERR_CLENT_HANDLE_NOEXIST);
        return -1;
    }
    // op runs to its end before this function returns. That is why the callers' lambdas may
    // capture their parameters by reference; an op that was queued or passed to another thread
    // would be left with dangling references.
    return op(*client);
}

// The playback controls: gateway streams first, then device-plug-in streams;
// 1314 when neither holds the handle. The last error is not cleared first.
template <typename GatewayOp, typename DeviceOp>
int WithPlayBack(int handle, GatewayOp gatewayOp, DeviceOp deviceOp)
{
    // Before the start this answers -1 without storing a code; SGW_GetLastError reports
    // SGW_ERR_NOT_INIT by itself in that state.
    if (!sgw::IsInited())
        return -1;
    CSgwClientHandle *registry = CSgwClientHandle::Instance();
    // The order of the two lookups matters only if both kinds of stream held the same number, in
    // which case the gateway stream would win. A handle of a device-plug-in stream finds nothing
    // here and falls through to the second lookup. Each reference lives as long as its if
    // statement, so the stream object stays valid until its operation has returned.
    if (std::shared_ptr<CPreview> preview = registry->FindPreview(handle))
        return gatewayOp(*preview);
    if (std::shared_ptr<CDevicePreview> preview = registry->FindDevicePreview(handle))
        return deviceOp(*preview);
    SetLastError(SGW_ERR_PLAYBACK_HANDLE_NOEXIST);
    return -1;
}

// The find-handle functions: 1003 for an unknown handle.
template <typename Op>
int WithRecord(int findHandle, Op op)
{
    // As in WithClient, the local reference keeps the search object alive while op runs, which
    // CloseFindRecord needs if closing takes the handle out of the registry.
    std::shared_ptr<CDeviceRecord> record = CSgwClientHandle::Instance()->FindRecord(findHandle);
    if (!record) {
        SetLastError(SGW_ERR_PARA_INVALID);
        return -1;
    }
    return op(*record);
}

// Makes the folder of the host program the current folder, so that the
// library's configuration files are found beside the host.
void EnterHostFolder()
{
    // The current folder belongs to the whole process, so this also moves the base of the host
    // program's own relative paths. A folder set for tests takes the place of the lookup below; an
    // empty one means that the real program path is used.
    std::string folder;
    {
        // The text is copied under the lock and the lock is released before any system call is
        // made.
        std::lock_guard<std::mutex> lock(State().settingsMutex);
        folder = State().hostFolderForTest;
    }
    if (folder.empty()) {
        char path[PATH_MAX];
        ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path));
        // readlink writes no terminating zero and cuts a long path silently, so a result that
        // fills the buffer counts as cut. The test also keeps the next write in range: with a
        // buffer of 4096 bytes the largest accepted n is 4095, and the zero lands in the last
        // element.
        if (n <= 0 || n >= static_cast<ssize_t>(sizeof(path)))
            return; // unreadable or cut: stay where we are
        path[n] = '\0';
        char *slash = std::strrchr(path, '/');
        if (!slash)
            return;
        // The path is cut at its last slash, except that a program directly under the root keeps
        // the slash. "/opt/app/host" becomes "/opt/app", while "/host" becomes "/" and not an
        // empty text, which chdir would refuse.
        slash[slash == path ? 1 : 0] = '\0';
        folder = path;
    }
    if (::chdir(folder.c_str()) != 0)
        SGWLOG(1, "SGW_Init", "Enter host folder fail!");
}

// The shared body of SGW_Init and SGW_InitEx. The caller must hold lifecycleMutex, because the
// reference count and the whole start sequence rely on no other start or stop running at the same
// time. It answers 0 when the library is running afterwards and -1 when the start was undone.
int InitLocked()
{
    sgw::LibraryState &s = State();
    EnterHostFolder();

    // The count goes up before the work is done, and before keeps the old value for the failure
    // path. On a first start before is 0 and the full sequence runs; on a second one before is 1,
    // the count becomes 2, and the call returns with nothing reloaded. Such a call still counts
    // and needs its own SGW_Fini.
    int before = s.refCount++;
    if (before >= 1) {
        SetLastError(0);
        SGWLOG(1, "SGW_Init", "Sgw client sdk has inited!");
        return 0;
    }

    // Read into a copy: the reading makes folders, which is not done under
    // the settings lock.
    SgwLogSettings settings = sgw::GetLogSettings();
    // The copy starts from the current settings, so it holds usable values before the file is
    // read. It is stored back as a whole, and other threads see either the old settings or the new
    // ones, never a mixture.
    ReadLogConfig(kLogConfigFile, &settings);
    {
        std::lock_guard<std::mutex> lock(s.settingsMutex);
        s.logSettings = settings;
    }
    // The record borrows the text of logFileName from settings, which lives until this function
    // returns and so outlasts the open call. A rollbackMode of 1 is passed on as 3 and every other
    // value as 2.
    SgwLogFileRecord file{settings.logFileName.c_str(), settings.rollbackMode == 1 ? 3 : 2, settings.rollbackSize};
    SgwLogOpen(SGW_LOG_SINK_FILE, &file);
    SgwLogBegin("SGW_Init");
    SgwLoadDevicePasswordSettings(kDevicePasswordFile);

    // This is the one step whose failure stops the start. It comes before the run-time libraries
    // because their handles and the plug-in manager's mutex are VYR types.
    if (VYR_Init() != 0) {
        SetLastError(SGW_ERR_VYR_INIT_FAIL);
        SGWLOG(1, "SGW_Init", "vyr init fail!");
        // The start did not happen, so no SGW_Fini will close what it opened.
        SgwLogClose();
        // Putting the old count back makes the next SGW_Init a first start again. Left at 1, it
        // would make that call report success for a library that never started.
        s.refCount = before;
        return -1;
    }

    // The loading reports nothing back, so a missing library does not fail SGW_Init. It has to
    // come before Tapline_InitLib and SPLAY_Init, whose guards call through the entries resolved
    // here and would otherwise find them empty.
    LoadRunTimeLibraries();
    TransmitInit();
    TransmitSetLetterReuse(0);

    uint16_t values[4];
    sgw::GetStreamStartValues(values);
    // The results of this call and of SPLAY_Init are not looked at. If the stream library is
    // missing, the guard answers -1 and sets 1301, yet the start goes on, and functions that do
    // not need that library remain usable.
    Tapline_InitLib(values);
    SPLAY_Init();

    SGWLOG(1, "SGW_Init", "Sgw client sdk init success!");
    // This wipes codes such as 1301 or 1312 that the guards may have left above, so a successful
    // start reads as 0.
    SetLastError(0);
    // The flag is set last, once everything it stands for is in place. The release order makes the
    // writes above visible to a thread that reads the flag with acquire order and finds 1.
    s.inited.store(1, std::memory_order_release);
    return 0;
}

} // namespace

// ---------------------------------------------------------------- start and stop

extern "C" SGW_API int SGW_Init(void)
{
    // One mutex covers starts and stops, so a second thread that calls SGW_Init during the first
    // start waits for its outcome and then sees the final count.
    std::lock_guard<std::mutex> lock(State().lifecycleMutex);
    return InitLocked();
}

// Stores the start values and then takes the same path as SGW_Init. A null pParam leaves the
// stored values as they are. If the library is already running, new values are stored but not
// handed to the stream library, since InitLocked returns before Tapline_InitLib.
extern "C" SGW_API int SGW_InitEx(const SgwInitParam *pParam)
{
    sgw::LibraryState &s = State();
    std::lock_guard<std::mutex> lock(s.lifecycleMutex);
    if (pParam) {
        // This lock ends with the block, and it must: InitLocked takes settingsMutex again, and a
        // std::mutex locked twice by one thread would hang. The order is lifecycleMutex first,
        // then settingsMutex.
        std::lock_guard<std::mutex> settingsLock(s.settingsMutex);
        s.startValues[0] = pParam->uValue1;
        s.startValues[1] = pParam->uValue2;
        s.startValues[2] = pParam->uValue3;
        s.startValues[3] = pParam->uValue4;
        // szText may fill its array without a terminating zero, so the length is bounded by the
        // size of the field.
        s.startText.assign(pParam->szText, ::strnlen(pParam->szText, sizeof(pParam->szText)));
    }
    return InitLocked();
}

// Undoes one start. After two calls of SGW_Init the first SGW_Fini takes the count from 2 to 1 and
// leaves everything running; the second takes it to 0 and goes through the teardown, roughly in
// the reverse order of InitLocked. The return value is 0 in every case.
extern "C" SGW_API int SGW_Fini(void)
{
    sgw::LibraryState &s = State();
    std::lock_guard<std::mutex> lock(s.lifecycleMutex);
    SGWLOG(1, "SGW_Fini", "Sgw client sdk fini:%d!", s.refCount);
    if (s.refCount <= 0) { // no matching SGW_Init: nothing to stop
        s.refCount = 0;
        return 0;
    }
    if (--s.refCount > 0) {
        SetLastError(0);
        return 0;
    }

    TransmitFini();

    // Streams still open stop before the libraries that feed them go.
    if (CSgwClientHandle::Exists()) {
        // Exists is asked first so that a stop without any session or stream does not create the
        // registry just to empty it.
        CSgwClientHandle::Instance()->Clear();
        CSgwClientHandle::DestroyInstance();
    }

    // Both finish calls go through entries of the loaded libraries, so they must come before
    // UnloadAll.
    Tapline_FiniLib();
    SPLAY_Fini();
    CPlaySDKMgr::UnloadAll();

    LastErrorStore::ClearAll();
    // UnloadAll works on the manager's tables, so the manager is deleted only after it.
    CPlaySDKMgr::Destroy();
    SgwClearDevicePasswordSettings();

    // The manager owns a VYR mutex and VYR library handles, which is why this layer is closed
    // after the manager is gone.
    VYR_Fini();

    SGWLOG(1, "SGW_Fini", "Sgw client sdk fini success!");
    SgwLogEnd("SGW_Fini", 256);
    // The log stays open until here so that each teardown step above can still write to it;
    // nothing is logged after this line.
    SgwLogClose();
    s.inited.store(0, std::memory_order_release);
    return 0;
}

// Answers the code itself and not a 0 or -1 result. While the library is not started the answer is
// fixed and does not come from the store, so codes set by calls made before SGW_Init cannot be
// read here until the start.
extern "C" SGW_API int SGW_GetLastError(void)
{
    if (!sgw::IsInited())
        return SGW_ERR_NOT_INIT;
    return LastErrorStore::GetLastErrorCode();
}

extern "C" SGW_API int SGW_BindLocalIP(const char *szLocalIp)
{
    if (FrameEnter({szLocalIp}) != 0)
        return -1;
    sgw::StageLocalIP(szLocalIp);
    char staged[sgw::kLocalIpLen];
    // The address is read back so that the log shows what was kept, which need not be the same as
    // the text passed in.
    sgw::GetStagedLocalIP(staged);
    SGWLOG(1, "SGW_BindLocalIP", "Sgw client bind local IP:%s!", staged);
    return 0;
}

// ---------------------------------------------------------------- login and resources

extern "C" SGW_API int SGW_Login(const SgwLoginInfo *pLogin, SgwLoginResult *pResult)
{
    // A login before the start is handled apart from the frame so that the failed attempt is
    // logged with its address and port.
    if (!sgw::IsInited()) {
        if (pLogin) {
            // szTgwIp need not end with a zero inside its field. The copy is one byte longer and
            // zero-filled, so the text is terminated even when every byte of the field is used.
            char ip[sizeof(pLogin->szTgwIp) + 1] = {};
            std::memcpy(ip, pLogin->szTgwIp, sizeof(pLogin->szTgwIp));
            SGWLOG(1, "SGW_Login", "Sgw client login:%s:%d iHandle:%d fail!", ip, pLogin->iTgwPort, -1);
        }
        return -1;
    }
    if (FrameEnter({pLogin}) != 0)
        return -1;
    // There is no session to look up yet, so this goes to a static function and not through
    // WithClient. pResult is not among the pointers given to the frame and reaches Login as
    // passed.
    return CSgwClient::Login(pLogin, pResult);
}

extern "C" SGW_API int SGW_Logout(int iLoginHandle)
{
    if (FrameEnter() != 0)
        return -1;
    // The handle is used twice: WithClient needs it to find the session, and Logout receives it
    // again as its argument.
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.Logout(iLoginHandle); });
}

extern "C" SGW_API int SGW_DownloadResource(int iLoginHandle)
{
    if (FrameEnter() != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.DownloadResource(); });
}

extern "C" SGW_API int SGW_QueryResource(int iLoginHandle, int iResType)
{
    if (FrameEnter() != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.QueryResource(iResType); });
}

extern "C" SGW_API int SGW_NextResource(int iLoginHandle, int iResType, void *pRecord)
{
    if (FrameEnter({pRecord}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.NextResource(iResType, pRecord); });
}

extern "C" SGW_API int SGW_QueryResVal(int iLoginHandle, const SgwResQuery *pQuery, void *pRecord)
{
    if (FrameEnter({pQuery, pRecord}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.QueryResVal(pQuery, pRecord); });
}

// ---------------------------------------------------------------- status and ability

extern "C" SGW_API int SGW_QueryResStatus(int iLoginHandle, const SgwResQuery *pQuery, int *pStatus)
{
    if (FrameEnter({pQuery, pStatus}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.QueryResStatus(pQuery, pStatus); });
}

extern "C" SGW_API int SGW_QueryResStatusBatch(int iLoginHandle, const SgwResQuery *pDevices, int iCount,
                                               SgwResStatus *pStatus, int iStatusCount)
{
    // The steps of FrameEnter and WithClient are written out here because each failure also gets
    // its own log line. The order decides the code: with a null pointer and an unknown login
    // handle together, the caller sees SGW_ERR_PTR_PARA_NULL.
    if (!sgw::IsInited())
        return -1;
    SetLastError(0);
    if (!pDevices || !pStatus) {
        SetLastError(SGW_ERR_PTR_PARA_NULL);
        SGWLOG(4, "SgwClient::SGW_QueryResStatusBatch", " SGW_QueryResStatusBatch fail, SGW_ERR_PTR_PARA_NULL.");
        return -1;
    }
    std::shared_ptr<CSgwClient> client = CSgwClientHandle::Instance()->FindClient(iLoginHandle);
    if (!client) {
        SetLastError(SGW_ERR_CLENT_HANDLE_NOEXIST);
        SGWLOG(4, "SgwClient::SGW_QueryResStatusBatch",
               " SGW_QueryResStatusBatch fail, SGW_ERR_CLENT_HANDLE_NOEXIST.");
        return -1;
    }
    // Neither count is examined here; both reach the session as given.
    return client->QueryResStatusBatch(pDevices, iCount, pStatus, iStatusCount);
}

extern "C" SGW_API int SGW_QueryDeviceWorkStatus(int iLoginHandle, const char *szDevIndexCode, char *pOut, int iSize)
{
    // The second list carries buffer sizes to the frame beside the pointers, so both are dealt
    // with before the login handle is looked up.
    if (FrameEnter({szDevIndexCode, pOut}, {iSize}) != 0)
        return -1;
    return WithClient(iLoginHandle,
                      [&](CSgwClient &c) { return c.QueryDeviceWorkStatus(szDevIndexCode, pOut, iSize); });
}

extern "C" SGW_API int SGW_QueryDeviceWorkStatusEx(int iLoginHandle, const char *szDevIndexCode, char *pOut,
                                                   int iSize)
{
    if (FrameEnter({szDevIndexCode, pOut}, {iSize}) != 0)
        return -1;
    return WithClient(iLoginHandle,
                      [&](CSgwClient &c) { return c.QueryDeviceWorkStatusEx(szDevIndexCode, pOut, iSize); });
}

extern "C" SGW_API int SGW_GetDeviceAbility(int iLoginHandle, const SgwAbilityQuery *pQuery, char *pOut, int iSize)
{
    if (FrameEnter({pQuery, pOut}, {iSize}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.GetDeviceAbility(pQuery, pOut, iSize); });
}

// ---------------------------------------------------------------- live streams

extern "C" SGW_API int SGW_StartStream(int iLoginHandle, const SgwStreamRequest *pRequest)
{
    if (FrameEnter({pRequest}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.StartStream(pRequest); });
}

extern "C" SGW_API int SGW_StartStreamEx(int iLoginHandle, const SgwStreamRequest *pRequest)
{
    if (FrameEnter({pRequest}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.StartStreamEx(pRequest); });
}

extern "C" SGW_API int SGW_StopStream(int iLoginHandle, int iStreamHandle)
{
    if (FrameEnter() != 0)
        return -1;
    // Two handles are involved. An unknown login handle ends the call with 1008 before the stream
    // handle is looked at.
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.StopStream(iStreamHandle); });
}

extern "C" SGW_API int SGW_GetVideoParam(int iStreamHandle, SgwVideoParam *pParam)
{
    if (FrameEnter({pParam}) != 0)
        return -1;
    // No login handle is needed: the stream handle alone selects the stream, so the function is
    // static and WithClient is not used.
    return CSgwClient::GetVideoParam(iStreamHandle, pParam);
}

extern "C" SGW_API int SGW_SetVideoParam(int iStreamHandle, const SgwVideoParam *pParam)
{
    if (FrameEnter({pParam}) != 0)
        return -1;
    return CSgwClient::SetVideoParam(iStreamHandle, pParam);
}

extern "C" SGW_API int SGW_StartDeviceStream(const SgwDeviceStreamRequest *pRequest)
{
    if (FrameEnter({pRequest}) != 0)
        return -1;
    // Device streams take no login handle and run without a session lookup; SGW_StopDeviceStream
    // likewise needs just the stream handle.
    return CSgwClient::StartDeviceStream(pRequest);
}

extern "C" SGW_API int SGW_StartDeviceStreamEx(const SgwDeviceStreamRequest *pRequest)
{
    if (FrameEnter({pRequest}) != 0)
        return -1;
    return CSgwClient::StartDeviceStreamEx(pRequest);
}

extern "C" SGW_API int SGW_StopDeviceStream(int iStreamHandle)
{
    if (FrameEnter() != 0)
        return -1;
    return CSgwClient::StopDeviceStream(iStreamHandle);
}

// ---------------------------------------------------------------- playback

extern "C" SGW_API int SGW_StartPlayBackEx(int iLoginHandle, const SgwPlayBackRequest *pRequest)
{
    if (FrameEnter({pRequest}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.StartPlayBackEx(pRequest); });
}

extern "C" SGW_API int SGW_StartPlayBackByReverse(int iLoginHandle, const SgwPlayBackRequest *pRequest)
{
    if (FrameEnter({pRequest}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.StartPlayBackByReverse(pRequest); });
}

namespace {

// Serves both stop functions. reverse picks the name in the log line and tells a device stream
// which kind of playback to stop; a gateway stream is stopped the same way for either value.
int StopPlayBackHandle(int handle, int reverse)
{
    int result = WithPlayBack(
        handle, [&](CPreview &p) { return p.StopPlayBack(handle); },
        [&](CDevicePreview &p) { return p.StopPlayBack(handle, reverse); });
    if (result == 0) {
        SGWLOG(1, reverse ? "SGW_StopPlayBackByReverse" : "SGW_StopPlayBack", "StopPlayBack play handle:%d success!",
               handle);
        // WithPlayBack does not clear the last error on entry, so an older code is removed here,
        // on success only. After a failure the code that explains it stays readable.
        SetLastError(0);
    }
    return result;
}

} // namespace

extern "C" SGW_API int SGW_StopPlayBack(int iStreamHandle)
{
    return StopPlayBackHandle(iStreamHandle, 0);
}

extern "C" SGW_API int SGW_StopPlayBackByReverse(int iStreamHandle)
{
    return StopPlayBackHandle(iStreamHandle, 1);
}

extern "C" SGW_API int SGW_PausePlayBack(int iStreamHandle)
{
    // A result of 0 does not mean that the last error is 0, because WithPlayBack leaves an older
    // code in place. Callers of the playback controls should go by the return value first.
    return WithPlayBack(
        iStreamHandle, [](CPreview &p) { return p.PausePlayBack(); },
        [](CDevicePreview &p) { return p.PauseStream(); });
}

extern "C" SGW_API int SGW_ResumePlayBack(int iStreamHandle)
{
    return WithPlayBack(
        iStreamHandle, [](CPreview &p) { return p.ResumePlayBack(); },
        [](CDevicePreview &p) { return p.ResumeStream(); });
}

extern "C" SGW_API int SGW_SetPlayBackScale(int iStreamHandle, double dScale)
{
    return WithPlayBack(
        iStreamHandle, [&](CPreview &p) { return p.SetPlayBackScale(dScale); },
        [&](CDevicePreview &p) { return p.SetStreamScale(dScale); });
}

extern "C" SGW_API int SGW_SeekPlayBackByRelTime(int iStreamHandle, int iValue1, int iValue2)
{
    return WithPlayBack(
        iStreamHandle, [&](CPreview &p) { return p.SeekByRelTime(iValue1, iValue2); },
        [&](CDevicePreview &p) { return p.SeekStreamByRelTime(iValue1, iValue2); });
}

extern "C" SGW_API int SGW_SeekPlayBackByAbsTime(int iStreamHandle, const SgwTime *pBegin, const SgwTime *pEnd)
{
    // The time pointers pass through no check in this function; the stream object receives them
    // exactly as the caller gave them.
    return WithPlayBack(
        iStreamHandle, [&](CPreview &p) { return p.SeekByAbsTime(pBegin, pEnd); },
        [&](CDevicePreview &p) { return p.SeekStreamByAbsTime(pBegin, pEnd); });
}

// ---------------------------------------------------------------- record search

extern "C" SGW_API int SGW_FindRecordFiles(int iLoginHandle, const SgwFindCondition *pCondition)
{
    if (FrameEnter({pCondition}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.FindRecordFiles(pCondition); });
}

extern "C" SGW_API int SGW_SmartSearchRecordFiles(int iLoginHandle, const SgwSmartFindCondition *pCondition)
{
    if (FrameEnter({pCondition}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.SmartSearchRecordFiles(pCondition); });
}

extern "C" SGW_API int SGW_FindNextRecordFile(int iFindHandle, SgwRecordSegment *pSegment)
{
    if (FrameEnter({pSegment}) != 0)
        return -1;
    return WithRecord(iFindHandle, [&](CDeviceRecord &r) { return r.FindNextRecordFile(pSegment); });
}

extern "C" SGW_API int SGW_SmartSearchNextRecordFile(int iFindHandle, SgwSmartRecordSegment *pSegment)
{
    if (FrameEnter({pSegment}) != 0)
        return -1;
    // The smart search shares the ordinary search's handles and step function, so a full segment
    // is fetched into a local record and just its two times are handed on. The frame above has
    // already seen the caller's pointer, since the inner call sees only the address of full. When
    // the result is not 0, pSegment is left untouched.
    SgwRecordSegment full;
    std::memset(&full, 0, sizeof(full));
    int result = SGW_FindNextRecordFile(iFindHandle, &full);
    if (result == 0) {
        pSegment->stBeginTime = full.stBeginTime;
        pSegment->stEndTime = full.stEndTime;
    }
    return result;
}

extern "C" SGW_API int SGW_CloseFindRecord(int iFindHandle)
{
    if (FrameEnter() != 0)
        return -1;
    return WithRecord(iFindHandle, [&](CDeviceRecord &r) { return r.CloseFindRecord(iFindHandle); });
}

// The alias gives SGW_CloseFindRecord a second exported name for the same code, so a change there
// changes both. The target must be defined in this same source file under its unmangled name,
// which extern "C" provides.
extern "C" SGW_API int SGW_CloseSmartSearchRecord(int iFindHandle) __attribute__((alias("SGW_CloseFindRecord")));

extern "C" SGW_API int SGW_GetRecordConfig(int iLoginHandle, const char *szIndexCode, SgwRecordConfig *pConfig)
{
    if (FrameEnter({szIndexCode, pConfig}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.GetRecordConfig(szIndexCode, pConfig); });
}

extern "C" SGW_API int SGW_SetRecordConfig(int iLoginHandle, const char *szIndexCode, SgwRecordConfig *pConfig)
{
    if (FrameEnter({szIndexCode, pConfig}) != 0)
        return -1;
    // pConfig is not const, unlike the record of SGW_SetPtzConfig, so the session is able to write
    // into the caller's record.
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.SetRecordConfig(szIndexCode, pConfig); });
}

// ---------------------------------------------------------------- PTZ and configuration

extern "C" SGW_API int SGW_ControlPtz(int iLoginHandle, const SgwPtzCommand *pCommand)
{
    if (FrameEnter({pCommand}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.ControlPtz(pCommand); });
}

extern "C" SGW_API int SGW_GetPtzConfig(int iLoginHandle, const SgwPtzCommand *pQuery, SgwPtzConfig *pConfig)
{
    if (FrameEnter({pQuery, pConfig}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.GetPtzConfig(pQuery, pConfig); });
}

extern "C" SGW_API int SGW_SetPtzConfig(int iLoginHandle, const SgwPtzConfig *pConfig)
{
    if (FrameEnter({pConfig}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.SetPtzConfig(pConfig); });
}

extern "C" SGW_API int SGW_GetDevConfigParam(int iLoginHandle, const SgwConfigQuery *pQuery, void *pOut, int iSize,
                                             int *pReturned)
{
    if (FrameEnter({pQuery, pOut, pReturned}, {iSize}) != 0)
        return -1;
    return WithClient(iLoginHandle,
                      [&](CSgwClient &c) { return c.GetDevConfigParam(pQuery, pOut, iSize, pReturned); });
}

extern "C" SGW_API int SGW_SetDevConfigParam(int iLoginHandle, const SgwConfigQuery *pQuery, void *pRecord,
                                             int iSize)
{
    if (FrameEnter({pQuery, pRecord}, {iSize}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.SetDevConfigParam(pQuery, pRecord, iSize); });
}

extern "C" SGW_API int SGW_GetConfigTransparent(int iLoginHandle, const SgwConfigQuery *pTarget,
                                                const char *szRequest, int iRequestSize, char *pOut, int iOutSize,
                                                int *pReturned)
{
    // Request and answer have separate sizes, and both go to the frame.
    if (FrameEnter({pTarget, szRequest, pOut, pReturned}, {iRequestSize, iOutSize}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) {
        return c.GetConfigTransparent(pTarget, szRequest, iRequestSize, pOut, iOutSize, pReturned);
    });
}

extern "C" SGW_API int SGW_SetConfigTransparent(int iLoginHandle, const SgwConfigQuery *pTarget,
                                                const char *szRequest, int iRequestSize)
{
    if (FrameEnter({pTarget, szRequest}, {iRequestSize}) != 0)
        return -1;
    return WithClient(iLoginHandle,
                      [&](CSgwClient &c) { return c.SetConfigTransparent(pTarget, szRequest, iRequestSize); });
}

// ---------------------------------------------------------------- voice talk

extern "C" SGW_API int SGW_StartDeviceTalk(int iLoginHandle, const SgwTalkRequest *pRequest)
{
    if (FrameEnter({pRequest}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.StartDeviceTalk(pRequest); });
}

extern "C" SGW_API int SGW_StopDeviceTalk(int iLoginHandle, int iTalkHandle)
{
    if (FrameEnter() != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.StopDeviceTalk(iTalkHandle); });
}

extern "C" SGW_API int SGW_SendTalkData(int iLoginHandle, const SgwTalkData *pData)
{
    if (FrameEnter({pData}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.SendTalkData(pData); });
}

// ---------------------------------------------------------------- events, capture, alarm I/O, time

extern "C" SGW_API int SGW_SubscribeEvent(int iLoginHandle, const SgwSubscribeInfo *pInfo)
{
    if (FrameEnter({pInfo}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.SubscribeEvent(pInfo); });
}

extern "C" SGW_API int SGW_DeSubscribeEvent(int iLoginHandle, const char *szDevIndexCode)
{
    if (FrameEnter({szDevIndexCode}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.DeSubscribeEvent(szDevIndexCode); });
}

extern "C" SGW_API int SGW_SubscribeGps(int iLoginHandle, const SgwSubscribeInfo *pInfo)
{
    if (FrameEnter({pInfo}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.SubscribeGps(pInfo); });
}

extern "C" SGW_API int SGW_DeSubscribeGps(int iLoginHandle, const char *szDevIndexCode)
{
    if (FrameEnter({szDevIndexCode}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.DeSubscribeGps(szDevIndexCode); });
}

extern "C" SGW_API int SGW_CaptureImg(int iLoginHandle, const SgwCaptureRequest *pRequest, char *pBuffer, int iSize,
                                      int *pImageLen)
{
    if (FrameEnter({pRequest, pBuffer, pImageLen}) != 0)
        return -1;
    // iSize is not in the frame's list here; the session gets it as passed.
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.CaptureImg(pRequest, pBuffer, iSize, pImageLen); });
}

extern "C" SGW_API int SGW_CapturePicSave(int iLoginHandle, const SgwCapturePicSaveRequest *pRequest, char *pUrl,
                                          int iSize)
{
    if (FrameEnter({pRequest, pUrl}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.CapturePicSave(pRequest, pUrl, iSize); });
}

extern "C" SGW_API int SGW_SetIOStatus(int iLoginHandle, const SgwAlarmOutRequest *pRequest)
{
    if (FrameEnter({pRequest}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.SetIOStatus(pRequest); });
}

extern "C" SGW_API int SGW_GetIOStatus(int iLoginHandle, const SgwAlarmOutRequest *pRequest, int *pStatus)
{
    if (FrameEnter({pRequest, pStatus}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.GetIOStatus(pRequest, pStatus); });
}

extern "C" SGW_API int SGW_SetDeviceTime(int iLoginHandle, const SgwTimeTarget *pTarget, const SgwTime *pTime)
{
    if (FrameEnter({pTarget}) != 0)
        return -1;
    // Only pTarget is given to the frame, so a null pTime gets as far as the session.
    // SGW_SetDeviceTimeEx treats its pTime the same way.
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.SetDeviceTime(pTarget, pTime); });
}

extern "C" SGW_API int SGW_SetDeviceTimeEx(int iLoginHandle, const char *szDevIndexCode, const SgwZonedTime *pTime)
{
    if (FrameEnter({szDevIndexCode}) != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) { return c.SetDeviceTimeEx(szDevIndexCode, pTime); });
}

extern "C" SGW_API int SGW_SendWithWaitRSP(int iLoginHandle, const void *pInBuffer, int iInBufferSize,
                                           void *pOutBuffer, int iOutBufferSize, int *pRecvRealLen)
{
    // Checked before anything else, even before the library is started.
    if (!pInBuffer || iInBufferSize <= 0 || !pOutBuffer || iOutBufferSize <= 0 || !pRecvRealLen) {
        SGWLOG(1, "SGW_SendWithWaitRSP",
               "pInBuffer == NULL||iInBufferSize <=0||pOutBuffer == NULL || iOutBufferSize<=0||pRecvRealLen == NULL!");
        // An input size of 0, for example, ends here with SGW_ERR_PARA_INVALID. If the library is
        // not started, SGW_GetLastError still answers SGW_ERR_NOT_INIT in its place.
        SetLastError(SGW_ERR_PARA_INVALID);
        return -1;
    }
    // The frame gets no pointers or sizes because the test above has already covered them.
    if (FrameEnter() != 0)
        return -1;
    return WithClient(iLoginHandle, [&](CSgwClient &c) {
        return c.SendWithWaitRsp(pInBuffer, iInBufferSize, pOutBuffer, iOutBufferSize, pRecvRealLen);
    });
}
