#pragma once
// Message loops: each runs the tasks posted to it one at a time, in posting
// order, on a thread of its own.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zezoz/Noncopyable.h"
#include "zezoz/Singleton.h"
#include "zezoz/Task.h"

namespace Zezoz {

class CMessageLoopBase : public CNoncopyable
{
public:
    // How often kept delayed tasks are run again.
    static constexpr std::chrono::milliseconds kDefaultDelayRetryPeriod{20};

    CMessageLoopBase();
    virtual ~CMessageLoopBase(); // stops and joins; never from a task of its own

    // Starts the thread. Tasks posted before are kept and run first. A
    // stopped loop may be started again. False when already running.
    bool Start();
    // Runs the tasks posted so far, deletes the delayed tasks still kept,
    // ends the thread and joins it. From then on until the next Start, a
    // posted task is deleted without running. Safe without Start and when
    // called twice. Called from a task of this loop it does not wait: the
    // thread ends after the current task.
    void Stop();
    bool IsRunning() const;

    // The loop owns the task from the call on; false (and the task deleted
    // unrun) when the loop is stopped or the task is null.
    bool PostTask(CTask *task);
    // Like PostTask; after Run the loop keeps the task while IsStillDelay
    // answers true, runs it again every retry period, and deletes it once
    // IsStillDelay answers false. Kept tasks never hold up later tasks.
    bool PostDelayTask(CDelayTask *task);

    // Test aid: waits until every task posted before the call has run once
    // (delayed tasks may still be kept). False on time-out, when the loop is
    // not running, or when called on the loop's own thread. The time-out is
    // only the failure case: by default the tests' bound for an event of
    // another thread (two minutes), which a loaded machine never reaches.
    bool Flush(std::chrono::milliseconds timeout = std::chrono::minutes(2));
    // Test aid: like Flush, and also waits until no delayed task is kept.
    bool WaitForIdle(std::chrono::milliseconds timeout = std::chrono::minutes(2));
    // Number of delayed tasks kept for another run.
    size_t GetDelayedTaskCount() const;

    // Production keeps the default; tests may shorten it.
    void SetDelayRetryPeriod(std::chrono::milliseconds period);

protected:
    // Name of the thread (at most 15 characters), for debuggers; read by Start.
    virtual const char *ThreadName() const { return "ZezozLoop"; }

private:
    enum State { kNotStarted, kRunning, kStopping, kStopped };
    struct Entry
    {
        CTask *task;
        bool delayed;
        uint64_t seq;
    };

    bool Post(CTask *task, bool delayed);
    void ThreadMain(std::string name);
    bool WaitUntilDone(std::chrono::milliseconds timeout, bool includeDelayed);
    void JoinThread();
    bool OnLoopThread() const;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // the loop thread waits on it
    std::condition_variable m_done; // Flush waits on it
    std::deque<Entry> m_queue;
    size_t m_keptCount = 0;
    uint64_t m_postedSeq = 0;
    uint64_t m_doneSeq = 0;
    State m_state = kNotStarted;
    std::chrono::milliseconds m_retryPeriod = kDefaultDelayRetryPeriod;
    std::thread m_thread;
    std::thread::id m_threadId;
    std::mutex m_startStop; // serialises Start and Stop
};

// The work-thread loop that the application starts and stops.
class CMessageLoopWorkThread : public CMessageLoopBase
{
};

// Change notifications and the delayed destruction of entities.
class CMessageLoopForNotify : public CMessageLoopWorkThread
{
protected:
    const char *ThreadName() const override { return "ZzNotify"; }
};

// Calls into the device SDK.
class CMessageLoopForDevlinkSDK : public CMessageLoopWorkThread
{
protected:
    const char *ThreadName() const override { return "ZzDevlinkSDK"; }
};

// The upgrade-server plug-in's worker loop: its session tasks, one at a time.
class CPluginMessageLoop : public CMessageLoopWorkThread
{
protected:
    const char *ThreadName() const override { return "ZzPlugin"; }
};

// Deferred clean-up work.
class CMessageLoopForCleanup : public CMessageLoopWorkThread
{
protected:
    const char *ThreadName() const override { return "ZzCleanup"; }
};

} // namespace Zezoz

ZEZOZ_SHARED_SINGLETON(Zezoz::CMessageLoopForNotify)
ZEZOZ_SHARED_SINGLETON(Zezoz::CMessageLoopForDevlinkSDK)
ZEZOZ_SHARED_SINGLETON(Zezoz::CPluginMessageLoop)
ZEZOZ_SHARED_SINGLETON(Zezoz::CMessageLoopForCleanup)
