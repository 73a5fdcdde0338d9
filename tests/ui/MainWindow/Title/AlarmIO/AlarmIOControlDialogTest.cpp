// The I/O control dialog offscreen over the device plug-in the program
// loads, with the shipped network's devices added through it.
#include <gtest/gtest.h>

#include <QBrush>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QTest>

#include "AlarmControlModel.h"
#include "AlarmIOControlDialog.h"
#include "Common/DeviceManager.h" // the UI-side list, not the plug-in's
#include "DeviceLogin.h"
#include "EventBound.h"
#include "DevicePluginHostFixture.h"
#include "FakeDeviceManager.h"
#include "TabRound.h"
#include "devlink/DevlinkSDK.h"
#include "viewbroker/DeviceManagerModel.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/KeyRules.h"
#include "widgetry/PushButton.h"
#include "widgetry/ScrolledText.h"
#include "widgetry/TableView.h"
#include "zezoz/LogCapture.h"

using ViewBroker::CPublicClientController;

namespace {

const char kRecorderSerial[] = "RUDNV-000000020";

class AlarmIOControlDialogTest : public talvix::test::DevicePluginHostTest
{
protected:
    void SetUp() override
    {
        DevicePluginHostTest::SetUp();
        Widgetry::CUiSingleton<CDeviceManager>::DestroyInstanceForTest();
        m_controller = CPublicClientController::CreateInstance();
        ViewBroker::CInformationMgr::ClearShownNotices();
    }
    void TearDown() override
    {
        m_dialog.reset();
        Widgetry::CUiSingleton<CDeviceManager>::DestroyInstanceForTest();
        m_controller->UnitManager();
        CPublicClientController::DeleteInstance();
        DevicePluginHostTest::TearDown();
    }

    // Adds the shipped devices in this order and opens the dialog.
    void Open(const std::vector<std::pair<std::string, std::string>> &devices)
    {
        ASSERT_NO_FATAL_FAILURE(Load());
        for (const auto &d : devices)
            m_guids[d.second] = Add(d.first, d.second);
        Pump();
        m_controller->InitManager(m_plugin, nullptr, nullptr);
        Pump();
        m_dialog = std::make_unique<CAlarmIOControlDialog>();
        m_dialog->ShowDialog();
    }

    // What the table shows: "number name address" per visible row; each
    // row's header must number it as it shows, from 1.
    QStringList Rows() const
    {
        QSortFilterProxyModel *proxy = m_dialog->GetProxyModelForTest();
        QStringList rows;
        for (int r = 0; r < proxy->rowCount(); ++r) {
            EXPECT_EQ(proxy->headerData(r, Qt::Vertical).toString(), QString::number(r + 1)) << "row " << r;
            rows << proxy->index(r, 0).data().toString() + " " + proxy->index(r, 1).data().toString() + " " +
                        proxy->index(r, 2).data().toString();
        }
        return rows;
    }
    QModelIndex Operation(int row) const { return m_dialog->GetProxyModelForTest()->index(row, 3); }
    QComboBox *Combo() const { return m_dialog->findChild<QComboBox *>("pComboDevice"); }
    // The drop-down's entries.
    QStringList Offered() const
    {
        QStringList offered;
        for (int i = 0; i < Combo()->count(); ++i)
            offered << Combo()->itemText(i);
        return offered;
    }
    static QImage Picture(const QModelIndex &index)
    {
        return index.data(ROLE_ALARM_STATE_PIXMAP).value<QPixmap>().toImage();
    }

