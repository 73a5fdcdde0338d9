// The exported frame: start and stop, the per-thread last error and the
// common checks of every exported function.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SgwTestSupport.h"
#include "sgw_client.h"
#include "sgw_client_frame.h"
#include "sgw_client_handle.h"
#include "sgw_client_implement.h"
#include "sgw_client_preview.h"
#include "sgw_client_state.h"
#include "tgw_client_device_record.h"
#include "vyr/VyrTest.h"

using sgwtest::LibraryFixture;

namespace {

// Tests the checks the exported functions share, and the starting and stopping of the library
// around them. AllCases wraps many exports into one call shape of handle, null flag and size, and
// the table tests pick the entries a check applies to and spoil one input. RegisterClient supplies
// a handle that passes the login check and UnknownHandle one that cannot. The other tests follow
// the start count, the last error per thread, the stored start values, the local address and the
// log settings. Exports with another shape, such as SGW_Login and SGW_SendWithWaitRSP, are called
// separately.
enum HandleKind { NONE, LOGIN, FIND, PLAYBACK };

// One exported function: how to call it with a handle, with or without a null
// required pointer, and with a given size argument.
struct ExportCase
{
    const char *name;
    // Tells which registry the handle is looked up in, and with that which error an unknown handle
    // must give. NONE means the table passes no handle for checking.
    HandleKind handle;
    bool hasPointer; // takes a required pointer (1004 when null)
    bool hasSize;    // takes a size that must be above 0 (1003)
    // A lambda ignores the inputs its export has no use for. Exports marked NONE that still take a
    // handle get a fixed 5.
    std::function<int(int handle, bool nullPtr, int size)> call;
};

// Records big enough for any export; contents do not matter to the frame.
struct Buffers
{
    // The alignment lets the bytes stand in for records with members of up to 8 bytes.
    alignas(8) unsigned char big[65536] = {};
    int out = 0;
};
// Used for inputs and outputs alike and not reset between cases, so no test may depend on what it
// holds.
Buffers g_buf;

// Gives null or the shared buffer under whatever record type an export wants. The type must fit
// into 65536 bytes and need no more than 8-byte alignment.
template <typename T>
T *P(bool nullPtr)
{
    return nullPtr ? nullptr : reinterpret_cast<T *>(g_buf.big);
}

// Builds the table. An entry spoils only one pointer even when the export takes several; the
// others stay valid, so that the expected error has a single cause. A new export of this shape
// belongs here with its flags set to match its checks.
std::vector<ExportCase> AllCases()
{
    // The lambdas keep copies of these two pointers after this function has returned. That works
    // because one points into the static g_buf and the other at a string literal.
    int *out = &g_buf.out;
    const char *code = "code";
    return {
        {"SGW_BindLocalIP", NONE, true, false, [](int, bool n, int) { return SGW_BindLocalIP(n ? nullptr : "10.0.0.1"); }},
        {"SGW_Logout", LOGIN, false, false, [](int h, bool, int) { return SGW_Logout(h); }},
        {"SGW_DownloadResource", LOGIN, false, false, [](int h, bool, int) { return SGW_DownloadResource(h); }},
        {"SGW_QueryResource", LOGIN, false, false, [](int h, bool, int) { return SGW_QueryResource(h, 1); }},
        {"SGW_NextResource", LOGIN, true, false, [](int h, bool n, int) { return SGW_NextResource(h, 1, P<void>(n)); }},
        {"SGW_QueryResVal", LOGIN, true, false,
         [](int h, bool n, int) { return SGW_QueryResVal(h, P<SgwResQuery>(false), P<void>(n)); }},
        {"SGW_QueryResStatus", LOGIN, true, false,
         [out](int h, bool n, int) { return SGW_QueryResStatus(h, P<SgwResQuery>(false), n ? nullptr : out); }},
        {"SGW_QueryResStatusBatch", LOGIN, true, false,
         [](int h, bool n, int) { return SGW_QueryResStatusBatch(h, P<SgwResQuery>(false), 1, P<SgwResStatus>(n), 1); }},
        {"SGW_QueryDeviceWorkStatus", LOGIN, true, true,
         [code](int h, bool n, int s) { return SGW_QueryDeviceWorkStatus(h, code, P<char>(n), s); }},
        {"SGW_QueryDeviceWorkStatusEx", LOGIN, true, true,
         [code](int h, bool n, int s) { return SGW_QueryDeviceWorkStatusEx(h, n ? nullptr : code, P<char>(false), s); }},
        {"SGW_GetDeviceAbility", LOGIN, true, true,
         [](int h, bool n, int s) { return SGW_GetDeviceAbility(h, P<SgwAbilityQuery>(n), P<char>(false), s); }},
        {"SGW_StartStream", LOGIN, true, false, [](int h, bool n, int) { return SGW_StartStream(h, P<SgwStreamRequest>(n)); }},
        {"SGW_StartStreamEx", LOGIN, true, false,
         [](int h, bool n, int) { return SGW_StartStreamEx(h, P<SgwStreamRequest>(n)); }},
        {"SGW_StopStream", LOGIN, false, false, [](int h, bool, int) { return SGW_StopStream(h, 5); }},
        {"SGW_GetVideoParam", NONE, true, false, [](int, bool n, int) { return SGW_GetVideoParam(5, P<SgwVideoParam>(n)); }},
        {"SGW_SetVideoParam", NONE, true, false, [](int, bool n, int) { return SGW_SetVideoParam(5, P<SgwVideoParam>(n)); }},
        {"SGW_StartDeviceStream", NONE, true, false,
         [](int, bool n, int) { return SGW_StartDeviceStream(P<SgwDeviceStreamRequest>(n)); }},
        {"SGW_StartDeviceStreamEx", NONE, true, false,
         [](int, bool n, int) { return SGW_StartDeviceStreamEx(P<SgwDeviceStreamRequest>(n)); }},
        {"SGW_StopDeviceStream", NONE, false, false, [](int, bool, int) { return SGW_StopDeviceStream(5); }},
        {"SGW_StartPlayBackEx", LOGIN, true, false,
         [](int h, bool n, int) { return SGW_StartPlayBackEx(h, P<SgwPlayBackRequest>(n)); }},
        {"SGW_StartPlayBackByReverse", LOGIN, true, false,
         [](int h, bool n, int) { return SGW_StartPlayBackByReverse(h, P<SgwPlayBackRequest>(n)); }},
        {"SGW_StopPlayBack", PLAYBACK, false, false, [](int h, bool, int) { return SGW_StopPlayBack(h); }},
        {"SGW_StopPlayBackByReverse", PLAYBACK, false, false, [](int h, bool, int) { return SGW_StopPlayBackByReverse(h); }},
        {"SGW_PausePlayBack", PLAYBACK, false, false, [](int h, bool, int) { return SGW_PausePlayBack(h); }},
        {"SGW_ResumePlayBack", PLAYBACK, false, false, [](int h, bool, int) { return SGW_ResumePlayBack(h); }},
        {"SGW_SetPlayBackScale", PLAYBACK, false, false, [](int h, bool, int) { return SGW_SetPlayBackScale(h, 2.0); }},
        {"SGW_SeekPlayBackByRelTime", PLAYBACK, false, false,
         [](int h, bool, int) { return SGW_SeekPlayBackByRelTime(h, 1, 2); }},
        {"SGW_SeekPlayBackByAbsTime", PLAYBACK, false, false,
         [](int h, bool, int) { return SGW_SeekPlayBackByAbsTime(h, P<SgwTime>(false), P<SgwTime>(false)); }},
        {"SGW_FindRecordFiles", LOGIN, true, false,
         [](int h, bool n, int) { return SGW_FindRecordFiles(h, P<SgwFindCondition>(n)); }},
        {"SGW_SmartSearchRecordFiles", LOGIN, true, false,
         [](int h, bool n, int) { return SGW_SmartSearchRecordFiles(h, P<SgwSmartFindCondition>(n)); }},
        {"SGW_FindNextRecordFile", FIND, true, false,
         [](int h, bool n, int) { return SGW_FindNextRecordFile(h, P<SgwRecordSegment>(n)); }},
        {"SGW_SmartSearchNextRecordFile", FIND, true, false,
         [](int h, bool n, int) { return SGW_SmartSearchNextRecordFile(h, P<SgwSmartRecordSegment>(n)); }},
        {"SGW_CloseFindRecord", FIND, false, false, [](int h, bool, int) { return SGW_CloseFindRecord(h); }},
        {"SGW_CloseSmartSearchRecord", FIND, false, false, [](int h, bool, int) { return SGW_CloseSmartSearchRecord(h); }},
        {"SGW_GetRecordConfig", LOGIN, true, false,
         [code](int h, bool n, int) { return SGW_GetRecordConfig(h, code, P<SgwRecordConfig>(n)); }},
        {"SGW_SetRecordConfig", LOGIN, true, false,
         [code](int h, bool n, int) { return SGW_SetRecordConfig(h, n ? nullptr : code, P<SgwRecordConfig>(false)); }},
        {"SGW_ControlPtz", LOGIN, true, false, [](int h, bool n, int) { return SGW_ControlPtz(h, P<SgwPtzCommand>(n)); }},
        {"SGW_GetPtzConfig", LOGIN, true, false,
         [](int h, bool n, int) { return SGW_GetPtzConfig(h, P<SgwPtzCommand>(false), P<SgwPtzConfig>(n)); }},
        {"SGW_SetPtzConfig", LOGIN, true, false, [](int h, bool n, int) { return SGW_SetPtzConfig(h, P<SgwPtzConfig>(n)); }},
        {"SGW_GetDevConfigParam", LOGIN, true, true,
         [out](int h, bool n, int s) {
             return SGW_GetDevConfigParam(h, P<SgwConfigQuery>(false), P<void>(false), s, n ? nullptr : out);
         }},
        {"SGW_SetDevConfigParam", LOGIN, true, true,
         [](int h, bool n, int s) { return SGW_SetDevConfigParam(h, P<SgwConfigQuery>(false), P<void>(n), s); }},
        {"SGW_GetConfigTransparent", LOGIN, true, true,
         [out](int h, bool n, int s) {
             // This export takes two sizes. Here the request's size varies and the output size
             // stays at 100; the next entry does the reverse.
             return SGW_GetConfigTransparent(h, P<SgwConfigQuery>(false), "<a/>", s, P<char>(n), 100, out);
         }},
        {"SGW_GetConfigTransparent (out size)", LOGIN, true, true,
         [out](int h, bool n, int s) {
             // The request's size is fixed at 4, the true length of "<a/>", so only the output
             // size can be wrong. The null falls on the query this time, not on the output buffer.
             return SGW_GetConfigTransparent(h, P<SgwConfigQuery>(n), "<a/>", 4, P<char>(false), s, out);
         }},
        {"SGW_SetConfigTransparent", LOGIN, true, true,
         [](int h, bool n, int s) { return SGW_SetConfigTransparent(h, P<SgwConfigQuery>(false), n ? nullptr : "<a/>", s); }},
        {"SGW_StartDeviceTalk", LOGIN, true, false,
         [](int h, bool n, int) { return SGW_StartDeviceTalk(h, P<SgwTalkRequest>(n)); }},
        {"SGW_StopDeviceTalk", LOGIN, false, false, [](int h, bool, int) { return SGW_StopDeviceTalk(h, 3); }},
        {"SGW_SendTalkData", LOGIN, true, false, [](int h, bool n, int) { return SGW_SendTalkData(h, P<SgwTalkData>(n)); }},
        {"SGW_SubscribeEvent", LOGIN, true, false,
         [](int h, bool n, int) { return SGW_SubscribeEvent(h, P<SgwSubscribeInfo>(n)); }},
        {"SGW_DeSubscribeEvent", LOGIN, true, false,
         [code](int h, bool n, int) { return SGW_DeSubscribeEvent(h, n ? nullptr : code); }},
        {"SGW_SubscribeGps", LOGIN, true, false, [](int h, bool n, int) { return SGW_SubscribeGps(h, P<SgwSubscribeInfo>(n)); }},
        {"SGW_DeSubscribeGps", LOGIN, true, false,
         [code](int h, bool n, int) { return SGW_DeSubscribeGps(h, n ? nullptr : code); }},
        {"SGW_CaptureImg", LOGIN, true, false,
         [out](int h, bool n, int) { return SGW_CaptureImg(h, P<SgwCaptureRequest>(false), P<char>(false), 0, n ? nullptr : out); }},
        {"SGW_CapturePicSave", LOGIN, true, false,
         [](int h, bool n, int) { return SGW_CapturePicSave(h, P<SgwCapturePicSaveRequest>(false), P<char>(n), 0); }},
        {"SGW_SetIOStatus", LOGIN, true, false, [](int h, bool n, int) { return SGW_SetIOStatus(h, P<SgwAlarmOutRequest>(n)); }},
        {"SGW_GetIOStatus", LOGIN, true, false,
         [out](int h, bool n, int) { return SGW_GetIOStatus(h, P<SgwAlarmOutRequest>(false), n ? nullptr : out); }},
        {"SGW_SetDeviceTime", LOGIN, true, false,
         [](int h, bool n, int) { return SGW_SetDeviceTime(h, P<SgwTimeTarget>(n), nullptr); }},
        {"SGW_SetDeviceTimeEx", LOGIN, true, false,
         [code](int h, bool n, int) { return SGW_SetDeviceTimeEx(h, n ? nullptr : code, nullptr); }},
    };
}

// Reads the thread's code directly (also when the library is stopped).
int RawLastError()
{
    // SGW_GetLastError would not do while the library is stopped: it then answers SGW_ERR_NOT_INIT
    // whatever code the thread has stored.
    return LastErrorStore::GetLastErrorCode();
}

int RegisterClient()
{
    // The client is put into the registry without any login to a gateway. That is enough for the
    // handle checks, which only ask whether the handle is known.
    return CSgwClientHandle::Instance()->AddClient(std::make_shared<CSgwClient>());
}

// Counts up from 12345 until the registry for this kind has no entry under the number, so the
// result is unknown at that moment whatever was registered before.
int UnknownHandle(HandleKind kind)
{
    CSgwClientHandle *r = CSgwClientHandle::Instance();
    for (int h = 12345;; ++h) {
        if (kind == LOGIN && !r->FindClient(h))
            return h;
        if (kind == FIND && !r->FindRecord(h))
            return h;
        // Playback controls also reach device streams, so the number must be missing from both
        // registries.
        if (kind == PLAYBACK && !r->FindPreview(h) && !r->FindDevicePreview(h))
            return h;
        if (kind == NONE)
            return h;
    }
}

} // namespace

