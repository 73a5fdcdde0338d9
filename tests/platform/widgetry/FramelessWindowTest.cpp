// The toolkit's frameless-window pieces: the size states, the title strip,
// the maximise mode and where new windows are placed.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "SizedWindow.h"
#include "widgetry/DesktopUtil.h"
#include "widgetry/FancyTitle.h"
#include "widgetry/WidgetMaximizeManager.h"
#include "widgetry/WidgetSizeFactory.h"

using namespace Widgetry;

namespace {

using talvix::test::CSizedWindow;

// A sized window with the title strip on top.
class CTitledWindow : public CSizedWindow
{
public:
    // The layout and the strip are children of the window and go with it. The fixed height of 30
    // keeps the points pressed in the tests, such as (10, 10), inside the strip.
    CTitledWindow()
    {
        auto *layout = new QVBoxLayout(this);
        title = new CFancyTitle(this);
        title->setFixedHeight(30);
        layout->addWidget(title);
        layout->addStretch();
    }
    CFancyTitle *title;
};

// The primary screen without the space taken by panels. A maximised window fills this area, a
// full-screen one the whole screen geometry.
QRect Available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

TEST(WidgetSizeFactoryTest, NormalMaximisedFullScreenAndBackForFreeAndFixedSizeWindows)
{
    // A fixed size sets the minimum and the maximum alike, so each change of state has to lift
    // that limit first. Running both kinds shows that they end at the same geometries.
    for (bool fixedSize : {false, true}) {
        SCOPED_TRACE(fixedSize ? "fixed size" : "free size");
        CTitledWindow window;
        window.setGeometry(40, 30, 300, 200);
        if (fixedSize)
            window.setFixedSize(300, 200);
        window.show();

        window.ShowNormal(400, 250);
        EXPECT_EQ(QRect(40, 30, 400, 250), window.geometry());
        EXPECT_EQ(CWidgetSizeFactory::kNormal, window.GetSizeState());
        if (fixedSize) {
            EXPECT_EQ(QSize(400, 250), window.maximumSize()) << "the new size is the fixed size";
        }

        window.ShowMaximized();
        EXPECT_TRUE(window.IsMaximized());
        EXPECT_EQ(Available(), window.geometry());
        window.ShowFullScreen();
        EXPECT_TRUE(window.IsFullScreen());
        EXPECT_FALSE(window.IsMaximized());
        EXPECT_EQ(QGuiApplication::primaryScreen()->geometry(), window.geometry());

        // Two states were passed through, yet the result is the last normal geometry and not the
        // maximised one: going from maximised to full screen must not overwrite what was kept.
        window.RestoreNormal();
        EXPECT_EQ(QRect(40, 30, 400, 250), window.geometry()) << "the geometry before maximising";
        window.ShowMaximized();
        // The size is new, but the corner (40, 30) comes from the geometry kept before maximising.
        window.ShowNormal(200, 100);
        EXPECT_EQ(QRect(40, 30, 200, 100), window.geometry()) << "normal at the old corner";
    }
}

TEST(FancyTitleTest, DoubleClickTogglesOnlyWhenEnabledAndDragMovesANormalWindow)
{
    CTitledWindow window;
    ASSERT_TRUE(window.ShowAt(QRect(50, 60, 300, 200)));
    // Counts the size changes made through the strip. It is connected before the first
    // double-click, so the zero below means something.
    QSignalSpy changed(window.title, &CFancyTitle::SignalWndSizeStatusChanged);

    QTest::mouseDClick(window.title, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(window.IsMaximized()) << "double-click is off at first";
    EXPECT_EQ(0, changed.count());

    window.title->SetOpenDoubleClickEnable(true);
    QTest::mouseDClick(window.title, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(window.IsMaximized());
    EXPECT_EQ(1, changed.count());
    // Taken while maximised; the press, move and release that follow must leave it as it is.
    const QPoint maximised = window.pos();
    QTest::mousePress(window.title, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(window.title, QPoint(60, 40));
    QTest::mouseRelease(window.title, Qt::LeftButton, Qt::NoModifier, QPoint(60, 40));
    EXPECT_EQ(maximised, window.pos()) << "a maximised window stays";

    // Does from code what the double-click did, so it toggles back to the geometry from before and
    // signals a second time.
    window.title->OnImitateDoubleClick();
    EXPECT_FALSE(window.IsMaximized());
    EXPECT_EQ(QRect(50, 60, 300, 200), window.geometry());
    EXPECT_EQ(2, changed.count());

    talvix::test::PressAndDrag(window.title, QPoint(10, 10), QPoint(30, 20));
    EXPECT_EQ(QPoint(80, 80), window.pos());
}

// A click is a left press and release with no move of the window in between. The count stays at 1
// after the right button and after the drag.
TEST(FancyTitleTest, AClickThatDoesNotMoveTheWindowIsSignalled)
{
    CTitledWindow window;
    ASSERT_TRUE(window.ShowAt(QRect(50, 60, 300, 200)));
    QSignalSpy clicked(window.title, &CFancyTitle::SignalClicked);

    QTest::mouseClick(window.title, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(1, clicked.count());
    QTest::mouseClick(window.title, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(1, clicked.count());

    talvix::test::PressAndDrag(window.title, QPoint(10, 10), QPoint(30, 20));
    // A click is complete only at its release, so the drag is released before the count is read.
    QTest::mouseRelease(window.title, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    EXPECT_EQ(1, clicked.count()) << "a drag is no click";
}

TEST(WidgetMaximizeManagerTest, KeepsTheModeForTheProcess)
{
    EXPECT_EQ(0, CWidgetMaximizeManager::GetWidgetMaximizeMode());
    CWidgetMaximizeManager::SetWidgetMaximizeMode(1);
    EXPECT_EQ(1, CWidgetMaximizeManager::GetWidgetMaximizeMode());
    // The mode is static and outlives this test; 0 is put back for whatever runs later in the same
    // process.
    CWidgetMaximizeManager::SetWidgetMaximizeMode(0);
}

TEST(DesktopUtilTest, AvailablePointsCentringAndTheDesktopSwitch)
{
    const QRect area = Available();
    EXPECT_EQ(QPoint(100, 80), GetAvailablePoint(QPoint(100, 80)));
    EXPECT_EQ(area.topLeft(), GetAvailablePoint(QPoint(-50, -70)));
    // A point beyond the area is pulled to the nearest edge on each axis. In an area of 800 by 600
    // at the origin, (1299, 608) becomes (799, 599), as QRect's bottom right is its last pixel.
    EXPECT_EQ(area.bottomRight(), GetAvailablePoint(area.bottomRight() + QPoint(500, 9)));

    EXPECT_TRUE(IsAvailableDesktop());
    SetAvailableDesktopForTest(false);
    EXPECT_FALSE(IsAvailableDesktop());
    // Switched back on, because the setting would otherwise stay off for later callers in the
    // process.
    SetAvailableDesktopForTest(true);
    EXPECT_TRUE(IsAvailableDesktop());

    QWidget window;
    window.resize(200, 100);
    // Puts the cursor on the primary screen, whose centre is the one expected below.
    QCursor::setPos(area.center());
    MoveToScreenCenter(&window);
    EXPECT_EQ(area.center(), window.frameGeometry().center());
    // A null window must be accepted without a crash.
    MoveToScreenCenter(nullptr);
}
