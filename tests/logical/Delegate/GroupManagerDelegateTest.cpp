// IGroupManager and IGroup through their delegates: each operation reaches
// the group manager or the group, what is handed out is owned and given back
// by the caller, and unknown ids leave the caller's data and the last error
// alone.
#include <vector>

#include "DelegateFixture.h"
#include "EntityTestUtil.h"
#include "GroupManagerDelegate.h"
#include "zezoz/Error.h"

using namespace talvix;
using namespace talvix::test;

namespace {

const ID kUnknown = 999;

Zezoz::ErrorCode Marker() { return Zezoz::ErrorCode{0, 77}; }

// A device whose slot 4 answers a value of its own (the shared fake answers
// 0, the same as an unbound group).
class Value4Device : public IAbstractDevice
{
public:
    std::string GetDeviceText0() override { return "value4"; }
    std::string GetDeviceName() override { return "Value4"; }
    int GetDeviceValue4() override { return 44; }
    int GetDeviceValue5() override { return 0; }
    std::string GetDeviceIP() override { return "127.0.0.1"; }
    int GetLoginID() override { return 1; }
    std::string GetDeviceSerial() override { return "V4"; }
    void PrepareLogout() override {}
    StrGUID GetDeviceGUID() override { return "value4"; }
    bool AddObserver(IAbstractDeviceObserver *) override { return true; }
    bool RemoveObserver(IAbstractDeviceObserver *) override { return true; }
};

class GroupManagerDelegateTest : public DelegateTest
{
protected:
    void SetUp() override
    {
        DelegateTest::SetUp();
        // A plain group first: group ids then differ from the device's
        // camera ids, which keeps the destruction record unambiguous.
        m_yard = Manager()->CreateGroup("Yard", "", -1);
        m_door = AddDevice("dev1", "Door", 3);
        ASSERT_TRUE(m_yard && m_door);
        m_cameras = Cameras(m_door);
        ASSERT_EQ(m_cameras.size(), 3u);
    }
    void TearDown() override
    {
        m_cameras.clear();
        m_yard = nullptr;
        m_door = nullptr;
        DelegateTest::TearDown(); // unbinds m_value4 while it still exists
    }

