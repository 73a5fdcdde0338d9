// The log in a folder of any name: the real program run from a program
// folder, or with a log folder, whose path holds letters outside ASCII
// writes its log there and nothing of it on the standard output; a log that
// cannot be set up is told on the standard error and in the start's box, and
// the program runs on.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QProcess>
#include <QRegularExpression>

#include "EventBound.h"
#include "LogFileName.h"
#include "ProgramFixture.h"

using Talvix::test::CXServer;
using Talvix::test::ProgramTest;
using Talvix::test::ReadWholeFile;
namespace fs = std::filesystem;

namespace {

struct Ran
{
    int code = -1000; // -1000: it did not end in time, or crashed
    std::string out;
    std::string err;
};

// Runs the program of the folder program to its end, its standard output
// and error apart.
Ran RunApart(const std::string &program, const std::string &root, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(root));
    process.start(QString::fromStdString(program + "TalvixRuda"), QStringList());
    // Only a start that hangs meets the bound, as in the fixture's Run.
    const bool finished = process.waitForFinished(talvix::test::kProcessBoundMs);
    Ran ran;
    if (!finished) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        ran.code = process.exitCode();
    }
    ran.out = process.readAllStandardOutput().toStdString();
    ran.err = process.readAllStandardError().toStdString();
    return ran;
}

// Whether text holds a line of the log's pattern: "<date> <time>.<ms> [".
bool HasLogLines(const std::string &text)
{
    static const QRegularExpression line(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\["),
                                         QRegularExpression::MultilineOption);
    return line.match(QString::fromStdString(text)).hasMatch();
}

// The program folder program moved to "<parent>/bin/" under root; answers
// its new path.
std::string MoveProgramFolder(const std::string &program, const std::string &root, const std::string &parent)
{
    const std::string moved = root + "/" + parent + "/bin/";
    fs::create_directories(root + "/" + parent);
    fs::rename(fs::path(program).parent_path(), fs::path(moved).parent_path());
    return moved;
}

// The environment with TALVIX_LOG_DIR "<root>/<logDir>", or without it for
// an empty logDir.
QProcessEnvironment WithLogDir(QProcessEnvironment env, const std::string &root, const std::string &logDir)
{
    if (logDir.empty())
        env.remove("TALVIX_LOG_DIR");
    else
        env.insert("TALVIX_LOG_DIR", QString::fromStdString(root + "/" + logDir));
    return env;
}

} // namespace

// A program folder under a path with a Latin letter with a mark, and one
// under a CJK letter with a log folder named with both, under the C locale,
// a UTF-8 one and an 8-bit one (ISO-8859-1, in which those bytes read as
// other letters: the toolkit reads paths as UTF-8 whatever the locale): each
// run starts, its log is where it belongs, whole, nothing of it goes to the
// standard output, no folder of another name ("??") is made, and nothing is
// told of the log.
TEST_F(ProgramTest, TheLogIsWrittenInAFolderOfAnyNameAndNothingOfItOnTheStandardOutput)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    // The 8-bit locale, made in a folder of the test's own.
    const std::string locales = m_root + "/locales";
    fs::create_directories(locales);
    QProcess localedef;
    localedef.setProcessChannelMode(QProcess::MergedChannels);
    localedef.start("localedef", {"-i", "de_DE", "-f", "ISO-8859-1", QString::fromStdString(locales + "/de_DE.ISO-8859-1")});
    ASSERT_TRUE(localedef.waitForFinished(kProcessBoundMs));
    ASSERT_TRUE(fs::exists(locales + "/de_DE.ISO-8859-1")) << localedef.readAll().toStdString();
    QProcessEnvironment eightBit = QProcessEnvironment::systemEnvironment();
    eightBit.insert("LOCPATH", QString::fromStdString(locales));
    eightBit.insert("LC_ALL", "de_DE.ISO-8859-1");
    QProcess charmap;
    charmap.setProcessEnvironment(eightBit);
    charmap.start("locale", {"charmap"});
    ASSERT_TRUE(charmap.waitForFinished(kProcessBoundMs));
    ASSERT_EQ("ISO-8859-1\n", charmap.readAllStandardOutput().toStdString());
    const struct
    {
        std::string folder; // the program folder's parent, under the test's
        std::string logDir; // TALVIX_LOG_DIR under the test's; empty: unset
        std::string log;    // the log file, under the test's
        const char *locale;
    } cases[] = {
        {"Überwachung jürgen", "", "Überwachung jürgen/bin/log/client.log", "C"},
        {"監視", "日誌 ü 監", "日誌 ü 監/client.log", "C.UTF-8"},
        {"Kameraüberwachung 監", "", "Kameraüberwachung 監/bin/log/client.log", "de_DE.ISO-8859-1"},
    };
    std::string program = m_dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.log);
        program = MoveProgramFolder(program, m_root, c.folder);
        QProcessEnvironment env = WithLogDir(Environment(server, true), m_root, c.logDir);
        env.insert("LC_ALL", QString::fromLatin1(c.locale));
        if (eightBit.value("LC_ALL") == QLatin1String(c.locale)) {
            env.insert("LOCPATH", QString::fromStdString(locales));
            // glibc's newlocale never frees the list of folders it makes
            // from LOCPATH; under ASan that ends the start as a leak. With
            // it, libdbus's buffers kept for the life of the process, as
            // tests/lsan.supp has them.
            const std::string suppressions = m_root + "/locpath.supp";
            std::ofstream(suppressions, std::ios::trunc) << "leak:__newlocale\nleak:libdbus-1.so\n";
            env.insert("LSAN_OPTIONS",
                       env.value("LSAN_OPTIONS") + ":suppressions=" + QString::fromStdString(suppressions));
        }
        const Ran ran = RunApart(program, m_root, env);
        ASSERT_EQ(0, ran.code) << ran.out << ran.err;
        EXPECT_EQ("TalvixRuda\nPages: PrimaryLiveView, Playback\nAuxiliary windows: none\n",
                  ReadWholeFile(m_root + "/out/started.txt"));
        const std::string log = ReadWholeFile(m_root + "/" + c.log);
        EXPECT_NE(std::string::npos, log.find(" - InitLibxml2 Success. (")) << log;
        EXPECT_NE(std::string::npos, log.find(" - UninitUpgradeServer Success. (")) << log;
        EXPECT_FALSE(HasLogLines(ran.out)) << ran.out;
        EXPECT_EQ(std::string::npos, ran.err.find("The log")) << ran.err;
    }
    m_dir = program;
    for (const auto &entry : fs::recursive_directory_iterator(m_root))
        EXPECT_EQ(std::string::npos, entry.path().filename().string().find('?')) << entry.path();
}

