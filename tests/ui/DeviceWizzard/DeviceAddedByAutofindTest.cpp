// The wizard's LAN page on the shipped simulated network, headless: step 1
// following the online count and the checks, activation of the inactive
// camera (with injected failures), the network parameters of step 3 and the
// records and results of step 4. The controller has no device manager here:
// every record it is given fails, which gives step 4 its failures.
#include <algorithm>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

#include "ActiveDeviceDialog.h"
#include "BrispNetinfoDlg.h"
#include "BrispUiCommon.h"
#include "DeviceAddedByAutofind.h"
#include "DeviceWizzard.h"
#include "DiscoveryFixture.h"
#include "EventBound.h"
#include "GuideStepWidget.h"
#include "PicWithTextWidget.h"
#include "WizzardTimers.h"
#include "ui_DeviceWizzard.h"
#include "widgetry/KeyRules.h"
#include "widgetry/TableView.h"
#include "widgetry/WarningDlg.h"
#include "zezoz/LogCapture.h"

namespace DeviceWizzard {
namespace test {

namespace {

using BrispCommDialog::COnlineDeviceWidget;
using namespace talvix::test;

// Typed by the tests that expect an activation to be tried; ARefusedPasswordStartsNothing types
// "short" instead, which is turned down before any device is asked.
const char kActivationPassword[] = "Camera#2024x";
// Serials for cameras the tests add to the shipped network themselves. Each is paired with the
// number 41 or 42 in InactiveCamera, and that number comes back as the last part of the address:
// camera 42 is reported as 192.0.2.42.
constexpr const char *kCamera41 = "RUDIC-000000041";
constexpr const char *kCamera42 = "RUDIC-000000042";

// Drives the real wizard through its widgets and reads the outcome from labels, models and
// recorded calls. Open must run before the other helpers: it sets the wizard, page and table
// pointers they dereference. Only the wizard is deleted by the fixture; the page and table
// pointers are borrowed from it and are stale once it is gone.
class AutofindTest : public DiscoveryTest
{
protected:
    void SetUp() override
    {
        DiscoveryTest::SetUp();
        // The divisor is global and outlives the fixture, so TearDown puts it back to 1. A test
        // that left it at 100 would speed up the timers of whatever runs next in the same process.
        SetWizzardTimeDivisorForTest(100);
        // Each warning dialog is answered with 1 and so cannot block a headless run. The tests
        // that leave the wizard count on this: the leave prompt takes 1 as a yes, and the wizard
        // hides.
        Widgetry::CWarningDlg::SetAnswerHookForTest([](const Widgetry::CWarningDlg::Message &) { return 1; });
        // Attached before any wizard exists, so the lines logged while the page opens and counts
        // its devices are captured as well.
        m_capture = Zezoz::CCaptureAppender::Attach();
    }
    void TearDown() override
    {
        // No batch is left to the controller's worker when the test ends.
        m_pController->WaitForWizzardAddsForTest();
        // The wizard goes while the answer hook and the time divisor are still set, so a dialog or
        // timer touched during its destruction meets the same conditions as in the test. If Open
        // never ran the pointer is null, and the delete does nothing.
        delete m_pWizzard;
        // Null when SetUp stopped before it attached the capture.
        if (m_capture)
            m_capture->Detach();
        Widgetry::CWarningDlg::SetAnswerHookForTest(nullptr);
        SetWizzardTimeDivisorForTest(1);
        DiscoveryTest::TearDown();
    }

