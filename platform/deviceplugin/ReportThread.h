#pragma once
// The plug-in's own thread: it runs the device checks and delivers every
// report to the observers, in the order they were posted. A periodic check
// runs when the queue has been idle for the check interval.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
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
    // Runs what is queued, then ends the thread. From the thread itself (a
    // report whose observer stops or destroys the owner) the queued work runs
    // inside this call, and the thread ends once the work that called it
    // returns, without touching this object again.
    void Stop();
    bool IsRunning();
    bool IsCurrent() const;

    // False (work dropped) when the thread does not run.
    bool Post(std::function<void()> work);
    // Returns once everything posted before has run; at once on the thread
    // itself or when the thread does not run.
    void Flush();

private:
    // What the thread works on. Shared with the thread, so that the thread
    // may outlive this object when it is stopped from inside.
    struct State
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable idle;
        std::deque<std::function<void()>> queue;
        bool running = false;
        bool stopping = false;
        bool busy = false;
        std::thread::id id;
    };

    static void Run(const std::shared_ptr<State> &state, const std::function<void()> &periodic,
                    int intervalMs);
    // Runs what is queued on the calling thread until nothing is left.
    static void Drain(State &state);

    std::shared_ptr<State> m_state = std::make_shared<State>();
    mutable std::mutex m_threadMutex; // guards m_thread and m_state
    std::thread m_thread;
};

} // namespace DevicePlugin
