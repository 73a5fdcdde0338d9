// The start-up and shut-down steps in process: configuration files, the
// database reset request, the login gate (automatic login, the scripted and
// the real login window), the failure ends of rows 6 to 10, the lock bar of
// row 19, the splash ranges and the order of calls across the stand-ins.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QLockFile>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtTest/QTest>

#include "EventBound.h"
#include "AppFixture.h"
#include "ClientPropertyMgr.h"
#include "InterfaceSet.h"
#include "KilledWrite.h"
#include "LoginFrame.h"
#include "LoginTip.h"
#include "ProgramFolderLock.h"
#include "QuitSignals.h"
#include "ScreenGeometry.h"
#include "TalvixRuda.h"
#include "TestPluginHub.h"
#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"
#include "schemashift/DBUpdate.h"
#include "DBCheckImpl.h"
#include "DBExportImpl.h"
#include "DBImportImpl.h"
#include "DeviceDBOperation.h"
#include "viewbroker/DBOperation.h"
#include "viewbroker/ErrorInfo.h"
#include "viewbroker/FolderAt.h"
#include "viewbroker/takeover/Untaken.h"
#include "DbSchema.h"
#include "devlink/DevlinkTest.h"
#include "livecore/LiveCore.h"
#include "replaycore/ReplayCore.h"
#include "ChildTemp.h"
#include "ControlPanel.h"
#include "FailingDisk.h"
#include "FifoWaitBound.h"
#include "SaidWhere.h"
#include "DefaultLayouts.h"
#include "InitGuiObject.h"
#include "InitLogicalObject.h"
#include "LayoutManager.h"
#include "ViewElementManager.h"
#include "ViewStoregeManager.h"
#include "InitUpgradeServerObject.h"
#include "PatchServiceTest.h"
#include "SystemConfig.h"
#include "SystemManager.h"
#include "viewbroker/CustomConfigMgr.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/ProgramPlace.h"
#include "UnreachableFile.h"
#include "WithoutFileRights.h"
#include "viewbroker/ClientConfigManager.h"
#include "vyr/vyr.h"
#include "widgetry/File.h"
#include "widgetry/GuiInit.h"
#include "widgetry/TargetPath.h"
#include "zezoz/FileUtil.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

using namespace Talvix;
using Talvix::test::AppTest;
using Talvix::test::CScriptedLoginFrame;
using Texts = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The index of the first recorded call whose text starts with prefix; -1
// when there is none.
long IndexOf(const Texts &calls, const std::string &prefix)
{
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].compare(0, prefix.size(), prefix) == 0)
            return static_cast<long>(i);
    return -1;
}

// The device plug-in's database and key as its first start leaves them
// (an export takes them with "Entity" or writes nothing), and its database
// operation registered for the import while this lives.
class DeviceSetForImport
{
public:
    explicit DeviceSetForImport(const std::string &dir)
    {
        std::string error;
        made = talvix::dbschema::CreateDatabaseFromSchema(TALVIX_DEVICE_SCHEMA, dir + "Device", &error);
        std::ofstream(dir + "DevicePlugin.key", std::ios::binary) << std::string(32, 'k');
        talvix::SetDBOperationMapGetter([this](talvix::DBOperationMap &map) { map["Device"] = &m_operation; });
    }
    ~DeviceSetForImport() { talvix::SetDBOperationMapGetter(talvix::DBOperationMapGetter()); }
    bool made = false;

private:
    DevicePlugin::CDeviceDBOperation m_operation;
};

// Exports the folder's databases and configuration to an archive and
// imports it: pending for the next start.
void ExportAndImport(const std::string &archive)
{
    talvix::CDBExportImpl exporter;
    ViewBroker::CDBExportOperation exportOperation(&exporter);
    exportOperation.SetExportedFile(QString::fromStdString(archive));
    ASSERT_EQ(0, exportOperation.Exec()) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
    talvix::CDBImportImpl importer;
    ViewBroker::CDBImportOperation importOperation(&importer);
    importOperation.SetImportedFile(QString::fromStdString(archive));
    ASSERT_EQ(0, importOperation.Exec()) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
}

// Installs a scripted login window that the test keeps hold of.
CScriptedLoginFrame *InstallLoginFrame(std::unique_ptr<CScriptedLoginFrame> &holder)
{
    holder.reset(new CScriptedLoginFrame);
    CScriptedLoginFrame *frame = holder.get();
    SetLoginFrameFactory([&holder]() -> std::unique_ptr<ILoginFrame> { return std::move(holder); });
    return frame;
}

const Texts kStartLines = {"InitLibxml2 Success.",  "InitLibraryPath Success.", "LoadFont Success.",
                           "LoadConfigFile Success.", "LoadSkin Success.", "LoadStyle Success.",
                           "InitGuiToolKit Success.",
                           "InitDatabase Success.", "InitLogical Success.",
                           "Init Base Success.",    "InitSerialKB Success.",
                           "CSystemStatusMonitor Create Instance.", "InitUpgradeServer Success.",
                           "InitPlugin Success.",
                           "InitRemoteConfig Success.", "InitFullScreenLockWidget Success."};
const Texts kStopLines = {"UninitRemoteConfig Success.", "UninitGui Success.", "UninitWebServer Success.",
                          "UninitBase Success.", "UninitPlugin Success.", "UninitUpgradeServer Success."};

// The names in the folder that begin with prefix.
std::vector<std::string> FilesStartingWith(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> found;
    for (const auto &entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0)
            found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

TEST_F(AppTest, AFullStartLogsEveryStepInOrderAndShutsDownInOrder)
{
    CTalvixApplication &app = MakeApp();
    EXPECT_FALSE(app.quitOnLastWindowClosed()) << "closing every window must not end the program";
    ASSERT_TRUE(app.Init());
    EXPECT_EQ(kStartLines, StartUpLines());
    // The upgrade server answers on the settings' port while the program runs.
    const quint16 port =
        Zezoz::CSingleton<talvix::CSystemManager>::Instance()->GetSystemConfig()->GetUpgradeServerPort();
    ASSERT_NE(nullptr, app.GetInitUpgradeServerObjectForTest());
    EXPECT_TRUE(app.GetInitUpgradeServerObjectForTest()->IsStarted());
    EXPECT_EQ(port, PatchServiceTest::ListeningPort());
    // Row 19's lock bar: a hidden top-level window with the program's style,
    // until the event filter shows it over a full-screen view.
    QPointer<QWidget> bar;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "_quillon_FullScreenLockWidget")
            bar = w;
    ASSERT_FALSE(bar.isNull());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(bar->styleSheet().isEmpty());
    EXPECT_EQ(Widgetry::CFile::ReadAll({"Talvix.qss"}, ":/Talvix/Qss/Qss/Talvix/"), bar->styleSheet());
    app.UnInit();
    Texts all = kStartLines;
    all.insert(all.end(), kStopLines.begin(), kStopLines.end());
    EXPECT_EQ(all, StartUpLines());
    EXPECT_TRUE(m_messages.empty());
    DestroyApp();
    EXPECT_TRUE(bar.isNull()) << "the lock bar goes with the application";
    EXPECT_EQ(1, CountLines("UnititLogical Success."));
    EXPECT_EQ(1, CountLines("UninitLibxml2 Success."));
    // The registry keeps no pointer to the hubs that went with the application.
    EXPECT_EQ(nullptr, Zezoz::CSingleton<talvix::CInterfaceSet>::Instance()->GetObserverDataHub());
    EXPECT_EQ(nullptr, Zezoz::CSingleton<talvix::CInterfaceSet>::Instance()->GetNetworkDataHub());
}

namespace {
QStringList RegisteredNames()
{
    std::vector<RegisteredView> views;
    CViewStoregeManager::Instance()->GetAllViews(views);
    QStringList names;
    for (const RegisteredView &view : views)
        names << (view.widget != nullptr ? view.widget->GetName() : QStringLiteral("null"));
    return names;
}

void DestroyGuiSingletons()
{
    CViewStoregeManager::Instance()->ReleaseAll();
    CViewStoregeManager::DestroyInstanceForTest();
    CViewElementManager::DestroyInstanceForTest();
    CLayoutManager::DestroyInstanceForTest();
    CDefaultClientTitleAPI::DestroyInstanceForTest();
    CDefaultClientControlPanelAPI::DestroyInstanceForTest();
    CDefaultClientMainWindowAPI::DestroyInstanceForTest();
}
} // namespace

