// Reading and switching alarm outputs over scripted device-SDK records: a
// fake device object logged in to a simulated device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AlarmIOConfig.h"
#include "DeviceLogin.h"
#include "FakeDeviceManager.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkTest.h"
#include "viewbroker/InformationMgr.h"

using Talvix::CAlarmOutControllor;
using Talvix::CAlarmOutControlState;

namespace {

// Checks how alarm outputs are listed and switched by replacing a simulated recorder's answers
// with hand-made byte records or injected errors. Table and DeviceConfig build those records,
// DevlinkTest serves them per command and channel, and the code under test reads them through a
// fake device that holds a real login to the simulated SDK. What was asked of the SDK is checked
// from the recorded calls, so the recorder is cleared just before the step of interest. Analog
// outputs are indexed from 0 and IP outputs from 32.
std::vector<unsigned char> Table(const std::vector<std::pair<int, int>> &entries)
{
    // The size is 4 leading bytes plus 64 entries of 20, so entry 1 starts at byte 24 and a list
    // longer than 64 would write past the end. Entries not given stay zero.
    std::vector<unsigned char> table(1284, 0);
    for (size_t k = 0; k < entries.size(); ++k) {
        table[4 + 20 * k] = static_cast<unsigned char>(entries[k].first);
        table[4 + 20 * k + 1] = static_cast<unsigned char>(entries[k].second);
    }
    return table;
}

// Sets just the analog count and the IP flag and leaves the other bytes zero. Each value is cut to
// one byte, so the count must stay below 256.
std::vector<unsigned char> DeviceConfig(int analog, int ipFlag)
{
    std::vector<unsigned char> cfg(180, 0);
    cfg[117] = static_cast<unsigned char>(analog);
    cfg[131] = static_cast<unsigned char>(ipFlag);
    return cfg;
}

class AlarmIOConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DeviceSim::Device &d = m_simulated;
        d = talvix::test::SimDevice("ALARM0001", "02:00:00:00:00:31", "192.0.2.31");
        d.type = DeviceSim::DeviceType::Recorder;
        // Outputs are numbered from 1 but indexed from 0: number 2 is the one switched on, and it
        // is read as index 1.
        for (int i = 1; i <= 3; ++i)
            d.alarmOutputs.push_back({i, i == 2});
        // Here too the second one is on; with IP outputs starting at 32 it has index 33.
        for (int k = 0; k < 64; ++k)
            d.ipAlarmOutputs.push_back({k + 1, 1, k == 1});
        ASSERT_NO_FATAL_FAILURE(talvix::test::UseSimulatedDevices({d}));
        DLK_DEVICEINFO_V40 info;
        const int login = talvix::test::LoginDevice(d, &info);
        // Login ids start at 0, so only a negative one is a failure; the offline device below is
        // given -1 for that reason.
        ASSERT_GE(login, 0);
        m_device = m_manager.MakeDevice("g-alarm", "Recorder", 0, login);
        m_offline = m_manager.MakeDevice("g-out", "Out", 0, -1);
        // Drops the calls made by the login, so a test sees only its own.
        CallRecorder::Clear();
    }
    void TearDown() override { talvix::test::ResetSimulatedDevices(); }

    // The GetDVRConfig calls as "command/channel".
    static std::vector<std::string> ConfigRequests()
    {
        std::vector<std::string> requests;
        for (const CallRecorder::Call &call : CallRecorder::Calls("DevlinkSDK"))
            if (call.operation == "DLK_GetDVRConfig") {
                // Cuts off the first argument, then takes the command up to the next comma and the
                // channel up to the last one. From "0, 1052, 0, x" this leaves "1052, 0, x" and
                // gives "1052/0". It needs at least four arguments, with just one after the
                // channel.
                const std::string args = call.arguments.substr(call.arguments.find(", ") + 2);
                requests.push_back(args.substr(0, args.find(", ")) + "/" +
                                   args.substr(args.find(", ") + 2, args.rfind(", ") - args.find(", ") - 2));
            }
        return requests;
    }

    DeviceSim::Device m_simulated;
    talvix::fakes::FakeDeviceManager m_manager;
    std::shared_ptr<talvix::fakes::FakeDevice> m_device;
    std::shared_ptr<talvix::fakes::FakeDevice> m_offline;
};

