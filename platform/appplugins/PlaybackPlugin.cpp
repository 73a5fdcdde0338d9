/*
 * Gives the base class its names and no screen menu text.
 */
#include "PlaybackPlugin.h"

namespace AppPlugins {

CPlaybackPlugin::CPlaybackPlugin() : CStandInAppPlugin(kPluginName, QStringLiteral("Playback"), QString()) {}

} // namespace AppPlugins
