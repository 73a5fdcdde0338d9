// The device plug-in's cloud account over the shipped simulated cloud: the
// login hand-over, its notifications and their thread, the device list, the
// logout and the end of notifications.
#include <gtest/gtest.h>

#include <log4cxx/logger.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "DeviceManager.h"
#include "DevicePluginFolder.h"
#include "devicesim/DeviceNetwork.h"
#include "skyvane/SkyvaneBridge.h"
#include "skyvane/SkyvaneTest.h"
#include "tablestore/SQRuda3.h"
#include "zezoz/LogCapture.h"

using namespace talvix;
using DevicePlugin::CDeviceManager;

namespace {

typedef IAbstractSkyvaneAccountObserver::Param Param;

// Keeps copies of the notifications under a lock, because they arrive on another thread than the
// one that reads them. The thread ids are recorded beside them to show where the calls came from.
class AccountRecorder final : public IAbstractSkyvaneAccountObserver
{
public:
    void UpdateSkyvaneAccountState(const Param &param) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        params.push_back(param);
        threads.push_back(std::this_thread::get_id());
    }
    // Returns each notification as state, event kind, error module and error code, and empties the
    // list so that the next call sees newer ones only. The thread ids are kept, so threads.front()
    // still names the thread of the first notification.
    std::vector<std::vector<int>> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::vector<int>> out;
        for (const Param &p : params)
            out.push_back({p.state, p.nEventKind, p.nErrorModule, p.nErrorCode});
        params.clear();
        return out;
    }
    std::mutex mutex;
    std::vector<Param> params;
    std::vector<std::thread::id> threads;
};

// The kinds of the channel events delivered, in order.
class ChannelEvents final : public IAbstractChannelObserver
{
public:
    void UpdateChannelState(const IAbstractChannelObserver::Param &param) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_types.push_back(param.type);
    }
    // Swapping under the lock hands over the events and clears the list in one step, so none
    // arriving in between is lost or returned twice.
    std::vector<int> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<int> types;
        types.swap(m_types);
        return types;
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_types;
};

// Runs a started manager over a temporary plug-in folder and the simulated cloud, which is reset
// before and after a test so that logins and injected failures do not carry over.
class CloudAccountTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(m_folder.Make());
        SkyvaneTest::Reset();
        m_manager = std::make_unique<CDeviceManager>();
        ASSERT_TRUE(m_manager->Open(m_folder.dir));
        m_manager->Start(0);
    }
    void TearDown() override
    {
        // The manager goes first: it still works on the folder and the simulated cloud that the
        // next two calls clear away.
        m_manager.reset();
        SkyvaneTest::Reset();
        m_folder.Remove();
    }
    // Asks the simulated network for a token on each call, so every login in these tests uses a
    // token issued for it.
    CloudAccountRecord Record()
    {
        return CloudAccountRecord{"192.0.2.101", "demo@example.com",
                                  DeviceSim::CDeviceNetwork::Instance().IssueCloudToken("demo@example.com")};
    }

    // Logs in to the cloud account and adds the recorder by its cloud serial.
    void AddTheRecorderThroughTheCloud(talvix::StrGUID &guid)
    {
        // The ASSERTs here leave just this function. Callers wrap it in ASSERT_NO_FATAL_FAILURE so
        // that a failed setup also ends their test.
        ASSERT_TRUE(m_manager->SetCloudAccount(Record()));
        m_manager->WaitForReports();
        Zezoz::ErrorCode error;
        ASSERT_TRUE(m_manager->AddCloudDevice("000000020", "MREC24", guid, error)) << error.module << "/" << error.code;
    }

    DevicePlugin::test::DevicePluginFolder m_folder;
    std::unique_ptr<CDeviceManager> m_manager;
};

} // namespace

