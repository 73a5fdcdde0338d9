// The observer hub carries device-side requests to the GUI thread: calls from
// another thread run later on it, in their order; a call on the GUI thread
// runs at once. The road of a device runs through it from report to removal.
#include <QMetaType>

#include <string>
#include <thread>
#include <vector>

#include "EntityErrors.h"
#include "EntityTestUtil.h"
#include "HubFixture.h"
#include "InterfaceSet.h"
#include "LogicalSettings.h"
#include "viewbroker/InformationMgr.h"
#include "zezoz/LogCapture.h"
#include "zezoz/Singleton.h"

using namespace talvix;
using namespace talvix::test;
using talvix::fakes::FakeChannelValues;

namespace {
CInterfaceSet *Registry() { return Zezoz::CSingleton<CInterfaceSet>::Instance(); }

IAbstractChannelObserver::Param ChannelEvent(const StrGUID &guid, int type,
                                             const std::string &name = std::string())
{
    return IAbstractChannelObserver::Param(guid, type, name);
}

std::vector<std::string> Renames(GroupRecorder &recorder)
{
    std::vector<std::string> names;
    for (const IGroupObserver::Param &p : recorder.Events())
        if (p.type == 0)
            names.push_back(p.name);
    return names;
}

void SetLimits(int maxGroups, int maxCameras)
{
    Zezoz::CSingleton<CLogicalSettings>::Instance()->SetParam(maxGroups, maxCameras, -1, -1, -1,
                                                              -1, nullptr);
}
} // namespace

class ObserverHubTest : public HubTest
{
};

TEST_F(ObserverHubTest, RegistersItsArgumentTypesUnderTheirNames)
{
    const int stringType = QMetaType::type("std::string");
    EXPECT_NE(stringType, QMetaType::UnknownType);
    EXPECT_EQ(QMetaType::type("talvix::StrGUID"), stringType);
    EXPECT_EQ(QMetaType::type("talvix::ID"), QMetaType::UInt);
}

TEST_F(ObserverHubTest, CallsFromAnotherThreadRunOnTheGuiThreadInTheirOrder)
{
    // The device is known before the manager observes it: only the calls
    // below ask for its group.
    m_devices->AddDevice(m_devices->MakeDevice("dev1", "Door", 1));
    m_devices->Flush();
    Manager()->Load();
    GroupRef group = Manager()->CreateGroup("Hall", "", -1);
    ASSERT_TRUE(group);
    GroupRecorder recorder;
    group->AddObserver(&recorder);

    IObserverDataHub *hub = Registry()->GetObserverDataHub();
    const ID hall = group->GetID();
    std::thread sender([hub, hall] {
        // A rename that overtook the creation would find no group.
        hub->CreateGroup("dev1");
        hub->SyncGroupName(hall + 1, "Front door");
        for (int i = 1; i <= 20; ++i)
            hub->SyncGroupName(hall, "Hall " + std::to_string(i));
    });
    sender.join();

    // Nothing ran on the sending thread.
    EXPECT_EQ(group->GetName(), "Hall");
    EXPECT_FALSE(Manager()->FindGroupByDeviceGUID("dev1"));

    EXPECT_EQ(DeliverQueuedCalls(), 22);
    EXPECT_EQ(group->GetName(), "Hall 20");
    GroupRef device = Manager()->FindGroupByDeviceGUID("dev1");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->GetID(), hall + 1);
    EXPECT_EQ(device->GetName(), "Front door");

    FlushNotifications();
    std::vector<std::string> expected;
    for (int i = 1; i <= 20; ++i)
        expected.push_back("Hall " + std::to_string(i));
    EXPECT_EQ(Renames(recorder), expected);
    group->RemoveObserverSync(&recorder);
}