    Widgetry::CTableView *View() const { return m_dialog->findChild<Widgetry::CTableView *>("m_pTreeView"); }
    // What the operator sees of the Operation cell of a row (scrolled into
    // view).
    QImage CellPicture(int row) const
    {
        Widgetry::CTableView *view = View();
        view->scrollTo(Operation(row));
        // Without the focus frame the style draws over the current cell.
        view->clearFocus();
        return view->viewport()->grab(view->visualRect(Operation(row))).toImage().convertToFormat(
            QImage::Format_RGB32);
    }
    // A mouse click on the Operation cell of a row.
    void Click(int row) const
    {
        Widgetry::CTableView *view = View();
        view->scrollTo(Operation(row));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(Operation(row)).center());
    }
    // The cell is filled with the state's colour and shows the state's
    // picture over it.
    ::testing::AssertionResult ShowsState(int row, bool off) const
    {
        const QImage cell = CellPicture(row);
        const QColor colour = off ? QColor(255, 0, 0) : QColor(0, 255, 0);
        const QPixmap picture(off ? CAlarmControlModel::kOffPicture : CAlarmControlModel::kOnPicture);
        QImage expected(picture.size(), QImage::Format_RGB32);
        expected.fill(colour);
        {
            QPainter painter(&expected);
            painter.drawPixmap(0, 0, picture);
        }
        if (cell.isNull() || cell.width() < expected.width() + 4 || cell.height() < expected.height() + 4)
            return ::testing::AssertionFailure() << "cell of row " << row << " too small";
        if (QColor(cell.pixel(2, 2)) != colour)
            return ::testing::AssertionFailure() << "row " << row << " has the background "
                                                 << QColor(cell.pixel(2, 2)).name().toStdString();
        for (int y = 0; y + expected.height() <= cell.height(); ++y)
            for (int x = 0; x + expected.width() <= cell.width(); ++x)
                if (cell.copy(x, y, expected.width(), expected.height()) == expected)
                    return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "row " << row << " does not show its state picture";
    }

    CPublicClientController *m_controller = nullptr;
    std::unique_ptr<CAlarmIOControlDialog> m_dialog;
    std::map<std::string, talvix::StrGUID> m_guids;
};

const std::vector<std::pair<std::string, std::string>> kShipped = {
    {"192.0.2.12", "Lobby"}, {"192.0.2.20", "Recorder"}, {"192.0.2.11", "Gate"}};

TEST_F(AlarmIOControlDialogTest, RowsInDeviceOrderFilteredByTheDeviceList)
{
    ASSERT_NO_FATAL_FAILURE(Open(kShipped));
    const QStringList all = {"1 A->1 192.0.2.12",  "2 A->2 192.0.2.12",  "3 A->1 192.0.2.20",
                             "4 A->2 192.0.2.20",  "5 D1->1 192.0.2.20", "6 D2->1 192.0.2.20",
                             "7 D3->1 192.0.2.20", "8 D5->1 192.0.2.20", "9 A->1 192.0.2.11"};
    EXPECT_EQ(Rows(), all);
    EXPECT_TRUE(m_dialog->findChild<Widgetry::CScrolledText *>("DevicesLeftOut")->isHidden()) << "none is left out";
    // On outputs: the Lobby's second and the recorder's third IP output.
    for (int row = 0; row < 9; ++row) {
        const bool on = row == 1 || row == 6;
        SCOPED_TRACE(row);
        EXPECT_EQ(Operation(row).data(ROLE_ALARM_IS_OFF).toInt(), on ? 0 : 1);
        EXPECT_EQ(Operation(row).data(Qt::ToolTipRole).toString(), on ? "On" : "Off");
        EXPECT_EQ(Operation(row).data(Qt::BackgroundRole).value<QBrush>().color(),
                  on ? QColor(0, 255, 0) : QColor(255, 0, 0));
        EXPECT_EQ(Picture(Operation(row)),
                  QPixmap(on ? CAlarmControlModel::kOnPicture : CAlarmControlModel::kOffPicture).toImage());
    }
    EXPECT_EQ(Operation(4).data(ROLE_ALARM_OUT_NO).toInt(), 32);
    EXPECT_EQ(Operation(7).data(ROLE_ALARM_OUT_NO).toInt(), 35);
    EXPECT_FALSE(Picture(Operation(0)) == Picture(Operation(1)));

    ASSERT_EQ(Combo()->count(), 4);
    EXPECT_EQ(Combo()->itemText(0), "All");
    Combo()->setCurrentIndex(2);
    EXPECT_EQ(Rows(), (QStringList{"1 A->1 192.0.2.20", "2 A->2 192.0.2.20", "3 D1->1 192.0.2.20",
                                   "4 D2->1 192.0.2.20", "5 D3->1 192.0.2.20", "6 D5->1 192.0.2.20"}));
    Combo()->setCurrentIndex(3);
    EXPECT_EQ(Rows(), QStringList{"1 A->1 192.0.2.11"});
    Combo()->setCurrentIndex(0);
    EXPECT_EQ(Rows(), all);

    // Closed and shown again: one change refreshes once.
    m_dialog->OnCloseBtnClicked();
    m_dialog->ShowDialog();
    m_dialog->ShowDialog();
    CallRecorder::Clear();
    Combo()->setCurrentIndex(3);
    size_t reads = 0;
    for (const auto &call : CallRecorder::Calls("DevlinkSDK"))
        reads += call.operation == "DLK_GetAlarmOut_V30";
    EXPECT_EQ(reads, 3u);
}

