#pragma once
// A manager plug-in of that name whose auxiliary object gives a widget of
// the plug-in's own, as the management page asks the device plug-in.
#include <string>

#include <QPointer>
#include <QWidget>

#include "PluginInterface.h"

namespace Talvix {
namespace test {

class FakeManagerPlugin : public talvix::IClientManagerPluginAPI, public talvix::IDeviceManagementObject
{
public:
    explicit FakeManagerPlugin(const char *name) : m_name(name) {}
    ~FakeManagerPlugin() override { delete m_widget.data(); }
    std::string GetPluginName() override { return m_name; }
    void SetSystemManager(talvix::ISystemManager *) override {}
    void SetLocalDataManager(talvix::ILocalDataManager *) override {}
    void SetGroupManager(talvix::IGroupManager *) override {}
    bool Init() override { return true; }
    void Uninit() override {}
    talvix::IBaseAbstractDeviceManager *GetDeviceManager() override { return nullptr; }
    talvix::IAbstractDBOperation *GetDBOperation() override { return nullptr; }
    void Start() override {}
    void Stop() override {}
    void *GetAuxiliaryObject() override { return static_cast<talvix::IDeviceManagementObject *>(this); }
    QWidget *GetDeviceManagementWidget() override
    {
        if (m_widget.isNull())
            m_widget = new QWidget;
        return m_widget;
    }
    QPointer<QWidget> m_widget;

private:
    std::string m_name;
};

} // namespace test
} // namespace Talvix
