// The device plug-in's device manager on its own, over the shipped simulated
// network: adding and removing devices, what it answers and hands out, its
// reports and their thread, the channel changes it picks up, and how it keeps
// the passwords.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QImage>

#include "DeviceManager.h"
#include "DevicePluginFolder.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkTest.h"
#include "tablestore/SQRuda3.h"
#include "zezoz/LogCapture.h"
#include "SaidWhere.h"
#include "WriteLockHolder.h"

using namespace talvix;
using DevicePlugin::CDeviceManager;
using DevicePlugin::DeviceLoginParam;
namespace fs = std::filesystem;

namespace {

const char kPassword[] = "Simulated#2024";
const char kWarehouse[] = "192.0.2.13"; // channels 1-3 on, 4 off
const char kWarehouseSerial[] = "RUDEN-000000013";
const char kFrontGate[] = "192.0.2.11"; // one channel
const char kLobby[] = "192.0.2.12";
const char kLobbySerial[] = "RUDIC-000000012";

// Port and user are fixed and the password defaults to the right one, so a test names just what
// matters to it. A refusal case spoils one field and leaves the others good.
DeviceLoginParam Login(const std::string &address, const std::string &nickname = std::string(),
                       const std::string &password = kPassword)
{
    DeviceLoginParam param;
    param.address = address;
    param.port = 8000;
    param.user = "admin";
    param.password = password;
    param.nickname = nickname;
    return param;
}

// What the three observer interfaces report, brought into one shape so that a single list can show
// the order of events across manager, device and channels.
struct Event
{
    std::string source; // "manager", "device" or "channel"
    int type;
    std::string guid;   // the device (manager events) or the channel
    std::string text;   // the name of channel event 6
    std::thread::id thread;
};

// The thread is left out, so an expected event can be written with {} in its place. Tests that
// care about the thread compare it separately.
bool operator==(const Event &a, const Event &b)
{
    return a.source == b.source && a.type == b.type && a.guid == b.guid && a.text == b.text;
}

// GoogleTest finds this operator when a comparison of events fails and prints them readably. The
// thread is not printed, as it takes no part in the comparison.
std::ostream &operator<<(std::ostream &out, const Event &e)
{
    return out << e.source << " " << e.type << " " << e.guid << " \"" << e.text << "\"";
}

// Every report the manager delivers, in order, with the thread it came on.
class Recorder final : public IAbstractDeviceManagerObserver,
                       public IAbstractDeviceObserver,
                       public IAbstractChannelObserver
{
public:
    void UpdateDeviceManagerState(const IAbstractDeviceManagerObserver::Param &p) override
    {
        Push({"manager", p.type, p.deviceGUID, std::string(), std::this_thread::get_id()});
    }
    void UpdateDeviceState(const IAbstractDeviceObserver::Param &p) override
    {
        // The guid of a device event is that of the channel concerned, not of the device. Events
        // 14 and 16 are therefore expected with an empty guid, event 15 with the new channel's.
        Push({"device", p.type, p.channelGUID, p.name, std::this_thread::get_id()});
    }
    void UpdateChannelState(const IAbstractChannelObserver::Param &p) override
    {
        Push({"channel", p.type, p.channelGUID, p.name, std::this_thread::get_id()});
    }
    // Swapping under the lock empties the record, so a call returns just what came since the call
    // before. Reports still waiting on the reporting thread are missed, so the tests let them
    // finish first.
    std::vector<Event> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Event> events;
        events.swap(m_events);
        return events;
    }

private:
    // Runs on the manager's reporting thread while the test's thread may be in Take; the mutex
    // keeps the two apart.
    void Push(const Event &e)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(e);
    }
    std::mutex m_mutex;
    std::vector<Event> m_events;
};

// The folder lives as long as the test while the manager can be replaced within it, which is how
// the tests play a restart of the program. There is no manager until Restart is called, so the
// helpers that use m_manager need that call first.
class DeviceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(m_folder.Make());
        m_root = m_folder.root;
        m_dir = m_folder.dir;
        // The recorded calls are shared by the whole test program; without this, calls from an
        // earlier test would appear in this one's lists.
        CallRecorder::Clear();
        m_capture = Zezoz::CCaptureAppender::Attach();
    }

    void TearDown() override
    {
        // The manager goes first: what it logs while ending is still captured, and it no longer
        // works in the folder when that is removed.
        m_manager.reset();
        m_capture->Detach();
        m_folder.Remove();
        // Every line names the source and line that wrote it.
        for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
            EXPECT_TRUE(talvix::test::LoggedWhereItIsWritten(e));
    }

    // A manager over the test's program folder, started without periodic
    // checks: the test runs them with CheckDevices.
    CDeviceManager *Restart()
    {
        // Ends the old manager before the new one is made; a plain assignment would construct the
        // second while the first still had the folder open. A manager pointer from an earlier call
        // dangles after this.
        m_manager.reset();
        m_manager = std::make_unique<CDeviceManager>();
        EXPECT_TRUE(m_manager->Open(m_dir));
        m_manager->Start(0);
        return m_manager.get();
    }

    // For adds that must succeed. A failure is reported with the address and the error but does
    // not stop the test, which then goes on with an empty guid.
    StrGUID Add(const DeviceLoginParam &param)
    {
        StrGUID guid;
        Zezoz::ErrorCode error;
        EXPECT_TRUE(m_manager->AddDevice(param, guid, error))
            << param.address << ": " << error.module << "-" << error.code;
        return guid;
    }

    // Counts over a connection of its own, so the number is what the file holds, whatever the
    // manager has in memory.
    int Count(const std::string &table)
    {
        TableStore::CSQRuda3Conn reader;
        reader.Open(m_dir + "Device", false, std::string());
        TableStore::CSQRuda3Recordset rs;
        reader.Execute("SELECT count(*) FROM " + table, rs);
        return rs.GetInt(0);
    }

    // Reads the raw bytes. A file that cannot be opened gives an empty text, so a caller that
    // needs the file has to check for that.
    std::string FileText(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Every pointer in the result is a handle that the manager counts as outstanding until it is
    // released. Calling this twice for one device means releasing its channels twice.
    std::vector<IAbstractChannel *> Channels(const StrGUID &device)
    {
        std::vector<IAbstractChannel *> channels;
        EXPECT_TRUE(m_manager->GetChannels(channels, device));
        return channels;
    }

    // Expects the manager to accept each pointer, so a list that holds a handle already given back
    // fails the test.
    void ReleaseAll(const std::vector<IAbstractChannel *> &channels)
    {
        for (IAbstractChannel *channel : channels)
            EXPECT_TRUE(m_manager->ReleaseChannel(channel));
    }

    DevicePlugin::test::DevicePluginFolder m_folder;
    std::string m_root;
    std::string m_dir;
    std::unique_ptr<CDeviceManager> m_manager;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
};

