// Groups, camera lists and cameras on their own: limits, names, places,
// settings and the notifications each change posts.
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include "BaseDBConn.h"
#include "EntityErrors.h"
#include "EntityFixture.h"
#include "EntityTestUtil.h"
#include "LogicalSettings.h"
#include "WriteLockHolder.h"
#include "zezoz/Error.h"
#include "zezoz/LogCapture.h"
#include "zezoz/Singleton.h"

using namespace talvix;
using namespace talvix::test;
using talvix::fakes::FakeChannelValues;

namespace {
int LastError() { return Zezoz::Error::GetLastError().code; }

// Whether the thread sleeps (waits for a lock, say); false for 0.
bool IsAsleep(pid_t thread)
{
    if (thread == 0)
        return false;
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S';
}

CLogicalSettings *Settings() { return Zezoz::CSingleton<CLogicalSettings>::Instance(); }
} // namespace

class CameraListTest : public EntityTest
{
protected:
    // A plain group and a device whose channels the test shapes.
    void SetUp() override
    {
        EntityTest::SetUp();
        Manager()->Load();
        m_group = Manager()->CreateGroup("Lobby", "dev1", -1);
        ASSERT_TRUE(m_group);
        // Its group name is taken, so the report of the device makes no group.
        m_device = m_devices->MakeDevice("dev1", "Lobby", 0);
        m_devices->AddDevice(m_device);
        Pump();
        m_hub->calls.clear();
    }
    void TearDown() override
    {
        m_group = nullptr;
        EntityTest::TearDown();
    }
    // Adds a channel with the ordering values of operations 27 and 28 and
    // answers a handle of it, as the device manager would hand it out.
    IAbstractChannel *Channel(int value27, int value28, bool enabled = true)
    {
        FakeChannelValues values;
        values.values[27] = value27;
        values.values[28] = value28;
        values.enabled = enabled;
        values.name = "Cam " + std::to_string(m_device->channels.size() + 1);
        values.elementName = "el" + std::to_string(m_device->channels.size() + 1);
        const std::string guid = "dev1-ch" + std::to_string(m_device->channels.size() + 1);
        m_device->channels.push_back(std::make_shared<fakes::FakeChannel>(guid, values));
        return m_devices->FindChannel(guid);
    }
    std::vector<std::string> Order()
    {
        std::vector<CameraRef> cameras;
        m_group->GetCameras(cameras);
        std::vector<std::string> out;
        for (size_t k = 0; k < cameras.size(); ++k) {
            EXPECT_EQ(cameras[k]->GetSequence(), static_cast<int>(k));
            out.push_back(std::to_string(cameras[k]->GetChannelValue27()) + "/" +
                          std::to_string(cameras[k]->GetChannelValue28()));
        }
        return out;
    }
    std::vector<IGroupObserver::Param> Events(GroupRecorder &recorder)
    {
        FlushNotifications();
        return recorder.Events();
    }

    GroupRef m_group;
    std::shared_ptr<fakes::FakeDevice> m_device;
};

TEST_F(CameraListTest, CamerasAreOrderedByTheirChannels)
{
    for (auto v : {std::pair<int, int>{1, 3}, {1, 1}, {2, 2}})
        ASSERT_TRUE(m_group->CreateCamera(Channel(v.first, v.second), -1));
    EXPECT_EQ(Order(), (std::vector<std::string>{"1/1", "1/3", "2/2"}));

    // An unbound (loaded) camera answers -1 for operation 28 and so sorts after.
    Manager()->UnbindDevices();
    Manager()->Clear();
    Manager()->Load();
    m_group = Manager()->FindGroup(m_group->GetID());
    ASSERT_TRUE(m_group);
    EXPECT_TRUE(m_group->FindCameraByChannel("dev1-ch1", ""));
    ASSERT_TRUE(m_group->CreateCamera(Channel(0, 7), -1));
    EXPECT_EQ(Order().front(), "0/7");
}

