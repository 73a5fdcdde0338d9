// The wizard's cloud page, headless, over the shipped simulated cloud and
// the device plug-in's manager: login, account devices, adding by cloud
// serial, and the domain step's checks, tests and hand-overs.
#include <mutex>
#include <thread>

#include <log4cxx/logger.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <functional>

#include "CheckedModel.h"
#include "CloudFixture.h"
#include "DeviceAddedByAutofind.h"
#include "DeviceAddedByZoduLink.h"
#include "DeviceManagerDelegate.h"
#include "DeviceWizzard.h"
#include "DeviceWizzardFixture.h"
#include "DeviceWizzardConnectResultIndexWidget.h"
#include "DeviceWizzardSkyvaneAccountObserver.h"
#include "EventBound.h"
#include "GuideStepWidget.h"
#include "LabelWithClickedSignal.h"
#include "OnlineDeviceSelectWidget.h"
#include "PicWithTextWidget.h"
#include "SkyvaneLogin.h"
#include "OnlineDeviceWidget.h"
#include "WizzardTimers.h"
#include "brisp/BrispTest.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "endpointgate/EndpointGateTest.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/KeyRules.h"
#include "widgetry/TableView.h"
#include "zezoz/Error.h"
#include "zezoz/LogCapture.h"
#include "SaidWhere.h"

using namespace ZoduLinkTest;
using DeviceWizzard::CDeviceAddedByZoduLink;

namespace {

// The cloud side knows a device by the digits of its serial only: this one is listed and added
// there as 000000011, while the domain step logs the full form.
const char kFrontGateSerial[] = "RUDIC-000000011";
const char kRecorderSerial[] = "RUDNV-000000020";
// The password the simulated devices accept. It is also one of the texts that TearDown looks for
// in the logs.
const char kDevicePassword[] = "Simulated#2024";
// The bound of a wait for what comes from another thread. (QtTest's QTRY_
// macros report to QtTest, not to GoogleTest: their failures would pass.)
const int kWaitMs = talvix::test::kEventBoundMs;
// The page must show this text word for word. The domain test probes its lower bound: "abcde" with
// 5 letters is refused, "abcdef" with 6 is tested.
const char kDomainRule[] = "The domain name can only be lower-case letters (a-z), numbers (0-9) and hyphens(-), "
                           "and must start with (a-z), and must not end with (-), and ranges from 6 to 32.";

// Adds three things to the cloud fixture: a wizard opened on demand, a recorder of the popups, and
// a capture of the log and Qt output that TearDown searches for secrets after each case. Most
// cases log the account in before they open the page, because the Next button stays closed without
// an account.
class CloudPageTest : public CloudFixture
{
protected:
    void SetUp() override
    {
        CloudFixture::SetUp();
        DeviceWizzard::SetWizzardTimeDivisorForTest(100);
        // Every log line and Qt debug text of the case, at every level.
        m_rootLevel = log4cxx::Logger::getRootLogger()->getLevel();
        // Opened to every level so that a secret in a debug or trace line is caught too. The
        // former level is saved first and put back in TearDown.
        log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getAll());
        m_capture = Zezoz::CCaptureAppender::Attach();
        {
            // The texts are static and survive from case to case, so they are emptied here. The
            // lock is needed because Qt messages can be written from any thread.
            std::lock_guard<std::mutex> lock(QtTextsMutex());
            QtTexts().clear();
        }
        // Qt takes a plain function pointer, so the lambda can capture nothing and reaches the
        // texts through static functions. It does not call the former handler: Qt output of a case
        // is collected, not printed.
        m_previousHandler = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            std::lock_guard<std::mutex> lock(QtTextsMutex());
            QtTexts().push_back(text.toStdString());
        });
        // Installed on the application, so it sees the events of every widget, including popups
        // that are made later.
        qApp->installEventFilter(&m_popups);
    }
    void TearDown() override
    {
        // Removed before the wizard is deleted, so the events of its destruction no longer reach
        // the recorder.
        qApp->removeEventFilter(&m_popups);
        delete m_pWizzard;
        DeviceWizzard::SetWizzardTimeDivisorForTest(1);
        // The base is torn down while the capture and the message handler are still in place, so
        // what it logs on the way is searched as well.
        CloudFixture::TearDown();
        qInstallMessageHandler(m_previousHandler);
        m_capture->Detach();
        log4cxx::Logger::getRootLogger()->setLevel(m_rootLevel);
        // The account's and the devices' passwords and the devices'
        // verification codes never reach a log or the debug output.
        std::vector<std::string> texts;
        // The capture keeps its events after Detach, so they can be read here, when nothing adds
        // to them any more.
        for (const Zezoz::CCapturedLogEvent &event : m_capture->Events()) {
            texts.push_back(event.message);
            EXPECT_TRUE(talvix::test::LoggedWhereItIsWritten(event));
        }
        {
            std::lock_guard<std::mutex> lock(QtTextsMutex());
            // Qt's texts are put behind the log messages, and one loop then searches both.
            texts.insert(texts.end(), QtTexts().begin(), QtTexts().end());
        }
        for (const std::string &text : texts)
            for (const char *secret : {kAccountPassword, kDevicePassword, "FGATE7", "MREC24"})
                EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }
    // A static inside a function is made on first use, so the message handler can take the mutex
    // without knowing the fixture.
    static std::mutex &QtTextsMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string> &QtTexts()
    {
        static std::vector<std::string> texts;
        return texts;
    }

    Ui_DeviceWizzardClass &Ui() { return *m_pWizzard->GetUiForTest(); }
    // A wizard showing its cloud page.
    CDeviceAddedByZoduLink *Open()
    {
        // A second call reuses the wizard and merely clicks the tile again, which is how a test
        // returns to the page. For a fresh wizard the old one must be deleted and the pointer set
        // to null first.
        if (m_pWizzard == nullptr) {
            m_pWizzard = new DeviceWizzard::CDeviceWizzard;
            m_pWizzard->show();
        }
        // Row 5 of the home grid holds the ways to add a device: column 1 is the LAN, column 3 the
        // address and column 5 the cloud.
        auto *tile = qobject_cast<DeviceWizzard::CPicWithTextWidget *>(
            Ui().gridLayoutHome->itemAtPosition(5, 5)->widget());
        QTest::mouseClick(tile->findChild<DeviceWizzard::CLabelWithClickedSignal *>(), Qt::LeftButton);
        // The wizard may hold pages of other ways as well, so the cloud page is picked by its type
        // and not by its index. Null means that the click made none.
        for (DeviceWizzard::CBaseDeviceWizzard *page : m_pWizzard->GetPagesForTest())
            if (auto *cloud = qobject_cast<CDeviceAddedByZoduLink *>(page))
                return cloud;
        return nullptr;
    }
    // The domain step with the account's devices listed.
    CDeviceAddedByZoduLink *OpenStep3()
    {
        CDeviceAddedByZoduLink *page = Open();
        // Two clicks lead from the account step over the serial step to the domain step. They work
        // only with an account logged in; without one the button is disabled and click() does
        // nothing.
        Ui().BtnContentNorvlkNextBreakOrDone->click();
        Ui().BtnContentNorvlkNextBreakOrDone->click();
        // An EXPECT and not an ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns a pointer.
        EXPECT_EQ(Ui().stackedWidgetContentNorvlink->currentIndex(), 2);
        return page;
    }
    std::vector<std::string> ToolTips()
    {
        // Cuts the quotes away. For arguments such as "abc", 5 the closing quote is at index 4, so
        // substr(1, 3) leaves abc.
        std::vector<std::string> texts;
        for (const CallRecorder::Call &call : CallRecorder::Calls("Widgetry"))
            if (call.operation == "CToolTip::ShowText")
                texts.push_back(call.arguments.substr(1, call.arguments.find("\", ") - 1));
        return texts;
    }
    // Counts since the last CallRecorder::Clear(), so a test that wants the calls of one click
    // clears right before it.
    int Count(const std::string &component, const std::string &operation)
    {
        int n = 0;
        for (const CallRecorder::Call &call : CallRecorder::Calls(component))
            n += call.operation == operation;
        return n;
    }
    // Column 3 holds the domain and column 4 the port. Cells without an editor widget, or with one
    // that is no line edit, give null.
    QLineEdit *Cell(int row, int column)
    {
        QTableView *view = Ui().tableViewContentNorvlink_Step3;
        return qobject_cast<QLineEdit *>(view->indexWidget(view->model()->index(row, column)));
    }
    // The texts of the row's result cell: its status, then its error.
    QStringList Result(int row)
    {
        // A row without a result widget gives an empty list, so a test can call this while the
        // test login or the hand-over is still under way.
        QTableView *view = Ui().tableViewContentNorvlink_Step3;
        auto *cell = qobject_cast<DeviceWizzard::CDeviceWizzardConnectResultIndexWidget *>(
            view->indexWidget(view->model()->index(row, 5)));
        QStringList texts;
        if (cell == nullptr)
            return texts;
        // The popup with the reason is a child of the cell. A recursive search would find its
        // labels here and again below, so only direct children are read; this also keeps the
        // status in front of the reason.
        for (QLabel *label : cell->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            if (!label->text().isEmpty())
                texts << label->text();
        if (cell->GetDetailPopup() != nullptr)
            for (QLabel *label : cell->GetDetailPopup()->findChildren<QLabel *>())
                if (!label->text().isEmpty())
                    texts << label->text();
        return texts;
    }
    void Check(CDeviceAddedByZoduLink *page, int row)
    {
        // Sets the box through the model, without a mouse click on the view.
        // SpaceOnAStep3RowDoesWhatAClickDoesAndTellsTheClick covers the way through the view.
        page->GetDomainModelForTest()->setData(page->GetDomainModelForTest()->index(row, 0), Qt::Checked,
                                               Qt::CheckStateRole);
    }
    // The default is the right password, which leaves a failed test to the domain, the port or the
    // device; a case that wants a refused login passes its own.
    void Credentials(const char *password = kDevicePassword)
    {
        Ui().m_pEditNLUserName->setText("admin");
        Ui().m_pEditNLPassword->setText(password);
    }
    // The Warn lines logged since the first before of the capture's events.
    std::vector<std::string> Warnings(size_t before)
    {
        // The caller notes the number of events before its action and passes it in, so older
        // warnings are left out. Comparing the result with a vector of one line then proves that
        // exactly one was logged.
        std::vector<std::string> warnings;
        const std::vector<Zezoz::CCapturedLogEvent> events = m_capture->Events();
        for (size_t i = before; i < events.size(); ++i)
            if (events[i].level == "WARN")
                warnings.push_back(events[i].message);
        return warnings;
    }
    std::vector<talvix::StrGUID> Kept()
    {
        // Additions run on the controller's worker. Without this wait the manager could be asked
        // before the last one has ended, and an empty list would prove nothing.
        ViewBroker::CPublicClientController::Instance()->WaitForWizzardAddsForTest();
        std::vector<talvix::StrGUID> guids;
        m_manager->GetDeviceGUIDs(guids);
        return guids;
    }

    DeviceWizzard::CDeviceWizzard *m_pWizzard = nullptr;
    // The application's event filter; its texts grow during a case, so tests either clear them or
    // count on.
    DeviceWizzard::test::PopupRecorder m_popups;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
    // The root logger's level from before the case, put back in TearDown because the logger is
    // shared by the whole process.
    log4cxx::LevelPtr m_rootLevel;
    // Qt's message handler from before the case. It has to be put back, since ours writes to texts
    // that belong to this fixture.
    QtMessageHandler m_previousHandler = nullptr;
};

} // namespace

