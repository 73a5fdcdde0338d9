#include <gtest/gtest.h>

#include "UnreachableFile.h"
#include "WriteLockHolder.h"
#include "tablestore/SQRuda3.h"
#include "zezoz/TimeUtil.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace TableStore;

namespace {

// Makes a database file the way the build does: outside TableStore, which
// never creates one.
void MakeDatabase(const std::string &path, const char *schema)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr));
    char *err = nullptr;
    const int rc = sqlite3_exec(db, schema, nullptr, nullptr, &err);
    const std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(SQLITE_OK, rc) << msg;
}

// A failure as it is told: code and message.
std::string Told(const CSQlite3Error &e) { return std::to_string(e.GetErrorCode()) + " " + e.what(); }

std::string FailureOf(const std::function<void()> &statement)
{
    try {
        statement();
    } catch (const CSQlite3Error &e) {
        return Told(e);
    }
    return "no failure";
}

std::string Named(pid_t holder, bool reads = false)
{
    return std::to_string(SQLITE_BUSY) + " database is locked (process " + std::to_string(holder) +
           (reads ? " holds a read lock)" : " holds its write lock)");
}

class TableStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tablestore-XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(&tmpl[0]));
        m_dir = tmpl;
        m_path = (m_dir / "Entity").string();
        MakeDatabase(m_path, "CREATE TABLE Camera (ID INTEGER, Name TEXT, OccurTime TEXT, Data BLOB, Size REAL);");
        m_conn.Open(m_path, true, "");
    }
    void TearDown() override
    {
        m_conn.Close();
        fs::remove_all(m_dir);
    }

    int CountRows(CSQRuda3Conn &conn, const std::string &where = "1")
    {
        CSQRuda3Recordset rs;
        conn.Execute("SELECT COUNT(*) FROM Camera WHERE " + where, rs);
        return rs.GetInt(0);
    }
    // What a connection of its own, opened now, reads.
    int CountCommitted(const std::string &where = "1")
    {
        CSQRuda3Conn reader;
        reader.Open(m_path, true, "");
        return CountRows(reader, where);
    }

    fs::path m_dir;
    std::string m_path;
    CSQRuda3Conn m_conn;
};

