#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "GeneratedTable.h"
#include "devicesim/DeviceNetwork.h"
#include "zezoz/FileUtil.h"
#include "zezoz/LogCapture.h"

using namespace DeviceSim;

namespace {

Device MakeDevice(const std::string &serial, const std::string &address, bool activated = true)
{
    Device d;
    d.serial = serial;
    d.mac = "02:00:00:00:00:" + serial.substr(serial.size() - 2);
    d.address = address;
    d.port = 8000;
    d.activated = activated;
    d.user = "admin";
    if (activated)
        d.password = "Right#1";
    d.voiceChannels = 1;
    d.channels = {{1, true, "Door"}};
    return d;
}

class DeviceNetworkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(network.SetDevices(
            {MakeDevice("SIM01", "192.0.2.1"), MakeDevice("SIM02", "192.0.2.2", false)}));
    }
    void TearDown() override { network.ResetForTest(); }

    CDeviceNetwork &network = CDeviceNetwork::Instance();
};

} // namespace

TEST_F(DeviceNetworkTest, LoginChecksAddressActivationAndCredentials)
{
    struct Case
    {
        const char *address;
        uint16_t port;
        const char *user;
        const char *password;
        LoginCheck expected;
    };
    const Case cases[] = {
        {"192.0.2.1", 8000, "admin", "Right#1", LoginCheck::Ok},
        {"192.0.2.1", 8000, "admin", "Wrong#1", LoginCheck::WrongPassword},
        {"192.0.2.1", 8000, "admin", "Right#", LoginCheck::WrongPassword},
        {"192.0.2.1", 8000, "root", "Right#1", LoginCheck::WrongPassword},
        {"192.0.2.1", 8001, "admin", "Right#1", LoginCheck::Unreachable},
        {"192.0.2.9", 8000, "admin", "Right#1", LoginCheck::Unreachable},
        {"192.0.2.2", 8000, "admin", "", LoginCheck::NotActivated},
    };
    for (const Case &c : cases) {
        Device d;
        EXPECT_EQ(network.CheckLogin(c.address, c.port, c.user, c.password, &d), c.expected)
            << c.address << " " << c.user << " " << c.password;
        if (c.expected == LoginCheck::Ok) {
            EXPECT_EQ(d.serial, "SIM01");
        }
    }

    ASSERT_TRUE(network.SetOnline("SIM01", false));
    EXPECT_FALSE(network.IsOnline("SIM01"));
    EXPECT_EQ(network.CheckLogin("192.0.2.1", 8000, "admin", "Right#1"), LoginCheck::Unreachable);
    ASSERT_TRUE(network.SetOnline("SIM01", true));
    EXPECT_EQ(network.CheckLogin("192.0.2.1", 8000, "admin", "Right#1"), LoginCheck::Ok);
    EXPECT_FALSE(network.SetOnline("NOPE99", false));
}

TEST_F(DeviceNetworkTest, ClockIsAnOffsetFromTheHostClock)
{
    int64_t offset = 1;
    ASSERT_TRUE(network.GetClockOffset("SIM01", &offset));
    EXPECT_EQ(offset, 0);
    ASSERT_TRUE(network.SetClockOffset("SIM01", -7200));
    ASSERT_TRUE(network.GetClockOffset("SIM01", &offset));
    EXPECT_EQ(offset, -7200);

    const std::time_t before = std::time(nullptr);
    std::time_t deviceTime = 0;
    ASSERT_TRUE(network.GetClock("SIM01", &deviceTime));
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(deviceTime, before - 7200);
    EXPECT_LE(deviceTime, after - 7200);

    ASSERT_TRUE(network.SyncClock("SIM01"));
    ASSERT_TRUE(network.GetClockOffset("SIM01", &offset));
    EXPECT_EQ(offset, 0);
    // Beyond the limit of the file form: refused, unchanged.
    EXPECT_FALSE(network.SetClockOffset("SIM01", kMaxClockOffset + 1));
    ASSERT_TRUE(network.GetClockOffset("SIM01", &offset));
    EXPECT_EQ(offset, 0);
}

