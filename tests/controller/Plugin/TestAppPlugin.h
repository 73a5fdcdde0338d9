#pragma once
// A scriptable application plug-in (see TestPluginScript.h).
#include <memory>

#include <QObject>

#include "PluginInterface.h"
#include "TestPluginScript.h"

namespace talvix {
namespace plugintest {

class TestAppPlugin : public QObject, public IClientAppPluginAPI
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.talvix.IClientAppPluginAPI/1.1.3")
    Q_INTERFACES(talvix::IClientAppPluginAPI)

public:
    TestAppPlugin();
    ~TestAppPlugin() override;

    std::string GetPluginName() override;
    void SetGroupManager(IGroupManager *manager) override;
    void SetSystemManager(ISystemManager *manager) override;
    void SetLocalDataManager(ILocalDataManager *manager) override;
    void SetViewManager(IViewManager *manager) override;
    void SetDeviceManager(IAbstractDeviceManager *manager) override;
    void SetUpgradeServerManager(IAbstractUpgradeServerManager *manager) override;
    IAbstractDBOperation *GetDBOperation() override;
    bool Init() override;
    void Uninit() override;
    void Start() override;
    void Stop() override;
    IPluginViewProvider *GetViewProvider() override;

private:
    // Records the call; the pointer given is stored under the call's name
    // (also when null, so a test sees what the plug-in last received).
    void Note(const char *operation);
    void Note(const char *operation, void *pointer);

    TestPluginScript m_script;
    std::unique_ptr<TestDBOperation> m_dbOperation;
};

} // namespace plugintest
} // namespace talvix
