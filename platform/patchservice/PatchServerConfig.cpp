/*
 * Reads the server's port out of a small XML document. ReadServerConfig loads the file into memory
 * under the size cap and hands the bytes to ParseServerConfig, which looks for the port element
 * below the root, trims blanks and checks the digits by hand. The port argument is written only on
 * success, so the caller's value survives every failure.
 */
#include "PatchServerConfig.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "ParseXMLUtil.h"
#include "PatchService.h"
#include "XmlInput.h"

namespace patchservice {

namespace {
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

int ParseServerConfig(const char *data, size_t size, unsigned short &port)
{
    fwagent::XmlParseError error;
    fwagent::XmlDocPtr doc = fwagent::ParseXmlText(data, size, kMaxConfigSize, error);
    if (!doc)
        return PS_ERR_CONFIG_FILE;
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (root == nullptr)
        return PS_ERR_CONFIG_FILE;
    xmlNodePtr child = root->children;
    if (!fwagent::FindElement(child, "WebSocketPort"))
        return PS_ERR_CONFIG_PORT;
    const std::string text = fwagent::GetNodeText(child);
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    // Five digits are enough for 65535 and keep value from overflowing: 99999 is the most it can
    // reach, and the range check below turns that down. Leading zeros count as digits, so 008080
    // is refused.
    if (begin == end || end - begin > 5)
        return PS_ERR_CONFIG_PORT;
    unsigned long value = 0;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return PS_ERR_CONFIG_PORT;
        value = value * 10 + static_cast<unsigned long>(text[i] - '0');
    }
    if (value < 1 || value > 65535)
        return PS_ERR_CONFIG_PORT;
    port = static_cast<unsigned short>(value);
    return PS_OK;
}

int ReadServerConfig(const std::string &path, unsigned short &port)
{
    std::ifstream in(path, std::ios::binary);
    struct stat st;
    if (!in || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<unsigned long long>(st.st_size) > kMaxConfigSize)
        return PS_ERR_CONFIG_FILE;
    // One byte above the cap, so a file that grew after the stat call still shows up as too large.
    std::vector<char> text(kMaxConfigSize + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const size_t size = static_cast<size_t>(in.gcount());
    if (in.bad() || size > kMaxConfigSize)
        return PS_ERR_CONFIG_FILE;
    return ParseServerConfig(text.data(), size, port);
}

} // namespace patchservice
