#pragma once
// Customisations of an installation (limits, client name, loading picture),
// by key. Reached through Zezoz::CSingleton<CCustomConfigMgr>. Nothing is
// customised unless set.
#include <map>
#include <mutex>

#include <QVariant>

namespace ViewBroker {

class CCustomConfigMgr
{
public:
    // Null when the key is not customised.
    QVariant GetCustomValue(int nKey) const;

    // Set by whoever loads the customisation (and by tests); a null value
    // removes it.
    void SetCustomValue(int nKey, const QVariant &value);
    void ClearCustomValues();

private:
    mutable std::mutex m_mutex;
    std::map<int, QVariant> m_values;
};

// The debugging options: the upgrade server is used, the status monitor
// runs, unless set otherwise.
class CDebuggingOptionMgrManager
{
public:
    static bool IsEnableUpgradeServer();
    static bool IsDisableSystemStatusMonitor();

    // Test aids.
    static void SetEnableUpgradeServer(bool bEnable);
    static void SetDisableSystemStatusMonitor(bool bDisable);
};

} // namespace ViewBroker
