#pragma once
// Loading a skin plug-in by key.
#include <QString>

class ISkinPlugin;

namespace Talvix {

// The first plug-in of strFolder, in directory order, whose keys hold
// strKey (case-sensitive); it stays loaded for the life of the process.
// Plug-ins loaded here that do not serve the key are unloaded again; files
// that do not load are passed over. Null for a null key or when no plug-in
// serves it.
ISkinPlugin *LoadSkinPlugin(const QString &strKey, const QString &strFolder);

} // namespace Talvix
