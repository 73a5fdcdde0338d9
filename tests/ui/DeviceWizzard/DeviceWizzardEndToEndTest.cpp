// Adding by address end to end, headless: the plug-in host loads the real
// device plug-in from a program folder of the test's own, the public
// controller is given its device manager, and the wizard's address page
// adds devices of the simulated network; their groups and cameras reach the
// entity model and "Entity" (through the real hubs on this, the GUI thread).
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "DeviceWizzard.h"
#include "BaseDeviceWizzard.h"
#include "DeviceWizzardFixture.h"
#include "WizzardTimers.h"
#include "DevicePluginHostFixture.h"
#include "GroupManager.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "skyvane/SkyvaneBridge.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/WarningDlg.h"
#include "zezoz/LogCapture.h"
#include "zezoz/Singleton.h"

namespace DeviceWizzard {
namespace test {

namespace {

const char kPassword[] = "Simulated#2024";

class WizzardEndToEndTest : public talvix::test::DevicePluginHostTest
{
protected:
    void SetUp() override
    {
        DevicePluginHostTest::SetUp();
        if (HasFatalFailure())
            return;
        SetWizzardTimeDivisorForTest(100);
        m_capture = Zezoz::CCaptureAppender::Attach();
        qApp->installEventFilter(&m_popups);
        Load();
        m_controller = ViewBroker::CPublicClientController::CreateInstance();
        m_controller->InitManager(PM()->GetDeviceManager(), nullptr, nullptr);
        m_wizzard = new CDeviceWizzard;
        m_wizzard->show();
        auto *tile = m_wizzard->GetUiForTest()->gridLayoutHome->itemAtPosition(5, 3)->widget();
        QTest::mouseClick(tile->findChild<QLabel *>(), Qt::LeftButton);
    }

    void TearDown() override
    {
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
        const int popups = m_popups.texts.size();
        Ui().m_pLineEditDevName->setText(nickname);
        Ui().m_pIpLEdit->setText(address);
        Ui().m_pPortLEdit->setText("8000");
        Ui().m_pUserNameLEdit->setText("admin");
        Ui().m_pPasswordLEdit->setText(password);
        Ui().BtnIp_AddAndContinue->click();
        m_controller->WaitForWizzardAddsForTest();
        Pump();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_popups.texts.size() == popups + 1; }, 5000)) << address;
        Pump();
    }

    int Rows(const std::string &database, const std::string &sql)
    {
        TableStore::CSQRuda3Conn reader;
        reader.Open(m_dir + database, false, std::string());
        TableStore::CSQRuda3Recordset rs;
        reader.Execute(sql, rs);
        return rs.GetInt(0);
    }

    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
    PopupRecorder m_popups;
    ViewBroker::CPublicClientController *m_controller = nullptr;
    CDeviceWizzard *m_wizzard = nullptr;
};

} // namespace

