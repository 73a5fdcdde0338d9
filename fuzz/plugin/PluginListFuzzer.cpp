// "Plugin.xml" is a file in the program folder that anyone who can write
// there controls: any text must read to consistent lists of non-empty names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "PluginListInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    talvix::PluginListInfo info;
    info.Parse(reinterpret_cast<const char *>(data), size);

    std::vector<std::string> apps, managers;
    std::vector<talvix::PluginAppParam> params;
    info.GetPluginListInfo(apps, params, managers);
    if (apps.size() != params.size())
        std::abort();
    for (const std::string &name : apps)
        if (name.empty())
            std::abort();
    for (const std::string &name : managers)
        if (name.empty())
            std::abort();
    return 0;
}
