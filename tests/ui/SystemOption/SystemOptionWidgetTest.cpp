// The options window over the real settings: the notice that saving
// gathers, the general page's checks and what its save reaches, restoring
// the defaults, leaving with unsaved changes, and the application filter.
#include <fstream>
#include <functional>

#include <QApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QtTest/QTest>

#include "EventBound.h"
#include "BrispEvent.h"
#include "CfgTopWidget.h"
#include "FocusSeen.h"
#include "InView.h"
#include "OptionsFixture.h"
#include "SyncTimeMgr.h"
#include "SyncTimeSeam.h"
#include "SysOptSysInfo.h"
#include "UpgradeServerConfigHelper.h"
#include "WriteLockHolder.h"
#include "callrecorder/CallRecorder.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/SystemStatusMonitor.h"
#include "widgetry/GUIToolkEvent.h"
#include "widgetry/KeyRules.h"
#include "widgetry/SelfDrawnButton.h"
#include "widgetry/ToolIconView.h"
#include "widgetry/UiSingleton.h"

using Talvix::test::OptionsTest;
using talvix::test::WriteLockHolder;
using Texts = std::vector<std::string>;
using Notes = std::vector<QString>;

namespace {
// Pages append their remark straight after this text, with no space between, and notices are
// compared as whole strings: "Save successful.The play performance modified, ..." is one expected
// value.
const QString kSaved = "Save successful.";
// Expected on its own in the blocked-save tests: a failed save carries no page's remark.
const QString kNotWritten = "Save failed. The settings could not be written.";
}

TEST_F(OptionsTest, SavingGathersOneNoticeFromThePages)
{
    Window().OnSave();
    EXPECT_EQ(std::vector<QString>{kSaved}, Notices()) << "no change";

    // The comparisons cover the whole list of notices, so the list is emptied before each further
    // save. Otherwise the notice of the save before could still be counted.
    ViewBroker::CInformationMgr::ClearShownNotices();
    Form().m_pCmbPlayPerformance->setCurrentIndex(2);
    Window().OnSave();
    EXPECT_EQ(std::vector<QString>{kSaved + "The play performance modified, please replay the videos."}, Notices());
    EXPECT_EQ(2, Stored().PlayPerformance);

    // The image and the file page both report: the later page's text.
    ViewBroker::CInformationMgr::ClearShownNotices();
    // The save above stored 2, so going back to 0 is a real change again and the image page has
    // something to report beside the file page.
    Form().m_pCmbPlayPerformance->setCurrentIndex(0);
    Form().m_pCmbVideoSavePath->setEditText(QString::fromStdString(m_folder.Dir() + "clips"));
    Window().OnSave();
    EXPECT_EQ(std::vector<QString>{kSaved + "Vedio saving path has changed, it will take effect after restart client."},
              Notices());
}

TEST_F(OptionsTest, NormalNetworkPerformanceIsStoredAppliedAndReported)
{
    // The stored value and the button's index run in opposite directions. Best is stored as 0 and
    // shown at index 2, while Normal is index 0 and must be stored as 2.
    ASSERT_EQ(0, Settings()->GetNetworkPerformance()) << "Best";
    ASSERT_EQ(2, Form().m_pRankBtnNetworkPerformance->GetCurrentIndex());
    Form().m_pRankBtnNetworkPerformance->SetCurrentIndex(0);
    EXPECT_TRUE(Page(0)->IsModified());
    // Emptied just before the save, so that the SDK call looked for below can only come from this
    // save and not from setting up the window.
    CallRecorder::Clear();
    Window().OnSave();
    EXPECT_EQ(2, Stored().NetworkPerformance);
    EXPECT_EQ(std::vector<QString>{kSaved + "The network performance modified, please re-preview."}, Notices());
    const Texts calls = CallRecorder::Texts("DevlinkSDK");
    // The call is searched for among the recorded ones instead of comparing the whole list, so a
    // save may make other SDK calls without failing this test.
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "DevlinkSDK DLK_SetConnectTime(30000, 0)"));
    EXPECT_FALSE(Page(0)->IsModified());
}