TEST_F(CloudPageTest, LoginListsTheAccountsOnlineDevices)
{
    CDeviceAddedByZoduLink *page = Open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetStepsForTest()->GetStepCount(), 3);
    ASSERT_EQ(Ui().m_pComboBoxRegion->count(), 3);
    EXPECT_EQ(Ui().m_pComboBoxRegion->itemText(0), "Asia Pacific");
    EXPECT_EQ(Ui().m_pComboBoxRegion->currentText(), "USA");
    EXPECT_EQ(Ui().stackedWidgetContentNorrvlink_Step1->currentWidget(), Ui().pageNorvlinkStep1_Login);
    EXPECT_FALSE(Ui().BtnContentNorvlkNextBreakOrDone->isEnabled());

    // The cloud's answers have to be scripted before the click: the login runs within it, and the
    // page is checked right afterwards with no wait between.
    EndpointGateTest::ScriptCloudLogin(kAccount, kAccountPassword);
    CallRecorder::Clear();
    Ui().m_pBtnNLLogin->click();
    EXPECT_EQ(Ui().stackedWidgetContentNorrvlink_Step1->currentWidget(), Ui().pageNorvlinkStep1_DeviceList);
    EXPECT_TRUE(Ui().BtnContentNorvlkNextBreakOrDone->isEnabled());
    QStandardItemModel *devices = page->GetAccountModelForTest();
    ASSERT_EQ(devices->rowCount(), 1);
    EXPECT_EQ(devices->item(0, 0)->text(), "Front Gate");
    // The account's list shows the short serial, the same form that the serial step asks for.
    EXPECT_EQ(devices->item(0, 1)->text(), "000000011");
    EXPECT_EQ(Ui().labelContentNorvlStep1_username->text(), QStringLiteral("User:%1").arg(kAccount));
    const std::vector<std::string> calls = CloudCalls();
    ASSERT_FALSE(calls.empty());
    // Only the two ends of the sequence are fixed: the login parameters go first, and the account
    // is given to the device manager last. The calls in between may change without breaking the
    // test.
    EXPECT_EQ(calls.front(), "SkyvaneBridge NetSkyvaneSetLoginParams(1, \"1\")");
    EXPECT_EQ(calls.back(), "DevicePlugin CDeviceManager::SetCloudAccount(\"192.0.2.101\", \"demo@example.com\", \"***\")");

    // Going home and opening again shows the list at once, without a login.
    Ui().ExitWizzardBtn->click(); // declined: m_answer 0
    // The exit was declined, so the home page is brought up directly. The recorder is then
    // cleared, and the count of 0 logins speaks for the second opening alone.
    Ui().StackedWidgetMain->setCurrentIndex(0);
    CallRecorder::Clear();
    Open();
    EXPECT_EQ(Ui().stackedWidgetContentNorrvlink_Step1->currentWidget(), Ui().pageNorvlinkStep1_DeviceList);
    EXPECT_EQ(Count("EndpointGate", "dal::CSkyvaneOpenSdkDataComm::Mid_Login"), 0);
}

