/*
 * Gives each test a throwaway program folder and undoes every process-wide change afterwards.
 * SetUp builds the folder, points the path, settings and screen overrides at it, stores a client
 * password and attaches the log capture last; MakeApp then creates the application object, and the
 * test reads back message boxes, log lines and database rows. TearDown goes the other way: the
 * application first, then the singletons, then the overrides and the folder. The scripted login
 * frame replaces the login window and answers at once from its public fields.
 */
#include "AppFixture.h"

#include "ConfigUpgradeManager.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QHostAddress>
#include <QSettings>
#include <QTcpServer>
#include <QTimer>

#include "BaseDBConn.h"
#include "ClientPasswordStore.h"
#include "ClientPropertyMgr.h"
#include "DatabaseQuery.h"
#include "DbSchema.h"
#include "GroupManager.h"
#include "IdentifyRecord.h"
#include "InitLogical.h"
#include "InterfaceSet.h"
#include "LocalDataManager.h"
#include "LogicalSettings.h"
#include "PasswordHash.h"
#include "PluginManager.h"
#include "SDKException.h"
#include "ScreenGeometry.h"
#include "SystemManager.h"
#include "TestPluginHub.h"
#include "ViewManager.h"
#include "avstage/AvstageTest.h"
#include "callrecorder/CallRecorder.h"
#include "devlink/DevlinkTest.h"
#include "endpointgate/EndpointGateTest.h"
#include "livecore/LiveCore.h"
#include "replaycore/ReplayCore.h"
#include "skyvane/SkyvaneTest.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/CustomConfigMgr.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/PublicClientController.h"
#include "viewbroker/SystemStatusMonitor.h"
#include "widgetry/TargetPath.h"
#include "widgetry/Wait.h"
#include "zezoz/FileUtil.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace fs = std::filesystem;

namespace Talvix {
namespace test {

namespace {

// Qt refers to argc and argv for as long as the application object lives, so they have static
// storage instead of being locals of MakeApp.
int g_argc = 1;
char g_name[] = "talvix_app_tests";
char *g_argv[] = {g_name, nullptr};

void ResetStandIns()
{
    DevlinkTest::Reset();
    EndpointGateTest::Reset();
    SkyvaneTest::Reset();
    AvstageTest::Reset();
    LiveCore::SetUninitHookForTest(nullptr);
    ReplayCore::SetUninitHookForTest(nullptr);
    talvix::plugintest::Reset();
    ViewBroker::CInformationMgr::ClearShownNotices();
    CallRecorder::Clear();
}

template <class T>
void Destroy()
{
    Zezoz::CSingleton<T>::DestroyInstanceForTest();
}

} // namespace

// Two snapshots of a folder can be compared with ==, since the map sorts by relative path whatever
// order the directory is read in. Folders get no entry, so an empty one leaves no trace, and links
// to folders are not entered.
std::map<std::string, std::string> FilesWithBytes(const std::string &folder)
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        // An empty file inserts nothing and sets the failbit of bytes, but str() still gives the
        // empty string, so the file keeps its entry.
        bytes << in.rdbuf();
        files[fs::relative(entry.path(), folder).string()] = bytes.str();
    }
    return files;
}

fs::path LinkToUsers(const std::string &dir, const std::string &link, const std::string &user)
{
    const fs::path place = dir + link;
    // With user "/u/", the link "maintain/Setup.xml" leads to "/u/Setup.xml", while
    // "maintain/WidgetLayout", which has no extension, leads to "/u/" itself.
    const fs::path target = place.has_extension() ? fs::path(user) / place.filename() : fs::path(user);
    // create_symlink fails where something already stands. If that is a link, remove_all takes the
    // link only and leaves what it points to.
    fs::remove_all(place);
    fs::create_directories(place.parent_path());
    fs::create_symlink(target, place);
    return target;
}