TEST_F(WizzardEndToEndTest, AddsADeviceByAddressAndCountsTheSuccesses)
{
    Add("Warehouse Encoder", "192.0.2.13", kPassword);
    EXPECT_EQ(m_popups.texts, QStringList{"Operate Succeed"});
    EXPECT_EQ(Ui().labelCommon_TitleAddedDeviceNum->text(), "Device Added Num:1");
    EXPECT_TRUE(Ui().labelCommon_TitleAddedDeviceNum->isVisible());
    EXPECT_TRUE(Ui().BtnContentIp_ExitOrFinished->isVisible());
    EXPECT_EQ(Ui().BtnContentIp_ExitOrFinished->text(), "Finished");
    EXPECT_EQ(Ui().m_pLineEditDevName->text(), "");
    EXPECT_EQ(Ui().m_pIpLEdit->text(), "");

    std::vector<talvix::StrGUID> guids;
    m_plugin->GetDeviceGUIDs(guids);
    ASSERT_EQ(guids.size(), 1u);
    talvix::GroupRef group = Zezoz::CSingleton<talvix::CGroupManager>::Instance()->FindGroupByDeviceGUID(guids[0]);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetName(), "Warehouse Encoder");
    std::vector<talvix::CameraRef> cameras;
    group->GetCameras(cameras);
    EXPECT_FALSE(cameras.empty());
    EXPECT_EQ(Rows("Entity", "SELECT count(*) FROM Grouping"), 1);
    EXPECT_EQ(Rows("Entity", "SELECT count(*) FROM Camera"), static_cast<int>(cameras.size()));
    EXPECT_EQ(Rows("Device", "SELECT count(*) FROM Device"), 1);

    // Failures: wrong password, unreachable, the same device, not activated.
    const char *failures[][2] = {
        {"192.0.2.11", "Wrong#Password1"}, {"192.0.2.99", kPassword}, {"192.0.2.13", kPassword}, {"192.0.2.30", kPassword}};
    for (const auto &f : failures) {
        Add("Failing", f[0], f[1]);
        EXPECT_EQ(m_popups.texts.back(), "Operate Failed") << f[0];
        EXPECT_TRUE(Ui().labelCommon_TitleAddedDeviceNum->isHidden()) << f[0];
    }
    EXPECT_EQ(Rows("Device", "SELECT count(*) FROM Device"), 1);
    EXPECT_EQ(Rows("Entity", "SELECT count(*) FROM Grouping"), 1);

    // Two successes and a failure so far: the next success shows 3.
    Add("Front Gate", "192.0.2.11", kPassword);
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
    Add("Main Recorder", "192.0.2.20", kPassword);
    EXPECT_EQ(Ui().labelCommon_TitleAddedDeviceNum->text(), "Device Added Num:1") << "the count starts again";
}

} // namespace test
} // namespace DeviceWizzard

namespace DeviceWizzard {
namespace test {

// The cloud page end to end: a device added by its cloud serial and one that
// passed the domain step's test reach "Entity" with their cameras.
TEST_F(WizzardEndToEndTest, CloudDevicesReachTheEntityModel)
{
    talvix::CloudAccountRecord record{"192.0.2.101", "demo@example.com",
                                      DeviceSim::CDeviceNetwork::Instance().IssueCloudToken("demo@example.com")};
    NetSkyvaneSetAccessToken(record.strAccessToken);
    ASSERT_TRUE(PM()->GetDeviceManager()->SetCloudAccount(record));
    m_plugin->WaitForReports();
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_popups.texts.contains("Add Succeed."); }, 5000));
    EXPECT_EQ(Ui().labelCommon_TitleAddedDeviceNum->text(), "Device Added Num: 1");
    std::vector<talvix::StrGUID> guids;
    m_plugin->GetDeviceGUIDs(guids);
    ASSERT_EQ(guids.size(), 1u);
    talvix::GroupRef group = Zezoz::CSingleton<talvix::CGroupManager>::Instance()->FindGroupByDeviceGUID(guids[0]);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetName(), "Main Recorder");
    EXPECT_EQ(Rows("Entity", "SELECT count(*) FROM Grouping"), 1);
    EXPECT_GT(Rows("Entity", "SELECT count(*) FROM Camera"), 0);

    // The domain step: "Front Gate" passes and is handed over.
    Ui().BtnContentNorvlkNextBreakOrDone->click();
    ASSERT_EQ(Ui().stackedWidgetContentNorvlink->currentIndex(), 2);
    QAbstractItemModel *rows = Ui().tableViewContentNorvlink_Step3->model();
    ASSERT_EQ(rows->rowCount(), 2);
    ASSERT_EQ(rows->index(0, 1).data().toString(), "Front Gate");
    rows->setData(rows->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    Ui().m_pEditNLUserName->setText("admin");
    Ui().m_pEditNLPassword->setText(kPassword);
    Ui().BtnContentNorvlinkStep3_ConnectDevice->click();
    m_controller->WaitForWizzardAddsForTest();
    Pump();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows("Entity", "SELECT count(*) FROM Grouping") == 2; }, 5000));
    EXPECT_EQ(Rows("Device", "SELECT count(*) FROM CloudDevice"), 2);
    for (const std::string &call : CallRecorder::Texts()) {
        EXPECT_EQ(call.find(kPassword), std::string::npos) << call;
        EXPECT_EQ(call.find("MREC24"), std::string::npos) << call;
    }
}

} // namespace test
} // namespace DeviceWizzard