TEST_F(CloudPageTest, ChineseClientHasTwoStepsAndFinishesInTheSecond)
{
    // Set before the page is made, because the number of steps and the region box are checked
    // right after opening.
    SetLanguage(Talvix::kChineseLanguage);
    LogInDirectly();
    CDeviceAddedByZoduLink *page = Open();
    EXPECT_TRUE(Ui().m_pComboBoxRegion->isHidden());
    EXPECT_TRUE(Ui().m_pLabelNLRegion->isHidden());
    EXPECT_EQ(page->GetStepsForTest()->GetStepCount(), 2);
    Ui().BtnContentNorvlkNextBreakOrDone->click();
    EXPECT_EQ(Ui().stackedWidgetContentNorvlink->currentIndex(), 1);
    EXPECT_EQ(Ui().BtnContentNorvlkNextBreakOrDone->text(), "Finished");
    // The spy has to exist before the click, as it records only what is emitted after it was made.
    QSignalSpy finished(page, &DeviceWizzard::CBaseDeviceWizzard::SignalWizzardFinshed);
    Ui().BtnContentNorvlkNextBreakOrDone->click();
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(CloudPageTest, AddingBySerialChecksTheFieldsAndAddsTheRecorder)
{
    LogInDirectly();
    CDeviceAddedByZoduLink *page = Open();
    Ui().BtnContentNorvlkNextBreakOrDone->click();
    ASSERT_EQ(Ui().stackedWidgetContentNorvlink->currentIndex(), 1);
    const QString codeRule = QStringLiteral("6 to 12 letters or numbers.");
    // Each row breaks one rule and keeps the other field good, so the tooltip can be tied to its
    // cause. The codes probe the limits of the rule: 5 characters, 13 characters, and 7 characters
    // with an underscore.
    const struct
    {
        const char *serial;
        const char *code;
        QString tip;
    } refused[] = {
        {"", "MREC24", "The Serial No. cannot be empty."},
        {"00000002", "MREC24", "The Serial No. is not correct."},
        {"000000020", "", "The verification code cannot be empty."},
        {"000000020", "MREC2", codeRule},
        {"000000020", "MREC24MREC24M", codeRule},
        {"000000020", "MREC_24", codeRule},
    };
    for (const auto &c : refused) {
        CallRecorder::Clear();
        Ui().m_pLineEditNLSN->setText(c.serial);
        Ui().m_pEditNLCode->setText(c.code);
        Ui().BtnContentNorvlkStep2_AddandContinue->click();
        EXPECT_EQ(ToolTips(), std::vector<std::string>{c.tip.toStdString()}) << c.serial << " " << c.code;
        // The refusal happens on the page: nothing is handed to the controller, so no addition
        // runs that the next row would have to wait for.
        EXPECT_EQ(Count("ViewBroker", "CPublicClientController::EmitDeviceInfoFromWizzard"), 0);
    }

    // A wrong code: the failure told over the wizard, nothing kept, the
    // count unchanged, the serial and code left to be corrected.
    Ui().m_pLineEditNLSN->setText("000000020");
    Ui().m_pEditNLCode->setText("MREC25");
    Ui().BtnContentNorvlkStep2_AddandContinue->click();
    // Kept waits for the worker, but the popup comes through the event loop. That is why the next
    // line waits a second time and does not read the texts at once.
    EXPECT_TRUE(Kept().empty());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_popups.texts.isEmpty(); }, kWaitMs));
    EXPECT_EQ(m_popups.texts.join(" | ").toStdString(), "Operate Failed\n000000020: The verification code is incorrect.");
    EXPECT_EQ(Ui().labelCommon_TitleAddedDeviceNum->text(), QStringLiteral("Device Added Num: 0"));
    EXPECT_EQ(Ui().m_pLineEditNLSN->text().toStdString(), "000000020");
    EXPECT_EQ(Ui().m_pEditNLCode->text().toStdString(), "MREC25");

    // The right code: added, told, and the fields emptied for the next one.
    Ui().m_pEditNLCode->setText("MREC24");
    // The serial was left in its field after the failure, so only the code had to be typed again.
    Ui().BtnContentNorvlkStep2_AddandContinue->click();
    ASSERT_EQ(Kept().size(), 1u);
    // The popup texts are not cleared between the two tries: two entries mean the failure from
    // before and the success now.
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_popups.texts.size() == 2; }, kWaitMs));
    EXPECT_EQ(m_popups.texts.join(" | ").toStdString(),
              "Operate Failed\n000000020: The verification code is incorrect. | Add Succeed.");
    EXPECT_EQ(Ui().labelCommon_TitleAddedDeviceNum->text(), QStringLiteral("Device Added Num: 1"));
    EXPECT_EQ(page->GetAddedCountForTest(), 1);
    EXPECT_EQ(Ui().m_pLineEditNLSN->text().toStdString(), "");
    EXPECT_EQ(Ui().m_pEditNLCode->text().toStdString(), "");
    for (const std::string &text : CallRecorder::Texts())
        EXPECT_EQ(text.find("MREC24"), std::string::npos) << text;
}