// Adds nothing of its own; the set-up, including the host folder m_host, comes from
// LibraryFixture.
class SgwFrame : public LibraryFixture
{
};

// A call made before the start must fail without leaving a trace in the thread's stored code.
TEST_F(SgwFrame, BeforeInitEveryCallFailsAndLeavesTheLastError)
{
    EXPECT_EQ(SGW_ERR_NOT_INIT, SGW_GetLastError());
    for (const ExportCase &c : AllCases()) {
        // The marker is planted again before each case, so that a call which changes the code is
        // reported under its own name.
        LastErrorStore::SetLastErrorCode(777);
        // Pointers are valid and the size is 10, so the missing start is left as the reason to
        // fail.
        EXPECT_EQ(-1, c.call(1, false, 10)) << c.name;
        EXPECT_EQ(777, RawLastError()) << c.name;
    }
    LastErrorStore::SetLastErrorCode(777);
    SgwLoginInfo login{};
    EXPECT_EQ(-1, SGW_Login(&login, nullptr));
    EXPECT_EQ(777, RawLastError());
    // The raw request checks its arguments even before the start.
    int got = 0;
    char reply[16];
    // The null request is reported although the library is stopped. With sound arguments, as
    // below, the call fails for the missing start and leaves 777 alone.
    EXPECT_EQ(-1, SGW_SendWithWaitRSP(1, nullptr, 4, reply, 16, &got));
    EXPECT_EQ(SGW_ERR_PARA_INVALID, RawLastError());
    LastErrorStore::SetLastErrorCode(777);
    EXPECT_EQ(-1, SGW_SendWithWaitRSP(1, "abc", 3, reply, 16, &got));
    EXPECT_EQ(777, RawLastError());
    // The stored code is still 777, yet the public function reports the missing start instead.
    EXPECT_EQ(SGW_ERR_NOT_INIT, SGW_GetLastError());
}

