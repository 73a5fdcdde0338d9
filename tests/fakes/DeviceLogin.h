#pragma once
// A device-SDK login to a device of the simulated network with the
// credentials the table gives it, and the network and SDK set up for a test
// and reset after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "SimDevice.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkTest.h"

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

// A fresh device SDK over a simulated network of these devices.
inline void UseSimulatedDevices(const std::vector<DeviceSim::Device> &table)
{
    DevlinkTest::Reset();
    std::string error;
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetDevices(table, &error)) << error;
    ASSERT_TRUE(DLK_Init());
}

// The SDK, the network and the call recorder as they were before the test.
inline void ResetSimulatedDevices()
{
    DevlinkTest::Reset();
    DeviceSim::CDeviceNetwork::Instance().ResetForTest();
    CallRecorder::Clear();
}

} // namespace test
} // namespace talvix
