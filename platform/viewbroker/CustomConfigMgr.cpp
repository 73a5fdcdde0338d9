/*
 * Holds an installation's settings in memory: keyed values in a map that one mutex guards, and two
 * process-wide debugging switches that are lone atomics and need no lock.
 */
#include "viewbroker/CustomConfigMgr.h"

#include <atomic>

namespace ViewBroker {

namespace {
// The program runs the local upgrade server the upgrade-server plug-in
// reports to.
std::atomic<bool> g_bEnableUpgradeServer{true};
std::atomic<bool> g_bDisableSystemStatusMonitor{false};
} // namespace

QVariant CCustomConfigMgr::GetCustomValue(int nKey) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_values.find(nKey);
    // The result is copied before the lock is released, so a later set or clear cannot touch what
    // the caller holds.
    return it == m_values.end() ? QVariant() : it->second;
}

void CCustomConfigMgr::SetCustomValue(int nKey, const QVariant &value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Null is never stored, so a null answer from GetCustomValue means the key is absent.
    if (value.isNull())
        m_values.erase(nKey);
    else
        m_values[nKey] = value;
}

void CCustomConfigMgr::ClearCustomValues()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values.clear();
}

bool CDebuggingOptionMgrManager::IsEnableUpgradeServer()
{
    return g_bEnableUpgradeServer.load();
}

bool CDebuggingOptionMgrManager::IsDisableSystemStatusMonitor()
{
    return g_bDisableSystemStatusMonitor.load();
}

void CDebuggingOptionMgrManager::SetEnableUpgradeServer(bool bEnable)
{
    // Each switch changes on its own; reading both gives no joint snapshot.
    g_bEnableUpgradeServer.store(bEnable);
}

void CDebuggingOptionMgrManager::SetDisableSystemStatusMonitor(bool bDisable)
{
    g_bDisableSystemStatusMonitor.store(bDisable);
}

} // namespace ViewBroker