TEST_F(AppTest, TheGuiStepsRunOnlyWhenCalledOnceAndAreUndoneByUninitGuiOrTheApplicationsEnd)
{
    CTalvixApplication &app = MakeApp();
    ASSERT_TRUE(app.Init());
    EXPECT_EQ(nullptr, app.GetInitGuiObjectForTest()) << "the start-up does not run them";

    app.InitGui();
    QPointer<CInitGuiObject> gui = app.GetInitGuiObjectForTest();
    ASSERT_FALSE(gui.isNull());
    EXPECT_EQ(&app, gui->parent());
    EXPECT_TRUE(gui->IsInited());
    EXPECT_TRUE(CLayoutManager::Instance()->IsLoaded());
    QPointer<CControlPanelManager> model = CInitGuiObject::GetControlPanelManager();
    ASSERT_FALSE(model.isNull());
    const QStringList names = RegisteredNames();
    for (const char *name : {"SystemOption", "ControlPanel", "EditFunction"})
        EXPECT_TRUE(names.contains(name)) << name;
    app.InitGui();
    EXPECT_EQ(gui.data(), app.GetInitGuiObjectForTest());
    EXPECT_EQ(model.data(), CInitGuiObject::GetControlPanelManager()) << "once only";
    EXPECT_EQ(names, RegisteredNames());

    // The shut-down logs the GUI line without undoing anything.
    app.UnInit();
    EXPECT_EQ(1, CountLines("UninitGui Success."));
    EXPECT_TRUE(gui->IsInited());

    app.UninitGui();
    EXPECT_FALSE(gui->IsInited());
    EXPECT_TRUE(model.isNull());
    EXPECT_FALSE(CLayoutManager::Instance()->IsLoaded());
    EXPECT_TRUE(RegisteredNames().isEmpty());
    app.UninitGui(); // nothing left to undo

    app.InitGui();
    model = CInitGuiObject::GetControlPanelManager();
    ASSERT_FALSE(model.isNull());
    DestroyApp();
    EXPECT_TRUE(gui.isNull());
    EXPECT_TRUE(model.isNull()) << "the object undoes the steps as it goes";
    EXPECT_TRUE(RegisteredNames().isEmpty());
    DestroyGuiSingletons();
}

TEST_F(AppTest, WithoutTheUpgradeServerNeitherItsLinesNorItsObject)
{
    ViewBroker::CDebuggingOptionMgrManager::SetEnableUpgradeServer(false);
    CTalvixApplication &app = MakeApp();
    ASSERT_TRUE(app.Init());
    EXPECT_EQ(nullptr, app.GetInitUpgradeServerObjectForTest());
    EXPECT_EQ(0, PatchServiceTest::ListeningPort());
    app.UnInit();
    Texts all = kStartLines;
    all.insert(all.end(), kStopLines.begin(), kStopLines.end());
    all.erase(std::remove_if(all.begin(), all.end(),
                             [](const std::string &line) { return line.find("nitUpgradeServer") != std::string::npos; }),
              all.end());
    ASSERT_EQ(kStartLines.size() + kStopLines.size() - 2, all.size());
    EXPECT_EQ(all, StartUpLines());
    DestroyApp();
}

TEST_F(AppTest, TheDatabaseResetRequestResetsOnceThenIsGone)
{
    Execute("Entity", "INSERT INTO Grouping (ID, Name) VALUES (7, 'Kept unless reset')");
    QSettings("TalvixPCNVR").setValue("RestoreDefaultPara", true);
    // The reset empties the client password too: the login window asks for
    // a first one, and the operator gives it.
    std::vector<int> modes;
    SetLoginFrameFactory([&modes]() -> std::unique_ptr<ILoginFrame> {
        auto frame = std::make_unique<CScriptedLoginFrame>();
        CScriptedLoginFrame *seen = frame.get();
        frame->onRun = [&modes, seen] { modes.push_back(seen->GetLoginMode()); };
        return frame;
    });
    ASSERT_TRUE(MakeApp().Init());
    m_app->UnInit();
    DestroyApp();
    EXPECT_TRUE(Query("Entity", "SELECT Name FROM Grouping").empty());
    EXPECT_EQ(std::vector<int>{0}, modes);
    EXPECT_FALSE(QSettings("TalvixPCNVR").contains("RestoreDefaultPara"));
    EXPECT_EQ(1u, ViewBroker::CInformationMgr::GetEvents().size());

    Execute("Entity", "INSERT INTO Grouping (ID, Name) VALUES (7, 'Kept unless reset')");
    ASSERT_TRUE(MakeApp().Init());
    m_app->UnInit();
    DestroyApp();
    EXPECT_EQ(Texts{"Kept unless reset"}, Query("Entity", "SELECT Name FROM Grouping"));
}

TEST_F(AppTest, TheWidgetLayoutFileIsMadeWhenUnreadableAndKeptWhenWellFormed)
{
    const std::string layout = m_dir + "WidgetLayout/CustomWidgetLayout.xml";
    const struct {
        const char *before;
        const char *after;
        const char *kept; // where the unreadable file is kept aside
    } cases[] = {{nullptr, "<Config/>", nullptr},
                 {"<Config><Broken></Config>", "<Config/>", ".bad"},
                 {"<Config><Frame FrameID=\"a\"/></Config>", "<Config><Frame FrameID=\"a\"/></Config>", nullptr},
                 {"garbage", "<Config/>", ".bad.1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before ? c.before : "none");
        std::remove(layout.c_str());
        if (c.before)
            std::ofstream(layout) << c.before;
        m_capture->Clear();
        ASSERT_TRUE(MakeApp().Init());
        m_app->UnInit();
        DestroyApp();
        EXPECT_EQ(c.after, ReadFile(layout));
        const Texts warnings = StartUpLines("WARN");
        if (c.kept) {
            EXPECT_EQ(c.before, ReadFile(layout + c.kept));
            EXPECT_EQ((Texts{"The widget layout file [" + layout + "] is not well-formed XML; kept as [" + layout +
                             c.kept + "], an empty one is written."}),
                      warnings);
        } else {
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        }
    }
    EXPECT_EQ("<Config><Broken></Config>", ReadFile(layout + ".bad"));
}

// A link where the start takes over the copies an import left: nothing
// behind it is written, moved or taken over, the link stays, and each start
// says so once, on screen and in the log.
TEST_F(AppTest, ALinkWhereTheStartTakesConfigurationIsToldOnceEachStartAndNothingBehindItChanges)
{
    // To the user's folder, or to the file of its name there.
    for (const char *link : {"maintain/Setup.xml", "maintain/WidgetLayout/CustomWidgetLayout.xml"}) {
        SCOPED_TRACE(link);
        TearDown();
        SetUp();
        std::ofstream(m_dir + "WidgetLayout/CustomWidgetLayout.xml") << "<Config><Working/></Config>";
        fs::create_directories(m_dir + "maintain/WidgetLayout");
        // The user's files, among them a layout that is no XML (one of the
        // program's own would be kept aside and written afresh).
        const std::string user = m_root + "/user/";
        fs::create_directories(user);
        std::ofstream(user + "notes.txt") << "mine";
        std::ofstream(user + "CustomWidgetLayout.xml") << "<Config><Broken>";
        std::ofstream(user + "Setup.xml") << "<ClientConfig Version=\"2.7.0.1\"><Item9><Value>the user's</Value>"
                                             "</Item9></ClientConfig>";
        const auto mine = Talvix::test::FilesWithBytes(user);
        const fs::path place = m_dir + link;
        const fs::path target = Talvix::test::LinkToUsers(m_dir, link, user);
        const std::string layout = ReadFile(m_dir + "WidgetLayout/CustomWidgetLayout.xml");

        const std::string refusal = ViewBroker::ProgramPlaceRefusal(link).toStdString() + ".";
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            m_messages.clear();
            m_capture->Clear();
            ASSERT_TRUE(MakeApp().Init());
            m_app->UnInit();
            DestroyApp();
            EXPECT_EQ(1u, m_messages.size());
            const std::string shown = m_messages.empty() ? std::string() : m_messages[0].strText.toStdString();
            EXPECT_NE(std::string::npos, shown.find(refusal)) << shown;
            EXPECT_EQ(shown.find(refusal), shown.rfind(refusal)) << "told twice: " << shown;
            // In the log too, and no line twice.
            const Texts errors = StartUpLines("ERROR");
            EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                                    [&](const std::string &line) { return line.find(refusal) != std::string::npos; }));
            EXPECT_EQ(std::set<std::string>(errors.begin(), errors.end()).size(), errors.size());
            EXPECT_EQ(mine, Talvix::test::FilesWithBytes(user));
            ASSERT_TRUE(fs::is_symlink(place));
            EXPECT_EQ(target, fs::read_symlink(place));
            EXPECT_EQ(layout, ReadFile(m_dir + "WidgetLayout/CustomWidgetLayout.xml")) << "nothing taken over";
        }
    }
}

