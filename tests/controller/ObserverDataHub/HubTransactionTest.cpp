// A device brackets a burst of camera creations with events 14 and 16; the
// hub turns them into one transaction of the "Entity" connection. A
// transaction whose device goes away is closed (committed, never rolled
// back), and a commit never ends a begin/commit pair that is not the hub's.
#include <functional>
#include <string>
#include <thread>

#include "BaseDBConn.h"
#include "FullDisk.h"
#include "HubFixture.h"
#include "HubTransaction.h"
#include "RefuseNextCommit.h"
#include "WriteLockHolder.h"
#include "viewbroker/InformationMgr.h"
#include "zezoz/LogCapture.h"
#include "zezoz/Singleton.h"

using namespace talvix;
using namespace talvix::test;
using talvix::fakes::FakeChannelValues;

namespace {
IAbstractDeviceObserver::Param DeviceEvent(int type, const StrGUID &channel = StrGUID())
{
    return IAbstractDeviceObserver::Param(type, std::string(), channel);
}

// The notices shown as "<name>: <message> / <error text>".
std::vector<std::string> Notices()
{
    std::vector<std::string> shown;
    for (const ViewBroker::CInformationMgr::Notice &n : ViewBroker::CInformationMgr::GetShownNotices())
        shown.push_back((n.strName + ": " + n.strMessage + " / " + n.strErrorInfo).toStdString());
    return shown;
}

std::string Unsaved(const std::string &group)
{
    return group + ": save new cameras failed! They are added at the next start. / The database "
                   "could not be written.";
}
} // namespace

class HubTransactionTest : public HubTest
{
protected:
    bool HubTransactionOpen() { return HubTransaction()->IsOpen(); }
};

TEST_F(HubTransactionTest, BurstFromTheDeviceThreadIsOneTransaction)
{
    Manager()->Load();
    GroupRef group = AddWaitingDevice("dev1", 3);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->GetCameraCount(), 0);
    ResetCommitCount();

    BeginBurst("dev1", 3);
    Pump();
    EXPECT_EQ(group->GetCameraCount(), 3);
    EXPECT_TRUE(HubTransactionOpen());
    EXPECT_EQ(TransactionDepth(), 1);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 0);
    EXPECT_EQ(CommitCount(), 0);

    m_devices->FireDeviceEvent("dev1", DeviceEvent(16));
    Pump();
    EXPECT_FALSE(HubTransactionOpen());
    EXPECT_EQ(TransactionDepth(), 0);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 3);
    EXPECT_EQ(CommitCount(), 1);
}

enum class Closer { UnbindGroup, UnloadPlugins, StopLogic, RemoveDevice };

// Names the case in the test's name and in a failure's message.
void PrintTo(Closer closer, std::ostream *os)
{
    switch (closer) {
    case Closer::UnbindGroup:
        *os << "GroupUnbound";
        return;
    case Closer::UnloadPlugins:
        *os << "PluginsUnload";
        return;
    case Closer::StopLogic:
        *os << "LogicStops";
        return;
    case Closer::RemoveDevice:
        break;
    }
    *os << "DeviceRemoved";
}

class HubTransactionCloseTest : public HubTransactionTest,
                                public ::testing::WithParamInterface<Closer>
{
};

TEST_P(HubTransactionCloseTest, BeginWithoutItsCommitIsCommittedWhenTheDeviceGoes)
{
    Manager()->Load();
    GroupRef group = AddWaitingDevice("dev1", 2);
    ASSERT_TRUE(group);
    BeginBurst("dev1", 2);
    Pump();
    ASSERT_TRUE(HubTransactionOpen());
    ASSERT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 0);

    int rowsKept = 2;
    switch (GetParam()) {
    case Closer::UnbindGroup:
        group->UnbindDevice();
        break;
    case Closer::UnloadPlugins:
        Manager()->UnbindDevices();
        break;
    case Closer::StopLogic:
        Manager()->Clear();
        break;
    case Closer::RemoveDevice:
        m_devices->RemoveDevice("dev1");
        Pump();
        rowsKept = 0;
        break;
    }
    EXPECT_FALSE(HubTransactionOpen());
    EXPECT_EQ(TransactionDepth(), 0);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), rowsKept);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Grouping"), rowsKept ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Closers, HubTransactionCloseTest,
                         ::testing::Values(Closer::UnbindGroup, Closer::UnloadPlugins,
                                           Closer::StopLogic, Closer::RemoveDevice),
                         [](const ::testing::TestParamInfo<Closer> &info) {
                             return ::testing::PrintToString(info.param);
                         });