TEST_F(DeviceNetworkTest, UpdateKeepsTheTableValid)
{
    // A change that would give two devices one address is refused whole.
    EXPECT_FALSE(network.Update("SIM02", [](Device &d) {
        d.address = "192.0.2.1";
        d.name = "Changed";
    }));
    Device d;
    ASSERT_TRUE(network.FindBySerial("SIM02", &d));
    EXPECT_EQ(d.address, "192.0.2.2");
    EXPECT_TRUE(d.name.empty());

    // Activation, as later discovery will do it.
    EXPECT_TRUE(network.Update("SIM02", [](Device &d) {
        d.activated = true;
        d.password = "New#Pass2";
    }));
    EXPECT_EQ(network.CheckLogin("192.0.2.2", 8000, "admin", "New#Pass2"), LoginCheck::Ok);

    // A table breaking the rules is refused and the old one stays.
    std::string error;
    EXPECT_FALSE(network.SetDevices({MakeDevice("SIM01", "192.0.2.1"), MakeDevice("SIM01", "192.0.2.3")}, &error));
    EXPECT_EQ(error, "serial used twice");
    EXPECT_EQ(network.GetDevices().size(), 2u);
}

TEST_F(DeviceNetworkTest, WrongPasswordsCountAndLockTheDevice)
{
    ASSERT_TRUE(network.Update("SIM01", [](Device &d) {
        d.passwordAttempts = 3;
        d.lockMinutes = 5;
    }));
    // Wrong, wrong: attempts left; the right one resets the count.
    PasswordAttempt a = network.CheckPassword("SIM01", "Wrong#1");
    EXPECT_EQ(a.result, PasswordAttempt::Wrong);
    EXPECT_EQ(a.attemptsLeft, 2);
    EXPECT_EQ(network.CheckPassword("SIM01", "Wrong#1").attemptsLeft, 1);
    EXPECT_EQ(network.CheckPassword("SIM01", "Right#1").result, PasswordAttempt::Ok);
    EXPECT_EQ(network.CheckPassword("SIM01", "Wrong#1").attemptsLeft, 2);
    EXPECT_EQ(network.CheckPassword("SIM01", "Wrong#1").attemptsLeft, 1);
    // The last attempt locks; then even the right password is refused.
    a = network.CheckPassword("SIM01", "Wrong#1");
    EXPECT_EQ(a.result, PasswordAttempt::Locked);
    EXPECT_EQ(a.lockMinutes, 5);
    a = network.CheckPassword("SIM01", "Right#1");
    EXPECT_EQ(a.result, PasswordAttempt::Locked);
    EXPECT_GE(a.lockMinutes, 4);
    EXPECT_LE(a.lockMinutes, 5);
    Device d;
    ASSERT_TRUE(network.FindBySerial("SIM01", &d));
    EXPECT_GT(d.lockedUntilMs, 0);

    // Once the time is over the device opens with a fresh count.
    ASSERT_TRUE(network.Update("SIM01", [](Device &d) { d.lockedUntilMs = 1; }));
    EXPECT_EQ(network.CheckPassword("SIM01", "Wrong#1").attemptsLeft, 2);
    EXPECT_EQ(network.CheckPassword("SIM01", "Right#1").result, PasswordAttempt::Ok);

    EXPECT_EQ(network.CheckPassword("SIM02", "").result, PasswordAttempt::NotActivated);
    EXPECT_EQ(network.CheckPassword("NOPE99", "Right#1").result, PasswordAttempt::NoDevice);
}

TEST_F(DeviceNetworkTest, FindsADeviceByMacInEitherCase)
{
    ASSERT_TRUE(network.Update("SIM02", [](Device &d) { d.mac = "02:AB:CD:00:00:02"; }));
    Device d;
    ASSERT_TRUE(network.FindByMac("02:ab:cd:00:00:02", &d));
    EXPECT_EQ(d.serial, "SIM02");
    ASSERT_TRUE(network.FindByMac("02:00:00:00:00:01", &d));
    EXPECT_EQ(d.serial, "SIM01");
    EXPECT_FALSE(network.FindByMac("02:00:00:00:00:0"));
    EXPECT_FALSE(network.FindByMac(""));
}

