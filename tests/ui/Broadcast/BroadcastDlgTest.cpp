// The voice broadcast dialog offscreen over fake device objects logged in to
// simulated devices: the broadcast controller's loops run, the device SDK
// stand-in holds the links.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QLabel>
#include <QTabBar>
#include <QTableView>
#include <QtTest/QTest>

#include "BroadcastCtrl.h"
#include "BroadcastDlg.h"
#include "BroadcastLoops.h"
#include "BroadcastMgr.h"
#include "DeviceLogin.h"
#include "EventBound.h"
#include "FocusSeen.h"
#include "DeviceManager.h"
#include "FakeDeviceManager.h"
#include "TabRound.h"
#include "ToldFailures.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkTest.h"
#include "viewbroker/PublicClientController.h"
#include "zezoz/LogCapture.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"
#include "widgetry/ScrolledText.h"
#include "widgetry/KeyRules.h"
#include "widgetry/PushButton.h"

using talvix::fakes::FakeDevice;
using ViewBroker::CPublicClientController;

namespace {

using talvix::test::NotifyLoop;
using talvix::test::SdkLoop;

// Each test adds devices with AddDevice, calls Open to hand them to the controller and show the
// dialog, then checks rows and clicks Ok. The click only queues joins and leaves, so Pump has to
// run before anything is asserted. Notices tells what the user was shown, Broadcasting what the
// simulated SDK really holds, and the manager's entries what the dialog remembers between the two.
class BroadcastDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These singletons live as long as the process, so entries left by an earlier test would
        // show up here as devices already broadcasting.
        Widgetry::CUiSingleton<CDeviceManager>::DestroyInstanceForTest();
        Widgetry::CUiSingleton<CBroadcastMgr>::DestroyInstanceForTest();
        for (int i = 0; i < 3; ++i) {
            m_table.push_back(talvix::test::SimDevice("VOICE" + std::to_string(i), "02:00:00:00:02:" + std::to_string(10 + i),
                                                      "192.0.2." + std::to_string(71 + i)));
            // With a single voice channel every join lands on channel 1, which is why the expected
            // texts end in "/1".
            m_table.back().voiceChannels = 1;
        }
        // A fatal assertion inside the helper would only leave the helper; the wrapper makes SetUp
        // stop too.
        ASSERT_NO_FATAL_FAILURE(talvix::test::UseSimulatedDevices(m_table));
        talvix::test::StartBroadcastLoops();
        m_controller = CPublicClientController::CreateInstance();
    }
    void TearDown() override
    {
        // The dialog goes before the singletons and the controller it works with are taken down.
        m_dialog.reset();
        Widgetry::CUiSingleton<CDeviceManager>::DestroyInstanceForTest();
        Widgetry::CUiSingleton<CBroadcastMgr>::DestroyInstanceForTest();
        // The controller was given a plain pointer to m_devices, so it lets go of the devices
        // here, while that member still exists; fixture members are destroyed only after TearDown.
        m_controller->UnitManager();
        CPublicClientController::DeleteInstance();
        talvix::test::DestroyBroadcastAndLoops();
        talvix::test::ResetSimulatedDevices();
    }

    // A fake device on simulated device `sim` (logged in unless told not),
    // answering address `ip` (default: the simulated one).
    void AddDevice(const std::string &name, int sim, bool loggedIn = true, const std::string &ip = "")
    {
        DLK_DEVICEINFO_V40 info;
        // A device that is not logged in carries the login id -1, and tests rely on that value to
        // tell it from a real login.
        const int login = loggedIn ? talvix::test::LoginDevice(m_table[static_cast<size_t>(sim)], &info) : -1;
        auto device = m_devices.MakeDevice("g-" + name, name, 0, login);
        FakeDevice::Identity identity;
        // Passing an address lets two fake devices with different logins answer the same one.
        identity.ip = ip.empty() ? m_table[static_cast<size_t>(sim)].address : ip;
        device->SetIdentity(identity);
        m_devices.AddDevice(device);
    }
    void Open()
    {
        // The order matters: the devices are flushed, then given to the controller, and the events
        // this posts are delivered before the dialog is built, so that its first show already
        // finds the rows.
        m_devices.Flush();
        m_controller->InitManager(&m_devices, nullptr, nullptr);
        QCoreApplication::processEvents();
        m_dialog = std::make_unique<CBroadcastDlg>();
        m_dialog->show();
    }
    void OpenAndCheckGateAndYard()
    {
        AddDevice("Gate", 0);
        AddDevice("Yard", 1);
        Open();
        Check("Gate", true);
        Check("Yard", true);
    }
    // The same dialog object is hidden and shown, so check marks seen afterwards are those the
    // dialog restores on show, not those of a fresh dialog.
    void Reopen()
    {
        m_dialog->hide();
        m_dialog->show();
    }
    // A click's work passes through the SDK loop, then the notify loop, then Qt's event queue, and
    // each round drains them in that order. Handling a result can queue new SDK work, such as
    // ending an older link, so one round is not enough.
    void Pump()
    {
        for (int i = 0; i < 3; ++i) {
            SdkLoop()->Flush();
            NotifyLoop()->Flush();
            QCoreApplication::processEvents();
        }
    }
    // Gives the first row with exactly this text, or null when there is none. The item belongs to
    // the model and must not be deleted or kept across a removal of rows.
    QStandardItem *Row(const QString &name)
    {
        QStandardItemModel *model = m_dialog->GetModelForTest();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->item(r)->text() == name)
                return model->item(r);
        return nullptr;
    }
    // A missing row ends only this helper, not the calling test, unless the caller wraps it in
    // ASSERT_NO_FATAL_FAILURE.
    void Check(const QString &name, bool checked)
    {
        QStandardItem *row = Row(name);
        ASSERT_NE(row, nullptr) << name.toStdString();
        row->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    // Names come in row order, so expected lists must follow the order in which the devices are
    // listed.
    QStringList Checked()
    {
        QStringList names;
        QStandardItemModel *model = m_dialog->GetModelForTest();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->item(r)->checkState() == Qt::Checked)
                names << model->item(r)->text();
        return names;
    }
    // The recorded arguments start with the quoted text, and the cut runs from after the opening
    // quote to the quote that is followed by a comma and a space. For "Gate Broadcast succeed."
    // the closing quote is at index 24, so 23 characters are taken from index 1.
    static std::vector<std::string> Notices()
    {
        std::vector<std::string> texts;
        for (const CallRecorder::Call &call : CallRecorder::Calls("Widgetry"))
            if (call.operation == "CInformationDlg::ShowInformationAtScreenRightBottom")
                texts.push_back(call.arguments.substr(1, call.arguments.find("\", ") - 1));
        return texts;
    }
    // The serials in the simulated broadcast, in handle order.
    static std::vector<std::string> Broadcasting()
    {
        std::vector<std::string> serials;
        for (const DevlinkTest::BroadcastMember &m : DevlinkTest::Broadcast())
            serials.push_back(m.serial + "/" + std::to_string(m.voiceChannel));
        return serials;
    }

    // AddDevice's `sim` is an index into this table.
    std::vector<DeviceSim::Device> m_table;
    talvix::fakes::FakeDeviceManager m_devices;
    // Created and deleted through the class's static functions; the fixture only borrows it.
    CPublicClientController *m_controller = nullptr;
    std::unique_ptr<CBroadcastDlg> m_dialog;
};

