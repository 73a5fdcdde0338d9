#pragma once
// The upgrade-server plug-in: a manager plug-in whose manager keeps a
// WebSocket session with the local device-upgrade server. The host drives
// it on its GUI thread: Set..., Init, GetDeviceManager, GetDBOperation,
// Start; later Stop, Uninit.
#include <string>

#include <QObject>

#include "PluginInterface.h"

namespace FwAgentPlugin {

class CUpgradeServerManager;
class CGlobalTimer;
class CObserverDataHub;

// Named without its namespace, so that qt_metacast also answers the plain
// interface name.
using IClientManagerPluginAPI = talvix::IClientManagerPluginAPI;

class CFwAgentPlugin : public QObject, public IClientManagerPluginAPI
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.talvix.IClientManagerPluginAPI/1.1.3")
    Q_INTERFACES(talvix::IClientManagerPluginAPI)

public:
    CFwAgentPlugin();
    ~CFwAgentPlugin() override;

    std::string GetPluginName() override { return "FwAgentPlugin"; }
    void SetSystemManager(talvix::ISystemManager *manager) override;
    void SetLocalDataManager(talvix::ILocalDataManager *manager) override;
    void SetGroupManager(talvix::IGroupManager *) override {}
    // Starts the worker loop and the registry (with the local session) and
    // makes the manager; always true.
    bool Init() override;
    // Deletes the manager, ends the waits, stops the worker loop and the
    // registry, and forgets the host.
    void Uninit() override;
    talvix::IBaseAbstractDeviceManager *GetDeviceManager() override;
    talvix::IAbstractDBOperation *GetDBOperation() override { return nullptr; }
    // The reconnection timer (its first pass at once) and the settings hub.
    void Start() override;
    void Stop() override;
    void *GetAuxiliaryObject() override { return nullptr; }

private:
    talvix::ISystemManager *m_pSystemManager = nullptr;
    talvix::ILocalDataManager *m_pLocalDataManager = nullptr;
    CUpgradeServerManager *m_pManager = nullptr;
    CGlobalTimer *m_pTimer = nullptr;
    CObserverDataHub *m_pHub = nullptr;
};

} // namespace FwAgentPlugin