TEST_F(CameraListTest, PlacesAndTheirNotifications)
{
    GroupRecorder recorder;
    m_group->AddObserver(&recorder);
    CameraRef a = m_group->CreateCamera(Channel(0, 0), -1);
    CameraRef b = m_group->CreateCamera(Channel(0, 0), -1);
    // Index 5 in a group of two appends with place 2.
    CameraRef c = m_group->CreateCamera(Channel(0, 0), 5);
    CameraRef d = m_group->CreateCamera(Channel(0, 0), -1);
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(c->GetSequence(), 2);
    auto events = Events(recorder);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].type, 1);
    EXPECT_EQ(events[2].camera, c->GetID());
    EXPECT_EQ(events[2].index, 2);

    // New rows keep Sequence -1 until the places are saved.
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera WHERE Sequence = -1"), 4);
    // Moving to the current place posts nothing; the first to index 10 goes last.
    EXPECT_TRUE(m_group->MoveCameraInGroup(b->GetID(), 1));
    EXPECT_TRUE(m_group->MoveCameraInGroup(a->GetID(), 10));
    EXPECT_EQ(a->GetSequence(), 3);
    events = Events(recorder);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[4].type, 3);
    EXPECT_EQ(events[4].index, 3);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera WHERE Sequence = -1"), 4); // moves write nothing
    ASSERT_TRUE(m_group->SaveCameraSequences());
    EXPECT_EQ(ReadInt("SELECT Sequence FROM Camera WHERE ID = " + std::to_string(a->GetID())), 3);

    // Deleting the camera at place 1 of 0..3 leaves 0, 1, 2.
    EXPECT_TRUE(m_group->DeleteCamera(c->GetID()));
    EXPECT_FALSE(c->IsValid());
    std::vector<CameraRef> cameras;
    m_group->GetCameras(cameras);
    ASSERT_EQ(cameras.size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(cameras[k]->GetSequence(), k);
    EXPECT_FALSE(m_group->DeleteCamera(c->GetID()));
    EXPECT_EQ(LastError(), EntityError::kNoSuchCamera);
    m_group->RemoveObserverSync(&recorder);
}

TEST_F(CameraListTest, CreationRefusals)
{
    IAbstractChannel *channel = Channel(0, 0);
    ASSERT_TRUE(m_group->CreateCamera(channel, -1));
    // The same channel again: 204, nothing changed; the caller keeps its handle.
    IAbstractChannel *again = m_devices->FindChannel("dev1-ch1");
    EXPECT_FALSE(m_group->CreateCamera(again, -1));
    EXPECT_EQ(LastError(), EntityError::kCameraInGroup);
    m_devices->ReleaseChannel(again);
    EXPECT_FALSE(m_group->CreateCamera(nullptr, -1));
    EXPECT_EQ(LastError(), EntityError::kBadArgument);

    // (enabled, null, not enabled) gives (id, -1, -1); the last one waits.
    std::vector<ID> ids;
    IAbstractChannel *enabled = Channel(0, 0);
    IAbstractChannel *waiting = Channel(0, 0, false);
    ASSERT_TRUE(m_group->CreateCameras(ids, {enabled, nullptr, waiting}));
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_NE(ids[0], INVALID_ID);
    EXPECT_EQ(ids[1], INVALID_ID);
    EXPECT_EQ(ids[2], INVALID_ID);
    m_devices->ReleaseChannel(waiting);
    EXPECT_EQ(m_device->channels[2]->Observers().Count(), 1u);
    m_device->channels[2]->SetEnabled(true);
    m_devices->FireChannelEvent("dev1-ch3", IAbstractChannelObserver::Param("dev1-ch3", 0));
    Pump();
    EXPECT_EQ(m_group->GetCameraCount(), 3);
    EXPECT_EQ(m_hub->calls, std::vector<std::string>{"CreateCamera"});
}