using Texts = std::vector<std::string>;

TEST_F(BroadcastDlgTest, CheckedDevicesJoinUncheckedLeaveCancelChangesNothing)
{
    AddDevice("Gate", 0);
    AddDevice("Yard", 1);
    AddDevice("Dock", 2);
    Open();
    EXPECT_EQ(m_dialog->GetModelForTest()->rowCount(), 3);
    EXPECT_TRUE(Checked().isEmpty());
    // The timer runs from the first show, before anything is checked. At ten seconds it is too
    // slow to wait for, so the retry tests call OnProcess themselves.
    EXPECT_TRUE(m_dialog->GetRetryTimerForTest().isActive());
    EXPECT_EQ(m_dialog->GetRetryTimerForTest().interval(), 10000);

    Check("Gate", true);
    Check("Yard", true);
    // Forgets earlier calls, so that Notices holds only what this click causes.
    CallRecorder::Clear();
    m_dialog->OnClickOk();
    Pump();
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(Notices(), (Texts{"Gate Broadcast succeed.", "Yard Broadcast succeed."}));
    EXPECT_EQ(Broadcasting(), (Texts{"VOICE0/1", "VOICE1/1"}));
    // Audio capture is shared by all links: it starts with the first, still runs below when only
    // the Yard is left, and stops when the last one leaves.
    EXPECT_TRUE(DevlinkTest::IsAudioCaptureRunning());

    Reopen();
    EXPECT_EQ(Checked(), (QStringList{"Gate", "Yard"}));
    // Cancel leaves everything.
    Check("Gate", false);
    m_dialog->reject();
    Pump();
    EXPECT_EQ(Broadcasting(), (Texts{"VOICE0/1", "VOICE1/1"}));
    Reopen();
    EXPECT_EQ(Checked(), (QStringList{"Gate", "Yard"}));

    Check("Gate", false);
    m_dialog->OnClickOk();
    Pump();
    // Only the unchecked device leaves; the Yard's link is not ended and joined again on the way.
    EXPECT_EQ(Broadcasting(), Texts{"VOICE1/1"});
    ASSERT_EQ(CBroadcastMgr::Instance()->GetDevices().size(), 1);
    EXPECT_EQ(CBroadcastMgr::Instance()->GetDevices()[0].device->GetDeviceName(), "Yard");
    EXPECT_TRUE(DevlinkTest::IsAudioCaptureRunning());

    Reopen();
    Check("Yard", false);
    m_dialog->OnClickOk();
    Pump();
    EXPECT_TRUE(Broadcasting().empty());
    EXPECT_TRUE(CBroadcastMgr::Instance()->GetDevices().isEmpty());
    EXPECT_FALSE(DevlinkTest::IsAudioCaptureRunning());
}

