// The online device table on the shipped simulated network: rows from the
// discovery reports, the client's device list, sorting, check boxes, the
// search life cycle and the refresh; the check-box model and short serials.
#include <chrono>
#include <cstring>
#include <thread>

#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QSignalSpy>
#include <QtTest/QTest>

#include "BrispEvent.h"
#include "CheckedModel.h"
#include "DiscoveryFixture.h"
#include "EventBound.h"
#include "ShortSerialNo.h"
#include "widgetry/TableView.h"

using namespace BrispCommDialog;
using namespace talvix::test;
using W = COnlineDeviceWidget;

namespace {

TEST(GetShortSerialNoTest, NineCharactersEndingWithTheLastDigit)
{
    const struct
    {
        const char *serial, *shortSerial;
    } cases[] = {
        {"RUDIC-000000011", "000000011"},
        {"TVX-CAM-L20200929AAWRE12345678ABC", "E12345678"}, // three letters after the last digit
        {"AB123456789XYZ", "123456789"},
        {"12345678X", "12345678X"},  // eight characters up to the last digit
        {"123456789", "123456789"},
        {"NODIGITSATALL", "NODIGITSATALL"},
        {"", ""},
        {"1", "1"},
        {"abcdefgh9", "abcdefgh9"},
        {"xabcdefgh9q", "abcdefgh9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetShortSerialNo(c.serial), c.shortSerial) << c.serial;
}

TEST(CheckedModelTest, KeepsCheckStatesInTheStoreAndListsCheckedRows)
{
    CCheckedModel model;
    model.setColumnCount(2);
    for (int r = 0; r < 4; ++r)
        model.appendRow({new QStandardItem(QString::number(r)), new QStandardItem});
    EXPECT_TRUE(model.GetCheckedIndexes().isEmpty());
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable);

    // An item's own state counts until the store has one.
    model.item(1, 0)->setCheckState(Qt::Checked);
    ASSERT_TRUE(model.setData(model.index(3, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.index(3, 0).data(360).toInt(), int(Qt::Checked));
    EXPECT_FALSE(model.item(3, 0)->data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(model.GetCheckedIndexes(), (QList<QModelIndex>{model.index(1, 0), model.index(3, 0)}));
    ASSERT_TRUE(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(model.index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(model.GetCheckedIndexes(), QList<QModelIndex>{model.index(3, 0)});
    // Only column 0 counts.
    model.setData(model.index(2, 1), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(model.GetCheckedIndexes(), QList<QModelIndex>{model.index(3, 0)});
}

// Another class's event of type 1000 with the members of a report's event.
struct ForeignEvent : QEvent
{
    ForeignEvent() : QEvent(CBrispEvent::kType) {}
    BRISP_DEVICE_INFO_V20 m_stDeviceInfo;
    int m_iKind = kBrispEventAdd;
};

class OnlineDeviceWidgetTest : public DiscoveryTest
{
protected:
    // The client lists Front Gate by address and port and the recorder by
    // its short serial.
    void AddClientDevices()
    {
        auto gate = m_devices.MakeDevice("guid-gate", "Front Gate", 0);
        gate->SetIdentity({0, kFrontGate, "192.0.2.11", 8000, "", 0, ""});
        auto recorder = m_devices.MakeDevice("guid-recorder", "Main Recorder", 0);
        recorder->SetIdentity({100, "", "", 0, "000000020", 0, ""});
        // The same serial and address with another port is another device.
        auto lobby = m_devices.MakeDevice("guid-lobby", "Lobby", 0);
        lobby->SetIdentity({0, kLobby, "192.0.2.12", 8001, "", 0, ""});
        m_devices.AddDevice(gate);
        m_devices.AddDevice(recorder);
        m_devices.AddDevice(lobby);
        m_devices.Flush();
        m_pController->InitManager(&m_devices, nullptr, nullptr);
        QCoreApplication::processEvents();
    }
};

TEST_F(OnlineDeviceWidgetTest, StartSearchListsTheShippedDevicesOfCategoryZero)
{
    AddClientDevices();
    EndpointGateTest::SetDeviceCategory(36, 2); // the encoder of the warehouse
    W widget(nullptr, 1);
    QSignalSpy counts(&widget, &W::SignalDeviceNumChanged);
    widget.StartSearch();
    EXPECT_TRUE(BrispTest::IsRunning());
    Deliver();

    EXPECT_EQ(Column(widget, W::COL_SERIAL), (QStringList{kFrontGate, kLobby, kMainRecorder, kNewCamera}));
    EXPECT_EQ(Column(widget, W::COL_IP), (QStringList{"192.0.2.11", "192.0.2.12", "192.0.2.20", "192.0.2.30"}));
    EXPECT_EQ(Column(widget, W::COL_IP, W::ROLE_SORT_KEY),
              (QStringList{"192.000.002.011", "192.000.002.012", "192.000.002.020", "192.000.002.030"}));
    EXPECT_EQ(Column(widget, W::COL_SAFE_STATUS), (QStringList{"Active", "Active", "Active", "Inactive"}));
    EXPECT_EQ(Column(widget, W::COL_CHECK, W::ROLE_ACTIVATED), (QStringList{"true", "true", "true", "false"}));
    EXPECT_EQ(Column(widget, W::COL_ADDED), (QStringList{"Yes", "No", "Yes", "No"}));
    EXPECT_EQ(Column(widget, W::COL_FIRMWARE, W::ROLE_ADDED), (QStringList{"true", "false", "true", "false"}));
    EXPECT_EQ(Column(widget, W::COL_CLOUD_SUPPORT), (QStringList{"Yes", "Yes", "Yes", "Yes"}));
    EXPECT_EQ(Column(widget, W::COL_CLOUD_STATUS), (QStringList{"ON", "OFF", "ON", "OFF"}));
    EXPECT_EQ(Column(widget, W::COL_CLOUD_SUPPORT, W::ROLE_CODE_MODIFIABLE), (QStringList{"1", "0", "0", "0"}));
    EXPECT_EQ(Column(widget, W::COL_DEVICE_TYPE),
              (QStringList{"TVX-IPC2041", "TVX-IPC2042", "TVX-NVR7608", "TVX-IPC2041"}));
    EXPECT_EQ(Column(widget, W::COL_LABEL)[0], QStringLiteral("TVX-IPC2041(000000011)"));
    EXPECT_EQ(Column(widget, W::COL_PORT), (QStringList{"8000", "8000", "8000", "8000"}));
    EXPECT_EQ(Column(widget, W::COL_START_TIME)[3], QStringLiteral("2024-05-02 09:30:45"));
    EXPECT_EQ(Column(widget, W::COL_CHECK, W::ROLE_IPV4)[1], QStringLiteral("192.0.2.12"));
    EXPECT_EQ(Column(widget, W::COL_IP, W::ROLE_MAC)[1], QStringLiteral("02:54:56:00:00:12"));
    EXPECT_EQ(Column(widget, W::COL_CHECK, Qt::CheckStateRole), (QStringList{"0", "0", "0", "0"}));
    EXPECT_FALSE(widget.GetModel()->item(0, W::COL_IP)->isEditable());
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_EQ(counts.last().at(0).toInt(), 4);

    // The records follow the rows.
    BRISP_DEVICE_INFO_V20 info;
    widget.GetDeviceInfo(info, 3);
    EXPECT_STREQ(info.szSerialNO, kNewCamera);
    EXPECT_EQ(info.byActivated, 1);
    EXPECT_EQ(info.dwHttpPort, 80u);
    widget.GetDeviceInfo(info, 4);
    EXPECT_STREQ(info.szSerialNO, "") << "a row outside the list gives a default record";
    EXPECT_EQ(info.byValid, 1);
    widget.GetDeviceInfo(info, -1);
    EXPECT_STREQ(info.szSerialNO, "");

    // A report of a device listed already adds no row, nor does a device
    // of another category.
    BrispDiscoveryRecord again;
    std::memset(&again, 0, sizeof again);
    std::strcpy(again.szSerialNO, kFrontGate);
    std::strcpy(again.szMAC, "02:54:56:00:00:11");
    std::strcpy(again.szIPv4Address, "192.0.2.99");
    again.dwDeviceType = 31;
    again.dwResult = 1;
    W::DeviceFindCallback(&again, static_cast<QObject *>(&widget));
    std::strcpy(again.szSerialNO, kWarehouse);
    std::strcpy(again.szMAC, "02:54:56:00:00:13");
    again.dwDeviceType = 36;
    W::DeviceFindCallback(&again, static_cast<QObject *>(&widget));
    again.dwResult = 2;
    W::DeviceFindCallback(&again, static_cast<QObject *>(&widget));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Column(widget, W::COL_IP), (QStringList{"192.0.2.11", "192.0.2.12", "192.0.2.20", "192.0.2.30"}));
    // An event of another type is no report, nor is another class's event
    // of the first user type, even one laid out like a report.
    QEvent other(static_cast<QEvent::Type>(1001));
    QCoreApplication::sendEvent(&widget, &other);
    ForeignEvent foreign;
    std::strcpy(foreign.m_stDeviceInfo.szSerialNO, "TVXFOREIGN000000099");
    std::strcpy(foreign.m_stDeviceInfo.szMAC, "02:00:00:00:00:99");
    std::strcpy(foreign.m_stDeviceInfo.szIPv4Address, "192.0.2.99");
    QCoreApplication::sendEvent(&widget, &foreign);
    EXPECT_EQ(widget.GetModel()->rowCount(), 4);

    // A device that leaves goes with its record; a change of address and
    // state updates its row in place.
    ASSERT_TRUE(Network().SetOnline(kLobby, false));
    ASSERT_TRUE(Network().Update(kNewCamera, [](DeviceSim::Device &d) { d.address = "192.0.2.31"; }));
    Deliver();
    EXPECT_EQ(Column(widget, W::COL_SERIAL), (QStringList{kFrontGate, kMainRecorder, kNewCamera}));
    widget.GetDeviceInfo(info, 2);
    EXPECT_STREQ(info.szSerialNO, kNewCamera);
    EXPECT_STREQ(info.szIPv4Address, "192.0.2.31");
    EXPECT_EQ(Column(widget, W::COL_IP)[2], QStringLiteral("192.0.2.31"));
}

// Two devices may answer with one serial: a device that goes takes its own
// row and record, known by serial and MAC.
TEST_F(OnlineDeviceWidgetTest, AGoneDeviceTakesItsOwnRowAndRecord)
{
    W widget(nullptr, 0);
    BrispDiscoveryRecord report;
    std::memset(&report, 0, sizeof report);
    std::strcpy(report.szSerialNO, "TVXSAMESERIAL000000001");
    std::strcpy(report.szIPv4Address, "192.0.2.50");
    report.dwResult = 1;
    for (const char *mac : {"02:00:00:00:00:01", "02:00:00:00:00:02", "02:00:00:00:00:03"}) {
        std::strcpy(report.szMAC, mac);
        W::DeviceFindCallback(&report, static_cast<QObject *>(&widget));
    }
    std::strcpy(report.szMAC, "02:00:00:00:00:02");
    report.dwResult = 3;
    W::DeviceFindCallback(&report, static_cast<QObject *>(&widget));
    std::strcpy(report.szMAC, "02:00:00:00:00:09"); // not listed
    W::DeviceFindCallback(&report, static_cast<QObject *>(&widget));
    QCoreApplication::sendPostedEvents();

    EXPECT_EQ(Column(widget, W::COL_IP, W::ROLE_MAC), (QStringList{"02:00:00:00:00:01", "02:00:00:00:00:03"}));
    BRISP_DEVICE_INFO_V20 info;
    widget.GetDeviceInfo(info, 1);
    EXPECT_STREQ(info.szMAC, "02:00:00:00:00:03");
}

TEST_F(OnlineDeviceWidgetTest, WithoutTheClientsDeviceListNothingIsAdded)
{
    W widget(nullptr, 0);
    widget.StartSearch();
    Deliver();
    EXPECT_EQ(Column(widget, W::COL_ADDED), (QStringList{"No", "No", "No", "No", "No"}));
    EXPECT_EQ(widget.GetActiveDeviceDialog(), nullptr);
}

TEST_F(OnlineDeviceWidgetTest, SearchLifeCycleAndRefresh)
{
    W widget(nullptr, 1);
    BrispTest::InjectError("BRISP_Start_V30", 2003);
    widget.StartSearch();
    EXPECT_FALSE(BrispTest::IsRunning());
    widget.StartSearch();
    EXPECT_TRUE(BrispTest::IsRunning()) << "a failed start is tried again";
    widget.StartSearch();
    EXPECT_EQ(Calls("Brisp", "BRISP_Start_V30").size(), 2u) << "no start while a search runs";
    Deliver();
    ASSERT_EQ(widget.GetModel()->rowCount(), 5);

    // A refresh empties the table, says 0 first, and asks once.
    CallRecorder::Clear();
    QSignalSpy counts(&widget, &W::SignalDeviceNumChanged);
    widget.OnManualRefresh();
    EXPECT_EQ(widget.GetModel()->rowCount(), 0);
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(counts[0].at(0).toInt(), 0);
    EXPECT_EQ(Calls("Brisp", "BRISP_"),
              (std::vector<std::string>{"Brisp BRISP_Clearup()", "Brisp BRISP_SendInquiry()"}));
    Deliver();
    EXPECT_EQ(widget.GetModel()->rowCount(), 5) << "the devices come back as new";
    EXPECT_EQ(counts.last().at(0).toInt(), 5);

    // Reports posted before the stop do not come back after it.
    AddDevices({InactiveCamera("RUDIC-000000040", 40, true)});
    ASSERT_TRUE(BrispTest::Scan());
    widget.StopSearch();
    EXPECT_FALSE(BrispTest::IsRunning());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(widget.GetModel()->rowCount(), 0);
    BRISP_DEVICE_INFO_V20 info;
    widget.GetDeviceInfo(info, 0);
    EXPECT_STREQ(info.szSerialNO, "") << "the records went with the rows";
    widget.StopSearch();
    EXPECT_EQ(Calls("Brisp", "BRISP_Stop").size(), 1u);

    widget.StartSearch();
    Deliver();
    EXPECT_EQ(widget.GetModel()->rowCount(), 6);

    // Mode 0 refreshes without the count.
    W selector(nullptr, 0);
    QSignalSpy selectorCounts(&selector, &W::SignalDeviceNumChanged);
    selector.OnManualRefresh();
    EXPECT_TRUE(selectorCounts.isEmpty());
}

// The reports of the scan that the discovery thread runs on its own at the
// start reach the table with no hand-over of the test's in between: the GUI
// thread takes the posted events as soon as they are queued, as a busy GUI
// thread does, without a wait in its event loop. A race checker sees nothing
// order the report's making and its reading but the event itself.
TEST_F(OnlineDeviceWidgetTest, ReportsTakenAsSoonAsTheyAreQueuedArriveWhole)
{
    W widget(nullptr, 1);
    widget.StartSearch();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(talvix::test::kEventBoundMs);
    while (widget.GetModel()->rowCount() < 5 && std::chrono::steady_clock::now() < end) {
        QCoreApplication::sendPostedEvents(&widget, CBrispEvent::kType);
        std::this_thread::yield();
    }
    EXPECT_EQ(Column(widget, W::COL_IP, W::ROLE_SORT_KEY),
              (QStringList{"192.000.002.011", "192.000.002.012", "192.000.002.013", "192.000.002.020",
                           "192.000.002.030"}));
}

TEST_F(OnlineDeviceWidgetTest, SortingUsesFullFormAddressesAndNumericPorts)
{
    ASSERT_TRUE(Network().Update(kNewCamera, [](DeviceSim::Device &d) { d.address = "192.0.2.9"; }));
    ASSERT_TRUE(Network().Update(kLobby, [](DeviceSim::Device &d) { d.port = 10000; }));
    ASSERT_TRUE(Network().SetOnline(kWarehouse, false));
    W widget(nullptr, 1);
    widget.resize(1000, 400);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, talvix::test::kEventBoundMs));
    widget.StartSearch();
    Deliver();
    Widgetry::CTableView *table = widget.GetTableView();
    QHeaderView *header = table->horizontalHeader();
    auto shown = [table](int column) {
        QStringList texts;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            texts << table->model()->index(row, column).data().toString();
        return texts;
    };
    // The rows are numbered as they show, however they are sorted.
    auto numbered = [table] {
        for (int row = 0; row < table->model()->rowCount(); ++row)
            if (table->model()->headerData(row, Qt::Vertical).toString() != QString::number(row + 1))
                return false;
        return true;
    };
    auto clickHeader = [header](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                                 header->height() / 2));
    };

    // Each serial number whole in its column.
    for (const QString &serial : shown(W::COL_SERIAL))
        EXPECT_GE(table->columnWidth(W::COL_SERIAL), table->fontMetrics().horizontalAdvance(serial) + 6)
            << serial.toStdString();

    clickHeader(W::COL_PORT);
    EXPECT_EQ(shown(W::COL_PORT).last(), QStringLiteral("10000"));
    EXPECT_TRUE(header->isSortIndicatorShown());
    clickHeader(W::COL_IP);
    EXPECT_EQ(shown(W::COL_IP), (QStringList{"192.0.2.9", "192.0.2.11", "192.0.2.12", "192.0.2.20"}));
    EXPECT_TRUE(numbered());
    clickHeader(W::COL_IP);
    EXPECT_EQ(shown(W::COL_IP), (QStringList{"192.0.2.20", "192.0.2.12", "192.0.2.11", "192.0.2.9"}));
    EXPECT_TRUE(numbered());
    clickHeader(W::COL_SERIAL);
    EXPECT_EQ(shown(W::COL_SERIAL).first(), QString(kFrontGate)) << "other columns sort by their text";
    EXPECT_EQ(shown(W::COL_SERIAL).last(), QString(kMainRecorder));
    clickHeader(W::COL_IP);
    const QStringList before = shown(W::COL_IP);
    clickHeader(W::COL_CHECK);
    EXPECT_FALSE(header->isSortIndicatorShown());
    EXPECT_EQ(shown(W::COL_IP), before) << "the check column leaves the order";
    // New rows keep it too.
    ASSERT_TRUE(Network().SetOnline(kWarehouse, true));
    Deliver();
    EXPECT_EQ(shown(W::COL_IP).mid(0, 4), before);
}

TEST_F(OnlineDeviceWidgetTest, ClicksToggleTheCheckBoxesAndCountsFollow)
{
    W widget(nullptr, 1);
    widget.resize(1000, 400);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, talvix::test::kEventBoundMs));
    QSignalSpy checked(&widget, &W::SignalCheckStateChanged);
    widget.StartSearch();
    Deliver();
    Widgetry::CTableView *table = widget.GetTableView();
    auto clickCell = [table](int row, int column) {
        const QRect cell = table->visualRect(table->model()->index(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    };
    auto states = [&widget] { return Column(widget, W::COL_CHECK, Qt::CheckStateRole).join(""); };

    clickCell(1, W::COL_IP);
    EXPECT_EQ(states(), "02000");
    {
        // Where the box of the cell lies.
        QStyleOptionViewItem option;
        option.initFrom(table);
        option.rect = table->visualRect(table->model()->index(4, W::COL_CHECK));
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = table->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, table);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    }
    EXPECT_EQ(states(), "02002") << "the box toggles once";
    clickCell(1, W::COL_SERIAL);
    EXPECT_EQ(states(), "00002");
    ASSERT_EQ(checked.size(), 3);
    EXPECT_EQ(checked[1].at(0).toInt(), 2);
    EXPECT_EQ(checked[2].at(0).toInt(), 1);

    // The header's box checks every row.
    QHeaderView *header = table->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2));
    EXPECT_EQ(states(), "22222");
    EXPECT_EQ(checked.last().at(0).toInt(), 5);

