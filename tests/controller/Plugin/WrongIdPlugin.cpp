/*
 * Plays a plug-in that only reports its creation, its name and its end to the hub, with its name
 * taken from its script.
 */
#include "WrongIdPlugin.h"

namespace talvix {
namespace plugintest {

namespace {
// Passed to LoadScript as an address within this library, and destroyed with it.
LibraryMarker g_marker;
} // namespace

WrongIdPlugin::WrongIdPlugin() : m_script(LoadScript(&g_marker))
{
    g_marker.name = m_script.name;
    Record(m_script.name + ":Created");
}

WrongIdPlugin::~WrongIdPlugin() { Record(m_script.name + ":Destroyed"); }

std::string WrongIdPlugin::GetPluginName()
{
    Record(m_script.name + ":GetPluginName");
    return m_script.name;
}

} // namespace plugintest
} // namespace talvix
