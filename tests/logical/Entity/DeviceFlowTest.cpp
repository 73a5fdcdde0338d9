// The road of a device: reported by the device manager on its own thread,
// carried by the hub to the test thread, made into a group with cameras,
// changed by device events and removed again.
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "BaseDBConn.h"
#include "EntityErrors.h"
#include "EntityFixture.h"
#include "EntityTestUtil.h"
#include "zezoz/Error.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

using namespace talvix;
using namespace talvix::test;
using talvix::fakes::FakeChannelValues;

namespace {
std::mutex g_destroyedMutex;
std::vector<std::pair<ID, std::thread::id>> g_destroyed;
void OnDestroyed(ID id)
{
    std::lock_guard<std::mutex> lock(g_destroyedMutex);
    g_destroyed.emplace_back(id, std::this_thread::get_id());
}

class ThreadIdTask : public Zezoz::CTask
{
public:
    explicit ThreadIdTask(std::thread::id *out) : m_out(out) {}
    void Run() override { *m_out = std::this_thread::get_id(); }

private:
    std::thread::id *m_out;
};

// Records group and manager notifications in one sequence.
struct Sequence : IGroupObserver, IGroupManagerObserver
{
    std::mutex mutex;
    std::vector<std::string> events;
    void UpdateGroupState(const IGroupObserver::Param &p) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back("group:" + std::to_string(p.type));
    }
    void UpdateGroupManagerState(const IGroupManagerObserver::Param &p) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back("manager:" + std::to_string(p.type));
    }
};

IAbstractChannelObserver::Param ChannelEvent(const StrGUID &guid, int type)
{
    return IAbstractChannelObserver::Param(guid, type);
}
} // namespace

TEST_F(EntityTest, DeviceBecomesAGroupAndGoesAwayCleanly)
{
    Manager()->Load();
    auto device = m_devices->MakeDevice("dev1", "Door", 3);
    device->channels[2]->SetEnabled(false);
    m_devices->AddDevice(device);
    Pump();

    GroupRef group = Manager()->FindGroupByDeviceGUID("dev1");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetName(), "Door");
    EXPECT_EQ(group->GetCameraCount(), 2);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera WHERE Sequence = -1"), 2);

    // The channel that was not enabled gets its camera once it reports so.
    device->channels[2]->SetEnabled(true);
    m_devices->FireChannelEvent("dev1-ch3", ChannelEvent("dev1-ch3", 0));
    Pump();
    EXPECT_EQ(group->GetCameraCount(), 3);

    // A rename of the device and the removal of a channel arrive.
    m_devices->FireDeviceEvent("dev1", IAbstractDeviceObserver::Param(8, "Front door"));
    m_devices->FireChannelEvent("dev1-ch1", ChannelEvent("dev1-ch1", 1000));
    Pump();
    EXPECT_EQ(group->GetName(), "Front door");
    EXPECT_EQ(ReadText("SELECT Name FROM Grouping"), "Front door");
    EXPECT_EQ(group->GetCameraCount(), 2);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera"), 2);

    // The device goes away: one group notification per camera, then the manager's.
    FlushNotifications();
    Sequence sequence;
    group->AddObserver(&sequence);
    Manager()->AddObserver(&sequence);
    CEntity::SetDestroyHookForTest(&OnDestroyed);
    const ID groupId = group->GetID();
    m_devices->RemoveDevice("dev1");
    Pump();
    FlushNotifications();
    EXPECT_EQ(sequence.events, (std::vector<std::string>{"group:2", "group:2", "manager:1"}));
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera"), 0);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Grouping"), 0);

    // Still held here: invalid at once, destroyed on the notify loop once let go.
    EXPECT_FALSE(group->SetName("late"));
    EXPECT_EQ(Zezoz::Error::GetLastError().code, EntityError::kInvalidEntity);
    EXPECT_EQ(group->GetSequence(), -1);
    group->RemoveObserverSync(&sequence);
    group = nullptr;
    auto *loop = Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance();
    ASSERT_TRUE(loop->WaitForIdle());
    std::thread::id loopThread;
    loop->PostTask(new ThreadIdTask(&loopThread));
    ASSERT_TRUE(loop->Flush());
    CEntity::SetDestroyHookForTest(nullptr);
    Manager()->RemoveObserverSync(&sequence);
    {
        std::lock_guard<std::mutex> lock(g_destroyedMutex);
        bool groupSeen = false;
        for (const auto &entry : g_destroyed) {
            EXPECT_EQ(entry.second, loopThread);
            groupSeen = groupSeen || entry.first == groupId;
        }
        EXPECT_TRUE(groupSeen);
    }

    // Nothing left with the device manager.
    EXPECT_EQ(m_devices->Leftovers(device), "");
}

