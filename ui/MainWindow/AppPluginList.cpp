/*
 * Answers requests for the loaded plug-ins either from the plug-in host or from a list a test has
 * put in place. Application and manager plug-ins have separate stores, so replacing one kind
 * leaves the other with the host. Each getter first checks its store under the lock and asks the
 * host only when nothing is set. Plug-in pointers are stored but never deleted here, so a test
 * must keep its plug-ins alive while they are set.
 */
#include "AppPluginList.h"

#include <mutex>

#include "PluginManager.h"
#include "zezoz/Singleton.h"

namespace Talvix {

namespace {
// bSet, not an empty list, marks the replacement, so a test can also simulate having no plug-ins
// at all. The mutex guards the other members.
template <class Plugin>
struct TestPlugins
{
    std::mutex mutex;
    bool bSet = false;
    std::vector<Plugin *> plugins;
    std::vector<talvix::PluginAppParam> params;
};
TestPlugins<talvix::IClientAppPluginAPI> &Injected()
{
    static TestPlugins<talvix::IClientAppPluginAPI> injected;
    return injected;
}
TestPlugins<talvix::IClientManagerPluginAPI> &InjectedManagers()
{
    static TestPlugins<talvix::IClientManagerPluginAPI> injected;
    return injected;
}
// The test's plug-ins when it set some; false for the host's.
template <class Plugin>
bool TakeInjected(TestPlugins<Plugin> &injected, std::vector<Plugin *> &plugins)
{
    std::lock_guard<std::mutex> lock(injected.mutex);
    if (injected.bSet)
        plugins = injected.plugins;
    return injected.bSet;
}
// Clears the parameters too, so a test must set its plug-ins first and their parameters
// afterwards.
template <class Plugin>
void Inject(TestPlugins<Plugin> &injected, const std::vector<Plugin *> &plugins, bool bUseHost)
{
    std::lock_guard<std::mutex> lock(injected.mutex);
    injected.bSet = !bUseHost;
    injected.plugins = plugins;
    injected.params.clear();
}
} // namespace

void GetApplicationPlugins(std::vector<talvix::IClientAppPluginAPI *> &plugins)
{
    if (TakeInjected(Injected(), plugins))
        return;
    std::vector<talvix::PluginAppParam> params;
    Zezoz::CSingleton<talvix::CPluginManager>::Instance()->GetAppPlugins(plugins, params);
}

void GetApplicationPlugins(std::vector<talvix::IClientAppPluginAPI *> &plugins,
                           std::vector<talvix::PluginAppParam> &params)
{
    {
        // The inner block releases the lock before the host is called.
        TestPlugins<talvix::IClientAppPluginAPI> &injected = Injected();
        std::lock_guard<std::mutex> lock(injected.mutex);
        if (injected.bSet) {
            plugins = injected.plugins;
            params = injected.params;
            return;
        }
    }
    Zezoz::CSingleton<talvix::CPluginManager>::Instance()->GetAppPlugins(plugins, params);
}

void SetApplicationPluginParamsForTest(const std::vector<talvix::PluginAppParam> &params)
{
    std::lock_guard<std::mutex> lock(Injected().mutex);
    Injected().params = params;
}

void SetApplicationPluginsForTest(const std::vector<talvix::IClientAppPluginAPI *> &plugins, bool bUseHost)
{
    Inject(Injected(), plugins, bUseHost);
}

void GetManagerPlugins(std::vector<talvix::IClientManagerPluginAPI *> &plugins)
{
    if (TakeInjected(InjectedManagers(), plugins))
        return;
    Zezoz::CSingleton<talvix::CPluginManager>::Instance()->GetManagerPlugins(plugins);
}

void SetManagerPluginsForTest(const std::vector<talvix::IClientManagerPluginAPI *> &plugins, bool bUseHost)
{
    Inject(InjectedManagers(), plugins, bUseHost);
}

} // namespace Talvix