// Cameras asked for while another process holds the write lock of "Entity":
// the transaction cannot begin, and nothing is written or tried in its
// stead (no row outside it, no camera kept, no second wait on the lock);
// the caller hears it by false and the database's code, the log by the
// begin's one line, and every channel stays the caller's to hand back.
TEST_F(CameraListTest, CamerasWhoseTransactionAnotherProcessRefusesAreNeitherWrittenNorTried)
{
    const std::vector<IAbstractChannel *> channels{Channel(0, 0), Channel(0, 0)};
    const std::shared_ptr<Zezoz::CCaptureAppender> capture = Zezoz::CCaptureAppender::Attach();
    std::vector<ID> ids;
    std::string holder;
    {
        WriteLockHolder lock(m_dir + "Entity");
        ASSERT_TRUE(lock.IsHeld());
        holder = "database is locked (process " + std::to_string(lock.Pid()) + " holds its write lock)";
        EXPECT_FALSE(m_group->CreateCameras(ids, channels));
        EXPECT_EQ(LastError(), EntityError::kDatabase);
    }
    capture->Detach();
    std::vector<std::string> lines;
    for (const Zezoz::CCapturedLogEvent &e : capture->Events())
        if (e.level == "ERROR" || e.level == "FATAL")
            lines.push_back(e.level + " " + e.message);
    EXPECT_EQ(lines, std::vector<std::string>{"ERROR data base error, error code: 5, error message: " + holder});
    EXPECT_TRUE(ids.empty()) << "no channel is taken";
    EXPECT_EQ(m_group->GetCameraCount(), 0);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera"), 0);
    for (IAbstractChannel *channel : channels)
        m_devices->ReleaseChannel(channel);

    // With the lock gone the same cameras are made.
    ASSERT_TRUE(m_group->CreateCameras(ids, {m_devices->FindChannel("dev1-ch1"), m_devices->FindChannel("dev1-ch2")}));
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera"), 2);
}

TEST_F(CameraListTest, LimitsOfGroupsAndCameras)
{
    // 10 groups, 20 cameras, 5 per group; 212 is checked before 201.
    Settings()->SetParam(10, 20, 5, -1, -1, -1, nullptr);
    std::vector<GroupRef> groups{m_group};
    for (int i = 1; i < 10; ++i)
        groups.push_back(Manager()->CreateGroup("G" + std::to_string(i), "", -1));
    for (const GroupRef &g : groups)
        ASSERT_TRUE(g);
    EXPECT_FALSE(Manager()->CreateGroup("G10", "", -1));
    EXPECT_EQ(LastError(), EntityError::kGroupLimit);

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(groups[0]->CreateCamera(Channel(0, 0), -1));
    EXPECT_FALSE(groups[0]->CreateCamera(Channel(0, 0), -1));
    EXPECT_EQ(LastError(), EntityError::kGroupFull);
    for (int g = 1; g < 4; ++g)
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(groups[g]->CreateCamera(Channel(0, 0), -1));
    EXPECT_FALSE(groups[4]->CreateCamera(Channel(0, 0), -1));
    EXPECT_EQ(LastError(), EntityError::kCameraLimit);
    // A full group reports 212 even with the total reached.
    EXPECT_FALSE(groups[0]->CreateCamera(Channel(0, 0), -1));
    EXPECT_EQ(LastError(), EntityError::kGroupFull);
    groups.clear();
}

TEST_F(CameraListTest, MovingAcrossGroups)
{
    Settings()->SetParam(-1, 1000, -1, -1, -1, -1, nullptr);
    GroupRef full = Manager()->CreateGroup("Full", "", -1);
    ASSERT_TRUE(full);
    std::vector<IAbstractChannel *> channels;
    for (int i = 0; i < 256; ++i)
        channels.push_back(Channel(0, 0));
    std::vector<ID> ids;
    ASSERT_TRUE(full->CreateCameras(ids, channels));
    ASSERT_EQ(full->GetCameraCount(), 256);
    CameraRef moving = m_group->CreateCamera(Channel(0, 0), -1);
    ASSERT_TRUE(moving);
    EXPECT_FALSE(Manager()->MoveCamera(moving->GetID(), m_group->GetID(), full->GetID(), 0));
    EXPECT_EQ(LastError(), EntityError::kGroupFull);

    ASSERT_TRUE(full->DeleteCamera(ids[0]));
    FlushNotifications();
    GroupRecorder source, target;
    m_group->AddObserver(&source);
    full->AddObserver(&target);
    ASSERT_TRUE(Manager()->MoveCamera(moving->GetID(), m_group->GetID(), full->GetID(), 0));
    EXPECT_EQ(moving->GetGroupID(), full->GetID());
    EXPECT_EQ(moving->GetSequence(), 0);
    EXPECT_EQ(ReadInt("SELECT GroupID FROM Camera WHERE ID = " + std::to_string(moving->GetID())),
              static_cast<int>(full->GetID()));
    FlushNotifications();
    ASSERT_EQ(source.Events().size(), 1u);
    EXPECT_EQ(source.Events()[0].type, 2);
    ASSERT_EQ(target.Events().size(), 1u);
    EXPECT_EQ(target.Events()[0].type, 1);
    EXPECT_FALSE(Manager()->MoveCamera(12345, m_group->GetID(), full->GetID(), 0));
    EXPECT_EQ(LastError(), EntityError::kNoSuchCamera);
    m_group->RemoveObserverSync(&source);
    full->RemoveObserverSync(&target);
}

