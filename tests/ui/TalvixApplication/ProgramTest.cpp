// The real program, run from a copy of the program folder on an X server of
// the test's own: a start past the login gate with automatic login, a second
// run, the login window as the first window (automatic login off, and the
// first start on the shipped defaults), a refused second instance, a start
// after a killed one, the screen-size question, settings set before the
// first start, the daily clock synchronisation started with the program, a
// read-only program folder, one whose path is not UTF-8, and an automatic
// start killed before each of its file operations.
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include "DatabaseQuery.h"
#include "DbSchema.h"
#include "KilledWrite.h"
#include "ProgramFixture.h"
#include "WriteLockHolder.h"
#include "schemashift/ZipAndUnzip.h"
#include "viewbroker/DataEncryptionConfigMgr.h"
#include "zezoz/EncryptAES.h"

using Talvix::test::CPristineFolder;
using Talvix::test::CXServer;
using Talvix::test::LeaveTemporaryOfAKilledWrite;
using Talvix::test::ProgramTest;
using Talvix::test::ReadWholeFile;
namespace fs = std::filesystem;

namespace {

// Lines the program logs at start, in this order, before the main window
// waits for the operator.
const std::vector<std::string> kStartLines = {
    "InitLibxml2 Success.", "InitLibraryPath Success.", "LoadFont Success.", "LoadConfigFile Success.",
    "LoadSkin Success.", "LoadStyle Success.", "InitGuiToolKit Success.",
    "InitDatabase Success.", "InitLogical Success.", "Init Base Success.", "InitSerialKB Success.",
    "CSystemStatusMonitor Create Instance.", "InitUpgradeServer Success.", "InitPlugin Success.",
    "InitRemoteConfig Success.",
    "InitFullScreenLockWidget Success.", "ShowMainWindow Success.", "UninitRemoteConfig Success.", "UninitGui Success.", "UninitWebServer Success.", "UninitBase Success.",
    "UninitPlugin Success.", "UninitUpgradeServer Success."};

// The start's lines with the upgrade server's one replaced: it did not start.
std::vector<std::string> StartLinesWithoutTheUpgradeServer()
{
    std::vector<std::string> lines = kStartLines;
    std::replace(lines.begin(), lines.end(), std::string("InitUpgradeServer Success."),
                 std::string("InitUpgradeServer Failed: the upgrade server is not started."));
    lines.erase(std::remove(lines.begin(), lines.end(), std::string("UninitUpgradeServer Success.")), lines.end());
    return lines;
}

// Each line must come after the one before it.
::testing::AssertionResult InOrder(const std::string &log, const std::vector<std::string> &lines)
{
    size_t at = 0;
    for (const std::string &line : lines) {
        const size_t found = log.find(" - " + line + " (", at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "missing or out of order: " << line << "\n" << log;
        at = found + line.size();
    }
    return ::testing::AssertionSuccess();
}

// Checks a database file: integrity, its tables, no journal beside it.
void ExpectSoundDatabase(const std::string &path, const std::set<std::string> &tables)
{
    SCOPED_TRACE(path);
    // Before opening: a read-only look at a write-ahead-log database makes
    // its own -wal and -shm files.
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        EXPECT_FALSE(fs::exists(path + suffix)) << suffix;
    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
    std::vector<std::string> rows;
    auto collect = [](void *out, int, char **values, char **) {
        static_cast<std::vector<std::string> *>(out)->push_back(values[0] ? values[0] : "");
        return 0;
    };
    sqlite3_exec(db, "PRAGMA integrity_check", collect, &rows, nullptr);
    EXPECT_EQ(std::vector<std::string>{"ok"}, rows);
    rows.clear();
    sqlite3_exec(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'", collect, &rows, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(tables, std::set<std::string>(rows.begin(), rows.end()));
}

} // namespace

TEST_F(ProgramTest, StartsPastTheGateWithAutomaticLoginAndAgain)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::vector<std::string> stored = Query("System", "SELECT Password FROM ClientPassword");
    ASSERT_EQ(1u, stored.size());
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        fs::remove(m_root + "/out/started.txt");
        std::string output;
        ASSERT_EQ(0, Run(Environment(server, true), &output)) << output;
        // The first window that waited was the main window with the two
        // plug-ins' pages: no login window.
        const std::string text = ReadWholeFile(m_root + "/out/started.txt");
        EXPECT_EQ("TalvixRuda\nPages: PrimaryLiveView, Playback\nAuxiliary windows: none\n", text);
        EXPECT_NE(std::string::npos, output.find("Pages: PrimaryLiveView, Playback")) << "the text is printed";
        // The quit saved the window layout.
        const std::string layout = ReadWholeFile(m_dir + "ClientRestore.xml");
        EXPECT_NE(std::string::npos, layout.find("<ClientRestoreConfig>")) << layout;
        EXPECT_NE(std::string::npos, layout.find("<MainViews ")) << layout;
        EXPECT_GT(fs::file_size(m_root + "/out/started.png"), 0u);
        // The log holds every run: this run's lines come after the earlier run's.
        const std::string log = Log();
        const size_t runStart = run == 1 ? 0 : log.rfind(" - InitLibxml2 Success. (");
        EXPECT_TRUE(InOrder(log.substr(runStart), kStartLines));
        // The upgrade server was started on the settings' own port.
        const std::vector<std::string> port = Query("System", "SELECT UpgradeServerPort FROM System");
        ASSERT_EQ(1u, port.size());
        EXPECT_NE(std::string::npos,
                  ReadWholeFile(m_dir + "ServerConfg.xml").find("<WebSocketPort>" + port[0] + "</WebSocketPort>"));
        EXPECT_EQ(std::string::npos, log.find("upgrade server")) << "no start failure";
        EXPECT_EQ(std::string::npos, log.find(kPassword));
        EXPECT_EQ(std::string::npos, log.find(stored[0].substr(stored[0].rfind('$') + 1)));
        // The automatic login keeps the stored password byte for byte.
        EXPECT_EQ(stored, Query("System", "SELECT Password FROM ClientPassword"));
        EXPECT_EQ(std::vector<std::string>{"0"}, Query("System", "SELECT IsFirstLogin FROM ClientPassword"));
        EXPECT_EQ(std::vector<std::string>{"1"}, Query("System", "SELECT AutoLogin FROM ClientPassword"));
    }
    ExpectSoundDatabase(m_dir + "Entity", {"Camera", "Grouping", "ViewInfo", "CustomSplit"});
    ExpectSoundDatabase(m_dir + "Local", {"PictureFile", "VideoFile"});
    ExpectSoundDatabase(m_dir + "System", {"System", "Toolbar", "ClientPassword"});
    ExpectSoundDatabase(m_dir + "Device", {"Device", "Channel", "CloudDevice"});
    EXPECT_EQ(112u, fs::file_size(m_dir + "IdentifyInfo.dat"));
}