// A long name shows whole on one line: its cell is as wide as the list.
// By keys alone: Tab leaves the device list, whose rows it does not go
// through, for Ok, Cancel and the close cross, and comes back round.
TEST_F(BroadcastDlgTest, TabLeavesTheDeviceListForTheDialogsButtons)
{
    // The returned object has to stay alive for the whole test, as the key rules go with it.
    const std::unique_ptr<QObject> rules = Widgetry::KeepTheKeyRules();
    AddDevice("Gate", 0);
    AddDevice("Yard", 1);
    Open();
    m_dialog->activateWindow();
    // Keyboard focus is given only in an active window, so the Tab round cannot start before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get(), talvix::test::kEventBoundMs));
    auto *list = m_dialog->findChild<QTableView *>("pEncodeView");
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(2, list->model()->rowCount());
    // With a current row set, Tab would have a second row to step to if the list kept the key for
    // itself.
    list->setCurrentIndex(list->model()->index(0, 0));
    // From where the dialog opens (its tabs' bar), and from the list.
    QWidget *opened = QApplication::focusWidget();
    ASSERT_NE(nullptr, opened);
    for (QWidget *start : {opened, static_cast<QWidget *>(list)})
        EXPECT_TRUE(talvix::test::TabGoesRoundThrough(start, {{list, "the device list"},
                                                              {m_dialog->GetConfirmBtn(), "Ok"},
                                                              {m_dialog->GetCancelBtn(), "Cancel"},
                                                              {m_dialog->GetCloseBtn(), "the close cross"}}))
            << "from " << start->metaObject()->className() << " " << start->objectName().toStdString();
}

TEST_F(BroadcastDlgTest, ALongDeviceNameShowsWhole)
{
    AddDevice("Main Recorder Parking North", 0);
    Open();
    auto *view = m_dialog->findChild<QTableView *>(QStringLiteral("pEncodeView"));
    ASSERT_NE(view, nullptr);
    const QStandardItem *row = Row(QStringLiteral("Main Recorder Parking North"));
    ASSERT_NE(row, nullptr);
    const int needed = view->fontMetrics().horizontalAdvance(row->text()) + 30; // the box and the margins
    // The cell's laid-out width is compared with the text's own width in the view's font, so the
    // check holds for whatever font the platform gives.
    EXPECT_GE(view->visualRect(row->index()).width(), needed);
}

TEST_F(BroadcastDlgTest, UnreachableDeviceFailsOnceAloudThenRetriesSilently)
{
    AddDevice("Gate", 0);
    Open();
    // Taken offline after the login, so the device has a valid login id and the failure comes from
    // the join itself.
    DeviceSim::CDeviceNetwork::Instance().SetOnline("VOICE0", false);
    Check("Gate", true);
    CallRecorder::Clear();
    m_dialog->OnClickOk();
    Pump();
    const std::string error = m_controller->GetErrorInfoByCode(1, DLK_ERR_CONNECT).toStdString();
    EXPECT_EQ(Notices(), Texts{"Gate Broadcast failed." + error});
    // A failed device keeps its entry, marked as not started; that entry is what later retries
    // work from.
    ASSERT_EQ(CBroadcastMgr::Instance()->GetDevices().size(), 1);
    EXPECT_FALSE(CBroadcastMgr::Instance()->GetDevices()[0].started);

    CallRecorder::Clear();
    // Two retries make exactly two join attempts, counted below, yet neither may tell the user
    // anything again.
    m_dialog->OnProcess();
    m_dialog->OnProcess();
    Pump();
    EXPECT_TRUE(Notices().empty());
    size_t attempts = 0;
    for (const auto &call : CallRecorder::Calls("DevlinkSDK"))
        attempts += call.operation == "DLK_AddDVR_V30";
    EXPECT_EQ(attempts, 2u);

    // Back online: the next retry starts it.
    DeviceSim::CDeviceNetwork::Instance().SetOnline("VOICE0", true);
    m_dialog->OnProcess();
    Pump();
    EXPECT_EQ(Notices(), Texts{"Gate Broadcast succeed."});
    EXPECT_EQ(Broadcasting(), Texts{"VOICE0/1"});
    Reopen();
    EXPECT_EQ(Checked(), QStringList{"Gate"});

    // Once the close signal stops the timer, it stays stopped.
    m_dialog->OnCloseApp();
    EXPECT_FALSE(m_dialog->GetRetryTimerForTest().isActive());
}

