// ICamera through its delegate: each operation of both tables reaches the
// camera, the delegate's own extra operation, and the reference it holds.
#include <memory>

#include "CameraDelegate.h"
#include "DelegateFixture.h"
#include "EntityTestUtil.h"
#include "GroupManagerDelegate.h"

using namespace talvix;
using namespace talvix::test;

namespace {

// Sets up one device, "Door", with two channels, and keeps its group and first camera. The tests
// reach that camera both directly through m_camera and through delegates obtained from m_manager,
// so a value set on one side and read on the other shows that the call got through.
class CameraDelegateTest : public DelegateTest
{
protected:
    void SetUp() override
    {
        DelegateTest::SetUp();
        m_group = AddDevice("dev1", "Door", 2);
        ASSERT_TRUE(m_group);
        auto cameras = Cameras(m_group);
        ASSERT_EQ(cameras.size(), 2u);
        m_camera = cameras[0];
    }
    void TearDown() override
    {
        // The fixture's own references go before the base class takes its setup down.
        m_camera = nullptr;
        m_group = nullptr;
        DelegateTest::TearDown();
    }

    // Each delegate obtained here holds a reference to its camera until it is given back with
    // ReleaseCamera.
    ICamera *Get(ID id) { return m_manager.GetCamera(id); }

    CGroupManagerDeletage m_manager;
    GroupRef m_group;
    CameraRef m_camera;
};

TEST_F(CameraDelegateTest, EveryOperationOfTheFirstTableReachesTheCamera)
{
    // Set directly on the camera, so the getters below can return these values only by reaching
    // it.
    ASSERT_TRUE(m_camera->SetRotateType(2));
    ASSERT_TRUE(m_camera->SetProtocolType(5));
    ASSERT_TRUE(m_camera->SetStreamProtocolType(1));
    ICamera *camera = Get(m_camera->GetID());
    ASSERT_NE(camera, nullptr);
    IGroupElement *element = camera;

    EXPECT_EQ(element->GetGroupID(), m_group->GetID());                 // [1]
    EXPECT_EQ(element->GetGroupName(), "Door");                          // [2]
    EXPECT_EQ(camera->GetID(), m_camera->GetID());                       // [3]
    EXPECT_EQ(camera->GetName(), "Camera 1");                            // [4] not the element's name
    EXPECT_EQ(camera->GetChannelGUID(), "dev1-ch1");                     // [5]
    // The fixture's channel values are 100 * channel + operation: channel 1 and operation 27 give
    // 127. A delegate method wired to the wrong operation would show up as a different number.
    EXPECT_EQ(camera->GetChannelValue27(), 127);                         // [6]
    EXPECT_EQ(camera->GetChannelValue28(), 128);                         // [7]
    EXPECT_EQ(camera->GetStreamType(), 0);                               // [8]
    EXPECT_EQ(camera->GetPlaybackStreamType(), 0);                       // [9]
    EXPECT_EQ(camera->GetProtocolType(), 5);                             // [10]
    EXPECT_EQ(camera->GetRotateType(), 2);                               // [11]
    EXPECT_EQ(camera->GetStreamProtocolType(), 1);                       // [12]
    EXPECT_TRUE(camera->GetChannelFlagA());                              // [13]
    EXPECT_FALSE(camera->GetChannelFlagB());                             // [14]
    const CameraStruct s = camera->GetCameraStruct();                    // [15]
    EXPECT_EQ(s.cameraID, m_camera->GetID());
    EXPECT_EQ(s.cameraName, "Camera 1");
    EXPECT_EQ(s.deviceElementName, "element 1");
    EXPECT_EQ(s.value36, 136);
    // A refused value must come back as false through the delegate; 4 is then accepted and is
    // checked both in the camera and in its database row.
    EXPECT_FALSE(camera->SetStreamType(6));                              // [16] the camera's own check
    EXPECT_TRUE(camera->SetStreamType(4));
    EXPECT_EQ(m_camera->GetStreamType(), 4);
    EXPECT_EQ(ReadInt("SELECT StreamType FROM Camera WHERE ID = " + std::to_string(s.cameraID)), 4);
    EXPECT_EQ(camera->GetStreamTypeDisplay(), 7);                        // [17]
    EXPECT_TRUE(camera->SetStreamTypeDisplay(9));                        // [18]
    EXPECT_EQ(m_camera->GetStreamTypeDisplay(), 9);
    EXPECT_FALSE(camera->SyncNameFromChannel());                         // [19] channel flag 34 clear
    // The channel found here is given back with ReleaseChannel once its values are changed.
    auto *channel = static_cast<fakes::FakeChannel *>(m_devices->FindChannel("dev1-ch1"));
    fakes::FakeChannelValues values = channel->Values();
    values.flag34 = true;
    values.name = "Renamed";
    channel->SetValues(values);
    m_devices->ReleaseChannel(channel);
    // The same call that was refused above now succeeds, as flag 34 is set, and the camera takes
    // over the channel's new name.
    EXPECT_TRUE(camera->SyncNameFromChannel());
    EXPECT_EQ(m_camera->GetName(), "Renamed");
    EXPECT_EQ(camera->GetChannelValue35(), 135);                         // [20]
    EXPECT_EQ(camera->GetChannelValue36(), 136);                         // [21]
    const SupportedVideoLevels levels = camera->GetSupportedVideoLevels(); // [22]
    EXPECT_FALSE(levels.levels[0]);
    EXPECT_TRUE(levels.levels[1]);
    EXPECT_FALSE(levels.levels[2]);
    EXPECT_TRUE(levels.levels[3]);
    // Level 0 is not among the supported levels 1 and 3, so it is refused, while 3 is accepted and
    // read back.
    EXPECT_FALSE(camera->SetVideoLevel(0));                              // [23] not supported
    EXPECT_TRUE(camera->SetVideoLevel(3));
    EXPECT_EQ(camera->GetVideoLevel(), 3);                               // [24]
    EXPECT_EQ(camera->GetChannelValue38(), 138);                         // [25]

    CameraRecorder recorder;
    // Delivers whatever the setters above have queued before the recorder is registered, so that
    // it counts only the texts sent below.
    FlushNotifications();
    EXPECT_TRUE(camera->AddObserver(&recorder));                         // [26]
    // Sent from the camera itself: the recorder hears it only if the delegate registered it with
    // the camera.
    m_camera->NotifyText("one");
    FlushNotifications();
    EXPECT_TRUE(camera->RemoveObserver(&recorder));                      // [27]
    m_camera->NotifyText("two");
    // Needed before the recorder is added again, or a "two" still queued could reach it and spoil
    // the count of one event.
    FlushNotifications();
    EXPECT_TRUE(camera->AddObserver(&recorder));
    EXPECT_TRUE(camera->RemoveObserverSync(&recorder));                  // [28]
    m_camera->NotifyText("three");
    FlushNotifications();
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].id, m_camera->GetID());
    EXPECT_EQ(events[0].type, 11);
    EXPECT_EQ(events[0].text, "one");

    // [29] only for callers that know the delegate.
    auto *delegate = static_cast<CCameraDelegate *>(camera);
    // The camera's refusal of 2 comes back through the delegate, and the accepted 1 is then
    // visible through ICamera.
    EXPECT_FALSE(delegate->SetPlaybackStreamType(2));
    EXPECT_TRUE(delegate->SetPlaybackStreamType(1));
    EXPECT_EQ(camera->GetPlaybackStreamType(), 1);
    // On the delegate class itself GetName is the camera's name as well.
    EXPECT_EQ(delegate->GetName(), "Renamed");
    // Comes last because it gives up the delegate; the pointer is not used after it.
    EXPECT_TRUE(m_manager.ReleaseCamera(camera));
}

