/*
 * Runs queued work on one thread: Post adds an item and wakes Run, which runs it with the mutex
 * released, so work may itself post more.
 */
#include "avstage/TaskThread.h"

namespace Avstage {

CTaskThread::CTaskThread() : m_thread([this] { Run(); }), m_id(m_thread.get_id()) {}

CTaskThread::~CTaskThread()
{
    Stop();
}

void CTaskThread::Post(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.push_back(std::move(work));
    m_wake.notify_one();
}

void CTaskThread::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_wake.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void CTaskThread::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // Reached with an empty queue only after Stop, so work posted before it still runs.
        if (m_queue.empty())
            return;
        std::function<void()> work = std::move(m_queue.front());
        m_queue.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

} // namespace Avstage
