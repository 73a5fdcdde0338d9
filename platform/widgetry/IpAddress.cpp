/*
 * Checks address texts and pads IPv4 ones. The IPv4 functions share SplitIp4, which gives the four
 * numbers and notes leading zeros, and each adds its own rule; IPv6 is left to inet_pton.
 */
#include "widgetry/IpAddress.h"

#include <arpa/inet.h>

#include <QStringList>

namespace Widgetry {

namespace {

// The four parts of a dotted IPv4 address; false when it is none.
bool SplitIp4(const QString &strIp, unsigned (&parts)[4], bool *pLeadingZero = nullptr)
{
    const QStringList texts = strIp.split(QLatin1Char('.'));
    if (texts.size() != 4)
        return false;
    bool leadingZero = false;
    for (int i = 0; i < 4; ++i) {
        const QString &t = texts[i];
        // At most three digits keeps the number at 999 or less, so toUInt cannot overflow.
        if (t.isEmpty() || t.size() > 3)
            return false;
        for (const QChar c : t)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        parts[i] = t.toUInt();
        if (parts[i] > 255)
            return false;
        // A lone "0" does not count; "010" does, though its value is taken as decimal 10.
        if (t.size() > 1 && t[0] == QLatin1Char('0'))
            leadingZero = true;
    }
    if (pLeadingZero)
        *pLeadingZero = leadingZero;
    return true;
}

} // namespace

bool ParseIp4(const QString &strIp)
{
    unsigned parts[4];
    return SplitIp4(strIp, parts);
}

bool ParseIp4Detach0(const QString &strIp)
{
    unsigned parts[4];
    bool leadingZero = false;
    if (!SplitIp4(strIp, parts, &leadingZero) || leadingZero)
        return false;
    return parts[0] >= 1 && parts[0] <= 223 && parts[0] != 127;
}

bool ParseIpv6(const QString &strIp)
{
    const QByteArray text = strIp.toLatin1();
    // inet_pton stops at a zero character, so without this test "::1" followed by one and more
    // text would pass.
    if (text.isEmpty() || text.size() != strIp.size() || text.contains('\0'))
        return false;
    in6_addr address;
    return inet_pton(AF_INET6, text.constData(), &address) == 1;
}

bool IsNetMask(const QString &strMask)
{
    unsigned parts[4];
    if (!SplitIp4(strMask, parts))
        return false;
    const quint32 mask = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
    const quint32 hostBits = ~mask;
    // Ones then zeros: the host bits are one run from bit 0.
    return mask != 0 && (hostBits & (hostBits + 1)) == 0;
}

QString IPToFullString(const QString &strIp)
{
    unsigned parts[4];
    if (!SplitIp4(strIp, parts))
        return strIp;
    return QStringLiteral("%1.%2.%3.%4")
        .arg(parts[0], 3, 10, QLatin1Char('0'))
        .arg(parts[1], 3, 10, QLatin1Char('0'))
        .arg(parts[2], 3, 10, QLatin1Char('0'))
        .arg(parts[3], 3, 10, QLatin1Char('0'));
}

} // namespace Widgetry
