#pragma once
// Whole-program runs: the real TalvixRuda from a copy of the program folder
// given a client password by talvix_setpassword (automatic login on), on an
// X server of the test's own (Xvfb, display chosen by the server), with
// private runtime, configuration, home and log folders.
#include <gtest/gtest.h>

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>

#include "EventBound.h"

namespace Talvix {
namespace test {

// One Xvfb of the given screen size, ended with the object.
class CXServer
{
public:
    CXServer(int width, int height);
    ~CXServer();
    // ":<number>", empty when the server did not start.
    const std::string &Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

class ProgramTest : public ::testing::Test
{
public:
    void SetUp() override;
    void TearDown() override;

    // The program's environment: the display, the private folders, the
    // run aid when quitAfterStart; logDir names the log folder (under the
    // test's root).
    QProcessEnvironment Environment(const CXServer &server, bool quitAfterStart,
                                    const std::string &logDir = "log") const;
    // Starts the program; the caller waits for it.
    std::unique_ptr<QProcess> Start(const QProcessEnvironment &environment) const;
    // Starts the program and waits for its end; its exit code, or -1000
    // when it crashed or did not end within kProcessBoundMs (a start that
    // hangs).
    int Run(const QProcessEnvironment &environment, std::string *output = nullptr) const;
    // Waits until the log file holds text; false when it did not within
    // kProcessBoundMs.
    bool WaitForLog(const std::string &logDir, const std::string &text, int timeoutMs = kProcessBoundMs) const;

    std::string Log(const std::string &logDir = "log") const;
    // Every file of the program folder (the log folder aside) with its bytes.
    std::map<std::string, std::string> Snapshot() const;

    // "System" as shipped: no client password, no settings.
    void ShippedSystem() const;
    // Runs talvix_setpassword on the copy (the fixture's password).
    void SetPasswordWithTool() const;
    // "System" as shipped, then given a password by talvix_setpassword, as
    // an administrator sets a copy up before its first start.
    void ToolMadeSystem() const;
    // A loopback port where nothing listened a moment ago.
    static unsigned short FreePort();
    // Gives the upgrade-server plug-in a port of this test's own in "System".
    void PrivateUpgradePort() const;
    // The first column of each row of a query on a database of the copy.
    std::vector<std::string> Query(const std::string &db, const std::string &sql) const;
    void Execute(const std::string &db, const std::string &sql) const;
    // Writes the shipped "Plugin.xml" (given) without the plug-in of that
    // id; false when the list did not name it.
    bool WritePluginListWithout(const std::string &shipped, const std::string &id) const;

    static constexpr const char *kPassword = "Abcdef12#x";
    // The bound of every wait for the program or a child process.
    static constexpr int kProcessBoundMs = talvix::test::kProcessBoundMs;

    std::string m_root; // the test's folders
    std::string m_dir;  // the copy of the program folder
    // Environment() leaves Qt's OpenGL integration out (QT_XCB_GL_INTEGRATION
    // "none"). The program draws nothing through Qt's OpenGL, but loading
    // Mesa's driver for it is about a third of what a start costs: the
    // sweeps, which start the program hundreds of times for the program
    // folder's files, leave it out; every other test starts the program as
    // an operator does.
    bool m_withoutQtOpenGl = false;

private:
    bool m_homeSet = false; // HOME is the test's own until the end
    bool m_hadHome = false; // the test process's HOME, back at the end
    std::string m_oldHome;
};

std::string ReadWholeFile(const std::string &path);

// The program folder as a round starts it: a copy made once, and each round
// the files that changed, came or went put back as they were.
class CPristineFolder
{
public:
    CPristineFolder(std::string dir, std::string copy);
    void Restore() const;

private:
    std::string m_dir, m_copy;
};

} // namespace test
} // namespace Talvix
