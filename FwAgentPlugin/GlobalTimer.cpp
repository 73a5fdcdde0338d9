/*
 * Retries sessions that have no connection, on a repeating timer whose first pass Start makes
 * directly instead of waiting a whole period.
 */
#include "GlobalTimer.h"

#include <vector>

#include <QTimer>

#include "PluginSettings.h"
#include "UpgradeServerRegistry.h"

namespace FwAgentPlugin {

CGlobalTimer::CGlobalTimer(QObject *parent) : QObject(parent), m_pTimer(new QTimer(this))
{
    connect(m_pTimer, &QTimer::timeout, this, &CGlobalTimer::OnDeviceCycleTimer);
}

CGlobalTimer::~CGlobalTimer() = default;

void CGlobalTimer::Start()
{
    // The period is read only here: settings changed later do not reach a timer that is already
    // running.
    m_pTimer->start(GetPluginSettings().reconnectPeriodMs);
    OnDeviceCycleTimer();
}

void CGlobalTimer::OnDeviceCycleTimer()
{
    std::vector<UpgradeServerRef> servers;
    CUpgradeServerRegistry::Instance()->GetAllUpgradeServers(servers);
    // A refused connect leaves only the last error (123: disabled).
    for (const UpgradeServerRef &server : servers)
        if (!server->HasConnection())
            server->Connect();
}

} // namespace FwAgentPlugin
