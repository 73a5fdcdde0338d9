#pragma once
// Records the upgrade-server plug-in exchanges with the program about its
// sessions: endpoints, devices to report, upgrade requests, and the update
// offers and upgrade states the server sends back.
#include <string>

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

} // namespace talvix
