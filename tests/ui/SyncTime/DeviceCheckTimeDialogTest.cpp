// The batch synchronisation dialog over the device plug-in the program
// loads, with shipped devices added through it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItem>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>

#include "EventBound.h"
#include "TabRound.h"
#include "AppStyle.h"
#include "Common/DeviceManager.h" // the UI-side list, not the plug-in's
#include "DeviceCheckTimeDialog.h"
#include "DeviceListComboModel.h"
#include "DevicePluginHostFixture.h"
#include "WindowsLeft.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkSDK.h"
#include "viewbroker/DeviceManagerModel.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/ModelRoles.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/KeyRules.h"
#include "widgetry/PushButton.h"
#include "widgetry/ScrolledText.h"
#include "widgetry/WarningDlg.h"
#include "zezoz/LogCapture.h"

namespace {

const char kLobbySerial[] = "RUDIC-000000012";
const char kGateSerial[] = "RUDIC-000000011";
const char kWarehouseSerial[] = "RUDEN-000000013";

// Where a view's delegate puts an item's check box.
QRect CheckBoxRect(QAbstractItemView *view, const QModelIndex &index)
{
    struct Delegate : QStyledItemDelegate
    {
        using QStyledItemDelegate::initStyleOption;
    } delegate;
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.widget = view;
    delegate.initStyleOption(&option, index);
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
}

class DeviceCheckTimeDialogTest : public talvix::test::DevicePluginHostTest
{
protected:
    void SetUp() override
    {
        DevicePluginHostTest::SetUp();
        // The UI-side device list of this test's controller, not an earlier one's.
        Widgetry::CUiSingleton<CDeviceManager>::DestroyInstanceForTest();
        m_controller = ViewBroker::CPublicClientController::CreateInstance();
        ViewBroker::CInformationMgr::ClearShownNotices();
    }
    void TearDown() override
    {
        Widgetry::CWarningDlg::SetAnswerHookForTest(nullptr);
        ViewBroker::CIDeviceManagerModel::SetRowHookForTest({});
        Widgetry::CUiSingleton<CDeviceManager>::DestroyInstanceForTest();
        m_controller->UnitManager();
        ViewBroker::CPublicClientController::DeleteInstance();
        DevicePluginHostTest::TearDown();
        // The notices go as their timers would take them; nothing else
        // stays on the screen.
        talvix::test::CloseNotices();
        EXPECT_EQ(talvix::test::WindowsLeft(), QStringList());
    }
    // The shipped devices at .11, .12 and .13 under these names.
    void Open(const std::vector<std::string> &names = {"Gate", "Lobby", "Warehouse"})
    {
        ASSERT_NO_FATAL_FAILURE(Load());
        m_gate = Add("192.0.2.11", names[0]);
        Add("192.0.2.12", names[1]);
        Add("192.0.2.13", names[2]);
        Pump();
        m_controller->InitManager(m_plugin, nullptr, nullptr);
        Pump();
    }
    static QStringList Offered(const QAbstractItemModel *view)
    {
        QStringList rows;
        for (int r = 0; r < view->rowCount(); ++r)
            rows << view->index(r, 0).data().toString() + " " + view->index(r, 1).data().toString();
        return rows;
    }
    static void Check(QAbstractItemModel *view, const QString &name)
    {
        for (int r = 0; r < view->rowCount(); ++r)
            if (view->index(r, 0).data().toString() == name) {
                ASSERT_TRUE(view->setData(view->index(r, 0), Qt::Checked, Qt::CheckStateRole));
            }
    }
    static std::vector<QString> Shown()
    {
        std::vector<QString> texts;
        for (const auto &r : ViewBroker::CInformationMgr::GetRecords())
            if (r.strKind == "ShowInfoAtRightBottomANDAddEvent")
                texts.push_back(r.strText);
        return texts;
    }