// Each failure told is in the log too, with the text told and so its
// reason: a device that is not logged in (its text joined as the dialog
// joins it) and one that cannot be reached; a success is no failure.
TEST_F(BroadcastDlgTest, EachFailureToldIsLoggedWithItsReason)
{
    // Attached before the dialog exists, so that no failure can be logged unseen.
    auto capture = Zezoz::CCaptureAppender::Attach();
    AddDevice("Site 003 Encoder", 2, false);
    AddDevice("Gate", 0);
    Open();
    DeviceSim::CDeviceNetwork::Instance().SetOnline("VOICE0", false);
    Check("Site 003 Encoder", true);
    Check("Gate", true);
    CallRecorder::Clear();
    m_dialog->OnClickOk();
    Pump();
    const Texts failures = {"Site 003 Encoder Broadcast failed.The device is not logged in.",
                            "Gate Broadcast failed." + m_controller->GetErrorInfoByCode(1, DLK_ERR_CONNECT).toStdString()};
    EXPECT_EQ(Notices(), failures);
    EXPECT_EQ(talvix::test::ToldFailures(*capture), failures);

    DeviceSim::CDeviceNetwork::Instance().SetOnline("VOICE0", true);
    m_dialog->OnProcess();
    Pump();
    // The records were not cleared since the failures, so only the last notice is looked at.
    EXPECT_EQ(Notices().back(), "Gate Broadcast succeed.");
    // Still the same two texts: neither the silent retry nor the success adds a failure to the
    // log.
    EXPECT_EQ(talvix::test::ToldFailures(*capture), failures);
    capture->Detach();
}

// The Dock is the first row and has login -1, so a lookup that went by a failed login value would
// name it instead of the Gate.
TEST_F(BroadcastDlgTest, FailedDropNamesTheDeviceOfTheHandleNotTheLoggedOutOne)
{
    AddDevice("Dock", 2, false); // login -1, listed first
    AddDevice("Gate", 0);
    Open();
    Check("Gate", true);
    m_dialog->OnClickOk();
    Pump();
    ASSERT_EQ(Broadcasting(), Texts{"VOICE0/1"});

    // Injected only after the join has succeeded, so that it is the drop that fails.
    DevlinkTest::InjectError("DLK_DelDVR_V30", DLK_ERR_CONNECT);
    Reopen();
    Check("Gate", false);
    Check("Dock", false);
    CallRecorder::Clear();
    m_dialog->OnClickOk();
    Pump();
    EXPECT_EQ(Notices(), Texts{"Gate Stop Broadcast failed."});
}

TEST_F(BroadcastDlgTest, OneAddressAndOperationFourShareAnEntry)
{
    AddDevice("Gate", 0);
    AddDevice("Gate again", 1, true, "192.0.2.71"); // answers the Gate's address
    Open();
    Check("Gate", true);
    m_dialog->OnClickOk();
    Pump();
    Reopen();
    EXPECT_EQ(Checked(), (QStringList{"Gate", "Gate again"}));
    EXPECT_EQ(CBroadcastMgr::Instance()->GetDevices().size(), 1);
}

