/*
 * Keeps the session table and runs its life cycle: Start fills it with the local session,
 * CreateUpgradeServer adds to it and Stop empties it. Lookups hand out counted references, so a
 * caller may go on using a session after the lock is gone or the table was emptied. A new session
 * is announced only after it is in the table.
 */
#include "UpgradeServerRegistry.h"

#include <mutex>
#include <new>

#include "BoundTask.h"
#include "PluginHostContext.h"
#include "UpgradeServerTasks.h"
#include "zezoz/Error.h"
#include "zezoz/GuidUtil.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace FwAgentPlugin {

namespace {
typedef talvix::IAbstractUpgradeServerManagerObserver ManagerObserver;
} // namespace

CUpgradeServerRegistry *CUpgradeServerRegistry::Instance()
{
    static CUpgradeServerRegistry registry;
    return &registry;
}

CUpgradeServerRegistry::~CUpgradeServerRegistry()
{
    // Comes before Stop, so that references obtained through GetRef are cut before the table is
    // taken down.
    Invalidate();
    Stop();
}

void CUpgradeServerRegistry::Start()
{
    if (m_started.load())
        return;
    // Runs before every later task of the worker loop.
    PostToWorker(new (std::nothrow) CInitDHParamsTask);
    talvix::EndpointInfo endpoint;
    endpoint.Address = kLocalAddress;
    endpoint.Port = CPluginHostContext::Instance()->GetUpgradeServerPort();
    // The table keeps its own reference.
    CreateUpgradeServer(kLocalAddress, endpoint);
    m_started = true;
}

void CUpgradeServerRegistry::Stop()
{
    if (!m_started.load())
        return;
    std::map<std::string, UpgradeServerRef> removed;
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        // Swapping leaves the table empty at once and moves the releases out of the lock;
        // otherwise readers would wait for session destructors.
        removed.swap(m_sessions);
    }
    // Released with no lock held: a session whose last holder this was goes now.
    removed.clear();
    m_started = false;
}

UpgradeServerRef CUpgradeServerRegistry::CreateUpgradeServer(const std::string &name,
                                                             const talvix::EndpointInfo &endpoint)
{
    {
        // The block ends this lock before IsEndpointUsed takes it again, since one thread must not
        // lock a shared_mutex twice.
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        // With a limit of 2, sizes 0 and 1 pass and size 2 is refused.
        if (m_sessions.size() >= kMaxSessions) {
            Zezoz::Error::SetLastError(0, kErrorTooManySessions);
            return nullptr;
        }
    }
    // The new session has no id yet, so no entry is to be left out of the comparison.
    if (IsEndpointUsed(endpoint, std::string())) {
        Zezoz::Error::SetLastError(0, kErrorEndpointUsed);
        return nullptr;
    }
    const std::string id = Zezoz::GuidUtil::CreateGuid();
    UpgradeServerRef server(new CUpgradeServer(id, name, endpoint, CPluginHostContext::Instance()->IsUpgradeServerEnabled()));
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        m_sessions[id] = server;
    }
    // Built and posted after the insertion, with the lock released, so an observer can look up
    // ServerId from its callback.
    ManagerObserver::Param param;
    param.Code = ManagerObserver::ServerAdded;
    param.ServerId = id;
    PostBoundNotification(GetRef(), this, &CUpgradeServerRegistry::NotifyManagerObservers, param);
    return server;
}

UpgradeServerRef CUpgradeServerRegistry::FindUpgradeServer(const std::string &id)
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : it->second;
}

bool CUpgradeServerRegistry::GetAllUpgradeServers(std::vector<UpgradeServerRef> &servers)
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    // Appends to what the vector holds, hence the sum; callers wanting only the sessions pass an
    // empty one.
    servers.reserve(servers.size() + m_sessions.size());
    for (const auto &entry : m_sessions)
        servers.push_back(entry.second);
    return true;
}

bool CUpgradeServerRegistry::IsEndpointUsed(const talvix::EndpointInfo &endpoint, const std::string &id)
{
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    for (const auto &entry : m_sessions) {
        if (entry.first == id)
            continue;
        // Both parts must match: the same address with ports 8000 and 8001 makes two endpoints.
        // The getters run under the table's lock, so they must not ask for it exclusively.
        if (entry.second->GetAddress() == endpoint.Address && entry.second->GetPort() == endpoint.Port)
            return true;
    }
    return false;
}

void CUpgradeServerRegistry::NotifyManagerObservers(const talvix::IAbstractUpgradeServerManagerObserver::Param &param)
{
    m_observers.Notify(&talvix::IAbstractUpgradeServerManagerObserver::UpdateUpgradeServerManagerState, param);
}

} // namespace FwAgentPlugin