// What a start tells of its configuration steps is logged where it was
// said: the step's own signature and line, not the helper that logs it.
TEST_F(AppTest, EachStartLineNamesTheStepThatSaidIt)
{
    const std::string user = m_root + "/user/";
    fs::create_directories(user);
    std::ofstream(user + "Setup.xml") << "<ClientConfig/>";
    Talvix::test::LinkToUsers(m_dir, "maintain/Setup.xml", user);
    fs::remove(m_dir + "WidgetLayout/CustomWidgetLayout.xml");
    fs::create_directories(m_dir + "WidgetLayout/CustomWidgetLayout.xml/mine");
    ASSERT_TRUE(MakeApp().Init());
    m_app->UnInit();
    DestroyApp();
    std::map<std::string, int> lines; // signature: line
    for (const auto &e : m_capture->Events()) {
        // The Parts give the initialisation of the logic its location by name.
        if (e.file != "logical/InitLogical") {
            EXPECT_TRUE(talvix::test::LoggedWhereItIsWritten(e));
        }
        if (e.level == "ERROR" && e.logger == "Talvix.TalvixApplication" &&
            (e.message.find("maintain/Setup.xml") != std::string::npos ||
             e.message.find("WidgetLayout/CustomWidgetLayout.xml") != std::string::npos))
            lines[e.function] = e.line;
    }
    ASSERT_EQ(2u, lines.size()) << "both steps told";
    const int config = lines["bool Talvix::CTalvixApplication::LoadConfigFile(void)"];
    const int layout = lines["void Talvix::CTalvixApplication::CheckAndGenerateCustomWidgetLayoutConfig(void)"];
    EXPECT_GT(config, 0);
    EXPECT_GT(layout, config) << "each at its own line, in the order the file has them";
}

// The widget layout and its folder may be links the operator made: a start
// uses them as the files they lead to (a layout that is no XML is kept aside
// beside itself and an empty one written where the link points), every link
// stays, and nothing is told.
TEST_F(AppTest, ALinkedWidgetLayoutOrLayoutFileIsUsedAndStays)
{
    for (const char *link : {"WidgetLayout", "WidgetLayout/CustomWidgetLayout.xml"}) {
        SCOPED_TRACE(link);
        TearDown();
        SetUp();
        const std::string user = m_root + "/user/";
        fs::create_directories(user);
        std::ofstream(user + "CustomWidgetLayout.xml") << "<Config><Broken>";
        const fs::path place = m_dir + link;
        const fs::path target = Talvix::test::LinkToUsers(m_dir, link, user);
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            m_messages.clear();
            m_capture->Clear();
            ASSERT_TRUE(MakeApp().Init());
            m_app->UnInit();
            DestroyApp();
            EXPECT_TRUE(m_messages.empty()) << m_messages[0].strText.toStdString();
            EXPECT_TRUE(StartUpLines("ERROR").empty()) << StartUpLines("ERROR")[0];
            EXPECT_EQ("<Config/>", ReadFile(user + "CustomWidgetLayout.xml"));
            EXPECT_EQ("<Config><Broken>", ReadFile(user + "CustomWidgetLayout.xml.bad")) << "kept beside itself";
            if (std::string(link) != "WidgetLayout") {
                EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir + "WidgetLayout/CustomWidgetLayout.xml.bad")))
                    << "the link is not what is kept aside";
            }
            ASSERT_TRUE(fs::is_symlink(place));
            EXPECT_EQ(target, fs::read_symlink(place));
        }
    }
}

// A layout that is no XML, whose keep-aside cannot be made durable (the kill
// shim fails the folder's flush and the rename back) or cannot be made at
// all (the rename fails), in a process of its own: the start goes on, and
// the log says where the file is; one that was not moved is never written
// over.
TEST_F(AppTest, ALayoutKeptAsideOnlyForNowOrNotAtAllIsToldAsItIsAndNeverWrittenOver)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string layout = m_dir + "WidgetLayout/CustomWidgetLayout.xml";
    const std::string folder = fs::canonical(m_dir + "WidgetLayout").string();
    const std::string eio = std::to_string(EIO);
    const struct {
        const char *what;
        std::string fail; // the shim's lines
        const char *expected;
    } cases[] = {
        {"moved, neither flushed nor undone",
         "fsync " + eio + " " + folder + "\nrenameat2#2 " + eio + " " + layout + ".bad",
         "init 1 layout \\[<Config/>\\] bad \\[garbage\\] said 1"},
        {"not moved", "renameat2 " + eio + " " + layout, "init 1 layout \\[garbage\\] bad \\[\\] said 1"},
    };
    const talvix::test::FailingDisk disk(TALVIX_KILL_SHIM);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(layout) << "garbage";
        disk.Fail(c.fail);
        EXPECT_EXIT(
            {
                const bool started = MakeApp().Init();
                const std::string said =
                    std::string(c.what) == "not moved"
                        ? "The widget layout file [" + layout + "] is not well-formed XML and could not be kept "
                          "aside (Input/output error); it is left as it is."
                        : "The widget layout file [" + layout + "] is not well-formed XML; kept as [" + layout +
                              ".bad], but this could not be written to the disk (Input/output error), so after a "
                              "power cut it may be back under its own name; an empty one is written.";
                std::fprintf(stderr, "init %d layout [%s] bad [%s] said %d\n", started, ReadFile(layout).c_str(),
                             ReadFile(layout + ".bad").c_str(), CountLines(said));
                m_app->UnInit();
                fs::remove_all(m_root);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), c.expected);
    }
}

// A configuration file or widget layout that the program may not read is
// not damaged: the start leaves it byte for byte as it is, says so in its
// message box and the log with the error, and no save of that run replaces
// it (a language change after the start, even once it could be read).
TEST_F(AppTest, AConfigurationFileThatCannotBeReadIsLeftAsItIsAndToldWithItsError)
{
    const struct {
        const char *file;
        const char *consequence;
    } cases[] = {
        {"Setup.xml", ": the default settings apply, and no change of them is saved in this run."},
        {"WidgetLayout/CustomWidgetLayout.xml", "."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        TearDown();
        SetUp();
        ASSERT_TRUE(MakeApp().Init()); // a first start makes both
        m_app->UnInit();
        DestroyApp();
        const std::string path = m_dir + c.file;
        std::ofstream(path) << (std::string(c.file) == "Setup.xml"
                                    ? "<ClientConfig Version=\"2.7.0.1\"><Language><Value>1</Value></Language>"
                                      "</ClientConfig>"
                                    : "<Config><Mine/></Config>");
        const std::string bytes = ReadFile(path);
        ASSERT_TRUE(talvix::test::WithoutFileRights::MakeForeign(path));
        struct stat before {};
        ASSERT_EQ(0, ::stat(path.c_str(), &before));
        m_messages.clear();
        m_capture->Clear();
        {
            const talvix::test::WithoutFileRights rights;
            ASSERT_TRUE(rights.Holds());
            ASSERT_TRUE(MakeApp().Init());
        }
        const bool saved = Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->SaveConfigXml(
            ViewBroker::CClientConfigManager::kKeyLanguage, "0", false);
        EXPECT_EQ(std::string(c.file) != "Setup.xml", saved);
        m_app->UnInit();
        DestroyApp();

        const std::string told = ViewBroker::WorkingFileUnreadable(c.file, EACCES).toStdString() + c.consequence;
        EXPECT_NE(std::string::npos, told.find("(Permission denied)"));
        ASSERT_EQ(1u, m_messages.size());
        const std::string shown = m_messages[0].strText.toStdString();
        EXPECT_NE(std::string::npos, shown.find(told)) << shown;
        bool logged = false;
        for (const auto &e : m_capture->Events())
            logged = logged || (e.level == "ERROR" && e.message.find(ViewBroker::WorkingFileUnreadable(c.file, EACCES)
                                                                          .toStdString()) != std::string::npos);
        EXPECT_TRUE(logged);
        struct stat after {};
        ASSERT_EQ(0, ::stat(path.c_str(), &after));
        EXPECT_EQ(before.st_ino, after.st_ino) << "not replaced";
        EXPECT_EQ(before.st_uid, after.st_uid);
        EXPECT_EQ(before.st_mode, after.st_mode);
        EXPECT_EQ(bytes, ReadFile(path));
        EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".bad")));
    }
}