// With two faults in one call, the null pointer has to be reported and not the size.
TEST_F(SgwFrame, NullPointerGives1004BeforeZeroSize)
{
    ASSERT_EQ(0, SGW_Init());
    // A known login keeps the handle check from being the reason for the failure.
    const int login = RegisterClient();
    for (const ExportCase &c : AllCases()) {
        if (!c.hasPointer)
            continue;
        // The size is 0 in every call; for entries without a size only the null counts.
        EXPECT_EQ(-1, c.call(login, true, 0)) << c.name;
        EXPECT_EQ(SGW_ERR_PTR_PARA_NULL, SGW_GetLastError()) << c.name;
    }
}

// Handle and pointers are good here, so the size alone is wrong. Both 0 and a negative number must
// be refused.
TEST_F(SgwFrame, SizeOfZeroOrLessGives1003)
{
    ASSERT_EQ(0, SGW_Init());
    const int login = RegisterClient();
    for (const ExportCase &c : AllCases()) {
        if (!c.hasSize)
            continue;
        for (int size : {0, -1}) {
            EXPECT_EQ(-1, c.call(login, false, size)) << c.name << " size " << size;
            EXPECT_EQ(SGW_ERR_PARA_INVALID, SGW_GetLastError()) << c.name << " size " << size;
        }
    }
}