    // A wizard on its LAN page, the shipped devices listed.
    void Open(bool deliver = true)
    {
        m_pWizzard = new CDeviceWizzard;
        m_pWizzard->show();
        // The LAN tile sits at row 5, column 1 of the home grid. Moving it there breaks this
        // helper and the tests that click the tile again by the same position.
        auto *tile = qobject_cast<CPicWithTextWidget *>(Ui().gridLayoutHome->itemAtPosition(5, 1)->widget());
        ASSERT_NE(tile, nullptr);
        QTest::mouseClick(tile->findChild<QLabel *>(), Qt::LeftButton);
        // One click makes exactly one page, so index 0 is the LAN page. An ASSERT in a helper
        // returns from the helper only; the calling test goes on, with m_pPage and m_pTable still
        // null if this one fails.
        ASSERT_EQ(m_pWizzard->GetPagesForTest().size(), 1);
        m_pPage = qobject_cast<CDeviceAddedByAutofind *>(m_pWizzard->GetPagesForTest().at(0));
        ASSERT_NE(m_pPage, nullptr);
        m_pTable = m_pPage->GetOnlineDeviceWidgetForTest();
        // StepOneFollowsTheOnlineCountAndTheChecks passes false to see the page with a count of 0
        // before the first devices are handed over.
        if (deliver)
            Deliver();
    }
    Ui_DeviceWizzardClass &Ui() { return *m_pWizzard->GetUiForTest(); }
    QPushButton *Next() { return Ui().BtnContentAutofind_Next; }
    QPushButton *Back() { return Ui().BtnContentAutofind_Back; }
    int Step() { return Ui().stackedWidgetContentAutofind->currentIndex(); }
    // Adds ticks and never removes one, so a second call extends the first. The order of the
    // serials is the order of ticking.
    void Check(const std::vector<const char *> &serials)
    {
        for (const char *serial : serials)
            SetChecked(*m_pTable, RowOf(*m_pTable, serial), true);
    }
    // Presses the button and hands over what the workers posted.
    void Press(QPushButton *button)
    {
        // The click runs the page's slots at once; what worker threads queued for the page is
        // delivered only by the line after it. Tests that must look at the state in between, such
        // as the batch on its way, call click() themselves instead of Press.
        button->click();
        QCoreApplication::sendPostedEvents();
    }
    // Finds the field by its object name inside the widget at row 1, column 1 of the activation
    // grid. An unknown name gives null, which TypeActivationPassword would dereference.
    QLineEdit *ActivationField(const char *name)
    {
        return Ui().gridLayoutContentAutofindStep2_Active->itemAtPosition(1, 1)->widget()->findChild<QLineEdit *>(
            name);
    }
    void TypeActivationPassword(const QString &password)
    {
        // Both fields get the same text, so a refusal is due to the password itself and not to a
        // mismatch between the two.
        ActivationField("m_pPasswordLEdit")->setText(password);
        ActivationField("m_pPasswordVerLEdit")->setText(password);
    }
    // The row picks the parameter: the tests use row 3 for the IPv4 address and rows 7 to 9 for
    // the fields shown with the IPv6 box. A cell holding something other than a line edit gives
    // null.
    QLineEdit *NetField(int row)
    {
        return qobject_cast<QLineEdit *>(Ui().gridLayoutContentAutofindStep3_netinfo->itemAtPosition(row, 1)->widget());
    }
    // Reads column 0 from top to bottom, so comparing the result checks the order of the lines as
    // well as their texts.
    static QStringList Lines(const QStandardItemModel *model)
    {
        QStringList lines;
        for (int row = 0; row < model->rowCount(); ++row)
            lines << model->item(row)->text();
        return lines;
    }
    // Compares with the page's own failure colour, so a change of that colour needs no change
    // here.
    static bool Red(const QStandardItemModel *model, int row)
    {
        return model->item(row)->foreground().color() == DeviceWizzard::CDeviceAddedByAutofind::FailureColour();
    }
    QStringList NetDevices()
    {
        return Lines(qobject_cast<QStandardItemModel *>(Ui().listViewContentAutofindStep3_DeviceSelected->model()));
    }
    // Gives one string per hand-over call, not per device: a batch of three devices is a single
    // element with the three records joined by commas. Comparing with a vector of one string
    // therefore also checks that the batch went out in one call.
    std::vector<std::string> HandOvers()
    {
        std::vector<std::string> records;
        for (const CallRecorder::Call &call : CallRecorder::Calls("ViewBroker"))
            if (call.operation == "CPublicClientController::EmitDeviceInfoFromWizzard")
                records.push_back(call.arguments);
        return records;
    }
    // Keeps the quotes round the text: the cut is made just after the first quote that is followed
    // by a comma and a space. Without that separator, find gives npos, npos + 1 wraps to 0, and
    // the entry is an empty string.
    std::vector<std::string> ToolTips()
    {
        std::vector<std::string> texts;
        for (const CallRecorder::Call &call : CallRecorder::Calls("Widgetry"))
            if (call.operation == "CToolTip::ShowText")
                texts.push_back(call.arguments.substr(0, call.arguments.find("\", ") + 1));
        return texts;
    }
    // Step 1 with those devices checked, then Next.
    void ToStep2(const std::vector<const char *> &serials)
    {
        // Step 1 opens Next only after a check, so the ticks come first. Whether step 2 then shows
        // the activation form or the plain list depends on whether a checked device is inactive.
        Check(serials);
        ASSERT_TRUE(Next()->isEnabled());
        Press(Next());
        ASSERT_EQ(Step(), 1);
    }
    // Moves the device shown on step 3 to that address with the shipped
    // password; the report of the change reaches the table.
    void Readdress(const QString &address)
    {
        // Works on whichever device step 3 shows at the moment; with several devices that is the
        // first of the list until another row is chosen. The page must be on step 3.
        NetField(3)->setText(address);
        m_pPage->GetNetinfoDlgForTest()->GetPasswordEdit()->setText(kShippedPassword);
        Press(Ui().BtnContentAutofindStep3_Save);
    }
    void WaitForResults()
    {
        // The order matters: first the controller's worker finishes and queues its results, then
        // the queue is emptied into the page. The other way round the results could still be on
        // their way when the test looks.
        m_pController->WaitForWizzardAddsForTest();
        QCoreApplication::sendPostedEvents();
    }