namespace {
// Lets two threads into their next step together: each call waits for the
// other thread's call of the same round, or for the other thread to be done.
class Rendezvous
{
public:
    void Meet()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        const int round = m_round;
        if (++m_arrived >= m_parties)
            return NextRound();
        m_cond.wait(lock, [&] { return m_round != round; });
    }
    void Leave()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (--m_parties > 0 && m_arrived >= m_parties)
            NextRound();
    }

private:
    void NextRound()
    {
        m_arrived = 0;
        ++m_round;
        m_cond.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_parties = 2;
    int m_arrived = 0;
    int m_round = 0;
};

// A channel whose name, which a camera's creation reads, is read by both
// threads at the same moment: once for each channel.
class RacingChannel : public fakes::FakeChannel
{
public:
    RacingChannel(const StrGUID &guid, Rendezvous &meeting)
        : FakeChannel(guid, FakeChannelValues()), m_meeting(meeting)
    {
    }
    std::string GetChannelName() override
    {
        if (m_racing.exchange(false))
            m_meeting.Meet();
        return FakeChannel::GetChannelName();
    }

private:
    Rendezvous &m_meeting;
    std::atomic<bool> m_racing{true};
};
} // namespace

// Groups still being made from their devices (not yet in the manager) make
// their cameras on the threads that build them.
TEST_F(CameraListTest, GroupsCreatingCamerasAtOnceTakeDistinctIds)
{
    constexpr int kEach = 20;
    GroupRef groups[2] = {GroupRef(new CGroup(1001, "Hall", 0, "")),
                          GroupRef(new CGroup(1002, "Yard", 1, ""))};
    Rendezvous meeting;
    std::vector<IAbstractChannel *> channels[2];
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < kEach; ++i) {
            const std::string guid = "race" + std::to_string(k) + "-" + std::to_string(i);
            m_device->channels.push_back(std::make_shared<RacingChannel>(guid, meeting));
            channels[k].push_back(m_devices->FindChannel(guid));
        }

    std::vector<int> errors[2];
    auto create = [&](int k) {
        for (IAbstractChannel *channel : channels[k])
            if (!groups[k]->CreateCamera(channel, -1)) {
                errors[k].push_back(LastError());
                m_devices->ReleaseChannel(channel);
            }
        meeting.Leave();
    };
    std::thread first(create, 0);
    std::thread second(create, 1);
    first.join();
    second.join();

    EXPECT_EQ(errors[0], std::vector<int>());
    EXPECT_EQ(errors[1], std::vector<int>());
    EXPECT_EQ(groups[0]->GetCameraCount() + groups[1]->GetCameraCount(), 2 * kEach);
    EXPECT_EQ(ReadInt("SELECT COUNT(DISTINCT ID) FROM Camera WHERE GroupID IN (1001, 1002)"),
              2 * kEach);
    for (const GroupRef &group : groups)
        group->UnbindAllCameras();
}

