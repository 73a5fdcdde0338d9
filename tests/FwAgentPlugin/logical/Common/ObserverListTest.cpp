// The plug-in's observer list: order, duplicates, and what each removal
// and registration does while a walk runs, on its own thread and on others.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PluginObserverList.h"

using FwAgentPlugin::CObserverList;

namespace {

struct Record
{
    int value = 0;
};

// Calls are appended to a shared log as "<name>:<value>"; each may act.
class Observer
{
public:
    Observer(const std::string &name, std::vector<std::string> &log) : m_name(name), m_log(log) {}
    void Update(const Record &record)
    {
        m_log.push_back(m_name + ":" + std::to_string(record.value));
        if (onCall)
            onCall(record);
    }
    std::function<void(const Record &)> onCall;

private:
    std::string m_name;
    std::vector<std::string> &m_log;
};

void Walk(CObserverList<Observer> &list, int value)
{
    list.Notify(&Observer::Update, Record{value});
}

using Log = std::vector<std::string>;

} // namespace

TEST(ObserverListTest, NewestFirstAndDuplicatesCalledTwice)
{
    Log log;
    Observer a("A", log), b("B", log);
    CObserverList<Observer> list;
    EXPECT_FALSE(list.Register(nullptr));
    EXPECT_FALSE(list.Unregister(nullptr));
    EXPECT_FALSE(list.UnregisterSync(nullptr));
    EXPECT_TRUE(list.Register(&a));
    EXPECT_TRUE(list.Register(&b));
    EXPECT_TRUE(list.Register(&a));
    Walk(list, 1);
    EXPECT_EQ(log, (Log{"A:1", "B:1", "A:1"}));

    log.clear();
    EXPECT_TRUE(list.Unregister(&a)); // the first entry from the front
    EXPECT_TRUE(list.Unregister(&a));
    EXPECT_TRUE(list.Unregister(&a)) << "not registered: still true";
    Walk(list, 2);
    EXPECT_EQ(log, (Log{"B:2"}));
}

// What an observer may do to the list from inside its own call, on the
// walking thread: nothing of it waits, and it takes effect as stated.
TEST(ObserverListTest, ChangesFromInsideACallNeverWait)
{
    enum Target { kSelf, kNotYetCalled, kAlreadyCalled, kNew };
    struct Case
    {
        const char *name;
        std::function<void(CObserverList<Observer> &, Observer *)> act;
        Target target;
        Log first;  // the walk in which B acts, once
        Log second; // the next walk
    };
    const auto unregister = [](CObserverList<Observer> &l, Observer *o) { l.Unregister(o); };
    const std::vector<Case> cases = {
        {"Unregister itself: this call, no later one", unregister, kSelf,
         {"C:1", "B:1", "A:1", "X:1"}, {"C:2", "A:2", "X:2"}},
        {"UnregisterSync itself acts as Unregister",
         [](CObserverList<Observer> &l, Observer *o) { l.UnregisterSync(o); }, kSelf,
         {"C:1", "B:1", "A:1", "X:1"}, {"C:2", "A:2", "X:2"}},
        {"Unregister one not yet called: skipped", unregister, kNotYetCalled,
         {"C:1", "B:1", "X:1"}, {"C:2", "B:2", "X:2"}},
        {"Unregister one already called: gone after the walk", unregister, kAlreadyCalled,
         {"C:1", "B:1", "A:1", "X:1"}, {"B:2", "A:2", "X:2"}},
        {"Register: applied after the walk, at the front",
         [](CObserverList<Observer> &l, Observer *o) { l.Register(o); }, kNew,
         {"C:1", "B:1", "A:1", "X:1"}, {"N:2", "C:2", "B:2", "A:2", "X:2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Log log;
        Observer x("X", log), a("A", log), b("B", log), cc("C", log), n("N", log);
        CObserverList<Observer> list;
        for (Observer *o : {&x, &a, &b, &cc})
            list.Register(o); // walk order: C, B, A, X
        Observer *target = c.target == kSelf ? &b : c.target == kNotYetCalled ? &a : c.target == kAlreadyCalled ? &cc : &n;
        bool acted = false;
        b.onCall = [&](const Record &) {
            if (!acted) {
                acted = true;
                c.act(list, target);
            }
        };
        Walk(list, 1);
        EXPECT_EQ(log, c.first);
        log.clear();
        Walk(list, 2);
        EXPECT_EQ(log, c.second);
    }
}

TEST(ObserverListTest, OtherThreadsWaitForTheWalkOrQueueTheirRemoval)
{
    Log log;
    Observer first("first", log), later("later", log);
    CObserverList<Observer> list;
    list.Register(&later);
    list.Register(&first); // called first
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    first.onCall = [&](const Record &) {
        entered.set_value();
        released.wait();
    };
    std::thread walker([&] { Walk(list, 1); });
    entered.get_future().wait();

    // A removal from another thread does not wait: "later" is skipped when
    // the walk comes to it.
    EXPECT_TRUE(list.Unregister(&later));
    // A synchronous removal returns only once the walk has ended.
    std::atomic<bool> syncReturned{false};
    std::thread remover([&] {
        list.UnregisterSync(&first);
        syncReturned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(syncReturned.load());
    release.set_value();
    walker.join();
    remover.join();
    EXPECT_TRUE(syncReturned.load());
    EXPECT_EQ(log, (Log{"first:1"}));
    EXPECT_EQ(list.Count(), 0u);
}
