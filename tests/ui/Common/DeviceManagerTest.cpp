// The UI-side device list over the controller's device model and a fake
// device manager whose devices are logged in to the simulated network:
// signals per row, empty answers without a model, and clock synchronisation
// on the time-sync thread while the GUI thread removes devices.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStandardItem>

#include "DeviceLogin.h"
#include "DeviceManager.h"
#include "FakeDeviceManager.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkTest.h"
#include "endpointgate/EndpointGateTest.h"
#include "viewbroker/DeviceManagerModel.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/ModelRoles.h"
#include "viewbroker/PublicClientController.h"

using talvix::IBaseAbstractDevice;
using talvix::fakes::FakeDevice;
using talvix::fakes::FakeDeviceManager;
using ViewBroker::CInformationMgr;
using ViewBroker::CPublicClientController;

namespace {

using Names = std::vector<std::string>;

// Fixture around process-wide state: the controller, the CDeviceManager singleton, the recorded
// calls and the simulated network outlive a single test, so SetUp and TearDown both put them back.
// Tests pick the moment of InitManager themselves, because a CDeviceManager made before or after
// it sees a different model.
class UiDeviceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DevlinkTest::Reset();
        EndpointGateTest::Reset();
        ASSERT_TRUE(DLK_Init());
        CInformationMgr::ClearShownNotices();
        // Drops an instance left by an earlier test, so that the next Instance() call makes one in
        // this test's own state.
        Widgetry::CUiSingleton<CDeviceManager>::DestroyInstanceForTest();
        m_controller = CPublicClientController::CreateInstance();
    }
    void TearDown() override
    {
        Widgetry::CUiSingleton<CDeviceManager>::DestroyInstanceForTest();
        // A test may have deleted the controller, hence the check. UnitManager has to run before
        // m_devices is destroyed as a member, since the model holds device handles of that fake.
        // Tests that already called UnitManager reach it a second time here.
        if (CPublicClientController::Instance() != nullptr)
            CPublicClientController::Instance()->UnitManager();
        CPublicClientController::DeleteInstance();
        EndpointGateTest::Reset();
        talvix::test::ResetSimulatedDevices();
    }

    // Devices of the simulated network, each logged in unless loggedIn says
    // otherwise, known to the fake device manager in this order.
    void MakeDevices(const std::vector<std::string> &names, const std::vector<bool> &loggedIn = {})
    {
        std::vector<DeviceSim::Device> table;
        for (size_t i = 0; i < names.size(); ++i) {
            // Device i is known to the network as SYNC followed by i. In a list of Gate, Lobby,
            // Yard and Dock, Yard is therefore SYNC2 and Dock SYNC3, which is how the sync test
            // addresses them.
            table.push_back(talvix::test::SimDevice("SYNC" + std::to_string(i), "02:00:00:00:01:" + std::to_string(10 + i),
                                                    "192.0.2." + std::to_string(100 + i)));
            table.back().name = names[i];
            // Every clock starts 60 off, so a clock that was really set can be told from an
            // untouched one by its offset of 0.
            table.back().clockOffset = 60;
        }
        std::string error;
        ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetDevices(table, &error)) << error;
        for (size_t i = 0; i < names.size(); ++i) {
            DLK_DEVICEINFO_V40 info = {};
            // Entries beyond the end of loggedIn count as logged in, so the default empty list
            // logs in every device.
            const bool in = i >= loggedIn.size() || loggedIn[i];
            // A device left out of the login keeps the handle -1; the assertion below demands a
            // valid handle just from the others.
            const int login = in ? talvix::test::LoginDevice(table[i], &info) : -1;
            ASSERT_TRUE(!in || login >= 0);
            auto device = m_devices.MakeDevice("guid-" + names[i], names[i], 0, login);
            // Remembers the GUID by address, so that a slot can look a device up in the controller
            // from nothing but the pointer its signal carried.
            m_byPointer[device.get()] = device->GetDeviceGUID();
            m_devices.AddDevice(device);
        }
        Pump();
    }
    void Pump()
    {
        // The order matters: Flush delivers the fake's pending notices, and processEvents then
        // runs what they queued for the GUI thread. Calling Flush alone leaves the model's rows as
        // they were, which the sync test uses.
        m_devices.Flush();
        QCoreApplication::processEvents();
    }
    Names NamesOf(const QSignalSpy &spy)
    {
        // Reads the names through the recorded pointers after the signals were sent, for removed
        // devices too, so it relies on the device objects still being alive then.
        Names names;
        for (const QList<QVariant> &args : spy)
            names.push_back(const_cast<IBaseAbstractDevice *>(args[0].value<const IBaseAbstractDevice *>())
                                ->GetDeviceName());
        return names;
    }
    std::vector<QString> EventNotices()
    {
        std::vector<QString> texts;
        for (const CInformationMgr::Record &r : CInformationMgr::GetRecords())
            if (r.strKind == "ShowEventInformation")
                texts.push_back(r.strText);
        return texts;
    }

    // Destroyed after TearDown has run, and so after the controller that uses it is gone.
    FakeDeviceManager m_devices;
    std::map<const IBaseAbstractDevice *, std::string> m_byPointer;
    // Not owned: it points at the controller singleton. A test that deletes the controller must
    // assign it anew before using it again.
    CPublicClientController *m_controller = nullptr;
};

} // namespace

