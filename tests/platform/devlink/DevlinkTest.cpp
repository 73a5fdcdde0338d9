/*
 * Drives the simulated device SDK through its public calls against the shipped device table and
 * checks return values, error codes, recorded calls and callbacks. The fixture resets the SDK,
 * loads the table, initialises and then empties the call record and the list of seen exceptions,
 * so tests can compare whole records. Callbacks arrive on a thread of the SDK's own, so a test
 * calls WaitForCallbacks before it reads what they stored. The last error belongs to the calling
 * thread and survives later successes, so it says something only right after a call that failed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkSessions.h"
#include "devlink/DevlinkTest.h"
#include "devlink/DevlinkUtils.h"

namespace {

constexpr const char *kPassword = "Simulated#2024";
// This address and the serial below belong to the same device: logins go by address, while
// LoseDevice and SetOnline go by serial.
constexpr const char *kFrontGate = "192.0.2.11";
constexpr const char *kFrontGateSerial = "RUDIC-000000011";

// Zeroes the record and copies at most size - 1 characters into each field, so every string keeps
// its terminating zero; a longer one is cut without notice.
DLK_USER_LOGIN_INFO LoginInfo(const char *address, uint16_t port, const char *user, const char *password)
{
    DLK_USER_LOGIN_INFO info;
    std::memset(&info, 0, sizeof info);
    std::strncpy(info.sDeviceAddress, address, sizeof info.sDeviceAddress - 1);
    info.wPort = port;
    std::strncpy(info.sUserName, user, sizeof info.sUserName - 1);
    std::strncpy(info.sPassword, password, sizeof info.sPassword - 1);
    return info;
}

// Logs in as admin on port 8000 and returns the login id, or -1 on failure. The SDK refuses a null
// device info, so a local one stands in when the caller wants none.
int Login(const char *address, const char *password, DLK_DEVICEINFO_V40 *out = nullptr)
{
    DLK_USER_LOGIN_INFO info = LoginInfo(address, 8000, "admin", password);
    DLK_DEVICEINFO_V40 device;
    return DLK_Login_V40(&info, out ? out : &device);
}

// Every exception callback call, with the thread it ran on.
struct Seen
{
    unsigned long type;
    long userId;
    long handle;
    std::thread::id thread;
};
// Guards g_seen, which the SDK's callback thread appends to while the test thread reads or clears
// it.
std::mutex g_seenMutex;
std::vector<Seen> g_seen;

// The user pointer may be null; otherwise it must point to an atomic counter that lives until the
// callback is unregistered.
void OnException(unsigned long type, long userId, long handle, void *user)
{
    std::lock_guard<std::mutex> lock(g_seenMutex);
    g_seen.push_back(Seen{type, userId, handle, std::this_thread::get_id()});
    if (user)
        static_cast<std::atomic<int> *>(user)->fetch_add(1);
}

// Returns a copy, so callers can walk it without holding the lock.
std::vector<Seen> SeenExceptions()
{
    std::lock_guard<std::mutex> lock(g_seenMutex);
    return g_seen;
}

// Each test begins initialised, with no logins and nothing recorded. The order in SetUp matters:
// DLK_Init is itself a call, so the record is cleared after it.
class DevlinkTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DevlinkTest::Reset();
        std::string error;
        ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().LoadFile(DEVICESIM_SHIPPED_TABLE, &error)) << error;
        ASSERT_EQ(DLK_Init(), 1);
        CallRecorder::Clear();
        std::lock_guard<std::mutex> lock(g_seenMutex);
        g_seen.clear();
    }
    void TearDown() override
    {
        DevlinkTest::Reset();
        DeviceSim::CDeviceNetwork::Instance().ResetForTest();
    }
};

} // namespace

TEST_F(DevlinkTestBase, LoginAgainstTheShippedNetwork)
{
    DLK_DEVICEINFO_V40 info;
    // Filled with a non-zero pattern, so the zero check on byRes2 proves that the login wrote the
    // reserved bytes too.
    std::memset(&info, 0xab, sizeof info);
    const int userId = Login(kFrontGate, kPassword, &info);
    ASSERT_GE(userId, 0);
    EXPECT_STREQ(info.sSerialNumber, kFrontGateSerial);
    EXPECT_STREQ(info.sMacAddress, "02:54:56:00:00:11");
    EXPECT_EQ(info.byDeviceClass, 1);
    EXPECT_EQ(info.byChanNum, 1);
    EXPECT_EQ(info.byStartChan, 1);
    EXPECT_EQ(info.byAudioChanNum, 1);
    EXPECT_EQ(info.byAlarmOutPortNum, 1);
    EXPECT_EQ(info.byCloudEnabled, 1);
    for (uint8_t b : info.byRes2)
        ASSERT_EQ(b, 0);

    std::string serial;
    ASSERT_TRUE(Devlink::GetLoginDevice(userId, &serial));
    EXPECT_EQ(serial, kFrontGateSerial);

    // A second login gets an id of its own; logging out ends only that one.
    const int second = Login("192.0.2.20", kPassword);
    ASSERT_GE(second, 0);
    EXPECT_NE(second, userId);
    EXPECT_EQ(DLK_Logout(userId), 1);
    // A null serial is allowed when only the existence of the login is in question.
    EXPECT_FALSE(Devlink::GetLoginDevice(userId, nullptr));
    EXPECT_EQ(DevlinkTest::LoginIds(), std::vector<int>{second});
    EXPECT_EQ(DLK_Logout(userId), 0);
    EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_INVALID_USER));
}

TEST_F(DevlinkTestBase, LoginFailuresGiveTheirErrors)
{
    struct Case
    {
        const char *what;
        DLK_USER_LOGIN_INFO info;
        unsigned int error;
    };
    // Filling the whole field leaves no terminating zero. That has to be refused as a bad
    // parameter, not compared as a wrong password.
    DLK_USER_LOGIN_INFO unterminated = LoginInfo(kFrontGate, 8000, "admin", kPassword);
    std::memset(unterminated.sPassword, 'x', sizeof unterminated.sPassword);
    // An empty password gives DLK_ERR_PASSWORD on the active front gate but DLK_ERR_NOT_ACTIVATED
    // on the inactive device, so callers can tell the two apart.
    const Case cases[] = {
        {"wrong password", LoginInfo(kFrontGate, 8000, "admin", "wrong"), DLK_ERR_PASSWORD},
        {"wrong user", LoginInfo(kFrontGate, 8000, "guest", kPassword), DLK_ERR_PASSWORD},
        {"empty password", LoginInfo(kFrontGate, 8000, "admin", ""), DLK_ERR_PASSWORD},
        {"wrong port", LoginInfo(kFrontGate, 8001, "admin", kPassword), DLK_ERR_CONNECT},
        {"no such device", LoginInfo("192.0.2.99", 8000, "admin", kPassword), DLK_ERR_CONNECT},
        {"inactive device", LoginInfo("192.0.2.30", 8000, "admin", ""), DLK_ERR_NOT_ACTIVATED},
        {"password field without its zero", unterminated, DLK_ERR_PARAMETER},
    };
    // Taken by value, so the login gets a record it may modify while the table stays const.
    for (Case c : cases) {
        DLK_DEVICEINFO_V40 info;
        EXPECT_EQ(DLK_Login_V40(&c.info, &info), -1) << c.what;
        EXPECT_EQ(DLK_GetLastError(), c.error) << c.what;
    }
    DLK_USER_LOGIN_INFO right = LoginInfo(kFrontGate, 8000, "admin", kPassword);
    EXPECT_EQ(DLK_Login_V40(nullptr, nullptr), -1);
    EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_PARAMETER));
    // The login record is valid this time, which leaves the null device info as the only reason to
    // refuse.
    EXPECT_EQ(DLK_Login_V40(&right, nullptr), -1);
    EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_PARAMETER));

    // A lost device cannot be logged in to.
    ASSERT_TRUE(DevlinkTest::LoseDevice(kFrontGateSerial));
    EXPECT_EQ(Login(kFrontGate, kPassword), -1);
    EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_CONNECT));

    // Before DLK_Init and after DLK_Cleanup nothing works.
    EXPECT_EQ(DLK_Cleanup(), 1);
    // Uses the other device, because the front gate is already lost and could fail with
    // DLK_ERR_CONNECT for that reason.
    EXPECT_EQ(Login("192.0.2.20", kPassword), -1);
    EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_NOT_INITIALISED));
    EXPECT_EQ(DLK_SetConnectTime(3000, 0), 0);
    EXPECT_EQ(DLK_Cleanup(), 0);
}

// One login succeeds and one fails, since both the right and a wrong password must stay out of the
// record.
TEST_F(DevlinkTestBase, PasswordsAreNeverRecorded)
{
    Login(kFrontGate, kPassword);
    Login(kFrontGate, "Other#Secret");
    const std::vector<std::string> texts = CallRecorder::Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "DevlinkSDK DLK_Login_V40(\"192.0.2.11\", 8000, \"admin\", ***, device info)");
    for (const std::string &t : texts) {
        EXPECT_EQ(t.find(kPassword), std::string::npos) << t;
        EXPECT_EQ(t.find("Other#Secret"), std::string::npos) << t;
    }
}

TEST_F(DevlinkTestBase, LastErrorIsPerThread)
{
    // Sets this thread's error first, so the check after the join can tell whether the other
    // thread's failure overwrote it.
    EXPECT_EQ(Login(kFrontGate, "wrong"), -1);
    std::thread other([] {
        // A new thread starts with no error, and its failure stays its own.
        EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_NONE));
        EXPECT_EQ(DLK_DelDVR_V30(77), 0);
        EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_INVALID_HANDLE));
    });
    other.join();
    EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_PASSWORD));
    // Success leaves the last failure's code.
    ASSERT_GE(Login(kFrontGate, kPassword), 0);
    EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_PASSWORD));
}

TEST_F(DevlinkTestBase, InjectedFailuresComeBackInTurn)
{
    // The third argument of InjectError is how many calls fail: one when left out, 2 for the next
    // two, and -1 for every call until Reset.
    DevlinkTest::InjectError("DLK_SetConnectTime", 42);
    EXPECT_EQ(DLK_SetConnectTime(3000, 0), 0);
    EXPECT_EQ(DLK_GetLastError(), 42u);
    EXPECT_EQ(DLK_SetConnectTime(3000, 0), 1); // only the next call

    DevlinkTest::InjectError("DLK_Login_V40", 43, 2);
    EXPECT_EQ(Login(kFrontGate, kPassword), -1);
    EXPECT_EQ(DLK_GetLastError(), 43u);
    EXPECT_EQ(Login(kFrontGate, kPassword), -1);
    EXPECT_GE(Login(kFrontGate, kPassword), 0);

    DevlinkTest::InjectError("DLK_Init", 44, -1);
    EXPECT_EQ(DLK_Init(), 0);
    EXPECT_EQ(DLK_Init(), 0);
    EXPECT_EQ(DLK_GetLastError(), 44u);

    // With code 0 the call still fails; the return value alone reports it.
    DevlinkTest::InjectError("DLKU_Init", 0);
    EXPECT_EQ(DLKU_Init(), 0);
    EXPECT_EQ(DLKU_Init(), 1);

    // The failed calls are recorded like the others.
    EXPECT_EQ(CallRecorder::Calls().front().operation, "DLK_SetConnectTime");
    // Reset drops the endless DLK_Init failure; without it the next call would return 0 again.
    DevlinkTest::Reset();
    EXPECT_EQ(DLK_Init(), 1);
}

TEST_F(DevlinkTestBase, ConfigurationCallsAreRecordedWithTheirValues)
{
    DLK_LOCAL_CHECK_DEV check;
    std::memset(&check, 0, sizeof check);
    check.dwCheckTime = 40000;
    check.dwCheckCount = 3;
    EXPECT_EQ(DLK_SetSDKLocalCfg(DLK_LOCAL_CFG_CHECK_DEV, &check), 1);
    // A non-zero reserved byte does not make the call fail. It shows only in the recorded text, as
    // "reserved not zero".
    check.byRes[255] = 1;
    EXPECT_EQ(DLK_SetSDKLocalCfg(DLK_LOCAL_CFG_CHECK_DEV, &check), 1);
    EXPECT_EQ(DLK_SetSDKLocalCfg(11, &check), 0);
    EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_NOT_SUPPORTED));
    EXPECT_EQ(DLK_SetSDKLocalCfg(DLK_LOCAL_CFG_CHECK_DEV, nullptr), 0);
    EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_PARAMETER));
    EXPECT_EQ(DLK_SetLogToFile(3, "/opt/x/log/devlinksdk/", 1), 1);
    EXPECT_EQ(DLK_SetNetworkEnvironment(1), 1);
    EXPECT_EQ(DLK_SetNetworkEnvironment(2), 0);
    EXPECT_EQ(DLKU_SetDllLoadPath(9, "."), 0); // before DLKU_Init
    EXPECT_EQ(DLKU_Init(), 1);
    EXPECT_EQ(DLKU_SetDllLoadPath(9, "."), 1);
    EXPECT_EQ(DLKU_SetLogToFile(3, "/opt/x/log/devlinkutils/", 1), 1);
    EXPECT_EQ(DLKU_Fini(), 1);
    // The utilities' log directory was set later but does not replace the SDK's.
    EXPECT_EQ(DevlinkTest::LogDir(), "/opt/x/log/devlinksdk/");

    // Refused calls are recorded like accepted ones, and DLK_GetLastError is recorded as well.
    // Adding or moving a call above, even one that only reads the error, means changing this list.
    // LogDir leaves no entry.
    const std::vector<std::string> expected = {
        "DevlinkSDK DLK_SetSDKLocalCfg(10, {40000, 3, reserved zero})",
        "DevlinkSDK DLK_SetSDKLocalCfg(10, {40000, 3, reserved not zero})",
        "DevlinkSDK DLK_SetSDKLocalCfg(11, record)",
        "DevlinkSDK DLK_GetLastError()",
        "DevlinkSDK DLK_SetSDKLocalCfg(10, null)",
        "DevlinkSDK DLK_GetLastError()",
        "DevlinkSDK DLK_SetLogToFile(3, \"/opt/x/log/devlinksdk/\", 1)",
        "DevlinkSDK DLK_SetNetworkEnvironment(1)",
        "DevlinkSDK DLK_SetNetworkEnvironment(2)",
        "DevlinkUtils DLKU_SetDllLoadPath(9, \".\")",
        "DevlinkUtils DLKU_Init()",
        "DevlinkUtils DLKU_SetDllLoadPath(9, \".\")",
        "DevlinkUtils DLKU_SetLogToFile(3, \"/opt/x/log/devlinkutils/\", 1)",
        "DevlinkUtils DLKU_Fini()",
    };
    EXPECT_EQ(CallRecorder::Texts(), expected);
}

TEST_F(DevlinkTestBase, ExceptionCallbackRunsInOrderOnAThreadOfItsOwn)
{
    std::atomic<int> calls{0};
    // Nothing is delivered without a callback.
    DevlinkTest::RaiseException(DLK_EXCEPTION_EXCHANGE, 1, -1);
    // Waiting first makes the empty list mean "not delivered" and not "not delivered yet".
    DevlinkTest::WaitForCallbacks();
    EXPECT_TRUE(SeenExceptions().empty());

    // The address of calls travels as the user pointer, so OnException counts each delivery there.
    ASSERT_EQ(DLK_SetExceptionCallBack_V30(0, nullptr, &OnException, &calls), 1);
    DevlinkTest::RaiseException(DLK_EXCEPTION_EXCHANGE, 5, -1);
    DevlinkTest::RaiseException(DLK_EXCEPTION_VOICE, 6, -1);
    DevlinkTest::RaiseException(0x8010, -1, 12);
    DevlinkTest::WaitForCallbacks();

    const std::vector<Seen> seen = SeenExceptions();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].type, 0x8000u);
    EXPECT_EQ(seen[0].userId, 5);
    EXPECT_EQ(seen[1].type, 0x8001u);
    EXPECT_EQ(seen[2].handle, 12);
    EXPECT_EQ(calls.load(), 3);
    // All three must share one thread, which is what keeps them in the order they were raised, and
    // it must not be the test's.
    for (const Seen &s : seen) {
        EXPECT_NE(s.thread, std::this_thread::get_id());
        EXPECT_EQ(s.thread, seen[0].thread);
    }
    EXPECT_EQ(CallRecorder::Texts().back(), "DevlinkSDK ExceptionCallBack(0x8010, -1, 12)");

    // After unregistering nothing more arrives.
    ASSERT_EQ(DLK_SetExceptionCallBack_V30(0, nullptr, nullptr, nullptr), 1);
    DevlinkTest::RaiseException(DLK_EXCEPTION_EXCHANGE, 7, -1);
    DevlinkTest::WaitForCallbacks();
    EXPECT_EQ(SeenExceptions().size(), 3u);
}

namespace {
// The three flags follow one slow callback: set on entry, set on exit, and the signal from the
// test that lets it finish.
std::atomic<bool> g_inSlowCallback{false};
std::atomic<bool> g_slowCallbackEnded{false};
std::atomic<bool> g_releaseSlowCallback{false};

// Stays inside the callback until released, so a test can unregister while it is certainly
// running.
void SlowCallback(unsigned long, long, long, void *)
{
    g_inSlowCallback = true;
    while (!g_releaseSlowCallback)
        std::this_thread::yield();
    g_slowCallbackEnded = true;
}
} // namespace

TEST_F(DevlinkTestBase, UnregisteringWaitsForACallbackUnderWay)
{
    // The flags outlive the test, so a repeated run would otherwise start with the callback
    // already released.
    g_inSlowCallback = false;
    g_slowCallbackEnded = false;
    g_releaseSlowCallback = false;
    ASSERT_EQ(DLK_SetExceptionCallBack_V30(0, nullptr, &SlowCallback, nullptr), 1);
    DevlinkTest::RaiseException(DLK_EXCEPTION_EXCHANGE, 1, -1);
    // Without this wait the unregistering call could come before the delivery, and there would be
    // no running callback to wait for.
    while (!g_inSlowCallback)
        std::this_thread::yield();
    // A separate thread has to do this, because the test thread is blocked in the unregistering
    // call. The count is 2 because registering SlowCallback was the first recorded call of that
    // name.
    std::thread releaser([] {
        // Released only once the unregistering call has been recorded, so
        // the wait below is under way or about to be.
        CallRecorder::WaitFor("DevlinkSDK", "DLK_SetExceptionCallBack_V30", 2);
        g_releaseSlowCallback = true;
    });
    ASSERT_EQ(DLK_SetExceptionCallBack_V30(0, nullptr, nullptr, nullptr), 1);
    // Would be false if unregistering had returned while the callback was still spinning.
    EXPECT_TRUE(g_slowCallbackEnded.load());
    releaser.join();
}

TEST_F(DevlinkTestBase, LosingADeviceRaisesTheExchangeExceptionForEachLogin)
{
    ASSERT_EQ(DLK_SetExceptionCallBack_V30(0, nullptr, &OnException, nullptr), 1);
    // Two logins share the front gate and a third is on another device. Losing the gate must raise
    // one exception for a and one for b, in login order, and none for the third.
    const int a = Login(kFrontGate, kPassword);
    const int b = Login(kFrontGate, kPassword);
    const int other = Login("192.0.2.20", kPassword);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(DevlinkTest::LoseDevice(kFrontGateSerial));
    // An unknown serial is reported as false and adds no exception, so the count below stays at 2.
    EXPECT_FALSE(DevlinkTest::LoseDevice("NOSUCHSERIAL"));
    DevlinkTest::WaitForCallbacks();
    const std::vector<Seen> seen = SeenExceptions();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, 0x8000u);
    EXPECT_EQ(seen[0].userId, a);
    EXPECT_EQ(seen[1].userId, b);
    EXPECT_EQ(seen[1].handle, -1);
}

TEST_F(DevlinkTestBase, VoiceBroadcast)
{
    const int gate = Login(kFrontGate, kPassword);
    const int recorder = Login("192.0.2.20", kPassword);
    ASSERT_GE(gate, 0);
    ASSERT_GE(recorder, 0);

    // Devices join only a running capture.
    EXPECT_EQ(DLK_AddDVR_V30(gate, 1), -1);
    EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_ORDER));
    // Starting gives a non-zero result; a second start is refused while the capture runs.
    ASSERT_NE(DLK_ClientAudioStart_V30(nullptr, nullptr), 0);
    EXPECT_EQ(DLK_ClientAudioStart_V30(nullptr, nullptr), 0);
    EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_ORDER));

    const int h1 = DLK_AddDVR_V30(gate, 1);
    const int h2 = DLK_AddDVR_V30(recorder, 1);
    ASSERT_GE(h1, 0);
    ASSERT_GE(h2, 0);
    EXPECT_NE(h1, h2);

    struct Refused
    {
        int userId;
        unsigned int channel;
        unsigned int error;
    };
    // The gate already joined on channel 1, so joining again is busy. Channels 0 and 2 fall
    // outside its single channel, which is numbered 1, and neither 99 nor -1 is a login id.
    for (const Refused &r : {Refused{gate, 1, DLK_ERR_VOICE_BUSY}, Refused{gate, 2, DLK_ERR_CHANNEL},
                             Refused{gate, 0, DLK_ERR_CHANNEL}, Refused{99, 1, DLK_ERR_INVALID_USER},
                             Refused{-1, 1, DLK_ERR_INVALID_USER}}) {
        EXPECT_EQ(DLK_AddDVR_V30(r.userId, r.channel), -1) << r.userId << "/" << r.channel;
        EXPECT_EQ(DLK_GetLastError(), r.error) << r.userId << "/" << r.channel;
    }

    // The result is the number of devices reached. Both take the first 320 bytes; with the gate
    // offline only the recorder takes the next 160, so the totals are 320 and 480. The offline
    // gate keeps its place in the list.
    EXPECT_EQ(DevlinkTest::SendCapturedAudio(std::vector<unsigned char>(320, 1)), 2);
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetOnline(kFrontGateSerial, false));
    EXPECT_EQ(DevlinkTest::SendCapturedAudio(std::vector<unsigned char>(160, 1)), 1);
    std::vector<DevlinkTest::BroadcastMember> members = DevlinkTest::Broadcast();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].handle, h1);
    EXPECT_EQ(members[0].bytesSent, 320u);
    EXPECT_EQ(members[1].bytesSent, 480u);

    // A lost device cannot join; removing works by handle, once.
    ASSERT_EQ(DLK_DelDVR_V30(h1), 1);
    EXPECT_EQ(DLK_AddDVR_V30(gate, 1), -1);
    EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_CONNECT));
    EXPECT_EQ(DLK_DelDVR_V30(h1), 0);
    EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_INVALID_HANDLE));

    // Stopping the capture keeps the devices; logging out removes its own.
    EXPECT_EQ(DLK_ClientAudioStop(), 1);
    EXPECT_FALSE(DevlinkTest::IsAudioCaptureRunning());
    // The recorder is still a member, but without a running capture nothing is sent and the result
    // is 0.
    EXPECT_EQ(DevlinkTest::SendCapturedAudio(std::vector<unsigned char>(10, 1)), 0);
    EXPECT_EQ(DevlinkTest::Broadcast().size(), 1u);
    EXPECT_EQ(DLK_ClientAudioStop(), 0);
    ASSERT_EQ(DLK_Logout(recorder), 1);
    EXPECT_TRUE(DevlinkTest::Broadcast().empty());
}

namespace {
// Holds a total of bytes, as OnAudio adds the size of each block: one block of 64 gives 64.
std::atomic<int> g_audioFrames{0};
// Not atomic, so it may be read only after WaitForCallbacks has returned.
std::thread::id g_audioThread;
void OnAudio(const unsigned char *, unsigned int size, void *)
{
    g_audioThread = std::this_thread::get_id();
    g_audioFrames += static_cast<int>(size);
}
} // namespace

TEST_F(DevlinkTestBase, CapturedAudioReachesTheDataCallbackOnTheSdkThread)
{
    g_audioFrames = 0;
    // No device has joined, so this also shows that the data callback gets the audio without any
    // broadcast member.
    ASSERT_NE(DLK_ClientAudioStart_V30(&OnAudio, nullptr), 0);
    DevlinkTest::SendCapturedAudio(std::vector<unsigned char>(64, 0));
    DevlinkTest::WaitForCallbacks();
    EXPECT_EQ(g_audioFrames.load(), 64);
    EXPECT_NE(g_audioThread, std::this_thread::get_id());
}

// Four threads make 25 logins each to the same device, with the same user. All 100 must succeed
// with different ids, and all stay open because nobody logs out.
TEST_F(DevlinkTestBase, ConcurrentLoginsGetTheirOwnIds)
{
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::vector<int> ids;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                const int id = Login("192.0.2.20", kPassword);
                // Locked only after the login has returned, so the logins themselves can overlap;
                // the mutex protects just the shared vector.
                std::lock_guard<std::mutex> lock(mutex);
                ids.push_back(id);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    // Sorting does two jobs: a failed login's -1 would move to the front, and equal ids would
    // become neighbours, which std::unique needs to find them.
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(ids.size(), 100u);
    EXPECT_GE(ids.front(), 0);
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    EXPECT_EQ(DevlinkTest::LoginIds().size(), 100u);
}
