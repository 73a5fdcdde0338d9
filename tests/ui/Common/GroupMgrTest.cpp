// The UI-side group list over the controller's encoding-device model and
// the real group manager: its camera listing, and the cameras it fetches
// as rows come and go.
#include <QCoreApplication>

#include "DelegateFixture.h"
#include "GroupManagerDelegate.h"
#include "GroupMgr.h"
#include "callrecorder/CallRecorder.h"
#include "viewbroker/LogicModel.h"
#include "viewbroker/PublicClientController.h"

using namespace talvix;
using namespace talvix::test;
using ViewBroker::CPublicClientController;

namespace {

class GroupMgrTest : public DelegateTest
{
protected:
    void SetUp() override
    {
        DelegateTest::SetUp();
        Manager()->CreateGroup("Yard", "", -1);
        AddDevice("dev1", "Door", 3);
        Widgetry::CUiSingleton<CGroupMgr>::DestroyInstanceForTest();
        m_controller = CPublicClientController::CreateInstance();
        m_controller->InitManager(nullptr, nullptr, &m_delegate);
        CallRecorder::Clear();
    }
    void TearDown() override
    {
        Widgetry::CUiSingleton<CGroupMgr>::DestroyInstanceForTest();
        m_controller->UnitManager();
        CPublicClientController::DeleteInstance();
        DelegateTest::TearDown();
    }
    void Settle()
    {
        Pump();
        FlushNotifications();
        QCoreApplication::processEvents();
    }
    static std::vector<ID> AllIDs()
    {
        QList<ViewBroker::CLogicCameraModel *> cameras;
        CGroupMgr::Instance()->GetAllCameras(cameras);
        std::vector<ID> ids;
        CGroupMgr::GetCameraIDs(cameras, ids);
        return ids;
    }

    CGroupManagerDeletage m_delegate;
    CPublicClientController *m_controller = nullptr;
};

} // namespace

TEST_F(GroupMgrTest, ListsEveryCameraOfEveryAreaAndFetchesTheCamerasOfRowsThatComeAndGo)
{
    EXPECT_EQ(AllIDs(), (std::vector<ID>{1, 2, 3}));
    AddDevice("dev2", "Gate", 2);
    Settle();
    EXPECT_EQ(AllIDs(), (std::vector<ID>{1, 2, 3, 4, 5}));
    // The group row fetches its area's cameras from the model (no camera is
    // asked of the controller); each camera row its camera.
    EXPECT_EQ(CallRecorder::Texts("ViewBroker"),
              (std::vector<std::string>{"ViewBroker CPublicClientController::GetICameraByID(4)",
                                        "ViewBroker CPublicClientController::GetICameraByID(5)"}));

    CallRecorder::Clear();
    ASSERT_TRUE(Manager()->DeleteCamera(2));
    Settle();
    EXPECT_EQ(CallRecorder::Texts("ViewBroker"),
              std::vector<std::string>{"ViewBroker CPublicClientController::GetICameraByID(2)"});
    EXPECT_EQ(AllIDs(), (std::vector<ID>{1, 3, 4, 5}));
}

TEST_F(GroupMgrTest, WithoutAModelNothingIsListed)
{
    EXPECT_EQ(AllIDs().size(), 3u);
    m_controller->UnitManager(); // deletes the model the list holds
    EXPECT_TRUE(AllIDs().empty());
    Widgetry::CUiSingleton<CGroupMgr>::DestroyInstanceForTest();
    EXPECT_TRUE(AllIDs().empty()); // made without a model
    CPublicClientController::DeleteInstance();
    Widgetry::CUiSingleton<CGroupMgr>::DestroyInstanceForTest();
    EXPECT_TRUE(AllIDs().empty()); // made without a controller
    m_controller = CPublicClientController::CreateInstance();
}
