// The general settings: defaults, the table System read and written, the
// notifications of Save and RestoreDefault, the setters' refusals and the
// automatic-login operations on connections of their own. Slots are called
// through the interface.
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "SettingsFixture.h"
#include "SystemConfig.h"
#include "ToolbarConfig.h"
#include "WriteLockHolder.h"

using namespace talvix;
using namespace talvix::test;

namespace {

// The notify loop delivers to this observer while the test body runs on its own, so what it keeps
// is an atomic and a list behind the recorder's mutex. Tests call Flush before looking, so that
// posted notifications have arrived.
class SystemObserver : public TypeRecorder<ISystemConfigObserver, ISystemConfigObserver::Param>
{
public:
    void UpdateSystemConfig(const ISystemConfigObserver::Param &param) override
    {
        // The row is already written when an observer hears of a change.
        displayScaleInTable.store(SettingsTest::ReadInt("SELECT DisplayScale FROM System"));
        // Recorded after the table is read: a type seen in Types() therefore has its column value
        // already stored in displayScaleInTable.
        Record(param);
    }
    // -1 stands until the first notification; the display scales used by these tests start at 0,
    // so the two cannot be confused.
    std::atomic<int> displayScaleInTable{-1};
};

class SystemConfigTest : public SettingsTest
{
protected:
    // A record unlike the defaults in every field.
    static void Customise(CSystemConfig &config)
    {
        // The setters change memory and leave the table alone; a test that wants the row calls
        // Save afterwards. There are 23 of them, as many as the columns Load insists on, so a new
        // column needs a line here or its round trip goes unchecked.
        config.SetDisplayScale(3);
        config.SetNetworkPerformance(2);
        config.SetPlayPerformance(4);
        config.SetEnableToolBar(false);
        config.SetEnableAutoLogin(true);
        config.SetEnableResumePreview(false);
        config.SetEnableAutoChangeStreamType(false);
        config.SetEnableAutoSyncTime(true);
        config.SetSyncTime("12:34:56");
        config.SetSnapshotPicType(1);
        config.SetEnableHighlightShow(true);
        config.SetEnableRuleShow(false);
        config.SetEnableDisconnectMultiStreams(true);
        config.SetEnablePwdSafeTip(false);
        config.SetEnableWheelControlZoom(true);
        config.SetApplicationMaximizationType(2);
        config.SetEnableDeviceAutoUpgrade(false);
        // The largest 16-bit port. Read back through a signed 16-bit value it would come out as
        // -1, which the round-trip test would notice.
        config.SetUpgradeServerPort(65535);
        // A single quote ends an SQL text literal, so a statement pasted together without escaping
        // would break on this path; the double quotes check that nothing is stripped or doubled
        // either.
        config.SetVideoSavedPath("/data/O'Brien's \"clips\"/");
        config.SetPictureSavedPath("/data/pictures/");
        config.SetProfileSavedPath("/data/profiles/");
        config.SetDownloadFileMode(1);
        config.SetEnableHardDecode(true);
    }
};

} // namespace