    CGroupManagerDeletage m_delegate;
    IGroupManager *m_manager = &m_delegate;
    GroupRef m_yard, m_door;
    std::vector<CameraRef> m_cameras;
    Value4Device m_value4;
};

TEST_F(GroupManagerDelegateTest, EveryOperationReachesTheGroupManagerInOrder)
{
    // [1] replaces the vector with one record per group in the manager's order.
    std::vector<GroupInfo> infos(5);
    ASSERT_TRUE(m_manager->GetGroupInfos(infos));
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].id, m_yard->GetID());
    EXPECT_EQ(infos[0].name, "Yard");
    EXPECT_EQ(infos[1].name, "Door");
    EXPECT_EQ(infos[1].deviceGUID, "dev1");
    ASSERT_TRUE(Manager()->SetGroupSequence(m_door->GetID(), 0));
    ASSERT_TRUE(m_manager->GetGroupInfos(infos));
    EXPECT_EQ(infos[0].name, "Door");

    // [2]
    GroupInfo info;
    info.name = "untouched";
    EXPECT_FALSE(m_manager->GetGroupInfo(info, kUnknown));
    EXPECT_EQ(info.name, "untouched");
    ASSERT_TRUE(m_manager->GetGroupInfo(info, m_door->GetID()));
    EXPECT_EQ(info.id, m_door->GetID());
    EXPECT_EQ(info.name, "Door");
    EXPECT_EQ(info.deviceGUID, "dev1");

    // [3], [5]
    IGroup *group = m_manager->GetGroup(m_yard->GetID());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetName(), "Yard");
    EXPECT_TRUE(m_manager->ReleaseGroup(group));
    EXPECT_TRUE(m_manager->ReleaseGroup(nullptr));

    // [4] the pointer the caller had in the vector is not deleted: it still
    // works and is given back by its owner.
    IGroup *kept = m_manager->GetGroup(m_door->GetID());
    std::vector<IGroup *> groups{kept};
    ASSERT_TRUE(m_manager->GetGroups(groups));
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->GetName(), "Door");
    EXPECT_EQ(groups[1]->GetName(), "Yard");
    EXPECT_NE(groups[0], kept);
    EXPECT_EQ(kept->GetName(), "Door");
    for (IGroup *g : groups)
        m_manager->ReleaseGroup(g);
    m_manager->ReleaseGroup(kept);

    // [6] by the element text of slot 2: channel 2 answers "c2t2".
    m_manager->DeleteCamerasOfElement("c2t2");
    EXPECT_FALSE(m_cameras[1]->IsValid());
    EXPECT_EQ(m_door->GetCameraCount(), 2);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Camera"), 2);

    // [7]
    std::vector<CameraStruct> structs(4);
    ASSERT_TRUE(m_manager->GetCameraStructs(structs, m_door->GetID()));
    ASSERT_EQ(structs.size(), 2u);
    EXPECT_EQ(structs[0].cameraID, m_cameras[0]->GetID());
    EXPECT_EQ(structs[1].cameraID, m_cameras[2]->GetID());
    EXPECT_EQ(structs[1].groupName, "Door");
    ASSERT_TRUE(m_manager->GetCameraStructs(structs, m_yard->GetID()));
    EXPECT_TRUE(structs.empty());

    // [8]
    CameraStruct one;
    ASSERT_TRUE(m_manager->GetCameraStruct(one, m_cameras[2]->GetID()));
    EXPECT_EQ(one.cameraName, "Camera 3");
    EXPECT_EQ(one.channelGUID, "dev1-ch3");

    // [9], [11]
    ICamera *camera = m_manager->GetCamera(m_cameras[0]->GetID());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetChannelGUID(), "dev1-ch1");
    EXPECT_TRUE(m_manager->ReleaseCamera(camera));

    // [10] in the group's camera order; former pointers are the caller's.
    ICamera *keptCamera = m_manager->GetCamera(m_cameras[0]->GetID());
    std::vector<ICamera *> cameras{keptCamera};
    ASSERT_TRUE(m_manager->GetCameras(cameras, m_door->GetID()));
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0]->GetID(), m_cameras[0]->GetID());
    EXPECT_EQ(cameras[1]->GetID(), m_cameras[2]->GetID());
    EXPECT_EQ(keptCamera->GetName(), "Camera 1");
    for (ICamera *c : cameras)
        m_manager->ReleaseCamera(c);
    m_manager->ReleaseCamera(keptCamera);

    // [12] to [14]: a group created is announced only while registered.
    // (The set-up's own announcements are delivered first.)
    FlushNotifications();
    ManagerRecorder recorder;
    EXPECT_TRUE(m_manager->AddObserver(&recorder));
    ASSERT_TRUE(Manager()->CreateGroup("A", "", -1));
    FlushNotifications();
    EXPECT_TRUE(m_manager->RemoveObserver(&recorder));
    ASSERT_TRUE(Manager()->CreateGroup("B", "", -1));
    FlushNotifications();
    EXPECT_TRUE(m_manager->AddObserver(&recorder));
    EXPECT_TRUE(m_manager->RemoveObserverSync(&recorder));
    ASSERT_TRUE(Manager()->CreateGroup("C", "", -1));
    FlushNotifications();
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, 0);
    EXPECT_EQ(events[0].index, 2);
}

TEST_F(GroupManagerDelegateTest, UnknownIdsLeaveEverythingAsItWas)
{
    std::vector<int> counts;
    for (const CameraRef &camera : m_cameras)
        counts.push_back(camera->GetRefCount());
    Zezoz::Error::SetLastError(Marker());
    EXPECT_EQ(m_manager->GetGroup(kUnknown), nullptr);
    EXPECT_EQ(m_manager->GetCamera(kUnknown), nullptr);

    CameraStruct one;
    one.cameraName = "untouched";
    EXPECT_FALSE(m_manager->GetCameraStruct(one, kUnknown));
    EXPECT_EQ(one.cameraName, "untouched");

    std::vector<CameraStruct> structs(3);
    EXPECT_FALSE(m_manager->GetCameraStructs(structs, kUnknown));
    EXPECT_EQ(structs.size(), 3u);

    ICamera *mine = m_manager->GetCamera(m_cameras[0]->GetID());
    std::vector<ICamera *> cameras{mine};
    EXPECT_FALSE(m_manager->GetCameras(cameras, kUnknown));
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_EQ(cameras[0], mine);
    EXPECT_EQ(Zezoz::Error::GetLastError(), Marker());
    m_manager->ReleaseCamera(mine);

    // Nothing is left holding a camera: the misses handed out nothing.
    for (size_t i = 0; i < m_cameras.size(); ++i)
        EXPECT_EQ(m_cameras[i]->GetRefCount(), counts[i]);
}