TEST_F(TableStoreTest, MissingOrForeignFileFailsToOpenAndIsNotCreated)
{
    CSQRuda3Conn conn;
    EXPECT_EQ(nullptr, conn.GetHandle());

    const std::string missing = (m_dir / "System").string();
    try {
        conn.Open(missing, true, "");
        FAIL() << "opened a missing file";
    } catch (const CSQlite3Error &e) {
        EXPECT_EQ(SQLITE_CANTOPEN, e.GetErrorCode());
        EXPECT_NE(std::string(), e.GetErrorMessage());
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_EQ(nullptr, conn.GetHandle());

    const std::string foreign = (m_dir / "Local").string();
    std::ofstream(foreign) << std::string(4096, 'x');
    try {
        conn.Open(foreign, true, "");
        FAIL() << "opened a file that is not a database";
    } catch (const CSQlite3Error &e) {
        EXPECT_EQ(SQLITE_NOTADB, e.GetErrorCode());
    }
    EXPECT_EQ(nullptr, conn.GetHandle());

    // A closed connection fails every statement through the same error.
    EXPECT_THROW(conn.Execute("SELECT 1"), CSQlite3Error);
    EXPECT_FALSE(conn.Begin());
    EXPECT_FALSE(conn.Commit());
    EXPECT_FALSE(conn.Close());
}

TEST_F(TableStoreTest, OpenTwiceIsRefusedAndKeepsTheConnection)
{
    EXPECT_THROW(m_conn.Open(m_path, true, ""), CSQlite3Error);
    ASSERT_NE(nullptr, m_conn.GetHandle());
    EXPECT_TRUE(m_conn.Execute("INSERT INTO Camera (ID) VALUES (1)"));
}

TEST_F(TableStoreTest, FailedStatementThrowsCodeAndMessageAndLeavesNoRows)
{
    try {
        m_conn.Execute("DELETE FROM Missing");
        FAIL();
    } catch (const CSQlite3Error &e) {
        EXPECT_EQ(SQLITE_ERROR, e.GetErrorCode());
        EXPECT_NE(std::string::npos, std::string(e.GetErrorMessage()).find("no such table: Missing"));
    }

    // A record set that held rows is emptied by a failed query: a new id
    // computed from a failed MAX(ID) is 1.
    CSQRuda3Recordset rs;
    m_conn.Execute("SELECT 7, 8", rs);
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_THROW(m_conn.Execute("SELECT MAX(ID) FROM Missing", rs), CSQlite3Error);
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(0, rs.m_nColumnCount);
    EXPECT_EQ(1, rs.GetInt(0) + 1);

    // Failures while stepping (not only while preparing) are raised too.
    m_conn.Execute("CREATE UNIQUE INDEX CameraId ON Camera(ID)");
    m_conn.Execute("INSERT INTO Camera (ID) VALUES (1)");
    EXPECT_THROW(m_conn.Execute("INSERT INTO Camera (ID) VALUES (?)", CBindings{1}), CSQlite3Error);
}

TEST_F(TableStoreTest, EmptyNullAndOutOfRangeReadsGiveZeroAndEmpty)
{
    CSQRuda3Recordset rs;
    m_conn.Execute("SELECT MAX(ID) FROM Camera", rs);
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(1, rs.m_nColumnCount);
    EXPECT_EQ(0, rs.GetInt(0));

    m_conn.Execute("INSERT INTO Camera (ID, Name) VALUES (NULL, NULL)");
    m_conn.Execute("SELECT ID, Name, OccurTime FROM Camera", rs);
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(3, rs.m_nColumnCount);
    EXPECT_EQ(0, rs.GetInt(0));
    EXPECT_EQ("", rs.GetString(1));
    EXPECT_EQ(0, rs.GetDateTime(2));
    EXPECT_EQ(0, rs.GetInt(3));
    EXPECT_EQ(0, rs.GetInt(-1));
    EXPECT_EQ("", rs.GetString("NoSuchColumn"));

    m_conn.Execute("SELECT * FROM Camera WHERE ID = 42", rs);
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(5, rs.m_nColumnCount);
    EXPECT_EQ(0, rs.GetInt(0));
    EXPECT_FALSE(rs.Next());
}

TEST_F(TableStoreTest, RowsReadInOrderByIndexAndByName)
{
    for (int i = 1; i <= 3; ++i)
        m_conn.Execute("INSERT INTO Camera (ID, Name, Size) VALUES (?, ?, ?)",
                       CBindings{i, "cam" + std::to_string(i), i * 1.5});
    CSQRuda3Recordset rs;
    m_conn.Execute("SELECT * FROM Camera ORDER BY ID", rs);
    std::vector<std::string> seen;
    for (; !rs.IsEOF(); rs.Next()) {
        EXPECT_EQ(rs.GetInt(0), rs.GetInt("id"));
        EXPECT_EQ(rs.GetString(1), rs.GetString("Name"));
        seen.push_back(std::to_string(rs.GetInt("ID")) + ":" + rs.GetString("NAME") + ":" + rs.GetString(4));
    }
    EXPECT_EQ((std::vector<std::string>{"1:cam1:1.5", "2:cam2:3.0", "3:cam3:4.5"}), seen);
    EXPECT_EQ(0, rs.GetInt("ID")); // past the end
}

TEST_F(TableStoreTest, BoundValuesRoundTripUnchanged)
{
    const std::string quoted = "it's a \"camera\"; DROP TABLE Camera; --";
    std::string longText;
    for (int i = 0; i < 300; ++i)
        longText.push_back(static_cast<char>('a' + i % 26));
    const std::string utf8 = "\xE6\x91\x84\xE5\x83\x8F\xE6\x9C\xBA \xC3\x9C"; // CJK and a U with umlaut
    const std::string blob("\x00\x01\xFF\x00z", 5);

    struct Case {
        int64_t id;
        std::string name;
    } cases[] = {{1, quoted}, {2, longText}, {3, utf8}, {4, ""}, {0xFFFFFFFFLL, "max unsigned id"}};
    for (const Case &c : cases)
        m_conn.Execute("INSERT INTO Camera (ID, Name, Data) VALUES (?, ?, ?)",
                       CBindings{c.id, c.name, CBindValue::Blob(blob)});

    for (const Case &c : cases) {
        CSQRuda3Recordset rs;
        m_conn.Execute("SELECT ID, Name, Data, length(Name), typeof(Name) FROM Camera WHERE ID = ?", CBindings{c.id},
                       rs);
        ASSERT_FALSE(rs.IsEOF()) << c.id;
        EXPECT_EQ(c.name, rs.GetString(1));
        EXPECT_EQ("text", rs.GetString(4)); // an empty text stays text, not NULL
        EXPECT_EQ(blob, rs.GetString(2));
        EXPECT_EQ(c.id, rs.GetInt64(0));
        EXPECT_EQ(static_cast<uint32_t>(c.id), static_cast<uint32_t>(rs.GetInt(0)));
        rs.Next();
        EXPECT_TRUE(rs.IsEOF());
    }
    EXPECT_EQ(5, CountRows(m_conn));

    CSQRuda3Recordset rs;
    m_conn.Execute("SELECT length(Name) FROM Camera WHERE ID = 2", rs);
    EXPECT_EQ(300, rs.GetInt(0));

    m_conn.Execute("UPDATE Camera SET Name = ? WHERE ID = ?", CBindings{nullptr, 1});
    m_conn.Execute("SELECT Name IS NULL FROM Camera WHERE ID = 1", rs);
    EXPECT_EQ(1, rs.GetInt(0));
}

TEST_F(TableStoreTest, BindingCountAndSingleStatementAreEnforced)
{
    EXPECT_THROW(m_conn.Execute("INSERT INTO Camera (ID) VALUES (?)"), CSQlite3Error);
    EXPECT_THROW(m_conn.Execute("INSERT INTO Camera (ID) VALUES (?)", CBindings{1, 2}), CSQlite3Error);
    try {
        m_conn.Execute("INSERT INTO Camera (ID) VALUES (?); DELETE FROM Camera", CBindings{1});
        FAIL();
    } catch (const CSQlite3Error &e) {
        EXPECT_EQ(SQLITE_MISUSE, e.GetErrorCode());
    }
    EXPECT_EQ(0, CountRows(m_conn));
    EXPECT_TRUE(m_conn.Execute("INSERT INTO Camera (ID) VALUES (1);  "));
    EXPECT_EQ(1, CountRows(m_conn));
}

TEST_F(TableStoreTest, InsertReturningGivesTheNewRow)
{
    CSQRuda3Recordset rs;
    m_conn.Execute("INSERT INTO Camera (ID, Name) VALUES (?, ?) RETURNING rowid, Name", CBindings{5, "front"}, rs);
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(1, rs.GetInt(0));
    EXPECT_EQ("front", rs.GetString("Name"));
    EXPECT_EQ(1, CountRows(m_conn));
}

TEST_F(TableStoreTest, DateTimeReadsBackTheValueWrittenAwayFromUtc)
{
    const char *oldTz = std::getenv("TZ");
    const std::string savedTz = oldTz ? oldTz : "";
    setenv("TZ", "America/St_Johns", 1);
    tzset();

    const int64_t times[] = {0, 1700000000, 1710054000 /* near a DST change */, 4102444799, 86399};
    for (int64_t t : times)
        m_conn.Execute("INSERT INTO Camera (ID, OccurTime) VALUES (?, ?)",
                       CBindings{t, Zezoz::TimeUtil::TimeT2StrDatetime(t)});
    CSQRuda3Recordset rs;
    m_conn.Execute("SELECT ID, OccurTime, ID FROM Camera", rs);
    int n = 0;
    for (; !rs.IsEOF(); rs.Next(), ++n) {
        EXPECT_EQ(rs.GetInt64(0), rs.GetDateTime(1));
        EXPECT_EQ(rs.GetInt64(0), rs.GetDateTime(2)); // integer column taken as is
    }
    EXPECT_EQ(5, n);

    m_conn.Execute("SELECT 'not a time'", rs);
    EXPECT_EQ(-1, rs.GetDateTime(0));

    if (oldTz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(TableStoreTest, NestedBeginCommitJoinsTheOuterTransaction)
{
    CSQRuda3Conn reader;
    reader.Open(m_path, true, "");

    ASSERT_TRUE(m_conn.Begin());
    m_conn.Execute("INSERT INTO Camera (ID) VALUES (1)");
    ASSERT_TRUE(m_conn.Begin());
    m_conn.Execute("INSERT INTO Camera (ID) VALUES (2)");
    EXPECT_TRUE(m_conn.Commit());
    EXPECT_EQ(1, m_conn.GetTransactionDepth());
    EXPECT_EQ(0, CountRows(reader)); // the inner commit did not commit
    EXPECT_TRUE(m_conn.Commit());
    EXPECT_EQ(0, m_conn.GetTransactionDepth());
    EXPECT_EQ(2, CountRows(reader));
    EXPECT_FALSE(m_conn.Commit()); // nothing left to commit

    // A failed statement inside does not stop the commit.
    ASSERT_TRUE(m_conn.Begin());
    m_conn.Execute("INSERT INTO Camera (ID) VALUES (3)");
    EXPECT_THROW(m_conn.Execute("INSERT INTO Missing VALUES (1)"), CSQlite3Error);
    EXPECT_TRUE(m_conn.Commit());
    EXPECT_EQ(3, CountRows(reader));
}

TEST_F(TableStoreTest, RollbackInsideDoomsTheOuterCommit)
{
    ASSERT_TRUE(m_conn.Begin());
    m_conn.Execute("INSERT INTO Camera (ID) VALUES (1)");
    ASSERT_TRUE(m_conn.Begin());
    m_conn.Execute("INSERT INTO Camera (ID) VALUES (2)");
    EXPECT_TRUE(m_conn.Rollback());
    ASSERT_TRUE(m_conn.Begin()); // a later inner pair of the doomed transaction
    EXPECT_FALSE(m_conn.Commit());
    EXPECT_FALSE(m_conn.Commit()); // the outermost commit rolls everything back
    EXPECT_EQ(0, m_conn.GetTransactionDepth());
    EXPECT_EQ(0, CountRows(m_conn));

    // The next transaction starts clean.
    ASSERT_TRUE(m_conn.Begin());
    m_conn.Execute("INSERT INTO Camera (ID) VALUES (3)");
    EXPECT_TRUE(m_conn.Commit());
    EXPECT_EQ(1, CountRows(m_conn));

    // An outermost rollback undoes at once.
    ASSERT_TRUE(m_conn.Begin());
    m_conn.Execute("INSERT INTO Camera (ID) VALUES (4)");
    EXPECT_TRUE(m_conn.Rollback());
    EXPECT_FALSE(m_conn.Rollback());
    EXPECT_EQ(1, CountRows(m_conn));
}

TEST_F(TableStoreTest, CloseAndDestructionReleaseAnOpenTransaction)
{
    {
        CSQRuda3Conn writer;
        writer.Open(m_path, true, "");
        ASSERT_TRUE(writer.Begin());
        writer.Execute("INSERT INTO Camera (ID) VALUES (1)");
        // destroyed without Close or Commit: the lock and the change go
    }
    m_conn.Execute("INSERT INTO Camera (ID) VALUES (2)"); // would be busy if the lock stayed
    EXPECT_EQ(1, CountRows(m_conn));

    EXPECT_TRUE(m_conn.Close());
    EXPECT_EQ(nullptr, m_conn.GetHandle());
    EXPECT_FALSE(m_conn.Close());
    m_conn.Open(m_path, true, "");
    EXPECT_EQ(1, CountRows(m_conn));
}

TEST_F(TableStoreTest, FolderWithNonAsciiCharactersOpens)
{
    const fs::path dir = m_dir / u8"\u76d1\u63a7 \u00dcberwachung";
    fs::create_directories(dir);
    const std::string path = (dir / "System").string();
    MakeDatabase(path, "CREATE TABLE T (V TEXT);");

    CSQRuda3Conn conn;
    conn.Open(path, true, "");
    conn.Execute("INSERT INTO T VALUES (?)", CBindings{"x"});
    CSQRuda3Recordset rs;
    conn.Execute("SELECT V FROM T", rs);
    EXPECT_EQ("x", rs.GetString(0));
}

TEST(TableStoreKey, StaticKeyIsKept)
{
    CSQRuda3Conn::SetStaticKey("k3y");
    EXPECT_EQ("k3y", CSQRuda3Conn::GetStaticKey());
    CSQRuda3Conn::SetStaticKey("");
}

// Several threads share one connection: statements, failures and nested
// transactions interleave; every error read must be the thread's own.
TEST_F(TableStoreTest, OneConnectionSharedByManyThreads)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 60;
    std::atomic<int> wrongErrors{0};
    std::atomic<int> failedCommits{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string missing = "Missing" + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                const bool tx = i % 3 == 0;
                if (tx && !m_conn.Begin())
                    ++failedCommits;
                m_conn.Execute("INSERT INTO Camera (ID, Name) VALUES (?, ?)",
                               CBindings{t * 1000 + i, "thread" + std::to_string(t)});
                try {
                    m_conn.Execute("SELECT * FROM " + missing);
                    ++wrongErrors;
                } catch (const CSQlite3Error &e) {
                    if (std::string(e.GetErrorMessage()).find(missing) == std::string::npos)
                        ++wrongErrors;
                }
                CSQRuda3Recordset rs;
                m_conn.Execute("SELECT COUNT(*) FROM Camera WHERE Name = ?", CBindings{"thread" + std::to_string(t)},
                               rs);
                if (rs.GetInt(0) < 1)
                    ++wrongErrors;
                if (tx && !m_conn.Commit())
                    ++failedCommits;
            }
        });
    }
    for (std::thread &th : threads)
        th.join();

    EXPECT_EQ(0, wrongErrors.load());
    EXPECT_EQ(0, failedCommits.load());
    EXPECT_EQ(0, m_conn.GetTransactionDepth());
    CSQRuda3Conn reader;
    reader.Open(m_path, true, "");
    EXPECT_EQ(kThreads * kRounds, CountRows(reader));
}

