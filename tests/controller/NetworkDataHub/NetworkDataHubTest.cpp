// The network data hub's requests reach the GUI thread, act on the group
// manager and entities, and report in their records. Every record request,
// successful or not, wakes its sender exactly once, whether the sender is on
// another thread (queued) or on the GUI thread itself (woken inside the call,
// before it waits).
#include <QMetaType>

#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BaseDBConn.h"
#include "EntityErrors.h"
#include "FullDisk.h"
#include "HubFixture.h"
#include "HubTransaction.h"
#include "InterfaceSet.h"
#include "LogicalSettings.h"
#include "RefuseNextCommit.h"
#include "zezoz/Singleton.h"

namespace Zezoz {
// It stands in the namespace of ErrorCode because the test library finds a printer by the type's
// own namespace.
std::ostream &operator<<(std::ostream &os, const ErrorCode &e)
{
    return os << "(" << e.module << ", " << e.code << ")";
}
} // namespace Zezoz

using namespace talvix;
using namespace talvix::test;
using Zezoz::CScopedRefptr;
using Zezoz::ErrorCode;

namespace {
CInterfaceSet *Registry() { return Zezoz::CSingleton<CInterfaceSet>::Instance(); }

// The errors expected from the hub carry module 0 and differ in their code; code 0 is the same
// value as kNone.
ErrorCode Program(int code) { return ErrorCode{0, code}; }
const ErrorCode kNone{0, 0};
// An id that none of the groups in these tests has.
const ID kNoGroup = 999;

// Puts a new record straight into a counted pointer, since the sender and the queued call both
// hold it.
template <class R, class... Args>
CScopedRefptr<R> Make(Args &&...args)
{
    return CScopedRefptr<R>(new R(std::forward<Args>(args)...));
}

// The interface operations, picked by record type.
template <class R>
void Send(INetworkDataHub *hub, const CScopedRefptr<R> &r);
// Each line below ties one record type to its hub operation, so Request can stay a single
// template. The general Send has no body: a record type without a line here fails at link time
// instead of sending nothing.
#define TALVIX_SEND(Record, Operation)                                                      \
    template <>                                                                              \
    void Send<Record>(INetworkDataHub * hub, const CScopedRefptr<Record> &r)                 \
    {                                                                                        \
        hub->Operation(r);                                                                   \
    }
TALVIX_SEND(CDeleteCameraInterrupted, SignalDeleteCamera)
TALVIX_SEND(CDeleteCameraListInterrupted, SignalDeleteCameraList)
TALVIX_SEND(CCreateCameraInterrupted, SignalCreateCamera)
TALVIX_SEND(CModifyCameraInterrupted, SignalModifyCamera)
TALVIX_SEND(CModifyCameraIndexInterrupted, SignalModifyCameraIndex)
TALVIX_SEND(CDeleteGroupInterrupted, SignalDeleteGroup)
TALVIX_SEND(CCreateGroupInterrupted, SignalCreateGroup)
TALVIX_SEND(CModifyGroupInterrupted, SignalModifyGroup)
TALVIX_SEND(CModifyGroupIndexInterrupted, SignalModifyGroupIndex)
#undef TALVIX_SEND

std::vector<ID> CameraIds(const GroupRef &group)
{
    // The ids come in the group's own order, which the index and deletion tests compare exactly.
    std::vector<CameraRef> cameras;
    group->GetCameras(cameras);
    std::vector<ID> ids;
    for (const CameraRef &camera : cameras)
        ids.push_back(camera->GetID());
    return ids;
}

// Answers the group ids in the manager's order, so a move can be checked by comparing lists.
std::vector<ID> GroupOrder(CGroupManager *manager)
{
    std::vector<GroupRef> groups;
    manager->GetGroups(groups);
    std::vector<ID> ids;
    for (const GroupRef &group : groups)
        ids.push_back(group->GetID());
    return ids;
}
} // namespace

// Who sends the request. On the GUI thread the hub acts inside the call; from another thread the
// request is queued until the test thread delivers it.
enum class Sender { GuiThread, OtherThread };

std::ostream &operator<<(std::ostream &os, Sender s)
{
    return os << (s == Sender::GuiThread ? "GuiThread" : "OtherThread");
}