// A program folder under a folder whose name holds what the logging library
// would read as its own (a variable's "${...}", a file name pattern's "%"),
// and a log folder named so: the program starts and ends as always, its log
// is in that very folder, also the files it rolled over into on the way
// (the copy's log rolls over at 4 KB), and no file of the log is anywhere
// else.
TEST_F(ProgramTest, TheLogOfAFolderWhoseNameTheLoggingLibraryWouldReadStaysInItAlsoWhenItRollsOver)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const std::string configPath = m_dir + "client.log4cxx.properties";
    std::string config = ReadWholeFile(configPath);
    const std::string size = "MaxFileSize=20MB";
    ASSERT_NE(config.find(size), std::string::npos);
    config.replace(config.find(size), size.size(), "MaxFileSize=4KB");
    std::ofstream(configPath, std::ios::trunc) << config;
    const struct
    {
        std::string folder; // the program folder's parent, under the test's
        std::string logDir; // TALVIX_LOG_DIR under the test's; empty: unset
        std::string log;    // the log's folder, under the test's
    } cases[] = {
        {"a${HOME}b", "", "a${HOME}b/bin/log"},
        {"e${TALVIX_LOG_DIR}f", "", "e${TALVIX_LOG_DIR}f/bin/log"},
        {"p%d{x}q", "", "p%d{x}q/bin/log"},
        {"Kameras 100%", "l${TALVIX_LOG_DIR} %i", "l${TALVIX_LOG_DIR} %i"},
    };
    std::string program = m_dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.log);
        program = MoveProgramFolder(program, m_root, c.folder);
        const Ran ran = RunApart(program, m_root, WithLogDir(Environment(server, true), m_root, c.logDir));
        ASSERT_EQ(0, ran.code) << ran.out << ran.err;
        EXPECT_EQ("TalvixRuda\nPages: PrimaryLiveView, Playback\nAuxiliary windows: none\n",
                  ReadWholeFile(m_root + "/out/started.txt"));
        const std::string folder = m_root + "/" + c.log;
        EXPECT_TRUE(fs::is_regular_file(folder + "/client.log.1")) << "the log rolled over beside itself";
        EXPECT_EQ(std::string::npos, ran.err.find("The log")) << ran.err;
        std::vector<fs::path> logs;
        for (const auto &entry : fs::recursive_directory_iterator(m_root))
            if (entry.is_regular_file() && talvix::test::IsLogFile(entry.path().filename().string())) {
                EXPECT_EQ(entry.path().parent_path().string(), folder) << entry.path();
                logs.push_back(entry.path());
            }
        // The start's last lines may have rolled over too: they are in one of
        // the folder's files.
        std::string written;
        for (const fs::path &log : logs)
            written += ReadWholeFile(log.string());
        EXPECT_NE(std::string::npos, written.find(" - UninitUpgradeServer Success. ("));
        for (const fs::path &log : logs)
            fs::remove(log);
    }
    m_dir = program;
}

// A log folder that cannot be made (a file of the operator's where a folder
// of its path should be) is told on the standard error and in the start's
// first box, naming the folder and the system's error; the program runs on
// to its main window, its log's lines on the standard output.
TEST_F(ProgramTest, ALogThatCannotBeSetUpIsToldOnTheStandardErrorAndInTheStartsBoxAndTheProgramRuns)
{
    CXServer server(1280, 1024);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    std::ofstream(m_root + "/a-file") << "the operator's";
    const Ran ran = RunApart(m_dir, m_root, Environment(server, true, "a-file/log"));
    ASSERT_EQ(0, ran.code) << ran.out << ran.err;
    const std::string told = "The log cannot be written: the folder [" + m_root +
                             "/a-file] cannot be made: Not a directory (errno 20). Its lines go to the "
                             "standard output.";
    EXPECT_NE(std::string::npos, ran.err.find("TalvixRuda: " + told + "\n")) << ran.err;
    EXPECT_EQ("TalvixRuda\n" + told + "\n", ReadWholeFile(m_root + "/out/started.txt"));
    EXPECT_NE(std::string::npos, ran.out.find("Pages: PrimaryLiveView, Playback")) << ran.out;
    EXPECT_NE(std::string::npos, ran.out.find(" - ShowMainWindow Success. (")) << ran.out;
}
