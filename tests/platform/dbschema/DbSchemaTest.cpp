/*
 * Builds SQLite databases from SQL schema files and checks what ends up on disk: the columns of
 * the expected tables in order, the file's permission bits, the refusal to replace an existing
 * path and the absence of remains after a failure. Each test works in a fresh temporary folder
 * that is removed with its contents. The tables are read back through SQLite directly, so the
 * result does not depend on the code under test. The shipped schemas come from the folder that the
 * build defines as TALVIX_SCHEMA_DIR.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "DbSchema.h"

namespace fs = std::filesystem;
using talvix::dbschema::CreateDatabaseFromSchema;

namespace {
// Gives a test its own folder in m_dir, so that a whole directory listing can be compared without
// meeting files of other tests.
class DbSchemaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "dbschemaXXXXXX").string();
        // mkdtemp replaces the six X's in the string itself, so it needs a writable buffer, and
        // m_dir may take the path only afterwards.
        ASSERT_NE(mkdtemp(&tmpl[0]), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Opens read-only so that an absent database fails here and is not created empty. SQLite
    // answers table_info for an unknown table with no rows, so such a table shows up as an empty
    // list in the caller's comparison.
    static std::vector<std::string> Columns(const std::string &db, const std::string &table)
    {
        std::vector<std::string> names;
        sqlite3 *h = nullptr;
        EXPECT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *st = nullptr;
        const std::string sql = "PRAGMA table_info(" + table + ")";
        EXPECT_EQ(sqlite3_prepare_v2(h, sql.c_str(), -1, &st, nullptr), SQLITE_OK);
        // Result column 1 of table_info is the column's name, and the rows follow the order of the
        // table's definition.
        while (sqlite3_step(st) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
        // The statement goes first: sqlite3_close refuses to close a connection that still has one
        // open.
        sqlite3_finalize(st);
        sqlite3_close(h);
        return names;
    }

    std::string m_dir;
};
} // namespace

TEST_F(DbSchemaTest, ShippedSchemasGiveTheTablesInColumnOrder)
{
    // The outer key serves both as the schema's base name and as the database's file name:
    // "Entity" is built from Entity.sql. Tables beyond those listed here would go unnoticed, while
    // the columns of a listed table must match exactly.
    const std::map<std::string, std::map<std::string, std::vector<std::string>>> expected = {
        {"Entity",
         {{"Camera",
           {"ID", "GroupID", "Name", "StreamType", "ProtocolType", "Sequence", "RotateType",
            "ChannelGUID", "PlaybackStreamType", "VideoLevel", "StreamProtocolType",
            "StreamTypeDisplay"}},
          {"Grouping", {"ID", "Name", "DeviceGUID", "Sequence"}},
          {"ViewInfo", {"ID", "Name", "ViewType", "SplitType", "CameraIDs", "CustomSplitID"}},
          {"CustomSplit", {"ID", "GridNum", "RowStretch", "ColumnStretch", "GridPositions"}}}},
        {"Local",
         {{"PictureFile", {"ID", "CameraID", "FileName", "FilePath", "OccurTime", "FileSize"}},
          {"VideoFile",
           {"ID", "CameraID", "FileName", "FilePath", "PicturePath", "OccurTime", "BeginTime",
            "EndTime", "FileSize"}}}},
        {"System",
         {{"System",
           {"DisplayScale", "EnableToolBar", "NetworkPerformance", "PlayPerformance",
            "EnableAutoLogin", "EnableResumePreview", "EnableAutoSyncTime", "SyncTime",
            "SnapshotPicType", "VideoSavedPath", "PictureSavedPath", "ProfileSavedPath",
            "EnableDisconnectMultiStreams", "EnablePwdSafeTip", "EnableWheelControlZoom",
            "ApplicationMaximizationType", "DownloadFileMode", "EnableDeviceAutoUpgrade",
            "UpgradeServerPort", "EnableAutoChangeStreamType", "EnableHardDecode",
            "EnableHighlightShow", "EnableRuleShow"}},
          {"Toolbar", {"Slot", "Shown", "Tool"}},
          {"ClientPassword", {"ID", "Password", "IsFirstLogin", "AutoLogin"}}}},
    };
    for (const auto &[db, tables] : expected) {
        const std::string path = m_dir + "/" + db;
        std::string error;
        ASSERT_TRUE(CreateDatabaseFromSchema(std::string(TALVIX_SCHEMA_DIR) + "/" + db + ".sql",
                                             path, &error))
            << error;
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file-type bits and leaves the permissions: read and write for the
        // owner, nothing for group and others.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << db;
        for (const auto &[table, columns] : tables)
            EXPECT_EQ(Columns(path, table), columns) << db << "." << table;
    }
}

TEST_F(DbSchemaTest, NeverOverwritesAndLeavesNothingOnFailure)
{
    const std::string schema = std::string(TALVIX_SCHEMA_DIR) + "/Entity.sql";
    const std::string path = m_dir + "/Entity";
    ASSERT_TRUE(CreateDatabaseFromSchema(schema, path));
    std::string error;
    // The same call that just succeeded must fail now, because its result is in the way.
    EXPECT_FALSE(CreateDatabaseFromSchema(schema, path, &error));
    EXPECT_NE(error.find("already exists"), std::string::npos);
    // The link points to a file that does not exist. A check that follows links would find nothing
    // there, and creating the database would then write through the link to its target.
    ASSERT_EQ(::symlink((m_dir + "/elsewhere").c_str(), (m_dir + "/Linked").c_str()), 0);
    EXPECT_FALSE(CreateDatabaseFromSchema(schema, m_dir + "/Linked", &error));
    EXPECT_FALSE(fs::exists(m_dir + "/elsewhere"));

    const std::string bad = m_dir + "/bad.sql";
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // read. The first statement is valid and the second is cut off, so the failure comes after a
    // good statement and must still leave no file.
    std::ofstream(bad) << "CREATE TABLE A (x INTEGER); CREATE TABLE oops(";
    EXPECT_FALSE(CreateDatabaseFromSchema(bad, m_dir + "/Broken", &error));
    EXPECT_FALSE(fs::exists(m_dir + "/Broken"));
    EXPECT_FALSE(CreateDatabaseFromSchema(m_dir + "/missing.sql", m_dir + "/X", &error));
    EXPECT_FALSE(fs::exists(m_dir + "/X"));
    std::vector<std::string> left;
    // Listing the folder also catches remains under names the test did not choose. The iteration
    // order is unspecified, hence the sort, and the link itself is listed although its target does
    // not exist.
    for (const auto &entry : fs::directory_iterator(m_dir))
        left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Entity", "Linked", "bad.sql"}));
}
