// The main window's smaller widgets: the quit dialog, the window-size menu,
// the status indicators and the clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "DispFrame.h"
#include "DownLoadLabel.h"
#include "EventBound.h"
#include "MainMenus.h"
#include "QuitDialog.h"
#include "ResolutionMenu.h"
#include "ScreenGeometry.h"
#include "StateLabel.h"
#include "SystemStatusWidget.h"
#include "TimeFrame.h"
#include "UserInfoFrame.h"
#include "viewbroker/PublicClientController.h"
#include "viewbroker/SystemStatusMonitor.h"
#include "widgetry/PushButton.h"
#include "widgetry/WidgetMaximizeManager.h"
#include "widgetry/WidgetSizeFactory.h"
#include "SizedWindow.h"

namespace Talvix {
namespace test {

namespace {

// A sized window with the resolution menu over it.
class CMenuWindow : public talvix::test::CSizedWindow
{
public:
    CResolutionMenu *menu = new CResolutionMenu(this);
};

// An empty string stands for no checked entry, so a test can compare with "" where no entry should
// be marked.
QString Checked(const CResolutionMenu *menu)
{
    return menu->GetCheckedAction() != nullptr ? menu->GetCheckedAction()->text() : QString();
}

// ReturnByValue selects the overload that returns the pixmap itself instead of a pointer. It is
// turned into a QImage because images compare by content with ==, which QPixmap does not offer.
QImage Picture(const QLabel *label)
{
    return label->pixmap(Qt::ReturnByValue).toImage();
}

// Fake screens for one test.
struct FakeScreens
{
    // The fake geometries are global state bound to this object's life: the destructor passes an
    // empty list, so they are dropped even when an ASSERT leaves the test early.
    FakeScreens(const QList<QRect> &screens, const QList<QRect> &available = {})
    {
        SetScreenGeometriesForTest(screens, available);
    }
    ~FakeScreens() { SetScreenGeometriesForTest({}); }
};

} // namespace

TEST(QuitDialogTest, AsksAndOnlyConfirmAccepts)
{
    for (bool confirm : {true, false}) {
        talvix::CQuitDialog dialog;
        EXPECT_EQ("Exit", dialog.GetTitle());
        EXPECT_EQ("Are you sure you want to exit?", dialog.findChild<QLabel *>("label")->text());
        EXPECT_EQ("CQuit", dialog.GetSetUpUiWidget()->windowTitle());
        Widgetry::CPushButton *button = confirm ? dialog.GetConfirmBtn() : dialog.GetCancelBtn();
        // exec() blocks in its own event loop, so the click is queued beforehand and delivered
        // once that loop runs. Queued any later, it would never be reached.
        QTimer::singleShot(0, button, &QPushButton::click);
        EXPECT_EQ(confirm ? 1 : 0, dialog.exec());
    }
}

// The steps build on each other: window size, checked entry and signal count carry over from one
// block to the next, so moving a step changes what the later ones should expect.
TEST(ResolutionMenuTest, EntriesSizesAndTheMaximiseMode)
{
    // Declared before the window, so it is destroyed after it and the window sees the fake screen
    // for its whole life.
    FakeScreens screens({QRect(0, 0, 1920, 1080)});
    CMenuWindow window;
    window.setGeometry(10, 20, 300, 200);
    QSignalSpy changed(window.menu, &CResolutionMenu::SignalSizeChanged);
    QStringList texts;
    for (QAction *action : window.menu->GetResolutionActions())
        texts << action->text();
    EXPECT_EQ((QStringList{"1024*768", "1280*1024", "1440*900", "1680*1050", "Maximize"}), texts);
    EXPECT_EQ("1024*768", Checked(window.menu));

    // Entry 1 is 1280*1024. From (10, 20) it ends at 1290 by 1044, inside the 1920 x 1080 screen,
    // so the position stays as it was.
    window.menu->GetResolutionActions()[1]->trigger();
    EXPECT_EQ(QRect(10, 20, 1280, 1024), window.geometry());
    EXPECT_EQ(1, changed.count());

    window.menu->OnShowResolution(1440, 900);
    EXPECT_EQ(QSize(1440, 900), window.size());
    EXPECT_EQ("1440*900", Checked(window.menu));
    window.menu->OnShowResolution(1366, 768);
    EXPECT_EQ(QSize(1440, 900), window.size()) << "no entry of that size: nothing";
    EXPECT_EQ(1, changed.count()) << "only the entries signal";

    // SelectResolution only moves the check mark. 1681, one above the widest entry of 1680, marks
    // Maximize; 1000, below the narrowest of 1024, leaves the mark where it was.
    window.menu->SelectResolution(1681);
    EXPECT_EQ("Maximize", Checked(window.menu));
    EXPECT_EQ(QSize(1440, 900), window.size()) << "selecting changes no size";
    window.menu->SelectResolution(1000);
    EXPECT_EQ("Maximize", Checked(window.menu));

    // The pair -1, -1 asks for the maximised state instead of a size.
    window.menu->OnShowResolution(-1, -1);
    EXPECT_TRUE(window.IsMaximized());
    // In mode 1 the Maximize entry leads to full screen. The mode is static, so it goes back to 0
    // right after the trigger; otherwise it would carry over into later windows and tests.
    Widgetry::CWidgetMaximizeManager::SetWidgetMaximizeMode(1);
    window.menu->GetResolutionActions()[4]->trigger();
    Widgetry::CWidgetMaximizeManager::SetWidgetMaximizeMode(0);
    EXPECT_TRUE(window.IsFullScreen());
    EXPECT_EQ("Maximize", Checked(window.menu));
    window.menu->OnUpdateResolution();
    EXPECT_EQ("Maximize", Checked(window.menu));
    window.menu->OnShowResolution(1024, 768);
    EXPECT_FALSE(window.IsFullScreen());
    // The mark is first set wrongly to Maximize while the window stands at 1024 x 768, so that
    // OnUpdateResolution has something to correct from the window's real size.
    window.menu->SelectResolution(1681);
    window.menu->OnUpdateResolution();
    EXPECT_EQ("1024*768", Checked(window.menu));

    // A size without an entry, smaller than the screen, marks none; an entry
    // clicked then is marked, and a click on the marked entry keeps it so.
    window.ShowNormal(1002, 600);
    window.menu->OnUpdateResolution();
    EXPECT_EQ("", Checked(window.menu));
    for (int click = 0; click < 2; ++click) {
        window.menu->GetResolutionActions()[0]->trigger();
        EXPECT_EQ("1024*768", Checked(window.menu)) << "click " << click;
    }

    // A menu without a parent has no window to resize, but the check mark still follows the
    // requested size.
    CResolutionMenu orphan;
    orphan.OnShowResolution(1280, 1024); // no window: nothing
    EXPECT_EQ("1280*1024", Checked(&orphan));
}

// What the menu offers and applies on a screen: no size larger than the
// screen's available area, and the window stays within that area.
TEST(ResolutionMenuTest, SizesTheScreenCannotHoldAreOffAndNeverApplied)
{
    // An entry is enabled only if both its width and height fit the available area. With 740
    // available rows even 1024*768 is off; with 1440 x 870, 1440*900 is 30 rows too tall and
    // 1280*1024 fails on height as well. Maximize is enabled in each row.
    const struct
    {
        QRect screen, available;
        QStringList enabled;
        QString restored; // the entry checked after a restore at 1680 x 1050
    } cases[] = {
        {QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768), {"1024*768", "Maximize"}, "1024*768"},
        {QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 740), {"Maximize"}, "Maximize"},
        {QRect(0, 0, 1440, 900), QRect(0, 30, 1440, 870), {"1024*768", "Maximize"}, "Maximize"},
        {QRect(0, 0, 1920, 1080),
         QRect(0, 0, 1920, 1080),
         {"1024*768", "1280*1024", "1440*900", "1680*1050", "Maximize"},
         "1680*1050"},
    };
    for (const auto &c : cases) {
        // The available heights 768, 740, 870 and 1080 all differ, so the height alone tells which
        // row failed.
        SCOPED_TRACE(c.available.height());
        FakeScreens screens({c.screen}, {c.available});
        CMenuWindow window;
        ASSERT_TRUE(window.ShowAt(QRect(100, 60, 600, 400)));
        // The window's own menu, and the View menu with the same entries.
        CViewMenu view(window.menu);
        for (QMenu *menu : {static_cast<QMenu *>(window.menu), static_cast<QMenu *>(&view)}) {
            // Both menus share the same actions, so the first pass would leave its result for the
            // second. Enabling all of them first proves that opening this very menu switches the
            // unfitting ones off.
            for (QAction *action : window.menu->GetResolutionActions())
                action->setEnabled(true);
            menu->popup(QPoint(0, 0));
            QStringList enabled;
            for (QAction *action : window.menu->GetResolutionActions())
                if (action->isEnabled())
                    enabled << action->text();
            EXPECT_EQ(enabled, c.enabled) << menu->title().toStdString();
            // A disabled entry clicked does nothing.
            QAction *largest = window.menu->GetResolutionActions()[3];
            // The click goes through the menu's own mouse handling at the place where entry 3,
            // 1680*1050, is drawn, which is why the menu has to be open at this point.
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(largest).center());
            // (Where it fits, it is applied and moved up to stay on the screen.)
            EXPECT_EQ(window.geometry(), c.enabled.size() == 5 ? QRect(100, 30, 1680, 1050) : QRect(100, 60, 600, 400));
            // Puts the window back to its first geometry, so the second menu starts from the same
            // state as the first.
            window.move(100, 60);
            window.ShowNormal(600, 400);
            menu->hide();
        }

