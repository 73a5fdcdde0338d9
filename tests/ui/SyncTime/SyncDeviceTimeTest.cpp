// Setting a device's clock through the device access layer: -1 is refused
// without asking, success sets the clock, and every refusal of the access
// layer becomes the calling thread's last error as it was given.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "DeviceLogin.h"
#include "SyncDeviceTime.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkTest.h"
#include "endpointgate/EndpointGate.h"
#include "endpointgate/EndpointGateTest.h"
#include "zezoz/Error.h"

namespace Zezoz {
// GoogleTest finds this operator by argument-dependent lookup, so it has to stand in the namespace
// of ErrorCode; without it a failed comparison would print raw bytes.
std::ostream &operator<<(std::ostream &os, const ErrorCode &e)
{
    return os << "(" << e.module << ", " << e.code << ")";
}
} // namespace Zezoz

using Zezoz::ErrorCode;

namespace {

const char kSerial[] = "CLOCK0001";

class SyncDeviceTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EndpointGateTest::Reset();
        DeviceSim::Device d = talvix::test::SimDevice(kSerial, "02:00:00:00:00:02", "192.0.2.60");
        // Not zero, so that a clock that was set (offset 0) can be told from one left alone (-95).
        d.clockOffset = -95;
        // A fatal failure inside a helper only returns from that helper; the macro makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(talvix::test::UseSimulatedDevices({d}));
        DLK_DEVICEINFO_V40 info = {};
        m_login = talvix::test::LoginDevice(d, &info);
        ASSERT_GE(m_login, 0);
        // Comes after the login, so the recorded calls the tests compare are only those made by
        // the test body.
        CallRecorder::Clear();
        Zezoz::Error::SetLastError(0, 77); // left by an earlier failure
    }

    void TearDown() override
    {
        EndpointGateTest::Reset();
        talvix::test::ResetSimulatedDevices();
    }

    static int64_t Offset()
    {
        int64_t offset = 0;
        DeviceSim::CDeviceNetwork::Instance().GetClockOffset(kSerial, &offset);
        return offset;
    }

    int m_login = -1;
};

TEST_F(SyncDeviceTimeTest, NoLoginIsRefusedWithoutAsking)
{
    EXPECT_FALSE(Talvix::SyncDeviceTime(-1));
    // Still the value SetUp left: this refusal must not write a last error of its own.
    EXPECT_EQ(Zezoz::Error::GetLastError(), (ErrorCode{0, 77}));
    EXPECT_TRUE(CallRecorder::Calls("EndpointGate").empty());
    EXPECT_EQ(Offset(), -95);
}

TEST_F(SyncDeviceTimeTest, DeviceTakesTheTime)
{
    EXPECT_TRUE(Talvix::SyncDeviceTime(m_login));
    EXPECT_EQ(Offset(), 0);
    // The whole list is compared, so a second request or another login number fails too.
    EXPECT_EQ(CallRecorder::Texts("EndpointGate"),
              std::vector<std::string>{"EndpointGate dal::DeviceSyncTime::RequestSyncTime(" +
                                       std::to_string(m_login) + ")"});
}

TEST_F(SyncDeviceTimeTest, RefusalBecomesTheLastError)
{
    struct Case
    {
        const char *name;
        int module, code; // injected; 0, 0: a real refusal of the stand-in
        bool offline;
        // Added to m_login: 50 gives a number the login did not return, 0 keeps the real one.
        int loginDelta;
        ErrorCode expected;
    };
    const Case cases[] = {
        {"unknown login", 0, 0, false, 50, {dal::kModuleDevlinkSDK, DLK_ERR_INVALID_USER}},
        {"device offline", 0, 0, true, 0, {dal::kModuleDevlinkSDK, DLK_ERR_CONNECT}},
        {"access layer's own code", dal::kModuleEndpointGate, 23, false, 0, {0, 23}},
        {"device SDK code", dal::kModuleDevlinkSDK, 17, false, 0, {1, 17}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects 77, so a call that fails without setting the error is caught, as is one
        // that leaves the previous row's code.
        Zezoz::Error::SetLastError(0, 77);
        if (c.code != 0)
            EndpointGateTest::InjectError("dal::DeviceSyncTime::RequestSyncTime", c.module, c.code);
        // Set on every row, because the offline row would otherwise leave the device unreachable
        // for the rows after it.
        DeviceSim::CDeviceNetwork::Instance().SetOnline(kSerial, !c.offline);
        EXPECT_FALSE(Talvix::SyncDeviceTime(m_login + c.loginDelta));
        EXPECT_EQ(Zezoz::Error::GetLastError(), c.expected);
        // Holds across all rows since none of them may move the clock.
        EXPECT_EQ(Offset(), -95);
    }
}

} // namespace