// Only the handle is wrong in these calls. Login and playback handles have error codes of their
// own, while an unknown find handle is reported as a plain bad parameter.
TEST_F(SgwFrame, UnknownHandlesGiveTheirCodes)
{
    ASSERT_EQ(0, SGW_Init());
    RegisterClient(); // a different login exists
    for (const ExportCase &c : AllCases()) {
        if (c.handle == NONE)
            continue;
        int expected = c.handle == LOGIN ? SGW_ERR_CLENT_HANDLE_NOEXIST
                       : c.handle == FIND ? SGW_ERR_PARA_INVALID
                                          : SGW_ERR_PLAYBACK_HANDLE_NOEXIST;
        EXPECT_EQ(-1, c.call(UnknownHandle(c.handle), false, 10)) << c.name;
        EXPECT_EQ(expected, SGW_GetLastError()) << c.name;
    }
    int got = 0;
    char reply[16];
    // The raw request is not in the table, so its handle check is tested on its own.
    EXPECT_EQ(-1, SGW_SendWithWaitRSP(UnknownHandle(LOGIN), "abc", 3, reply, 16, &got));
    EXPECT_EQ(SGW_ERR_CLENT_HANDLE_NOEXIST, SGW_GetLastError());
}

// Playback controls must not reset the last error on entry, so a code left by an earlier call can
// outlive them.
TEST_F(SgwFrame, PlaybackControlsDoNotClearTheLastError)
{
    ASSERT_EQ(0, SGW_Init());
    // Registers a live stream, not a playback. Its handle is known, so the refusal comes from the
    // kind of stream and not from the lookup.
    const int live = CSgwClientHandle::Instance()->AddPreview(std::make_shared<CPreview>(false));
    EXPECT_EQ(-1, SGW_BindLocalIP(nullptr)); // leaves 1004
    // A live stream refuses playback controls without touching the code.
    EXPECT_EQ(-1, SGW_PausePlayBack(live));
    EXPECT_EQ(-1, SGW_ResumePlayBack(live));
    // The 1004 from the bind call is still there after two refused controls. An unknown handle,
    // tried next, does store a code.
    EXPECT_EQ(SGW_ERR_PTR_PARA_NULL, SGW_GetLastError());
    EXPECT_EQ(-1, SGW_PausePlayBack(UnknownHandle(PLAYBACK)));
    EXPECT_EQ(SGW_ERR_PLAYBACK_HANDLE_NOEXIST, SGW_GetLastError());
}