// Two devices: "Door" with cameras c1, c2 and "Gate" with camera g1.
class NetworkHubTest : public HubTest, public ::testing::WithParamInterface<Sender>
{
protected:
    void SetUp() override
    {
        HubTest::SetUp();
        if (HasFatalFailure())
            return;
        // The groups are loaded before the devices are added, so both groups and their cameras
        // come from the device reports that Pump delivers.
        Manager()->Load();
        m_door = m_devices->MakeDevice("dev1", "Door", 2, 7);
        m_gate = m_devices->MakeDevice("dev2", "Gate", 1, 8);
        m_devices->AddDevice(m_door);
        m_devices->AddDevice(m_gate);
        Pump();
        door = Manager()->FindGroupByDeviceGUID("dev1");
        gate = Manager()->FindGroupByDeviceGUID("dev2");
        // The tests use both groups without asking again, so a missing one has to stop the test
        // here.
        ASSERT_TRUE(door && gate);
        const std::vector<ID> doorCameras = CameraIds(door);
        ASSERT_EQ(doorCameras.size(), 2u);
        c1 = doorCameras[0];
        c2 = doorCameras[1];
        ASSERT_EQ(CameraIds(gate).size(), 1u);
        g1 = CameraIds(gate)[0];
    }

    void TearDown() override
    {
        // The group references go before the base fixture takes down the manager and its database,
        // so none outlives them.
        door = nullptr;
        gate = nullptr;
        HubTest::TearDown();
    }

    INetworkDataHub *Hub() { return Registry()->GetNetworkDataHub(); }

    // Sends the record as the parameter's sender and waits on it.
    template <class R>
    void Request(const CScopedRefptr<R> &record)
    {
        INetworkDataHub *hub = Hub();
        if (GetParam() == Sender::GuiThread) {
            Send(hub, record);
            // The wake-up has to be there before Wait is called; a sender on the GUI thread that
            // waited first would block the very thread that has to do the work.
            EXPECT_TRUE(record->IsWokenUp()); // before the sender waits
            record->Wait();
        } else {
            std::mutex mutex;
            std::condition_variable cv;
            bool sent = false;
            // The record is captured by value, so the thread holds its own reference. The mutex,
            // condition and flag are captured by reference, which is sound because the thread is
            // joined before they go out of scope.
            std::thread sender([&, hub, record] {
                Send(hub, record);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    // Set after Send has returned and before Wait, so the test thread can look at
                    // the record while the request is queued but not yet run.
                    sent = true;
                }
                cv.notify_one();
                record->Wait();
            });
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The flag is tested under the lock, so a notification that came before this wait
                // is not lost.
                cv.wait(lock, [&] { return sent; });
            }
            // Nothing can run the request between the flag and this check, because the queue is
            // emptied by this same thread on the next line.
            EXPECT_FALSE(record->IsWokenUp()); // queued, not run on the sender's thread
            // Must come before the join: the sender sleeps in Wait until the delivered call wakes
            // it, so joining first would hang. Exactly one call shows that the request was not
            // queued twice.
            EXPECT_EQ(DeliverQueuedCalls(), 1);
            sender.join();
        }
        // Counted after both ways of sending, so a second wake-up would fail here even though the
        // sender had long gone on.
        EXPECT_EQ(record->GetWakeupCount(), 1);
    }

    // Runs the plain requests as the parameter's sender.
    template <class Calls>
    void Plain(Calls calls)
    {
        INetworkDataHub *hub = Hub();
        if (GetParam() == Sender::GuiThread) {
            calls(hub);
            // A count of 0 shows that no request took the way through the queue.
            EXPECT_EQ(DeliverQueuedCalls(), 0); // all ran inside the calls
        } else {
            // Plain requests have no record to wait on, so here the thread can be joined first and
            // its calls delivered afterwards. Until the join returns, the test thread stays out of
            // the groups the calls read.
            std::thread sender([hub, calls] { calls(hub); });
            sender.join();
            Pump();
        }
    }

    std::shared_ptr<fakes::FakeDevice> m_door, m_gate;
    GroupRef door, gate;
    ID c1 = 0, c2 = 0, g1 = 0;
};

TEST_P(NetworkHubTest, DeleteCameraRemovesTheCameraWhereverItIsNow)
{
    // The plain form looks the camera up by its own id and does not hold the caller to the group
    // named; the record form, tested further down, does.
    Plain([&](INetworkDataHub *hub) {
        hub->SignalDeleteCamera(door->GetID(), c1);
        hub->SignalDeleteCamera(gate->GetID(), c2); // not Gate's: removed from Door
        hub->SignalDeleteCamera(gate->GetID(), c1 + 100); // no group holds it
    });
    EXPECT_TRUE(CameraIds(door).empty());
    EXPECT_EQ(CameraIds(gate), std::vector<ID>{g1});
    // Of three cameras, c1 and c2 are gone and g1 is left; the id that no group holds changed
    // nothing.
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 1);
}