TEST_F(ProgramTest, WithAPlugInLeftOutOfTheListTheMainWindowStillComesAndQuits)
{
    const struct
    {
        const char *left;
        const char *pages;
    } cases[] = {
        {"DevicePlugin", "Pages: PrimaryLiveView, Playback"},
        {"MainViewPlugin", "Pages: none"},
        {"PlaybackPlugin", "Pages: PrimaryLiveView"},
    };
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::string shipped = ReadWholeFile(m_dir + "Plugin.xml");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.left);
        ASSERT_TRUE(WritePluginListWithout(shipped, c.left));
        fs::remove(m_root + "/out/started.txt");
        std::string output;
        EXPECT_EQ(0, Run(Environment(server, true, std::string("log-") + c.left), &output)) << output;
        const std::string text = ReadWholeFile(m_root + "/out/started.txt");
        EXPECT_EQ("TalvixRuda\n" + std::string(c.pages) + "\nAuxiliary windows: none\n", text);
        EXPECT_TRUE(InOrder(Log(std::string("log-") + c.left), kStartLines));
    }
}

// The daily clock synchronisation set on in the options starts with the
// program, once its main window is up, without the options being saved
// again; set off, it does not start.
TEST_F(ProgramTest, TheDailyClockSynchronisationStartsWithTheProgramWhenItIsOn)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::string line = "The daily time synchronization of devices is on: at 03:30:00 every day.";
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        const std::string logDir = on ? "log-on" : "log-off";
        ASSERT_NO_FATAL_FAILURE(Execute("System", std::string("UPDATE System SET EnableAutoSyncTime = ") +
                                                      (on ? "1" : "0") + ", SyncTime = '03:30:00'"));
        std::string output;
        ASSERT_EQ(0, Run(Environment(server, true, logDir), &output)) << output;
        const std::string log = Log(logDir);
        if (on) {
            EXPECT_TRUE(InOrder(log, {"InitFullScreenLockWidget Success.", line, "ShowMainWindow Success."}));
        } else {
            EXPECT_EQ(std::string::npos, log.find("The daily time synchronization")) << log;
        }
    }
}

TEST_F(ProgramTest, WithoutAutomaticLoginTheLoginWindowWaitsAndClosingItEndsTheStart)
{
    const struct
    {
        const char *name;
        bool shipped; // "System" as shipped: the first start
        const char *mode;
    } cases[] = {
        {"automatic login off", false, "Login mode: 1 (login)"},
        {"shipped defaults", true, "Login mode: 0 (first start)"},
    };
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.shipped) {
            ASSERT_NO_FATAL_FAILURE(ShippedSystem());
        } else {
            ASSERT_NO_FATAL_FAILURE(Execute("System", "UPDATE System SET EnableAutoLogin = 0"));
        }
        const std::vector<std::string> rows = Query("System", "SELECT Password FROM ClientPassword");
        fs::remove(m_root + "/out/started.txt");
        const std::string logDir = c.shipped ? "log2" : "log";
        std::string output;
        EXPECT_EQ(255, Run(Environment(server, true, logDir), &output)) << output;
        const std::string text = ReadWholeFile(m_root + "/out/started.txt");
        EXPECT_EQ("TalvixRuda\n" + std::string(c.mode) + "\n", text);
        EXPECT_NE(std::string::npos, output.find(c.mode)) << "the text is printed";
        EXPECT_GT(fs::file_size(m_root + "/out/started.png"), 0u);
        const std::string log = Log(logDir);
        EXPECT_NE(std::string::npos, log.find(" - ShowLogin Failed. (")) << log;
        EXPECT_EQ(std::string::npos, log.find("Init Base Success.")) << log;
        // Closing the window stored nothing.
        EXPECT_EQ(rows, Query("System", "SELECT Password FROM ClientPassword"));
    }
    EXPECT_TRUE(Query("System", "SELECT Password FROM ClientPassword").empty());
}

TEST_F(ProgramTest, ASecondStartIsRefusedWithoutChangingAnythingAndTheFirstQuitsOnSigterm)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    std::unique_ptr<QProcess> first = Start(Environment(server, false));
    // Until its start ends the first instance still opens and reads its
    // databases (the main window's own connection), which changes their
    // shared-memory files.
    ASSERT_TRUE(WaitForLog("log", "ShowMainWindow Success.")) << Log();
    // A write of the running instance in progress, as the second start finds it.
    const std::string inProgress = LeaveTemporaryOfAKilledWrite(m_dir + "Setup.xml");
    ASSERT_FALSE(inProgress.empty());
    const auto before = Snapshot();

    // The same runtime folder, and another one (another user, sudo): the
    // program folder is in use either way.
    fs::create_directories(m_root + "/run2");
    fs::permissions(m_root + "/run2", fs::perms::owner_all);
    for (const char *runtime : {"/run", "/run2"}) {
        SCOPED_TRACE(runtime);
        const std::string logDir = std::string("log2") + (runtime + 1);
        QProcessEnvironment second = Environment(server, true, logDir);
        second.insert("XDG_RUNTIME_DIR", QString::fromStdString(m_root + runtime));
        second.insert("TALVIX_TEST_MESSAGE_ANSWER", "1");
        std::string output;
        EXPECT_EQ(255, Run(second, &output)) << output;
        const std::string log = Log(logDir);
        EXPECT_NE(std::string::npos, log.find("Client is already running.")) << log;
        EXPECT_EQ(std::string::npos, log.find("InitDatabase")) << log;
        EXPECT_FALSE(fs::exists(m_root + "/out/started.txt"));
        EXPECT_TRUE(fs::exists(inProgress));
        EXPECT_TRUE(before == Snapshot()) << "a refused start changed a file of the program folder";
    }

    ASSERT_EQ(0, ::kill(static_cast<pid_t>(first->processId()), SIGTERM));
    ASSERT_TRUE(first->waitForFinished(kProcessBoundMs));
    EXPECT_EQ(QProcess::NormalExit, first->exitStatus());
    EXPECT_EQ(0, first->exitCode());
    EXPECT_TRUE(InOrder(Log(), kStartLines));
}

