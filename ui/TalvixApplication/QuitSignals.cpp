#include "QuitSignals.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

namespace Talvix {

namespace {

// The handler writes a byte; the GUI thread reads it.
int g_fds[2] = {-1, -1};

// Decided in the handler itself: a start-up step that does not return never
// lets the GUI thread read the first byte, and a second signal must still
// end the program.
std::atomic<bool> g_loopRunning{false};
std::atomic<bool> g_signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used in a signal handler");

// Closes the dialog as its cancel does, from inside its own modal loop: a
// dialog that is only being shown has no loop yet to end.
void CancelInItsLoop(QDialog *dialog)
{
    QTimer::singleShot(0, dialog, [dialog] {
        if (dialog->isVisible())
            dialog->reject();
    });
}

bool IsWaitingDialog(const QWidget *widget)
{
    return widget->isWindow() && widget->isModal() && qobject_cast<const QDialog *>(widget) != nullptr;
}

void OnQuitSignal(int signo)
{
    const int saved = errno;
    if (!g_loopRunning.load() && g_signalled.exchange(true)) {
        // A second signal during the start-up: the default action, delivered
        // as soon as this handler returns (the signal is blocked until then).
        ::signal(signo, SIG_DFL);
        ::raise(signo);
        errno = saved;
        return;
    }
    const char byte = 1;
    (void)!::write(g_fds[0], &byte, 1);
    errno = saved;
}

} // namespace

CQuitSignals::CQuitSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0)
        return;
    g_loopRunning = false;
    g_signalled = false;
    m_pNotifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &CQuitSignals::OnSignal);
    struct sigaction sa {};
    sa.sa_handler = &OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

CQuitSignals::~CQuitSignals()
{
    if (m_pNotifier == nullptr)
        return;
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    delete m_pNotifier;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

void CQuitSignals::OnEventLoopStarted()
{
    m_bLoopRunning = true;
    g_loopRunning = true;
    if (m_bQuitPending)
        QCoreApplication::quit();
}

void CQuitSignals::OnSignal()
{
    char buffer[16];
    while (::read(g_fds[1], buffer, sizeof buffer) > 0) {
    }
    if (m_bLoopRunning) {
        QCoreApplication::quit();
        return;
    }
    // During the start-up a quit would end every wait under way, the
    // start-up's own included: it is kept for the event loop. What waits for
    // the operator closes as cancelled, now and from now on. A second signal
    // (should a step hang) ends the program at once.
    m_bQuitPending = true;
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    QCoreApplication::instance()->installEventFilter(this);
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && IsWaitingDialog(window))
            CancelInItsLoop(static_cast<QDialog *>(window));
}

bool CQuitSignals::eventFilter(QObject *pWatched, QEvent *pEvent)
{
    if (pEvent->type() == QEvent::Show && pWatched->isWidgetType() &&
        IsWaitingDialog(static_cast<QWidget *>(pWatched)))
        CancelInItsLoop(static_cast<QDialog *>(pWatched));
    return false;
}

} // namespace Talvix
