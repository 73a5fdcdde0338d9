#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <log4cxx/logger.h>
#include <log4cxx/logmanager.h>

#include "LogFileName.h"
#include "zezoz/FileUtil.h"
#include "zezoz/Log.h"
#include "zezoz/LogCapture.h"

using namespace Zezoz;

namespace {
// True when text has the shape of "2024-01-31 23:59:59.123".
bool IsTimestamp(const std::string &text)
{
    static const char kShape[] = "dddd-dd-dd dd:dd:dd.ddd";
    if (text.size() != sizeof kShape - 1)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (kShape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != kShape[i])
            return false;
    return true;
}

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string dir = (std::filesystem::temp_directory_path() / "zezoz-log-XXXXXX").string();
        ASSERT_NE(mkdtemp(&dir[0]), nullptr);
        m_dir = dir + "/";
        unsetenv(CLog::kLogDirVariable);
        capture = CCaptureAppender::Attach();
    }
    void TearDown() override
    {
        capture->Detach();
        log4cxx::LogManager::resetConfiguration();
        FileUtil::SetCurExeDirForTest("");
        unsetenv(CLog::kLogDirVariable);
        FileUtil::DeleteDir(m_dir);
    }
    CLog &Log() { return *CSingleton<CLog>::Instance(); }
    // The program folder "<test's>/<relative>" with the configuration,
    // made the program folder, and TALVIX_LOG_DIR "<test's>/<logDir>" (unset
    // for an empty logDir); answers the configuration's path.
    std::string ProgramWith(const std::string &relative, const std::string &config, const std::string &logDir)
    {
        const std::string program = m_dir + relative;
        std::filesystem::create_directories(program);
        std::ofstream(program + CLog::kConfigFileName) << config;
        FileUtil::SetCurExeDirForTest(program);
        if (logDir.empty())
            unsetenv(CLog::kLogDirVariable);
        else
            setenv(CLog::kLogDirVariable, (m_dir + logDir).c_str(), 1);
        return program + CLog::kConfigFileName;
    }

    std::string m_dir;
    std::shared_ptr<CCaptureAppender> capture;
};
} // namespace

TEST_F(LogTest, EachLevelCarriesLoggerMessageAndTheGivenLocation)
{
    typedef void (CLog::*Fn)(const std::string &, const std::string &, const CLocationInfo &);
    const struct
    {
        Fn fn;
        const char *level;
    } cases[] = {{&CLog::Trace, "TRACE"},
                 {&CLog::Debug, "DEBUG"},
                 {&CLog::Info, "INFO"},
                 {&CLog::Warn, "WARN"},
                 {&CLog::Error, "ERROR"},
                 {&CLog::Fatal, "FATAL"}};
    log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getTrace());
    for (const auto &c : cases) {
        capture->Clear();
        const int line = __LINE__ + 1;
        const CLocationInfo where = ZEZOZ_LOCATION("logical/Common/TimePrint", "comm_method::CTimePrint::~CTimePrint(void)");
        (Log().*c.fn)("[dal]", "Exit function:x, Spend Time: 6", where);
        const auto events = capture->Events();
        ASSERT_EQ(events.size(), 1u) << c.level;
        EXPECT_EQ(events[0].logger, "[dal]");
        EXPECT_EQ(events[0].level, c.level);
        EXPECT_EQ(events[0].message, "Exit function:x, Spend Time: 6");
        EXPECT_EQ(events[0].file, "logical/Common/TimePrint");
        EXPECT_EQ(events[0].function, "comm_method::CTimePrint::~CTimePrint(void)");
        EXPECT_EQ(events[0].line, line);
    }
}

TEST_F(LogTest, PlainLocationGivesClassAndMethod)
{
    log4cxx::spi::LocationInfo where("a.cpp", "a.cpp", "bool talvix::CGroupManager::DeleteGroup(unsigned int)", 9);
    Log().Info("x", "m", where);
    const auto events = capture->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].function, "talvix::CGroupManager::DeleteGroup");
    EXPECT_EQ(events[0].line, 9);
}

