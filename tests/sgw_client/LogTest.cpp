// The log module: file sink with rollback, console fallback, TCP sink and
// the reading of "log_config.xml".
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "SgwTestSupport.h"
#include "sgw_log.h"

using sgwtest::ReadAll;
using sgwtest::TempDir;
using sgwtest::WriteAll;

namespace {

// The log is one for the whole process, so it is closed after each test, even one that an ASSERT
// ended early. Tests may close it themselves as well; a second close has to be harmless.
class Log : public ::testing::Test
{
protected:
    void TearDown() override { SgwLogClose(); }
};

// Gives -1 for a file that cannot be examined, which keeps it apart from an empty one with size 0.
off_t FileSize(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

} // namespace

TEST_F(Log, FileSinkRollsBackToTheStartWithoutTruncating)
{
    TempDir dir;
    const std::string path = dir / "roll.log";
    const int limit = 4096;
    SgwLogFileRecord rec{path.c_str(), 3, limit};
    ASSERT_EQ(0, SgwLogOpen(SGW_LOG_SINK_FILE, &rec));
    const std::string pad(60, '.');
    off_t biggest = 0;
    // Each line carries at least 70 bytes of message, so 400 lines make 28000 bytes or more, over
    // six times the limit. Writing therefore returns to the start several times.
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(0, SgwLogPrint(1, "", "LogTest.cpp", "Roll", 1, "line %04d %s", i, pad.c_str()));
        off_t size = FileSize(path);
        EXPECT_GE(size, biggest); // never truncated
        biggest = size;
    }
    SgwLogClose();
    const std::string text = ReadAll(path);
    EXPECT_LE(text.size(), size_t(limit + 200)); // the limit plus at most one line
    // Reaching the limit shows that the file was filled before writing went back to the start.
    EXPECT_GE(text.size(), size_t(limit));
    // The newest line is there, the oldest lines were overwritten, and the
    // start of the file holds newer lines than its end.
    EXPECT_NE(std::string::npos, text.find("line 0399"));
    EXPECT_EQ(std::string::npos, text.find("line 0000"));
    EXPECT_EQ(std::string::npos, text.find("log opened"));
}

TEST_F(Log, FileSinkModesAndReopening)
{
    TempDir dir;
    const std::string path = dir / "plain.log";
    WriteAll(path, "earlier\n");
    // Mode 2 appends: the limit of 10 is soon passed, yet "earlier" must still stand at offset 0,
    // so no rollback takes place in this mode.
    SgwLogFileRecord append{path.c_str(), 2, 10};
    ASSERT_EQ(0, SgwLogOpen(SGW_LOG_SINK_FILE, &append));
    SgwLogPrint(1, "", "f", "Func", 7, "hello %d", 42);
    EXPECT_EQ(0, SgwLogBegin("SGW_Init"));
    EXPECT_EQ(0, SgwLogEnd("SGW_Fini", 256));
    SgwLogClose();
    std::string text = ReadAll(path);
    EXPECT_EQ(0u, text.find("earlier\n"));
    EXPECT_NE(std::string::npos, text.find("INFO - hello 42 <Func:7>"));
    EXPECT_EQ(std::string::npos, text.find("LogTest")); // the source file is not written

    // Opening does not create missing folders: it fails with -1 and leaves no sink active.
    const std::string badPath = dir / "no/such/folder.log";
    SgwLogFileRecord bad{badPath.c_str(), 3, 10};
    EXPECT_EQ(-1, SgwLogOpen(SGW_LOG_SINK_FILE, &bad));
    EXPECT_EQ(-1, SgwLogActiveSinkKind());
    EXPECT_EQ(-1, SgwLogOpen(SGW_LOG_SINK_FILE, nullptr));
    EXPECT_EQ(0, SgwLogOpen(7, nullptr)); // unknown kinds open nothing
    EXPECT_EQ(-1, SgwLogActiveSinkKind());
}

TEST_F(Log, WithoutSinkLinesGoToStandardOutput)
{
    SgwLogClose();
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, SgwLogPrint(1, "", "f", "F", 1, "to the console %s", "ok"));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("to the console ok"));
    // A closed log has no sink and reports -1, as the test above shows; the first line printed is
    // what makes the console the active one.
    EXPECT_EQ(SGW_LOG_SINK_CONSOLE, SgwLogActiveSinkKind());
}

