#pragma once
// Waits of tests whose peers run on the test's own thread: the thread's Qt
// events keep flowing while the test waits. And a loopback port to listen on.
#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>

namespace talvix {
namespace test {

// Runs this thread's events until condition holds; false when it never did.
inline bool WaitUntil(const std::function<bool()> &condition, int limitMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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
