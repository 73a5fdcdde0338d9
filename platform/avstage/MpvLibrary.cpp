#include "avstage/MpvLibrary.h"

#include <dlfcn.h>

#include <string>

#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace Avstage {

namespace {

// Sets function to the library's entry point of that name; false (with the
// name added to missing) when it has none.
template <typename Function>
bool Resolve(void *library, const char *name, Function &function, std::string &missing)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function)
        missing += missing.empty() ? name : std::string(", ") + name;
    return function != nullptr;
}

const MpvLibrary *Load()
{
    // Its own symbols stay its own (RTLD_LOCAL): only this table reaches them.
    void *library = dlopen(TALVIX_MPV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    std::string why;
    if (library) {
        static MpvLibrary mpv;
        std::string missing;
        bool ok = true;
#define AVSTAGE_MPV_RESOLVE(name) ok = Resolve(library, "mpv_" #name, mpv.name, missing) && ok;
        AVSTAGE_MPV_ENTRY_POINTS(AVSTAGE_MPV_RESOLVE)
#undef AVSTAGE_MPV_RESOLVE
        if (ok)
            return &mpv;
        why = "it lacks " + missing;
        // Kept loaded: unloading a media library with threads of its own is
        // not safe, and no later call loads it again.
    } else {
        const char *error = dlerror();
        why = error ? error : "unknown error";
    }
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Error(
        "Avstage", Zezoz::FormatLogText("The media library %s could not be loaded: %s.", TALVIX_MPV_LIBRARY, why.c_str()),
        ZEZOZ_LOCATION("platform/avstage/MpvLibrary", "const Avstage::MpvLibrary *Avstage::Mpv()"));
    return nullptr;
}

} // namespace

const MpvLibrary *Mpv()
{
    static const MpvLibrary *const mpv = Load();
    return mpv;
}

} // namespace Avstage
