// The toolkit's full-screen widget and window helpers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include "widgetry/FullScreenWidget.h"
#include "widgetry/ToolPushButton.h"
#include "widgetry/WindowUtil.h"

using namespace Widgetry;

// Each change is checked twice, through IsFullScreen and through Qt's own windowState, so the two
// answers cannot drift apart.
TEST(FullScreenWidgetTest, AnswersWhetherItIsInFullScreen)
{
    CFullScreenWidget view;
    EXPECT_FALSE(view.IsFullScreen());
    view.SetFullScreen(true);
    EXPECT_TRUE(view.IsFullScreen());
    // WindowFullScreen is one flag among several in windowState, so it is masked out, not compared
    // for equality.
    EXPECT_TRUE(view.windowState() & Qt::WindowFullScreen);
    view.SetFullScreen(false);
    EXPECT_FALSE(view.IsFullScreen());
    EXPECT_FALSE(view.windowState() & Qt::WindowFullScreen);

    QWidget window;
    CFullScreenWidget child(&window);
    child.SetFullScreen(true);
    EXPECT_TRUE(child.IsFullScreen());
    EXPECT_FALSE(window.windowState() & Qt::WindowFullScreen) << "a child view leaves its window alone";
}

TEST(WindowUtilTest, ParentAndIndependentWindows)
{
    EXPECT_EQ(nullptr, GetParentWindow(qApp)) << "the application object gives a top-level window";
    EXPECT_EQ(nullptr, GetParentWindow(nullptr));
    QWidget main;
    main.setObjectName("main");
    // An unnamed widget sits between inner and main, so a lookup that stopped at the direct parent
    // would fail here.
    QWidget *inner = new QWidget(new QWidget(&main));
    EXPECT_EQ(&main, GetParentWindow(inner));
    EXPECT_EQ(&main, GetParentWindow(&main));

    // A QDialog with a parent is still a window of its own, so the way up from button meets notice
    // before main.
    QDialog *notice = new QDialog(inner);
    CToolPushButton *button = new CToolPushButton(notice);
    EXPECT_EQ(notice, GetIndependentWindow(button));
    EXPECT_EQ(&main, GetIndependentWindow(notice)) << "the window the notice belongs to, not itself";
    // A name makes the search pass notice, whose object name differs, and go on to main.
    EXPECT_EQ(&main, GetIndependentWindow(button, "main"));
    EXPECT_EQ(nullptr, GetIndependentWindow(button, "other"));
    EXPECT_EQ(nullptr, GetIndependentWindow(&main));
    EXPECT_EQ(nullptr, GetIndependentWindow(nullptr));
}
