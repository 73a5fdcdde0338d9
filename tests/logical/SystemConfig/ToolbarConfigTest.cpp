// The toolbar record: its default, the table Toolbar read and written, and
// the one notification of Save and RestoreDefault.
#include <algorithm>

#include "SettingsFixture.h"
#include "ToolbarConfig.h"

using namespace talvix;
using namespace talvix::test;

namespace {

class ToolbarObserver : public TypeRecorder<IToolbarConfigObserver, IToolbarConfigObserver::Param>
{
public:
    void UpdateToolbarConfig(const IToolbarConfigObserver::Param &param) override
    {
        // Taken at the moment of the notification: 12 after a save and 0 after a restore show that
        // the table was changed first.
        rowsInTable = SettingsTest::ReadInt("SELECT COUNT(*) FROM Toolbar");
        Record(param);
    }
    std::atomic<int> rowsInTable{-1};
};

class ToolbarConfigTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it makes the database and starts the notify loop.
        SettingsTest::SetUp();
        m_config.reset(new CToolbarConfig);
        Interface()->AddObserver(&m_observer);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the observer leaves the list while the config still exists, and
        // the config goes before the base destroys the loop and the connection.
        Interface()->RemoveObserverSync(&m_observer);
        m_config.reset();
        SettingsTest::TearDown();
    }
    IToolbarConfig *Interface() { return m_config.get(); }
    // Slot 0 gets tool 1 and slot 1 gets tool 0; the shown flags stay with their slots. It is the
    // smallest change that makes a record differ from the default.
    static ToolbarItemArray Swapped()
    {
        ToolbarItemArray record;
        std::swap(record.tool[0], record.tool[1]);
        return record;
    }

    std::unique_ptr<CToolbarConfig> m_config;
    ToolbarObserver m_observer;
};

} // namespace

TEST(ToolbarItemArrayTest, DefaultShowsSnapshotRecordAndPlayback)
{
    const ToolbarItemArray record;
    // Slots 1, 2, 6, 8 and 9 are shown, and each slot starts with the tool of its own number.
    const bool shown[12] = {false, true,  true, false, false, false,
                            true,  false, true, true,  false, false};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(record.tool[i], i);
        EXPECT_EQ(record.shown[i], shown[i]) << "slot " << i;
    }
}

TEST_F(ToolbarConfigTest, LoadTakesTheRowsOfTheTwelveSlots)
{
    struct Case
    {
        const char *name;
        std::vector<std::vector<int>> rows; // slot, shown, tool
        ToolbarItemArray expected;
    };
    // The row (3, 1, 3) names the tool that slot 3 has anyway, so just its shown flag differs.
    // Slots without a row keep their defaults.
    ToolbarItemArray slot3Shown;
    slot3Shown.shown[3] = true;
    ToolbarItemArray lastWins;
    lastWins.shown[5] = true;
    lastWins.tool[5] = 9;
    const Case cases[] = {
        {"empty table", {}, ToolbarItemArray()},
        {"only (3, 1, 3)", {{3, 1, 3}}, slot3Shown},
        {"slots 12 and -1 ignored", {{12, 1, 4}, {-1, 1, 4}, {3, 1, 3}}, slot3Shown},
        {"only unknown slots", {{12, 1, 4}, {-1, 1, 4}}, ToolbarItemArray()},
        {"later row wins", {{5, 0, 2}, {5, 1, 9}}, lastWins},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DELETE FROM Toolbar");
        for (const auto &row : c.rows)
            ASSERT_TRUE(
                DB()->Execute("INSERT INTO Toolbar VALUES(?, ?, ?)", {row[0], row[1], row[2]}));
        CToolbarConfig config;
        // The rows in these cases never name slots 0 and 1, so a Load that built on the present
        // record would leave tool 1 in slot 0 and fail the comparison.
        config.SetToolbarParam(Swapped()); // Load starts from the default record
        config.Load();
        EXPECT_TRUE(config.CopyToolbarParam() == c.expected);
        // What was loaded is the saved copy: Save has nothing to write.
        Exec("DELETE FROM Toolbar");
        // The table was emptied after loading, so a save that wrote would leave twelve rows here.
        config.Save();
        EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Toolbar"), 0);
    }
}

