#pragma once
// Brisp, the LAN discovery library: finds the devices of the simulated device
// network and carries activation, the cloud switch and network parameters to
// one device. Every call is written to the call recorder (passwords as
// "***").
//
// Results: the functions answering int answer 1 on success and 0 on failure.
// A failure leaves its code in the calling thread's BRISP_GetLastError;
// success leaves it as it was. Texts are UTF-8 and zero-terminated.
//
// Discovery: BRISP_Start_V30 starts a report thread of the library's own
// that scans the network at start, on BRISP_SendInquiry, after each write
// that succeeded and every few seconds, and calls the callback once per
// report: a device that appeared (result code 1), whose address, port,
// activation, cloud or any other reported state changed (2), or that went
// offline or left the network (3). A device is known by its serial and MAC.
// Every start reports the devices as new; BRISP_Clearup forgets what was
// reported, so that the next scan reports them as new again.
//
// While discovery runs, a write that succeeded (activation, cloud switch,
// network parameters) returns only after a scan has reported that device
// again (2, also when nothing it reports changed), or after discovery
// stopped.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Error codes of BRISP_GetLastError.
enum {
    BRISP_ERR_NONE = 0,
    BRISP_ERR_PARAMETER = 2001,        // a null pointer, a size, command or record the library refuses
    BRISP_ERR_NOT_STARTED = 2002,      // discovery is not running
    BRISP_ERR_ORDER = 2003,            // discovery already runs; a stop from the report thread
    BRISP_ERR_NO_DEVICE = 2004,        // no device with that serial or MAC on the network
    BRISP_ERR_OFFLINE = 2005,          // the device does not answer
    BRISP_ERR_ACTIVATED = 2006,        // the device is already activated
    BRISP_ERR_NOT_ACTIVATED = 2007,    // the device has no password yet
    BRISP_ERR_NOT_SUPPORTED = 2008,    // the device lacks the function (cloud, DHCP, IPv6 change)
    BRISP_ERR_ADDRESS_CONFLICT = 2009, // another device has that address and port
    BRISP_ERR_PASSWORD_RULE = 2010,    // the device refuses that text as its password
    BRISP_ERR_LOCKED = 2018,           // the device is locked after wrong passwords
    BRISP_ERR_PASSWORD = 2024,         // wrong password
};

// Result codes of a report (BrispDiscoveryRecord::dwResult).
enum {
    BRISP_RESULT_ADD = 1,
    BRISP_RESULT_UPDATE = 2,
    BRISP_RESULT_DEC = 3,
};

// Commands of BRISP_SetDeviceConfig.
enum { BRISP_CMD_SET_CLOUD_ENABLE = 8 };

// One report of a device. Texts are zero-padded and zero-terminated when
// shorter than their field; a text that fills its field has no terminator.
typedef struct tagBrispDiscoveryRecord
{
    uint32_t dwSize;                // sizeof(BrispDiscoveryRecord)
    uint32_t dwScan;                // number of the scan that made the report, from 1
    uint8_t byRes1[4];
    char szSerialNO[48];            // 12
    char szMAC[20];                 // 60: "xx:xx:xx:xx:xx:xx"
    char szIPv4Address[16];         // 80
    char szIPv4SubnetMask[16];      // 96
    uint32_t dwDeviceType;          // 112: the device's model number
    uint32_t dwPort;                // 116: service port
    uint32_t dwNumberOfChannels;    // 120
    uint8_t byRes2[4];
    char szSoftwareVersion[48];     // 128: firmware version
    char szDSPVersion[20];          // 176
    uint8_t byRes3[28];
    char szBootTime[24];            // 224: the device's start time
    uint8_t byRes4[24];
    uint32_t dwResult;              // 272: BRISP_RESULT_...
    char szDevDesc[24];             // 276: device model text
    uint8_t byRes5[24];
    char szIPv4Gateway[16];         // 324
    char szIPv6Address[46];         // 340
    char szIPv6Gateway[46];         // 386
    uint8_t byIPv6MaskLen;          // 432: IPv6 prefix length
    uint8_t bySupport;              // 433: bit 0 IPv6, bit 1 IPv6 changeable, bit 2 DHCP
    uint8_t byDhcpEnabled;          // 434: 1 = DHCP on
    uint8_t byGatewayValid;         // 435: 1 = the device has an IPv4 gateway
    uint16_t wHttpPort;             // 436
    uint8_t byRes6[21];
    uint8_t byActivated;            // 459: 0 = activated, 1 = not yet activated
    uint8_t byRes7[24];
    uint8_t bySupport1;             // 484: bit 1 lock information on a wrong password
    uint8_t bySupportCloud;         // 485: 1 yes, 2 no
    uint8_t byCloudEnabled;         // 486: 1 on, 2 off, 0 not reported
    uint8_t byRes8[5];
    uint8_t byCodeModifiable;       // 492: 1 = the cloud verification code may be changed
    uint8_t byRes9[3];
} BrispDiscoveryRecord;

// Network parameters of BRISP_ModifyDeviceNetParam_V40. Texts zero-terminated
// within their fields; every other byte zero.
typedef struct tagBrispNetParamRecord
{
    char szIPv4Address[16];
    char szIPv4SubnetMask[16];
    char szIPv4Gateway[16];
    char szIPv6Address[128];   // empty: the device keeps its IPv6 parameters
    char szIPv6Gateway[128];
    uint16_t wPort;            // 304
    uint8_t byIPv6MaskLen;     // 306
    uint8_t byDhcpEnabled;     // 307: 1 on, 0 off
    uint16_t wHttpPort;        // 308: 0 keeps the device's
    uint8_t byRes[126];
} BrispNetParamRecord;