namespace {
std::atomic<int> g_commitsLeft{0};
// Lets the next g_commitsLeft commits through and turns later ones into rollbacks.
int LimitCommits(void *) { return g_commitsLeft.fetch_sub(1) > 0 ? 0 : 1; }
} // namespace

// A device's cameras whose rows did not reach the file are not kept in memory
// either, and their channels go back to the device manager (once each).
TEST_F(EntityTest, CamerasWhoseRowsAreNotCommittedAreNotKept)
{
    Manager()->Load();
    sqlite3 *db = Zezoz::CSingleton<CEntityDBConn>::Instance()->GetHandle();
    g_commitsLeft = 1; // the group's row
    sqlite3_commit_hook(db, &LimitCommits, nullptr);
    auto device = m_devices->MakeDevice("dev1", "Door", 2);
    m_devices->AddDevice(device);
    Pump();
    sqlite3_commit_hook(db, nullptr, nullptr);

    GroupRef group = Manager()->FindGroupByDeviceGUID("dev1");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetCameraCount(), 0);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Grouping"), 1);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera"), 0);
    EXPECT_EQ(m_devices->OutstandingChannelHandles(), 0);

    const ID id = group->GetID();
    group = nullptr;
    Manager()->UnbindDevices();
    Manager()->Clear();
    Manager()->Load();
    group = Manager()->FindGroup(id);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetCameraCount(), 0);
    group = nullptr;
    Manager()->UnbindDevices();
    EXPECT_EQ(m_devices->Leftovers(device), "");
}

TEST_F(EntityTest, DisabledChannelWaitsAgainAndItsCameraStays)
{
    Manager()->Load();
    m_devices->AddDevice(m_devices->MakeDevice("dev1", "Door", 2));
    Pump();
    GroupRef group = Manager()->FindGroupByDeviceGUID("dev1");
    ASSERT_TRUE(group);
    CameraRef camera = group->FindCameraByChannel("dev1-ch1", "dev1/1");
    ASSERT_TRUE(camera);

    // Disabled: flags cleared, the channel is watched; enabled again: the
    // hub's creation is refused (204) and the existing camera goes on.
    IAbstractChannel *handle = m_devices->FindChannel("dev1-ch1");
    auto *fake = static_cast<fakes::FakeChannel *>(handle);
    m_devices->ReleaseChannel(handle);
    fake->SetEnabled(false);
    m_devices->FireChannelEvent("dev1-ch1", ChannelEvent("dev1-ch1", 1));
    Pump();
    EXPECT_FALSE(camera->GetChannelFlagA());
    EXPECT_FALSE(camera->GetChannelFlagB());
    fake->SetEnabled(true);
    m_devices->FireChannelEvent("dev1-ch1", ChannelEvent("dev1-ch1", 0));
    Pump();
    EXPECT_EQ(group->GetCameraCount(), 2);
    EXPECT_TRUE(camera->IsValid());
    EXPECT_TRUE(camera->GetChannelFlagA());

    // Plug-ins unloaded: devices and channels all handed back, rows kept.
    Manager()->UnbindDevices();
    EXPECT_EQ(m_devices->OutstandingDeviceHandles(), 0);
    EXPECT_EQ(m_devices->OutstandingChannelHandles(), 0);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera"), 2);
    EXPECT_EQ(m_devices->ObserverViolations(), 0);
}

