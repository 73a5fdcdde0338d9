// The device SDK's alarm outputs over the shipped network: the records that
// describe them, the states, the switch and the scripted answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DeviceLogin.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkTest.h"

namespace {

// Every test here logs in to this device; SetUp stops the test if the shipped table has no entry
// with this serial.
constexpr const char *kRecorderSerial = "RUDNV-000000020";

// Gives each test a fresh SDK, a freshly loaded network and one open login to the recorder.
class DevlinkAlarmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DevlinkTest::Reset();
        std::string error;
        ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().LoadFile(DEVICESIM_SHIPPED_TABLE, &error)) << error;
        ASSERT_EQ(DLK_Init(), 1);
        DeviceSim::Device recorder;
        ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().FindBySerial(kRecorderSerial, &recorder));
        DLK_DEVICEINFO_V40 info;
        m_login = talvix::test::LoginDevice(recorder, &info);
        ASSERT_GE(m_login, 0);
        // Cleared after the login, so the first entry in the record is the test's own first call.
        CallRecorder::Clear();
    }
    void TearDown() override
    {
        DevlinkTest::Reset();
        DeviceSim::CDeviceNetwork::Instance().ResetForTest();
    }

    // Reads one configuration record. The buffer starts as 0xEE, so a byte that reads zero was
    // written by the call and not merely left alone. The buffer comes back on failure too, so
    // callers look at ok first.
    std::vector<unsigned char> Config(unsigned int command, int channel, unsigned int size, int *ok,
                                      unsigned int *returned = nullptr)
    {
        std::vector<unsigned char> buffer(size, 0xEE);
        unsigned int length = 0;
        *ok = DLK_GetDVRConfig(m_login, command, channel, buffer.data(), size, &length);
        if (returned != nullptr)
            *returned = length;
        return buffer;
    }

    // Login ids start at 0, so -1 means no login yet.
    int m_login = -1;
};

TEST_F(DevlinkAlarmTest, RecordsDescribeTheRecordersOutputs)
{
    int ok = 0;
    unsigned int length = 0;
    std::vector<unsigned char> cfg = Config(DLK_GET_DEVICECFG_V40, -1, 180, &ok, &length);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(length, 180u);
    EXPECT_EQ(cfg[117], 2);  // two alarmout lines
    EXPECT_NE(cfg[131], 0);  // IP alarm outputs
    std::vector<unsigned char> table = Config(DLK_GET_IPALARMOUTCFG, 0, 1284, &ok, &length);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(length, 1284u);
    // Entries begin at byte 4 and lie 20 bytes apart: for k = 3 the test reads bytes 64 and 65 and
    // wants 5 and 1. The fifth entry must be empty.
    const int expected[][2] = {{1, 1}, {2, 1}, {3, 1}, {5, 1}, {0, 0}};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(table[4 + 20 * k], expected[k][0]) << k;
        EXPECT_EQ(table[4 + 20 * k + 1], expected[k][1]) << k;
    }
    // Output records exist for 0, 1 and 32..35 only.
    for (int channel : {0, 1, 32, 35}) {
        Config(DLK_GET_ALARMOUTCFG_V30, channel, 280, &ok, &length);
        EXPECT_EQ(ok, 1) << channel;
        EXPECT_EQ(length, 280u);
    }
    // These sit on the edges of the two ranges: 2 follows the last alarmout line, 31 and 36 lie on
    // either side of 32..35. The -1 that the device record takes is refused here.
    for (int channel : {2, 31, 36, 96, -1}) {
        Config(DLK_GET_ALARMOUTCFG_V30, channel, 280, &ok);
        EXPECT_EQ(ok, 0) << channel;
        EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_CHANNEL));
    }
    // A short buffer and an unknown command are refused.
    Config(DLK_GET_IPALARMOUTCFG, 0, 1000, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_PARAMETER));
    // The buffer is bigger than the records read above, so its size is not what gets refused.
    Config(4242, 0, 2000, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(DLK_GetLastError(), static_cast<unsigned>(DLK_ERR_PARAMETER));
    EXPECT_EQ(CallRecorder::Texts("DevlinkSDK").front(), "DevlinkSDK DLK_GetDVRConfig(" + std::to_string(m_login) +
                                                             ", 1100, -1, 180)");
}

