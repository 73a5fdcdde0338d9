// The network parameters dialog over records of the online device table on
// the shipped network: field checks, what is sent, the record and the table
// after a change, wrong passwords and locks, and a dialog that shows one
// device after another as the device wizard uses it.
#include <cstring>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

#include "BrispNetinfoDlg.h"
#include "DeviceLogin.h"
#include "DiscoveryFixture.h"

using namespace BrispCommDialog;
using namespace talvix::test;
using W = COnlineDeviceWidget;

namespace {

// Gives the tests a table already filled from the simulated network, and readers for what the
// dialog sent and which tips it showed. Both readers work on the recorder's text, so a test that
// repeats an action clears the recorder first to see just its own calls.
class NetinfoTest : public DiscoveryTest
{
protected:
    void SetUp() override
    {
        DiscoveryTest::SetUp();
        // An activated camera with an empty gateway, added to the shipped devices for the test
        // that shows several devices in turn. It has to be on the network before StartSearch so
        // that the search can report it.
        DeviceSim::Device noGateway = InactiveCamera("RUDIC-000000043", 43, true);
        noGateway.gateway.clear();
        noGateway.activated = true;
        noGateway.user = "admin";
        noGateway.password = kShippedPassword;
        AddDevices({noGateway});
        m_pTable = new W(nullptr, 1);
        m_pTable->StartSearch();
        // Runs the deliveries of the search now, so that the rows exist before a test asks for
        // one.
        Deliver();
    }
    void TearDown() override
    {
        // The table was made without a parent, so nothing else deletes it; it goes before the base
        // class takes down what it was searching.
        delete m_pTable;
        DiscoveryTest::TearDown();
    }

    // Returns a copy of the table's record, so a test can change it or hand its address to a
    // dialog without touching the table. The serial check catches a lookup that hit the wrong row.
    BRISP_DEVICE_INFO_V20 Record(const char *serial)
    {
        BRISP_DEVICE_INFO_V20 info;
        m_pTable->GetDeviceInfo(info, RowOf(*m_pTable, serial));
        EXPECT_STREQ(info.szSerialNO, serial);
        return info;
    }
    // The parameter record of the last change sent, as the recorder wrote it.
    static std::string Sent()
    {
        // An empty result means that no change was sent, which tests use as their "nothing sent"
        // check. Otherwise the text from the first '{' to the first '}' is returned, both
        // included. Its order is IPv4 address, mask and gateway, IPv6 address and gateway, port,
        // prefix length, DHCP and one more number.
        const std::vector<std::string> calls = Calls("Brisp", "BRISP_ModifyDeviceNetParam_V40");
        if (calls.empty())
            return std::string();
        const std::string &call = calls.back();
        return call.substr(call.find('{'), call.find('}') - call.find('{') + 1);
    }
    static std::string Tips()
    {
        // Joins the quoted texts of the recorded tips without a separator, quotes included. One
        // tip gives "\"text\"", none gives an empty string, and a second one would make the
        // comparison fail.
        std::string tips;
        for (const std::string &t : Calls("Widgetry", "CToolTip::ShowText"))
            tips += t.substr(t.find('"'), t.rfind('"') - t.find('"') + 1);
        return tips;
    }