// Follows one account from the state before login, through login and a device going offline, to
// logout. The observer stays registered throughout, and Take is called after each step to separate
// its notifications.
TEST_F(CloudAccountTest, LoginNotifiesOnTheReportingThreadAndListsTheAccountsDevices)
{
    IAbstractDeviceManager *manager = m_manager.get();
    // Starts with a wrong value to show that the call writes an empty name before login. Asking
    // for the name succeeds then, while asking for the devices fails.
    std::string name = "stale";
    ASSERT_TRUE(manager->GetCloudAccountName(name));
    EXPECT_EQ(name, "");
    std::vector<IAbstractDeviceManager::ChannelRecord> devices;
    EXPECT_FALSE(manager->GetCloudDevices(devices));

    AccountRecorder recorder;
    IAbstractSkyvaneAccount *account = manager->AcquireCloudAccount();
    ASSERT_NE(account, nullptr);
    ASSERT_TRUE(account->AddObserver(&recorder));
    // Giving the account back does not end the registration: the notifications below still reach
    // the recorder.
    ASSERT_TRUE(manager->ReleaseCloudAccount(account));

    ASSERT_TRUE(manager->SetCloudAccount(Record()));
    m_manager->WaitForReports();
    // The login yields two notifications without an error, a first one of state 0 and a second of
    // state 1 with event kind 1. The next test makes the list fail and gets kind 2 in the second
    // place.
    EXPECT_EQ(recorder.Take(), (std::vector<std::vector<int>>{{0, 0, 0, 0}, {1, 1, 0, 0}}));
    EXPECT_NE(recorder.threads.front(), std::this_thread::get_id());
    ASSERT_TRUE(manager->GetCloudAccountName(name));
    EXPECT_EQ(name, "demo@example.com");

    ASSERT_TRUE(manager->GetCloudDevices(devices));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].strName, "Front Gate");
    EXPECT_EQ(devices[0].strKey, "RUDIC-000000011");
    EXPECT_EQ(devices[0].strSerial, "000000011");
    EXPECT_EQ(devices[0].strFallbackSerial, devices[0].strKey);
    EXPECT_EQ(devices[0].nState, 100);
    // Changes the simulated network without a new login. The next list must already show the
    // device with state 0 in place of 100, so the state is not one remembered from the login.
    DeviceSim::CDeviceNetwork::Instance().SetOnline(devices[0].strKey, false);
    ASSERT_TRUE(manager->GetCloudDevices(devices));
    EXPECT_EQ(devices[0].nState, 0);

    account = manager->AcquireCloudAccount();
    ASSERT_TRUE(account->Logout());
    // The name is gone as soon as Logout returns, while its notification is read after waiting for
    // the reports.
    EXPECT_EQ(account->GetAccountName(), "");
    m_manager->WaitForReports();
    EXPECT_EQ(recorder.Take(), (std::vector<std::vector<int>>{{2, 3, 0, 0}}));
    EXPECT_FALSE(manager->GetCloudDevices(devices));

    // Once removed, or once the plug-in stopped, nothing more arrives.
    ASSERT_TRUE(account->RemoveObserver(&recorder));
    // Adding again after a removal must work, and so must the second removal. The login that
    // follows then runs with no recorder registered.
    ASSERT_TRUE(account->AddObserver(&recorder) && account->RemoveObserver(&recorder));
    manager->ReleaseCloudAccount(account);
    ASSERT_TRUE(manager->SetCloudAccount(Record()));
    m_manager->WaitForReports();
    EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(CloudAccountTest, AListFailureIsReportedWithItsModuleAndCode)
{
    AccountRecorder recorder;
    IAbstractSkyvaneAccount *account = m_manager->AcquireCloudAccount();
    ASSERT_TRUE(account->AddObserver(&recorder));
    // Set before the login because the device list is fetched in the course of it. The login's own
    // first notification must still come through without an error.
    SkyvaneTest::InjectFailure("SkyvaneShared::AccountDevices");
    ASSERT_TRUE(m_manager->SetCloudAccount(Record()));
    m_manager->WaitForReports();
    // The state is 1 as after a good login. The failure shows in event kind 2 and in the module
    // and code that come with it.
    EXPECT_EQ(recorder.Take(),
              (std::vector<std::vector<int>>{{0, 0, 0, 0}, {1, 2, kModuleSkyvane, SKYVANE_ERR_NETWORK}}));

    // After Stop a login is refused, and a logout on the account still held delivers nothing. The
    // recorder lives on this function's stack, so it is removed before the test returns.
    m_manager->Stop();
    EXPECT_FALSE(m_manager->SetCloudAccount(Record()));
    account->Logout();
    EXPECT_TRUE(recorder.Take().empty());
    account->RemoveObserver(&recorder);
    m_manager->Close();
    EXPECT_EQ(m_manager->AcquireCloudAccount(), nullptr);
}

