// The device-manager model over a fake device manager: rows from the
// manager's listing and events, the handle held per row, the device list as
// other threads see it, and its release.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QStandardItem>

#include "FakeDeviceManager.h"
#include "viewbroker/DeviceManagerModel.h"
#include "viewbroker/ModelRoles.h"

using namespace ViewBroker;
using talvix::StrGUID;
using talvix::fakes::FakeDeviceManager;

namespace {

// The fake manager belongs to the fixture, so it outlives the models that the tests create as
// locals and that keep a pointer to it.
class DeviceManagerModelTest : public ::testing::Test
{
protected:
    // Lets the fake's thread deliver its events and the GUI thread take them.
    void Pump()
    {
        m_manager.Flush();
        QCoreApplication::processEvents();
    }
    void Add(const StrGUID &guid, const std::string &name)
    {
        m_manager.AddDevice(m_manager.MakeDevice(guid, name, 1));
    }
    static QStringList Names(const QAbstractItemModel &model)
    {
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names << model.index(row, 0).data().toString();
        return names;
    }

    FakeDeviceManager m_manager;
};

} // namespace

TEST_F(DeviceManagerModelTest, RowsFollowTheListingAndTheEventsEachHoldingAHandle)
{
    // Lobby goes in first although both its GUID and its name sort after the other's, so a model
    // that sorted its rows would show them swapped.
    Add("g-2", "Lobby");
    Add("g-1", "Front Gate");
    Pump();
    // Both additions were delivered before the model existed, so its first two rows can only come
    // from the manager's listing.
    CIDeviceManagerModel model(&m_manager);
    // Follows the model's signals for the rest of the test and aborts when an insertion or removal
    // breaks the rules of Qt's item models.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(Names(model), (QStringList{"Lobby", "Front Gate"})); // the manager's order
    EXPECT_EQ(model.index(1, 0).data(ROLE_DEVICE_GUID).toString(), "g-1");
    EXPECT_EQ(model.index(1, 0).data(ROLE_NODE_TYPE).toInt(), 90);
    EXPECT_EQ(m_manager.OutstandingDeviceHandles(), 2);
    EXPECT_EQ(m_manager.Observers().Count(), 1u);

    // Watches for resets, which would cost attached views their selection and expanded rows. The
    // count is still 0 after the additions and removals below, so rows must come and go one by
    // one.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // The name holds a multi-byte UTF-8 sequence, to show that it survives the way from
    // std::string to QString.
    Add("g-3", "Yard \xE2\x80\x93 east");
    Pump();
    EXPECT_EQ(Names(model), (QStringList{"Lobby", "Front Gate", QString::fromUtf8("Yard \xE2\x80\x93 east")}));
    EXPECT_EQ(model.FindDeviceByDeviceGUID("g-3")->GetDeviceName(), "Yard \xE2\x80\x93 east");
    EXPECT_EQ(m_manager.OutstandingDeviceHandles(), 3);

    // Removal is announced while the device is still known; its handle goes
    // back after the row is gone.
    std::string seen;
    // Stays -1 if rowsRemoved is not emitted.
    int handlesWhenRemoved = -1;
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, [&](const QModelIndex &, int first) {
        const StrGUID guid = model.index(first, 0).data(ROLE_DEVICE_GUID).toString().toStdString();
        talvix::IAbstractDevice *device = model.FindDeviceByDeviceGUID(guid);
        seen = device != nullptr ? device->GetDeviceName() : "unknown";
    });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [&] { handlesWhenRemoved = m_manager.OutstandingDeviceHandles(); });
    m_manager.RemoveDevice("g-2");
    Pump();
    EXPECT_EQ(seen, "Lobby");
    // Still three handles while rowsRemoved is being delivered, two once Pump returns: slots that
    // run on removal can still use the device.
    EXPECT_EQ(handlesWhenRemoved, 3);
    EXPECT_EQ(m_manager.OutstandingDeviceHandles(), 2);
    EXPECT_EQ(Names(model), (QStringList{"Front Gate", QString::fromUtf8("Yard \xE2\x80\x93 east")}));
    EXPECT_EQ(model.FindDeviceByDeviceGUID("g-2"), nullptr);
    EXPECT_EQ(model.FindDeviceModelByDeviceGUID("g-2"), nullptr);

    // Unknown removals and repeated announcements change nothing.
    m_manager.RemoveDevice("no such");
    // Runs on the fake's own thread, as a real event would, and announces g-1, which already has a
    // row. A second row or handle for it would be wrong.
    m_manager.Post([this] {
        const talvix::IAbstractDeviceManagerObserver::Param again(0, "g-1");
        m_manager.Observers().Walk([&](talvix::IAbstractDeviceManagerObserver *o) { o->UpdateDeviceManagerState(again); });
    });
    Pump();
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(reset.size(), 0);

    // A row others put in front changes nothing of which device goes.
    model.insertRow(0, new QStandardItem("other's row"));
    m_manager.RemoveDevice("g-1");
    Pump();
    EXPECT_EQ(model.FindDeviceByDeviceGUID("g-1"), nullptr);
    ASSERT_NE(model.FindDeviceByDeviceGUID("g-3"), nullptr);
    EXPECT_EQ(m_manager.OutstandingDeviceHandles(), 1);
    // Takes the foreign row out again, which leaves g-3 alone. When g-1 returns it goes to the
    // end, hence the order g-3, g-1 below.
    model.removeRow(0);
    Add("g-1", "Front Gate");
    Pump();

    QList<CIDeviceModel *> models;
    model.FindDeviceModels(models);
    ASSERT_EQ(models.size(), 2);
    EXPECT_EQ(models[0]->GetDeviceGUID(), "g-3");
    EXPECT_EQ(models[0]->GetDevice(), model.FindDeviceByDeviceGUID("g-3"));
    EXPECT_EQ(model.FindDeviceModelByDeviceGUID("g-1"), models[1]);
}

