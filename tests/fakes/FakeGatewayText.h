#pragma once
// Reply text helpers of the fake gateway: one element a line, ended by CR LF.
#include <string>

namespace fakes {

inline std::string Escape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

inline std::string El(const std::string &name, const std::string &value)
{
    return "<" + name + ">" + Escape(value) + "</" + name + ">\r\n";
}

inline std::string El(const std::string &name, int value)
{
    return El(name, std::to_string(value));
}

} // namespace fakes
