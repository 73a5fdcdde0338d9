/*
 * Stands in for the hubs that carry entity requests between threads, and sets up the singletons
 * the entity tests share. A hub call only queues a slot; the work happens on the thread that calls
 * Pump, where the slot looks up its group, camera, device or channel afresh. SetUp registers the
 * fakes and TearDown takes everything down in dependency order. The remaining helpers read the
 * database directly or make its writes fail.
 */
#include "EntityFixture.h"

#include "BaseDBConn.h"
#include "InterfaceSet.h"
#include "LogicalSettings.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace talvix {
namespace test {

namespace {
CGroupManager *GM() { return Zezoz::CSingleton<CGroupManager>::Instance(); }
CInterfaceSet *Registry() { return Zezoz::CSingleton<CInterfaceSet>::Instance(); }
} // namespace

void FakeObserverHub::Queue(const std::string &name, std::function<void()> slot)
{
    // The name is recorded when the slot runs, not when the request is made, so calls lists only
    // requests that have been pumped, in running order.
    m_queue.Push([this, name, slot] {
        calls.push_back(name);
        slot();
    });
}

void FakeObserverHub::TransactionBegin()
{
    // Queued like the other requests, so that begin and commit enclose exactly the slots queued
    // between them.
    Queue("TransactionBegin", [] { Zezoz::CSingleton<CEntityDBConn>::Instance()->Begin(); });
}

void FakeObserverHub::TransactionCommit()
{
    Queue("TransactionCommit", [] { Zezoz::CSingleton<CEntityDBConn>::Instance()->Commit(); });
}

void FakeObserverHub::SyncGroupName(ID idGroup, const std::string &strGroupName)
{
    // Captures copies because the caller's string may be gone by the time the slot runs; a group
    // deleted in the meantime is skipped.
    Queue("SyncGroupName", [=] {
        if (GroupRef group = GM()->FindGroup(idGroup))
            group->SetName(strGroupName);
    });
}

void FakeObserverHub::CreateGroup(const StrGUID &strDeviceGUID)
{
    Queue("CreateGroup", [=] {
        IAbstractDeviceManager *manager = Registry()->GetDeviceManager();
        if (!manager)
            return;
        IAbstractDevice *device = manager->FindDevice(strDeviceGUID);
        if (!device)
            return;
        // FindDevice handed out a handle; when no group results, it must be given back here or it
        // would stay outstanding.
        if (!GM()->CreateGroupFromDevice(device, -1))
            manager->ReleaseDevice(device);
    });
}

void FakeObserverHub::DeleteGroup(const StrGUID &strDeviceGUID)
{
    Queue("DeleteGroup", [=] {
        if (GroupRef group = GM()->FindGroupByDeviceGUID(strDeviceGUID))
            GM()->DeleteGroup(group->GetID());
    });
}

void FakeObserverHub::CreateCamera(ID idGroup, const StrGUID &strChannelGUID)
{
    Queue("CreateCamera", [=] {
        // Checked before the channel is fetched, so this early return has no handle to give back.
        if (!GM()->FindGroup(idGroup))
            return;
        IAbstractChannel *channel = Registry()->FindChannel(strChannelGUID, std::string());
        if (!channel)
            return;
        if (!GM()->CreateCamera(channel, idGroup, -1))
            Registry()->ReleaseChannel(channel);
    });
}

void FakeObserverHub::SyncCameraName(ID idCamera, const std::string &strCameraName)
{
    Queue("SyncCameraName", [=] {
        if (CameraRef camera = GM()->FindCamera(idCamera))
            camera->SetName(strCameraName);
    });
}

void FakeObserverHub::DisableCamera(ID idGroup, const StrGUID &strChannelGUID)
{
    Queue("DisableCamera", [=] {
        if (GroupRef group = GM()->FindGroup(idGroup))
            group->WatchChannel(strChannelGUID);
    });
}

void FakeNetworkHub::SignalDeleteCamera(ID idGroup, ID idCamera)
{
    m_queue.Push([=] { GM()->DeleteCameraOfGroup(idGroup, idCamera); });
}

void EntityTest::SetUp()
{
    ASSERT_NO_FATAL_FAILURE(m_folder.Make({"Entity"}));
    m_root = m_folder.Root();
    m_dir = m_folder.Dir();
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Start();

    m_devices = std::make_unique<fakes::FakeDeviceManager>();
    m_hub = std::make_unique<FakeObserverHub>(m_queue);
    m_networkHub = std::make_unique<FakeNetworkHub>(m_queue);
    Registry()->SetDeviceManager(m_devices.get());
    Registry()->SetObserverDataHub(m_hub.get());
    Registry()->SetNetworkDataHub(m_networkHub.get());
}

void EntityTest::TearDown()
{
    // Comes first, while the device manager is still registered and can take back its devices and
    // channels.
    GM()->UnbindDevices();
    GM()->Clear();
    FlushNotifications();
    Zezoz::CSingleton<CGroupManager>::DestroyInstanceForTest();
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::DestroyInstanceForTest();
    Registry()->SetDeviceManager(nullptr);
    Registry()->SetObserverDataHub(nullptr);
    Registry()->SetNetworkDataHub(nullptr);
    m_devices.reset();
    Zezoz::CSingleton<CEntityDBConn>::DestroyInstanceForTest();
    Zezoz::CSingleton<CLogicalSettings>::DestroyInstanceForTest();
    m_folder.Remove();
}

CGroupManager *EntityTest::Manager() { return GM(); }

void EntityTest::Pump()
{
    // Running slots can cause further device reports, so both steps repeat until a round finds the
    // queue empty.
    do {
        m_devices->Flush();
    } while (m_queue.Run() > 0);
}

void EntityTest::FlushNotifications()
{
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Flush();
}

int EntityTest::ReadInt(const std::string &sql)
{
    TableStore::CSQRuda3Recordset rs;
    Zezoz::CSingleton<CEntityDBConn>::Instance()->Execute(sql, rs);
    return rs.GetInt(0);
}

std::string EntityTest::ReadText(const std::string &sql)
{
    TableStore::CSQRuda3Recordset rs;
    Zezoz::CSingleton<CEntityDBConn>::Instance()->Execute(sql, rs);
    return rs.GetString(0);
}

void EntityTest::Exec(const std::string &sql)
{
    // A failed assertion leaves only this function; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(Zezoz::CSingleton<CEntityDBConn>::Instance()->Execute(sql)) << sql;
}

void EntityTest::RefuseWrites(const std::string &table)
{
    // For Camera this creates RefuseINSERTCamera and RefuseUPDATECamera. ABORT undoes the refused
    // statement but leaves an open transaction standing, and deletes still work.
    for (const char *statement : {"INSERT", "UPDATE"})
        Exec(std::string("CREATE TRIGGER Refuse") + statement + table + " BEFORE " + statement + " ON " + table +
             " BEGIN SELECT RAISE(ABORT, 'refused'); END");
}

void EntityTest::AllowWrites(const std::string &table)
{
    // The names must match those built in RefuseWrites; dropping a trigger that does not exist
    // fails the test.
    for (const char *statement : {"INSERT", "UPDATE"})
        Exec(std::string("DROP TRIGGER Refuse") + statement + table);
}

} // namespace test
} // namespace talvix
