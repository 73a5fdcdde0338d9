#include "ScreenGeometry.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "widgetry/DesktopUtil.h"
#include "widgetry/WidgetSizeFactory.h"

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

namespace {
bool IsShownFullScreen(const QWidget *pWindow)
{
    if (pWindow->windowState() & Qt::WindowFullScreen)
        return true;
    // The toolkit's frameless windows keep their state themselves.
    const auto *sizes = dynamic_cast<const Widgetry::CWidgetSizeFactory *>(pWindow);
    return sizes != nullptr && sizes->IsFullScreen();
}
} // namespace

bool KeepWindowOnScreen(QWidget *pWindow)
{
    // The resize below comes back here through the window's resize event.
    static bool fitting = false;
    if (fitting || pWindow == nullptr || !pWindow->isWindow() || !pWindow->isVisible() || pWindow->isMinimized() ||
        pWindow->windowType() == Qt::Desktop || IsShownFullScreen(pWindow))
        return false;
    const QRect frame = pWindow->frameGeometry();
    const int screen = GetScreenNumber(frame);
    const bool transient = pWindow->windowType() == Qt::Popup || pWindow->windowType() == Qt::ToolTip;
    const QRect fitted =
        FitIntoArea(frame, transient ? GetScreenGeometry(screen) : GetAvailableScreenGeometry(screen));
    if (fitted == frame)
        return false;
    fitting = true;
    const QSize size = pWindow->size() - (frame.size() - fitted.size());
    if (size != pWindow->size()) {
        if (pWindow->minimumSize() == pWindow->maximumSize())
            pWindow->setFixedSize(size);
        else if (pWindow->minimumSize().boundedTo(size) != pWindow->minimumSize())
            pWindow->setMinimumSize(pWindow->minimumSize().boundedTo(size));
        pWindow->resize(size);
    }
    // A window's place is its frame's.
    pWindow->move(fitted.topLeft());
    fitting = false;
    return true;
}

std::unique_ptr<QObject> KeepWindowsOnChangingScreens()
{
    auto watch = std::make_unique<QObject>();
    QObject *context = watch.get();
    // One fit for a burst of changes (a new resolution changes the geometry
    // and the available area), after Qt has moved the windows of a screen
    // that went to another.
    auto queued = std::make_shared<bool>(false);
    const auto fitAgain = [context, queued] {
        if (*queued)
            return;
        *queued = true;
        QTimer::singleShot(0, context, [queued] {
            *queued = false;
            QList<QPointer<QWidget>> windows;
            for (QWidget *window : QApplication::topLevelWidgets())
                windows.append(window);
            for (const QPointer<QWidget> &window : windows)
                KeepWindowOnScreen(window.data());
        });
    };
    const auto watchScreen = [context, fitAgain](QScreen *screen) {
        QObject::connect(screen, &QScreen::geometryChanged, context, fitAgain);
        QObject::connect(screen, &QScreen::availableGeometryChanged, context, fitAgain);
    };
    for (QScreen *screen : QGuiApplication::screens())
        watchScreen(screen);
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, context, watchScreen);
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, context, fitAgain);
    return watch;
}

void SetScreenGeometriesForTest(const QList<QRect> &screens, const QList<QRect> &available)
{
    Fakes().screens = screens;
    Fakes().available = available.size() == screens.size() ? available : screens;
}

} // namespace Talvix
