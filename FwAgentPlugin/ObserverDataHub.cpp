/*
 * Carries a change of the host's upgrade-server settings over to the registered sessions. The
 * signal brings no values, so the slot reads the port and the enabled flag from the host context
 * and compares each session with them.
 */
#include "ObserverDataHub.h"

#include <vector>

#include "PluginHostContext.h"
#include "UpgradeServerRegistry.h"
#include "viewbroker/PublicClientController.h"

namespace FwAgentPlugin {

CObserverDataHub::CObserverDataHub(QObject *parent) : QObject(parent)
{
    // Queued when the controller emits on another thread.
    if (ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance())
        connect(controller, &ViewBroker::CPublicClientController::SignalUpgradeServerConfigChanged, this,
                &CObserverDataHub::OnUpgradeServerConfigChanged);
}

void CObserverDataHub::OnUpgradeServerConfigChanged()
{
    const bool enabled = CPluginHostContext::Instance()->IsUpgradeServerEnabled();
    const unsigned short port = CPluginHostContext::Instance()->GetUpgradeServerPort();
    std::vector<UpgradeServerRef> servers;
    CUpgradeServerRegistry::Instance()->GetAllUpgradeServers(servers);
    for (const UpgradeServerRef &server : servers) {
        if (server->GetPort() != port) {
            talvix::EndpointInfo endpoint;
            endpoint.Address = server->GetAddress();
            endpoint.Port = port;
            // Refused (108: the endpoint is another session's): only the last error says so.
            server->UpdateInfo(server->GetName(), endpoint);
            // Switched off after a port change so that the comparison below sees a difference and
            // enables the session again; when the host says disabled, it stays off.
            server->SetEnable(false);
        }
        if (server->IsEnabled() != enabled)
            server->SetEnable(enabled);
    }
}

} // namespace FwAgentPlugin
