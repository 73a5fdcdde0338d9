// The application's event filters: notify sees every event before it is
// delivered (and every window's show and resize after, to keep the window on
// its screen), eventFilter (the application filters itself) places the lock
// bar over a full-screen lockable view.
#include "TalvixApplication.h"

#include <algorithm>

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QToolTip>

#include "ScreenGeometry.h"
#include "TalvixApplicationManager.h"
#include "widgetry/FullScreenWidget.h"

namespace Talvix {

namespace {

const char kLockView[] = "_quillon_MainView_Lock";
const char kViewport[] = "qt_scrollarea_viewport";
const char kLockBar[] = "_quillon_FullScreenLockWidget";
const char kLockWindow[] = "_quillon_lockwnd";
// A mouse this near the top of a screen brings the lock bar.
const int kBarTrigger = 20;
const int kBarHeight = 45;

bool IsLockWidgetName(const QString &name)
{
    return name == QLatin1String(kLockBar) || name == QLatin1String(kLockWindow);
}

bool IsUnlocked()
{
    return CTalvixApplicationManager::Instance()->IsUnlocked() != 0;
}

// The Ctrl key is down: by the input event itself (what a synthesized one
// carries), or by the keyboard state of the last input the program saw.
bool HasControl(const QEvent *event)
{
    const auto *input = dynamic_cast<const QInputEvent *>(event);
    if (input != nullptr && (input->modifiers() & Qt::ControlModifier))
        return true;
    return QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
}

// The text a widget without a tool tip of its own shows as one: its text,
// or its current text; null when it has neither or is a line edit.
QString TextAsToolTip(const QObject *receiver)
{
    if (!receiver->property("toolTip").isNull() || receiver->inherits("QLineEdit"))
        return QString();
    const QVariant text = receiver->property("text");
    if (!text.isNull())
        return text.toString();
    const QVariant current = receiver->property("currentText");
    return current.isNull() ? QString() : current.toString();
}

} // namespace

bool CTalvixApplication::notify(QObject *pReceiver, QEvent *pEvent)
{
    // Qt delivers the events of every thread through here (a plug-in's
    // sockets and timers too); the filters below are the GUI thread's and
    // read its lock state.
    if (QThread::currentThread() != thread())
        return Deliver(pReceiver, pEvent);
    // Every window is kept on its screen once it has shown or taken a new
    // size (its own handlers first: they may size or place it).
    if ((pEvent->type() == QEvent::Show || pEvent->type() == QEvent::Resize) && pReceiver->isWidgetType() &&
        static_cast<QWidget *>(pReceiver)->isWindow()) {
        const QPointer<QWidget> window = static_cast<QWidget *>(pReceiver);
        const bool result = NotifyOnGuiThread(pReceiver, pEvent);
        KeepWindowOnScreen(window.data());
        return result;
    }
    // Moved to another screen, a window decides again what it decides from
    // its screen; where it stands is the operator's.
    if (pEvent->type() == QEvent::Move && pReceiver->isWidgetType() &&
        static_cast<QWidget *>(pReceiver)->isWindow()) {
        const QPointer<QWidget> window = static_cast<QWidget *>(pReceiver);
        const bool result = NotifyOnGuiThread(pReceiver, pEvent);
        DecideAgainOnAnotherScreen(window.data());
        return result;
    }
    return NotifyOnGuiThread(pReceiver, pEvent);
}

bool CTalvixApplication::NotifyOnGuiThread(QObject *pReceiver, QEvent *pEvent)
{
    switch (pEvent->type()) {
    case QEvent::Show:
        if (pReceiver->isWidgetType())
            for (QWidget *w = static_cast<QWidget *>(pReceiver); w != nullptr; w = w->parentWidget())
                if (!w->testAttribute(Qt::WA_Mapped))
                    w->setAttribute(Qt::WA_Mapped);
        break;
    case QEvent::ApplicationFontChange:
    case QEvent::ApplicationPaletteChange:
        return true;
    case QEvent::ToolTip: {
        const QString text = TextAsToolTip(pReceiver);
        if (!text.isNull()) {
            QToolTip::showText(static_cast<QHelpEvent *>(pEvent)->globalPos(), text);
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
        // Alt+F4 never reaches a window.
        const auto *key = static_cast<QKeyEvent *>(pEvent);
        if (key->key() == Qt::Key_F4 && (key->modifiers() & Qt::AltModifier))
            return true;
        break;
    }
    case QEvent::KeyRelease: {
        // Ctrl+Print Screen does nothing while the software is locked.
        const auto *key = static_cast<QKeyEvent *>(pEvent);
        if (key->key() == Qt::Key_Print && (key->modifiers() & Qt::ControlModifier) && !IsUnlocked())
            return true;
        break;
    }
    case QEvent::Close:
        // What the window manager sends for Alt+F4 or a task bar's close: a
        // frameless window has no close button of its own and stays.
        if (pEvent->spontaneous() && pReceiver->isWidgetType()) {
            const auto *w = static_cast<QWidget *>(pReceiver);
            if (w->isWindow() && (w->windowFlags() & Qt::FramelessWindowHint)) {
                pEvent->ignore();
                return true;
            }
        }
        break;
    default:
        break;
    }

    if (IsUnlocked())
        return Deliver(pReceiver, pEvent);

    bool lockView = false;
    bool viewport = false;
    bool lockWidget = false;
    for (QObject *o = pReceiver; o != nullptr; o = o->parent()) {
        const QString name = o->objectName();
        lockView = lockView || name == QLatin1String(kLockView);
        viewport = viewport || name == QLatin1String(kViewport);
        lockWidget = lockWidget || IsLockWidgetName(name);
    }
    if (!lockView && !viewport && !lockWidget)
        return Deliver(pReceiver, pEvent);
    if (pEvent->type() == QEvent::Wheel || HasControl(pEvent))
        return true;
    const int type = static_cast<int>(pEvent->type());
    auto listed = [type](const std::vector<int32_t> &types) {
        return std::find(types.begin(), types.end(), type) != types.end();
    };
    if ((lockView && listed(m_vecLockViewEvents)) || (viewport && listed(m_vecViewportEvents)))
        return true;
    return Deliver(pReceiver, pEvent);
}

bool CTalvixApplication::Deliver(QObject *pReceiver, QEvent *pEvent)
{
    // An exception out of a handler ends that event only, not the program.
    try {
        return QApplication::notify(pReceiver, pEvent);
    } catch (...) {
        return false;
    }
}

bool CTalvixApplication::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    // Every event of the GUI thread passes here (each timer's too): only
    // keys and the mouse can bring the lock bar, and the rest leave at once.
    switch (pEvent->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
        break;
    default:
        return false;
    }
    if (m_pFullScreenLockWidget.isNull() || GetScreenGeometries().isEmpty())
        return false;
    QObject *found = pWatched;
    for (; found != nullptr; found = found->parent()) {
        const QString name = found->objectName();
        if (IsLockWidgetName(name))
            return false;
        if (name == QLatin1String(kLockView))
            break;
    }
    const auto *view = qobject_cast<Widgetry::CFullScreenWidget *>(found);
    if (view == nullptr || !view->IsFullScreen())
        return false;

    const int state = CTalvixApplicationManager::Instance()->IsUnlocked();
    const bool nearTop = pEvent->type() == QEvent::MouseMove &&
                         static_cast<QMouseEvent *>(pEvent)->globalPos().y() < kBarTrigger;
    int screen = -1;
    if (state == 0) {
        switch (pEvent->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            screen = GetScreenNumber(view);
            break;
        case QEvent::MouseMove:
            if (!nearTop)
                return false;
            screen = GetScreenNumber(static_cast<QMouseEvent *>(pEvent)->globalPos());
            break;
        default:
            return false;
        }
        ShowLockBar(screen);
        return true;
    }
    if (state == 1) {
        if (pEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(pEvent)->key() == Qt::Key_Escape)
            m_pFullScreenLockWidget->hide();
        else if (nearTop)
            ShowLockBar(GetScreenNumber(static_cast<QMouseEvent *>(pEvent)->globalPos()));
    }
    return false;
}

void CTalvixApplication::ShowLockBar(int nScreen)
{
    const QList<QRect> screens = GetScreenGeometries();
    if (nScreen < 0 || nScreen >= screens.size())
        return;
    QRect bar = screens[nScreen];
    bar.setHeight(kBarHeight);
    m_pFullScreenLockWidget->setGeometry(bar);
    m_pFullScreenLockWidget->show();
    m_pFullScreenLockWidget->raise();
}

bool CTalvixApplication::OnCurEvent(void *, long *)
{
    return false;
}

} // namespace Talvix
