#pragma once
// The SDK's own thread for callbacks: runs posted work in order, one at a
// time, started on first use.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Devlink {

class CCallbackThread
{
public:
    ~CCallbackThread();
    void Post(std::function<void()> work);
    // Until everything posted before has run.
    void WaitIdle();
    // Drops what has not run, waits for what runs and ends the thread. Not
    // from the thread itself.
    void Stop();
    bool IsCurrent() const;

private:
    void Run(unsigned long generation);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    bool m_busy = false;
    unsigned long m_generation = 0; // a thread runs until Stop changes it
    std::thread m_thread;
    std::thread::id m_id;
};

} // namespace Devlink
