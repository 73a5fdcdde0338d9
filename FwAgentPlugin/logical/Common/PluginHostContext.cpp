/*
 * Holds the host's interface pointers for the process and answers settings questions through them.
 * Both readers go through Settings(), which deals with a missing manager, and then test the
 * settings object themselves.
 */
#include "PluginHostContext.h"

#include "SettingsInterface.h"
#include "SystemManagerInterface.h"

namespace FwAgentPlugin {

CPluginHostContext *CPluginHostContext::Instance()
{
    // A function-local static: made once, under the compiler's own guard.
    static CPluginHostContext context;
    return &context;
}

void CPluginHostContext::Reset()
{
    m_pSystemManager = nullptr;
    m_pLocalDataManager = nullptr;
}

talvix::ISystemConfig *CPluginHostContext::Settings()
{
    // Loaded once, so the null test and the call use the same pointer even if Reset runs in
    // between.
    talvix::ISystemManager *manager = m_pSystemManager.load();
    return manager != nullptr ? manager->GetSystemConfig() : nullptr;
}

unsigned short CPluginHostContext::GetUpgradeServerPort()
{
    talvix::ISystemConfig *settings = Settings();
    return settings != nullptr ? settings->GetUpgradeServerPort() : 0;
}

bool CPluginHostContext::IsUpgradeServerEnabled()
{
    talvix::ISystemConfig *settings = Settings();
    return settings != nullptr && settings->IsEnableDeviceAutoUpgrade();
}

} // namespace FwAgentPlugin
