#pragma once
// The rules of the toolkit's regular-expression validator, by kind (the
// number the validator is built with).
#include <QRegularExpression>

namespace Widgetry {

// Kind 32, names: at most 32 characters, none of them a control character.
constexpr int kRegExpKindName = 32;
// Kind 39, the characters of a dotted IPv4 address: digits and dots, at most
// 15 of them.
constexpr int kRegExpKindIPv4 = 39;
// Kind 64, a device address (IPv4, IPv6 or domain name): at most 64
// letters, digits, dots, hyphens, colons and underscores.
constexpr int kRegExpKindAddress = 64;
// Kind 12, a short code: at most 12 letters and digits.
constexpr int kRegExpKindCode = 12;
// Kind 128, the characters of an IPv6 address: hexadecimal digits, colons
// and the dots of an embedded IPv4 address, at most 45 of them.
constexpr int kRegExpKindIPv6 = 128;

// The expression of a kind; false, with out untouched, for a kind that has
// no rule here.
bool RegExpForKind(int nKind, QRegularExpression &out);

} // namespace Widgetry