// Tries the add without a login, with wrong data and with correct data, then adds the same device
// again and at last reopens the folder. The error's module tells refusals by the cloud from the
// manager's own.
TEST_F(CloudAccountTest, AddingByCloudSerialBindsAndKeepsTheDeviceReachedThroughTheCloud)
{
    const char kRecorderCloudSerial[] = "000000020";
    talvix::StrGUID guid;
    Zezoz::ErrorCode error;
    EXPECT_FALSE(m_manager->AddCloudDevice(kRecorderCloudSerial, "MREC24", guid, error));
    EXPECT_EQ(error, (Zezoz::ErrorCode{kModuleSkyvane, SKYVANE_ERR_NOT_LOGGED_IN}));

    ASSERT_TRUE(m_manager->SetCloudAccount(Record()));
    m_manager->WaitForReports();
    // Three ways to be refused: a wrong last digit, the right code in lower case, which shows that
    // case counts, and a serial the cloud does not know.
    const struct
    {
        const char *serial;
        const char *code;
        int error;
    } refused[] = {
        {kRecorderCloudSerial, "MREC25", SKYVANE_ERR_CODE},
        {kRecorderCloudSerial, "mrec24", SKYVANE_ERR_CODE},
        {"000000099", "MREC24", SKYVANE_ERR_NO_DEVICE},
    };
    for (const auto &c : refused) {
        EXPECT_FALSE(m_manager->AddCloudDevice(c.serial, c.code, guid, error)) << c.code;
        EXPECT_EQ(error, (Zezoz::ErrorCode{kModuleSkyvane, c.error})) << c.code;
    }
    // None of the refused attempts may have left a device behind in the manager.
    std::vector<StrGUID> kept;
    m_manager->GetDeviceGUIDs(kept);
    EXPECT_TRUE(kept.empty());

    ASSERT_TRUE(m_manager->AddCloudDevice(kRecorderCloudSerial, "MREC24", guid, error))
        << error.module << "/" << error.code;
    IAbstractDevice *device = m_manager->FindDevice(guid);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetDeviceName(), "Main Recorder");
    // The value 100 marks a device reached through the cloud. A device added by its address reads
    // 0 here, as the last test shows.
    EXPECT_EQ(device->GetDeviceValue4(), 100);
    EXPECT_EQ(device->GetDeviceShortSerial(), kRecorderCloudSerial);
    EXPECT_LT(device->GetLoginID(), 0) << "no device-SDK login";
    m_manager->ReleaseDevice(device);
    std::vector<IAbstractChannel *> channels;
    ASSERT_TRUE(m_manager->GetChannels(channels, guid));
    EXPECT_EQ(channels.size(), 8u);
    // GetChannels hands out channels that have to be released one by one.
    for (IAbstractChannel *channel : channels)
        m_manager->ReleaseChannel(channel);
    // Bound to the account now, and kept once.
    std::vector<IAbstractDeviceManager::ChannelRecord> devices;
    // The account listed one device in the login test. The recorder is the second, which shows
    // that adding it also bound it to the account.
    ASSERT_TRUE(m_manager->GetCloudDevices(devices));
    EXPECT_EQ(devices.size(), 2u);
    EXPECT_FALSE(m_manager->AddCloudDevice(kRecorderCloudSerial, "MREC24", guid, error));
    EXPECT_EQ(error.code, DevicePlugin::kErrorDeviceExists);

    // Kept across a restart, the code sealed in the file.
    m_manager.reset();
    // The manager is destroyed before the file is read, so the bytes are those left on disk when
    // nothing has it open any more.
    const std::string file = m_folder.dir + "Device";
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searches the raw bytes, so the code would be found in plain form wherever in the file it
    // stood.
    EXPECT_EQ(bytes.find("MREC24"), std::string::npos);
    m_manager = std::make_unique<CDeviceManager>();
    // The new manager is neither started nor logged in to the cloud, so what it knows of the
    // device comes from the file.
    ASSERT_TRUE(m_manager->Open(m_folder.dir));
    device = m_manager->FindDevice(guid);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetDeviceValue4(), 100);
    m_manager->ReleaseDevice(device);
}

// A device reached through the cloud has no device-SDK login: its channels
// are online, and draw pictures, while the network has the device.
TEST_F(CloudAccountTest, ADeviceReachedThroughTheCloudIsOnlineWhileTheNetworkHasIt)
{
    // The simulated network is switched by the long serial, while AddCloudDevice took the short
    // "000000020" of the same recorder.
    const char kRecorderSerial[] = "RUDNV-000000020";
    talvix::StrGUID guid;
    ASSERT_NO_FATAL_FAILURE(AddTheRecorderThroughTheCloud(guid));
    std::vector<IAbstractChannel *> channels;
    ASSERT_TRUE(m_manager->GetChannels(channels, guid));
    IAbstractChannel *channel = channels.at(0);
    ChannelEvents events;
    channel->AddObserver(&events);
    EXPECT_TRUE(channel->GetChannelFlag30());
    EXPECT_TRUE(channel->GetChannelFlag33());
    // Event 4 comes by way of the reports, so the test waits for them before it takes the events.
    m_manager->WaitForReports();
    EXPECT_EQ(events.Take(), std::vector<int>{4});

    // Off the network: the next check finds it, and it draws nothing.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetOnline(kRecorderSerial, false));
    m_manager->CheckDevices();
    // No wait is needed here: the event of a check has been delivered by the time CheckDevices
    // returns.
    EXPECT_EQ(events.Take(), std::vector<int>{3});
    EXPECT_FALSE(channel->GetChannelFlag30());
    EXPECT_FALSE(channel->GetChannelFlag33());

    // Back on it: online at the next check.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetOnline(kRecorderSerial, true));
    m_manager->CheckDevices();
    // Coming back gives two events in a fixed order: 2 from the check itself, then 4 once the
    // reports are through.
    EXPECT_EQ(events.Take(), std::vector<int>{2});
    EXPECT_TRUE(channel->GetChannelFlag33());
    m_manager->WaitForReports();
    EXPECT_EQ(events.Take(), std::vector<int>{4});

    // The observer is a local object, so it must be unregistered before the channels are released
    // and the test returns.
    EXPECT_TRUE(channel->RemoveObserverSync(&events));
    for (IAbstractChannel *c : channels)
        m_manager->ReleaseChannel(c);
}

