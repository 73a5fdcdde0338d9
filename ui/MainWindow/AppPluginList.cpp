#include "AppPluginList.h"

#include <mutex>

#include "PluginManager.h"
#include "zezoz/Singleton.h"

namespace Talvix {

namespace {
struct TestPlugins
{
    std::mutex mutex;
    bool bSet = false;
    std::vector<talvix::IClientAppPluginAPI *> plugins;
};
TestPlugins &Injected()
{
    static TestPlugins injected;
    return injected;
}
} // namespace

void GetApplicationPlugins(std::vector<talvix::IClientAppPluginAPI *> &plugins)
{
    {
        std::lock_guard<std::mutex> lock(Injected().mutex);
        if (Injected().bSet) {
            plugins = Injected().plugins;
            return;
        }
    }
    std::vector<talvix::PluginAppParam> params;
    Zezoz::CSingleton<talvix::CPluginManager>::Instance()->GetAppPlugins(plugins, params);
}

void SetApplicationPluginsForTest(const std::vector<talvix::IClientAppPluginAPI *> &plugins, bool bUseHost)
{
    std::lock_guard<std::mutex> lock(Injected().mutex);
    Injected().bSet = !bUseHost;
    Injected().plugins = plugins;
}

} // namespace Talvix
