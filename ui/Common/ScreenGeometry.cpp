#include "ScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "widgetry/DesktopUtil.h"

namespace Talvix {

namespace {
struct FakeScreens
{
    QList<QRect> screens;
    QList<QRect> available;
};
FakeScreens &Fakes()
{
    static FakeScreens fakes;
    return fakes;
}

QRect At(const QList<QRect> &list, int n)
{
    if (list.isEmpty())
        return QRect();
    return n >= 0 && n < list.size() ? list[n] : list[0];
}

QList<QRect> Screens(QRect (QScreen::*area)() const, const QList<QRect> &fakes)
{
    if (!Fakes().screens.isEmpty())
        return fakes;
    QList<QRect> geometries;
    for (const QScreen *screen : QGuiApplication::screens())
        geometries.append((screen->*area)());
    return geometries;
}
} // namespace

QList<QRect> GetScreenGeometries()
{
    return Screens(&QScreen::geometry, Fakes().screens);
}

int GetScreenNumber(const QPoint &point)
{
    const QList<QRect> screens = GetScreenGeometries();
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i].contains(point))
            return i;
    return 0;
}

int GetScreenNumber(const QWidget *pWidget)
{
    return GetScreenNumber(pWidget->mapToGlobal(pWidget->rect().center()));
}

QList<QRect> GetAvailableScreenGeometries()
{
    return Screens(&QScreen::availableGeometry, Fakes().available);
}

QRect GetScreenGeometry(int nScreen)
{
    return At(GetScreenGeometries(), nScreen);
}

QRect GetAvailableScreenGeometry(int nScreen)
{
    return At(GetAvailableScreenGeometries(), nScreen);
}

int GetScreenNumber(const QRect &windowGeometry)
{
    return qMax(0, Widgetry::NearestRectIndex(GetScreenGeometries(), windowGeometry.center()));
}

QRect FitIntoArea(const QRect &window, const QRect &area)
{
    if (area.isEmpty())
        return window;
    const QSize size = window.size().boundedTo(area.size());
    const int left = qBound(area.left(), window.left(), area.right() + 1 - size.width());
    const int top = qBound(area.top(), window.top(), area.bottom() + 1 - size.height());
    return QRect(QPoint(left, top), size);
}

void SetScreenGeometriesForTest(const QList<QRect> &screens, const QList<QRect> &available)
{
    Fakes().screens = screens;
    Fakes().available = available.size() == screens.size() ? available : screens;
}

} // namespace Talvix
