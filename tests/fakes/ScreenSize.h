#pragma once
// The test process's screen at another size, as the window system reports a
// change of screen: QScreen, Qt's own fitting of windows and the program all
// see the new size and available area (the offscreen platform starts with
// one 800x600 screen). Link Qt5::GuiPrivate.
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <qpa/qwindowsysteminterface.h>

namespace talvix {
namespace test {

// The primary screen becomes geometry, with available (the whole screen when
// empty) as the part that windows may take.
inline void SetScreen(const QRect &geometry, const QRect &available = QRect())
{
    QScreen *screen = QGuiApplication::primaryScreen();
    QWindowSystemInterface::handleScreenGeometryChange(screen, geometry,
                                                       available.isEmpty() ? geometry : available);
    QWindowSystemInterface::flushWindowSystemEvents();
}

// The screen as the offscreen platform starts it, again at the end of scope.
class CScreenSizeBack
{
public:
    ~CScreenSizeBack() { SetScreen(QRect(0, 0, 800, 600)); }
};

} // namespace test
} // namespace talvix