    W *m_pTable = nullptr;
};

TEST_F(NetinfoTest, PortFromTwoThousandTo65535)
{
    CBrispNetinfoDlg dialog;
    dialog.SetDeviceInfo(Record(kFrontGate));
    dialog.GetPasswordEdit()->setText(kShippedPassword);
    EXPECT_EQ(dialog.GetPortEdit()->text(), QStringLiteral("8000"));
    EXPECT_EQ(dialog.GetPortEdit()->toolTip(), QStringLiteral("Port No. ranges from 2000 to 65535."));
    const struct
    {
        const char *port;
        // Both ends of the range are accepted and their neighbours 1999 and 65536 are refused. "
        // 2000 " passes because blanks around the number are ignored; an empty text and a word get
        // the same tip as a number out of range.
        bool sent;
    } cases[] = {{"1999", false}, {"", false}, {"port", false}, {"65536", false}, {" 2000 ", true}, {"65535", true}};
    for (const auto &c : cases) {
        // Without this the calls and tips of earlier cases would be counted again.
        CallRecorder::Clear();
        dialog.GetPortEdit()->setText(c.port);
        dialog.OnModifyNetInfoForDeviceWizzard();
        EXPECT_EQ(Calls("Brisp", "BRISP_ModifyDeviceNetParam_V40").size(), c.sent ? 1u : 0u) << c.port;
        EXPECT_EQ(Tips(), c.sent ? "" : "\"Port No. ranges from 2000 to 65535.\"") << c.port;
    }
    // The recorder was cleared before the last case, so this is the change sent for "65535"; the
    // other values are those of the front gate's record.
    EXPECT_EQ(Sent(), "{\"192.0.2.11\", \"255.255.255.0\", \"192.0.2.1\", \"2001:db8::11\", \"2001:db8::1\", 65535, 64, 0, 80}");
}

// A caller that keeps the dialog's record may hand it back: the dialog
// still shows and sends that device.
TEST_F(NetinfoTest, TheDialogsOwnRecordGivenBackKeepsItsDevice)
{
    BRISP_DEVICE_INFO_V20 record = Record(kFrontGate);
    const BRISP_DEVICE_INFO_V20 before = record;
    CBrispNetinfoDlg dialog(nullptr, &record);
    // The argument is the very object the dialog already points to, so source and destination can
    // be the same memory. The byte comparison below shows that no field gets lost on the way.
    dialog.SetDeviceInfo(record);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    EXPECT_EQ(dialog.GetSerialLabel()->text(), QString(kFrontGate));
    EXPECT_EQ(dialog.GetIpAddrEdit()->text(), QStringLiteral("192.0.2.11"));
    dialog.GetPasswordEdit()->setText(kShippedPassword);
    dialog.OnModifyNetInfo();
    EXPECT_EQ(Sent(), "{\"192.0.2.11\", \"255.255.255.0\", \"192.0.2.1\", \"2001:db8::11\", \"2001:db8::1\", 8000, 64, "
                      "0, 80}");
}

TEST_F(NetinfoTest, WithDhcpTheRecordsValuesAreSentAndOnlyPortAndDhcpChange)
{
    BRISP_DEVICE_INFO_V20 record = Record(kLobby);
    const BRISP_DEVICE_INFO_V20 before = record;
    CBrispNetinfoDlg dialog(nullptr, &record);
    EXPECT_TRUE(dialog.GetDhcpCheckBox()->isChecked());
    EXPECT_FALSE(dialog.GetIpAddrEdit()->isEnabled());
    dialog.GetIpAddrEdit()->setText("not an address");
    dialog.GetSubnetMaskEdit()->clear();
    dialog.GetPortEdit()->setText("8100");
    dialog.GetPasswordEdit()->setText(kShippedPassword);
    dialog.OnModifyNetInfo();
    EXPECT_EQ(Tips(), "");
    EXPECT_EQ(Sent(), "{\"192.0.2.12\", \"255.255.255.0\", \"192.0.2.1\", \"\", \"\", 8100, 0, 1, 80}");
    // Builds the expected record from the old one with just the port changed. DHCP was on before
    // and still is, so the comparison of all bytes also shows that the ignored address texts did
    // not reach the record.
    BRISP_DEVICE_INFO_V20 expected = before;
    expected.dwPort = 8100;
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);

    // Switching DHCP off frees the address fields.
    dialog.GetDhcpCheckBox()->setChecked(false);
    EXPECT_TRUE(dialog.GetIpAddrEdit()->isEnabled());
}

