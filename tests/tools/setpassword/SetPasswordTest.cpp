// talvix_setpassword run on a program folder of a test's own: the password
// stored as the login window stores a first one, automatic login on in the
// settings, and refusals that leave the folder as it was. Its output never
// holds the password.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <QProcess>
#include <QProcessEnvironment>

#include "BaseDBConn.h"
#include "ClientPasswordStore.h"
#include "EventBound.h"
#include "PasswordHash.h"
#include "ProgramFolder.h"
#include "SystemConfig.h"
#include "WriteLockHolder.h"
#include "zezoz/Singleton.h"
#include "tablestore/SQRuda3.h"

using namespace Talvix;

namespace {

struct ToolRun
{
    int status = -1;
    std::string output; // stdout and stderr
};

class SetPasswordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(m_folder.Make({"System"}));
        ASSERT_NO_FATAL_FAILURE(m_folder.SetHome("home"));
    }

    // home: the caller's HOME, the test's own unless given.
    ToolRun SetPassword(const QByteArray &input, const QStringList &args, const std::string &home = std::string())
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), QString::fromStdString(home.empty() ? m_folder.Root() + "/home" : home));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TALVIX_SETPASSWORD), args);
        ToolRun run;
        if (!process.waitForStarted(talvix::test::kProcessBoundMs))
            return run;
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(talvix::test::kProcessBoundMs) || process.exitStatus() != QProcess::NormalExit)
            return run;
        run.status = process.exitCode();
        run.output = process.readAll().toStdString();
        return run;
    }

    ToolRun SetPassword(const QByteArray &input)
    {
        return SetPassword(input, {QString::fromStdString(m_folder.Dir())});
    }

    int ReadInt(const std::string &sql)
    {
        TableStore::CSQRuda3Conn conn;
        conn.Open(m_folder.Dir() + "System", false, std::string());
        TableStore::CSQRuda3Recordset rs;
        conn.Execute(sql, rs);
        return rs.GetInt(0);
    }

    std::string ReadText(const std::string &sql)
    {
        TableStore::CSQRuda3Conn conn;
        conn.Open(m_folder.Dir() + "System", false, std::string());
        TableStore::CSQRuda3Recordset rs;
        conn.Execute(sql, rs);
        return rs.GetString(0);
    }

    // Every column of the settings row, as text.
    std::vector<std::string> SettingsRow()
    {
        TableStore::CSQRuda3Conn conn;
        conn.Open(m_folder.Dir() + "System", false, std::string());
        TableStore::CSQRuda3Recordset rs;
        conn.Execute("SELECT * FROM System", rs);
        std::vector<std::string> row;
        for (int column = 0; !rs.IsEOF() && column < rs.m_nColumnCount; ++column)
            row.push_back(rs.GetString(column));
        return row;
    }

    talvix::test::ProgramFolder m_folder;
};

} // namespace

TEST_F(SetPasswordTest, StoresTheFirstPasswordAndTurnsAutomaticLoginOn)
{
    const ToolRun run = SetPassword("Abcdef12\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Abcdef12"), std::string::npos) << run.output;

    // One row as the login window's first password makes it, in the
    // current form at the production count.
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM ClientPassword"), 1);
    EXPECT_EQ(ReadInt("SELECT ID FROM ClientPassword"), 0);
    EXPECT_EQ(ReadInt("SELECT IsFirstLogin FROM ClientPassword"), 1);
    EXPECT_EQ(ReadInt("SELECT AutoLogin FROM ClientPassword"), 1);
    const std::string stored = ReadText("SELECT Password FROM ClientPassword");
    EXPECT_EQ(run.output.find(stored.substr(stored.rfind('$') + 1)), std::string::npos);
    PasswordHash::CStoredForm form;
    ASSERT_TRUE(PasswordHash::ParseStoredForm(stored, form));
    EXPECT_EQ(form.iterations, 600000);
    CClientPasswordStore store;
    EXPECT_TRUE(store.VerifyPassword(QStringLiteral("Abcdef12")));
    store.Close();

    // The start-up reads automatic login from the settings table.
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM System"), 1);
    EXPECT_EQ(ReadInt("SELECT EnableAutoLogin FROM System"), 1);

    // A second run changes nothing.
    const ToolRun again = SetPassword("Other#pass1\n");
    EXPECT_EQ(again.status, 3) << again.output;
    EXPECT_NE(again.output.find("already set"), std::string::npos) << again.output;
    EXPECT_EQ(again.output.find("Other#pass1"), std::string::npos) << again.output;
    EXPECT_EQ(ReadText("SELECT Password FROM ClientPassword"), stored);
}

TEST_F(SetPasswordTest, TakesTheLineWithoutItsLineEnd)
{
    ASSERT_EQ(SetPassword("Abc def1\r\nignored\n").status, 0);
    CClientPasswordStore store;
    EXPECT_TRUE(store.VerifyPassword(QStringLiteral("Abc def1")));
}

