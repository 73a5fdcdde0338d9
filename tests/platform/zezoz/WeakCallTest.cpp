#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <memory>
#include <thread>

#include "EventBound.h"
#include "zezoz/RunnableMethod.h"

using namespace Zezoz;

namespace {
struct Target
{
    explicit Target(std::shared_future<void> release) : release(release), factory(this) {}
    void Slow(int)
    {
        entered.set_value();
        release.wait();
        done = true;
    }
    void Drop(std::unique_ptr<Target> *self) { self->reset(); } // destroys itself inside the call
    void Touch(int) { ++touches; }

    std::promise<void> entered;
    std::shared_future<void> release;
    std::atomic<bool> done{false};
    std::atomic<int> touches{0};
    CScopedRunnableMethodFactory<Target> factory;
};
} // namespace

TEST(WeakCall, InvalidatingWaitsForACallUnderWayOnAnotherThread)
{
    std::promise<void> release;
    Target target(release.get_future().share());
    std::unique_ptr<CCancelableTask> task(target.factory.NewRunnableMethod(&Target::Slow, 1));
    std::unique_ptr<CCancelableTask> probe(target.factory.NewRunnableMethod(&Target::Touch, 2));
    std::thread runner([&] { task->Run(); });
    target.entered.get_future().wait();
    std::atomic<bool> sawDone{false};
    std::thread revoker([&] {
        target.factory.RevokeAll();
        sawDone = target.done.load();
    });
    // The revoke has begun once a call through another reference is refused;
    // the slow call is still under way then.
    for (int before = -1; before != target.touches.load();) {
        before = target.touches.load();
        probe->Run();
    }
    release.set_value();
    revoker.join();
    runner.join();
    EXPECT_TRUE(sawDone);
}

TEST(WeakCall, AnObjectMayRevokeFromInsideItsOwnCall)
{
    std::promise<void> release;
    release.set_value();
    auto target = std::make_unique<Target>(release.get_future().share());
    std::unique_ptr<CCancelableTask> task(
        target->factory.NewRunnableMethod(&Target::Drop, &target));
    task->Run(); // the factory's destructor runs on the calling thread: no deadlock
    EXPECT_EQ(target, nullptr);
}

namespace {
// Each call waits inside until the other call is inside too.
struct Meeting
{
    Meeting() : factory(this) {}
    void Meet(int)
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++inside;
        cond.notify_all();
        // Bounded only so that serialised calls fail instead of hanging.
        if (cond.wait_for(lock, std::chrono::milliseconds(talvix::test::kEventBoundMs), [this] { return inside >= 2; }))
            ++met;
    }
    // A call that makes a nested call through another task of the same
    // factory, which revokes from inside.
    void Outer(CCancelableTask *inner)
    {
        inner->Run();
        ++outerRuns;
    }
    void Revoke(int) { factory.RevokeAll(); }

    std::mutex mutex;
    std::condition_variable cond;
    int inside = 0;
    std::atomic<int> met{0};
    std::atomic<int> outerRuns{0};
    CScopedRunnableMethodFactory<Meeting> factory;
};
} // namespace

TEST(WeakCall, CallsThroughReferencesToOneObjectRunAtTheSameTime)
{
    Meeting meeting;
    std::unique_ptr<CCancelableTask> first(meeting.factory.NewRunnableMethod(&Meeting::Meet, 1));
    std::unique_ptr<CCancelableTask> second(meeting.factory.NewRunnableMethod(&Meeting::Meet, 2));
    std::thread a([&] { first->Run(); });
    std::thread b([&] { second->Run(); });
    a.join();
    b.join();
    EXPECT_EQ(2, meeting.met.load());
}

TEST(WeakCall, RevokeFromANestedCallDoesNotWaitForItsOwnThread)
{
    Meeting meeting;
    std::unique_ptr<CCancelableTask> inner(meeting.factory.NewRunnableMethod(&Meeting::Revoke, 0));
    std::unique_ptr<CCancelableTask> outer(
        meeting.factory.NewRunnableMethod(&Meeting::Outer, inner.get()));
    outer->Run(); // two calls of this thread under way when the revoke comes
    EXPECT_EQ(1, meeting.outerRuns.load());
    outer->Run(); // revoked: does nothing
    EXPECT_EQ(1, meeting.outerRuns.load());
}
