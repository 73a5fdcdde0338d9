// The device plug-in's device management widget, over a device manager of
// the test's own program folder and the shipped simulated network, and the
// plug-in's auxiliary object reached through the plug-in interfaces.
#include <gtest/gtest.h>

#include <QPluginLoader>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include "DeviceManagementWidget.h"
#include "DeviceManager.h"
#include "DevicePluginFolder.h"
#include "PluginInterface.h"
#include "devicesim/DeviceNetwork.h"
#include "zezoz/FileUtil.h"

using DevicePlugin::CDeviceManagementWidget;
using DevicePlugin::CDeviceManager;

namespace {

// Each test makes its own managers and widgets as locals of its body, so they are gone before
// TearDown removes the folder they work in.
class DeviceManagementWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside Make returns only from Make. The wrapper turns it into a return
        // from SetUp, so m_dir is not taken from a folder that was not made.
        ASSERT_NO_FATAL_FAILURE(m_folder.Make());
        m_dir = m_folder.dir;
    }
    void TearDown() override { m_folder.Remove(); }

    DevicePlugin::test::DevicePluginFolder m_folder;
    std::string m_dir;
};

// The row must exist: topLevelItem gives null past the end and is dereferenced at once, so the
// tests assert the item count first.
QStringList Row(const QTreeWidget *list, int row)
{
    QStringList texts;
    for (int column = 0; column < list->columnCount(); ++column)
        texts << list->topLevelItem(row)->text(column);
    return texts;
}

} // namespace

TEST_F(DeviceManagementWidgetTest, ListsTheKeptDevicesAgainOnRefreshAndOnShow)
{
    CDeviceManager manager;
    ASSERT_TRUE(manager.Open(m_dir));
    manager.Start(0);
    DevicePlugin::DeviceLoginParam gate;
    gate.address = "192.0.2.11";
    gate.port = 8000;
    gate.user = "admin";
    gate.password = "Simulated#2024";
    gate.nickname = "Front gate";
    talvix::StrGUID guid;
    Zezoz::ErrorCode error;
    ASSERT_TRUE(manager.AddDevice(gate, guid, error));
    manager.WaitForReports();

    // Declared after the manager it refers to, so it is destroyed first. Close at the end of the
    // test still runs while the widget exists.
    CDeviceManagementWidget widget(manager);
    auto *list = widget.findChild<QTreeWidget *>("DeviceList");
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(1, list->topLevelItemCount());
    const QStringList row = Row(list, 0);
    EXPECT_EQ("Front gate", row[0]);
    EXPECT_EQ("192.0.2.11", row[1]);
    EXPECT_EQ("8000", row[2]);
    EXPECT_FALSE(row[3].isEmpty()) << "the serial";
    EXPECT_EQ("Online", row[4]);
    // Qt's item delegate keeps the focus frame margin plus one pixel free on both sides of a text.
    // With a margin of 2 the column needs 2 * (2 + 1) = 6 pixels beyond the text's own width.
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    EXPECT_GE(list->columnWidth(3), list->fontMetrics().horizontalAdvance(row[3]) + margins) << "the serial is cut";

    gate.address = "192.0.2.12";
    gate.nickname = "Lobby";
    // The add overwrites guid, so the removal further down takes Lobby away and leaves Front gate
    // as the one row.
    ASSERT_TRUE(manager.AddDevice(gate, guid, error));
    EXPECT_EQ(1, list->topLevelItemCount()) << "nothing changes by itself";
    widget.findChild<QPushButton *>("RefreshButton")->click();
    ASSERT_EQ(2, list->topLevelItemCount());
    EXPECT_EQ("Lobby", Row(list, 1)[0]);

    ASSERT_TRUE(manager.RemoveDevice(guid, error));
    widget.show();
    EXPECT_EQ(1, list->topLevelItemCount()) << "showing lists the devices again";
    widget.hide();
    manager.Close();
}