TEST_F(EntityTest, GroupNamesOrderAndDeletion)
{
    Manager()->Load();
    ManagerRecorder recorder;
    Manager()->AddObserver(&recorder);
    GroupRef a = Manager()->CreateGroup("Yard", "", -1);
    GroupRef b = Manager()->CreateGroup("yard", "", -1); // letter case counts
    GroupRef c = Manager()->CreateGroup("Gate", "", 99);
    ASSERT_TRUE(a && b && c);
    EXPECT_FALSE(Manager()->CreateGroup("Yard", "", -1));
    EXPECT_EQ(LastError(), EntityError::kGroupNameUsed);
    EXPECT_FALSE(b->SetName("Yard"));
    EXPECT_EQ(LastError(), EntityError::kGroupNameUsed);

    // Index 0 in a list of three: the others get 1, 2, 3.
    GroupRef first = Manager()->CreateGroup("First", "", 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetSequence(), 0);
    EXPECT_EQ(a->GetSequence(), 1);
    EXPECT_EQ(c->GetSequence(), 3);
    FlushNotifications();
    auto events = recorder.Events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2].index, 2);
    EXPECT_EQ(events[3].index, 0);

    // Moving to its own place posts nothing; moves are not written.
    EXPECT_TRUE(Manager()->SetGroupSequence(c->GetID(), 3));
    EXPECT_TRUE(Manager()->SetGroupSequence(c->GetID(), 0));
    EXPECT_EQ(c->GetSequence(), 0);
    EXPECT_EQ(first->GetSequence(), 1);
    FlushNotifications();
    EXPECT_EQ(recorder.Events().size(), 5u);
    EXPECT_FALSE(Manager()->SetGroupSequence(999, 0));
    EXPECT_EQ(LastError(), EntityError::kNoSuchGroup);

    // A name longer than 64 bytes stays whole in memory, cut in the row.
    const std::string longName = std::string(63, 'n') + "\xC3\xA9" + "tail";
    ASSERT_TRUE(a->SetName(longName));
    EXPECT_EQ(a->GetName(), longName);
    EXPECT_EQ(ReadText("SELECT Name FROM Grouping WHERE ID = " + std::to_string(a->GetID())),
              std::string(63, 'n'));
    EXPECT_TRUE(a->SetName(longName)); // unchanged: nothing posted
    FlushNotifications();
    EXPECT_EQ(recorder.Events().size(), 5u);

    EXPECT_FALSE(Manager()->DeleteGroup(999));
    EXPECT_EQ(LastError(), EntityError::kNoSuchGroup);
    ASSERT_TRUE(Manager()->DeleteGroup(a->GetID()));
    EXPECT_FALSE(a->SetSequence(2));
    EXPECT_EQ(LastError(), EntityError::kInvalidEntity);
    std::vector<CameraRef> cameras;
    EXPECT_FALSE(a->GetCameras(cameras));
    Manager()->RemoveObserverSync(&recorder);

    // Places are saved at logic stop.
    Manager()->Clear();
    EXPECT_EQ(ReadInt("SELECT Sequence FROM Grouping WHERE ID = " + std::to_string(c->GetID())), 0);
}

TEST_F(CameraListTest, CameraSettingsNamesAndChannelEvents)
{
    IAbstractChannel *channel = Channel(0, 0);
    CameraRef camera = m_group->CreateCamera(channel, -1);
    ASSERT_TRUE(camera);
    CameraRecorder recorder;
    camera->AddObserver(&recorder);

    struct Case
    {
        bool (CCamera::*set)(int);
        int value;
        bool ok;
    };
    const Case cases[] = {
        {&CCamera::SetStreamType, 6, false},  {&CCamera::SetStreamType, 11, false},
        {&CCamera::SetStreamType, 7, true},   {&CCamera::SetRotateType, 4, false},
        {&CCamera::SetProtocolType, 3, false}, {&CCamera::SetProtocolType, 6, true},
        {&CCamera::SetPlaybackStreamType, 2, false}, {&CCamera::SetStreamProtocolType, 1, true},
        {&CCamera::SetVideoLevel, 1, false}, // not marked supported by the channel
    };
    for (const Case &c : cases) {
        Zezoz::Error::SetLastError(0, 0);
        EXPECT_EQ(((*camera).*c.set)(c.value), c.ok) << c.value;
        if (!c.ok) {
            EXPECT_EQ(LastError(), EntityError::kBadArgument);
        }
    }
    EXPECT_EQ(ReadInt("SELECT StreamType FROM Camera"), 7);
    EXPECT_EQ(ReadInt("SELECT ProtocolType FROM Camera"), 6);

    FakeChannelValues values = m_device->channels[0]->Values();
    values.levels.levels[3] = true;
    m_device->channels[0]->SetValues(values);
    EXPECT_TRUE(camera->SetVideoLevel(3));
    EXPECT_EQ(ReadInt("SELECT VideoLevel FROM Camera"), 3);

    // Names: unchanged posts nothing; a long UTF-8 name is cut at a character.
    EXPECT_TRUE(camera->SetName(camera->GetName()));
    std::string longName;
    for (int i = 0; i < 100; ++i)
        longName += "\xE2\x82\xAC"; // 300 bytes of three-byte characters
    EXPECT_TRUE(camera->SetName(longName));
    EXPECT_EQ(camera->GetName(), longName);
    EXPECT_EQ(ReadText("SELECT Name FROM Camera"), longName.substr(0, 126));
    EXPECT_TRUE(camera->SetName("O'Brien's gate"));
    EXPECT_EQ(ReadText("SELECT Name FROM Camera"), "O'Brien's gate");

    // Channel events: 4 posts type 7; 1 clears both flags and asks the hub.
    m_devices->FireChannelEvent("dev1-ch1", IAbstractChannelObserver::Param("dev1-ch1", 4));
    m_devices->FireChannelEvent("dev1-ch1", IAbstractChannelObserver::Param("dev1-ch1", 2));
    m_devices->FireChannelEvent("dev1-ch1", IAbstractChannelObserver::Param("dev1-ch1", 1));
    m_devices->Flush();
    EXPECT_FALSE(camera->GetChannelFlagA());
    EXPECT_FALSE(camera->GetChannelFlagB());
    FlushNotifications();
    std::vector<int> types;
    for (const auto &e : recorder.Events())
        types.push_back(e.type);
    EXPECT_EQ(types, (std::vector<int>{4, 4, 7, 2}));
    m_queue.Run();
    EXPECT_EQ(m_hub->calls, std::vector<std::string>{"DisableCamera"});
    camera->RemoveObserverSync(&recorder);

    // A loaded camera answers the unbound defaults.
    m_group->UnbindAllCameras();
    EXPECT_EQ(camera->GetChannelValue28(), -1);
    EXPECT_EQ(camera->GetChannelValue15(), -1);
    EXPECT_FALSE(camera->SetVideoLevel(3));
    CameraStruct s = camera->GetCameraStruct();
    EXPECT_EQ(s.text4, "O'Brien's gate");
    EXPECT_EQ(s.cameraName, "");
    EXPECT_EQ(s.groupID, INVALID_ID); // unbinding forgets the group
}

