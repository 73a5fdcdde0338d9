/*
 * Tests the callback that turns discovery reports into posted CBrispEvents. The first tests call
 * it directly with hand-made reports and compare kind and record of the event that reaches a
 * Receiver. The last one runs it through the simulated discovery library, with start, scans and
 * stop on other threads. Events wait in Qt's queue until Deliver is called on the test's own
 * thread, so nothing arrives before a test asks for it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QObject>

#include "SimDevice.h"
#include "BrispEvent.h"
#include "DeviceFindCallback.h"
#include "brisp/BrispTest.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"

using namespace BrispCommDialog;

namespace {

// Keeps a copy of every CBrispEvent it gets.
class Receiver : public QObject
{
public:
    // Copies, because Qt deletes a posted event once it has been delivered.
    std::vector<CBrispEvent> events;
    int others = 0;

protected:
    // Qt hands events of type QEvent::User and above to this handler. The cast is made only after
    // the type matches; anything else is just counted.
    void customEvent(QEvent *e) override
    {
        if (e->type() == CBrispEvent::kType)
            events.push_back(*static_cast<CBrispEvent *>(e));
        else
            ++others;
    }
};

// Delivers what was posted to the receiver and hands it over.
std::vector<CBrispEvent> Deliver(Receiver &receiver)
{
    // Type 0 means all event types. It delivers at once, without a running event loop.
    QCoreApplication::sendPostedEvents(&receiver, 0);
    std::vector<CBrispEvent> events = std::move(receiver.events);
    // A vector that was moved from is valid but its content is unspecified, so it is cleared
    // before the next round.
    receiver.events.clear();
    return events;
}

// N is deduced from the array, so the copy cannot run past the field. A text of N or more
// characters fills it without a terminator; a shorter one is followed by zeros.
template <size_t N>
void Put(char (&field)[N], const char *text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(N, std::strlen(text)));
}

// A report with every field the callback reads set.
BrispDiscoveryRecord Report(uint32_t result)
{
    BrispDiscoveryRecord r;
    std::memset(&r, 0, sizeof r);
    r.dwSize = sizeof r;
    Put(r.szSerialNO, "RUDIC-000000011");
    Put(r.szMAC, "02:54:56:00:00:11");
    Put(r.szIPv4Address, "192.0.2.11");
    Put(r.szIPv4SubnetMask, "255.255.255.0");
    r.dwDeviceType = 31;
    r.dwPort = 8000;
    Put(r.szSoftwareVersion, "V5.6.3 build 240105");
    Put(r.szDSPVersion, "V7.3");
    Put(r.szBootTime, "2024-05-02 08:15:30");
    r.dwResult = result;
    Put(r.szDevDesc, "TVX-IPC2041");
    Put(r.szIPv4Gateway, "192.0.2.1");
    Put(r.szIPv6Address, "2001:db8::11");
    Put(r.szIPv6Gateway, "2001:db8::1");
    r.byIPv6MaskLen = 64;
    r.bySupport = 7;
    r.byDhcpEnabled = 1;
    r.byGatewayValid = 1;
    r.wHttpPort = 8080;
    r.byActivated = 1;
    r.bySupport1 = 2;
    r.bySupportCloud = 1;
    r.byCloudEnabled = 2;
    r.byCodeModifiable = 1;
    return r;
}

// Covers the fields that have no counterpart set in Report too: both reserved numbers are 0 and
// byValid is 1. The HTTP port comes from wHttpPort and must not be mixed up with dwPort, hence
// 8080 against 8000.
void ExpectAllFields(const BRISP_DEVICE_INFO_V20 &d)
{
    EXPECT_STREQ(d.szSerialNO, "RUDIC-000000011");
    EXPECT_STREQ(d.szMAC, "02:54:56:00:00:11");
    EXPECT_STREQ(d.szIPv4Address, "192.0.2.11");
    EXPECT_STREQ(d.szIPv4SubNetMask, "255.255.255.0");
    EXPECT_STREQ(d.szIPv4Gateway, "192.0.2.1");
    EXPECT_STREQ(d.szIPv6Address, "2001:db8::11");
    EXPECT_STREQ(d.szIPv6Gateway, "2001:db8::1");
    EXPECT_STREQ(d.szDeviceSoftwareVersion, "V5.6.3 build 240105");
    EXPECT_STREQ(d.szDSPVersion, "V7.3");
    EXPECT_STREQ(d.szBootTime, "2024-05-02 08:15:30");
    EXPECT_STREQ(d.szDevDesc, "TVX-IPC2041");
    EXPECT_EQ(d.dwDeviceType, 31u);
    EXPECT_EQ(d.dwPort, 8000u);
    EXPECT_EQ(d.dwHttpPort, 8080u);
    EXPECT_EQ(d.dwReserved1, 0u);
    EXPECT_EQ(d.dwReserved2, 0u);
    EXPECT_EQ(d.byValid, 1);
    EXPECT_EQ(d.byIPv6MaskLen, 64);
    EXPECT_EQ(d.byDhcpEnabled, 1);
    EXPECT_EQ(d.byGatewayValid, 1);
    EXPECT_EQ(d.bySupport, 7);
    EXPECT_EQ(d.byActivated, 1);
    EXPECT_EQ(d.bySupport1, 2);
    EXPECT_EQ(d.bySupportCloud, 1);
    EXPECT_EQ(d.byCloudEnabled, 2);
    EXPECT_EQ(d.byCodeModifiable, 1);
}

} // namespace

TEST(DeviceFindCallbackTest, ReportsBecomeEventsByTheirResultCode)
{
    // change gets the report and its bytes, for texts that run over their fields.
    struct Case
    {
        const char *what;
        uint32_t result;
        std::function<void(BrispDiscoveryRecord &, char *)> change;
        int kind; // 0: no event
        std::function<void(const BRISP_DEVICE_INFO_V20 &)> check;
    };
    const auto none = [](BrispDiscoveryRecord &, char *) {};
    const Case cases[] = {
        {"code 0", 0, none, 0, nullptr},
        {"code 1: a device appeared", 1, none, 1, ExpectAllFields},
        {"code 2: it changed", 2, none, 2, ExpectAllFields},
        {"code 4 is taken as 1", 4, none, 1, ExpectAllFields},
        {"code 5", 5, none, 0, nullptr},
        {"code 0xffffffff", 0xffffffffu, none, 0, nullptr},
        {"code 3: offline, serial and MAC only", 3, none, 3,
         [](const BRISP_DEVICE_INFO_V20 &d) {
             BRISP_DEVICE_INFO_V20 expected;
             // Zeroes byValid too, which a new record has as 1, so the expected offline record is
             // blank except for its serial and MAC.
             std::memset(static_cast<void *>(&expected), 0, sizeof expected);
             std::strcpy(expected.szSerialNO, "RUDIC-000000011");
             std::strcpy(expected.szMAC, "02:54:56:00:00:11");
             EXPECT_EQ(std::memcmp(&d, &expected, sizeof d), 0);
             EXPECT_EQ(d.byValid, 0);
         }},
        {"no readable text", 1,
         [](BrispDiscoveryRecord &, char *b) {
             // Leaves no zero byte from the serial through the first 64 bytes of the start time.
             // With no text that ends, the report is dropped although its code is 1.
             std::memset(b + offsetof(BrispDiscoveryRecord, szSerialNO), 'x',
                         offsetof(BrispDiscoveryRecord, szBootTime) + 64 - offsetof(BrispDiscoveryRecord, szSerialNO));
         },
         0, nullptr},
        {"only the start time readable", 1,
         [](BrispDiscoveryRecord &r, char *b) {
             // Same fill, but it stops before the start time. That one readable text is enough for
             // an event, and the unterminated ones arrive cut: 48 characters of serial, 19 of MAC
             // and address, 47 of firmware.
             std::memset(b + offsetof(BrispDiscoveryRecord, szSerialNO), 'x',
                         offsetof(BrispDiscoveryRecord, szBootTime) - offsetof(BrispDiscoveryRecord, szSerialNO));
             Put(r.szBootTime, "2024");
         },
         1,
         [](const BRISP_DEVICE_INFO_V20 &d) {
             EXPECT_EQ(std::string(d.szSerialNO), std::string(48, 'x'));
             EXPECT_EQ(std::string(d.szMAC), std::string(19, 'x'));
             EXPECT_EQ(std::string(d.szIPv4Address), std::string(19, 'x'));
             EXPECT_EQ(std::string(d.szDeviceSoftwareVersion), std::string(47, 'x'));
             EXPECT_STREQ(d.szBootTime, "2024");
         }},
        {"IPv4 address over 19 characters", 1,
         [](BrispDiscoveryRecord &, char *b) {
             std::strcpy(b + offsetof(BrispDiscoveryRecord, szIPv4Address), "192.168.100.200:12345");
         },
         1,
         [](const BRISP_DEVICE_INFO_V20 &d) {
             EXPECT_STREQ(d.szIPv4Address, "192.168.100.200:123");
             EXPECT_STREQ(d.szIPv4SubNetMask, "12345");
         }},
        {"mask over 19 characters", 1,
         [](BrispDiscoveryRecord &, char *b) {
             // 20 characters and the terminator, 21 bytes in all; the last 0 is cut off to leave
             // 19.
             std::memcpy(b + offsetof(BrispDiscoveryRecord, szIPv4SubnetMask), "255.255.255.000.0000", 21);
         },
         1, [](const BRISP_DEVICE_INFO_V20 &d) { EXPECT_STREQ(d.szIPv4SubNetMask, "255.255.255.000.000"); }},
        {"serial of 48 characters", 1, [](BrispDiscoveryRecord &r, char *) { std::memset(r.szSerialNO, 'S', 48); },
         1, [](const BRISP_DEVICE_INFO_V20 &d) { EXPECT_EQ(std::string(d.szSerialNO), std::string(48, 'S')); }},
        {"firmware filling its 48 bytes", 1,
         [](BrispDiscoveryRecord &r, char *) { std::memset(r.szSoftwareVersion, 'F', 48); }, 1,
         [](const BRISP_DEVICE_INFO_V20 &d) {
             // One character less than the report holds, whereas a serial of 48 characters is kept
             // whole.
             EXPECT_EQ(std::string(d.szDeviceSoftwareVersion), std::string(47, 'F'));
         }},
        {"texts with %", 2,
         [](BrispDiscoveryRecord &r, char *) {
             // Format characters must come through literally, so the texts may not be used as a
             // format string on the way.
             Put(r.szDevDesc, "TVX-%s%d%%");
             Put(r.szSerialNO, "SN%n%x");
         },
         2,
         [](const BRISP_DEVICE_INFO_V20 &d) {
             EXPECT_STREQ(d.szDevDesc, "TVX-%s%d%%");
             EXPECT_STREQ(d.szSerialNO, "SN%n%x");
         }},
    };
    Receiver receiver;
    for (const Case &c : cases) {
        // A new report for each case, since change writes into it.
        BrispDiscoveryRecord report = Report(c.result);
        c.change(report, reinterpret_cast<char *>(&report));
        // The callback takes its receiver as an untyped pointer. Converting to QObject * first
        // makes sure that the address passed is that of the QObject part.
        DeviceFindCallback(&report, static_cast<QObject *>(&receiver));
        const std::vector<CBrispEvent> events = Deliver(receiver);
        if (c.kind == 0) {
            EXPECT_TRUE(events.empty()) << c.what;
            // Cases without an event have no check, and calling an empty std::function would
            // throw.
            continue;
        }
        ASSERT_EQ(events.size(), 1u) << c.what;
        EXPECT_EQ(events[0].m_iKind, c.kind) << c.what;
        // Adds the case's name to failures inside check, which cannot name it themselves.
        SCOPED_TRACE(c.what);
        c.check(events[0].m_stDeviceInfo);
    }
    EXPECT_EQ(receiver.others, 0);
}

TEST(DeviceFindCallbackTest, ANullReportOrReceiverIsDropped)
{
    Receiver receiver;
    DeviceFindCallback(nullptr, static_cast<QObject *>(&receiver));
    const BrispDiscoveryRecord report = Report(1);
    DeviceFindCallback(&report, nullptr);
    EXPECT_TRUE(Deliver(receiver).empty());
}

namespace {

DeviceSim::Device SimDevice(const std::string &serial, const std::string &mac, const std::string &address)
{
    // The qualified name is needed: without it the call would look for a four-argument version in
    // this namespace.
    return talvix::test::SimDevice(serial, mac, address, "Right#Pass1");
}

} // namespace

// The discovery stand-in calls back on its own thread; starts, scans and
// the stop come from other threads. Every report arrives as one event, in
// order, and nothing after the stop.
TEST(DeviceFindCallbackTest, ReportsOfTheDiscoveryLibraryArriveAsEventsOnTheReceiversThread)
{
    BrispTest::Reset();
    // No waiting between scans; the test asks for them itself.
    BrispTest::SetScanInterval(std::chrono::milliseconds(0));
    DeviceSim::CDeviceNetwork &network = DeviceSim::CDeviceNetwork::Instance();
    ASSERT_TRUE(network.SetDevices({SimDevice("SIMA01", "02:00:00:00:00:a1", "192.0.2.1"),
                                    SimDevice("SIMB02", "02:00:00:00:00:b2", "192.0.2.2")}));
    CallRecorder::Clear();
    Receiver receiver;
    QObject *target = &receiver;

    // Joining right away puts start, scans and stop in a strict order although they run on
    // different threads. An ASSERT in here leaves just the lambda, not the test.
    std::thread([target] {
        ASSERT_EQ(BRISP_Start_V30(DeviceFindCallback, 1, target), 1);
        ASSERT_TRUE(BrispTest::Scan());
    }).join();
    std::thread([&network] {
        // Between the scans one device goes offline and the other moves, giving one report of kind
        // 3 and one of kind 2.
        ASSERT_TRUE(network.SetOnline("SIMB02", false));
        ASSERT_TRUE(network.Update("SIMA01", [](DeviceSim::Device &d) { d.address = "192.0.2.9"; }));
        ASSERT_TRUE(BrispTest::Scan());
    }).join();
    std::thread([] { ASSERT_EQ(BRISP_Stop(), 1); }).join();
    // Taken after the stop, as the base for counting what is called later.
    const size_t calls = CallRecorder::Calls("Brisp").size();

    std::vector<std::string> got;
    // An offline event carries no address, so its line ends in the blank: "3 SIMB02 ".
    for (const CBrispEvent &e : Deliver(receiver))
        got.push_back(std::to_string(e.m_iKind) + " " + e.m_stDeviceInfo.szSerialNO + " " +
                      e.m_stDeviceInfo.szIPv4Address);
    EXPECT_EQ(got, (std::vector<std::string>{"1 SIMA01 192.0.2.1", "1 SIMB02 192.0.2.2", "2 SIMA01 192.0.2.9",
                                             "3 SIMB02 "}));

    // A device coming back would be news for a running search; after the stop it must not produce
    // an event.
    ASSERT_TRUE(network.SetOnline("SIMB02", true));
    EXPECT_EQ(BRISP_SendInquiry(), 0);
    EXPECT_FALSE(BrispTest::Scan());
    EXPECT_TRUE(Deliver(receiver).empty());
    EXPECT_EQ(CallRecorder::Calls("Brisp").size(), calls + 1) << "the refused inquiry only";

    // The simulated library and network outlive this test, so both are reset for the next one.
    BrispTest::Reset();
    network.ResetForTest();
}
