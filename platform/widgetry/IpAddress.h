#pragma once
// The toolkit's checks of address texts typed by the user.
#include <QString>

namespace Widgetry {

// A dotted IPv4 address: four decimal parts of one to three digits, each
// 0 to 255 ("192.168.001.010" included). No blanks, nothing else.
bool ParseIp4(const QString &strIp);

// The stricter check for the address a device is given: ParseIp4, no part
// written with a leading zero ("192.168.1.010" is refused, it reads as octal
// to some tools), and a unicast host address: first part 1 to 223, not 127
// (loopback).
bool ParseIp4Detach0(const QString &strIp);

// An IPv6 address in any of its text forms (embedded IPv4 included), without
// a zone ("%eth0") or prefix length.
bool ParseIpv6(const QString &strIp);

// An IPv4 subnet mask: a dotted address (ParseIp4) of leading ones followed
// by zeros, not 0.0.0.0.
bool IsNetMask(const QString &strMask);

// The full form of a dotted IPv4 address, each part as three digits
// ("192.000.002.011"), so that texts order as the addresses do; the text as
// it is when ParseIp4 refuses it.
QString IPToFullString(const QString &strIp);

} // namespace Widgetry