TEST_F(ProgramTest, WithTheUpgradeServerPortTakenThePortDialogEndsOnTheRunAidAndOnSigterm)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::vector<std::string> port = Query("System", "SELECT UpgradeServerPort FROM System");
    ASSERT_EQ(1u, port.size());
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, static_cast<quint16>(std::stoi(port[0]))));
    const std::string asked = "The upgrade server port [" + port[0] + "] is held by [";

    // The run aid records the dialog, cancels it, and the run goes on to the
    // main window, which it closes too.
    std::string output;
    ASSERT_EQ(0, Run(Environment(server, true), &output)) << output;
    const std::string text = ReadWholeFile(m_root + "/out/started.txt");
    const std::string message = "Upgrade Server Configuration\nThe " + port[0] + " port is the process of ";
    EXPECT_EQ(message, text.substr(0, message.size())) << text;
    EXPECT_EQ(" occupation, please configure.\n", text.substr(text.size() - std::min<size_t>(text.size(), 31)));
    EXPECT_GT(fs::file_size(m_root + "/out/started.png"), 0u);
    EXPECT_NE(std::string::npos, output.find("Pages: PrimaryLiveView, Playback")) << "the main window came";
    EXPECT_NE(std::string::npos, Log().find(asked)) << Log();
    EXPECT_TRUE(InOrder(Log(), StartLinesWithoutTheUpgradeServer()));
    EXPECT_EQ(std::string::npos, Log().find("InitUpgradeServer Success.")) << "a cancelled server did not start";
    EXPECT_EQ(port, Query("System", "SELECT UpgradeServerPort FROM System")) << "cancelled: the port is kept";

    // SIGTERM while the dialog waits: it closes as cancelled and the program
    // ends the normal way.
    std::unique_ptr<QProcess> program = Start(Environment(server, false, "log2"));
    ASSERT_TRUE(WaitForLog("log2", asked)) << Log("log2");
    ASSERT_EQ(0, ::kill(static_cast<pid_t>(program->processId()), SIGTERM));
    ASSERT_TRUE(program->waitForFinished(kProcessBoundMs)) << Log("log2");
    EXPECT_EQ(QProcess::NormalExit, program->exitStatus());
    EXPECT_EQ(0, program->exitCode());
    EXPECT_TRUE(InOrder(Log("log2"), StartLinesWithoutTheUpgradeServer()));
}

TEST_F(ProgramTest, AKilledInstanceDoesNotBlockTheNextStart)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    std::unique_ptr<QProcess> first = Start(Environment(server, false));
    ASSERT_TRUE(WaitForLog("log", "InitRemoteConfig Success.")) << Log();
    ASSERT_EQ(0, ::kill(static_cast<pid_t>(first->processId()), SIGKILL));
    ASSERT_TRUE(first->waitForFinished(kProcessBoundMs));
    std::string output;
    EXPECT_EQ(0, Run(Environment(server, true, "log2"), &output)) << output;
    EXPECT_TRUE(fs::exists(m_root + "/out/started.txt"));
}

TEST_F(ProgramTest, OnlyASmallScreenAsksTheResolutionQuestion)
{
    {
        CXServer small(1280, 720);
        ASSERT_FALSE(small.Display().empty()) << "Xvfb did not start";
        // The run aid records the question and closes it, which answers no.
        std::string output;
        EXPECT_EQ(255, Run(Environment(small, true), &output)) << output;
        EXPECT_EQ("TalvixRuda\nDisplay resolution less than 1024*768,are you sure to start the program?\n",
                  ReadWholeFile(m_root + "/out/started.txt"));
        const std::string log = Log();
        EXPECT_NE(std::string::npos, log.find("Display resolution less than 1024*768")) << log;
        EXPECT_EQ(std::string::npos, log.find("InitDatabase")) << log;
        fs::remove(m_root + "/out/started.txt");
    }
    CXServer enough(1024, 768);
    ASSERT_FALSE(enough.Display().empty()) << "Xvfb did not start";
    std::string output;
    EXPECT_EQ(0, Run(Environment(enough, true, "log2"), &output)) << output;
    EXPECT_EQ(std::string::npos, Log("log2").find("Display resolution")) << Log("log2");
}

namespace {

// Cuts the file to half its length; answers what is left.
std::string CutInHalf(const std::string &path)
{
    const std::string half = ReadWholeFile(path).substr(0, fs::file_size(path) / 2);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << half;
    return half;
}

} // namespace

