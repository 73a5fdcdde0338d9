/*
 * Runs posted work in order on one thread and, when the queue is empty, a periodic call. The queue
 * and flags sit in a State that the object and its thread share, so a detached thread can finish
 * after the object has moved on. The thread mutex guards the handle and the State pointer and is
 * taken before the State's mutex where both are held. Neither is held while work runs, so work may
 * call back into Post or Stop.
 */
#include "ReportThread.h"

#include <chrono>

namespace DevicePlugin {

CReportThread::~CReportThread()
{
    Stop();
}

bool CReportThread::Start(std::function<void()> periodic, int intervalMs)
{
    std::lock_guard<std::mutex> threadLock(m_threadMutex);
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        // While a Stop elsewhere is still joining, the handle is already moved out but running is
        // still true, so a start is refused until the old thread has ended.
        if (m_state->running || m_thread.joinable())
            return false;
    }
    // A thread stopped from inside may still be finishing its last work on
    // the old state; the new thread gets a state of its own.
    auto state = std::make_shared<State>();
    state->running = true;
    // Held until the id is stored: Run takes this mutex before its first work, so IsCurrent and
    // Flush called from that work see the right id.
    std::lock_guard<std::mutex> lock(state->mutex);
    m_thread = std::thread([state, periodic, intervalMs] { Run(state, periodic, intervalMs); });
    state->id = m_thread.get_id();
    m_state = state;
    return true;
}

void CReportThread::Stop()
{
    std::thread thread;
    std::shared_ptr<State> state;
    {
        std::lock_guard<std::mutex> threadLock(m_threadMutex);
        if (!m_thread.joinable())
            return;
        state = m_state;
        {
            // Set under the mutex, so the thread cannot miss the wake between testing its
            // condition and going to sleep.
            std::lock_guard<std::mutex> lock(state->mutex);
            state->stopping = true;
        }
        // With the handle moved out, the join runs without the thread mutex, which the remaining
        // work needs for its own calls to Post.
        thread = std::move(m_thread);
    }
    state->wake.notify_all();
    if (thread.get_id() != std::this_thread::get_id()) {
        thread.join();
        return;
    }
    // Stopped from inside: nobody can wait for this thread, so what is
    // queued runs now, and the thread ends on its own after the current work.
    Drain(*state);
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->running = false;
    }
    state->idle.notify_all();
    // Destroying a joinable std::thread would end the program.
    thread.detach();
}

// False as soon as a stop is asked for, although Post still accepts work until running is cleared.
bool CReportThread::IsRunning()
{
    std::lock_guard<std::mutex> threadLock(m_threadMutex);
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->running && !m_state->stopping;
}

bool CReportThread::IsCurrent() const
{
    std::lock_guard<std::mutex> threadLock(m_threadMutex);
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->running && m_state->id == std::this_thread::get_id();
}

bool CReportThread::Post(std::function<void()> work)
{
    std::shared_ptr<State> state;
    {
        std::lock_guard<std::mutex> threadLock(m_threadMutex);
        state = m_state;
    }
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (!state->running)
            return false;
        state->queue.push_back(std::move(work));
    }
    state->wake.notify_all();
    return true;
}

void CReportThread::Flush()
{
    std::shared_ptr<State> state;
    {
        std::lock_guard<std::mutex> threadLock(m_threadMutex);
        state = m_state;
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    // On the thread itself the wait could not end, since the calling work keeps busy set.
    if (!state->running || state->id == std::this_thread::get_id())
        return;
    state->idle.wait(lock, [&state] { return !state->running || (state->queue.empty() && !state->busy); });
}

void CReportThread::Drain(State &state)
{
    std::unique_lock<std::mutex> lock(state.mutex);
    // The queue is tested again after each item, so work posted meanwhile runs too.
    while (!state.queue.empty()) {
        std::function<void()> work = std::move(state.queue.front());
        state.queue.pop_front();
        lock.unlock();
        work();
        work = nullptr;
        lock.lock();
    }
}

void CReportThread::Run(const std::shared_ptr<State> &state, const std::function<void()> &periodic,
                        int intervalMs)
{
    using Clock = std::chrono::steady_clock;
    const bool timed = periodic && intervalMs > 0;
    const auto interval = std::chrono::milliseconds(intervalMs > 0 ? intervalMs : 0);
    Clock::time_point due = Clock::now() + interval;

    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        if (state->queue.empty()) {
            // Tested only with an empty queue, so what was posted before the stop still runs.
            if (state->stopping)
                break;
            if (timed) {
                state->wake.wait_until(lock, due, [&state] { return state->stopping || !state->queue.empty(); });
                // The wait also ends for work or a stop, and both go before the periodic call; a
                // queue that stays full delays it.
                if (state->queue.empty() && !state->stopping && Clock::now() >= due) {
                    state->busy = true;
                    lock.unlock();
                    periodic();
                    lock.lock();
                    state->busy = false;
                    // Counted from the end of the call: with an interval of 1000 ms and a call of
                    // 300 ms, calls begin at least 1300 ms apart and missed ones are not made up.
                    due = Clock::now() + interval;
                    state->idle.notify_all();
                }
            } else {
                state->wake.wait(lock, [&state] { return state->stopping || !state->queue.empty(); });
            }
            continue;
        }
        std::function<void()> work = std::move(state->queue.front());
        state->queue.pop_front();
        state->busy = true;
        lock.unlock();
        work();
        work = nullptr; // what the work held goes before the queue is seen idle
        lock.lock();
        state->busy = false;
        state->idle.notify_all();
    }
    // Posts are refused from here on; waiters see the thread gone.
    state->running = false;
    state->idle.notify_all();
}

} // namespace DevicePlugin
