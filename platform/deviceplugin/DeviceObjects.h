#pragma once
// The device and channel objects the plug-in hands out. Their fixed values
// are set at construction; the values that change (name, enabled, online,
// login id) are guarded by each object's own mutex, which is never held
// while calling out. Observers are notified by the device manager from its
// reporting thread only.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "DeviceManagerInterface.h"
#include "ObserverSet.h"

namespace DevicePlugin {

class CDeviceManager;

// The device manager as a device reaches it. Cleared when the manager lets
// the device go, so a device handle kept longer never calls a manager that
// no longer knows it.
class CManagerLink
{
public:
    explicit CManagerLink(CDeviceManager *manager) : m_pManager(manager) {}
    void Detach();
    void RequestLogout(const talvix::StrGUID &deviceGUID);
    // False when the manager let the device go or does not run.
    bool RequestCapture(const talvix::StrGUID &channelGUID);

private:
    std::mutex m_mutex;
    CDeviceManager *m_pManager;
};

// What a channel knows of its device; fixed for the channel's life.
struct ChannelDeviceInfo
{
    talvix::StrGUID deviceGUID;
    std::string serial;
    std::string address;
    unsigned short port = 0;
    std::string mac;
    int deviceClass = 1;
    int typeCode = 0;
    bool picture = true;        // the channels capture pictures
    int cloudMode = 0;          // kCloudBySerial: reached through the cloud account
    std::string cloudSerial;
    std::string captureFolder;  // where they go: "ChannelCapture/" of the program folder
};

class CChannel final : public talvix::IAbstractChannel
{
public:
    CChannel(const talvix::StrGUID &guid, int number, const std::string &name, bool enabled,
             const ChannelDeviceInfo &device, std::shared_ptr<CManagerLink> link);

    // Device-element operations. The meanings of the numbered values are the
    // plug-in's own: texts and numbers of the device and the channel.
    std::string GetName() override;                                  // [0] element name
    std::string GetChannelText2() override { return m_device.serial; }
    int GetChannelValue3() override { return m_device.deviceClass; }
    std::string GetChannelText4() override { return m_device.address; }
    int GetChannelValue5() override { return m_device.port; }
    // [6] 1: a channel without pictures (the compact camera layout), else 0.
    int GetChannelValue6() override { return m_device.picture ? 0 : 1; }
    int GetChannelValue7() override { return m_number; }
    talvix::ChannelRecord GetChannelRecord() override;
    int GetChannelValue9() override { return 0; }
    bool GetChannelFlag10() override { return IsOnline(); }
    std::string GetChannelText11() override { return m_device.deviceGUID; }
    std::string GetChannelText12() override { return m_device.mac; }
    std::string GetChannelText13() override { return m_device.serial; }
    unsigned short GetChannelValue14() override { return m_device.port; }
    int GetChannelValue15() override { return m_device.typeCode; }
    bool GetChannelFlag16() override { return false; }
    bool GetChannelFlag17() override { return false; }
    std::string GetChannelText18() override { return std::string(); }
    std::string GetChannelText19() override { return std::string(); }
    bool GetChannelFlag20() override { return false; }
    bool CheckChannelFlag21(int value) override { return value == m_device.deviceClass; }
    bool CheckChannelFlag22(int value) override { return value == m_number; }
    std::string GetChannelText23() override { return std::string(); }
    int GetChannelValue24() override { return 0; }

    talvix::StrGUID GetChannelGUID() override { return m_guid; }      // [25]
    std::string GetChannelName() override;                          // [26]
    int GetChannelValue27() override { return 0; }                  // [27] one stream source per device
    int GetChannelValue28() override { return m_number; }           // [28] the channel number
    bool IsEnabled() override;                                      // [29]
    bool GetChannelFlag30() override { return IsOnline(); }         // [30] the device is logged in
    // [32] the absolute path of the channel's picture, whether or not it
    // exists yet; empty for a channel without pictures.
    std::string GetChannelText32() override { return CapturePath(); }
    // [33] has the plug-in draw a new picture there and then report channel
    // event 4, on its reporting thread. False when nothing is drawn: a
    // channel without pictures, or one whose device is offline.
    bool GetChannelFlag33() override;
    bool GetChannelFlag34() override { return false; }
    int GetChannelValue35() override { return 0; }
    int GetChannelValue36() override { return 0; }
    void GetSupportedVideoLevels(talvix::SupportedVideoLevels &levels) override;
    int GetChannelValue38() override { return 0; }
    bool AddObserver(talvix::IAbstractChannelObserver *observer) override;
    bool RemoveObserver(talvix::IAbstractChannelObserver *observer) override;
    bool RemoveObserverSync(talvix::IAbstractChannelObserver *observer) override;

