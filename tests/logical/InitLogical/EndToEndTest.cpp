// The logic layer started against the shipped simulated device network in
// the program folder: a device-SDK login to one of its devices, the device
// added to a voice broadcast that carries captured audio to it, its clock
// set, and everything taken down again.
#include <mutex>
#include <string>
#include <vector>

#include "BroadcastCtrl.h"
#include "DeviceLogin.h"
#include "InitLogical.h"
#include "LogicFixture.h"
#include "SyncDeviceTime.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkTest.h"
#include "zezoz/Singleton.h"

using namespace talvix;
using namespace talvix::test;

namespace {

class StateRecorder : public CBroadcastObserver
{
public:
    void UpdateBroadcastState(const BroadcastStateParam &param) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_states.push_back(param);
    }
    std::vector<BroadcastStateParam> States()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_states;
    }

private:
    std::mutex m_mutex;
    std::vector<BroadcastStateParam> m_states;
};

std::vector<int> StateCodes(const std::vector<BroadcastStateParam> &states)
{
    std::vector<int> codes;
    for (const auto &s : states)
        codes.push_back(s.state);
    return codes;
}

typedef LogicTest EndToEndTest;

TEST_F(EndToEndTest, LoggedInDeviceJoinsTheBroadcast)
{
    const unsigned int keep = static_cast<unsigned int>(-1);
    ASSERT_TRUE(InitLogical(0, keep, keep, keep, ""));

    // One of the shipped devices, found where the program folder's table
    // puts it; its clock runs behind the host's.
    DeviceSim::Device device;
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().FindByAddress("192.0.2.12", 8000, &device));
    ASSERT_NE(device.clockOffset, 0);

    DLK_DEVICEINFO_V40 info = {};
    const int userId = LoginDevice(device, &info);
    ASSERT_GE(userId, 0) << DLK_GetLastError();
    EXPECT_EQ(std::string(info.sSerialNumber), device.serial);
    ASSERT_GE(info.byAudioChanNum, 1);

    CBroadcastCtrl *broadcast = Zezoz::CSingleton<CBroadcastCtrl>::Instance();
    StateRecorder observer;
    broadcast->AddObserver(&observer);
    ASSERT_TRUE(broadcast->StartBroadcast());
    ASSERT_TRUE(broadcast->AddDevice(userId, 1));
    Settle();
    ASSERT_EQ(StateCodes(observer.States()), (std::vector<int>{1, 3}));
    const BroadcastStateParam added = observer.States()[1];
    EXPECT_EQ(added.loginId, userId);
    EXPECT_EQ(added.channel, 1);

    // The microphone's audio reaches the device under its handle.
    const auto members = DevlinkTest::Broadcast();
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].handle, added.handle);
    EXPECT_EQ(members[0].serial, device.serial);
    EXPECT_EQ(DevlinkTest::SendCapturedAudio(std::vector<unsigned char>(320, 0x55)), 1);
    EXPECT_EQ(DevlinkTest::Broadcast()[0].bytesSent, 320u);

    EXPECT_TRUE(Talvix::SyncDeviceTime(userId));
    int64_t offset = -1;
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().GetClockOffset(device.serial, &offset));
    EXPECT_EQ(offset, 0);

    ASSERT_TRUE(broadcast->DelDevice(added.handle));
    Settle();
    broadcast->StopBroadcast();
    Settle();
    EXPECT_EQ(StateCodes(observer.States()), (std::vector<int>{1, 3, 5, 2}));
    EXPECT_TRUE(DevlinkTest::Broadcast().empty());
    broadcast->RemoveObserverSync(&observer);

    EXPECT_TRUE(UninitLogical());
    EXPECT_TRUE(DevlinkTest::LoginIds().empty());
}

} // namespace