// What a device tells of a wrong password (writes by password): attempts left
// before it locks, and while it is locked the minutes it stays locked.
typedef struct tagBrispNetParamResult
{
    uint8_t byRetryTimes;
    uint8_t byLockMinutes;
    uint8_t byRes[126];
} BrispNetParamResult;

// Input of BRISP_CMD_SET_CLOUD_ENABLE.
typedef struct tagBrispCloudEnableRecord
{
    uint32_t dwSize;           // 152
    uint8_t byEnable;          // 1 switch on, 2 switch off
    uint8_t byRes1[3];
    char szPassword[144];      // the administrator password, zero-terminated
} BrispCloudEnableRecord;

// Called on the library's report thread, one report at a time.
typedef void (*BRISP_DEVICE_FIND_CALLBACK)(const BrispDiscoveryRecord *pDeviceInfo, void *pUserData);

// dwMode 1: discovery by inquiry. 1 = discovery runs; 0 when it already runs.
int BRISP_Start_V30(BRISP_DEVICE_FIND_CALLBACK fnCallback, unsigned int dwMode, void *pUserData);
// Ends discovery: no callback after it returns (a callback under way is
// waited for). Refused on the report thread. Discovery not running: 1.
int BRISP_Stop(void);
int BRISP_Clearup(void);
// Asks the network for a scan; its reports follow on the report thread.
int BRISP_SendInquiry(void);

// Gives an inactive device the user "admin" with that password.
int BRISP_ActivateDevice(const char *szSerialNO, const char *szPassword);
// dwCommand BRISP_CMD_SET_CLOUD_ENABLE: lpInBuffer a BrispCloudEnableRecord of
// 152 bytes; lpOutBuffer at least 2 bytes (a BrispNetParamResult on a wrong
// password or a lock).
int BRISP_SetDeviceConfig(const char *szSerialNO, unsigned int dwCommand, const void *lpInBuffer,
                          unsigned int dwInBuffSize, void *lpOutBuffer, unsigned int dwOutBuffSize);
// The device by its MAC (case does not matter). DHCP on: the device keeps
// its addresses (the simulated DHCP server gives it the same lease); off:
// it takes the IPv4 address, mask and gateway of the record, and its IPv6
// parameters when the record's IPv6 address is not empty. lpOutBuffer at
// least 2 bytes: a BrispNetParamResult, filled on a wrong password or lock.
int BRISP_ModifyDeviceNetParam_V40(const char *szMAC, const char *szPassword, const BrispNetParamRecord *lpNetParam,
                                   void *lpOutBuffer, unsigned int dwOutBuffSize);

unsigned int BRISP_GetLastError(void);

#ifdef __cplusplus
}

static_assert(sizeof(BrispDiscoveryRecord) == 496, "report keeps its size");
#define BRISP_REPORT_AT(field, offset) \
    static_assert(offsetof(BrispDiscoveryRecord, field) == offset, "report keeps its offsets")
BRISP_REPORT_AT(szSerialNO, 12);
BRISP_REPORT_AT(szMAC, 60);
BRISP_REPORT_AT(szIPv4Address, 80);
BRISP_REPORT_AT(szIPv4SubnetMask, 96);
BRISP_REPORT_AT(dwDeviceType, 112);
BRISP_REPORT_AT(dwPort, 116);
BRISP_REPORT_AT(szSoftwareVersion, 128);
BRISP_REPORT_AT(szDSPVersion, 176);
BRISP_REPORT_AT(szBootTime, 224);
BRISP_REPORT_AT(dwResult, 272);
BRISP_REPORT_AT(szDevDesc, 276);
BRISP_REPORT_AT(szIPv4Gateway, 324);
BRISP_REPORT_AT(szIPv6Address, 340);
BRISP_REPORT_AT(szIPv6Gateway, 386);
BRISP_REPORT_AT(byIPv6MaskLen, 432);
BRISP_REPORT_AT(bySupport, 433);
BRISP_REPORT_AT(byDhcpEnabled, 434);
BRISP_REPORT_AT(byGatewayValid, 435);
BRISP_REPORT_AT(wHttpPort, 436);
BRISP_REPORT_AT(byActivated, 459);
BRISP_REPORT_AT(bySupport1, 484);
BRISP_REPORT_AT(bySupportCloud, 485);
BRISP_REPORT_AT(byCloudEnabled, 486);
BRISP_REPORT_AT(byCodeModifiable, 492);
#undef BRISP_REPORT_AT
static_assert(sizeof(BrispNetParamRecord) == 436 && offsetof(BrispNetParamRecord, szIPv6Address) == 48 &&
                  offsetof(BrispNetParamRecord, szIPv6Gateway) == 176 && offsetof(BrispNetParamRecord, wPort) == 304 &&
                  offsetof(BrispNetParamRecord, byIPv6MaskLen) == 306 &&
                  offsetof(BrispNetParamRecord, byDhcpEnabled) == 307 &&
                  offsetof(BrispNetParamRecord, wHttpPort) == 308,
              "network parameters keep their layout");
static_assert(sizeof(BrispNetParamResult) == 128, "network parameter result keeps its size");
static_assert(sizeof(BrispCloudEnableRecord) == 152 && offsetof(BrispCloudEnableRecord, byEnable) == 4 &&
                  offsetof(BrispCloudEnableRecord, szPassword) == 8,
              "cloud switch record keeps its layout");
#endif