    // The manager's side.
    int GetNumber() const { return m_number; }
    const talvix::StrGUID &GetDeviceGUID() const { return m_device.deviceGUID; }
    const std::string &DeviceSerial() const { return m_device.serial; }
    void SetName(const std::string &name);
    void SetEnabled(bool enabled);
    void SetOnline(bool online, int loginID);
    bool IsOnline();
    int LoginID();
    CObserverSet<talvix::IAbstractChannelObserver> &Observers() { return m_observers; }
    std::string CapturePath() const;
    // How many pictures were drawn, this one counted.
    int NextCapture() { return ++m_captures; }

private:
    const talvix::StrGUID m_guid;
    const int m_number;
    const ChannelDeviceInfo m_device;
    const std::shared_ptr<CManagerLink> m_link;
    std::atomic<int> m_captures{0};
    std::mutex m_mutex;
    std::string m_name;
    bool m_enabled;
    bool m_online = false;
    int m_loginID = -1;
    CObserverSet<talvix::IAbstractChannelObserver> m_observers;
};

class CDevice final : public talvix::IAbstractDevice
{
public:
    // sealedPassword is the stored form; the password itself is never kept.
    CDevice(const ChannelDeviceInfo &info, const std::string &name, const std::string &user,
            const std::string &sealedPassword, std::shared_ptr<CManagerLink> link);

    std::string GetDeviceText0() override { return m_info.serial; }  // [0]
    std::string GetDeviceName() override;                           // [3]
    // [4] 0: a device added by address or by discovery, which the device
    // tools list; 100: one added by its cloud serial.
    int GetDeviceValue4() override { return m_info.cloudMode == 3 ? 100 : 0; }
    int GetDeviceValue5() override { return m_info.typeCode; }      // [5]
    std::string GetDeviceIP() override { return m_info.address; }   // [6]
    int GetLoginID() override;                                      // [7]
    std::string GetDeviceSerial() override { return m_info.serial; } // [8]
    // [16] The program hands the device back after a broken link: the
    // plug-in logs out and logs in again at a later check.
    void PrepareLogout() override;
    talvix::StrGUID GetDeviceGUID() override { return m_info.deviceGUID; } // [20]
    unsigned short GetDevicePort() override { return m_info.port; } // [24]
    // [32] the cloud serial of a device added by it; else empty.
    std::string GetDeviceShortSerial() override { return m_info.cloudMode == 3 ? m_info.cloudSerial : std::string(); }
    bool AddObserver(talvix::IAbstractDeviceObserver *observer) override;
    bool RemoveObserver(talvix::IAbstractDeviceObserver *observer) override;

    // The manager's side.
    const ChannelDeviceInfo &Info() const { return m_info; }
    const std::string &User() const { return m_user; }
    const std::string &SealedPassword() const { return m_sealedPassword; }
    void SetLogin(int loginID);
    // The login id, left -1: whoever takes a login id logs it out.
    int TakeLogin();
    bool IsLoggedIn() { return GetLoginID() >= 0; }
    // The last log-in failure reported, so a failure is logged once.
    unsigned int LastLoginError();
    void SetLastLoginError(unsigned int error);
    void DetachLink() { m_link->Detach(); }
    const std::shared_ptr<CManagerLink> &Link() const { return m_link; }
    CObserverSet<talvix::IAbstractDeviceObserver> &Observers() { return m_observers; }

private:
    const ChannelDeviceInfo m_info;
    const std::string m_name;
    const std::string m_user;
    const std::string m_sealedPassword;
    const std::shared_ptr<CManagerLink> m_link;
    std::mutex m_mutex;
    int m_loginID = -1;
    unsigned int m_lastLoginError = 0;
    CObserverSet<talvix::IAbstractDeviceObserver> m_observers;
};

} // namespace DevicePlugin