TEST_F(GroupManagerDelegateTest, EveryGroupOperationReachesTheGroupInOrder)
{
    IGroup *group = m_manager->GetGroup(m_yard->GetID());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetID(), m_yard->GetID());                          // [1]
    ASSERT_TRUE(m_yard->SetName("Back yard"));
    EXPECT_EQ(group->GetName(), "Back yard");                            // [2]
    EXPECT_EQ(group->GetDeviceGUID(), "");                               // [3]
    EXPECT_EQ(group->GetDeviceValue4(), 0);                              // [4] unbound
    ASSERT_TRUE(m_yard->BindDevice(&m_value4));
    EXPECT_EQ(group->GetDeviceValue4(), 44);
    const GroupInfo info = group->GetGroupInfo();                        // [5]
    EXPECT_EQ(info.id, m_yard->GetID());
    EXPECT_EQ(info.name, "Back yard");
    m_yard->UnbindDevice();

    GroupRecorder recorder;
    FlushNotifications();
    EXPECT_TRUE(group->AddObserver(&recorder));                          // [6]
    ASSERT_TRUE(m_yard->SetName("one"));
    FlushNotifications();
    EXPECT_TRUE(group->RemoveObserver(&recorder));                       // [7]
    ASSERT_TRUE(m_yard->SetName("two"));
    FlushNotifications();
    EXPECT_TRUE(group->AddObserver(&recorder));
    EXPECT_TRUE(group->RemoveObserverSync(&recorder));                   // [8]
    ASSERT_TRUE(m_yard->SetName("three"));
    FlushNotifications();
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, m_yard->GetID());
    EXPECT_EQ(events[0].type, 0);
    EXPECT_EQ(events[0].name, "one");
    m_manager->ReleaseGroup(group);

    IGroup *door = m_manager->GetGroup(m_door->GetID());
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->GetDeviceGUID(), "dev1");
    EXPECT_EQ(door->GetGroupInfo().deviceGUID, "dev1");
    m_manager->ReleaseGroup(door);
}

TEST_F(GroupManagerDelegateTest, DeletedGroupAnswersAsItDoesAndDiesWhenReleased)
{
    // A device of its own, so that the removed ids are all different (group
    // and camera ids are counted per table) and the destruction record is
    // unambiguous.
    GroupRef gate = AddDevice("dev2", "Gate", 2);
    ASSERT_TRUE(gate);
    const ID groupId = gate->GetID();
    const ID heldId = Cameras(gate).at(0)->GetID();
    const ID freeId = Cameras(gate).at(1)->GetID();
    ASSERT_GT(heldId, groupId);
    IGroup *group = m_manager->GetGroup(groupId);
    ICamera *camera = m_manager->GetCamera(heldId);
    ASSERT_TRUE(group && camera);
    gate = nullptr;

    ASSERT_TRUE(Manager()->DeleteGroup(groupId));
    RunDestructionPass();
    EXPECT_TRUE(WasDestroyed(freeId));
    EXPECT_FALSE(WasDestroyed(groupId));
    EXPECT_FALSE(WasDestroyed(heldId));

    // The manager no longer knows them.
    EXPECT_EQ(m_manager->GetGroup(groupId), nullptr);
    EXPECT_EQ(m_manager->GetCamera(heldId), nullptr);
    std::vector<ICamera *> none;
    EXPECT_FALSE(m_manager->GetCameras(none, groupId));

    // The delegates still reach the removed entities, which answer their
    // stored values; the group is unbound and the camera has no group.
    EXPECT_EQ(group->GetID(), groupId);
    EXPECT_EQ(group->GetName(), "Gate");
    EXPECT_EQ(group->GetGroupInfo().deviceGUID, "dev2");
    EXPECT_EQ(group->GetDeviceValue4(), 0);
    EXPECT_EQ(camera->GetID(), heldId);
    EXPECT_EQ(camera->GetName(), "Camera 1");
    EXPECT_EQ(camera->GetGroupID(), INVALID_ID);

    // Each dies once its own delegate is given back.
    m_manager->ReleaseGroup(group);
    RunDestructionPass();
    EXPECT_TRUE(WasDestroyed(groupId));
    EXPECT_FALSE(WasDestroyed(heldId));
    EXPECT_EQ(camera->GetName(), "Camera 1");
    m_manager->ReleaseCamera(camera);
    RunDestructionPass();
    EXPECT_TRUE(WasDestroyed(heldId));
    // The device and its channels went back to the device manager.
    m_door = nullptr;
    m_cameras.clear();
    Manager()->UnbindDevices();
    EXPECT_EQ(m_devices->OutstandingDeviceHandles(), 0);
    EXPECT_EQ(m_devices->OutstandingChannelHandles(), 0);
}

} // namespace