TEST_F(ToolbarConfigTest, SaveWritesAllTwelveRowsAndNotifiesOnce)
{
    m_config->Load();
    ToolbarObserver removed;
    EXPECT_TRUE(Interface()->AddObserver(&removed));
    EXPECT_TRUE(Interface()->RemoveObserver(&removed)); // [3]
    // Fetched before the change to show that a caller may keep the pointer: setting a new record
    // alters the object it points to and does not replace it.
    const ToolbarItemArray *param = Interface()->GetToolbarParam();
    m_config->SetToolbarParam(Swapped());
    EXPECT_EQ(Interface()->GetToolbarParam(), param); // the same record, changed
    EXPECT_EQ(param->tool[0], 1);

    m_config->Save();
    Flush();
    EXPECT_EQ(m_observer.Types(), (std::vector<int>{0}));
    EXPECT_EQ(m_observer.rowsInTable.load(), 12); // written before the notification
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Toolbar"), 12);
    EXPECT_EQ(ReadInt("SELECT Tool FROM Toolbar WHERE Slot = 0"), 1);
    // Slot 1 is shown by default and the swap moved tools alone, so its flag is still 1.
    EXPECT_EQ(ReadInt("SELECT Shown FROM Toolbar WHERE Slot = 1"), 1);
    EXPECT_TRUE(removed.Types().empty());

    m_config->Save();
    Flush();
    EXPECT_EQ(m_observer.Types().size(), 1u);

    CToolbarConfig loaded;
    loaded.Load();
    EXPECT_TRUE(loaded.CopyToolbarParam() == Swapped());
}

TEST_F(ToolbarConfigTest, FailedSaveAnswersFalseAndKeepsTheStoredRecord)
{
    m_config->Load();
    ToolbarItemArray first;
    // Hidden by default, so the first save has something to write, and the flag later tells this
    // record from the swapped one.
    first.shown[4] = true;
    m_config->SetToolbarParam(first);
    EXPECT_TRUE(m_config->TrySave());
    Flush();

    RefuseInserts("Toolbar");
    m_config->SetToolbarParam(Swapped());
    EXPECT_FALSE(m_config->TrySave());
    Flush();
    EXPECT_EQ(m_observer.Types().size(), 1u); // only the first save's
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Toolbar"), 12);
    EXPECT_EQ(ReadInt("SELECT Shown FROM Toolbar WHERE Slot = 4"), 1);
    // The refused record is dropped from memory too, so the swapped one has to be set again before
    // the last save.
    EXPECT_TRUE(m_config->CopyToolbarParam() == first);
    EXPECT_EQ(FatalCount(), 1u);

    // A failed restore keeps the rows and the record as well.
    Exec("CREATE TRIGGER RefuseDelete BEFORE DELETE ON Toolbar BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // A restore deletes rows and inserts none, so the trigger on inserts would not stop it; it
    // takes one on deletes.
    EXPECT_FALSE(m_config->TryRestoreDefault());
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Toolbar"), 12);
    EXPECT_TRUE(m_config->CopyToolbarParam() == first);
    Exec("DROP TRIGGER RefuseDelete");

    AllowInserts("Toolbar");
    m_config->SetToolbarParam(Swapped());
    EXPECT_TRUE(m_config->TrySave());
    Flush();
    // One for the first save and one for this one; neither the refused save nor the refused
    // restore posted anything.
    EXPECT_EQ(m_observer.Types().size(), 2u);
    EXPECT_EQ(ReadInt("SELECT Tool FROM Toolbar WHERE Slot = 0"), 1);
}

TEST_F(ToolbarConfigTest, RestoreDefaultEmptiesTheTableAndNotifiesOnlyAChange)
{
    m_config->Load();
    m_config->SetToolbarParam(Swapped());
    m_config->Save();
    Flush();
    ASSERT_EQ(m_observer.Types().size(), 1u);

    m_config->RestoreDefault();
    Flush();
    EXPECT_EQ(m_observer.Types().size(), 2u);
    EXPECT_EQ(m_observer.rowsInTable.load(), 0);
    EXPECT_TRUE(m_config->CopyToolbarParam() == ToolbarItemArray());

    // Already at the default: nobody is told, the table is emptied all the same.
    ASSERT_TRUE(DB()->Execute("INSERT INTO Toolbar VALUES(?, ?, ?)", {3, 1, 3}));
    // The record equals the default but the table has a stray row, so the delete must not depend
    // on a change in memory.
    m_config->RestoreDefault();
    Flush();
    EXPECT_EQ(m_observer.Types().size(), 2u);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM Toolbar"), 0);

    // The empty table loads as the default record.
    CToolbarConfig loaded;
    loaded.Load();
    EXPECT_TRUE(loaded.CopyToolbarParam() == ToolbarItemArray());
}
