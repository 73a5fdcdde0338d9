/*
 * Checks the call recorder that the simulated libraries share: order, sequence numbers and thread
 * ids of recorded calls, waiting for a call from another thread, and injected failures. The last
 * test drives several libraries through one start and shutdown and compares the full list of
 * recorded texts. The record is process-wide, so tests that read it clear it first.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SimDevice.h"
#include "avstage/Avstage.h"
#include "avstage/AvstageTest.h"
#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkTest.h"
#include "devlink/DevlinkUtils.h"
#include "endpointgate/EndpointGate.h"
#include "endpointgate/EndpointGateTest.h"
#include "skyvane/SkyvaneBridge.h"
#include "skyvane/SkyvaneTest.h"
#include "viewbroker/PublicClientController.h"

TEST(CallRecorderTest, KeepsOrderSequenceAndThread)
{
    CallRecorder::Clear();
    CallRecorder::Record("A", "One", "1, \"x\"");
    std::thread::id otherId;
    std::thread other([&otherId] {
        otherId = std::this_thread::get_id();
        CallRecorder::Record("B", "Two");
    });
    // Joining before the third call fixes the order of all three and makes `otherId` readable
    // here.
    other.join();
    CallRecorder::Record("A", "Three");

    const std::vector<CallRecorder::Call> calls = CallRecorder::Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
    EXPECT_EQ(calls[1].thread, otherId);
    // One counter serves all components and threads, so B's call falls between the two from A
    // without a gap.
    EXPECT_EQ(calls[1].sequence, calls[0].sequence + 1);
    EXPECT_EQ(calls[2].sequence, calls[1].sequence + 1);
    EXPECT_EQ(CallRecorder::Texts(),
              (std::vector<std::string>{"A One(1, \"x\")", "B Two()", "A Three()"}));
    EXPECT_EQ(CallRecorder::Texts("A"), (std::vector<std::string>{"A One(1, \"x\")", "A Three()"}));

    // Clearing empties the record; sequence numbers are never reused.
    const uint64_t last = calls[2].sequence;
    CallRecorder::Clear();
    EXPECT_TRUE(CallRecorder::Calls().empty());
    CallRecorder::Record("A", "Four");
    EXPECT_GT(CallRecorder::Calls().front().sequence, last);
    // A null text is recorded as a bare null and a real one in quotes, so the two stay distinct
    // even for a text that reads "null".
    EXPECT_EQ(CallRecorder::Quote(nullptr), "null");
    EXPECT_EQ(CallRecorder::Quote("."), "\".\"");
}

TEST(CallRecorderTest, ConcurrentRecordsAreAllKept)
{
    CallRecorder::Clear();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                CallRecorder::Record("T", std::to_string(t));
        });
    for (std::thread &t : threads)
        t.join();
    const std::vector<CallRecorder::Call> calls = CallRecorder::Calls();
    // Four threads with 100 calls each give 400. The set below finds duplicate numbers, and the
    // comparison of neighbours shows that calls are stored in the order of their numbers.
    ASSERT_EQ(calls.size(), 400u);
    std::set<uint64_t> sequences;
    for (size_t i = 0; i < calls.size(); ++i) {
        sequences.insert(calls[i].sequence);
        if (i > 0) {
            EXPECT_LT(calls[i - 1].sequence, calls[i].sequence);
        }
    }
    EXPECT_EQ(sequences.size(), 400u);
}

TEST(CallRecorderTest, WaitsForACallFromAnotherThread)
{
    CallRecorder::Clear();
    std::thread later([] {
        CallRecorder::Record("C", "Other");
        CallRecorder::Record("C", "Awaited");
        CallRecorder::Record("C", "Awaited");
    });
    // Works whether the calls come before or during the wait, since calls already recorded count
    // too. "Other" is not counted, so both "Awaited" calls are needed to reach 2.
    EXPECT_TRUE(CallRecorder::WaitFor("C", "Awaited", 2));
    later.join();
    // The thread has ended with two matching calls, so a third cannot come. The short timeout
    // keeps these expected failures from slowing the test.
    EXPECT_FALSE(CallRecorder::WaitFor("C", "Awaited", 3, std::chrono::milliseconds(1)));
    EXPECT_FALSE(CallRecorder::WaitFor("D", "Awaited", 1, std::chrono::milliseconds(1)));
}

// A positive count is used up by that many takes, while -1 lasts until Clear. The name keeps
// injections apart, so using up F leaves G untouched.
TEST(CallRecorderTest, InjectionsCountDownOrLast)
{
    CallRecorder::CInjections injections;
    long code = 0;
    EXPECT_FALSE(injections.Take("F", &code));
    injections.Inject("F", 5, 2);
    injections.Inject("G", 6, -1);
    EXPECT_TRUE(injections.Take("F", &code));
    EXPECT_EQ(code, 5);
    EXPECT_TRUE(injections.Take("F", &code));
    EXPECT_FALSE(injections.Take("F", &code));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(injections.Take("G", &code));
        EXPECT_EQ(code, 6);
    }
    injections.Clear();
    EXPECT_FALSE(injections.Take("G", &code));
}

namespace {
// The device SDK's exception callback as the logic layer uses it for a
// broken voice talk: straight to the UI data controller, on the SDK's thread.
void StopVoiceTalk(unsigned long type, long userId, long, void *)
{
    if (type != DLK_EXCEPTION_VOICE)
        return;
    // The controller exists only between CreateInstance and DeleteInstance, so an exception
    // outside that span is dropped.
    if (ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance())
        controller->StopVoiceTalkByUserID(userId, true);
}
} // namespace

TEST(CallRecorderTest, SeesCallsAcrossComponentsInOrder)
{
    DevlinkTest::Reset();
    EndpointGateTest::Reset();
    SkyvaneTest::Reset();
    AvstageTest::Reset();
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetDevices(
        {talvix::test::SimDevice("SIM01", "02:00:00:00:00:01", "192.0.2.1", "Right#1")}));
    ViewBroker::CPublicClientController::CreateInstance();
    // Cleared after the resets and the controller's creation, because the list below is compared
    // from its very first entry.
    CallRecorder::Clear();

    ASSERT_EQ(DLK_Init(), 1);
    dal::EndpointGateInitParam param;
    // The recorder shows this value as the argument of EndpointGateInit.
    param.language = 1;
    dal::EndpointGateInit(param);
    DLKU_Init();
    DLKU_SetDllLoadPath(9, ".");
    NetSkyvaneLoadLib("/opt/talvix/");
    DLK_SetConnectTime(3000, 0);
    DLK_SetExceptionCallBack_V30(0, nullptr, &StopVoiceTalk, nullptr);
    InitAvstage();
    DevlinkTest::RaiseException(DLK_EXCEPTION_VOICE, 4, -1);
    // The callback runs on the SDK's thread. Without this wait its two entries could land after
    // UninitAvstage, or the callback could be removed before it has run.
    DevlinkTest::WaitForCallbacks();
    UninitAvstage();
    DLK_SetExceptionCallBack_V30(0, nullptr, nullptr, nullptr);
    NetSkyvaneUnloadLib();
    dal::EndpointGateUnInit();
    DLK_Cleanup();
    DLKU_Fini();

    // The whole list is compared, so an extra, missing or swapped call in one of the components
    // fails the test. The exception entry comes before the controller's because the first call
    // leads to the second.
    EXPECT_EQ(CallRecorder::Texts(), (std::vector<std::string>{
                                         "DevlinkSDK DLK_Init()",
                                         "EndpointGate dal::EndpointGateInit(1)",
                                         "DevlinkUtils DLKU_Init()",
                                         "DevlinkUtils DLKU_SetDllLoadPath(9, \".\")",
                                         "SkyvaneBridge NetSkyvaneLoadLib(\"/opt/talvix/\")",
                                         "DevlinkSDK DLK_SetConnectTime(3000, 0)",
                                         "DevlinkSDK DLK_SetExceptionCallBack_V30(0, null, callback, null)",
                                         "Avstage InitAvstage()",
                                         "DevlinkSDK ExceptionCallBack(0x8001, 4, -1)",
                                         "ViewBroker CPublicClientController::StopVoiceTalkByUserID(4, true)",
                                         "Avstage UninitAvstage()",
                                         "DevlinkSDK DLK_SetExceptionCallBack_V30(0, null, null, null)",
                                         "SkyvaneBridge NetSkyvaneUnloadLib()",
                                         "EndpointGate dal::EndpointGateUnInit()",
                                         "DevlinkSDK DLK_Cleanup()",
                                         "DevlinkUtils DLKU_Fini()",
                                     }));
    // The controller was called on the SDK's thread, not this one.
    const std::vector<CallRecorder::Call> controller = CallRecorder::Calls("ViewBroker");
    ASSERT_EQ(controller.size(), 1u);
    EXPECT_NE(controller[0].thread, std::this_thread::get_id());

    // The controller and the device table outlive a test, so both are removed for the tests that
    // follow.
    ViewBroker::CPublicClientController::DeleteInstance();
    DeviceSim::CDeviceNetwork::Instance().ResetForTest();
}