TEST_F(DeviceManagerTest, AddedDeviceIsAnnouncedAnsweredAndCounted)
{
    CDeviceManager *manager = Restart();
    Recorder recorder;
    ASSERT_TRUE(manager->AddObserver(&recorder));

    const StrGUID guid = Add(Login(kWarehouse, "Warehouse"));
    manager->WaitForReports();

    const std::vector<Event> events = recorder.Take();
    // The manager's event 0 announces the added device. The {} for the thread is never compared;
    // the next line checks that the report did not come on the caller's thread.
    ASSERT_EQ(events, (std::vector<Event>{{"manager", 0, guid, "", {}}}));
    EXPECT_NE(events[0].thread, std::this_thread::get_id());

    IAbstractDevice *device = manager->FindDevice(guid);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetDeviceGUID(), guid);
    EXPECT_EQ(device->GetDeviceName(), "Warehouse");
    EXPECT_EQ(device->GetDeviceSerial(), kWarehouseSerial);
    EXPECT_EQ(device->GetDeviceValue4(), 0); // added by address
    EXPECT_GE(device->GetLoginID(), 0);
    EXPECT_EQ(manager->FindDevice("no such device"), nullptr);

    AbstractDeviceStruct info;
    ASSERT_TRUE(manager->GetDeviceInfo(info, device->GetLoginID()));
    EXPECT_EQ(info.moduleName, "DevicePlugin");
    EXPECT_EQ(info.deviceGUID, guid);
    // Just one device is logged in, so the next higher login id belongs to none.
    EXPECT_FALSE(manager->GetDeviceInfo(info, device->GetLoginID() + 1));

    const std::vector<IAbstractChannel *> channels = Channels(guid);
    ASSERT_EQ(channels.size(), 4u);
    const char *names[] = {"Dock 1", "Dock 2", "Aisle", "Spare"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(channels[i]->GetChannelValue28(), i + 1);
        EXPECT_EQ(channels[i]->GetChannelName(), names[i]);
        EXPECT_EQ(channels[i]->IsEnabled(), i < 3);
        // True for the fourth channel as well, although it is switched off: this flag goes with
        // the device being logged in, not with the channel being enabled.
        EXPECT_TRUE(channels[i]->GetChannelFlag30());
    }
    IAbstractChannel *again = manager->FindChannel(channels[2]->GetChannelGUID());
    // Finding a channel that is already handed out gives the same pointer and counts it once more:
    // four from the list and one from here make the 5 expected below.
    EXPECT_EQ(again, channels[2]);
    EXPECT_EQ(manager->FindChannel("no such channel"), nullptr);
    EXPECT_EQ(manager->OutstandingDeviceHandles(), 1);
    EXPECT_EQ(manager->OutstandingChannelHandles(), 5);

    // Every handle goes back once; a pointer that was never handed out, or
    // is handed back twice, is refused.
    EXPECT_TRUE(manager->ReleaseDevice(device));
    EXPECT_FALSE(manager->ReleaseDevice(device));
    EXPECT_FALSE(manager->ReleaseDevice(nullptr));
    // Gives back one of the two counts on channels[2]; the other goes back on the next line. Only
    // the release after that is one too many and is refused.
    ReleaseAll(channels);
    EXPECT_TRUE(manager->ReleaseChannel(again));
    EXPECT_FALSE(manager->ReleaseChannel(again));
    EXPECT_EQ(manager->OutstandingDeviceHandles(), 0);
    EXPECT_EQ(manager->OutstandingChannelHandles(), 0);

    EXPECT_EQ(Count("Device"), 1);
    EXPECT_EQ(Count("Channel"), 4);
    EXPECT_TRUE(manager->RemoveObserver(&recorder));
}

TEST_F(DeviceManagerTest, ListsTheKeptDevicesInTheirOrder)
{
    CDeviceManager *manager = Restart();
    IAbstractDeviceManager *listing = manager;
    // Filled beforehand to show that the call replaces the vector's content even when there is
    // nothing to list.
    std::vector<StrGUID> guids{"left over"};
    ASSERT_TRUE(listing->GetDeviceGUIDs(guids));
    EXPECT_TRUE(guids.empty());
    const StrGUID warehouse = Add(Login(kWarehouse));
    const StrGUID gate = Add(Login(kFrontGate));
    const StrGUID lobby = Add(Login(kLobby));
    ASSERT_TRUE(listing->GetDeviceGUIDs(guids));
    EXPECT_EQ(guids, (std::vector<StrGUID>{warehouse, gate, lobby}));
    Zezoz::ErrorCode error;
    // The middle one of three goes, so the list read back shows that the order survives the gap.
    ASSERT_TRUE(manager->RemoveDevice(gate, error));
    // From here on manager and listing point to a destroyed object, so the test goes on through
    // m_manager.
    Restart(); // read back from the file, in the same order
    ASSERT_TRUE(m_manager->GetDeviceGUIDs(guids));
    EXPECT_EQ(guids, (std::vector<StrGUID>{warehouse, lobby}));
}