// Each refused add by cloud serial is told on the page with its reason
// and logged once at Warn with it.
TEST_F(CloudPageTest, ARefusedCloudAddIsLoggedWithItsReason)
{
    LogInDirectly();
    talvix::StrGUID guid;
    Zezoz::ErrorCode error;
    // Kept from the start, so that the second row below meets a device the program already has.
    ASSERT_TRUE(m_manager->AddCloudDevice("000000011", "FGATE7", guid, error));
    Open();
    Ui().BtnContentNorvlkNextBreakOrDone->click();
    ASSERT_EQ(Ui().stackedWidgetContentNorvlink->currentIndex(), 1);
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    // Three causes from two sources: the cloud service refuses the wrong code and the unknown
    // serial, while the program itself refuses the device it already keeps. The module tells which
    // table the error number belongs to.
    const struct
    {
        const char *serial;
        const char *code;
        int module, error;
    } refused[] = {
        {"000000020", "MREC25", kModuleSkyvane, SKYVANE_ERR_CODE},                         // a wrong code
        {"000000011", "FGATE7", Zezoz::Error::kModuleProgram, DevicePlugin::kErrorDeviceExists}, // kept already
        {"000000099", "MREC24", kModuleSkyvane, SKYVANE_ERR_NO_DEVICE},                    // no such serial
    };
    for (const auto &c : refused) {
        // Cleared for each row, so the wait below cannot be satisfied by the popup of the row
        // before.
        m_popups.texts.clear();
        const size_t before = m_capture->Events().size();
        Ui().m_pLineEditNLSN->setText(c.serial);
        Ui().m_pEditNLCode->setText(c.code);
        Ui().BtnContentNorvlkStep2_AddandContinue->click();
        controller->WaitForWizzardAddsForTest();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_popups.texts.isEmpty(); }, kWaitMs)) << c.serial;
        // The text is looked up from the codes and checked not to be empty; otherwise a missing
        // text on both sides would compare as equal.
        const QString reason = controller->GetErrorInfoByCode(c.module, c.error);
        ASSERT_FALSE(reason.isEmpty());
        EXPECT_EQ(m_popups.texts, QStringList{QStringLiteral("Operate Failed\n%1: %2").arg(QLatin1String(c.serial), reason)})
            << c.serial;
        // One element in the expected vector means one Warn line for the refusal, neither none nor
        // two.
        EXPECT_EQ(Warnings(before), std::vector<std::string>{QStringLiteral("Failed to add the device of cloud serial "
                                                                            "%1: %2 (error %3/%4).")
                                                                 .arg(QLatin1String(c.serial), reason)
                                                                 .arg(c.module)
                                                                 .arg(c.error)
                                                                 .toStdString()})
            << c.serial;
    }
}

// A device the program keeps already (the account's front gate, added by
// its cloud serial), added again each way of the wizard: by address, from
// the LAN, by its cloud serial, and handed over from the domain step after a
// test login that passes. Each way's page shows the refusal with its reason
// where it shows its results (the result popup, the LAN step's list, the
// row's result cell), and the log has one Warn line for it, naming the
// device as that way knows it, with the reason and its codes.
TEST_F(CloudPageTest, EveryWayShowsARefusedAddWithItsReasonAndLogsItAtWarn)
{
    LogInDirectly();
    talvix::StrGUID guid;
    Zezoz::ErrorCode error;
    // This one addition is what turns the four ways below into refusals. Its guid is compared at
    // the end to show that none of them replaced or doubled the device.
    ASSERT_TRUE(m_manager->AddCloudDevice("000000011", "FGATE7", guid, error));
    BrispTest::Reset();
    BrispTest::SetScanInterval(std::chrono::milliseconds(0));
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    const QString reason = controller->GetErrorInfoByCode(Zezoz::Error::kModuleProgram, DevicePlugin::kErrorDeviceExists);
    // Pinned as text once; the four ways then compare with the looked-up reason.
    ASSERT_EQ(reason, "The device has already been added.");
    // A fresh wizard on the tile's way.
    auto wizard = [this](int tile) {
        // Each way starts from a new wizard, so fields and results of the way before cannot show
        // through.
        delete m_pWizzard;
        m_pWizzard = new DeviceWizzard::CDeviceWizzard;
        m_pWizzard->show();
        QTest::mouseClick(Ui().gridLayoutHome->itemAtPosition(5, tile)->widget()->findChild<QLabel *>(),
                          Qt::LeftButton);
    };
    // The result popup's text, once it came.
    auto popup = [this, controller] {
        // First the addition ends on its worker, then the event loop is run until the popup has
        // appeared. If none comes, value(0) gives an empty text and the comparison fails without a
        // crash.
        controller->WaitForWizzardAddsForTest();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !m_popups.texts.isEmpty(); }, kWaitMs));
        return m_popups.texts.value(0);
    };
    // The lambdas capture by reference and are run only in the loop below. Each drives one way to
    // its refusal and returns what its page shows, to be compared with the text beside it.
    const struct
    {
        const char *way;
        std::function<QString()> add; // what the page shows of the result
        QString shown;
        QString device; // as the Warn line names it
    } ways[] = {
        {"by address",
         [&] {
             // The name and the address given here come back in two places: the popup names the
             // address alone, the Warn line the name with address and port.
             wizard(3);
             Ui().m_pLineEditDevName->setText("Gate");
             Ui().m_pIpLEdit->setText("192.0.2.11");
             Ui().m_pPortLEdit->setText("8000");
             Ui().m_pUserNameLEdit->setText("admin");
             Ui().m_pPasswordLEdit->setText(kDevicePassword);
             Ui().BtnIp_AddAndContinue->click();
             return popup();
         },
         "Operate Failed\n192.0.2.11: " + reason, "\"Gate\" at 192.0.2.11:8000"},
        {"from the LAN",
         [&] {
             wizard(1);
             DeviceWizzard::CDeviceAddedByAutofind *page = nullptr;
             for (DeviceWizzard::CBaseDeviceWizzard *made : m_pWizzard->GetPagesForTest())
                 if (auto *lan = qobject_cast<DeviceWizzard::CDeviceAddedByAutofind *>(made))
                     page = lan;
             // Without the page or the scan there is nothing to drive. The text returned differs
             // from the expected one, so this way fails with a readable cause and the others still
             // run.
             if (page == nullptr || !BrispTest::Scan())
                 return QStringLiteral("no LAN page");
             QAbstractItemModel *rows = page->GetOnlineDeviceWidgetForTest()->GetModel();
             // The scan's devices reach the table through the event loop, so the row can be ticked
             // only after this wait.
             EXPECT_TRUE(QTest::qWaitFor([rows] { return rows->rowCount() > 0; }, kWaitMs));
             for (int r = 0; r < rows->rowCount(); ++r)
                 if (rows->index(r, BrispCommDialog::COnlineDeviceWidget::COL_IP).data().toString() == "192.0.2.11")
                     rows->setData(rows->index(r, 0), Qt::Checked, Qt::CheckStateRole);
             // The front gate is active already, so three clicks pass through selection,
             // activation list and network parameters to step 4. The fourth click, after the
             // fields are filled, sends the device.
             for (int step = 0; step < 3; ++step)
                 Ui().BtnContentAutofind_Next->click();
             Ui().lineEditContentAutofindStep4_Nickname->setText("Gate");
             Ui().lineEditContentAutofindStep4_username->setText("admin");
             Ui().lineEditContentAutofindStep4_password->setText(kDevicePassword);
             Ui().BtnContentAutofind_Next->click();
             controller->WaitForWizzardAddsForTest();
             QStandardItemModel *lines = page->GetAddResultModelForTest();
             EXPECT_TRUE(QTest::qWaitFor([lines] { return lines->rowCount() > 0; }, kWaitMs));
             return lines->rowCount() > 0 ? lines->item(0)->text() : QString();
         },
         "192.0.2.11: " + reason, "\"Gate\" at 192.0.2.11:8000"},
        {"by cloud serial",
         [&] {
             wizard(5);
             // The account is logged in before the wizard opens, so the first step needs nothing
             // and one click leads to the serial.
             Ui().BtnContentNorvlkNextBreakOrDone->click();
             Ui().m_pLineEditNLSN->setText("000000011");
             Ui().m_pEditNLCode->setText("FGATE7");
             Ui().BtnContentNorvlkStep2_AddandContinue->click();
             return popup();
         },
         "Operate Failed\n000000011: " + reason, "of cloud serial 000000011"},
        {"handed over from the domain step",
         [&] {
             delete m_pWizzard;
             // Open, called by OpenStep3, makes a wizard only when the pointer is null, and the
             // pointer would otherwise dangle after the delete.
             m_pWizzard = nullptr;
             CDeviceAddedByZoduLink *page = OpenStep3();
             Check(page, 0);
             Credentials();
             Ui().BtnContentNorvlinkStep3_ConnectDevice->click();
             controller->WaitForWizzardAddsForTest();
             // The login test itself passes, and a pass shows one text. Two texts, status and
             // reason, mean that the refusal of the hand-over has replaced it.
             EXPECT_TRUE(QTest::qWaitFor([this] { return Result(0).size() == 2; }, kWaitMs));
             return Result(0).join(QLatin1String(" | "));
         },
         "Connect Failed | " + reason, QStringLiteral("of serial %1 at 192.0.2.11:8000").arg(kFrontGateSerial)},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.way);
        m_popups.texts.clear();
        const size_t before = m_capture->Events().size();
        EXPECT_EQ(w.add(), w.shown);
        // The four ways share the wording of the line and differ only in how they name the device,
        // which is why the table carries that part by itself.
        EXPECT_EQ(Warnings(before), std::vector<std::string>{QStringLiteral("Failed to add the device %1: %2 (error 0/%3).")
                                                                 .arg(w.device, reason)
                                                                 .arg(DevicePlugin::kErrorDeviceExists)
                                                                 .toStdString()});
    }
    std::vector<talvix::StrGUID> kept;
    m_manager->GetDeviceGUIDs(kept);
    // Still the one device from the start, under the same guid.
    EXPECT_EQ(kept, std::vector<talvix::StrGUID>{guid});
    BrispTest::Reset();
}