TEST_P(NetworkHubTest, LogoutDevicePassesGuidAndModuleToTheRegistry)
{
    // The structs name the devices added in SetUp, with the same handles 7 and 8. The second one
    // gives a module that is not the device's, so the logout must not reach "Gate".
    Plain([&](INetworkDataHub *hub) {
        AbstractDeviceStruct doorDevice{"DevicePlugin", "dev1", 7};
        hub->SignalLogoutDevice(doorDevice);
        AbstractDeviceStruct otherModule{"OtherPlugin", "dev2", 8};
        hub->SignalLogoutDevice(otherModule);
        // Not connected: nothing happens.
        hub->SignalRefreshDeviceOnlineState(doorDevice);
    });
    EXPECT_EQ(m_door->PrepareLogoutCalls(), 1);
    EXPECT_EQ(m_gate->PrepareLogoutCalls(), 0);
    // The logout is only prepared: both groups still hold their device.
    EXPECT_EQ(m_devices->OutstandingDeviceHandles(), 2); // the groups' own
}

// A null record is ignored, not followed into a crash on the GUI thread.
TEST_P(NetworkHubTest, NullRecordIsIgnored)
{
    // One null for each record type, since each has a receiver of its own that must check it.
    Plain([](INetworkDataHub *hub) {
        hub->SignalDeleteCamera(CScopedRefptr<CDeleteCameraInterrupted>());
        hub->SignalDeleteCameraList(CScopedRefptr<CDeleteCameraListInterrupted>());
        hub->SignalCreateCamera(CScopedRefptr<CCreateCameraInterrupted>());
        hub->SignalModifyCamera(CScopedRefptr<CModifyCameraInterrupted>());
        hub->SignalModifyCameraIndex(CScopedRefptr<CModifyCameraIndexInterrupted>());
        hub->SignalDeleteGroup(CScopedRefptr<CDeleteGroupInterrupted>());
        hub->SignalCreateGroup(CScopedRefptr<CCreateGroupInterrupted>());
        hub->SignalModifyGroup(CScopedRefptr<CModifyGroupInterrupted>());
        hub->SignalModifyGroupIndex(CScopedRefptr<CModifyGroupIndexInterrupted>());
    });
    // Groups, cameras and order are as SetUp left them, so no null was taken for a request on some
    // default id.
    EXPECT_EQ(Manager()->GetGroupCount(), 2);
    EXPECT_EQ(CameraIds(door).size(), 2u);
    EXPECT_EQ(GroupOrder(Manager()), (std::vector<ID>{door->GetID(), gate->GetID()}));
}

TEST_P(NetworkHubTest, DeleteCameraRecord)
{
    // The camera exists but the group does not, and it is the missing group that is reported.
    auto noGroup = Make<CDeleteCameraInterrupted>(kNoGroup, c1);
    Request(noGroup);
    EXPECT_FALSE(noGroup->GetDone());
    EXPECT_EQ(noGroup->GetError(), Program(EntityError::kNoSuchGroup));

    // g1 is a real camera of "Gate". Asked for through "Door" it is refused and stays, so a caller
    // with an outdated group id cannot delete another group's camera.
    auto notInGroup = Make<CDeleteCameraInterrupted>(door->GetID(), g1);
    Request(notInGroup);
    EXPECT_FALSE(notInGroup->GetDone());
    EXPECT_EQ(notInGroup->GetError(), Program(EntityError::kNoSuchCamera));
    EXPECT_EQ(CameraIds(gate), std::vector<ID>{g1});

    auto done = Make<CDeleteCameraInterrupted>(door->GetID(), c1);
    Request(done);
    EXPECT_TRUE(done->GetDone());
    EXPECT_EQ(done->GetError(), kNone);
    EXPECT_EQ(CameraIds(door), std::vector<ID>{c2});
}

TEST_P(NetworkHubTest, DeleteCameraListRecord)
{
    auto noGroup = Make<CDeleteCameraListInterrupted>(kNoGroup);
    Request(noGroup);
    EXPECT_FALSE(noGroup->GetDone());
    EXPECT_EQ(noGroup->GetError(), Program(EntityError::kNoSuchGroup));

    auto done = Make<CDeleteCameraListInterrupted>(door->GetID());
    Request(done);
    EXPECT_TRUE(done->GetDone());
    EXPECT_EQ(done->GetError(), kNone);
    EXPECT_TRUE(CameraIds(door).empty());
    // Only g1 is left, so the deletion kept to the group named.
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 1);
}

