#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "BaseDBConn.h"
#include "ProgramFolder.h"
#include "WriteLockHolder.h"
#include "zezoz/LogCapture.h"

using namespace talvix;
namespace fs = std::filesystem;

namespace {
// A program folder of its own per test, with non-ASCII characters in its
// path, holding databases made from the shipped schemas.
class BaseDBConnTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(
            m_folder.Make({}, "Programme \xC3\xA9t\xC3\xA9 \xE7\x9B\x91\xE6\x8E\xA7"));
        m_dir = m_folder.Dir();
        m_capture = Zezoz::CCaptureAppender::Attach();
    }
    void TearDown() override
    {
        m_capture->Detach();
        m_folder.Remove();
    }
    void MakeDatabase(const std::string &name) { m_folder.MakeDatabase(name); }
    std::vector<Zezoz::CCapturedLogEvent> LinesAt(const std::string &level)
    {
        std::vector<Zezoz::CCapturedLogEvent> out;
        for (const auto &e : m_capture->Events())
            if (e.level == level)
                out.push_back(e);
        return out;
    }
    std::vector<Zezoz::CCapturedLogEvent> FatalLines() { return LinesAt("FATAL"); }
    static int ReadInt(CBaseDBConn &conn, const std::string &sql)
    {
        TableStore::CSQRuda3Recordset rs;
        conn.Execute(sql, rs);
        return rs.GetInt(0);
    }

    test::ProgramFolder m_folder;
    std::string m_dir;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
};
} // namespace

TEST_F(BaseDBConnTest, OpensTheFileOfTheProgramFolder)
{
    MakeDatabase("Entity");
    CEntityDBConn conn;
    ASSERT_TRUE(conn.IsOpen());
    EXPECT_TRUE(FatalLines().empty());
    EXPECT_TRUE(conn.Execute("INSERT INTO Grouping (ID, Name, DeviceGUID) VALUES (1, 'g', '') "));
    EXPECT_EQ(ReadInt(conn, "SELECT MAX(ID) FROM Grouping "), 1);
}

TEST_F(BaseDBConnTest, FailedStatementLogsOneFatalLineAndAnswersFalse)
{
    MakeDatabase("Entity");
    CEntityDBConn conn;
    EXPECT_FALSE(conn.Execute("DELETE FROM NoSuchTable WHERE ID = 1 "));
    auto lines = FatalLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message.rfind("data base error, error code: 1, error message: ", 0), 0u)
        << lines[0].message;
    EXPECT_NE(lines[0].message.find("NoSuchTable"), std::string::npos);
    EXPECT_EQ(lines[0].file, "logical/Common/BaseDBConn");

    // A failed MAX(ID) query leaves no rows: the new id computed from it is 1.
    m_capture->Clear();
    TableStore::CSQRuda3Recordset rs;
    EXPECT_FALSE(conn.Execute("SELECT MAX(ID) FROM NoSuchTable ", rs));
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_EQ(rs.GetInt(0) + 1, 1);
    EXPECT_EQ(FatalLines().size(), 1u);
    // An empty table reads 0 as well.
    EXPECT_EQ(ReadInt(conn, "SELECT MAX(ID) FROM Camera "), 0);
}

// A write that another process's lock refuses is an ordinary failed save,
// which the user is told about: its line is an Error, with code and reason.
TEST_F(BaseDBConnTest, WriteThatAnotherProcessLocksOutLogsAnErrorLine)
{
    MakeDatabase("Entity");
    CEntityDBConn conn;
    test::WriteLockHolder holder(m_dir + "Entity");
    ASSERT_TRUE(holder.IsHeld());
    EXPECT_FALSE(conn.Execute("INSERT INTO Grouping (ID, Name, DeviceGUID) VALUES (?, ?, ?) ",
                              {1, "g", ""}));
    EXPECT_TRUE(FatalLines().empty());
    const auto lines = LinesAt("ERROR");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].logger, "talvix.DB");
    EXPECT_EQ(lines[0].message, "data base error, error code: 5, error message: database is locked (process " +
                                    std::to_string(holder.Pid()) + " holds its write lock)");
    EXPECT_EQ(lines[0].file, "logical/Common/BaseDBConn");

    // A transaction's begin that the lock refuses is told the same way, by
    // the connection, whichever caller asked for it.
    m_capture->Clear();
    EXPECT_FALSE(conn.Begin());
    const auto begun = LinesAt("ERROR");
    ASSERT_EQ(begun.size(), 1u);
    EXPECT_EQ(begun[0].message, lines[0].message);
    EXPECT_EQ(begun[0].function, "bool talvix::CBaseDBConn::Begin(void)");
    EXPECT_EQ(conn.GetTransactionDepth(), 0);

    holder.Release();
    EXPECT_TRUE(conn.Begin());
    EXPECT_TRUE(conn.Execute("INSERT INTO Grouping (ID, Name, DeviceGUID) VALUES (?, ?, ?) ",
                             {1, "g", ""}));
    EXPECT_TRUE(conn.Commit());
    EXPECT_EQ(ReadInt(conn, "SELECT COUNT(*) FROM Grouping "), 1);
}