TEST_F(SystemConfigTest, FreshObjectAnswersTheDefaultsThroughEverySlot)
{
    // Load is not called, so the answers below come from construction alone and the table plays no
    // part.
    CSystemConfig config;
    // Calling through the base pointer checks that each getter really overrides its interface
    // slot. The bracketed numbers count those slots; the observer calls further down go on with 34
    // to 36.
    ISystemConfig *c = &config;
    EXPECT_FALSE(c->CheckReservedOption(7));                   // [3]
    EXPECT_EQ(c->GetDisplayScale(), 0);                        // [4]
    EXPECT_EQ(c->GetReservedValueA(), 0);                      // [5]
    EXPECT_EQ(c->GetNetworkPerformance(), 0);                  // [6]
    EXPECT_EQ(c->GetPlayPerformance(), 1);                     // [7]
    EXPECT_TRUE(c->IsEnableToolBar());                         // [8]
    EXPECT_FALSE(c->IsEnableAutoLogin());                      // [9]
    EXPECT_TRUE(c->IsEnableResumePreview());                   // [10]
    EXPECT_TRUE(c->IsEnableAutoChangeStreamType());            // [11]
    EXPECT_FALSE(c->IsEnableAutoSyncTime());                   // [12]
    EXPECT_EQ(c->GetSyncTime(), "00:00:00");                   // [13]
    EXPECT_EQ(c->GetSnapshotPicType(), 0);                     // [14]
    EXPECT_FALSE(c->IsEnableHighlightShow());                  // [15]
    EXPECT_TRUE(c->IsReservedOptionA());                       // [16]
    EXPECT_TRUE(c->IsEnableRuleShow());                        // [17]
    EXPECT_FALSE(c->IsEnableDisconnectMultiStreams());         // [18]
    EXPECT_TRUE(c->IsEnablePwdSafeTip());                      // [19]
    EXPECT_EQ(c->GetReservedValueB(), 0);                      // [20]
    EXPECT_FALSE(c->IsEnableWheelControlZoom());               // [21]
    EXPECT_EQ(c->GetApplicationMaximizationType(), 0);         // [22]
    EXPECT_TRUE(c->IsReservedOptionB());                       // [23]
    EXPECT_FALSE(c->IsHardDecodeEnabled());                    // [24]
    EXPECT_EQ(c->GetDownloadFileMode(), 0);                    // [25]
    EXPECT_EQ(c->GetReservedValueC(), 0);                      // [26]
    EXPECT_EQ(c->GetReservedValueD(), 0);                      // [27]
    EXPECT_EQ(c->GetDefaultServicePort(), 60110);              // [28]
    EXPECT_TRUE(c->IsEnableDeviceAutoUpgrade());               // [29]
    EXPECT_EQ(c->GetUpgradeServerPort(), 15200);               // [30]
    // The three folders are built from HOME, which the fixture has pointed at its own home folder,
    // and end in a slash.
    EXPECT_EQ(c->GetVideoSavedPath(), m_home + "/video/");     // [31]
    EXPECT_EQ(c->GetPictureSavedPath(), m_home + "/capture/"); // [32]
    EXPECT_EQ(c->GetProfileSavedPath(), m_home + "/config/");  // [33]

    // The constant slots stay constant whatever their setters are given.
    EXPECT_TRUE(config.SetReservedValueA(5));
    // The setter answers true although the getter's answer stays as it was, so true here does not
    // mean that a value was taken over.
    EXPECT_TRUE(config.SetReservedOptionA(false));
    EXPECT_EQ(c->GetReservedValueA(), 0);
    EXPECT_TRUE(c->IsReservedOptionA());
}

TEST_F(SystemConfigTest, DefaultFoldersFollowTheHomeFolderEachTimeDefaultsAreMade)
{
    const std::string other = m_root + "/home/bob";
    setenv("HOME", other.c_str(), 1);
    // Made after HOME was changed, so the constructor has to read the variable now; a value
    // remembered from an earlier object would give the fixture's home instead.
    CSystemConfig config;
    EXPECT_EQ(config.GetVideoSavedPath(), other + "/video/");
    setenv("HOME", m_home.c_str(), 1);
    // The same object must work out its folders afresh. Had it kept the ones from its
    // construction, the picture folder would still lie under bob.
    config.RestoreDefault();
    EXPECT_EQ(config.GetPictureSavedPath(), m_home + "/capture/");
}

TEST_F(SystemConfigTest, HardDecodeSlotAsksSlot37)
{
    CSystemConfig config;
    ISystemConfig *c = &config;
    config.SetEnableHardDecode(true);
    EXPECT_TRUE(c->IsHardDecodeEnabled());
    config.SetEnableHardDecode(false);
    EXPECT_FALSE(c->IsHardDecodeEnabled());

    // A class deriving from the settings decides through slot 37.
    struct CAlwaysHard : CSystemConfig
    {
        // The stored switch is never turned on in this object, so a true answer from
        // IsHardDecodeEnabled can come only from this override. It fails if that method reads the
        // field directly instead of making the virtual call.
        bool IsEnableHardDecode() override { return true; }
    } derived;
    EXPECT_TRUE(static_cast<ISystemConfig *>(&derived)->IsHardDecodeEnabled());
}

