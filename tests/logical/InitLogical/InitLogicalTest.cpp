// Start-up and shut-down of the logic layer: the calls into the device
// libraries in their order and with their values (as the shared call
// recorder saw them), the network performance of the settings, the
// failures that do and do not stop the start-up, the log lines, the
// limits, the objects the managers hand out, and the exception handler's
// window.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "GroupManager.h"
#include "InitLogical.h"
#include "LogicFixture.h"
#include "LogicalSettings.h"
#include "ManagerSeam.h"
#include "ViewManager.h"
#include "avstage/AvstageTest.h"
#include "callrecorder/CallRecorder.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkTest.h"
#include "endpointgate/EndpointGateTest.h"
#include "skyvane/SkyvaneTest.h"
#include "viewbroker/PublicClientController.h"
#include "zezoz/Error.h"
#include "zezoz/Singleton.h"

using namespace talvix;
using namespace talvix::test;
using Zezoz::ErrorCode;

namespace {

// LogsTheDatabaseLibraryAndTheFinish keeps the events whose file equals this text and skips the
// others, so it must match what the log capture reports for the start-up.
const char kSource[] = "logical/InitLogical";
// Compared as a whole string, calling convention and parameter types included, so a change to
// InitLogical's parameters has to be made here as well.
const char kSignature[] =
    "bool __cdecl talvix::InitLogical(int,unsigned int,unsigned int,unsigned int,const char *)";
// -1 converts to the largest unsigned int. Passed as a limit it leaves the setting at its default:
// the group count stays 64 after Start().
const unsigned int kDefault = static_cast<unsigned int>(-1);

// The 2 passed first comes back in the expected "dal::EndpointGateInit(2)" of StartUpCalls, so the
// two have to change together.
bool Start(const char *clientName = "")
{
    return InitLogical(2, kDefault, kDefault, kDefault, clientName);
}

// Drops all calls equal to the text and keeps the rest in order. The failure tests use it on
// DLK_GetLastError, so that they compare the start-up's steps and not how often the error code was
// fetched.
std::vector<std::string> Without(const std::vector<std::string> &calls, const std::string &text)
{
    std::vector<std::string> out;
    for (const auto &c : calls)
        if (c != text)
            out.push_back(c);
    return out;
}

class InitLogicalTest : public LogicTest
{
protected:
    // The start-up's calls with the connect-time block given.
    std::vector<std::string> StartUpCalls(const std::vector<std::string> &performance)
    {
        // The result is compared as a whole vector, so an extra, missing or swapped call fails the
        // test. The log paths are joined without a separator, which means m_dir has to end with a
        // slash.
        std::vector<std::string> calls = {
            "DevlinkSDK DLK_Init()",
            "EndpointGate dal::EndpointGateInit(2)",
            "DevlinkUtils DLKU_Init()",
            "DevlinkUtils DLKU_SetDllLoadPath(9, \".\")",
            "SkyvaneBridge NetSkyvaneLoadLib(\"" + m_dir + "\")",
            "DevlinkSDK DLK_SetLogToFile(3, \"" + m_dir + "log/devlinksdk/\", 1)",
            "DevlinkUtils DLKU_SetLogToFile(3, \"" + m_dir + "log/devlinkutils/\", 1)",
        };
        // The connect-time block belongs between the log set-up and the local configuration. An
        // empty block stands for a start that makes neither of the two calls.
        calls.insert(calls.end(), performance.begin(), performance.end());
        for (const char *c : {"DevlinkSDK DLK_SetSDKLocalCfg(10, {40000, 3, reserved zero})",
                              "DevlinkSDK DLK_SetExceptionCallBack_V30(0, null, callback, null)",
                              "Avstage InitAvstage()"})
            calls.push_back(c);
        return calls;
    }
};

TEST_F(InitLogicalTest, StartsInOrderAndASecondStartChangesNothing)
{
    ASSERT_TRUE(Start());
    // No System row has been written here, and the expected block is the same as for a stored
    // performance of 0.
    EXPECT_EQ(CallRecorder::Texts(), StartUpCalls({"DevlinkSDK DLK_SetConnectTime(3000, 0)",
                                                   "DevlinkSDK DLK_SetNetworkEnvironment(0)"}));
    // The managers hand out their objects; the views are in.
    EXPECT_NE(ManagerSeam::GetSystemConfig(), nullptr);
    EXPECT_NE(ManagerSeam::GetToolbarConfig(), nullptr);
    EXPECT_NE(ManagerSeam::GetLocalFile(), nullptr);
    std::vector<ViewRef> views;
    Zezoz::CSingleton<CViewManager>::Instance()->GetViews(views);
    EXPECT_FALSE(views.empty());

    // Both records are emptied first, so whatever they hold afterwards can come from the second
    // call alone.
    CallRecorder::Clear();
    m_capture->Clear();
    // The arguments differ from those of the first start, so a leak would show: the group limit
    // would then read 1 and not 64.
    EXPECT_FALSE(InitLogical(5, 1, 1, 1, "Other"));
    EXPECT_TRUE(CallRecorder::Texts().empty());
    EXPECT_TRUE(m_capture->Events().empty());
    EXPECT_EQ(Zezoz::CSingleton<CLogicalSettings>::Instance()->GetMaxGroupCount(), 64u);
    EXPECT_NE(Zezoz::CSingleton<CLogicalSettings>::Instance()->GetClientName(), "Other");
}

// The pair holds the stored performance and the connect-time block expected for it.
// WithParamInterface is added on its own because the fixture already brings in ::testing::Test.
class NetworkPerformanceTest
    : public InitLogicalTest,
      public ::testing::WithParamInterface<std::pair<int, std::vector<std::string>>>
{
};

TEST_P(NetworkPerformanceTest, SettingsChooseTheConnectTimeAndEnvironment)
{
    // The row has to be written before Start, which chooses the connect time from it.
    SetNetworkPerformance(GetParam().first);
    ASSERT_TRUE(Start());
    EXPECT_EQ(CallRecorder::Texts(), StartUpCalls(GetParam().second));
}

// 0, 1 and 2 give 3000, 15000 and 30000, and the environment becomes 1 for 2 alone. 3 and -1 lie
// just outside that range on either side.
INSTANTIATE_TEST_SUITE_P(
    Performances, NetworkPerformanceTest,
    ::testing::Values(
        std::make_pair(0, std::vector<std::string>{"DevlinkSDK DLK_SetConnectTime(3000, 0)",
                                                   "DevlinkSDK DLK_SetNetworkEnvironment(0)"}),
        std::make_pair(1, std::vector<std::string>{"DevlinkSDK DLK_SetConnectTime(15000, 0)",
                                                   "DevlinkSDK DLK_SetNetworkEnvironment(0)"}),
        std::make_pair(2, std::vector<std::string>{"DevlinkSDK DLK_SetConnectTime(30000, 0)",
                                                   "DevlinkSDK DLK_SetNetworkEnvironment(1)"}),
        // Unknown: the SDK keeps its own values.
        std::make_pair(3, std::vector<std::string>{}),
        std::make_pair(-1, std::vector<std::string>{})));

// A refused SDK configuration leaves {1, SDK code} and does not stop the
// start-up; after a refused connect time the environment is not set.
TEST_F(InitLogicalTest, RefusedConfigurationLeavesTheSdkErrorAndGoesOn)
{
    SetNetworkPerformance(2);
    // Cleared so that the {1, code} read below can only have been left by this start-up.
    Zezoz::Error::SetLastError(0, 0);
    DevlinkTest::InjectError("DLK_SetConnectTime", DLK_ERR_PARAMETER);
    ASSERT_TRUE(Start());
    EXPECT_EQ(Zezoz::Error::GetLastError(), (ErrorCode{1, DLK_ERR_PARAMETER}));
    // The refused call is recorded too, so the block still holds the connect time of 30000. What
    // is missing from it is DLK_SetNetworkEnvironment(1), which a start with performance 2 makes
    // otherwise.
    EXPECT_EQ(Without(CallRecorder::Texts(), "DevlinkSDK DLK_GetLastError()"),
              StartUpCalls({"DevlinkSDK DLK_SetConnectTime(30000, 0)"}));
}

TEST_F(InitLogicalTest, ConfigurationFunctionsReportTheSdkCode)
{
    // The configuration functions are called directly in this test, so the SDK is initialised here
    // and not through InitLogical.
    ASSERT_TRUE(DLK_Init());
    // One row names the SDK function to refuse, the code it fails with, the function under test
    // and the calls expected. The member call is a plain function pointer, so the lambdas given to
    // it cannot capture anything.
    struct Case
    {
        const char *failing;
        unsigned int code;
        bool (*call)();
        std::vector<std::string> calls;
    };
    // In the refused cases DLK_GetLastError comes right after the refused call and ends the list.
    // The last row injects nothing: performance 3 answers false without calling the SDK.
    const Case cases[] = {
        {"DLK_SetConnectTime",
         DLK_ERR_CONNECT,
         [] { return ApplyNetworkPerformance(0); },
         {"DevlinkSDK DLK_SetConnectTime(3000, 0)", "DevlinkSDK DLK_GetLastError()"}},
        {"DLK_SetNetworkEnvironment",
         DLK_ERR_PARAMETER,
         [] { return ApplyNetworkPerformance(1); },
         {"DevlinkSDK DLK_SetConnectTime(15000, 0)", "DevlinkSDK DLK_SetNetworkEnvironment(0)",
          "DevlinkSDK DLK_GetLastError()"}},
        {"DLK_SetSDKLocalCfg",
         DLK_ERR_NOT_SUPPORTED,
         [] { return SetSDKCheckDeviceConfig(); },
         {"DevlinkSDK DLK_SetSDKLocalCfg(10, {40000, 3, reserved zero})",
          "DevlinkSDK DLK_GetLastError()"}},
        {"", 0, [] { return ApplyNetworkPerformance(3); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        CallRecorder::Clear();
        // Without this the last row would find the previous row's {1, DLK_ERR_NOT_SUPPORTED} where
        // it expects {0, 0}.
        Zezoz::Error::SetLastError(0, 0);
        if (c.code)
            DevlinkTest::InjectError(c.failing, c.code);
        EXPECT_FALSE(c.call());
        // Module 1 goes with an SDK code. The row with code 0 expects {0, 0}, which means the
        // function left the error alone.
        EXPECT_EQ(Zezoz::Error::GetLastError(),
                  (ErrorCode{c.code ? 1 : 0, static_cast<int>(c.code)}));
        EXPECT_EQ(CallRecorder::Texts(), c.calls);
    }
    // An injected error is used up by one call: the first row refused DLK_SetConnectTime, yet the
    // second row got past it. So the same functions succeed here without a reset.
    EXPECT_TRUE(ApplyNetworkPerformance(2));
    EXPECT_TRUE(SetSDKCheckDeviceConfig());
}

// Only a device SDK that does not start stops the start-up; the layer then
// counts as stopped and a later start works.
TEST_F(InitLogicalTest, SdkThatDoesNotStartStopsEverything)
{
    DevlinkTest::InjectError("DLK_Init", DLK_ERR_PARAMETER);
    EXPECT_FALSE(Start());
    // DLK_Init comes first and nothing follows its failure, not even the endpoint gate or a
    // clean-up call.
    EXPECT_EQ(CallRecorder::Texts(), std::vector<std::string>{"DevlinkSDK DLK_Init()"});
    EXPECT_EQ(ManagerSeam::GetLocalFile(), nullptr);

    CallRecorder::Clear();
    // The failed start must not count as a start, so the stop answers false and makes no device
    // calls. The start after it succeeds because the injected error has been used up.
    EXPECT_FALSE(UninitLogical());
    EXPECT_TRUE(CallRecorder::Texts().empty());
    EXPECT_TRUE(Start());
}

TEST_F(InitLogicalTest, OtherFailuresDoNotStopTheStartUp)
{
    // Five steps fail in one start, and the full call list is still expected. DLKU_SetDllLoadPath,
    // for example, is called even though DLKU_Init failed.
    DevlinkTest::InjectError("DLKU_Init", 1);
    DevlinkTest::InjectError("DLK_SetLogToFile", DLK_ERR_PARAMETER);
    EndpointGateTest::InjectError("dal::EndpointGateInit", 0, 1);
    SkyvaneTest::InjectFailure("NetSkyvaneLoadLib");
    AvstageTest::InjectFailure("InitAvstage");
    ASSERT_TRUE(Start());
    EXPECT_EQ(Without(CallRecorder::Texts(), "DevlinkSDK DLK_GetLastError()"),
              StartUpCalls({"DevlinkSDK DLK_SetConnectTime(3000, 0)",
                            "DevlinkSDK DLK_SetNetworkEnvironment(0)"}));
}

TEST_F(InitLogicalTest, LogsTheDatabaseLibraryAndTheFinish)
{
    ASSERT_TRUE(Start());
    std::vector<std::string> lines;
    // Other sources may log during the start-up too. Their events are skipped, and the level and
    // the function are checked on those that remain.
    for (const auto &e : m_capture->Events()) {
        if (e.file != kSource)
            continue;
        EXPECT_EQ(e.level, "INFO") << e.message;
        EXPECT_EQ(e.function, kSignature) << e.message;
        lines.push_back(e.message);
    }
    // The expected values are asked of the linked sqlite3 library at run time, so another library
    // version needs no edit here. The four lines must come in this order with nothing between
    // them.
    const std::vector<std::string> expected = {
        std::string("sqlite3 lib version = ") + sqlite3_libversion(),
        "sqlite3 lib version number = " + std::to_string(sqlite3_libversion_number()),
        "The following information is very important: SQLITE_THREADSAFE = " +
            std::to_string(sqlite3_threadsafe()) +
            ", if the value is not equal to 1, the client will have disastrous consequences!",
        "finish InitLogical",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(InitLogicalTest, LimitsAndClientNameReachTheGroupManager)
{
    // The three limits are all different, so two of them swapped on the way to the settings would
    // be noticed.
    ASSERT_TRUE(InitLogical(0, 10, 20, 5, "Front desk"));
    CLogicalSettings *settings = Zezoz::CSingleton<CLogicalSettings>::Instance();
    EXPECT_EQ(settings->GetMaxGroupCount(), 10u);
    EXPECT_EQ(settings->GetMaxCameraCount(), 20u);
    EXPECT_EQ(settings->GetMaxGroupCameraCount(), 5u);
    for (int unread : {12, 13, 16})
        EXPECT_EQ(settings->GetLimit(unread), 0) << unread;
    EXPECT_EQ(settings->GetClientName(), "Front desk");

    CGroupManager *groups = Zezoz::CSingleton<CGroupManager>::Instance();
    // With a limit of 10, "g0" to "g9" are accepted and "g10" is the eleventh. Each group has a
    // name and a GUID of its own, so a duplicate cannot be the reason for the refusal.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(groups->CreateGroup("g" + std::to_string(i), "guid" + std::to_string(i), -1))
            << i;
    EXPECT_FALSE(groups->CreateGroup("g10", "guid10", -1));
    // The refusal is reported under module 0, whereas a refused SDK call is reported under module
    // 1.
    EXPECT_EQ(Zezoz::Error::GetLastError(), (ErrorCode{0, 200}));
}

TEST_F(InitLogicalTest, DefaultLimitsStay)
{
    // A null client name is allowed and leaves the name at its default.
    ASSERT_TRUE(Start(nullptr));
    CLogicalSettings *settings = Zezoz::CSingleton<CLogicalSettings>::Instance();
    // A fresh settings object beside the singleton supplies the defaults, so their values need not
    // be repeated here.
    CLogicalSettings defaults;
    for (int n : {1, 2, 3, 4, 5, 10, 11})
        EXPECT_EQ(settings->GetLimit(n), defaults.GetLimit(n)) << n;
    EXPECT_EQ(settings->GetClientName(), defaults.GetClientName());
}

TEST_F(InitLogicalTest, StopsInItsOwnOrder)
{
    ASSERT_TRUE(Start());
    // Loaded as the plug-in manager does once the plug-ins are in.
    Zezoz::CSingleton<CGroupManager>::Instance()->Load();
    // One group is created so that the count of 0 after the stop shows the manager was emptied.
    // The recorder is cleared next, to leave the start-up's calls out of the comparison.
    ASSERT_TRUE(Zezoz::CSingleton<CGroupManager>::Instance()->CreateGroup("Gate", "guid", -1));
    CallRecorder::Clear();
    ASSERT_TRUE(UninitLogical());
    // This is not the start-up in reverse: DLK_Init precedes DLKU_Init, yet DLK_Cleanup also
    // precedes DLKU_Fini. The exception callback is set to null before the SDK is cleaned up.
    EXPECT_EQ(CallRecorder::Texts(),
              (std::vector<std::string>{
                  "Avstage UninitAvstage()",
                  "DevlinkSDK DLK_SetExceptionCallBack_V30(0, null, null, null)",
                  "SkyvaneBridge NetSkyvaneUnloadLib()",
                  "EndpointGate dal::EndpointGateUnInit()",
                  "DevlinkSDK DLK_Cleanup()",
                  "DevlinkUtils DLKU_Fini()",
              }));
    EXPECT_EQ(Zezoz::CSingleton<CGroupManager>::Instance()->GetGroupCount(), 0);
    EXPECT_EQ(ManagerSeam::GetLocalFile(), nullptr);
    EXPECT_FALSE(DevlinkTest::IsInitialised());

    // A second stop calls nothing; a new start works.
    CallRecorder::Clear();
    EXPECT_FALSE(UninitLogical());
    EXPECT_TRUE(CallRecorder::Texts().empty());
    EXPECT_TRUE(Start());
    EXPECT_NE(ManagerSeam::GetLocalFile(), nullptr);
}

// The exception handler hears the SDK from the start to the stop.
TEST_F(InitLogicalTest, ExceptionHandlerListensWhileStarted)
{
    // The controller is where the handler's effect is read at the end. It is created before the
    // start, and the fixture's TearDown deletes it.
    ViewBroker::CPublicClientController *controller =
        ViewBroker::CPublicClientController::CreateInstance();
    ASSERT_TRUE(Start());
    DevlinkTest::RaiseException(DLK_EXCEPTION_VOICE, 4, -1);
    // Handle 4 has to be delivered before the stop takes the callback away, or the result would
    // depend on timing.
    DevlinkTest::WaitForCallbacks();
    ASSERT_TRUE(UninitLogical());
    DevlinkTest::RaiseException(DLK_EXCEPTION_VOICE, 5, -1);
    // Waiting here gives a wrongly delivered handle 5 time to arrive, so that the comparison below
    // would catch it.
    DevlinkTest::WaitForCallbacks();
    EXPECT_EQ(controller->GetStoppedVoiceTalks(), (std::vector<std::pair<long, bool>>{{4, true}}));
}

} // namespace
