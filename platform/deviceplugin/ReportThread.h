#pragma once
// The plug-in's own thread: it runs the device checks and delivers every
// report to the observers, in the order they were posted. A periodic check
// runs when the queue has been idle for the check interval.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace DevicePlugin {

class CReportThread
{
public:
    CReportThread() = default;
    ~CReportThread();
    CReportThread(const CReportThread &) = delete;
    CReportThread &operator=(const CReportThread &) = delete;

    // Starts the thread. periodic runs every intervalMs milliseconds (never
    // when intervalMs is 0 or less). False when it runs already.
    bool Start(std::function<void()> periodic, int intervalMs);
    // Runs what is queued, then ends the thread. Not from the thread itself.
    void Stop();
    bool IsRunning();
    bool IsCurrent() const;

    // False (work dropped) when the thread does not run.
    bool Post(std::function<void()> work);
    // Returns once everything posted before has run; at once on the thread
    // itself or when the thread does not run.
    void Flush();

private:
    void Run(std::function<void()> periodic, int intervalMs);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    bool m_running = false;
    bool m_stopping = false;
    bool m_busy = false;
    std::thread m_thread;
    std::thread::id m_id;
};

} // namespace DevicePlugin
