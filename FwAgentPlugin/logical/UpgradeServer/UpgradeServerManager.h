/*
 * Declares the entry point through which the program reads session infos, obtains handles and
 * watches for new sessions. Infos are plain results, while handles are heap objects that must come
 * back through ReleaseUpgradeServer.
 */
#pragma once
// The manager the plug-in hands to the program: a facade over the registry
// with no state of its own.
#include "DeviceManagerInterface.h"

namespace FwAgentPlugin {

class CUpgradeServerManager : public talvix::IAbstractUpgradeServerManager
{
public:
    CUpgradeServerManager() = default;
    ~CUpgradeServerManager() override = default;

    int GetManagerType() override { return UPGRADE_SERVER_MANAGER; }
    std::string GetModuleName() override { return "FwAgentPlugin"; }
    talvix::UpgradeServerManagerVersion GetVersion() override { return talvix::UpgradeServerManagerVersion{1}; }
    bool GetUpgradeServerInfo(talvix::UpgradeServerInfo &info, std::string id) override;
    bool GetAllUpgradeServerInfos(std::vector<talvix::UpgradeServerInfo> &infos) override;
    // Each call makes a new handle: asking twice for one id gives two pointers, and both have to
    // be released.
    talvix::IAbstractUpgradeServer *GetUpgradeServer(std::string id) override;
    // The vector is emptied without deleting what it held, so release its old handles before
    // passing it in again.
    bool GetAllUpgradeServers(std::vector<talvix::IAbstractUpgradeServer *> &servers) override;
    bool ReleaseUpgradeServer(talvix::IAbstractUpgradeServer *server) override;
    bool RegisterObserver(talvix::IAbstractUpgradeServerManagerObserver *observer) override;
    bool UnregisterObserver(talvix::IAbstractUpgradeServerManagerObserver *observer) override;
    bool UnregisterObserverSync(talvix::IAbstractUpgradeServerManagerObserver *observer) override;
};

} // namespace FwAgentPlugin