TEST_F(DeviceManagerModelTest, ReleaseRemovesEveryRowAtOnceAndGivesTheHandlesBack)
{
    Add("g-1", "Front Gate");
    Add("g-2", "Lobby");
    Pump();
    // On the heap, so that the test can destroy the model while an event is still under way.
    auto model = std::make_unique<CIDeviceManagerModel>(&m_manager);
    QList<CIDeviceModel *> before;
    model->FindDeviceModels(before);
    QSignalSpy removing(model.get(), &QAbstractItemModel::rowsAboutToBeRemoved);
    int known = 0;
    QObject::connect(model.get(), &QAbstractItemModel::rowsAboutToBeRemoved, [&] {
        known = (model->FindDeviceByDeviceGUID("g-1") != nullptr) + (model->FindDeviceByDeviceGUID("g-2") != nullptr);
    });
    model->ReleaseDevices();
    ASSERT_EQ(removing.size(), 1);
    // The signal's arguments are parent, first and last: one removal from 0 to 1 covers both rows.
    EXPECT_EQ(removing[0][1].toInt(), 0);
    EXPECT_EQ(removing[0][2].toInt(), 1);
    // Both devices can still be looked up while the removal is being announced.
    EXPECT_EQ(known, 2);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(m_manager.OutstandingDeviceHandles(), 0);
    EXPECT_EQ(m_manager.Observers().Count(), 0u);
    // Device models handed out stay readable; their devices are gone.
    EXPECT_EQ(before[0]->GetDeviceGUID(), "g-1");
    EXPECT_EQ(before[0]->GetDevice(), nullptr);
    EXPECT_TRUE(model->GetDeviceList()->IsClosed());

    // Later events, and one queued before the model goes, reach nothing.
    Add("g-3", "Yard");
    Pump();
    EXPECT_EQ(model->rowCount(), 0);
    m_manager.RemoveDevice("g-1");
    // Flush without processEvents lets the fake's thread finish but leaves anything it sent to the
    // GUI thread queued. The model goes next, and only then is the queue run.
    m_manager.Flush();
    model.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_manager.OutstandingDeviceHandles(), 0);

    // Without a manager the model has no rows, and its list returns false without calling the
    // function.
    CIDeviceManagerModel none(nullptr);
    EXPECT_EQ(none.rowCount(), 0);
    EXPECT_FALSE(none.GetDeviceList()->UseDeviceManager([](talvix::IAbstractDeviceManager *) { FAIL(); }));
}

