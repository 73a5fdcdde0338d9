/*
 * Checks starting and stopping the endpoint gate, setting a device's clock and looking up device
 * categories, by their results, the simulated state and the recorded calls. The fixture logs in to
 * one simulated device whose clock is off, and clears the recorder last so that tests compare only
 * their own calls. Failures come from bad login ids, injected errors and a device taken offline.
 * The category test needs no device and so does its own reset.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "DeviceLogin.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkTest.h"
#include "endpointgate/EndpointGate.h"
#include "endpointgate/EndpointGateTest.h"
#include "zezoz/Singleton.h"

namespace {

class EndpointGateTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EndpointGateTest::Reset();
        DeviceSim::Device d = talvix::test::SimDevice("SIM01", "02:00:00:00:00:01", "192.0.2.1", "Right#1");
        // A clock that starts wrong makes both outcomes visible: a successful sync moves the
        // offset to 0, a failed one leaves -600.
        d.clockOffset = -600;
        // A fatal failure inside the helper would only end the helper; the wrapper makes it end
        // SetUp too.
        ASSERT_NO_FATAL_FAILURE(talvix::test::UseSimulatedDevices({d}));
        DLK_DEVICEINFO_V40 device;
        loginId = talvix::test::LoginDevice(d, &device);
        ASSERT_GE(loginId, 0);
        // Comes after the login, whose own calls would otherwise spoil the exact lists the tests
        // compare.
        CallRecorder::Clear();
    }
    void TearDown() override
    {
        DevlinkTest::Reset();
        EndpointGateTest::Reset();
        DeviceSim::CDeviceNetwork::Instance().ResetForTest();
    }

    int64_t Offset()
    {
        int64_t offset = 0;
        EXPECT_TRUE(DeviceSim::CDeviceNetwork::Instance().GetClockOffset("SIM01", &offset));
        // A failed lookup also returns 0, the value of a synced clock, but the EXPECT above has
        // then already failed the test.
        return offset;
    }

    int loginId = -1;
};

} // namespace

TEST_F(EndpointGateTestBase, StartAndStopAreRecorded)
{
    dal::EndpointGateInitParam param;
    param.language = 2;
    EXPECT_TRUE(dal::EndpointGateInit(param));
    EXPECT_TRUE(EndpointGateTest::IsStarted());
    EXPECT_EQ(EndpointGateTest::Language(), 2);
    dal::EndpointGateUnInit();
    EXPECT_FALSE(EndpointGateTest::IsStarted());
    EndpointGateTest::InjectError("dal::EndpointGateInit", 0, 1);
    EXPECT_FALSE(dal::EndpointGateInit(param));
    EXPECT_FALSE(EndpointGateTest::IsStarted());
    // The refused start is recorded like the others, so the list ends with a second Init although
    // the gate is not running.
    EXPECT_EQ(CallRecorder::Texts(), (std::vector<std::string>{
                                         "EndpointGate dal::EndpointGateInit(2)",
                                         "EndpointGate dal::EndpointGateUnInit()",
                                         "EndpointGate dal::EndpointGateInit(2)",
                                     }));
}

TEST_F(EndpointGateTestBase, SyncTimeSetsTheDeviceClock)
{
    dal::DeviceSyncTime result;
    dal::DeviceSyncTime::RequestSyncTime(result, loginId);
    EXPECT_EQ(result.module, 0);
    EXPECT_EQ(result.code, 0);
    // The fixture's -600 is gone, so the call really reached the simulated device.
    EXPECT_EQ(Offset(), 0);
    EXPECT_EQ(CallRecorder::Texts(),
              std::vector<std::string>{"EndpointGate dal::DeviceSyncTime::RequestSyncTime(" +
                                       std::to_string(loginId) + ")"});
}

TEST_F(EndpointGateTestBase, SyncTimeFailuresLeaveTheClock)
{
    struct Case
    {
        const char *what;
        int loginId;
        int module;
        int code;
    };
    // An id that was never handed out and the negative "no login" id must give the same error.
    const Case unknown{"unknown login", 1234, 1, DLK_ERR_INVALID_USER};
    const Case none{"no login", -1, 1, DLK_ERR_INVALID_USER};
    for (const Case &c : {unknown, none}) {
        dal::DeviceSyncTime result;
        dal::DeviceSyncTime::RequestSyncTime(result, c.loginId);
        EXPECT_EQ(result.module, c.module) << c.what;
        EXPECT_EQ(result.code, c.code) << c.what;
    }

    // Injected twice, then the real answer again.
    EndpointGateTest::InjectError("dal::DeviceSyncTime::RequestSyncTime", 7, 31, 2);
    // Both runs use up the injected count of 2, so the offline call further down gets its error
    // from the simulation.
    for (int i = 0; i < 2; ++i) {
        dal::DeviceSyncTime result;
        dal::DeviceSyncTime::RequestSyncTime(result, loginId);
        EXPECT_EQ(result.module, 7);
        EXPECT_EQ(result.code, 31);
    }
    // One check covers the four failed calls so far, since a single sync that got through would
    // have left 0.
    EXPECT_EQ(Offset(), -600);

    // The login id is still the valid one; only the device is unreachable, hence a connect error
    // and not an invalid user.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetOnline("SIM01", false));
    dal::DeviceSyncTime lost;
    dal::DeviceSyncTime::RequestSyncTime(lost, loginId);
    EXPECT_EQ(lost.module, 1);
    EXPECT_EQ(lost.code, DLK_ERR_CONNECT);
    EXPECT_EQ(Offset(), -600);
}

TEST(EndpointGateDeviceAbilityTest, CategoryIsZeroUnlessATestGivesAnother)
{
    EndpointGateTest::Reset();
    CallRecorder::Clear();
    const dal::CDeviceAbilityMgr *mgr = Zezoz::CSingleton<dal::CDeviceAbilityMgr>::Instance();
    ASSERT_EQ(mgr, Zezoz::CSingleton<dal::CDeviceAbilityMgr>::Instance());
    for (unsigned int type : {0u, 31u, 36u, 96u, 0xffffffffu})
        EXPECT_EQ(mgr->BrispDeviceTypeToDeviceCategory(type), 0) << type;

    // The override holds for type 36 alone. It is seen through the pointer fetched earlier, and
    // type 31 still gives 0.
    EndpointGateTest::SetDeviceCategory(36, 7);
    EXPECT_EQ(mgr->BrispDeviceTypeToDeviceCategory(36), 7);
    EXPECT_EQ(mgr->BrispDeviceTypeToDeviceCategory(31), 0);
    EXPECT_EQ(CallRecorder::Texts("EndpointGate").back(),
              "EndpointGate dal::CDeviceAbilityMgr::BrispDeviceTypeToDeviceCategory(31)");

    EndpointGateTest::Reset();
    EXPECT_EQ(mgr->BrispDeviceTypeToDeviceCategory(36), 0);
}