// Follows the count: a stop at 0 stays at 0, two starts give 2, one stop leaves 1 and the library
// running, and the second stop ends it.
TEST_F(SgwFrame, InitFiniCountsAndUnmatchedFiniStaysAtZero)
{
    EXPECT_EQ(0, SGW_Fini()); // without a start: nothing happens
    EXPECT_EQ(0, sgw::State().refCount);
    ASSERT_EQ(0, SGW_Init());
    ASSERT_EQ(0, SGW_Init());
    EXPECT_EQ(0, SGW_GetLastError());
    EXPECT_EQ(0, SGW_Fini());
    EXPECT_TRUE(sgw::IsInited()); // one user left
    // The library must still do its normal checks with one user left: a null address gives the
    // pointer error, not the one for a missing start.
    EXPECT_EQ(-1, SGW_BindLocalIP(nullptr));
    EXPECT_EQ(SGW_ERR_PTR_PARA_NULL, SGW_GetLastError());
    EXPECT_EQ(0, SGW_Fini());
    EXPECT_FALSE(sgw::IsInited());
    EXPECT_EQ(SGW_ERR_NOT_INIT, SGW_GetLastError());
    // The last stop must also have released the runtime underneath.
    EXPECT_EQ(0, VYR_InitCountForTest());
    // Another stop without a start. Had it taken the count to -1, the start below would bring it
    // to 0 and not to the 1 that is expected.
    EXPECT_EQ(0, SGW_Fini());
    EXPECT_EQ(0, sgw::State().refCount);
    // A new start works from scratch, with a new registry.
    ASSERT_EQ(0, SGW_Init());
    EXPECT_TRUE(sgw::IsInited());
    EXPECT_EQ(1, sgw::State().refCount);
}