TEST_F(DeviceManagerModelTest, ReleaseWaitsForAUseOfTheManagerUnderWay)
{
    Add("g-1", "Front Gate");
    Pump();
    CIDeviceManagerModel model(&m_manager);
    // The list is shared, so the other thread can hold it independently of the model.
    const std::shared_ptr<CDeviceList> list = model.GetDeviceList();
    std::atomic<bool> inUse{false};
    std::atomic<bool> useEnded{false};
    // The thread takes a handle and keeps the manager in use until the list reports itself closed.
    // ReleaseDevices therefore has to close the list first and wait afterwards; in the other order
    // neither thread would get any further.
    std::thread user([&] {
        list->UseDeviceManager([&](talvix::IAbstractDeviceManager *manager) {
            talvix::IAbstractDevice *device = manager->FindDevice("g-1");
            inUse = true;
            while (!list->IsClosed()) // until the GUI thread is releasing
                std::this_thread::yield();
            manager->ReleaseDevice(device);
            useEnded = true;
        });
    });
    // Waits until the use has begun; otherwise the release could run first and have nothing to
    // wait for.
    while (!inUse)
        std::this_thread::yield();
    model.ReleaseDevices();
    // Read before the join, so it is true only because ReleaseDevices itself waited for the use to
    // end.
    EXPECT_TRUE(useEnded);
    user.join();
    EXPECT_EQ(m_manager.OutstandingDeviceHandles(), 0);
    EXPECT_FALSE(list->UseDeviceManager([](talvix::IAbstractDeviceManager *) {}));
}

TEST_F(DeviceManagerModelTest, OtherThreadsReadTheListWhileRowsComeAndGo)
{
    CIDeviceManagerModel model(&m_manager);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!stop) {
            QList<CIDeviceModel *> models;
            model.FindDeviceModels(models);
            // A row may go between the listing and this loop; the device model stays readable, and
            // the lookup then simply finds no match.
            for (CIDeviceModel *m : models)
                if (model.FindDeviceModelByDeviceGUID(m->GetDeviceGUID()) == m)
                    ++reads;
            model.GetDeviceList()->GetDeviceGUIDs();
        }
    });
    for (int i = 0; i < 40; ++i) {
        Add("g-" + std::to_string(i), "Device");
        // True for i = 2, 5, ... 38, which is 13 times. Each removes the device added one round
        // before (g-1, g-4, ... g-37), so 27 of the 40 remain.
        if (i % 3 == 2)
            m_manager.RemoveDevice("g-" + std::to_string(i - 1));
        Pump();
    }
    stop = true;
    reader.join();
    EXPECT_EQ(model.rowCount(), 40 - 13);
    EXPECT_EQ(m_manager.OutstandingDeviceHandles(), 40 - 13);
}

TEST_F(DeviceManagerModelTest, ToolFlagReadsOneForDevicesTheToolsOffer)
{
    struct Case
    {
        const char *guid;
        int value4, value5;
        const char *flag;
    };
    // value4 does not settle the flag alone: with 1 it reads "0" when value5 is 0 and "1" when
    // value5 is 2. The devices are added in this order, so row n belongs to case n.
    const Case cases[] = {
        {"by-address", 0, 0, "1"}, {"class-1", 1, 0, "0"}, {"class-1-kind-2", 1, 2, "1"}, {"cloud", 100, 7, "0"},
    };
    for (const Case &c : cases) {
        auto device = m_manager.MakeDevice(c.guid, c.guid, 0);
        talvix::fakes::FakeDevice::Identity identity;
        identity.value4 = c.value4;
        identity.value5 = c.value5;
        device->SetIdentity(identity);
        m_manager.AddDevice(device);
    }
    Pump();
    // A window's record changes nothing of the rows.
    ZoduDeviceNodeParam param;
    param.bFlag0 = true;
    param.listValues << 0;
    param.bFlag1 = true;
    CIDeviceManagerModel plain(&m_manager);
    CIDeviceManagerModel windows(param, &m_manager, nullptr, nullptr);
    // Both models are alive at once over the same manager, and each must show all four rows.
    for (CIDeviceManagerModel *model : {&plain, &windows}) {
        ASSERT_EQ(model->rowCount(), 4);
        for (int row = 0; row < 4; ++row) {
            SCOPED_TRACE(cases[row].guid);
            EXPECT_EQ(model->index(row, 0).data(ROLE_DEVICE_GUID).toString(), cases[row].guid);
            EXPECT_EQ(model->index(row, 0).data(ROLE_TOOL_DEVICE).toString(), cases[row].flag);
        }
    }
}
