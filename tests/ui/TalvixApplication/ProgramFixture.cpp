#include "ProgramFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <QHostAddress>
#include <QTcpServer>

#include "DatabaseQuery.h"
#include "DbSchema.h"
#include "BaseDBConn.h"
#include "SystemConfig.h"
#include "zezoz/FileUtil.h"
#include "zezoz/Singleton.h"

namespace fs = std::filesystem;

namespace Talvix {
namespace test {

std::string ReadWholeFile(const std::string &path)
{
    // Read straight into a string of the file's size: a snapshot reads the
    // whole program folder (the program and its libraries), where the copies
    // of a string stream cost seconds on a loaded machine.
    std::string bytes;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return bytes;
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (!error)
        bytes.reserve(size);
    char chunk[1 << 16];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        bytes.append(chunk, static_cast<size_t>(in.gcount()));
    return bytes;
}

CPristineFolder::CPristineFolder(std::string dir, std::string copy) : m_dir(std::move(dir)), m_copy(std::move(copy))
{
    fs::copy(m_dir, m_copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}

void CPristineFolder::Restore() const
{
    const fs::path dir = m_dir, copy = m_copy;
    std::vector<fs::path> extra;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path kept = copy / fs::relative(it->path(), dir);
        if (!fs::exists(fs::symlink_status(kept))) {
            extra.push_back(it->path());
            if (it->is_directory() && !it->is_symlink())
                it.disable_recursion_pending();
        }
    }
    for (const fs::path &path : extra)
        fs::remove_all(path);
    for (const auto &entry : fs::recursive_directory_iterator(copy)) {
        const fs::path live = dir / fs::relative(entry.path(), copy);
        if (entry.is_directory()) {
            fs::create_directories(live);
        } else if (entry.is_regular_file() && !entry.is_symlink() &&
                   (!fs::is_regular_file(fs::symlink_status(live)) || fs::file_size(live) != entry.file_size() ||
                    fs::last_write_time(live) != entry.last_write_time())) {
            fs::remove(live);
            fs::copy_file(entry.path(), live);
            fs::last_write_time(live, entry.last_write_time());
        }
    }
}

CXServer::CXServer(int width, int height)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    m_pid = fork();
    if (m_pid == 0) {
        close(fds[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
               "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    if (m_pid < 0) {
        close(fds[0]);
        return;
    }
    // The server writes its display number once it listens.
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (!number.empty())
        m_display = ":" + number;
}

CXServer::~CXServer()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

void ProgramTest::SetUp()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "talvixprogXXXXXX").string();
    ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
    m_root = tmpl;
    m_dir = m_root + "/bin/";
    for (const char *sub : {"home", "config", "run", "log", "out"})
        fs::create_directories(m_root + "/" + sub);
    chmod((m_root + "/run").c_str(), 0700);
    // The test's own settings code (the private port below, the tests'
    // own writes) takes its default save folders from HOME, as the program
    // does: the test's home too, never the account's.
    const char *home = getenv("HOME");
    m_hadHome = home != nullptr;
    m_oldHome = home != nullptr ? home : "";
    setenv("HOME", (m_root + "/home").c_str(), 1);
    m_homeSet = true;
    // The program folder as shipped: what earlier runs of the build's own
    // folder left (logs, state files, rows in the databases) goes.
    fs::copy(TALVIX_PROGRAM_DIR, m_dir, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const char *runState : {"log", "WidgetLayout", "Device", "DevicePlugin.key", "IdentifyInfo.dat",
                                 "Setup.xml", "Setup.xml.bad", "DESetup.xml", "maintain/Setup.xml",
                                 "maintain/DESetup.xml", "maintain/WidgetLayout"})
        fs::remove_all(m_dir + runState);
    fs::create_directories(m_dir + "log");
    fs::create_directories(m_dir + "WidgetLayout");
    for (const char *db : {"Entity", "Local", "System"}) {
        fs::remove(m_dir + db);
        std::string error;
        ASSERT_TRUE(talvix::dbschema::CreateDatabaseFromSchema(m_dir + "schema/" + db + ".sql", m_dir + db, &error))
            << error;
    }
    PrivateUpgradePort();
    ASSERT_NO_FATAL_FAILURE(SetPasswordWithTool());
}

void ProgramTest::SetPasswordWithTool() const
{
    // The gate is passed the real way: a password stored by the program's
    // own password store, automatic login on.
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(m_root + "/home"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(TALVIX_SETPASSWORD), {QString::fromStdString(m_dir)});
    ASSERT_TRUE(tool.waitForStarted(kProcessBoundMs));
    tool.write(QByteArray(kPassword) + "\n");
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(kProcessBoundMs));
    ASSERT_EQ(0, tool.exitCode()) << tool.readAll().toStdString();
}

void ProgramTest::PrivateUpgradePort() const
{
    // The upgrade-server plug-in connects to the settings' port: one of this
    // test's own, where nothing listens, written through the settings' own
    // code.
    const unsigned short port = FreePort();
    ASSERT_NE(0, port);
    Zezoz::FileUtil::SetCurExeDirForTest(m_dir);
    {
        talvix::CSystemConfig settings;
        settings.SetUpgradeServerPort(port);
        settings.Save();
    }
    // Closed again, so that the program finds the file as it would be shipped.
    Zezoz::CSingleton<talvix::CSystemDBConn>::DestroyInstanceForTest();
    Zezoz::FileUtil::SetCurExeDirForTest("");
}

