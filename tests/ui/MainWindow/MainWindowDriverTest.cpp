// The main window driven in a process of its own (the driver program, built
// as main builds the program), over a copy of the program folder given a
// client password by talvix_setpassword, with the stand-in plug-ins, on an X
// server of the test's own: a first run drives it and quits by the quit
// dialog, a second run finds the page and the window again; with a plug-in
// left out of "Plugin.xml" the window still comes and quits. The picture
// tour's runs go through every window from a first start on, on a screen of
// 1280x1024 and on small ones; the keys' run does the operator's tasks by
// keys alone.
#include <filesystem>

#include <utility>

#include <QProcess>

#include "ProgramFixture.h"

using Talvix::test::CXServer;
using Talvix::test::ProgramTest;
using Talvix::test::ReadWholeFile;

namespace {

class MainWindowDriverTest : public ProgramTest
{
protected:
    // Runs the driver; its exit status, or -1000 when it did not end.
    int Drive(const CXServer &server, const char *mode, std::string &output, const std::string &logDir = "log",
              int limitMs = kProcessBoundMs)
    {
        QProcessEnvironment env = Environment(server, false, logDir);
        env.insert("QT_PLUGIN_PATH", QString::fromStdString(m_dir + "plugins"));
        // Neither OpenGL nor a session bus is used; without them the X
        // platform keeps no allocations of theirs to the end (clean under
        // LeakSanitizer), and no bus is looked for.
        env.insert("QT_XCB_GL_INTEGRATION", "none");
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString("unix:path=" + m_root + "/run/no-bus"));
        env.insert("TALVIX_AUDIO_OUTPUT", "null");
        QProcess driver;
        driver.setProcessEnvironment(env);
        driver.setProcessChannelMode(QProcess::MergedChannels);
        driver.setWorkingDirectory(QString::fromStdString(m_root));
        driver.start(QStringLiteral(TALVIX_MAINWINDOW_DRIVER), {QString::fromStdString(m_dir), QLatin1String(mode)});
        if (!driver.waitForStarted(kProcessBoundMs))
            return -1000;
        driver.write(QByteArray(kPassword) + "\n");
        driver.closeWriteChannel();
        const bool finished = driver.waitForFinished(limitMs);
        output = driver.readAll().toStdString();
        if (!finished) {
            driver.kill();
            driver.waitForFinished();
            return -1000;
        }
        return driver.exitStatus() == QProcess::NormalExit ? driver.exitCode() : -1000;
    }
};

} // namespace

TEST_F(MainWindowDriverTest, AnOperatorsSessionAndTheNextStartThatRestoresIt)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    std::string output;
    ASSERT_EQ(0, Drive(server, "first", output)) << output;
    EXPECT_NE(std::string::npos, output.find("driver first run: all checks passed")) << output;
    const std::string layout = ReadWholeFile(m_dir + "ClientRestore.xml");
    EXPECT_NE(std::string::npos, layout.find("WidgetShow=\"1\"")) << layout;
    EXPECT_NE(std::string::npos, layout.find("FrameID=\"ThirdLiveView\"")) << layout;
    EXPECT_EQ(std::string::npos, layout.find("SecondLiveView")) << "the window closed by its button is not saved";

    ASSERT_EQ(0, Drive(server, "second", output)) << output;
    EXPECT_NE(std::string::npos, output.find("driver second run: all checks passed")) << output;
    EXPECT_EQ(std::string::npos, Log().find(kPassword));
}

TEST_F(MainWindowDriverTest, WithAPlugInLeftOutOfTheListTheWindowComesAndQuitsByTheDialog)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::string shipped = ReadWholeFile(m_dir + "Plugin.xml");
    for (const char *left : {"DevicePlugin", "MainViewPlugin", "PlaybackPlugin"}) {
        SCOPED_TRACE(left);
        ASSERT_TRUE(WritePluginListWithout(shipped, left));
        std::filesystem::remove(m_dir + "ClientRestore.xml");
        std::string output;
        EXPECT_EQ(0, Drive(server, "quit", output, std::string("log-") + left)) << output;
        EXPECT_NE(std::string::npos, output.find("driver quit run: all checks passed")) << output;
        EXPECT_NE(std::string::npos, ReadWholeFile(m_dir + "ClientRestore.xml").find("<MainViews ")) << output;
    }
}