// When the runtime cannot start, nothing may be half started: the count stays 0, and a later start
// has to work.
TEST_F(SgwFrame, FailedRuntimeStartLeavesTheLibraryStopped)
{
    VYR_SetInitResultForTest(-1);
    EXPECT_EQ(-1, SGW_Init());
    // Put back at once, so that the second start in this test can succeed.
    VYR_SetInitResultForTest(0);
    // The reason is read from the store directly, because the public function only says that the
    // library is not started.
    EXPECT_EQ(SGW_ERR_VYR_INIT_FAIL, RawLastError());
    EXPECT_FALSE(sgw::IsInited());
    EXPECT_EQ(0, sgw::State().refCount);
    EXPECT_EQ(SGW_ERR_NOT_INIT, SGW_GetLastError());
    ASSERT_EQ(0, SGW_Init()); // tries again
    EXPECT_TRUE(sgw::IsInited());
}

// The log opens before the runtime starts, so a failure in between has to close it again.
TEST_F(SgwFrame, FailedRuntimeStartClosesTheLogFile)
{
    // With an empty LogPath the file lands in the host folder itself.
    sgwtest::WriteAll(m_host / "log_config.xml", "<LogConfig><RollbackMode>1</RollbackMode><RollbackSize>1</RollbackSize>"
                      "<LogPath></LogPath><LogName>start.log</LogName></LogConfig>");
    VYR_SetInitResultForTest(-1);
    EXPECT_EQ(-1, SGW_Init());
    VYR_SetInitResultForTest(0);
    EXPECT_EQ(-1, SgwLogActiveSinkKind()); // nothing left open by a start that did not happen
    // The reason for the failure must have been written before the file was closed.
    EXPECT_NE(std::string::npos, sgwtest::ReadAll(m_host / "start.log").find("vyr init fail!"));
}

