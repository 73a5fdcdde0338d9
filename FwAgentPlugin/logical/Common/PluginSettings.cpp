/*
 * Guards one process-wide settings value; readers get a whole copy, never a mix of old and new
 * fields.
 */
#include "PluginSettings.h"

#include <mutex>

namespace FwAgentPlugin {

namespace {
std::mutex g_mutex;
PluginSettings g_settings;
} // namespace

PluginSettings GetPluginSettings()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_settings;
}

void SetPluginSettings(const PluginSettings &settings)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_settings = settings;
}

} // namespace FwAgentPlugin