TEST_F(DeviceManagerTest, ChannelPicturesAreDrawnOnTheReportingThread)
{
    // The lobby's channels have no pictures.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().Update(kLobbySerial, [](DeviceSim::Device &d) {
        d.picture = false;
    }));
    CDeviceManager *manager = Restart();
    const StrGUID gate = Add(Login(kFrontGate));
    const StrGUID lobby = Add(Login(kLobby));
    manager->WaitForReports();
    IAbstractChannel *channel = Channels(gate).at(0);
    IAbstractChannel *plain = Channels(lobby).at(0);
    const StrGUID guid = channel->GetChannelGUID();
    // The picture is named after the channel's guid. The path is made absolute because the channel
    // answers with an absolute one.
    const std::string path = fs::absolute(m_dir + "ChannelCapture/" + guid + ".png").string();
    // The value is 0 for the channel that has pictures and 1 for the one that has none, whose path
    // is empty as well. The path is known before any picture has been drawn.
    EXPECT_EQ(channel->GetChannelValue6(), 0); // not the login id
    EXPECT_EQ(plain->GetChannelValue6(), 1);
    EXPECT_EQ(channel->GetChannelText32(), path);
    EXPECT_EQ(plain->GetChannelText32(), "");
    EXPECT_FALSE(fs::exists(path));

    Recorder recorder;
    channel->AddObserver(&recorder);
    plain->AddObserver(&recorder);
    CallRecorder::Clear();
    // True means that the request was taken, not that the file exists: the drawing is done on the
    // reporting thread, so the test waits before it reads the path.
    ASSERT_TRUE(channel->GetChannelFlag33());
    manager->WaitForReports();
    std::vector<Event> events = recorder.Take();
    // Event 4 announces the written picture; the file is read only after it has come.
    ASSERT_EQ(events, (std::vector<Event>{{"channel", 4, guid, "", {}}}));
    EXPECT_NE(events[0].thread, std::this_thread::get_id());
    QImage first(QString::fromStdString(path));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(352, 288));
    {
        // Written at zlib's fastest level that still compresses: the stream
        // header's level bits say "fastest", and the file is far from the
        // raw pixels' size (as it is when stored uncompressed).
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The zlib stream starts right after the four letters of the chunk name: its first byte is
        // at data + 4, the flag byte at data + 5. The flag byte's top two bits give the level:
        // 0x01 >> 6 is 0, the fastest, while 0x9C >> 6 is 2, the default.
        const size_t data = bytes.find("IDAT");
        ASSERT_NE(data, std::string::npos);
        ASSERT_GT(bytes.size(), data + 5);
        EXPECT_EQ(static_cast<unsigned char>(bytes[data + 5]) >> 6, 0) << "zlib level bits";
        // 352 * 288 is 101376 pixels, so the limit is 10137 bytes, a tenth of the size at a single
        // byte per pixel.
        EXPECT_LT(bytes.size(), 352u * 288u / 10);
    }

    // Every capture draws anew; the folder holds nothing else.
    ASSERT_TRUE(channel->GetChannelFlag33());
    manager->WaitForReports();
    EXPECT_EQ(recorder.Take().size(), 1u);
    const QImage second(QString::fromStdString(path));
    // One pixel that differs is enough to show that the second request did not leave the first
    // picture in place.
    EXPECT_NE(second.pixel(10, 10), first.pixel(10, 10));
    // Counts the folder's entries. Two pictures were drawn, yet one file is there: the second
    // replaced the first and no temporary file was left.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir + "ChannelCapture"), fs::directory_iterator()), 1);

    EXPECT_FALSE(plain->GetChannelFlag33());
    // The refused request is in the record too, as the third entry: the call is noted whether or
    // not a picture follows.
    EXPECT_EQ(CallRecorder::Texts("DevicePlugin"),
              (std::vector<std::string>{"DevicePlugin CChannel::GetChannelFlag33(\"" + guid + "\")",
                                        "DevicePlugin CChannel::GetChannelFlag33(\"" + guid + "\")",
                                        "DevicePlugin CChannel::GetChannelFlag33(\"" +
                                            plain->GetChannelGUID() + "\")"}));

    // A picture that cannot be written is logged with the file and why, and
    // no picture is announced: a file where the folder should be, a folder
    // where the picture should be.
    const std::string folder = fs::absolute(m_dir + "ChannelCapture").string();
    // Each case brings its own way to spoil the target and the reason the log must then give. The
    // functions capture folder and path by reference and are called while both still exist.
    const struct
    {
        const char *name;
        std::function<void()> spoil;
        std::string why;
    } spoilt[] = {
        {"a file in the folder's place",
         [&] {
             // The folder still holds the earlier picture and has to go before a plain file can
             // take its name.
             fs::remove_all(folder);
             std::ofstream(folder) << "x";
         },
         "the folder [" + folder + "] could not be made: Not a directory"},
        {"a folder in the picture's place",
         [&] {
             fs::remove_all(folder);
             // Makes the whole path a directory, the .png name included, so the folder is fine and
             // only the picture itself cannot be written.
             fs::create_directories(path);
         },
         "Filename refers to a directory"},
    };
    for (const auto &c : spoilt) {
        SCOPED_TRACE(c.name);
        c.spoil();
        // Cleared right before the request, so the list compared below holds the lines of this
        // attempt alone and a second line of any level would fail it.
        m_capture->Clear();
        // Still true: the failure happens later, on the reporting thread, and shows up in the log
        // and in the event that does not come.
        ASSERT_TRUE(channel->GetChannelFlag33());
        manager->WaitForReports();
        EXPECT_TRUE(recorder.Take().empty());
        std::vector<std::string> lines;
        for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
            lines.push_back(e.level + " " + e.message);
        EXPECT_EQ(lines, std::vector<std::string>{"ERROR Failed to write the picture of channel [" + guid + "] to [" +
                                                  path + "]: " + c.why + "."});
    }
    fs::remove_all(folder);

    // A removed device's channel draws nothing more.
    Zezoz::ErrorCode error;
    // The test still holds the channel's handle, so the channel can be asked after its device has
    // gone.
    ASSERT_TRUE(manager->RemoveDevice(gate, error));
    EXPECT_FALSE(channel->GetChannelFlag33());
    manager->WaitForReports();
    EXPECT_TRUE(recorder.Take().empty());
    // The recorder is a local of this test and is destroyed before the fixture's manager, so it
    // has to leave both channels here.
    EXPECT_TRUE(channel->RemoveObserverSync(&recorder));
    EXPECT_TRUE(plain->RemoveObserverSync(&recorder));
    ReleaseAll({channel, plain});
}

