// The title bars and the drag frames that carry them, and the window
// manager's request for a view in a new frame.
#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include "EventBound.h"
#include "ClientRestoreManager.h"
#include "DefaultLayouts.h"
#include "DragFrame.h"
#include "LayoutManager.h"
#include "MainMenus.h"
#include "MainWindowManager.h"
#include "ResolutionMenu.h"
#include "ScreenGeometry.h"
#include "ShellFixture.h"
#include "StartUpObject.h"
#include "ViewElementManager.h"
#include "ViewRequestEvent.h"
#include "WindowTitle.h"
#include "viewbroker/CustomConfigMgr.h"
#include "widgetry/DesktopUtil.h"
#include "widgetry/RoundedRect.h"
#include "zezoz/Singleton.h"

namespace Talvix {
namespace test {

namespace {

// Adds to the shell fixture the clean-up of the singletons that title bars and frames register
// with. Without it, menus, views and custom values of one test would still be there in the next.
class TitleAndFrameTest : public ShellTest
{
protected:
    void TearDown() override
    {
        // This singleton is emptied and not destroyed, so a logo set by one test cannot appear in
        // the titles of another.
        Zezoz::CSingleton<ViewBroker::CCustomConfigMgr>::Instance()->ClearCustomValues();
        ShellTest::TearDown();
        CViewElementManager::DestroyInstanceForTest();
        CLayoutManager::DestroyInstanceForTest();
        CDefaultClientTitleAPI::DestroyInstanceForTest();
        CDefaultClientMainWindowAPI::DestroyInstanceForTest();
    }