TEST_P(NetworkHubTest, CreateCameraRecordCreatesNothing)
{
    auto noGroup = Make<CCreateCameraInterrupted>(kNoGroup, 3, "Yard", 0);
    Request(noGroup);
    EXPECT_EQ(noGroup->GetError(), Program(EntityError::kNoSuchGroup));
    EXPECT_EQ(noGroup->GetCameraID(), INVALID_ID);

    // Even for a group that exists no camera is made: the error says success, but the id stays
    // INVALID_ID. A caller has to look at the id, not at the error alone.
    auto known = Make<CCreateCameraInterrupted>(door->GetID(), 3, "Yard", 0);
    Request(known);
    EXPECT_EQ(known->GetError(), kNone);
    EXPECT_EQ(known->GetCameraID(), INVALID_ID);
    EXPECT_EQ(CameraIds(door).size(), 2u);
    // Still the three rows from SetUp.
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 3);
}

TEST_P(NetworkHubTest, ModifyCameraRecordRunsItsSettersInOneTransaction)
{
    // The values are name, stream type and protocol type; the playback stream type has a setter of
    // its own on the record and is applied with them.
    auto all = Make<CModifyCameraInterrupted>(door->GetID(), c1, "Porch", 2, 1);
    all->SetPlaybackStreamType(1);
    // Reset right before the request, so the count covers nothing but its own commits.
    ResetCommitCount();
    Request(all);
    // Four values are written. Without a transaction around them each statement would commit by
    // itself and the count would be 4.
    EXPECT_EQ(CommitCount(), 1);
    EXPECT_TRUE(all->GetDone());
    EXPECT_EQ(all->GetError(), kNone);
    CameraRef camera = Manager()->FindCamera(c1);
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->GetName(), "Porch");
    EXPECT_EQ(camera->GetStreamType(), 2);
    EXPECT_EQ(camera->GetPlaybackStreamType(), 1);
    EXPECT_EQ(camera->GetProtocolType(), 1);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera WHERE Name = 'Porch' AND StreamType = 2 "
                               "AND PlaybackStreamType = 1 AND ProtocolType = 1"),
              1);

    // A refused value: the others still apply, and the refusal is reported.
    CameraRef other = Manager()->FindCamera(c2);
    ASSERT_TRUE(other);
    const int streamType = other->GetStreamType();
    // Stream type 6 is the refused value. It stands between values that are accepted, so the
    // checks below show that the setters after it still run.
    auto refused = Make<CModifyCameraInterrupted>(door->GetID(), c2, "Yard", 6, 2);
    refused->SetPlaybackStreamType(1);
    Request(refused);
    EXPECT_FALSE(refused->GetDone());
    EXPECT_EQ(refused->GetError(), Program(3));
    EXPECT_EQ(other->GetName(), "Yard");
    EXPECT_EQ(other->GetStreamType(), streamType);
    EXPECT_EQ(other->GetPlaybackStreamType(), 1);
    EXPECT_EQ(other->GetProtocolType(), 2);

    // A camera of another group and a group that does not exist give the same error here,
    // kNoSuchCamera, where the deletion and index records report the missing group as such.
    for (auto ids : {std::make_pair(door->GetID(), g1), std::make_pair(kNoGroup, c1)}) {
        auto missing = Make<CModifyCameraInterrupted>(ids.first, ids.second, "Lost", 0, 0);
        Request(missing);
        EXPECT_FALSE(missing->GetDone());
        EXPECT_EQ(missing->GetError(), Program(EntityError::kNoSuchCamera));
    }
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera WHERE Name = 'Lost'"), 0);
    // The requests that found no camera must not leave a transaction open either.
    EXPECT_EQ(TransactionDepth(), 0);
}

