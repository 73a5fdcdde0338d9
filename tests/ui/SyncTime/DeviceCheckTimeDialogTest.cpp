// The batch synchronisation dialog over the device plug-in the program
// loads, with shipped devices added through it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardItem>
#include <QTableView>

#include "AppStyle.h"
#include "Common/DeviceManager.h" // the UI-side list, not the plug-in's
#include "DeviceCheckTimeDialog.h"
#include "DeviceListComboModel.h"
#include "DevicePluginHostFixture.h"
#include "viewbroker/DeviceManagerModel.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/ModelRoles.h"
#include "viewbroker/PublicClientController.h"

namespace {

const char kLobbySerial[] = "TVXIPC204220240212CCWR000000012";
const char kGateSerial[] = "TVXIPC204120240105CCWR000000011";

class DeviceCheckTimeDialogTest : public talvix::test::DevicePluginHostTest
{
protected:
    void SetUp() override
    {
        DevicePluginHostTest::SetUp();
        m_controller = ViewBroker::CPublicClientController::CreateInstance();
        ViewBroker::CInformationMgr::ClearShownNotices();
    }
    void TearDown() override
    {
        ViewBroker::CIDeviceManagerModel::SetRowHookForTest({});
        m_controller->UnitManager();
        ViewBroker::CPublicClientController::DeleteInstance();
        DevicePluginHostTest::TearDown();
    }
    void Open()
    {
        ASSERT_NO_FATAL_FAILURE(Load());
        m_gate = Add("192.0.2.11", "Gate");
        Add("192.0.2.12", "Lobby");
        Add("192.0.2.13", "Warehouse");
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
        if (row.text() == "Lobby")
            row.setData(QStringLiteral("0"), ViewBroker::ROLE_TOOL_DEVICE);
        if (row.text() == "Warehouse")
            row.setData(QStringLiteral("10"), ViewBroker::ROLE_TOOL_DEVICE);
    });
    ASSERT_NO_FATAL_FAILURE(Open());
    CDeviceCheckTimeDialog dialog;
    EXPECT_EQ(dialog.GetModelForTest()->rowCount(), 3);
    EXPECT_EQ(Offered(dialog.GetViewModelForTest()), QStringList{"Gate 192.0.2.11"});
    EXPECT_EQ(dialog.GetModelForTest()->index(0, 2).data().toString(), kGateSerial);
    EXPECT_EQ(dialog.GetModelForTest()->headerData(2, Qt::Horizontal).toString(), "Device Serial No.");
}

// Each serial number shows whole in the program's font: its column takes
// what the others leave.
TEST_F(DeviceCheckTimeDialogTest, ShowsEachSerialNumberWhole)
{
    ASSERT_NO_FATAL_FAILURE(Open());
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

    // Nothing checked: open and silent.
    dialog.OnDeviceCheckTime();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(Shown().empty());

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

} // namespace
