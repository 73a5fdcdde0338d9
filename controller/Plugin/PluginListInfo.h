#pragma once
// The plug-in list "Plugin.xml": which manager and application plug-ins to
// load, in list order.
#include <cstddef>
#include <string>
#include <vector>

namespace talvix {

// What the list says about one application plug-in.
struct PluginAppParam
{
    bool bDrag = false; // the plug-in's pages may be dragged out of the main window
};

class PluginListInfo
{
public:
    // Larger lists are refused as a whole.
    static constexpr size_t kMaxListFileSize = 1024 * 1024;

    PluginListInfo() = default;
    // Reads the list at path; a missing, oversized or malformed list gives
    // three empty lists.
    explicit PluginListInfo(const std::string &path);

    // Replaces the lists with what the text of a plug-in list says.
    void Parse(const char *data, size_t size);

    void GetPluginListInfo(std::vector<std::string> &appFiles,
                           std::vector<PluginAppParam> &appParams,
                           std::vector<std::string> &managerFiles) const;

private:
    std::vector<std::string> m_vecAppFiles;
    std::vector<PluginAppParam> m_vecAppParams;
    std::vector<std::string> m_vecManagerFiles;
};

} // namespace talvix