// The online-device picker hangs from the serial's button, a window of the
// wizard's frame (whose look it takes: the readability check looks at it).
TEST_F(CloudPageTest, TheOnlineDevicePickerHangsFromItsButtonInTheWizardsLook)
{
    LogInDirectly();
    CDeviceAddedByZoduLink *page = Open();
    m_pWizzard->move(0, 0);
    Ui().BtnContentNorvlkNextBreakOrDone->click();
    ASSERT_EQ(Ui().stackedWidgetContentNorvlink->currentIndex(), 1);
    QPushButton *button = Ui().m_pBtnNLOnlineDevice;
    button->click();
    BrispCommDialog::COnlineDeviceSelectWidget *picker = page->GetOnlineDevicePopupForTest();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker, talvix::test::kEventBoundMs));
    // It has the wizard's frame as its parent and is still a window of its own: the parent gives
    // it the look, the window lets it reach beyond the frame.
    EXPECT_EQ(picker->parentWidget(), Ui().WizzardWidget);
    EXPECT_TRUE(picker->isWindow());
    // Its top-right corner under the button's bottom-right one, unless the
    // screen has no room there; on the screen in any case.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // In widget coordinates (width, height) is the corner at the button's bottom right. With that
    // corner at (500, 300) on the screen and a picker 400 wide, the picker's left edge is at 100
    // and its top at 300.
    const QPoint anchor = button->mapToGlobal(QPoint(button->width(), button->height()));
    const QRect hanging(anchor - QPoint(picker->width(), 0), picker->size());
    // At this position the button may be too close to an edge for the picker to fit. Then its
    // exact place is left open, and only being wholly on the screen is required.
    if (screen.contains(hanging)) {
        EXPECT_EQ(picker->geometry(), hanging);
    }
    EXPECT_TRUE(screen.contains(picker->geometry()));
    picker->hide();

    // Where the screen has room, it hangs there.
    const QPoint inWizzard = button->mapTo(m_pWizzard, QPoint(0, 0));
    // Moves the wizard so that the button lands 300 right and 100 down from the screen's corner. A
    // button at (700, 200) inside the wizard puts the wizard itself at -400 and -100 from that
    // corner.
    m_pWizzard->move(screen.left() + 300 - inWizzard.x(), screen.top() + 100 - inWizzard.y());
    button->click();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker, talvix::test::kEventBoundMs));
    // Worked out again, since the button has moved with the wizard; the earlier anchor is out of
    // date.
    const QPoint moved = button->mapToGlobal(QPoint(button->width(), button->height()));
    EXPECT_EQ(picker->geometry(), QRect(moved - QPoint(picker->width(), 0), picker->size()));
    picker->hide();
}

TEST_F(CloudPageTest, NoOnlineDeviceShowsTheEmptyPage)
{
    LogInDirectly();
    // Done before the step is opened, since the step lists the devices that are online at that
    // moment.
    DeviceSim::CDeviceNetwork::Instance().SetOnline(kFrontGateSerial, false);
    OpenStep3();
    EXPECT_EQ(Ui().stackedWidgetContentNorvlkStep3->currentWidget(), Ui().pageNoDevice);
    EXPECT_EQ(Ui().BtnContentNorvlkNextBreakOrDone->text(), "Finished");
}