TEST_F(LogTest, FormatLogTextIsBoundedTo4095Bytes)
{
    EXPECT_EQ(FormatLogText("data base error, error code: %d, error message: %s", 1, "no such table"),
              "data base error, error code: 1, error message: no such table");
    const std::string longText(5000, 'x');
    const std::string out = FormatLogText("%s!", longText.c_str());
    EXPECT_EQ(out, std::string(kLogTextBufferSize - 1, 'x'));
}

// A text longer than a line holds reaches the log whole, in lines that each
// fit, cut at a line break where there is one and never inside a character.
TEST_F(LogTest, ATextTooLongForALineIsLoggedWholeInPartsThatEachFit)
{
    std::string manyLines;
    for (int i = 1; i <= 200; ++i)
        manyLines += "Picture map/p" + std::to_string(i) + ".bmp: it could not be read (Input/output error).\n";
    manyLines.pop_back();
    std::string accented;
    for (int i = 0; i < 3000; ++i)
        accented += "\xc3\xa9"; // one two-byte character, 6000 bytes in all
    const struct
    {
        const char *name;
        std::string lead;
        std::string text;
        bool cutAtLineBreaks;
    } cases[] = {
        {"fits", "Message [TalvixRuda] ", "The import waits.", true},
        {"exactly a line", "Message [T] ", std::string(kLogTextBufferSize - 1 - 12, 'x'), true},
        {"many lines", "Message [TalvixRuda] ", manyLines, true},
        {"one long line of two-byte characters", "Notice: ", accented, false},
        {"a lead longer than a line", std::string(5000, 'L'), "the text", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = LogTextLines(c.lead, c.text);
        ASSERT_FALSE(lines.empty());
        if (c.lead.size() + c.text.size() < kLogTextBufferSize) {
            EXPECT_EQ(lines, std::vector<std::string>{c.lead + c.text});
            continue;
        }
        ASSERT_GE(lines.size(), 1u);
        std::string joined;
        for (size_t k = 0; k < lines.size(); ++k) {
            const std::string &line = lines[k];
            EXPECT_LT(line.size(), kLogTextBufferSize);
            const std::string mark = "(part " + std::to_string(k + 1) + " of " + std::to_string(lines.size()) + ") ";
            const size_t at = line.find(mark);
            ASSERT_NE(at, std::string::npos) << line.substr(0, 80);
            EXPECT_EQ(line.substr(0, at), c.lead.substr(0, at)) << "each line starts with the lead";
            const std::string piece = line.substr(at + mark.size());
            if (!piece.empty())
                EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80u) << "cut inside a character";
            if (k > 0 && c.cutAtLineBreaks)
                joined += '\n';
            joined += piece;
        }
        EXPECT_EQ(joined, c.text);
    }
    EXPECT_GT(LogTextLines("Message [TalvixRuda] ", manyLines).size(), 3u);
}