// By keys alone, with the application's key rules: Tab reaches Network
// Performance, whose arrows choose Normal, and a toolbar icon, which Space
// ticks; Return on Save saves both.
TEST_F(OptionsTest, ByKeysAloneNetworkPerformanceAndAToolbarIconAreChangedAndSaved)
{
    // Both returned objects are kept in named locals so that they live until the test ends. A
    // discarded result would be destroyed at the end of its own statement, before any key is
    // pressed.
    const std::unique_ptr<QObject> rules = Widgetry::KeepTheKeyRules();
    const std::unique_ptr<QObject> follower = Talvix::FollowTheFocusIntoView();
    Window().resize(1000, 700);
    Window().show();
    Window().activateWindow();
    // The keys below go to the application's focus widget, and Qt gives the focus to a widget only
    // in an active window, so the test stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window(), talvix::test::kEventBoundMs));
    // The focus is read anew for each key, because a Tab moves it. With no focus widget the key
    // goes to the window, which lets the first Tab start the round.
    const auto key = [this](Qt::Key k) {
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : &Window(), k);
    };
    // At most 80 Tabs are pressed, so a control that the focus never reaches gives false and not
    // an endless loop. If the control already has the focus, no key is sent.
    const auto tabTo = [&key](QWidget *control) {
        for (int i = 0; i < 80 && Talvix::test::FocusedControl() != control; ++i)
            key(Qt::Key_Tab);
        return Talvix::test::FocusedControl() == control;
    };

    Widgetry::CSelfDrawnButton *performance = Form().m_pRankBtnNetworkPerformance;
    ASSERT_TRUE(tabTo(performance)) << "Network Performance is no stop of Tab's";
    ASSERT_EQ(2, performance->GetCurrentIndex()) << "Best";
    // The index starts at 2, so two presses are needed: 2 to 1, then 1 to 0.
    key(Qt::Key_Left);
    key(Qt::Key_Left);
    EXPECT_EQ(0, performance->GetCurrentIndex()) << "Normal";

    Widgetry::CToolIconView *preview = Form().m_pListWidgetPreview;
    ASSERT_TRUE(tabTo(preview));
    // Fixes the starting point whatever row was current before: from row 0, three presses of Right
    // must end on row 3.
    preview->setCurrentRow(0);
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Right);
    ASSERT_EQ(3, preview->currentRow());
    // Space toggles the icon, so the test needs it hidden first. Had it been shown already, the
    // same key would hide it.
    ASSERT_FALSE(preview->item(3)->data(Widgetry::CToolIconView::kShownRole).toBool()) << "PTZ Control hidden";
    key(Qt::Key_Space);
    EXPECT_TRUE(preview->item(3)->data(Widgetry::CToolIconView::kShownRole).toBool()) << "Space ticks it";

    ASSERT_TRUE(tabTo(Form().m_pSaveBtn));
    key(Qt::Key_Return);
    EXPECT_EQ(2, Stored().NetworkPerformance);
    // A new object loaded from the store is checked, so the result shows what Save wrote and not
    // what the window or the running settings hold in memory.
    talvix::CToolbarConfig stored;
    stored.Load();
    EXPECT_TRUE(stored.CopyToolbarParam().shown[3]);
}