// Q_OBJECT in a source file needs the include of AppFixture.moc at the end. The raw owner pointer
// stays valid because the owner deletes the dialog in its destructor.
class CScriptedLoginFrame::CDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CDialog(CScriptedLoginFrame *owner) : m_owner(owner) {}
    // Shows nothing and enters no event loop, so it cannot block. The count goes up first, so a
    // script in its first run sees runs == 1; changeLanguage and result are read after the script,
    // which may therefore still set them.
    int exec() override
    {
        ++m_owner->runs;
        if (m_owner->onRun)
            m_owner->onRun();
        if (m_owner->changeLanguage)
            emit SignalLauguageUpdate();
        return m_owner->result;
    }
signals:
    void SignalLauguageUpdate();

private:
    CScriptedLoginFrame *m_owner;
};

CScriptedLoginFrame::CScriptedLoginFrame() = default;
// Defined here because CDialog is incomplete in the header. A frame that was never asked for its
// dialog deletes a null pointer, which does nothing.
CScriptedLoginFrame::~CScriptedLoginFrame() { delete m_pDialog; }

// Creates the dialog if there is none yet. The reject does not change what exec() answers, which
// is still the result field.
void CScriptedLoginFrame::OnCloseBtnClicked()
{
    GetDialog()->reject();
}

// Made on first use: the test may make the frame before the application.
QDialog *CScriptedLoginFrame::GetDialog()
{
    if (m_pDialog == nullptr)
        m_pDialog = new CDialog(this);
    return m_pDialog;
}

// A failed ASSERT ends SetUp at once; the test body is then skipped but TearDown still runs, so
// TearDown has to cope with a half-built fixture.
void AppTest::SetUp()
{
    std::string tmpl = (fs::temp_directory_path() / "talvixappXXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, hence the writable buffer.
    ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
    m_root = tmpl;
    m_dir = m_root + "/bin/";
    for (const char *sub : {"bin/log", "bin/schema", "bin/WidgetLayout", "home", "config", "run"})
        fs::create_directories(m_root + "/" + sub);
    // The XDG base directory rules ask for a runtime folder that only its owner can enter, and
    // create_directories leaves the mode to the umask.
    chmod((m_root + "/run").c_str(), 0700);
    for (const char *db : {"Entity", "Local", "System"}) {
        const std::string schema = std::string(TALVIX_SCHEMA_DIR) + "/" + db + ".sql";
        std::string error;
        ASSERT_TRUE(talvix::dbschema::CreateDatabaseFromSchema(schema, m_dir + db, &error)) << error;
        fs::copy_file(schema, m_dir + "schema/" + db + ".sql");
    }
    std::ofstream(m_dir + "Plugin.xml") << "<PluginList></PluginList>";
    // The shipped defaults the first start makes the configuration files from.
    fs::create_directories(m_dir + "maintain");
    fs::copy_file(TALVIX_RESOURCES_DIR "/Setup.xml.benchmark", m_dir + "maintain/Setup.xml.benchmark");
    fs::copy_file(TALVIX_DESETUP_BENCHMARK, m_dir + "maintain/DESetup.xml.benchmark");
    // The upgrade server's file as shipped; the settings name a port of the
    // test's own (SetClientPassword).
    fs::copy_file(std::string(TALVIX_PROGRAM_DIR) + "ServerConfg.xml", m_dir + "ServerConfg.xml");
    setenv("HOME", (m_root + "/home").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (m_root + "/run").c_str(), 1);
    // Affects only QSettings objects made later, so it has to come before the application object.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(m_root + "/config"));
    // The folder overrides come before SetClientPassword, which opens the password store and the
    // system settings of this folder.
    Zezoz::FileUtil::SetCurExeDirForTest(m_dir);
    Widgetry::SetTargetPathForTest(QString::fromStdString(m_dir));
    SetScreenGeometriesForTest({QRect(0, 0, 1280, 1024)});
    Widgetry::SetShortWaitsForTest(true);
    // m_answer is read at each box, so a test can change it between two boxes. The hook captures
    // this, and TearDown must clear it.
    Widgetry::CWarningDlg::SetAnswerHookForTest([this](const Widgetry::CWarningDlg::Message &m) {
        m_messages.push_back(m);
        return m_answer;
    });
    ResetStandIns();
    m_messages.clear();
    m_answer = 1;
    // Process-wide, and set before the password below is stored; TearDown puts the default back.
    ASSERT_TRUE(CClientPasswordStore::SetHashIterations(1000));
    SetClientPassword(true);
    // A login window that no test asked for fails the test instead of
    // waiting for an operator.
    SetLoginFrameFactory([]() -> std::unique_ptr<ILoginFrame> {
        auto frame = std::make_unique<CScriptedLoginFrame>();
        // ADD_FAILURE does not stop the run, so the gate still needs an answer: 0 is
        // QDialog::Rejected.
        frame->result = 0;
        frame->onRun = [] { ADD_FAILURE() << "the login window was shown"; };
        return frame;
    });
    // Attached last, so the log lines of the set-up itself are not counted in the test's.
    m_capture = Zezoz::CCaptureAppender::Attach();
}

void AppTest::ResetApp()
{
    // Notices close on their own timers in the program; those still open
    // go before the application object does.
    QList<QPointer<QWidget>> notices;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "ViewBrokerNotice" || w->objectName() == "WidgetryNotice")
            notices.append(w);
    // Deleting one notice may delete another that belongs to it; its QPointer is then null and the
    // delete does nothing.
    for (const QPointer<QWidget> &notice : notices)
        delete notice.data();
    m_app.reset();
}