TEST_F(LogTest, ShippedConfigurationWritesThePatternToTheProgramLogFolder)
{
    FileUtil::SetCurExeDirForTest(m_dir);
    ASSERT_TRUE(Log().InitLog(ZEZOZ_SHIPPED_LOG_CONFIG));
    const int line = __LINE__ + 1;
    Log().Warn("[dal]", "hello world", ZEZOZ_LOCATION("logical/Common/TimePrint", "comm_method::CTimePrint::~CTimePrint(void)"));
    Log().Debug("talvix.Entity", "second", ZEZOZ_LOCATION("logical/Entity/Camera.cpp", "bool talvix::CCamera::SetName(const std::string &)"));
    log4cxx::LogManager::resetConfiguration(); // closes the file

    const std::string text = ReadFile(m_dir + "log/client.log");
    std::istringstream lines(text);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    // <date-time> [<thread>] <level padded to 5> <logger> - <message> (<file>:<line> <signature>)
    ASSERT_GT(first.size(), 26u) << first;
    EXPECT_TRUE(IsTimestamp(first.substr(0, 23))) << first;
    ASSERT_EQ(first.substr(23, 2), " [") << first;
    const size_t threadEnd = first.find("] ", 25);
    ASSERT_NE(threadEnd, std::string::npos) << first;
    EXPECT_GT(threadEnd, 25u) << "thread field is empty: " << first;
    EXPECT_EQ(first.substr(threadEnd + 2),
              "WARN  [dal] - hello world (logical/Common/TimePrint:" + std::to_string(line) +
                  " comm_method::CTimePrint::~CTimePrint(void))");
    EXPECT_NE(second.find("DEBUG talvix.Entity - second (logical/Entity/Camera.cpp:"), std::string::npos)
        << second;
    EXPECT_NE(second.find(" bool talvix::CCamera::SetName(const std::string &))"), std::string::npos)
        << second;
}

TEST_F(LogTest, LogFolderComesFromTheEnvironmentWhenSet)
{
    const std::string elsewhere = m_dir + "elsewhere";
    setenv(CLog::kLogDirVariable, elsewhere.c_str(), 1);
    FileUtil::SetCurExeDirForTest(m_dir);
    ASSERT_TRUE(Log().InitLog(ZEZOZ_SHIPPED_LOG_CONFIG));
    Log().Info("x", "to elsewhere", ZEZOZ_LOCATION("f", "void f()"));
    log4cxx::LogManager::resetConfiguration();
    EXPECT_NE(ReadFile(elsewhere + "/client.log").find("to elsewhere"), std::string::npos);
    EXPECT_EQ(access((m_dir + "log/client.log").c_str(), F_OK), -1);
}