TEST_F(CameraDelegateTest, TheSecondTableAnswersFromTheDeviceElement)
{
    ICamera *camera = Get(m_camera->GetID());
    ASSERT_NE(camera, nullptr);
    // Both bases of ICamera have a GetName, and the type of the pointer decides which one answers:
    // through this one it is the device element's name.
    IAbstractDeviceElement *element = camera;

    EXPECT_EQ(element->GetName(), "element 1");                          // [0] not the camera's name
    EXPECT_EQ(camera->GetName(), "Camera 1");
    EXPECT_EQ(element->GetChannelText2(), "c1t2");                       // [2]
    EXPECT_EQ(element->GetChannelValue3(), 103);                         // [3]
    EXPECT_EQ(element->GetChannelText4(), "c1t4");                       // [4]
    EXPECT_EQ(element->GetChannelValue5(), 105);                         // [5]
    EXPECT_EQ(element->GetChannelValue6(), 106);                         // [6]
    EXPECT_EQ(element->GetChannelValue7(), 107);                         // [7]
    const ChannelRecord record = element->GetChannelRecord();            // [8]
    EXPECT_EQ(record.value0, 108);
    EXPECT_EQ(record.text1, "c1t8");
    EXPECT_EQ(element->GetChannelValue9(), 109);                         // [9]
    EXPECT_TRUE(element->GetChannelFlag10());                            // [10]
    EXPECT_EQ(element->GetChannelText11(), "c1t11");                     // [11]
    EXPECT_EQ(element->GetChannelText12(), "c1t12");                     // [12]
    EXPECT_EQ(element->GetChannelText13(), "c1t13");                     // [13]
    EXPECT_EQ(element->GetChannelValue14(), 114);                        // [14]
    EXPECT_EQ(element->GetChannelValue15(), 115);                        // [15]
    EXPECT_TRUE(element->GetChannelFlag16());                            // [16]
    EXPECT_TRUE(element->GetChannelFlag17());                            // [17]
    EXPECT_EQ(element->GetChannelText18(), "c1t18");                     // [18]
    EXPECT_EQ(element->GetChannelText19(), "c1t19");                     // [19]
    EXPECT_TRUE(element->GetChannelFlag20());                            // [20]
    // The fake channel's value for operation 21 is 121 and for operation 22 it is 122, so each
    // check accepts its own number and refuses the other's. Swapped operations or a lost argument
    // would fail here.
    EXPECT_TRUE(element->CheckChannelFlag21(121));                       // [21] the argument is passed on
    EXPECT_FALSE(element->CheckChannelFlag21(122));
    EXPECT_TRUE(element->CheckChannelFlag22(122));                       // [22]
    EXPECT_FALSE(element->CheckChannelFlag22(121));
    EXPECT_EQ(element->GetChannelText23(), "c1t23");                     // [23]
    EXPECT_EQ(element->GetChannelValue24(), 124);                        // [24]

    // Unbound, the camera's own answers come through, among them its -1 for
    // operation 15 where the plain element answers 0.
    m_camera->UnbindChannel();
    // The element name stays available without a channel, unlike the channel text checked next,
    // which turns empty.
    EXPECT_EQ(element->GetName(), "element 1");
    EXPECT_EQ(element->GetChannelText2(), "");
    // The fallback differs by operation: 107 becomes 1 here, while operation 15 falls from 115 to
    // -1.
    EXPECT_EQ(element->GetChannelValue7(), 1);
    EXPECT_EQ(element->GetChannelValue15(), -1);
    EXPECT_FALSE(element->CheckChannelFlag21(121));
    EXPECT_TRUE(m_manager.ReleaseCamera(camera));
}