    ViewBroker::CPublicClientController *m_controller = nullptr;
    talvix::StrGUID m_gate;
};

TEST_F(DeviceCheckTimeDialogTest, OffersOnlyRowsWhoseToolFlagReadsOne)
{
    ViewBroker::CIDeviceManagerModel::SetRowHookForTest([](QStandardItem &row) {
        if (row.text() == "Gate")
            row.setData(QStringLiteral("0"), ViewBroker::ROLE_TOOL_DEVICE);
        if (row.text() == "Lobby")
            row.setData(QStringLiteral("10"), ViewBroker::ROLE_TOOL_DEVICE);
    });
    ASSERT_NO_FATAL_FAILURE(Open());
    CDeviceCheckTimeDialog dialog;
    EXPECT_EQ(dialog.GetModelForTest()->rowCount(), 3);
    EXPECT_EQ(Offered(dialog.GetViewModelForTest()), QStringList{"Warehouse 192.0.2.13"});
    // Numbered as it shows: the first row, whatever was left out before it.
    EXPECT_EQ(dialog.GetViewModelForTest()->headerData(0, Qt::Vertical).toString(), "1");
    EXPECT_EQ(dialog.GetModelForTest()->index(0, 2).data().toString(), kGateSerial);
    EXPECT_EQ(dialog.GetModelForTest()->headerData(2, Qt::Horizontal).toString(), "Device Serial No.");
}

// By keys alone: Tab leaves the device list, whose rows it does not go
// through, for Ok, Cancel and the close cross, and comes back round.
TEST_F(DeviceCheckTimeDialogTest, TabLeavesTheDeviceListForTheDialogsButtons)
{
    const std::unique_ptr<QObject> rules = Widgetry::KeepTheKeyRules();
    ASSERT_NO_FATAL_FAILURE(Open());
    CDeviceCheckTimeDialog dialog;
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, talvix::test::kEventBoundMs));
    auto *list = dialog.findChild<QTableView *>("pDeviceView");
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(3, list->model()->rowCount());
    list->setCurrentIndex(list->model()->index(0, 0));
    EXPECT_TRUE(talvix::test::TabGoesRoundThrough(
        list, {{dialog.GetConfirmBtn(), "Ok"},
               {dialog.GetCancelBtn(), "Cancel"},
               {dialog.GetCloseBtn(), "the close cross"}}));
}

// A device added through the cloud account has no device login: it is not
// offered, and the line under the list names it, with why.
TEST_F(DeviceCheckTimeDialogTest, NamesTheDeviceAddedThroughTheCloudAsLeftOut)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(m_plugin->SetCloudAccount(talvix::CloudAccountRecord{
        "192.0.2.101", "demo@example.com", DeviceSim::CDeviceNetwork::Instance().IssueCloudToken("demo@example.com")}));
    talvix::StrGUID guid;
    Zezoz::ErrorCode error;
    ASSERT_TRUE(m_plugin->AddCloudDevice("000000020", "MREC24", guid, error)) << error.module << "-" << error.code;
    Pump();
    CDeviceCheckTimeDialog dialog;
    EXPECT_EQ(Offered(dialog.GetViewModelForTest()),
              (QStringList{"Gate 192.0.2.11", "Lobby 192.0.2.12", "Warehouse 192.0.2.13"}));
    auto *note = dialog.findChild<Widgetry::CScrolledText *>("DevicesLeftOut");
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(note->GetText().startsWith("Not listed: Main Recorder. ")) << note->GetText().toStdString();
}