TEST_F(DeviceNetworkTest, ConcurrentChangesAndReadsStayConsistent)
{
    std::thread writer([this] {
        for (int i = 0; i < 200; ++i)
            network.SetClockOffset("SIM01", i);
    });
    std::thread flipper([this] {
        for (int i = 0; i < 200; ++i)
            network.SetOnline("SIM02", i % 2 == 0);
    });
    for (int i = 0; i < 200; ++i) {
        for (const Device &d : network.GetDevices())
            ASSERT_TRUE(ValidateDevice(d));
    }
    writer.join();
    flipper.join();
    int64_t offset = 0;
    ASSERT_TRUE(network.GetClockOffset("SIM01", &offset));
    EXPECT_EQ(offset, 199);
    EXPECT_FALSE(network.IsOnline("SIM02"));
}

TEST(DeviceNetworkLoadTest, LoadsTheShippedDefaultFromTheProgramFolder)
{
    CDeviceNetwork &network = CDeviceNetwork::Instance();
    network.ResetForTest();
    Zezoz::FileUtil::SetCurExeDirForTest(TALVIX_PROGRAM_DIR);
    // The first use loads "DeviceSim.ini" of the program folder.
    EXPECT_EQ(network.GetDevices().size(), 5u);
    EXPECT_EQ(network.CheckLogin("192.0.2.11", 8000, "admin", "Simulated#2024"), LoginCheck::Ok);
    network.ResetForTest();
    Zezoz::FileUtil::SetCurExeDirForTest("");
}

namespace {
// A private folder with one file in it, removed at the end.
class TempFolder
{
public:
    TempFolder()
    {
        char name[] = "/tmp/devicesim_test_XXXXXX";
        m_path = mkdtemp(name) ? name : "";
    }
    ~TempFolder()
    {
        unlink(File().c_str());
        rmdir(m_path.c_str());
    }
    std::string Path() const { return m_path + "/"; }
    std::string File() const { return Path() + CDeviceNetwork::kFileName; }
    void Write(const std::string &text) const { std::ofstream(File(), std::ios::binary) << text; }

private:
    std::string m_path;
};
} // namespace

TEST(DeviceNetworkLoadTest, ABadFileKeepsTheTable)
{
    CDeviceNetwork &network = CDeviceNetwork::Instance();
    ASSERT_TRUE(network.SetDevices({MakeDevice("SIM01", "192.0.2.1")}));
    std::string error;
    EXPECT_FALSE(network.LoadFile("/nonexistent/DeviceSim.ini", &error));
    EXPECT_FALSE(error.empty());

    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    folder.Write(std::string(kMaxFileBytes + 1, '#'));
    EXPECT_FALSE(network.LoadFile(folder.File(), &error));
    EXPECT_EQ(error, "file too large");
    EXPECT_EQ(network.GetDevices().size(), 1u);
    network.ResetForTest();
}

TEST(DeviceNetworkLoadTest, ABadDefaultFileIsLoggedWithoutItsValues)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // The password is one byte too long.
    folder.Write("[device]\nserial = S1\nmac = 02:00:00:00:00:01\naddress = 192.0.2.1\nport = 8000\n"
                 "type = encoder\nactivated = yes\nuser = admin\npassword = " +
                 std::string(60, 'Q') + "Leak\n");
    Zezoz::FileUtil::SetCurExeDirForTest(folder.Path());
    auto capture = Zezoz::CCaptureAppender::Attach();
    CDeviceNetwork &network = CDeviceNetwork::Instance();
    network.ResetForTest();
    EXPECT_TRUE(network.GetDevices().empty());
    capture->Detach();
    Zezoz::FileUtil::SetCurExeDirForTest("");

    const std::vector<Zezoz::CCapturedLogEvent> events = capture->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, "WARN");
    EXPECT_NE(events[0].message.find("line 9"), std::string::npos) << events[0].message;
    EXPECT_EQ(events[0].message.find("Leak"), std::string::npos) << events[0].message;
    EXPECT_EQ(events[0].message.find("QQQ"), std::string::npos) << events[0].message;
    network.ResetForTest();
}

