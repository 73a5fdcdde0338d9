/*
 * Turns values into text and back, converts text between the ANSI code set and UTF-8, escapes XML
 * and reads libxml2 nodes. A conversion asks GetAnsiCodeSet for the code set and calls Convert,
 * which passes pure ASCII through and sends other text through Widen into 32-bit characters and
 * through Narrow out of them. The code set override is shared by all threads and is touched only
 * under its mutex. GetNodeText returns UTF-8 unconverted, and the int and bool getters build on
 * it.
 */
#include "ParseXMLUtil.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <sstream>
#include <vector>

namespace fwagent {

namespace {

constexpr const char *kUtf8 = "UTF-8";
// The middle form of every conversion: one 32-bit unit per character, so a
// character that cannot be converted is skipped whole.
constexpr const char *kWide = "UTF-32LE";
constexpr uint32_t kReplacement = '?';

std::mutex &CodeSetMutex()
{
    // Allocated and never freed, so code that converts text during process exit still finds the
    // mutex alive. The override string below is held the same way.
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}
std::string &CodeSetOverride()
{
    static std::string *codeSet = new std::string;
    return *codeSet;
}

// Owns one iconv descriptor for the length of a scope. The arguments follow iconv_open, target
// first and source second. A failed open leaves (iconv_t)-1, which must not reach iconv or
// iconv_close, so check Valid before using Get.
class CIconv
{
public:
    CIconv(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~CIconv()
    {
        if (Valid())
            iconv_close(m_cd);
    }
    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Bytes of code set from into 32-bit characters; an invalid or cut-off
// sequence gives "?" for its first byte and the conversion goes on.
bool Widen(const char *from, const char *in, size_t length, std::vector<uint32_t> &out)
{
    CIconv cd(kWide, from);
    if (!cd.Valid())
        return false;
    // One unit per input byte plus a spare one: 3 bytes of input get 4 units, which is 16 bytes of
    // room.
    out.assign(length + 1, 0);
    char *input = const_cast<char *>(in);
    size_t left = length;
    char *output = reinterpret_cast<char *>(out.data());
    size_t room = out.size() * sizeof(uint32_t);
    while (left > 0) {
        if (iconv(cd.Get(), &input, &left, &output, &room) != static_cast<size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            return false; // no room: a character never takes more than its bytes
        // iconv has stopped at the offending byte, with output just behind the last good
        // character. Only one byte is skipped, so a good character after it survives: the byte
        // 0xFF followed by "A", read as UTF-8, gives "?A".
        std::memcpy(output, &kReplacement, sizeof kReplacement);
        output += sizeof kReplacement;
        room -= sizeof kReplacement;
        ++input;
        --left;
        iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr); // reset the shift state
    }
    // Cuts off the unused units. A two-byte UTF-8 character starts with 3 units and 12 bytes of
    // room, writes one unit, leaves 8 bytes, and the size becomes 3 - 2 = 1.
    out.resize(out.size() - room / sizeof(uint32_t));
    return true;
}

// 32-bit characters into code set to; a character it lacks becomes "?".
bool Narrow(const char *to, const std::vector<uint32_t> &in, std::string &out)
{
    CIconv cd(to, kWide);
    if (!cd.Valid())
        return false;
    out.clear();
    char *input = reinterpret_cast<char *>(const_cast<uint32_t *>(in.data()));
    size_t left = in.size() * sizeof(uint32_t);
    std::vector<char> buffer(4096);
    while (left > 0) {
        char *output = buffer.data();
        size_t room = buffer.size();
        const size_t result = iconv(cd.Get(), &input, &left, &output, &room);
        // Appended before the result is examined, because iconv may have converted some characters
        // before it stopped. Both the next round and the "?" below rely on those bytes being in
        // out already.
        out.append(buffer.data(), buffer.size() - room);
        if (result != static_cast<size_t>(-1))
            break;
        // The buffer is full, but input and left have moved past what was converted, so the next
        // round continues there with an empty buffer.
        if (errno == E2BIG)
            continue;
        if (errno != EILSEQ && errno != EINVAL)
            return false;
        out += '?';
        input += sizeof(uint32_t);
        left = left >= sizeof(uint32_t) ? left - sizeof(uint32_t) : 0;
    }
    char *output = buffer.data();
    size_t room = buffer.size();
    iconv(cd.Get(), nullptr, nullptr, &output, &room); // closing shift sequence, if any
    out.append(buffer.data(), buffer.size() - room);
    return true;
}

bool IsAscii(const char *text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

// The text from code set from to code set to; empty when a conversion
// cannot be set up.
bool Convert(const char *text, const std::string &from, const std::string &to, std::string &out)
{
    const size_t length = std::strlen(text);
    // Every code set a locale offers carries ASCII as it is.
    if (IsAscii(text, length)) {
        out.assign(text, length);
        return true;
    }
    std::vector<uint32_t> wide;
    return Widen(from.c_str(), text, length, wide) && Narrow(to.c_str(), wide, out);
}

} // namespace

bool SetAnsiCodeSet(const std::string &codeSet)
{
    // Both directions are probed before anything is stored, since text is converted out of this
    // code set as well as into it. A refused name leaves an earlier override in force.
    if (!codeSet.empty()) {
        CIconv probe(kWide, codeSet.c_str());
        CIconv back(codeSet.c_str(), kWide);
        if (!probe.Valid() || !back.Valid())
            return false;
    }
    std::lock_guard<std::mutex> lock(CodeSetMutex());
    CodeSetOverride() = codeSet;
    return true;
}

std::string GetAnsiCodeSet()
{
    {
        std::lock_guard<std::mutex> lock(CodeSetMutex());
        if (!CodeSetOverride().empty())
            return CodeSetOverride();
    }
    const char *codeSet = nl_langinfo(CODESET);
    // The C locale's ASCII counts as UTF-8.
    if (codeSet == nullptr || *codeSet == '\0' || std::strcmp(codeSet, "ANSI_X3.4-1968") == 0 ||
        std::strcmp(codeSet, "ASCII") == 0)
        return kUtf8;
    return codeSet;
}

std::string ValueToText(int value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}

std::string ValueToText(unsigned short value)
{
    std::ostringstream s;
    s << value;
    return s.str();
}

std::string ValueToText(const char *value)
{
    return value != nullptr ? std::string(value) : std::string();
}

int TextToValue(const std::string &text)
{
    std::istringstream s(text);
    int value = 0;
    // "42abc" gives 42. A number outside the int range gives the nearest limit, so "99999999999"
    // reads as 2147483647 where int has 32 bits.
    s >> value;
    return value;
}

std::string AnsiToUtf8(const char *text)
{
    std::string out;
    if (text == nullptr || !Convert(text, GetAnsiCodeSet(), kUtf8, out))
        return std::string();
    // "abc" gives length 4 and an empty text length 1, so length 0 is left to mean a null text or
    // a failed conversion.
    out.push_back('\0');
    return out;
}

std::string Utf8ToAnsi(const char *text)
{
    std::string out;
    if (text == nullptr || !Convert(text, kUtf8, GetAnsiCodeSet(), out))
        return std::string();
    return out;
}

std::string EscapeXml(const std::string &text)
{
    static const struct
    {
        char c;
        const char *entity;
    } kEntities[] = {{'&', "&amp;"}, {'"', "&quot;"}, {'\'', "&apos;"}, {'<', "&lt;"}, {'>', "&gt;"}};
    std::string out = text;
    for (const auto &e : kEntities) {
        const size_t entityLength = std::strlen(e.entity);
        // The search resumes behind the inserted entity, otherwise the "&" of "&amp;" would be
        // found again without end. In "a&b" the match is at 1, and the search goes on at 1 + 5 =
        // 6, the "b".
        for (size_t pos = out.find(e.c); pos != std::string::npos; pos = out.find(e.c, pos + entityLength))
            out.replace(pos, 1, e.entity);
    }
    return out;
}

bool FindElement(xmlNodePtr &cursor, const char *name)
{
    if (name == nullptr)
        return false;
    // The cursor's own node is tested first, so a caller walking through several elements of one
    // name must step to the next sibling between calls or it gets the same one again.
    for (xmlNodePtr node = cursor; node != nullptr; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && node->name != nullptr &&
            std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0) {
            cursor = node;
            return true;
        }
    }
    return false;
}

std::string GetNodeText(xmlNodePtr node)
{
    if (node == nullptr)
        return std::string();
    // libxml2 allocates this string for the caller, hence the copy and the xmlFree below.
    xmlChar *content = xmlNodeGetContent(node);
    if (content == nullptr)
        return std::string();
    std::string text(reinterpret_cast<const char *>(content));
    xmlFree(content);
    return text;
}

int GetNodeInt(xmlNodePtr node)
{
    return TextToValue(GetNodeText(node));
}

bool GetNodeBool(xmlNodePtr node)
{
    const std::string text = GetNodeText(node);
    // Case and blanks count: "TRUE" and " 1" are false, and so is a null node, whose text is
    // empty.
    return text == "true" || text == "1";
}

} // namespace fwagent
