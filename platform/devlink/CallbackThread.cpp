/*
 * Runs queued work in posting order on a worker thread that Post starts on demand. One mutex
 * guards the queue, the busy flag and the thread handle. Stop drops waiting work but lets a
 * running item finish; a later Post starts a new worker.
 */
#include "devlink/CallbackThread.h"

namespace Devlink {

CCallbackThread::~CCallbackThread()
{
    Stop();
}

void CCallbackThread::Post(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(std::move(work));
    if (!m_thread.joinable()) {
        m_thread = std::thread(&CCallbackThread::Run, this, m_generation);
        m_id = m_thread.get_id();
    }
    m_wake.notify_one();
}

void CCallbackThread::WaitIdle()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Posted work must not wait here: its own m_busy would keep the wait from ending.
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void CCallbackThread::Stop()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.clear();
        // A worker started with 3 quits at 4, leaving newly posted work to its successor.
        ++m_generation;
        thread = std::move(m_thread);
        m_id = std::thread::id();
    }
    m_wake.notify_all();
    // Joined without the mutex, which Run needs to finish.
    if (thread.joinable())
        thread.join();
    m_idle.notify_all();
}

bool CCallbackThread::IsCurrent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_id == std::this_thread::get_id();
}

void CCallbackThread::Run(unsigned long generation)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_generation != generation || !m_queue.empty(); });
        if (m_generation != generation)
            break;
        std::function<void()> work = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        // Unlocked so that work can itself call Post.
        lock.unlock();
        work();
        lock.lock();
        m_busy = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
    m_idle.notify_all();
}

} // namespace Devlink
