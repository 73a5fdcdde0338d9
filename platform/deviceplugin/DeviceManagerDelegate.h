#pragma once
// The device plug-in's device manager as the program sees it: the device
// manager's slots, and the plug-in's own operations that the program reaches
// with a dynamic cast of the device manager it was given.
//
// Everything here is declared inline or pure, so the class has no key
// function: a program that only includes this header can cast to it and call
// it without linking the plug-in.
#include <string>
#include <vector>

#include "DeviceManagerInterface.h"
#include "zezoz/Error.h"

namespace DevicePlugin {

// Codes of module 0 that the plug-in's own operations report; failures of
// the device SDK are reported with module 1 and the SDK's code.
enum {
    kErrorBadArgument = 3,     // an empty or too long text, port 0
    kErrorDatabase = 50,       // the "Device" database could not be written
    kErrorNotStarted = 300,    // the plug-in is not started
    kErrorDeviceExists = 301,  // a device with that serial is already kept
    kErrorNoSuchDevice = 302,  // no device with that GUID
    kErrorCredentials = 303,   // the password could not be sealed
    kErrorPasswordUnreadable = 304, // a kept password cannot be unsealed with this folder's key
    kErrorOtherDevice = 305,   // another device answers at the device's address
};

// What the device wizard asks for a device.
struct DeviceLoginParam
{
    std::string address;     // host name or address, at most 128 bytes
    unsigned short port = 0; // the SDK service port
    std::string user;        // at most 63 bytes
    std::string password;    // at most 63 bytes; never logged, stored sealed
    std::string nickname;    // the device's name in the client; empty: its own name
    std::string domain;      // the cloud domain of a device handed over from the cloud; else empty
};

// A kept device with what logs in to it. The password is in the clear, in
// memory only: whoever takes it never logs or records it and wipes it.
struct KeptDeviceLogin
{
    talvix::StrGUID guid;
    std::string name;
    std::string address;
    unsigned short port = 0;
    std::string user;
    std::string password;
};

class CDeviceManagerDelegate : public talvix::IAbstractDeviceManager
{
public:
    // Logs in to the device, keeps it with its channels in the "Device"
    // database and announces it (device manager event 0) on the plug-in's
    // reporting thread. On failure error (and the calling thread's last
    // error) says why, and nothing is kept.
    virtual bool AddDevice(const DeviceLoginParam &param, talvix::StrGUID &deviceGUID,
                           Zezoz::ErrorCode &error) = 0;
    // Binds the device of that cloud serial to the logged-in cloud account
    // when code is its verification code (the device online, not bound to
    // another account), and keeps it with the code sealed, reached through
    // the cloud (no device-SDK login). Errors of module 20 (the cloud's):
    // not logged in, no such device, wrong code, bound elsewhere, offline;
    // a kept device gives kErrorDeviceExists.
    virtual bool AddCloudDevice(const std::string &cloudSerial, const std::string &code,
                                talvix::StrGUID &deviceGUID, Zezoz::ErrorCode &error) = 0;
    // Forgets the device and its channels, logs out and announces the
    // removal (device manager event 1). Handles given out stay usable until
    // they are handed back.
    virtual bool RemoveDevice(const talvix::StrGUID &deviceGUID, Zezoz::ErrorCode &error) = 0;

    // Checks every device against the network now (log-in of devices that
    // are not logged in, channel changes) on the reporting thread, and
    // returns once the resulting reports are delivered. Does nothing while
    // the plug-in is stopped.
    virtual void CheckDevices() = 0;
    // Returns once every report queued so far has been delivered. Returns at
    // once when called from a report.
    virtual void WaitForReports() = 0;

    // Every kept device, in the order they were added, with its login (a
    // device whose password cannot be unsealed with this folder's key is
    // left out). False, with nothing appended, while the plug-in is not open.
    virtual bool GetKeptDeviceLogins(std::vector<KeptDeviceLogin> &devices) = 0;

    // Why the last log-in to a kept device failed: as the device refused it
    // (module 1, the device SDK's code) or as the plug-in did (module 0,
    // kErrorPasswordUnreadable or kErrorOtherDevice). False while it is
    // logged in, before a log-in of it failed, for a device reached through
    // the cloud and for one not kept.
    virtual bool GetLoginFailure(const talvix::StrGUID &deviceGUID, Zezoz::ErrorCode &error) = 0;

    // Handles given out by FindDevice and GetChannels/FindChannel and not
    // yet handed back.
    virtual int OutstandingDeviceHandles() = 0;
    virtual int OutstandingChannelHandles() = 0;

protected:
    ~CDeviceManagerDelegate() = default;
};

} // namespace DevicePlugin