TEST_F(OptionsTest, ThePortFieldRefusesEmptyZeroAndTakenPortsButTheServersOwn)
{
    // Asking for port 0 makes the system choose a free port. The server stays in scope for the
    // whole test, so that port remains taken while the last case runs.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    const talvix::SystemConfigParam before = Stored();
    Form().m_pChkRule->setChecked(!Form().m_pChkRule->isChecked()); // a change that a refusal must not save
    // Each case sets either tip or notice and leaves the other null. The null one is checked too
    // where it is the tip: no tool tip may appear.
    const struct {
        QString text;
        const char *tip;    // a tool tip, or
        const char *notice; // a lower-right notice
    } cases[] = {
        {"", "\"The port number can not be empty.\"", nullptr},
        {"0", "\"Port ranges from 1 to 65535.\"", nullptr},
        {QString::number(taken.serverPort()), nullptr, "Saving failed. Upgrade Server Port conflict, please reconfigure."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The same window serves all cases, so what earlier cases recorded is dropped before the
        // next port is tried.
        CallRecorder::Clear();
        ViewBroker::CInformationMgr::ClearShownNotices();
        Form().m_pLineEditUpgradeServerPort->setText(c.text);
        Window().OnSave();
        EXPECT_TRUE(Notices().empty()) << "nothing saved, nothing reported";
        EXPECT_EQ(c.tip ? Texts{c.tip} : Texts{}, ToolTips());
        // The conflict notice is looked up in these records although Notices() was just found
        // empty, so the two are not interchangeable: Notices() does not return this lower-right
        // notice.
        const auto records = ViewBroker::CInformationMgr::GetRecords();
        if (c.notice) {
            ASSERT_EQ(1u, records.size());
            EXPECT_EQ(QString(c.notice), records[0].strText);
        }
        // Neither the port nor the check box changed before the loop may reach the store: one bad
        // field holds back the other edit as well.
        EXPECT_EQ(before.UpgradeServerPort, Stored().UpgradeServerPort);
        EXPECT_EQ(before.EnableRuleShow, Stored().EnableRuleShow);
    }
}

TEST_F(OptionsTest, TheUpgradeServersOwnPortPassesThoughItIsTaken)
{
    // The server listens on its port: the port it last wrote to its file.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::Any, 0));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before ChangePort works on it. It starts with port 1, which differs from the port the server
    // listens on.
    std::ofstream(m_folder.Dir() + "ServerConfg.xml") << "<ServerConfig><WebSocketPort>1</WebSocketPort></ServerConfig>";
    ASSERT_TRUE(CUpgradeServerConfigHelper::ChangePort(server.serverPort()));
    Form().m_pLineEditUpgradeServerPort->setText(QString::number(server.serverPort()));
    Window().OnSave();
    EXPECT_EQ(std::vector<QString>{kSaved}, Notices());
    EXPECT_EQ(server.serverPort(), Stored().UpgradeServerPort);
}

TEST_F(OptionsTest, UncheckingTimeSyncStopsItAndKeepsTheStoredTime)
{
    // The settings are written first and then reloaded into the pages. The click below toggles the
    // box, so it unticks it only if the page already shows the sync as on.
    Settings()->SetEnableAutoSyncTime(true);
    Settings()->SetSyncTime("03:04:05");
    Settings()->Save();
    Window().Reload();
    EXPECT_TRUE(Form().m_pEditSyncTime->isEnabled());
    Form().m_pChkAutoSyncTime->click();
    EXPECT_FALSE(Form().m_pEditSyncTime->isEnabled());
    // Code can still set the time of a disabled field. This edit makes sure the save leaves the
    // stored 03:04:05 alone because the sync is off, and not because nothing differed.
    Form().m_pEditSyncTime->setTime(QTime(7, 8, 9));
    Window().OnSave();
    EXPECT_EQ(1, s_syncStops);
    EXPECT_EQ(0, s_syncStarts);
    EXPECT_FALSE(Stored().EnableAutoSyncTime);
    EXPECT_EQ("03:04:05", Stored().SyncTime);

    // Switching the sync on again makes the time left in the field count: 07:08:09 is stored now.
    // The start counter going from 0 to 1 belongs to this second save alone.
    Form().m_pChkAutoSyncTime->click();
    Window().OnSave();
    EXPECT_EQ(1, s_syncStarts);
    EXPECT_EQ("07:08:09", Stored().SyncTime);
}

TEST_F(OptionsTest, DefaultAnsweredNoChangesNothingAndYesReloadsTheDefaults)
{
    // Both values differ from the defaults expected below, 1 and true, so keeping them and
    // restoring them give different results.
    Settings()->SetPlayPerformance(2);
    Settings()->SetEnableRuleShow(false);
    Settings()->Save();
    Window().Reload();
    // The fixture answers the question with m_answer: 0 stands for No and 1 for Yes.
    m_answer = 0;
    Window().OnDefault();
    ASSERT_EQ(1u, m_messages.size());
    EXPECT_EQ(QString("Do you want to recover default system settings?"), m_messages[0].strText);
    EXPECT_EQ(2, Stored().PlayPerformance);
    // Client configuration item 10 does not exist yet. Only the answer Yes creates it, with the
    // value 80, so it shows that the defaults reach beyond the system settings.
    EXPECT_FALSE(Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->GetClientConfig(10));

    m_answer = 1;
    Window().OnDefault();
    EXPECT_EQ(1, Stored().PlayPerformance);
    EXPECT_TRUE(Stored().EnableRuleShow);
    EXPECT_EQ(1, Form().m_pCmbPlayPerformance->currentIndex());
    EXPECT_TRUE(Form().m_pChkRule->isChecked());
    const auto item = Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->GetClientConfig(10);
    ASSERT_TRUE(item);
    EXPECT_EQ(QString("80"), item->GetValue());
}

TEST_F(OptionsTest, LeavingWithChangesAsksAndARefusingPageKeepsTheOperatorThere)
{
    EXPECT_TRUE(Window().OnClose()) << "nothing changed: no question";
    EXPECT_TRUE(m_messages.empty());

    Form().m_pChkRule->setChecked(!Form().m_pChkRule->isChecked());
    // Answering No still lets the operator leave, but the edit is neither saved nor undone. The
    // next steps rely on the box still being changed.
    m_answer = 0;
    EXPECT_TRUE(Window().OnClose());
    ASSERT_EQ(1u, m_messages.size());
    EXPECT_EQ(QString("Do you want to save the modified system settings?"), m_messages[0].strText);
    EXPECT_TRUE(Page(2)->IsModified()) << "the edit stays in the controls";

    m_answer = 1;
    // With the answer Yes, leaving has to save first. Port 0 is refused, so OnClose returns false
    // and no notice of a save appears.
    Form().m_pLineEditUpgradeServerPort->setText("0");
    EXPECT_FALSE(Window().OnClose());
    EXPECT_TRUE(Notices().empty());
    // Putting back the port in use leaves the check box as the only change, so the final notice
    // carries only the remark about reconnecting.
    Form().m_pLineEditUpgradeServerPort->setText(QString::number(Settings()->GetUpgradeServerPort()));
    const bool rule = Form().m_pChkRule->isChecked();
    EXPECT_TRUE(Window().OnClose());
    EXPECT_EQ(rule, Stored().EnableRuleShow);
    EXPECT_EQ(std::vector<QString>{kSaved + "It will take effect after reconnecting."}, Notices());
}

TEST_F(OptionsTest, TheFilterTakesOnlyTheToolkitsEventAndTouchesOnlyTheRiskBox)
{
    Window();
    Form().m_pChkPromoteRisk->setChecked(false);
    const bool rule = Form().m_pChkRule->isChecked();
    // The argument runs against intuition: 0 ticks the risk box and 1, further down, unticks it.
    Widgetry::CGUIToolkEvent check(0);
    QApplication::sendEvent(qApp, &check);
    EXPECT_TRUE(Form().m_pChkPromoteRisk->isChecked());
    // This event has the same type number as the toolkit's but is another class, so the number
    // alone is not enough for the filter to act. Its kind and accepted flag must come back
    // untouched.
    BrispCommDialog::CBrispEvent other(0, nullptr);
    QApplication::sendEvent(qApp, &other);
    EXPECT_TRUE(Form().m_pChkPromoteRisk->isChecked()) << "another event of that type changes nothing";
    EXPECT_EQ(0, other.m_iKind);
    EXPECT_TRUE(other.isAccepted()) << "passed on as it came";
    Widgetry::CGUIToolkEvent uncheck(1);
    QApplication::sendEvent(qApp, &uncheck);
    EXPECT_FALSE(Form().m_pChkPromoteRisk->isChecked());
    EXPECT_EQ(rule, Form().m_pChkRule->isChecked());
    // The box is unticked by now while the stored value is still true, so the event changed only
    // the control.
    EXPECT_TRUE(Stored().EnablePwdSafeTip) << "nothing saved";
}

namespace Talvix {
namespace test {

// Without operations of a test's own, the options' time-sync switch starts
// and stops the devices' daily synchroniser itself.
TEST(SyncTimeSeamTest, TheSwitchReachesTheSynchroniser)
{
    SyncTimeSeam::Connect(nullptr, nullptr);
    CSyncTimeMgr *mgr = CSyncTimeMgr::Instance();
    SyncTimeSeam::StartCheck();
    EXPECT_TRUE(mgr->isRunning());
    SyncTimeSeam::StopCheck();
    EXPECT_FALSE(mgr->isRunning());
    // Removes the synchroniser used here, so that its state does not carry over into a later test.
    Widgetry::CUiSingleton<CSyncTimeMgr>::DestroyInstanceForTest();
}

} // namespace test
} // namespace Talvix

// Another process holds the write lock of "System" while a page saves: the
// operator sees the failure, the row on disk and the running program keep
// the stored value, and the page still shows the change as unsaved. Once the
// lock is gone, the same Save writes it.
TEST_F(OptionsTest, ASaveBlockedByAnotherProcessFailsAndKeepsTheChangeUnsaved)
{
    // The lambdas in the table capture this string by reference, so it has to be declared before
    // them and outlive the loop.
    const std::string clips = m_folder.Dir() + "clips";
    const struct
    {
        const char *what;
        size_t page;
        // Run once per case, before the blocked save. The second save must write the same edit
        // without it being made again.
        std::function<void()> change;
        std::function<bool()> stored;   // the change is on disk
        std::function<bool()> inEffect; // the running program uses it
        QString notice;                 // once written
    } cases[] = {
        {"play performance", 2, [&] { Form().m_pCmbPlayPerformance->setCurrentIndex(2); },
         [] { return Stored().PlayPerformance == 2; }, [] { return Settings()->GetPlayPerformance() == 2; },
         kSaved + "The play performance modified, please replay the videos."},
        {"video folder", 3, [&] { Form().m_pCmbVideoSavePath->setEditText(QString::fromStdString(clips)); },
         [&] { return Stored().VideoSavedPath == clips; },
         [&] {
             // For the folder, taking effect is read from the status monitor, not from the
             // settings object as for the play performance.
             return ViewBroker::CSystemStatusMonitor::Instance()->GetRecordPath() == QString::fromStdString(clips);
         },
         kSaved + "Vedio saving path has changed, it will take effect after restart client."},
        {"toolbar icon", 4,
         [&] { emit Form().m_pListWidgetPreview->itemClicked(Form().m_pListWidgetPreview->item(3)); },
         [] {
             talvix::CToolbarConfig stored;
             stored.Load();
             return stored.CopyToolbarParam().shown[3];
         },
         [] { return Toolbar()->CopyToolbarParam().shown[3]; }, kSaved},
    };
    // The window has to be on screen because Save is clicked with the mouse and the notices are
    // also looked for as shown widgets.
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window(), talvix::test::kEventBoundMs));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        {
            // The lock lives only in this inner block. It has to be gone before the second click,
            // which is expected to succeed.
            WriteLockHolder lock(m_folder.Dir() + "System");
            ASSERT_TRUE(lock.IsHeld());
            ViewBroker::CInformationMgr::ClearShownNotices();
            QTest::mouseClick(Form().m_pSaveBtn, Qt::LeftButton);
            EXPECT_EQ(Notes{kNotWritten}, Notices());
            EXPECT_EQ(Notes{kNotWritten}, NoticesOnScreen());
            EXPECT_FALSE(c.stored());
            EXPECT_FALSE(c.inEffect());
            EXPECT_TRUE(Page(c.page)->IsModified());
        }
        // Closing the notice widgets and clearing the list are separate steps. Without the first,
        // the failure notice could still be on screen when the success notice is checked.
        CloseNotices();
        ViewBroker::CInformationMgr::ClearShownNotices();
        QTest::mouseClick(Form().m_pSaveBtn, Qt::LeftButton);
        EXPECT_EQ(Notes{c.notice}, NoticesOnScreen());
        EXPECT_TRUE(c.stored());
        EXPECT_TRUE(c.inEffect());
        EXPECT_FALSE(Page(c.page)->IsModified());
        CloseNotices();
    }
}