TEST_F(Log, ThreadsLoggingWhileTheLogOpensAndCloses)
{
    TempDir dir;
    const std::string path = dir / "t.log";
    SgwLogClose();
    // Lines printed while the file is closed go to the console, so standard output is captured to
    // keep them out of the test's own output.
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                SgwLogPrint(1, "", "f", "T", t, "thread %d line %d", t, i);
        });
    // Append mode matters here: each of the 20 openings has to keep the lines that earlier ones
    // wrote.
    SgwLogFileRecord rec{path.c_str(), 2, 0};
    for (int i = 0; i < 20; ++i) {
        SgwLogOpen(SGW_LOG_SINK_FILE, &rec);
        SgwLogClose();
    }
    for (auto &t : threads)
        t.join();
    testing::internal::GetCapturedStdout();
    // Every line is whole: each ends with its location.
    std::string text = ReadAll(path);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Even the last line must end in a line break, so a line cut off by a close is caught.
        ASSERT_NE(std::string::npos, end);
        std::string line = text.substr(start, end - start);
        // Lines written by the log itself are passed over; only those of the threads are checked.
        // Their location has the form "<T:2>", so a torn or mixed line would not end in ">".
        if (line.find("thread") != std::string::npos) {
            EXPECT_EQ('>', line.back()) << line;
        }
        start = end + 1;
    }
}

TEST_F(Log, TcpSinkSendsLinesCutAt1023Bytes)
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    // The port stays 0, so the system picks a free one, and getsockname() below reads it back.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof(a)));
    ASSERT_EQ(0, ::listen(listener, 1));
    socklen_t len = sizeof(a);
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);

    std::string received;
    std::thread server([&] {
        int c = ::accept(listener, nullptr, nullptr);
        char buf[4096];
        ssize_t n;
        // The loop ends when the log closes its connection. SgwLogClose() must therefore come
        // before join(), or the test would wait forever; after the join, "received" can be read
        // without a lock.
        while ((n = ::recv(c, buf, sizeof(buf), 0)) > 0)
            received.append(buf, static_cast<size_t>(n));
        ::close(c);
    });
    // The record takes the port in host byte order, while the socket address holds it in network
    // order.
    SgwLogTcpRecord rec{"127.0.0.1", ntohs(a.sin_port)};
    ASSERT_EQ(0, SgwLogOpen(SGW_LOG_SINK_TCP, &rec));
    EXPECT_EQ(SGW_LOG_SINK_TCP, SgwLogActiveSinkKind());
    EXPECT_EQ(0, SgwLogPrint(1, "tag", "src.cpp", "Short", 9, "short %s", "line"));
    EXPECT_EQ(0, SgwLogPrint(4, "", "src.cpp", "Long", 10, "%s", std::string(3000, 'L').c_str()));
    SgwLogClose();
    server.join();
    ::close(listener);

    // First line (local time), the short line, then the cut long one.
    size_t first = received.find('\n');
    ASSERT_NE(std::string::npos, first);
    EXPECT_LE(first + 1, 128u);
    size_t second = received.find('\n', first + 1);
    ASSERT_NE(std::string::npos, second);
    std::string shortLine = received.substr(first + 1, second - first - 1);
    EXPECT_NE(std::string::npos, shortLine.find("[tag] src.cpp Short:9 short line")) << shortLine;
    std::string longLine = received.substr(second + 1);
    // Everything after the second line break is the long line. The cut at 1023 bytes takes its
    // line break too, so the last byte is still an "L" of the message.
    EXPECT_EQ(1023u, longLine.size());
    EXPECT_EQ('L', longLine.back());

    SgwLogTcpRecord closed{"127.0.0.1", ntohs(a.sin_port)}; // nothing listens now
    EXPECT_EQ(-1, SgwLogOpen(SGW_LOG_SINK_TCP, &closed));
}

