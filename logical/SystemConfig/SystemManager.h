#pragma once
// Owner of the system and toolbar settings, reached through
// Zezoz::CSingleton<CSystemManager>. Every user receives the same two
// objects; they live until the manager is destroyed at process exit.
#include "SystemConfig.h"
#include "ToolbarConfig.h"

namespace talvix {

class CSystemManager
{
public:
    // Makes both objects and connects the system manager delegates to them.
    CSystemManager();
    ~CSystemManager();
    CSystemManager(const CSystemManager &) = delete;
    CSystemManager &operator=(const CSystemManager &) = delete;

    CSystemConfig *GetSystemConfig() { return m_pSystemConfig; }
    CToolbarConfig *GetToolbarConfig() { return m_pToolbarConfig; }

    // The system settings, then the toolbar.
    void Load();
    void Unload();

private:
    CSystemConfig *m_pSystemConfig;
    CToolbarConfig *m_pToolbarConfig;
};

} // namespace talvix