TEST_F(ObserverHubTest, CallOnTheGuiThreadRunsBeforeItReturns)
{
    m_devices->AddDevice(m_devices->MakeDevice("dev1", "Door", 2));
    m_devices->Flush();
    Manager()->Load();
    IObserverDataHub *hub = Registry()->GetObserverDataHub();

    hub->CreateGroup("dev1");
    GroupRef group = Manager()->FindGroupByDeviceGUID("dev1");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetCameraCount(), 2);

    hub->SyncGroupName(group->GetID(), "Front door");
    EXPECT_EQ(group->GetName(), "Front door");

    hub->TransactionBegin();
    EXPECT_EQ(TransactionDepth(), 1);
    hub->TransactionCommit();
    EXPECT_EQ(TransactionDepth(), 0);

    std::vector<CameraRef> cameras;
    ASSERT_TRUE(group->GetCameras(cameras));
    hub->SyncCameraName(cameras[0]->GetID(), "Porch");
    EXPECT_EQ(cameras[0]->GetName(), "Porch");

    hub->DeleteGroup("dev1");
    EXPECT_FALSE(Manager()->FindGroupByDeviceGUID("dev1"));
    EXPECT_EQ(DeliverQueuedCalls(), 0);
    EXPECT_EQ(m_devices->OutstandingDeviceHandles(), 0);
}

// The entity model's road of a device, through the real hubs: reported by the
// device manager on its own thread, made into a group with cameras on the
// GUI thread, changed by device events and removed again.
TEST_F(ObserverHubTest, DeviceBecomesAGroupOnTheGuiThreadAndGoesAwayCleanly)
{
    Manager()->Load();
    auto device = m_devices->MakeDevice("dev1", "Door", 3);
    device->channels[2]->SetEnabled(false);
    m_devices->AddDevice(device);
    m_devices->Flush();
    EXPECT_FALSE(Manager()->FindGroupByDeviceGUID("dev1")); // queued for the GUI thread
    Pump();

    GroupRef group = Manager()->FindGroupByDeviceGUID("dev1");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->GetName(), "Door");
    EXPECT_EQ(group->GetCameraCount(), 2);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 2);

    // The channel that was not enabled gets its camera once it reports so.
    device->channels[2]->SetEnabled(true);
    m_devices->FireChannelEvent("dev1-ch3", ChannelEvent("dev1-ch3", 0));
    Pump();
    EXPECT_EQ(group->GetCameraCount(), 3);

    // Renames of the device and of a channel; a channel disabled is watched
    // again; a channel that is gone takes its camera with it.
    CameraRef second = group->FindCameraByChannel("dev1-ch2", "dev1/2");
    ASSERT_TRUE(second);
    m_devices->FireDeviceEvent("dev1", IAbstractDeviceObserver::Param(8, "Front door"));
    m_devices->FireChannelEvent("dev1-ch2", ChannelEvent("dev1-ch2", 6, "Porch"));
    m_devices->FireChannelEvent("dev1-ch3", ChannelEvent("dev1-ch3", 1));
    m_devices->FireChannelEvent("dev1-ch1", ChannelEvent("dev1-ch1", 1000));
    Pump();
    EXPECT_EQ(group->GetName(), "Front door");
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Grouping WHERE Name = 'Front door'"), 1);
    EXPECT_EQ(second->GetName(), "Porch");
    EXPECT_EQ(group->GetCameraCount(), 2);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 2);

    // The device goes away.
    m_devices->RemoveDevice("dev1");
    Pump();
    EXPECT_FALSE(group->IsValid());
    EXPECT_EQ(Manager()->GetGroupCount(), 0);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 0);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Grouping"), 0);
    second = nullptr;
    group = nullptr;
    FlushNotifications();

    EXPECT_EQ(m_devices->Leftovers(device), "");
    EXPECT_EQ(TransactionDepth(), 0);
}

