#pragma once
// Interfaces of the device manager that a manager plug-in returns. The
// program reaches the manager, its devices and channels only through these,
// by slot order; slots the program does not use are kept as placeholders so
// that every operation stays in its place.
#include <cstdint>
#include <string>
#include <vector>

#include "AbstractEntity.h"
#include "CommonTypes.h"
#include "UpgradeServerInterface.h"

namespace talvix {

// Base of the device-side observers; holds no virtual operation, so each
// observer interface's one operation is the first of its table.
class IBaseObserver
{
protected:
    ~IBaseObserver() = default;
};

class IAbstractDeviceManagerObserver : public IBaseObserver
{
public:
    struct Param
    {
        int type;         // 0 device added, 1 device removed
        StrGUID deviceGUID;
        Param(int t = -1, const StrGUID &guid = StrGUID()) : type(t), deviceGUID(guid) {}
    };
    virtual void UpdateDeviceManagerState(const Param &param) = 0;

protected:
    ~IAbstractDeviceManagerObserver() = default;
};

class IAbstractDeviceObserver : public IBaseObserver
{
public:
    struct Param
    {
        int type;               // the device event
        std::string name;       // event 8: the device's new name
        StrGUID channelGUID;    // event 15: the channel concerned
        std::string text;       // event 12: a text of the device
        Param(int t = -1, const std::string &n = std::string(), const StrGUID &c = StrGUID(),
              const std::string &x = std::string())
            : type(t), name(n), channelGUID(c), text(x)
        {
        }
    };
    virtual void UpdateDeviceState(const Param &param) = 0;

protected:
    ~IAbstractDeviceObserver() = default;
};

class IAbstractChannelObserver : public IBaseObserver
{
public:
    struct Param
    {
        StrGUID channelGUID;
        int type;               // the channel event
        std::string name;       // event 6: the channel's new name
        Param(const StrGUID &c = StrGUID(), int t = -1, const std::string &n = std::string())
            : channelGUID(c), type(t), name(n)
        {
        }
    };
    virtual void UpdateChannelState(const Param &param) = 0;

protected:
    ~IAbstractChannelObserver() = default;
};

// The logic layer's login record of a device.
struct LoginParam
{
    int nLoginMode = 0;         // 1: through the cloud DDNS
    std::string strAddress;
    uint16_t wPort = 0;
    std::string strUserName;
    std::string strPassword;    // never logged
    std::string LoginServerID;  // the device's domain name
    std::string strSerial;
    bool bLoginFlag = false;
    int nManualMapping = 0;     // 1: manual port mapping
};

// The cloud account's notifications, on the account's thread.
class IAbstractSkyvaneAccountObserver : public IBaseObserver
{
public:
    enum State : int {
        STATE_LOGGED_IN = 0,    // a login succeeded
        STATE_DEVICE_LIST = 1,  // the device list was read or failed
        STATE_LOGGED_OUT = 2,
    };
    // Event kinds of a notification.
    enum { EVENT_NONE = 0, EVENT_DEVICE_LIST_READ = 1, EVENT_DEVICE_LIST_FAILED = 2, EVENT_LOGGED_OUT = 3 };
    struct Param
    {
        State state = STATE_LOGGED_IN;
        int nEventKind = EVENT_NONE;
        int nErrorModule = 0;
        int nErrorCode = 0;
    };
    virtual void UpdateSkyvaneAccountState(const Param &param) = 0;

protected:
    ~IAbstractSkyvaneAccountObserver() = default;
};

// The cloud account object; always acquired from the device manager, used
// and released.
class IAbstractSkyvaneAccount
{
public:
    virtual void ReservedAccount0() {}                                      // [0]
    // [1] observers then receive the logged-out event (kind 3).
    virtual bool Logout() = 0;
    virtual std::string GetAccountName() = 0;                               // [2] empty: nobody
    virtual void ReservedAccount3() {}                                      // [3]
    virtual bool AddObserver(IAbstractSkyvaneAccountObserver *observer) = 0; // [4]
    virtual void ReservedAccount5() {}                                      // [5]
    // [6] after it returns the observer is not called again.
    virtual bool RemoveObserver(IAbstractSkyvaneAccountObserver *observer) = 0;

protected:
    ~IAbstractSkyvaneAccount() = default;
};

// What SetCloudAccount is given after a cloud login.
struct CloudAccountRecord
{
    std::string strPlatformAddr;
    std::string strUserName;
    std::string strAccessToken; // never logged or stored
};

// The device manager's description of a device. The program relies on the
// module name, the GUID and one integer (passed on at a log-out).
struct AbstractDeviceStruct
{
    std::string moduleName;
    StrGUID deviceGUID;
    int nUserID = -1;       // the device-SDK login user id
};

// A channel of a device: [0]-[24] are the device-element operations.
class IAbstractChannel : public IAbstractDeviceElement
{
public:
    virtual StrGUID GetChannelGUID() = 0;                                   // [25]
    virtual std::string GetChannelName() = 0;                               // [26]
    virtual int GetChannelValue27() = 0;                                    // [27]
    virtual int GetChannelValue28() = 0;                                    // [28]
    virtual bool IsEnabled() = 0;                                           // [29]
    virtual bool GetChannelFlag30() = 0;                                    // [30]
    virtual bool GetChannelFlag31() { return false; }                       // [31]
    virtual std::string GetChannelText32() = 0;                             // [32]
    virtual bool GetChannelFlag33() = 0;                                    // [33]
    virtual bool GetChannelFlag34() = 0;                                    // [34]
    virtual int GetChannelValue35() = 0;                                    // [35]
    virtual int GetChannelValue36() = 0;                                    // [36]
    virtual void GetSupportedVideoLevels(SupportedVideoLevels &levels) = 0; // [37]
    virtual int GetChannelValue38() = 0;                                    // [38]
    virtual bool AddObserver(IAbstractChannelObserver *observer) = 0;       // [39]
    // [40] may be called from inside the channel's own notification.
    virtual bool RemoveObserver(IAbstractChannelObserver *observer) = 0;
    // [41] waits for a running notification; never call it from inside one.
    virtual bool RemoveObserverSync(IAbstractChannelObserver *observer) = 0;
};

// The device object of the device manager plug-in.
class IBaseAbstractDevice
{
public:
    virtual std::string GetDeviceText0() = 0;                   // [0] an identifying text
    virtual void ReservedDevice1() {}                           // [1]
    virtual void ReservedDevice2() {}                           // [2]
    virtual std::string GetDeviceName() = 0;                    // [3]
    virtual int GetDeviceValue4() = 0;                          // [4]
    virtual int GetDeviceValue5() = 0;                          // [5]
    virtual std::string GetDeviceIP() = 0;                      // [6]
    virtual int GetLoginID() = 0;                               // [7] negative when not logged in
    virtual std::string GetDeviceSerial() = 0;                  // [8]

protected:
    ~IBaseAbstractDevice() = default;
};

class IAbstractDevice : public IBaseAbstractDevice
{
public:
    virtual void ReservedDevice9() {}                           // [9]
    virtual void ReservedDevice10() {}                          // [10]
    virtual void ReservedDevice11() {}                          // [11]
    virtual void ReservedDevice12() {}                          // [12]
    virtual void ReservedDevice13() {}                          // [13]
    virtual void ReservedDevice14() {}                          // [14]
    virtual void ReservedDevice15() {}                          // [15]
    // [16] called before the device is handed back on a log-out request.
    virtual void PrepareLogout() = 0;
    virtual void ReservedDevice17() {}                          // [17]
    virtual void ReservedDevice18() {}                          // [18]
    virtual void ReservedDevice19() {}                          // [19]
    virtual StrGUID GetDeviceGUID() = 0;                        // [20]
    virtual void ReservedDevice21() {}                          // [21]
    virtual void ReservedDevice22() {}                          // [22]
    virtual std::string GetDeviceIPv4() { return GetDeviceIP(); } // [23]
    virtual unsigned short GetDevicePort() { return 0; }        // [24]
    virtual void ReservedDevice25() {}                          // [25]
    virtual void ReservedDevice26() {}                          // [26]
    virtual void ReservedDevice27() {}                          // [27]
    virtual void ReservedDevice28() {}                          // [28]
    virtual void ReservedDevice29() {}                          // [29]
    virtual void ReservedDevice30() {}                          // [30]
    virtual void ReservedDevice31() {}                          // [31]
    virtual std::string GetDeviceShortSerial() { return std::string(); } // [32]
    virtual void ReservedDevice33() {}                          // [33]
    virtual void ReservedDevice34() {}                          // [34]
    virtual void ReservedDevice35() {}                          // [35]
    virtual void ReservedDevice36() {}                          // [36]
    virtual void ReservedDevice37() {}                          // [37]
    virtual void ReservedDevice38() {}                          // [38]
    virtual void ReservedDevice39() {}                          // [39]
    virtual void ReservedDevice40() {}                          // [40]
    virtual void ReservedDevice41() {}                          // [41]
    virtual void ReservedDevice42() {}                          // [42]
    virtual void ReservedDevice43() {}                          // [43]
    virtual bool AddObserver(IAbstractDeviceObserver *observer) = 0;    // [44]
    virtual void ReservedDevice45() {}                          // [45]
    // [46] after it returns, the device no longer calls the observer.
    virtual bool RemoveObserver(IAbstractDeviceObserver *observer) = 0;
};

// The manager object a manager plug-in returns.
class IBaseAbstractDeviceManager
{
public:
    enum { UPGRADE_SERVER_MANAGER = 1 };
    virtual int GetManagerType() = 0;                           // [0] 1: upgrade-server manager
    virtual std::string GetModuleName() = 0;                    // [1]

protected:
    ~IBaseAbstractDeviceManager() = default;
};

class IAbstractDeviceManager : public IBaseAbstractDeviceManager
{
public:
    // A device of the cloud account.
    struct ChannelRecord
    {
        std::string strText0;
        std::string strKey;         // the device's key (its full serial)
        std::string strName;
        int nType = -1;
        int nState = 0;             // 100: online with its cloud service on
        int nChannel = 1;
        LoginParam loginParam;
        int nIndex = -1;
        std::string strFallbackSerial;
        std::string strSerial;      // the cloud serial
    };