// Each channel event from both flags clear and from both set: the type it
// posts (with the camera's id and no text) and the flags it leaves.
TEST_F(CameraListTest, EachChannelEventPostsItsTypeAndSetsItsFlag)
{
    CameraRef camera = m_group->CreateCamera(Channel(0, 0), -1);
    ASSERT_TRUE(camera);
    CameraRecorder recorder;
    camera->AddObserver(&recorder);
    const auto fire = [&](int event) {
        m_devices->FireChannelEvent("dev1-ch1", IAbstractChannelObserver::Param("dev1-ch1", event));
        m_devices->Flush();
    };
    const int kNone = -1; // nothing posted; a flag left as it was
    const struct
    {
        int event;
        int posted;
        int flagA;
        int flagB;
    } cases[] = {
        {0, ICameraObserver::CAMERA_CHANNEL_ENABLED, 1, kNone},
        {2, ICameraObserver::CAMERA_CHANNEL_ONLINE, kNone, 1},
        {3, ICameraObserver::CAMERA_CHANNEL_OFFLINE, kNone, 0},
        {4, ICameraObserver::CAMERA_PICTURE_CAPTURED, kNone, kNone},
        {5, ICameraObserver::CAMERA_CHANNEL_EVENT5, kNone, kNone},
        {7, kNone, kNone, kNone},
        {999, kNone, kNone, kNone},
    };
    for (const auto &c : cases) {
        for (bool set : {false, true}) {
            fire(1); // both flags clear
            if (set) {
                fire(0);
                fire(2);
            }
            ASSERT_EQ(camera->GetChannelFlagA(), set);
            ASSERT_EQ(camera->GetChannelFlagB(), set);
            FlushNotifications();
            const size_t before = recorder.Events().size();
            fire(c.event);
            FlushNotifications();
            const std::vector<ICameraObserver::Param> events = recorder.Events();
            const std::string what = "event " + std::to_string(c.event) + (set ? " from set" : " from clear");
            ASSERT_EQ(events.size(), before + (c.posted == kNone ? 0 : 1)) << what;
            if (c.posted != kNone) {
                EXPECT_EQ(events.back().type, c.posted) << what;
                EXPECT_EQ(events.back().id, camera->GetID()) << what;
                EXPECT_EQ(events.back().text, "") << what;
            }
            EXPECT_EQ(camera->GetChannelFlagA(), c.flagA == kNone ? set : c.flagA == 1) << what;
            EXPECT_EQ(camera->GetChannelFlagB(), c.flagB == kNone ? set : c.flagB == 1) << what;
        }
    }
    camera->RemoveObserverSync(&recorder);
}

