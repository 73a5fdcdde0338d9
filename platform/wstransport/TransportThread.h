#pragma once
// The transport's own thread with a Qt event dispatcher. Other threads hand
// it work through a queue of its own, never through Qt's cross-thread calls,
// so that every hand-over is one that thread checkers see; the thread sleeps
// in the dispatcher until a socket or a timer needs it or work comes (a post
// wakes the dispatcher). The thread ends by itself once nothing is left to
// do (Keep answers false) and is started again by the next Ensure.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QAbstractEventDispatcher;

namespace wstransport {

class CTransportThread
{
public:
    // keep: asked under the queue lock after each round of work; the thread
    // ends when it answers false and no work is queued.
    explicit CTransportThread(std::function<bool()> keep, std::function<void()> onExit);
    // Asks the thread to end and joins it.
    ~CTransportThread();
    CTransportThread(const CTransportThread &) = delete;
    CTransportThread &operator=(const CTransportThread &) = delete;

    // Starts the thread unless it runs (a thread that has ended is joined
    // first). Never from the thread itself.
    void Ensure();
    // Queues work for the thread.
    void Post(std::function<void()> work);
    // Queues work and waits until it has run; from the thread itself it only
    // queues.
    void Call(std::function<void()> work);
    bool OnThread() const;

    // The lock that guards the queue; callers that must decide together
    // with the thread's end (Keep) hold it.
    std::mutex &Mutex() { return m_mutex; }
    // Post with Mutex() already held.
    void PostLocked(std::function<void()> work);

private:
    void Run();
    bool TakeWork();

    std::function<bool()> m_keep;
    std::function<void()> m_onExit;
    std::mutex m_mutex;
    std::condition_variable m_wake; // work came, or the thread is to end
    std::deque<std::function<void()>> m_queue;
    bool m_running = false;   // guarded by m_mutex: the loop takes work
    bool m_stopping = false;  // guarded by m_mutex: end even with work kept
    // Guarded by m_mutex: the thread's dispatcher while the thread may sleep
    // in it, woken by every post and by the request to end.
    QAbstractEventDispatcher *m_dispatcher = nullptr;
    std::thread m_thread;     // started and joined under m_startMutex
    std::thread::id m_id;     // guarded by m_mutex
    std::mutex m_startMutex;
};

} // namespace wstransport