// Each thread has its own code, and reading it through SGW_GetLastError sets it back to 0.
TEST_F(SgwFrame, LastErrorIsPerThreadAndReadOnce)
{
    ASSERT_EQ(0, SGW_Init());
    EXPECT_EQ(-1, SGW_BindLocalIP(nullptr));
    int other = -2;
    int otherAgain = -2;
    int fresh = -2;
    std::thread t([&] {
        // The main thread holds 1004 at this point; the new thread must not see it.
        fresh = SGW_GetLastError(); // never called in: 0
        EXPECT_EQ(-1, SGW_Logout(UnknownHandle(LOGIN)));
        other = SGW_GetLastError();
        otherAgain = SGW_GetLastError();
    });
    // The results are written by the other thread without a lock, so they may be read only after
    // the join.
    t.join();
    EXPECT_EQ(0, fresh);
    EXPECT_EQ(SGW_ERR_CLENT_HANDLE_NOEXIST, other);
    EXPECT_EQ(0, otherAgain);
    // The other thread's failure and its two reads have not touched this thread's code, and the
    // next read shows that this one has now cleared it.
    EXPECT_EQ(SGW_ERR_PTR_PARA_NULL, SGW_GetLastError());
    EXPECT_EQ(0, SGW_GetLastError());
}

// A code stored before the last stop must not show up after a new start, even on a thread that
// slept through both.
TEST_F(SgwFrame, FinalFiniClearsEveryThreadsCode)
{
    ASSERT_EQ(0, SGW_Init());
    std::mutex m;
    std::condition_variable cv;
    // The threads take turns through this number: 1 means the other thread has stored its 1004,
    // and 2 means the library has been stopped and started again.
    int step = 0;
    int after = -2;
    std::thread t([&] {
        SGW_BindLocalIP(nullptr); // 1004 on this thread
        {
            std::unique_lock<std::mutex> lock(m);
            step = 1;
            cv.notify_all();
            // The wait gives up the lock, and the condition is checked again on each wake-up, so a
            // stray one does not let the thread read too early.
            cv.wait(lock, [&] { return step == 2; });
        }
        after = SGW_GetLastError();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return step == 1; });
    }
    // The count goes from 1 to 0, which makes this the final stop, while the other thread is still
    // waiting with its code stored.
    SGW_Fini();
    ASSERT_EQ(0, SGW_Init());
    {
        std::lock_guard<std::mutex> lock(m);
        // Set under the lock, so the change cannot slip in between the other thread's check and
        // its sleep and be missed.
        step = 2;
    }
    cv.notify_all();
    t.join();
    EXPECT_EQ(0, after);
}

// The start values and the text are kept apart from the start count: a further start replaces
// them, and a stop does not clear the values.
TEST_F(SgwFrame, InitExStoresValuesAndABoundedText)
{
    SgwInitParam param;
    param.uValue1 = 1;
    param.uValue2 = 2;
    param.uValue3 = 3;
    param.uValue4 = 4;
    std::memset(param.szText, 'x', sizeof(param.szText)); // no NUL inside the field
    ASSERT_EQ(0, SGW_InitEx(&param));
    uint16_t values[4];
    sgw::GetStreamStartValues(values);
    EXPECT_EQ(1, values[0]);
    EXPECT_EQ(2, values[1]);
    EXPECT_EQ(3, values[2]);
    EXPECT_EQ(4, values[3]);
    // With no zero in the field the copy has to stop at SGW_INIT_TEXT_LEN characters and not read
    // on into whatever follows.
    EXPECT_EQ(std::string(SGW_INIT_TEXT_LEN, 'x'), sgw::GetStartText());

    // While started only the stored values change; an empty text stores "".
    param.szText[0] = '\0';
    param.uValue1 = 9;
    ASSERT_EQ(0, SGW_InitEx(&param));
    EXPECT_EQ("", sgw::GetStartText());
    // Two starts were made, so two stops are needed before the next call is a fresh start.
    SGW_Fini();
    SGW_Fini();
    ASSERT_EQ(0, SGW_InitEx(nullptr)); // as SGW_Init: values stay
    sgw::GetStreamStartValues(values);
    // The 9 from the second start has outlived a full stop and a start without parameters.
    EXPECT_EQ(9, values[0]);
}