// A device added through the cloud account has no device login: the list
// leaves it out and the line under the list names it, with why.
TEST_F(BroadcastDlgTest, ADeviceLeftOutIsNamedUnderTheList)
{
    AddDevice("Gate", 0);
    // Built by hand because AddDevice sets no value4, which this case needs beside the missing
    // login.
    auto cloud = m_devices.MakeDevice("g-Recorder", "Main Recorder", 0, -1);
    FakeDevice::Identity identity;
    identity.value4 = 100;
    identity.ip = m_table[1].address;
    cloud->SetIdentity(identity);
    m_devices.AddDevice(cloud);
    Open();
    QStandardItemModel *model = m_dialog->GetModelForTest();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->item(0)->text(), "Gate");
    auto *note = m_dialog->findChild<Widgetry::CScrolledText *>("DevicesLeftOut");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    // Only the start is compared, so the wording of the reason may change without breaking this
    // test.
    EXPECT_TRUE(note->GetText().startsWith("Not listed: Main Recorder. ")) << note->GetText().toStdString();
}

TEST_F(BroadcastDlgTest, TwoQuickOksLeaveOneLinkThatUncheckingEnds)
{
    ASSERT_NO_FATAL_FAILURE(OpenAndCheckGateAndYard());
    m_dialog->OnClickOk();
    m_dialog->OnClickOk(); // before any result arrived
    Pump();
    EXPECT_EQ(Broadcasting(), (Texts{"VOICE0/1", "VOICE1/1"}));
    // The second click must neither add entries nor lose the handle of a link already made, or the
    // unchecking below would leave a link behind.
    ASSERT_EQ(CBroadcastMgr::Instance()->GetDevices().size(), 2);
    for (const BroadcastEntry &entry : CBroadcastMgr::Instance()->GetDevices())
        EXPECT_TRUE(entry.started);

    Reopen();
    Check("Gate", false);
    Check("Yard", false);
    m_dialog->OnClickOk();
    Pump();
    EXPECT_TRUE(Broadcasting().empty());
}

TEST_F(BroadcastDlgTest, LinkUpForAnEntryWithAnotherLinkDropsTheOlder)
{
    AddDevice("Gate", 0);
    Open();
    Check("Gate", true);
    m_dialog->OnClickOk();
    Pump();
    ASSERT_EQ(DevlinkTest::Broadcast().size(), 1u);
    // The reported handle, first + 100, is one the simulation never gave out. The only link it
    // really holds is the older one, so an empty broadcast afterwards shows that this one was
    // dropped.
    const int first = DevlinkTest::Broadcast()[0].handle;
    // A second link of the same device reported up (a device that lets a
    // channel join twice): the first is ended, the second kept.
    m_dialog->OnUpdateBroadcastState(
        talvix::BroadcastStateParam(3, DevlinkTest::Broadcast()[0].userId, 1, first + 100, 0, 0));
    Pump();
    EXPECT_TRUE(Broadcasting().empty()); // the older link went
    ASSERT_EQ(CBroadcastMgr::Instance()->GetDevices().size(), 1);
    EXPECT_EQ(CBroadcastMgr::Instance()->GetDevices()[0].handle, first + 100);
}

TEST_F(BroadcastDlgTest, RemovedRowsTakeTheirEntriesAndLinks)
{
    ASSERT_NO_FATAL_FAILURE(OpenAndCheckGateAndYard());
    m_dialog->OnClickOk();
    Pump();
    ASSERT_EQ(CBroadcastMgr::Instance()->GetDevices().size(), 2);
    // The controller releases every row in one removal.
    m_controller->UnitManager();
    Pump();
    EXPECT_TRUE(CBroadcastMgr::Instance()->GetDevices().isEmpty());
    EXPECT_TRUE(Broadcasting().empty());
}

// The tabs' bar, a stop of Tab's, shows the focus as every other control
// does: the style's pale tint, with the tab's text drawn again over it, is
// not seen.
TEST_F(BroadcastDlgTest, TheTabsBarShowsItsFocus)
{
    const std::unique_ptr<QObject> rules = Widgetry::KeepTheKeyRules();
    AddDevice("Gate", 0);
    Open();
    m_dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get(), talvix::test::kEventBoundMs));
    auto *bar = m_dialog->findChild<QTabBar *>();
    ASSERT_NE(nullptr, bar);
    // Pending focus changes and repaints are handled before the grab, or both pictures could show
    // the same state.
    const auto picture = [bar] {
        QCoreApplication::processEvents();
        return bar->grab().toImage();
    };
    // The first picture needs the focus elsewhere in the same active window, so that the two
    // differ by the bar's focus alone.
    m_dialog->GetConfirmBtn()->setFocus(Qt::TabFocusReason);
    const QImage without = picture();
    bar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(bar->hasFocus());
    const QImage with = picture();
    // The helper answers with a text saying what is wrong, and an empty one when the focus can be
    // seen.
    EXPECT_EQ("", Talvix::test::FocusUnseen(bar, without, with, Talvix::test::PanelAround(bar)));
}

} // namespace