TEST_F(ProgramTest, DamagedFilesAreKeptAsideEachInACopyOfItsOwnAndTheStartGoesOnWithFreshOnes)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    QProcessEnvironment env = Environment(server, true);
    env.insert("TALVIX_TEST_MESSAGE_ANSWER", "1");
    std::vector<std::string> cut;
    // The window layout files are damaged too, each run differently: every
    // damaged file keeps its own copy.
    const std::string restore = m_dir + "ClientRestore.xml";
    const std::string layout = m_dir + "WidgetLayout/CustomWidgetLayout.xml";
    for (const char *kept : {"Entity.bad", "Entity.bad.1"}) {
        SCOPED_TRACE(kept);
        const std::string suffix = std::string(kept).substr(6);
        cut.push_back(CutInHalf(m_dir + "Entity"));
        std::ofstream(restore, std::ios::trunc) << "<ClientRestoreConfig><MainViews " << kept;
        std::ofstream(layout, std::ios::trunc) << "garbage " << kept;
        fs::remove(m_root + "/out/started.txt");
        std::string output;
        ASSERT_EQ(0, Run(env, &output)) << output;
        EXPECT_EQ("<ClientRestoreConfig><MainViews " + std::string(kept), ReadWholeFile(restore + suffix));
        EXPECT_EQ("garbage " + std::string(kept), ReadWholeFile(layout + suffix));
        EXPECT_NE(std::string::npos, Log().find(" WARN  Talvix.TalvixApplication - The widget layout file [" + layout +
                                                "] is not well-formed XML; kept as [" + layout + suffix + "]"))
            << Log();
        EXPECT_EQ(ReadWholeFile(m_root + "/out/started.txt").substr(0, 11), "TalvixRuda\n") << "no main window";
        EXPECT_EQ(cut.back(), ReadWholeFile(m_dir + kept));
        ExpectSoundDatabase(m_dir + "Entity", {"Camera", "Grouping", "ViewInfo", "CustomSplit"});
        const std::string log = Log();
        EXPECT_NE(std::string::npos, log.find("Message [TalvixRuda] The database Entity was damaged and cannot be used. "
                                              "It is kept as " + std::string(kept)))
            << log;
        EXPECT_EQ(std::string::npos, log.find("database not open")) << log;
    }
    EXPECT_EQ(cut[0], ReadWholeFile(m_dir + "Entity.bad")) << "the first copy was replaced";
    EXPECT_EQ("<ClientRestoreConfig><MainViews Entity.bad", ReadWholeFile(restore + ".bad"));
    EXPECT_EQ("garbage Entity.bad", ReadWholeFile(layout + ".bad"));
}

TEST_F(ProgramTest, AnEntityHeldByAnotherProcessEndsTheStartNamingItAndStaysAsItWas)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    QProcessEnvironment env = Environment(server, true);
    env.insert("TALVIX_TEST_MESSAGE_ANSWER", "1");
    const std::string entity = m_dir + "Entity";
    const std::string bytes = ReadWholeFile(entity);
    std::string output;
    {
        talvix::test::WriteLockHolder holder(entity, talvix::test::WriteLockHolder::Hold::Whole);
        ASSERT_TRUE(holder.IsHeld());
        EXPECT_EQ(255, Run(env, &output)) << output;
    }
    const std::string log = Log();
    EXPECT_NE(std::string::npos,
              log.find("Message [TalvixRuda] The database file " + entity + " cannot be read: database is locked."))
        << log;
    EXPECT_FALSE(fs::exists(m_root + "/out/started.txt"));
    EXPECT_TRUE(bytes == ReadWholeFile(entity)) << "the file was changed";
    for (const auto &entry : fs::directory_iterator(m_dir))
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find("Entity.bad")) << entry.path();
}

// What the device plug-in cannot use is named in the start's message box,
// and the start goes on without its devices: a "Device" that is no
// database, a folder where its database or key belongs (the one place
// rule's text, not damage), and a link of the operator's that leads nowhere
// (a disk not mounted: no fresh key or database is made behind it). Each is
// left as it is.
TEST_F(ProgramTest, WhatTheDevicePluginCannotUseIsToldAndTheStartGoesOnWithoutIt)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::string nowhere = m_root + "/unmounted/Device";
    const std::string box = "Message [TalvixRuda] The plug-in plugins/libDevicePlugin.so could not be started, so the "
                            "devices it manages are not shown";
    struct Case
    {
        const char *what;
        const char *place;
        std::function<void()> arrange;
        std::string told; // after the box's first words
        std::function<bool()> leftAsItWas;
    };
    const Case cases[] = {
        {"a Device that is no database", "Device",
         [&] { std::ofstream(m_dir + "Device", std::ios::binary | std::ios::trunc) << "not a database at all"; },
         ". Its database may be damaged or unreadable; the log names the reason. The program goes on without it.",
         [&] { return ReadWholeFile(m_dir + "Device") == "not a database at all"; }},
        {"a folder at Device", "Device", [&] { fs::create_directories(m_dir + "Device/mine"); },
         ": \"Device\" in the program folder is not the folder or file the program keeps there, and nothing is "
         "read or changed through it. The program goes on without it.",
         [&] { return fs::is_directory(m_dir + "Device/mine"); }},
        {"a folder at DevicePlugin.key", "DevicePlugin.key",
         [&] { fs::create_directories(m_dir + "DevicePlugin.key/mine"); },
         ": \"DevicePlugin.key\" in the program folder is not the folder or file the program keeps there, and "
         "nothing is read or changed through it. The program goes on without it.",
         [&] { return fs::is_directory(m_dir + "DevicePlugin.key/mine"); }},
        {"a link to nowhere at Device", "Device", [&] { fs::create_symlink(nowhere, m_dir + "Device"); },
         ": \"Device\" in the program folder is a link to " + nowhere +
             ", which is not there (a disk that is not mounted?). The program goes on without it.",
         [&] { return fs::read_symlink(m_dir + "Device") == nowhere && !fs::exists(fs::symlink_status(nowhere)); }},
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *file : {"Device", "DevicePlugin.key"})
            fs::remove_all(m_dir + file);
        c.arrange();
        fs::remove(m_root + "/out/started.txt");
        const std::string logName = "log" + std::to_string(run++);
        QProcessEnvironment env = Environment(server, true, logName);
        env.insert("TALVIX_TEST_MESSAGE_ANSWER", "1");
        std::string output;
        ASSERT_EQ(0, Run(env, &output)) << output;
        const std::string log = Log(logName);
        EXPECT_NE(std::string::npos, log.find(box + c.told)) << log;
        EXPECT_EQ(ReadWholeFile(m_root + "/out/started.txt").substr(0, 11), "TalvixRuda\n") << "no main window";
        EXPECT_TRUE(c.leftAsItWas()) << c.place;
    }
}