enum class FailedCloser { NextBegin, ItsCommit, UnbindGroup, UnloadPlugins, StopLogic, Exit };

void PrintTo(FailedCloser closer, std::ostream *os)
{
    static const char *const names[] = {"NextBegin",     "ItsCommit",  "GroupUnbound",
                                        "PluginsUnload", "LogicStops", "Exit"};
    *os << names[static_cast<int>(closer)];
}

class HubTransactionFailedCloseTest : public HubTransactionTest,
                                      public ::testing::WithParamInterface<FailedCloser>
{
protected:
    // How many of dev1's channels call a camera: every observer of a
    // channel but the group that watches it.
    int CameraObservers()
    {
        int cameras = 0;
        for (const char *guid : {"dev1-ch1", "dev1-ch2"}) {
            IAbstractChannel *channel = m_devices->FindChannel(guid);
            if (!channel)
                continue;
            cameras += static_cast<int>(static_cast<fakes::FakeChannel *>(channel)->Observers().Count()) - 1;
            m_devices->ReleaseChannel(channel);
        }
        return cameras;
    }
};

// A burst whose commit fails is rolled back: its rows are not in the file.
// Whatever closes it (the device's next begin or its commit, an unbind, the
// unload, the logic's stop, the exit) has nobody to report to, so each way
// logs it as a failed save, takes its cameras back out of memory and tells
// the user; at exit only the log is left to tell it.
TEST_P(HubTransactionFailedCloseTest, ABurstWhoseCommitFailsIsLoggedAsAFailedSave)
{
    GroupRef group = OpenBurst("dev1", 2, 2);
    ASSERT_TRUE(group);
    ASSERT_TRUE(HubTransactionOpen());
    ASSERT_EQ(group->GetCameraCount(), 2);
    const int handles = m_devices->OutstandingChannelHandles();
    ASSERT_EQ(CameraObservers(), 2);
    ViewBroker::CInformationMgr::ClearShownNotices();
    const std::shared_ptr<Zezoz::CCaptureAppender> capture = Zezoz::CCaptureAppender::Attach();
    std::string function;
    {
        RefuseNextCommit refuse(Zezoz::CSingleton<CEntityDBConn>::Instance()->GetHandle());
        switch (GetParam()) {
        case FailedCloser::NextBegin:
            m_devices->FireDeviceEvent("dev1", DeviceEvent(14));
            Pump();
            function = "void talvix::CHubTransaction::Begin()";
            break;
        case FailedCloser::ItsCommit:
            m_devices->FireDeviceEvent("dev1", DeviceEvent(16));
            Pump();
            function = "bool talvix::CHubTransaction::Commit()";
            break;
        case FailedCloser::UnbindGroup:
            group->UnbindDevice();
            function = "void talvix::CHubTransaction::CloseForGroup(talvix::ID)";
            break;
        case FailedCloser::UnloadPlugins:
            Manager()->UnbindDevices();
            function = "void talvix::CHubTransaction::CloseAll()";
            break;
        case FailedCloser::StopLogic:
            Manager()->Clear();
            function = "void talvix::CHubTransaction::CloseAll()";
            break;
        case FailedCloser::Exit:
            Zezoz::CSingleton<CHubTransaction>::DestroyInstanceForTest();
            function = "talvix::CHubTransaction::~CHubTransaction()";
            break;
        }
        EXPECT_TRUE(refuse.Refused());
    }
    capture->Detach();
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 0);
    // Only a begin opens a burst of its own after it.
    EXPECT_EQ(TransactionDepth(), GetParam() == FailedCloser::NextBegin ? 1 : 0);

    std::vector<Zezoz::CCapturedLogEvent> errors;
    for (const Zezoz::CCapturedLogEvent &e : capture->Events())
        if (e.level == "ERROR" || e.level == "FATAL")
            errors.push_back(e);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].level, "ERROR");
    EXPECT_EQ(errors[0].logger, "talvix.Entity");
    EXPECT_EQ(errors[0].file, "logical/Entity/HubTransaction");
    EXPECT_EQ(errors[0].function, function);
    EXPECT_NE(errors[0].message.find("not saved"), std::string::npos) << errors[0].message;

    const bool exit = GetParam() == FailedCloser::Exit;
    EXPECT_EQ(group->GetCameraCount(), exit ? 2 : 0);
    // While the group stays bound, the cameras taken out handed their
    // channels back, which call them no more for the rest of the run (what
    // stays is the group's watch of its channels).
    if (GetParam() == FailedCloser::NextBegin || GetParam() == FailedCloser::ItsCommit) {
        EXPECT_EQ(m_devices->OutstandingChannelHandles(), handles - 2);
        EXPECT_EQ(CameraObservers(), 0);
    }
    EXPECT_EQ(Notices(), exit ? std::vector<std::string>{} : std::vector<std::string>{Unsaved("Device dev1")});
}