    // Null until Open; TearDown deletes it.
    CDeviceWizzard *m_pWizzard = nullptr;
    CDeviceAddedByAutofind *m_pPage = nullptr;
    COnlineDeviceWidget *m_pTable = nullptr;
    // Shared with the log side while attached, so TearDown detaches it and does not merely drop
    // the pointer.
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
};

} // namespace

// Walks through the states of Next on step 1: "Exit" and open with nothing online, "Next" and
// closed once devices are listed, open after a check, closed again when the count changes.
TEST_F(AutofindTest, StepOneFollowsTheOnlineCountAndTheChecks)
{
    Open(false);
    EXPECT_EQ(Calls("Brisp", "BRISP_Start_V30").size(), 1u);
    EXPECT_EQ(Ui().stackedWidgetContent->currentIndex(), 0);
    EXPECT_EQ(Ui().gridLayoutContentAutofindStep1->itemAtPosition(1, 0)->widget(), m_pTable);
    EXPECT_EQ(Ui().labelContentAutofindStep1_OnlineNum->text(), "Online Device Number:0");
    EXPECT_EQ(Next()->text(), "Exit");
    EXPECT_TRUE(Next()->isEnabled());
    EXPECT_TRUE(Back()->isHidden());

    Deliver();
    // The count is read from the table and not written down, so the shipped network may grow; the
    // test needs at least three devices.
    const int online = m_pTable->GetModel()->rowCount();
    ASSERT_GE(online, 3);
    EXPECT_EQ(Ui().labelContentAutofindStep1_OnlineNum->text(), QStringLiteral("Online Device Number:%1").arg(online));
    EXPECT_EQ(Next()->text(), "Next");
    EXPECT_FALSE(Next()->isEnabled());
    EXPECT_FALSE(Ui().labelContentAutofindStep1_information->isHidden());
    // Other lines may be logged too, so one match of logger, level and message is enough.
    bool logged = false;
    for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
        logged |= e.logger == "[DEVICEWIZZARD_AUTOFIND]" && e.level == "INFO" &&
                  e.message == "ONLINE DEVICE NUM:" + std::to_string(online);
    EXPECT_TRUE(logged);

    Check({kFrontGate});
    EXPECT_TRUE(Next()->isEnabled());
    EXPECT_TRUE(Ui().labelContentAutofindStep1_information->isHidden());

    // A device more: Next waits for a new check although one row is checked.
    AddDevices({InactiveCamera(kCamera41, 41, false)});
    // The delivery raises the online count by one, and it is the change of the count that closes
    // Next. The tick on the front gate stays but does not open it; ticking the lobby device does.
    Deliver();
    EXPECT_FALSE(Next()->isEnabled());
    EXPECT_FALSE(Ui().labelContentAutofindStep1_information->isHidden());
    Check({kLobby});
    EXPECT_TRUE(Next()->isEnabled());

    // A negative count and Back on step 1 change nothing.
    const QString label = Ui().labelContentAutofindStep1_OnlineNum->text();
    m_pPage->OnChangeDeviceNum(-1);
    EXPECT_EQ(Ui().labelContentAutofindStep1_OnlineNum->text(), label);
    EXPECT_TRUE(Next()->isEnabled());
    m_pPage->OnBtnBack();
    EXPECT_EQ(Step(), 0);
    EXPECT_TRUE(Ui().lineAutofind->isHidden());

    // A later click on the tile asks again; the running search ignores it.
    Ui().StackedWidgetMain->setCurrentIndex(0);
    auto *tile = Ui().gridLayoutHome->itemAtPosition(5, 1)->widget();
    QTest::mouseClick(tile->findChild<QLabel *>(), Qt::LeftButton);
    // The recorder is not cleared in this test, so the 1 covers everything since the start:
    // neither the second click nor the wizard's return to the page started another search.
    EXPECT_EQ(Calls("Brisp", "BRISP_Start_V30").size(), 1u);
    EXPECT_EQ(m_pWizzard->GetPagesForTest().size(), 1);
}

// By keys alone on the first step: Tab leaves the device list for the
// step's other controls (Refresh, Next, ExitAdding) and comes back round,
// Space ticks the current device, and Return on Next goes on.
TEST_F(AutofindTest, TabLeavesTheDeviceListAndKeysTickADeviceAndGoOn)
{
    // The result has to be kept in a variable: a temporary would be destroyed at the end of the
    // statement, and the key rules would go with it before the first key is sent.
    const std::unique_ptr<QObject> rules = Widgetry::KeepTheKeyRules();
    Open();
    m_pWizzard->activateWindow();
    // QApplication::focusWidget() is null while no window of the program is active, so the walk
    // with Tab below needs the active window first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_pWizzard, talvix::test::kEventBoundMs));
    Widgetry::CTableView *table = m_pTable->GetTableView();
    table->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(table->hasFocus());
    // Taken before the key, so the check is for one tick more and does not depend on how many
    // there were.
    const int checkedBefore = m_pTable->GetModel()->GetCheckedIndexes().size();
    QTest::keyClick(table, Qt::Key_Space);
    EXPECT_EQ(checkedBefore + 1, m_pTable->GetModel()->GetCheckedIndexes().size()) << "Space ticks the current device";
    EXPECT_TRUE(Next()->isEnabled());

    // Round from the list: every stop once, back to the list.
    std::vector<QWidget *> stops;
    // The bound of 40 ends the walk if Tab never returns to the table; the check after the loop
    // then tells that case from a finished round.
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (now == table)
            break;
        // Two equal stops in a row mean that a widget swallowed the Tab key, which would otherwise
        // show only as a round that never ends.
        ASSERT_TRUE(stops.empty() || now != stops.back()) << "Tab stays on " << now->metaObject()->className();
        stops.push_back(now);
    }
    ASSERT_EQ(table, QApplication::focusWidget()) << "Tab never comes back round";
    const auto reached = [&stops](const QWidget *w) { return std::find(stops.begin(), stops.end(), w) != stops.end(); };
    EXPECT_TRUE(reached(Next()));
    QWidget *refresh = Ui().gridLayoutContentAutofindStep1->itemAtPosition(0, 3)->widget();
    EXPECT_TRUE(reached(refresh)) << "Refresh";
    // The loop overwrites the pointer with each picture tile it meets, so the last one in the
    // title layout is taken as ExitAdding. A tile added behind it would be picked instead.
    QWidget *exitTile = nullptr;
    for (int i = 0; i < Ui().gridLayoutTitleCommon->count(); ++i)
        if (auto *tile = qobject_cast<CPicWithTextWidget *>(Ui().gridLayoutTitleCommon->itemAt(i)->widget()))
            exitTile = tile;
    EXPECT_TRUE(reached(exitTile)) << "ExitAdding";