// A channel draws a picture only while its device answers: offline at the
// start, gone from the network after its log-in, or logged out after a
// broken link, it draws nothing; back online it draws again.
TEST_F(DeviceManagerTest, AChannelOfAnOfflineDeviceDrawsNoPicture)
{
    // Both devices are added while reachable; the second manager below then knows the lobby from
    // the file alone and has never been logged in to it.
    Restart();
    const StrGUID gate = Add(Login(kFrontGate));
    const StrGUID lobby = Add(Login(kLobby));
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetOnline(kLobbySerial, false));
    CDeviceManager *manager = Restart();
    manager->CheckDevices(); // the lobby cannot be reached
    IAbstractChannel *online = Channels(gate).at(0);
    IAbstractChannel *offline = Channels(lobby).at(0);
    const StrGUID onlineGUID = online->GetChannelGUID();
    const StrGUID offlineGUID = offline->GetChannelGUID();
    // An offline device's channel still answers with the path of its picture; only the drawing is
    // refused.
    const std::string path = offline->GetChannelText32();
    ASSERT_FALSE(path.empty());
    Recorder recorder;
    online->AddObserver(&recorder);
    offline->AddObserver(&recorder);
    recorder.Take();

    EXPECT_FALSE(offline->GetChannelFlag30());
    EXPECT_FALSE(offline->GetChannelFlag33());
    EXPECT_TRUE(online->GetChannelFlag33());
    manager->WaitForReports();
    EXPECT_EQ(recorder.Take(), (std::vector<Event>{{"channel", 4, onlineGUID, "", {}}}));
    EXPECT_FALSE(fs::exists(path));

    // Back on the network: logged in at the next check, and it draws.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetOnline(kLobbySerial, true));
    manager->CheckDevices();
    EXPECT_TRUE(offline->GetChannelFlag33());
    manager->WaitForReports();
    // The log-in at the check comes first as event 2, the picture asked for afterwards as event 4:
    // reports keep the order of their causes.
    EXPECT_EQ(recorder.Take(), (std::vector<Event>{{"channel", 2, offlineGUID, "", {}},
                                                   {"channel", 4, offlineGUID, "", {}}}));
    // Kept to compare with later, when a request fails and must leave this file as it is.
    const std::string drawn = FileText(path);
    ASSERT_FALSE(drawn.empty());

    // Gone from the network while logged in, without a word from the SDK: the
    // capture finds that it does not answer, draws nothing, and its link
    // counts as broken.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetOnline(kLobbySerial, false));
    EXPECT_TRUE(offline->GetChannelFlag33()); // still logged in: asked
    manager->WaitForReports();
    // Event 3 tells of the broken link, and no event 4 follows it. The manager learns of the loss
    // through the request itself, since no check has run since the device went.
    EXPECT_EQ(recorder.Take(), (std::vector<Event>{{"channel", 3, offlineGUID, "", {}}}));
    EXPECT_FALSE(offline->GetChannelFlag30());
    // Compared inside EXPECT_TRUE so that a failure prints the message and not two binary files.
    EXPECT_TRUE(FileText(path) == drawn) << "the picture from before stays as it was";
    EXPECT_FALSE(offline->GetChannelFlag33());

    // Logged out after a broken link that the program was told of.
    IAbstractDevice *device = manager->FindDevice(gate);
    device->PrepareLogout();
    manager->ReleaseDevice(device);
    manager->WaitForReports();
    EXPECT_EQ(recorder.Take(), (std::vector<Event>{{"channel", 3, onlineGUID, "", {}}}));
    EXPECT_FALSE(online->GetChannelFlag33());
    manager->WaitForReports();
    EXPECT_TRUE(recorder.Take().empty());

    EXPECT_TRUE(online->RemoveObserverSync(&recorder));
    EXPECT_TRUE(offline->RemoveObserverSync(&recorder));
    ReleaseAll({online, offline});
}

