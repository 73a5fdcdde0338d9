#pragma once
// The device plug-in's device manager. It keeps the client's devices and
// their channels in the "Device" database of the program folder, logs in to
// them through the device SDK over the simulated device network, and reports
// devices and channels from a thread of its own.
//
// Life cycle: Open (database, key, devices read: from then on FindDevice and
// FindChannel answer from the file, channels enabled as stored, all offline)
// -> Start (reporting thread: logs in and checks the devices) -> Stop (logs
// out) -> Close. Handles are counted; an object lives while a handle to it
// is out, even after its device was removed or the manager closed.
//
// Locks: m_changeMutex serialises the changes of the kept devices (database
// and memory together) and is taken before m_mutex, which guards the maps and
// handle counts. Neither is held while an observer is called or the device
// SDK is asked to log in.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CloudAccount.h"
#include "DeviceManagerDelegate.h"
#include "DeviceObjects.h"
#include "DeviceStore.h"
#include "ObserverSet.h"
#include "PasswordCipher.h"
#include "ReportThread.h"
#include "devicesim/DeviceTable.h"

namespace DevicePlugin {

class CDeviceManager final : public CDeviceManagerDelegate
{
public:
    static constexpr const char *kModuleName = "DevicePlugin";

    CDeviceManager();
    ~CDeviceManager();
    CDeviceManager(const CDeviceManager &) = delete;
    CDeviceManager &operator=(const CDeviceManager &) = delete;

    // programDir ends with '/'. False, logged, when the device SDK, the key
    // or the database cannot be used. True at once when open.
    bool Open(const std::string &programDir);
    // Starts the reporting thread, which logs in to the devices at once and
    // checks them every checkIntervalMs milliseconds (never when 0).
    void Start(int checkIntervalMs);
    // Delivers the reports queued, ends the reporting thread and logs out.
    void Stop();
    // Stops, forgets the devices and closes the database.
    void Close();

    // From a device's PrepareLogout.
    void RequestLogout(const talvix::StrGUID &deviceGUID);
    // From a channel's operation 33: draws the channel's picture and reports
    // channel event 4 on the reporting thread; nothing when the device is
    // logged out, and when it no longer answers its link counts as broken
    // (channel event 3). False when the thread does not run.
    bool RequestCapture(const talvix::StrGUID &channelGUID);

    // The folder of the channels' pictures, under the program folder.
    static constexpr const char *kCaptureFolder = "ChannelCapture/";

    // IBaseAbstractDeviceManager and IAbstractDeviceManager.
    int GetManagerType() override { return 0; }
    std::string GetModuleName() override { return kModuleName; }
    bool GetDeviceInfo(talvix::AbstractDeviceStruct &info, int loginHandle) override;
    // The cloud account: true with its name (empty while logged out); the
    // account object only while the manager is open.
    bool GetCloudAccountName(std::string &name) override;
    talvix::IAbstractSkyvaneAccount *AcquireCloudAccount() override;
    bool ReleaseCloudAccount(talvix::IAbstractSkyvaneAccount *account) override;
    bool SetCloudAccount(const talvix::CloudAccountRecord &record) override;
    bool GetCloudDevices(std::vector<ChannelRecord> &devices) override;
    talvix::IAbstractDevice *FindDevice(const talvix::StrGUID &deviceGUID) override;
    bool ReleaseDevice(talvix::IAbstractDevice *device) override;
    // The GUIDs of the devices kept, in the order they were added.
    bool GetDeviceGUIDs(std::vector<talvix::StrGUID> &deviceGUIDs) override;
    talvix::IAbstractChannel *FindChannel(const talvix::StrGUID &channelGUID) override;
    // The About counts: the devices kept; figures 0 to 5 are 0, 0, the
    // device limit (256), 0, the channels kept and the channel limit (1024).
    static constexpr unsigned int kMaxEncodingDevices = 256;
    static constexpr unsigned int kMaxChannels = 1024;
    bool GetUsedEncodingDeviceCount(int &count) override;
    bool GetResourceFigures(std::vector<unsigned int> &figures) override;
    // Appends every channel of the device in channel order, each a handle.
    bool GetChannels(std::vector<talvix::IAbstractChannel *> &channels,
                     const talvix::StrGUID &deviceGUID) override;
    bool ReleaseChannel(talvix::IAbstractChannel *channel) override;
    bool AddObserver(talvix::IAbstractDeviceManagerObserver *observer) override;
    // After it returns the observer is not called again.
    bool RemoveObserver(talvix::IAbstractDeviceManagerObserver *observer) override;