// The picture tour's small-screen run, at 800x600 (the start's question
// about the screen answered yes) and at 1024x768: the first start goes
// through every window the tour opens, each with its close button on the
// screen and every control brought whole into view, the title strip on it
// on every page, and quits on the system
// options, wider than the screen; the next start comes back on them, on the
// screen too.
class SmallScreenTourTest : public MainWindowDriverTest, public ::testing::WithParamInterface<std::pair<int, int>>
{
};

TEST_P(SmallScreenTourTest, EveryWindowOfTheTourLiesOnTheScreen)
{
    ShippedSystem();
    CXServer server(GetParam().first, GetParam().second);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    std::string output;
    ASSERT_EQ(0, Drive(server, "small", output, "log", 900000)) << output;
    EXPECT_NE(std::string::npos, output.find("driver small run: all checks passed")) << output;
    EXPECT_NE(std::string::npos, ReadWholeFile(m_dir + "ClientRestore.xml").find("WidgetShow=\"3\""))
        << "quit on the system options";
    ASSERT_EQ(0, Drive(server, "login", output)) << output;
    EXPECT_NE(std::string::npos, output.find("driver login run: all checks passed")) << output;
}

// The same tour in the window a change of the screen to 800x600 and back
// leaves smaller than its 1280x1024 screen (1002x600): every window, page,
// section and step, each control brought whole into view.
TEST_F(MainWindowDriverTest, EveryWindowOfTheTourInAWindowAScreenChangeLeftSmaller)
{
    ShippedSystem();
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    std::string output;
    ASSERT_EQ(0, Drive(server, "changed", output, "log", 900000)) << output;
    EXPECT_NE(std::string::npos, output.find("driver changed run: all checks passed")) << output;
    ASSERT_EQ(0, Drive(server, "login", output)) << output;
    EXPECT_NE(std::string::npos, output.find("driver login run: all checks passed")) << output;
}

INSTANTIATE_TEST_SUITE_P(Screens, SmallScreenTourTest,
                         ::testing::Values(std::make_pair(800, 600), std::make_pair(1024, 768)),
                         [](const ::testing::TestParamInfo<std::pair<int, int>> &info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

// The operator's tasks by keys alone at 800x600, from a first start: the
// device wizard each way, every setting of the options changed and saved,
// the tools' dialogs gone through by Tab (KeysWalk.h); the driver reads
// what they left in "Device", "Entity" and "System".
TEST_F(MainWindowDriverTest, TheOperatorsTasksByKeysAlone)
{
    ShippedSystem();
    CXServer server(800, 600);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    std::string output;
    ASSERT_EQ(0, Drive(server, "keys", output, "log", 900000)) << output;
    EXPECT_NE(std::string::npos, output.find("driver keys run: all checks passed")) << output;
    EXPECT_EQ(Query("Entity", "SELECT Name FROM Grouping WHERE Name = 'New Camera'"),
              std::vector<std::string>{"New Camera"});
}

// An operator's first day: the login window creates the password, the
// wizard adds the recorder by address, activates and adds the LAN's new
// camera, logs in to the cloud account and adds the gate camera through it
// (after a wrong verification code), the live view's snapshot and
// recording are listed by the explorers and the clip plays in the player,
// with its Play, Stop, Snapshot and Open buttons pictured; every menu and
// dialog opens. The next start logs in with the password.
TEST_F(MainWindowDriverTest, TheTourFromAFirstStartThroughEveryWindow)
{
    ShippedSystem();
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    std::string output;
    ASSERT_EQ(0, Drive(server, "tour", output, "log", 900000)) << output;
    EXPECT_NE(std::string::npos, output.find("driver tour run: all checks passed")) << output;
    EXPECT_EQ(Query("Entity", "SELECT Name FROM Grouping WHERE Name = 'Main Recorder'"),
              std::vector<std::string>{"Main Recorder"});
    EXPECT_FALSE(Query("Local", "SELECT FilePath FROM VideoFile").empty());
    // The wrong verification code the tour gives is logged with its reason.
    EXPECT_NE(std::string::npos, Log().find("Failed to add the device of cloud serial 000000020: ")) << Log();

    ASSERT_EQ(0, Drive(server, "login", output)) << output;
    EXPECT_NE(std::string::npos, output.find("driver login run: all checks passed")) << output;
    EXPECT_EQ(std::string::npos, Log().find(kPassword));
}