// A folder where "Setup.xml" belongs: the start says nothing is read or
// changed through it, and a language change leaves it that folder; the log
// says what kept the shipped default from being copied.
TEST_F(AppTest, AFolderAtSetupIsStillThatFolderAfterALanguageChange)
{
    fs::create_directories(m_dir + "Setup.xml/mine");
    std::ofstream(m_dir + "Setup.xml/mine/notes.txt") << "mine";
    ASSERT_TRUE(MakeApp().Init());
    const std::string refusal = "\"Setup.xml\" in the program folder is not the folder or file the program keeps "
                                "there, and nothing is read or changed through it.";
    ASSERT_EQ(1u, m_messages.size());
    EXPECT_NE(std::string::npos, m_messages[0].strText.toStdString().find(refusal));
    EXPECT_FALSE(Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->SaveConfigXml(
        ViewBroker::CClientConfigManager::kKeyLanguage, "1", false));
    EXPECT_FALSE(Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->SaveConfigXml(
        ViewBroker::CClientConfigManager::kKeySkin, "BlackRedSkin", false));
    m_app->UnInit();
    DestroyApp();
    EXPECT_EQ("mine", ReadFile(m_dir + "Setup.xml/mine/notes.txt"));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(m_dir + "Setup.xml")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir + "Setup.xml.bad")));
    EXPECT_EQ(0, CountLines("Failed to copy benchmark xml, benchmark xml is not existed."));
    EXPECT_EQ(1, CountLines("The configuration files were not all brought up to date: " + refusal));
}

TEST_F(AppTest, AMalformedSetupFileStartsOnDefaultsWithAnErrorLine)
{
    std::ofstream(m_dir + "Setup.xml") << "<ClientConfig><Language><Value>19</Value>";
    ASSERT_TRUE(MakeApp().Init());
    EXPECT_EQ(0, CClientPropertyMgr::Instance()->GetLanguageType());
    EXPECT_EQ(1u, LinesAt("ERROR").size());
    EXPECT_EQ("<ClientConfig><Language><Value>19</Value>", ReadFile(m_dir + "Setup.xml"));
}

// A start cut off after it replaced a damaged "Entity" and before its
// message box reached the screen (its database check alone, as a kill
// leaves it): the next start tells the replacement in its box, once; the
// start after that says nothing.
TEST_F(AppTest, AReplacedDatabaseIsToldByTheNextStartWhenTheStartThatReplacedItWasCutOff)
{
    std::ofstream(m_dir + "Entity", std::ios::binary | std::ios::trunc) << "not a database at all";
    {
        talvix::CDBCheckImpl check;
        ViewBroker::CDBCheckOperation operation(&check);
        ASSERT_EQ(0, operation.Exec()) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
        ASSERT_EQ(1, check.GetNotices().size());
    }
    const std::string told = "The database Entity was damaged and cannot be used. It is kept as Entity.bad in the "
                             "program folder, and an empty Entity is used in its place.";
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        m_messages.clear();
        ASSERT_TRUE(MakeApp().Init());
        m_app->UnInit();
        DestroyApp();
        Texts shown;
        for (const auto &message : m_messages)
            shown.push_back(message.strText.toStdString());
        EXPECT_EQ(start == 1 ? Texts{told} : Texts(), shown);
    }
    EXPECT_EQ("not a database at all", ReadFile(m_dir + "Entity.bad"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir + "Entity.replaced")));
}

// Something not the program's own at the record of a replacement (a folder
// of the user's, a FIFO): the start goes on, leaves it as it is and logs
// what it is, not an error number it never got.
// A record of a replacement that is there but not read (no file, or
// another user's) is left as it is, logged and told at each start as what
// it is, with what it records: never taken as no record.
TEST_F(AppTest, ARecordOfAReplacementThatIsNotReadIsLeftLoggedAndToldAsWhatItIs)
{
    const std::string notAFile = "\"Entity.replaced\" in the program folder is not the folder or file the program "
                                 "keeps there, and nothing is read or changed through it";
    const struct {
        const char *what;
        std::string why;
    } cases[] = {
        {"a folder", notAFile},
        {"a FIFO", notAFile},
        {"another user's file", "\"Entity.replaced\" in the program folder could not be read (Permission denied), "
                                "and it is left as it is"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const std::string record = m_dir + "Entity.replaced";
        const std::string what = c.what;
        if (what == "a folder") {
            fs::create_directories(record + "/mine");
        } else if (what == "a FIFO") {
            ASSERT_EQ(0, ::mkfifo(record.c_str(), 0600));
        } else {
            std::ofstream(record) << "Entity.bad";
            ASSERT_TRUE(talvix::test::WithoutFileRights::MakeForeign(record));
        }
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            m_messages.clear();
            {
                const talvix::test::FifoWaitBound fifo(record);
                std::unique_ptr<talvix::test::WithoutFileRights> rights;
                if (what == "another user's file")
                    rights.reset(new talvix::test::WithoutFileRights);
                ASSERT_TRUE(MakeApp().Init());
                m_app->UnInit();
                DestroyApp();
                ASSERT_FALSE(fifo.Waited()) << fifo.Text();
            }
            ASSERT_EQ(1u, m_messages.size());
            EXPECT_EQ(c.why + ". It records that an earlier start found the database Entity damaged, kept it beside "
                              "itself under a \".bad\" name and used an empty Entity in its place; this is told at "
                              "each start until the record can be read.",
                      m_messages[0].strText.toStdString());
            // Once a start.
            EXPECT_EQ(start, CountLines("The record of a damaged database replaced was not read: " + c.why + "."))
                << "ERROR lines: " << ::testing::PrintToString(LinesAt("ERROR"));
            const fs::file_status st = fs::symlink_status(record);
            EXPECT_TRUE(what == "a folder" ? fs::is_directory(st) && fs::exists(record + "/mine")
                        : what == "a FIFO" ? fs::is_fifo(st)
                                           : fs::is_regular_file(st) && fs::file_size(record) == 10)
                << "left as it is";
        }
    }
}