// Each name (after its check box), address and serial number shows whole
// in the program's font: the serial's column takes what the others leave.
TEST_F(DeviceCheckTimeDialogTest, ShowsEachNameAddressAndSerialNumberWhole)
{
    ASSERT_NO_FATAL_FAILURE(Open({"Warehouse Encoder", "Main Recorder", "Lobby"}));
    const QFont font = QApplication::font();
    Talvix::ApplyApplicationFont();
    struct Restore
    {
        QFont font;
        ~Restore() { QApplication::setFont(font); }
    } restore{font};
    CDeviceCheckTimeDialog dialog;
    dialog.show();
    auto *view = dialog.findChild<QTableView *>(QStringLiteral("pDeviceView"));
    ASSERT_NE(view, nullptr);
    QApplication::processEvents();
    ASSERT_GT(view->model()->rowCount(), 0);
    for (int r = 0; r < view->model()->rowCount(); ++r) {
        for (int column : {0, 1}) {
            const QModelIndex cell = view->model()->index(r, column);
            const int box = column == 0 ? CheckBoxRect(view, cell).right() - view->visualRect(cell).left() : 0;
            const int text = view->fontMetrics().horizontalAdvance(cell.data().toString());
            EXPECT_GE(view->visualRect(cell).width(), box + text + 8) << cell.data().toString().toStdString();
        }
        const QModelIndex serial = view->model()->index(r, 2);
        const int text = view->fontMetrics().horizontalAdvance(serial.data().toString());
        EXPECT_GE(view->visualRect(serial).width(), text + 12) << serial.data().toString().toStdString();
        EXPECT_LE(view->visualRect(serial).right(), view->viewport()->width());
    }
}

TEST_F(DeviceCheckTimeDialogTest, NamesTheLoggedOutDeviceAndSetsTheOthersClock)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // The Gate goes offline and is logged out.
    DeviceSim::CDeviceNetwork::Instance().SetOnline(kGateSerial, false);
    talvix::IAbstractDevice *gate = m_plugin->FindDevice(m_gate);
    ASSERT_NE(gate, nullptr);
    gate->PrepareLogout();
    m_plugin->ReleaseDevice(gate);
    Pump();
    EXPECT_LT(m_controller->GetIDeviceByGUID(m_gate)->GetLoginID(), 0);
    CDeviceCheckTimeDialog dialog;
    dialog.show();
    QAbstractItemModel *view = dialog.GetViewModelForTest();
    ASSERT_EQ(view->rowCount(), 3);

    Check(view, "Gate");
    Check(view, "Lobby");
    EXPECT_EQ(view->index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    dialog.OnDeviceCheckTime();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Shown(), std::vector<QString>{"Gate device synchronization failed."});
    int64_t offset = 1;
    DeviceSim::CDeviceNetwork::Instance().GetClockOffset(kLobbySerial, &offset);
    EXPECT_EQ(offset, 0);
}

// A device that refused the log-in (its password changed on the device) is
// told with the device's refusal, not as one merely not logged in: in the
// daily synchronisation's reasons, which its notice and log lines give, and
// in Batch SyncTime's log line.
TEST_F(DeviceCheckTimeDialogTest, ARefusedLoginIsToldWithTheDevicesOwnError)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    auto capture = Zezoz::CCaptureAppender::Attach();
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().Update(
        kGateSerial, [](DeviceSim::Device &gate) { gate.password = "Changed#2025"; }));
    talvix::IAbstractDevice *gate = m_plugin->FindDevice(m_gate);
    ASSERT_NE(gate, nullptr);
    gate->PrepareLogout();
    m_plugin->ReleaseDevice(gate);
    m_plugin->CheckDevices();
    Pump();
    ASSERT_LT(m_controller->GetIDeviceByGUID(m_gate)->GetLoginID(), 0);
    const std::string refusal = m_controller->GetErrorInfoByCode(1, DLK_ERR_PASSWORD).toStdString();
    ASSERT_EQ(refusal, "User name or password error.");

    std::vector<std::string> succeeded, failed;
    std::vector<QString> reasons;
    CDeviceManager::Instance()->SyncAllDevicesTime(succeeded, failed, reasons);
    EXPECT_EQ(failed, std::vector<std::string>{"Gate"});
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_EQ(reasons[0].toStdString(), refusal);

    CDeviceCheckTimeDialog dialog;
    Check(dialog.GetViewModelForTest(), "Gate");
    dialog.OnDeviceCheckTime();
    EXPECT_EQ(Shown(), std::vector<QString>{"Gate device synchronization failed."});
    std::vector<std::string> warned;
    for (const Zezoz::CCapturedLogEvent &event : capture->Events())
        if (event.level == "WARN" && event.logger == "Talvix.DeviceCheckTimeDialog")
            warned.push_back(event.message);
    EXPECT_EQ(warned, std::vector<std::string>{"The time synchronization of device [Gate] failed: " + refusal});
    capture->Detach();
}

