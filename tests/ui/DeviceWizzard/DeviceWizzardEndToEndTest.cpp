// Adding by address and from the LAN end to end, headless: the plug-in
// host loads the real device plug-in from a program folder of the test's
// own, the public controller is given its device manager, and the wizard's
// address and LAN pages add devices of the simulated network; their groups and cameras reach the
// entity model and "Entity" (through the real hubs on this, the GUI thread).
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QPushButton>
#include <QTest>

#include "DeviceWizzard.h"
#include "BaseDeviceWizzard.h"
#include "DeviceAddedByAutofind.h"
#include "DeviceWizzardConnectResultIndexWidget.h"
#include "EventBound.h"
#include "OnlineDeviceWidget.h"
#include "DeviceWizzardFixture.h"
#include "WizzardTimers.h"
#include "DevicePluginHostFixture.h"
#include "GroupManager.h"
#include "GroupManagerDelegate.h"
#include "brisp/BrispTest.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "skyvane/SkyvaneBridge.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/WarningDlg.h"
#include "zezoz/LogCapture.h"
#include "zezoz/Singleton.h"

namespace DeviceWizzard {
namespace test {

namespace {

// Typed wherever an add is meant to get past the password check. The unreachable, already added
// and not activated cases type it too, so that their failure cannot come from a wrong password.
const char kPassword[] = "Simulated#2024";

// Stacks the program up from the plug-in host to the open address page. The base class supplies
// the program folder, the loaded plug-in, the event pump and the switch that makes "Entity" refuse
// writes. This class adds the controller, the wizard and the recorders of log and popups. The
// tests derived from it start with the address page as page 0.
class WizzardEndToEndTest : public talvix::test::DevicePluginHostTest
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp returns only from that function, so it has to be
        // asked for here before anything is built on the host.
        DevicePluginHostTest::SetUp();
        if (HasFatalFailure())
            return;
        // Shortens the wizard's timers to a hundredth. The divisor is not a member of the fixture
        // and would outlast it, so TearDown sets it back to 1.
        SetWizzardTimeDivisorForTest(100);
        m_capture = Zezoz::CCaptureAppender::Attach();
        // A filter on the application object sees the events of every object in this thread, so a
        // popup the wizard creates later is recorded without the test knowing it beforehand.
        qApp->installEventFilter(&m_popups);
        // The controller needs the plug-in's device manager, so loading comes first. If it fails,
        // SetUp ends here with m_controller and m_wizard still null, a state TearDown has to cope
        // with.
        ASSERT_NO_FATAL_FAILURE(Load());
        m_controller = ViewBroker::CPublicClientController::CreateInstance();
        // As at the program's start: the group manager too, which tells
        // whether an added device got its group.
        m_controller->InitManager(PM()->GetDeviceManager(), nullptr, &m_groups);
        m_wizzard = new CDeviceWizzard;
        m_wizzard->show();
        // Row 5, column 3 of the home grid holds the address tile. The click goes to the label
        // inside it, because it is the label that turns a left press into the clicked signal.
        auto *tile = m_wizzard->GetUiForTest()->gridLayoutHome->itemAtPosition(5, 3)->widget();
        QTest::mouseClick(tile->findChild<QLabel *>(), Qt::LeftButton);
    }

    void TearDown() override
    {
        // Takes things down in the reverse order of SetUp: the wizard while the controller still
        // exists, then the controller's managers, and the plug-in host last, since the device
        // manager came from it. After an early return from SetUp the pointers are null, which
        // delete accepts and the checks below skip.
        delete m_wizzard;
        if (m_controller != nullptr)
            m_controller->UnitManager();
        ViewBroker::CPublicClientController::DeleteInstance();
        qApp->removeEventFilter(&m_popups);
        if (m_capture)
            m_capture->Detach();
        SetWizzardTimeDivisorForTest(1);
        DevicePluginHostTest::TearDown();
    }

    Ui_DeviceWizzardClass &Ui() { return *m_wizzard->GetUiForTest(); }