// Event 6 carries the channel's new name: the observer hub is asked to give
// it to the camera of that channel, and only to that one.
TEST_F(CameraListTest, ChannelEventSixRenamesItsCameraThroughTheObserverHub)
{
    CameraRef first = m_group->CreateCamera(Channel(0, 0), -1);
    CameraRef second = m_group->CreateCamera(Channel(0, 1), -1);
    ASSERT_TRUE(first && second);
    const std::string firstName = first->GetName();
    m_queue.Run();
    m_hub->calls.clear();

    m_devices->FireChannelEvent("dev1-ch2", IAbstractChannelObserver::Param("dev1-ch2", 6, "Back door"));
    m_devices->Flush();
    m_queue.Run();
    EXPECT_EQ(m_hub->calls, std::vector<std::string>{"SyncCameraName"});
    EXPECT_EQ(second->GetName(), "Back door");
    EXPECT_EQ(first->GetName(), firstName);
    EXPECT_EQ(ReadText("SELECT Name FROM Camera WHERE ID = " + std::to_string(second->GetID())), "Back door");
    EXPECT_EQ(ReadText("SELECT Name FROM Camera WHERE ID = " + std::to_string(first->GetID())), firstName);

    // Only event 6 renames: a neighbouring event carrying a name changes nothing.
    m_hub->calls.clear();
    for (int event : {5, 7}) {
        m_devices->FireChannelEvent("dev1-ch2", IAbstractChannelObserver::Param("dev1-ch2", event, "Side door"));
        m_devices->Flush();
        m_queue.Run();
        EXPECT_TRUE(m_hub->calls.empty()) << "event " << event;
        EXPECT_EQ(second->GetName(), "Back door") << "event " << event;
        EXPECT_EQ(ReadText("SELECT Name FROM Camera WHERE ID = " + std::to_string(second->GetID())), "Back door")
            << "event " << event;
    }
}

// A row that cannot be written leaves the camera or group as its row is:
// false with {0, 50}, nothing posted; the same value set again once the row
// can be written is written.
TEST_F(CameraListTest, ARowThatCannotBeWrittenLeavesCameraAndGroupAsStored)
{
    CameraRef camera = m_group->CreateCamera(Channel(0, 0), -1);
    ASSERT_TRUE(camera);
    FakeChannelValues values = m_device->channels[0]->Values();
    values.levels.levels[3] = true;
    m_device->channels[0]->SetValues(values);
    FlushNotifications(); // the camera's creation is not what this test looks at
    CameraRecorder cameraEvents;
    camera->AddObserver(&cameraEvents);
    GroupRecorder groupEvents;
    m_group->AddObserver(&groupEvents);
    const std::string row = " FROM Camera WHERE ID = " + std::to_string(camera->GetID());

    struct Case
    {
        const char *column;
        bool (CCamera::*set)(int);
        int (CCamera::*get)() const;
        int value;
    };
    const Case cases[] = {
        {"StreamType", &CCamera::SetStreamType, &CCamera::GetStreamType, 7},
        {"StreamTypeDisplay", &CCamera::SetStreamTypeDisplay, &CCamera::GetStreamTypeDisplay, 3},
        {"PlaybackStreamType", &CCamera::SetPlaybackStreamType, &CCamera::GetPlaybackStreamType, 1},
        {"RotateType", &CCamera::SetRotateType, &CCamera::GetRotateType, 2},
        {"ProtocolType", &CCamera::SetProtocolType, &CCamera::GetProtocolType, 6},
        {"StreamProtocolType", &CCamera::SetStreamProtocolType, &CCamera::GetStreamProtocolType, 1},
        {"VideoLevel", &CCamera::SetVideoLevel, &CCamera::GetVideoLevel, 3},
    };
    const std::string cameraName = camera->GetName();
    const std::string groupName = m_group->GetName();
    RefuseWrites("Camera");
    RefuseWrites("Grouping");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        const int before = ((*camera).*c.get)();
        Zezoz::Error::SetLastError(0, 0);
        EXPECT_FALSE(((*camera).*c.set)(c.value));
        EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{0, EntityError::kDatabase}));
        EXPECT_EQ(((*camera).*c.get)(), before);
        EXPECT_EQ(ReadInt(std::string("SELECT ") + c.column + row), before);
    }
    EXPECT_FALSE(camera->SetName("Porch"));
    EXPECT_EQ(LastError(), EntityError::kDatabase);
    EXPECT_EQ(camera->GetName(), cameraName);
    EXPECT_EQ(ReadText("SELECT Name" + row), cameraName);
    EXPECT_FALSE(m_group->SetName("Hall"));
    EXPECT_EQ(LastError(), EntityError::kDatabase);
    EXPECT_EQ(m_group->GetName(), groupName);
    FlushNotifications();
    EXPECT_TRUE(cameraEvents.Events().empty());
    EXPECT_TRUE(groupEvents.Events().empty());

    AllowWrites("Camera");
    AllowWrites("Grouping");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_TRUE(((*camera).*c.set)(c.value));
        EXPECT_EQ(((*camera).*c.get)(), c.value);
        EXPECT_EQ(ReadInt(std::string("SELECT ") + c.column + row), c.value);
    }
    EXPECT_TRUE(camera->SetName("Porch"));
    EXPECT_EQ(ReadText("SELECT Name" + row), "Porch");
    EXPECT_TRUE(m_group->SetName("Hall"));
    EXPECT_EQ(ReadText("SELECT Name FROM Grouping WHERE ID = " + std::to_string(m_group->GetID())), "Hall");
    FlushNotifications();
    EXPECT_EQ(cameraEvents.Events().size(), 1u);
    EXPECT_EQ(groupEvents.Events().size(), 1u);
    camera->RemoveObserverSync(&cameraEvents);
    m_group->RemoveObserverSync(&groupEvents);
}

