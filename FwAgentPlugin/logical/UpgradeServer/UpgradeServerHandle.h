/*
 * Gives the program a talvix::IAbstractUpgradeServer that forwards to one session. The getters and
 * observer calls run directly on the session, on the caller's thread. The three Post calls only
 * queue work with a copy of the list, so a true result means queued, not done. Several handles may
 * share one session, and deleting one drops just its own reference.
 */
#pragma once
// A session as the program holds it: every operation goes to the session,
// which the handle keeps alive (also after the registry let it go).
#include "UpgradeServer.h"
#include "UpgradeServerInterface.h"

namespace FwAgentPlugin {

class CUpgradeServerHandle : public talvix::IAbstractUpgradeServer
{
public:
    // The session must not be null, because the methods dereference it without a check; the
    // manager makes handles only from sessions found in the registry.
    explicit CUpgradeServerHandle(const UpgradeServerRef &server) : m_server(server) {}
    ~CUpgradeServerHandle() override = default;

    std::string GetId() override { return m_server->GetId(); }
    std::string GetName() override { return m_server->GetName(); }
    std::string GetAddress() override { return m_server->GetAddress(); }
    unsigned short GetPort() override { return m_server->GetPort(); }
    bool IsConnected() override { return m_server->IsConnected(); }
    bool IsExchangeAllowed() override { return m_server->IsExchangeAllowed(); }
    Zezoz::ErrorCode GetLastConnectError() override { return m_server->GetLastConnectError(); }
    talvix::UpgradeServerInfo GetInfo() override { return m_server->GetInfo(); }
    bool PostAddDevices(std::vector<talvix::UpgradeDeviceInfo> &devices) override;
    bool PostDelDevices(std::vector<std::string> &guids) override;
    bool PostSetDeviceUpdate(std::vector<talvix::UpgradeRequestInfo> &requests) override;
    // The observer is registered with the session, not with this handle, so deleting the handle
    // does not unregister it.
    bool RegisterObserver(talvix::IAbstractUpgradeServerObserver *observer) override
    {
        return m_server->RegisterObserver(observer);
    }
    bool UnregisterObserver(talvix::IAbstractUpgradeServerObserver *observer) override
    {
        return m_server->UnregisterObserver(observer);
    }
    bool UnregisterObserverSync(talvix::IAbstractUpgradeServerObserver *observer) override
    {
        return m_server->UnregisterObserverSync(observer);
    }
    std::string GetModuleName() override { return "FwAgentPlugin"; }

private:
    UpgradeServerRef m_server;
};

} // namespace FwAgentPlugin