    // Types the fields, presses "Add and Continue" and waits for the result's popup.
    void Add(const char *nickname, const char *address, const char *password)
    {
        // Remembers the count before the click so that the wait below is for one popup more than
        // there was: with 4 recorded it waits for 5. The tests can therefore clear the list or let
        // it grow between adds.
        const int popups = m_popups.texts.size();
        Ui().m_pLineEditDevName->setText(nickname);
        Ui().m_pIpLEdit->setText(address);
        Ui().m_pPortLEdit->setText("8000");
        Ui().m_pUserNameLEdit->setText("admin");
        Ui().m_pPasswordLEdit->setText(password);
        Ui().BtnIp_AddAndContinue->click();
        // The end of the add does not yet mean that the page has shown it. The add is waited for
        // first, then pending events are handled, and then the popup is polled for up to
        // kEventBoundMs. ASSERT_TRUE returns from Add alone, so after a timeout the calling test
        // still runs its own checks.
        m_controller->WaitForWizzardAddsForTest();
        Pump();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_popups.texts.size() == popups + 1; }, talvix::test::kEventBoundMs)) << address;
        Pump();
    }

    // Opens a connection of its own on a database in the test's folder, so the answer comes from
    // what is stored and not from the model in memory. The result is the first column read as an
    // integer, so the query has to yield one number, as count(*) does.
    int Rows(const std::string &database, const std::string &sql)
    {
        TableStore::CSQRuda3Conn reader;
        reader.Open(m_dir + database, false, std::string());
        TableStore::CSQRuda3Recordset rs;
        reader.Execute(sql, rs);
        return rs.GetInt(0);
    }

    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
    // Handed to the controller by address in InitManager, so it has to live until UnitManager has
    // run. As a member it does, because TearDown comes before the fixture's destruction.
    talvix::CGroupManagerDeletage m_groups;
    PopupRecorder m_popups;
    ViewBroker::CPublicClientController *m_controller = nullptr;
    CDeviceWizzard *m_wizzard = nullptr;
};

} // namespace

