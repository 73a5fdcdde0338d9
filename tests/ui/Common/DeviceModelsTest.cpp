// The device pickers' models over the device plug-in as the program loads
// it (the plug-in host reads a program folder of the test's own, and devices
// of the simulated network are added through the plug-in), with device rows
// given crafted kinds, ids and children by the device-manager model's test
// hook, and crafted rows inserted as ViewBroker's models would.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QStandardItem>
#include <QStandardItemModel>

#include "CheckedDeviceModel.h"
#include "CombinationModelWithClearItem.h"
#include "DeviceCombinationModel.h"
#include "DevicePluginHostFixture.h"
#include "viewbroker/DeviceManagerModel.h"
#include "viewbroker/ModelRoles.h"

using talvix::StrGUID;
using ViewBroker::CIDeviceManagerModel;
using ViewBroker::ROLE_CHECK_STATE_STORE;
using ViewBroker::ROLE_DEVICE_GUID;
using ViewBroker::ROLE_NODE_TYPE;

namespace {

const char kRefreshIcon[] = ":/Talvix/Icon/Images/Public/Icon/Fresh.png";
const char kImportIcon[] = ":/Talvix/Icon/Images/Public/Icon/AddGroup.png";

// Crafted data of a device row, by the device's name.
struct CraftedDevice
{
    // Stored under ROLE_NODE_TYPE, the value by which the pickers choose a row's actions and sort
    // checked rows into their lists.
    int kind;
    int id;
    // Child rows: kind and the texts under the roles of kinds 33, 71, 82, 84.
    std::vector<std::pair<int, std::map<int, QString>>> children;
};

// Makes a row as a model would hold it, without a parent. The item or model it is appended to
// takes ownership.
QStandardItem *CraftedRow(const QString &text, int kind, int id, const QString &guid)
{
    auto *row = new QStandardItem(text);
    row->setData(kind, ROLE_NODE_TYPE);
    row->setData(id, ROLE_OBJECT_ID);
    row->setData(guid, ROLE_DEVICE_GUID);
    return row;
}

// Which actions a row has: "" none, "I" import, "R" refresh, "IR" both.
QString Actions(const QModelIndex &row)
{
    QString actions;
    // The presence of the text role stands for the action. Import is tested first, so a row with
    // both reads "IR" whatever order the roles were set in.
    if (row.data(ROLE_IMPORT_ACTION_TEXT).isValid())
        actions += 'I';
    if (row.data(ROLE_REFRESH_ACTION_TEXT).isValid())
        actions += 'R';
    return actions;
}

// Gives one entry per top-level row, text and actions joined by a colon: a row "Lobby" with just
// the import action becomes "Lobby:I". Child rows are not visited.
QStringList ActionsOfRows(const QAbstractItemModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row)
        rows << model.index(row, 0).data().toString() + ":" + Actions(model.index(row, 0));
    return rows;
}

// Fixture that lets a test choose the data of plug-in devices. A test fills m_crafted, Load adds
// the devices, and the row hook then overwrites the data of matching rows in each device-manager
// model the pickers build.
class DeviceModelsTest : public talvix::test::DevicePluginHostTest
{
protected:
    void SetUp() override
    {
        DevicePluginHostTest::SetUp();
        // The hook is static and captures this fixture, so it has to be cleared in TearDown before
        // the fixture goes away; otherwise a later model would call into a destroyed object.
        CIDeviceManagerModel::SetRowHookForTest([this](QStandardItem &row) { Craft(row); });
    }

    void TearDown() override
    {
        CIDeviceManagerModel::SetRowHookForTest({});
        DevicePluginHostTest::TearDown();
    }

    // Loads the plug-ins and adds the named devices of the simulated network.
    void Load(const std::vector<std::pair<std::string, std::string>> &devices)
    {
        // The base class name is needed because this overload hides the inherited Load. A fatal
        // assertion merely returns from the function it is in, so the macro is what stops this
        // one.
        ASSERT_NO_FATAL_FAILURE(DevicePluginHostTest::Load());
        for (const auto &device : devices) {
            m_guids[device.second] = Add(device.first, device.second);
            // Stops at the first device that could not be added, for the same reason: a failure
            // inside Add does not end this loop by itself.
            ASSERT_FALSE(HasFailure());
        }
        Pump();
    }