TEST_F(ProgramTest, WithoutLocalItIsMadeAgainAndACutSystemStopsAtTheGateUntouched)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    QProcessEnvironment env = Environment(server, true);
    env.insert("TALVIX_TEST_MESSAGE_ANSWER", "1");
    ASSERT_TRUE(fs::remove(m_dir + "Local"));
    std::string output;
    ASSERT_EQ(0, Run(env, &output)) << output;
    ExpectSoundDatabase(m_dir + "Local", {"PictureFile", "VideoFile"});

    const std::string half = CutInHalf(m_dir + "System");
    fs::remove(m_root + "/out/started.txt");
    QProcessEnvironment second = Environment(server, true, "log2");
    second.insert("TALVIX_TEST_MESSAGE_ANSWER", "1");
    EXPECT_EQ(255, Run(second, &output)) << output;
    EXPECT_NE(std::string::npos, Log("log2").find("The client password could not be read.")) << Log("log2");
    EXPECT_FALSE(fs::exists(m_root + "/out/started.txt"));
    EXPECT_EQ(half, ReadWholeFile(m_dir + "System"));
    EXPECT_FALSE(fs::exists(m_dir + "System.bad"));
}

TEST_F(ProgramTest, ALinkWhereTheStartLooksForAnImportIsLeftWithWhatItPointsToAndTold)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    struct Case
    {
        const char *link;     // in the program folder
        const char *pointsTo; // in the user's folder, holding import/ when the link is maintain
        const char *told;
    };
    const Case cases[] = {
        {"maintain/import", "own", "\"maintain/import\" in the program folder is a link"},
        {"maintain", "own", "\"maintain\" in the program folder is a link"},
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        const std::string own = m_root + "/" + c.pointsTo + std::to_string(run);
        const std::string files = std::string(c.link) == "maintain" ? own + "/import" : own;
        fs::create_directories(files + "/photos");
        std::ofstream(files + "/notes.txt") << "mine";
        std::ofstream(files + "/photos/beach.jpg") << "mine too";
        fs::remove_all(m_dir + "maintain");
        fs::create_directories(m_dir + "maintain");
        fs::remove_all(m_dir + c.link);
        fs::create_directory_symlink(own, m_dir + c.link);
        fs::remove(m_root + "/out/started.txt");
        const std::string logName = "log" + std::to_string(run++);
        QProcessEnvironment env = Environment(server, true, logName);
        env.insert("TALVIX_TEST_MESSAGE_ANSWER", "1");
        std::string output;
        ASSERT_EQ(0, Run(env, &output)) << output;
        EXPECT_NE(std::string::npos, Log(logName).find("Message [TalvixRuda] " + std::string(c.told))) << Log(logName);
        EXPECT_EQ(ReadWholeFile(m_root + "/out/started.txt").substr(0, 11), "TalvixRuda\n") << "no main window";
        EXPECT_TRUE(fs::is_symlink(m_dir + c.link));
        EXPECT_EQ("mine", ReadWholeFile(files + "/notes.txt"));
        EXPECT_EQ("mine too", ReadWholeFile(files + "/photos/beach.jpg"));
    }
}

// The working files and a shipped default may be links the operator made
// (a package may lay out shared data so): a first start makes "Setup.xml",
// "DESetup.xml" and the window places where their links point, takes the
// shipped default through its link, starts the upgrade server on the port
// it writes through the linked "ServerConfg.xml", tells nothing, and every
// link is still a link afterwards.
TEST_F(ProgramTest, LinksAtTheWorkingFilesAreUsedAsTheFilesTheyLeadToAndStay)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::string shared = m_root + "/shared/";
    fs::create_directories(shared + "layouts");
    fs::rename(m_dir + "ServerConfg.xml", shared + "ServerConfg.xml");
    fs::rename(m_dir + "maintain/Setup.xml.benchmark", shared + "Setup.xml.benchmark");
    const std::string benchmark = ReadWholeFile(shared + "Setup.xml.benchmark");
    fs::remove_all(m_dir + "WidgetLayout");
    ASSERT_FALSE(fs::exists(m_dir + "Setup.xml"));
    const std::map<std::string, std::string> links = {
        {"ServerConfg.xml", "ServerConfg.xml"}, {"maintain/Setup.xml.benchmark", "Setup.xml.benchmark"},
        {"Setup.xml", "Setup.xml"},             {"DESetup.xml", "DESetup.xml"},
        {"ClientRestore.xml", "ClientRestore.xml"}, {"WidgetLayout", "layouts"}};
    for (const auto &link : links)
        fs::create_symlink(shared + link.second, m_dir + link.first);
    const std::vector<std::string> port = Query("System", "SELECT UpgradeServerPort FROM System");
    ASSERT_EQ(1u, port.size());

    // The first start: no message box comes before the main window.
    std::string output;
    ASSERT_EQ(0, Run(Environment(server, true), &output)) << output;
    EXPECT_EQ("TalvixRuda\nPages: PrimaryLiveView, Playback\nAuxiliary windows: none\n",
              ReadWholeFile(m_root + "/out/started.txt"));
    const std::string log = Log();
    EXPECT_TRUE(InOrder(log, kStartLines));
    EXPECT_EQ(std::string::npos, log.find(" WARN ")) << log;
    EXPECT_EQ(std::string::npos, log.find(" ERROR ")) << log;
    EXPECT_NE(std::string::npos, ReadWholeFile(shared + "Setup.xml").find("<ClientConfig"));
    EXPECT_NE(std::string::npos, ReadWholeFile(shared + "DESetup.xml").find("DESetup"));
    EXPECT_NE(std::string::npos, ReadWholeFile(shared + "ClientRestore.xml").find("<ClientRestoreConfig>"));
    EXPECT_EQ("<Config/>", ReadWholeFile(shared + "layouts/CustomWidgetLayout.xml"));
    EXPECT_NE(std::string::npos,
              ReadWholeFile(shared + "ServerConfg.xml").find("<WebSocketPort>" + port[0] + "</WebSocketPort>"));
    EXPECT_EQ(benchmark, ReadWholeFile(shared + "Setup.xml.benchmark")) << "the default is only read";
    for (const auto &link : links) {
        SCOPED_TRACE(link.first);
        ASSERT_TRUE(fs::is_symlink(m_dir + link.first)) << "the link stays";
        EXPECT_EQ(shared + link.second, fs::read_symlink(m_dir + link.first).string());
    }

    // A later start: the upgrade server listens on the port.
    std::unique_ptr<QProcess> program = Start(Environment(server, false, "log2"));
    ASSERT_TRUE(WaitForLog("log2", "ShowMainWindow Success.")) << Log("log2");
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(std::stoi(port[0])));
    EXPECT_TRUE(client.waitForConnected(kProcessBoundMs)) << client.errorString().toStdString();
    client.abort();
    ASSERT_EQ(0, ::kill(static_cast<pid_t>(program->processId()), SIGTERM));
    ASSERT_TRUE(program->waitForFinished(kProcessBoundMs));
    EXPECT_EQ(0, program->exitCode());
    EXPECT_TRUE(InOrder(Log("log2"), kStartLines));
    for (const auto &link : links)
        EXPECT_TRUE(fs::is_symlink(m_dir + link.first)) << link.first;
}

