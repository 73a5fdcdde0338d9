#pragma once
// A plug-in built against an older interface id: the host must not take it
// for either plug-in interface.
#include <QObject>
#include <QtPlugin>

#include "TestPluginScript.h"

namespace talvix {
namespace plugintest {

class IOldClientPluginAPI
{
public:
    virtual ~IOldClientPluginAPI() = default;
    virtual std::string GetPluginName() = 0;
};

} // namespace plugintest
} // namespace talvix

Q_DECLARE_INTERFACE(talvix::plugintest::IOldClientPluginAPI,
                    "com.talvix.IClientManagerPluginAPI/1.1.2")

namespace talvix {
namespace plugintest {

class WrongIdPlugin : public QObject, public IOldClientPluginAPI
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.talvix.IClientManagerPluginAPI/1.1.2")
    Q_INTERFACES(talvix::plugintest::IOldClientPluginAPI)

public:
    WrongIdPlugin();
    ~WrongIdPlugin() override;
    std::string GetPluginName() override;

private:
    TestPluginScript m_script;
};

} // namespace plugintest
} // namespace talvix