        // Asked for a size the screen cannot hold (as a restore asks), the
        // window takes the available area at most, within it.
        window.menu->OnShowResolution(1680, 1050);
        EXPECT_TRUE(c.available.contains(window.geometry()))
            << window.x() << "," << window.y() << " " << window.width() << "x" << window.height();
        // boundedTo takes the smaller value of each dimension separately: 1680 x 1050 within 1440
        // x 870 gives 1440 x 870.
        EXPECT_EQ(window.size(), QSize(1680, 1050).boundedTo(c.available.size()));
        // The mark follows the size really taken, not the one asked for. 1024 x 768 has an entry
        // of its own; 1024 x 740 and 1440 x 870 have none but fill the available area, so Maximize
        // is marked.
        EXPECT_EQ(Checked(window.menu), c.restored);
        // A size that fits is moved within the area from where the window
        // stands.
        window.move(c.available.right() - 300, c.available.top() + 10);
        // On the 1920-wide screen the window now stands at x = 1919 - 300 = 1619. A width of 1024
        // would run past the right edge from there, so it has to move left to 896 or less.
        window.menu->OnChangSizeTo1024();
        EXPECT_TRUE(c.available.contains(window.geometry()))
            << window.x() << "," << window.y() << " " << window.width() << "x" << window.height();
        EXPECT_EQ(window.size(), QSize(1024, 768).boundedTo(c.available.size()));
        // Filling the whole available area, as 1024 x 768 does in the first row, still leaves the
        // window in its normal state.
        EXPECT_FALSE(window.IsMaximized());
    }
}