TEST_F(CloudPageTest, DomainAndPortRulesDecideWhetherATestRuns)
{
    LogInDirectly();
    CDeviceAddedByZoduLink *page = OpenStep3();
    ASSERT_EQ(Ui().stackedWidgetContentNorvlkStep3->currentWidget(), Ui().pageDeviceExist);
    EXPECT_EQ(Cell(0, 3)->text(), "frontgate");
    // The port column appears only with manual mapping, which the second half of this test
    // switches on.
    EXPECT_TRUE(Ui().tableViewContentNorvlink_Step3->isColumnHidden(4));
    Check(page, 0);
    Credentials();
    // A serial is the exception to the rule on domains: "000000011" starts with a digit and still
    // passes, because it is the device's own, while "1frontgate" is refused.
    const struct
    {
        const char *domain;
        const char *tip; // null: the test runs
    } cases[] = {
        {"", "Device domain name cannot be empty."},
        {"abcde", kDomainRule},
        {"frontgate-", kDomainRule},
        {"1frontgate", kDomainRule},
        {"abcdef", nullptr},
        {"000000011", nullptr}, // the serial passes
        {"frontgate", nullptr},
    };
    for (const auto &c : cases) {
        CallRecorder::Clear();
        Cell(0, 3)->setText(c.domain);
        Ui().BtnContentNorvlinkStep3_ConnectDevice->click();
        // Whether a test ran is read from the call that sets the domain: it comes once for an
        // accepted text and not at all for a refused one. The tooltips must mirror that.
        EXPECT_EQ(Count("SkyvaneBridge", "CSkyvaneDDNS::SetDeviceDomain"), c.tip ? 0 : 1) << c.domain;
        EXPECT_EQ(ToolTips(), c.tip ? std::vector<std::string>{c.tip} : std::vector<std::string>()) << c.domain;
    }

    // Manual mapping: an empty port, or the "0" of a failed lookup, tests nothing.
    Ui().m_pRadioBtnNLManual->click();
    EXPECT_FALSE(Ui().tableViewContentNorvlink_Step3->isColumnHidden(4));
    // In manual mode both texts count as no port, and the domain is not set either: the fields are
    // checked before anything is sent.
    for (const char *port : {"", "0"}) {
        CallRecorder::Clear();
        Cell(0, 4)->setText(port);
        Ui().BtnContentNorvlinkStep3_ConnectDevice->click();
        EXPECT_EQ(ToolTips(), std::vector<std::string>{"Port number cannot be empty."}) << port;
        EXPECT_EQ(Count("SkyvaneBridge", "CSkyvaneDDNS::SetDeviceDomain"), 0);
    }
    CallRecorder::Clear();
    Ui().m_pEditNLPassword->clear();
    Ui().m_pRadioBtnNLAuto->click();
    Ui().BtnContentNorvlinkStep3_ConnectDevice->click();
    // The port cell still holds the "0" from the loop, yet the only tooltip is about the password:
    // with automatic mapping the port is not asked for.
    EXPECT_EQ(ToolTips(), std::vector<std::string>{"The password cannot be empty."});
}

TEST_F(CloudPageTest, APassedDeviceShowsItsPortAndIsHandedOverOnce)
{
    LogInDirectly();
    CDeviceAddedByZoduLink *page = OpenStep3();
    Check(page, 0);
    Credentials();
    // A port that no device listens on. In automatic mode it must be ignored and then overwritten
    // by the one found, 8000.
    Cell(0, 4)->setText("1");
    Ui().BtnContentNorvlinkStep3_ConnectDevice->click();
    EXPECT_EQ(Result(0).value(0), "Connect Succeed");
    EXPECT_EQ(Cell(0, 4)->text(), "8000") << "the resolved port";
    ASSERT_EQ(Kept().size(), 1u);
    // Delivers what the hand-over's worker has queued; the status must survive it, since the
    // device was accepted.
    QCoreApplication::processEvents();
    EXPECT_EQ(Result(0).value(0), "Connect Succeed") << "kept";

    // Again: the test passes, but the program refuses the kept serial. The
    // cell tells it, with why, and so does the log.
    const size_t before = m_capture->Events().size();
    Ui().BtnContentNorvlinkStep3_ConnectDevice->click();
    // The recorder was not cleared, so 2 is one hand-over for each passed test.
    EXPECT_EQ(Count("ViewBroker", "CPublicClientController::EmitZoduInfoFromWizzardToDevicePlugin"), 2);
    EXPECT_EQ(Kept().size(), 1u) << "a kept serial is refused";
    const QString reason = ViewBroker::CPublicClientController::Instance()->GetErrorInfoByCode(
        Zezoz::Error::kModuleProgram, DevicePlugin::kErrorDeviceExists);
    ASSERT_FALSE(reason.isEmpty());
    // The passed login may show first and turn into the failure only when the manager's refusal
    // arrives from the worker, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Result(0).value(0) == QLatin1String("Connect Failed"); }, kWaitMs))
        << Result(0).join(", ").toStdString();
    EXPECT_EQ(Result(0), (QStringList{"Connect Failed", reason}));
    EXPECT_EQ(Warnings(before), std::vector<std::string>{QStringLiteral("Failed to add the device of serial %1 at "
                                                                        "192.0.2.11:8000: %2 (error 0/%3).")
                                                             .arg(QLatin1String(kFrontGateSerial), reason)
                                                             .arg(DevicePlugin::kErrorDeviceExists)
                                                             .toStdString()});
    for (const std::string &text : CallRecorder::Texts())
        EXPECT_EQ(text.find(kDevicePassword), std::string::npos) << text;
}

