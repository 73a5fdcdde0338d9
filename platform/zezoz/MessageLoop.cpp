/*
 * Runs posted tasks one by one on a dedicated thread. Post numbers and queues a task, ThreadMain
 * takes it from the front, runs it without the lock and then deletes it or keeps it for retries,
 * and the waiting calls compare the last finished number with the last posted one. m_mutex guards
 * the queue, state and counters; m_startStop is taken before it and covers the whole of a start or
 * a join.
 */
#include "zezoz/MessageLoop.h"

#include <pthread.h>

#include "zezoz/Singleton.h"

namespace Zezoz {

constexpr std::chrono::milliseconds CMessageLoopBase::kDefaultDelayRetryPeriod;

CMessageLoopBase::CMessageLoopBase() = default;

CMessageLoopBase::~CMessageLoopBase()
{
    Stop();
}

bool CMessageLoopBase::OnLoopThread() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::this_thread::get_id() == m_threadId;
}

bool CMessageLoopBase::Start()
{
    // On the loop's own thread JoinThread would make the thread join itself.
    if (OnLoopThread())
        return false;
    std::lock_guard<std::mutex> startStop(m_startStop);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state == kRunning)
            return false;
    }
    JoinThread(); // a thread that ended after Stop from its own task
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = kRunning;
    // The new thread blocks on m_mutex until m_threadId is set, so its first task is already
    // recognised as running on the loop.
    m_thread = std::thread(&CMessageLoopBase::ThreadMain, this, std::string(ThreadName()));
    m_threadId = m_thread.get_id();
    return true;
}

void CMessageLoopBase::Stop()
{
    std::deque<Entry> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checked before m_startStop is taken: another thread may hold that while joining this
        // one, and waiting for it here would deadlock.
        if (std::this_thread::get_id() == m_threadId) {
            m_state = kStopping;
            return; // the thread ends after the current task
        }
    }
    std::lock_guard<std::mutex> startStop(m_startStop);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state == kRunning) {
            m_state = kStopping;
            m_wake.notify_all();
        } else if (m_state == kNotStarted) {
            // No thread exists to run these tasks, so they are taken out here and deleted after
            // unlocking.
            m_state = kStopped;
            dropped.swap(m_queue);
        }
    }
    for (const Entry &e : dropped)
        delete e.task;
    JoinThread();
}

bool CMessageLoopBase::IsRunning() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state == kRunning;
}

void CMessageLoopBase::JoinThread()
{
    if (m_thread.joinable())
        m_thread.join();
    // Thread ids can be reused after a join, so a stale one could make an unrelated thread pass
    // for the loop.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threadId = std::thread::id();
}

bool CMessageLoopBase::PostTask(CTask *task)
{
    return Post(task, false);
}

bool CMessageLoopBase::PostDelayTask(CDelayTask *task)
{
    return Post(task, true);
}

bool CMessageLoopBase::Post(CTask *task, bool delayed)
{
    if (task == nullptr)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state == kNotStarted || m_state == kRunning) {
            // Numbering and queueing under one lock keeps the queue in number order, so a single
            // m_doneSeq covers every earlier task.
            m_queue.push_back(Entry{task, delayed, ++m_postedSeq});
            m_wake.notify_one();
            return true;
        }
    }
    delete task; // outside the lock: a destructor may post again
    return false;
}

void CMessageLoopBase::SetDelayRetryPeriod(std::chrono::milliseconds period)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // With 0 the retry pass would be due again at once and the queue never reached, hence the
    // floor of 1 ms. A retry time already set stays as it is.
    m_retryPeriod = period < std::chrono::milliseconds(1) ? std::chrono::milliseconds(1) : period;
    m_wake.notify_all();
}

size_t CMessageLoopBase::GetDelayedTaskCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keptCount;
}

bool CMessageLoopBase::Flush(std::chrono::milliseconds timeout)
{
    return WaitUntilDone(timeout, false);
}

bool CMessageLoopBase::WaitForIdle(std::chrono::milliseconds timeout)
{
    return WaitUntilDone(timeout, true);
}

bool CMessageLoopBase::WaitUntilDone(std::chrono::milliseconds timeout, bool includeDelayed)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (std::this_thread::get_id() == m_threadId || m_state != kRunning)
        return false;
    // With 5 posted and 3 done this waits for 5; a sixth task posted meanwhile does not move the
    // target.
    const uint64_t target = m_postedSeq;
    auto done = [&] { return m_doneSeq >= target && (!includeDelayed || m_keptCount == 0); };
    m_done.wait_for(lock, timeout, [&] { return done() || m_state == kStopped; });
    return done();
}

void CMessageLoopBase::ThreadMain(std::string name)
{
    // Linux allows 15 characters plus the terminator and rejects a longer name instead of cutting
    // it.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());

    typedef std::chrono::steady_clock Clock;
    std::vector<CDelayTask *> kept; // touched by this thread only
    Clock::time_point nextRetry;

    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const Clock::time_point now = Clock::now();
        // Due retries go before the queue, so a steady flow of posts cannot starve them.
        if (!kept.empty() && now >= nextRetry) {
            lock.unlock();
            std::vector<CDelayTask *> still;
            for (CDelayTask *task : kept) {
                task->Run();
                if (task->IsStillDelay())
                    still.push_back(task);
                else
                    delete task;
            }
            kept.swap(still);
            lock.lock();
            m_keptCount = kept.size();
            // Counted from the end of the pass: one running from 100 to 130 ms is next due at 150
            // with the default 20, leaving time for the queue.
            nextRetry = Clock::now() + m_retryPeriod;
            m_done.notify_all();
            continue;
        }
        if (!m_queue.empty()) {
            const Entry e = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            e.task->Run();
            bool keep = false;
            if (e.delayed) {
                CDelayTask *delayTask = static_cast<CDelayTask *>(e.task);
                keep = delayTask->IsStillDelay();
                if (keep)
                    kept.push_back(delayTask);
            }
            if (!keep)
                delete e.task;
            lock.lock();
            // Only the first kept task sets the timer; later ones join the pending pass rather
            // than postpone it.
            if (keep && kept.size() == 1)
                nextRetry = Clock::now() + m_retryPeriod;
            m_doneSeq = e.seq;
            m_keptCount = kept.size();
            m_done.notify_all();
            continue;
        }
        // Reached only with an empty queue, so tasks queued before the stop still run.
        if (m_state == kStopping)
            break;
        if (kept.empty())
            m_wake.wait(lock);
        else
            m_wake.wait_until(lock, nextRetry);
    }
    lock.unlock();

    // Stopping: every task posted before Stop has run; kept tasks are dropped.
    for (CDelayTask *task : kept)
        delete task;
    lock.lock();
    // Kept tasks were dropped, so the count must reach zero before the notify or WaitForIdle would
    // not see it.
    m_keptCount = 0;
    m_state = kStopped;
    m_done.notify_all();
}

} // namespace Zezoz

// The loops are process-wide: their instances live here, and programs and
// plug-ins reach them through this library's exports.
ZEZOZ_SHARED_SINGLETON_DEFINE(Zezoz::CMessageLoopForNotify)
ZEZOZ_SHARED_SINGLETON_DEFINE(Zezoz::CMessageLoopForDevlinkSDK)
ZEZOZ_SHARED_SINGLETON_DEFINE(Zezoz::CPluginMessageLoop)
ZEZOZ_SHARED_SINGLETON_DEFINE(Zezoz::CMessageLoopForCleanup)