TEST_F(DeviceManagerTest, RefusedAddKeepsNothing)
{
    CDeviceManager *manager = Restart();
    Recorder recorder;
    manager->AddObserver(&recorder);
    struct Case
    {
        const char *what;
        DeviceLoginParam param;
        Zezoz::ErrorCode error;
    };
    // Login always sets port 8000, so the case without a port needs a parameter of its own.
    DeviceLoginParam noPort = Login(kWarehouse);
    noPort.port = 0;
    // Errors in module 1 carry the device SDK's codes, those in module 0 the plug-in's own. The
    // first three cases get as far as the network; the others are refused for their arguments.
    const std::vector<Case> cases = {
        {"wrong password", Login(kWarehouse, "", "Wrong#2024"), {1, DLK_ERR_PASSWORD}},
        {"nobody there", Login("192.0.2.99"), {1, DLK_ERR_CONNECT}},
        {"not activated", Login("192.0.2.30"), {1, DLK_ERR_NOT_ACTIVATED}},
        {"no address", Login(""), {0, DevicePlugin::kErrorBadArgument}},
        {"no port", noPort, {0, DevicePlugin::kErrorBadArgument}},
        {"password too long", Login(kWarehouse, "", std::string(64, 'p')), {0, DevicePlugin::kErrorBadArgument}},
        {"address too long", Login(std::string(129, 'a')), {0, DevicePlugin::kErrorBadArgument}},
        {"nickname too long", Login(kWarehouse, std::string(129, 'n')), {0, DevicePlugin::kErrorBadArgument}},
    };
    for (const Case &c : cases) {
        // A value no add would give, so the check at the end of the loop shows that a refused add
        // does not write to it.
        StrGUID guid = "untouched";
        Zezoz::ErrorCode error;
        EXPECT_FALSE(manager->AddDevice(c.param, guid, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what << ": " << error.module << "-" << error.code;
        // The error has to be the same in both places a caller can read it: the output argument
        // and the last error.
        EXPECT_EQ(Zezoz::Error::GetLastError(), c.error) << c.what;
        EXPECT_EQ(guid, "untouched") << c.what;
    }

    // The same device twice: the second is refused and its login ended.
    Add(Login(kFrontGate));
    StrGUID guid;
    Zezoz::ErrorCode error;
    // The other nickname does not make it another device. The refusal comes after a log-in, which
    // is why the next check counts the log-ins left: one, the first add's.
    EXPECT_FALSE(manager->AddDevice(Login(kFrontGate, "Again"), guid, error));
    EXPECT_EQ(error, (Zezoz::ErrorCode{0, DevicePlugin::kErrorDeviceExists}));
    EXPECT_EQ(DevlinkTest::LoginIds().size(), 1u);

    manager->WaitForReports();
    EXPECT_EQ(recorder.Take().size(), 1u); // the one device added
    EXPECT_EQ(Count("Device"), 1);
    EXPECT_EQ(Count("Channel"), 1);
    manager->RemoveObserver(&recorder);

    // Stopped, it adds nothing.
    manager->Stop();
    // The lobby is reachable and its login is good, so the stopped manager is the one reason left
    // for the refusal.
    EXPECT_FALSE(manager->AddDevice(Login(kLobby), guid, error));
    EXPECT_EQ(error, (Zezoz::ErrorCode{0, DevicePlugin::kErrorNotStarted}));
}

TEST_F(DeviceManagerTest, PasswordIsSealedInThePrivateDatabaseAndNeverLogged)
{
    CDeviceManager *manager = Restart();
    StrGUID refused;
    Zezoz::ErrorCode error;
    // A failed log-in with another password comes first, so the searches below also cover what is
    // logged when an add is refused.
    EXPECT_FALSE(manager->AddDevice(Login(kLobby, "", "Wrong#2024"), refused, error));
    const StrGUID guid = Add(Login(kWarehouse, "Warehouse"));
    // The manager is ended before the files are looked at, so the database is read as it is left
    // behind.
    m_manager.reset();

    struct stat st;
    ASSERT_EQ(stat((m_dir + "Device").c_str(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner and nothing
    // to anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((m_dir + "DevicePlugin.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    const std::string database = FileText(m_dir + "Device");
    EXPECT_EQ(database.find(kPassword), std::string::npos);
    // The mark of a sealed value must be there. Without this check, a database that kept no
    // password at all would pass the one above.
    EXPECT_NE(database.find("gcm1:"), std::string::npos);
    for (const Zezoz::CCapturedLogEvent &e : m_capture->Events()) {
        EXPECT_EQ(e.message.find(kPassword), std::string::npos) << e.message;
        EXPECT_EQ(e.message.find("Wrong#2024"), std::string::npos) << e.message;
    }
    for (const std::string &call : CallRecorder::Texts()) {
        EXPECT_EQ(call.find(kPassword), std::string::npos) << call;
        EXPECT_EQ(call.find("Wrong#2024"), std::string::npos) << call;
    }

    // The next start logs in with the sealed password.
    DevlinkTest::Reset();
    manager = Restart();
    // No password is passed in after the restart, so a log-in here can only come from unsealing
    // the stored one.
    manager->CheckDevices();
    IAbstractDevice *device = manager->FindDevice(guid);
    ASSERT_NE(device, nullptr);
    EXPECT_GE(device->GetLoginID(), 0);
    manager->ReleaseDevice(device);

    // Another key cannot unseal it: the device is kept but stays offline,
    // and the failure is logged once, however often it is checked.
    m_manager.reset();
    {
        // The inner block closes the stream, so the key is on disk before the next manager opens
        // the folder. It has the right length of 32 bytes and is therefore accepted as a key, but
        // it is not the one the password was sealed with.
        std::ofstream key(m_dir + "DevicePlugin.key", std::ios::binary | std::ios::trunc);
        key << std::string(32, 'k');
    }
    m_capture->Clear();
    manager = Restart();
    manager->CheckDevices();
    // The second check meets the same failure again; the count below must still be 1.
    manager->CheckDevices();
    device = manager->FindDevice(guid);
    ASSERT_NE(device, nullptr);
    // A negative login id means that the device is not logged in.
    EXPECT_LT(device->GetLoginID(), 0);
    manager->ReleaseDevice(device);
    int unsealLines = 0;
    for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
        if (e.message.find("cannot be unsealed") != std::string::npos)
            ++unsealLines;
    EXPECT_EQ(unsealLines, 1);

    // A key file of another length is no key: the manager does not open.
    m_manager.reset();
    {
        std::ofstream key(m_dir + "DevicePlugin.key", std::ios::binary | std::ios::trunc);
        key << std::string(31, 'k');
    }
    CDeviceManager other;
    // The 31-byte file makes Open fail as a whole, unlike the wrong key of 32 bytes, with which
    // the manager opened and kept the device offline.
    EXPECT_FALSE(other.Open(m_dir));
}

TEST_F(DeviceManagerTest, KeptDevicesAreListedWithTheirLoginsInTheOrderAdded)
{
    std::vector<DevicePlugin::KeptDeviceLogin> logins;
    CDeviceManager closed;
    // A manager that was never opened answers false and adds nothing, which tells it apart from an
    // open one that has no devices to list.
    EXPECT_FALSE(closed.GetKeptDeviceLogins(logins));
    EXPECT_TRUE(logins.empty());

    CDeviceManager *manager = Restart();
    const StrGUID warehouse = Add(Login(kWarehouse, "Warehouse"));
    const StrGUID gate = Add(Login(kFrontGate));
    // Both records are emptied after the adds, so that anything found in them later was written by
    // GetKeptDeviceLogins.
    m_capture->Clear();
    CallRecorder::Clear();
    ASSERT_TRUE(manager->GetKeptDeviceLogins(logins));
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(logins[0].guid, warehouse);
    EXPECT_EQ(logins[0].name, "Warehouse");
    EXPECT_EQ(logins[0].address, kWarehouse);
    EXPECT_EQ(logins[0].port, 8000);
    EXPECT_EQ(logins[0].user, "admin");
    EXPECT_EQ(logins[0].password, kPassword);
    EXPECT_EQ(logins[1].guid, gate);
    EXPECT_EQ(logins[1].address, kFrontGate);
    // Unsealed in memory only.
    EXPECT_TRUE(m_capture->Events().empty());
    EXPECT_TRUE(CallRecorder::Texts().empty());

    // Under another key nothing can be unsealed: the devices are left out.
    m_manager.reset();
    {
        std::ofstream key(m_dir + "DevicePlugin.key", std::ios::binary | std::ios::trunc);
        key << std::string(32, 'k');
    }
    manager = Restart();
    logins.clear();
    // True with an empty list: a device whose password cannot be unsealed is skipped and does not
    // make the call fail.
    EXPECT_TRUE(manager->GetKeptDeviceLogins(logins));
    EXPECT_TRUE(logins.empty());
}

TEST_F(DeviceManagerTest, StartAnswersFromTheFileBeforeAnyLogin)
{
    Restart();
    const StrGUID guid = Add(Login(kWarehouse, "Warehouse"));
    // Switched off before the restart, so the new manager cannot reach the device and what it
    // answers must come from the file.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetOnline(kWarehouseSerial, false));

    CDeviceManager *manager = Restart();
    IAbstractDevice *device = manager->FindDevice(guid);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetDeviceName(), "Warehouse");
    std::vector<IAbstractChannel *> channels = Channels(guid);
    ASSERT_EQ(channels.size(), 4u);
    Recorder recorder;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(channels[i]->IsEnabled(), i < 3);
        channels[i]->AddObserver(&recorder);
    }

    manager->CheckDevices(); // the device cannot be reached
    EXPECT_LT(device->GetLoginID(), 0);
    for (IAbstractChannel *channel : channels)
        EXPECT_FALSE(channel->GetChannelFlag30());
    // A device that was never online in this run does not go offline: the failed check changes no
    // state and so reports nothing.
    EXPECT_TRUE(recorder.Take().empty());

    // Back on the network: logged in at the next check, every channel online.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetOnline(kWarehouseSerial, true));
    manager->CheckDevices();
    EXPECT_GE(device->GetLoginID(), 0);
    std::vector<Event> expected;
    for (IAbstractChannel *channel : channels) {
        // Event 2 is expected from all four channels in list order, the switched-off fourth one
        // included: it follows the device's log-in.
        expected.push_back({"channel", 2, channel->GetChannelGUID(), "", {}});
        EXPECT_TRUE(channel->GetChannelFlag30());
    }
    // Taken without WaitForReports: the tests rely on CheckDevices returning only after its
    // reports have been delivered.
    EXPECT_EQ(recorder.Take(), expected);

    for (IAbstractChannel *channel : channels)
        EXPECT_TRUE(channel->RemoveObserverSync(&recorder));
    ReleaseAll(channels);
    manager->ReleaseDevice(device);
}

TEST_F(DeviceManagerTest, ChannelChangesOnTheDeviceAreReportedAndKept)
{
    CDeviceManager *manager = Restart();
    const StrGUID guid = Add(Login(kWarehouse, "Warehouse"));
    IAbstractDevice *device = manager->FindDevice(guid);
    std::vector<IAbstractChannel *> channels = Channels(guid);
    ASSERT_EQ(channels.size(), 4u);
    Recorder recorder;
    device->AddObserver(&recorder);
    for (IAbstractChannel *channel : channels)
        channel->AddObserver(&recorder);
    // Taken before the device changes: a channel that stays keeps its guid through a rename or a
    // switch, so these name the expected events and the rows read back later.
    const StrGUID ch1 = channels[0]->GetChannelGUID(), ch2 = channels[1]->GetChannelGUID(),
                  ch3 = channels[2]->GetChannelGUID(), ch4 = channels[3]->GetChannelGUID();

    // On the device: 1 switched off, 2 renamed, 3 gone, 4 switched on, 5 new.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().Update(kWarehouseSerial, [](DeviceSim::Device &d) {
        // The whole list is replaced. Channels are matched by their number, so 3 counts as gone
        // because it is missing and 5 as new because it was not there.
        d.channels = {{1, false, "Dock 1"}, {2, true, "Dock Two"}, {4, true, "Spare"}, {5, true, "Yard"}};
    }));
    manager->CheckDevices();

    const std::vector<IAbstractChannel *> now = Channels(guid);
    // Still four, but not the same four: 1, 2, 4 and 5, which puts the new channel at index 3.
    ASSERT_EQ(now.size(), 4u);
    EXPECT_EQ(now[3]->GetChannelValue28(), 5);
    EXPECT_EQ(now[3]->GetChannelName(), "Yard");
    const StrGUID ch5 = now[3]->GetChannelGUID();
    const std::vector<Event> events = recorder.Take();
    // The order is part of the check. The gone channel comes first with 1000, then the changed
    // ones by number: 1 off (1), 2 renamed (6, with the new name), 4 on (0). The device's events
    // 14, 15 and 16 close the list, with the new channel in the middle one.
    EXPECT_EQ(events, (std::vector<Event>{{"channel", 1000, ch3, "", {}},
                                          {"channel", 1, ch1, "", {}},
                                          {"channel", 6, ch2, "Dock Two", {}},
                                          {"channel", 0, ch4, "", {}},
                                          {"device", 14, "", "", {}},
                                          {"device", 15, ch5, "", {}},
                                          {"device", 16, "", "", {}}}));
    // The test's own thread called CheckDevices, yet none of the reports may come on it.
    for (const Event &e : events)
        EXPECT_NE(e.thread, std::this_thread::get_id()) << e;

    // The gone channel is no longer found, but its handle stays usable.
    EXPECT_EQ(manager->FindChannel(ch3), nullptr);
    EXPECT_EQ(channels[2]->GetChannelName(), "Aisle");
    EXPECT_TRUE(channels[2]->RemoveObserverSync(&recorder));
    EXPECT_TRUE(manager->ReleaseChannel(channels[2]));

    for (IAbstractChannel *channel : {channels[0], channels[1], channels[3]})
        channel->RemoveObserverSync(&recorder);
    device->RemoveObserver(&recorder);
    // channels[2] went back above, so just three are left of the first list. Channels 1, 2 and 4
    // are also in the second list and go back once for each time they were handed out.
    ReleaseAll({channels[0], channels[1], channels[3]});
    ReleaseAll(now);
    manager->ReleaseDevice(device);
    EXPECT_EQ(manager->OutstandingChannelHandles(), 0);

    // The file has the changes: the next start answers with them.
    manager = Restart();
    const std::vector<IAbstractChannel *> stored = Channels(guid);
    ASSERT_EQ(stored.size(), 4u);
    const std::vector<std::pair<StrGUID, std::string>> expected = {
        {ch1, "Dock 1"}, {ch2, "Dock Two"}, {ch4, "Spare"}, {ch5, "Yard"}};
    for (size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i]->GetChannelGUID(), expected[i].first);
        EXPECT_EQ(stored[i]->GetChannelName(), expected[i].second);
        // Only channel 1 is off now; channel 4, which started switched off, is stored as enabled.
        EXPECT_EQ(stored[i]->IsEnabled(), i != 0);
    }
    ReleaseAll(stored);
}