TEST_P(NetworkHubTest, AModifyCameraWhoseCommitFailsReportsItAndKeepsWhatTheFileHolds)
{
    CameraRef camera = Manager()->FindCamera(c1);
    ASSERT_TRUE(camera);
    const std::string name = camera->GetName();
    const int streamType = camera->GetStreamType();
    // The request sets stream type 2. Had the camera started with it, the checks that the old
    // value was kept would prove nothing.
    ASSERT_NE(streamType, 2);
    auto modify = Make<CModifyCameraInterrupted>(door->GetID(), c1, "Porch", 2, 1);
    {
        // The disk is full only while this object lives. The block ends before the checks and the
        // second attempt, which need a disk with room.
        FullDisk disk;
        ASSERT_TRUE(disk.IsFull());
        Request(modify);
    }
    EXPECT_FALSE(modify->GetDone());
    // The setters ran, yet the request counts as failed because the commit did; done is told only
    // after the file has the values.
    EXPECT_EQ(modify->GetError(), Program(EntityError::kDatabase));
    EXPECT_EQ(TransactionDepth(), 0);
    // Memory and the row agree, and both kept the old values.
    EXPECT_EQ(camera->GetName(), name);
    EXPECT_EQ(camera->GetStreamType(), streamType);
    // Matches the camera's row only if it still holds both old values.
    const std::string row = "SELECT COUNT(*) FROM Camera WHERE ID = " + std::to_string(c1) + " AND Name = '" +
                            name + "' AND StreamType = " + std::to_string(streamType);
    EXPECT_EQ(ReadCommittedInt(row), 1);

    // What the next start reads.
    camera = nullptr;
    // Emptying the manager and loading it again stands for a restart: from here on, values come
    // from the file and not from objects still in memory. The camera reference was dropped first,
    // as it belongs to the old set.
    Manager()->UnbindDevices();
    Manager()->Clear();
    Manager()->Load();
    CameraRef loaded = Manager()->FindCamera(c1);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetName(), name);
    EXPECT_EQ(loaded->GetStreamType(), streamType);

    // With room on the disk again the same request is done.
    auto again = Make<CModifyCameraInterrupted>(door->GetID(), c1, "Porch", 2, 1);
    // A new record is used for the second attempt, because Request expects exactly one wake-up on
    // each record.
    Request(again);
    EXPECT_TRUE(again->GetDone());
    EXPECT_EQ(loaded->GetName(), "Porch");
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera WHERE Name = 'Porch' AND StreamType = 2"), 1);
}

TEST_P(NetworkHubTest, ModifyCameraIndexRecord)
{
    // The order was c1, c2; moving c2 to index 0 gives c2, c1.
    auto moved = Make<CModifyCameraIndexInterrupted>(door->GetID(), c2, 0);
    Request(moved);
    EXPECT_TRUE(moved->GetDone());
    EXPECT_EQ(moved->GetError(), kNone);
    EXPECT_EQ(CameraIds(door), (std::vector<ID>{c2, c1}));

    auto noGroup = Make<CModifyCameraIndexInterrupted>(kNoGroup, c1, 0);
    Request(noGroup);
    EXPECT_FALSE(noGroup->GetDone());
    EXPECT_EQ(noGroup->GetError(), Program(EntityError::kNoSuchGroup));

    // The camera has to be in the group named, as with the deletion record; g1 is not looked for
    // elsewhere.
    auto notInGroup = Make<CModifyCameraIndexInterrupted>(door->GetID(), g1, 0);
    Request(notInGroup);
    EXPECT_FALSE(notInGroup->GetDone());
    EXPECT_EQ(notInGroup->GetError(), Program(EntityError::kNoSuchCamera));
}

TEST_P(NetworkHubTest, DeleteGroupRecord)
{
    auto noGroup = Make<CDeleteGroupInterrupted>(kNoGroup);
    Request(noGroup);
    EXPECT_FALSE(noGroup->GetDone());
    EXPECT_EQ(noGroup->GetError(), Program(EntityError::kNoSuchGroup));

    auto done = Make<CDeleteGroupInterrupted>(gate->GetID());
    Request(done);
    EXPECT_TRUE(done->GetDone());
    EXPECT_EQ(done->GetError(), kNone);
    // The reference held here keeps the object alive after the deletion, so holders have to ask
    // IsValid before they use a group.
    EXPECT_FALSE(gate->IsValid());
    EXPECT_FALSE(Manager()->FindGroupByDeviceGUID("dev2"));
    // Each group holds one device handle, so deleting "Gate" takes the count from 2 to 1.
    EXPECT_EQ(m_devices->OutstandingDeviceHandles(), 1); // Door's only
}