TEST_F(BaseDBConnTest, MissingFileFailsToOpenWithTheFatalLine)
{
    CSystemDBConn conn; // no "System" file in the folder
    EXPECT_FALSE(conn.IsOpen());
    auto lines = FatalLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message.rfind("data base error, error code: ", 0), 0u);
    EXPECT_EQ(lines[0].function, "talvix::CBaseDBConn::CBaseDBConn(const std::string &)");
    EXPECT_FALSE(fs::exists(m_dir + "System")); // never created
    // Later statements fail the same way and are logged.
    EXPECT_FALSE(conn.Execute("DELETE FROM System"));
    EXPECT_EQ(FatalLines().size(), 2u);
}

TEST_F(BaseDBConnTest, BoundTextsRoundTrip)
{
    MakeDatabase("Entity");
    CEntityDBConn conn;
    const std::string quoted = "O'Brien's \"front\" door; DROP TABLE Camera; --";
    const std::string longText(300, 'x');
    for (const std::string &name : {quoted, longText}) {
        ASSERT_TRUE(conn.Execute("UPDATE Grouping Set Name = ? WHERE ID = ? ", {name, 1}));
        ASSERT_TRUE(conn.Execute("INSERT INTO Grouping (ID, Name, DeviceGUID) VALUES (?, ?, ?) ",
                                 {ReadInt(conn, "SELECT MAX(ID) FROM Grouping ") + 1, name, "guid"}));
        TableStore::CSQRuda3Recordset rs;
        ASSERT_TRUE(conn.Execute("SELECT * FROM Grouping WHERE Name = ? ", {name}, rs));
        ASSERT_FALSE(rs.IsEOF());
        EXPECT_EQ(rs.GetString(1), name);
    }
    EXPECT_EQ(ReadInt(conn, "SELECT COUNT(*) FROM Camera "), 0);
}

TEST_F(BaseDBConnTest, NestedTransactionsJoinAndARollbackInsideDoomsThem)
{
    MakeDatabase("Entity");
    CEntityDBConn conn;
    // Inner pair joins the outer transaction; everything commits together.
    ASSERT_TRUE(conn.Begin());
    conn.Execute("INSERT INTO Grouping (ID, Name, DeviceGUID) VALUES (?, ?, ?) ", {1, "a", ""});
    ASSERT_TRUE(conn.Begin());
    conn.Execute("INSERT INTO Grouping (ID, Name, DeviceGUID) VALUES (?, ?, ?) ", {2, "b", ""});
    EXPECT_TRUE(conn.Commit());
    EXPECT_TRUE(conn.Commit());
    EXPECT_EQ(ReadInt(conn, "SELECT COUNT(*) FROM Grouping "), 2);

    // A rollback inside dooms the whole transaction; the outer commit says
    // so, as a failed save (level Error), not as a fault of the program.
    ASSERT_TRUE(conn.Begin());
    conn.Execute("INSERT INTO Grouping (ID, Name, DeviceGUID) VALUES (?, ?, ?) ", {3, "c", ""});
    ASSERT_TRUE(conn.Begin());
    conn.Execute("INSERT INTO Grouping (ID, Name, DeviceGUID) VALUES (?, ?, ?) ", {4, "d", ""});
    EXPECT_TRUE(conn.Rollback());
    m_capture->Clear();
    EXPECT_FALSE(conn.Commit());
    std::vector<std::string> lines;
    for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
        lines.push_back(e.level + " " + e.message);
    EXPECT_EQ(lines, std::vector<std::string>{"ERROR data base error, error code: 4, error message: the transaction "
                                              "was rolled back"});
    EXPECT_EQ(ReadInt(conn, "SELECT COUNT(*) FROM Grouping "), 2);
}