    // Deletes what closed windows left for later.
    static void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Counts by asking for index 0, 1, 2 and so on until the manager answers null. This relies on
    // the records being numbered without gaps.
    static int WriterCount()
    {
        int count = 0;
        while (CClientRestoreManager::Instance()->GetWriterObject(count) != nullptr)
            ++count;
        return count;
    }
};

// Encodes a plain red picture in memory. The tests tell pictures apart by their size, so the
// colour does not matter.
QByteArray Png(int nWidth, int nHeight)
{
    QImage image(nWidth, nHeight, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Follows two imitated double clicks. The frame changes its state at once, but the button gets its
// new name through a queued signal, so the event loop has to run before the name can be checked.
TEST_F(TitleAndFrameTest, SizeButtonIsRenamedOnceTheToolkitSignalIsDelivered)
{
    auto *frame = new CAuxiliaryDragFrame;
    frame->show();
    QToolButton *size = frame->GetWindowTitle()->GetSizeButton();
    EXPECT_EQ("", size->objectName()); // made before it had a window

    frame->GetWindowTitle()->OnImitateDoubleClick();
    EXPECT_TRUE(frame->IsMaximized());
    EXPECT_EQ("", size->objectName()); // queued
    QCoreApplication::processEvents();
    EXPECT_EQ("m_pNormalSizeBtn", size->objectName());
    // The resolution menu has to follow the frame: its checked entry must be the maximized one,
    // although no menu entry was chosen.
    EXPECT_EQ("Maximize", frame->GetWindowTitle()->GetResolutionMenu()->GetCheckedAction()->text());

    frame->GetWindowTitle()->OnImitateDoubleClick();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->IsMaximized());
    EXPECT_EQ("m_pFullSizeBtn", size->objectName());
}

TEST_F(TitleAndFrameTest, AltF4OnATitleClosesItsWindowAndSignalsTheClose)
{
    QWidget host;
    auto *title = new CMainWindowTitle(&host);
    // The spies are connected before the key is pressed, so they record the signal from the title
    // as well as the one passed on by its tool menu.
    QSignalSpy closed(title, &CWindowTitle::SignalCloseApp);
    QSignalSpy toolClosed(title->GetToolMenu(), &CToolMenu::SignalCloseApp);
    host.show();
    host.activateWindow();
    // Qt delivers a shortcut just to the active window, so a key sent earlier could be lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host, talvix::test::kEventBoundMs));

    QTest::keyClick(title, Qt::Key_F4, Qt::AltModifier);
    // The shortcut clicks the close button the animated way, a moment later.
    ASSERT_TRUE(closed.wait(talvix::test::kEventBoundMs));
    EXPECT_FALSE(host.isVisible());
    EXPECT_EQ(1, closed.count());
    EXPECT_EQ(1, toolClosed.count()); // relayed to the tool menu

    // Without a window of its own the title does nothing.
    CAuxiliaryWindowTitle alone;
    QSignalSpy aloneClosed(&alone, &CWindowTitle::SignalCloseApp);
    alone.GetExitAction()->trigger();
    alone.OnShowSmall();
    // Both calls are made on a title without a parent: neither may crash on the missing window or
    // signal a close.
    EXPECT_EQ(0, aloneClosed.count());
}

TEST_F(TitleAndFrameTest, MainTitlePutsFourMenusInOrderAndTheParts)
{
    QWidget host;
    auto *title = new CMainWindowTitle(&host);
    // The title is not asked for its menu bar: building the title also registers the bar as the
    // default one with the layout manager, and this is where other code finds it.
    QMenuBar *bar = CLayoutManager::Instance()->GetDefaultMenuBar();
    ASSERT_NE(nullptr, bar);
    EXPECT_EQ(title, bar->parentWidget());
    QList<QMenu *> menus;
    for (QAction *action : bar->actions())
        menus << action->menu();
    // Fatal on purpose, because the lines below index the list up to 3.
    ASSERT_EQ(4, menus.size());
    EXPECT_EQ(title->GetFileMenu(), menus[0]);
    EXPECT_EQ(title->GetViewMenu(), menus[1]);
    EXPECT_EQ(title->GetToolMenu(), menus[2]);
    EXPECT_NE(nullptr, qobject_cast<CHelpMenu *>(menus[3]));
    // The file menu ends with a separator and the exit action.
    const QList<QAction *> file = title->GetFileMenu()->actions();
    ASSERT_GE(file.size(), 2);
    EXPECT_TRUE(file[file.size() - 2]->isSeparator());
    EXPECT_EQ(title->GetExitAction(), file.last());
    // The button row sits in the title with the lock button first.
    ASSERT_NE(nullptr, title->GetButtonGroup());
    EXPECT_EQ(title, title->GetButtonGroup()->parentWidget());
    EXPECT_EQ(title->GetButtonGroup(), title->GetCloseButton()->parentWidget());
    // The children are listed in the order they were added, so the first tool button found is the
    // one that was put into the row first.
    EXPECT_EQ("m_pLockBtn", title->GetButtonGroup()->findChildren<QToolButton *>().first()->objectName());
}

TEST_F(TitleAndFrameTest, TheGuideTipPointsAtTheWizardEntryOnlyWhenEnabled)
{
    QWidget host;
    new CMainWindowTitle(&host);
    QMenuBar *bar = CLayoutManager::Instance()->GetDefaultMenuBar();
    ASSERT_NE(nullptr, bar);
    // The title has no getter used here for the help menu, so it is reached through the last
    // action of the menu bar.
    CHelpMenu *help = qobject_cast<CHelpMenu *>(bar->actions().last()->menu());
    ASSERT_NE(nullptr, help);
    host.resize(800, 600);
    host.show();
    // The menu can be placed properly on the screen once its window is exposed; the position check
    // below depends on that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, talvix::test::kEventBoundMs));

    help->OnTimeOutOpenGuide(); // the program's setting: off
    EXPECT_EQ(nullptr, bar->activeAction());
    EXPECT_EQ(nullptr, help->findChild<QLabel *>("m_pGuideTip"));

    // The switch is static, so it is turned off again right after the two calls and before the
    // first fatal check, which could leave the test early. The second call must use the tip of the
    // first again.
    CStartUpObject::SetGuideTipEnabledForTest(true);
    help->OnTimeOutOpenGuide();
    help->OnTimeOutOpenGuide();
    CStartUpObject::SetGuideTipEnabledForTest(false);
    EXPECT_EQ(help->menuAction(), bar->activeAction());
    ASSERT_NE(nullptr, help->activeAction());
    EXPECT_EQ("DeviceWizzard", help->activeAction()->text());
    const QList<QLabel *> tips = help->findChildren<QLabel *>("m_pGuideTip");
    ASSERT_EQ(1, tips.size()) << "made once";
    EXPECT_EQ("You can open the wizard here.", tips[0]->text());
    EXPECT_TRUE(tips[0]->isVisible());
    // The tip's top left corner lies at the bottom left corner of the wizard entry, turned into
    // screen coordinates because the tip is placed on the screen.
    EXPECT_EQ(help->mapToGlobal(help->actionGeometry(help->activeAction()).bottomLeft()), tips[0]->pos());
    // Closes the popup menu, since an open one goes on grabbing mouse and keyboard input.
    help->hide();
}

TEST_F(TitleAndFrameTest, ConfiguredLogoWinsOverTheEditionLogo)
{
    ViewBroker::CCustomConfigMgr *values = Zezoz::CSingleton<ViewBroker::CCustomConfigMgr>::Instance();
    // Each source has a size of its own, so the size alone tells which logo was used. Encoded
    // bytes and a finished pixmap are both accepted. Bytes that cannot be decoded must not leave
    // the title without a logo and fall back to 24 by 24.
    const struct
    {
        QVariant value;
        QSize expected;
    } cases[] = {
        {Png(7, 3), QSize(7, 3)},
        {QPixmap::fromImage(QImage(5, 9, QImage::Format_RGB32)), QSize(5, 9)},
        {QByteArray("not a picture"), QSize(24, 24)}, // the edition's logo
    };
    for (const auto &c : cases) {
        // Set before the title is built, and each round builds a new title, so no logo from an
        // earlier case is measured.
        values->SetCustomValue(2, c.value);
        CAuxiliaryWindowTitle title;
        const QPixmap logo = title.GetLogoLabel()->pixmap(Qt::ReturnByValue);
        // A missing pixmap is turned into an invalid size, which equals none of the expected ones
        // and therefore fails the check.
        EXPECT_EQ(c.expected, logo.isNull() ? QSize() : logo.size());
    }
}

TEST_F(TitleAndFrameTest, FramesConsumeViewRequestsAndRestoredEvents)
{
    CFakeAppPlugin live(m_log, "MainViewPlugin");
    CFakeAppPlugin playback(m_log, "PlaybackPlugin");
    UsePlugins({&live, &playback});
    CMainDragFrame frame;
    CAuxiliaryDragFrame auxiliary;
    for (CBaseDragFrame *target : {static_cast<CBaseDragFrame *>(&frame), static_cast<CBaseDragFrame *>(&auxiliary)}) {
        m_log.clear();
        // Sending an event leaves it with the caller, unlike posting it, so the test has to own
        // the request and delete it.
        std::unique_ptr<QEvent> request(CreateViewRequestEvent("View", "MainViewPlugin", true));
        EXPECT_TRUE(QCoreApplication::sendEvent(target, request.get()));
        EXPECT_TRUE(m_log.empty()); // nothing shown, nothing asked of the plug-ins

        QEvent restored(static_cast<QEvent::Type>(kWindowsRestoredEventType));
        EXPECT_TRUE(QCoreApplication::sendEvent(target, &restored));
        // One restored event reaches both plug-ins, in the order in which they were registered,
        // whichever kind of frame received it.
        EXPECT_EQ((CallLog{"MainViewPlugin.OnWindowsRestored", "PlaybackPlugin.OnWindowsRestored"}), m_log);
    }
}

TEST_F(TitleAndFrameTest, ResizePlacesTitleAndPagesAndRoundsTheAuxiliaryTop)
{
    CMainDragFrame frame;
    CAuxiliaryDragFrame auxiliary;
    for (CBaseDragFrame *target : {static_cast<CBaseDragFrame *>(&frame), static_cast<CBaseDragFrame *>(&auxiliary)}) {
        // Qt holds back the resize event of a hidden widget until it is shown, so the frame is
        // shown first and the new places can be checked at once.
        target->show();
        target->resize(640, 480);
        // One pixel stays free at the left and at the right: 640 - 2 = 638. The pages begin at 75
        // and are 404 high, so they end at 479 and leave one pixel at the bottom of the 480.
        EXPECT_EQ(QRect(1, 0, 638, 30), target->GetTitleWidget()->geometry());
        EXPECT_EQ(QRect(1, 75, 638, 404), target->GetContentStack()->geometry());
    }
    EXPECT_EQ(Widgetry::RoundedTopRect(QRect(0, 0, 640, 480), 2), auxiliary.mask());
    // An empty region means that no mask was set: the main frame keeps its square corners.
    EXPECT_TRUE(frame.mask().isEmpty());
}

TEST_F(TitleAndFrameTest, ClosedFramesLeaveNoWriterRecordAndTakeTheirTitles)
{
    QWidget main;
    // The guarded pointers turn null when their objects are deleted, so the checks below never
    // touch a dead frame or title.
    QPointer<CMainDragFrame> frame = new CMainDragFrame(&main, Qt::Window);
    QPointer<CAuxiliaryDragFrame> auxiliary = new CAuxiliaryDragFrame;
    QPointer<QWidget> frameTitle = frame->GetWindowTitle();
    QPointer<QWidget> auxiliaryTitle = auxiliary->GetWindowTitle();
    // Each frame has added its own record while it was built, in the order of building, before it
    // was ever shown.
    EXPECT_EQ(2, WriterCount());
    EXPECT_EQ(frame.data(), CClientRestoreManager::Instance()->GetWriterObject(0));
    EXPECT_EQ(&main, frame->parentWidget());

    frame->show();
    auxiliary->show();
    // Closing merely schedules the deletion. The frames, their titles and their records disappear
    // when the deferred deletes are flushed.
    EXPECT_TRUE(frame->close());
    EXPECT_TRUE(auxiliary->close());
    FlushDeletes();
    EXPECT_TRUE(frame.isNull());
    EXPECT_TRUE(auxiliary.isNull());
    EXPECT_TRUE(frameTitle.isNull());
    EXPECT_TRUE(auxiliaryTitle.isNull());
    EXPECT_EQ(0, WriterCount());

    // A parentless frame deleted with the keeper's records removes its own.
    QPointer<CAuxiliaryDragFrame> kept = new CAuxiliaryDragFrame;
    CClientRestoreManager::Instance()->ClearAll();
    EXPECT_TRUE(kept.isNull());
    EXPECT_EQ(0, WriterCount());
}

TEST_F(TitleAndFrameTest, ShowViewInNewFrameShowsAnAuxiliaryFrameAt1024By768)
{
    QWidget main;
    CMainWindowManager::Instance()->SetMainWindow(&main);
    CMainWindowManager::Instance()->ShowViewInNewFrame("View", "MainViewPlugin", true);

    // Searching direct children alone also proves that the new frame has the main window as its
    // parent, and so is deleted together with it.
    auto frames = main.findChildren<CAuxiliaryDragFrame *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(1, frames.size());
    CAuxiliaryDragFrame *frame = frames.first();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(QSize(1024, 768), frame->size());
    EXPECT_TRUE(frame->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(Qt::Dialog, frame->windowType());
    // The frame got its size from code and not from the menu, yet the menu must show the matching
    // entry as checked.
    EXPECT_EQ("1024*768", frame->GetWindowTitle()->GetResolutionMenu()->GetCheckedAction()->text());
    // Centred on the screen of the main window (the test's screens).
    QRect centred(QPoint(0, 0), frame->size());
    centred.moveCenter(GetAvailableScreenGeometry(0).center());
    EXPECT_EQ(centred.topLeft(), frame->pos());
    EXPECT_EQ(frame, CClientRestoreManager::Instance()->GetWriterObject(0));
}

TEST_F(TitleAndFrameTest, UncalledHelpersAnswerFromTheRegistries)
{
    CFakeAppPlugin live(m_log, "MainViewPlugin");
    // Lets the view's name decide: a view called "Off" is created disabled and one with another
    // name enabled. The main view has a different name, so both questions must go through
    // creation.
    live.provider.onCreate = [](CFakeView &view) { view.enabled = view.name != "Off"; };
    CFakeView main(m_log, "PrimaryLiveView");
    live.provider.mainView = &main;
    UsePlugins({&live});
    EXPECT_TRUE(IsViewEnabled("MainViewPlugin", "On"));
    EXPECT_FALSE(IsViewEnabled("MainViewPlugin", "Off"));
    // A plug-in that is not registered counts as not enabled.
    EXPECT_FALSE(IsViewEnabled("Nobody", "On"));

    CViewElementManager::Instance()->Init();
    std::vector<PluginViewInfo> views;
    CViewElementManager::Instance()->GetPluginViews(views);
    // Needed before entry 1 is used. That entry is taken because an answer of 0 could also come
    // from a search that did nothing.
    ASSERT_GE(views.size(), 2u);
    EXPECT_EQ(1, GetPluginViewIndex(views[1].viewName, views[1].pluginName));
    // The view's name is known but the pair is not: both parts have to match. A miss gives the
    // number of views, one past the last index, so a caller must compare the answer with the size
    // before using it.
    EXPECT_EQ(static_cast<int>(views.size()), GetPluginViewIndex(views[1].viewName, "OtherPlugin"));

    QWidget host;
    auto *first = new CAuxiliaryDragFrame(&host, Qt::Window);
    auto *second = new CAuxiliaryDragFrame(&host, Qt::Window);
    // The host registered first is passed over and stays hidden, and the one after it is shown.
    SetHostWindowsVisible(true);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(second->isVisible());
}

} // namespace test
} // namespace Talvix