// A deletion that cannot reach the file reports it, and memory keeps what the
// file holds: the group with its device and cameras, now and after a reload.
TEST_P(NetworkHubTest, GroupDeletionsWhoseCommitFailsReportItAndKeepWhatTheFileHolds)
{
    // Counted before the requests, so the checks compare with what was there instead of a fixed
    // number.
    const int groupRows = ReadCommittedInt("SELECT COUNT(*) FROM Grouping");
    const int cameraRows = ReadCommittedInt("SELECT COUNT(*) FROM Camera");
    auto deleteGroup = Make<CDeleteGroupInterrupted>(gate->GetID());
    auto deleteCameras = Make<CDeleteCameraListInterrupted>(door->GetID());
    {
        FullDisk disk;
        ASSERT_TRUE(disk.IsFull());
        // The second request also shows that the first failure left the hub able to take another
        // one.
        Request(deleteGroup);
        Request(deleteCameras);
    }
    for (const std::pair<bool, ErrorCode> &result :
         {std::make_pair(deleteGroup->GetDone(), deleteGroup->GetError()),
          std::make_pair(deleteCameras->GetDone(), deleteCameras->GetError())}) {
        EXPECT_FALSE(result.first);
        EXPECT_EQ(result.second, Program(EntityError::kDatabase));
    }
    EXPECT_EQ(TransactionDepth(), 0);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Grouping"), groupRows);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), cameraRows);
    EXPECT_TRUE(gate->IsValid());
    // It must be the very same object, not a group built anew from the file, or other holders of
    // the reference would be left with a dead one.
    EXPECT_EQ(Manager()->FindGroupByDeviceGUID("dev2"), gate);
    EXPECT_EQ(CameraIds(gate), std::vector<ID>{g1});
    EXPECT_EQ(CameraIds(door), (std::vector<ID>{c1, c2}));
    EXPECT_EQ(m_devices->OutstandingDeviceHandles(), 2); // both groups keep their device

    // What the next start reads.
    const ID gateId = gate->GetID();
    // The ids are noted before the references are dropped; they are what finds the groups again
    // after the reload.
    const ID doorId = door->GetID();
    door = nullptr;
    gate = nullptr;
    Manager()->UnbindDevices();
    Manager()->Clear();
    Manager()->Load();
    GroupRef loadedGate = Manager()->FindGroup(gateId);
    GroupRef loadedDoor = Manager()->FindGroup(doorId);
    ASSERT_TRUE(loadedGate && loadedDoor);
    EXPECT_EQ(CameraIds(loadedGate), std::vector<ID>{g1});
    EXPECT_EQ(CameraIds(loadedDoor), (std::vector<ID>{c1, c2}));

    // With room on the disk again both are done.
    auto again = Make<CDeleteGroupInterrupted>(gateId);
    Request(again);
    EXPECT_TRUE(again->GetDone());
    EXPECT_FALSE(Manager()->FindGroup(gateId));
    auto camerasAgain = Make<CDeleteCameraListInterrupted>(doorId);
    Request(camerasAgain);
    EXPECT_TRUE(camerasAgain->GetDone());
    EXPECT_TRUE(CameraIds(loadedDoor).empty());
    // Deleting "Gate" took its camera with it and the second request removed those of "Door", so
    // no camera is left. "Door" itself stays as an empty group, hence one group row less and not
    // two.
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 0);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Grouping"), groupRows - 1);
}

// Another device's burst of cameras left open whose rows do not reach the
// file: the deletion of a group's cameras, which commits it first, fails as
// any failed save and deletes nothing.
TEST_P(NetworkHubTest, ADeleteCameraListThatClosesAFailedBurstReportsItAndDeletesNothing)
{
    // Both channels of a third device are reported, but the burst is not ended, so its rows wait
    // in an open transaction.
    ASSERT_TRUE(OpenBurst("dev3", 2, 2));
    ASSERT_TRUE(HubTransaction()->IsOpen());
    const std::string doorRows =
        "SELECT COUNT(*) FROM Camera WHERE GroupID = " + std::to_string(door->GetID());
    // Read through a second connection, so these are the committed rows of "Door"; the open burst
    // does not show in them.
    ASSERT_EQ(ReadCommittedInt(doorRows), 2);
    auto deleteCameras = Make<CDeleteCameraListInterrupted>(door->GetID());
    {
        // Refuses one commit. The first one due is that of the burst, before any camera of "Door"
        // is deleted, so the request has to stop there instead of going on without the burst's
        // rows.
        RefuseNextCommit refuse(Zezoz::CSingleton<CEntityDBConn>::Instance()->GetHandle());
        Request(deleteCameras);
        EXPECT_TRUE(refuse.Refused());
    }
    EXPECT_FALSE(deleteCameras->GetDone());
    EXPECT_EQ(deleteCameras->GetError(), Program(EntityError::kDatabase));
    // A burst that could not be saved is closed all the same; left open, it would take in the
    // writes of later requests.
    EXPECT_FALSE(HubTransaction()->IsOpen());
    EXPECT_EQ(TransactionDepth(), 0);
    EXPECT_EQ(ReadCommittedInt(doorRows), 2);
    EXPECT_EQ(CameraIds(door), (std::vector<ID>{c1, c2}));

    // Asked again, the deletion is done.
    auto again = Make<CDeleteCameraListInterrupted>(door->GetID());
    // No burst is open now, so this deletion has nothing to commit ahead of its own.
    Request(again);
    EXPECT_TRUE(again->GetDone());
    EXPECT_EQ(ReadCommittedInt(doorRows), 0);
    EXPECT_TRUE(CameraIds(door).empty());
}

