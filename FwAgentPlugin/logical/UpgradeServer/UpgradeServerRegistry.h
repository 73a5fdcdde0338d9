#pragma once
// The plug-in's one table of sessions (at most two): it creates them, finds
// them, lists them in id order, keeps two from sharing an endpoint and tells
// its observers about new ones. It also starts the key material and the
// local session. Readers share the table's lock, writers have it alone; no
// lock is held while sessions are released or notifications run.
#include <atomic>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

#include "PluginObserverList.h"
#include "UpgradeServer.h"
#include "UpgradeServerInterface.h"
#include "zezoz/WeakReference.h"

namespace FwAgentPlugin {

class CUpgradeServerRegistry : public Zezoz::CWeakReferenceOwner
{
public:
    static constexpr size_t kMaxSessions = 2;
    static constexpr const char *kLocalAddress = "127.0.0.1";

    // Made on first use; lives as long as the module.
    static CUpgradeServerRegistry *Instance();

    // Posts the key-parameter task and creates the local session on the
    // host's port; nothing when started already.
    void Start();
    // Lets every session go; nothing when not started.
    void Stop();

    // Null with last error {0, 118} (two sessions) or {0, 108} (endpoint used).
    UpgradeServerRef CreateUpgradeServer(const std::string &name, const talvix::EndpointInfo &endpoint);
    UpgradeServerRef FindUpgradeServer(const std::string &id);
    bool GetAllUpgradeServers(std::vector<UpgradeServerRef> &servers);
    // Whether a session other than the one with id uses address and port.
    bool IsEndpointUsed(const talvix::EndpointInfo &endpoint, const std::string &id);

    bool RegisterObserver(talvix::IAbstractUpgradeServerManagerObserver *observer)
    {
        return m_observers.Register(observer);
    }
    bool UnregisterObserver(talvix::IAbstractUpgradeServerManagerObserver *observer)
    {
        return m_observers.Unregister(observer);
    }
    bool UnregisterObserverSync(talvix::IAbstractUpgradeServerManagerObserver *observer)
    {
        return m_observers.UnregisterSync(observer);
    }
    void NotifyManagerObservers(const talvix::IAbstractUpgradeServerManagerObserver::Param &param);
    // The registry lives as long as the module: nothing to hold.
    bool HoldForTask() { return true; }
    void ReleaseAfterTask() {}

private:
    enum { kErrorEndpointUsed = 108, kErrorTooManySessions = 118 };

    CUpgradeServerRegistry() = default;
    ~CUpgradeServerRegistry();

    CObserverList<talvix::IAbstractUpgradeServerManagerObserver> m_observers;
    std::map<std::string, UpgradeServerRef> m_sessions;
    mutable std::shared_mutex m_mutex; // guards m_sessions
    std::atomic<bool> m_started{false};
};

} // namespace FwAgentPlugin