TEST_F(NetinfoTest, EachFieldIsCheckedBeforeAnythingIsSent)
{
    CBrispNetinfoDlg dialog;
    dialog.SetDeviceInfo(Record(kFrontGate));
    dialog.GetPasswordEdit()->setText(kShippedPassword);
    // IPv6 of the front gate may be changed: its fields come with the box.
    EXPECT_FALSE(dialog.GetIPv6CheckBox()->isChecked());
    EXPECT_EQ(dialog.GetIPv6CheckBox()->text(), QStringLiteral("IPv6(Disable)"));
    // Looked up by object name because GetIPv6Edit hides the field it returns, which would spoil a
    // check of its visibility.
    EXPECT_TRUE(dialog.findChild<QLineEdit *>("lineEditIPv6")->isHidden());
    dialog.GetIPv6CheckBox()->setChecked(true);
    EXPECT_EQ(dialog.GetIPv6CheckBox()->text(), QStringLiteral("IPv6(Enable)"));
    EXPECT_FALSE(dialog.findChild<QLineEdit *>("lineEditIPv6")->isHidden());
    QLineEdit *ip = dialog.GetIpAddrEdit(), *mask = dialog.GetSubnetMaskEdit(), *gateway = dialog.GetGatewayEdit();
    // The three IPv6 getters are called once and their pointers kept, since another call would
    // hide the field again.
    QLineEdit *ipv6 = dialog.GetIPv6Edit(), *prefix = dialog.GetSubnetPrefixLengthEdit(),
              *ipv6Gateway = dialog.GetIPv6GatewayEdit();
    EXPECT_TRUE(ipv6->isHidden() && prefix->isHidden() && ipv6Gateway->isHidden())
        << "the getters hide them; the wizard shows them again";
    // Undoes the hiding by the getters, so the cases below run with the IPv6 fields visible.
    for (QLineEdit *field : {ipv6, prefix, ipv6Gateway})
        field->show();

    struct Case
    {
        // The field that gets the text, and also the one the tip must be placed at.
        QLineEdit *field;
        const char *text;
        const char *tip; // null: sent
        const char *sent;
    };
    const Case cases[] = {
        {ip, "", "IP address cannot be empty.", nullptr},
        {ip, "192.0.2.011", "IP Address not correct.", nullptr},
        {ip, "127.0.0.2", "IP Address not correct.", nullptr},
        {mask, " ", "Subnet mask cannot be empty.", nullptr},
        {mask, "255.0.255.0", "Subnet Mask not correct.", nullptr},
        {gateway, "", "Default gateway cannot be empty.", nullptr},
        {gateway, "192.0.2.256", "Default gateway is not correct.", nullptr},
        {gateway, "0.0.0.0", nullptr,
         "{\"192.0.2.11\", \"255.255.255.0\", \"0.0.0.0\", \"2001:db8::11\", \"2001:db8::1\", 8000, 64, 0, 80}"},
        {ipv6, "", "IPv6 Address cannot be empty.", nullptr},
        {ipv6, "2001:db8::11::", "IPv6 Address is not correct.", nullptr},
        {prefix, "2", "The length of subnet prefix range 3~127.", nullptr},
        {prefix, "128", "The length of subnet prefix range 3~127.", nullptr},
        {prefix, "", "The length of subnet prefix range 3~127.", nullptr},
        {prefix, "3", nullptr,
         "{\"192.0.2.11\", \"255.255.255.0\", \"192.0.2.1\", \"2001:db8::11\", \"2001:db8::1\", 8000, 3, 0, 80}"},
        {prefix, "127", nullptr,
         "{\"192.0.2.11\", \"255.255.255.0\", \"192.0.2.1\", \"2001:db8::11\", \"2001:db8::1\", 8000, 127, 0, 80}"},
        {ipv6Gateway, "", "IPv6 Gateway cannot be empty.", nullptr},
        {ipv6Gateway, "gateway", "IPv6 Gateway is not correct.", nullptr},
        {ipv6Gateway, "::", nullptr,
         "{\"192.0.2.11\", \"255.255.255.0\", \"192.0.2.1\", \"2001:db8::11\", \"::\", 8000, 64, 0, 80}"},
        {ipv6Gateway, "0:0:0:0:0:0:0:0", nullptr,
         "{\"192.0.2.11\", \"255.255.255.0\", \"192.0.2.1\", \"2001:db8::11\", \"0:0:0:0:0:0:0:0\", 8000, 64, 0, 80}"},
    };
    for (const Case &c : cases) {
        // All six fields get good values before one is replaced, so a tip can only come from the
        // field under test and a value from the case before does not linger.
        ip->setText("192.0.2.11");
        mask->setText("255.255.255.0");
        gateway->setText("192.0.2.1");
        ipv6->setText("2001:db8::11");
        prefix->setText("64");
        ipv6Gateway->setText("2001:db8::1");
        c.field->setText(c.text);
        // Cleared after the edits and right before the action, so what follows belongs to this
        // case alone.
        CallRecorder::Clear();
        dialog.OnModifyNetInfo();
        if (c.tip) {
            // The tip belongs at the field's top left corner in screen coordinates. Comparing the
            // complete list of calls also proves that exactly one tip was shown.
            const QPoint at = c.field->mapToGlobal(QPoint(0, 0));
            EXPECT_EQ(Calls("Widgetry", "CToolTip::ShowText"),
                      std::vector<std::string>{"Widgetry CToolTip::ShowText(\"" + std::string(c.tip) + "\", " +
                                               std::to_string(at.x()) + ", " + std::to_string(at.y()) + ")"})
                << c.text;
            EXPECT_EQ(Sent(), "") << c.text;
        } else {
            EXPECT_EQ(Tips(), "") << c.text;
            EXPECT_EQ(Sent(), c.sent) << c.text;
        }
    }

    // With the IPv6 box unchecked the IPv6 part stays empty; with the IPv4
    // box unchecked the record's IPv4 values go whatever the fields show.
    dialog.GetIPv6CheckBox()->setChecked(false);
    EXPECT_TRUE(ipv6->isHidden());
    // Made visible again, so the empty IPv6 part expected below does not hang on the field being
    // hidden.
    ipv6->show();
    dialog.GetIPv4CheckBox()->setChecked(false);
    EXPECT_EQ(dialog.GetIPv4CheckBox()->text(), QStringLiteral("IPv4(Disable)"));
    // Unlike the IPv6 field, the IPv4 address field stays visible and enabled when its box is
    // unchecked, so a text can still be typed there.
    EXPECT_TRUE(ip->isEnabled());
    EXPECT_FALSE(ip->isHidden());
    ip->setText("10.0.0.1");
    dialog.OnModifyNetInfo();
    EXPECT_EQ(Sent(), "{\"192.0.2.11\", \"255.255.255.0\", \"192.0.2.1\", \"\", \"\", 8000, 0, 0, 80}");
}

