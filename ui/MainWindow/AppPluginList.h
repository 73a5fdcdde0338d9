#pragma once
// The loaded application plug-ins, in load order, as every part of the
// shell sees them (the view registry, the main window's pages): the plug-in
// host's list, unless a test has put plug-ins of its own in its place.
#include <vector>

#include "PluginInterface.h"
#include "PluginListInfo.h"

namespace Talvix {

void GetApplicationPlugins(std::vector<talvix::IClientAppPluginAPI *> &plugins);
// With what the plug-in list says about each (same order; a test's plug-ins
// take the parameters it gave, none when it gave none).
void GetApplicationPlugins(std::vector<talvix::IClientAppPluginAPI *> &plugins,
                           std::vector<talvix::PluginAppParam> &params);

// Test aid: these plug-ins from now on; with useHost the host's list again.
void SetApplicationPluginsForTest(const std::vector<talvix::IClientAppPluginAPI *> &plugins, bool bUseHost = false);
void SetApplicationPluginParamsForTest(const std::vector<talvix::PluginAppParam> &params);

// The loaded manager plug-ins, in load order, likewise.
void GetManagerPlugins(std::vector<talvix::IClientManagerPluginAPI *> &plugins);
void SetManagerPluginsForTest(const std::vector<talvix::IClientManagerPluginAPI *> &plugins, bool bUseHost = false);

} // namespace Talvix