INSTANTIATE_TEST_SUITE_P(Closers, HubTransactionFailedCloseTest,
                         ::testing::Values(FailedCloser::NextBegin, FailedCloser::ItsCommit,
                                           FailedCloser::UnbindGroup, FailedCloser::UnloadPlugins,
                                           FailedCloser::StopLogic, FailedCloser::Exit),
                         [](const ::testing::TestParamInfo<FailedCloser> &info) {
                             return ::testing::PrintToString(info.param);
                         });

TEST_F(HubTransactionTest, BeginStillOnItsWayWhenTheDeviceIsUnboundOpensNothing)
{
    Manager()->Load();
    GroupRef group = AddWaitingDevice("dev1", 1);
    ASSERT_TRUE(group);
    BeginBurst("dev1", 1);
    m_devices->Flush(); // asked for, not yet run on the GUI thread
    group->UnbindDevice();
    Pump();
    EXPECT_FALSE(HubTransactionOpen());
    EXPECT_EQ(TransactionDepth(), 0);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 1);

    // The plug-ins unload with a begin on its way: nothing opens either.
    GroupRef other = AddWaitingDevice("dev2", 1);
    ASSERT_TRUE(other);
    BeginBurst("dev2", 1);
    m_devices->Flush();
    Manager()->UnbindDevices();
    Pump();
    EXPECT_FALSE(HubTransactionOpen());
    EXPECT_EQ(TransactionDepth(), 0);
}

TEST_F(HubTransactionTest, OnlyItsOwnDeviceOrTheNextBeginEndsIt)
{
    Manager()->Load();
    GroupRef door = AddWaitingDevice("dev1", 2);
    GroupRef gate = AddWaitingDevice("dev2", 1);
    ASSERT_TRUE(door && gate);

    // Another device, which began and committed its own burst, goes away.
    BeginBurst("dev2", 1);
    m_devices->FireDeviceEvent("dev2", DeviceEvent(16));
    BeginBurst("dev1", 1);
    Pump();
    ASSERT_TRUE(HubTransactionOpen());
    gate->UnbindDevice();
    EXPECT_TRUE(HubTransactionOpen());
    EXPECT_EQ(TransactionDepth(), 1);

    // A second begin commits the open transaction first.
    m_devices->FireDeviceEvent("dev1", DeviceEvent(14));
    m_devices->FireDeviceEvent("dev1", DeviceEvent(15, "dev1-ch2"));
    Pump();
    EXPECT_EQ(TransactionDepth(), 1);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera WHERE GroupID = " +
                               std::to_string(door->GetID())),
              1);
    m_devices->FireDeviceEvent("dev1", DeviceEvent(16));
    Pump();
    EXPECT_EQ(TransactionDepth(), 0);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 3);

    // A commit with no hub transaction open leaves another pair alone.
    CEntityDBConn *conn = Zezoz::CSingleton<CEntityDBConn>::Instance();
    ASSERT_TRUE(conn->Begin());
    m_devices->FireDeviceEvent("dev1", DeviceEvent(16));
    Pump();
    EXPECT_EQ(TransactionDepth(), 1);
    EXPECT_TRUE(conn->Commit());
    EXPECT_EQ(TransactionDepth(), 0);
}

// The GUI thread waits for another thread that writes while the burst is
// open: the writer's transaction is its own and is on disk when its commit
// answers, nobody waits for the burst to end, and the burst goes on.
TEST_F(HubTransactionTest, AnotherThreadWritesWhileTheBurstIsOpen)
{
    GroupRef group = OpenBurst("dev1", 3, 2);
    ASSERT_TRUE(group);
    ASSERT_TRUE(HubTransactionOpen());
    ASSERT_EQ(group->GetCameraCount(), 2);

    bool wrote = false;
    int onDisk = -1;
    std::thread writer([&] {
        CEntityDBConn *conn = Zezoz::CSingleton<CEntityDBConn>::Instance();
        wrote = conn->Begin() &&
                conn->Execute("INSERT INTO Grouping (ID, Name) VALUES (?, ?)", {900, "Elsewhere"}) &&
                conn->Commit();
        onDisk = ReadCommittedInt("SELECT COUNT(*) FROM Grouping WHERE ID = 900");
    });
    writer.join();
    EXPECT_TRUE(wrote);
    EXPECT_EQ(onDisk, 1);
    EXPECT_TRUE(HubTransactionOpen());

    m_devices->FireDeviceEvent("dev1", DeviceEvent(15, "dev1-ch3"));
    m_devices->FireDeviceEvent("dev1", DeviceEvent(16));
    Pump();
    EXPECT_FALSE(HubTransactionOpen());
    EXPECT_EQ(TransactionDepth(), 0);
    EXPECT_EQ(group->GetCameraCount(), 3);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 3);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Grouping WHERE ID = 900"), 1);
}

