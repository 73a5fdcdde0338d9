/*
 * Gathers notifications into a locked list, so a test can flush the notify loop and then check
 * what arrived, in order.
 */
#pragma once
// Observers that record notifications, for the entity tests.
#include <mutex>
#include <vector>

#include "EntityObserver.h"

namespace talvix {
namespace test {

// Observers are registered by address, so remove one with RemoveObserverSync before it goes out of
// scope.
template <class Interface, class Param>
class Recorder : public Interface
{
public:
    // Answers a copy taken under the lock; the list is never cleared, so counts include earlier
    // steps.
    std::vector<Param> Events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

protected:
    void Record(const Param &param)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(param);
    }

private:
    std::mutex m_mutex;
    std::vector<Param> m_events;
};

// The callback's name differs per interface, so the template leaves the override to its
// subclasses.
class GroupRecorder : public Recorder<IGroupObserver, IGroupObserver::Param>
{
public:
    void UpdateGroupState(const IGroupObserver::Param &p) override { Record(p); }
};

class ManagerRecorder : public Recorder<IGroupManagerObserver, IGroupManagerObserver::Param>
{
public:
    void UpdateGroupManagerState(const IGroupManagerObserver::Param &p) override { Record(p); }
};

class CameraRecorder : public Recorder<ICameraObserver, ICameraObserver::Param>
{
public:
    void UpdateCameraState(const ICameraObserver::Param &p) override { Record(p); }
};

} // namespace test
} // namespace talvix
