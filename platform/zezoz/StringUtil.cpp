/*
 * Cleans names, replaces text and decodes hex digits. Both StringReplace forms go through one
 * ReplaceAll, which builds its result apart from the input. The buffer form copies back only a
 * result that fits, and the hex reader checks the whole input before it writes a byte.
 */
#include "zezoz/StringUtil.h"

#include <climits>
#include <cstring>

namespace Zezoz {
namespace StringUtil {

namespace {
bool IsInvalidNameChar(unsigned char c)
{
    if (c < 0x20 || c == 0x7F)
        return true;
    // strchr would also match a zero byte, but the test above has already caught it.
    return std::strchr("\\/:*?\"<>|", c) != nullptr;
}

size_t ReplaceAll(std::string &text, const std::string &from, const std::string &to)
{
    // An empty from would match at pos without moving it on, and the loop below would never end.
    if (from.empty())
        return 0;
    size_t count = 0;
    std::string out;
    size_t pos = 0;
    // The search goes on behind the match in the source, so inserted text is not searched again:
    // "a" to "aa" in "aba" gives "aabaa" and a count of 2.
    for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out += to;
        ++count;
    }
    if (count == 0)
        return 0;
    out.append(text, pos, std::string::npos);
    text.swap(out);
    return count;
}
} // namespace

std::string StringEraseInvalidChar(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (!IsInvalidNameChar(static_cast<unsigned char>(c)))
            out += c;
    return out;
}

bool StringReplace(char *buffer, size_t capacity, const char *from, const char *to)
{
    if (buffer == nullptr || capacity == 0 || from == nullptr || to == nullptr)
        return false;
    const void *end = std::memchr(buffer, '\0', capacity);
    if (end == nullptr)
        return false; // not a terminated text within its buffer
    std::string text(buffer, static_cast<size_t>(static_cast<const char *>(end) - buffer));
    ReplaceAll(text, from, to);
    if (text.size() + 1 > capacity)
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

size_t StringReplace(std::string &text, const std::string &from, const std::string &to,
                     size_t limit)
{
    // The cut comes first, so a match that crosses limit is lost: "abcd" with limit 3 and from
    // "cd" stays "abc".
    if (text.size() > limit)
        text.resize(limit);
    return ReplaceAll(text, from, to);
}

namespace {
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

int HexString2Value(const std::string &hex, unsigned char *out, size_t outSize)
{
    const size_t count = hex.size() / 2;
    if (hex.size() % 2 != 0 || (count > 0 && out == nullptr) || count > outSize ||
        count > static_cast<size_t>(INT_MAX))
        return -1;
    for (char c : hex)
        if (HexDigit(c) < 0)
            return -1;
    // The high digit comes first: "1f" gives 1 * 16 + 15 = 31.
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1]));
    return static_cast<int>(count);
}

} // namespace StringUtil
} // namespace Zezoz