// Restoring the defaults or leaving the page while the settings cannot be
// written: the failure is told, the pages show what is stored, and leaving
// keeps the operator with the unsaved change.
TEST_F(OptionsTest, DefaultsAndLeavingBlockedByAnotherProcessAreReported)
{
    Settings()->SetPlayPerformance(2);
    // This save must succeed, and so comes before the lock is taken. The value 2 differs from the
    // default 1, so a restore that slipped through would show.
    ASSERT_TRUE(Settings()->TrySave());
    Window().Reload();
    WriteLockHolder lock(m_folder.Dir() + "System");
    ASSERT_TRUE(lock.IsHeld());

    m_answer = 1;
    Window().OnDefault();
    EXPECT_EQ(Notes{kNotWritten}, Notices());
    // The store, the running settings and the control are checked in turn: after a failed restore
    // all three must still agree on 2.
    EXPECT_EQ(2, Stored().PlayPerformance);
    EXPECT_EQ(2, Settings()->GetPlayPerformance());
    EXPECT_EQ(2, Form().m_pCmbPlayPerformance->currentIndex());

    ViewBroker::CInformationMgr::ClearShownNotices();
    const bool rule = Settings()->IsEnableRuleShow();
    Form().m_pChkRule->setChecked(!rule);
    EXPECT_FALSE(Window().OnClose());
    EXPECT_EQ(Notes{kNotWritten}, Notices());
    EXPECT_EQ(rule, Stored().EnableRuleShow);
    EXPECT_TRUE(Page(2)->IsModified());

    // Released by hand, as the lock object itself lives to the end of the test. The answer is
    // still Yes and the box still changed, so leaving again saves the same edit.
    lock.Release();
    ViewBroker::CInformationMgr::ClearShownNotices();
    EXPECT_TRUE(Window().OnClose());
    EXPECT_EQ(!rule, Stored().EnableRuleShow);
    EXPECT_EQ(Notes{kSaved + "It will take effect after reconnecting."}, Notices());
}