TEST_F(ObserverHubTest, FailedCreationIsLoggedAndHandsBackWhatItGot)
{
    ViewBroker::CInformationMgr::ClearShownNotices();
    auto capture = Zezoz::CCaptureAppender::Attach();
    Manager()->Load();

    // The group limit is reached.
    SetLimits(1, -1);
    ASSERT_TRUE(Manager()->CreateGroup("Hall", "", -1));
    m_devices->AddDevice(m_devices->MakeDevice("dev1", "Door", 1));
    Pump();
    EXPECT_FALSE(Manager()->FindGroupByDeviceGUID("dev1"));
    EXPECT_EQ(m_devices->OutstandingDeviceHandles(), 0);

    // The camera limit is reached when a waiting channel reports it is enabled.
    SetLimits(2, 2);
    auto device = m_devices->MakeDevice("dev2", "Gate", 3);
    device->channels[2]->SetEnabled(false);
    m_devices->AddDevice(device);
    Pump();
    GroupRef gate = Manager()->FindGroupByDeviceGUID("dev2");
    ASSERT_TRUE(gate);
    ASSERT_EQ(gate->GetCameraCount(), 2);
    device->channels[2]->SetEnabled(true);
    m_devices->FireChannelEvent("dev2-ch3", ChannelEvent("dev2-ch3", 0));
    Pump();
    EXPECT_EQ(gate->GetCameraCount(), 2);
    EXPECT_EQ(m_devices->OutstandingChannelHandles(), 2); // the two cameras' own

    std::vector<Zezoz::CCapturedLogEvent> events;
    for (const auto &event : capture->Events())
        if (event.logger == "talvix.ObserverDataHub")
            events.push_back(event);
    capture->Detach();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].message, "Failed to CreateGroup. Device guid: [dev1], Error: [0-200].");
    EXPECT_EQ(events[0].function,
              "void talvix::CObserverDataHub::OnCreateGroup(const talvix::StrGUID &)");
    EXPECT_EQ(events[1].message, "Failed to CreateCamera. Channel guid: [dev2-ch3], Group id: [" +
                                     std::to_string(gate->GetID()) + "], Error: [0-201].");
    EXPECT_EQ(events[1].function,
              "void talvix::CObserverDataHub::OnCreateCamera(talvix::ID, const talvix::StrGUID &)");
    for (const auto &event : events) {
        EXPECT_EQ(event.level, "DEBUG");
        EXPECT_EQ(event.file, "controller/ObserverDataHub/ObserverDataHub");
    }
    // A limit is no failed save: nothing is told.
    EXPECT_TRUE(ViewBroker::CInformationMgr::GetShownNotices().empty());
}

TEST_F(ObserverHubTest, WhatIsNotFoundChangesNothingAndLogsNothing)
{
    auto capture = Zezoz::CCaptureAppender::Attach();
    Manager()->Load();
    m_devices->AddDevice(m_devices->MakeDevice("dev1", "Door", 2));
    Pump();
    GroupRef group = Manager()->FindGroupByDeviceGUID("dev1");
    ASSERT_TRUE(group);
    const ID id = group->GetID();
    std::vector<CameraRef> cameras;
    ASSERT_TRUE(group->GetCameras(cameras));
    const std::string cameraName = cameras[0]->GetName();
    const int handles = m_devices->OutstandingChannelHandles();
    capture->Clear();

    IObserverDataHub *hub = Registry()->GetObserverDataHub();
    std::thread sender([&] {
        hub->CreateGroup("unknown");
        hub->DeleteGroup("unknown");
        hub->CreateCamera(id + 100, "dev1-ch1"); // no such group: the channel is not looked up
        hub->CreateCamera(id, "unknown-channel");
        hub->SyncGroupName(id + 100, "Ghost");
        hub->SyncCameraName(cameras[0]->GetID() + 100, "Ghost");
        hub->DisableCamera(id + 100, "dev1-ch1");
    });
    sender.join();
    Pump();

    // Without a device manager a device report finds nothing either.
    Registry()->SetDeviceManager(nullptr);
    hub->CreateGroup("dev1");
    Registry()->SetDeviceManager(m_devices.get());

    EXPECT_EQ(Manager()->GetGroupCount(), 1);
    EXPECT_EQ(group->GetName(), "Door");
    EXPECT_EQ(group->GetCameraCount(), 2);
    EXPECT_EQ(cameras[0]->GetName(), cameraName);
    EXPECT_EQ(m_devices->OutstandingChannelHandles(), handles);
    EXPECT_EQ(m_devices->OutstandingDeviceHandles(), 1); // the group's own
    int hubEvents = 0;
    for (const auto &event : capture->Events())
        hubEvents += event.logger == "talvix.ObserverDataHub";
    capture->Detach();
    EXPECT_EQ(hubEvents, 0);
}