TEST_P(NetworkHubTest, CreateGroupRecord)
{
    // The name belongs to a device's group; a name is refused whichever kind of group has it.
    auto taken = Make<CCreateGroupInterrupted>("Door", 0);
    Request(taken);
    EXPECT_EQ(taken->GetError(), Program(EntityError::kGroupNameUsed));
    EXPECT_EQ(taken->GetGroupID(), INVALID_ID);
    EXPECT_EQ(Manager()->GetGroupCount(), 2);

    // Index 0 asks for the first place, which the order is checked for below.
    auto created = Make<CCreateGroupInterrupted>("Hall", 0);
    Request(created);
    EXPECT_EQ(created->GetError(), kNone);
    ASSERT_NE(created->GetGroupID(), INVALID_ID);
    GroupRef hall = Manager()->FindGroup(created->GetGroupID());
    ASSERT_TRUE(hall);
    EXPECT_EQ(hall->GetName(), "Hall");
    // A group made by request belongs to no device, unlike the ones the device reports made.
    EXPECT_EQ(hall->GetDeviceGUID(), "");
    EXPECT_EQ(GroupOrder(Manager()).front(), hall->GetID());

    // Sets the limit for groups to 3. "Door", "Gate" and "Hall" already make 3, so the next one is
    // refused.
    Zezoz::CSingleton<CLogicalSettings>::Instance()->SetParam(3, -1, -1, -1, -1, -1, nullptr);
    auto full = Make<CCreateGroupInterrupted>("Yard", -1);
    Request(full);
    EXPECT_EQ(full->GetError(), Program(EntityError::kGroupLimit));
    EXPECT_EQ(full->GetGroupID(), INVALID_ID);
}

TEST_P(NetworkHubTest, ModifyGroupRecordKeepsItsInitialErrorOnSuccess)
{
    auto renamed = Make<CModifyGroupInterrupted>(door->GetID(), "Front door");
    // This record starts with the error -1, -1, and a rename that works leaves it there. Whether
    // it worked is told by GetDone; the error means something only after a failure.
    EXPECT_EQ(renamed->GetError(), (ErrorCode{-1, -1}));
    Request(renamed);
    EXPECT_TRUE(renamed->GetDone());
    EXPECT_EQ(renamed->GetError(), (ErrorCode{-1, -1}));
    EXPECT_EQ(door->GetName(), "Front door");

    auto noGroup = Make<CModifyGroupInterrupted>(kNoGroup, "Ghost");
    Request(noGroup);
    EXPECT_FALSE(noGroup->GetDone());
    EXPECT_EQ(noGroup->GetError(), Program(EntityError::kNoSuchGroup));

    // Uses the name "Door" was given above, so the check for used names must go by the current
    // names.
    auto taken = Make<CModifyGroupInterrupted>(gate->GetID(), "Front door");
    Request(taken);
    EXPECT_FALSE(taken->GetDone());
    EXPECT_EQ(taken->GetError(), Program(EntityError::kGroupNameUsed));
    EXPECT_EQ(gate->GetName(), "Gate");
}

TEST_P(NetworkHubTest, ModifyGroupIndexRecord)
{
    auto moved = Make<CModifyGroupIndexInterrupted>(gate->GetID(), 0);
    Request(moved);
    EXPECT_TRUE(moved->GetDone());
    EXPECT_EQ(moved->GetError(), kNone);
    // "Gate" was second; at index 0 it stands before "Door".
    EXPECT_EQ(GroupOrder(Manager()), (std::vector<ID>{gate->GetID(), door->GetID()}));

    auto noGroup = Make<CModifyGroupIndexInterrupted>(kNoGroup, 0);
    Request(noGroup);
    EXPECT_FALSE(noGroup->GetDone());
    EXPECT_EQ(noGroup->GetError(), Program(EntityError::kNoSuchGroup));
}