TEST_F(UiDeviceManagerTest, EveryRowOfABatchIsSignalledInOrderWhileItsDeviceIsKnown)
{
    MakeDevices({"Gate", "Lobby", "Yard"});
    m_controller->InitManager(&m_devices, nullptr, nullptr);
    CDeviceManager *manager = CDeviceManager::Instance();
    // The spies are made after InitManager, so the rows of the initial fill are not among the
    // recorded signals.
    QSignalSpy inserted(manager, &CDeviceManager::SignalInsertZoduDevice);
    QSignalSpy removed(manager, &CDeviceManager::SignalRemoveZoduDevice);
    ASSERT_TRUE(inserted.isValid() && removed.isValid());

    // Rows 0 to 2 arriving at once.
    manager->OnZoduDeviceInsert(QModelIndex(), 0, 2);
    EXPECT_EQ(NamesOf(inserted), (Names{"Gate", "Lobby", "Yard"}));

    // Through the model: a device added, a row whose device nobody knows.
    MakeDevices({"Gate", "Lobby", "Yard", "Dock"});
    // The second MakeDevices names the first three devices again under the same GUIDs. They add no
    // signal: three from the direct call plus one for Dock make the four counted below, with none
    // for the stray row.
    EXPECT_EQ(NamesOf(inserted).back(), "Dock");
    auto *stray = new QStandardItem("stray");
    stray->setData("guid-nobody", ViewBroker::ROLE_DEVICE_GUID);
    m_controller->GetDeviceMgrModel()->appendRow(stray);
    EXPECT_EQ(inserted.size(), 4);
    // The stray sits at row 4, behind the four devices. Its removal must stay silent as well,
    // since the removed list below starts with Yard.
    m_controller->GetDeviceMgrModel()->removeRow(4);

    // Removals are signalled while the controller still finds the device.
    int known = 0;
    QObject::connect(manager, &CDeviceManager::SignalRemoveZoduDevice, [&](const IBaseAbstractDevice *d) {
        // Adds 1 for each removed device that the controller still maps to the same pointer, hence
        // 4 after four removals. The lambda refers to locals but stays connected until the manager
        // is destroyed, so the model must be empty before the test body ends; UnitManager sees to
        // that.
        known += m_controller->GetIDeviceByGUID(m_byPointer[d]) == d;
    });
    m_devices.RemoveDevice("guid-Yard");
    m_devices.RemoveDevice("guid-Dock");
    Pump();
    EXPECT_EQ(NamesOf(removed), (Names{"Yard", "Dock"}));
    // UnitManager removes the last two in one batch: both are signalled.
    m_controller->UnitManager();
    EXPECT_EQ(NamesOf(removed), (Names{"Yard", "Dock", "Gate", "Lobby"}));
    EXPECT_EQ(known, 4);
    EXPECT_EQ(m_devices.OutstandingDeviceHandles(), 0);
}

TEST_F(UiDeviceManagerTest, WithoutAModelBothOperationsAnswerEmptyLists)
{
    MakeDevices({"Gate"});
    // Filled beforehand, so that the first round shows the lists being cleared and not merely left
    // alone.
    Names succeeded{"left"}, failed{"over"};
    std::vector<IBaseAbstractDevice *> devices{nullptr};
    auto expectEmpty = [&](const char *why) {
        CDeviceManager::Instance()->GetAllDevices(devices);
        CDeviceManager::Instance()->SyncAllDevicesTime(succeeded, failed);
        EXPECT_TRUE(devices.empty()) << why;
        EXPECT_TRUE(succeeded.empty() && failed.empty()) << why;
        // Each round ends without an instance, so the next one makes its manager against the
        // controller state prepared for it.
        Widgetry::CUiSingleton<CDeviceManager>::DestroyInstanceForTest();
    };

    CPublicClientController::DeleteInstance();
    expectEmpty("no controller");
    m_controller = CPublicClientController::CreateInstance();
    m_controller->InitManager(nullptr, nullptr, nullptr);
    expectEmpty("no device manager");

    // A model the controller deleted, and the one it made afterwards.
    m_controller->InitManager(&m_devices, nullptr, nullptr);
    CDeviceManager *manager = CDeviceManager::Instance();
    QSignalSpy inserted(manager, &CDeviceManager::SignalInsertZoduDevice);
    // Deletes the model the manager was made with. The manager does not move on to the next model:
    // two rows arrive there, yet it signals no insertion and answers with empty lists.
    m_controller->UnitManager();
    m_controller->InitManager(&m_devices, nullptr, nullptr);
    MakeDevices({"Gate", "Lobby"});
    EXPECT_EQ(m_controller->GetDeviceMgrModel()->rowCount(), 2);
    EXPECT_EQ(inserted.size(), 0);
    expectEmpty("deleted model");
    // No round got as far as a call to a device.
    EXPECT_TRUE(CallRecorder::Calls("EndpointGate").empty());
}