    Next()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Next(), Qt::Key_Return);
    EXPECT_EQ(1, Step()) << "Return on Next goes on";
}

// Covers two ways out that must both stop discovery: the page's own Exit with an empty table, and
// the wizard's exit button while the LAN page is open.
TEST_F(AutofindTest, ExitWithNoDeviceOnlineGoesHomeWithDiscoveryStopped)
{
    Open();
    // The refresh tile empties the table: nothing online.
    auto *refresh = qobject_cast<CPicWithTextWidget *>(
        Ui().gridLayoutContentAutofindStep1->itemAtPosition(0, 3)->widget());
    ASSERT_NE(refresh, nullptr);
    QTest::mouseClick(refresh->findChild<QLabel *>(), Qt::LeftButton);
    EXPECT_EQ(m_pTable->GetModel()->rowCount(), 0);
    EXPECT_EQ(Next()->text(), "Exit");
    ASSERT_TRUE(Next()->isEnabled());
    Press(Next());
    EXPECT_EQ(Ui().StackedWidgetMain->currentIndex(), 0);
    EXPECT_FALSE(BrispTest::IsRunning());

    // Going home through the wizard from the LAN page stops it too.
    auto *tile = Ui().gridLayoutHome->itemAtPosition(5, 1)->widget();
    // Discovery has to be seen running again first, otherwise the last check for a stopped search
    // would pass on the stop made by the first exit.
    QTest::mouseClick(tile->findChild<QLabel *>(), Qt::LeftButton);
    EXPECT_TRUE(BrispTest::IsRunning());
    Ui().ExitWizzardBtn->click();
    EXPECT_FALSE(BrispTest::IsRunning());
    EXPECT_TRUE(m_pWizzard->isHidden());
}

