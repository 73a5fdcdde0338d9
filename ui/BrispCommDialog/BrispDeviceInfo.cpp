/*
 * Sets up a device record's starting values and copies one record into another so that every text
 * ends within its field.
 */
#include "BrispDeviceInfo.h"

#include <cstring>

namespace BrispCommDialog {

namespace {

// The text before src's first zero, at most N - 1 characters, then a zero.
template <size_t N>
void CopyText(char (&dst)[N], const char (&src)[N])
{
    // The search stops at N - 1, so an unterminated source is never read past its end: a full
    // 20-character szMAC yields 19 characters and a zero.
    const void *end = std::memchr(src, '\0', N - 1);
    const size_t n = end ? static_cast<size_t>(static_cast<const char *>(end) - src) : N - 1;
    std::memmove(dst, src, n);
    dst[n] = '\0';
}

} // namespace

BRISP_DEVICE_INFO_V20::BRISP_DEVICE_INFO_V20()
{
    // Must come before byValid is set, and suits only plain characters and numbers as members.
    std::memset(static_cast<void *>(this), 0, sizeof *this);
    byValid = 1;
}

// A new field has to be added here by hand. The fields end at byte 378 of 380, so one more byte at
// the end would pass the header's size check unnoticed.
void BRISP_DEVICE_INFO_V20::CopyFrom(const BRISP_DEVICE_INFO_V20 &src)
{
    CopyText(szSerialNO, src.szSerialNO);
    CopyText(szMAC, src.szMAC);
    CopyText(szIPv4Address, src.szIPv4Address);
    CopyText(szIPv4SubNetMask, src.szIPv4SubNetMask);
    CopyText(szIPv4Gateway, src.szIPv4Gateway);
    CopyText(szIPv6Address, src.szIPv6Address);
    CopyText(szIPv6Gateway, src.szIPv6Gateway);
    CopyText(szDeviceSoftwareVersion, src.szDeviceSoftwareVersion);
    CopyText(szDSPVersion, src.szDSPVersion);
    CopyText(szBootTime, src.szBootTime);
    CopyText(szDevDesc, src.szDevDesc);
    dwDeviceType = src.dwDeviceType;
    dwPort = src.dwPort;
    dwHttpPort = src.dwHttpPort;
    dwReserved1 = src.dwReserved1;
    dwReserved2 = src.dwReserved2;
    byValid = src.byValid;
    byIPv6MaskLen = src.byIPv6MaskLen;
    byDhcpEnabled = src.byDhcpEnabled;
    byGatewayValid = src.byGatewayValid;
    bySupport = src.bySupport;
    byActivated = src.byActivated;
    bySupport1 = src.bySupport1;
    bySupportCloud = src.bySupportCloud;
    byCloudEnabled = src.byCloudEnabled;
    byCodeModifiable = src.byCodeModifiable;
}

} // namespace BrispCommDialog