// A channel the device gained while another process holds the write lock of
// "Device": the change is not kept, and the log says why, naming that
// process. The next check stores it.
TEST_F(DeviceManagerTest, AChannelChangeThatAnotherProcessBlocksIsLoggedNamingIt)
{
    CDeviceManager *manager = Restart();
    const StrGUID guid = Add(Login(kWarehouse, "Warehouse"));
    // The start's own first check is done (it would store what it finds,
    // whenever it runs), and the lock is held before the device changes:
    // only checks under the lock can meet the new channel.
    manager->WaitForReports();
    {
        talvix::test::WriteLockHolder holder(m_dir + "Device");
        ASSERT_TRUE(holder.IsHeld());
        ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().Update(
            kWarehouseSerial, [](DeviceSim::Device &d) { d.channels.push_back({5, true, "Yard"}); }));
        m_capture->Clear();
        // The check itself gets through to the device and finds channel 5. It is the storing that
        // fails, and the manager must then not take the channel into memory either.
        manager->CheckDevices();
        std::vector<std::string> errors;
        for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
            if (e.level == "ERROR")
                errors.push_back(e.message);
        // The whole list is compared, so the failure must be logged as exactly one error. The
        // process id is the holder's own, known only at run time.
        EXPECT_EQ(errors, std::vector<std::string>{"Failed to store the channel changes of device [Warehouse]: "
                                                   "database is locked (process " +
                                                   std::to_string(holder.Pid()) + " holds its write lock)."});
        const std::vector<IAbstractChannel *> kept = Channels(guid);
        EXPECT_EQ(kept.size(), 4u);
        ReleaseAll(kept);
    }
    // The holder has left its block and given up the lock; the count shows that nothing was
    // written while it was held.
    EXPECT_EQ(Count("Channel"), 4);

    // Because the failed change was not kept in memory, this check sees the same difference again
    // and stores it without the device changing once more.
    manager->CheckDevices();
    const std::vector<IAbstractChannel *> now = Channels(guid);
    ASSERT_EQ(now.size(), 5u);
    EXPECT_EQ(now[4]->GetChannelName(), "Yard");
    ReleaseAll(now);
    EXPECT_EQ(Count("Channel"), 5);
}