// By keys alone: Tab leaves the outputs' table, whose cells it does not go
// through, for Close and the close cross, and comes back round.
TEST_F(AlarmIOControlDialogTest, TabLeavesTheOutputsForCloseAndTheCloseCross)
{
    const std::unique_ptr<QObject> rules = Widgetry::KeepTheKeyRules();
    ASSERT_NO_FATAL_FAILURE(Open(kShipped));
    m_dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_dialog.get(), talvix::test::kEventBoundMs));
    Widgetry::CTableView *table = View();
    ASSERT_GT(table->model()->rowCount(), 1);
    table->setCurrentIndex(table->model()->index(0, 0));
    EXPECT_TRUE(talvix::test::TabGoesRoundThrough(
        table, {{m_dialog->GetConfirmBtn(), "Close"}, {m_dialog->GetCloseBtn(), "the close cross"}}));
}

TEST_F(AlarmIOControlDialogTest, AClickSwitchesTheOutputAndRepaintsItsCellAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(Open(kShipped));
    // The recorder's D3->1 is on, green with the on picture.
    ASSERT_TRUE(ShowsState(6, false));
    Click(6);
    DeviceSim::Device recorder;
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().FindBySerial(kRecorderSerial, &recorder));
    EXPECT_FALSE(recorder.ipAlarmOutputs[2].on);
    const QModelIndex cell = Operation(6);
    EXPECT_EQ(cell.data(ROLE_ALARM_IS_OFF).toInt(), 1);
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), "Off");
    EXPECT_TRUE(ShowsState(6, true)) << "red with the off picture after the click";
    // And on again.
    Click(6);
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().FindBySerial(kRecorderSerial, &recorder));
    EXPECT_TRUE(recorder.ipAlarmOutputs[2].on);
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), "On");
    EXPECT_TRUE(ShowsState(6, false));
    // The Lobby's A->1 switched on; the next opening reads the same.
    Click(0);
    EXPECT_TRUE(ShowsState(0, false));
    m_dialog->OnCloseBtnClicked();
    m_dialog->ShowDialog();
    EXPECT_TRUE(ShowsState(0, false));
    EXPECT_TRUE(ShowsState(6, false));
    EXPECT_TRUE(ShowsState(2, true));

    // The mouse shows which cells switch.
    Widgetry::CTableView *view = View();
    view->scrollTo(Operation(7));
    for (int row : {6, 7}) { // switched, and as built
        for (int column : {3, 1, 3}) {
            QTest::mouseMove(view->viewport(), view->visualRect(Operation(row).siblingAtColumn(column)).center());
            EXPECT_EQ(view->viewport()->cursor().shape(), column == 3 ? Qt::PointingHandCursor : Qt::ArrowCursor)
                << row << ", " << column;
        }
    }

    // Other cells do nothing.
    CallRecorder::Clear();
    for (int column = 0; column < 3; ++column)
        m_dialog->OnClickAction(m_dialog->GetProxyModelForTest()->index(6, column));
    EXPECT_TRUE(CallRecorder::Calls("DevlinkSDK").empty());
}

TEST_F(AlarmIOControlDialogTest, ARefusedSwitchLeavesTheCellAndTellsWhy)
{
    ASSERT_NO_FATAL_FAILURE(Open(kShipped));
    // The recorder's A->1 is off (a refused switch on), its D3->1 on (a
    // refused switch off).
    const struct
    {
        int row;
        bool off;
    } cases[] = {{2, true}, {6, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        const QImage before = CellPicture(c.row);
        ASSERT_TRUE(ShowsState(c.row, c.off));
        const size_t events = ViewBroker::CInformationMgr::GetEvents().size();
        DevlinkTest::InjectError("DLK_SetAlarmOut", DLK_ERR_CONNECT);
        Click(c.row);
        EXPECT_EQ(Operation(c.row).data(Qt::ToolTipRole).toString(), c.off ? "Off" : "On");
        EXPECT_EQ(Operation(c.row).data(ROLE_ALARM_IS_OFF).toInt(), c.off ? 1 : 0);
        EXPECT_EQ(CellPicture(c.row), before);
        EXPECT_TRUE(ShowsState(c.row, c.off));
        ASSERT_EQ(ViewBroker::CInformationMgr::GetEvents().size(), events + 1);
        EXPECT_EQ(ViewBroker::CInformationMgr::GetEvents().back(),
                  m_controller->GetErrorInfoByCode(1, DLK_ERR_CONNECT));
    }
    DeviceSim::Device recorder;
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().FindBySerial(kRecorderSerial, &recorder));
    EXPECT_FALSE(recorder.alarmOutputs[0].on);
    EXPECT_TRUE(recorder.ipAlarmOutputs[2].on);
}