TEST_F(SystemConfigTest, EmptyTableKeepsTheDefaultsAndWritesNothing)
{
    CSystemConfig config;
    config.Load();
    // A default-made record carries the folders of the current HOME, so it can stand for the
    // expected values as long as HOME stays unchanged between the two.
    EXPECT_EQ(config.GetSystemConfigParam(), SystemConfigParam());
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM System"), 0);
    // Save right after Load writes nothing and posts nothing.
    SystemObserver observer;
    config.AddObserver(&observer);
    config.Save();
    Flush();
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM System"), 0);
    EXPECT_TRUE(observer.Types().empty());
    // The observer is declared after config and so is destroyed before it; it has to be off the
    // list before the scope ends.
    config.RemoveObserverSync(&observer);
}

TEST_F(SystemConfigTest, SavedRowLoadsBackEveryFieldWithQuotesIntact)
{
    SystemConfigParam written;
    {
        CSystemConfig config;
        config.Load();
        Customise(config);
        // Copied before Save, so the comparison below is against what the setters produced and not
        // against anything that saving may have changed.
        written = config.GetSystemConfigParam();
        config.Save();
    }
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM System"), 1);
    // Read straight from the table, so that a quoting mistake made in writing and undone again in
    // loading cannot hide.
    EXPECT_EQ(ReadText("SELECT VideoSavedPath FROM System"), "/data/O'Brien's \"clips\"/");

    CSystemConfig loaded;
    loaded.Load();
    EXPECT_EQ(loaded.GetSystemConfigParam(), written);
    EXPECT_EQ(static_cast<ISystemConfig *>(&loaded)->GetUpgradeServerPort(), 65535);
    // Loaded values are the saved copy: nothing to write.
    Exec("DELETE FROM System");
    // With the row deleted behind the object's back, a save that wrote would bring the count back
    // to 1. Zero shows that Load also set the copy against which Save looks for changes.
    loaded.Save();
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM System"), 0);
}