// A device reached through the cloud that is offline at the start is
// logged, once however often it is checked, as a device by address logs
// its failed login; when it is back, that is logged too.
TEST_F(CloudAccountTest, ADeviceReachedThroughTheCloudOfflineAtTheStartIsLogged)
{
    const char kRecorderSerial[] = "RUDNV-000000020";
    talvix::StrGUID guid;
    ASSERT_NO_FATAL_FAILURE(AddTheRecorderThroughTheCloud(guid));
    m_manager->WaitForReports();
    IAbstractDevice *device = m_manager->FindDevice(guid);
    ASSERT_NE(device, nullptr);
    // Taken from the first manager, because the expected log lines at the end contain the name.
    const std::string name = device->GetDeviceName();
    m_manager->ReleaseDevice(device);
    // Switched off before the second manager exists, so that manager meets the device offline from
    // its start.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetOnline(kRecorderSerial, false));

    // The root level is opened up so that the INFO line is captured too. The old level is kept and
    // put back below, since the logger is shared by the whole process.
    const log4cxx::LevelPtr level = log4cxx::Logger::getRootLogger()->getLevel();
    log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getAll());
    // Attached before the restart, so that the messages of the new manager's start are in the
    // capture.
    std::shared_ptr<Zezoz::CCaptureAppender> capture = Zezoz::CCaptureAppender::Attach();
    m_manager.reset();
    m_manager = std::make_unique<CDeviceManager>();
    ASSERT_TRUE(m_manager->Open(m_folder.dir));
    m_manager->Start(0);
    // Two checks while the device is offline. With the start before them they give several chances
    // to log, and the result must hold a single warning.
    m_manager->CheckDevices();
    m_manager->CheckDevices();
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetOnline(kRecorderSerial, true));
    m_manager->CheckDevices();
    // Lets outstanding reports finish while the capture is still attached, so that a late line is
    // counted as well.
    m_manager->WaitForReports();
    capture->Detach();
    log4cxx::Logger::getRootLogger()->setLevel(level);

    std::vector<std::string> lines;
    // Both expected messages contain this phrase, and the filter keeps unrelated lines of the
    // manager out of the comparison. The level is put in front so that it is compared too.
    for (const Zezoz::CCapturedLogEvent &event : capture->Events())
        if (event.message.find("through the cloud account") != std::string::npos)
            lines.push_back(event.level + " " + event.message);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "WARN The device [" + name +
                             "] (cloud serial 000000020) cannot be reached through the cloud account: it is offline.",
                         "INFO The device [" + name + "] is reached through the cloud account again."}));
}

// A device added by its address goes the other way than the cloud devices above: it has an SDK
// login, its value is 0, and its domain is stored in the device file.
TEST_F(CloudAccountTest, AHandedOverDeviceIsKeptWithItsDomainOnce)
{
    DevicePlugin::DeviceLoginParam login;
    login.address = "192.0.2.11";
    login.port = 8000;
    login.user = "admin";
    login.password = "Simulated#2024";
    login.domain = "frontgate";
    talvix::StrGUID guid;
    Zezoz::ErrorCode error;
    ASSERT_TRUE(m_manager->AddDevice(login, guid, error));
    IAbstractDevice *device = m_manager->FindDevice(guid);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetDeviceValue4(), 0) << "an address device to the device tools";
    // A valid login ID is 0 or more. The device reached through the cloud had a negative one.
    EXPECT_GE(device->GetLoginID(), 0);
    m_manager->ReleaseDevice(device);
    // The very same parameters again: the manager refuses the second add with its own error code.
    EXPECT_FALSE(m_manager->AddDevice(login, guid, error));
    EXPECT_EQ(error.code, DevicePlugin::kErrorDeviceExists);

    m_manager.reset();
    // Reads the table directly after the manager is gone, so the check covers what was stored and
    // not what the manager would report.
    TableStore::CSQRuda3Conn reader;
    reader.Open(m_folder.dir + "Device", false, std::string());
    TableStore::CSQRuda3Recordset rs;
    reader.Execute("SELECT Mode, Domain FROM CloudDevice", rs);
    // Asserted because the reads below need a current row. The stored row must carry mode 1 and
    // the domain passed at the add.
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetInt(0), 1);
    EXPECT_EQ(rs.GetString(1), "frontgate");
}
