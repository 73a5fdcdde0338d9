/*
 * Keeps the first 64 bytes and turns each one outside 0x20 to 0x7E into a question mark.
 */
#include "PluginLog.h"

namespace FwAgentPlugin {

std::string Printable(const std::string &text)
{
    constexpr size_t kMax = 64;
    std::string out;
    for (size_t i = 0; i < text.size() && i < kMax; ++i) {
        const char c = text[i];
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return out;
}

} // namespace FwAgentPlugin