// A device added through the cloud account has no device login: it is
// online while the network has it, as its cameras are.
TEST_F(DeviceManagementWidgetTest, ADeviceAddedThroughTheCloudIsOnlineWhileTheNetworkHasIt)
{
    CDeviceManager manager;
    ASSERT_TRUE(manager.Open(m_dir));
    manager.Start(0);
    // The token is issued by the simulated network for the same account name that goes into the
    // record, before the manager is given that record.
    ASSERT_TRUE(manager.SetCloudAccount(talvix::CloudAccountRecord{
        "192.0.2.101", "demo@example.com", DeviceSim::CDeviceNetwork::Instance().IssueCloudToken("demo@example.com")}));
    manager.WaitForReports();
    talvix::StrGUID guid;
    Zezoz::ErrorCode error;
    ASSERT_TRUE(manager.AddCloudDevice("000000020", "MREC24", guid, error)) << error.module << "/" << error.code;
    manager.WaitForReports();

    CDeviceManagementWidget widget(manager);
    auto *list = widget.findChild<QTreeWidget *>("DeviceList");
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(1, list->topLevelItemCount());
    EXPECT_EQ("Main Recorder", Row(list, 0)[0]);
    EXPECT_EQ("Online", Row(list, 0)[4]);

    // The network knows the device under the full serial, while the cloud add above named it by
    // the digits alone. No device check runs in between: the refresh by itself has to show the new
    // state.
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetOnline("RUDNV-000000020", false));
    widget.findChild<QPushButton *>("RefreshButton")->click();
    EXPECT_EQ("Offline", Row(list, 0)[4]);
    ASSERT_TRUE(DeviceSim::CDeviceNetwork::Instance().SetOnline("RUDNV-000000020", true));
    widget.findChild<QPushButton *>("RefreshButton")->click();
    EXPECT_EQ("Online", Row(list, 0)[4]);
    // The first manager is closed before the second one opens the same folder.
    manager.Close();

    // After a restart, as before it.
    CDeviceManager again;
    // No cloud account is set on this manager; what it knows of the device and the account has to
    // come from the folder.
    ASSERT_TRUE(again.Open(m_dir));
    again.Start(0);
    again.WaitForReports();
    CDeviceManagementWidget restarted(again);
    auto *rows = restarted.findChild<QTreeWidget *>("DeviceList");
    ASSERT_EQ(1, rows->topLevelItemCount());
    EXPECT_EQ("Online", Row(rows, 0)[4]);
    again.Close();
}

TEST_F(DeviceManagementWidgetTest, ThePlugInsAuxiliaryObjectGivesItsOneWidget)
{
    // Set before the plug-in is initialised, so that it works in the test's folder. That folder
    // holds no devices yet, which is why the widget's list is expected to be empty below.
    Zezoz::FileUtil::SetCurExeDirForTest(m_dir);
    QPluginLoader loader(QStringLiteral(DEVICE_PLUGIN_FILE));
    // The cast gives null both for a plug-in that did not load and for one without this interface,
    // so the next assertion covers both.
    auto *plugin = qobject_cast<talvix::IClientManagerPluginAPI *>(loader.instance());
    ASSERT_NE(nullptr, plugin);
    ASSERT_TRUE(plugin->Init());
    auto *object = static_cast<talvix::IDeviceManagementObject *>(plugin->GetAuxiliaryObject());
    ASSERT_NE(nullptr, object);
    QWidget *widget = object->GetDeviceManagementWidget();
    ASSERT_NE(nullptr, widget);
    EXPECT_EQ("DeviceManagementWidget", widget->objectName());
    // The second call must return the same pointer, not another widget with the same name.
    EXPECT_EQ(widget, object->GetDeviceManagementWidget()) << "made once";
    EXPECT_EQ(0, widget->findChild<QTreeWidget *>("DeviceList")->topLevelItemCount());
    plugin->Uninit();
    Zezoz::FileUtil::SetCurExeDirForTest(std::string());
}