// A rename on a thread of its own that stops right after its row is
// committed (and the file's write lock let go), before it can touch memory,
// until a second rename of the same entity on another thread has either
// finished or is seen asleep waiting: a second rename that may run through
// in that gap leaves memory with the first name and the row with the second.
TEST_F(CameraListTest, ASecondRenameWaitsForTheFirstToSetMemoryAsItsRow)
{
    CameraRef camera = m_group->CreateCamera(Channel(0, 0), -1);
    ASSERT_TRUE(camera);
    const struct {
        const char *entity;
        std::function<bool(const std::string &)> rename;
        std::function<std::string()> name;
        std::string row;
    } cases[] = {
        {"camera", [&](const std::string &n) { return camera->SetName(n); }, [&] { return camera->GetName(); },
         "SELECT Name FROM Camera WHERE ID = " + std::to_string(camera->GetID())},
        {"group", [&](const std::string &n) { return m_group->SetName(n); }, [&] { return m_group->GetName(); },
         "SELECT Name FROM Grouping WHERE ID = " + std::to_string(m_group->GetID())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entity);
        struct Gap
        {
            std::function<bool(const std::string &)> rename;
            std::thread second;
            std::atomic<pid_t> secondId{0};
            std::atomic<bool> secondDone{false};
            bool stopped = false;
        } gap;
        gap.rename = c.rename;
        std::thread first([&] {
            sqlite3 *db = Zezoz::CSingleton<CEntityDBConn>::Instance()->GetHandle();
            ASSERT_NE(db, nullptr);
            // Called in this thread after each commit, the write lock let go.
            sqlite3_wal_hook(
                db,
                [](void *arg, sqlite3 *, const char *, int) {
                    auto *g = static_cast<Gap *>(arg);
                    if (g->stopped)
                        return SQLITE_OK;
                    g->stopped = true;
                    g->second = std::thread([g] {
                        g->secondId = static_cast<pid_t>(syscall(SYS_gettid));
                        EXPECT_TRUE(g->rename("Second"));
                        g->secondDone = true;
                    });
                    while (!g->secondDone && !IsAsleep(g->secondId))
                        std::this_thread::yield();
                    return SQLITE_OK;
                },
                &gap);
            EXPECT_TRUE(c.rename("First"));
            sqlite3_wal_hook(db, nullptr, nullptr);
        });
        first.join();
        ASSERT_TRUE(gap.second.joinable());
        gap.second.join();
        EXPECT_TRUE(gap.stopped);
        EXPECT_EQ(c.name(), ReadText(c.row));
    }
    FlushNotifications();
}