    void Craft(QStandardItem &row)
    {
        // Rows are matched by their text, the device name. A device not listed in m_crafted, such
        // as Warehouse in the tests below, keeps the kind and id the model gave it.
        auto it = m_crafted.find(row.text());
        if (it == m_crafted.end())
            return;
        row.setData(it->second.kind, ROLE_NODE_TYPE);
        row.setData(it->second.id, ROLE_OBJECT_ID);
        for (const auto &child : it->second.children) {
            auto *item = new QStandardItem(QStringLiteral("point"));
            item->setData(child.first, ROLE_NODE_TYPE);
            // A child may carry texts under several roles at once, whatever its own kind; the ACS
            // test depends on this.
            for (const auto &text : child.second)
                item->setData(text.second, text.first);
            row.appendRow(item);
        }
    }

    static CIDeviceManagerModel *DeviceModelOf(const Widgetry::CCombination_Model &model)
    {
        // Finds the device model among the joined ones by its type and answers null when the
        // picker joined none. The pointer belongs to the picker's side and must not be used after
        // the picker is destroyed.
        for (QAbstractItemModel *joined : model.GetModels())
            if (auto *devices = qobject_cast<CIDeviceManagerModel *>(joined))
                return devices;
        return nullptr;
    }

    // Uses at(), so a name that Load did not add throws instead of giving an empty GUID that could
    // match by accident.
    QString GUID(const std::string &name) { return QString::fromStdString(m_guids.at(name)); }

    // Has to be filled before the rows concerned are made, because the hook looks a name up at
    // that moment.
    std::map<QString, CraftedDevice> m_crafted;
    std::map<std::string, StrGUID> m_guids;
};

} // namespace

TEST_F(DeviceModelsTest, WithoutADeviceManagerTheListsAreEmptyAndLookupsAnswerNull)
{
    // Built without Load, so there is no device manager, although the options ask for the devices.
    CEncodeDeviceCombinationModel encode(1, 1, 1);
    CDeviceCombinationModel device(true, true, true);
    CCheckedDeviceModel checked;
    for (Widgetry::CCombination_Model *model :
         std::initializer_list<Widgetry::CCombination_Model *>{&encode, &device, &checked}) {
        EXPECT_TRUE(model->GetModels().isEmpty());
        EXPECT_EQ(model->rowCount(), 0);
    }
    EXPECT_EQ(encode.GetDeviceManagerModel(), nullptr);
    EXPECT_EQ(encode.FindDeviceModelByDeviceGUID("any"), nullptr);
    EXPECT_EQ(device.GetDeviceManagerModel(), nullptr);
    EXPECT_EQ(device.FindDeviceModelByDeviceGUID("any"), nullptr);
    EXPECT_EQ(checked.FindDeviceModelByDeviceGUID("any"), nullptr);
    EXPECT_TRUE(checked.GetCheckedDeviceGUIDs().isEmpty());

    // The registry has no device manager either: an empty device list.
    CCheckedACSDeviceModel acs;
    // Unlike the three models above, which join nothing, this one joins a device model that has no
    // rows.
    ASSERT_EQ(acs.GetModels().size(), 1);
    EXPECT_NE(DeviceModelOf(acs), nullptr);
    EXPECT_EQ(acs.rowCount(), 0);
    EXPECT_TRUE(acs.GetCheckedTexts().isEmpty());
}

TEST_F(DeviceModelsTest, ClearRowComesFirst)
{
    CCombinationModelWithClearItem model;
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex clear = model.index(0, 0);
    EXPECT_EQ(clear.data().toString(), "Clear");
    // The caption is stored under the first user role as well as the display role.
    EXPECT_EQ(clear.data(Qt::UserRole + 1).toString(), "Clear");
    EXPECT_FALSE(model.flags(clear) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(clear) & Qt::ItemIsSelectable);

    QStandardItemModel devices;
    devices.appendRow(new QStandardItem("Lobby"));
    ASSERT_TRUE(model.AddModel(&devices));
    // The joined model's rows follow the clear row, so Lobby, row 0 of its own model, is row 1
    // here.
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1, 0).data().toString(), "Lobby");
}