// A row made before the first start keeps every value it holds; what it
// lacks takes its default (the folders this user's) and the row is written
// back whole, once.
TEST_F(SystemConfigTest, ARowKeepsEveryValueItHoldsAndOnlyWhatItLacksIsFilledIn)
{
    // Each case runs its statements on the row left by StoreAutoLoginForFirstStart, and its expect
    // function turns a default record into the one Load must produce. The functions capture
    // nothing, which lets them convert to plain function pointers.
    const struct
    {
        const char *name;
        std::vector<std::string> statements;
        void (*expect)(SystemConfigParam &);
    } cases[] = {
        {"the password tool's row, then values set with sqlite3",
         {"UPDATE System SET UpgradeServerPort = 20001, DisplayScale = 1, EnableDeviceAutoUpgrade = 0"},
         [](SystemConfigParam &p) {
             // Comes from the row stored for the first start, not from the statement above. The
             // next case deletes that row first and therefore leaves automatic login at its
             // default, off.
             p.EnableAutoLogin = true;
             p.UpgradeServerPort = 20001;
             p.DisplayScale = 1;
             p.EnableDeviceAutoUpgrade = false;
         }},
        {"a row of a few columns: the others hold no value",
         {"DELETE FROM System",
          "INSERT INTO System (DisplayScale, EnableToolBar, PlayPerformance, VideoSavedPath, UpgradeServerPort) "
          "VALUES (3, 0, 7, '', 1234)"},
         [](SystemConfigParam &p) {
             // The empty VideoSavedPath in this row counts as lacking, so no folder is set here
             // and the default is expected. The zero for the toolbar is a held value and must
             // survive, unlike a column without one.
             p.DisplayScale = 3;
             p.EnableToolBar = false;
             p.PlayPerformance = 7;
             p.UpgradeServerPort = 1234;
         }},
        {"only the picture folder empty",
         {"UPDATE System SET VideoSavedPath = '/srv/video/', ProfileSavedPath = '/srv/config/', SyncTime = "
          "'01:02:03'"},
         [](SystemConfigParam &p) {
             p.EnableAutoLogin = true;
             p.VideoSavedPath = "/srv/video/";
             p.ProfileSavedPath = "/srv/config/";
             p.SyncTime = "01:02:03";
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Exec("DELETE FROM System");
        // Static, so it runs before there is a settings object, as in a first start. It leaves one
        // row with automatic login on for the statements to alter.
        ASSERT_TRUE(CSystemConfig::StoreAutoLoginForFirstStart());
        for (const std::string &statement : c.statements)
            Exec(statement);
        SystemConfigParam expected;
        c.expect(expected);

        // Made after the statements, so its Load meets the finished row. The reads that follow
        // look at the table itself, to show that the filled-in values were written back and not
        // just held in memory.
        CSystemConfig config;
        config.Load();
        EXPECT_EQ(config.GetSystemConfigParam(), expected);
        EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM System"), 1);
        EXPECT_EQ(ReadInt("SELECT DisplayScale FROM System"), expected.DisplayScale);
        EXPECT_EQ(ReadInt("SELECT UpgradeServerPort FROM System"), expected.UpgradeServerPort);
        EXPECT_EQ(ReadInt("SELECT EnableAutoLogin FROM System"), expected.EnableAutoLogin ? 1 : 0);
        EXPECT_EQ(ReadText("SELECT VideoSavedPath FROM System"), expected.VideoSavedPath);
        // No case stores a picture folder, so the default is expected each time and can be spelled
        // out instead of taken from the record.
        EXPECT_EQ(ReadText("SELECT PictureSavedPath FROM System"), m_home + "/capture/");
        EXPECT_EQ(ReadText("SELECT ProfileSavedPath FROM System"), expected.ProfileSavedPath);
        EXPECT_EQ(ReadText("SELECT SyncTime FROM System"), expected.SyncTime);
        // Counted in SQL so that a column without a value is told apart from a stored 0.
        EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM System WHERE EnableRuleShow IS NULL OR EnablePwdSafeTip IS NULL"),
                  0);

        // The row is whole now: the next load takes it as it is and writes
        // nothing (a write would fail here and be logged).
        RefuseInserts("System");
        // The trigger is the detector: a needless write-back would insert, be refused and leave a
        // FATAL event, which the count below would show.
        CSystemConfig again;
        again.Load();
        EXPECT_EQ(again.GetSystemConfigParam(), expected);
        EXPECT_EQ(FatalCount(), 0u);
        AllowInserts("System");
    }
}

TEST_F(SystemConfigTest, TableWithoutExactly23ColumnsIsNotRead)
{
    // One shape has 24 columns and the other 22, so the check is tried from both sides of 23.
    const char *reshapes[] = {"ALTER TABLE System ADD COLUMN Extra INTEGER",
                              "ALTER TABLE System DROP COLUMN EnableRuleShow"};
    for (const char *reshape : reshapes) {
        SCOPED_TRACE(reshape);
        // The shared connection has to go before its file does. An open one could go on using the
        // deleted file, and the reshaping would then miss the new database.
        Zezoz::CSingleton<CSystemDBConn>::DestroyInstanceForTest();
        std::filesystem::remove(m_dir + "System");
        MakeSystemDatabase();
        Exec(reshape);
        Exec("INSERT INTO System (DisplayScale, EnableToolBar, VideoSavedPath) "
             "VALUES (3, 0, '/elsewhere/')");
        CSystemConfig config;
        config.Load();
        // The row says 3 and the default is 0, so 0 shows that the row was passed over as a whole,
        // even though the columns named in it exist in both shapes.
        EXPECT_EQ(config.GetDisplayScale(), 0);
        EXPECT_EQ(config.GetVideoSavedPath(), m_home + "/video/");
    }
    // With the 23 columns the same row is read.
    Zezoz::CSingleton<CSystemDBConn>::DestroyInstanceForTest();
    std::filesystem::remove(m_dir + "System");
    MakeSystemDatabase();
    Exec("INSERT INTO System (DisplayScale, EnableToolBar, VideoSavedPath) "
         "VALUES (3, 0, '/elsewhere/')");
    CSystemConfig config;
    config.Load();
    // The counterpart to the loop above, which would also pass if Load never read a row. Here the
    // column count alone is different, and the values come through.
    EXPECT_EQ(config.GetDisplayScale(), 3);
    EXPECT_EQ(config.GetVideoSavedPath(), "/elsewhere/");
}

TEST_F(SystemConfigTest, SavePostsTypes0Then2Then4AfterTheRowIsWritten)
{
    CSystemConfig config;
    ISystemConfig *seen = &config;
    config.Load();
    SystemObserver observer, removed;
    EXPECT_TRUE(seen->AddObserver(&observer)); // [34]
    EXPECT_TRUE(seen->AddObserver(&removed));
    // Taken off before anything is posted, so its list must stay empty to the end of the test
    // while the other observer's grows.
    EXPECT_TRUE(seen->RemoveObserver(&removed)); // [35]
    EXPECT_FALSE(seen->AddObserver(nullptr));

    // The display scale is announced as type 0, the toolbar switch as 2, and the upgrade switch
    // and port share type 4. Five setters therefore lead to three notifications.
    config.SetDisplayScale(2);
    config.SetEnableToolBar(false);
    config.SetEnableDeviceAutoUpgrade(false);
    config.SetUpgradeServerPort(16000); // with the switch: still one type 4
    config.SetVideoSavedPath("/v/");    // written, not announced
    config.Save();
    Flush();
    EXPECT_EQ(observer.Types(), (std::vector<int>{0, 2, 4}));
    // The observer read this from the table while it was being told, so 2 shows that the row came
    // first.
    EXPECT_EQ(observer.displayScaleInTable.load(), 2);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM System"), 1);

    // A second Save finds nothing changed.
    config.Save();
    Flush();
    EXPECT_EQ(observer.Types().size(), 3u);

    // Display scale and port: type 0 before type 4.
    config.SetUpgradeServerPort(16001);
    // Set after the port on purpose: the posted order goes by type and not by the order of the
    // setter calls. The observer's list is never cleared, so the expected one grows from three
    // entries to five.
    config.SetDisplayScale(1);
    config.Save();
    Flush();
    EXPECT_EQ(observer.Types(), (std::vector<int>{0, 2, 4, 0, 4}));

    // Only a folder changed: the row is rewritten, nobody is told.
    config.SetProfileSavedPath("/p/");
    config.Save();
    Flush();
    EXPECT_EQ(observer.Types().size(), 5u);
    EXPECT_EQ(ReadText("SELECT ProfileSavedPath FROM System"), "/p/");
    EXPECT_TRUE(removed.Types().empty());

    EXPECT_TRUE(seen->RemoveObserverSync(&observer)); // [36]
    config.SetDisplayScale(5);
    config.Save();
    Flush();
    // The count stays at five although the display scale changed and was saved; that change would
    // have added a type 0.
    EXPECT_EQ(observer.Types().size(), 5u);
}

// A save that cannot write its row says so; the program goes on with the
// stored values, which the next start reads, and a later save of the same
// value writes it.
TEST_F(SystemConfigTest, FailedSaveAnswersFalseAndKeepsTheStoredValues)
{
    CSystemConfig config;
    config.Load();
    config.SetDisplayScale(1);
    // Puts a row with scale 1 in the table, giving the failed save below something to fall back
    // to.
    EXPECT_TRUE(config.TrySave());
    EXPECT_TRUE(config.TrySave()); // nothing left to write
    Flush(); // the first save's notification is not this observer's
    SystemObserver observer;
    config.AddObserver(&observer);

    RefuseInserts("System");
    config.SetDisplayScale(2);
    EXPECT_FALSE(config.TrySave());
    Flush();
    // The refused insert must not cost the old row: whatever the save did before it has to be
    // undone, leaving one row that still says 1.
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM System"), 1);
    EXPECT_EQ(ReadInt("SELECT DisplayScale FROM System"), 1);
    // Memory returns to the stored 1 as well, so 2 is forgotten and has to be set again before the
    // retry further down.
    EXPECT_EQ(config.GetDisplayScale(), 1);
    EXPECT_TRUE(observer.Types().empty()); // nothing was written
    EXPECT_EQ(FatalCount(), 1u);
    // A transaction left open on the shared connection would take in later writes of other
    // settings, so the failed save has to close its own.
    EXPECT_EQ(DB()->GetTransactionDepth(), 0);

    AllowInserts("System");
    config.SetDisplayScale(2);
    EXPECT_TRUE(config.TrySave());
    Flush();
    EXPECT_EQ(ReadInt("SELECT DisplayScale FROM System"), 2);
    EXPECT_EQ(observer.Types(), (std::vector<int>{0}));
    config.RemoveObserverSync(&observer);
}

// The write lock held by another process, or, in a file without its
// write-ahead log, a reader's lock, which keeps a commit from finishing:
// each write of the settings (the options' Save and Default, the
// toolbar's, what a start fills in) fails and says why in the log, naming
// that process, at the level of an ordinary failed save (the user is told
// of it as of any other): Error, not Fatal.
TEST_F(SystemConfigTest, AWriteThatAnotherProcessBlocksIsLoggedNamingIt)
{
    CSystemConfig config;
    config.Load();
    CToolbarConfig toolbar;
    toolbar.Load();
    // A row without the video folder, for the start to fill in, and toolbar
    // rows, for the toolbar's default to delete.
    ASSERT_TRUE(config.TryRestoreDefault());
    Exec("UPDATE System SET VideoSavedPath = ''");
    ToolbarItemArray stored;
    // Slot 4 is hidden by default, so this makes a real change and the save writes rows.
    stored.shown[4] = true;
    toolbar.SetToolbarParam(stored);
    ASSERT_TRUE(toolbar.TrySave());
    const struct {
        const char *what;
        std::function<bool()> write; // true when it wrote
    } cases[] = {
        {"save",
         [&] {
             // The default is 1. A failed save puts 1 back, which is why the second round, with
             // the read lock, again finds a change to write.
             config.SetPlayPerformance(2);
             const bool saved = config.TrySave();
             EXPECT_EQ(config.GetPlayPerformance(), 1);
             return saved;
         }},
        {"default", [&] { return config.TryRestoreDefault(); }},
        {"toolbar save",
         [&] {
             toolbar.SetToolbarParam(ToolbarItemArray());
             return toolbar.TrySave();
         }},
        {"toolbar default", [&] { return toolbar.TryRestoreDefault(); }},
        {"fill-in at a start",
         [&] {
             // Load returns nothing to test, so the answer is taken from the table: a folder that
             // is still empty means that the fill-in was not written.
             CSystemConfig starting;
             starting.Load();
             return !ReadText("SELECT VideoSavedPath FROM System").empty();
         }},
    };
    using Hold = WriteLockHolder::Hold;
    for (const Hold hold : {Hold::Write, Hold::Read}) {
        // With a write-ahead log a reader does not hold up a writer, so the read round first
        // changes the journal mode. This comes before the holder takes its lock, because the
        // change needs the file to itself.
        if (hold == Hold::Read)
            Exec("PRAGMA journal_mode = DELETE");
        WriteLockHolder holder(m_dir + "System", hold);
        ASSERT_TRUE(holder.IsHeld());
        // 5 is SQLite's code for a busy database and the text after it is SQLite's own. The part
        // in brackets must name the holder's process and the kind of lock.
        const std::string named = "error code: 5, error message: database is locked (process " +
                                  std::to_string(holder.Pid()) +
                                  (hold == Hold::Read ? " holds a read lock)" : " holds its write lock)");
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (hold == Hold::Read ? ", reader" : ", writer"));
            // Cleared for each case, so that the single ERROR expected below belongs to this
            // write.
            m_capture->Clear();
            EXPECT_FALSE(c.write());
            EXPECT_EQ(FatalCount(), 0u);
            std::vector<Zezoz::CCapturedLogEvent> errors;
            for (const Zezoz::CCapturedLogEvent &e : m_capture->Events())
                if (e.level == "ERROR")
                    errors.push_back(e);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].logger, "talvix.SystemConfig");
            EXPECT_NE(errors[0].message.find(named), std::string::npos) << errors[0].message;
        }
    }
    // After five blocked writes in each of two rounds the table still holds what was there before:
    // the default performance, the toolbar row and the empty folder.
    EXPECT_EQ(ReadInt("SELECT PlayPerformance FROM System"), 1);
    EXPECT_EQ(ReadInt("SELECT Shown FROM Toolbar WHERE Slot = 4"), 1);
    EXPECT_TRUE(ReadText("SELECT VideoSavedPath FROM System").empty());
}