TEST_F(CameraDelegateTest, TwoDelegatesOfOneCameraEachHoldOneReference)
{
    // Others hold references as well, so the test compares with this starting count instead of a
    // fixed number.
    const int before = m_camera->GetRefCount();
    ICamera *first = Get(m_camera->GetID());
    ICamera *second = Get(m_camera->GetID());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(m_camera->GetRefCount(), before + 2);

    EXPECT_TRUE(m_manager.ReleaseCamera(first));
    EXPECT_EQ(m_camera->GetRefCount(), before + 1);
    // Releasing the first delegate must leave the second one working, since each has a reference
    // of its own.
    EXPECT_EQ(second->GetID(), m_camera->GetID());
    EXPECT_TRUE(second->SetStreamType(3));
    EXPECT_EQ(second->GetStreamType(), 3);
    EXPECT_TRUE(m_manager.ReleaseCamera(second));
    EXPECT_EQ(m_camera->GetRefCount(), before);
    // Releasing null is accepted and answers true.
    EXPECT_TRUE(m_manager.ReleaseCamera(nullptr));
}

TEST_F(CameraDelegateTest, DeletedCameraAnswersAsItDoesAndDiesWhenReleased)
{
    // Only cameras are removed here, so the ids in the destruction record
    // are theirs. The second camera, held by nobody, shows the pass ran.
    const ID id = m_camera->GetID();
    const ID freeId = Cameras(m_group).at(1)->GetID();
    ICamera *camera = Get(id);
    ASSERT_NE(camera, nullptr);
    // Leaves the delegate as the test's only hold on this camera; with this reference kept, the
    // final check for destruction would fail.
    m_camera = nullptr;

    ASSERT_TRUE(Manager()->DeleteCamera(id));
    ASSERT_TRUE(Manager()->DeleteCamera(freeId));
    RunDestructionPass();
    EXPECT_TRUE(WasDestroyed(freeId));
    EXPECT_FALSE(WasDestroyed(id));
    // A deleted camera gets no new delegates, although the one obtained earlier goes on working.
    EXPECT_EQ(m_manager.GetCamera(id), nullptr);

    // Still answering: its id and name; removal unbound it and forgot its group.
    EXPECT_EQ(camera->GetID(), id);
    EXPECT_EQ(camera->GetName(), "Camera 1");
    EXPECT_EQ(camera->GetGroupID(), INVALID_ID);
    // Channel 1 answered 128 here while bound; without a channel the answer is -1.
    EXPECT_EQ(camera->GetChannelValue28(), -1);
    EXPECT_FALSE(camera->SyncNameFromChannel());
    // Level 1 is one the channel supports, so the refusal comes from the camera's removal and not
    // from the level.
    EXPECT_FALSE(camera->SetVideoLevel(1));

    // Gives up the last reference. The camera is destroyed by the notify loop's next pass, which
    // is why another pass is run before checking.
    EXPECT_TRUE(m_manager.ReleaseCamera(camera));
    RunDestructionPass();
    EXPECT_TRUE(WasDestroyed(id));
}

} // namespace