    virtual bool GetCloudAccountName(std::string &name) { (void)name; return false; } // [2]
    // [3] null when there is none; hand it back with ReleaseCloudAccount.
    virtual IAbstractSkyvaneAccount *AcquireCloudAccount() { return nullptr; }
    virtual bool ReleaseCloudAccount(IAbstractSkyvaneAccount *account) { (void)account; return false; } // [4]
    // [5] the manager then reads the account's devices and notifies the
    // account's observers.
    virtual bool SetCloudAccount(const CloudAccountRecord &record) { (void)record; return false; }
    virtual void ReservedManager6() {}                          // [6]
    virtual void ReservedManager7() {}                          // [7]
    // [8] the logged-in account's devices; false while nobody is logged in.
    virtual bool GetCloudDevices(std::vector<ChannelRecord> &devices) { (void)devices; return false; }
    virtual bool GetDeviceInfoEx(AbstractDeviceStruct &info, int value) // [9]
    {
        (void)info;
        (void)value;
        return false;
    }
    virtual void ReservedManager10() {}                         // [10]
    virtual bool GetDeviceInfo(AbstractDeviceStruct &info, int loginHandle) = 0; // [11]
    // [12] null if none; hand it back with ReleaseDevice unless it is kept.
    virtual IAbstractDevice *FindDevice(const StrGUID &deviceGUID) = 0;
    // [13] the GUIDs of every device the manager keeps, in its order.
    virtual bool GetDeviceGUIDs(std::vector<StrGUID> &deviceGUIDs) { (void)deviceGUIDs; return false; }
    virtual void ReservedManager14() {}                         // [14]
    virtual bool ReleaseDevice(IAbstractDevice *device) = 0;    // [15]
    // [16] the number of encoding devices in use.
    virtual bool GetUsedEncodingDeviceCount(int &count) { (void)count; return false; }
    // [17] the resource figures: 2 the encoding-device limit, 4 the channels
    // in use, 5 their limit (others the manager's own).
    virtual bool GetResourceFigures(std::vector<unsigned int> &figures) { (void)figures; return false; }
    virtual void ReservedManager18() {}                         // [18]
    virtual void ReservedManager19() {}                         // [19]
    virtual bool CheckManagerFlag20(int a, int b, int c)        // [20]
    {
        (void)a, (void)b, (void)c;
        return false;
    }
    virtual void ReservedManager21() {}                         // [21]
    virtual void ReservedManager22() {}                         // [22]
    virtual bool CheckManagerFlag23(int a, int b) { (void)a, (void)b; return false; } // [23]
    virtual bool CheckManagerFlag24(int a, int b) { (void)a, (void)b; return false; } // [24]
    virtual void ReservedManager25() {}                         // [25]
    // [26] null if none; hand it back with ReleaseChannel unless it is kept.
    virtual IAbstractChannel *FindChannel(const StrGUID &channelGUID) = 0;
    // [27] every channel of a device; each is handed back with ReleaseChannel.
    virtual bool GetChannels(std::vector<IAbstractChannel *> &channels,
                             const StrGUID &deviceGUID) = 0;
    virtual void ReservedManager28() {}                         // [28]
    virtual bool ReleaseChannel(IAbstractChannel *channel) = 0; // [29]
    virtual bool AddObserver(IAbstractDeviceManagerObserver *observer) = 0;    // [30]
    virtual void ReservedManager31() {}                         // [31]
    virtual bool RemoveObserver(IAbstractDeviceManagerObserver *observer) = 0; // [32]

protected:
    ~IAbstractDeviceManager() = default;
};

// The version record of the upgrade-server manager.
struct UpgradeServerManagerVersion
{
    int32_t Version = 0;
};

// The upgrade-server manager of a manager plug-in (GetManagerType 1). Every
// handle it hands out belongs to the caller until ReleaseUpgradeServer.
class IAbstractUpgradeServerManager : public IBaseAbstractDeviceManager
{
public:
    virtual ~IAbstractUpgradeServerManager() = default;                                // [2]
    virtual UpgradeServerManagerVersion GetVersion() = 0;                              // [3]
    // [4] false, with a default record, for an unknown id.
    virtual bool GetUpgradeServerInfo(UpgradeServerInfo &info, std::string id) = 0;
    virtual bool GetAllUpgradeServerInfos(std::vector<UpgradeServerInfo> &infos) = 0; // [5]
    // [6] a new handle; null for an unknown id.
    virtual IAbstractUpgradeServer *GetUpgradeServer(std::string id) = 0;
    // [7] a new handle per session, in id order, appended to an emptied vector.
    virtual bool GetAllUpgradeServers(std::vector<IAbstractUpgradeServer *> &servers) = 0;
    virtual bool ReleaseUpgradeServer(IAbstractUpgradeServer *server) = 0;             // [8]
    virtual bool RegisterObserver(IAbstractUpgradeServerManagerObserver *observer) = 0; // [9]
    // [10] may be called from inside the observer's own call.
    virtual bool UnregisterObserver(IAbstractUpgradeServerManagerObserver *observer) = 0;
    // [11] returns once no notification runs; the observer is not called again.
    virtual bool UnregisterObserverSync(IAbstractUpgradeServerManagerObserver *observer) = 0;
};

} // namespace talvix
