#pragma once
// Shared by the sources of CDeviceManager (DeviceManager.cpp, its log-in in
// DeviceManagerLogin.cpp and its channel sync in DeviceManagerChannelSync.cpp):
// the logger and the helpers more than one of them uses (each source names
// itself in its log lines).
#include <cstring>
#include <string>

#include <QUuid>

#include "DeviceStore.h"
#include "devicesim/DeviceTable.h"
#include "devlink/DevlinkSDK.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace DevicePlugin {
namespace details {

constexpr char kLogger[] = "DevicePlugin";

// The simulated network holds as many devices as the plug-in keeps.
static_assert(DeviceSim::kMaxDevices == kMaxDevices, "the simulated network and the plug-in keep as many devices");

inline Zezoz::CLog *Log() { return Zezoz::CSingleton<Zezoz::CLog>::Instance(); }

// A device's last log-in failure, where it is not the device SDK's code: the
// password cannot be unsealed, another device answers at its address, or
// (a device reached through the cloud) the cloud does not reach it.
constexpr unsigned int kUnsealFailed = 0xFFFFFFFFu;
constexpr unsigned int kOtherDevice = 0xFFFFFFFEu;
constexpr unsigned int kOutOfReach = 0xFFFFFFFDu;

// A text of a fixed field of an SDK record, up to its first zero; empty when
// the field has none.
inline std::string FieldText(const char *field, size_t size)
{
    const void *end = std::memchr(field, '\0', size);
    return end ? std::string(field, static_cast<const char *>(end) - field) : std::string();
}

inline std::string NewGUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// Logs in through the device SDK, wiping the login record with the password
// after use. The login id, or -1 with the SDK's last error set.
int LoginDevice(const std::string &address, unsigned short port, const std::string &user,
                const std::string &password, DLK_DEVICEINFO_V40 &out);

// A row of its own (a new GUID) for a channel of the device on the network;
// a channel without a name is called "Camera NN".
ChannelRow NewChannelRow(const DeviceSim::Channel &channel, const std::string &deviceGUID);

} // namespace details
} // namespace DevicePlugin
