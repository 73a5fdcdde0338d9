#pragma once
// EndpointGate, the device access layer: its start and stop, the device
// clock setting over the device SDK stand-in, and the device category of a
// discovered device type. Every call is written to the call recorder.
#include <cstdint>
#include <string>

#include "skyvane/SkyvaneBridge.h"

namespace dal {

// What EndpointGateInit is started with.
struct EndpointGateInitParam
{
    int32_t language = 0; // the client language
};
static_assert(sizeof(EndpointGateInitParam) == 4, "start record keeps its size");

// True when started. A second call takes the new language.
bool EndpointGateInit(const EndpointGateInitParam &param);
void EndpointGateUnInit();

// Error modules of DeviceSyncTime.
enum { kModuleEndpointGate = 0, kModuleDevlinkSDK = 1 };

// The answer of a clock setting: code 0 when the device took the host's time.
struct DeviceSyncTime
{
    int32_t module = 0;
    int32_t code = 0;

    // Sets the clock of the device that login id loginId is logged in to to
    // the host's time and fills result: {1, DLK_ERR_INVALID_USER} for an
    // unknown login id, {1, DLK_ERR_CONNECT} for a device that cannot be
    // reached, {0, 0} when it took the time.
    static void RequestSyncTime(DeviceSyncTime &result, int loginId);
};
static_assert(sizeof(DeviceSyncTime) == 8, "clock answer keeps its size");

// What the access layer knows of device types; reached through
// Zezoz::CSingleton<dal::CDeviceAbilityMgr>::Instance().
class CDeviceAbilityMgr
{
public:
    // The category of a device type code that LAN discovery reports: 0 (a
    // device the client lists) for every type of the simulated network;
    // tests give other types other categories (EndpointGateTest).
    int BrispDeviceTypeToDeviceCategory(unsigned int dwDeviceType) const;
};

// The result of a test login through the cloud: where the device was
// reached and, on failure, why.
struct DeviceLoginData
{
    std::string strAddress;
    uint16_t wPort = 0;
    int nErrorModule = 0;
    int nErrorCode = 0;
};

// The cloud open-SDK's account side; reached through
// Zezoz::CSingleton<dal::CSkyvaneOpenSdkDataComm>::Instance().
class CSkyvaneOpenSdkDataComm
{
public:
    // Asks the operator for the cloud account's name and password (a small
    // modal dialog of its own; scripted in tests), checks them against the
    // accounts of the area of login parameter 1 (any area while it is unset)
    // and answers a fresh token. An empty token: refused or cancelled. True
    // when a token was given.
    bool Mid_Login(std::string &token);
    // The account of the access token set last: its name in strUserName.
    // False with the last error set when the token is unknown.
    bool GetUserInfo(tagSkyvaneUserInfo &info);
};

} // namespace dal