// An address passes through two stages: binding only stores it, and a login makes it the active
// one.
TEST_F(SgwFrame, BindLocalIpStagesUntilLoginAndSessionEndSwitchesItOff)
{
    ASSERT_EQ(0, SGW_Init());
    std::string longIp(200, '1');
    // The text is not checked for being an address; 200 digits are accepted and cut to 159
    // characters.
    EXPECT_EQ(0, SGW_BindLocalIP(longIp.c_str()));
    EXPECT_EQ(0, SGW_GetLastError());
    char field[sgw::kLocalIpLen];
    ASSERT_TRUE(sgw::GetStagedLocalIP(field));
    EXPECT_EQ(std::string(159, '1'), std::string(field));
    EXPECT_FALSE(sgw::GetActiveLocalIP(field)); // not active before a login

    sgw::ActivateStagedLocalIP(); // what a successful login does
    ASSERT_TRUE(sgw::GetActiveLocalIP(field));
    EXPECT_EQ(std::string(159, '1'), std::string(field));
    { CSgwClient session; } // destroying any session switches it off
    // The session above was never registered or logged in, yet its destructor alone switches the
    // address off.
    EXPECT_FALSE(sgw::GetActiveLocalIP(field));
}

// With no settings file in the host folder the log lines go to standard output.
TEST_F(SgwFrame, WithoutLogConfigLinesGoToStandardOutput)
{
    // Capturing starts before the start and is read after the stop, because both log a line that
    // is checked.
    testing::internal::CaptureStdout();
    ASSERT_EQ(0, SGW_Init());
    SGW_Fini();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Sgw client sdk init success!")) << out;
    EXPECT_NE(std::string::npos, out.find("Sgw client sdk fini success!")) << out;
}

// The settings file is read again whenever the count rises from 0, so a host can change its log
// between two runs.
TEST_F(SgwFrame, LogConfigIsReadAtEveryFullStart)
{
    sgwtest::WriteAll(m_host / "log_config.xml",
                      "<?xml version=\"1.0\"?>\n<LogConfig><RollbackMode>1</RollbackMode><RollbackSize>1</RollbackSize>"
                      "<LogPath>logs</LogPath><LogName>first.log</LogName></LogConfig>");
    ASSERT_EQ(0, SGW_Init());
    // Brings the count back to 0, without which the next start would not read the file again.
    SGW_Fini();
    EXPECT_NE(std::string::npos, sgwtest::ReadAll(m_host / "logs/first.log").find("Sgw client sdk init success!"));
    // The size in the file is in units of 1048576 bytes: 1 gives 1048576, and the 2 used later
    // gives 2097152.
    EXPECT_EQ(1048576, sgw::GetLogSettings().rollbackSize);

    // The elements come in a different order this time, so they must be found by name and not by
    // position.
    sgwtest::WriteAll(m_host / "log_config.xml",
                      "<LogConfig><LogName>second.log</LogName><LogPath></LogPath><RollbackSize>2</RollbackSize>"
                      "<RollbackMode>0</RollbackMode></LogConfig>");
    ASSERT_EQ(0, SGW_Init());
    SGW_Fini();
    EXPECT_NE(std::string::npos, sgwtest::ReadAll(m_host / "second.log").find("Sgw client sdk init success!"));
    EXPECT_EQ(0, sgw::GetLogSettings().rollbackMode);

    // A missing file keeps what the earlier reading gave.
    ::unlink((m_host / "log_config.xml").c_str());
    ASSERT_EQ(0, SGW_Init());
    SGW_Fini();
    // The settings live on between starts; without the file, the name and size from the second
    // reading still hold.
    EXPECT_EQ("second.log", sgw::GetLogSettings().logFileName);
    EXPECT_EQ(2 * 1048576, sgw::GetLogSettings().rollbackSize);
}

TEST_F(SgwFrame, HostFolderIsTheProgramFolderByDefault)
{
    sgw::SetHostFolderForTest(std::string());
    ASSERT_EQ(0, SGW_Init());
    char cwd[4096];
    // The start makes the host folder the working directory of the whole process, so that is where
    // the result can be seen.
    ASSERT_NE(nullptr, ::getcwd(cwd, sizeof(cwd)));
    char exe[4096];
    // readlink writes no closing zero, so one byte is held back and the zero is set by hand at the
    // returned length.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    std::string folder(exe);
    // Cuts from the last slash on: "/a/b/prog" becomes "/a/b", with no slash at the end, the form
    // getcwd gives.
    folder.resize(folder.rfind('/'));
    EXPECT_EQ(folder, std::string(cwd));
}
