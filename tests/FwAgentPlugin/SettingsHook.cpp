// The tests' own build of the plug-in module adds this export: the periods
// and waits of the module a host loads, set before its Start (reached with
// dlsym). The shipped module has no such entry.
#include <QtGlobal>

#include "PluginSettings.h"

extern "C" Q_DECL_EXPORT void FwAgentPlugin_SetSettingsForTest(const FwAgentPlugin::PluginSettings *settings)
{
    if (settings != nullptr)
        FwAgentPlugin::SetPluginSettings(*settings);
}