// Tells the test that a thread's handle waits for another's lock, and
// keeps it waiting. Installed on that thread's own handle.
struct WaitSignal
{
    std::mutex mutex;
    std::condition_variable cond;
    bool waiting = false;
    bool done = false;

    static int OnBusy(void *arg, int)
    {
        auto *signal = static_cast<WaitSignal *>(arg);
        {
            std::lock_guard<std::mutex> lock(signal->mutex);
            signal->waiting = true;
        }
        signal->cond.notify_all();
        sqlite3_sleep(1);
        return 1;
    }
    void Done()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        cond.notify_all();
    }
    // Until the other thread waits for this one's lock, or needed none.
    void AwaitWaitingOrDone()
    {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait(lock, [this] { return waiting || done; });
    }
};

// A second thread's transaction on the shared connection while this
// thread's is open: it joins nothing, and this thread's commit or rollback
// neither commits nor loses it.
TEST_F(TableStoreTest, TransactionsOfTwoThreadsStayApart)
{
    for (const bool firstCommits : {true, false}) {
        SCOPED_TRACE(firstCommits ? "the first commits" : "the first rolls back");
        m_conn.Execute("DELETE FROM Camera");
        ASSERT_TRUE(m_conn.Begin());
        m_conn.Execute("INSERT INTO Camera (ID) VALUES (1)");

        WaitSignal signal;
        bool committed = false;
        int onDiskAfterCommit = -1;
        std::thread second([&] {
            sqlite3_busy_handler(m_conn.GetHandle(), &WaitSignal::OnBusy, &signal);
            const bool began = m_conn.Begin();
            m_conn.Execute("INSERT INTO Camera (ID) VALUES (2)");
            committed = began && m_conn.Commit();
            onDiskAfterCommit = CountCommitted("ID = 2");
            EXPECT_EQ(0, m_conn.GetTransactionDepth());
            signal.Done();
        });
        signal.AwaitWaitingOrDone();
        EXPECT_EQ(1, m_conn.GetTransactionDepth());
        EXPECT_TRUE(firstCommits ? m_conn.Commit() : m_conn.Rollback());
        second.join();

        EXPECT_TRUE(committed);
        EXPECT_EQ(1, onDiskAfterCommit); // a commit that answers true is on disk
        EXPECT_EQ(1, CountCommitted("ID = 2"));
        EXPECT_EQ(firstCommits ? 1 : 0, CountCommitted("ID = 1"));
        EXPECT_EQ(0, m_conn.GetTransactionDepth());
    }
}

