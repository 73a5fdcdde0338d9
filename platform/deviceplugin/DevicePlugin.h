#pragma once
// The device plug-in: a manager plug-in whose device manager keeps the
// client's devices and reaches them through the device SDK. Its database
// "Device" travels with the configuration export and import, with the key
// of the passwords in it.
#include <QObject>
#include <QPointer>

#include "DeviceDBOperation.h"
#include "DeviceManagementWidget.h"
#include "DeviceManager.h"
#include "PluginInterface.h"

namespace DevicePlugin {

class CDevicePlugin : public QObject, public talvix::IClientManagerPluginAPI, public talvix::IDeviceManagementObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.talvix.IClientManagerPluginAPI/1.1.3")
    Q_INTERFACES(talvix::IClientManagerPluginAPI)

public:
    static constexpr const char *kPluginName = "DevicePlugin";
    // How often the devices are checked: log-in of those that are offline,
    // channels added, removed, enabled or renamed on a device.
    static constexpr int kCheckIntervalMs = 10000;

    CDevicePlugin();
    ~CDevicePlugin() override;

    std::string GetPluginName() override { return kPluginName; }
    void SetSystemManager(talvix::ISystemManager *manager) override { m_pSystemManager = manager; }
    void SetLocalDataManager(talvix::ILocalDataManager *manager) override { m_pLocalDataManager = manager; }
    void SetGroupManager(talvix::IGroupManager *manager) override { m_pGroupManager = manager; }
    // Opens the database and the key of the program folder and reads the devices.
    bool Init() override;
    void Uninit() override;
    talvix::IBaseAbstractDeviceManager *GetDeviceManager() override;
    talvix::IAbstractDBOperation *GetDBOperation() override { return &m_dbOperation; }
    void Start() override;
    void Stop() override;
    // The plug-in itself as its IDeviceManagementObject.
    void *GetAuxiliaryObject() override;
    // The list of the kept devices, made at the first call (GUI thread) and
    // owned by the plug-in.
    QWidget *GetDeviceManagementWidget() override;

private:
    talvix::ISystemManager *m_pSystemManager = nullptr;
    talvix::ILocalDataManager *m_pLocalDataManager = nullptr;
    talvix::IGroupManager *m_pGroupManager = nullptr;
    CDeviceManager m_manager;
    CDeviceDBOperation m_dbOperation;
    QPointer<CDeviceManagementWidget> m_pManagementWidget;
};

} // namespace DevicePlugin