// Own outputs are indexed from 0 and IP outputs from 32, so port 34 is ipAlarmOutputs[2]. The
// switch is checked twice, through the SDK's state and in the simulated device itself.
TEST_F(DevlinkAlarmTest, SwitchChangesTheStateThatIsRead)
{
    DLK_ALARMOUTSTATUS_V30 state;
    ASSERT_EQ(DLK_GetAlarmOut_V30(m_login, &state), 1);
    const unsigned char before[] = {0, 0};
    EXPECT_EQ(std::memcmp(state.Output, before, 2), 0);
    EXPECT_EQ(state.Output[34], 1); // the third ipalarmout line is on
    EXPECT_EQ(state.Output[33], 0);

    ASSERT_EQ(DLK_SetAlarmOut(m_login, 1, 1), 1);
    ASSERT_EQ(DLK_SetAlarmOut(m_login, 34, 0), 1);
    ASSERT_EQ(DLK_GetAlarmOut_V30(m_login, &state), 1);
    EXPECT_EQ(state.Output[1], 1);
    EXPECT_EQ(state.Output[34], 0);
    DeviceSim::Device recorder;
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().FindBySerial(kRecorderSerial, &recorder));
    EXPECT_TRUE(recorder.alarmOutputs[1].on);
    EXPECT_FALSE(recorder.ipAlarmOutputs[2].on);

    struct Case
    {
        int login, port, value;
        unsigned int code;
    };
    // Each row has one bad argument: a port just past either range, a value other than 0 or 1, or
    // a login id that was not given out.
    const Case refused[] = {
        {m_login, 2, 1, DLK_ERR_CHANNEL},
        {m_login, 36, 1, DLK_ERR_CHANNEL},
        {m_login, 0, 2, DLK_ERR_PARAMETER},
        {m_login + 9, 0, 1, DLK_ERR_INVALID_USER},
    };
    for (const Case &c : refused) {
        EXPECT_EQ(DLK_SetAlarmOut(c.login, c.port, c.value), 0) << c.port;
        EXPECT_EQ(DLK_GetLastError(), c.code) << c.port;
    }
    DevlinkTest::InjectError("DLK_SetAlarmOut", 23);
    EXPECT_EQ(DLK_SetAlarmOut(m_login, 0, 1), 0);
    EXPECT_EQ(DLK_GetLastError(), 23u);
    // Looked up again because recorder holds a copy from before the failed call. Output 0 was off
    // at the start and must still be off.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().FindBySerial(kRecorderSerial, &recorder));
    EXPECT_FALSE(recorder.alarmOutputs[0].on);
}

TEST_F(DevlinkAlarmTest, ScriptedBytesAndKeyedFailures)
{
    // Five scripted bytes cover indexes 0 to 4. Index 117 then reads 0 instead of the device's own
    // 2, which shows that the script replaces the record and is not laid over it.
    std::vector<unsigned char> scripted(5, 7);
    DevlinkTest::ScriptConfig(DLK_GET_DEVICECFG_V40, -1, scripted, 1);
    int ok = 0;
    std::vector<unsigned char> cfg = Config(DLK_GET_DEVICECFG_V40, -1, 180, &ok);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(cfg[4], 7);
    EXPECT_EQ(cfg[5], 0);  // zero-filled past the script
    EXPECT_EQ(cfg[117], 0);
    cfg = Config(DLK_GET_DEVICECFG_V40, -1, 180, &ok); // used up: the device's own again
    EXPECT_EQ(cfg[117], 2);

    // The key can name a command and channel after the function. The read of channel 0 does not
    // match, so it succeeds and leaves the failure waiting for channel 1.
    DevlinkTest::InjectError("DLK_GetDVRConfig 1026 1", 17);
    Config(DLK_GET_ALARMOUTCFG_V30, 0, 280, &ok);
    EXPECT_EQ(ok, 1);
    Config(DLK_GET_ALARMOUTCFG_V30, 1, 280, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(DLK_GetLastError(), 17u);
}

} // namespace