TEST_F(AppTest, AnEntityThatCannotBeReadIsLeftAsItIsAndTheStartEndsNamingIt)
{
    const struct {
        const char *name;
        bool locked; // else: another user's, mode 0600
        const char *why;
    } cases[] = {
        {"another user's", false, "Permission denied"},
        {"held by another process", true, "database is locked"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Execute("Entity", "INSERT INTO Grouping (ID, Name) VALUES (7, 'Work')");
        const std::string entity = m_dir + "Entity";
        const std::vector<std::string> before = FilesStartingWith(m_dir, "Entity");
        const std::string bytes = ReadFile(entity);
        ASSERT_FALSE(bytes.empty());
        {
            talvix::test::UnreachableFile unreachable(entity, c.locked);
            ASSERT_TRUE(unreachable.IsSet());
            EXPECT_FALSE(MakeApp().Init());
        }

        EXPECT_EQ(1, CountLines("InitDatabase Failed."));
        ASSERT_EQ(1u, m_messages.size());
        const QString text = m_messages[0].strText;
        EXPECT_TRUE(text.contains(QString::fromStdString(entity) + " cannot be read: " + c.why))
            << text.toStdString();
        // Untouched: the same bytes, no copy kept aside, nothing made anew.
        EXPECT_EQ(before, FilesStartingWith(m_dir, "Entity"));
        ASSERT_EQ(0, chmod(entity.c_str(), 0600));
        EXPECT_TRUE(bytes == ReadFile(entity)) << "the file was changed";
        EXPECT_EQ(Texts{"Work"}, Query("Entity", "SELECT Name FROM Grouping"));
        m_app->UnInit();
        DestroyApp();
    }
}

TEST_F(AppTest, AManagerPluginThatCannotStartIsToldAndTheStartGoesOn)
{
    InstallManagerPlugins(2);
    // The second one's database cannot be opened: its start fails.
    std::ofstream(m_dir + "plugins/libM1.so.json", std::ios::trunc) << R"({"name": "M1", "init": false})";
    ASSERT_TRUE(MakeApp().Init());
    ASSERT_EQ(1u, m_messages.size());
    EXPECT_TRUE(m_messages[0].strText.startsWith("The plug-in plugins/libM1.so could not be started"))
        << m_messages[0].strText.toStdString();
    const Texts errors = StartUpLines("ERROR");
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(m_messages[0].strText.toStdString(), errors[0]);
    m_app->UnInit();
    DestroyApp();
}

TEST_F(AppTest, EachFailureOfTheGatedRowsReturnsMinusOneWithoutAWindowAndShutsDownOnce)
{
    const struct {
        const char *row;
        std::function<void(AppTest &)> arrange;
        const char *lastLine;
        const char *message; // what the user was told, if anything
    } cases[] = {
        {"6", [](AppTest &) {}, "InitGuiToolKit Success.", "Client is already running."},
        {"7",
         [](AppTest &t) {
             SetScreenGeometriesForTest({QRect(0, 0, 1280, 720)});
             t.m_answer = 0;
         },
         "InitGuiToolKit Success.", "Display resolution less than 1024*768,are you sure to start the program?"},
        {"8",
         [](AppTest &t) {
             // Missing, and nothing to make it again from.
             std::remove((t.m_dir + "Local").c_str());
             std::remove((t.m_dir + "schema/Local.sql").c_str());
         },
         "InitDatabase Failed.", "The database Local does not exist."},
        {"9", [](AppTest &) { DevlinkTest::InjectError("DLK_Init", 41); }, "InitLogical Failed.", nullptr},
        {"10",
         [](AppTest &t) {
             t.SetClientPassword(false);
             SetLoginFrameFactory([]() -> std::unique_ptr<ILoginFrame> {
                 auto frame = std::make_unique<CScriptedLoginFrame>();
                 frame->result = 0;
                 return frame;
             });
         },
         "ShowLogin Failed.", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("row ") + c.row);
        TearDown();
        SetUp();
        c.arrange(*this);
        // Another instance holds the lock for row 6.
        QLockFile other(SharedTools::QtSingleApplication::LockFilePath(CTalvixApplication::kApplicationId));
        if (std::string(c.row) == "6") {
            ASSERT_TRUE(other.tryLock(0));
        }
        int argc = 1;
        char name[] = "talvix_app_tests";
        char *argv[] = {name, nullptr};
        EXPECT_EQ(-1, RunApplication(argc, argv, false));

        const Texts lines = StartUpLines();
        const auto last = std::find(lines.begin(), lines.end(), c.lastLine);
        ASSERT_NE(lines.end(), last);
        // Then the shut-down steps, once, and the final releases.
        Texts expected = kStopLines;
        expected.push_back("UnititLogical Success.");
        expected.push_back("UninitLibxml2 Success.");
        EXPECT_EQ(expected, Texts(last + 1, lines.end()));
        EXPECT_EQ(-1, IndexOf(CallRecorder::Texts("Widgetry"), "Widgetry CSplashScreen"));
        ASSERT_EQ(c.message ? 1u : 0u, m_messages.size());
        if (c.message) {
            EXPECT_EQ(QString(c.message), m_messages[0].strText);
        }
    }
}

TEST_F(AppTest, AFailedTakeoverIsSetAsideToldAndNeverAppliedOverLaterWork)
{
    // An older "Entity" exported and imported: pending for the next start.
    Execute("Entity", "INSERT INTO Grouping (ID, Name) VALUES (6, 'Older')");
    {
        DeviceSetForImport devices(m_dir);
        ASSERT_TRUE(devices.made);
        talvix::CDBExportImpl exporter;
        ViewBroker::CDBExportOperation exportOperation(&exporter);
        exportOperation.SetExportedFile(QString::fromStdString(m_root + "/backup.zip"));
        ASSERT_EQ(0, exportOperation.Exec()) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
        Execute("Entity", "DELETE FROM Grouping");
        Execute("Entity", "INSERT INTO Grouping (ID, Name) VALUES (7, 'In use')");
        talvix::CDBImportImpl importer;
        ViewBroker::CDBImportOperation importOperation(&importer);
        importOperation.SetImportedFile(QString::fromStdString(m_root + "/backup.zip"));
        ASSERT_EQ(0, importOperation.Exec()) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
    }
    ASSERT_TRUE(fs::exists(m_dir + "maintain/import"));
    // Its takeover fails at "Entity", the second database of the set.
    SchemaShift::CDBUpdate::Injections().Inject("ImportData", 1, 1, 1);
    ASSERT_TRUE(MakeApp().Init());
    SchemaShift::CDBUpdate::Injections().Clear();
    m_app->UnInit();
    DestroyApp();

    EXPECT_EQ(Texts{"In use"}, Query("Entity", "SELECT Name FROM Grouping"));
    EXPECT_FALSE(fs::exists(m_dir + "maintain/import"));
    EXPECT_TRUE(fs::exists(m_dir + "maintain/import.failed/manifest"));
    ASSERT_EQ(1u, m_messages.size());
    EXPECT_TRUE(m_messages[0].strText.startsWith(
        "The imported databases were not taken over: Failed to update database Entity. The databases in use are kept."))
        << m_messages[0].strText.toStdString();
    EXPECT_TRUE(m_messages[0].strText.contains("\"maintain/import.failed\"")) << m_messages[0].strText.toStdString();
    const Texts errors = StartUpLines("ERROR");
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(m_messages[0].strText.toStdString(), errors[0]);

    // The run after it adds a camera; the start after that keeps it.
    Execute("Entity", "INSERT INTO Camera (ID, GroupID, Name) VALUES (3, 7, 'Added later')");
    m_messages.clear();
    ASSERT_TRUE(MakeApp().Init());
    m_app->UnInit();
    DestroyApp();
    EXPECT_EQ(Texts{"Added later"}, Query("Entity", "SELECT Name FROM Camera"));
    EXPECT_EQ(Texts{"In use"}, Query("Entity", "SELECT Name FROM Grouping"));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(fs::exists(m_dir + "maintain/import.failed/manifest"));
}

TEST_F(AppTest, ImportedConfigurationFilesAreMergedAtTheStartThatTakesTheImportOver)
{
    // The configuration files as a start leaves them.
    fs::copy_file(TALVIX_RESOURCES_DIR "/Setup.xml.benchmark", m_dir + "Setup.xml");
    DeviceSetForImport devices(m_dir);
    ASSERT_TRUE(devices.made);
    ASSERT_NO_FATAL_FAILURE(ExportAndImport(m_root + "/backup.zip"));
    ASSERT_TRUE(fs::exists(m_dir + "maintain/import/files/Setup.xml"));

    ASSERT_TRUE(MakeApp().Init());
    m_app->UnInit();
    DestroyApp();
    // The configuration step ran again after the takeover: nothing of the
    // import waits in maintain/ for a later start.
    EXPECT_FALSE(fs::exists(m_dir + "maintain/import"));
    EXPECT_FALSE(fs::exists(m_dir + "maintain/Setup.xml"));
    EXPECT_TRUE(m_messages.empty());

}

// A start that takes an import over runs its configuration step twice:
// what the step tells, a copy of an import set aside that stays in
// maintain/ among it, is logged once and said once in the box.
TEST_F(AppTest, WhatTheConfigurationStepTellsIsSaidOnceWhenItRunsTwice)
{
    // An import of databases alone waits for this start.
    DeviceSetForImport devices(m_dir);
    ASSERT_TRUE(devices.made);
    ASSERT_NO_FATAL_FAILURE(ExportAndImport(m_root + "/backup.zip"));
    ASSERT_TRUE(fs::exists(m_dir + "maintain/import/manifest"));
    // A layout an earlier take-back could not remove, in a folder this user
    // may not change.
    const std::string stuck = m_dir + "maintain/WidgetLayout/CustomWidgetLayout.xml";
    const QByteArray layout = "<Config><SetAside/></Config>";
    fs::create_directories(m_dir + "maintain/WidgetLayout");
    std::ofstream(stuck) << layout.constData();
    {
        struct stat st;
        ASSERT_EQ(0, ::stat(stuck.c_str(), &st));
        ViewBroker::CProgramFolders folders(m_dir);
        QString why;
        const std::string sha256 = QCryptographicHash::hash(layout, QCryptographicHash::Sha256).toHex().toStdString();
        ASSERT_TRUE(ViewBroker::takeover::RecordUntaken(
            folders, {{"WidgetLayout/CustomWidgetLayout.xml", ViewBroker::FolderId::Of(st), sha256}}, why))
            << why.toStdString();
    }
    ASSERT_EQ(0, ::chmod((m_dir + "maintain/WidgetLayout").c_str(), 0555));
    {
        const talvix::test::WithoutFileRights rights;
        ASSERT_TRUE(rights.Holds());
        ASSERT_TRUE(MakeApp().Init());
        m_app->UnInit();
        DestroyApp();
    }
    ASSERT_EQ(0, ::chmod((m_dir + "maintain/WidgetLayout").c_str(), 0700));
    EXPECT_FALSE(fs::exists(m_dir + "maintain/import")) << "the import was taken over";
    const std::string told = "The configuration file maintain/WidgetLayout/CustomWidgetLayout.xml is of an import set "
                             "aside and is not taken over; it could not be taken back out of maintain/ (Permission "
                             "denied) and stays there.";
    EXPECT_EQ(1, CountLines(told)) << ::testing::PrintToString(LinesAt("ERROR"));
    ASSERT_EQ(1u, m_messages.size());
    const std::string shown = m_messages[0].strText.toStdString();
    EXPECT_NE(std::string::npos, shown.find(told)) << shown;
    EXPECT_EQ(shown.find(told), shown.rfind(told)) << "said twice: " << shown;
    EXPECT_TRUE(fs::exists(stuck));
}

// A working "Setup.xml" that cannot be read while an import's copies wait:
// the box gives its reason once, with the import that waits for it.
TEST_F(AppTest, AnUnreadableSetupIsToldOnceWithTheImportThatWaitsForIt)
{
    fs::copy_file(TALVIX_RESOURCES_DIR "/Setup.xml.benchmark", m_dir + "Setup.xml");
    fs::copy_file(TALVIX_RESOURCES_DIR "/Setup.xml.benchmark", m_dir + "maintain/Setup.xml");
    ASSERT_TRUE(talvix::test::WithoutFileRights::MakeForeign(m_dir + "Setup.xml"));
    {
        const talvix::test::WithoutFileRights rights;
        ASSERT_TRUE(rights.Holds());
        ASSERT_TRUE(MakeApp().Init());
        m_app->UnInit();
        DestroyApp();
    }
    const std::string why = "\"Setup.xml\" in the program folder could not be read (Permission denied), and it is "
                            "left as it is";
    ASSERT_EQ(1u, m_messages.size());
    const std::string shown = m_messages[0].strText.toStdString();
    EXPECT_NE(std::string::npos, shown.find("wait in maintain/ as they are")) << shown;
    EXPECT_NE(std::string::npos, shown.find(why)) << shown;
    EXPECT_EQ(shown.find(why), shown.rfind(why)) << "said twice: " << shown;
    EXPECT_TRUE(fs::exists(m_dir + "maintain/Setup.xml"));
}

TEST_F(AppTest, WhatAKilledRunLeftGoesAtTheNextStart)
{
    // The export's private copies and the private-file writer's temporaries,
    // as a kill leaves them, beside the files they were to replace.
    fs::create_directories(m_dir + "maintain/.export-a1B2c3");
    std::ofstream(m_dir + "maintain/.export-a1B2c3/Entity") << "copy";
    const std::string mark = VYR_PRIVATE_TEMP_MARK;
    const std::vector<std::string> temporaries = {
        "Setup.xml" + mark + "a1B2c3", "System" + mark + "Zz09aa", "maintain/DESetup.xml" + mark + "q1w2e3",
        "WidgetLayout/CustomWidgetLayout.xml" + mark + "r4t5y6", "map/door.png" + mark + "u7i8o9"};
    fs::create_directories(m_dir + "map");
    fs::create_directories(m_dir + "WidgetLayout");
    for (const std::string &temporary : temporaries)
        ASSERT_TRUE(std::ofstream(m_dir + temporary) << "half") << temporary;
    // One the real writer left, killed in the middle of its write.
    std::ofstream(m_dir + "DESetup.xml") << "<old/>";
    const std::string killed = Talvix::test::LeaveTemporaryOfAKilledWrite(m_dir + "DESetup.xml");
    ASSERT_FALSE(killed.empty());
    // Live files, with names near those of the temporaries: the user's
    // pictures among them.
    fs::create_directories(m_dir + "Trip.vyr-temp-photos");
    const std::vector<std::string> live = {"maintain/Setup.xml.benchmark", "map/door.png",
                                           "Notes" + mark + "short", "Notes" + mark + "a1B2c3.txt",
                                           "old.vyr-temp-01.jpg", "Trip.vyr-temp-photos/beach.jpg",
                                           "Trip.vyr-temp-photos/dunes.jpg"};
    for (const std::string &file : live)
        std::ofstream(m_dir + file) << "live";
    ASSERT_TRUE(MakeApp().Init());
    m_app->UnInit();
    DestroyApp();
    EXPECT_FALSE(fs::exists(m_dir + "maintain/.export-a1B2c3"));
    EXPECT_FALSE(fs::exists(killed)) << killed;
    for (const std::string &temporary : temporaries)
        EXPECT_FALSE(fs::exists(m_dir + temporary)) << temporary;
    for (const std::string &file : live)
        EXPECT_EQ("live", ReadFile(m_dir + file)) << file;
    EXPECT_EQ(1, CountLines("Removed [" + m_dir + temporaries[0] + "], left by a run that was cut off."));

    // A start that another instance refuses changes nothing.
    fs::create_directories(m_dir + "maintain/.export-d4E5f6");
    QLockFile other(SharedTools::QtSingleApplication::LockFilePath(CTalvixApplication::kApplicationId));
    ASSERT_TRUE(other.tryLock(0));
    EXPECT_FALSE(MakeApp().Init());
    EXPECT_TRUE(fs::exists(m_dir + "maintain/.export-d4E5f6"));
}

TEST_F(AppTest, ARefusedSecondStartWritesNothing)
{
    QLockFile other(SharedTools::QtSingleApplication::LockFilePath(CTalvixApplication::kApplicationId));
    ASSERT_TRUE(other.tryLock(0));
    EXPECT_FALSE(MakeApp().Init());
    EXPECT_FALSE(std::ifstream(m_dir + "WidgetLayout/CustomWidgetLayout.xml").good());
    EXPECT_EQ(0, CountLines("InitDatabase Success."));
    EXPECT_FALSE(fs::exists(m_dir + CProgramFolderLock::kFileName));
}

TEST_F(AppTest, AStartOnAFolderInUseIsRefusedWhateverItsRuntimeFolderAndRemovesNothing)
{
    // The running instance holds the folder; this start has a runtime folder
    // of its own, as another user or sudo would.
    std::unique_ptr<CProgramFolderLock> running(new CProgramFolderLock(QString::fromStdString(m_dir)));
    ASSERT_EQ(CProgramFolderLock::State::kHeld, running->GetState());
    const std::string runtime = m_root + "/run2";
    fs::create_directories(runtime);
    // Private, as a runtime folder is: any other is passed over for one in
    // the temporary folder.
    fs::permissions(runtime, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // The running instance's write in progress, as a second start finds it.
    const std::string inProgress = Talvix::test::LeaveTemporaryOfAKilledWrite(m_dir + "Setup.xml");
    ASSERT_FALSE(inProgress.empty());

    EXPECT_FALSE(MakeApp().Init());
    ASSERT_EQ(1u, m_messages.size());
    EXPECT_EQ(QStringLiteral("Client is already running."), m_messages[0].strText);
    EXPECT_TRUE(fs::exists(inProgress));
    EXPECT_FALSE(fs::exists(m_dir + "WidgetLayout/CustomWidgetLayout.xml"));
    EXPECT_EQ(0, CountLines("InitDatabase Success."));
    DestroyApp();

    // Once the instance is gone the folder is free; the lock file stays.
    running.reset();
    m_messages.clear();
    ASSERT_TRUE(MakeApp().Init());
    EXPECT_TRUE(m_messages.empty());
    EXPECT_FALSE(fs::exists(inProgress));
    EXPECT_TRUE(fs::is_regular_file(m_dir + CProgramFolderLock::kFileName));
    // Held while the program runs, and let go with it.
    EXPECT_EQ(CProgramFolderLock::State::kInUse, CProgramFolderLock(QString::fromStdString(m_dir)).GetState());
    m_app->UnInit();
    DestroyApp();
    EXPECT_EQ(CProgramFolderLock::State::kHeld, CProgramFolderLock(QString::fromStdString(m_dir)).GetState());
}

TEST_F(AppTest, AFolderThatCannotHoldTheLockEndsTheStartNamingTheLockAndChangesNothing)
{
    // In place of the lock file a folder: the lock cannot be had there, as
    // on a file system without locks.
    fs::create_directories(m_dir + CProgramFolderLock::kFileName);
    const std::string left = Talvix::test::LeaveTemporaryOfAKilledWrite(m_dir + "Setup.xml");
    ASSERT_FALSE(left.empty());
    EXPECT_FALSE(MakeApp().Init());
    ASSERT_EQ(1u, m_messages.size());
    const std::string told = m_messages[0].strText.toStdString();
    EXPECT_EQ(0u, told.find("The program folder cannot be locked (" + m_dir + CProgramFolderLock::kFileName + ": "))
        << told;
    EXPECT_TRUE(fs::exists(left)) << "removed without the folder's lock";
    EXPECT_FALSE(fs::exists(m_dir + "WidgetLayout/CustomWidgetLayout.xml"));
    EXPECT_EQ(0, CountLines("InitDatabase Success."));
    const Texts errors = StartUpLines("ERROR");
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(0u, errors[0].find("The program folder cannot be locked [" + m_dir + CProgramFolderLock::kFileName +
                                 "]: "))
        << errors[0];
    DestroyApp();
}

// A program folder under a folder whose name is not valid UTF-8 (made under
// Latin-1): its path as text names another folder, here one that holds a
// whole program folder (the fixture's, through a link). The start ends at
// its first step telling why, and takes neither folder: no lock, no file
// read or changed, the folder's own path kept for what still uses it.
TEST_F(AppTest, AProgramFolderWhosePathIsNotUtf8EndsTheStartSayingSoAndTakesNoFolder)
{
    const std::string folder = m_root + "/Alt\xFCname/bin/";
    fs::create_directories(folder);
    const QString text = QFile::decodeName(QByteArray::fromStdString(folder));
    const std::string named = QFile::encodeName(text).toStdString();
    ASSERT_EQ(m_root + "/Alt\uFFFDname/bin/", named);
    fs::create_directory_symlink(".", m_root + "/Alt\uFFFDname");
    Zezoz::FileUtil::SetCurExeDirForTest(folder);
    Widgetry::SetTargetPathForTest(text);
    const std::map<std::string, std::string> before = Talvix::test::FilesWithBytes(m_dir);

    EXPECT_FALSE(MakeApp().Init());
    const std::string shown = m_root + "/Alt\uFFFDname/bin";
    ASSERT_EQ(1u, m_messages.size());
    EXPECT_EQ("The path of the program folder " + shown +
                  " is not valid UTF-8 text, so the program cannot find its files there. Rename the folder of "
                  "that path whose name is not (a name made under another character encoding), or move the "
                  "program folder to a path of valid UTF-8 text.",
              m_messages[0].strText.toStdString());
    EXPECT_EQ(Texts{"The path of the program folder [" + shown + "] is not valid UTF-8 text."},
              StartUpLines("ERROR"));
    EXPECT_EQ(0, CountLines("LoadConfigFile Success."));
    EXPECT_FALSE(fs::exists(m_dir + CProgramFolderLock::kFileName));
    EXPECT_TRUE(before == Talvix::test::FilesWithBytes(m_dir)) << "a file of the folder the text names changed";
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(folder, Zezoz::FileUtil::GetCurExeDirUtf8());
    DestroyApp();
}

TEST_F(AppTest, OnlyAScreenOfAtLeast1024By768PassesWithoutTheQuestion)
{
    const struct {
        QList<QRect> screens;
        bool asked;
    } cases[] = {
        {{QRect(0, 0, 1024, 768)}, false},
        {{QRect(0, 0, 1280, 720)}, true},
        {{QRect(0, 0, 800, 600), QRect(800, 0, 800, 600)}, true},
        // The marks may come from different screens, with their offsets.
        {{QRect(0, 0, 1024, 600), QRect(0, 600, 800, 600)}, false},
    };
    for (const auto &c : cases) {
        SetScreenGeometriesForTest(c.screens);
        m_messages.clear();
        m_answer = 0;
        const bool started = MakeApp().Init();
        EXPECT_EQ(!c.asked, started);
        EXPECT_EQ(c.asked ? 1u : 0u, m_messages.size());
        if (started)
            m_app->UnInit();
        DestroyApp();
    }
}

TEST_F(AppTest, AutomaticLoginPassesTheGateWithoutTheWindowAndKeepsTheStoredPassword)
{
    // The fixture's folder has a password and automatic login on.
    const Texts stored = Query("System", "SELECT Password FROM ClientPassword");
    ASSERT_EQ(1u, stored.size());
    std::unique_ptr<CScriptedLoginFrame> holder;
    CScriptedLoginFrame *frame = InstallLoginFrame(holder);
    ASSERT_TRUE(MakeApp().Init());
    EXPECT_EQ(0, frame->runs);
    EXPECT_TRUE(frame->modes.empty());
    EXPECT_EQ(stored, Query("System", "SELECT Password FROM ClientPassword"));
    EXPECT_EQ(Texts{"0"}, Query("System", "SELECT IsFirstLogin FROM ClientPassword"));
    EXPECT_EQ(Texts{"1"}, Query("System", "SELECT AutoLogin FROM ClientPassword"));
    EXPECT_TRUE(StartUpLines("WARN").empty());
    EXPECT_TRUE(StartUpLines("ERROR").empty());
    m_app->UnInit();
    DestroyApp();
}

TEST_F(AppTest, AFirstStartShowsTheRealLoginWindowWhosePasswordOpensTheGate)
{
    RemoveClientPassword();
    SetLoginFrameFactory(nullptr);
    bool firstStart = false;
    bool tipHidden = false;
    CTalvixApplication &app = MakeApp();
    // The window waits for the operator: the steps come from its event loop.
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *frame = qobject_cast<CLoginFrame *>(QApplication::activeModalWidget());
        if (frame == nullptr)
            return;
        driver.stop();
        firstStart = frame->GetLoginMode() == 0;
        auto *tip = frame->findChild<CLoginTip *>();
        tipHidden = tip != nullptr && !tip->isVisible();
        QTest::keyClicks(frame->findChild<QLineEdit *>("pPassword"), kPassword);
        QTest::keyClicks(frame->findChild<QLineEdit *>("pVerPassword"), kPassword);
        auto *box = frame->findChild<QCheckBox *>("m_pChkAutoLogin");
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        QTest::mouseClick(frame->findChild<QPushButton *>("m_LoginOkBtn"), Qt::LeftButton);
        // Whatever went wrong, the start-up must not wait for ever.
        if (QApplication::activeModalWidget() == frame)
            frame->done(0);
    });
    driver.start();
    EXPECT_TRUE(app.Init());
    EXPECT_TRUE(firstStart);
    EXPECT_TRUE(tipHidden);
    EXPECT_EQ(Texts{"1"}, Query("System", "SELECT COUNT(*) FROM ClientPassword"));
    EXPECT_EQ(Texts{"0"}, Query("System", "SELECT ID FROM ClientPassword"));
    EXPECT_EQ(Texts{"1"}, Query("System", "SELECT IsFirstLogin FROM ClientPassword"));
    EXPECT_EQ(Texts{"1"}, Query("System", "SELECT AutoLogin FROM ClientPassword"));
    EXPECT_EQ(Texts{"1"}, Query("System", "SELECT EnableAutoLogin FROM System"));
    const Texts stored = Query("System", "SELECT Password FROM ClientPassword");
    ASSERT_EQ(1u, stored.size());
    EXPECT_EQ(0u, stored[0].rfind("pbkdf2-sha256$1000$", 0)) << "the current form";
    m_app->UnInit();
    DestroyApp();
}