TEST_F(NetinfoTest, ASuccessfulChangeReachesTheRecordTheTableAndDeviceSdkLogins)
{
    const int row = RowOf(*m_pTable, kFrontGate);
    // The row is ticked beforehand to show that the change updates it in place: its position and
    // its check mark must both survive.
    SetChecked(*m_pTable, row, true);
    CBrispNetinfoDlg dialog;
    QSignalSpy succeeded(&dialog, &CBrispNetinfoDlg::SignalModifyNetInfoSucceed);
    dialog.SetDeviceInfo(Record(kFrontGate));
    // The blanks around the address tell two paths apart: the signal passes on the text as typed,
    // while the table, the record and the device get it trimmed.
    dialog.GetIpAddrEdit()->setText(" 192.0.2.111 ");
    dialog.GetPortEdit()->setText("8111");
    dialog.GetPasswordEdit()->setText(kShippedPassword);
    dialog.OnModifyNetInfoForDeviceWizzard();

    EXPECT_EQ(Notices(), QStringList{"Modify network parameter succeed."});
    ASSERT_EQ(succeeded.size(), 1);
    EXPECT_EQ(succeeded[0].at(0).toString(), QStringLiteral(" 192.0.2.111 "));
    EXPECT_EQ(succeeded[0].at(1).toString(), QString(kShippedPassword));
    // Delivers what the change has posted before the table's cells are read.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(RowOf(*m_pTable, kFrontGate), row);
    EXPECT_EQ(Column(*m_pTable, W::COL_IP)[row], QStringLiteral("192.0.2.111"));
    EXPECT_EQ(Column(*m_pTable, W::COL_PORT)[row], QStringLiteral("8111"));
    // 2 is Qt::Checked, here as text because Column gives strings.
    EXPECT_EQ(Column(*m_pTable, W::COL_CHECK, Qt::CheckStateRole)[row], QStringLiteral("2"));
    BRISP_DEVICE_INFO_V20 info = Record(kFrontGate);
    EXPECT_STREQ(info.szIPv4Address, "192.0.2.111");
    EXPECT_EQ(info.dwPort, 8111u);

    DeviceSim::Device device;
    // Looks the device up by serial, since its address has just changed, then logs in with the
    // data the network now holds. An id of 0 or more is a session, which is ended again below.
    ASSERT_TRUE(Network().FindBySerial(kFrontGate, &device));
    EXPECT_EQ(device.address, "192.0.2.111");
    DLK_DEVICEINFO_V40 login = {};
    const int id = talvix::test::LoginDevice(device, &login);
    EXPECT_GE(id, 0);
    DLK_Logout(id);
}

