#pragma once
// What the upgrade-server plug-in exchanges with the program about its
// sessions: the records (endpoints, devices to report, upgrade requests, the
// update offers and upgrade states the server sends back), the session
// interface and the two observer interfaces. Slot order is binding.
#include <string>
#include <vector>

#include "zezoz/Error.h"

namespace talvix {

// An address with port and credentials: a session's endpoint or a device's
// login.
struct EndpointInfo
{
    int Type = 0; // never read by the plug-in
    std::string Address;
    unsigned short Port = 0;
    std::string UserName;
    std::string Password;
    // Copied along, never read by the plug-in.
    std::string Extra1;
    std::string Extra2;
    std::string Extra3;
    int ExtraValue1 = 0;
    int ExtraValue2 = 0;
};

// One device to report.
struct UpgradeDeviceInfo
{
    std::string Guid;
    std::string Name;
    EndpointInfo Login; // Address, Port, UserName and Password are used
};

// One upgrade request.
struct UpgradeRequestInfo
{
    std::string Guid;
    std::string Name;
    std::string UpdatePackageName;
    std::string UpdatePackagPath;
    int StateFeedBack = 0;
};

// One update offer.
struct UpdateInfoEntry
{
    std::string Guid;
    std::string Name;
    std::string UpdatePackageName;
    std::string UpdateDescription;
    std::string UpdatePackageVersion;
    int Language = 0;
    std::string ConfigVersion;
    std::string DevTypeName;
    std::string FirmwareVersion;
    std::string BuildNumber;
};

// One upgrade state.
struct UpdateStateEntry
{
    std::string Guid;
    std::string Name;
    std::string UpdatePackageName;
    int Progress = 0;
    int State = 0;
    int Error = 0;
};

// The description of one session.
struct UpgradeServerInfo
{
    std::string Id;
    std::string Name;
    std::string Address;
    unsigned short Port = 0;
    bool Connected = false;
};

// Told about one session's changes, on the plug-in's notify loop. A record
// is valid during the call only.
class IAbstractUpgradeServerObserver
{
public:
    enum {
        NameChanged = 0,
        EndpointChanged = 1,
        Connected = 2,
        ConnectFailed = 3,
        Closed = 4,
        KeyExchanged = 5,
        ExchangeRefused = 6,
        UpdateInfosReceived = 7,
        UpdateStatesReceived = 8,
    };

    // Fields a code does not use are empty or 0.
    struct Param
    {
        std::string ServerId;
        int Code = 0;
        int ErrorModule = 0; // ConnectFailed
        int ErrorCode = 0;   // ConnectFailed
        std::string Name;    // NameChanged
        EndpointInfo Endpoint; // EndpointChanged
        std::vector<UpdateInfoEntry> UpdateInfos;   // UpdateInfosReceived
        std::vector<UpdateStateEntry> UpdateStates; // UpdateStatesReceived
    };

    virtual void UpdateUpgradeServerState(const Param &param) = 0;  // [0]

protected:
    ~IAbstractUpgradeServerObserver() = default;
};

// Told about the plug-in's sessions, on the plug-in's notify loop.
class IAbstractUpgradeServerManagerObserver
{
public:
    enum { ServerAdded = 0 };

    struct Param
    {
        int Code = ServerAdded;
        std::string ServerId;
    };

    virtual void UpdateUpgradeServerManagerState(const Param &param) = 0;  // [0]

protected:
    ~IAbstractUpgradeServerManagerObserver() = default;
};

// One session as the program holds it: a handle that the manager hands out
// and takes back (ReleaseUpgradeServer). It may be called from any thread.
class IAbstractUpgradeServer
{
public:
    virtual ~IAbstractUpgradeServer() = default;                                        // [0]
    virtual std::string GetId() = 0;                                                    // [1]
    virtual std::string GetName() = 0;                                                  // [2]
    virtual std::string GetAddress() = 0;                                               // [3]
    virtual unsigned short GetPort() = 0;                                               // [4]
    // [5] the WebSocket connection is established.
    virtual bool IsConnected() = 0;
    virtual bool IsExchangeAllowed() = 0;                                               // [6]
    virtual Zezoz::ErrorCode GetLastConnectError() = 0;                                 // [7]
    virtual UpgradeServerInfo GetInfo() = 0;                                            // [8]
    // [9]-[11] queue the work on the plug-in's worker loop and return at once.
    virtual bool PostAddDevices(std::vector<UpgradeDeviceInfo> &devices) = 0;
    virtual bool PostDelDevices(std::vector<std::string> &guids) = 0;
    virtual bool PostSetDeviceUpdate(std::vector<UpgradeRequestInfo> &requests) = 0;
    virtual bool RegisterObserver(IAbstractUpgradeServerObserver *observer) = 0;        // [12]
    // [13] may be called from inside the observer's own call.
    virtual bool UnregisterObserver(IAbstractUpgradeServerObserver *observer) = 0;
    // [14] returns once no notification runs; the observer is not called again.
    virtual bool UnregisterObserverSync(IAbstractUpgradeServerObserver *observer) = 0;
    virtual std::string GetModuleName() = 0;                                            // [15]
};

} // namespace talvix