// The labels take their figures from the monitor singleton, so each test gets a fresh instance.
// The usages set for a test are static and have to be cleared as well, or the next test would
// start with them.
class StatusIndicatorTest : public ::testing::Test
{
protected:
    void SetUp() override { ViewBroker::CSystemStatusMonitor::CreateInstance(); }
    void TearDown() override
    {
        ViewBroker::CSystemStatusMonitor::ClearUsagesForTest();
        ViewBroker::CSystemStatusMonitor::DeleteInstance();
    }
};

TEST_F(StatusIndicatorTest, IconModeShowsOnePictureAndThePopupTheFiguresCappedAt100)
{
    CSystemStatusWidget row(nullptr, 1);
    CStateLabel *label = row.GetNetLabel();
    const QImage normal = QPixmap(":/Talvix/Menu/Images/System/Status/menustatesnor.png").toImage();
    // Two null images compare equal, so without this check a missing resource would let the
    // picture comparisons pass.
    ASSERT_FALSE(normal.isNull());
    EXPECT_EQ(normal, Picture(label));
    CDispFrame *popup = label->GetDispFrame();
    EXPECT_EQ("DispFrame", popup->objectName());
    EXPECT_EQ("Net", popup->findChild<QLabel *>("m_pNetNameLbl")->text());
    EXPECT_EQ("CPU", popup->findChild<QLabel *>("m_pCpuNameLbl")->text());
    EXPECT_EQ("Memory", popup->findChild<QLabel *>("m_pRamNameLbl")->text());
    popup->show(); // the figures are renewed while it shows

    // The order of the rows matters. 150 is capped to 100 in text and bar; -1 then changes the
    // text to "-1%" but leaves the bar at the 100 of the row before; 12 moves both again.
    const struct
    {
        int net, cpu, mem;
        const char *netText;
        int netBar;
    } cases[] = {{150, 37, 0, "100%", 100}, {-1, 80, 5, "-1%", 100}, {12, 3, 4, "12%", 12}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.netText);
        ViewBroker::CSystemStatusMonitor::SetUsagesForTest(c.net, c.cpu, c.mem);
        // Called directly, so the check does not depend on when the refresh timer fires.
        label->OnProcessState();
        EXPECT_EQ(c.netText, popup->findChild<QLabel *>("m_pNetValueLbl")->text());
        EXPECT_EQ(c.netBar, popup->findChild<QProgressBar *>("m_ProBar1")->value()) << "a bar keeps its value for -1";
        EXPECT_EQ(QString::asprintf("%d%%", c.cpu), popup->findChild<QLabel *>("m_pCpuValueLbl")->text());
        EXPECT_EQ(c.cpu, popup->findChild<QProgressBar *>("m_ProBar2")->value());
        EXPECT_EQ(normal, Picture(label)) << "the indicator's picture whatever the usage";
    }
    ViewBroker::CSystemStatusMonitor::DeleteInstance();
    // The new usages of 90 would show up if the label still read them; "12%" from the last row
    // proves that it reads nothing without an instance.
    ViewBroker::CSystemStatusMonitor::SetUsagesForTest(90, 90, 90);
    label->OnProcessState();
    EXPECT_EQ("12%", popup->findChild<QLabel *>("m_pNetValueLbl")->text()) << "no monitor: the last values stay";
}

