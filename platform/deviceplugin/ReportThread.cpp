#include "ReportThread.h"

#include <chrono>

namespace DevicePlugin {

CReportThread::~CReportThread()
{
    Stop();
}

bool CReportThread::Start(std::function<void()> periodic, int intervalMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running || m_thread.joinable())
        return false;
    m_running = true;
    m_stopping = false;
    m_thread = std::thread([this, periodic, intervalMs] { Run(periodic, intervalMs); });
    m_id = m_thread.get_id();
    return true;
}

void CReportThread::Stop()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id())
            return;
        m_stopping = true;
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
    m_id = std::thread::id();
}

bool CReportThread::IsRunning()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running && !m_stopping;
}

bool CReportThread::IsCurrent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running && m_id == std::this_thread::get_id();
}

bool CReportThread::Post(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running)
            return false;
        m_queue.push_back(std::move(work));
    }
    m_wake.notify_all();
    return true;
}

void CReportThread::Flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_running || m_id == std::this_thread::get_id())
        return;
    m_idle.wait(lock, [this] { return !m_running || (m_queue.empty() && !m_busy); });
}

void CReportThread::Run(std::function<void()> periodic, int intervalMs)
{
    using Clock = std::chrono::steady_clock;
    const bool timed = periodic && intervalMs > 0;
    const auto interval = std::chrono::milliseconds(intervalMs > 0 ? intervalMs : 0);
    Clock::time_point due = Clock::now() + interval;

    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (m_queue.empty()) {
            if (m_stopping)
                break;
            if (timed) {
                m_wake.wait_until(lock, due, [this] { return m_stopping || !m_queue.empty(); });
                if (m_queue.empty() && !m_stopping && Clock::now() >= due) {
                    m_busy = true;
                    lock.unlock();
                    periodic();
                    lock.lock();
                    m_busy = false;
                    due = Clock::now() + interval;
                    m_idle.notify_all();
                }
            } else {
                m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            }
            continue;
        }
        std::function<void()> work = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        lock.unlock();
        work();
        work = nullptr; // what the work held goes before the queue is seen idle
        lock.lock();
        m_busy = false;
        m_idle.notify_all();
    }
    // Posts are refused from here on; waiters see the thread gone.
    m_running = false;
    m_idle.notify_all();
}

} // namespace DevicePlugin