// A password the page refuses must leave no trace: one tooltip, no activation call, both counters
// at 0 and the page still on step 2.
TEST_F(AutofindTest, ARefusedPasswordStartsNothing)
{
    Open();
    ToStep2({kNewCamera});
    EXPECT_EQ(Next()->text(), "Activate");
    // Index 0 is the activation form, shown because the checked camera is inactive. With active
    // devices only, step 2 shows index 1, as CheckedDevicesAllActivatedAreListedInAddressOrder
    // expects.
    EXPECT_EQ(Ui().stackedWidgetContentAutofindStep2->currentIndex(), 0);
    EXPECT_EQ(Ui().labelContentAutofindStep2_Totalnum->text(), "Device Number:1");
    EXPECT_EQ(Ui().labelContentAutofindStep2_Nonactivednum->text(), "NonActived Device Number:1");
    EXPECT_FALSE(Back()->isHidden());
    EXPECT_EQ(m_pPage->GetStepWidgetForTest()->GetCurrentStep(), 1);

    // A device arriving on step 2 leaves its buttons alone.
    AddDevices({InactiveCamera(kCamera41, 41, false)});
    Deliver();
    EXPECT_EQ(Next()->text(), "Activate");
    EXPECT_TRUE(Next()->isEnabled());

    TypeActivationPassword("short");
    // Cleared just before the press, so the tooltip and the calls counted below come from this
    // press alone.
    CallRecorder::Clear();
    Press(Next());
    EXPECT_EQ(ToolTips().size(), 1u);
    EXPECT_TRUE(Calls("Brisp", "BRISP_ActivateDevice").empty());
    EXPECT_EQ(m_pPage->GetActivationFailedCountForTest(), 0);
    EXPECT_EQ(m_pPage->GetActivationReportedCountForTest(), 0);
    EXPECT_EQ(Step(), 1);

    // Back restores step 1 as Next left it.
    Press(Back());
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(Next()->text(), "Next");
    EXPECT_TRUE(Next()->isEnabled());
    EXPECT_TRUE(Back()->isHidden());
    EXPECT_EQ(m_pPage->GetStepWidgetForTest()->GetCurrentStep(), 0);
}

TEST_F(AutofindTest, ActivatingTheInactiveCameraGoesOnToStep3)
{
    Open();
    ToStep2({kNewCamera});
    TypeActivationPassword(kActivationPassword);
    // One press covers the whole way: the click starts the activation, the posted report is then
    // delivered, and with no failure among the reports the page moves on to step 3 by itself.
    Press(Next());
    EXPECT_EQ(Step(), 2);
    EXPECT_EQ(Next()->text(), "Next");
    EXPECT_EQ(Back()->text(), "Back");
    EXPECT_EQ(m_pPage->GetStepWidgetForTest()->GetCurrentStep(), 2);
    EXPECT_EQ(Lines(m_pPage->GetActivationResultModelForTest()),
              QStringList{"Device '192.0.2.30' activate succeeded!"});
    // The report carries no password: the device is known, its password not.
    EXPECT_EQ(m_pPage->GetPasswordMapForTest(), (QMap<QString, QString>{{"192.0.2.30", ""}}));
    // One device: no list, its parameters at once.
    EXPECT_TRUE(Ui().listViewContentAutofindStep3_DeviceSelected->isHidden());
    EXPECT_TRUE(Ui().labelContentAutofindStep3_DeviceNum->isHidden());
    EXPECT_EQ(NetField(3)->text(), "192.0.2.30");
    EXPECT_FALSE(Ui().lineAutofind->isHidden());

    // A success without an address is no report.
    m_pPage->OnActivationResult(QString(), false, 0, QString());
    // The count of 1 is the real activation made above; the call with an empty address added
    // neither to it nor to the result lines.
    EXPECT_EQ(m_pPage->GetActivationReportedCountForTest(), 1);
    EXPECT_EQ(m_pPage->GetActivationResultModelForTest()->rowCount(), 1);

    // Step 4 asks for everything: no password is known.
    Press(Next());
    EXPECT_EQ(Step(), 3);
    EXPECT_EQ(Next()->text(), "Add To Client");
    EXPECT_FALSE(Ui().lineEditContentAutofindStep4_Nickname->isHidden());
    EXPECT_EQ(Ui().lineEditContentAutofindStep4_Nickname->text(), "");
    EXPECT_EQ(Ui().lineEditContentAutofindStep4_username->text(), "");
    EXPECT_EQ(Ui().lineEditContentAutofindStep4_password->text(), "");
    EXPECT_EQ(Ui().labelContentAutofindStep4_TotalNum->text(), "Total Device Num:1");
}