TEST_F(SystemConfigTest, RestoreDefaultWritesTheRowAndAnnouncesOnlyChanges)
{
    CSystemConfig config;
    config.Load();
    Customise(config);
    config.Save();
    // Lets the notifications of the customised save go by before the observer is added, so that
    // its list starts with the restore.
    Flush();
    SystemObserver observer;
    config.AddObserver(&observer);

    // A failed restore keeps the customised row and values.
    const SystemConfigParam customised = config.GetSystemConfigParam();
    RefuseInserts("System");
    EXPECT_FALSE(config.TryRestoreDefault());
    Flush();
    EXPECT_EQ(ReadInt("SELECT DisplayScale FROM System"), 3);
    EXPECT_TRUE(observer.Types().empty());
    EXPECT_EQ(config.GetSystemConfigParam(), customised);
    AllowInserts("System");

    EXPECT_TRUE(config.TryRestoreDefault());
    Flush();
    EXPECT_EQ(config.GetSystemConfigParam(), SystemConfigParam());
    // Scale, toolbar switch, upgrade switch and port all differ from their defaults, and the last
    // two again share one type 4.
    EXPECT_EQ(observer.Types(), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(ReadInt("SELECT DisplayScale FROM System"), 0);
    EXPECT_EQ(ReadText("SELECT VideoSavedPath FROM System"), m_home + "/video/");

    // Already at the defaults: nobody is told, but the row is written.
    Exec("DELETE FROM System");
    // Save would skip an unchanged record, but a restore writes regardless, which brings back the
    // row just deleted.
    config.RestoreDefault();
    Flush();
    EXPECT_EQ(observer.Types().size(), 3u);
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM System"), 1);
    config.RemoveObserverSync(&observer);
}

TEST_F(SystemConfigTest, SyncTimeMustBeEightCharacters)
{
    CSystemConfig config;
    // Only the length counts: seven and nine characters are refused, while 99:99:99 and abcdefgh
    // pass although neither is a time of day.
    struct Case
    {
        const char *text;
        bool accepted;
    } cases[] = {{"0:00:00", false},
                 {"99:99:99", true},
                 {"12:00:000", false},
                 {"", false},
                 {"abcdefgh", true}};
    // Holds the last accepted text. After the refused 12:00:000, for example, the getter must
    // still answer 99:99:99.
    std::string expected = "00:00:00";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(config.SetSyncTime(c.text), c.accepted);
        if (c.accepted)
            expected = c.text;
        EXPECT_EQ(static_cast<ISystemConfig *>(&config)->GetSyncTime(), expected);
    }
}

