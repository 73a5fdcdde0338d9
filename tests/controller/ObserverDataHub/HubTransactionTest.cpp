// A device brackets a burst of camera creations with events 14 and 16; the
// hub turns them into one transaction of the "Entity" connection. A
// transaction whose device goes away is closed (committed, never rolled
// back), and a commit never ends a begin/commit pair that is not the hub's.
#include <string>

#include "BaseDBConn.h"
#include "HubFixture.h"
#include "HubTransaction.h"
#include "zezoz/Singleton.h"

using namespace talvix;
using namespace talvix::test;
using talvix::fakes::FakeChannelValues;
using talvix::fakes::FakeDevice;

namespace {
IAbstractDeviceObserver::Param DeviceEvent(int type, const StrGUID &channel = StrGUID())
{
    return IAbstractDeviceObserver::Param(type, std::string(), channel);
}

void SetEnabled(FakeDevice &device, bool enabled)
{
    for (const auto &channel : device.channels) {
        FakeChannelValues values = channel->Values();
        values.enabled = enabled;
        channel->SetValues(values);
    }
}
} // namespace

class HubTransactionTest : public HubTest
{
protected:
    // A device whose channels were not enabled when it was reported (its
    // group has no camera yet) and are enabled now, without telling anyone.
    GroupRef AddWaitingDevice(const StrGUID &guid, int channels)
    {
        auto device = m_devices->MakeDevice(guid, "Device " + guid, channels);
        SetEnabled(*device, false);
        m_devices->AddDevice(device);
        Pump();
        SetEnabled(*device, true);
        return Manager()->FindGroupByDeviceGUID(guid);
    }

    // Event 14 and one event 15 per channel, on the device manager's thread.
    void BeginBurst(const StrGUID &guid, int channels)
    {
        m_devices->FireDeviceEvent(guid, DeviceEvent(14));
        for (int i = 1; i <= channels; ++i)
            m_devices->FireDeviceEvent(guid, DeviceEvent(15, guid + "-ch" + std::to_string(i)));
    }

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
                             switch (info.param) {
                             case Closer::UnbindGroup:
                                 return "GroupUnbound";
                             case Closer::UnloadPlugins:
                                 return "PluginsUnload";
                             case Closer::StopLogic:
                                 return "LogicStops";
                             case Closer::RemoveDevice:
                                 break;
                             }
                             return "DeviceRemoved";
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