TEST_F(AutofindTest, FailedActivationsOfferReactivate)
{
    // Added before the page opens, so the first delivery lists them together with the shipped
    // camera.
    AddDevices({InactiveCamera(kCamera41, 41, false), InactiveCamera(kCamera42, 42, false)});
    Open();
    ToStep2({kNewCamera, kCamera41, kCamera42});
    TypeActivationPassword(kActivationPassword);
    // Only failures: Next is closed, Reactivate offered.
    BrispTest::InjectError("BRISP_ActivateDevice", BRISP_ERR_PASSWORD, -1);
    Press(Next());
    EXPECT_EQ(Step(), 1);
    // The injection count of -1 lets every one of the three activations fail; the count of 1 used
    // for the second try spends itself on a single call. Failures count as reports too, hence 3 in
    // both counters.
    EXPECT_EQ(m_pPage->GetActivationFailedCountForTest(), 3);
    EXPECT_EQ(m_pPage->GetActivationReportedCountForTest(), 3);
    EXPECT_FALSE(Next()->isEnabled());
    EXPECT_EQ(Back()->text(), "Reactivate");
    EXPECT_FALSE(Back()->isHidden());

    // Reactivate: the last checked row goes first, camera 42 fails again,
    // the two others succeed; Next opens again.
    BrispTest::Reset();
    BrispTest::SetScanInterval(std::chrono::milliseconds(0));
    // The search is stopped and started so that the table is listed anew after the reset, and the
    // devices are ticked again afterwards, because Reactivate works from the checked rows.
    m_pTable->StopSearch();
    m_pTable->StartSearch();
    Deliver();
    Check({kNewCamera, kCamera41, kCamera42});
    // Empties the three lines of the first try, so the three expected below belong to the second.
    m_pPage->GetActivationResultModelForTest()->clear();
    BrispTest::InjectError("BRISP_ActivateDevice", BRISP_ERR_PASSWORD, 1);
    Press(Back());
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(Back()->text(), "Reactivate");
    EXPECT_EQ(Next()->text(), "Next");
    EXPECT_TRUE(Next()->isEnabled());
    const QStandardItemModel *lines = m_pPage->GetActivationResultModelForTest();
    ASSERT_EQ(lines->rowCount(), 3);
    EXPECT_EQ(lines->item(0)->text(), "Device '192.0.2.42' activate failed! Error code:" +
                                          BrispCommDialog::BrispErrorText(BRISP_ERR_PASSWORD));
    EXPECT_TRUE(Red(lines, 0));
    // The failure stands on top, so mid(1) skips it and leaves the two successes in the order they
    // were reported.
    EXPECT_EQ(Lines(lines).mid(1), (QStringList{"Device '192.0.2.30' activate succeeded!",
                                                "Device '192.0.2.41' activate succeeded!"}));
    EXPECT_FALSE(Red(lines, 1));
    EXPECT_FALSE(Ui().listViewContentAutofindStep2->isHidden());
    EXPECT_TRUE(Ui().lineAutofind->isHidden());
    EXPECT_EQ(NetDevices(), (QStringList{"192.0.2.30", "192.0.2.41"}));
}

TEST_F(AutofindTest, CheckedDevicesAllActivatedAreListedInAddressOrder)
{
    Open();
    // Ticked as .13, .11, .12 on purpose: the list on step 3 must come out sorted by address, not
    // in the order of ticking.
    ToStep2({kWarehouse, kFrontGate, kLobby});
    EXPECT_EQ(Ui().stackedWidgetContentAutofindStep2->currentIndex(), 1);
    EXPECT_EQ(Next()->text(), "Next");
    Press(Next());
    EXPECT_EQ(Step(), 2);
    EXPECT_EQ(NetDevices(), (QStringList{"192.0.2.11", "192.0.2.12", "192.0.2.13"}));
    EXPECT_FALSE(Ui().listViewContentAutofindStep3_DeviceSelected->isHidden());
    EXPECT_EQ(Ui().labelContentAutofindStep3_DeviceNum->text(), "DeviceNum:3");
    EXPECT_EQ(Ui().listViewContentAutofindStep3_DeviceSelected->currentIndex().row(), 0);
    EXPECT_EQ(NetField(3)->text(), "192.0.2.11");

    // The IPv6 box shows and hides the IPv6 rows, whatever its state.
    QCheckBox *ipv6 = m_pPage->GetNetinfoDlgForTest()->GetIPv6CheckBox();
    const QList<QWidget *> rows = {NetField(7), NetField(8), NetField(9), Ui().labelIPv6Address,
                                   Ui().labelSubnetPrefixLength, Ui().labelIPv6GateWay};
    for (QWidget *w : rows)
        EXPECT_TRUE(w->isHidden());
    ipv6->click();
    for (QWidget *w : rows)
        EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
    ipv6->click();
    for (QWidget *w : rows)
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();

    // Lobby, listed above Warehouse in the table, goes: each listed device
    // still shows its own parameters, the gone one an empty record.
    ASSERT_LT(RowOf(*m_pTable, kLobby), RowOf(*m_pTable, kWarehouse));
    ASSERT_TRUE(Network().SetOnline(kLobby, false));
    // Lobby's row vanishes from the table, so Warehouse moves up by one there while step 3's list
    // keeps its three entries. A page that remembered table rows would now show the wrong device
    // for list row 2.
    Deliver();
    QListView *list = Ui().listViewContentAutofindStep3_DeviceSelected;
    list->setCurrentIndex(list->model()->index(2, 0));
    EXPECT_EQ(NetField(3)->text(), "192.0.2.13");
    EXPECT_EQ(m_pPage->GetNetinfoDlgForTest()->GetSerialLabel()->text(), kWarehouse);
    list->setCurrentIndex(list->model()->index(1, 0));
    EXPECT_EQ(NetField(3)->text(), "");
    EXPECT_EQ(m_pPage->GetNetinfoDlgForTest()->GetSerialLabel()->text(), "");
}