    // CDeviceManagerDelegate.
    bool AddDevice(const DeviceLoginParam &param, talvix::StrGUID &deviceGUID,
                   Zezoz::ErrorCode &error) override;
    bool AddCloudDevice(const std::string &cloudSerial, const std::string &code, talvix::StrGUID &deviceGUID,
                        Zezoz::ErrorCode &error) override;
    bool RemoveDevice(const talvix::StrGUID &deviceGUID, Zezoz::ErrorCode &error) override;
    void CheckDevices() override;
    void WaitForReports() override;
    bool GetKeptDeviceLogins(std::vector<KeptDeviceLogin> &devices) override;
    int OutstandingDeviceHandles() override;
    int OutstandingChannelHandles() override;
    bool GetLoginFailure(const talvix::StrGUID &deviceGUID, Zezoz::ErrorCode &error) override;

    // The kept devices in the order they were added (for the plug-in's own
    // device list).
    std::vector<std::shared_ptr<CDevice>> ListKeptDevices() { return KeptDevices(); }
    // Whether the device is online, by the one rule every part of the
    // plug-in uses: logged in, or, reached through the cloud account (which
    // gives no login), while the network has it.
    bool IsDeviceOnline(const std::shared_ptr<CDevice> &device);

private:
    typedef std::shared_ptr<CDevice> DevicePtr;
    typedef std::shared_ptr<CChannel> ChannelPtr;

    struct DeviceEntry
    {
        DevicePtr device;
        std::vector<ChannelPtr> channels; // in channel order
    };
    template <class T>
    struct Held
    {
        int count = 0;
        std::shared_ptr<T> object; // keeps the object while a handle is out
    };

    // Seals secret (the password, or the verification code of a device added
    // by its cloud serial), stores the device with the network's channels,
    // keeps it with loginID and announces it. False with error set.
    bool Keep(DeviceRow &row, const std::string &secret, const DeviceSim::Device &network, int loginID,
              Zezoz::ErrorCode &error);

    // The rule of IsDeviceOnline, on values known already.
    static bool CountsOnline(int loginID, int cloudMode, bool networkHasIt);

    // On the reporting thread.
    void RunCheck();
    void CheckDevice(const DevicePtr &device);
    // A device reached through the cloud: its channels online while the
    // network has the device, with channel events 2 and 3 as that changes.
    void CheckCloudDevice(const DevicePtr &device);
    bool LogIn(const DevicePtr &device);
    void SyncChannels(const DevicePtr &device);
    void LogOutForBrokenLink(const talvix::StrGUID &deviceGUID);
    void Capture(const talvix::StrGUID &channelGUID);
    void NotifyManager(int type, const talvix::StrGUID &deviceGUID);
    void NotifyDevice(const DevicePtr &device, const talvix::IAbstractDeviceObserver::Param &param);
    void NotifyChannel(const ChannelPtr &channel, const talvix::IAbstractChannelObserver::Param &param);

    DevicePtr FindKept(const talvix::StrGUID &deviceGUID);
    std::vector<ChannelPtr> ChannelsOf(const talvix::StrGUID &deviceGUID);
    std::vector<DevicePtr> KeptDevices();
    bool IsSerialKept(const std::string &serial);
    void SetChannelsOnline(const talvix::StrGUID &deviceGUID, bool online, int loginID);
    // Logs out whatever login the device holds.
    static void LogOut(const DevicePtr &device);

    std::mutex m_changeMutex; // one change of the kept devices at a time
    std::mutex m_mutex;       // guards the members below
    bool m_open = false;
    bool m_started = false;
    std::string m_captureFolder; // set by Open
    std::vector<talvix::StrGUID> m_order; // devices in the order they were added
    std::map<talvix::StrGUID, DeviceEntry> m_devices;
    std::map<talvix::StrGUID, ChannelPtr> m_channels;
    std::map<talvix::IAbstractDevice *, Held<CDevice>> m_deviceHandles;
    std::map<talvix::IAbstractChannel *, Held<CChannel>> m_channelHandles;

    std::mutex m_cipherMutex; // guards m_cipher
    CPasswordCipher m_cipher;
    CDeviceStore m_store;
    CObserverSet<talvix::IAbstractDeviceManagerObserver> m_observers;
    CReportThread m_reports;
    CCloudAccount m_cloudAccount{m_reports};
};

} // namespace DevicePlugin
