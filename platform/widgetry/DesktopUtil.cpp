/*
 * Finds the screen a window or a point belongs to and places it there. Points go through
 * NearestScreen, which hands the screens' rectangles to NearestRectIndex, so that choice can be
 * tried with plain rectangles. The test switch changes the answer of IsAvailableDesktop alone;
 * placement still uses the screens Qt reports.
 */
#include "widgetry/DesktopUtil.h"

#include <atomic>
#include <climits>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace Widgetry {

namespace {

std::atomic<bool> g_desktopSwitchedOff{false};

// Squared distance from the point to the rectangle (0 inside).
long long Distance(const QRect &rect, const QPoint &point)
{
    // right() is the last column inside, so for a rectangle of 100 by 100 at 0, 0 the point 102,
    // 103 gives dx 3, dy 4 and the result 25.
    const long long dx = point.x() < rect.left() ? rect.left() - point.x()
                         : point.x() > rect.right() ? point.x() - rect.right() : 0;
    const long long dy = point.y() < rect.top() ? rect.top() - point.y()
                         : point.y() > rect.bottom() ? point.y() - rect.bottom() : 0;
    return dx * dx + dy * dy;
}

const QScreen *NearestScreen(const QPoint &point)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QRect> geometries;
    for (const QScreen *screen : screens)
        geometries.append(screen->geometry());
    const int index = NearestRectIndex(geometries, point);
    return index >= 0 ? screens[index] : nullptr;
}

} // namespace

int NearestRectIndex(const QList<QRect> &rects, const QPoint &point)
{
    int best = -1;
    long long bestDistance = LLONG_MAX;
    for (int i = 0; i < rects.size(); ++i) {
        const long long d = Distance(rects[i], point);
        // Strictly less keeps the earliest of equals, so where rectangles overlap the first that
        // holds the point wins.
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

bool IsAvailableDesktop()
{
    return !g_desktopSwitchedOff.load() && !QGuiApplication::screens().isEmpty();
}

void SetAvailableDesktopForTest(bool bAvailable)
{
    g_desktopSwitchedOff.store(!bAvailable);
}

void MoveToScreenCenter(QWidget *pWidget)
{
    if (pWidget == nullptr)
        return;
    const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = pWidget->frameGeometry();
    frame.moveCenter(area.center());
    pWidget->move(frame.topLeft());
}

QPoint GetAvailablePoint(const QPoint &point)
{
    const QScreen *screen = NearestScreen(point);
    if (screen == nullptr)
        return point;
    // The screen was chosen by its full geometry, so a point under a task bar still finds its own
    // screen before it is moved in.
    const QRect area = screen->availableGeometry();
    return QPoint(qBound(area.left(), point.x(), area.right()), qBound(area.top(), point.y(), area.bottom()));
}

} // namespace Widgetry
