/*
 * Pins down what an observer list does when it is changed while being walked, from inside an
 * update or from another thread. Each Recorder appends its name to a shared log and may then run a
 * hook; the tests put add and remove calls in that hook and compare the log of one walk with that
 * of the next. The threaded tests use promises to hold a walk open at a known point, and read the
 * log only after joining the walking thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ObserverList.h"

using talvix::CObserverList;

namespace {
struct IThingObserver
{
    struct Param
    {
        int type;
        std::string text;
    };
    virtual void UpdateThingState(const Param &param) = 0;

protected:
    ~IThingObserver() = default;
};

struct Recorder : IThingObserver
{
    explicit Recorder(std::string n, std::vector<std::string> *log) : name(std::move(n)), calls(log) {}
    void UpdateThingState(const Param &) override
    {
        // Logged before the hook runs, so the recorder's own entry is there even when the hook
        // removes it.
        calls->push_back(name);
        if (onCall)
            onCall();
    }
    std::string name;
    std::vector<std::string> *calls;
    std::function<void()> onCall;
};

void Walk(CObserverList<IThingObserver> &list)
{
    list.Notify(&IThingObserver::UpdateThingState, IThingObserver::Param{1, "x"});
}
} // namespace

TEST(ObserverList, NullIsRefusedAndDuplicatesAreCalledTwice)
{
    CObserverList<IThingObserver> list;
    std::vector<std::string> calls;
    Recorder a("A", &calls);
    EXPECT_FALSE(list.AddObserver(nullptr));
    EXPECT_FALSE(list.RemoveObserver(nullptr));
    EXPECT_TRUE(list.AddObserver(&a));
    EXPECT_TRUE(list.AddObserver(&a));
    Walk(list);
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "A"}));
    // One removal takes away one registration: of the two entries for A, one is left and the next
    // walk logs a single "A".
    EXPECT_TRUE(list.RemoveObserver(&a));
    calls.clear();
    Walk(list);
    EXPECT_EQ(calls, (std::vector<std::string>{"A"}));
}

TEST(ObserverList, RemovalsInsideAWalk)
{
    struct Case
    {
        const char *remover;
        const char *removed;
        std::vector<std::string> firstWalk;
        std::vector<std::string> secondWalk;
    };
    const Case cases[] = {
        // A removes C: C is skipped in this walk and gone afterwards.
        {"A", "C", {"A", "B"}, {"A", "B"}},
        // C removes A: A was already called and is erased after the walk.
        {"C", "A", {"A", "B", "C"}, {"B", "C"}},
        // B removes itself.
        {"B", "B", {"A", "B", "C"}, {"A", "C"}},
    };
    for (const Case &c : cases) {
        CObserverList<IThingObserver> list;
        std::vector<std::string> calls;
        Recorder a("A", &calls), b("B", &calls), cc("C", &calls);
        Recorder *all[] = {&a, &b, &cc};
        auto byName = [&](const char *n) {
            for (Recorder *r : all)
                if (r->name == n)
                    return r;
            // The cast gives both returns the same type, without which the lambda's return type
            // could not be deduced.
            return static_cast<Recorder *>(nullptr);
        };
        Recorder *removed = byName(c.removed);
        byName(c.remover)->onCall = [&list, removed] { EXPECT_TRUE(list.RemoveObserver(removed)); };
        for (Recorder *r : all)
            list.AddObserver(r);
        Walk(list);
        EXPECT_EQ(calls, c.firstWalk) << c.remover << " removes " << c.removed;
        // Without this the remover would ask in the second walk for an observer that is already
        // gone.
        byName(c.remover)->onCall = nullptr;
        calls.clear();
        Walk(list);
        EXPECT_EQ(calls, c.secondWalk) << c.remover << " removes " << c.removed;
        EXPECT_EQ(list.Count(), 2u);
    }
}

// An observer that adds another and removes itself synchronously from inside
// its own update: neither call waits for the walk it is made from; the new
// one is called from the next walk on, at the end.
TEST(ObserverList, AddAndSyncRemovalFromInsideAnUpdate)
{
    CObserverList<IThingObserver> list;
    std::vector<std::string> calls;
    Recorder a("A", &calls), b("B", &calls), n("N", &calls);
    a.onCall = [&] {
        EXPECT_TRUE(list.AddObserver(&n));
        // A wait here for the current walk would never end, because this very thread has to finish
        // it.
        EXPECT_TRUE(list.RemoveObserverSync(&a));
    };
    list.AddObserver(&a);
    list.AddObserver(&b);
    Walk(list);
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B"}));
    calls.clear();
    Walk(list);
    EXPECT_EQ(calls, (std::vector<std::string>{"B", "N"}));
}

TEST(ObserverList, QueuedRemovalOfAStrangerIsDroppedAfterTheWalk)
{
    CObserverList<IThingObserver> list;
    std::vector<std::string> calls;
    Recorder a("A", &calls), stranger("S", &calls);
    // During a walk the answer is true even for an observer that was never added: the request is
    // only queued.
    a.onCall = [&] { EXPECT_TRUE(list.RemoveObserver(&stranger)); };
    list.AddObserver(&a);
    Walk(list);
    // Left in place, the hook would remove the stranger during the second walk, before its turn
    // came.
    a.onCall = nullptr;
    // Had the queued entry survived, adding the stranger now would see it
    // removed again by the next walk.
    list.AddObserver(&stranger);
    calls.clear();
    Walk(list);
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "S"}));
}

TEST(ObserverList, RemovalFromAnotherThreadDuringAWalk)
{
    CObserverList<IThingObserver> list;
    std::vector<std::string> calls;
    Recorder a("A", &calls), b("B", &calls);
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    a.onCall = [&] {
        entered.set_value();
        released.wait();
    };
    list.AddObserver(&a);
    list.AddObserver(&b);
    std::thread walker([&] { Walk(list); });
    // From here on the walk is known to be inside A's update, with B not yet called.
    entered.get_future().wait();
    // The walk holds the list: the removal is queued, never waits.
    EXPECT_TRUE(list.RemoveObserver(&b));
    // Reached only because RemoveObserver returned with the walk still open; had it waited, the
    // test would hang above.
    release.set_value();
    walker.join();
    EXPECT_EQ(calls, (std::vector<std::string>{"A"}));
    EXPECT_EQ(list.Count(), 1u);
}

TEST(ObserverList, SyncRemovalWaitsForTheRunningWalk)
{
    CObserverList<IThingObserver> list;
    std::vector<std::string> calls;
    Recorder a("A", &calls);
    std::promise<void> entered, release;
    std::atomic<bool> walkDone{false};
    a.onCall = [&] {
        entered.set_value();
        // A promise gives out its future once, so this hook can serve a single walk.
        release.get_future().wait();
        walkDone = true;
    };
    list.AddObserver(&a);
    std::thread walker([&] { Walk(list); });
    entered.get_future().wait();
    std::atomic<bool> sawWalkDone{false};
    std::thread remover([&] {
        EXPECT_TRUE(list.RemoveObserverSync(&a));
        // Whether the removal starts before or after the walk ends, the flag must be set by the
        // time RemoveObserverSync returns.
        sawWalkDone = walkDone.load();
    });
    // Must come before the joins: the remover may be waiting for the walk, and the walk waits for
    // this.
    release.set_value();
    remover.join();
    walker.join();
    EXPECT_TRUE(sawWalkDone);
    EXPECT_EQ(list.Count(), 0u);
    // Unlike RemoveObserver, which answers false for null, the synchronous form answers true.
    EXPECT_TRUE(list.RemoveObserverSync(nullptr));
}