TEST_F(StatusIndicatorTest, TheFiguresAreReadOnlyWhileThePopupShows)
{
    QWidget window;
    window.setGeometry(200, 100, 400, 100);
    CSystemStatusWidget row(&window, 1);
    CSystemStatusWidget plain(&window, 0);
    row.setGeometry(10, 10, 92, 22);
    plain.setGeometry(200, 10, 92, 22);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, talvix::test::kEventBoundMs));
    CStateLabel *label = row.GetNetLabel();
    CDispFrame *popup = label->GetDispFrame();
    auto *net = popup->findChild<QLabel *>("m_pNetValueLbl");
    auto *memory = popup->findChild<QLabel *>("m_pRamValueLbl");

    // The text is remembered instead of spelled out, so the test holds whatever the label shows
    // before its first reading.
    const QString unread = net->text();
    ViewBroker::CSystemStatusMonitor::SetUsagesForTest(11, 22, 33);
    EXPECT_FALSE(label->IsRefreshing()) << "no timer wakes for a popup that does not show";
    label->OnProcessState();
    EXPECT_EQ(unread, net->text()) << "nothing read while the popup is hidden";

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(label, &enter);
    ASSERT_TRUE(popup->isVisible());
    EXPECT_TRUE(label->IsRefreshing());
    EXPECT_EQ("11%", net->text()) << "the popup opens with the figures of now";
    EXPECT_EQ("33%", memory->text());
    ViewBroker::CSystemStatusMonitor::SetUsagesForTest(44, 55, 66);
    EXPECT_TRUE(QTest::qWaitFor([&] { return net->text() == "44%"; }, talvix::test::kEventBoundMs)) << "renewed while it shows";
    // Checked without a further wait, so the memory figure has to arrive in the same refresh as
    // the network figure.
    EXPECT_EQ("66%", memory->text());

    // Hidden by the mouse leaving the popup, or by anything else.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(popup, &leave);
    ASSERT_FALSE(popup->isVisible());
    EXPECT_FALSE(label->IsRefreshing());
    QApplication::sendEvent(label, &enter);
    EXPECT_TRUE(label->IsRefreshing());
    // Hiding the popup directly sends it no leave event from the test, so stopping the refresh
    // must hang on the hiding itself.
    popup->hide();
    EXPECT_FALSE(label->IsRefreshing());

    QApplication::sendEvent(plain.GetNetLabel(), &enter);
    EXPECT_FALSE(plain.GetNetLabel()->IsRefreshing()) << "text mode shows no figures";
}