// A transaction that gives way stays open while its thread waits for a
// thread that writes: the writer commits what it holds so far and goes on.
TEST_F(TableStoreTest, TransactionThatGivesWayLetsAnotherThreadWrite)
{
    m_conn.SetYieldingTransactions(true);
    ASSERT_TRUE(m_conn.Begin());
    ASSERT_TRUE(m_conn.Begin()); // an inner pair gives way all the same
    m_conn.Execute("INSERT INTO Camera (ID) VALUES (1)");

    bool committed = false;
    int onDiskAfterCommit = -1;
    std::thread writer([&] {
        const bool began = m_conn.Begin();
        m_conn.Execute("INSERT INTO Camera (ID) VALUES (2)");
        committed = began && m_conn.Commit();
        onDiskAfterCommit = CountCommitted();
    });
    writer.join(); // this thread waits, its transaction open
    EXPECT_TRUE(committed);
    EXPECT_EQ(2, onDiskAfterCommit); // the writer's row and what gave way

    // The owner goes on in a new transaction of its own.
    m_conn.Execute("INSERT INTO Camera (ID) VALUES (3)");
    EXPECT_TRUE(m_conn.Commit());
    EXPECT_EQ(1, m_conn.GetTransactionDepth());
    EXPECT_EQ(0, CountCommitted("ID = 3"));
    // A rollback takes back what did not give way; the rest stays committed.
    EXPECT_TRUE(m_conn.Rollback());
    EXPECT_EQ(0, m_conn.GetTransactionDepth());
    EXPECT_EQ(2, CountCommitted());
    EXPECT_EQ(0, CountCommitted("ID = 3"));
}

