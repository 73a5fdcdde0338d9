#include "LogicFixture.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>

#include <QString>

#include "BaseDBConn.h"
#include "BroadcastCtrl.h"
#include "DbSchema.h"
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
#include "zezoz/FileUtil.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace Zezoz {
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
    char tmpl[] = "/tmp/logicXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    m_root = tmpl;
    m_dir = m_root + "/bin/";
    m_home = m_root + "/home";
    std::filesystem::create_directories(m_dir + "log");
    std::filesystem::create_directories(m_home);
    const char *home = getenv("HOME");
    m_hadHome = home != nullptr;
    if (home)
        m_oldHome = home;
    setenv("HOME", m_home.c_str(), 1);
    for (const char *db : {"Entity", "Local", "System"}) {
        std::string error;
        ASSERT_TRUE(dbschema::CreateDatabaseFromSchema(
            std::string(TALVIX_SCHEMA_DIR) + "/" + db + ".sql", m_dir + db, &error))
            << error;
    }
    std::filesystem::copy_file(TALVIX_DEVICESIM_TABLE,
                               m_dir + DeviceSim::CDeviceNetwork::kFileName);
    Zezoz::FileUtil::SetCurExeDirForTest(m_dir);
    Widgetry::SetTargetPathForTest(QString::fromStdString(m_dir));
    ResetStandIns();
    Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Start();
    Zezoz::CSingleton<Zezoz::CMessageLoopForDevlinkSDK>::Instance()->Start();
    m_capture = Zezoz::CCaptureAppender::Attach();
}

void LogicTest::TearDown()
{
    UninitLogical();
    Settle();
    Zezoz::CSingleton<CBroadcastCtrl>::DestroyInstanceForTest();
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
    if (m_capture)
        m_capture->Detach();
    Widgetry::SetTargetPathForTest(QString());
    Zezoz::FileUtil::SetCurExeDirForTest(std::string());
    if (m_hadHome)
        setenv("HOME", m_oldHome.c_str(), 1);
    else
        unsetenv("HOME");
    std::filesystem::remove_all(m_root);
}

void LogicTest::SetNetworkPerformance(int performance)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((m_dir + "System").c_str(), &db), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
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
    sqlite3_bind_text(st, 2, video.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, picture.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, profile.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void LogicTest::Settle()
{
    ASSERT_TRUE(Zezoz::CSingleton<Zezoz::CMessageLoopForDevlinkSDK>::Instance()->Flush());
    ASSERT_TRUE(Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->Flush());
}

} // namespace test
} // namespace talvix