TEST(LogConfig, SettingsFromTheFile)
{
    TempDir dir;
    char cwd[4096];
    ASSERT_NE(nullptr, ::getcwd(cwd, sizeof(cwd)));
    // The settings file and the log folders are relative to the working directory. That directory
    // belongs to the whole process, so it is saved above and restored at the end.
    ASSERT_EQ(0, ::chdir(dir.path().c_str()));
    struct Case
    {
        const char *xml; // null: no file
        // Expected mode: 0 and 1 are kept, while 7 or a missing value gives 1.
        int mode;
        // Expected size in bytes, read from the file in units of 1048576: 3 gives 3145728. The
        // values 5000 and -1 are refused and give 52428800, the same as no value.
        int size;
        // Expected name with its folder. Backslashes become slashes, so a\b and x.log give
        // "a/b/x.log". The folders "../up" and "/abs" are dropped, and a name that climbs out with
        // ".." is replaced by the default. With neither a folder nor a name element the result is
        // empty.
        const char *fileName;
    } cases[] = {
        {nullptr, 1, 52428800, ""},
        {"<LogConfig><RollbackMode>1</RollbackMode><RollbackSize>1</RollbackSize><LogPath>a\\b</LogPath>"
         "<LogName>x.log</LogName></LogConfig>",
         1, 1048576, "a/b/x.log"},
        {"<LogConfig><LogName></LogName><LogPath>c/</LogPath><RollbackSize>3</RollbackSize>"
         "<RollbackMode>7</RollbackMode></LogConfig>",
         1, 3 * 1048576, "c/sgw_client_log.log"},
        {"<LogConfig><RollbackMode>0</RollbackMode><RollbackSize>5000</RollbackSize><LogPath></LogPath>"
         "</LogConfig>",
         0, 52428800, "sgw_client_log.log"},
        {"<LogConfig><RollbackMode>1</RollbackMode><RollbackSize>-1</RollbackSize><LogPath>../up</LogPath>"
         "<LogName>n.log</LogName></LogConfig>",
         1, 52428800, "n.log"},
        {"<LogConfig><RollbackMode>1</RollbackMode><RollbackSize>1</RollbackSize><LogPath>/abs</LogPath>"
         "<LogName>../../etc/x</LogName></LogConfig>",
         1, 1048576, "sgw_client_log.log"},
        {"<LogConfig><RollbackMode>0</RollbackMode></LogConfig>", 0, 52428800, ""},
        {"<Other/>", 1, 52428800, ""},
    };
    for (const auto &c : cases) {
        ::unlink("log_config.xml");
        // The file of the previous case has just been removed, so a null text really means no
        // file.
        if (c.xml)
            WriteAll("log_config.xml", c.xml);
        // New for each case, so a value left unset cannot be carried over from the case before.
        SgwLogSettings s;
        ReadLogConfig("log_config.xml", &s);
        EXPECT_EQ(c.mode, s.rollbackMode) << (c.xml ? c.xml : "(none)");
        EXPECT_EQ(c.size, s.rollbackSize) << (c.xml ? c.xml : "(none)");
        EXPECT_EQ(c.fileName, s.logFileName) << (c.xml ? c.xml : "(none)");
    }
    struct stat st;
    EXPECT_EQ(0, ::stat("a/b", &st)); // missing folders were made
    EXPECT_NE(0, ::stat("../up", &st));

    // A folder that cannot be made puts the file into the host's folder.
    WriteAll("blocker", "a file");
    // "blocker" is a regular file, so no folder can be made below it. The folder is dropped, but
    // the name y.log is kept.
    WriteAll("log_config.xml", "<LogConfig><RollbackMode>1</RollbackMode><RollbackSize>1</RollbackSize>"
                               "<LogPath>blocker/sub</LogPath><LogName>y.log</LogName></LogConfig>");
    SgwLogSettings s;
    ReadLogConfig("log_config.xml", &s);
    EXPECT_EQ("y.log", s.logFileName);
    ASSERT_EQ(0, ::chdir(cwd));
}

TEST(LogConfig, MakeLogFolders)
{
    TempDir dir;
    std::string out;
    // Both separators are accepted in one path, and the result uses slashes only, with the closing
    // one kept.
    EXPECT_EQ(0, MakeLogFolders((dir.path() + "\\x\\y\\").c_str(), &out));
    EXPECT_EQ(dir.path() + "/x/y/", out);
    struct stat st;
    EXPECT_EQ(0, ::stat((dir / "x/y").c_str(), &st));
    EXPECT_EQ(-1, MakeLogFolders(nullptr, &out));
    // A path of 1024 characters is refused as too long, with the same -1 as a null path.
    EXPECT_EQ(-1, MakeLogFolders(std::string(1024, 'a').c_str(), &out));
}
