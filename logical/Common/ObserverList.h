#pragma once
// The observer list of every notifying object. Walks run on the notify loop
// with the walk mutex held; a removal asked while the list is busy is queued
// and honoured by the walk, so an observer may remove itself (or another)
// from inside its own update.
#include <atomic>
#include <list>

#include <boost/thread/mutex.hpp>

#include "vyr/vyr.h"

namespace talvix {

template <class Observer>
class CObserverList
{
public:
    CObserverList() = default;
    CObserverList(const CObserverList &) = delete;
    CObserverList &operator=(const CObserverList &) = delete;

    // Waits for a running walk. No check for duplicates.
    bool AddObserver(Observer *observer)
    {
        if (observer == nullptr)
            return false;
        boost::mutex::scoped_lock walk(m_walkMutex);
        m_observers.push_back(observer);
        return true;
    }

    // Never waits: with the list busy the removal is queued for the walk.
    bool RemoveObserver(Observer *observer)
    {
        if (observer == nullptr)
            return false;
        if (m_walkMutex.try_lock()) {
            EraseFirst(observer);
            m_walkMutex.unlock();
        } else {
            boost::mutex::scoped_lock pending(m_pendingMutex);
            m_pending.push_back(observer);
            m_pendingCount.store(m_pending.size(), std::memory_order_release);
        }
        return true;
    }

    // Returns once no walk holds the list; the observer is then never called
    // again. Must not be called from inside a walk of this list.
    bool RemoveObserverSync(Observer *observer)
    {
        m_pendingMutex.lock();
        while (!m_walkMutex.try_lock()) {
            m_pendingMutex.unlock();
            VYR_Sleep(kSyncRetryMs);
            m_pendingMutex.lock();
        }
        EraseFirst(observer);
        m_walkMutex.unlock();
        m_pendingMutex.unlock();
        return true;
    }

    // The walk: calls `update` on each observer with the record.
    template <class Param>
    void Notify(void (Observer::*update)(const Param &), const Param &param)
    {
        boost::mutex::scoped_lock walk(m_walkMutex);
        for (auto it = m_observers.begin(); it != m_observers.end();) {
            if (m_pendingCount.load(std::memory_order_acquire) != 0) {
                boost::mutex::scoped_lock pending(m_pendingMutex);
                auto queued = Find(m_pending, *it);
                if (queued != m_pending.end()) {
                    m_pending.erase(queued);
                    m_pendingCount.store(m_pending.size(), std::memory_order_release);
                    it = m_observers.erase(it);
                    continue;
                }
            }
            ((*it)->*update)(param);
            ++it;
        }
        boost::mutex::scoped_lock pending(m_pendingMutex);
        for (Observer *queued : m_pending)
            EraseFirst(queued);
        m_pending.clear();
        m_pendingCount.store(0, std::memory_order_release);
    }

    // For tests and diagnostics: the registered entries, under the walk mutex.
    size_t Count()
    {
        boost::mutex::scoped_lock walk(m_walkMutex);
        return m_observers.size();
    }

private:
    static constexpr unsigned kSyncRetryMs = 10;

    static typename std::list<Observer *>::iterator Find(std::list<Observer *> &list, Observer *o)
    {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (*it == o)
                return it;
        return list.end();
    }
    void EraseFirst(Observer *observer)
    {
        auto it = Find(m_observers, observer);
        if (it != m_observers.end())
            m_observers.erase(it);
    }

    std::list<Observer *> m_observers;
    boost::mutex m_walkMutex;
    std::list<Observer *> m_pending;
    std::atomic<size_t> m_pendingCount{0};
    boost::mutex m_pendingMutex;
};

} // namespace talvix
