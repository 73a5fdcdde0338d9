#pragma once
// The observers of one device object. They are notified from the plug-in's
// reporting thread only, one notification at a time, never while the plug-in
// holds a lock of its own. The list is guarded by the notification mutex,
// which a notification holds while it runs: a change from another thread
// therefore waits for a notification under way, and a change made by an
// observer from inside the notification (the reporting thread already holds
// the mutex) takes effect at once without waiting.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace DevicePlugin {

template <class Observer>
class CObserverSet
{
public:
    // Refuses null and an observer already in the set. Inside a
    // notification the observer is first called by the next one.
    bool Add(Observer *observer)
    {
        if (!observer)
            return false;
        if (InNotification())
            return AddLocked(observer);
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        return AddLocked(observer);
    }

    // Inside a notification: leaves at once and is not called again by it.
    // Elsewhere: waits for a notification under way, so the observer is
    // never called once this returns.
    bool Remove(Observer *observer)
    {
        if (!observer)
            return false;
        if (InNotification())
            return RemoveLocked(observer);
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        return RemoveLocked(observer);
    }

    // Waits for a notification under way; refused inside one, where the
    // wait could never end.
    bool RemoveSync(Observer *observer)
    {
        if (!observer || InNotification())
            return false;
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        return RemoveLocked(observer);
    }

    // Calls call(observer) for each observer that is in the set when its
    // turn comes.
    template <class Call>
    void Notify(Call call)
    {
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        m_notifier.store(std::this_thread::get_id());
        const std::vector<Observer *> snapshot = m_observers;
        for (Observer *observer : snapshot) {
            if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
                continue;
            call(observer);
        }
        m_notifier.store(std::thread::id());
    }

    size_t Count()
    {
        if (InNotification())
            return m_observers.size();
        std::lock_guard<std::mutex> lock(m_notifyMutex);
        return m_observers.size();
    }

private:
    bool InNotification() const { return m_notifier.load() == std::this_thread::get_id(); }

    bool AddLocked(Observer *observer)
    {
        if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
            return false;
        m_observers.push_back(observer);
        return true;
    }

    bool RemoveLocked(Observer *observer)
    {
        auto it = std::find(m_observers.begin(), m_observers.end(), observer);
        if (it == m_observers.end())
            return false;
        m_observers.erase(it);
        return true;
    }

    std::mutex m_notifyMutex;                             // held by a notification
    std::atomic<std::thread::id> m_notifier{std::thread::id()}; // set while one runs
    std::vector<Observer *> m_observers;                  // guarded by m_notifyMutex
};

} // namespace DevicePlugin