// A lock that another process holds ends a write's wait long before the
// wait that the process's own threads get, and the failure names that
// process: its write lock, or, without a write-ahead log, a reader's lock,
// which keeps a commit from finishing. The holder keeps the lock until the
// writer is done, so only that rule ends the write's wait with the holder
// named. A refused begin or commit is told the same way.
TEST_F(TableStoreTest, AWriteBlockedByAnotherProcessFailsNamingIt)
{
    using Hold = talvix::test::WriteLockHolder::Hold;
    const struct {
        const char *mode;
        Hold hold;
    } cases[] = {{"DELETE", Hold::Write}, {"WAL", Hold::Write}, {"DELETE", Hold::Read}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.hold == Hold::Read ? " read" : " write"));
        m_conn.Execute(std::string("PRAGMA journal_mode = ") + c.mode);
        talvix::test::WriteLockHolder holder(m_path, c.hold);
        ASSERT_TRUE(holder.IsHeld());

        // A write, which waits, and a change of journal mode, which SQLite
        // refuses without waiting.
        const std::string named = Named(holder.Pid(), c.hold == Hold::Read);
        for (const std::string sql : {std::string("INSERT INTO Camera (ID) VALUES (1)"),
                                      std::string("PRAGMA journal_mode = ") +
                                          (std::string(c.mode) == "WAL" ? "DELETE" : "WAL")}) {
            SCOPED_TRACE(sql);
            EXPECT_EQ(named, FailureOf([&] { m_conn.Execute(sql); }));
        }
        // A reader lets a transaction begin and write, but not commit.
        CSQlite3Error error(SQLITE_OK, "");
        if (c.hold == Hold::Read) {
            ASSERT_TRUE(m_conn.Begin());
            m_conn.Execute("INSERT INTO Camera (ID) VALUES (1)");
            EXPECT_FALSE(m_conn.Commit(&error));
        } else {
            EXPECT_FALSE(m_conn.Begin(&error));
        }
        EXPECT_EQ(named, Told(error));
        EXPECT_EQ(0, m_conn.GetTransactionDepth());
        holder.Release();

        EXPECT_EQ(0, CountCommitted());
        // The connection goes on once the lock is let go.
        EXPECT_NO_THROW(m_conn.Execute("INSERT INTO Camera (ID) VALUES (1)"));
        EXPECT_EQ(1, CountCommitted());
        m_conn.Execute("DELETE FROM Camera");
    }
}