TEST_F(AppTest, AClientPasswordThatCannotBeReadFailsTheGateAndIsNeverAFirstStart)
{
    const struct {
        const char *name;
        const char *sql; // run on "System" when the gate starts; null: replace the file
    } cases[] = {
        {"unopenable System", nullptr},
        {"dropped table", "DROP TABLE ClientPassword"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::unique_ptr<CScriptedLoginFrame> holder(new CScriptedLoginFrame);
        CScriptedLoginFrame *frame = holder.get();
        SetLoginFrameFactory([&]() -> std::unique_ptr<ILoginFrame> {
            // The settings have been read by now: only the gate's read fails.
            if (c.sql)
                Execute("System", c.sql);
            else
                std::ofstream(m_dir + "System", std::ios::trunc) << "not a database at all";
            return std::move(holder);
        });
        EXPECT_FALSE(MakeApp().Init());
        EXPECT_TRUE(frame->modes.empty());
        EXPECT_EQ(0, frame->runs);
        EXPECT_EQ(1, CountLines("ShowLogin Failed."));
        ASSERT_EQ(1u, m_messages.size());
        EXPECT_EQ(QString("The client password could not be read."), m_messages[0].strText);
        EXPECT_EQ(1u, StartUpLines("ERROR").size());
        m_app->UnInit();
        DestroyApp();
    }
}

TEST_F(AppTest, TheLoginWindowIsAskedForTheFirstPasswordOrTheLogin)
{
    const struct {
        bool row;
        int result;
        std::vector<int> modes;
        int hiddenTips;
    } cases[] = {{false, 1, {0}, 1}, {true, 1, {1}, 0}, {true, 0, {1}, 0}};
    for (const auto &c : cases) {
        TearDown();
        SetUp();
        // Without a row, even with automatic login on, the first password.
        if (c.row)
            SetClientPassword(false);
        else
            RemoveClientPassword();
        std::unique_ptr<CScriptedLoginFrame> holder;
        CScriptedLoginFrame *frame = InstallLoginFrame(holder);
        frame->result = c.result;
        EXPECT_EQ(c.result == 1, MakeApp().Init());
        EXPECT_EQ(c.modes, frame->modes);
        EXPECT_EQ(c.hiddenTips, frame->hiddenTips);
        EXPECT_EQ(1, frame->runs);
        m_app->UnInit();
        DestroyApp();
    }
}

TEST_F(AppTest, ALanguageChangeInTheLoginWindowReloadsBeforeTheSplashUnlessTheStartWasChinese)
{
    for (const char *start : {"0", "1"}) {
        SCOPED_TRACE(start);
        TearDown();
        SetUp();
        std::ofstream(m_dir + "Setup.xml")
            << "<ClientConfig><Language><Value>" << start << "</Value></Language></ClientConfig>";
        SetClientPassword(false);
        std::unique_ptr<CScriptedLoginFrame> holder;
        CScriptedLoginFrame *frame = InstallLoginFrame(holder);
        frame->changeLanguage = true;
        // What the window does when the user picks German.
        frame->onRun = [this] {
            std::ofstream(m_dir + "Setup.xml")
                << "<ClientConfig><Language><Value>19</Value></Language></ClientConfig>";
        };
        ASSERT_TRUE(MakeApp().Init());
        const Texts calls = CallRecorder::Texts();
        const long reload = IndexOf(calls, "EndpointGate dal::EndpointGateInit(19)");
        if (std::string(start) == "1") {
            EXPECT_EQ(-1, reload);
            EXPECT_EQ(1, CClientPropertyMgr::Instance()->GetLanguageType());
        } else {
            ASSERT_NE(-1, reload);
            EXPECT_LT(reload, IndexOf(calls, "Widgetry CSplashScreen::SetMessageInfo"));
            EXPECT_EQ(19, CClientPropertyMgr::Instance()->GetLanguageType());
            EXPECT_EQ(QLocale::German, Widgetry::GetGuiLocale().language());
        }
        m_app->UnInit();
        DestroyApp();
    }
}

TEST_F(AppTest, TheSplashShowsItsRangesInOrderWithOneAndThreeManagerPlugins)
{
    for (int managers : {1, 3}) {
        SCOPED_TRACE(managers);
        TearDown();
        SetUp();
        InstallManagerPlugins(managers);
        ASSERT_TRUE(MakeApp().Init());
        // Each percentage shown, and each wait, in order.
        Texts shown;
        const std::regex percent(".*\\((\\d+)%\\)\"\\)$");
        for (const std::string &call : CallRecorder::Texts("Widgetry")) {
            std::smatch m;
            if (std::regex_match(call, m, percent))
                shown.push_back(m[1]);
            else if (call.rfind("Widgetry qWait(", 0) == 0)
                shown.push_back(call.substr(9));
        }
        std::vector<std::pair<int, int>> ranges = {{1, 5}, {-300, 0}, {7, 19}, {-300, 0}, {21, 29}, {-300, 0}, {31, 38}};
        const int step = 50 / managers;
        for (int i = 0; i < managers; ++i)
            ranges.emplace_back(40 + i * step, 40 + (i + 1) * step - 1);
        for (auto r : std::vector<std::pair<int, int>>{{91, 93}, {95, 98}, {100, 100}, {-10, 0}})
            ranges.push_back(r);
        ASSERT_EQ(ranges.size(), shown.size()) << ::testing::PrintToString(shown);
        for (size_t i = 0; i < ranges.size(); ++i) {
            if (ranges[i].first < 0) {
                EXPECT_EQ("qWait(" + std::to_string(-ranges[i].first) + ")", shown[i]);
                continue;
            }
            const int value = std::stoi(shown[i]);
            EXPECT_GE(value, ranges[i].first) << i;
            EXPECT_LE(value, ranges[i].second) << i;
        }
        m_app->UnInit();
        DestroyApp();
    }
}

TEST_F(AppTest, LoopsStopAndTheControllerLetsGoBeforeThePluginsGoAndLibrariesStopBeforeTheDelegates)
{
    InstallManagerPlugins(1);
    bool stoppedInOrder = false;
    talvix::plugintest::SetHook([&](const std::string &call) {
        if (call != "M0:Stop")
            return;
        stoppedInOrder =
            IndexOf(CallRecorder::Texts("ViewBroker"), "ViewBroker CPublicClientController::UnitManager") >= 0 &&
            !Zezoz::CSingleton<Zezoz::CMessageLoopForNotify>::Instance()->IsRunning() &&
            !Zezoz::CSingleton<Zezoz::CMessageLoopForCleanup>::Instance()->IsRunning() &&
            !Zezoz::CSingleton<Zezoz::CMessageLoopForDevlinkSDK>::Instance()->IsRunning();
    });
    int delegatesAlive = 0;
    auto checkDelegates = [&] {
        delegatesAlive += CInitLogicalObject::GetSystemManagerDelegate() != nullptr &&
                          CInitLogicalObject::GetLocalDataManagerDelegate() != nullptr &&
                          CInitLogicalObject::GetGroupManagerDelegate() != nullptr;
    };
    LiveCore::SetUninitHookForTest(checkDelegates);
    ReplayCore::SetUninitHookForTest(checkDelegates);

    ASSERT_TRUE(MakeApp().Init());
    EXPECT_EQ(CInitLogicalObject::GetGroupManagerDelegate(), ReplayCore::GetGroupManagerForTest());
    EXPECT_EQ(CInitLogicalObject::GetSystemManagerDelegate(), LiveCore::GetSystemManagerForTest());
    m_app->UnInit();
    EXPECT_TRUE(stoppedInOrder);
    DestroyApp();
    talvix::plugintest::SetHook(nullptr);
    EXPECT_EQ(2, delegatesAlive);
    const Texts calls = CallRecorder::Texts();
    const long live = IndexOf(calls, "LiveCore UninitLiveCore");
    const long replay = IndexOf(calls, "ReplayCore UninitReplayCore");
    const long cleanup = IndexOf(calls, "DevlinkSDK DLK_Cleanup");
    ASSERT_NE(-1, live);
    EXPECT_LT(live, replay);
    EXPECT_LT(replay, cleanup);
    EXPECT_LT(IndexOf(calls, "ViewBroker CPublicClientController::UninitController"), live);
}

TEST_F(AppTest, ASignalDuringTheStartUpCancelsTheDialogThatWaitsAndEachOneAfterIt)
{
    MakeApp();
    CQuitSignals quitSignals;
    bool timedOut = false;
    // The failure case only: a dialog that is not cancelled waits for ever.
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    bound.start(talvix::test::kEventBoundMs);
    QDialog waiting;
    QTimer::singleShot(0, &waiting, [] { std::raise(SIGTERM); });
    EXPECT_EQ(QDialog::Rejected, waiting.exec());
    EXPECT_FALSE(waiting.isVisible());
    QDialog later;
    EXPECT_EQ(QDialog::Rejected, later.exec()) << "opened after the signal";
    // A window that does not wait for an answer stays.
    QWidget splash;
    splash.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(splash.isVisible());
    EXPECT_FALSE(timedOut);

    QTimer::singleShot(0, &quitSignals, [&quitSignals] { quitSignals.OnEventLoopStarted(); });
    EXPECT_EQ(0, m_app->exec());
    EXPECT_FALSE(timedOut);
}

TEST_F(AppTest, ASignalBeforeTheEventLoopIsHonouredOnceItRuns)
{
    MakeApp();
    CQuitSignals quitSignals;
    std::raise(SIGTERM);
    QCoreApplication::processEvents(); // the start-up's own waits see it first
    QTimer::singleShot(0, &quitSignals, [&quitSignals] { quitSignals.OnEventLoopStarted(); });
    bool timedOut = false;
    QTimer::singleShot(10000, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    EXPECT_EQ(0, m_app->exec());
    EXPECT_FALSE(timedOut);
}

// A start-up step that never returns to the event loop: the second signal
// ends the program all the same, as the signal's default action.
TEST_F(AppTest, ASecondSignalDuringAStartUpStepThatDoesNotReturnEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each child makes a program folder of its own and is ended by the
    // signal before it removes it: the folders go with this test's.
    const talvix::test::CChildTemp childTemp(m_root + "/children");
    const struct {
        const char *what;
        int signo;
    } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                MakeApp();
                CQuitSignals quitSignals;
                // The failure case only: a program the second signal does not
                // end is ended by the alarm, a signal the check does not take.
                ::alarm(60);
                std::raise(c.signo);
                std::raise(c.signo);
                for (;;)
                    ::pause(); // a step that waits for ever, never in the event loop
            },
            ::testing::KilledBySignal(c.signo), "");
    }
    // What each child made lies in this test's folder, removed with it.
    EXPECT_EQ(2, std::distance(fs::directory_iterator(m_root + "/children"), fs::directory_iterator()));
}
