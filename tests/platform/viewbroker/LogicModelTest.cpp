// The encoding-device model over the real group manager and its delegate:
// rows in the manager's order, kept in step with its notifications by row
// changes only, and the controller's encoding model and kept cameras.
#include <memory>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QPointer>
#include <QSignalSpy>

#include "DelegateFixture.h"
#include "Group.h"
#include "GroupManagerDelegate.h"
#include "viewbroker/LogicModel.h"
#include "viewbroker/ModelRoles.h"
#include "viewbroker/PublicClientController.h"

using namespace talvix;
using namespace talvix::test;
using ViewBroker::CEncodeLogicModel;
using ViewBroker::LogicNodeParam;

namespace {

// The rows as "name[type:group:camera]", children after their group.
QStringList Rows(const QAbstractItemModel &model)
{
    QStringList rows;
    for (int g = 0; g < model.rowCount(); ++g) {
        const QModelIndex group = model.index(g, 0);
        // A role with no data would print as 0, since toInt() on an invalid QVariant gives 0, so
        // the -1 in the expected rows is a value the model itself returns: a group row has no
        // camera id and a camera row no group id.
        auto row = [](const QModelIndex &i) {
            return QString("%1[%2:%3:%4]")
                .arg(i.data().toString())
                .arg(i.data(ViewBroker::ROLE_NODE_TYPE).toInt())
                .arg(i.data(ViewBroker::ROLE_GROUP_ID).toInt())
                .arg(i.data(ViewBroker::ROLE_CAMERA_ID).toInt());
        };
        rows << row(group);
        for (int c = 0; c < model.rowCount(group); ++c)
            rows << "  " + row(model.index(c, 0, group));
    }
    return rows;
}

// Each test starts with two groups: Yard, id 1, without cameras, and Door, id 2, with cameras 1 to
// 3.
class LogicModelTest : public DelegateTest
{
protected:
    void SetUp() override
    {
        DelegateTest::SetUp();
        // A plain group first: group ids (1, 2) then differ from the
        // device's camera ids (1 to 3 are the door's).
        m_yard = Manager()->CreateGroup("Yard", "", -1);
        m_door = AddDevice("dev1", "Door", 3);
        ASSERT_TRUE(m_yard && m_door);
    }
    void TearDown() override
    {
        // The fixture's own references go first, so that the base class tears down with neither of
        // them still held.
        m_yard = nullptr;
        m_door = nullptr;
        DelegateTest::TearDown();
    }
    // Notifications run, then the GUI thread takes what they posted.
    void Settle()
    {
        // The order matters: the model changes only once the event loop delivers what the
        // notifications posted, so processEvents() before the flush would leave the rows stale.
        Pump();
        FlushNotifications();
        QCoreApplication::processEvents();
    }
    // The index is a position in Door's present camera list, not an id: CameraID(1) is camera 2 at
    // first, but camera 3 once camera 2 is deleted.
    ID CameraID(int index) { return Cameras(m_door).at(static_cast<size_t>(index))->GetID(); }

    // Outlives the models built on it: they are locals of the test bodies, or the controller's
    // own, gone by UnitManager().
    CGroupManagerDeletage m_delegate;
    GroupRef m_yard;
    GroupRef m_door;
};

} // namespace

TEST_F(LogicModelTest, GroupsAndTheirCamerasInTheManagersOrder)
{
    const QStringList expected{"Yard[1:1:-1]", "Door[1:2:-1]", "  Camera 1[6:-1:1]", "  Camera 2[6:-1:2]",
                               "  Camera 3[6:-1:3]"};
    // A parameter with other values must give the same rows as a default one.
    LogicNodeParam other;
    other.byValue1 = 1;
    other.strText = "any";
    other.byFlags[1] = 1;
    for (const LogicNodeParam &param : {LogicNodeParam(), other}) {
        CEncodeLogicModel model(&m_delegate, nullptr, param);
        EXPECT_EQ(Rows(model), expected);
    }

    CEncodeLogicModel model(&m_delegate, nullptr, LogicNodeParam());
    QList<ViewBroker::CLogicAreaModel *> areas;
    model.GetAllAreaModels(areas);
    ASSERT_EQ(areas.size(), 2);
    EXPECT_EQ(CEncodeLogicModel::GetAreaID(areas[1]), m_door->GetID());
    EXPECT_EQ(areas[1]->GetAreaName(), "Door");
    QList<ViewBroker::CLogicCameraModel *> cameras;
    model.GetAllCamerasByAreaID(m_door->GetID(), cameras);
    ASSERT_EQ(cameras.size(), 3);
    EXPECT_EQ(cameras[2]->GetID(), CameraID(2));
    // The list still holds Door's three cameras here, so an empty result shows that the call
    // clears it first, both for a group without cameras and for the unknown id 77.
    model.GetAllCamerasByAreaID(m_yard->GetID(), cameras);
    EXPECT_TRUE(cameras.isEmpty());
    model.GetAllCamerasByAreaID(77, cameras);
    EXPECT_TRUE(cameras.isEmpty());

    // Without a delegate the model can still be built and simply has no rows.
    CEncodeLogicModel none(nullptr, nullptr, LogicNodeParam());
    EXPECT_EQ(none.rowCount(), 0);
}

