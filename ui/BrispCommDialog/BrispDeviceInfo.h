#pragma once
// The program's record of one device found on the local network: kept per
// row of the online device table and handed by value to the device wizard
// and the network parameters dialog.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace BrispCommDialog {

// Texts are 8-bit and zero-terminated when shorter than their field.
struct BRISP_DEVICE_INFO_V20
{
    char szSerialNO[64];              // a report fills at most 48 characters
    char szMAC[20];
    char szIPv4Address[20];
    char szIPv4SubNetMask[20];
    char szIPv4Gateway[16];
    char szIPv6Address[46];
    char szIPv6Gateway[46];
    char szDeviceSoftwareVersion[48]; // firmware version
    char szDSPVersion[20];            // stored and copied, never shown
    char szBootTime[24];              // the device's start time
    char szDevDesc[24];               // device model text
    uint32_t dwDeviceType;            // input of the device category filter
    uint32_t dwPort;                  // service port
    uint32_t dwHttpPort;
    uint32_t dwReserved1;
    uint32_t dwReserved2;
    uint8_t byValid;                  // 1 when default-built or from an add or update report
    uint8_t byIPv6MaskLen;
    uint8_t byDhcpEnabled;            // 1 = DHCP on
    uint8_t byGatewayValid;           // 0: the IPv4 gateway is not offered
    uint8_t bySupport;                // bit 0 IPv6, bit 1 IPv6 changeable, bit 2 DHCP
    uint8_t byActivated;              // 0 = activated
    uint8_t bySupport1;               // bit 1 lock information on a wrong password
    uint8_t bySupportCloud;           // 1 yes, 2 no, else not reported
    uint8_t byCloudEnabled;           // 1 on, 2 off, else not reported
    uint8_t byCodeModifiable;         // non-zero: the cloud verification code may change

    // Every field zero, then byValid 1.
    BRISP_DEVICE_INFO_V20();

    // Overwrites this record with src field by field: each text as text cut
    // to its width minus one and terminated (the rest of the field keeps
    // what it holds), every number and byte as it is.
    void CopyFrom(const BRISP_DEVICE_INFO_V20 &src);
};

static_assert(std::is_trivially_copyable<BRISP_DEVICE_INFO_V20>::value, "copied by plain assignment");
static_assert(sizeof(BRISP_DEVICE_INFO_V20) == 380, "device record keeps its size");
static_assert(offsetof(BRISP_DEVICE_INFO_V20, szMAC) == 64 && offsetof(BRISP_DEVICE_INFO_V20, szIPv4Address) == 84 &&
                  offsetof(BRISP_DEVICE_INFO_V20, szIPv4SubNetMask) == 104 &&
                  offsetof(BRISP_DEVICE_INFO_V20, szIPv4Gateway) == 124 &&
                  offsetof(BRISP_DEVICE_INFO_V20, szIPv6Address) == 140 &&
                  offsetof(BRISP_DEVICE_INFO_V20, szIPv6Gateway) == 186 &&
                  offsetof(BRISP_DEVICE_INFO_V20, szDeviceSoftwareVersion) == 232 &&
                  offsetof(BRISP_DEVICE_INFO_V20, szDSPVersion) == 280 &&
                  offsetof(BRISP_DEVICE_INFO_V20, szBootTime) == 300 &&
                  offsetof(BRISP_DEVICE_INFO_V20, szDevDesc) == 324,
              "device record keeps its text offsets");
static_assert(offsetof(BRISP_DEVICE_INFO_V20, dwDeviceType) == 348 && offsetof(BRISP_DEVICE_INFO_V20, dwPort) == 352 &&
                  offsetof(BRISP_DEVICE_INFO_V20, dwHttpPort) == 356 &&
                  offsetof(BRISP_DEVICE_INFO_V20, dwReserved1) == 360 &&
                  offsetof(BRISP_DEVICE_INFO_V20, dwReserved2) == 364 &&
                  offsetof(BRISP_DEVICE_INFO_V20, byValid) == 368 &&
                  offsetof(BRISP_DEVICE_INFO_V20, byCodeModifiable) == 377,
              "device record keeps its number offsets");

} // namespace BrispCommDialog