// A program folder, a log folder or a log file named in the configuration
// whose path holds letters outside ASCII (a Latin letter with a mark, a CJK
// letter) holds the log, under the C locale that the program has when it
// sets its log up: no file or folder of another name ("??") is made, and a
// line's own such letters are kept.
TEST_F(LogTest, AProgramOrLogFolderOfAnyNameHoldsTheLog)
{
    const std::string locale = setlocale(LC_ALL, nullptr);
    setlocale(LC_ALL, "C");
    const std::string shipped = ReadFile(ZEZOZ_SHIPPED_LOG_CONFIG);
    const std::string fileLine = "${TALVIX_LOG_DIR}/client.log";
    ASSERT_NE(shipped.find(fileLine), std::string::npos);
    const struct
    {
        std::string program;  // the program folder, under the test's
        std::string logDir;   // TALVIX_LOG_DIR, under the test's; empty: unset
        std::string file;     // what the configuration's file names, under the test's; empty: as shipped
        std::string expected; // where the log is, under the test's
    } cases[] = {
        {"Überwachung jürgen/", "", "", "Überwachung jürgen/log/client.log"},
        {"監視/", "", "", "監視/log/client.log"},
        {"plain/", "Protokoll ü 監", "", "Protokoll ü 監/client.log"},
        {"監 ü/", "", "Journal ü 監.log", "Journal ü 監.log"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        std::string config = shipped;
        if (!c.file.empty())
            config.replace(config.find(fileLine), fileLine.size(), m_dir + c.file);
        ASSERT_TRUE(Log().InitLog(ProgramWith(c.program, config, c.logDir))) << Log().GetInitError();
        EXPECT_EQ(Log().GetInitError(), "");
        Log().Info("x", "for jürgen 監", ZEZOZ_LOCATION("f", "void f()"));
        log4cxx::LogManager::resetConfiguration();
        EXPECT_NE(ReadFile(m_dir + c.expected).find("- for jürgen 監 (f:"), std::string::npos)
            << ReadFile(m_dir + c.expected);
    }
    for (const auto &entry : std::filesystem::recursive_directory_iterator(m_dir))
        EXPECT_EQ(entry.path().filename().string().find('?'), std::string::npos) << entry.path();
    setlocale(LC_ALL, locale.c_str());
}

// A program folder, or a log folder, whose name holds what the logging
// library reads as its own ("${...}" of a variable, "%" of a file name
// pattern, each alone): the log is in that very folder, named as it is, also
// after it rolled over (the rolled file beside it), and nothing is made
// anywhere else; the start never ends in a crash.
TEST_F(LogTest, AProgramOrLogFolderOfAnyCharactersHoldsTheLogAlsoAfterItRolledOver)
{
    std::string config = ReadFile(ZEZOZ_SHIPPED_LOG_CONFIG);
    const std::string size = "MaxFileSize=20MB";
    ASSERT_NE(config.find(size), std::string::npos);
    config.replace(config.find(size), size.size(), "MaxFileSize=1KB");
    const char *home = getenv("HOME");
    const std::string oldHome = home != nullptr ? home : "";
    setenv("HOME", (m_dir + "home").c_str(), 1);
    const struct
    {
        std::string program; // the program folder, under the test's
        std::string logDir;  // TALVIX_LOG_DIR, under the test's; empty: unset
        std::string folder;  // where the log is, under the test's
    } cases[] = {
        {"a${HOME}b/", "", "a${HOME}b/log/"},
        {"e${TALVIX_LOG_DIR}f/", "", "e${TALVIX_LOG_DIR}f/log/"},
        {"p%d{x}q/", "", "p%d{x}q/log/"},
        {"n%iq/", "", "n%iq/log/"},
        {"Kameras 100%/", "", "Kameras 100%/log/"},
        {"a $ b/", "", "a $ b/log/"},
        {"unclosed ${HOME/", "", "unclosed ${HOME/log/"},
        {"plain/", "l${TALVIX_LOG_DIR} ${HOME}", "l${TALVIX_LOG_DIR} ${HOME}/"},
        {"plain/", "r %d{x} %i 5%", "r %d{x} %i 5%/"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string path = ProgramWith(c.program, config, c.logDir);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(Log().InitLog(path)) << Log().GetInitError();
        const std::string line(100, 'x');
        for (int i = 0; i < 15; ++i)
            Log().Info("x", "line " + std::to_string(i) + " " + line, ZEZOZ_LOCATION("f", "void f()"));
        log4cxx::LogManager::resetConfiguration();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "log4cxx's own complaints";
        EXPECT_EQ(Log().GetInitError(), "");
        // The last line in the log, the earlier ones in the files it rolled
        // over into, beside it; no file of the log anywhere else.
        EXPECT_NE(ReadFile(m_dir + c.folder + "client.log").find("line 14 "), std::string::npos);
        EXPECT_TRUE(std::filesystem::is_regular_file(m_dir + c.folder + "client.log.1"));
        std::vector<std::string> logs;
        std::string all;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(m_dir))
            if (entry.is_regular_file() && talvix::test::IsLogFile(entry.path().filename().string())) {
                logs.push_back(entry.path().string());
                all += ReadFile(entry.path().string());
                EXPECT_EQ(entry.path().parent_path().string() + "/", m_dir + c.folder) << entry.path();
            }
        EXPECT_NE(all.find("line 0 "), std::string::npos);
        for (const std::string &log : logs)
            std::filesystem::remove(log);
    }
    // Another option of the configuration that names the log folder (here
    // the lines' layout) has it as it is too.
    const std::string layout = "ConversionPattern=";
    config.replace(config.find(layout), layout.size(), layout + "in ${TALVIX_LOG_DIR}: ");
    ASSERT_TRUE(Log().InitLog(ProgramWith("plain/", config, "l${TALVIX_LOG_DIR} $"))) << Log().GetInitError();
    Log().Info("x", "hello", ZEZOZ_LOCATION("f", "void f()"));
    log4cxx::LogManager::resetConfiguration();
    EXPECT_EQ(ReadFile(m_dir + "l${TALVIX_LOG_DIR} $/client.log").rfind("in " + m_dir + "l${TALVIX_LOG_DIR} $: ", 0),
              0u);
    unsetenv(CLog::kLogDirVariable);
    if (home != nullptr)
        setenv("HOME", oldHome.c_str(), 1);
    else
        unsetenv("HOME");
}

// A log that cannot be set up (its configuration cannot be read, or its
// folder cannot be made) says why, naming the file or folder and the
// system's error, and its lines go to the console; one set up later says
// nothing.
TEST_F(LogTest, ALogThatCannotBeSetUpSaysWhyAndGoesToTheConsole)
{
    FileUtil::SetCurExeDirForTest(m_dir);
    std::filesystem::create_directories(m_dir + "folder.properties");
    std::ofstream(m_dir + "a-file") << "the operator's";
    const struct
    {
        std::string config;
        std::string logDir; // empty: unset
        std::string why;
    } cases[] = {
        {m_dir + "no-such.properties", "",
         "The log's configuration [" + m_dir + "no-such.properties] cannot be read: No such file or directory (errno 2)"},
        {m_dir + "folder.properties", "", "The log's configuration [" + m_dir + "folder.properties] is not a file"},
        {ZEZOZ_SHIPPED_LOG_CONFIG, m_dir + "a-file/log",
         "The log cannot be written: the folder [" + m_dir + "a-file] cannot be made: Not a directory (errno 20)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        if (c.logDir.empty())
            unsetenv(CLog::kLogDirVariable);
        else
            setenv(CLog::kLogDirVariable, c.logDir.c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Log().InitLog(c.config));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(Log().GetInitError(), c.why);
        capture = CCaptureAppender::Attach();
        testing::internal::CaptureStdout();
        Log().Error("[dal]", "still logged", ZEZOZ_LOCATION("f", "void f()"));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find("ERROR [dal] - still logged (f:"), std::string::npos) << out;
        EXPECT_EQ(capture->Events().size(), 1u);
    }
    unsetenv(CLog::kLogDirVariable);
    EXPECT_TRUE(Log().InitLog(ZEZOZ_SHIPPED_LOG_CONFIG));
    EXPECT_EQ(Log().GetInitError(), "");
}

TEST_F(LogTest, LinesAfterUninitAreDroppedSilentlyUntilTheNextInit)
{
    FileUtil::SetCurExeDirForTest(m_dir);
    ASSERT_TRUE(Log().InitLog(ZEZOZ_SHIPPED_LOG_CONFIG));
    Log().Info("x", "before", ZEZOZ_LOCATION("f", "void f()"));
    Log().UninitLog();
    testing::internal::CaptureStderr();
    Log().Info("x", "after", ZEZOZ_LOCATION("f", "void f()"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(Log().InitLog(ZEZOZ_SHIPPED_LOG_CONFIG));
    Log().Info("x", "again", ZEZOZ_LOCATION("f", "void f()"));
    log4cxx::LogManager::resetConfiguration();
    const std::string text = ReadFile(m_dir + "log/client.log");
    EXPECT_NE(text.find("before"), std::string::npos);
    EXPECT_EQ(text.find("after"), std::string::npos);
    EXPECT_NE(text.find("again"), std::string::npos);
}

TEST_F(LogTest, LogFolderIsTheEnvironmentsOrTheProgramFolders)
{
    FileUtil::SetCurExeDirForTest(m_dir);
    EXPECT_EQ(GetLogFolder(), m_dir + "log");
    setenv(CLog::kLogDirVariable, "/somewhere/else", 1);
    EXPECT_EQ(GetLogFolder(), "/somewhere/else");
    setenv(CLog::kLogDirVariable, "", 1);
    EXPECT_EQ(GetLogFolder(), m_dir + "log");
}