TEST_F(StatusIndicatorTest, ThePopupHangsBelowTheLabelAndStaysWhileTheMouseGoesIntoIt)
{
    QWidget window;
    window.setGeometry(200, 100, 400, 100);
    CSystemStatusWidget row(&window, 1);
    row.setGeometry(100, 10, 92, 22);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, talvix::test::kEventBoundMs));
    CStateLabel *label = row.GetNetLabel();
    CDispFrame *popup = label->GetDispFrame();

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(label, &enter);
    ASSERT_TRUE(popup->isVisible());
    const QPoint centre = label->rect().center();
    // The popup's right edge lies 8 pixels right of the label's centre, and its top meets the
    // label's bottom row: for a height of 22 the centre is 10, and 10 + 11 = 21.
    const QPoint expected = label->mapToGlobal(QPoint(centre.x() + 8 - popup->width(), centre.y() + label->height() / 2));
    EXPECT_EQ(expected, label->GetPopupPosition());
    EXPECT_EQ(expected, popup->pos());
    const QImage hover = QPixmap(":/Talvix/Menu/Images/System/Status/menustatesnorhover.png").toImage();
    EXPECT_EQ(hover, Picture(label));

    // A QRect of this size ends at width - 1 and height - 1, so this point is one pixel beyond it
    // each way and tests the tolerance at the edge.
    const QPoint farCorner(popup->width(), popup->height());
    QCursor::setPos(expected + farCorner); // the popup's far corner counts as inside
    QEvent leave(QEvent::Leave);
    // On leaving the label, the cursor position decides: inside the popup, both the popup and the
    // hover picture stay.
    QApplication::sendEvent(label, &leave);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(hover, Picture(label));
    // The cursor has not moved since, so a leave from the popup itself hides it wherever the
    // cursor is, and the normal picture returns.
    QApplication::sendEvent(popup, &leave);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(QPixmap(":/Talvix/Menu/Images/System/Status/menustatesnor.png").toImage(), Picture(label));

    QApplication::sendEvent(label, &enter);
    // One pixel further right than the far corner counts as outside, so this time leaving the
    // label hides the popup.
    QCursor::setPos(expected + QPoint(farCorner.x() + 1, 0));
    QApplication::sendEvent(label, &leave);
    EXPECT_FALSE(popup->isVisible());
}

// Every name and figure of the popup reads whole, in a larger font too, and
// the popup keeps its size while the figures change.
TEST_F(StatusIndicatorTest, ThePopupShowsEachNameAndFigureWhole)
{
    const QFont before = QApplication::font();
    // 0 stands for the application's font unchanged; 14 is set before the popup is built, so its
    // layout is made with the larger font.
    for (int points : {0, 14}) {
        SCOPED_TRACE(points);
        if (points > 0) {
            QFont large = before;
            large.setPointSize(points);
            QApplication::setFont(large);
        }
        CDispFrame popup;
        // 100 gives the widest figures, so the size taken now has to hold all smaller ones too.
        popup.SetValues(100, 100, 100);
        popup.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup, talvix::test::kEventBoundMs));
        const QSize shown = popup.size();
        for (QLabel *label : popup.findChildren<QLabel *>()) {
            SCOPED_TRACE(label->objectName().toStdString());
            const QRect text = label->fontMetrics().boundingRect(label->text());
            EXPECT_LE(text.width(), label->contentsRect().width()) << label->text().toStdString();
            EXPECT_GE(label->height(), label->sizeHint().height());
            EXPECT_TRUE(popup.rect().contains(label->geometry()));
        }
        popup.SetValues(0, 7, 100);
        // Layout changes are posted as events, so they must be processed before the size is
        // compared; otherwise a resize still pending would go unnoticed.
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, popup.size());
    }
    QApplication::setFont(before);
}

TEST_F(StatusIndicatorTest, TextModeShowsNetworkZeroAndNoPopup)
{
    CSystemStatusWidget row(nullptr, 0);
    CStateLabel *label = row.GetNetLabel();
    EXPECT_EQ("Network:0%", label->text());
    ViewBroker::CSystemStatusMonitor::SetUsagesForTest(50, 50, 50);
    // A usage of 50 is available, yet in text mode the refresh leaves the text at 0%. Only the
    // direct Show calls below change it.
    label->OnProcessState();
    EXPECT_EQ("Network:0%", label->text());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(label, &enter);
    EXPECT_FALSE(label->GetDispFrame()->isVisible());
    label->ShowCpuValue(70);
    EXPECT_EQ("CPU:70%", label->text());
    // From here on the same label shows pictures instead of text, chosen by kind and value: 85 for
    // memory gives the abnormal picture, 61 for CPU the alarm one.
    label->SetIconMode(1);
    label->ShowMemValue(85);
    EXPECT_EQ(QPixmap(":/Talvix/Status/Images/System/Status/MemoryAbnormal.png").toImage(), Picture(label));
    label->ShowCpuValue(61);
    EXPECT_EQ(QPixmap(":/Talvix/Status/Images/System/Status/CPUAlarm.png").toImage(), Picture(label));
}

