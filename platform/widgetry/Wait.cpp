/*
 * Waits without blocking events, by running a nested event loop that a timer ends.
 */
#include "widgetry/Wait.h"

#include <atomic>
#include <string>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "callrecorder/CallRecorder.h"

namespace Widgetry {

namespace {
std::atomic<bool> g_bShort{false};
}

void qWait(int ms)
{
    CallRecorder::Record("Widgetry", "qWait", std::to_string(ms));
    // A length of zero or less also gets a single round of events.
    if (g_bShort.load() || ms <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QEventLoop loop;
    // The timer fires from within loop.exec(), so quit cannot come too early.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void SetShortWaitsForTest(bool bShort)
{
    g_bShort.store(bShort);
}

} // namespace Widgetry
