#include "QuitSignals.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace Talvix {

namespace {

// The handler only writes a byte; the GUI thread reads it.
int g_fds[2] = {-1, -1};

void OnQuitSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_fds[0], &byte, 1);
    errno = saved;
}

} // namespace

CQuitSignals::CQuitSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0)
        return;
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
    // During the start-up a quit would only end the wait or dialog under
    // way: kept for the event loop. A second signal (the start-up may be
    // waiting for an answer) ends the program at once.
    m_bQuitPending = true;
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
}

} // namespace Talvix
