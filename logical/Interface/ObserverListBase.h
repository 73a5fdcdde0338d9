#pragma once
// The observer list under every notifying object of the program and of its
// plug-ins. A walk holds the walk lock while it calls the observers; a
// removal asked while a walk runs is queued and honoured by the walk, so an
// observer may remove itself (or another) from inside its own call. On the
// walking thread itself nothing waits for the walk: an addition is applied
// after it, and a synchronous removal acts as a plain one.
#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>

namespace talvix {

// Where a new observer goes, and so which is called first.
enum class ObserverOrder { OldestFirst, NewestFirst };

template <class Observer, ObserverOrder order> class CObserverListBase
{
public:
    CObserverListBase() = default;
    CObserverListBase(const CObserverListBase &) = delete;
    CObserverListBase &operator=(const CObserverListBase &) = delete;

    // Waits for a walk on another thread. No check for duplicates: an
    // observer added twice is called twice.
    bool AddObserver(Observer *observer)
    {
        if (observer == nullptr)
            return false;
        if (OnWalkingThread()) {
            std::lock_guard<std::mutex> pending(m_pendingMutex);
            m_pendingAdds.push_back(observer);
            return true;
        }
        std::lock_guard<std::mutex> walk(m_walkMutex);
        Insert(observer);
        return true;
    }

    // Never waits: while a walk runs the removal is queued for it. True also
    // for an observer that was not added.
    bool RemoveObserver(Observer *observer)
    {
        if (observer == nullptr)
            return false;
        if (!OnWalkingThread() && m_walkMutex.try_lock()) {
            EraseFirst(observer);
            m_walkMutex.unlock();
            return true;
        }
        std::lock_guard<std::mutex> pending(m_pendingMutex);
        m_pendingRemovals.push_back(observer);
        m_pendingCount.store(m_pendingRemovals.size(), std::memory_order_release);
        return true;
    }

    // Returns once the observer is out of the list and no walk runs, so it
    // is never called again. From inside a walk of this list, on its own
    // thread, it acts as RemoveObserver: the observer gets no later call.
    bool RemoveObserverSync(Observer *observer)
    {
        if (OnWalkingThread())
            return RemoveObserver(observer);
        m_pendingMutex.lock();
        while (!m_walkMutex.try_lock()) {
            m_pendingMutex.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(kSyncRetryMs));
            m_pendingMutex.lock();
        }
        EraseFirst(observer);
        m_walkMutex.unlock();
        m_pendingMutex.unlock();
        return true;
    }

    // The walk: calls update on each observer with the record, skipping
    // those whose removal was asked meanwhile.
    template <class Param> void Notify(void (Observer::*update)(const Param &), const Param &param)
    {
        std::lock_guard<std::mutex> walk(m_walkMutex);
        m_walker.store(std::this_thread::get_id(), std::memory_order_release);
        for (auto it = m_observers.begin(); it != m_observers.end();) {
            if (m_pendingCount.load(std::memory_order_acquire) != 0 && TakePendingRemoval(*it)) {
                it = m_observers.erase(it);
                continue;
            }
            ((*it)->*update)(param);
            ++it;
        }
        std::lock_guard<std::mutex> pending(m_pendingMutex);
        for (Observer *added : m_pendingAdds)
            Insert(added);
        m_pendingAdds.clear();
        for (Observer *removed : m_pendingRemovals)
            EraseFirst(removed);
        m_pendingRemovals.clear();
        m_pendingCount.store(0, std::memory_order_release);
        m_walker.store(std::thread::id(), std::memory_order_release);
    }

    // For tests and diagnostics: the entries, once no walk runs.
    size_t Count()
    {
        std::lock_guard<std::mutex> walk(m_walkMutex);
        return m_observers.size();
    }

private:
    static constexpr int kSyncRetryMs = 10;

    bool OnWalkingThread() const
    {
        return m_walker.load(std::memory_order_acquire) == std::this_thread::get_id();
    }
    void Insert(Observer *observer)
    {
        if (order == ObserverOrder::NewestFirst)
            m_observers.push_front(observer);
        else
            m_observers.push_back(observer);
    }
    bool TakePendingRemoval(Observer *observer)
    {
        std::lock_guard<std::mutex> pending(m_pendingMutex);
        for (auto it = m_pendingRemovals.begin(); it != m_pendingRemovals.end(); ++it)
            if (*it == observer) {
                m_pendingRemovals.erase(it);
                m_pendingCount.store(m_pendingRemovals.size(), std::memory_order_release);
                return true;
            }
        return false;
    }
    void EraseFirst(Observer *observer)
    {
        for (auto it = m_observers.begin(); it != m_observers.end(); ++it)
            if (*it == observer) {
                m_observers.erase(it);
                return;
            }
    }

    std::list<Observer *> m_observers;
    std::mutex m_walkMutex; // held while the list is walked or changed
    std::list<Observer *> m_pendingRemovals;
    std::list<Observer *> m_pendingAdds; // from the walking thread only
    std::atomic<size_t> m_pendingCount{0};
    std::mutex m_pendingMutex;               // guards both pending lists
    std::atomic<std::thread::id> m_walker{}; // the thread of the running walk
};

} // namespace talvix