// Each statement is told by its own wait: after a write that one process's
// lock failed, a change of journal mode (which does not wait) that another
// process's lock refuses names the other process, never the first.
TEST_F(TableStoreTest, AFailureNamesTheHolderOfItsOwnStatementOnly)
{
    pid_t first = 0;
    {
        talvix::test::WriteLockHolder holder(m_path);
        ASSERT_TRUE(holder.IsHeld());
        first = holder.Pid();
        EXPECT_EQ(Named(first), FailureOf([&] { m_conn.Execute("INSERT INTO Camera (ID) VALUES (1)"); }));
    }
    talvix::test::WriteLockHolder holder(m_path);
    ASSERT_TRUE(holder.IsHeld());
    ASSERT_NE(first, holder.Pid());
    EXPECT_EQ(Named(holder.Pid()), FailureOf([&] { m_conn.Execute("PRAGMA journal_mode = WAL"); }));
}

// A write lock of an open file description, which the kernel's list names
// no process for, is waited for as another process's and told as one: on
// the writer's byte, or over the readers' range as a commit holds it while
// it writes the file (one that came from a reader's lock has no writer's
// byte).
TEST_F(TableStoreTest, AWriteLockThatNamesNoProcessIsToldWithoutANumber)
{
    const struct {
        const char *what;
        off_t start;
        off_t length;
    } cases[] = {{"the writer's byte", 0x40000001, 1}, {"the readers' range", 0x40000002, 510}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = open(m_path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct flock held = {};
        held.l_type = F_WRLCK;
        held.l_whence = SEEK_SET;
        held.l_start = c.start;
        held.l_len = c.length;
        ASSERT_EQ(0, fcntl(fd, F_OFD_SETLK, &held));
        std::string message;
        try {
            m_conn.Execute("INSERT INTO Camera (ID) VALUES (1)");
        } catch (const CSQlite3Error &e) {
            message = e.what();
        }
        close(fd);
        EXPECT_EQ("database is locked (another process holds its write lock)", message);
    }
    EXPECT_NO_THROW(m_conn.Execute("INSERT INTO Camera (ID) VALUES (1)"));
    EXPECT_EQ(1, CountCommitted());
}

// A transaction of another thread of the process is waited for as long as
// before: here it holds the lock well past the wait for other processes.
// Another process that only has the file open (with a write-ahead log, a
// reader's lock for as long as it is open) keeps no write waiting: it is not
// what the write waits for; nor does one whose lock is a whole-file flock(),
// which SQLite's locks never meet.
TEST_F(TableStoreTest, AWriteWaitsForAnotherThreadsLongTransaction)
{
    using Hold = talvix::test::WriteLockHolder::Hold;
    const struct {
        const char *mode;
        bool otherProcess;
        Hold hold;
    } cases[] = {{"DELETE", false, Hold::Read}, {"WAL", true, Hold::Read}, {"WAL", true, Hold::Flock}};
    for (const auto &c : cases) {
        SCOPED_TRACE(!c.otherProcess            ? "alone"
                     : c.hold == Hold::Flock ? "another process's flock"
                                             : "another process reading");
        m_conn.Execute(std::string("PRAGMA journal_mode = ") + c.mode);
        m_conn.Execute("DELETE FROM Camera");
        std::unique_ptr<talvix::test::WriteLockHolder> reader;
        if (c.otherProcess) {
            reader = std::make_unique<talvix::test::WriteLockHolder>(m_path, c.hold);
            ASSERT_TRUE(reader->IsHeld());
        }
        CSQRuda3Conn other;
        other.Open(m_path, true, "");
        std::mutex mutex;
        std::condition_variable cond;
        bool holding = false;
        std::thread owner([&] {
            EXPECT_TRUE(other.Begin());
            other.Execute("INSERT INTO Camera (ID) VALUES (1)");
            {
                std::lock_guard<std::mutex> lock(mutex);
                holding = true;
            }
            cond.notify_all();
            // Three times the wait for another process's lock.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            EXPECT_TRUE(other.Commit());
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            cond.wait(lock, [&] { return holding; });
        }
        EXPECT_NO_THROW(m_conn.Execute("INSERT INTO Camera (ID) VALUES (2)"));
        owner.join();
        EXPECT_EQ(2, CountCommitted());
    }
}

TEST_F(TableStoreTest, SettledFileHoldsWhatItsLogHeldAndLeftoversGo)
{
    // A database whose last commit lies in its log only, as a crash leaves it.
    const std::string scratch = (m_dir / "Scratch").string();
    const std::string crashed = (m_dir / "Crashed").string();
    MakeDatabase(scratch, "PRAGMA journal_mode = WAL; CREATE TABLE T (V TEXT);");
    {
        CSQRuda3Conn writer;
        writer.Open(scratch, true, "");
        writer.Execute("PRAGMA wal_autocheckpoint = 0");
        writer.Execute("INSERT INTO T VALUES ('kept')");
        fs::copy_file(scratch, crashed);
        fs::copy_file(scratch + "-wal", crashed + "-wal");
    }
    ASSERT_TRUE(fs::file_size(crashed + "-wal") > 0);

    EXPECT_TRUE(CSQRuda3Conn::SettleJournal(crashed));
    for (const char *suffix : {"-wal", "-shm"})
        EXPECT_FALSE(fs::exists(crashed + suffix)) << suffix;
    // The file alone holds the row: a copy of it without the log reads it.
    const std::string alone = (m_dir / "Alone").string();
    fs::copy_file(crashed, alone);
    CSQRuda3Conn reader;
    reader.Open(alone, true, "");
    CSQRuda3Recordset rs;
    reader.Execute("SELECT V FROM T", rs);
    EXPECT_EQ("kept", rs.GetString(0));

    // Beside a file that is not a database, or none, the journals belong to
    // nothing and go.
    const std::string foreign = (m_dir / "Foreign").string();
    const std::string missing = (m_dir / "Missing").string();
    std::ofstream(foreign) << std::string(4096, 'x');
    for (const std::string &path : {foreign, missing}) {
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            std::ofstream(path + suffix) << "stale";
        EXPECT_TRUE(CSQRuda3Conn::SettleJournal(path)) << path;
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            EXPECT_FALSE(fs::exists(path + suffix)) << path << suffix;
    }
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_TRUE(CSQRuda3Conn::SettleJournal(m_path)); // nothing beside: nothing to do
}

} // namespace

TEST_F(TableStoreTest, OnlyASoundFileWithTheTablesAskedForIsTrusted)
{
    // A database of several pages: two tables, one of them with an index.
    const std::string sound = (m_dir / "Sound").string();
    MakeDatabase(sound, "CREATE TABLE Grouping (ID INTEGER PRIMARY KEY, Name TEXT);"
                        "CREATE TABLE Camera (ID INTEGER PRIMARY KEY, Name TEXT);"
                        "CREATE INDEX CameraName ON Camera (Name);"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
                        " INSERT INTO Camera (Name) SELECT printf('camera %04d with a longer name', i) FROM n;"
                        "INSERT INTO Grouping (Name) VALUES ('Lobby');");
    const auto bytes = [](const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string image = bytes(sound);
    ASSERT_GT(image.size(), 8u * 4096u);
    const std::vector<std::string> tables = {"Camera", "Grouping"};

    std::string why;
    EXPECT_TRUE(CSQRuda3Conn::CheckDatabase(sound, tables, &why)) << why;
    EXPECT_TRUE(CSQRuda3Conn::CheckDatabase(sound, {}, nullptr));

    struct Case
    {
        const char *name;
        std::string content; // empty name of content: no file at all
        std::vector<std::string> tables;
        const char *why;     // the reason, when it is ours
    };
    std::string garbled = image;
    // The last page of the file, inside the index or the table's leaves.
    garbled.replace(garbled.size() - 4096 + 8, 200, std::string(200, '\x5a'));
    const Case cases[] = {
        {"a table missing", image, {"Camera", "ViewInfo"}, "no table ViewInfo"},
        {"zero bytes", std::string(), tables, "not a database file"},
        {"cut in half", image.substr(0, image.size() / 2), tables, nullptr},
        {"a page garbled", garbled, tables, nullptr},
        {"text", std::string(8192, 'x'), tables, "not a database file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (m_dir / c.name).string();
        std::ofstream(path, std::ios::binary) << c.content;
        why.clear();
        EXPECT_FALSE(CSQRuda3Conn::CheckDatabase(path, c.tables, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(CSQRuda3Conn::FileState::Damaged, CSQRuda3Conn::InspectDatabase(path, c.tables, nullptr));
        if (c.why) {
            EXPECT_EQ(c.why, why);
        }
        EXPECT_EQ(c.content, bytes(path)) << "the check changed the file";
    }
    const std::string missing = (m_dir / "Missing").string();
    EXPECT_FALSE(CSQRuda3Conn::CheckDatabase(missing, {}, &why));
    EXPECT_FALSE(fs::exists(missing));

    // A sound file that cannot be reached is not damaged: another user's,
    // one that another process holds whole.
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "held by another process" : "another user's");
        const std::string path = (m_dir / (locked ? "Held" : "Foreign")).string();
        std::ofstream(path, std::ios::binary) << image;
        {
            talvix::test::UnreachableFile unreachable(path, locked);
            ASSERT_TRUE(unreachable.IsSet());
            why.clear();
            EXPECT_EQ(CSQRuda3Conn::FileState::Unreachable, CSQRuda3Conn::InspectDatabase(path, tables, &why));
            EXPECT_EQ(locked ? "database is locked" : "Permission denied", why);
        }
        EXPECT_EQ(CSQRuda3Conn::FileState::Sound, CSQRuda3Conn::InspectDatabase(path, tables, &why)) << why;
    }
}