// One wizard runs through the whole test, and later expectations rest on earlier adds: the
// repeated address fails because it is stored already, and the number shown at the end counts on
// from the first success.
TEST_F(WizzardEndToEndTest, AddsADeviceByAddressAndCountsTheSuccesses)
{
    Add("Warehouse Encoder", "192.0.2.13", kPassword);
    EXPECT_EQ(m_popups.texts, QStringList{"Operate Succeed"});
    EXPECT_EQ(Ui().labelCommon_TitleAddedDeviceNum->text(), "Device Added Num:1");
    EXPECT_TRUE(Ui().labelCommon_TitleAddedDeviceNum->isVisible());
    EXPECT_TRUE(Ui().BtnContentIp_ExitOrFinished->isVisible());
    EXPECT_EQ(Ui().BtnContentIp_ExitOrFinished->text(), "Finished");
    // A success empties the name and the address, so the form is ready for the next device.
    EXPECT_EQ(Ui().m_pLineEditDevName->text(), "");
    EXPECT_EQ(Ui().m_pIpLEdit->text(), "");

    std::vector<talvix::StrGUID> guids;
    // The GUID ties the two sides together: the plug-in names the stored device by it, and the
    // group manager finds the device's group by the same value.
    m_plugin->GetDeviceGUIDs(guids);
    ASSERT_EQ(guids.size(), 1u);
    talvix::GroupRef group = Zezoz::CSingleton<talvix::CGroupManager>::Instance()->FindGroupByDeviceGUID(guids[0]);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetName(), "Warehouse Encoder");
    std::vector<talvix::CameraRef> cameras;
    group->GetCameras(cameras);
    EXPECT_FALSE(cameras.empty());
    EXPECT_EQ(Rows("Entity", "SELECT count(*) FROM Grouping"), 1);
    // Comparing the whole table with one group's cameras works because this is the only group
    // stored so far.
    EXPECT_EQ(Rows("Entity", "SELECT count(*) FROM Camera"), static_cast<int>(cameras.size()));
    EXPECT_EQ(Rows("Device", "SELECT count(*) FROM Device"), 1);

    // Failures, each told with its reason: wrong password, unreachable, the
    // same device, not activated.
    const char *failures[][3] = {
        {"192.0.2.11", "Wrong#Password1", "User name or password error."},
        {"192.0.2.99", kPassword, "Failed to connect to the device. The device is offline or the connection timed out."},
        {"192.0.2.13", kPassword, "The device has already been added."},
        {"192.0.2.30", kPassword, "The device is not activated."}};
    // The popup's second line is the address, a colon and the reason. The label with the number of
    // added devices is hidden by a failure, though the count behind it is kept.
    for (const auto &f : failures) {
        Add("Failing", f[0], f[1]);
        EXPECT_EQ(m_popups.texts.back(), QStringLiteral("Operate Failed\n%1: %2").arg(f[0], f[2])) << f[0];
        EXPECT_TRUE(Ui().labelCommon_TitleAddedDeviceNum->isHidden()) << f[0];
    }
    // Four failures later both databases still hold just the first device, so a refused add leaves
    // no row behind.
    EXPECT_EQ(Rows("Device", "SELECT count(*) FROM Device"), 1);
    EXPECT_EQ(Rows("Entity", "SELECT count(*) FROM Grouping"), 1);

    // Two successes and a failure so far: the next success shows 3.
    Add("Front Gate", "192.0.2.11", kPassword);
    // Only successes count: Warehouse Encoder is 1, Front Gate 2 and Lobby 3. The failures in
    // between hid the label but neither raised nor cleared the number. Front Gate's address was
    // refused before for its password, which does not stand in the way of adding it now.
    Add("Lobby", "192.0.2.12", kPassword);
    EXPECT_EQ(Ui().labelCommon_TitleAddedDeviceNum->text(), "Device Added Num:3");
    EXPECT_TRUE(Ui().labelCommon_TitleAddedDeviceNum->isVisible());

    // The typed passwords are in neither the log nor the call recorder.
    for (const Zezoz::CCapturedLogEvent &event : m_capture->Events())
        EXPECT_EQ(event.message.find("Wrong#Password1"), std::string::npos) << event.message;
    for (const std::string &call : CallRecorder::Texts()) {
        EXPECT_EQ(call.find(kPassword), std::string::npos) << call;
        EXPECT_EQ(call.find("Wrong#Password1"), std::string::npos) << call;
    }

    // Pages are listed in the order they were opened, and SetUp opened the address page first. The
    // port and the name are changed beforehand so that the values checked afterwards can only come
    // from ResetPage.
    auto *page = m_wizzard->GetPagesForTest().at(0);
    Ui().m_pPortLEdit->setText("9000");
    Ui().m_pLineEditDevName->setText("Left over");
    page->ResetPage();
    EXPECT_EQ(Ui().m_pPortLEdit->text(), "8000");
    EXPECT_EQ(Ui().m_pLineEditDevName->text(), "");
    EXPECT_EQ(Ui().m_pUserNameLEdit->text(), "");
    EXPECT_EQ(Ui().m_pPasswordLEdit->text(), "");
    EXPECT_TRUE(Ui().labelCommon_TitleAddedDeviceNum->isHidden());
    EXPECT_TRUE(Ui().BtnContentIp_ExitOrFinished->isHidden());
    // The reset also emptied the user name, which Add types again. The label shows 1 and not 4, so
    // the reset clears the count as well.
    Add("Main Recorder", "192.0.2.20", kPassword);
    EXPECT_EQ(Ui().labelCommon_TitleAddedDeviceNum->text(), "Device Added Num:1") << "the count starts again";
}

