#include "ScreenGeometry.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVariant>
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

// Set while a window is fitted or decides: the resizes and moves that makes
// come back through the window's events.
bool g_fitting = false;

// The available area a window was last fitted to.
const char kFittedArea[] = "_talvix_fittedArea";

// A widget embedded in a graphics scene (the options' sections) is a window
// to Qt, but its geometry is a place in the scene, not on a screen: fitted,
// it would be squeezed and moved within its scene.
bool IsFittable(const QWidget *pWindow)
{
    return pWindow != nullptr && pWindow->isWindow() && pWindow->isVisible() &&
           !pWindow->isMinimized() && pWindow->windowType() != Qt::Desktop &&
           pWindow->graphicsProxyWidget() == nullptr;
}

// The screen the window stands on now, and whether its available area is
// the one the window was fitted to.
int ScreenOf(const QWidget *pWindow, bool *pSameArea)
{
    const int screen = GetScreenNumber(pWindow->frameGeometry());
    const QVariant fitted = pWindow->property(kFittedArea);
    *pSameArea = fitted.isValid() && fitted.toRect() == GetAvailableScreenGeometry(screen);
    return screen;
}

// What the window decides from its screen, decided for that screen's area;
// a maximised or full-screen window of the toolkit fills it.
void DecideFor(QWidget *pWindow, int nScreen)
{
    const QRect area = GetAvailableScreenGeometry(nScreen);
    pWindow->setProperty(kFittedArea, area);
    const bool fitting = g_fitting;
    g_fitting = true;
    if (auto *fitted = dynamic_cast<IScreenFitted *>(pWindow))
        fitted->FitToScreen(area);
    if (auto *sizes = dynamic_cast<Widgetry::CWidgetSizeFactory *>(pWindow))
        sizes->FillAgain(area, GetScreenGeometry(nScreen));
    g_fitting = fitting;
}
} // namespace

bool KeepWindowOnScreen(QWidget *pWindow)
{
    if (g_fitting || !IsFittable(pWindow))
        return false;
    const QRect before = pWindow->frameGeometry();
    bool sameArea = false;
    int screen = ScreenOf(pWindow, &sameArea);
    if (!sameArea) {
        DecideFor(pWindow, screen);
        // A window that changed its size may stand elsewhere now.
        screen = GetScreenNumber(pWindow->frameGeometry());
    }
    const QRect frame = pWindow->frameGeometry();
    if (IsShownFullScreen(pWindow))
        return frame != before;
    const bool transient = pWindow->windowType() == Qt::Popup || pWindow->windowType() == Qt::ToolTip;
    const QRect fitted =
        FitIntoArea(frame, transient ? GetScreenGeometry(screen) : GetAvailableScreenGeometry(screen));
    if (fitted == frame)
        return frame != before;
    g_fitting = true;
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
    g_fitting = false;
    return true;
}

void DecideAgainOnAnotherScreen(QWidget *pWindow)
{
    // A window never fitted yet decides at its show.
    if (g_fitting || !IsFittable(pWindow) || !pWindow->property(kFittedArea).isValid())
        return;
    bool sameArea = false;
    const int screen = ScreenOf(pWindow, &sameArea);
    if (!sameArea)
        DecideFor(pWindow, screen);
}

namespace {
// The fits to run when a test changes the fake screens, by the watch that
// asked.
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> &FakeScreenWatchers()
{
    static std::vector<std::pair<QPointer<QObject>, std::function<void()>>> watchers;
    return watchers;
}
} // namespace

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
            for (const QPointer<QWidget> &window : windows) {
                if (!IsFittable(window.data()))
                    continue;
                // The windows of the screens that kept their area stay as
                // the operator left them.
                bool sameArea = false;
                ScreenOf(window.data(), &sameArea);
                if (!sameArea)
                    KeepWindowOnScreen(window.data());
            }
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
    FakeScreenWatchers().emplace_back(context, fitAgain);
    return watch;
}

void SetScreenGeometriesForTest(const QList<QRect> &screens, const QList<QRect> &available)
{
    Fakes().screens = screens;
    Fakes().available = available.size() == screens.size() ? available : screens;
    auto &watchers = FakeScreenWatchers();
    watchers.erase(std::remove_if(watchers.begin(), watchers.end(),
                                  [](const auto &watcher) { return watcher.first.isNull(); }),
                   watchers.end());
    for (const auto &watcher : watchers)
        watcher.second();
}

} // namespace Talvix