TEST_F(NetinfoTest, WrongPasswordsTellTheAttemptsLeftAndLocksTheirTime)
{
    const struct
    {
        const char *serial;
        // After the lock one device gives the minutes left and the other does not, so both
        // wordings are covered.
        const char *locked; // the detail once locked
    } devices[] = {
        {kFrontGate, "The device is locked. Please try again after 30 min"},
        {kWarehouse, "The device is locked. Please try again later."},
    };
    for (const auto &d : devices) {
        BRISP_DEVICE_INFO_V20 record = Record(d.serial);
        const BRISP_DEVICE_INFO_V20 before = record;
        CBrispNetinfoDlg dialog(nullptr, &record);
        dialog.GetPortEdit()->setText("8200");
        dialog.GetPasswordEdit()->setText("Wrong#Pass1");
        // Drops the notices of the device before, so the list below holds just the five attempts
        // made here.
        ViewBroker::CInformationMgr::ClearShownNotices();
        // The first three attempts fail with 2024 and count down from 3 chances to 1. The fourth
        // brings the lock, 2018, and the fifth shows that it holds.
        for (int attempt = 0; attempt < 5; ++attempt)
            dialog.OnModifyNetInfo();
        EXPECT_EQ(Notices(),
                  (QStringList{
                      "Modify network parameter failed!Incorrect password. You still have 3 chances. Please try "
                      "again.(2024)",
                      "Modify network parameter failed!Incorrect password. You still have 2 chances. Please try "
                      "again.(2024)",
                      "Modify network parameter failed!Incorrect password. You still have 1 chances. Please try "
                      "again.(2024)",
                      QStringLiteral("Modify network parameter failed!%1(2018)").arg(d.locked),
                      QStringLiteral("Modify network parameter failed!%1(2018)").arg(d.locked)}))
            << d.serial;
        // The port 8200 typed above must not reach the record after a refused change.
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << "the record keeps its values";
    }
    // The recorder writes calls down as text, so the password must not turn up in a single one of
    // them.
    for (const std::string &call : CallRecorder::Texts())
        EXPECT_EQ(call.find("Wrong#Pass1"), std::string::npos) << call;

    // Another failure gives the controller's text.
    BrispTest::InjectError("BRISP_ModifyDeviceNetParam_V40", 2009);
    BRISP_DEVICE_INFO_V20 record = Record(kLobby);
    CBrispNetinfoDlg dialog(nullptr, &record);
    ViewBroker::CInformationMgr::ClearShownNotices();
    dialog.OnModifyNetInfo();
    EXPECT_EQ(Notices(), QStringList{"Modify network parameter failed!The IP address and port are already used by "
                                     "another device.(2009)"});
}