void AppTest::TearDown()
{
    ResetApp();
    SetLoginFrameFactory(nullptr);
    // What a failed test may have left running.
    talvix::UninitLogical();
    Zezoz::CSingleton<talvix::CPluginManager>::Instance()->Uninit();
    Destroy<talvix::CPluginManager>();
    Zezoz::CSingleton<talvix::CGroupManager>::Instance()->Clear();
    Destroy<talvix::CGroupManager>();
    Destroy<talvix::CViewManager>();
    Destroy<talvix::CLocalDataManager>();
    Destroy<talvix::CSystemManager>();
    Destroy<talvix::CSDKException>();
    Destroy<talvix::CLogicalSettings>();
    Destroy<Zezoz::CMessageLoopForDevlinkSDK>();
    Destroy<Zezoz::CMessageLoopForCleanup>();
    Destroy<Zezoz::CMessageLoopForNotify>();
    // The connections go after the managers and message loops above, which may still use them.
    Destroy<talvix::CEntityDBConn>();
    Destroy<talvix::CLocalDBConn>();
    Destroy<talvix::CSystemDBConn>();
    Destroy<talvix::CInterfaceSet>();
    Destroy<CIdentifyLibGuard>();
    Zezoz::IdentifyUtil::ReleaseIdentifyLib();
    Zezoz::CSingleton<ViewBroker::CCustomConfigMgr>::Instance()->ClearCustomValues();
    ViewBroker::CDebuggingOptionMgrManager::SetEnableUpgradeServer(true);
    ViewBroker::CPublicClientController::DeleteInstance();
    ViewBroker::CSystemStatusMonitor::DeleteInstance();
    CClientPropertyMgr::DestroyInstanceForTest();
    Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::DestroyInstanceForTest();
    Widgetry::CUiSingleton<CConfigUpgradeManager>::DestroyInstanceForTest();
    Widgetry::CWarningDlg::SetAnswerHookForTest(nullptr);
    Widgetry::SetShortWaitsForTest(false);
    SetScreenGeometriesForTest({});
    ResetStandIns();
    // Null when SetUp ended early, since the capture is attached on its last line.
    if (m_capture)
        m_capture->Detach();
    Widgetry::SetTargetPathForTest(QString());
    Zezoz::FileUtil::SetCurExeDirForTest(std::string());
    CClientPasswordStore::SetHashIterations(PasswordHash::kDefaultIterations);
    fs::remove_all(m_root);
}