// An add or a removal that another process's lock on "Device" refuses is
// refused to the caller, keeps memory as the file is, and is logged with
// the process that holds the lock.
TEST_F(DeviceManagerTest, AnAddOrRemovalThatAnotherProcessBlocksIsRefusedAndLoggedNamingIt)
{
    CDeviceManager *manager = Restart();
    const StrGUID gate = Add(Login(kFrontGate, "Gate"));
    Zezoz::ErrorCode error;
    StrGUID lobby;
    {
        talvix::test::WriteLockHolder holder(m_dir + "Device");
        ASSERT_TRUE(holder.IsHeld());
        // Both refusals have the same cause, so one text ends both expected lines.
        const std::string cause =
            "database is locked (process " + std::to_string(holder.Pid()) + " holds its write lock).";
        m_capture->Clear();
        // The lobby accepts the log-in and only the storing fails, so the manager has a login to
        // undo; the count of login ids further down shows that it did.
        EXPECT_FALSE(manager->AddDevice(Login(kLobby, "Lobby"), lobby, error));
        EXPECT_EQ(error, (Zezoz::ErrorCode{0, DevicePlugin::kErrorDatabase}));
        EXPECT_FALSE(manager->RemoveDevice(gate, error));
        EXPECT_EQ(error, (Zezoz::ErrorCode{0, DevicePlugin::kErrorDatabase}));
        std::vector<std::string> errors;
        for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
            if (e.level == "ERROR")
                errors.push_back(e.message);
        EXPECT_EQ(errors, (std::vector<std::string>{"Failed to store the new device [Lobby]: " + cause,
                                                    "Failed to remove the device [Gate] from the database: " +
                                                        cause}));
        EXPECT_EQ(DevlinkTest::LoginIds().size(), 1u); // the refused one is logged out again
        // The refused removal must leave the gate in memory as well as in the file, so it can
        // still be found.
        IAbstractDevice *kept = manager->FindDevice(gate);
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(manager->ReleaseDevice(kept));
    }
    EXPECT_EQ(Count("Device"), 1);

    // The same add now succeeds, so nothing of the refused one was left behind that would count as
    // an existing device.
    lobby = Add(Login(kLobby, "Lobby"));
    EXPECT_TRUE(manager->RemoveDevice(gate, error));
    // One row again, but another one: the gate's is gone and the lobby's has come.
    EXPECT_EQ(Count("Device"), 1);
    EXPECT_EQ(manager->FindDevice(gate), nullptr);
}

TEST_F(DeviceManagerTest, BrokenLinkLogsOutAndTheNextCheckLogsInAgain)
{
    CDeviceManager *manager = Restart();
    const StrGUID guid = Add(Login(kFrontGate));
    std::vector<IAbstractChannel *> channels = Channels(guid);
    ASSERT_EQ(channels.size(), 1u);
    Recorder recorder;
    channels[0]->AddObserver(&recorder);
    const StrGUID channel = channels[0]->GetChannelGUID();

    // The program's log-out after a link exception: the device is prepared,
    // then handed back.
    IAbstractDevice *device = manager->FindDevice(guid);
    device->PrepareLogout();
    manager->ReleaseDevice(device);
    // The log-out is finished on the reporting thread, so the test waits before it looks at the
    // events and the logins.
    manager->WaitForReports();
    EXPECT_EQ(recorder.Take(), (std::vector<Event>{{"channel", 3, channel, "", {}}}));
    EXPECT_TRUE(DevlinkTest::LoginIds().empty());
    EXPECT_FALSE(channels[0]->GetChannelFlag30());

    // Nobody asks for a new log-in: the check finds the device logged out and logs in with what
    // was kept.
    manager->CheckDevices();
    EXPECT_EQ(recorder.Take(), (std::vector<Event>{{"channel", 2, channel, "", {}}}));
    EXPECT_EQ(DevlinkTest::LoginIds().size(), 1u);

    channels[0]->RemoveObserverSync(&recorder);
    ReleaseAll(channels);
}

TEST_F(DeviceManagerTest, RemovedDeviceIsAnnouncedAndItsHandlesStayUsable)
{
    CDeviceManager *manager = Restart();
    const StrGUID gate = Add(Login(kFrontGate, "Gate"));
    Add(Login(kLobby));
    manager->WaitForReports();
    Recorder recorder;
    manager->AddObserver(&recorder);
    // Handles taken before the removal; the test uses them after it.
    IAbstractDevice *device = manager->FindDevice(gate);
    std::vector<IAbstractChannel *> channels = Channels(gate);
    const StrGUID channel = channels.at(0)->GetChannelGUID();

    Zezoz::ErrorCode error;
    ASSERT_TRUE(manager->RemoveDevice(gate, error));
    manager->WaitForReports();
    EXPECT_EQ(recorder.Take(), (std::vector<Event>{{"manager", 1, gate, "", {}}}));
    EXPECT_EQ(manager->FindDevice(gate), nullptr);
    // A removed device takes its channels out of the lookup too, although the test still holds a
    // handle to one.
    EXPECT_EQ(manager->FindChannel(channel), nullptr);
    EXPECT_EQ(DevlinkTest::LoginIds().size(), 1u); // the lobby's
    EXPECT_EQ(Count("Device"), 1);
    EXPECT_EQ(Count("Channel"), 1);

    // The held handles keep answering with what they knew, and the manager still accepts them back
    // and counts down to 0.
    EXPECT_EQ(device->GetDeviceName(), "Gate");
    EXPECT_EQ(channels[0]->GetChannelGUID(), channel);
    EXPECT_TRUE(manager->ReleaseDevice(device));
    ReleaseAll(channels);
    EXPECT_EQ(manager->OutstandingDeviceHandles(), 0);
    EXPECT_EQ(manager->OutstandingChannelHandles(), 0);

    // The guid no longer names a device, so a second removal is refused instead of passing as
    // done.
    EXPECT_FALSE(manager->RemoveDevice(gate, error));
    EXPECT_EQ(error, (Zezoz::ErrorCode{0, DevicePlugin::kErrorNoSuchDevice}));
    manager->RemoveObserver(&recorder);
}

