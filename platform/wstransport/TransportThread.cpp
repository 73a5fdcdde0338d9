#include "TransportThread.h"

#include <future>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>

namespace wstransport {

CTransportThread::CTransportThread(std::function<bool()> keep, std::function<void()> onExit)
    : m_keep(std::move(keep)), m_onExit(std::move(onExit))
{
}

CTransportThread::~CTransportThread()
{
    std::lock_guard<std::mutex> start(m_startMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_wake.notify_one();
        if (m_dispatcher)
            m_dispatcher->wakeUp();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void CTransportThread::Ensure()
{
    std::lock_guard<std::mutex> start(m_startMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_running)
            return;
    }
    if (m_thread.joinable())
        m_thread.join();
    std::promise<void> started;
    std::future<void> ready = started.get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = true;
        m_stopping = false;
    }
    m_thread = std::thread([this, &started] {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_id = std::this_thread::get_id();
        }
        started.set_value();
        Run();
    });
    ready.wait();
}

void CTransportThread::Post(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    PostLocked(std::move(work));
}

void CTransportThread::PostLocked(std::function<void()> work)
{
    m_queue.push_back(std::move(work));
    m_wake.notify_one();
    // A wake-up is kept until the dispatcher next looks: one given before
    // the thread goes to sleep is not lost.
    if (m_dispatcher)
        m_dispatcher->wakeUp();
}

void CTransportThread::Call(std::function<void()> work)
{
    if (OnThread()) {
        Post(std::move(work));
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running)
            return; // nothing runs, so nothing is under way either
        PostLocked([&work, &done] {
            work();
            done.set_value();
        });
    }
    finished.wait();
}

bool CTransportThread::OnThread() const
{
    std::lock_guard<std::mutex> lock(const_cast<std::mutex &>(m_mutex));
    return m_running && m_id == std::this_thread::get_id();
}

void CTransportThread::Run()
{
    {
        // Gives this thread the event dispatcher that sockets and timers
        // need. The loop is driven by hand: Qt delivers no event once the
        // application object is gone, and a thread that outlives it (at
        // process exit) must still end; it then only waits for work.
        QEventLoop loop;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_dispatcher = QAbstractEventDispatcher::instance();
        }
        while (TakeWork()) {
            if (QCoreApplication::instance() != nullptr && QAbstractEventDispatcher::instance() != nullptr) {
                loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
                continue;
            }
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
        }
        m_onExit();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_id = std::thread::id();
}

bool CTransportThread::TakeWork()
{
    for (;;) {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_queue.empty()) {
                if (m_stopping || !m_keep()) {
                    m_running = false;
                    m_dispatcher = nullptr; // nothing wakes it any more
                    return false;
                }
                return true;
            }
            work.swap(m_queue);
        }
        for (auto &w : work)
            w();
    }
}

} // namespace wstransport