TEST_F(SystemConfigTest, FoldersOf260CharactersAreAcceptedAnd261Refused)
{
    typedef bool (CSystemConfig::*Setter)(const std::string &);
    typedef std::string (ISystemConfig::*Getter)();
    struct Case
    {
        Setter set;
        Getter get;
    } cases[] = {{&CSystemConfig::SetVideoSavedPath, &ISystemConfig::GetVideoSavedPath},
                 {&CSystemConfig::SetPictureSavedPath, &ISystemConfig::GetPictureSavedPath},
                 {&CSystemConfig::SetProfileSavedPath, &ISystemConfig::GetProfileSavedPath}};
    // Different letters, so that a refused path cut down to 260 characters and stored would not be
    // mistaken for the earlier one.
    const std::string ok(260, 'a'), tooLong(261, 'b');
    for (const Case &c : cases) {
        CSystemConfig config;
        ISystemConfig *i = &config;
        EXPECT_TRUE((config.*c.set)(ok));
        EXPECT_EQ((i->*c.get)(), ok);
        EXPECT_FALSE((config.*c.set)(tooLong));
        EXPECT_EQ((i->*c.get)(), ok);
    }
    // A whole row of longest folders is written and read back whole.
    {
        CSystemConfig config;
        config.SetVideoSavedPath(ok);
        config.SetPictureSavedPath(ok);
        config.SetProfileSavedPath(ok);
        config.Save();
    }
    CSystemConfig loaded;
    loaded.Load();
    EXPECT_EQ(loaded.GetProfileSavedPath(), ok);
}