TEST_F(CloudPageTest, FailedTestsShowTheirKindAndAReconnectRetestsTheRow)
{
    LogInDirectly();
    talvix::StrGUID guid;
    Zezoz::ErrorCode error;
    // The recorder is kept before the page opens. That matters at the very end, where its test
    // passes but its hand-over is refused.
    ASSERT_TRUE(m_manager->AddCloudDevice("000000020", "MREC24", guid, error));
    // A device of another account, with a domain of its own.
    DeviceSim::CloudTable cloud = DeviceSim::CDeviceNetwork::Instance().GetCloud();
    cloud.accounts.push_back({"other@example.com", "Other#1", 1});
    // The table is a copy, so the new account counts only once it is set back. Setting it
    // invalidates the login, which is why the account logs in again below.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetCloud(cloud));
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().Update("RUDIC-000000012", [](DeviceSim::Device &d) {
        d.cloud.enabled = true;
        d.cloud.bound = true;
        d.cloud.account = "other@example.com";
        d.cloud.domain = "lobbycam";
    }));
    LogInDirectly(); // SetCloud forgot the tokens

    CDeviceAddedByZoduLink *page = OpenStep3();
    // Two rows: the front gate and the recorder. The lobby camera belongs to the other account and
    // is not listed.
    ASSERT_EQ(page->GetDomainModelForTest()->rowCount(), 2);
    EXPECT_EQ(page->GetDomainModelForTest()->index(1, 1).data().toString(), "Main Recorder");
    Credentials();
    Check(page, 0);
    const QString parseFailed = ViewBroker::CPublicClientController::Instance()->GetErrorInfoByCode(0, 119);

    // Another device of the account: unresolved, and that device untested.
    Cell(0, 3)->setText("mainrecorder");
    Ui().BtnContentNorvlinkStep3_ConnectDevice->click();
    EXPECT_EQ(Result(0), (QStringList{"Parse Failed", parseFailed}));
    // The domain leads to the recorder, not to the row's front gate. No login may be tried there,
    // or the wrong device would be reported as tested.
    EXPECT_EQ(Count("DevlinkSDK", "DLK_Login_V40"), 0);

    // Another account's device: the lookups fail with their error.
    Cell(0, 3)->setText("lobbycam");
    Ui().BtnContentNorvlinkStep3_ConnectDevice->click();
    EXPECT_EQ(Result(0), (QStringList{"Connect Failed", "The device is not found in the cloud account."}));

    // Gone offline since the listing.
    DeviceSim::CDeviceNetwork::Instance().SetOnline(kFrontGateSerial, false);
    Cell(0, 3)->setText("frontgate");
    Ui().BtnContentNorvlinkStep3_ConnectDevice->click();
    // The domain is right again, but the device has left the network since the table was filled;
    // the row itself stays in the table.
    EXPECT_EQ(Result(0).value(0), "Parse Failed");
    // Only the recorder from the start: none of the three failed tests handed a device over.
    EXPECT_TRUE(Kept().size() == 1u);

    // A wrong manual port, then the retry with the right one.
    page->GetDomainModelForTest()->setData(page->GetDomainModelForTest()->index(0, 0), Qt::Unchecked,
                                           Qt::CheckStateRole);
    // Row 0 was unticked just before, so the button now tests the recorder's row alone.
    Check(page, 1);
    Ui().m_pRadioBtnNLManual->click();
    Cell(1, 3)->setText("mainrecorder");
    Cell(1, 4)->setText("18001");
    const size_t before = m_capture->Events().size();
    Ui().BtnContentNorvlinkStep3_ConnectDevice->click();
    EXPECT_EQ(Result(1).value(0), "Connect Failed");
    // The failed login's line names the address it tried.
    std::vector<std::string> logins;
    const std::vector<Zezoz::CCapturedLogEvent> events = m_capture->Events();
    for (size_t i = before; i < events.size(); ++i)
        if (events[i].message.rfind("Failed to DLK_Login_V40", 0) == 0)
            logins.push_back(events[i].message);
    ASSERT_EQ(logins.size(), 1u);
    // Compares everything from the address label to the end of the line, so the message must close
    // with the address.
    EXPECT_EQ(logins[0].substr(logins[0].find(", address:")), ", address: 192.0.2.20") << logins[0];
    Cell(1, 4)->setText("18000");
    QTableView *view = Ui().tableViewContentNorvlink_Step3;
    auto *cell = qobject_cast<DeviceWizzard::CDeviceWizzardConnectResultIndexWidget *>(
        view->indexWidget(view->model()->index(1, 5)));
    ASSERT_NE(cell, nullptr);
    // Emitted in place of the cell's own reconnect control. The argument is the row to test again,
    // with the port now corrected to 18000.
    emit cell->SignalReconnect(1);
    // The test passes; the recorder is kept already (added by its serial),
    // so its hand-over is refused, and the cell says so.
    const QStringList refused{"Connect Failed", ViewBroker::CPublicClientController::Instance()->GetErrorInfoByCode(
                                                    Zezoz::Error::kModuleProgram, DevicePlugin::kErrorDeviceExists)};
    EXPECT_TRUE(QTest::qWaitFor([&] { return Result(1) == refused; }, kWaitMs))
        << Result(1).join(QLatin1String(", ")).toStdString();
    EXPECT_EQ(Kept().size(), 1u);
}

// "Connect Failed" and "Connect Succeed" whole in their column; the reason
// of a failure in a popup that hangs from its cell (whose look it takes: the
// readability check looks at it).
TEST_F(CloudPageTest, ResultsShowWholeAndTheReasonStandsInThePagesLook)
{
    LogInDirectly();
    // The popup hides itself after a while; shortened, that while could end
    // before a loaded machine has shown it.
    DeviceWizzard::SetWizzardTimeDivisorForTest(1);
    CDeviceAddedByZoduLink *page = OpenStep3();
    Check(page, 0);
    QTableView *view = Ui().tableViewContentNorvlink_Step3;
    // Looks the widget up afresh on each call, so no pointer is held across a test that may put a
    // new widget into the cell.
    auto cell = [view]() {
        return qobject_cast<DeviceWizzard::CDeviceWizzardConnectResultIndexWidget *>(
            view->indexWidget(view->model()->index(0, 5)));
    };
    // The wrong password comes first: a failure shows its reason, and the right password must then
    // replace it with a success in the same cell. In the other order the device would already be
    // kept.
    for (const char *password : {"Wrong#2024", kDevicePassword}) {
        Credentials(password);
        Ui().BtnContentNorvlinkStep3_ConnectDevice->click();
        ASSERT_NE(cell(), nullptr) << password;
        // Lets the layout take the new texts in before widths are measured.
        QCoreApplication::processEvents();
        bool seen = false;
        for (QLabel *label : cell()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (label->text().isEmpty())
                continue;
            // Guards the width check: without it a cell with no text at all would pass, as the
            // loop would have compared nothing.
            seen = true;
            // The text's own width in the label's font must fit into the label.
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                << label->text().toStdString() << " is cut";
        }
        EXPECT_TRUE(seen) << password;
        // A passed login has no reason to show and therefore no popup.
        if (cell()->GetDetailPopup() == nullptr)
            continue;
        // The reason, as the pointer on the cell shows it.
        QEvent enter(QEvent::Enter);
        // The pointer's arrival is sent as an event, so the test does not depend on where the real
        // mouse stands.
        QApplication::sendEvent(cell(), &enter);
        DeviceWizzard::CDeviceWizzardConnectResultInformationDlg *popup = cell()->GetDetailPopup();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup, talvix::test::kEventBoundMs));
        EXPECT_TRUE(popup->isWindow());
        EXPECT_EQ(popup->parentWidget(), cell());
        auto *reason = popup->findChild<QLabel *>("labelError");
        ASSERT_NE(reason, nullptr);
        EXPECT_FALSE(reason->text().isEmpty());
        popup->hide();
    }
    EXPECT_EQ(Result(0).value(0), "Connect Succeed");
}