TEST_F(AutofindTest, AReaddressedDeviceIsAddedAtItsNewAddress)
{
    Open();
    ToStep2({kFrontGate});
    Press(Next());
    ASSERT_EQ(Step(), 2);
    Readdress("192.0.2.111");
    EXPECT_EQ(m_pPage->GetPasswordMapForTest(), (QMap<QString, QString>{{"192.0.2.111", kShippedPassword}}));
    EXPECT_EQ(NetDevices(), QStringList{"192.0.2.11"}) << "the list keeps the address it was built with";

    // One device with a known password: the fields are filled.
    Press(Next());
    EXPECT_EQ(Step(), 3);
    EXPECT_EQ(Ui().lineEditContentAutofindStep4_username->text(), "admin");
    EXPECT_EQ(Ui().lineEditContentAutofindStep4_password->text(), kShippedPassword);
    CallRecorder::Clear();
    Press(Next());
    EXPECT_EQ(ToolTips(), std::vector<std::string>{"\"Nick name cannot be empty.\""});
    // The spaces round the name are there to be trimmed: the record below carries "Gate". A user
    // name of spaces alone counts as empty.
    Ui().lineEditContentAutofindStep4_Nickname->setText(" Gate ");
    Ui().lineEditContentAutofindStep4_username->setText("  ");
    Press(Next());
    // The recorder still holds the tooltip about the nickname, so only the last entry belongs to
    // this press.
    EXPECT_EQ(ToolTips().back(), "\"User name cannot be empty.\"");
    EXPECT_TRUE(HandOvers().empty());

    // The user name typed is the one sent.
    Ui().lineEditContentAutofindStep4_username->setText("operator");
    Next()->click();
    // The recorded text masks the password as ***, so the real value is checked in the page's
    // batch on the next line. That works because a bare click() leaves the results queued, and the
    // batch is emptied once the final result arrives.
    EXPECT_EQ(HandOvers(), std::vector<std::string>{"{1, \"192.0.2.111\", 8000, \"operator\", ***, \"Gate\"}"});
    EXPECT_EQ(m_pPage->GetAddBatchForTest().at(0).strPassword, kShippedPassword);
    WaitForResults();
    // Runs after the results are in, so the lines logged for the failed addition are searched as
    // well as those of the hand-over.
    for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
        EXPECT_EQ(e.message.find(kShippedPassword), std::string::npos) << e.message;
    for (const std::string &call : CallRecorder::Texts())
        EXPECT_EQ(call.find(kShippedPassword), std::string::npos) << call;
}

