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

// What both threads write, alone in its word of ThreadSanitizer's shadow: a
// neighbour's accesses (the flag the threads spin on) could push the first
// write out of the few it keeps there, and the race would go unseen.
struct alignas(64) CShared
{
    int value = 0;
};

// A call whose copy writes shared memory of the test (as a capture's copy
// may); the move numbered failingMove throws (0: none does).
struct CCopyWritesShared
{
    CCopyWritesShared(CShared *shared_, int failingMove_) : shared(shared_), failingMove(failingMove_) {}
    CCopyWritesShared(const CCopyWritesShared &other) : shared(other.shared), failingMove(other.failingMove)
    {
        shared->value = 1;
    }
    CCopyWritesShared(CCopyWritesShared &&other) : shared(other.shared), failingMove(other.failingMove), moves(other.moves + 1)
    {
        if (moves == failingMove)
            throw std::runtime_error("no room for the call");
    }
    void operator()() {}

    CShared *shared;
    int failingMove;
    int moves = 0;
};

struct CPostCase
{
    const char *name;
    bool postCopy;   // the call is posted as an lvalue: building it copies it
    int failingMove; // see CCopyWritesShared
    bool writeAfter; // the posting thread writes after its post
};

// The other thread posts a call as the case says and perhaps writes shared
// memory after it; this thread writes it too, nothing ordering the two.
// Exits the process.
[[noreturn]] void WriteBesidePost(const CPostCase &c)
{
    QObject context;
    CShared shared;
    std::atomic<bool> done{false};
    std::thread thread([&] {
        try {
            CCopyWritesShared call(&shared, c.failingMove);
            if (c.postCopy)
                Widgetry::PostQueuedCall(&context, call);
            else
                Widgetry::PostQueuedCall(&context, std::move(call));
        } catch (const std::runtime_error &) {
        }
        if (c.writeAfter)
            shared.value = 2;
        done.store(true, std::memory_order_relaxed);
    });
    while (!done.load(std::memory_order_relaxed))
        std::this_thread::yield();
    shared.value = 3;
    thread.join();
    std::exit(0);
}

} // namespace

// Only the hand-over itself is left out of ThreadSanitizer's record: what
// the posting thread does in building the call, and after a post that
// succeeded or threw, is checked. (The sanitizer's exit code for a race
// found is 66.)
TEST(QueuedCallTest, ThePostingThreadIsCheckedForRacesSaveInQtsHandOver)
{
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a check of ThreadSanitizer's record";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const CPostCase cases[] = {
        {"a race in building a call that is posted", true, 0, false},
        {"a race after a post that succeeded", false, 0, true},
        {"a race after the call's building threw", false, 1, true},
        {"a race after Qt's taking the call over threw", false, 2, true},
    };
    for (const CPostCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(WriteBesidePost(c), ::testing::ExitedWithCode(66), "ThreadSanitizer: data race");
    }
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