TEST_F(LogicModelTest, RowsFollowNotificationsWithoutAReset)
{
    CEncodeLogicModel model(&m_delegate, nullptr, LogicNodeParam());
    // In Fatal mode a row signal that does not match the model's contents aborts the run at once,
    // so the tester checks each step below without an expectation of its own.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    const QModelIndex door = model.index(1, 0);
    // A ticked camera and a current row elsewhere, as a dialog holds them.
    ASSERT_TRUE(model.setData(model.index(0, 0, door), Qt::Checked, ViewBroker::ROLE_CHECK_STATE_STORE));
    // Persistent indexes survive only if the model announces its inserts, removals and moves
    // properly; a reset would invalidate them. They stand for the selection a view keeps.
    QPersistentModelIndex first(model.index(0, 0, door));
    QPersistentModelIndex third(model.index(2, 0, door));

    // All three changes are made before one Settle(), so the model has to catch up with an added
    // group, a rename and a removed camera together. Gate's camera gets id 4, as Door's took 1 to
    // 3.
    AddDevice("dev2", "Gate", 1);
    m_door->SetName("Front Door");
    ASSERT_TRUE(Manager()->DeleteCamera(CameraID(1)));
    Settle();
    EXPECT_EQ(Rows(model), (QStringList{"Yard[1:1:-1]", "Front Door[1:2:-1]", "  Camera 1[6:-1:1]",
                                        "  Camera 3[6:-1:3]", "Gate[1:3:-1]", "  Camera 1[6:-1:4]"}));
    EXPECT_EQ(first.data().toString(), "Camera 1");
    // Camera 3 was at row 2 and moves up when camera 2 goes.
    EXPECT_EQ(third.row(), 1);
    EXPECT_EQ(third.data().toString(), "Camera 3");

    // Order changes of cameras and groups.
    ASSERT_TRUE(m_door->MoveCameraInGroup(3, 0));
    // Position 0 puts Door ahead of Yard. The 3 in the move above is a camera id, not a position,
    // as Door has only two cameras left.
    ASSERT_TRUE(Manager()->SetGroupSequence(m_door->GetID(), 0));
    Settle();
    EXPECT_EQ(Rows(model), (QStringList{"Front Door[1:2:-1]", "  Camera 3[6:-1:3]", "  Camera 1[6:-1:1]",
                                        "Yard[1:1:-1]", "Gate[1:3:-1]", "  Camera 1[6:-1:4]"}));
    EXPECT_EQ(reset.size(), 0);
    // The tick was set on Camera 1 at row 0 and has to travel with it to row 1. Camera 3, now at
    // row 0, was never ticked and gives no value at all rather than Unchecked.
    EXPECT_EQ(model.index(1, 0, model.index(0, 0)).data(ViewBroker::ROLE_CHECK_STATE_STORE).toInt(), Qt::Checked);
    EXPECT_FALSE(model.index(0, 0, model.index(0, 0)).data(ViewBroker::ROLE_CHECK_STATE_STORE).isValid());

    // A group row that stays where it is keeps the indexes below it.
    QPersistentModelIndex gate(model.index(2, 0));
    ASSERT_TRUE(Manager()->DeleteGroup(m_yard->GetID()));
    Settle();
    EXPECT_EQ(gate.data().toString(), "Gate");
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(reset.size(), 0);
}

TEST_F(LogicModelTest, DestroyedModelHearsNothingMore)
{
    auto model = std::make_unique<CEncodeLogicModel>(&m_delegate, nullptr, LogicNodeParam());
    m_door->SetName("Renamed");
    AddDevice("dev2", "Gate", 2);
    model.reset(); // with notifications under way and queued
    // A notification still aimed at the model would now reach a deleted object, so getting through
    // here is the main check; the lookup at the end shows the manager still works.
    Settle();
    m_door->SetName("Again");
    Manager()->DeleteGroup(m_yard->GetID());
    Settle();
    EXPECT_EQ(Manager()->FindGroupByName("Again")->GetID(), m_door->GetID());
}

TEST_F(LogicModelTest, ControllerBuildsTheModelAndKeepsTheCamerasItHandsOut)
{
    auto *controller = ViewBroker::CPublicClientController::CreateInstance();
    EXPECT_EQ(controller->GetEncodeGroupMgrModel(), nullptr);
    controller->InitManager(nullptr, nullptr, &m_delegate);
    // The controller owns the model; the QPointer turns null by itself when UnitManager() deletes
    // it.
    QPointer<CEncodeLogicModel> model = controller->GetEncodeGroupMgrModel();
    ASSERT_FALSE(model.isNull());
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_EQ(controller->GetDeviceMgrModel(), nullptr);

    const ID id = CameraID(2);
    ICamera *camera = controller->GetICameraByID(id);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetName(), "Camera 3");
    EXPECT_EQ(controller->GetICameraByID(999), nullptr);
    // The controller's camera keeps the removed camera's memory.
    ASSERT_TRUE(Manager()->DeleteCamera(id));
    Settle();
    // The pass destroys cameras that nothing holds any more, so it must run before each
    // WasDestroyed() check. The first finds the camera kept by the controller, the second finds it
    // gone after UnitManager().
    RunDestructionPass();
    EXPECT_FALSE(WasDestroyed(id));

    controller->UnitManager();
    EXPECT_TRUE(model.isNull());
    EXPECT_EQ(controller->GetEncodeGroupMgrModel(), nullptr);
    RunDestructionPass();
    EXPECT_TRUE(WasDestroyed(id));
    ViewBroker::CPublicClientController::DeleteInstance();
}