TEST_F(ProgramTest, AKilledExportLeavesNothingOutsideTheProgramFolderAndTheNextStartClearsItInside)
{
    const std::string tmp = m_root + "/tmp";
    fs::create_directories(tmp);
    // The device plug-in's database and key as its first start leaves them:
    // an export takes them with "Entity" or writes nothing.
    std::string error;
    ASSERT_TRUE(talvix::dbschema::CreateDatabaseFromSchema(m_dir + "schema/Device.sql", m_dir + "Device", &error))
        << error;
    std::ofstream(m_dir + "DevicePlugin.key", std::ios::binary) << std::string(32, 'k');
    QProcess child;
    QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
    childEnv.insert("TMPDIR", QString::fromStdString(tmp));
    childEnv.insert("TALVIX_LOG_DIR", QString::fromStdString(m_root + "/log"));
    child.setProcessEnvironment(childEnv);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral(TALVIX_EXPORT_CHILD),
                {QString::fromStdString(m_dir), QString::fromStdString(m_root + "/out/backup.zip")});
    ASSERT_TRUE(child.waitForStarted(kProcessBoundMs));
    // It says so once its copies are gathered, and waits to be killed.
    QByteArray said;
    while (!said.contains("staged\n")) {
        ASSERT_TRUE(child.waitForReadyRead(kProcessBoundMs)) << said.toStdString();
        said += child.readAll();
    }
    ASSERT_EQ(0, ::kill(static_cast<pid_t>(child.processId()), SIGKILL));
    ASSERT_TRUE(child.waitForFinished(kProcessBoundMs));

    EXPECT_TRUE(fs::is_empty(tmp));
    std::vector<std::string> staging;
    for (const auto &entry : fs::directory_iterator(m_dir + "maintain"))
        if (entry.path().filename().string().rfind(".export-", 0) == 0)
            staging.push_back(entry.path());
    ASSERT_EQ(1u, staging.size()) << "the copies lie in the program folder";
    EXPECT_EQ(fs::perms::owner_all, fs::status(staging[0]).permissions());
    for (const char *copy : {"Entity", "System"}) {
        EXPECT_TRUE(fs::exists(staging[0] + "/" + copy)) << copy;
        EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(staging[0] + "/" + copy).permissions())
            << copy;
    }
    for (const auto &entry : fs::directory_iterator(m_root + "/out"))
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find("backup.zip")) << entry.path();

    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    std::string output;
    ASSERT_EQ(0, Run(Environment(server, true), &output)) << output;
    EXPECT_FALSE(fs::exists(staging[0]));
    for (const auto &entry : fs::recursive_directory_iterator(m_dir))
        EXPECT_EQ(std::string::npos, entry.path().string().find(".export-")) << entry.path();
    EXPECT_TRUE(fs::is_empty(tmp));
}

// A copy set up before its first start: a password by the tool, then the
// upgrade server's port and the display scale with SQL. The start keeps both
// and fills in only the save folders, with this user's.
TEST_F(ProgramTest, SettingsWrittenBeforeTheFirstStartAreKeptAndOnlyTheFoldersAreFilledIn)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::string port = std::to_string(FreePort());
    ASSERT_NO_FATAL_FAILURE(ToolMadeSystem());
    ASSERT_NO_FATAL_FAILURE(Execute("System", "UPDATE System SET UpgradeServerPort = " + port + ", DisplayScale = 1"));
    ASSERT_EQ(std::vector<std::string>{""}, Query("System", "SELECT VideoSavedPath FROM System"));

    std::string output;
    ASSERT_EQ(0, Run(Environment(server, true), &output)) << output;
    EXPECT_EQ("TalvixRuda\nPages: PrimaryLiveView, Playback\nAuxiliary windows: none\n",
              ReadWholeFile(m_root + "/out/started.txt"));
    EXPECT_NE(std::string::npos,
              ReadWholeFile(m_dir + "ServerConfg.xml").find("<WebSocketPort>" + port + "</WebSocketPort>"));
    EXPECT_EQ(std::string::npos, Log().find("upgrade server")) << "no start failure";
    const std::string home = m_root + "/home";
    const std::vector<std::string> row = {port, "1", "1", home + "/video/", home + "/capture/", home + "/config/"};
    const char *columns[] = {"UpgradeServerPort", "DisplayScale", "EnableAutoLogin", "VideoSavedPath",
                             "PictureSavedPath", "ProfileSavedPath"};
    for (size_t i = 0; i < row.size(); ++i)
        EXPECT_EQ(std::vector<std::string>{row[i]}, Query("System", std::string("SELECT ") + columns[i] + " FROM System"))
            << columns[i];
}