// A longer table than the network holds: the first devices come online,
// and the log tells how many were left out.
TEST(DeviceNetworkLoadTest, ALongerDefaultFileKeepsItsFirstDevicesAndLogsTheRest)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    folder.Write(devicesimtest::GeneratedDevices(kMaxDevices + 7));
    Zezoz::FileUtil::SetCurExeDirForTest(folder.Path());
    auto capture = Zezoz::CCaptureAppender::Attach();
    CDeviceNetwork &network = CDeviceNetwork::Instance();
    network.ResetForTest();
    const std::vector<Device> devices = network.GetDevices();
    capture->Detach();
    Zezoz::FileUtil::SetCurExeDirForTest("");

    ASSERT_EQ(devices.size(), kMaxDevices);
    const std::string last = "S" + std::to_string(kMaxDevices - 1);
    EXPECT_EQ(devices.back().serial, last);
    Device device;
    ASSERT_TRUE(network.FindBySerial(last, &device));
    EXPECT_EQ(network.CheckLogin(device.address, 8000, "admin", "Sim#1234"), LoginCheck::Ok);
    EXPECT_TRUE(network.IsOnline(last));
    EXPECT_FALSE(network.FindBySerial("S" + std::to_string(kMaxDevices)));

    const std::vector<Zezoz::CCapturedLogEvent> events = capture->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, "WARN");
    EXPECT_NE(events[0].message.find("first " + std::to_string(kMaxDevices) + " devices"), std::string::npos)
        << events[0].message;
    EXPECT_NE(events[0].message.find("7 more are left out"), std::string::npos) << events[0].message;
    network.ResetForTest();
}

TEST(DeviceNetworkCloudTest, AccountsTokensAndBinding)
{
    CDeviceNetwork &network = CDeviceNetwork::Instance();
    Device bound = MakeDevice("SIMCAM20240101000000011", "192.0.2.1");
    bound.cloud.enabled = true;
    bound.cloud.bound = true;
    bound.cloud.account = "owner";
    Device free = MakeDevice("SIMNVR20240101000000012", "192.0.2.2");
    free.cloud.enabled = true;
    free.cloud.code = "Code12";
    free.cloud.manualMapping = true;
    free.cloud.mappingPort = 18000;
    CloudTable cloud;
    cloud.areas = {{1, "USA", "192.0.2.200"}, {2, "Europe", "192.0.2.201"}};
    cloud.accounts = {{"owner", "Pw#1", 1}, {"other", "Pw#2", 2}};
    std::string error;
    ASSERT_TRUE(network.SetDevices({bound, free}, &error, &cloud)) << error;

    EXPECT_TRUE(network.CheckCloudAccount("owner", "Pw#1", 1));
    EXPECT_TRUE(network.CheckCloudAccount("owner", "Pw#1", 0));
    EXPECT_FALSE(network.CheckCloudAccount("owner", "Pw#1", 2));
    EXPECT_FALSE(network.CheckCloudAccount("owner", "Pw#2", 1));

    const std::string token = network.IssueCloudToken("owner");
    EXPECT_EQ(token.size(), 48u);
    EXPECT_NE(network.IssueCloudToken("owner"), token);
    EXPECT_TRUE(network.IssueCloudToken("nobody").empty());
    std::string account;
    ASSERT_TRUE(network.CloudAccountOfToken(token, &account));
    EXPECT_EQ(account, "owner");
    EXPECT_FALSE(network.CloudAccountOfToken("", &account));
    ASSERT_EQ(network.CloudDevicesOf("owner").size(), 1u);

    // The cloud serial ends with the serial's last digit.
    EXPECT_EQ(CloudSerialOf(free.serial), "000000012");
    EXPECT_EQ(network.BindCloudDevice("000000012", "Code13", "other"), CloudBind::WrongCode);
    EXPECT_EQ(network.BindCloudDevice("000000099", "Code12", "other"), CloudBind::NoDevice);
    network.SetOnline(free.serial, false);
    EXPECT_EQ(network.BindCloudDevice("000000012", "Code12", "other"), CloudBind::Offline);
    network.SetOnline(free.serial, true);
    EXPECT_EQ(network.BindCloudDevice("000000012", "Code12", "other"), CloudBind::Ok);
    EXPECT_EQ(network.BindCloudDevice("000000012", "Code12", "owner"), CloudBind::BoundElsewhere);
    ASSERT_EQ(network.CloudDevicesOf("other").size(), 1u);

    // The router forwards the manual mapping port to the device.
    EXPECT_EQ(network.CheckLogin("192.0.2.2", 18000, "admin", "Right#1"), LoginCheck::Ok);
    EXPECT_EQ(network.CheckLogin("192.0.2.2", 18001, "admin", "Right#1"), LoginCheck::Unreachable);
    network.ResetForTest();
}