// A device whose group "Entity" does not take is not kept: the add fails
// on screen with the reason, and "Device" does not hold it, so that no
// later start finds a device without its group.
TEST_F(WizzardEndToEndTest, ADeviceWhoseGroupIsNotWrittenIsRemovedAgainAndTheAddFails)
{
    QStringList results;
    // Collects the second argument of the result signal. It carries the same address and reason as
    // the popup, without the popup's "Operate Failed" line, and both are compared below.
    QObject::connect(m_controller, &ViewBroker::CPublicClientController::SignalAddDeviceFromWizzardResult, m_wizzard,
                     [&](bool, const QString &text, const QString &) { results << text; });
    const struct
    {
        const char *what;
        const char *nickname;
        const char *address;
        const char *reason;
    } cases[] = {
        {"Entity refuses the group", "Warehouse Encoder", "192.0.2.13", "The database could not be written."},
        {"a group of that name exists", "Front Gate", "192.0.2.12", "The group name is already used."},
    };
    // This device occupies the name that the second case tries to use again, and it is the single
    // row that has to survive both cases.
    Add("Front Gate", "192.0.2.11", kPassword);
    ASSERT_EQ(m_popups.texts, QStringList{"Operate Succeed"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        m_popups.texts.clear();
        results.clear();
        // Only the first case blocks the table. In the second the writes stay open, so its failure
        // has to come from the name being taken.
        const bool refuse = std::string(c.nickname) != "Front Gate";
        if (refuse)
            RefuseWrites("Grouping");
        // Add returns after the result's popup, so the refusal covers the whole add and is lifted
        // before the next one starts.
        Add(c.nickname, c.address, kPassword);
        if (refuse)
            AllowWrites("Grouping");
        EXPECT_EQ(m_popups.texts, QStringList{QString("Operate Failed\n") + c.address + ": " + c.reason});
        EXPECT_EQ(results, QStringList{QString(c.address) + ": " + c.reason});
        EXPECT_TRUE(Ui().labelCommon_TitleAddedDeviceNum->isHidden());
        // The one row left is Front Gate's. The plug-in's own list is checked too, since a device
        // removed from the database could still be held in memory.
        EXPECT_EQ(Rows("Device", "SELECT count(*) FROM Device"), 1);
        EXPECT_EQ(Rows("Entity", "SELECT count(*) FROM Grouping"), 1);
        std::vector<talvix::StrGUID> guids;
        m_plugin->GetDeviceGUIDs(guids);
        EXPECT_EQ(guids.size(), 1u);
    }

    // The device can be added once its group can be written.
    m_popups.texts.clear();
    // Same name and address as in the first case. A remainder of that try would show here as
    // "already been added" or as a name in use.
    Add("Warehouse Encoder", "192.0.2.13", kPassword);
    EXPECT_EQ(m_popups.texts, QStringList{"Operate Succeed"});
    EXPECT_EQ(Rows("Device", "SELECT count(*) FROM Device"), 2);
    EXPECT_EQ(Rows("Entity", "SELECT count(*) FROM Grouping WHERE Name = 'Warehouse Encoder'"), 1);
    EXPECT_GT(Rows("Entity", "SELECT count(*) FROM Camera"), 0);
}

// The LAN page end to end: the inactive camera of the shipped network is
// activated through discovery and added through the four steps.
class WizzardLanEndToEndTest : public WizzardEndToEndTest
{
protected:
    void SetUp() override
    {
        // Discovery is put into a known state before the base class loads the plug-in and builds
        // the wizard. TearDown resets it again, but only after the wizard is gone.
        BrispTest::Reset();
        BrispTest::SetScanInterval(std::chrono::milliseconds(0));
        WizzardEndToEndTest::SetUp();
        if (HasFatalFailure())
            return;
        auto *tile = Ui().gridLayoutHome->itemAtPosition(5, 1)->widget();
        QTest::mouseClick(tile->findChild<QLabel *>(), Qt::LeftButton);
        // The base SetUp opened the address page, so the LAN page is the second one and has index
        // 1. value() yields null if there is no such page, which the assertion then reports.
        m_page = qobject_cast<CDeviceAddedByAutofind *>(m_wizzard->GetPagesForTest().value(1));
        ASSERT_NE(m_page, nullptr);
        // Runs one scan and lets its events through, so that the test starts with the found
        // devices already in the table.
        ASSERT_TRUE(BrispTest::Scan());
        Pump();
    }
    void TearDown() override
    {
        WizzardEndToEndTest::TearDown();
        BrispTest::Reset();
    }
    void Press(QPushButton *button)
    {
        button->click();
        Pump();
    }
    // Unlike Add, this waits for no popup: the LAN page lists its results as lines, which are
    // there once the events have been handled.
    void WaitForResults()
    {
        m_controller->WaitForWizzardAddsForTest();
        Pump();
    }

    CDeviceAddedByAutofind *m_page = nullptr;
};

// Follows one camera through the four steps: choose, activate, confirm, add. The last step is
// tried twice, first with a wrong password and then with the one set by the activation, with an
// add from the address page in between.
TEST_F(WizzardLanEndToEndTest, TheInactiveCameraIsActivatedAndAdded)
{
    const char activation[] = "Camera#2024x";
    BrispCommDialog::COnlineDeviceWidget *table = m_page->GetOnlineDeviceWidgetForTest();
    QAbstractItemModel *rows = table->GetModel();
    // The row is looked up by address, so the test does not depend on the order in which devices
    // were found; -1 means that it was not found.
    int row = -1;
    for (int r = 0; r < rows->rowCount(); ++r)
        if (rows->index(r, BrispCommDialog::COnlineDeviceWidget::COL_IP).data().toString() == "192.0.2.30")
            row = r;
    ASSERT_GE(row, 0);
    // Sets the check state through the model, as ticking the row's box would. Since the chosen
    // camera is inactive, the button then offers "Activate" in the next step.
    rows->setData(rows->index(row, 0), Qt::Checked, Qt::CheckStateRole);
    QPushButton *next = Ui().BtnContentAutofind_Next;
    Press(next);
    ASSERT_EQ(next->text(), "Activate");
    // The two fields are searched for inside this form, because the address page has a field named
    // m_pPasswordLEdit as well.
    QWidget *form = Ui().gridLayoutContentAutofindStep2_Active->itemAtPosition(1, 1)->widget();
    form->findChild<QLineEdit *>("m_pPasswordLEdit")->setText(activation);
    form->findChild<QLineEdit *>("m_pPasswordVerLEdit")->setText(activation);
    Press(next);
    // Stack indexes start at 0, so 2 is the third step and 3 the fourth.
    ASSERT_EQ(Ui().stackedWidgetContentAutofind->currentIndex(), 2);
    Press(next);
    ASSERT_EQ(Ui().stackedWidgetContentAutofind->currentIndex(), 3);

    // A wrong password: the address and the device's error in the
    // failure's red, nothing stored.
    Ui().lineEditContentAutofindStep4_Nickname->setText("New Camera");
    Ui().lineEditContentAutofindStep4_username->setText("admin");
    Ui().lineEditContentAutofindStep4_password->setText("Wrong#Pass1");
    Press(next);
    WaitForResults();
    // Fetched once and read again after the later tries, so the page has to keep using the same
    // model.
    QStandardItemModel *lines = m_page->GetAddResultModelForTest();
    ASSERT_EQ(lines->rowCount(), 1);
    const QString failure = lines->item(0)->text();
    EXPECT_EQ(failure, "192.0.2.30: User name or password error.");
    EXPECT_EQ(lines->item(0)->foreground().color(), DeviceWizzard::CDeviceAddedByAutofind::FailureColour());
    // After a failure the way on is to try again: Back turns into "ReAdd" and Next stays disabled
    // until a try succeeds.
    EXPECT_EQ(Ui().BtnContentAutofind_Back->text(), "ReAdd");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_EQ(Rows("Device", "SELECT count(*) FROM Device"), 0);

    // An addition of the address page meanwhile is listed and counted here.
    Ui().m_pLineEditDevName->setText("Lobby");
    Ui().m_pIpLEdit->setText("192.0.2.12");
    Ui().m_pPortLEdit->setText("8000");
    Ui().m_pUserNameLEdit->setText("admin");
    Ui().m_pPasswordLEdit->setText(kPassword);
    Ui().BtnIp_AddAndContinue->click();
    WaitForResults();
    // The result of the other page's add goes to the page whose content is showing. The total is 2
    // after one failure and one success, so it counts results and not successes.
    EXPECT_EQ(lines->item(1)->text(), "192.0.2.12: Device added.");
    EXPECT_EQ(Ui().labelContentAutofindStep4_TotalNum->text(), "Device Num:2");

    // ReAdd with the activation password: the try lists and counts its own
    // result.
    Ui().lineEditContentAutofindStep4_password->setText(activation);
    Press(Ui().BtnContentAutofind_Back);
    WaitForResults();
    ASSERT_EQ(lines->rowCount(), 1);
    EXPECT_EQ(lines->item(0)->text(), "192.0.2.30: Device added.");
    EXPECT_EQ(Ui().labelContentAutofindStep4_TotalNum->text(), "Device Num:1");
    EXPECT_EQ(Ui().stackedWidgetContentAutofindStep4->currentIndex(), 1);
    EXPECT_EQ(next->text(), "Finished");
    EXPECT_TRUE(next->isEnabled());

    talvix::GroupRef group;
    std::vector<talvix::StrGUID> guids;
    m_plugin->GetDeviceGUIDs(guids);
    // Two devices are stored by now, Lobby and the camera, and their order is not relied on, so
    // the group is picked by its name.
    for (const talvix::StrGUID &guid : guids) {
        talvix::GroupRef g = Zezoz::CSingleton<talvix::CGroupManager>::Instance()->FindGroupByDeviceGUID(guid);
        if (g && g->GetName() == "New Camera")
            group = g;
    }
    ASSERT_TRUE(group);
    std::vector<talvix::CameraRef> cameras;
    group->GetCameras(cameras);
    EXPECT_FALSE(cameras.empty());
    EXPECT_EQ(Rows("Entity", "SELECT count(*) FROM Grouping WHERE Name = 'New Camera'"), 1);
    EXPECT_EQ(Rows("Device", "SELECT count(*) FROM Device"), 2);

    for (const Zezoz::CCapturedLogEvent &event : m_capture->Events())
        for (const char *secret : {activation, "Wrong#Pass1", kPassword})
            EXPECT_EQ(event.message.find(secret), std::string::npos) << event.message;
    for (const std::string &call : CallRecorder::Texts())
        for (const char *secret : {activation, "Wrong#Pass1", kPassword})
            EXPECT_EQ(call.find(secret), std::string::npos) << call;
}

} // namespace test
} // namespace DeviceWizzard