TEST_F(AutofindTest, SeveralDevicesWithAKnownPasswordAreSentAtOnceAndReAddSendsTheRest)
{
    Open();
    ToStep2({kFrontGate, kLobby, kMainRecorder});
    Press(Next());
    ASSERT_EQ(Step(), 2);
    Readdress("192.0.2.111");
    CallRecorder::Clear();
    // The results stay queued until the test hands them over.
    Next()->click();
    EXPECT_EQ(Step(), 2) << "the page waits for the final result";
    // One known password is enough to skip the form of step 4. Each record takes its own address
    // as its name and "admin" as its user, and the readdressed device goes out under its new
    // address.
    EXPECT_EQ(HandOvers(), std::vector<std::string>{
                               "{1, \"192.0.2.111\", 8000, \"admin\", ***, \"192.0.2.111\"}, "
                               "{1, \"192.0.2.12\", 8000, \"admin\", ***, \"192.0.2.12\"}, "
                               "{1, \"192.0.2.20\", 8000, \"admin\", ***, \"192.0.2.20\"}"});
    const QList<tagDeviceLoginParam> batch = m_pPage->GetAddBatchForTest();
    ASSERT_EQ(batch.size(), 3);
    // Only the first device's password is known from its change of address; the other two are sent
    // with an empty one and not with the first one's.
    EXPECT_EQ(batch[0].strPassword, kShippedPassword);
    EXPECT_EQ(batch[1].strPassword, "");
    EXPECT_EQ(batch[2].strPassword, "");

    // No device manager: all three fail.
    WaitForResults();
    EXPECT_EQ(Step(), 3);
    EXPECT_EQ(Next()->text(), "Finished");
    EXPECT_FALSE(Next()->isEnabled());
    EXPECT_EQ(Back()->text(), "ReAdd");
    EXPECT_FALSE(Back()->isHidden());
    EXPECT_EQ(Ui().stackedWidgetContentAutofindStep4->currentIndex(), 0);
    EXPECT_EQ(Ui().labelContentAutofindStep4_TotalNum->text(), "Device Num:3");
    EXPECT_TRUE(m_pPage->GetAddBatchForTest().isEmpty());

    // A result of another page's addition meanwhile counts too; an added
    // device is not sent again.
    auto *controller = ViewBroker::CPublicClientController::Instance();
    emit controller->SignalAddDeviceFromWizzardResult(true, "192.0.2.12: Device added.", "192.0.2.12");
    EXPECT_EQ(Ui().labelContentAutofindStep4_TotalNum->text(), "Device Num:4");
    EXPECT_EQ(m_pPage->GetAddResultModelForTest()->item(3)->text(), "192.0.2.12: Device added.");

    // ReAdd: only the device not added, with the password typed now; the
    // try counts and lists its own results.
    Ui().lineEditContentAutofindStep4_username->setText("admin");
    Ui().lineEditContentAutofindStep4_password->setText(kShippedPassword);
    CallRecorder::Clear();
    Back()->click();
    EXPECT_EQ(HandOvers(), std::vector<std::string>{
                               "{1, \"192.0.2.111\", 8000, \"admin\", ***, \"192.0.2.111\"}, "
                               "{1, \"192.0.2.20\", 8000, \"admin\", ***, \"192.0.2.20\"}"});
    EXPECT_EQ(m_pPage->GetAddBatchForTest().at(1).strPassword, kShippedPassword);
    WaitForResults();
    EXPECT_EQ(Ui().labelContentAutofindStep4_TotalNum->text(), "Device Num:2");
    EXPECT_EQ(m_pPage->GetAddResultModelForTest()->rowCount(), 2);
    EXPECT_EQ(Back()->text(), "ReAdd");
    EXPECT_FALSE(Next()->isEnabled());
    // A batch that added some opens Finished again.
    emit controller->SignalWizzardStep4FinalResult(2, 1, {});
    // A final result of 2 and 1 opens Next but keeps ReAdd on offer. The next test sends 1 and 0
    // and gets the success page.
    EXPECT_TRUE(Next()->isEnabled());
    EXPECT_EQ(Back()->text(), "ReAdd");
}

TEST_F(AutofindTest, AllAddedShowsTheSuccessPageAndFinishedEndsTheWizzard)
{
    Open();
    ToStep2({kFrontGate});
    Press(Next());
    // The first press goes to step 3, the second to step 4. No password is known for the device,
    // so step 4 shows its form and nothing is sent yet.
    Press(Next());
    ASSERT_EQ(Step(), 3);
    // Success, failure, success: the failure on top, the later success
    // next.
    auto *controller = ViewBroker::CPublicClientController::Instance();
    emit controller->SignalAddDeviceFromWizzardResult(true, "first", "192.0.2.11");
    emit controller->SignalAddDeviceFromWizzardResult(false, "failed", "192.0.2.99");
    emit controller->SignalAddDeviceFromWizzardResult(true, "second", "192.0.2.98");
    const QStandardItemModel *lines = m_pPage->GetAddResultModelForTest();
    // Traced by insertion: "first" alone, then "failed" above it, then "second" below the failure
    // but above the earlier success.
    EXPECT_EQ(Lines(lines), (QStringList{"failed", "second", "first"}));
    EXPECT_TRUE(Red(lines, 0));
    EXPECT_FALSE(Red(lines, 1));
    EXPECT_FALSE(Red(lines, 2));
    EXPECT_EQ(Ui().labelContentAutofindStep4_TotalNum->text(), "Device Num:3");
    EXPECT_FALSE(Ui().listViewContentAutofindStep4->isHidden());
    emit controller->SignalWizzardStep4FinalResult(1, 0, {});
    EXPECT_EQ(Ui().stackedWidgetContentAutofindStep4->currentIndex(), 1);
    EXPECT_EQ(Next()->text(), "Finished");
    EXPECT_TRUE(Next()->isEnabled());
    EXPECT_EQ(m_pPage->GetStepWidgetForTest()->GetCurrentStep(), 3);
    EXPECT_TRUE(m_pPage->GetPasswordMapForTest().isEmpty());

    // Ends the wizard and resets the page: step 1 again, "Exit" on the button, no result lines
    // left over for a later visit.
    Press(Next());
    EXPECT_FALSE(BrispTest::IsRunning());
    EXPECT_TRUE(m_pWizzard->isHidden()) << "the leave prompt was answered yes";
    EXPECT_EQ(Ui().StackedWidgetMain->currentIndex(), 0);
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(Next()->text(), "Exit");
    EXPECT_EQ(m_pPage->GetAddResultModelForTest()->rowCount(), 0);
}

} // namespace test
} // namespace DeviceWizzard