TEST_F(UiDeviceManagerTest, SyncSetsEachClockAndListsWhoTookIt)
{
    // Lobby is not logged in; Yard cannot be reached.
    MakeDevices({"Gate", "Lobby", "Yard", "Dock"}, {true, false, true, true});
    // Taken offline after its login, so Yard has a valid handle and fails at the clock call
    // itself, unlike Lobby, which has no login.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetOnline("SYNC2", false));
    m_controller->InitManager(&m_devices, nullptr, nullptr);
    CallRecorder::Clear();

    // Made and run on the time-sync thread.
    Names succeeded, failed;
    CDeviceManager *made = nullptr;
    std::thread::id syncThread;
    std::thread sync([&] {
        syncThread = std::this_thread::get_id();
        made = CDeviceManager::Instance();
        made->SyncAllDevicesTime(succeeded, failed);
    });
    // The join must come before the locals written by the thread are read.
    sync.join();
    // Although made on the sync thread, the manager belongs to the GUI thread.
    EXPECT_EQ(made->thread(), QCoreApplication::instance()->thread());
    QCoreApplication::processEvents(); // the GUI thread takes up the model
    EXPECT_EQ(succeeded, (Names{"Gate", "Dock"}));
    EXPECT_EQ(failed, (Names{"Lobby", "Yard"}));
    EXPECT_EQ(CallRecorder::Calls("EndpointGate").size(), 3u); // none for Lobby
    // Starts at -1 so that a lookup that fills in nothing cannot pass for a clock that was set.
    int64_t offset = -1;
    DeviceSim::CDeviceNetwork::Instance().GetClockOffset("SYNC3", &offset);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(EventNotices(), (std::vector<QString>{"Gate set time success.", "Dock set time success."}));
    for (const CInformationMgr::Record &r : CInformationMgr::GetRecords())
        EXPECT_EQ(r.thread, syncThread);
    EXPECT_EQ(m_devices.OutstandingDeviceHandles(), 4); // the model's own, one a row
    std::vector<IBaseAbstractDevice *> devices;
    made->GetAllDevices(devices);
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[1]->GetDeviceName(), "Lobby");
    Names guids;
    made->GetAllDeviceGUIDs(guids);
    EXPECT_EQ(guids, (Names{"guid-Gate", "guid-Lobby", "guid-Yard", "guid-Dock"}));

    // A device gone from the plug-in before its row goes is left out.
    m_devices.RemoveDevice("guid-Gate");
    m_devices.Flush();
    // Both lists still hold the first run's names. Gate appears in neither afterwards, so a run
    // replaces the contents instead of adding to them.
    made->SyncAllDevicesTime(succeeded, failed);
    EXPECT_EQ(succeeded, (Names{"Dock"}));
    EXPECT_EQ(failed, (Names{"Lobby", "Yard"}));
}

TEST_F(UiDeviceManagerTest, SyncOnAnotherThreadWhileTheGuiThreadRemovesDevicesAndUnitsTheManager)
{
    MakeDevices({"D0", "D1", "D2", "D3", "D4", "D5"});
    m_controller->InitManager(&m_devices, nullptr, nullptr);
    CDeviceManager *manager = CDeviceManager::Instance();
    std::atomic<bool> stop{false};
    std::atomic<int> runs{0};
    Names lastSucceeded{"unset"};
    std::thread sync([&] {
        Names succeeded, failed;
        while (!stop) {
            manager->SyncAllDevicesTime(succeeded, failed);
            // A device removed during a run has to be skipped, not listed as failed.
            EXPECT_TRUE(failed.empty());
            ++runs;
            lastSucceeded = succeeded;
        }
    });
    // Waits for one complete run, so that the removals happen while the other thread is already
    // looping.
    while (runs < 1)
        std::this_thread::yield();
    for (const char *guid : {"guid-D1", "guid-D3", "guid-D4"}) {
        m_devices.RemoveDevice(guid);
        Pump();
    }
    m_controller->UnitManager();
    EXPECT_EQ(m_devices.OutstandingDeviceHandles(), 0);
    const int afterUnit = runs;
    // The run in progress when UnitManager returned may still have seen devices. If 5 runs were
    // counted, the 6th may have begun earlier, but the 7th began afterwards and must find nothing.
    while (runs < afterUnit + 2)
        std::this_thread::yield();
    stop = true;
    sync.join();
    // Read after the join, as the string list itself is not synchronised. The initial "unset"
    // would show up here if no run had stored its result.
    EXPECT_TRUE(lastSucceeded.empty());
    EXPECT_EQ(m_devices.OutstandingDeviceHandles(), 0);
}
