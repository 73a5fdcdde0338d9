/*
 * Answers the program's questions about sessions by asking the registry, then turning each session
 * into either a copied info or a handle. References are taken out of the table first, so GetInfo
 * and the making of handles run with the table unlocked.
 */
#include "UpgradeServerManager.h"

#include <new>

#include "UpgradeServerHandle.h"
#include "UpgradeServerRegistry.h"

namespace FwAgentPlugin {

namespace {
CUpgradeServerRegistry *Registry()
{
    return CUpgradeServerRegistry::Instance();
}
} // namespace

bool CUpgradeServerManager::GetUpgradeServerInfo(talvix::UpgradeServerInfo &info, std::string id)
{
    // Clears what the caller passed in, so an unknown id leaves a default info and not an old one.
    info = talvix::UpgradeServerInfo();
    const UpgradeServerRef server = Registry()->FindUpgradeServer(id);
    if (!server)
        return false;
    info = server->GetInfo();
    return true;
}

bool CUpgradeServerManager::GetAllUpgradeServerInfos(std::vector<talvix::UpgradeServerInfo> &infos)
{
    infos.clear();
    std::vector<UpgradeServerRef> servers;
    Registry()->GetAllUpgradeServers(servers);
    for (const UpgradeServerRef &server : servers)
        infos.push_back(server->GetInfo());
    return true;
}

talvix::IAbstractUpgradeServer *CUpgradeServerManager::GetUpgradeServer(std::string id)
{
    const UpgradeServerRef server = Registry()->FindUpgradeServer(id);
    // Null stands for an unknown id as well as for failed memory; any other result is the caller's
    // until ReleaseUpgradeServer.
    return server ? new (std::nothrow) CUpgradeServerHandle(server) : nullptr;
}

bool CUpgradeServerManager::GetAllUpgradeServers(std::vector<talvix::IAbstractUpgradeServer *> &servers)
{
    // Handles the vector held are the caller's: they are not deleted here.
    servers.clear();
    std::vector<UpgradeServerRef> sessions;
    Registry()->GetAllUpgradeServers(sessions);
    // A handle that cannot be allocated is left out, so the list may be shorter than the table
    // although the result is true.
    for (const UpgradeServerRef &session : sessions)
        if (auto *handle = new (std::nothrow) CUpgradeServerHandle(session))
            servers.push_back(handle);
    return true;
}

bool CUpgradeServerManager::ReleaseUpgradeServer(talvix::IAbstractUpgradeServer *server)
{
    // Deletes the handle only; the session lives on while the table, a task or another handle
    // holds it. Null is accepted, as delete ignores it.
    delete server;
    return true;
}

bool CUpgradeServerManager::RegisterObserver(talvix::IAbstractUpgradeServerManagerObserver *observer)
{
    return Registry()->RegisterObserver(observer);
}

bool CUpgradeServerManager::UnregisterObserver(talvix::IAbstractUpgradeServerManagerObserver *observer)
{
    return Registry()->UnregisterObserver(observer);
}

bool CUpgradeServerManager::UnregisterObserverSync(talvix::IAbstractUpgradeServerManagerObserver *observer)
{
    return Registry()->UnregisterObserverSync(observer);
}

} // namespace FwAgentPlugin
