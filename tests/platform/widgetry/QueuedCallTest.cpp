// A call handed from another thread to an object's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <stdexcept>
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

// A call whose building writes shared memory of the test (as a capture's
// copy may), then throws.
struct CFailsWhenBuilt
{
    explicit CFailsWhenBuilt(int *shared_) : shared(shared_) {}
    CFailsWhenBuilt(CFailsWhenBuilt &&other) : shared(other.shared)
    {
        *shared = 1;
        throw std::runtime_error("no room for the call");
    }
    void operator()() {}

    int *shared;
};

// The other thread fails to build a call and then writes shared memory;
// this thread writes it too, nothing ordering the two. Exits the process.
[[noreturn]] void WriteBesideAFailedPost()
{
    QObject context;
    int shared = 0;
    std::atomic<bool> done{false};
    std::thread thread([&] {
        try {
            Widgetry::PostQueuedCall(&context, CFailsWhenBuilt(&shared));
        } catch (const std::runtime_error &) {
            shared = 2;
        }
        done.store(true, std::memory_order_relaxed);
    });
    while (!done.load(std::memory_order_relaxed))
        std::this_thread::yield();
    shared = 3;
    thread.join();
    std::exit(0);
}

} // namespace

// Only the hand-over itself is left out of ThreadSanitizer's record: a post
// that failed leaves the posting thread's later accesses checked. (The
// sanitizer's exit code for a race found is 66.)
TEST(QueuedCallTest, APostThatFailedLeavesThePostingThreadCheckedForRaces)
{
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a check of ThreadSanitizer's record";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(WriteBesideAFailedPost(), ::testing::ExitedWithCode(66), "ThreadSanitizer: data race");
#endif
}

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
