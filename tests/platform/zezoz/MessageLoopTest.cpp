/*
 * Drives the message loop through its whole life: tasks posted before, during and after it runs,
 * from one thread or several, and delayed tasks that are retried until they give up their delay.
 * Small tasks write into a journal that records the order and thread of events; a successful
 * Flush, or a Stop, makes sure the posted work is done before the results are compared. Where
 * timing matters, a CInterrupted gate holds the loop still while the test arranges its state. The
 * last tests use the shared notify loop to show that a notification for a destroyed object is
 * dropped.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zezoz/Interrupted.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/RefCounted.h"
#include "zezoz/RunnableMethod.h"
#include "zezoz/Singleton.h"

using namespace Zezoz;

namespace {
// What the tasks of one test did, in order, and on which thread.
struct Journal
{
    // Guards both vectors, which grow together: threads[i] is the thread that added events[i].
    std::mutex mutex;
    std::vector<std::string> events;
    // Tests read this without the lock, so they may do so only when no task can still be adding
    // entries.
    std::vector<std::thread::id> threads;

    void Add(const std::string &e)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
        threads.push_back(std::this_thread::get_id());
    }
    // Returns a copy, so the caller can go through it while tasks keep adding.
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};

// Turns closures into a task. The second one runs from the destructor, which lets a test tell a
// task deleted unrun from one that ran.
class CFnTask : public CTask
{
public:
    CFnTask(std::function<void()> run, std::function<void()> onDelete = {})
        : m_run(std::move(run)), m_onDelete(std::move(onDelete))
    {
    }
    ~CFnTask() override
    {
        // Calling an empty std::function would throw, and most tasks here have no second closure.
        if (m_onDelete)
            m_onDelete();
    }
    void Run() override { m_run(); }

private:
    std::function<void()> m_run, m_onDelete;
};

// The task keeps its own copy of the text but only a reference to the journal, so the journal must
// outlive it. Posting hands the task to the loop, which deletes it.
CTask *Record(Journal &j, const std::string &e)
{
    return new CFnTask([&j, e] { j.Add(e); });
}

// Logs its own end, so the journal shows when and on which thread the last reference went.
struct CCounted : CRefCountedThreadSafe<CCounted>
{
    explicit CCounted(Journal &j) : journal(j) {}
    ~CCounted() { journal.Add("destroyed"); }
    Journal &journal;
};

// Stays delayed while anyone but itself holds the object.
class CReleaseWhenLastTask : public CDelayTask
{
public:
    CReleaseWhenLastTask(const CScopedRefptr<CCounted> &obj, std::atomic<int> *runs)
        : m_obj(obj), m_runs(runs)
    {
    }
    void Run() override
    {
        // Counts each attempt, also those that leave the task delayed.
        ++*m_runs;
        // One reference left means that m_obj is the last holder. Ending the delay lets the loop
        // delete the task, and that in turn destroys the object.
        if (!m_obj || m_obj->HasOneRef())
            SetStillDelay(false);
    }

private:
    CScopedRefptr<CCounted> m_obj;
    std::atomic<int> *m_runs;
};

class MessageLoopTest : public ::testing::Test
{
protected:
    // A short retry period keeps the tests with delayed tasks quick.
    void SetUp() override { loop.SetDelayRetryPeriod(std::chrono::milliseconds(1)); }
    CMessageLoopBase loop;
    Journal journal;
};
} // namespace

TEST_F(MessageLoopTest, RunsTasksInPostingOrderOnItsOwnThread)
{
    ASSERT_TRUE(loop.Start());
    // A running loop refuses a second Start.
    EXPECT_FALSE(loop.Start());
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i) {
        expected.push_back(std::to_string(i));
        EXPECT_TRUE(loop.PostTask(Record(journal, expected.back())));
    }
    ASSERT_TRUE(loop.Flush());
    EXPECT_EQ(journal.Events(), expected);
    for (auto id : journal.threads) {
        EXPECT_EQ(id, journal.threads[0]);
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST_F(MessageLoopTest, KeepsEachPostersOrderUnderConcurrentPosting)
{
    ASSERT_TRUE(loop.Start());
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                loop.PostTask(Record(journal, std::to_string(t) + ":" + std::to_string(i)));
        });
    for (auto &p : posters)
        p.join();
    ASSERT_TRUE(loop.Flush());
    const auto events = journal.Events();
    ASSERT_EQ(events.size(), 2000u);
    // A missing entry starts at 0, so each poster's numbers must arrive as 0, 1, 2 and so on
    // without a gap, while the four streams may mix freely.
    std::map<int, int> next;
    for (const auto &e : events) {
        const int t = std::stoi(e.substr(0, e.find(':')));
        EXPECT_EQ(std::stoi(e.substr(e.find(':') + 1)), next[t]++) << e;
    }
}

TEST_F(MessageLoopTest, TasksPostedBeforeStartRunAfterIt)
{
    loop.PostTask(Record(journal, "a"));
    loop.PostTask(Record(journal, "b"));
    EXPECT_FALSE(loop.Flush()); // not running: nothing to wait for
    EXPECT_TRUE(journal.Events().empty());
    ASSERT_TRUE(loop.Start());
    loop.PostTask(Record(journal, "c"));
    ASSERT_TRUE(loop.Flush());
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(MessageLoopTest, StopRunsWhatWasPostedThenDeletesLaterTasksUnrun)
{
    ASSERT_TRUE(loop.Start());
    for (const char *e : {"1", "2", "3"})
        loop.PostTask(Record(journal, e));
    loop.Stop();
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_FALSE(loop.IsRunning());

    bool ran = false, deleted = false;
    // A refused task still belongs to the loop and is already deleted when PostTask returns, so a
    // caller must not touch or delete it afterwards.
    EXPECT_FALSE(loop.PostTask(new CFnTask([&] { ran = true; }, [&] { deleted = true; })));
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(loop.PostTask(nullptr));
    loop.Stop(); // twice is harmless

    // Started again, it runs new tasks.
    ASSERT_TRUE(loop.Start());
    loop.PostTask(Record(journal, "4"));
    ASSERT_TRUE(loop.Flush());
    EXPECT_EQ(journal.Events().back(), "4");
}

TEST_F(MessageLoopTest, StopWithoutStartDeletesQueuedTasksUnrun)
{
    int deleted = 0;
    bool ran = false;
    loop.PostTask(new CFnTask([&] { ran = true; }, [&] { ++deleted; }));
    // With no thread to run them, the queued tasks can only be deleted.
    loop.Stop();
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(ran);
}

TEST_F(MessageLoopTest, DestructorStopsAndJoins)
{
    std::atomic<bool> deleted{false};
    {
        CMessageLoopBase local;
        local.Start();
        local.PostTask(new CFnTask([] {}, [&] { deleted = true; }));
    }
    EXPECT_TRUE(deleted);
}

TEST_F(MessageLoopTest, TaskMayStopItsOwnLoopAndPostFollowUps)
{
    ASSERT_TRUE(loop.Start());
    loop.PostTask(new CFnTask([&] {
        journal.Add("first");
        EXPECT_TRUE(loop.PostTask(Record(journal, "follow-up")));
        EXPECT_FALSE(loop.Flush()); // would wait for itself
    }));
    ASSERT_TRUE(loop.Flush());
    loop.PostTask(new CFnTask([&] { loop.Stop(); }));
    // This call may overlap the one inside the task or come after it; both must return, and
    // neither may lose the follow-up.
    loop.Stop();
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"first", "follow-up"}));
}

TEST_F(MessageLoopTest, DelayedTaskDoesNotHoldUpLaterTasksAndFinishesOnceReleased)
{
    ASSERT_TRUE(loop.Start());
    std::atomic<int> runs{0};
    CScopedRefptr<CCounted> obj(new CCounted(journal));

    loop.PostTask(Record(journal, "before"));
    loop.PostDelayTask(new CReleaseWhenLastTask(obj, &runs));
    loop.PostTask(Record(journal, "after"));
    ASSERT_TRUE(loop.Flush());
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"before", "after"}));
    // The exact count depends on timing, as a retry may already have happened by now.
    EXPECT_GE(runs.load(), 1);
    EXPECT_EQ(loop.GetDelayedTaskCount(), 1u);

    // Releasing the other holder posts nothing; the retry finds it and the
    // object dies on the loop's thread.
    obj.reset();
    ASSERT_TRUE(loop.WaitForIdle());
    EXPECT_EQ(loop.GetDelayedTaskCount(), 0u);
    const auto events = journal.Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2], "destroyed");
    // Entry 2 is "destroyed" and entry 0 is "before", which ran as an ordinary task on the loop.
    EXPECT_EQ(journal.threads[2], journal.threads[0]);
}

TEST_F(MessageLoopTest, DelayedTaskRunsAfterEveryEarlierTaskAndEndsAtOnceWhenFree)
{
    ASSERT_TRUE(loop.Start());
    CInterrupted gate;
    std::atomic<int> runs{0};
    // Holds the loop until the block below has dropped its reference. Without the gate the delayed
    // task could run while obj is still held, and the count of exactly one run would fail.
    loop.PostTask(new CFnTask([&] { gate.Wait(); }));
    loop.PostTask(Record(journal, "earlier"));
    {
        CScopedRefptr<CCounted> obj(new CCounted(journal));
        loop.PostDelayTask(new CReleaseWhenLastTask(obj, &runs));
    } // the task is the last holder before it first runs
    gate.Wakeup();
    ASSERT_TRUE(loop.Flush());
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(loop.GetDelayedTaskCount(), 0u);
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"earlier", "destroyed"}));
}

TEST_F(MessageLoopTest, StopDeletesKeptDelayedTasks)
{
    ASSERT_TRUE(loop.Start());
    std::atomic<int> runs{0};
    CScopedRefptr<CCounted> obj(new CCounted(journal));
    loop.PostDelayTask(new CReleaseWhenLastTask(obj, &runs));
    ASSERT_TRUE(loop.Flush());
    // The two holders are obj here and the kept task.
    EXPECT_EQ(obj->GetRefCount(), 2);
    loop.Stop();
    // Stop deleted the kept task although its condition was never met, and its reference went with
    // it.
    EXPECT_TRUE(obj->HasOneRef());
    // A stopped loop does not count as idle, so the answer is false.
    EXPECT_FALSE(loop.WaitForIdle(std::chrono::milliseconds(1)));
}

namespace {
// An object that reports its changes through the shared notify loop: Change only posts, and
// NotifyObservers runs later on the loop's thread.
class CEntityLike
{
public:
    explicit CEntityLike(Journal &j) : m_journal(j), m_factory(this) {}
    void Change(const std::string &text)
    {
        CSingleton<CMessageLoopForNotify>::Instance()->PostTask(
            m_factory.NewRunnableMethod(&CEntityLike::NotifyObservers, text));
    }

private:
    void NotifyObservers(const std::string &text) { m_journal.Add(text); }

    Journal &m_journal;
    // Lives and dies with the object; calls it made that are still queued after that do nothing.
    CScopedRunnableMethodFactory<CEntityLike> m_factory;
};

class NotifyLoopTest : public ::testing::Test
{
protected:
    // The loop is shared by the whole process, so each test starts it and stops it again; a loop
    // left running would make this Start fail.
    void SetUp() override { ASSERT_TRUE(Loop()->Start()); }
    void TearDown() override { Loop()->Stop(); }
    static CMessageLoopForNotify *Loop() { return CSingleton<CMessageLoopForNotify>::Instance(); }
    Journal journal;
};
} // namespace

TEST_F(NotifyLoopTest, NotificationOfAnObjectDestroyedBeforeItRunsDoesNothing)
{
    CInterrupted gate;
    Loop()->PostTask(new CFnTask([&] { gate.Wait(); }));
    auto kept = std::make_unique<CEntityLike>(journal);
    auto gone = std::make_unique<CEntityLike>(journal);
    gone->Change("from gone");
    kept->Change("from kept");
    // The notification is still queued behind the gate, so the object is surely gone before its
    // turn comes.
    gone.reset(); // on this thread, while the loop is blocked
    gate.Wakeup();
    ASSERT_TRUE(Loop()->Flush());
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"from kept"}));
}

TEST_F(NotifyLoopTest, SingletonLoopsRestartPerCaseAndAreDistinct)
{
    // The casts to the common base make pointers of different loop types comparable.
    EXPECT_NE(static_cast<CMessageLoopBase *>(Loop()),
              static_cast<CMessageLoopBase *>(CSingleton<CMessageLoopForCleanup>::Instance()));
    EXPECT_NE(static_cast<CMessageLoopBase *>(Loop()),
              static_cast<CMessageLoopBase *>(CSingleton<CMessageLoopForDevlinkSDK>::Instance()));
    Loop()->Stop();
    ASSERT_TRUE(Loop()->Start());
    CEntityLike e(journal);
    e.Change("one");
    e.Change("two");
    ASSERT_TRUE(Loop()->Flush());
    EXPECT_EQ(journal.Events(), (std::vector<std::string>{"one", "two"}));
}