TEST_F(SystemConfigTest, AutoLoginIsReadAndWrittenOnItsOwnConnection)
{
    CSystemConfig config;
    ISystemConfig *c = &config;
    // No row: off, and writing finds nothing to change.
    EXPECT_FALSE(c->GetAutoLoginFromDB());
    c->SetAutoLoginToDB(true);
    // Writing the flag updates an existing row and never inserts one, so with an empty table the
    // request leaves no trace.
    EXPECT_FALSE(c->GetAutoLoginFromDB());
    EXPECT_EQ(ReadInt("SELECT COUNT(*) FROM System"), 0);

    config.Save(); // nothing changed yet: still no row
    // Some field has to differ from its default before Save writes, and the row is needed for the
    // flag to have a place.
    config.SetDisplayScale(1);
    config.Save();
    c->SetAutoLoginToDB(true);
    EXPECT_TRUE(c->GetAutoLoginFromDB());
    EXPECT_FALSE(c->IsEnableAutoLogin()); // memory is not touched
    c->SetAutoLoginToDB(false);
    EXPECT_FALSE(c->GetAutoLoginFromDB());
    EXPECT_EQ(FatalCount(), 0u);
}

TEST_F(SystemConfigTest, AutoLoginErrorsAreLoggedAndAnswerFalse)
{
    CSystemConfig config;
    ISystemConfig *c = &config;
    Exec("INSERT INTO System (EnableAutoLogin, VideoSavedPath) VALUES (1, '/v/')");
    // Shows that the read works while the file is there, so the false answers below are due to the
    // damage.
    ASSERT_TRUE(c->GetAutoLoginFromDB());

    // Missing file: both operations log and go on.
    Zezoz::CSingleton<CSystemDBConn>::DestroyInstanceForTest();
    std::filesystem::remove(m_dir + "System");
    c->SetAutoLoginToDB(true);
    EXPECT_FALSE(c->GetAutoLoginFromDB());
    std::vector<std::string> functions;
    for (const auto &e : m_capture->Events())
        if (e.level == "FATAL") {
            // rfind from position 0 matches at the start of the message or not at all, which makes
            // this a test of the prefix.
            EXPECT_EQ(e.message.rfind("data base error, error code: ", 0), 0u) << e.message;
            EXPECT_EQ(e.file, "logical/SystemConfig/SystemConfig");
            functions.push_back(e.function);
        }
    EXPECT_EQ(functions,
              (std::vector<std::string>{"void talvix::CSystemConfig::SetAutoLoginToDB(bool)",
                                        "bool talvix::CSystemConfig::GetAutoLoginFromDB()"}));

    // A table of the wrong shape: the query fails, the answer is false.
    MakeSystemDatabase();
    // A connection of the test's own, closed again before the settings open theirs.
    TableStore::CSQRuda3Conn conn;
    conn.Open(m_dir + "System", true, std::string());
    conn.Execute("DROP TABLE System");
    conn.Close();
    EXPECT_FALSE(c->GetAutoLoginFromDB());
    // Two events from the missing file and one from the failed query.
    EXPECT_EQ(FatalCount(), 3u);
}

TEST_F(SystemConfigTest, SettingsReadOnOtherThreadsAreWhole)
{
    CSystemConfig config;
    // Different lengths and letters, so a string read halfway through a change would match
    // neither.
    const std::string a(200, 'a'), b(250, 'b');
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        ISystemConfig *c = &config;
        while (!done.load()) {
            // The reader may get here before the first write, which is why the default folder is
            // accepted below as well.
            const std::string path = c->GetVideoSavedPath();
            if (path != a && path != b && path != m_home + "/video/")
                ++torn;
        }
    });
    for (int i = 0; i < 2000; ++i)
        config.SetVideoSavedPath(i % 2 ? a : b);
    // Set after the last write so that the reader overlaps the whole loop; the join then makes the
    // final count safe to compare.
    done.store(true);
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}