// A program folder that cannot be written, with its lock file and without:
// the start ends at the lock with a box that says so, and changes nothing.
TEST_F(ProgramTest, AReadOnlyProgramFolderEndsTheStartAtTheLockSayingSo)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::string lockFile = m_dir + "TalvixRuda.lock";
    const std::string folder = m_dir.substr(0, m_dir.size() - 1);
    for (const bool withLockFile : {true, false}) {
        SCOPED_TRACE(withLockFile ? "with its lock file" : "without its lock file");
        if (withLockFile)
            std::ofstream(lockFile).flush();
        else
            fs::remove(lockFile);
        const std::map<std::string, std::string> before = Snapshot();
        const std::string logDir = withLockFile ? "log" : "log2";
        QProcessEnvironment env = Environment(server, true, logDir);
        // What a read-only mount answers to every write under the folder.
        env.insert("LD_PRELOAD", TALVIX_READONLY_SHIM);
        env.insert("READONLYSHIM_UNDER", QString::fromStdString(m_dir));
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        fs::remove(m_root + "/out/started.txt");
        std::string output;
        EXPECT_EQ(255, Run(env, &output)) << output;
        EXPECT_EQ("TalvixRuda\nThe program folder " + folder +
                      " is read-only. The program keeps its settings and databases there: start it from a folder "
                      "that can be written.\n",
                  ReadWholeFile(m_root + "/out/started.txt"));
        const std::string log = Log(logDir);
        EXPECT_NE(std::string::npos, log.find("The program folder [" + folder + "] is read-only: Read-only file system."))
            << log;
        EXPECT_EQ(std::string::npos, log.find("InitDatabase")) << log;
        EXPECT_TRUE(before == Snapshot()) << "a file of the folder changed";
        EXPECT_EQ(withLockFile, fs::exists(lockFile));
    }
}

// The program folder under a folder whose name is not valid UTF-8 (made
// under Latin-1), started through a link without that name: the start ends
// at once with the true reason, the path shown as it reads, and its log in
// the folder's own log/. The folder that path names as text (there
// empty, as one the lock could take) and the program folder stay as they
// were.
TEST_F(ProgramTest, AProgramFolderWhosePathIsNotUtf8EndsTheStartSayingSo)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::string parent = m_root + "/Alt\xFCname";
    fs::create_directory(parent);
    fs::rename(m_root + "/bin", parent + "/bin");
    fs::create_directory_symlink("Alt\xFCname/bin", m_root + "/bin");
    const std::string named = m_root + "/Alt\uFFFDname/bin";
    fs::create_directories(named);
    const std::map<std::string, std::string> before = Snapshot();

    QProcessEnvironment env = Environment(server, true);
    env.remove("TALVIX_LOG_DIR");
    std::string output;
    EXPECT_EQ(255, Run(env, &output)) << output;
    EXPECT_EQ("TalvixRuda\nThe path of the program folder " + named +
                  " is not valid UTF-8 text, so the program cannot find its files there. Rename the folder of that "
                  "path whose name is not (a name made under another character encoding), or move the program "
                  "folder to a path of valid UTF-8 text.\n",
              ReadWholeFile(m_root + "/out/started.txt"));
    const std::string log = ReadWholeFile(m_dir + "log/client.log");
    EXPECT_NE(std::string::npos, log.find("The path of the program folder [" + named + "] is not valid UTF-8 text."))
        << log;
    EXPECT_EQ(std::string::npos, log.find("LoadConfigFile")) << log;
    EXPECT_TRUE(before == Snapshot()) << "a file of the folder changed";
    EXPECT_TRUE(fs::is_empty(named));
}

namespace {

std::vector<std::string> Lines(const std::string &path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The cloud items of "Setup.xml" in the program folder dir that do not hold
// the folder's cloud values sealed under its "DESetup.xml"; empty when all
// twelve do.
std::string UnsealedCloudItems(const std::string &dir)
{
    ViewBroker::CDataEncryptionConfigMgr config;
    if (!config.LoadConfig(dir + "DESetup.xml"))
        return "DESetup.xml does not load";
    const QString setup = QString::fromStdString(ReadWholeFile(dir + "Setup.xml"));
    const Zezoz::Encrypt::AESParams previous = Zezoz::Encrypt::SetAESParams(config.GetAESParams());
    std::string unsealed;
    for (const std::string &line : Lines(dir + "SkyvaneOpenSDKApp.conf")) {
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        const QString item = "Item" + QString::fromStdString(line.substr(0, equals));
        const QRegularExpressionMatch value =
            QRegularExpression("<" + item + ">\\s*<Value>([^<]*)</Value>").match(setup);
        std::string plain;
        if (!value.hasMatch() || !Zezoz::Encrypt::AESBase64Decode(value.captured(1).toStdString(), plain) ||
            plain != line.substr(equals + 1))
            unsealed += " " + item.toStdString();
    }
    Zezoz::Encrypt::SetAESParams(previous);
    return unsealed;
}

} // namespace

// The sweep's kill points, dealt out to shards that ctest runs as tests of
// their own: each starts the program twice for every kSweepShards-th file
// operation, so that ctest spreads the sweep over the cores and none of its
// tests comes near its time limit on a loaded machine.
constexpr int kSweepShards = 6;

class ProgramKillSweepTest : public ProgramTest, public ::testing::WithParamInterface<int>
{
protected:
    ProgramKillSweepTest() { m_withoutQtOpenGl = true; }
};

// The first automatic start after the password tool, killed before each of
// its renames, links, unlinks and syncs in the program folder in turn: the
// start after it always passes the gate without the login window, and
// leaves the twelve cloud items of "Setup.xml" filled and sealed.
TEST_P(ProgramKillSweepTest, AnAutomaticStartKilledBeforeAnyOfItsFileOperationsLeavesAutomaticLoginOn)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    ASSERT_NO_FATAL_FAILURE(ToolMadeSystem());
    ASSERT_NO_FATAL_FAILURE(Execute("System", "UPDATE System SET UpgradeServerPort = " + std::to_string(FreePort())));
    const CPristineFolder pristine(m_dir, m_root + "/pristine");
    auto shimmed = [&](int killAt, const std::string &opsLog) {
        QProcessEnvironment env = Environment(server, true, "log-killed");
        env.insert("LD_PRELOAD", TALVIX_KILL_SHIM);
        env.insert("KILLSHIM_UNDER", QString::fromStdString(m_dir));
        env.insert("KILLSHIM_SYNCS", "1");
        env.insert("KILLSHIM_AT", QString::number(killAt));
        if (!opsLog.empty())
            env.insert("KILLSHIM_LOG", QString::fromStdString(opsLog));
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        return env;
    };

