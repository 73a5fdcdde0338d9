/*
 * Implements the upgrade-server manager interface with fixed answers: there are no servers, and
 * observers are accepted but not kept. Single lookups fail, while listing calls succeed with an
 * empty result. The module name is its only state.
 */
#pragma once
// An upgrade-server manager without sessions, for tests of the host that
// only pass the manager on.
#include <string>
#include <utility>
#include <vector>

#include "DeviceManagerInterface.h"

namespace talvix {
namespace test {

class CEmptyUpgradeServerManager : public IAbstractUpgradeServerManager
{
public:
    explicit CEmptyUpgradeServerManager(std::string name) : m_name(std::move(name)) {}

    int GetManagerType() override { return UPGRADE_SERVER_MANAGER; }
    std::string GetModuleName() override { return m_name; }
    UpgradeServerManagerVersion GetVersion() override { return UpgradeServerManagerVersion{1}; }
    bool GetUpgradeServerInfo(UpgradeServerInfo &info, std::string) override
    {
        // Cleared even though the lookup fails, so the caller never reads values left from an
        // earlier call.
        info = UpgradeServerInfo();
        return false;
    }
    bool GetAllUpgradeServerInfos(std::vector<UpgradeServerInfo> &infos) override
    {
        infos.clear();
        return true;
    }
    IAbstractUpgradeServer *GetUpgradeServer(std::string) override { return nullptr; }
    bool GetAllUpgradeServers(std::vector<IAbstractUpgradeServer *> &servers) override
    {
        servers.clear();
        return true;
    }
    bool ReleaseUpgradeServer(IAbstractUpgradeServer *server) override
    {
        // Takes ownership, so the server must come from new and must not be used afterwards. Null
        // is accepted, as deleting it does nothing.
        delete server;
        return true;
    }
    // Only null is refused. Nothing is stored, so no observer is ever called, and unregistering
    // one that was never registered also returns true.
    bool RegisterObserver(IAbstractUpgradeServerManagerObserver *observer) override { return observer != nullptr; }
    bool UnregisterObserver(IAbstractUpgradeServerManagerObserver *observer) override { return observer != nullptr; }
    bool UnregisterObserverSync(IAbstractUpgradeServerManagerObserver *observer) override
    {
        return observer != nullptr;
    }

private:
    std::string m_name;
};

} // namespace test
} // namespace talvix
