#pragma once
#include <cstddef>
#include <string>

namespace Zezoz {
namespace StringUtil {

// The text without the characters refused in names: control characters
// (0x00-0x1F, 0x7F) and \ / : * ? " < > |. Other bytes, UTF-8 included, stay.
std::string StringEraseInvalidChar(const std::string &text);

// Replaces every occurrence of from by to in the zero-terminated text held
// in buffer (capacity bytes, terminator included). When the result would not
// fit, the buffer is left unchanged and the answer is false. An empty from
// changes nothing.
bool StringReplace(char *buffer, size_t capacity, const char *from, const char *to);

// Cuts text to its first limit bytes, then replaces every occurrence of from
// by to in what is left (the result may then be longer than limit). Answers
// the number of replacements.
size_t StringReplace(std::string &text, const std::string &from, const std::string &to,
                     size_t limit);

// Reads the hex digits of hex (either case) as bytes into out, two digits a
// byte: writes hex.size() / 2 bytes and answers that count. -1, with out
// untouched, for an odd count, a character that is no hex digit, or when the
// bytes would not fit in outSize.
int HexString2Value(const std::string &hex, unsigned char *out, size_t outSize);

} // namespace StringUtil
} // namespace Zezoz
