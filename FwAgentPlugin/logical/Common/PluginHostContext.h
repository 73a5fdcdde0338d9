#pragma once
// The host interfaces the plug-in was given, for the whole process. The two
// readers ask the host's settings each time and keep no copy; without a
// system manager or settings object they answer port 0 and "disabled".
#include <atomic>

namespace talvix {
class ISystemManager;
class ISystemConfig;
class ILocalDataManager;
} // namespace talvix

namespace FwAgentPlugin {

class CPluginHostContext
{
public:
    // Made on first use; lives as long as the module.
    static CPluginHostContext *Instance();

    void SetSystemManager(talvix::ISystemManager *manager) { m_pSystemManager = manager; }
    void SetLocalDataManager(talvix::ILocalDataManager *manager) { m_pLocalDataManager = manager; }
    // Both pointers back to null.
    void Reset();

    unsigned short GetUpgradeServerPort();
    bool IsUpgradeServerEnabled();

private:
    CPluginHostContext() = default;
    // The host's settings object now; null without one.
    talvix::ISystemConfig *Settings();

    std::atomic<talvix::ISystemManager *> m_pSystemManager{nullptr};
    std::atomic<talvix::ILocalDataManager *> m_pLocalDataManager{nullptr};
};

} // namespace FwAgentPlugin