TEST_F(AlarmIOConfigTest, ListsOutputsFromTheScriptedRecords)
{
    struct Case
    {
        const char *name;
        std::vector<unsigned char> deviceConfig; // empty: the device's own
        std::vector<unsigned char> table;        // empty: the device's own
        std::string failing;                     // "command channel" injected to fail
        bool result;
        std::vector<int> indexes;
        bool asksTable;
    };
    std::vector<int> all64;
    for (int k = 0; k < 64; ++k)
        all64.push_back(32 + k);
    std::vector<int> analogAnd64 = {0, 1, 2};
    analogAnd64.insert(analogAnd64.end(), all64.begin(), all64.end());
    // A failure ends the listing with false but keeps what was read before it. With three analog
    // outputs and channel 2 failing, 0 and 1 remain and the IP table is not asked for; with
    // channel 33 failing, 0 and 32 remain. A zero entry, by contrast, is a normal end: the fourth
    // entry behind the gap is ignored and the result is true.
    const std::vector<Case> cases = {
        {"nothing", DeviceConfig(0, 0), {}, "", true, {}, false},
        {"gap ends the table", DeviceConfig(0, 1), Table({{1, 1}, {2, 1}, {0, 0}, {4, 1}}), "", true, {32, 33}, true},
        {"all 64", DeviceConfig(0, 1), {}, "", true, all64, true},
        {"device's own", {}, {}, "", true, analogAnd64, true},
        {"third analog fails", DeviceConfig(3, 1), {}, "1026 2", false, {0, 1}, false},
        {"IP table fails", DeviceConfig(2, 1), {}, "1052 0", false, {0, 1}, true},
        {"an IP record fails", DeviceConfig(1, 1), Table({{1, 1}, {2, 1}}), "1026 33", false, {0, 32}, true},
        {"device config fails", {}, {}, "1100 -1", false, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Scripts and injections of the case before go; the login comes back
        // under the same id.
        DevlinkTest::Reset();
        ASSERT_TRUE(DLK_Init());
        DLK_DEVICEINFO_V40 info;
        // The fake device keeps the id it was made with in SetUp, so a new login under another id
        // would leave it without a session.
        ASSERT_EQ(talvix::test::LoginDevice(m_simulated, &info), m_device->GetLoginID());
        if (!c.deviceConfig.empty())
            DevlinkTest::ScriptConfig(DLK_GET_DEVICECFG_V40, -1, c.deviceConfig);
        if (!c.table.empty())
            DevlinkTest::ScriptConfig(DLK_GET_IPALARMOUTCFG, 0, c.table);
        if (!c.failing.empty())
            DevlinkTest::InjectError("DLK_GetDVRConfig " + c.failing, DLK_ERR_CONNECT);
        // Cleared after the login and the scripting, so the requests checked below come from the
        // listing alone.
        CallRecorder::Clear();
        std::vector<AlarmOutConfigParam> out(5); // emptied first
        EXPECT_EQ(CAlarmOutControllor::Instance()->GetDeviceAlarmOut(m_device.get(), out), c.result);
        std::vector<int> indexes;
        for (const AlarmOutConfigParam &p : out)
            indexes.push_back(p.index);
        EXPECT_EQ(indexes, c.indexes);
        const std::vector<std::string> requests = ConfigRequests();
        // The index list cannot tell a table that was not asked for from one that failed, so the
        // request itself is looked for.
        EXPECT_EQ(std::find(requests.begin(), requests.end(), "1052/0") != requests.end(), c.asksTable);
    }
}

TEST_F(AlarmIOConfigTest, RecordsCarryTheTableEntryAndTheWholeConfiguration)
{
    DevlinkTest::ScriptConfig(DLK_GET_DEVICECFG_V40, -1, DeviceConfig(1, 1));
    DevlinkTest::ScriptConfig(DLK_GET_IPALARMOUTCFG, 0, Table({{3, 2}}));
    // Multiples of 7 cut to a byte do not repeat within 256 bytes, so a copy that is shifted or
    // cut short would not compare equal.
    std::vector<unsigned char> config(280);
    for (size_t i = 0; i < config.size(); ++i)
        config[i] = static_cast<unsigned char>(i * 7);
    // Channel 32 is the first IP output, the second record in the list; the analog output keeps
    // the device's own configuration.
    DevlinkTest::ScriptConfig(DLK_GET_ALARMOUTCFG_V30, 32, config);
    std::vector<AlarmOutConfigParam> out;
    ASSERT_TRUE(CAlarmOutControllor::Instance()->GetDeviceAlarmOut(m_device.get(), out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].isIp, 0);
    EXPECT_EQ(out[0].ipAlarmOutNo, 0);
    EXPECT_EQ(out[0].ipDeviceIndex, 0);
    EXPECT_EQ(out[1].index, 32);
    EXPECT_EQ(out[1].isIp, 1);
    EXPECT_EQ(out[1].ipDeviceIndex, 2);
    EXPECT_EQ(out[1].ipAlarmOutNo, 2);
    EXPECT_EQ(std::memcmp(out[1].config, config.data(), 280), 0);

    // A null device leaves the list; one not logged in empties it.
    EXPECT_FALSE(CAlarmOutControllor::Instance()->GetDeviceAlarmOut(nullptr, out));
    EXPECT_EQ(out.size(), 2u);
    EXPECT_FALSE(CAlarmOutControllor::Instance()->GetDeviceAlarmOut(m_offline.get(), out));
    EXPECT_TRUE(out.empty());
}

TEST_F(AlarmIOConfigTest, StatesStayAsReadUntilTheNextAttach)
{
    CAlarmOutControlState *state = CAlarmOutControlState::Instance();
    ASSERT_TRUE(state->AttachDevice(m_device.get()));
    EXPECT_EQ(state->GetAlarmOutState(0), 0);
    EXPECT_NE(state->GetAlarmOutState(1), 0);
    EXPECT_NE(state->GetAlarmOutState(33), 0);
    // The last IP output is 32 + 63 = 95, so 96 is the first index out of range and reads as 0.
    EXPECT_EQ(state->GetAlarmOutState(96), 0);

    CallRecorder::Clear();
    EXPECT_FALSE(state->OpenAlarmOut(-1));
    EXPECT_FALSE(state->OpenAlarmOut(96));
    EXPECT_FALSE(state->CloseAlarmOut(96));
    // Indexes out of range are turned down before the SDK is called at all.
    EXPECT_TRUE(CallRecorder::Calls("DevlinkSDK").empty());

    ASSERT_TRUE(state->OpenAlarmOut(0));
    EXPECT_EQ(state->GetAlarmOutState(0), 0); // as read
    DeviceSim::Device d;
    // Copies the simulated device as it is now, which shows that the switch reached it although
    // the state read earlier still says off.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().FindBySerial("ALARM0001", &d));
    EXPECT_TRUE(d.alarmOutputs[0].on);
    ASSERT_TRUE(state->AttachDevice(m_device.get()));
    EXPECT_NE(state->GetAlarmOutState(0), 0);

    // A refused switch shows the device SDK's text as an event notice.
    ViewBroker::CInformationMgr::ClearShownNotices();
    DevlinkTest::InjectError("DLK_SetAlarmOut", DLK_ERR_VOICE_BUSY);
    EXPECT_FALSE(state->CloseAlarmOut(1));
    std::vector<QString> shown;
    // Other kinds of notice may be recorded as well, so only this kind is compared.
    for (const auto &r : ViewBroker::CInformationMgr::GetRecords())
        if (r.strKind == "ShowInfoAtRightBottomANDAddEvent")
            shown.push_back(r.strText);
    EXPECT_EQ(shown, std::vector<QString>{"The voice channel is in use."});

    // A failed attach zeroes the states and leaves the next switch to fail.
    DevlinkTest::InjectError("DLK_GetAlarmOut_V30", DLK_ERR_CONNECT);
    EXPECT_FALSE(state->AttachDevice(m_device.get()));
    EXPECT_EQ(state->GetAlarmOutState(0), 0);
    EXPECT_FALSE(state->AttachDevice(m_offline.get()));
    // Output 2 is in range and exists on the recorder, so the refusal shows that the device
    // attached earlier is no longer used.
    EXPECT_FALSE(state->OpenAlarmOut(2));
}

} // namespace
