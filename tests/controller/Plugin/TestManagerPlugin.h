/*
 * Declares a manager plug-in that Qt can load by its interface id, together with the
 * upgrade-server manager it can offer as its device manager. The plug-in owns its database
 * operation and that manager, and hands both out as raw pointers, so they are valid only while the
 * plug-in lives.
 */
#pragma once
// A scriptable manager plug-in (see TestPluginScript.h).
#include <memory>

#include <QObject>

#include "DeviceManagerInterface.h"
#include "EmptyUpgradeServerManager.h"
#include "PluginInterface.h"
#include "TestPluginScript.h"

namespace talvix {
namespace plugintest {

// Adds no behaviour to the empty manager; it only gives it the plug-in's name, which GetModuleName
// then returns.
class TestUpgradeServerManager : public test::CEmptyUpgradeServerManager
{
public:
    explicit TestUpgradeServerManager(const std::string &name) : CEmptyUpgradeServerManager(name) {}
};

class TestManagerPlugin : public QObject, public IClientManagerPluginAPI
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.talvix.IClientManagerPluginAPI/1.1.3")
    Q_INTERFACES(talvix::IClientManagerPluginAPI)

public:
    TestManagerPlugin();
    ~TestManagerPlugin() override;

    std::string GetPluginName() override;
    void SetSystemManager(ISystemManager *manager) override;
    void SetLocalDataManager(ILocalDataManager *manager) override;
    void SetGroupManager(IGroupManager *manager) override;
    bool Init() override;
    void Uninit() override;
    IBaseAbstractDeviceManager *GetDeviceManager() override;
    IAbstractDBOperation *GetDBOperation() override;
    void Start() override;
    void Stop() override;
    void *GetAuxiliaryObject() override;

private:
    // Records the call; the pointer given is stored under the call's name.
    void Note(const char *operation);
    void Note(const char *operation, void *pointer);

    // Filled first in the constructor, since the two objects below are built from its name and
    // dbNames.
    TestPluginScript m_script;
    // Null when the script lists no dbNames; GetDBOperation then returns null.
    std::unique_ptr<TestDBOperation> m_dbOperation;
    std::unique_ptr<TestUpgradeServerManager> m_upgradeServerManager;
};

} // namespace plugintest
} // namespace talvix