    // Nothing checked: 0 and 0, the map as it was.
    int count = -1, inactive = -1;
    widget.CountCheckedDevices(count, inactive);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(inactive, 1);
    EXPECT_EQ(widget.FindActivatedRow("192.0.2.11"), 0);
    EXPECT_EQ(widget.FindActivatedRow("192.0.2.30"), -1) << "not activated";
    EXPECT_EQ(widget.FindActivatedRow("1.2.3.4"), -1);
    EXPECT_EQ(widget.GetActivatedRowMap().size(), 4);
    EXPECT_EQ(widget.GetCheckedActiveDevices().size(), 4);
    for (int row = 0; row < 5; ++row)
        SetChecked(widget, row, false);
    widget.CountCheckedDevices(count, inactive);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(inactive, 0);
    EXPECT_EQ(widget.GetActivatedRowMap().size(), 4);

    SetChecked(widget, 2, true);
    SetChecked(widget, 4, true);
    widget.CountCheckedDevices(count, inactive);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(inactive, 1);
    EXPECT_EQ(widget.GetActivatedRowMap(), (QMap<QString, int>{{"192.0.2.13", 2}}));
    EXPECT_EQ(widget.GetCheckedActiveDevices(), (QList<QPair<QString, int>>{{"192.0.2.13", 8000}}));
}

} // namespace