// A device that is not logged in has no outputs to read: its row says it is
// offline, under "All" and when the device is chosen, and switches nothing.
TEST_F(AlarmIOControlDialogTest, AnOfflineDeviceIsNamedAsOffline)
{
    ASSERT_NO_FATAL_FAILURE(Open(kShipped));
    // The Gate goes offline and the plug-in logs it out.
    ASSERT_TRUE(DevlinkTest::LoseDevice("RUDIC-000000011"));
    talvix::IAbstractDevice *gate = m_plugin->FindDevice(m_guids["Gate"]);
    ASSERT_NE(gate, nullptr);
    gate->PrepareLogout();
    m_plugin->ReleaseDevice(gate);
    Pump();
    ASSERT_LT(m_controller->GetIDeviceByGUID(m_guids["Gate"])->GetLoginID(), 0);

    m_dialog->OnCloseBtnClicked();
    m_dialog->ShowDialog();
    EXPECT_EQ(Rows(), (QStringList{"1 A->1 192.0.2.12", "2 A->2 192.0.2.12", "3 A->1 192.0.2.20",
                                   "4 A->2 192.0.2.20", "5 D1->1 192.0.2.20", "6 D2->1 192.0.2.20",
                                   "7 D3->1 192.0.2.20", "8 D5->1 192.0.2.20", "9 Gate 192.0.2.11"}));
    EXPECT_EQ(Operation(8).data().toString(), "Offline");
    EXPECT_EQ(Operation(8).data(Qt::ToolTipRole).toString(), "The device is offline.");

    Combo()->setCurrentIndex(3);
    ASSERT_EQ(Rows(), QStringList{"1 Gate 192.0.2.11"});
    EXPECT_EQ(Operation(0).data().toString(), "Offline");
    EXPECT_TRUE(View()->visualRect(Operation(0)).intersects(View()->viewport()->rect()));
    CallRecorder::Clear();
    Click(0);
    EXPECT_TRUE(CallRecorder::Calls("DevlinkSDK").empty());
    EXPECT_EQ(Operation(0).data().toString(), "Offline");
}

TEST_F(AlarmIOControlDialogTest, DeviceWhoseIpTableFailsHasNoRows)
{
    DevlinkTest::InjectError("DLK_GetDVRConfig 1052 0", DLK_ERR_CONNECT, -1);
    ASSERT_NO_FATAL_FAILURE(Open(kShipped));
    EXPECT_EQ(Rows(), (QStringList{"1 A->1 192.0.2.12", "2 A->2 192.0.2.12", "3 A->1 192.0.2.11"}));
}

// One rule for the drop-down and "All": a device without alarm outputs, and
// one whose outputs cannot be read, is offered by neither, and the log says
// why for the one that could not be read. A device chosen that can no
// longer be read leaves the choice to all devices, not to an empty table.
TEST_F(AlarmIOControlDialogTest, TheDropDownOffersTheDevicesTheTableLists)
{
    auto capture = Zezoz::CCaptureAppender::Attach();
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().Update(
        "RUDIC-000000011", [](DeviceSim::Device &gate) { gate.alarmOutputs.clear(); }));
    ASSERT_NO_FATAL_FAILURE(Open(kShipped));
    EXPECT_EQ(Rows(), (QStringList{"1 A->1 192.0.2.12", "2 A->2 192.0.2.12", "3 A->1 192.0.2.20",
                                   "4 A->2 192.0.2.20", "5 D1->1 192.0.2.20", "6 D2->1 192.0.2.20",
                                   "7 D3->1 192.0.2.20", "8 D5->1 192.0.2.20"}));
    EXPECT_EQ(Offered(), (QStringList{"All", "Lobby", "Recorder"}));
    Combo()->setCurrentIndex(2);
    ASSERT_EQ(Rows().size(), 6);

    // The recorder's IP alarm-output table can no longer be read.
    DevlinkTest::InjectError("DLK_GetDVRConfig 1052 0", DLK_ERR_CONNECT, -1);
    capture->Clear();
    m_dialog->OnCloseBtnClicked();
    m_dialog->ShowDialog();
    EXPECT_EQ(Offered(), (QStringList{"All", "Lobby"}));
    EXPECT_EQ(Combo()->currentIndex(), 0);
    EXPECT_EQ(Rows(), (QStringList{"1 A->1 192.0.2.12", "2 A->2 192.0.2.12"}));
    std::vector<std::string> warned;
    for (const Zezoz::CCapturedLogEvent &event : capture->Events())
        if (event.level == "WARN")
            warned.push_back(event.message);
    EXPECT_EQ(warned, std::vector<std::string>{
                          "I/O Control leaves out device [Recorder] (192.0.2.20): its alarm outputs could not be read: " +
                          m_controller->GetErrorInfoByCode(1, DLK_ERR_CONNECT).toStdString() + " (error 1/" +
                          std::to_string(DLK_ERR_CONNECT) + ")."});
    capture->Detach();
}