// Only the thread that opened the burst ends it; an end asked elsewhere
// leaves it, and the asking thread's own pair, as they are.
TEST_F(HubTransactionTest, EndAskedOnAnotherThreadLeavesTheBurstToItsThread)
{
    ASSERT_TRUE(OpenBurst("dev1", 2, 2));
    ASSERT_TRUE(HubTransactionOpen());

    bool ownPairKept = false;
    std::thread other([&] {
        CEntityDBConn *conn = Zezoz::CSingleton<CEntityDBConn>::Instance();
        ASSERT_TRUE(conn->Begin());
        HubTransaction()->CloseAll();
        ownPairKept = conn->GetTransactionDepth() == 1 && conn->Commit();
    });
    other.join();
    EXPECT_TRUE(ownPairKept);
    EXPECT_TRUE(HubTransactionOpen());
    EXPECT_EQ(TransactionDepth(), 1);

    HubTransaction()->Commit();
    EXPECT_FALSE(HubTransactionOpen());
    EXPECT_EQ(TransactionDepth(), 0);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 2);
}

// An edit that reports its result (a rename from a dialog) made while a
// device's burst is open joins it: it is done only when the burst reached the
// file with it, and a failed commit leaves memory as the row.
TEST_F(HubTransactionTest, AReportedEditJoinedToAnOpenBurstIsOnDiskWhenItSaysSo)
{
    Manager()->Load();
    m_devices->AddDevice(m_devices->MakeDevice("dev2", "Gate", 1));
    Pump();
    GroupRef gate = Manager()->FindGroupByDeviceGUID("dev2");
    ASSERT_TRUE(gate);
    std::vector<CameraRef> cameras;
    gate->GetCameras(cameras);
    ASSERT_EQ(cameras.size(), 1u);
    const CameraRef camera = cameras[0];
    const GroupRef door = OpenBurst("dev1", 2, 2);
    ASSERT_TRUE(door);

    struct Edit
    {
        const char *what;
        std::function<bool()> apply;
        std::function<std::string()> name;
        std::string rowOf; // the row's name, read from the file
    };
    const std::vector<Edit> edits = {
        {"group rename", [&] { return gate->SetName("Renamed"); }, [&] { return gate->GetName(); },
         "SELECT Name FROM Grouping WHERE ID = " + std::to_string(gate->GetID())},
        {"camera rename", [&] { return camera->SetName("Renamed"); },
         [&] { return camera->GetName(); },
         "SELECT Name FROM Camera WHERE ID = " + std::to_string(camera->GetID())},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.what);
        m_devices->FireDeviceEvent("dev1", DeviceEvent(14));
        Pump();
        ASSERT_TRUE(HubTransactionOpen());
        const std::string before = edit.name();
        {
            FullDisk disk;
            ASSERT_TRUE(disk.IsFull());
            EXPECT_FALSE(edit.apply());
        }
        EXPECT_FALSE(HubTransactionOpen());
        EXPECT_EQ(TransactionDepth(), 0);
        EXPECT_EQ(edit.name(), before);
        EXPECT_EQ(ReadCommittedText(edit.rowOf), before);
    }

    // Done: the burst's new cameras are in the file with the edit.
    const int cameraRows = ReadCommittedInt("SELECT COUNT(*) FROM Camera");
    ASSERT_TRUE(OpenBurst("dev3", 2, 2));
    ASSERT_TRUE(HubTransactionOpen());
    ASSERT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), cameraRows);
    EXPECT_TRUE(door->SetName("Front door"));
    EXPECT_FALSE(HubTransactionOpen());
    EXPECT_EQ(TransactionDepth(), 0);
    EXPECT_EQ(ReadCommittedText("SELECT Name FROM Grouping WHERE ID = " +
                                std::to_string(door->GetID())),
              "Front door");
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), cameraRows + 2);
}

