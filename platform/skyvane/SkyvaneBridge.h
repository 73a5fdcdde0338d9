#pragma once
// SkyvaneBridge, the cloud bridge: loading and unloading its libraries, the
// login parameters, the platform address and access token, and the cloud
// DDNS over the simulated cloud. Every call is written to the call recorder
// (the token as "***").
#include <cstdint>
#include <string>
#include <vector>

#include "devicesim/DeviceTable.h"

#ifdef __cplusplus
extern "C" {
#endif

// Loads the bridge's libraries from the folder strPath (the program
// folder). Non-zero on success; a null or empty folder fails. A second load
// without an unload succeeds and changes nothing.
int NetSkyvaneLoadLib(const char *strPath);
// Non-zero when the libraries were loaded.
int NetSkyvaneUnloadLib(void);

#ifdef __cplusplus
}
#endif

// The error module of the cloud's failures (the calling thread's last error)
// and its codes.
enum { kModuleSkyvane = 20 };
enum {
    SKYVANE_ERR_NETWORK = 1,      // the cloud could not be reached
    SKYVANE_ERR_NOT_LOGGED_IN = 2, // no access token, or one the cloud does not know
    SKYVANE_ERR_NO_DEVICE = 3,    // no device of that domain or serial in the account
    SKYVANE_ERR_DOMAIN_USED = 4,  // another device holds the domain
    SKYVANE_ERR_PARAMETER = 5,    // an empty or malformed argument
    SKYVANE_ERR_CODE = 6,         // the verification code is wrong
    SKYVANE_ERR_BOUND = 7,        // the device is bound to another account
    SKYVANE_ERR_OFFLINE = 8,      // the device is offline
};

// Login parameters: 1 the area id (decimal text), 2 the client flavour.
enum { SKYVANE_PARAM_AREA = 1, SKYVANE_PARAM_FLAVOUR = 2, SKYVANE_RSP_PLATFORM = 3 };
// Result ignored by the callers; 0 for an unknown key.
int NetSkyvaneSetLoginParams(int key, const std::string &text);
// Key 3: the platform address of the area of parameter 1 (of the cloud's
// first area while parameter 1 is unset); empty for an unknown area or key.
std::string NetSkyvaneGetLoginRspParams(int key);
int NetSkyvaneSetPlatformAddr(const std::string &address);
int NetSkyvaneSetAccessToken(const std::string &token);

// The user information that the access layer's GetUserInfo fills.
struct tagSkyvaneUserInfo
{
    std::string strUserId;
    std::string strUserName;
};

// The cloud DDNS, made for each use. It answers within the account of the
// access token set last.
class CSkyvaneDDNS
{
public:
    struct tagAreaInfo
    {
        uint32_t dwAreaId = 0;
        std::string strName;
        std::string strPlatformAddr;
    };
    struct tagDeviceInfo
    {
        int nManualMapping = 0; // non-zero: manual port mapping
        int nSecondPort = 0;
        int nMappingPort = 0;   // the port of a manual mapping
        std::string strAddress; // resolved address; empty while the device is offline
        uint16_t wPort = 0;     // resolved port
        std::string strName;
        std::string strSerial;  // the device's cloud serial
        std::string strModel;
        std::string strDomain;
    };

    // True once GetAreaList succeeded.
    static bool AreaListGeted();
    // The cloud's areas in its own order; false with the last error set.
    bool GetAreaList(std::vector<tagAreaInfo> &areas);
    // The device of that domain (or, with an empty domain, of that cloud or
    // full serial) in the token's account. Manual mapping resolves to the
    // DDNS's mapping port, automatic to the device's own port.
    bool GetDeviceInfo(tagDeviceInfo &info, const std::string &domain, const std::string &serial);
    // Refuses a domain another device holds or that breaks the domain rules.
    bool SetDeviceDomain(const std::string &serial, const std::string &domain);
    bool SetDeviceAutoMapping(const std::string &serial);
    bool SetDeviceManualMapping(const std::string &serial, int port, int secondPort);
};

// For the other cloud stand-ins: the login parameter set last (empty when
// unset) and the access token set last.
namespace SkyvaneShared {
std::string LoginParam(int key);
std::string AccessToken();
// The devices of the token's account as the cloud lists them (injectable as
// "SkyvaneShared::AccountDevices"); false with the last error set.
bool AccountDevices(const std::string &token, std::vector<DeviceSim::Device> &devices);
} // namespace SkyvaneShared
