#include "ScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>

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

void SetScreenGeometriesForTest(const QList<QRect> &screens)
{
    FakeScreens() = screens;
}

} // namespace Talvix