// Runs each test above twice, once for each sender, and puts the sender into the test's name so a
// failure tells which way of sending broke.
INSTANTIATE_TEST_SUITE_P(Senders, NetworkHubTest,
                         ::testing::Values(Sender::GuiThread, Sender::OtherThread),
                         [](const ::testing::TestParamInfo<Sender> &info) {
                             return info.param == Sender::GuiThread ? "GuiThread" : "OtherThread";
                         });

// Exposes the hub's connection counts.
class InspectableHub : public CNetworkDataHub
{
public:
    // QObject keeps receivers protected, so a derived class has to pass it on.
    int Receivers(const char *signal) const { return receivers(signal); }
};

TEST(NetworkDataHub, ConnectsEverySignalButTheOnlineStateRefresh)
{
    InspectableHub hub;
    // Signals are matched by the text of their signature. The argument types must be spelled with
    // their namespaces just as the hub declares them, or the count is 0 for a signal that is
    // connected.
    const char *connected[] = {
        SIGNAL(SignalDeleteCamera(talvix::ID, talvix::ID)),
        SIGNAL(SignalLogoutDevice(talvix::AbstractDeviceStruct)),
        SIGNAL(SignalDeleteCamera(Zezoz::CScopedRefptr<talvix::CDeleteCameraInterrupted>)),
        SIGNAL(SignalDeleteCameraList(Zezoz::CScopedRefptr<talvix::CDeleteCameraListInterrupted>)),
        SIGNAL(SignalCreateCamera(Zezoz::CScopedRefptr<talvix::CCreateCameraInterrupted>)),
        SIGNAL(SignalModifyCamera(Zezoz::CScopedRefptr<talvix::CModifyCameraInterrupted>)),
        SIGNAL(SignalModifyCameraIndex(Zezoz::CScopedRefptr<talvix::CModifyCameraIndexInterrupted>)),
        SIGNAL(SignalDeleteGroup(Zezoz::CScopedRefptr<talvix::CDeleteGroupInterrupted>)),
        SIGNAL(SignalCreateGroup(Zezoz::CScopedRefptr<talvix::CCreateGroupInterrupted>)),
        SIGNAL(SignalModifyGroup(Zezoz::CScopedRefptr<talvix::CModifyGroupInterrupted>)),
        SIGNAL(SignalModifyGroupIndex(Zezoz::CScopedRefptr<talvix::CModifyGroupIndexInterrupted>)),
    };
    // Exactly one receiver: none would leave the sender of a record waiting forever, and two would
    // carry out each request twice.
    for (const char *signal : connected)
        EXPECT_EQ(hub.Receivers(signal), 1) << signal;
    // This signal goes nowhere, which is why sending it in the logout test has no effect.
    EXPECT_EQ(hub.Receivers(SIGNAL(SignalRefreshDeviceOnlineState(talvix::AbstractDeviceStruct))), 0);

    // Queued requests find their argument types under these names.
    EXPECT_EQ(QMetaType::type("talvix::ID"), QMetaType::UInt);
    // A queued call copies its arguments, and Qt looks up how by the type's name. If a name is not
    // registered, Qt prints a warning and drops the call; for a record this means a sender that is
    // never woken. Calls on the GUI thread would still work, so the gap would show only from other
    // threads.
    for (const char *name :
         {"std::string", "talvix::AbstractDeviceStruct",
          "Zezoz::CScopedRefptr<talvix::CDeleteCameraInterrupted>",
          "Zezoz::CScopedRefptr<talvix::CDeleteCameraListInterrupted>",
          "Zezoz::CScopedRefptr<talvix::CCreateCameraInterrupted>",
          "Zezoz::CScopedRefptr<talvix::CModifyCameraInterrupted>",
          "Zezoz::CScopedRefptr<talvix::CModifyCameraIndexInterrupted>",
          "Zezoz::CScopedRefptr<talvix::CDeleteGroupInterrupted>",
          "Zezoz::CScopedRefptr<talvix::CCreateGroupInterrupted>",
          "Zezoz::CScopedRefptr<talvix::CModifyGroupInterrupted>",
          "Zezoz::CScopedRefptr<talvix::CModifyGroupIndexInterrupted>"})
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
}
