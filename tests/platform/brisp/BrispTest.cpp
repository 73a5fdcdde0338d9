/*
 * Runs the BRISP discovery and write calls against a simulated device network and checks return
 * values, per-thread errors, delivered reports and recorded call texts. A fixture fills the
 * network with four devices; tests then change that table, trigger a scan and read what the report
 * thread handed to the callback. A report carries 1 for new, 2 for changed and 3 for gone. Write
 * tests compare the device table around a call, and some log in through the device SDK to show
 * that both libraries see the same device. Network, recorder and search are process-wide, so the
 * fixture resets them around each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceLogin.h"
#include "brisp/Brisp.h"
#include "brisp/BrispTest.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkTest.h"

using DeviceSim::CDeviceNetwork;
using DeviceSim::Device;

namespace {

// MakeDevice gives this to activated devices, so a write that sends it passes the password check.
// The recorder checks look for "Right#" in the call texts, so a new value here needs a matching
// search text there.
constexpr const char *kPassword = "Right#Pass1";

// A device that is not activated gets no password here, which is the state the activation tests
// start from. Settings not touched here, such as cloud, DHCP and lock information, keep the
// defaults of Device, and SetUp overrides them per device.
Device MakeDevice(const std::string &serial, const std::string &mac, const std::string &address, bool activated)
{
    Device d;
    d.serial = serial;
    d.mac = mac;
    d.address = address;
    d.mask = "255.255.255.0";
    d.gateway = "192.0.2.1";
    d.port = 8000;
    d.httpPort = 80;
    d.typeCode = 31;
    d.model = "TVX-IPC2041";
    d.firmware = "V5.6.3 build 240105";
    d.activated = activated;
    d.user = "admin";
    if (activated)
        d.password = kPassword;
    d.startTime = "2024-05-02 08:15:30";
    d.channels = {{1, true, "Door"}};
    return d;
}

// Every report the callback got, with the thread it ran on.
struct Reports
{
    // The callback appends on the report thread while the test takes on its own, so both lists are
    // changed under this lock.
    std::mutex mutex;
    std::vector<BrispDiscoveryRecord> records;
    std::vector<std::thread::id> threads;

    // Moving the vector out leaves it empty, so each call returns just the reports since the
    // previous one. The thread ids are cleared along with it; a test that wants them must copy
    // them before calling this.
    std::vector<BrispDiscoveryRecord> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        threads.clear();
        return std::move(records);
    }
};

// `user` has to be the Reports object given to BRISP_Start_V30, and it must live as long as the
// search runs. The record is copied, so nothing depends on the pointer after the callback returns.
void Collect(const BrispDiscoveryRecord *record, void *user)
{
    auto *reports = static_cast<Reports *>(user);
    std::lock_guard<std::mutex> lock(reports->mutex);
    reports->records.push_back(*record);
    reports->threads.push_back(std::this_thread::get_id());
}

// The serial may fill its field with no terminating zero, so the read is bounded by the field size
// instead of relying on one.
std::string Serial(const BrispDiscoveryRecord &r)
{
    return std::string(r.szSerialNO, strnlen(r.szSerialNO, sizeof r.szSerialNO));
}

// `size` must be the sizeof of the array itself, because the pointer no longer knows it. Text ends
// at the first zero or at `size`, whichever comes first.
std::string Text(const char *field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// result code and serial of each report, in order.
std::vector<std::string> Summary(const std::vector<BrispDiscoveryRecord> &records)
{
    // Result and serial are joined by a space, so a new SIMA01 becomes "1 SIMA01" and a vanished
    // SIMC03 becomes "3 SIMC03". Keeping the order lets a single comparison check count, kind and
    // sequence.
    std::vector<std::string> out;
    for (const BrispDiscoveryRecord &r : records)
        out.push_back(std::to_string(r.dwResult) + " " + Serial(r));
    return out;
}

// `enable` is 1 for on and 2 for off; other values are passed through so that refusals can be
// tested. Zeroing first matters twice: it terminates the password and clears the reserved bytes,
// which the call refuses when one is set. The copy is cut at the field size, so a password that
// fills the field would have no terminator.
BrispCloudEnableRecord CloudRecord(uint8_t enable, const std::string &password)
{
    BrispCloudEnableRecord r;
    std::memset(&r, 0, sizeof r);
    r.dwSize = sizeof r;
    r.byEnable = enable;
    std::memcpy(r.szPassword, password.data(), std::min(password.size(), sizeof r.szPassword));
    return r;
}

// The IPv6 texts stay empty, which the call takes as "keep the IPv6 parameters". Each text must
// fit its field with its terminator, since strcpy checks no length; tests that need a full or
// malformed field overwrite it afterwards.
BrispNetParamRecord NetParams(const std::string &address, uint16_t port, uint8_t dhcp = 0)
{
    BrispNetParamRecord r;
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.szIPv4Address, address.c_str());
    std::strcpy(r.szIPv4SubnetMask, "255.255.255.0");
    std::strcpy(r.szIPv4Gateway, "192.0.2.1");
    r.wPort = port;
    r.byDhcpEnabled = dhcp;
    r.wHttpPort = 80;
    return r;
}

// Both suite names below are aliases of this one class, so discovery and write tests share the
// same devices but are listed and filtered separately. SIMA01 has the full set of abilities,
// SIMB02 awaits activation, SIMC03 lacks cloud, DHCP and lock information, and SIMD04 is activated
// but offline.
class BrispTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A successful call leaves the thread's last error in place, and tests run one after
        // another on the same thread. Checks that expect error 0 therefore need this reset.
        BrispTest::Reset();
        // With interval 0 the tests count on explicit scans alone, so what a Take returns does not
        // depend on timing. Tests that want periodic scans set an interval themselves.
        BrispTest::SetScanInterval(std::chrono::milliseconds(0));
        Device a = MakeDevice("SIMA01", "02:00:00:00:00:a1", "192.0.2.1", true);
        a.cloud.enabled = true;
        a.codeModifiable = true;
        a.ipv6 = DeviceSim::Ipv6Ability::Changeable;
        a.ipv6Address = "2001:db8::a1";
        a.ipv6Gateway = "2001:db8::1";
        a.ipv6Prefix = 64;
        Device b = MakeDevice("SIMB02", "02:00:00:00:00:b2", "192.0.2.2", false);
        Device c = MakeDevice("SIMC03", "02:00:00:00:00:c3", "192.0.2.3", true);
        c.cloudSupport = false;
        c.dhcpSupport = false;
        c.lockInfo = false;
        Device d = MakeDevice("SIMD04", "02:00:00:00:00:d4", "192.0.2.4", true);
        d.online = false;
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs on
        // a half-filled network.
        ASSERT_TRUE(network.SetDevices({a, b, c, d}));
        // Several tests expect their own first call at the front of the recorded texts, so
        // anything recorded during setup has to be dropped last.
        CallRecorder::Clear();
    }
    void TearDown() override
    {
        // Many tests end with the search still running and `reports` as its user pointer. The
        // search is reset first, while that member still exists and before the device table
        // changes beneath it.
        BrispTest::Reset();
        DevlinkTest::Reset();
        network.ResetForTest();
    }

    // Starts discovery into `reports` and waits for the first scan.
    void Start()
    {
        // A failing ASSERT leaves just this helper, and the calling test goes on with its next
        // line.
        ASSERT_EQ(BRISP_Start_V30(Collect, 1, &reports), 1);
        ASSERT_TRUE(BrispTest::Scan());
    }

    // Returns a copy, so a test has to call it again after a write to see the new state. It uses
    // EXPECT because ASSERT needs a function that returns void; an unknown serial fails the test
    // and yields a default Device.
    Device Get(const std::string &serial)
    {
        Device d;
        EXPECT_TRUE(network.FindBySerial(serial, &d)) << serial;
        return d;
    }

    CDeviceNetwork &network = CDeviceNetwork::Instance();
    Reports reports;
};

using BrispDiscoveryTest = BrispTestBase;
using BrispWriteTest = BrispTestBase;

} // namespace

TEST_F(BrispDiscoveryTest, StartReportsEveryOnlineDeviceOnceOnTheReportThread)
{
    Start();
    // Take clears the thread ids, so they are copied before it is called.
    const std::vector<std::thread::id> threads = reports.threads;
    const std::vector<BrispDiscoveryRecord> got = reports.Take();
    // SIMD04 is in the table but offline, so it gives no report. The other three come in table
    // order.
    EXPECT_EQ(Summary(got), (std::vector<std::string>{"1 SIMA01", "1 SIMB02", "1 SIMC03"}));
    for (std::thread::id t : threads)
        EXPECT_TRUE(t != std::this_thread::get_id() && t == threads[0]);

    // SIMA01 was set up with each optional ability on, so its record shows the "on" value of the
    // flags, and the other two devices supply the contrasting ones.
    const BrispDiscoveryRecord &a = got[0];
    EXPECT_EQ(a.dwSize, sizeof a);
    EXPECT_EQ(Text(a.szMAC, sizeof a.szMAC), "02:00:00:00:00:a1");
    EXPECT_EQ(Text(a.szIPv4Address, sizeof a.szIPv4Address), "192.0.2.1");
    EXPECT_EQ(Text(a.szIPv4SubnetMask, sizeof a.szIPv4SubnetMask), "255.255.255.0");
    EXPECT_EQ(Text(a.szIPv4Gateway, sizeof a.szIPv4Gateway), "192.0.2.1");
    EXPECT_EQ(Text(a.szIPv6Address, sizeof a.szIPv6Address), "2001:db8::a1");
    EXPECT_EQ(Text(a.szIPv6Gateway, sizeof a.szIPv6Gateway), "2001:db8::1");
    EXPECT_EQ(Text(a.szSoftwareVersion, sizeof a.szSoftwareVersion), "V5.6.3 build 240105");
    EXPECT_EQ(Text(a.szBootTime, sizeof a.szBootTime), "2024-05-02 08:15:30");
    EXPECT_EQ(Text(a.szDevDesc, sizeof a.szDevDesc), "TVX-IPC2041");
    EXPECT_EQ(a.dwDeviceType, 31u);
    EXPECT_EQ(a.dwPort, 8000u);
    EXPECT_EQ(a.wHttpPort, 80);
    EXPECT_EQ(a.byIPv6MaskLen, 64);
    EXPECT_EQ(a.bySupport, 7);  // IPv6, changeable, DHCP
    EXPECT_EQ(a.byDhcpEnabled, 0);
    EXPECT_EQ(a.byGatewayValid, 1);
    // The field is inverted: 0 means activated. SIMB02, which is not, reports 1 below.
    EXPECT_EQ(a.byActivated, 0);
    EXPECT_EQ(a.bySupport1, 2); // lock information
    EXPECT_EQ(a.bySupportCloud, 1);
    EXPECT_EQ(a.byCloudEnabled, 1);
    EXPECT_EQ(a.byCodeModifiable, 1);

    // Cloud state has three values: 1 for on, as in SIMA01, 2 for supported but off, as in SIMB02,
    // and 0 where the device has no cloud, as in SIMC03. In bySupport the value 4 is the DHCP bit
    // alone, and 7 adds the two IPv6 bits to it.
    const BrispDiscoveryRecord &b = got[1], &c = got[2];
    EXPECT_EQ(b.byActivated, 1);
    EXPECT_EQ(b.byCloudEnabled, 2);
    EXPECT_EQ(b.bySupport, 4);
    EXPECT_EQ(c.bySupportCloud, 2);
    EXPECT_EQ(c.byCloudEnabled, 0);
    EXPECT_EQ(c.bySupport, 0);
    EXPECT_EQ(c.bySupport1, 0);

    // Pointers are recorded as plain words rather than addresses, which keeps the text the same
    // from run to run.
    EXPECT_EQ(CallRecorder::Texts("Brisp").front(), "Brisp BRISP_Start_V30(callback, 1, user)");
}

// A device's identity is the pair of serial and MAC; other fields can change without making it
// another device. Each step takes the reports before the next one, so a leftover report would show
// up as a mismatch.
TEST_F(BrispDiscoveryTest, ReportsChangesOnceAndKnowsADeviceBySerialAndMac)
{
    Start();
    reports.Take();
    ASSERT_TRUE(BrispTest::Scan());
    EXPECT_TRUE(reports.Take().empty()) << "nothing changed";

    // A new address, port, activation or cloud state is a change, never gone and new.
    const std::vector<std::function<void(Device &)>> changes = {
        [](Device &d) { d.address = "192.0.2.99"; },
        [](Device &d) { d.port = 8001; },
        [](Device &d) { d.cloud.enabled = false; },
        [](Device &d) { d.startTime = "2024-06-01 00:00:00"; },
    };
    // The changes pile up on one device, and each must give exactly one report with result 2. A
    // gone and new pair would fail the comparison, as would a repeat of the previous change.
    for (const auto &change : changes) {
        ASSERT_TRUE(network.Update("SIMA01", change));
        ASSERT_TRUE(BrispTest::Scan());
        EXPECT_EQ(Summary(reports.Take()), std::vector<std::string>{"2 SIMA01"});
    }

    // Offline: gone (3), with its serial and MAC; back: new (1).
    ASSERT_TRUE(network.SetOnline("SIMC03", false));
    ASSERT_TRUE(BrispTest::Scan());
    std::vector<BrispDiscoveryRecord> got = reports.Take();
    ASSERT_EQ(Summary(got), std::vector<std::string>{"3 SIMC03"});
    EXPECT_EQ(Text(got[0].szMAC, sizeof got[0].szMAC), "02:00:00:00:00:c3");
    ASSERT_TRUE(network.SetOnline("SIMC03", true));
    ASSERT_TRUE(BrispTest::Scan());
    EXPECT_EQ(Summary(reports.Take()), std::vector<std::string>{"1 SIMC03"});

    // Another MAC is another device.
    ASSERT_TRUE(network.Update("SIMC03", [](Device &d) { d.mac = "02:00:00:00:00:c4"; }));
    ASSERT_TRUE(BrispTest::Scan());
    got = reports.Take();
    // The serial stays and the MAC moves from c3 to c4, so the new pair is reported with 1 and the
    // old pair with 3. The new one comes first, and the MAC checks tell the two equal serials
    // apart.
    ASSERT_EQ(Summary(got), (std::vector<std::string>{"1 SIMC03", "3 SIMC03"}));
    EXPECT_EQ(Text(got[0].szMAC, sizeof got[0].szMAC), "02:00:00:00:00:c4");
    EXPECT_EQ(Text(got[1].szMAC, sizeof got[1].szMAC), "02:00:00:00:00:c3");

    // Clearup forgets: an inquiry reports every device as new.
    ASSERT_EQ(BRISP_Clearup(), 1);
    // Three reports are awaited below, so the ones already recorded must not count towards them.
    CallRecorder::Clear();
    ASSERT_EQ(BRISP_SendInquiry(), 1);
    ASSERT_TRUE(CallRecorder::WaitFor("Brisp", "DeviceFindCallBack", 3));
    // The wait ends when the third report is recorded, which need not mean that its callback has
    // returned. A full scan makes sure of that and adds no report, as nothing has changed.
    ASSERT_TRUE(BrispTest::Scan());
    EXPECT_EQ(Summary(reports.Take()), (std::vector<std::string>{"1 SIMA01", "1 SIMB02", "1 SIMC03"}));
}

// The firmware text has 52 characters and is cut to the 48 of its field, and the 30 of the model
// are cut to 24. Comparing the whole field, not just the text up to a zero, shows that no byte is
// given up for a terminator.
TEST_F(BrispDiscoveryTest, TextsThatFillTheirFieldsComeWithoutTerminator)
{
    ASSERT_TRUE(network.Update("SIMA01", [](Device &d) {
        d.serial = std::string(47, 'S');
        d.firmware = std::string(48, 'F') + "tail";
        d.model = std::string(30, 'M');
        d.address = "192.168.100.200";
    }));
    Start();
    const std::vector<BrispDiscoveryRecord> got = reports.Take();
    ASSERT_FALSE(got.empty());
    // The device keeps its place in the table, so it is still the first report although its new
    // serial would sort after the others.
    const BrispDiscoveryRecord &r = got[0];
    EXPECT_EQ(Serial(r), std::string(47, 'S'));
    EXPECT_EQ(std::string(r.szSoftwareVersion, sizeof r.szSoftwareVersion), std::string(48, 'F'));
    EXPECT_EQ(std::string(r.szDevDesc, sizeof r.szDevDesc), std::string(24, 'M'));
    EXPECT_EQ(Text(r.szIPv4Address, sizeof r.szIPv4Address), "192.168.100.200");
}

TEST_F(BrispDiscoveryTest, OneSearchAtATimeAndEveryStartReportsAnew)
{
    // An inquiry needs a started search. The refused starts that follow, one without a callback
    // and one with 2 as the second argument, must not start it either, or Start below would fail.
    EXPECT_EQ(BRISP_SendInquiry(), 0);
    EXPECT_EQ(BRISP_GetLastError(), static_cast<unsigned>(BRISP_ERR_NOT_STARTED));
    EXPECT_EQ(BRISP_Start_V30(nullptr, 1, &reports), 0);
    EXPECT_EQ(BRISP_GetLastError(), static_cast<unsigned>(BRISP_ERR_PARAMETER));
    EXPECT_EQ(BRISP_Start_V30(Collect, 2, &reports), 0);
    EXPECT_EQ(BRISP_GetLastError(), static_cast<unsigned>(BRISP_ERR_PARAMETER));

    Start();
    // Refused even with the same callback and user pointer, and the running search is left as it
    // is.
    EXPECT_EQ(BRISP_Start_V30(Collect, 1, &reports), 0);
    EXPECT_EQ(BRISP_GetLastError(), static_cast<unsigned>(BRISP_ERR_ORDER));
    EXPECT_EQ(BRISP_Stop(), 1);
    EXPECT_FALSE(BrispTest::IsRunning());
    // Scan returns false when no search is running, so its result also tells a test whether a scan
    // took place.
    EXPECT_FALSE(BrispTest::Scan());
    EXPECT_EQ(BRISP_Stop(), 1) << "nothing to stop";
    // Reports from the first run are dropped, so the three checked below can come only from the
    // second. Stopping forgets the known devices, which is why they are new again.
    reports.Take();

    Start();
    EXPECT_EQ(Summary(reports.Take()), (std::vector<std::string>{"1 SIMA01", "1 SIMB02", "1 SIMC03"}));
}

TEST_F(BrispDiscoveryTest, PeriodicScansFollowTheSetting)
{
    Start();
    reports.Take();
    CallRecorder::Clear();
    ASSERT_TRUE(network.SetOnline("SIMB02", false));
    // The device went offline without a scan, so it takes the timer to notice. Going back to 0
    // after the wait ends the timed scans, and further ones in between add nothing because a loss
    // is reported once.
    BrispTest::SetScanInterval(std::chrono::milliseconds(5));
    // No inquiry: a periodic scan finds it gone.
    ASSERT_TRUE(CallRecorder::WaitFor("Brisp", "DeviceFindCallBack", 1));
    BrispTest::SetScanInterval(std::chrono::milliseconds(0));
    ASSERT_TRUE(BrispTest::Scan()); // the report has been delivered
    EXPECT_EQ(Summary(reports.Take()), std::vector<std::string>{"3 SIMB02"});
}

// A stop issued from inside a callback gets an order error instead of waiting for the thread it
// runs on. Three devices are reported, but the start value -1 lets just the first report try it,
// and the error is read there because it belongs to that thread.
TEST_F(BrispDiscoveryTest, StopIsRefusedOnTheReportThread)
{
    struct Context
    {
        std::atomic<int> result{-1};
        std::atomic<unsigned> error{0};
    } context;
    auto stopFromCallback = [](const BrispDiscoveryRecord *, void *user) {
        auto *c = static_cast<Context *>(user);
        if (c->result.load() == -1) {
            c->result = BRISP_Stop();
            c->error = BRISP_GetLastError();
        }
    };
    ASSERT_EQ(BRISP_Start_V30(stopFromCallback, 1, &context), 1);
    ASSERT_TRUE(BrispTest::Scan());
    EXPECT_EQ(context.result.load(), 0);
    EXPECT_EQ(context.error.load(), static_cast<unsigned>(BRISP_ERR_ORDER));
    EXPECT_TRUE(BrispTest::IsRunning());
    EXPECT_EQ(BRISP_GetLastError(), 0u) << "the report thread's error is its own";
    EXPECT_EQ(BRISP_Stop(), 1);
}

// Checks that once BRISP_Stop has returned, the callback does not run until the next start. Four
// threads make 25 start and stop rounds each, 100 in all, while devices change and writes come in.
// `stopped` is true outside a round, so a callback that sees it true is counted as late.
TEST_F(BrispDiscoveryTest, NoCallbackAfterStopReturnsWithStartsAndStopsOnSeveralThreads)
{
    // Reports keep coming: scans as often as possible while a device flips.
    BrispTest::SetScanInterval(std::chrono::milliseconds(1));
    struct Context
    {
        std::atomic<bool> stopped{true};
        std::atomic<int> late{0};
        std::atomic<int> calls{0};
    } context;
    auto check = [](const BrispDiscoveryRecord *, void *user) {
        auto *c = static_cast<Context *>(user);
        c->calls++;
        if (c->stopped.load())
            c->late++;
    };
    std::mutex order; // one owner of the search at a time, as the table does it
    std::atomic<bool> done{false};
    std::thread flipper([&] {
        // Even rounds put the device online and odd ones take it offline, so scans keep finding
        // something to report.
        for (int i = 0; !done.load(); ++i)
            network.SetOnline("SIMC03", i % 2 == 0);
    });
    std::vector<std::thread> owners;
    for (int t = 0; t < 4; ++t) {
        owners.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                std::lock_guard<std::mutex> lock(order);
                // Cleared before the start, because the first report may arrive before
                // BRISP_Start_V30 returns. In the same way it is set after BRISP_Stop returns, but
                // still under `order`, so the next owner cannot have started yet.
                context.stopped = false;
                if (BRISP_Start_V30(check, 1, &context) != 1) {
                    ADD_FAILURE() << BRISP_GetLastError();
                    continue;
                }
                // These three just create load at different moments of the search, so their
                // results are not checked.
                BrispTest::Scan();
                BRISP_SendInquiry();
                BRISP_Clearup();
                EXPECT_EQ(BRISP_Stop(), 1);
                context.stopped = true;
            }
        });
    }
    // Writes and inquiries from other threads meanwhile.
    std::thread writer([&] {
        BrispCloudEnableRecord record = CloudRecord(1, kPassword);
        uint8_t out[128] = {};
        for (int i = 0; i < 50; ++i) {
            // The write has to succeed whether a search is running, stopping or absent. While one
            // runs, the write waits for a report, so a stop that left it waiting would hang the
            // test here.
            EXPECT_EQ(BRISP_SetDeviceConfig("SIMA01", 8, &record, sizeof record, out, sizeof out), 1);
            BRISP_SendInquiry();
        }
    });
    for (std::thread &t : owners)
        t.join();
    writer.join();
    // The flipper ends last, so owners and writer have a changing device for their whole run.
    done = true;
    flipper.join();
    EXPECT_EQ(context.late.load(), 0);
    // Without a single callback the check for late ones would pass without testing anything.
    EXPECT_GT(context.calls.load(), 0);
}

// Two threads fail in different ways and each reads its own code, while the main thread still has
// 0. The second thread also makes a successful call before reading, which shows that success does
// not clear an earlier error.
TEST_F(BrispDiscoveryTest, LastErrorIsPerThreadAndSuccessKeepsIt)
{
    unsigned a = 0, b = 0;
    std::thread ta([&] {
        BRISP_ActivateDevice(nullptr, "x");
        a = BRISP_GetLastError();
    });
    std::thread tb([&] {
        BRISP_ActivateDevice("NOPE99", kPassword);
        EXPECT_EQ(BRISP_Clearup(), 1);
        b = BRISP_GetLastError();
    });
    ta.join();
    tb.join();
    EXPECT_EQ(a, static_cast<unsigned>(BRISP_ERR_PARAMETER));
    EXPECT_EQ(b, static_cast<unsigned>(BRISP_ERR_NO_DEVICE));
    EXPECT_EQ(BRISP_GetLastError(), 0u);
}

TEST_F(BrispWriteTest, ActivationSetsAdminAndThePasswordThatDeviceSdkLoginsThenUse)
{
    DevlinkTest::Reset();
    ASSERT_EQ(DLK_Init(), 1);
    // A hex escape takes in all the hex digits that follow it, so the character after each one
    // must not be a digit or a letter from a to f.
    const std::string password = "P\xC3\xA4ssw\xC3\xB6rt#1"; // non-ASCII, UTF-8
    // This copy keeps the address and port for the logins below while its password is swapped, so
    // it stands for what a client believes, not for the device itself.
    Device before = Get("SIMB02");
    DLK_DEVICEINFO_V40 info;
    EXPECT_EQ(talvix::test::LoginDevice(before, &info), -1) << "not activated yet";

    ASSERT_EQ(BRISP_ActivateDevice("SIMB02", password.c_str()), 1);
    const Device after = Get("SIMB02");
    EXPECT_TRUE(after.activated);
    EXPECT_EQ(after.user, "admin");
    before.password = password;
    EXPECT_GE(talvix::test::LoginDevice(before, &info), 0);
    // The fixture's usual password was never set on this device, so the refusal shows that the
    // login is checked against the activated one.
    before.password = "Right#Pass1";
    EXPECT_EQ(talvix::test::LoginDevice(before, &info), -1);

    EXPECT_EQ(BRISP_ActivateDevice("SIMB02", password.c_str()), 0);
    EXPECT_EQ(BRISP_GetLastError(), static_cast<unsigned>(BRISP_ERR_ACTIVATED));

    // The password never reaches the call recorder.
    for (const std::string &text : CallRecorder::Texts("Brisp"))
        EXPECT_EQ(text.find("ssw"), std::string::npos) << text;
    EXPECT_EQ(CallRecorder::Texts("Brisp").front(), "Brisp BRISP_ActivateDevice(\"SIMB02\", ***)");
}

TEST_F(BrispWriteTest, ActivationRefusalsLeaveTheDeviceAsItWas)
{
    // SIMD04 is made inactive so that being offline is the one reason left to refuse it. Otherwise
    // "already activated" would apply as well.
    ASSERT_TRUE(network.Update("SIMD04", [](Device &d) {
        d.activated = false;
        d.password.clear();
    }));
    struct Case
    {
        const char *serial;
        const char *password;
        unsigned error;
    };
    const std::string tooLong(64, 'p');
    // Each row breaks one condition. The password rows cover an empty text, 64 bytes, a control
    // character and bad UTF-8: the byte C3 opens a two-byte sequence, but 28 is not a valid second
    // byte.
    const Case cases[] = {
        {nullptr, kPassword, BRISP_ERR_PARAMETER},
        {"SIMB02", nullptr, BRISP_ERR_PARAMETER},
        {"NOPE99", kPassword, BRISP_ERR_NO_DEVICE},
        {"SIMD04", kPassword, BRISP_ERR_OFFLINE},
        {"SIMA01", kPassword, BRISP_ERR_ACTIVATED},
        {"SIMB02", "", BRISP_ERR_PASSWORD_RULE},
        {"SIMB02", tooLong.c_str(), BRISP_ERR_PASSWORD_RULE},
        {"SIMB02", "Bad\x01Pass1", BRISP_ERR_PASSWORD_RULE},
        {"SIMB02", "\xC3\x28Invalid", BRISP_ERR_PASSWORD_RULE},
    };
    const std::vector<Device> table = network.GetDevices();
    for (const Case &c : cases) {
        EXPECT_EQ(BRISP_ActivateDevice(c.serial, c.password), 0) << (c.serial ? c.serial : "null");
        EXPECT_EQ(BRISP_GetLastError(), c.error) << (c.serial ? c.serial : "null");
    }
    // The whole table is compared, so a refusal that changed some other field or another device
    // would be noticed too.
    EXPECT_EQ(network.GetDevices(), table);

    // The call is valid, so the error can come only from the injection. It is used up by one call,
    // and the same activation then succeeds.
    BrispTest::InjectError("BRISP_ActivateDevice", BRISP_ERR_OFFLINE);
    EXPECT_EQ(BRISP_ActivateDevice("SIMB02", kPassword), 0);
    EXPECT_EQ(BRISP_GetLastError(), static_cast<unsigned>(BRISP_ERR_OFFLINE));
    EXPECT_FALSE(Get("SIMB02").activated);
    EXPECT_EQ(BRISP_ActivateDevice("SIMB02", kPassword), 1) << "one failure was injected";
}

TEST_F(BrispWriteTest, CloudSwitchChecksItsRecordAndThePassword)
{
    uint8_t out[128] = {};
    const BrispCloudEnableRecord on = CloudRecord(1, kPassword), off = CloudRecord(2, kPassword);
    ASSERT_EQ(BRISP_SetDeviceConfig("SIMA01", 8, &off, sizeof off, out, sizeof out), 1);
    EXPECT_FALSE(Get("SIMA01").cloud.enabled);
    ASSERT_EQ(BRISP_SetDeviceConfig("SIMA01", 8, &on, sizeof on, out, sizeof out), 1);
    EXPECT_TRUE(Get("SIMA01").cloud.enabled);

    // Each copy of a valid record gets a single defect, so the refusal can be traced to that
    // field.
    BrispCloudEnableRecord badSize = on, badEnable = on, unterminated = on, reserved = on;
    badSize.dwSize = 151;
    badEnable.byEnable = 3;
    std::memset(unterminated.szPassword, 'p', sizeof unterminated.szPassword);
    reserved.byRes1[1] = 1;
    const BrispCloudEnableRecord wrong = CloudRecord(2, "Wrong#Pass1");
    struct Case
    {
        const char *what;
        const char *serial;
        unsigned command;
        const BrispCloudEnableRecord *record;
        unsigned size;
        unsigned error;
    };
    // The record has 152 bytes, so 151 is one short both as the argument and in the record's own
    // size field. The wrong password must stay in the last row, because `out` is checked for it
    // after the loop.
    const Case cases[] = {
        {"null serial", nullptr, 8, &off, 152, BRISP_ERR_PARAMETER},
        {"null record", "SIMA01", 8, nullptr, 152, BRISP_ERR_PARAMETER},
        {"other command", "SIMA01", 9, &off, 152, BRISP_ERR_PARAMETER},
        {"short input", "SIMA01", 8, &off, 151, BRISP_ERR_PARAMETER},
        {"size field", "SIMA01", 8, &badSize, 152, BRISP_ERR_PARAMETER},
        {"switch value", "SIMA01", 8, &badEnable, 152, BRISP_ERR_PARAMETER},
        {"reserved bytes", "SIMA01", 8, &reserved, 152, BRISP_ERR_PARAMETER},
        {"unterminated password", "SIMA01", 8, &unterminated, 152, BRISP_ERR_PARAMETER},
        {"unknown device", "NOPE99", 8, &off, 152, BRISP_ERR_NO_DEVICE},
        {"offline", "SIMD04", 8, &off, 152, BRISP_ERR_OFFLINE},
        {"inactive", "SIMB02", 8, &off, 152, BRISP_ERR_NOT_ACTIVATED},
        {"no cloud support", "SIMC03", 8, &on, 152, BRISP_ERR_NOT_SUPPORTED},
        {"wrong password", "SIMA01", 8, &wrong, 152, BRISP_ERR_PASSWORD},
    };
    for (const Case &c : cases) {
        std::memset(out, 0, sizeof out);
        EXPECT_EQ(BRISP_SetDeviceConfig(c.serial, c.command, c.record, c.size, out, sizeof out), 0) << c.what;
        EXPECT_EQ(BRISP_GetLastError(), c.error) << c.what;
    }
    // `out` is cleared before each row, so the 3 comes from the last one: the first wrong password
    // uses one of four attempts. The refusals before it did not count as attempts.
    EXPECT_EQ(out[0], 3) << "attempts left after the wrong password";
    // Most rows ask to switch off, so a refused write that still took effect would show here.
    EXPECT_TRUE(Get("SIMA01").cloud.enabled);
    EXPECT_EQ(BRISP_SetDeviceConfig("SIMA01", 8, &off, sizeof off, nullptr, 0), 0);
    EXPECT_EQ(BRISP_GetLastError(), static_cast<unsigned>(BRISP_ERR_PARAMETER));

    for (const std::string &text : CallRecorder::Texts("Brisp"))
        EXPECT_TRUE(text.find("Right#") == std::string::npos && text.find("Wrong#") == std::string::npos) << text;
    // The first call sent the "off" record, so its size 152 and switch value 2 are recorded in
    // clear and the password as stars.
    EXPECT_EQ(CallRecorder::Texts("Brisp").front(),
              "Brisp BRISP_SetDeviceConfig(\"SIMA01\", 8, {152, 2, ***}, 152, output, 128)");
}

TEST_F(BrispWriteTest, NetworkParametersChangeTheDeviceThatDeviceSdkLoginsThenReach)
{
    DevlinkTest::Reset();
    ASSERT_EQ(DLK_Init(), 1);
    uint8_t out[128] = {};
    BrispNetParamRecord params = NetParams("192.0.2.50", 8010);
    std::strcpy(params.szIPv6Address, "2001:db8::50");
    std::strcpy(params.szIPv6Gateway, "::");
    params.byIPv6MaskLen = 48;
    params.wHttpPort = 8080;
    // The MAC is given in upper case while the device holds it in lower case, so the lookup must
    // ignore case.
    ASSERT_EQ(BRISP_ModifyDeviceNetParam_V40("02:00:00:00:00:A1", kPassword, &params, out, sizeof out), 1);
    Device a = Get("SIMA01");
    EXPECT_EQ(a.address, "192.0.2.50");
    EXPECT_EQ(a.port, 8010);
    EXPECT_EQ(a.httpPort, 8080);
    EXPECT_EQ(a.ipv6Address, "2001:db8::50");
    EXPECT_EQ(a.ipv6Gateway, "::");
    EXPECT_EQ(a.ipv6Prefix, 48);
    DLK_DEVICEINFO_V40 info;
    EXPECT_GE(talvix::test::LoginDevice(a, &info), 0);

    // DHCP on: the device keeps its addresses, takes the port.
    BrispNetParamRecord dhcp = NetParams("0.0.0.0", 8020, 1);
    ASSERT_EQ(BRISP_ModifyDeviceNetParam_V40("02:00:00:00:00:a1", kPassword, &dhcp, out, sizeof out), 1);
    a = Get("SIMA01");
    EXPECT_TRUE(a.dhcp);
    EXPECT_EQ(a.address, "192.0.2.50");
    EXPECT_EQ(a.port, 8020);

    // An empty IPv6 address keeps the IPv6 parameters.
    BrispNetParamRecord v4only = NetParams("192.0.2.51", 8000);
    // DHCP is 0 in this record, so the write also turns DHCP off again and the IPv4 address takes
    // effect.
    ASSERT_EQ(BRISP_ModifyDeviceNetParam_V40("02:00:00:00:00:a1", kPassword, &v4only, out, sizeof out), 1);
    a = Get("SIMA01");
    EXPECT_FALSE(a.dhcp);
    EXPECT_EQ(a.address, "192.0.2.51");
    EXPECT_EQ(a.ipv6Address, "2001:db8::50");

    const std::vector<std::string> texts = CallRecorder::Texts("Brisp");
    EXPECT_EQ(texts.front(), "Brisp BRISP_ModifyDeviceNetParam_V40(\"02:00:00:00:00:A1\", ***, {\"192.0.2.50\", "
                             "\"255.255.255.0\", \"192.0.2.1\", \"2001:db8::50\", \"::\", 8010, 48, 0, 8080}, "
                             "output, 128)");
}

TEST_F(BrispWriteTest, NetworkParameterRefusalsLeaveTheNetworkAsItWas)
{
    BrispNetParamRecord good = NetParams("192.0.2.60", 8000);
    BrispNetParamRecord conflict = NetParams("192.0.2.2", 8000), badAddress = NetParams("192.0.2.300", 8000),
                        badMask = NetParams("192.0.2.60", 8000), badGateway = NetParams("192.0.2.60", 8000),
                        portZero = NetParams("192.0.2.60", 0), dhcpTwo = NetParams("192.0.2.60", 8000, 2),
                        unterminated = NetParams("192.0.2.60", 8000), badIpv6 = NetParams("192.0.2.60", 8000);
    // A mask needs its one bits in an unbroken run from the left, and this one has a gap in the
    // second byte.
    std::strcpy(badMask.szIPv4SubnetMask, "255.0.255.0");
    std::strcpy(badGateway.szIPv4Gateway, "gateway");
    std::memset(unterminated.szIPv4Gateway, '1', sizeof unterminated.szIPv4Gateway);
    std::strcpy(badIpv6.szIPv6Address, "2001:db8::zz");
    BrispNetParamRecord dhcpOn = NetParams("192.0.2.60", 8000, 1);
    BrispNetParamRecord ipv6Change = NetParams("192.0.2.60", 8000);
    std::strcpy(ipv6Change.szIPv6Address, "2001:db8::60");
    struct Case
    {
        const char *what;
        const char *mac;
        const char *password;
        const BrispNetParamRecord *record;
        unsigned error;
    };
    // No active, online device is sent a wrong password here, so the attempt counter cannot turn a
    // later row's error into a lock. The last two rows carry valid values that SIMC03 lacks the
    // ability for.
    const Case cases[] = {
        {"null MAC", nullptr, kPassword, &good, BRISP_ERR_PARAMETER},
        {"null password", "02:00:00:00:00:a1", nullptr, &good, BRISP_ERR_PARAMETER},
        {"null record", "02:00:00:00:00:a1", kPassword, nullptr, BRISP_ERR_PARAMETER},
        {"unterminated text", "02:00:00:00:00:a1", kPassword, &unterminated, BRISP_ERR_PARAMETER},
        {"unknown MAC", "02:00:00:00:00:ff", kPassword, &good, BRISP_ERR_NO_DEVICE},
        {"offline", "02:00:00:00:00:d4", kPassword, &good, BRISP_ERR_OFFLINE},
        {"inactive", "02:00:00:00:00:b2", "", &good, BRISP_ERR_NOT_ACTIVATED},
        {"address and port of another", "02:00:00:00:00:a1", kPassword, &conflict, BRISP_ERR_ADDRESS_CONFLICT},
        {"bad address", "02:00:00:00:00:a1", kPassword, &badAddress, BRISP_ERR_PARAMETER},
        {"bad mask", "02:00:00:00:00:a1", kPassword, &badMask, BRISP_ERR_PARAMETER},
        {"bad gateway", "02:00:00:00:00:a1", kPassword, &badGateway, BRISP_ERR_PARAMETER},
        {"port 0", "02:00:00:00:00:a1", kPassword, &portZero, BRISP_ERR_PARAMETER},
        {"DHCP 2", "02:00:00:00:00:a1", kPassword, &dhcpTwo, BRISP_ERR_PARAMETER},
        {"bad IPv6", "02:00:00:00:00:a1", kPassword, &badIpv6, BRISP_ERR_PARAMETER},
        {"DHCP without support", "02:00:00:00:00:c3", kPassword, &dhcpOn, BRISP_ERR_NOT_SUPPORTED},
        {"IPv6 not changeable", "02:00:00:00:00:c3", kPassword, &ipv6Change, BRISP_ERR_NOT_SUPPORTED},
    };
    const std::vector<Device> table = network.GetDevices();
    for (const Case &c : cases) {
        uint8_t out[128] = {};
        EXPECT_EQ(BRISP_ModifyDeviceNetParam_V40(c.mac, c.password, c.record, out, sizeof out), 0) << c.what;
        EXPECT_EQ(BRISP_GetLastError(), c.error) << c.what;
    }
    EXPECT_EQ(network.GetDevices(), table);
}

TEST_F(BrispWriteTest, WrongPasswordsGiveAttemptsLeftThenLockTheDevice)
{
    BrispNetParamRecord params = NetParams("192.0.2.70", 8000);
    uint8_t out[128];
    // Four attempts are allowed, so the first three failures leave 3, 2 and 1. The fourth is made
    // after the loop because it gives a different error.
    for (int left : {3, 2, 1}) {
        std::memset(out, 0, sizeof out);
        EXPECT_EQ(BRISP_ModifyDeviceNetParam_V40("02:00:00:00:00:a1", "Wrong#1", &params, out, sizeof out), 0);
        EXPECT_EQ(BRISP_GetLastError(), static_cast<unsigned>(BRISP_ERR_PASSWORD));
        EXPECT_EQ(out[0], left);
    }
    // The last attempt locks: minutes in byte 1; then even the right password is refused.
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(BRISP_ModifyDeviceNetParam_V40("02:00:00:00:00:a1", "Wrong#1", &params, out, sizeof out), 0);
    EXPECT_EQ(BRISP_GetLastError(), static_cast<unsigned>(BRISP_ERR_LOCKED));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 30);
    EXPECT_EQ(BRISP_ModifyDeviceNetParam_V40("02:00:00:00:00:a1", kPassword, &params, out, sizeof out), 0);
    EXPECT_EQ(BRISP_GetLastError(), static_cast<unsigned>(BRISP_ERR_LOCKED));
    EXPECT_EQ(Get("SIMA01").address, "192.0.2.1");

    // A device without lock information locks too, but tells no minutes.
    BrispNetParamRecord other = NetParams("192.0.2.71", 8000);
    // The same four failures lock this device, which shows that attempts are counted per device.
    // Just the last call is examined: the error is still the thread's latest and `out` was cleared
    // before it.
    for (int i = 0; i < 4; ++i) {
        std::memset(out, 0, sizeof out);
        BRISP_ModifyDeviceNetParam_V40("02:00:00:00:00:c3", "Wrong#1", &other, out, sizeof out);
    }
    EXPECT_EQ(BRISP_GetLastError(), static_cast<unsigned>(BRISP_ERR_LOCKED));
    EXPECT_EQ(out[1], 0);
}

// A successful write returns after its report was delivered, so the reports are taken right away
// with no scan in between. Each write must give one report with result 2 that already shows the
// new state.
TEST_F(BrispWriteTest, WritesWhileDiscoveryRunsReturnAfterTheDeviceIsReportedAgain)
{
    Start();
    reports.Take();
    ASSERT_EQ(BRISP_ActivateDevice("SIMB02", kPassword), 1);
    std::vector<BrispDiscoveryRecord> got = reports.Take();
    ASSERT_EQ(Summary(got), std::vector<std::string>{"2 SIMB02"});
    EXPECT_EQ(got[0].byActivated, 0);

    // The same cloud state again: still reported.
    uint8_t out[128] = {};
    const BrispCloudEnableRecord on = CloudRecord(1, kPassword);
    ASSERT_EQ(BRISP_SetDeviceConfig("SIMA01", 8, &on, sizeof on, out, sizeof out), 1);
    got = reports.Take();
    ASSERT_EQ(Summary(got), std::vector<std::string>{"2 SIMA01"});
    EXPECT_EQ(got[0].byCloudEnabled, 1);

    BrispNetParamRecord params = NetParams("192.0.2.80", 8080);
    ASSERT_EQ(BRISP_ModifyDeviceNetParam_V40("02:00:00:00:00:c3", kPassword, &params, out, sizeof out), 1);
    got = reports.Take();
    ASSERT_EQ(Summary(got), std::vector<std::string>{"2 SIMC03"});
    EXPECT_EQ(Text(got[0].szIPv4Address, sizeof got[0].szIPv4Address), "192.0.2.80");
    EXPECT_EQ(got[0].dwPort, 8080u);

    // A failed write asks for no scan.
    ASSERT_EQ(BRISP_ModifyDeviceNetParam_V40("02:00:00:00:00:c3", "Wrong#1", &params, out, sizeof out), 0);
    // This scan flushes whatever the failed write might have caused, so an empty list covers both
    // a report from the write and one from the scan.
    ASSERT_TRUE(BrispTest::Scan());
    EXPECT_TRUE(reports.Take().empty());
}

// The order of steps carries this test: the write's report hangs in the callback, Stop is called,
// the write has to return, and only then is the callback released. A write that waited on for its
// report would never return, as the release comes after it.
TEST_F(BrispWriteTest, AWriteWaitingForItsReportReturnsWhenDiscoveryStops)
{
    // The report thread hangs in a callback until released.
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        // All three flags are guarded by `mutex`. `hold` lets the first scan pass, `held` tells
        // the test that the report thread is stuck, and `release` stays true so that later
        // callbacks are not caught again.
        bool hold = false, held = false, release = false;
    } gate;
    auto holding = [](const BrispDiscoveryRecord *, void *user) {
        auto *g = static_cast<Gate *>(user);
        std::unique_lock<std::mutex> lock(g->mutex);
        if (!g->hold)
            return;
        g->held = true;
        g->changed.notify_all();
        // Waiting gives up the mutex, which lets the test lock it to see `held` and to set
        // `release`.
        g->changed.wait(lock, [g] { return g->release; });
    };
    ASSERT_EQ(BRISP_Start_V30(holding, 1, &gate), 1);
    ASSERT_TRUE(BrispTest::Scan());
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.hold = true;
    }
    // The async policy is needed here and for the stop. A deferred call would not run until get(),
    // so `held` would never become true, and Stop would come too late to free the write.
    auto write = std::async(std::launch::async, [] { return BRISP_ActivateDevice("SIMB02", kPassword); });
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.changed.wait(lock, [&] { return gate.held; });
    }
    auto stop = std::async(std::launch::async, [] { return BRISP_Stop(); });
    EXPECT_EQ(write.get(), 1) << "returned while the report thread still hangs";
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.release = true;
    }
    gate.changed.notify_all();
    // Read after the release, because Stop itself has to wait for the callback that is still
    // running.
    EXPECT_EQ(stop.get(), 1);
    EXPECT_FALSE(BrispTest::IsRunning());
}
