#include "LogicFixture.h"

#include <sqlite3.h>

#include <filesystem>

#include <QString>

#include "BaseDBConn.h"
#include "BroadcastCtrl.h"
#include "GroupManager.h"
#include "InitLogical.h"
#include "InterfaceSet.h"
#include "LocalDataManager.h"
#include "LogicalSettings.h"
#include "SDKException.h"
#include "SystemManager.h"
#include "ViewManager.h"
#include "avstage/AvstageTest.h"
#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkTest.h"
#include "endpointgate/EndpointGateTest.h"
#include "skyvane/SkyvaneTest.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/TargetPath.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace Zezoz {
// Declared in ErrorCode's own namespace so that GoogleTest finds it by argument-dependent lookup
// and prints a failed comparison as, say, "(1, 17)".
std::ostream &operator<<(std::ostream &os, const ErrorCode &e)
{
    return os << "(" << e.module << ", " << e.code << ")";
}
} // namespace Zezoz

namespace talvix {
namespace test {

namespace {
void ResetStandIns()
{
    DevlinkTest::Reset();
    EndpointGateTest::Reset();
    SkyvaneTest::Reset();
    AvstageTest::Reset();
    DeviceSim::CDeviceNetwork::Instance().ResetForTest();
    CallRecorder::Clear();
}
} // namespace

void LogicTest::SetUp()
{
    // A fatal failure inside a helper leaves only that helper. The wrapper makes SetUp return as
    // well, before it goes on without a folder.
    ASSERT_NO_FATAL_FAILURE(m_folder.Make({"Entity", "Local", "System"}));
    ASSERT_NO_FATAL_FAILURE(m_folder.SetHome("home"));
    m_dir = m_folder.Dir();
    m_home = m_folder.Root() + "/home";
    std::filesystem::create_directories(m_dir + "log");
    // copy_file reports an error if the target already exists, so this relies on the folder being
    // new for each test.
    std::filesystem::copy_file(TALVIX_DEVICESIM_TABLE,
                               m_dir + DeviceSim::CDeviceNetwork::kFileName);
    Widgetry::SetTargetPathForTest(QString::fromStdString(m_dir));
    ResetStandIns();
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Start();
    Zezoz::CSingleton<Zezoz::CMessageLoopForDevlinkSDK>::Instance()->Start();
    m_capture = Zezoz::CCaptureAppender::Attach();
}

void LogicTest::TearDown()
{
    // The result is ignored, because a test may have stopped the layer itself or never started it,
    // and the answer is then false.
    UninitLogical();
    Settle();
    Zezoz::CSingleton<CBroadcastCtrl>::DestroyInstanceForTest();
    // Clear may post further work, so the loops are drained once more while the group manager
    // still exists.
    Zezoz::CSingleton<CGroupManager>::Instance()->Clear();
    Settle();
    Zezoz::CSingleton<CGroupManager>::DestroyInstanceForTest();
    Zezoz::CSingleton<CViewManager>::DestroyInstanceForTest();
    Zezoz::CSingleton<CLocalDataManager>::DestroyInstanceForTest();
    Zezoz::CSingleton<CSystemManager>::DestroyInstanceForTest();
    Zezoz::CSingleton<CSDKException>::DestroyInstanceForTest();
    Zezoz::CSingleton<CLogicalSettings>::DestroyInstanceForTest();
    Zezoz::CSingleton<Zezoz::CMessageLoopForDevlinkSDK>::DestroyInstanceForTest();
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::DestroyInstanceForTest();
    Zezoz::CSingleton<CEntityDBConn>::DestroyInstanceForTest();
    Zezoz::CSingleton<CLocalDBConn>::DestroyInstanceForTest();
    Zezoz::CSingleton<CSystemDBConn>::DestroyInstanceForTest();
    Zezoz::CSingleton<CInterfaceSet>::DestroyInstanceForTest();
    ViewBroker::CPublicClientController::DeleteInstance();
    ResetStandIns();
    // GoogleTest calls TearDown even after a fatal failure in SetUp, in which case the capture may
    // never have been attached.
    if (m_capture)
        m_capture->Detach();
    Widgetry::SetTargetPathForTest(QString());
    m_folder.Remove();
}

void LogicTest::SetNetworkPerformance(int performance)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((m_dir + "System").c_str(), &db), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    // The performance is the first placeholder and the three saved paths follow. The other columns
    // are fixed in the text.
    const char *sql =
        "INSERT INTO System (DisplayScale, EnableToolBar, NetworkPerformance, PlayPerformance, "
        "EnableAutoLogin, EnableResumePreview, EnableAutoSyncTime, SyncTime, SnapshotPicType, "
        "VideoSavedPath, PictureSavedPath, ProfileSavedPath, EnableDisconnectMultiStreams, "
        "EnablePwdSafeTip, EnableWheelControlZoom, ApplicationMaximizationType, DownloadFileMode, "
        "EnableDeviceAutoUpgrade, UpgradeServerPort, EnableAutoChangeStreamType, EnableHardDecode, "
        "EnableHighlightShow, EnableRuleShow) "
        "VALUES (0, 1, ?, 1, 0, 1, 0, '00:00:00', 0, ?, ?, ?, 0, 1, 0, 0, 0, 1, 15200, 1, 0, 0, 1)";
    ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    const std::string video = m_home + "/video/", picture = m_home + "/capture/",
                      profile = m_home + "/config/";
    sqlite3_bind_int(st, 1, performance);
    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite take its own copy of the text.
    sqlite3_bind_text(st, 2, video.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, picture.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, profile.c_str(), -1, SQLITE_TRANSIENT);
    // EXPECT and not ASSERT, so that the statement and the connection are released even when the
    // insert fails.
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void LogicTest::Settle()
{
    // Work on the device-SDK loop can post to the notify loop, so the other order could leave a
    // notice waiting.
    ASSERT_TRUE(Zezoz::CSingleton<Zezoz::CMessageLoopForDevlinkSDK>::Instance()->Flush());
    ASSERT_TRUE(Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Flush());
}

} // namespace test
} // namespace talvix