// What the operator does: ticks rows in the table (or all of them with the
// header's box) and presses OK; only the ticked devices' clocks are set.
TEST_F(DeviceCheckTimeDialogTest, TheCheckedRowsOfTheTableAreSynchronised)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    DeviceSim::CDeviceNetwork &network = DeviceSim::CDeviceNetwork::Instance();
    for (const char *serial : {kGateSerial, kLobbySerial, kWarehouseSerial})
        ASSERT_TRUE(network.SetClockOffset(serial, 600));
    auto offset = [&network](const char *serial) {
        int64_t seconds = -1;
        EXPECT_TRUE(network.GetClockOffset(serial, &seconds));
        return seconds;
    };
    std::vector<QString> messages;
    Widgetry::CWarningDlg::SetAnswerHookForTest([&messages](const Widgetry::CWarningDlg::Message &message) {
        messages.push_back(message.strText);
        return 1;
    });
    CDeviceCheckTimeDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, talvix::test::kEventBoundMs));
    auto *view = dialog.findChild<QTableView *>(QStringLiteral("pDeviceView"));
    ASSERT_NE(view, nullptr);
    QAbstractItemModel *rows = view->model();
    ASSERT_EQ(Offered(rows), (QStringList{"Gate 192.0.2.11", "Lobby 192.0.2.12", "Warehouse 192.0.2.13"}));
    auto checked = [rows] {
        QStringList names;
        for (int r = 0; r < rows->rowCount(); ++r)
            if (rows->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
                names << rows->index(r, 0).data().toString();
        return names;
    };
    auto clickBox = [view](int row) {
        const QRect box = CheckBoxRect(view, view->model()->index(row, 0));
        ASSERT_TRUE(box.isValid() && view->viewport()->rect().contains(box)) << row;
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    };

    // Nothing ticked: OK says what to do and the dialog stays.
    dialog.GetConfirmBtn()->click();
    EXPECT_EQ(messages, std::vector<QString>{"Please select at least one device."});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(Shown().empty());

    // Each row has its box from the start.
    ASSERT_NO_FATAL_FAILURE(clickBox(0));
    EXPECT_EQ(checked(), QStringList{"Gate"});
    ASSERT_NO_FATAL_FAILURE(clickBox(0));
    EXPECT_EQ(checked(), QStringList());

    // The header's box ticks every row and clears them again.
    QHeaderView *header = view->horizontalHeader();
    const QPoint headerBox(header->sectionViewportPosition(0) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, headerBox);
    EXPECT_EQ(checked(), (QStringList{"Gate", "Lobby", "Warehouse"}));
    EXPECT_EQ(rows->headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt(), Qt::Checked);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, headerBox);
    EXPECT_EQ(checked(), QStringList());

    // Two rows ticked by their boxes; a second click clears a box again.
    ASSERT_NO_FATAL_FAILURE(clickBox(0));
    ASSERT_NO_FATAL_FAILURE(clickBox(1));
    ASSERT_NO_FATAL_FAILURE(clickBox(2));
    ASSERT_NO_FATAL_FAILURE(clickBox(1));
    EXPECT_EQ(checked(), (QStringList{"Gate", "Warehouse"}));
    EXPECT_EQ(rows->headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    dialog.GetConfirmBtn()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(offset(kGateSerial), 0);
    EXPECT_EQ(offset(kWarehouseSerial), 0);
    EXPECT_EQ(offset(kLobbySerial), 600);
    EXPECT_EQ(Shown(), std::vector<QString>{"Device synchronization success."});
    EXPECT_EQ(messages.size(), 1u);
}

} // namespace
