#pragma once
// A device-SDK login to a device of the simulated network with the
// credentials the table gives it.
#include <cstdio>

#include "devicesim/DeviceTable.h"
#include "devlink/DevlinkSDK.h"

namespace talvix {
namespace test {

// The login id, or -1 with the SDK's last error set.
inline int LoginDevice(const DeviceSim::Device &device, DLK_DEVICEINFO_V40 *info)
{
    DLK_USER_LOGIN_INFO login = {};
    snprintf(login.sDeviceAddress, sizeof login.sDeviceAddress, "%s", device.address.c_str());
    login.wPort = device.port;
    snprintf(login.sUserName, sizeof login.sUserName, "%s", device.user.c_str());
    snprintf(login.sPassword, sizeof login.sPassword, "%s", device.password.c_str());
    return DLK_Login_V40(&login, info);
}

} // namespace test
} // namespace talvix
