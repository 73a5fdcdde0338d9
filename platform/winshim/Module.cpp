#include "winshim/Module.h"

#include "winshim/Desktop.h"

#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>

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

const BuiltinModule *AsBuiltin(HMODULE module)
{
    for (const BuiltinModule &b : kBuiltins)
        if (module == &b)
            return &b;
    return nullptr;
}

std::mutex g_mutex;
std::string g_fileNameOverride;

DWORD CopyOut(const char *path, char *buffer, DWORD size)
{
    const size_t length = std::strlen(path);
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
    for (const BuiltinModule &b : kBuiltins)
        if (strcasecmp(path, b.name) == 0)
            return const_cast<BuiltinModule *>(&b);
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

FARPROC GetProcAddress(HMODULE module, const char *name)
{
    if (!module || !name)
        return nullptr;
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
} // namespace testing

} // namespace winshim