TEST_F(HubTransactionTest, TransactionStillOpenAtExitIsCommittedNotRolledBack)
{
    Manager()->Load();
    GroupRef group = AddWaitingDevice("dev1", 2);
    ASSERT_TRUE(group);
    BeginBurst("dev1", 2);
    Pump();
    ASSERT_TRUE(HubTransactionOpen());

    // At exit the transaction object goes before the connection it uses.
    Zezoz::CSingleton<CHubTransaction>::DestroyInstanceForTest();
    EXPECT_EQ(TransactionDepth(), 0);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 2);
}

// A burst that gave way to another thread's write had its rows until then
// committed: a later failed commit takes out of memory only the cameras
// whose rows the file does not hold.
TEST_F(HubTransactionTest, AFailedCommitAfterTheBurstGaveWayKeepsWhatTheFileHolds)
{
    GroupRef group = OpenBurst("dev1", 3, 2);
    ASSERT_TRUE(group);
    std::thread writer([] {
        CEntityDBConn *conn = Zezoz::CSingleton<CEntityDBConn>::Instance();
        conn->Begin();
        conn->Execute("INSERT INTO Grouping (ID, Name) VALUES (?, ?)", {900, "Elsewhere"});
        conn->Commit();
    });
    writer.join();
    ASSERT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 2);
    ViewBroker::CInformationMgr::ClearShownNotices();

    m_devices->FireDeviceEvent("dev1", DeviceEvent(15, "dev1-ch3"));
    Pump();
    ASSERT_EQ(group->GetCameraCount(), 3);
    {
        RefuseNextCommit refuse(Zezoz::CSingleton<CEntityDBConn>::Instance()->GetHandle());
        m_devices->FireDeviceEvent("dev1", DeviceEvent(16));
        Pump();
        EXPECT_TRUE(refuse.Refused());
    }
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 2);
    std::vector<CameraRef> cameras;
    group->GetCameras(cameras);
    std::vector<StrGUID> channels;
    for (const CameraRef &camera : cameras)
        channels.push_back(camera->GetChannelGUID());
    EXPECT_EQ(channels, (std::vector<StrGUID>{"dev1-ch1", "dev1-ch2"}));
    EXPECT_EQ(Notices(), std::vector<std::string>{Unsaved("Device dev1")});
}

// Another process holds "Entity" past the wait: the burst's transaction
// does not open, and each camera row is refused on its own. Each is logged
// as a failed save; the user is told once, at the burst's end; no camera is
// kept without its row.
TEST_F(HubTransactionTest, CamerasALockRefusesAreLoggedAndToldOnceAtTheBurstsEnd)
{
    Manager()->Load();
    GroupRef group = AddWaitingDevice("dev1", 2);
    ASSERT_TRUE(group);
    const int handles = m_devices->OutstandingChannelHandles(); // the group's waiting ones
    ViewBroker::CInformationMgr::ClearShownNotices();
    const std::shared_ptr<Zezoz::CCaptureAppender> capture = Zezoz::CCaptureAppender::Attach();
    {
        WriteLockHolder lock(m_dir + "Entity");
        ASSERT_TRUE(lock.IsHeld());
        BeginBurst("dev1", 2);
        Pump();
        EXPECT_TRUE(Notices().empty()) << "told before the burst's end";
        m_devices->FireDeviceEvent("dev1", DeviceEvent(16));
        Pump();
    }
    capture->Detach();
    EXPECT_EQ(group->GetCameraCount(), 0);
    EXPECT_EQ(ReadCommittedInt("SELECT COUNT(*) FROM Camera"), 0);
    EXPECT_EQ(m_devices->OutstandingChannelHandles(), handles); // each refused camera's handed back
    EXPECT_EQ(Notices(), std::vector<std::string>{Unsaved("Device dev1")});
    std::vector<std::string> refused;
    for (const Zezoz::CCapturedLogEvent &e : capture->Events())
        if (e.logger == "talvix.ObserverDataHub")
            refused.push_back(e.level + " " + e.message);
    const std::string id = std::to_string(group->GetID());
    EXPECT_EQ(refused, (std::vector<std::string>{
                           "ERROR Failed to CreateCamera. Channel guid: [dev1-ch1], Group id: [" + id +
                               "], Error: [0-50].",
                           "ERROR Failed to CreateCamera. Channel guid: [dev1-ch2], Group id: [" + id +
                               "], Error: [0-50]."}));
}
