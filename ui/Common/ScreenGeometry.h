#pragma once
// The screens of the desktop, for every window that looks at their sizes.
// Tests may put fake screens in place of the real ones.
#include <memory>

#include <QList>
#include <QRect>

class QObject;
class QWidget;

namespace Talvix {

// The geometry of each screen in virtual-desktop coordinates, the primary
// screen first.
QList<QRect> GetScreenGeometries();
// The available area of each screen (without panels), in the same order.
QList<QRect> GetAvailableScreenGeometries();

// Screen n's geometry, or available area; a screen that does not exist
// gives the primary screen's (an empty rectangle without screens).
QRect GetScreenGeometry(int nScreen);
QRect GetAvailableScreenGeometry(int nScreen);
// The number of the screen a window of that geometry is on: the one holding
// its centre, else the nearest; 0 without screens.
int GetScreenNumber(const QRect &windowGeometry);

// The number of the screen holding the point; the first screen when none
// does.
int GetScreenNumber(const QPoint &point);
// The number of the screen holding the widget's centre.
int GetScreenNumber(const QWidget *pWidget);

// A window's geometry moved, and shrunk where it is larger, so that it lies
// within the area (a screen's available area): its title strip and buttons
// stay within reach. An empty area changes nothing.
QRect FitIntoArea(const QRect &window, const QRect &area);

// A window that decides something from the available area of its screen
// (its title strip's fold, whether its pages scroll, its least size)
// decides it here. It is called before the window is first fitted, and
// again whenever that area is not the one it decided for: its screen
// changed, smaller or larger, or it went to another screen.
class IScreenFitted
{
public:
    virtual void FitToScreen(const QRect &area) = 0;

protected:
    ~IScreenFitted() = default;
};

// The rule every top-level window of the program follows, whatever it is
// (the application applies it after each show and resize of one): a window
// is never larger than the available area of the screen it is on (the one
// holding its centre, else the nearest), and lies wholly on that area,
// frame and all. A window larger is made the area's size: a fixed size
// becomes the area's, a least size (its layout's) is lowered to it, and
// what the window holds must fit or scroll in that (a dialog's text of any
// length is a Widgetry::CScrolledText, which scrolls). A window partly off
// the area is moved onto it. A full-screen window keeps its whole screen;
// tool tips and popups may take the whole screen, panels included. Hidden
// windows, child widgets and widgets embedded in a graphics scene are left
// alone. Where the area is not the one
// the window was last fitted to, the window decides again first
// (IScreenFitted), and a maximised or full-screen one of the toolkit takes
// the new area. Answers whether the window was changed. GUI thread only.
bool KeepWindowOnScreen(QWidget *pWindow);

// A window that moved: where it went to another screen, what it decides
// from its screen is decided again (IScreenFitted, a maximised window's
// area); where it is is the operator's. GUI thread only.
void DecideAgainOnAnotherScreen(QWidget *pWindow);

// Each open top-level window whose screen's available area is no longer the
// one it was fitted to kept on its screen again, by the rule above, when a
// screen changes its geometry or available area (a lower or higher
// resolution, a panel added) or goes away, once the window system's change
// has been taken in: while the object returned lives. Windows on the other
// screens stay as they are. The application holds one. GUI thread only.
std::unique_ptr<QObject> KeepWindowsOnChangingScreens();

// Test aid: these screens from now on, with these available areas (the
// whole screens when none are given); an empty list returns to the real
// screens. The open windows hear of it as of a change of the real screens.
void SetScreenGeometriesForTest(const QList<QRect> &screens, const QList<QRect> &available = QList<QRect>());

} // namespace Talvix