namespace DeviceWizzard {
namespace test {

// The cloud page end to end: a device added by its cloud serial and one that
// passed the domain step's test reach "Entity" with their cameras.
TEST_F(WizzardEndToEndTest, CloudDevicesReachTheEntityModel)
{
    // Stands in for the login step: the token goes both to the cloud library and, within the
    // account record, to the device manager. The page then finds an account present, and its Next
    // button is enabled at once.
    talvix::CloudAccountRecord record{"192.0.2.101", "demo@example.com",
                                      DeviceSim::CDeviceNetwork::Instance().IssueCloudToken("demo@example.com")};
    NetSkyvaneSetAccessToken(record.strAccessToken);
    ASSERT_TRUE(PM()->GetDeviceManager()->SetCloudAccount(record));
    m_plugin->WaitForReports();
    // SetUp left the wizard on the address page, so it is switched back to the home page before
    // the cloud tile is clicked.
    Ui().StackedWidgetMain->setCurrentIndex(0);
    auto *tile = Ui().gridLayoutHome->itemAtPosition(5, 5)->widget();
    QTest::mouseClick(tile->findChild<QLabel *>(), Qt::LeftButton);
    ASSERT_TRUE(Ui().BtnContentNorvlkNextBreakOrDone->isEnabled());
    Ui().BtnContentNorvlkNextBreakOrDone->click();

    Ui().m_pLineEditNLSN->setText("000000020");
    Ui().m_pEditNLCode->setText("MREC24");
    Ui().BtnContentNorvlkStep2_AddandContinue->click();
    m_controller->WaitForWizzardAddsForTest();
    Pump();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_popups.texts.contains("Add Succeed."); }, talvix::test::kEventBoundMs));
    // This page puts a space after the colon where the address page puts none; the tests compare
    // both texts literally.
    EXPECT_EQ(Ui().labelCommon_TitleAddedDeviceNum->text(), "Device Added Num: 1");
    std::vector<talvix::StrGUID> guids;
    m_plugin->GetDeviceGUIDs(guids);
    ASSERT_EQ(guids.size(), 1u);
    talvix::GroupRef group = Zezoz::CSingleton<talvix::CGroupManager>::Instance()->FindGroupByDeviceGUID(guids[0]);
    ASSERT_TRUE(group);
    // No nickname was typed in this form, yet the group has a name of its own.
    EXPECT_EQ(group->GetName(), "Main Recorder");
    EXPECT_EQ(Rows("Entity", "SELECT count(*) FROM Grouping"), 1);
    EXPECT_GT(Rows("Entity", "SELECT count(*) FROM Camera"), 0);

    // The domain step: "Front Gate" passes and is handed over.
    Ui().BtnContentNorvlkNextBreakOrDone->click();
    ASSERT_EQ(Ui().stackedWidgetContentNorvlink->currentIndex(), 2);
    QAbstractItemModel *rows = Ui().tableViewContentNorvlink_Step3->model();
    ASSERT_EQ(rows->rowCount(), 2);
    ASSERT_EQ(rows->index(0, 1).data().toString(), "Front Gate");
    // Column 0 holds the check box, column 1 the name and column 5 the widget that shows the
    // result.
    rows->setData(rows->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    Ui().m_pEditNLUserName->setText("admin");
    Ui().m_pEditNLPassword->setText(kPassword);

    // Handed over while "Entity" refuses its group: told, and not kept.
    ViewBroker::CInformationMgr::ClearShownNotices();
    RefuseWrites("Grouping");
    Ui().BtnContentNorvlinkStep3_ConnectDevice->click();
    m_controller->WaitForWizzardAddsForTest();
    Pump();
    AllowWrites("Grouping");
    std::vector<QString> notices;
    for (const ViewBroker::CInformationMgr::Record &r : ViewBroker::CInformationMgr::GetRecords())
        notices.push_back(r.strText);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].endsWith(" was not added: The database could not be written.")) << notices[0].toStdString();
    // The row's cell no longer tells a success: the test passed, the add did
    // not.
    auto *cell = qobject_cast<DeviceWizzard::CDeviceWizzardConnectResultIndexWidget *>(
        Ui().tableViewContentNorvlink_Step3->indexWidget(rows->index(0, 5)));
    ASSERT_NE(nullptr, cell);
    ASSERT_NE(nullptr, cell->GetDetailPopup());
    QStringList told;
    // Takes just the labels the cell itself would show: direct children, which leaves out those
    // nested deeper, and visible relative to the cell, which does not depend on the window's own
    // state.
    for (QLabel *label : cell->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        if (label->isVisibleTo(cell) && !label->text().isEmpty())
            told << label->text();
    EXPECT_EQ(told, QStringList{"Connect Failed"});
    auto *why = cell->GetDetailPopup()->findChild<QLabel *>("labelError");
    ASSERT_NE(nullptr, why);
    EXPECT_EQ(why->text(), "The database could not be written.");
    EXPECT_EQ(Rows("Device", "SELECT count(*) FROM CloudDevice"), 1);
    EXPECT_EQ(Rows("Entity", "SELECT count(*) FROM Grouping"), 1);

    // The row is still ticked and the fields still filled, so the same click repeats the try. It
    // brings the second group, next to Main Recorder's, because the first try left nothing that
    // would be in the way.
    Ui().BtnContentNorvlinkStep3_ConnectDevice->click();
    m_controller->WaitForWizzardAddsForTest();
    Pump();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows("Entity", "SELECT count(*) FROM Grouping") == 2; }, talvix::test::kEventBoundMs));
    EXPECT_EQ(Rows("Device", "SELECT count(*) FROM CloudDevice"), 2);
    for (const std::string &call : CallRecorder::Texts()) {
        EXPECT_EQ(call.find(kPassword), std::string::npos) << call;
        EXPECT_EQ(call.find("MREC24"), std::string::npos) << call;
    }
}

} // namespace test
} // namespace DeviceWizzard
