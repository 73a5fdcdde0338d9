#include "ScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace Talvix {

namespace {
QList<QRect> &FakeScreens()
{
    static QList<QRect> screens;
    return screens;
}
} // namespace

QList<QRect> GetScreenGeometries()
{
    if (!FakeScreens().isEmpty())
        return FakeScreens();
    QList<QRect> geometries;
    for (const QScreen *screen : QGuiApplication::screens())
        geometries.append(screen->geometry());
    return geometries;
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

void SetScreenGeometriesForTest(const QList<QRect> &screens)
{
    FakeScreens() = screens;
}

} // namespace Talvix