TEST(DownLoadLabelTest, TellsTheControllerWhereTheMouseIs)
{
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::CreateInstance();
    {
        // The inner block ends the window and its label before the controller they report to is
        // deleted.
        QWidget window;
        window.setGeometry(300, 200, 200, 100);
        auto *label = new CDownLoadLabel(&window);
        label->setGeometry(20, 30, 15, 25);
        window.show();
        QSignalSpy relayed(controller, &ViewBroker::CPublicClientController::SignalDownloadStateChanged);
        const QPoint centre = label->rect().center();
        // The label is 15 x 25 with its centre at (7, 12), so the point is (-118, 24) in its own
        // coordinates: 125 pixels left of the centre, on its bottom row.
        const QPoint below = label->mapToGlobal(QPoint(centre.x() - 125, centre.y() + label->height() / 2));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(label, &enter);
        QMouseEvent move(QEvent::MouseMove, QPoint(3, 3), label->mapToGlobal(QPoint(3, 3)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &move);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(label, &leave);
        // Enter, move and leave give one signal each. The count is asserted because the indexing
        // below would run past the list if one were absent.
        ASSERT_EQ(3, relayed.count());
        // Enter and move report the same point although the mouse moved to (3, 3): the position
        // comes from the label, not from the mouse.
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(relayed[i][0].toBool());
            EXPECT_EQ(below, relayed[i][1].toPoint());
        }
        EXPECT_FALSE(relayed[2][0].toBool());
        EXPECT_TRUE(relayed[2][1].toPoint().isNull());
    }
    ViewBroker::CPublicClientController::DeleteInstance();
}

TEST(TimeFrameTest, ClockModeShowsTheTimeAndUserModeThePopupOnly)
{
    QDateTime now(QDate(2024, 5, 6), QTime(9, 5, 7));
    // The lambda holds a reference to the local variable, so changing now moves the clock. The
    // source must be reset before the variable goes out of scope, which the last line of the test
    // does.
    CTimeFrame::SetTimeSourceForTest([&now] { return now; });
    QWidget window;
    window.setGeometry(100, 100, 300, 100);
    auto *clock = new CTimeFrame(&window);
    clock->setGeometry(10, 10, 141, 32);
    window.show();
    auto *text = clock->findChild<QLabel *>("m_pTmrLbl");
    clock->OnProcessState();
    EXPECT_EQ("09:05:07", text->text());
    now.setTime(QTime(21, 5, 7));
    clock->OnProcessState();
    EXPECT_EQ("21:05:07", text->text());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(clock, &enter);
    EXPECT_FALSE(clock->GetUserInfoFrame()->isVisible()) << "clock mode shows no popup";

    clock->SetMode(1);
    // The time moves on by a second so that the refresh has a new value to show, which user mode
    // must still keep out of the label.
    now = now.addSecs(1);
    clock->OnProcessState();
    EXPECT_TRUE(text->text().isEmpty());
    QApplication::sendEvent(clock, &enter);
    CUserInfoFrame *popup = clock->GetUserInfoFrame();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ("UserInfoFrame", popup->objectName());
    const QPoint centre = clock->rect().center();
    // Centred below the clock: half the popup's width lies left of the clock's centre, and its top
    // is on the clock's bottom row.
    EXPECT_EQ(clock->mapToGlobal(QPoint(centre.x() - popup->width() / 2, centre.y() + clock->height() / 2)), popup->pos());
    // No user has been set yet, so the popup opens with its value fields empty.
    for (const char *value : {"m_pLblName", "m_pLblType", "m_pLblLoginTime"})
        EXPECT_TRUE(popup->findChild<QLabel *>(value)->text().isEmpty()) << value;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(clock, &leave);
    EXPECT_FALSE(popup->isVisible());

    // The login time is passed as seconds since the epoch, made from a local time and shown as
    // local time, so the expected text holds in any time zone. The hour has no leading zero, the
    // minute has: 8:03.
    popup->SetUserInfo("operator", QDateTime(QDate(2024, 5, 6), QTime(8, 3)).toSecsSinceEpoch());
    EXPECT_EQ("operator", popup->findChild<QLabel *>("m_pLblName")->text());
    EXPECT_EQ("root", popup->findChild<QLabel *>("m_pLblType")->text());
    EXPECT_EQ("8:03 2024-05-06", popup->findChild<QLabel *>("m_pLblLoginTime")->text());
    CTimeFrame::SetTimeSourceForTest(nullptr);
}

} // namespace test
} // namespace Talvix