TEST_F(SetPasswordTest, RefusesPasswordsTheLoginWindowRefuses)
{
    const std::vector<std::pair<const char *, QByteArray>> cases = {
        {"nothing", ""},
        {"empty line", "\n"},
        {"7 characters", "Abcdef1\n"},
        {"17 characters", "Abcdefghijklmno12\n"},
        {"one kind", "abcdefgh\n"},
        {"control character", "Abcd\tef12\n"},
        {"not UTF-8", "Abcdef12\xff\n"},
        {"17 UTF-16 units", "Abcdefghijklmn1\xF0\x9F\x93\xB7\n"},
        {"very long line", QByteArray(5000, 'a') + "B1\n"},
    };
    for (const auto &c : cases) {
        const ToolRun run = SetPassword(c.second);
        EXPECT_EQ(run.status, 2) << c.first << ": " << run.output;
        EXPECT_FALSE(run.output.empty()) << c.first;
        if (c.second.size() > 1 && c.second.size() < 100) {
            EXPECT_EQ(run.output.find(c.second.chopped(1).toStdString()), std::string::npos)
                << c.first;
        }
        EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM ClientPassword"), 0) << c.first;
        EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM System"), 0) << c.first;
    }
}

TEST_F(SetPasswordTest, ReportsAFolderOrDatabaseItCannotUse)
{
    const std::string folder = m_folder.Dir();
    EXPECT_EQ(SetPassword("Abcdef12\n", {}).status, 2);
    EXPECT_EQ(SetPassword("Abcdef12\n", {QString::fromStdString(folder + "missing")}).status, 2);

    // No "System" in the folder.
    std::filesystem::rename(folder + "System", folder + "System.kept");
    ToolRun run = SetPassword("Abcdef12\n");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("cannot open"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(folder + "System"));
    std::filesystem::rename(folder + "System.kept", folder + "System");

    // Another program reading "System", which has no write-ahead log before
    // the program's first start: nothing can be committed under its lock,
    // and the failure names it.
    {
        talvix::test::WriteLockHolder reader(folder + "System", talvix::test::WriteLockHolder::Hold::Read);
        ASSERT_TRUE(reader.IsHeld());
        run = SetPassword("Abcdef12\n");
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("database is locked (process " + std::to_string(reader.Pid()) +
                                  " holds a read lock)"),
                  std::string::npos)
            << run.output;
    }
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM ClientPassword"), 0);

    // A "System" without the table.
    {
        TableStore::CSQRuda3Conn conn;
        conn.Open(folder + "System", true, std::string());
        conn.Execute("DROP TABLE ClientPassword");
    }
    run = SetPassword("Abcdef12\n");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("cannot read"), std::string::npos) << run.output;
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM System"), 0);
}

// Run by another user (root for a user's program folder, say), the tool
// stores nothing of its caller's home: after the program's first start the
// settings row is the one the login window leaves when it stores the first
// password with automatic login.
TEST_F(SetPasswordTest, LeavesTheSaveFoldersToTheProgramsUser)
{
    const std::string other = m_folder.Root() + "/other";
    const ToolRun run = SetPassword("Abcdef12\n", {QString::fromStdString(m_folder.Dir())}, other);
    ASSERT_EQ(run.status, 0) << run.output;
    for (const std::string &column : SettingsRow())
        EXPECT_EQ(column.find(other), std::string::npos) << column;
    {
        // The program's first start, by its user (this test's HOME).
        talvix::CSystemConfig settings;
        settings.Load();
        EXPECT_TRUE(settings.IsEnableAutoLogin());
        EXPECT_TRUE(settings.GetAutoLoginFromDB());
    }
    const std::vector<std::string> byTool = SettingsRow();
    ASSERT_EQ(byTool.size(), 23u);
    EXPECT_EQ(byTool[9], m_folder.Root() + "/home/video/");

    // The same folder given its first password by the login window.
    {
        TableStore::CSQRuda3Conn conn;
        conn.Open(m_folder.Dir() + "System", true, std::string());
        conn.Execute("DELETE FROM System");
        conn.Execute("DELETE FROM ClientPassword");
    }
    {
        CClientPasswordStore store;
        ASSERT_TRUE(store.Open());
        ASSERT_TRUE(store.CreatePassword(QStringLiteral("Abcdef12"), true));
        store.Close();
        talvix::CSystemConfig settings;
        settings.Load();
        settings.SetEnableAutoLogin(true);
        settings.Save();
    }
    EXPECT_EQ(SettingsRow(), byTool);
    Zezoz::CSingleton<talvix::CSystemDBConn>::DestroyInstanceForTest();
}

// Settings the program already wrote stay as they are but for the flag.
TEST_F(SetPasswordTest, KeepsAnExistingSettingsRowButForTheFlag)
{
    {
        TableStore::CSQRuda3Conn conn;
        conn.Open(m_folder.Dir() + "System", true, std::string());
        conn.Execute("INSERT INTO System (DisplayScale, EnableAutoLogin, VideoSavedPath, PictureSavedPath, "
                     "UpgradeServerPort) VALUES (3, 0, '/data/v/', '/data/p/', 15300)");
    }
    std::vector<std::string> expected = SettingsRow();
    ASSERT_EQ(expected.size(), 23u);
    expected[4] = "1";
    const ToolRun run = SetPassword("Abcdef12\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(SettingsRow(), expected);
}