TEST_F(CloudPageTest, TheObserverPassesEveryStateButLoggedOut)
{
    using Observer = talvix::IAbstractSkyvaneAccountObserver;
    DeviceWizzard::CDeviceWizzardSkyvaneAccountObserver observer;
    // Stands for the page. Given as the connections' context, it makes the lambdas run in its
    // thread, the main one, whichever thread emits.
    QObject receiver;
    QStringList seen;
    QObject::connect(&observer, &DeviceWizzard::CDeviceWizzardSkyvaneAccountObserver::SignalSkyvaneAccountLoginState,
                     &receiver, [&](const Observer::State &state) { seen << QStringLiteral("state %1").arg(state); });
    QObject::connect(&observer, &DeviceWizzard::CDeviceWizzardSkyvaneAccountObserver::SignalSkyvaneAccountEvent,
                     &receiver, [&](const ViewBroker::CSkyvaneAccountEvent &event) {
                         seen << QStringLiteral("event %1 %2/%3")
                                     .arg(event.m_nEventKind)
                                     .arg(event.m_nErrorModule)
                                     .arg(event.m_nErrorCode);
                     });
    Observer::Param param;
    // The logged-out state goes first and must leave nothing in the list; the comparison below
    // would show it as an extra entry at the front.
    param.state = Observer::STATE_LOGGED_OUT;
    param.nEventKind = Observer::EVENT_LOGGED_OUT;
    observer.UpdateSkyvaneAccountState(param);
    param.state = Observer::STATE_DEVICE_LIST;
    param.nEventKind = Observer::EVENT_DEVICE_LIST_FAILED;
    param.nErrorModule = 20;
    param.nErrorCode = 1;
    observer.UpdateSkyvaneAccountState(param);
    // One update gives two signals, the state before the event, and the event carries the module
    // and code of the error.
    EXPECT_EQ(seen, (QStringList{"state 1", "event 2 20/1"}));

    // From the account's thread the event is queued with a copy.
    seen.clear();
    // The error fields keep their 20 and 1 from above, so the expected text is "event 1 20/1":
    // only the kind has changed.
    param.nEventKind = Observer::EVENT_DEVICE_LIST_READ;
    std::thread account([&] { observer.UpdateSkyvaneAccountState(param); });
    // The thread has ended before anything is delivered, so the text can only come from the copy
    // in the queue. The list itself is written by the main thread alone and needs no lock.
    account.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.contains("event 1 20/1"); }, kWaitMs))
        << seen.join(QLatin1String(", ")).toStdString();
}

TEST_F(CloudPageTest, SwitchingAccountAsksThenLogsOutAndASecondLoginWaitsAgain)
{
    LogInDirectly();
    CDeviceAddedByZoduLink *page = Open();
    ASSERT_EQ(page->GetAccountModelForTest()->rowCount(), 1);
    // The first click is declined: it must ask, and then leave the account name and the device
    // list as they were.
    m_answer = 0;
    QTest::mouseClick(Ui().m_pLabelSwitchAccount, Qt::LeftButton);
    ASSERT_EQ(m_prompts.size(), 1u);
    EXPECT_EQ(m_prompts[0].strText, "Are you sure you want to switch account?");
    std::string name;
    m_manager->GetCloudAccountName(name);
    EXPECT_EQ(name, kAccount);
    EXPECT_EQ(page->GetAccountModelForTest()->rowCount(), 1);

    m_answer = 1;
    QTest::mouseClick(Ui().m_pLabelSwitchAccount, Qt::LeftButton);
    m_manager->GetCloudAccountName(name);
    // Agreeing clears the account in the device manager as well as on the page, which falls back
    // to the login form with Next closed.
    EXPECT_EQ(name, "");
    EXPECT_EQ(page->GetAccountModelForTest()->rowCount(), 0);
    EXPECT_EQ(Ui().stackedWidgetContentNorrvlink_Step1->currentIndex(), 0);
    EXPECT_FALSE(Ui().BtnContentNorvlkNextBreakOrDone->isEnabled());

    CallRecorder::Clear();
    // Scripted again after the logout, because the second login is a full one and asks the cloud
    // anew.
    EndpointGateTest::ScriptCloudLogin(kAccount, kAccountPassword);
    Ui().m_pBtnNLLogin->click();
    EXPECT_EQ(page->GetAccountModelForTest()->rowCount(), 1);
    EXPECT_EQ(Count("DevicePlugin", "CDeviceManager::SetCloudAccount"), 1);
    EXPECT_EQ(Count("Widgetry", "CChaseDialog"), 1) << "the device-list wait ran again";
    EXPECT_TRUE(Ui().BtnContentNorvlkNextBreakOrDone->isEnabled());
}

// Space on the current row of step 3's table does what a click on that
// cell does, and the table tells the click as it tells a click: the box
// ticks; a name is chosen; a domain's editor takes the focus (the current
// cell is the domain's once Tab has been in its editor).
TEST_F(CloudPageTest, SpaceOnAStep3RowDoesWhatAClickDoesAndTellsTheClick)
{
    const std::unique_ptr<QObject> rules = Widgetry::KeepTheKeyRules();
    LogInDirectly();
    CDeviceAddedByZoduLink *page = OpenStep3();
    ASSERT_GE(page->GetDomainModelForTest()->rowCount(), 1);
    m_pWizzard->activateWindow();
    // Focus moves between the table and its editors only take effect in an active window.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_pWizzard->isActiveWindow(); }, kWaitMs));
    auto *view = qobject_cast<Widgetry::CTableView *>(Ui().tableViewContentNorvlink_Step3);
    ASSERT_NE(view, nullptr);
    QAbstractItemModel *rows = view->model();
    // One row for each kind of cell. The box is the only one that may change the tick, the domain
    // the only one with an editor to move into.
    const struct
    {
        const char *name;
        int column;
        bool ticks;
        bool editorTakesTheFocus;
    } cases[] = {
        {"the box", 0, true, false},
        {"the name", 1, false, false},
        {"the domain", 3, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QModelIndex cell = rows->index(0, c.column);
        // Null for the box and the name, which have no widget of their own; these are made current
        // directly, while the domain's cell becomes current through its editor's focus.
        QWidget *editor = view->indexWidget(cell);
        if (editor != nullptr)
            editor->setFocus(Qt::TabFocusReason); // the table follows it
        else
            view->setCurrentIndex(cell);
        // The focus returns to the table as Shift+Tab would bring it, so that Space goes to the
        // table and not into the editor.
        view->setFocus(Qt::BacktabFocusReason);
        ASSERT_EQ(view->currentIndex(), cell);
        // Read anew for each case, because the first one has already turned the tick over; the
        // check is for a change, not for a fixed state.
        const int ticked = rows->index(0, 0).data(Qt::CheckStateRole).toInt();
        QSignalSpy clicked(view, &Widgetry::CTableView::SignalClicked);
        QTest::keyClick(view, Qt::Key_Space);
        ASSERT_EQ(clicked.count(), 1) << "Space tells no click";
        // The signal must name the cell that was current, since its receiver acts on the column.
        EXPECT_EQ(clicked[0][0].value<QModelIndex>(), cell);
        EXPECT_EQ(rows->index(0, 0).data(Qt::CheckStateRole).toInt() != ticked, c.ticks);
        EXPECT_EQ(editor != nullptr && editor->hasFocus(), c.editorTakesTheFocus);
    }
}