TEST_F(DeviceModelsTest, DeviceListsHoldThePluginsDevicesWithTheirRowActionsAtConstruction)
{
    // The two crafted kinds differ in the refresh action, while Warehouse stays uncrafted as the
    // ordinary case with both actions.
    m_crafted[QStringLiteral("Front Gate")] = {55, 1, {}};
    m_crafted[QStringLiteral("Lobby")] = {91, 2, {}};
    ASSERT_NO_FATAL_FAILURE(
        Load({{"192.0.2.11", "Front Gate"}, {"192.0.2.12", "Lobby"}, {"192.0.2.13", "Warehouse"}}));

    {
        CEncodeDeviceCombinationModel encode(0, 0, 1);
        // Kind 55 gets no refresh action when the list is built, while kind 91 does here. The next
        // picker treats 91 differently, so the two rules have to be kept apart.
        EXPECT_EQ(ActionsOfRows(encode), (QStringList{"Front Gate:I", "Lobby:IR", "Warehouse:IR"}));
        const QModelIndex warehouse = encode.index(2, 0);
        EXPECT_EQ(warehouse.data(ROLE_REFRESH_ACTION_TEXT).toString(), "Refresh");
        EXPECT_EQ(warehouse.data(ROLE_IMPORT_ACTION_TEXT).toString(), "Import to Group");
        // The type is checked first, because value<QPixmap>() on another type could come back as a
        // null pixmap and hide the cause.
        ASSERT_EQ(warehouse.data(ROLE_REFRESH_ACTION_ICON).userType(), QMetaType::QPixmap);
        EXPECT_EQ(warehouse.data(ROLE_REFRESH_ACTION_ICON).value<QPixmap>().toImage(),
                  QPixmap(kRefreshIcon).toImage());
        EXPECT_EQ(warehouse.data(ROLE_IMPORT_ACTION_ICON).value<QPixmap>().toImage(),
                  QPixmap(kImportIcon).toImage());
        // Without this, icons swapped between the two actions could go unnoticed by the
        // comparisons above.
        EXPECT_FALSE(QPixmap(kRefreshIcon).toImage() == QPixmap(kImportIcon).toImage());

        ASSERT_NE(encode.GetDeviceManagerModel(), nullptr);
        EXPECT_EQ(encode.GetDeviceManagerModel(), DeviceModelOf(encode));
        ViewBroker::CIDeviceModel *lobby = encode.FindDeviceModelByDeviceGUID(m_guids.at("Lobby"));
        ASSERT_NE(lobby, nullptr);
        EXPECT_EQ(lobby->GetDeviceGUID(), m_guids.at("Lobby"));
        EXPECT_EQ(lobby->GetDevice()->GetDeviceName(), "Lobby");
        EXPECT_EQ(encode.FindDeviceModelByDeviceGUID("no-such-device"), nullptr);
    }
    {
        // Kind 91 gets no refresh action here either.
        CDeviceCombinationModel device(true, true, false);
        EXPECT_EQ(ActionsOfRows(device), (QStringList{"Front Gate:I", "Lobby:I", "Warehouse:IR"}));
        ASSERT_NE(device.FindDeviceModelByDeviceGUID(m_guids.at("Warehouse")), nullptr);
        EXPECT_EQ(device.FindDeviceModelByDeviceGUID(m_guids.at("Warehouse"))->GetDevice()->GetDeviceName(),
                  "Warehouse");
    }
    {
        // With the second option off, no row gets an action, whatever its kind. The first option
        // alone decides whether the devices are joined, as the last part of the test shows.
        CDeviceCombinationModel withoutActions(true, false, false);
        EXPECT_EQ(ActionsOfRows(withoutActions), (QStringList{"Front Gate:", "Lobby:", "Warehouse:"}));
        CCheckedDeviceModel checked;
        EXPECT_EQ(ActionsOfRows(checked), (QStringList{"Front Gate:", "Lobby:", "Warehouse:"}));
    }
    // The option that asks for the devices is off.
    CEncodeDeviceCombinationModel encodeWithout(1, 1, 0);
    CDeviceCombinationModel deviceWithout(false, true, true);
    EXPECT_EQ(encodeWithout.rowCount(), 0);
    EXPECT_EQ(deviceWithout.rowCount(), 0);
    EXPECT_EQ(encodeWithout.GetDeviceManagerModel(), nullptr);
    EXPECT_EQ(deviceWithout.FindDeviceModelByDeviceGUID(m_guids.at("Lobby")), nullptr);
}

