/*
 * Runs the camera, group, view and custom split tables against a real database that the fixture
 * makes anew for each test. Rows are written through the table classes, then checked as raw column
 * text through Row, as records read back, or both, so that a column mix-up shared by writer and
 * reader still shows. The tables and the raw SQL use the same Entity connection, a singleton that
 * is destroyed around each test so that it does not carry over from one program folder to the
 * next. Captured log events show whether a database call failed along the way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseDBConn.h"
#include "EntityDB.h"
#include "ProgramFolder.h"
#include "zezoz/LogCapture.h"
#include "zezoz/Singleton.h"

using namespace talvix;

namespace {
const std::string kE = "\xC3\xA9"; // a two-byte character

// A program folder of its own per test, with an "Entity" database made from
// the shipped schema and a fresh Entity connection.
class EntityTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old connection goes first, so that the next call to Instance makes one for the
        // folder created below. The assertion wrapper is needed because a fatal failure inside
        // Make only returns from Make; without it SetUp would carry on with an incomplete folder.
        Zezoz::CSingleton<CEntityDBConn>::DestroyInstanceForTest();
        ASSERT_NO_FATAL_FAILURE(m_folder.Make({"Entity"}));
        m_dir = m_folder.Dir();
        m_capture = Zezoz::CCaptureAppender::Attach();
    }
    void TearDown() override
    {
        m_capture->Detach();
        // The connection is destroyed before the folder is removed, so that it does not outlive
        // the files it works on.
        Zezoz::CSingleton<CEntityDBConn>::DestroyInstanceForTest();
        m_folder.Remove();
    }
    static CEntityDBConn &Conn() { return *Zezoz::CSingleton<CEntityDBConn>::Instance(); }
    // The row of a SELECT * by column position.
    static std::vector<std::string> Row(const std::string &sql)
    {
        // Only the first row is read, and its values come back as text whatever the column type.
        // No matching row gives an empty vector, which the delete tests use as proof that a row is
        // gone. The check is an EXPECT because gtest allows ASSERT only in functions returning
        // void.
        TableStore::CSQRuda3Recordset rs;
        EXPECT_TRUE(Conn().Execute(sql, rs));
        std::vector<std::string> row;
        if (!rs.IsEOF())
            for (int i = 0; i < rs.m_nColumnCount; ++i)
                row.push_back(rs.GetString(i));
        return row;
    }
    // Looks at the events captured since the test began or since the last Clear. Only FATAL
    // counts; an event of level ERROR does not make this false.
    bool NoFatal() const
    {
        for (const auto &e : m_capture->Events())
            if (e.level == "FATAL")
                return false;
        return true;
    }

    test::ProgramFolder m_folder;
    std::string m_dir;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
};

// The type fields get different values, 11 to 16, so that two swapped columns cannot cancel out in
// a comparison. VideoLevel is 3 because its default is 2, which would hide a column that was never
// written.
CameraRecord MakeCamera(int id, int group, int sequence, const std::string &name)
{
    CameraRecord r;
    r.ID = id;
    r.GroupID = group;
    SetRecordText(r.Name, name);
    r.StreamType = 11;
    r.RotateType = 12;
    r.ProtocolType = 13;
    r.StreamProtocolType = 14;
    r.Sequence = sequence;
    SetRecordText(r.ChannelGUID, "guid-" + std::to_string(id));
    r.PlaybackStreamType = 15;
    r.VideoLevel = 3;
    r.StreamTypeDisplay = 16;
    return r;
}

// Compares field by field so that a failure names the field. A new field in CameraRecord has to be
// added here and in MakeCamera, or the round trip no longer covers it.
void ExpectSameCamera(const CameraRecord &a, const CameraRecord &b)
{
    EXPECT_EQ(a.ID, b.ID);
    EXPECT_EQ(a.GroupID, b.GroupID);
    EXPECT_STREQ(a.Name, b.Name);
    EXPECT_EQ(a.StreamType, b.StreamType);
    EXPECT_EQ(a.RotateType, b.RotateType);
    EXPECT_EQ(a.ProtocolType, b.ProtocolType);
    EXPECT_EQ(a.StreamProtocolType, b.StreamProtocolType);
    EXPECT_EQ(a.Sequence, b.Sequence);
    EXPECT_STREQ(a.ChannelGUID, b.ChannelGUID);
    EXPECT_EQ(a.PlaybackStreamType, b.PlaybackStreamType);
    EXPECT_EQ(a.VideoLevel, b.VideoLevel);
    EXPECT_EQ(a.StreamTypeDisplay, b.StreamTypeDisplay);
}
} // namespace

// An ID of -1 marks a record that was not filled from a row; later tests rely on this to tell
// untouched records from read ones.
TEST(EntityRecordsTest, DefaultsAsStored)
{
    CameraRecord c;
    EXPECT_EQ(c.ID, -1);
    EXPECT_EQ(c.GroupID, -1);
    EXPECT_STREQ(c.Name, "");
    EXPECT_EQ(c.Sequence, -1);
    EXPECT_EQ(c.VideoLevel, 2);
    EXPECT_EQ(c.StreamTypeDisplay, 7);
    EXPECT_EQ(c.StreamType + c.RotateType + c.ProtocolType + c.StreamProtocolType +
                  c.PlaybackStreamType,
              0);
    GroupingRecord g;
    EXPECT_EQ(g.ID, -1);
    EXPECT_EQ(g.Sequence, -1);
    EXPECT_STREQ(g.Name, "");
    EXPECT_STREQ(g.DeviceGUID, "");
    ViewInfoRecord v;
    EXPECT_EQ(v.CameraIDs, std::vector<int>(64, -1));
    EXPECT_EQ(v.CustomSplit.ID, -1);
    EXPECT_EQ(v.CustomSplit.GridNum, 0);
    EXPECT_TRUE(v.CustomSplit.GridPositions.empty());
}

TEST_F(EntityTablesTest, CameraRowHoldsEveryColumnInItsOrder)
{
    const CameraRecord written = MakeCamera(5, 2, 9, "Door");
    ASSERT_TRUE(CameraTable::Insert(written));
    // The columns do not follow the order in which MakeCamera fills the record. ProtocolType (13)
    // and Sequence (9) come before RotateType (12), and StreamProtocolType (14) is next to last.
    // Code that reads this table by position depends on exactly this order.
    EXPECT_EQ(Row("SELECT * FROM Camera WHERE ID = 5"),
              (std::vector<std::string>{"5", "2", "Door", "11", "13", "9", "12", "guid-5", "15",
                                        "3", "14", "16"}));
    std::vector<CameraRecord> read;
    ASSERT_TRUE(CameraTable::SelectByGroup(read, 2));
    ASSERT_EQ(read.size(), 1u);
    ExpectSameCamera(read[0], written);
    EXPECT_TRUE(NoFatal());
}

TEST_F(EntityTablesTest, CameraUpdatesChangeTheirColumnOnly)
{
    ASSERT_TRUE(CameraTable::Insert(MakeCamera(1, 2, 0, "a")));
    ASSERT_TRUE(CameraTable::Insert(MakeCamera(2, 2, 1, "b")));
    const std::vector<std::string> other = Row("SELECT * FROM Camera WHERE ID = 2");
    struct Case
    {
        // The new value comes first and the camera ID second. Both are int, so the compiler does
        // not notice swapped arguments.
        bool (*update)(int, int);
        // Zero-based position in SELECT *, as pinned by the column order test above. The name at
        // position 2 is a string and is tested after the loop.
        int column;
    } cases[] = {
        {&CameraTable::UpdateGroupID, 1},        {&CameraTable::UpdateStreamType, 3},
        {&CameraTable::UpdateProtocolType, 4},   {&CameraTable::UpdateSequence, 5},
        {&CameraTable::UpdateRotateType, 6},     {&CameraTable::UpdatePlaybackStreamType, 8},
        {&CameraTable::UpdateVideoLevel, 9},     {&CameraTable::UpdateStreamProtocolType, 10},
        {&CameraTable::UpdateStreamTypeDisplay, 11},
    };
    // The values written run from 101 to 109 and differ from what MakeCamera stores, so an update
    // that does nothing cannot pass.
    int value = 100;
    for (const Case &c : cases) {
        // The row is read again in each round, so expected already holds the earlier updates and
        // differs from the stored row in one column only. The first round, for example, expects
        // 101 at position 1 and the rest as inserted.
        std::vector<std::string> expected = Row("SELECT * FROM Camera WHERE ID = 1");
        expected[c.column] = std::to_string(++value);
        ASSERT_TRUE(c.update(value, 1));
        EXPECT_EQ(Row("SELECT * FROM Camera WHERE ID = 1"), expected) << "column " << c.column;
    }
    ASSERT_TRUE(CameraTable::UpdateName("renamed", 1));
    EXPECT_EQ(Row("SELECT * FROM Camera WHERE ID = 1")[2], "renamed");
    EXPECT_EQ(Row("SELECT * FROM Camera WHERE ID = 2"), other);

    ASSERT_TRUE(CameraTable::Delete(1));
    EXPECT_TRUE(Row("SELECT * FROM Camera WHERE ID = 1").empty());
    EXPECT_EQ(Row("SELECT * FROM Camera WHERE ID = 2"), other);
}

TEST_F(EntityTablesTest, CamerasOfAGroupComeInSequenceOrder)
{
    ASSERT_TRUE(CameraTable::Insert(MakeCamera(1, 1, 2, "c")));
    ASSERT_TRUE(CameraTable::Insert(MakeCamera(2, 1, 0, "a")));
    ASSERT_TRUE(CameraTable::Insert(MakeCamera(3, 7, 1, "other group")));
    ASSERT_TRUE(CameraTable::Insert(MakeCamera(4, 1, 1, "b")));
    // The vector starts with one default record, whose ID of -1 must still be at index 0
    // afterwards. Callers that reuse a vector have to clear it themselves.
    std::vector<CameraRecord> read(1); // appended to
    ASSERT_TRUE(CameraTable::SelectByGroup(read, 1));
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0].ID, -1);
    // IDs 1, 2 and 4 have sequences 2, 0 and 1, so the order must be 2, 4, 1. Neither insertion
    // order nor ID order would give that.
    EXPECT_EQ((std::vector<int>{read[1].ID, read[2].ID, read[3].ID}), (std::vector<int>{2, 4, 1}));
}

TEST_F(EntityTablesTest, NamesRoundTripAndAreStoredCutAtACharacter)
{
    const std::string quoted = "O'Brien's cam";
    const std::string exact(128, 'x');
    // The two-byte character takes bytes 127 and 128, so a cut at 128 bytes would split it. The
    // whole character is dropped and 127 bytes remain.
    const std::string longUtf8 = std::string(127, 'x') + kE + "tail";
    const std::string cut127(127, 'x');

    // Through the record and through the update alike.
    ASSERT_TRUE(CameraTable::Insert(MakeCamera(1, 1, 0, quoted)));
    // A name of exactly 128 bytes is kept whole. It is compared through RecordText below, not as a
    // C string, because a text that long need not leave room for a terminator.
    ASSERT_TRUE(CameraTable::Insert(MakeCamera(2, 1, 1, exact)));
    ASSERT_TRUE(CameraTable::Insert(MakeCamera(3, 1, 2, "x")));
    ASSERT_TRUE(CameraTable::UpdateName(longUtf8, 3));
    std::vector<CameraRecord> read;
    ASSERT_TRUE(CameraTable::SelectByGroup(read, 1));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(RecordText(read[0].Name), quoted);
    EXPECT_EQ(RecordText(read[1].Name), exact);
    EXPECT_EQ(RecordText(read[2].Name), cut127);
    EXPECT_EQ(Row("SELECT * FROM Camera WHERE ID = 3")[2], cut127);

    // A longer text found in the file is cut the same way when read.
    ASSERT_TRUE(Conn().Execute("UPDATE Camera SET Name = ?, ChannelGUID = ? WHERE ID = 1",
                               {longUtf8, std::string(63, 'g') + kE}));
    // Needed because SelectByGroup appends: without it, read[0] would still be the record from the
    // first read.
    read.clear();
    ASSERT_TRUE(CameraTable::SelectByGroup(read, 1));
    EXPECT_EQ(RecordText(read[0].Name), cut127);
    EXPECT_EQ(RecordText(read[0].ChannelGUID), std::string(63, 'g'));

    // Group names and GUIDs: 64 bytes.
    GroupingRecord g;
    g.ID = 1;
    // "Bob's " is 6 bytes, so with 58 more the text reaches 64 and the two-byte character falls
    // wholly outside. The update below tests the other case: after 63 bytes the character would
    // straddle the bound, so 63 remain.
    SetRecordText(g.Name, "Bob's " + std::string(58, 'y') + kE);
    SetRecordText(g.DeviceGUID, std::string(64, 'd'));
    ASSERT_TRUE(GroupingTable::Insert(g));
    EXPECT_EQ(Row("SELECT * FROM Grouping WHERE ID = 1")[1], "Bob's " + std::string(58, 'y'));
    EXPECT_EQ(Row("SELECT * FROM Grouping WHERE ID = 1")[2], std::string(64, 'd'));
    ASSERT_TRUE(GroupingTable::UpdateName(std::string(63, 'z') + kE, 1));
    EXPECT_EQ(Row("SELECT * FROM Grouping WHERE ID = 1")[1], std::string(63, 'z'));
    ASSERT_TRUE(GroupingTable::UpdateName("it's", 1));
    std::vector<GroupingRecord> groups;
    ASSERT_TRUE(GroupingTable::SelectAll(groups));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_STREQ(groups[0].Name, "it's");
    EXPECT_TRUE(NoFatal());
}

TEST_F(EntityTablesTest, GetMaxIDReportsAFailedRead)
{
    // A value no table would give, so the check for 0 proves that the call wrote its output.
    int maxId = -5;
    EXPECT_TRUE(CameraTable::GetMaxID(maxId));
    EXPECT_EQ(maxId, 0); // empty table: the first new id is 1
    ASSERT_TRUE(CameraTable::Insert(MakeCamera(41, 1, 0, "a")));
    ASSERT_TRUE(CameraTable::Insert(MakeCamera(7, 1, 1, "b")));
    EXPECT_TRUE(CameraTable::GetMaxID(maxId));
    EXPECT_EQ(maxId, 41);
    // The largest ID counts, not the latest: 7 was inserted after 41.
    EXPECT_EQ(CameraTable::GetMaxID(), 41);

    GroupingRecord g;
    g.ID = 3;
    ASSERT_TRUE(GroupingTable::Insert(g));
    EXPECT_TRUE(GroupingTable::GetMaxID(maxId));
    EXPECT_EQ(maxId, 3);
    EXPECT_TRUE(ViewInfoTable::GetMaxID(maxId));
    EXPECT_EQ(maxId, 0);
    EXPECT_TRUE(CustomSplitTable::GetMaxID(maxId));
    EXPECT_EQ(maxId, 0);

    // A colliding insert fails and says so.
    EXPECT_FALSE(CameraTable::Insert(MakeCamera(41, 1, 0, "again")));

    // A table that cannot be read: every form fails; the plain form gives 0.
    for (const char *table : {"Camera", "Grouping", "ViewInfo", "CustomSplit"})
        ASSERT_TRUE(Conn().Execute(std::string("DROP TABLE ") + table));
    // Drops whatever the colliding insert logged, so that the check for FATAL below speaks only of
    // the reads that follow.
    m_capture->Clear();
    maxId = -5;
    EXPECT_FALSE(CameraTable::GetMaxID(maxId));
    // A failed read also sets the output to 0, the same value as for an empty table. Only the
    // return value tells the two apart, and the form without an argument cannot, so code that
    // derives new IDs from it could reuse existing ones.
    EXPECT_EQ(maxId, 0);
    EXPECT_EQ(CameraTable::GetMaxID(), 0);
    EXPECT_FALSE(GroupingTable::GetMaxID(maxId));
    EXPECT_FALSE(ViewInfoTable::GetMaxID(maxId));
    EXPECT_FALSE(CustomSplitTable::GetMaxID(maxId));
    EXPECT_FALSE(NoFatal()); // each failure is logged by the connection
    std::vector<CameraRecord> none;
    EXPECT_FALSE(CameraTable::SelectByGroup(none, 1));
    EXPECT_TRUE(none.empty());
}

// A group that was never given a sequence keeps the column default of 2147483647, the largest int,
// and so sorts behind the saved ones. Here group 3 gets 0, group 1 gets 1 and group 2 gets none,
// which gives the order 3, 1, 2.
TEST_F(EntityTablesTest, GroupSequenceKeepsItsDefaultUntilSaved)
{
    for (int id : {1, 2, 3}) {
        GroupingRecord g;
        g.ID = id;
        SetRecordText(g.Name, "g" + std::to_string(id));
        // Group 2 has no device GUID, to show that an empty text is read back as empty.
        SetRecordText(g.DeviceGUID, id == 2 ? "" : "dev-" + std::to_string(id));
        g.Sequence = 99; // not written by the insert
        ASSERT_TRUE(GroupingTable::Insert(g));
    }
    EXPECT_EQ(Row("SELECT * FROM Grouping WHERE ID = 1")[3], "2147483647");
    // The sequence comes first, then the group ID: this puts group 3 at position 0.
    ASSERT_TRUE(GroupingTable::UpdateSequence(0, 3));
    ASSERT_TRUE(GroupingTable::UpdateSequence(1, 1));
    std::vector<GroupingRecord> groups;
    ASSERT_TRUE(GroupingTable::SelectAll(groups));
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ((std::vector<int>{groups[0].ID, groups[1].ID, groups[2].ID}),
              (std::vector<int>{3, 1, 2}));
    EXPECT_STREQ(groups[0].DeviceGUID, "dev-3");
    EXPECT_STREQ(groups[2].DeviceGUID, "");
    EXPECT_EQ(groups[1].Sequence, 1);
    ASSERT_TRUE(GroupingTable::Delete(1));
    groups.clear();
    GroupingTable::SelectAll(groups);
    EXPECT_EQ(groups.size(), 2u);
}

// Three views cover the ways a split can be referred to: view 1 has split type 200 and an existing
// split, view 2 names the same split under another split type, and view 3 has type 200 but names a
// split that does not exist. Only view 1 may come back with its split filled in.
TEST_F(EntityTablesTest, ViewsStoreTheirCameraIDsAndCustomSplit)
{
    CustomSplitRecord split;
    split.ID = 4;
    split.GridNum = 2;
    split.RowStretch = 3;
    split.ColumnStretch = 5;
    split.GridPositions = {{0, 0, 1, 1}, {0, 1, 1, 1}};
    ASSERT_TRUE(CustomSplitTable::Insert(split));
    EXPECT_EQ(Row("SELECT * FROM CustomSplit WHERE ID = 4"),
              (std::vector<std::string>{"4", "2", "3", "5", "0,0,1,1;0,1,1,1"}));

    ViewInfoRecord custom;
    custom.ID = 1;
    custom.Name = "Lobby's view";
    custom.ViewType = 1;
    custom.SplitType = 200;
    // The first and the last window are set, so a list shifted or cut short by one would be
    // noticed.
    custom.CameraIDs[0] = 7;
    custom.CameraIDs[63] = 9;
    custom.CustomSplit = split;
    ASSERT_TRUE(ViewInfoTable::Insert(custom));

    ViewInfoRecord empty; // no cameras, split 4 by its column but not custom
    empty.ID = 2;
    empty.SplitType = 4;
    empty.CustomSplit.ID = 4;
    ASSERT_TRUE(ViewInfoTable::Insert(empty));

    ViewInfoRecord dangling;
    dangling.ID = 3;
    dangling.SplitType = 200;
    dangling.CustomSplit.ID = 77;
    ASSERT_TRUE(ViewInfoTable::Insert(dangling));

    const std::vector<std::string> row2 = Row("SELECT * FROM ViewInfo WHERE ID = 2");
    ASSERT_EQ(row2.size(), 6u);
    std::string sixtyFourEmpty = "-1";
    for (int i = 1; i < 64; ++i)
        sixtyFourEmpty += ",-1";
    EXPECT_EQ(row2[4], sixtyFourEmpty);
    // The column keeps the 4 that was inserted, although reading this view gives a split ID of -1,
    // as checked below. The stored reference and the record read from it can therefore differ.
    EXPECT_EQ(row2[5], "4");

    std::vector<ViewInfoRecord> views;
    ASSERT_TRUE(ViewInfoTable::SelectAll(views));
    ASSERT_EQ(views.size(), 3u);
    const ViewInfoRecord &v1 = views[0].ID == 1 ? views[0] : views[1];
    EXPECT_EQ(v1.Name, "Lobby's view");
    EXPECT_EQ(v1.ViewType, 1);
    EXPECT_EQ(v1.CameraIDs, custom.CameraIDs);
    EXPECT_EQ(v1.CustomSplit.ID, 4);
    EXPECT_EQ(v1.CustomSplit.GridNum, 2);
    EXPECT_EQ(v1.CustomSplit.RowStretch, 3);
    EXPECT_EQ(v1.CustomSplit.ColumnStretch, 5);
    // The positions come from the CustomSplit row: the view row stores only the ID of the split,
    // so the split has to be inserted as well for a view to show it.
    EXPECT_EQ(v1.CustomSplit.GridPositions, split.GridPositions);
    for (const ViewInfoRecord &v : views) {
        if (v.ID == 1)
            continue;
        // Not a custom split, or its split row is missing: the defaults.
        EXPECT_EQ(v.CameraIDs, std::vector<int>(64, -1)) << v.ID;
        EXPECT_EQ(v.CustomSplit.ID, -1) << v.ID;
        EXPECT_EQ(v.CustomSplit.GridNum, 0) << v.ID;
    }
    EXPECT_TRUE(NoFatal());
}

TEST_F(EntityTablesTest, ViewUpdatesAndDelete)
{
    ViewInfoRecord v;
    v.ID = 1;
    v.Name = "v";
    ASSERT_TRUE(ViewInfoTable::Insert(v));
    CustomSplitRecord s;
    s.ID = 2;
    ASSERT_TRUE(CustomSplitTable::Insert(s));

    std::vector<int> ids(64, -1);
    ids[1] = 12;
    ASSERT_TRUE(ViewInfoTable::UpdateCameraIDs(ids, 1));
    // The name is bounded at 64 bytes like a group name: 63 letters plus a two-byte character make
    // 65, so the character and what follows it are dropped.
    ASSERT_TRUE(ViewInfoTable::UpdateName(std::string(63, 'n') + kE + "more", 1));
    ASSERT_TRUE(ViewInfoTable::UpdateViewType(1, 1));
    ASSERT_TRUE(ViewInfoTable::UpdateSplitType(200, 1));
    ASSERT_TRUE(ViewInfoTable::UpdateCustomSplitID(2, 1));
    std::vector<std::string> row = Row("SELECT * FROM ViewInfo WHERE ID = 1");
    ASSERT_EQ(row.size(), 6u);
    EXPECT_EQ(row[1], std::string(63, 'n'));
    EXPECT_EQ(row[2], "1");
    EXPECT_EQ(row[3], "200");
    EXPECT_EQ(DecodeCameraIDs(row[4]), ids);
    EXPECT_EQ(row[5], "2");

    ASSERT_TRUE(ViewInfoTable::Delete(1));
    EXPECT_TRUE(Row("SELECT * FROM ViewInfo WHERE ID = 1").empty());
    // Deleting a view leaves the split it referred to in place. A caller that wants both gone has
    // to delete the split itself.
    EXPECT_FALSE(Row("SELECT * FROM CustomSplit WHERE ID = 2").empty());
}

TEST_F(EntityTablesTest, CustomSplitSelectUpdateAndDelete)
{
    CustomSplitRecord s;
    s.ID = 3;
    s.GridNum = 1;
    ASSERT_TRUE(CustomSplitTable::Insert(s));
    EXPECT_EQ(Row("SELECT * FROM CustomSplit WHERE ID = 3")[4], "");

    CustomSplitRecord read;
    // A marker value: a lookup that finds no row must return false and leave the record as it was,
    // so a caller that ignores the result goes on with old data.
    read.GridNum = 55;
    EXPECT_FALSE(CustomSplitTable::SelectByID(read, 99));
    EXPECT_EQ(read.ID, -1); // untouched
    EXPECT_EQ(read.GridNum, 55);
    ASSERT_TRUE(CustomSplitTable::SelectByID(read, 3));
    EXPECT_EQ(read.ID, 3);
    EXPECT_EQ(read.GridNum, 1);
    EXPECT_TRUE(read.GridPositions.empty());

    s.GridNum = 2;
    s.RowStretch = 6;
    s.ColumnStretch = 7;
    s.GridPositions = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    // The row is found by the ID inside the record, 3 here, and the grid number, both stretches
    // and the positions are replaced together.
    ASSERT_TRUE(CustomSplitTable::Update(s));
    CustomSplitRecord other;
    other.ID = 8;
    ASSERT_TRUE(CustomSplitTable::Insert(other));
    std::vector<CustomSplitRecord> all;
    ASSERT_TRUE(CustomSplitTable::SelectAll(all));
    ASSERT_EQ(all.size(), 2u);
    // Picks the record by ID, because this test does not depend on the order in which SelectAll
    // returns the two rows.
    const CustomSplitRecord &updated = all[0].ID == 3 ? all[0] : all[1];
    EXPECT_EQ(updated.GridNum, 2);
    EXPECT_EQ(updated.RowStretch, 6);
    EXPECT_EQ(updated.ColumnStretch, 7);
    EXPECT_EQ(updated.GridPositions, s.GridPositions);

    ASSERT_TRUE(CustomSplitTable::Delete(3));
    EXPECT_FALSE(CustomSplitTable::SelectByID(read, 3));
}

// Begin and Commit are called on the group table but also cover the camera insert, since both
// tables write through the same connection. Other tables need no Begin of their own inside the
// transaction.
TEST_F(EntityTablesTest, ATransactionCoversEveryTableUntilCommit)
{
    ASSERT_TRUE(GroupingTable::Begin());
    GroupingRecord g;
    g.ID = 1;
    ASSERT_TRUE(GroupingTable::Insert(g));
    ASSERT_TRUE(CameraTable::Insert(MakeCamera(1, 1, -1, "c")));
    {
        // Another connection to the file sees nothing before the commit.
        TableStore::CSQRuda3Conn outside;
        // Opens the same file a second time. A read through Conn would see its own uncommitted
        // rows and prove nothing. The block closes this reader before the commit, so that it is
        // not still open on the file while the changes are written.
        outside.Open(m_dir + "Entity", false, std::string());
        TableStore::CSQRuda3Recordset rs;
        outside.Execute("SELECT COUNT(*) FROM Camera", rs);
        EXPECT_EQ(rs.GetInt(0), 0);
    }
    ASSERT_TRUE(GroupingTable::Commit());
    TableStore::CSQRuda3Conn outside;
    outside.Open(m_dir + "Entity", false, std::string());
    TableStore::CSQRuda3Recordset rs;
    outside.Execute("SELECT COUNT(*) FROM Camera", rs);
    // The count of 0 seen before the commit is now 1, and the group inserted in the same
    // transaction appears with it.
    EXPECT_EQ(rs.GetInt(0), 1);
    outside.Execute("SELECT COUNT(*) FROM Grouping", rs);
    EXPECT_EQ(rs.GetInt(0), 1);
}