// An observer that leaves from inside its own notification, in each of the
// ways the interfaces allow there.
class LeavingObserver final : public IAbstractDeviceManagerObserver,
                              public IAbstractDeviceObserver,
                              public IAbstractChannelObserver
{
public:
    void UpdateDeviceManagerState(const IAbstractDeviceManagerObserver::Param &) override
    {
        ++calls;
        left = manager->RemoveObserver(this);
    }
    void UpdateDeviceState(const IAbstractDeviceObserver::Param &) override
    {
        ++calls;
        left = device->RemoveObserver(this);
    }
    void UpdateChannelState(const IAbstractChannelObserver::Param &) override
    {
        ++calls;
        // Tried before the plain removal, while the observer is still registered, so a refusal can
        // only come from being inside the notification. The plain removal does not wait and is
        // allowed here.
        syncRefused = !channel->RemoveObserverSync(this); // would wait for itself
        left = channel->RemoveObserver(this);
    }
    // The test sets the pointer that belongs to a subject before it registers the observer there,
    // since the notification uses it unchecked.
    IAbstractDeviceManager *manager = nullptr;
    IAbstractDevice *device = nullptr;
    IAbstractChannel *channel = nullptr;
    int calls = 0;
    bool left = false;
    bool syncRefused = false;
};

// Blocks in its notification until released, and notes whether it was still
// inside when another thread's removal returned.
class BlockingObserver final : public IAbstractChannelObserver
{
public:
    // The wait gives up the mutex while it blocks, so the test's thread can lock it and set
    // released. inside is cleared under the same lock before the notification returns.
    void UpdateChannelState(const IAbstractChannelObserver::Param &) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
        inside = false;
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool released = false;
};

TEST_F(DeviceManagerTest, ObserversLeaveByTheWaitingRules)
{
    CDeviceManager *manager = Restart();
    // Two of them, one behind the other: the first leaving in the middle of the delivery must not
    // make the manager skip the second.
    LeavingObserver first, second;
    first.manager = second.manager = manager;
    manager->AddObserver(&first);
    manager->AddObserver(&second);
    const StrGUID guid = Add(Login(kWarehouse));
    manager->WaitForReports();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_TRUE(first.left && second.left);

    IAbstractDevice *device = manager->FindDevice(guid);
    std::vector<IAbstractChannel *> channels = Channels(guid);
    LeavingObserver leaving;
    leaving.device = device;
    leaving.channel = channels[0];
    device->AddObserver(&leaving);
    channels[0]->AddObserver(&leaving);
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().Update(kWarehouseSerial, [](DeviceSim::Device &d) {
        // Two changes in one check, so that one observer is notified by two subjects: channel 1
        // going off reaches it through the channel, the new channel 5 through the device.
        d.channels[0].enabled = false;
        d.channels.push_back({5, true, "Yard"});
    }));
    manager->CheckDevices();
    // The device has more to report after event 14, as an added channel also brings 15 and 16.
    // They must not reach an observer that left during 14, so the count stays at 2.
    EXPECT_EQ(leaving.calls, 2); // once on the channel, once on the device (event 14)
    EXPECT_TRUE(leaving.left);
    EXPECT_TRUE(leaving.syncRefused);

    // From another thread, the removal waits for the notification under way.
    BlockingObserver blocking;
    channels[1]->AddObserver(&blocking);
    device->PrepareLogout(); // event 3 on every channel
    {
        std::unique_lock<std::mutex> lock(blocking.mutex);
        // Returns once the reporting thread is held inside the notification. The predicate also
        // covers the case where it got there before this wait began.
        blocking.changed.wait(lock, [&] { return blocking.inside; });
    }
    // Starts as true, so the check at the end holds only if the removing thread has read the flag
    // as false after its removal returned.
    std::atomic<bool> insideAtReturn{true};
    std::atomic<bool> calling{false};
    std::thread remover([&] {
        calling = true;
        EXPECT_TRUE(channels[1]->RemoveObserverSync(&blocking));
        std::lock_guard<std::mutex> lock(blocking.mutex);
        insideAtReturn = blocking.inside;
    });
    // Shows only that the other thread is about to call. Whether the release comes before or
    // during its wait, the removal may not return while the observer is inside.
    while (!calling)
        std::this_thread::yield();
    {
        std::lock_guard<std::mutex> lock(blocking.mutex);
        // Set under the mutex, so the waiting notification cannot check the flag and then miss the
        // wake-up.
        blocking.released = true;
    }
    blocking.changed.notify_all();
    remover.join();
    EXPECT_FALSE(insideAtReturn.load());
    // With the observer released, the reporting thread can deliver event 3 to the remaining
    // channels before their handles go back.
    manager->WaitForReports();

    manager->ReleaseDevice(device);
    ReleaseAll(channels);
}

TEST_F(DeviceManagerTest, HandlesAndReportsStayConsistentUnderConcurrentUse)
{
    CDeviceManager *manager = Restart();
    const StrGUID guid = Add(Login("192.0.2.20")); // eight channels
    std::vector<IAbstractChannel *> channels = Channels(guid);
    ASSERT_EQ(channels.size(), 8u);
    Recorder recorder;
    for (IAbstractChannel *channel : channels)
        channel->AddObserver(&recorder);
    const std::string serial = "RUDNV-000000020";

    std::atomic<bool> stop{false};
    std::vector<std::thread> users;
    for (int t = 0; t < 3; ++t)
        users.emplace_back([&] {
            // Three threads take and return handles without pause while the checks change the
            // channels. Each handle is released once for each time it was given, so any imbalance
            // left at the end is the manager's.
            while (!stop) {
                std::vector<IAbstractChannel *> mine;
                manager->GetChannels(mine, guid);
                for (IAbstractChannel *channel : mine) {
                    channel->IsEnabled();
                    channel->GetChannelName();
                    if (IAbstractChannel *found = manager->FindChannel(channel->GetChannelGUID()))
                        manager->ReleaseChannel(found);
                    manager->ReleaseChannel(channel);
                }
            }
        });
    int flips = 0;
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().Update(serial, [round](DeviceSim::Device &d) {
            // Even rounds switch the last channel on, odd ones off. Every round is a change only
            // if the channel starts switched off, and the count below relies on that.
            d.channels[7].enabled = round % 2 == 0;
        }));
        // One check for each change, so no two changes merge into one report and all 20 must show
        // up.
        manager->CheckDevices();
        ++flips;
    }
    // Set before the joins, as the threads loop until they see it. They also use the manager,
    // which must outlive them.
    stop = true;
    for (std::thread &user : users)
        user.join();

    int reported = 0;
    // Counts events 0 and 1, switched on and off, for the last channel alone, so other reports
    // cannot fill in for a lost one.
    for (const Event &e : recorder.Take())
        if (e.guid == channels[7]->GetChannelGUID() && (e.type == 0 || e.type == 1))
            ++reported;
    EXPECT_EQ(reported, flips);
    for (IAbstractChannel *channel : channels)
        channel->RemoveObserverSync(&recorder);
    ReleaseAll(channels);
    // Reached after the three threads have finished and the test's own eight handles are back, so
    // a count other than 0 means one was lost or counted twice.
    EXPECT_EQ(manager->OutstandingChannelHandles(), 0);
}

} // namespace
