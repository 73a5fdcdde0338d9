#pragma once
// Waits of tests whose peers run on the test's own thread: the thread's Qt
// events keep flowing while the test waits. And a loopback port to listen on.
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include "EventBound.h"

namespace talvix {
namespace test {

// Runs this thread's events until condition holds; false when it never did.
// Between events the thread sleeps: a wait must not take the processor from
// the peers it waits for. A short timer wakes it to look again, for
// conditions that other threads set without an event of this thread.
inline bool WaitUntil(const std::function<bool()> &condition, int limitMs = kEventBoundMs)
{
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(5);
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A port on 127.0.0.1 that nothing listens on at the moment.
inline quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace test
} // namespace talvix