    // A whole start, not killed, lists the operations.
    const std::string opsLog = m_root + "/operations.txt";
    std::string output;
    ASSERT_EQ(0, Run(shimmed(0, opsLog), &output)) << output;
    const std::vector<std::string> operations = Lines(opsLog);
    ASSERT_GT(operations.size(), static_cast<size_t>(GetParam())) << "no kill point is left to this shard";
    bool syncsSystem = false;
    for (const std::string &operation : operations)
        syncsSystem = syncsSystem || operation.find("sync " + m_dir + "System") != std::string::npos;
    ASSERT_TRUE(syncsSystem) << "the sweep must reach the syncs of \"System\"";

    for (size_t n = static_cast<size_t>(GetParam()) + 1; n <= operations.size(); n += kSweepShards) {
        SCOPED_TRACE("killed before " + operations[n - 1]);
        pristine.Restore();
        EXPECT_EQ(-1000, Run(shimmed(static_cast<int>(n), std::string()), &output)) << output;
        // The next start, as the operator makes it.
        fs::remove(m_root + "/out/started.txt");
        EXPECT_EQ(0, Run(Environment(server, true, "log-next"), &output)) << output;
        EXPECT_EQ("TalvixRuda\nPages: PrimaryLiveView, Playback\nAuxiliary windows: none\n",
                  ReadWholeFile(m_root + "/out/started.txt"));
        EXPECT_EQ("", UnsealedCloudItems(m_dir));
        if (HasFailure())
            break; // the first kill point that shows it is enough
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFileOperation, ProgramKillSweepTest, ::testing::Range(0, kSweepShards),
                         [](const ::testing::TestParamInfo<int> &shard) {
                             return "Shard" + std::to_string(shard.param + 1) + "Of" + std::to_string(kSweepShards);
                         });

// A takeover at the program's start whose pending set's removal does not
// reach the disk (the flush of maintain/ right after it fails): told on
// screen at that start, and the same archive imported again later, to undo
// a session's work, is taken over at the next start.
TEST_F(ProgramTest, AnImportWhoseRemovalIsNotFlushedIsToldAndTheSameArchiveIsTakenOverAgainLater)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    // The archive: this copy's "System" with an upgrade port of its own.
    const std::string source = m_root + "/source/";
    fs::create_directories(source);
    fs::copy_file(m_dir + "System", source + "System");
    const std::string imported = std::to_string(FreePort());
    Talvix::test::ExecuteSql(source + "System", "UPDATE System SET UpgradeServerPort = " + imported);
    const std::string archive = m_root + "/backup.zip";
    ASSERT_EQ(SchemaShift::CZipAndUnzip::kOk,
              SchemaShift::CZipAndUnzip::CompressFromFilesToZip(archive, {source + "System"}, -1, ""));
    const auto import = [&] {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral(TALVIX_RESTORE_CHILD),
                    {"import", QString::fromStdString(m_dir), QString::fromStdString(archive)});
        ASSERT_TRUE(child.waitForFinished(kProcessBoundMs));
        ASSERT_EQ(0, child.exitCode()) << child.readAll().toStdString();
        ASSERT_TRUE(fs::exists(m_dir + "maintain/import/manifest"));
    };
    ASSERT_NO_FATAL_FAILURE(import());
    const CPristineFolder pristine(m_dir, m_root + "/pristine");
    const auto shimmed = [&](const std::string &logDir) {
        QProcessEnvironment env = Environment(server, true, logDir);
        env.insert("TALVIX_TEST_MESSAGE_ANSWER", "1");
        env.insert("LD_PRELOAD", TALVIX_KILL_SHIM);
        env.insert("KILLSHIM_UNDER", QString::fromStdString(m_dir));
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        return env;
    };

    // Which flush of maintain/ follows the removal, from a start without faults.
    const std::string opsLog = m_root + "/operations.txt";
    QProcessEnvironment env = shimmed("log-logged");
    env.insert("KILLSHIM_SYNCS", "1");
    env.insert("KILLSHIM_LOG", QString::fromStdString(opsLog));
    std::string output;
    ASSERT_EQ(0, Run(env, &output)) << output;
    int flushes = 0;
    int removal = 0;
    for (const std::string &line : Lines(opsLog)) {
        std::istringstream fields(line);
        std::string number, operation, path;
        fields >> number >> operation >> path;
        if (operation == "unlinkat" && path == m_dir + "maintain/import" && removal == 0)
            removal = flushes + 1;
        else if (operation == "fsync" && path == m_dir + "maintain" && removal == 0)
            ++flushes;
    }
    ASSERT_GT(removal, 0) << "the start did not remove the pending set";

    pristine.Restore();
    env = shimmed("log-failed");
    env.insert("KILLSHIM_FAIL", QString("fsync#%1 %2 %3").arg(removal).arg(EIO).arg(QString::fromStdString(m_dir + "maintain")));
    ASSERT_EQ(0, Run(env, &output)) << output;
    EXPECT_NE(std::string::npos,
              Log("log-failed").find("Message [TalvixRuda] The imported databases were taken over. The import taken "
                                     "over was removed from \"maintain/import\", but this could not be written to the "
                                     "disk (Input/output error): should it come back, no later start takes it over."))
        << Log("log-failed");
    EXPECT_EQ(std::vector<std::string>{imported}, Query("System", "SELECT UpgradeServerPort FROM System"));

    // The session's work, then the same backup restored to undo it.
    Execute("System", "UPDATE System SET UpgradeServerPort = " + std::to_string(FreePort()));
    ASSERT_NO_FATAL_FAILURE(import());
    QProcessEnvironment next = Environment(server, true, "log-next");
    next.insert("TALVIX_TEST_MESSAGE_ANSWER", "1");
    ASSERT_EQ(0, Run(next, &output)) << output;
    EXPECT_EQ(std::string::npos, Log("log-next").find("Message [TalvixRuda]")) << Log("log-next");
    EXPECT_EQ(std::vector<std::string>{imported}, Query("System", "SELECT UpgradeServerPort FROM System"));
    EXPECT_FALSE(fs::exists(m_dir + "maintain/import"));
    EXPECT_FALSE(fs::exists(m_dir + "RefusedImports"));
}