void ProgramTest::ToolMadeSystem() const
{
    fs::remove(m_dir + "System");
    std::string error;
    ASSERT_TRUE(talvix::dbschema::CreateDatabaseFromSchema(m_dir + "schema/System.sql", m_dir + "System", &error))
        << error;
    ASSERT_NO_FATAL_FAILURE(SetPasswordWithTool());
}

unsigned short ProgramTest::FreePort()
{
    // A program started later takes the port: one of the kernel's ephemeral
    // range could meanwhile be given to any outgoing connection of another
    // test (seen: the driver's program held the port it was picked from), so
    // the port is taken from below that range, where only listeners go.
    int low = 32768;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    range >> low;
    const int first = 10000;
    const int count = low - first;
    if (count <= 0) {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        return probe.serverPort();
    }
    // Tests that run side by side start at different places.
    const int start = static_cast<int>((static_cast<unsigned>(getpid()) * 7919u +
                                        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())) %
                                       static_cast<unsigned>(count));
    for (int i = 0; i < count; ++i) {
        const auto port = static_cast<unsigned short>(first + (start + i) % count);
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    ADD_FAILURE() << "no free port below " << low;
    return 0;
}

void ProgramTest::ShippedSystem() const
{
    fs::remove(m_dir + "System");
    std::string error;
    ASSERT_TRUE(talvix::dbschema::CreateDatabaseFromSchema(m_dir + "schema/System.sql", m_dir + "System", &error))
        << error;
    PrivateUpgradePort();
}

std::vector<std::string> ProgramTest::Query(const std::string &db, const std::string &sql) const
{
    return QueryFirstColumn(m_dir + db, sql);
}

void ProgramTest::Execute(const std::string &db, const std::string &sql) const
{
    ExecuteSql(m_dir + db, sql);
}

bool ProgramTest::WritePluginListWithout(const std::string &shipped, const std::string &id) const
{
    std::string list;
    std::istringstream lines(shipped);
    for (std::string line; std::getline(lines, line);)
        if (line.find("id=\"" + id + "\"") == std::string::npos)
            list += line + "\n";
    std::ofstream(m_dir + "Plugin.xml", std::ios::trunc) << list;
    return list != shipped;
}

void ProgramTest::TearDown()
{
    if (m_homeSet && m_hadHome)
        setenv("HOME", m_oldHome.c_str(), 1);
    else if (m_homeSet)
        unsetenv("HOME");
    m_homeSet = false;
    fs::remove_all(m_root);
}

QProcessEnvironment ProgramTest::Environment(const CXServer &server, bool quitAfterStart,
                                             const std::string &logDir) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("TALVIX_QUIT_AFTER_START");
    env.remove("TALVIX_TEST_MESSAGE_ANSWER");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", QString::fromStdString(server.Display()));
    env.remove("XAUTHORITY");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(m_root + "/run"));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(m_root + "/config"));
    env.insert("HOME", QString::fromStdString(m_root + "/home"));
    env.insert("TALVIX_LOG_DIR", QString::fromStdString(m_root + "/" + logDir));
    if (m_withoutQtOpenGl)
        env.insert("QT_XCB_GL_INTEGRATION", "none");
    if (quitAfterStart)
        env.insert("TALVIX_QUIT_AFTER_START", QString::fromStdString(m_root + "/out"));
    return env;
}

std::unique_ptr<QProcess> ProgramTest::Start(const QProcessEnvironment &environment) const
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setWorkingDirectory(QString::fromStdString(m_root));
    process->start(QString::fromStdString(m_dir + "TalvixRuda"), QStringList());
    return process;
}

int ProgramTest::Run(const QProcessEnvironment &environment, std::string *output) const
{
    std::unique_ptr<QProcess> process = Start(environment);
    // Only a start that hangs meets the bound; under a sanitizer, with the
    // sweeps' shards beside each other, a start can take minutes.
    const bool finished = process->waitForFinished(kProcessBoundMs);
    if (output)
        *output = process->readAll().toStdString();
    if (!finished) {
        process->kill();
        process->waitForFinished();
        return -1000;
    }
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1000;
}

std::string ProgramTest::Log(const std::string &logDir) const
{
    return ReadWholeFile(m_root + "/" + logDir + "/client.log");
}

bool ProgramTest::WaitForLog(const std::string &logDir, const std::string &text, int timeoutMs) const
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (Log(logDir).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::map<std::string, std::string> ProgramTest::Snapshot() const
{
    std::map<std::string, std::string> files;
    for (const auto &entry : fs::recursive_directory_iterator(m_dir)) {
        const std::string path = entry.path().string();
        if (entry.is_regular_file() && path.rfind(m_dir + "log/", 0) != 0)
            files[path.substr(m_dir.size())] = ReadWholeFile(path);
    }
    return files;
}

} // namespace test
} // namespace Talvix
