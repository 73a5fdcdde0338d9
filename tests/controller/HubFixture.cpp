/*
 * Puts real hubs into the interface registry on top of the entity fixture and lets a test run the
 * work of several threads step by step. Device events go out on the fake device manager's thread,
 * which queues calls for the test thread; Pump alternates between the two until both are idle. An
 * event filter on the application counts delivered calls, and an SQLite commit hook counts
 * commits. The registry holds plain pointers, so the fixture owns the hubs and destroys them last
 * in TearDown.
 */
#include "HubFixture.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QEvent>

#include "BaseDBConn.h"
#include "HubTransaction.h"
#include "InterfaceSet.h"
#include "zezoz/Singleton.h"

namespace talvix {
namespace test {

std::atomic<int> HubTest::s_commits{0};

// Counts the queued calls delivered on the test thread.
class HubTest::CallCounter : public QObject
{
public:
    // Returning false passes the event on to its receiver; true would swallow the call that is
    // being counted.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++count;
        return false;
    }
    int count = 0;
};

HubTest::HubTest() = default;
HubTest::~HubTest() = default;

int HubTest::OnCommit(void *)
{
    ++s_commits;
    return 0; // let it commit
}

void HubTest::SetUp()
{
    EntityTest::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function only, so it has to be
    // asked about here.
    if (HasFatalFailure())
        return;
    m_observerHub = std::make_unique<CObserverDataHub>();
    m_dataHub = std::make_unique<CNetworkDataHub>();
    CInterfaceSet *registry = Zezoz::CSingleton<CInterfaceSet>::Instance();
    registry->SetObserverDataHub(m_observerHub.get());
    registry->SetNetworkDataHub(m_dataHub.get());
    m_calls = std::make_unique<CallCounter>();
    QCoreApplication::instance()->installEventFilter(m_calls.get());
    // The hook gets no object, which is why the counter is static. It is reset next, so commits
    // made while setting up do not count.
    sqlite3_commit_hook(Zezoz::CSingleton<CEntityDBConn>::Instance()->GetHandle(), &OnCommit,
                        nullptr);
    ResetCommitCount();
}

void HubTest::TearDown()
{
    // The hubs are missing when the base SetUp failed; there is nothing to pump then.
    if (m_observerHub)
        Pump();
    sqlite3_commit_hook(Zezoz::CSingleton<CEntityDBConn>::Instance()->GetHandle(), nullptr,
                        nullptr);
    EntityTest::TearDown();
    // Every test starts without requests left over from another.
    Zezoz::CSingleton<CHubTransaction>::DestroyInstanceForTest();
    m_calls.reset();
    m_dataHub.reset();
    m_observerHub.reset();
}

GroupRef HubTest::AddWaitingDevice(const StrGUID &guid, int channels)
{
    auto device = m_devices->MakeDevice(guid, "Device " + guid, channels);
    // The device is reported while its channels are disabled, so its group is made without
    // cameras. Enabling them after the pump tells nobody, which leaves the cameras for a later
    // burst.
    for (const auto &channel : device->channels)
        channel->SetEnabled(false);
    m_devices->AddDevice(device);
    Pump();
    for (const auto &channel : device->channels)
        channel->SetEnabled(true);
    return Manager()->FindGroupByDeviceGUID(guid);
}

void HubTest::BeginBurst(const StrGUID &guid, int channels)
{
    m_devices->FireDeviceEvent(guid, IAbstractDeviceObserver::Param(14, std::string(), StrGUID()));
    // Channel ids are built from the device's, as in "dev3-ch1" and "dev3-ch2".
    for (int i = 1; i <= channels; ++i)
        m_devices->FireDeviceEvent(guid, IAbstractDeviceObserver::Param(
                                             15, std::string(), guid + "-ch" + std::to_string(i)));
}

GroupRef HubTest::OpenBurst(const StrGUID &guid, int channels, int burst)
{
    Manager()->Load();
    GroupRef group = AddWaitingDevice(guid, channels);
    BeginBurst(guid, burst);
    Pump();
    return group;
}

int HubTest::DeliverQueuedCalls()
{
    const int before = m_calls->count;
    QCoreApplication::sendPostedEvents();
    return m_calls->count - before;
}

void HubTest::Pump()
{
    // A delivered call may give the device thread new work, so one round is not enough.
    do {
        m_devices->Flush();
    } while (DeliverQueuedCalls() > 0);
}

int HubTest::ReadCommittedInt(const std::string &sql)
{
    TableStore::CSQRuda3Conn reader;
    reader.Open(m_dir + "Entity", false, std::string());
    TableStore::CSQRuda3Recordset rs;
    reader.Execute(sql, rs);
    return rs.GetInt(0);
}

std::string HubTest::ReadCommittedText(const std::string &sql)
{
    TableStore::CSQRuda3Conn reader;
    reader.Open(m_dir + "Entity", false, std::string());
    TableStore::CSQRuda3Recordset rs;
    reader.Execute(sql, rs);
    return rs.GetString(0);
}

int HubTest::TransactionDepth()
{
    return Zezoz::CSingleton<CEntityDBConn>::Instance()->GetTransactionDepth();
}

} // namespace test
} // namespace talvix