// The wizard's way: one dialog without parent and record, one device after
// another.
TEST_F(NetinfoTest, ADialogShowingOneDeviceAfterAnotherSendsOnlyTheDeviceShown)
{
    // The 0 is a null record pointer, so the dialog starts without a device.
    CBrispNetinfoDlg dialog(nullptr, 0);
    CallRecorder::Clear();
    dialog.OnModifyNetInfoForDeviceWizzard();
    EXPECT_TRUE(Calls("Brisp", "BRISP_").empty()) << "no device, nothing sent";
    EXPECT_EQ(dialog.GetMacLabel()->text(), QString());

    dialog.SetDeviceInfo(Record(kLobby));
    EXPECT_EQ(dialog.GetMacLabel()->text(), QStringLiteral("02:54:56:00:00:12"));
    EXPECT_EQ(dialog.GetSerialLabel()->text(), QString(kLobby));
    EXPECT_EQ(dialog.GetSoftVersionLabel()->text(), QStringLiteral("V5.6.3 build 240105"));
    EXPECT_TRUE(dialog.GetDhcpCheckBox()->isChecked());
    EXPECT_TRUE(dialog.findChild<QCheckBox *>("m_pCheckBox_IPv6")->isHidden()) << "the lobby camera has no IPv6";

    // The warehouse encoder has no DHCP: the lobby's DHCP is not sent for it.
    dialog.SetDeviceInfo(Record(kWarehouse));
    dialog.GetPasswordEdit()->setText(kShippedPassword);
    EXPECT_TRUE(dialog.findChild<QCheckBox *>("m_pCheckBoxDHCP")->isHidden());
    // The lobby camera left this box checked. A hidden box that kept its state would send DHCP for
    // a device that does not have it.
    EXPECT_FALSE(dialog.findChild<QCheckBox *>("m_pCheckBoxDHCP")->isChecked());
    dialog.OnModifyNetInfo();
    // value(0) gives an empty string if there is no notice, so the check fails cleanly instead of
    // reading past the end of the list.
    EXPECT_EQ(Notices().value(0), QStringLiteral("Modify network parameter succeed."));
    EXPECT_EQ(Sent(), "{\"192.0.2.13\", \"255.255.255.0\", \"192.0.2.1\", \"\", \"\", 8000, 0, 0, 80}");

    // A device without a gateway hides the field; the gateway of the device
    // shown before is not sent for it.
    dialog.SetDeviceInfo(Record("RUDIC-000000043"));
    EXPECT_TRUE(dialog.GetGatewayEdit()->isHidden());
    EXPECT_EQ(dialog.GetGatewayEdit()->text(), QString());
    dialog.OnModifyNetInfo();
    EXPECT_EQ(Sent(), "{\"192.0.2.43\", \"255.255.255.0\", \"\", \"\", \"\", 8000, 0, 0, 80}");

    // The recorder's IPv6 is fixed: its fields are disabled and its own
    // values are sent whatever they show.
    dialog.SetDeviceInfo(Record(kMainRecorder));
    // The field hidden for the device before has to come back for one that has a gateway.
    EXPECT_FALSE(dialog.GetGatewayEdit()->isHidden());
    dialog.GetIPv6CheckBox()->setChecked(true);
    QLineEdit *ipv6 = dialog.GetIPv6Edit();
    ipv6->show();
    EXPECT_FALSE(ipv6->isEnabled());
    // setText works on a disabled field as well, so this puts in a value the user could not type.
    // The record's 2001:db8::20 must be sent all the same.
    ipv6->setText("2001:db8::99");
    dialog.OnModifyNetInfo();
    EXPECT_EQ(Sent(),
              "{\"192.0.2.20\", \"255.255.255.0\", \"192.0.2.1\", \"2001:db8::20\", \"2001:db8::1\", 8000, 64, 0, 80}");
}

} // namespace
