#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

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

    std::promise<void> entered;
    std::shared_future<void> release;
    std::atomic<bool> done{false};
    CScopedRunnableMethodFactory<Target> factory;
};
} // namespace

TEST(WeakCall, InvalidatingWaitsForACallUnderWayOnAnotherThread)
{
    std::promise<void> release;
    Target target(release.get_future().share());
    std::unique_ptr<CCancelableTask> task(target.factory.NewRunnableMethod(&Target::Slow, 1));
    std::thread runner([&] { task->Run(); });
    target.entered.get_future().wait();
    std::atomic<bool> sawDone{false};
    std::thread revoker([&] {
        target.factory.RevokeAll();
        sawDone = target.done.load();
    });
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