TEST_F(DeviceModelsTest, InsertedTopLevelRowsEachGetBothActionsUnannounced)
{
    // Kind 55 would lack the refresh action if the row were there at construction. Arriving later,
    // it gets both, which is the difference this test pins down.
    m_crafted[QStringLiteral("Main Recorder")] = {55, 7, {}};
    ASSERT_NO_FATAL_FAILURE(Load({{"192.0.2.11", "Front Gate"}}));

    struct Case
    {
        const char *name;
        // A factory instead of a finished model, so that each case builds its picker when its turn
        // comes and sees the plug-in's devices of that moment.
        std::function<Widgetry::CCombination_Model *()> make;
        bool actions;
    };
    const Case cases[] = {
        {"encoding devices", [] { return new CEncodeDeviceCombinationModel(0, 0, 1); }, true},
        {"devices with actions", [] { return new CDeviceCombinationModel(true, true, false); }, true},
        {"devices without actions", [] { return new CDeviceCombinationModel(true, false, false); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Widgetry::CCombination_Model> model(c.make());
        CIDeviceManagerModel *devices = DeviceModelOf(*model);
        ASSERT_NE(devices, nullptr);
        // Watches the picker itself: the actions are set on the new rows without a dataChanged, so
        // a view cannot count on that signal to learn of them.
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);

        // Three rows in one insertion, of kinds that get no refresh action
        // at construction.
        devices->invisibleRootItem()->appendRows({CraftedRow("A", 55, 11, "g-a"), CraftedRow("B", 91, 12, "g-b"),
                                                  CraftedRow("C", 90, 13, "g-c")});
        // Child rows get none.
        devices->item(1)->appendRow(new QStandardItem("point"));
        const QString both = c.actions ? "IR" : "";
        // Front Gate was there at construction and has an ordinary kind, so it gets both actions
        // too when the picker has actions at all.
        EXPECT_EQ(ActionsOfRows(*model), (QStringList{"Front Gate:" + QString(c.actions ? "IR" : ""),
                                                      "A:" + both, "B:" + both, "C:" + both}));
        EXPECT_EQ(Actions(model->index(0, 0, model->index(2, 0))), "");
        EXPECT_EQ(changed.size(), 0);

        // A device the plug-in adds meanwhile.
        const StrGUID guid = Add("192.0.2.20", "Main Recorder");
        ASSERT_FALSE(HasFailure());
        Pump();
        // Front Gate, the three crafted rows and the new device make five. The count is the same
        // in each case because the end of the loop undoes the additions.
        ASSERT_EQ(model->rowCount(), 5);
        EXPECT_EQ(model->index(4, 0).data().toString(), "Main Recorder");
        EXPECT_EQ(Actions(model->index(4, 0)), both);
        EXPECT_EQ(changed.size(), 0);
        // The picker goes first and the plug-in's device after it, so the next case starts again
        // with Front Gate as the sole device.
        model.reset();
        Zezoz::ErrorCode error;
        ASSERT_TRUE(m_plugin->RemoveDevice(guid, error)) << error.code;
        Pump();
    }
}

TEST_F(DeviceModelsTest, CheckedDeviceModelReportsTheCheckedTopLevelRowsByKind)
{
    m_crafted[QStringLiteral("Front Gate")] = {55, 1, {}};
    m_crafted[QStringLiteral("Lobby")] = {59, 2, {}};
    ASSERT_NO_FATAL_FAILURE(Load({{"192.0.2.11", "Front Gate"}, {"192.0.2.12", "Lobby"}}));

    CCheckedDeviceModel model;
    CIDeviceManagerModel *devices = DeviceModelOf(model);
    ASSERT_NE(devices, nullptr);
    // The model rows are now 0 Front Gate (55), 1 Lobby (59), 2 r55, 3 r57, 4 r59, 5 r91, 6 r91b,
    // 7 r40 and 8 the second kind 55 row. The expected row numbers below refer to this order.
    devices->invisibleRootItem()->appendRows(
        {CraftedRow("r55", 55, 21, "g-55"), CraftedRow("r57", 57, 22, "g-57"), CraftedRow("r59", 59, 23, "g-59"),
         CraftedRow("r91", 91, 24, "g-91"), CraftedRow("r91b", 91, 25, "g-91b"), CraftedRow("r40", 40, 26, "g-40"),
         CraftedRow("r55 unchecked", 55, 27, "g-55u")});
    // A checked child row is never reported.
    QStandardItem *child = CraftedRow("child", 55, 99, "g-child");
    devices->item(2)->appendRow(child);
    ASSERT_EQ(model.rowCount(), 9);

    // No box state before one is set; the box is the user's.
    EXPECT_FALSE(model.index(0, 0).data(Qt::CheckStateRole).isValid());
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);

    model.SetAllCheckState(Qt::Checked);
    // Setting all boxes leaves child rows without any state.
    EXPECT_FALSE(model.index(0, 0, model.index(2, 0)).data(Qt::CheckStateRole).isValid());
    ASSERT_TRUE(model.setData(model.index(8, 0), Qt::Unchecked, Qt::CheckStateRole));
    // Checked by hand, so that the child's absence from the results is due to its level and not to
    // its box. It has kind 55 and id 99, which would otherwise belong in the first list.
    ASSERT_TRUE(model.setData(model.index(0, 0, model.index(2, 0)), Qt::Checked, Qt::CheckStateRole));
    // The state is kept where the stored state lives.
    EXPECT_EQ(devices->item(8)->data(ROLE_CHECK_STATE_STORE).toInt(), Qt::Unchecked);
    EXPECT_EQ(devices->item(0)->data(ROLE_CHECK_STATE_STORE).toInt(), Qt::Checked);
    EXPECT_EQ(child->data(ROLE_CHECK_STATE_STORE).toInt(), Qt::Checked);
    EXPECT_EQ(model.index(8, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // Rows 0 and 2 give the ids 1 and 21. Row 8 has the kind too but its box was cleared, so 27 is
    // left out.
    EXPECT_EQ(model.GetCheckedIDsOfKind55(), (QList<int>{1, 21}));
    EXPECT_EQ(model.GetCheckedIDsOfKind59(), (QList<int>{2, 23}));
    EXPECT_EQ(model.GetCheckedIDsOfKind91(), (QList<int>{24, 25}));
    // Kinds 57 and 59 are left out of this list though their boxes are set: Lobby, g-57 and g-59
    // do not appear. The order is that of the rows.
    EXPECT_EQ(model.GetCheckedDeviceGUIDs(),
              (QStringList{GUID("Front Gate"), "g-55", "g-91", "g-91b", "g-40"}));
    auto rows = [](const QModelIndexList &indexes) {
        QList<int> list;
        // Row numbers alone could hide a child index, so each index is first required to have no
        // parent.
        for (const QModelIndex &index : indexes) {
            EXPECT_FALSE(index.parent().isValid());
            list << index.row();
        }
        return list;
    };
    EXPECT_EQ(rows(model.GetCheckedIndexesOfKind55()), (QList<int>{0, 2}));
    EXPECT_EQ(rows(model.GetCheckedIndexesOfKind59()), (QList<int>{1, 4}));
    EXPECT_EQ(rows(model.GetCheckedIndexesOfKind91()), (QList<int>{5, 6}));
    // Everything checked that is not of kind 55, 59 or 91: row 3 of kind 57 and row 7 of kind 40.
    // Kind 57 is thus reported here although its GUID is not.
    EXPECT_EQ(rows(model.GetCheckedIndexesOfOtherKinds()), (QList<int>{3, 7}));

    model.SetAllCheckState(Qt::Unchecked);
    EXPECT_TRUE(model.GetCheckedIDsOfKind55().isEmpty());
    EXPECT_TRUE(model.GetCheckedDeviceGUIDs().isEmpty());
    EXPECT_TRUE(model.GetCheckedIndexesOfOtherKinds().isEmpty());
}

TEST_F(DeviceModelsTest, CheckedMatrixModelReportsCheckedRowsOfKind40)
{
    ASSERT_NO_FATAL_FAILURE(Load({{"192.0.2.11", "Front Gate"}}));
    // Joins no device model on its own, even with a device loaded; its rows come from the models
    // the caller adds.
    CCheckedMatrixModel model;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.GetModels().isEmpty());

    QStandardItemModel outputs;
    outputs.invisibleRootItem()->appendRows({CraftedRow("m1", 40, 1, "g-m1"), CraftedRow("m2", 41, 2, "g-m2"),
                                             CraftedRow("m3", 40, 3, "g-m3"), CraftedRow("m4", 40, 4, "g-m4")});
    ASSERT_TRUE(model.AddModel(&outputs));
    CIDeviceManagerModel devices(PM()->GetDeviceManager());
    // Gives Front Gate the kind this picker looks for, so that a device row is reported beside the
    // plain model's rows.
    devices.item(0)->setData(40, ROLE_NODE_TYPE);
    ASSERT_TRUE(model.AddModel(&devices));

    model.SetAllCheckState(Qt::Checked);
    // Row 3 of the joined list is m4, the last row of the first model; Front Gate follows as row
    // 4.
    ASSERT_TRUE(model.setData(model.index(3, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(outputs.item(3)->data(ROLE_CHECK_STATE_STORE).toInt(), Qt::Unchecked);
    // Two reasons for leaving a row out are covered: m2 is checked but of kind 41, and m4 is of
    // kind 40 but unchecked. The result runs across both joined models in the order they were
    // added.
    EXPECT_EQ(model.GetCheckedDeviceGUIDs(), (QStringList{"g-m1", "g-m3", GUID("Front Gate")}));
}

TEST_F(DeviceModelsTest, CheckedACSDeviceModelStartsUncheckedAndReportsTextsByChildKind)
{
    // Each child carries a text under every role, so the role its kind
    // names is the one read.
    auto texts = [](const QString &name) {
        // The suffix tells which role a text was read from: "door" under the role of kind 33 is
        // "door@728". A wrong role would show in the result as a wrong suffix.
        return std::map<int, QString>{{ROLE_TEXT_OF_KIND_33, name + "@728"},
                                      {ROLE_TEXT_OF_KIND_71, name + "@818"},
                                      {ROLE_TEXT_OF_KIND_82, name + "@849"},
                                      {ROLE_TEXT_OF_KIND_84, name + "@853"}};
    };
    // Five children, four of the kinds that have a text role and one of kind 99, which has none.
    m_crafted[QStringLiteral("Front Gate")] = {
        90, 1, {{33, texts("door")}, {71, texts("reader")}, {82, texts("input")}, {84, texts("output")},
                {99, texts("other")}}};
    ASSERT_NO_FATAL_FAILURE(Load({{"192.0.2.11", "Front Gate"}, {"192.0.2.12", "Lobby"},
                                  {"192.0.2.13", "Warehouse"}}));

    CCheckedACSDeviceModel model;
    CIDeviceManagerModel *devices = DeviceModelOf(model);
    ASSERT_NE(devices, nullptr);
    ASSERT_EQ(model.rowCount(), 3);
    const QModelIndex gate = model.index(0, 0);
    ASSERT_EQ(model.rowCount(gate), 5);
    // Every row and child row is unchecked from the start.
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(model.index(row, 0).data(Qt::CheckStateRole), QVariant(int(Qt::Unchecked))) << row;
    // The states are compared as whole QVariants. toInt() on an unset state would also give 0, the
    // value of Qt::Unchecked, and could not tell an unset box from an unchecked one.
    for (int child = 0; child < 5; ++child) {
        EXPECT_EQ(model.index(child, 0, gate).data(Qt::CheckStateRole), QVariant(int(Qt::Unchecked)));
        EXPECT_EQ(devices->item(0)->child(child)->data(ROLE_CHECK_STATE_STORE), QVariant(int(Qt::Unchecked)));
    }
    EXPECT_TRUE(model.GetCheckedTexts().isEmpty());

    // The device with children is left unchecked: its checked children count.
    for (int child : {0, 1, 2, 3, 4})
        ASSERT_TRUE(model.setData(model.index(child, 0, gate), Qt::Checked, Qt::CheckStateRole));
    // Of the five checked children, the reader is cleared again, so "reader@818" must be absent
    // below.
    ASSERT_TRUE(model.setData(model.index(1, 0, gate), Qt::Unchecked, Qt::CheckStateRole));
    ASSERT_TRUE(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
    // The child of kind 99 is checked but contributes nothing. Warehouse has no children and is
    // reported by its GUID, while the unchecked Lobby is not reported.
    EXPECT_EQ(model.GetCheckedTexts(), (QStringList{"door@728", "input@849", "output@853", GUID("Warehouse")}));

    // Set-all reaches the devices, not their children.
    model.SetAllCheckState(Qt::Checked);
    // Front Gate's own box is set now, yet its GUID does not appear: a device with children is
    // represented by its checked children. Lobby, which has none, joins the list.
    EXPECT_EQ(model.GetCheckedTexts(),
              (QStringList{"door@728", "input@849", "output@853", GUID("Lobby"), GUID("Warehouse")}));
    EXPECT_EQ(model.index(1, 0, gate).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
}
