#include "winshim/Module.h"

#include "winshim/Desktop.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace winshim {
namespace {

struct BuiltinExport {
    const char *name;
    FARPROC function;
};

struct BuiltinModule {
    const char *name;
    const BuiltinExport *exports;
    size_t count;
};

const BuiltinExport kUser32Exports[] = {
    {"OpenDesktopA", reinterpret_cast<FARPROC>(&OpenDesktopA)},
    {"SwitchDesktop", reinterpret_cast<FARPROC>(&SwitchDesktop)},
    {"CloseDesktop", reinterpret_cast<FARPROC>(&CloseDesktop)},
};

const BuiltinModule kBuiltins[] = {
    {"user32.dll", kUser32Exports, sizeof kUser32Exports / sizeof kUser32Exports[0]},
};

// Compares addresses without following the handle, so a dlopen handle can be passed as well.
const BuiltinModule *AsBuiltin(HMODULE module)
{
    for (const BuiltinModule &b : kBuiltins)
        if (module == &b)
            return &b;
    return nullptr;
}

// System modules played by stand-in libraries beside this one.
struct MappedModule {
    const char *name;
    const char *file;
};
const MappedModule kMapped[] = {
    {"d3d9.dll", "libd3d9.so"},
};

std::mutex g_mutex;
std::string g_fileNameOverride;
std::set<std::string> g_hiddenLibraries;
std::set<std::pair<std::string, std::string>> g_hiddenEntries;
// Needed because hidden entries are filed under the system name, such as "d3d9.dll", which a
// dlopen handle does not tell.
std::map<HMODULE, std::string> g_mappedHandles; // handle -> system name

std::string Lower(const std::string &text)
{
    std::string out = text;
    // The unsigned char parameter matters: tolower is undefined for the negative values a plain
    // char may hold.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// This library's folder with its slash, or empty.
std::string OwnFolder()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<const void *>(&OwnFolder), &info) == 0 || !info.dli_fname)
        return std::string();
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    // "/opt/app/libx.so" gives "/opt/app/". Without a slash the result is empty, and LoadLibraryA
    // then refuses a mapped module instead of letting dlopen search for it.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

DWORD CopyOut(const char *path, char *buffer, DWORD size)
{
    const size_t length = std::strlen(path);
    // A path of 10 characters needs a size of at least 11; with 10 nothing is written.
    if (length == 0 || length + 1 > size)
        return 0;
    std::memcpy(buffer, path, length + 1);
    return static_cast<DWORD>(length);
}

} // namespace

HMODULE LoadLibraryA(const char *path)
{
    if (!path || !*path)
        return nullptr;
    // The lower-case copy serves the comparisons only; the final dlopen gets the path as given,
    // since file names are case-sensitive.
    const std::string name = Lower(path);
    const size_t slash = name.rfind('/');
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_hiddenLibraries.count(name) ||
            (slash != std::string::npos && g_hiddenLibraries.count(name.substr(slash + 1))))
            return nullptr;
    }
    // The whole name must match, so a path ending in "/user32.dll" is no built-in and goes on to
    // dlopen.
    for (const BuiltinModule &b : kBuiltins)
        if (name == b.name)
            return const_cast<BuiltinModule *>(&b);
    for (const MappedModule &m : kMapped) {
        if (name != m.name)
            continue;
        const std::string folder = OwnFolder();
        if (folder.empty())
            return nullptr;
        HMODULE handle = dlopen((folder + m.file).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            // Locked only after dlopen has returned: a library's initialisers run inside it and
            // may call back here, and this mutex cannot be taken twice by one thread.
            std::lock_guard<std::mutex> lock(g_mutex);
            g_mappedHandles[handle] = m.name;
        }
        return handle;
    }
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

FARPROC GetProcAddress(HMODULE module, const char *name)
{
    if (!module || !name)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const BuiltinModule *b = AsBuiltin(module);
        auto it = g_mappedHandles.find(module);
        const std::string library = b ? std::string(b->name) : it != g_mappedHandles.end() ? it->second : std::string();
        // A handle without a recorded system name skips this check. Entry names are compared with
        // their case, as dlsym does.
        if (!library.empty() && g_hiddenEntries.count({library, name}))
            return nullptr;
    }
    if (const BuiltinModule *b = AsBuiltin(module)) {
        for (size_t i = 0; i < b->count; ++i)
            if (std::strcmp(b->exports[i].name, name) == 0)
                return b->exports[i].function;
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(dlsym(module, name));
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module)
        return 0;
    // Built-in modules are static data with no load count, so freeing one succeeds and its handle
    // still works.
    if (AsBuiltin(module))
        return 1;
    return dlclose(module) == 0 ? 1 : 0;
}

DWORD GetModuleFileNameFromAddress(const void *address, char *buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Tested before the address, so the override answers even for a null one.
        if (!g_fileNameOverride.empty())
            return CopyOut(g_fileNameOverride.c_str(), buffer, size);
    }
    Dl_info info;
    struct link_map *map = nullptr;
    if (!address || dladdr1(address, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP) == 0 || !map)
        return 0;
    if (map->l_name && map->l_name[0] != '\0')
        return CopyOut(map->l_name, buffer, size);
    // The program itself has no name in its link map.
    char self[PATH_MAX];
    // readlink writes no terminating zero, so one byte is held back for it.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 0;
    self[n] = '\0';
    return CopyOut(self, buffer, size);
}

namespace testing {
void SetModuleFileNameOverride(const std::string &path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fileNameOverride = path;
}

void SetLibraryHidden(const std::string &name, bool hidden)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (hidden)
        g_hiddenLibraries.insert(Lower(name));
    else
        g_hiddenLibraries.erase(Lower(name));
}

void SetEntryPointHidden(const std::string &library, const std::string &entry, bool hidden)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (hidden)
        g_hiddenEntries.insert({Lower(library), entry});
    else
        g_hiddenEntries.erase({Lower(library), entry});
}

void ShowAllLibraries()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // The file name override is separate and stays as it was.
    g_hiddenLibraries.clear();
    g_hiddenEntries.clear();
}
} // namespace testing

} // namespace winshim