// The returned reference is good until the next MakeApp or ResetApp.
CTalvixApplication &AppTest::MakeApp()
{
    // Qt allows one application object at a time, and reset(new ...) alone would construct the new
    // one before deleting the old.
    ResetApp();
    m_app.reset(new CTalvixApplication(QString::fromLatin1(CTalvixApplication::kApplicationId), g_argc, g_argv));
    return *m_app;
}

// A count of 2 lists M0 and M1, in plugins/libM0.so and plugins/libM1.so, each with a .json beside
// it; 0 writes an empty list. A second call replaces the list of the first.
void AppTest::InstallManagerPlugins(int count)
{
    std::string list = "<PluginList>";
    for (int i = 0; i < count; ++i) {
        const std::string name = "M" + std::to_string(i);
        const std::string file = "plugins/lib" + name + ".so";
        fs::create_directories(m_dir + "plugins");
        // Each plug-in gets its own file because the dynamic loader would treat one file listed
        // twice as a single library, with shared static data.
        fs::copy_file(TEST_MANAGER_PLUGIN, m_dir + file, fs::copy_options::overwrite_existing);
        std::ofstream(m_dir + file + ".json") << R"({"name": ")" << name << "\"}";
        list += R"(<Plugin id=")" + name + R"(" type="manager">)" + file + "</Plugin>";
    }
    std::ofstream(m_dir + "Plugin.xml") << list << "</PluginList>";
}

void AppTest::Execute(const std::string &db, const std::string &sql)
{
    ExecuteSql(m_dir + db, sql);
}

std::vector<std::string> AppTest::Query(const std::string &db, const std::string &sql)
{
    return QueryFirstColumn(m_dir + db, sql);
}

void AppTest::SetClientPassword(bool enableAutoLogin)
{
    {
        CClientPasswordStore store;
        const CClientPasswordValue<int> count = store.GetRowCount();
        ASSERT_TRUE(count.IsRead());
        // On a later call the stored password stays as it is and only the settings change.
        if (count.value == 0) {
            ASSERT_TRUE(store.CreatePassword(QString::fromLatin1(kPassword), false));
        }
    }
    // Through the settings, as the login window sets it; the start-up then
    // reads them afresh.
    talvix::CSystemConfig *settings = Zezoz::CSingleton<talvix::CSystemManager>::Instance()->GetSystemConfig();
    settings->Load();
    settings->SetEnableAutoLogin(enableAutoLogin);
    // A parallel run on the shipped port would meet the port dialog.
    QTcpServer probe;
    // Port 0 lets the system pick a free port. The probe gives it up when this function returns,
    // so the program can listen on it afterwards.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    settings->SetUpgradeServerPort(probe.serverPort());
    settings->Save();
    Destroy<talvix::CSystemManager>();
    Destroy<talvix::CSystemDBConn>();
}

// Leaves the EnableAutoLogin setting as SetClientPassword last wrote it.
void AppTest::RemoveClientPassword()
{
    Execute("System", "DELETE FROM ClientPassword");
}

std::vector<std::string> AppTest::StartUpLines(const std::string &level) const
{
    std::vector<std::string> lines;
    for (const auto &e : m_capture->Events())
        if (e.logger == "Talvix.TalvixApplication" && e.level == level)
            lines.push_back(e.message);
    return lines;
}

std::vector<std::string> AppTest::LinesAt(const std::string &level) const
{
    std::vector<std::string> lines;
    for (const auto &e : m_capture->Events())
        if (e.level == level)
            lines.push_back(e.message);
    return lines;
}

int AppTest::CountLines(const std::string &message) const
{
    int n = 0;
    // Adds 1 for each exact match of the whole text, at any level and from any logger.
    for (const auto &e : m_capture->Events())
        n += e.message == message;
    return n;
}

} // namespace test
} // namespace Talvix

#include "AppFixture.moc"