TEST_F(AlarmIOControlDialogTest, ReleasedDeviceModelLeavesFilterAndNumbers)
{
    ASSERT_NO_FATAL_FAILURE(Open(kShipped));
    Combo()->setCurrentIndex(3);
    ASSERT_EQ(Rows(), QStringList{"1 A->1 192.0.2.11"});
    QPointer<ViewBroker::CIDeviceManagerModel> model = m_dialog->GetDeviceModelForTest();
    emit m_controller->SignalAboutToUnintPlugin();
    EXPECT_TRUE(model.isNull());
    EXPECT_EQ(Combo()->count(), 1); // the list box dropped it
    // Whatever the list box made of that, an entry past "All" changes
    // neither the filter nor the numbers.
    const QString filter = m_dialog->GetProxyModelForTest()->filterRegExp().pattern();
    const QStringList rows = Rows();
    m_dialog->OnFilterChanged(2);
    EXPECT_EQ(m_dialog->GetProxyModelForTest()->filterRegExp().pattern(), filter);
    EXPECT_EQ(Rows().size(), rows.size());
}

TEST_F(AlarmIOControlDialogTest, OperationsFourAndFiveSelectTheDevices)
{
    ASSERT_TRUE(DLK_Init());
    DeviceSim::Device lobby;
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().FindBySerial("RUDIC-000000012", &lobby));
    DLK_DEVICEINFO_V40 info;
    talvix::fakes::FakeDeviceManager fakes;
    const int values[][2] = {{1, 0}, {1, 2}, {0, 5}};
    for (int i = 0; i < 3; ++i) {
        auto device = fakes.MakeDevice("g-" + std::to_string(i), "D" + std::to_string(i), 0,
                                       talvix::test::LoginDevice(lobby, &info));
        talvix::fakes::FakeDevice::Identity identity;
        identity.value4 = values[i][0];
        identity.value5 = values[i][1];
        identity.ip = "192.0.2." + std::to_string(40 + i);
        device->SetIdentity(identity);
        fakes.AddDevice(device);
    }
    fakes.Flush();
    m_controller->InitManager(&fakes, nullptr, nullptr);
    m_dialog = std::make_unique<CAlarmIOControlDialog>();
    m_dialog->ShowDialog();
    EXPECT_EQ(Rows(), (QStringList{"1 A->1 192.0.2.41", "2 A->2 192.0.2.41", "3 A->1 192.0.2.42",
                                   "4 A->2 192.0.2.42"}));
    // The device left out is named under the table, with why.
    auto *note = m_dialog->findChild<Widgetry::CScrolledText *>("DevicesLeftOut");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->GetText().toStdString(), "Not listed: D0. This tool reaches a device through its device login, "
                                          "which a device added through the cloud account does not have.");
    // The drop-down offers the devices the table lists, each with its rows.
    QStringList offered;
    for (int i = 0; i < Combo()->count(); ++i)
        offered << Combo()->itemText(i);
    EXPECT_EQ(offered, (QStringList{"All", "D1", "D2"}));
    Combo()->setCurrentIndex(2);
    EXPECT_EQ(Rows(), (QStringList{"1 A->1 192.0.2.42", "2 A->2 192.0.2.42"}));
    m_dialog.reset();
    m_controller->UnitManager();
}

} // namespace