TEST_F(EntityTest, StoredGroupsLoadOnceAndBindToTheirDevice)
{
    Manager()->Load();
    auto device = m_devices->MakeDevice("dev1", "Door", 2);
    m_devices->AddDevice(device);
    Pump();
    Manager()->UnbindDevices();
    Manager()->Clear();
    EXPECT_EQ(Manager()->GetGroupCount(), 0);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera WHERE Sequence = -1"), 0);

    Manager()->Load();
    Manager()->Load();
    EXPECT_EQ(Manager()->GetGroupCount(), 1);
    GroupRef group = Manager()->FindGroupByDeviceGUID("dev1");
    ASSERT_TRUE(group);
    std::vector<CameraRef> cameras;
    ASSERT_TRUE(group->GetCameras(cameras));
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0]->GetDeviceElementName(), ""); // loaded, not made from a channel
    EXPECT_EQ(cameras[1]->GetSequence(), 1);

    IAbstractDevice *handle = m_devices->FindDevice("dev1");
    ASSERT_TRUE(group->BindDevice(handle));
    EXPECT_FALSE(group->BindDevice(handle));
    EXPECT_EQ(Zezoz::Error::GetLastError().code, EntityError::kBadArgument);
    // Device event 15 for a channel whose camera was loaded asks for nothing;
    // for a channel without a loaded camera it asks the hub to create one.
    m_hub->calls.clear();
    m_devices->FireDeviceEvent("dev1", IAbstractDeviceObserver::Param(15, "", "dev1-ch1"));
    m_devices->FireDeviceEvent("dev1", IAbstractDeviceObserver::Param(15, "", "dev1-ch9"));
    Pump();
    EXPECT_EQ(m_hub->calls, std::vector<std::string>{"CreateCamera"});
}

// Device events as the group meets them: 12 hands the device's text to each
// of its cameras; 9, 10, 11 and 13 carry a name, a channel and a text that
// nothing may take (no hub request, no rename, no notification, no camera).
TEST_F(EntityTest, DeviceTextReachesEveryCameraAndOtherEventsChangeNothing)
{
    Manager()->Load();
    m_devices->AddDevice(m_devices->MakeDevice("dev1", "Door", 2));
    Pump();
    GroupRef group = Manager()->FindGroupByDeviceGUID("dev1");
    ASSERT_TRUE(group);
    std::vector<CameraRef> cameras;
    ASSERT_TRUE(group->GetCameras(cameras));
    ASSERT_EQ(cameras.size(), 2u);
    FlushNotifications();
    CameraRecorder recorders[2];
    for (size_t k = 0; k < 2; ++k)
        cameras[k]->AddObserver(&recorders[k]);
    GroupRecorder groupRecorder;
    group->AddObserver(&groupRecorder);
    m_hub->calls.clear();

    size_t texts = 0;
    for (int event : {9, 10, 11, 12, 13}) {
        const std::string text = "text of " + std::to_string(event);
        m_devices->FireDeviceEvent("dev1", IAbstractDeviceObserver::Param(event, "Renamed", "dev1-ch9", text));
        Pump();
        FlushNotifications();
        texts += event == 12;
        for (size_t k = 0; k < 2; ++k) {
            const std::vector<ICameraObserver::Param> events = recorders[k].Events();
            ASSERT_EQ(events.size(), texts) << "event " << event << ", camera " << k;
            if (event == 12) {
                EXPECT_EQ(events.back().type, ICameraObserver::CAMERA_DEVICE_TEXT);
                EXPECT_EQ(events.back().text, text);
                EXPECT_EQ(events.back().id, cameras[k]->GetID());
            }
        }
    }
    EXPECT_EQ(m_hub->calls, std::vector<std::string>{});
    EXPECT_TRUE(groupRecorder.Events().empty());
    EXPECT_EQ(group->GetName(), "Door");
    EXPECT_EQ(ReadText("SELECT Name FROM Grouping"), "Door");
    EXPECT_EQ(group->GetCameraCount(), 2);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera"), 2);

    group->RemoveObserverSync(&groupRecorder);
    for (size_t k = 0; k < 2; ++k)
        cameras[k]->RemoveObserverSync(&recorders[k]);
}
