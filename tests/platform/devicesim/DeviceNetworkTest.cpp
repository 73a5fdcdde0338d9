/*
 * Drives the process-wide simulated device network through its public calls: logins, clocks,
 * password locks, lookups, table loading, the saved per-user state and cloud binding. The tests
 * work on the one object that Instance() returns, so they end by resetting it, and those that
 * redirect the program folder, the environment or the hash cost put that back too. After a reset
 * the next use loads the default table, which is why the folder, HOME and log capture have to be
 * in place before that first call. The state tests repeat this as a restart: change a device,
 * reset, load again, then compare what came back with what was shipped.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "GeneratedTable.h"
#include "devicesim/DeviceNetwork.h"
#include "zezoz/FileUtil.h"
#include "zezoz/LogCapture.h"

using namespace DeviceSim;

namespace {

// Builds a device that passes the table rules. The last two characters of the serial become the
// last MAC byte, so "SIM01" gives 02:00:00:00:00:01. Serials in one table therefore need different
// hex endings, and a serial shorter than two characters makes substr throw.
Device MakeDevice(const std::string &serial, const std::string &address, bool activated = true)
{
    Device d;
    d.serial = serial;
    d.mac = "02:00:00:00:00:" + serial.substr(serial.size() - 2);
    d.address = address;
    d.port = 8000;
    d.activated = activated;
    d.user = "admin";
    // The rules refuse an inactive device that has a password and an active one without, so the
    // password follows the flag.
    if (activated)
        d.password = "Right#1";
    d.voiceChannels = 1;
    d.channels = {{1, true, "Door"}};
    return d;
}

// HOME is a fresh folder of the test's own and XDG_CONFIG_HOME is unset
// while it lives: the program's network keeps its state there.
class PrivateHome
{
public:
    // Saves both variables before changing either, so the destructor can put back exactly what was
    // there.
    PrivateHome()
    {
        // mkdtemp writes the real name over the six X characters, so it needs a writable buffer of
        // the string's own. On failure the path becomes empty.
        std::string name = (std::filesystem::temp_directory_path() / "devicesim_home_XXXXXX").string();
        m_path = mkdtemp(&name[0]) ? name : "";
        Keep("HOME", m_home, m_hadHome);
        Keep("XDG_CONFIG_HOME", m_config, m_hadConfig);
        setenv("HOME", m_path.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    // Puts the environment back before the folder goes, so HOME does not name a deleted folder.
    // The error_code form of remove_all reports a failure without throwing, which a destructor
    // must not do, and an empty path is skipped.
    ~PrivateHome()
    {
        Restore("HOME", m_home, m_hadHome);
        Restore("XDG_CONFIG_HOME", m_config, m_hadConfig);
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    const std::string &Path() const { return m_path; }
    // Holds while XDG_CONFIG_HOME is unset, when the state goes below HOME in ".config". A test
    // that sets the variable has to build its own path.
    std::string StateFile() const
    {
        return m_path + "/.config/TalvixPCNVR/" + CDeviceNetwork::kStateFileName;
    }

private:
    // Copies the value, because the pointer from getenv may stop being valid at the next setenv.
    // The flag keeps an unset variable apart from one set to an empty string.
    static void Keep(const char *name, std::string &value, bool &had)
    {
        const char *v = getenv(name);
        had = v != nullptr;
        value = v ? v : "";
    }
    // A variable that was not there before is removed again instead of being left behind as an
    // empty one.
    static void Restore(const char *name, const std::string &value, bool had)
    {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
    std::string m_path, m_home, m_config;
    bool m_hadHome = false, m_hadConfig = false;
};

// A file that cannot be opened reads as an empty string. A test that looks for the absence of some
// text should first make sure that the bytes are not empty.
std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Two known devices for each test: SIM01 is active with the password "Right#1", SIM02 is not
// activated. Both are given in memory, so neither the program folder nor HOME plays a part.
class DeviceNetworkTest : public ::testing::Test
{
protected:
    // A failed assertion here keeps the test body from running against a table that was not set.
    void SetUp() override
    {
        ASSERT_TRUE(network.SetDevices(
            {MakeDevice("SIM01", "192.0.2.1"), MakeDevice("SIM02", "192.0.2.2", false)}));
    }
    // The network outlives the fixture, so without the reset locks, offsets and changed devices
    // would reach the next test.
    void TearDown() override { network.ResetForTest(); }

    CDeviceNetwork &network = CDeviceNetwork::Instance();
};

} // namespace

// Runs a table of logins that differ from the good one in one respect each, then repeats the good
// one with the device offline and online again.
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
    // The address and port must match before the credentials count. "Right#" catches a comparison
    // that accepts a prefix, and a wrong user gives the same answer as a wrong password. The
    // inactive device answers NotActivated rather than judging the empty password.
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
        // The device is looked at only after a successful login; the test expects nothing of the
        // output in the other cases.
        if (c.expected == LoginCheck::Ok) {
            EXPECT_EQ(d.serial, "SIM01");
        }
    }

    // Offline has to look like a wrong address to the caller, even with the right credentials. An
    // unknown serial is reported by a false return.
    ASSERT_TRUE(network.SetOnline("SIM01", false));
    EXPECT_FALSE(network.IsOnline("SIM01"));
    EXPECT_EQ(network.CheckLogin("192.0.2.1", 8000, "admin", "Right#1"), LoginCheck::Unreachable);
    ASSERT_TRUE(network.SetOnline("SIM01", true));
    EXPECT_EQ(network.CheckLogin("192.0.2.1", 8000, "admin", "Right#1"), LoginCheck::Ok);
    EXPECT_FALSE(network.SetOnline("NOPE99", false));
}

TEST_F(DeviceNetworkTest, ClockIsAnOffsetFromTheHostClock)
{
    // Starts at 1 so that the 0 expected below can only come from the call.
    int64_t offset = 1;
    ASSERT_TRUE(network.GetClockOffset("SIM01", &offset));
    EXPECT_EQ(offset, 0);
    ASSERT_TRUE(network.SetClockOffset("SIM01", -7200));
    ASSERT_TRUE(network.GetClockOffset("SIM01", &offset));
    EXPECT_EQ(offset, -7200);

    // The host clock is read before and after the device's, since a second may pass in between.
    // With readings of 10000 and 10001 the device time must lie from 2800 to 2801.
    const std::time_t before = std::time(nullptr);
    std::time_t deviceTime = 0;
    ASSERT_TRUE(network.GetClock("SIM01", &deviceTime));
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(deviceTime, before - 7200);
    EXPECT_LE(deviceTime, after - 7200);

    // Synchronising removes the two hours set above, which leaves the offset at 0 again.
    ASSERT_TRUE(network.SyncClock("SIM01"));
    ASSERT_TRUE(network.GetClockOffset("SIM01", &offset));
    EXPECT_EQ(offset, 0);
    // Beyond the limit of the file form: refused, unchanged.
    EXPECT_FALSE(network.SetClockOffset("SIM01", kMaxClockOffset + 1));
    // The offset still being 0 shows that the refused value was not cut down to the limit and
    // stored.
    ASSERT_TRUE(network.GetClockOffset("SIM01", &offset));
    EXPECT_EQ(offset, 0);
}

TEST_F(DeviceNetworkTest, UpdateKeepsTheTableValid)
{
    // A change that would give two devices one address is refused whole.
    EXPECT_FALSE(network.Update("SIM02", [](Device &d) {
        // Both devices use port 8000, so taking over this address makes the pair of address and
        // port clash. The name set in the same callback must be lost with it.
        d.address = "192.0.2.1";
        d.name = "Changed";
    }));
    Device d;
    ASSERT_TRUE(network.FindBySerial("SIM02", &d));
    EXPECT_EQ(d.address, "192.0.2.2");
    EXPECT_TRUE(d.name.empty());

    // Activation, as later discovery will do it.
    EXPECT_TRUE(network.Update("SIM02", [](Device &d) {
        // The flag and the password have to change within one Update, because the table rules
        // refuse either without the other.
        d.activated = true;
        d.password = "New#Pass2";
    }));
    EXPECT_EQ(network.CheckLogin("192.0.2.2", 8000, "admin", "New#Pass2"), LoginCheck::Ok);

    // A table breaking the rules is refused and the old one stays.
    std::string error;
    // MakeDevice gives both entries the same MAC as well, as it comes from the serial. The message
    // expected below is the one for the serial, so that rule has to be reported first.
    EXPECT_FALSE(network.SetDevices({MakeDevice("SIM01", "192.0.2.1"), MakeDevice("SIM01", "192.0.2.3")}, &error));
    EXPECT_EQ(error, "serial used twice");
    // Still two devices, so the refused table has replaced nothing.
    EXPECT_EQ(network.GetDevices().size(), 2u);
}

// Follows the count through a reset, a lock and the end of the lock. With 3 attempts, wrong
// answers leave 2, then 1, and the third one locks; a right answer before that starts the count
// again at 3.
TEST_F(DeviceNetworkTest, WrongPasswordsCountAndLockTheDevice)
{
    ASSERT_TRUE(network.Update("SIM01", [](Device &d) {
        // Set explicitly, so that the numbers below do not hang on the defaults.
        d.passwordAttempts = 3;
        d.lockMinutes = 5;
    }));
    // Wrong, wrong: attempts left; the right one resets the count.
    PasswordAttempt a = network.CheckPassword("SIM01", "Wrong#1");
    EXPECT_EQ(a.result, PasswordAttempt::Wrong);
    EXPECT_EQ(a.attemptsLeft, 2);
    EXPECT_EQ(network.CheckPassword("SIM01", "Wrong#1").attemptsLeft, 1);
    EXPECT_EQ(network.CheckPassword("SIM01", "Right#1").result, PasswordAttempt::Ok);
    // Had the right password not cleared the count, this would be the third wrong one and would
    // lock already.
    EXPECT_EQ(network.CheckPassword("SIM01", "Wrong#1").attemptsLeft, 2);
    EXPECT_EQ(network.CheckPassword("SIM01", "Wrong#1").attemptsLeft, 1);
    // The last attempt locks; then even the right password is refused.
    a = network.CheckPassword("SIM01", "Wrong#1");
    EXPECT_EQ(a.result, PasswordAttempt::Locked);
    EXPECT_EQ(a.lockMinutes, 5);
    a = network.CheckPassword("SIM01", "Right#1");
    EXPECT_EQ(a.result, PasswordAttempt::Locked);
    // Some of the five minutes may have passed by now, so a remainder of 4 is accepted beside the
    // full 5.
    EXPECT_GE(a.lockMinutes, 4);
    EXPECT_LE(a.lockMinutes, 5);
    Device d;
    ASSERT_TRUE(network.FindBySerial("SIM01", &d));
    // The lock is kept in the device as a point in time, which lets the test end it below without
    // waiting.
    EXPECT_GT(d.lockedUntilMs, 0);

    // Once the time is over the device opens with a fresh count.
    ASSERT_TRUE(network.Update("SIM01", [](Device &d) { d.lockedUntilMs = 1; }));
    // Two left after one wrong password means the count is back at the full three; a count kept
    // from before the lock would have locked at once.
    EXPECT_EQ(network.CheckPassword("SIM01", "Wrong#1").attemptsLeft, 2);
    EXPECT_EQ(network.CheckPassword("SIM01", "Right#1").result, PasswordAttempt::Ok);

    // A device without activation and an unknown serial have results of their own, so that neither
    // is taken for a wrong password.
    EXPECT_EQ(network.CheckPassword("SIM02", "").result, PasswordAttempt::NotActivated);
    EXPECT_EQ(network.CheckPassword("NOPE99", "Right#1").result, PasswordAttempt::NoDevice);
}

// Stores upper-case letters and looks them up in lower case.
TEST_F(DeviceNetworkTest, FindsADeviceByMacInEitherCase)
{
    ASSERT_TRUE(network.Update("SIM02", [](Device &d) { d.mac = "02:AB:CD:00:00:02"; }));
    Device d;
    ASSERT_TRUE(network.FindByMac("02:ab:cd:00:00:02", &d));
    EXPECT_EQ(d.serial, "SIM02");
    ASSERT_TRUE(network.FindByMac("02:00:00:00:00:01", &d));
    EXPECT_EQ(d.serial, "SIM01");
    // One digit short of SIM01's address, so a match on the beginning alone would wrongly find
    // that device. The empty string must not match either. The output argument is left out in both
    // calls.
    EXPECT_FALSE(network.FindByMac("02:00:00:00:00:0"));
    EXPECT_FALSE(network.FindByMac(""));
}

// Two threads change different devices while this one takes copies of the table. Each copied
// device has to pass the rules on its own, which a half-written one might not.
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
    // Both threads are joined before the final values are read, so no change is still under way.
    writer.join();
    flipper.join();
    int64_t offset = 0;
    ASSERT_TRUE(network.GetClockOffset("SIM01", &offset));
    // The last turn of both loops has i = 199: the offset ends at 199, and as 199 is odd the last
    // SetOnline switched SIM02 off.
    EXPECT_EQ(offset, 199);
    EXPECT_FALSE(network.IsOnline("SIM02"));
}

TEST(DeviceNetworkLoadTest, LoadsTheShippedDefaultFromTheProgramFolder)
{
    // Without a private HOME the saved state of the user running the tests would be laid over the
    // shipped table and could change the login below.
    PrivateHome home;
    CDeviceNetwork &network = CDeviceNetwork::Instance();
    // Drops whatever an earlier test left in memory, so that the next use loads from the folder
    // named here.
    network.ResetForTest();
    Zezoz::FileUtil::SetCurExeDirForTest(TALVIX_PROGRAM_DIR);
    // The first use loads "DeviceSim.ini" of the program folder.
    EXPECT_EQ(network.GetDevices().size(), 5u);
    EXPECT_EQ(network.CheckLogin("192.0.2.11", 8000, "admin", "Simulated#2024"), LoginCheck::Ok);
    // The reset comes along with clearing the folder, so later tests neither see these devices nor
    // load from this place.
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
        std::string name = (std::filesystem::temp_directory_path() / "devicesim_test_XXXXXX").string();
        m_path = mkdtemp(&name[0]) ? name : "";
    }
    // Removes just the one table file, and rmdir succeeds only on an empty folder. A test that
    // puts other files here has to remove them itself.
    ~TempFolder()
    {
        unlink(File().c_str());
        rmdir(m_path.c_str());
    }
    // Ends in a slash, so that a file name can be appended directly.
    std::string Path() const { return m_path + "/"; }
    std::string File() const { return Path() + CDeviceNetwork::kFileName; }
    // Replaces the earlier content. The temporary stream closes at the end of the statement, so
    // the text is in the file before a caller loads it.
    void Write(const std::string &text) const { std::ofstream(File(), std::ios::binary) << text; }

private:
    std::string m_path;
};
} // namespace

// Tries a missing file and one that is too large. Either must give an error and leave the one
// device set here in place.
TEST(DeviceNetworkLoadTest, ABadFileKeepsTheTable)
{
    CDeviceNetwork &network = CDeviceNetwork::Instance();
    ASSERT_TRUE(network.SetDevices({MakeDevice("SIM01", "192.0.2.1")}));
    std::string error;
    EXPECT_FALSE(network.LoadFile("/nonexistent/DeviceSim.ini", &error));
    EXPECT_FALSE(error.empty());

    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // Nothing but one long comment by its content, one byte over the limit; the expected message
    // shows that the size is judged before the text.
    folder.Write(std::string(kMaxFileBytes + 1, '#'));
    EXPECT_FALSE(network.LoadFile(folder.File(), &error));
    EXPECT_EQ(error, "file too large");
    EXPECT_EQ(network.GetDevices().size(), 1u);
    network.ResetForTest();
}

TEST(DeviceNetworkLoadTest, ABadDefaultFileIsLoggedWithoutItsValues)
{
    // Keeps a real user's state out of the load, which could add a log event of its own to the
    // single one expected.
    PrivateHome home;
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // The password is one byte too long.
    folder.Write("[device]\nserial = S1\nmac = 02:00:00:00:00:01\naddress = 192.0.2.1\nport = 8000\n"
                 "type = encoder\nactivated = yes\nuser = admin\npassword = " +
                 std::string(60, 'Q') + "Leak\n");
    // The folder, the capture and the reset must all come before GetDevices, as that call does the
    // loading and writes the warning.
    Zezoz::FileUtil::SetCurExeDirForTest(folder.Path());
    auto capture = Zezoz::CCaptureAppender::Attach();
    CDeviceNetwork &network = CDeviceNetwork::Instance();
    network.ResetForTest();
    // A default file with one bad line gives no devices at all, not the part that could be read.
    EXPECT_TRUE(network.GetDevices().empty());
    capture->Detach();
    Zezoz::FileUtil::SetCurExeDirForTest("");

    const std::vector<Zezoz::CCapturedLogEvent> events = capture->Events();
    // One event exactly: the failure is neither passed over nor logged twice.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, "WARN");
    // The password is on the ninth line, counting "[device]" as the first. The 60 letters and
    // "Leak" make 64 bytes, and the two searches below look for the beginning and the end of that
    // value.
    EXPECT_NE(events[0].message.find("line 9"), std::string::npos) << events[0].message;
    EXPECT_EQ(events[0].message.find("Leak"), std::string::npos) << events[0].message;
    EXPECT_EQ(events[0].message.find("QQQ"), std::string::npos) << events[0].message;
    network.ResetForTest();
}

// A longer table than the network holds: the first devices come online,
// and the log tells how many were left out.
TEST(DeviceNetworkLoadTest, ALongerDefaultFileKeepsItsFirstDevicesAndLogsTheRest)
{
    PrivateHome home;
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // Seven over the limit, a number the log message is expected to repeat.
    folder.Write(devicesimtest::GeneratedDevices(kMaxDevices + 7));
    Zezoz::FileUtil::SetCurExeDirForTest(folder.Path());
    auto capture = Zezoz::CCaptureAppender::Attach();
    CDeviceNetwork &network = CDeviceNetwork::Instance();
    network.ResetForTest();
    // The copy is taken while the capture is attached, because this first use loads the file.
    const std::vector<Device> devices = network.GetDevices();
    capture->Detach();
    Zezoz::FileUtil::SetCurExeDirForTest("");

    ASSERT_EQ(devices.size(), kMaxDevices);
    // The generated serials count from 0, so the last device kept is one below the limit and the
    // first one left out carries the limit itself as its number.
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

namespace {

// The program's own network, loaded by LoadDefault from a program folder of
// the test's own, in a private HOME. Restart() is the program's next start.
class DeviceNetworkStateTest : public ::testing::Test
{
protected:
    // Prepares everything the load depends on and only then does the first Restart. The table is
    // also kept in "shipped", so that tests can compare against it or ship a part of it.
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        ASSERT_FALSE(home.Path().empty());
        // SIM01 gets a mask and a gateway so that a test can leave one alone, clear the other, and
        // see both outcomes after a restart.
        Device moved = MakeDevice("SIM01", "192.0.2.1");
        moved.mask = "255.255.255.0";
        moved.gateway = "192.0.2.254";
        shipped = {moved, MakeDevice("SIM02", "192.0.2.2", false), MakeDevice("SIM03", "192.0.2.3", false)};
        Ship(shipped);
        Zezoz::FileUtil::SetCurExeDirForTest(folder.Path());
        // Hashes of few iterations, made and checked by the same code as the
        // program's: a test makes and checks many of them.
        ASSERT_TRUE(CDeviceNetwork::SetHashIterations(kTestIterations));
        Restart();
    }
    // Runs before the fixture's members are destroyed, so the network is reset while its folder
    // and HOME still exist.
    void TearDown() override
    {
        network.ResetForTest();
        CDeviceNetwork::SetHashIterations(defaultIterations);
        Zezoz::FileUtil::SetCurExeDirForTest("");
    }

    static constexpr int kTestIterations = 1000;
    // Read when the fixture is constructed, thus before SetUp lowers the count; TearDown needs it
    // to restore the program's own value.
    const int defaultIterations = CDeviceNetwork::HashIterations();

    // FormatDeviceTable answers a table that breaks the rules with an empty string, which must not
    // be written as if it were a table.
    void Ship(const std::vector<Device> &devices)
    {
        const std::string table = FormatDeviceTable(devices);
        ASSERT_FALSE(table.empty());
        folder.Write(table);
    }
    // The reset forgets what is in memory and GetDevices forces the load at once. Anything a test
    // finds afterwards must have come from the table file and the saved state.
    void Restart()
    {
        network.ResetForTest();
        network.GetDevices();
    }
    // What the activation path of discovery does to the device.
    bool Activate(const std::string &serial, const std::string &password)
    {
        // The three settings go into one Update, since an active device without a password would
        // be refused.
        return network.Update(serial, [&password](Device &d) {
            d.activated = true;
            d.user = "admin";
            d.password = password;
        });
    }
    // An unknown serial is recorded as a failure but does not stop the test; the caller then gets
    // a default device.
    Device Find(const std::string &serial)
    {
        Device d;
        EXPECT_TRUE(network.FindBySerial(serial, &d)) << serial;
        return d;
    }

    CDeviceNetwork &network = CDeviceNetwork::Instance();
    TempFolder folder;
    PrivateHome home;
    std::vector<Device> shipped;
};

} // namespace

// A real device keeps its activation and its network parameters when the
// client restarts; so do the program's simulated ones.
TEST_F(DeviceNetworkStateTest, WhatTheProgramChangedOnADeviceOutlivesARestart)
{
    // Activates one device and moves another, so that the state holds an activation for SIM02 and
    // network settings for SIM01.
    ASSERT_TRUE(Activate("SIM02", "New#Pass2"));
    ASSERT_TRUE(network.Update("SIM01", [](Device &d) {
        d.address = "192.0.2.41";
        d.port = 8001;
        // Clearing a setting is a change too: the empty gateway has to win over the shipped one
        // after the restart.
        d.gateway.clear();
    }));
    // Changes the state does not keep leave the file as it is.
    ASSERT_TRUE(network.SetClockOffset("SIM03", 60));

    // The content is required to be non-empty first, as the searches for absent text would also
    // succeed on a missing file.
    const std::string bytes = ReadBytes(home.StateFile());
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("New#Pass2"), std::string::npos) << "no password in the clear";
    EXPECT_NE(bytes.find("passwordhash = pbkdf2-sha256$1000$"), std::string::npos) << bytes;
    // SIM03 had only its clock changed, which is not part of the state, so it gets no entry.
    EXPECT_EQ(bytes.find("SIM03"), std::string::npos) << bytes;
    struct stat st;
    ASSERT_EQ(stat(home.StateFile().c_str(), &st), 0);
    // Readable and writable by the owner alone, since the file holds password hashes.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Restart();
    Device activated = Find("SIM02");
    EXPECT_TRUE(activated.activated);
    // Only the hash was saved, so the clear password cannot come back. The logins that follow are
    // therefore checked against the hash.
    EXPECT_TRUE(activated.password.empty());
    EXPECT_EQ(network.CheckLogin("192.0.2.2", 8000, "admin", "New#Pass2"), LoginCheck::Ok);
    EXPECT_EQ(network.CheckLogin("192.0.2.2", 8000, "admin", "New#Pass3"), LoginCheck::WrongPassword);
    EXPECT_EQ(network.CheckLogin("192.0.2.2", 8000, "root", "New#Pass2"), LoginCheck::WrongPassword);
    EXPECT_EQ(network.CheckPassword("SIM02", "New#Pass2").result, PasswordAttempt::Ok);
    const PasswordAttempt wrong = network.CheckPassword("SIM02", "New#Pass3");
    EXPECT_EQ(wrong.result, PasswordAttempt::Wrong);
    // The device has the default of four attempts, and the right password just before cleared the
    // count: 4 - 1 = 3.
    EXPECT_EQ(wrong.attemptsLeft, 3);

    Device moved = Find("SIM01");
    EXPECT_EQ(moved.address, "192.0.2.41");
    EXPECT_EQ(moved.mask, "255.255.255.0");
    EXPECT_TRUE(moved.gateway.empty());
    // SIM01's state holds no activation, so its password is still the one from the shipped table,
    // now behind the new address and port.
    EXPECT_EQ(network.CheckLogin("192.0.2.41", 8001, "admin", "Right#1"), LoginCheck::Ok);
    EXPECT_EQ(network.CheckLogin("192.0.2.1", 8000, "admin", "Right#1"), LoginCheck::Unreachable);
    EXPECT_FALSE(Find("SIM03").activated);
    EXPECT_EQ(Find("SIM03").clockOffset, 0);

    // A later change keeps what was restored.
    ASSERT_TRUE(Activate("SIM03", "New#Pass3"));
    // The second activation writes the state again. SIM02's clear password is no longer known at
    // that point, so its restored hash has to be carried over.
    Restart();
    EXPECT_EQ(network.CheckLogin("192.0.2.2", 8000, "admin", "New#Pass2"), LoginCheck::Ok);
    EXPECT_EQ(network.CheckLogin("192.0.2.3", 8000, "admin", "New#Pass3"), LoginCheck::Ok);
    EXPECT_EQ(ReadBytes(home.StateFile()).find("New#Pass"), std::string::npos);

    // A device no longer shipped is dropped from the state; the others stay.
    Ship({shipped[0], shipped[2]});
    Restart();
    EXPECT_EQ(network.GetDevices().size(), 2u);
    EXPECT_EQ(network.CheckLogin("192.0.2.3", 8000, "admin", "New#Pass3"), LoginCheck::Ok);
    // Port 8002 differs from the restored 8001, so this is a change that gets the state written.
    // Only then is the file examined for the entry that should be gone.
    ASSERT_TRUE(network.Update("SIM01", [](Device &d) { d.port = 8002; }));
    const std::string kept = ReadBytes(home.StateFile());
    EXPECT_EQ(kept.find("SIM02"), std::string::npos) << kept;
    EXPECT_NE(kept.find("SIM03"), std::string::npos) << kept;
}

// The program's hashes are slow on purpose, whatever count a test used
// before.
TEST_F(DeviceNetworkStateTest, APasswordIsKeptAsAHashOfSixHundredThousandIterations)
{
    // Zero and anything above ten million are refused, and SetHashIterations reports that by
    // returning false.
    EXPECT_FALSE(CDeviceNetwork::SetHashIterations(0));
    EXPECT_FALSE(CDeviceNetwork::SetHashIterations(10000001));
    // SetUp has lowered the count to 1000, so the program's own has to be set again before the
    // password is hashed.
    ASSERT_TRUE(CDeviceNetwork::SetHashIterations(defaultIterations));
    ASSERT_TRUE(Activate("SIM02", "New#Pass2"));
    const std::string bytes = ReadBytes(home.StateFile());
    EXPECT_NE(bytes.find("passwordhash = pbkdf2-sha256$600000$"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("New#Pass2"), std::string::npos) << bytes;
}

// Tables that tests give stay in memory: nothing goes to the state.
TEST_F(DeviceNetworkStateTest, TablesGivenByFileOrInMemoryKeepNoState)
{
    // This is the very file that the default load reads, but naming it explicitly makes it a table
    // without saved state.
    ASSERT_TRUE(network.LoadFile(folder.File()));
    ASSERT_TRUE(Activate("SIM02", "New#Pass2"));
    ASSERT_TRUE(network.SetDevices(shipped));
    ASSERT_TRUE(Activate("SIM03", "New#Pass3"));
    // Not even the configuration folder may have been created by the two activations.
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/.config"));
    // Goes back to the default load, which would pick up a state if one had been written; SIM02 is
    // as shipped.
    Restart();
    EXPECT_FALSE(Find("SIM02").activated);
}

// A state file that does not read is named in the log (never a value of
// it) and left out: the devices are as shipped. It is kept aside before the
// next state is written.
TEST_F(DeviceNetworkStateTest, AStateFileThatDoesNotReadLeavesTheShippedTable)
{
    // Produces a valid state first, from which some of the bad ones are derived.
    ASSERT_TRUE(Activate("SIM02", "New#Pass2"));
    const std::string good = ReadBytes(home.StateFile());
    ASSERT_FALSE(good.empty());
    // The start of the hash line, from which the cut-short case looks for the first '$'. That case
    // keeps the text up to this sign and puts "Leak" where the rest of the hash belongs.
    const size_t hash = good.find("passwordhash = ");
    ASSERT_NE(hash, std::string::npos);
    const std::string cases[] = {
        "garbage Leak#1\n",
        // A password in the clear is no part of the state.
        "[device]\nserial = SIM02\nactivated = yes\nuser = admin\npassword = Leak#1\n",
        // A hash cut short.
        good.substr(0, good.find('$', hash) + 1) + "Leak\n",
        // A state that would make the device inactive.
        "[device]\nserial = SIM02\nactivated = no\n",
        // A serial twice.
        good + "\n[device]\nserial = SIM02\n",
        std::string("[device]\nserial = SIM02") + std::string(1, '\0') + "Leak\n",
    };
    for (const std::string &bad : cases) {
        SCOPED_TRACE(bad);
        // Written directly, as if something other than the program had changed the file between
        // two starts.
        std::ofstream(home.StateFile(), std::ios::binary | std::ios::trunc) << bad;
        auto capture = Zezoz::CCaptureAppender::Attach();
        Restart();
        capture->Detach();
        // Compares whole devices, so even one setting taken from the bad file would show.
        EXPECT_EQ(network.GetDevices(), shipped);
        const std::vector<Zezoz::CCapturedLogEvent> events = capture->Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].level, "WARN");
        EXPECT_NE(events[0].message.find(home.StateFile()), std::string::npos) << events[0].message;
        EXPECT_EQ(events[0].message.find("Leak"), std::string::npos) << events[0].message;

        // The first change after the failed load writes a new state. The old bytes must by then be
        // in the ".bad" file, unchanged, including a zero byte.
        ASSERT_TRUE(Activate("SIM03", "New#Pass3"));
        EXPECT_EQ(ReadBytes(home.StateFile() + ".bad"), bad);
        Restart();
        // In the case of the doubled serial the bad file also contains a complete activation of
        // SIM02. It must not be used, as a state file counts whole or not at all.
        EXPECT_FALSE(Find("SIM02").activated);
        EXPECT_EQ(network.CheckLogin("192.0.2.3", 8000, "admin", "New#Pass3"), LoginCheck::Ok);
        // Taken away so that the next round sees its own copy and not this one.
        std::filesystem::remove(home.StateFile() + ".bad");
    }

    // A bad file removed while the program runs leaves nothing to keep
    // aside: later changes are kept all the same.
    std::ofstream(home.StateFile(), std::ios::binary | std::ios::trunc) << "garbage\n";
    // The load meets the bad file here, and the file disappears only afterwards, before the change
    // that would set it aside.
    Restart();
    std::filesystem::remove(home.StateFile());
    ASSERT_TRUE(Activate("SIM02", "New#Pass2"));
    Restart();
    EXPECT_EQ(network.CheckLogin("192.0.2.2", 8000, "admin", "New#Pass2"), LoginCheck::Ok);

    // What cannot be opened as a file is left as it is, and nothing is kept.
    std::filesystem::remove(home.StateFile());
    // A directory under the name of the state file stands for something that exists but cannot be
    // read as a file.
    ASSERT_TRUE(std::filesystem::create_directory(home.StateFile()));
    Restart();
    EXPECT_EQ(network.GetDevices(), shipped);
    // The activation succeeds in memory although it cannot be saved. The directory must be neither
    // replaced nor renamed.
    ASSERT_TRUE(Activate("SIM02", "New#Pass2"));
    EXPECT_TRUE(std::filesystem::is_directory(home.StateFile()));
    EXPECT_FALSE(std::filesystem::exists(home.StateFile() + ".bad"));
}

// The devices are outside the program: every copy of the program folder
// that one user runs finds them as another copy left them, and keeps
// nothing of them in itself. With XDG_CONFIG_HOME set, the state is there.
TEST_F(DeviceNetworkStateTest, EveryCopyOfTheProgramFolderSeesTheUsersDevices)
{
    ASSERT_TRUE(Activate("SIM02", "New#Pass2"));
    TempFolder copy;
    copy.Write(FormatDeviceTable(shipped));
    // From here on the other folder is the program's, while HOME stays the same; the activation of
    // SIM02 has to be found through HOME.
    Zezoz::FileUtil::SetCurExeDirForTest(copy.Path());
    Restart();
    EXPECT_EQ(network.CheckLogin("192.0.2.2", 8000, "admin", "New#Pass2"), LoginCheck::Ok);
    ASSERT_TRUE(Activate("SIM03", "New#Pass3"));
    // Lists both folders, because a state file written beside either table would tie the devices
    // to that copy.
    for (const TempFolder *program : {&folder, &copy})
        for (const auto &entry : std::filesystem::directory_iterator(program->Path()))
            EXPECT_EQ(entry.path().filename().string(), CDeviceNetwork::kFileName) << "nothing beside the table";
    Zezoz::FileUtil::SetCurExeDirForTest(folder.Path());
    Restart();
    // SIM03 was activated while running from the copy, so the state travels in both directions.
    EXPECT_EQ(network.CheckLogin("192.0.2.3", 8000, "admin", "New#Pass3"), LoginCheck::Ok);

    // Another user's configuration folder: another state.
    const std::string config = home.Path() + "/elsewhere";
    // The new place lies inside the private HOME and so is removed along with it. It does not
    // exist yet, and the activation below has to create it.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    Restart();
    EXPECT_FALSE(Find("SIM02").activated);
    ASSERT_TRUE(Activate("SIM02", "Other#Pass2"));
    EXPECT_TRUE(std::filesystem::is_regular_file(config + "/TalvixPCNVR/" + CDeviceNetwork::kStateFileName));
    unsetenv("XDG_CONFIG_HOME");
    Restart();
    // The first password works again and not "Other#Pass2", so the two places were never mixed.
    EXPECT_EQ(network.CheckLogin("192.0.2.2", 8000, "admin", "New#Pass2"), LoginCheck::Ok);
}

// Takes a bound and an unbound device through the cloud calls: account check, tokens, then binding
// with its refusals in turn. The steps build on each other, as the successful bind changes what
// later calls return.
TEST(DeviceNetworkCloudTest, AccountsTokensAndBinding)
{
    CDeviceNetwork &network = CDeviceNetwork::Instance();
    Device bound = MakeDevice("SIMCAM20240101000000011", "192.0.2.1");
    bound.cloud.enabled = true;
    bound.cloud.bound = true;
    bound.cloud.account = "owner";
    // The last nine characters of this serial, 000000012, are what the bind calls use to name the
    // device.
    Device free = MakeDevice("SIMNVR20240101000000012", "192.0.2.2");
    free.cloud.enabled = true;
    free.cloud.code = "Code12";
    free.cloud.manualMapping = true;
    // Differs from the device's own port 8000, so a login through the mapping can be told apart
    // from a direct one.
    free.cloud.mappingPort = 18000;
    CloudTable cloud;
    cloud.areas = {{1, "USA", "192.0.2.200"}, {2, "Europe", "192.0.2.201"}};
    cloud.accounts = {{"owner", "Pw#1", 1}, {"other", "Pw#2", 2}};
    std::string error;
    ASSERT_TRUE(network.SetDevices({bound, free}, &error, &cloud)) << error;

    EXPECT_TRUE(network.CheckCloudAccount("owner", "Pw#1", 1));
    // Area 0 is accepted for an account of area 1, while the different area 2 is refused.
    EXPECT_TRUE(network.CheckCloudAccount("owner", "Pw#1", 0));
    EXPECT_FALSE(network.CheckCloudAccount("owner", "Pw#1", 2));
    EXPECT_FALSE(network.CheckCloudAccount("owner", "Pw#2", 1));

    const std::string token = network.IssueCloudToken("owner");
    EXPECT_EQ(token.size(), 48u);
    // A second token for the same account differs from the first. The first one is looked up only
    // after this, so a new token does not end the older one.
    EXPECT_NE(network.IssueCloudToken("owner"), token);
    EXPECT_TRUE(network.IssueCloudToken("nobody").empty());
    std::string account;
    ASSERT_TRUE(network.CloudAccountOfToken(token, &account));
    EXPECT_EQ(account, "owner");
    // An unknown account gets an empty token, so an empty token must never lead to an account.
    EXPECT_FALSE(network.CloudAccountOfToken("", &account));
    ASSERT_EQ(network.CloudDevicesOf("owner").size(), 1u);

    // The cloud serial ends with the serial's last digit.
    EXPECT_EQ(CloudSerialOf(free.serial), "000000012");
    // One digit of the code is wrong here and the serial is wrong in the next call; neither may
    // bind the device.
    EXPECT_EQ(network.BindCloudDevice("000000012", "Code13", "other"), CloudBind::WrongCode);
    EXPECT_EQ(network.BindCloudDevice("000000099", "Code12", "other"), CloudBind::NoDevice);
    // With the code now right, being offline is the one thing that stands in the way.
    network.SetOnline(free.serial, false);
    EXPECT_EQ(network.BindCloudDevice("000000012", "Code12", "other"), CloudBind::Offline);
    network.SetOnline(free.serial, true);
    EXPECT_EQ(network.BindCloudDevice("000000012", "Code12", "other"), CloudBind::Ok);
    // Code and serial are right, but the device now belongs to "other", so a second account is
    // turned away.
    EXPECT_EQ(network.BindCloudDevice("000000012", "Code12", "owner"), CloudBind::BoundElsewhere);
    ASSERT_EQ(network.CloudDevicesOf("other").size(), 1u);

    // The router forwards the manual mapping port to the device.
    EXPECT_EQ(network.CheckLogin("192.0.2.2", 18000, "admin", "Right#1"), LoginCheck::Ok);
    // The neighbouring port is not forwarded, so the mapping opens exactly one port.
    EXPECT_EQ(network.CheckLogin("192.0.2.2", 18001, "admin", "Right#1"), LoginCheck::Unreachable);
    network.ResetForTest();
}
