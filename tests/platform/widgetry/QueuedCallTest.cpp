// A call handed from another thread to an object's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include "widgetry/QueuedCall.h"

namespace {

// Runs poster on a thread of its own and, while this thread is busy (so that
// nothing but Qt's own hand-over orders the two), the calls posted to context.
void PostFromAnotherThreadWhileBusy(QObject *context, const std::function<void()> &poster)
{
    std::atomic<bool> posted{false};
    std::thread thread([&] {
        poster();
        posted.store(true, std::memory_order_relaxed);
    });
    while (!posted.load(std::memory_order_relaxed))
        std::this_thread::yield();
    QCoreApplication::sendPostedEvents(context, QEvent::MetaCall);
    thread.join();
}

} // namespace

// The call runs on the context's thread, after what was posted there before
// it, with what it captured on the other thread (which ThreadSanitizer,
// blind to Qt's locks, would take for a race); a call whose context is gone
// does not run.
TEST(QueuedCallTest, ACallFromAnotherThreadRunsOnTheContextsThreadAfterWhatCameBeforeAndNotWithoutItsContext)
{
    QObject context;
    std::vector<std::string> ran;
    QThread *ranOn = nullptr;
    QMetaObject::invokeMethod(&context, [&ran] { ran.push_back("posted before"); }, Qt::QueuedConnection);
    PostFromAnotherThreadWhileBusy(&context, [&] {
        const std::string text = "posted from the other thread";
        Widgetry::PostQueuedCall(&context, [&ran, &ranOn, text] {
            ran.push_back(text);
            ranOn = QThread::currentThread();
        });
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"posted before", "posted from the other thread"}));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());

    auto *gone = new QObject;
    bool ranWithoutContext = false;
    std::thread thread([&] { Widgetry::PostQueuedCall(gone, [&ranWithoutContext] { ranWithoutContext = true; }); });
    thread.join();
    delete gone;
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ranWithoutContext);
}
