// Database export, import, check and reset through the controller's
// operation objects, as the menu and the start-up run them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include "DBCheckImpl.h"
#include "DBExportImpl.h"
#include "DBImportImpl.h"
#include "DBOperationFixture.h"
#include "DBUtil.h"
#include "FailingDisk.h"
#include "FullDisk.h"
#include "Leftovers.h"
#include "PluginDBOperationImpl.h"
#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"
#include "schemashift/DBUpdate.h"
#include "schemashift/ZipAndUnzip.h"
#include "viewbroker/DBOperation.h"
#include "viewbroker/ErrorInfo.h"
#include "viewbroker/ProgramPlace.h"
#include "zezoz/Error.h"
#include "zezoz/FileUtil.h"
#include "zezoz/LogCapture.h"

using namespace talvix;
using namespace talvix::test;

namespace {

// A failed import's message starts with this sentence. Tests append the reason after a space; an
// archive path that is too long gets the sentence alone.
const char kNoValid[] = "Failed to import database, no valid databasees.";
// A client configuration as the program reads it.
const char kSetup[] = "<ClientConfig Version=\"2.7.0.1\"><Item0><Value>0</Value></Item0></ClientConfig>";
// Closes the messages about an incomplete device set, after the part that names what is lacking.
const char kTogether[] = "Entity, Device and DevicePlugin.key are restored only together.";
// The export's last error when the archive cannot be read or written.
const int kArchiveFailed = 53;

// A plug-in's database operation that notes what it is given.
class RecordingDBOperation : public IAbstractDBOperation
{
public:
    // The given result is what ImportDB answers, so false plays a plug-in that fails.
    explicit RecordingDBOperation(bool result = true) : m_result(result) {}
    bool ImportDB(const QString &file) override
    {
        // Only the file's own name is kept, since the folder it was unpacked to differs from run
        // to run. Nothing is copied, so a database handed to this object never appears among the
        // pending files.
        files << QFileInfo(file).fileName();
        return m_result;
    }
    void GetDBNames(std::vector<std::string> &) override {}
    QStringList files;

private:
    bool m_result;
};

// The import calls of the client's own importers, as "operation(file, target)".
std::vector<std::string> ImporterCalls()
{
    std::vector<std::string> calls;
    for (const CallRecorder::Call &call : CallRecorder::Calls("ViewBroker")) {
        // The import operation's own Exec also has "Import" in its name and is left out by the
        // second condition. From the rest the class is cut off: "X::ImportSingleDB2x" with its
        // arguments becomes "ImportSingleDB2x("System", "System")".
        if (call.operation.find("Import") != std::string::npos &&
            call.operation.find("Operation::Exec") == std::string::npos)
            calls.push_back(call.operation.substr(call.operation.find("::") + 2) + "(" +
                            call.arguments + ")");
    }
    return calls;
}

// The bytes of a valid SQLite file that has the table Marker and none of the program's tables.
// Tests use it both as a plug-in's database and as a database of the wrong kind. The scratch file
// is removed again because tests list the folder it is made in.
std::string SQLiteBytes(const QString &folder, const std::string &marker)
{
    const QString path = folder + "/scratch.db";
    QFile::remove(path);
    MakeMarkedDB(path, marker);
    const QByteArray bytes = ReadFile(path);
    QFile::remove(path);
    return bytes.toStdString();
}

// Answers false as well when the file cannot be opened or read, so a missing database simply has
// no such table. The name is bound without a copy, which is enough because it outlives the
// statement.
bool HasTable(const QString &db, const char *table)
{
    sqlite3 *handle = nullptr;
    bool found = false;
    if (sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(handle, "SELECT count(*) FROM sqlite_master WHERE name = ?", -1,
                               &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, table, -1, SQLITE_STATIC);
            found = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) == 1;
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
    return found;
}

// The names of the groups in an "Entity" database.
QStringList GroupNames(const QString &db)
{
    // An empty list means no groups, but also a file that cannot be opened or has no table
    // Grouping. A test that expects an empty list therefore checks the database's soundness
    // separately.
    QStringList names;
    sqlite3 *handle = nullptr;
    if (sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(handle, "SELECT Name FROM Grouping ORDER BY ID", -1, &statement,
                               nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                names << reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
    return names;
}

void AddGroup(const QString &db, const char *name)
{
    sqlite3 *handle = nullptr;
    // Opened without the create flag, so a missing database fails here and is not made as an empty
    // file.
    ASSERT_EQ(sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle, "INSERT INTO Grouping (Name) VALUES (?)", -1, &statement,
                                 nullptr),
              SQLITE_OK);
    sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(handle);
}

// Runs one export with objects of its own, as a menu action would, and answers the operation's
// result: 0 on success. The reason for a failure is left in the error info and the last error,
// which outlive the objects.
int Export(const QString &archive)
{
    CDBExportImpl impl;
    ViewBroker::CDBExportOperation operation(&impl);
    operation.SetExportedFile(archive);
    return operation.Exec();
}

// Runs the import as the menu does; answers its result and the
// implementation's message.
bool Import(const QString &archive, QString *message = nullptr)
{
    CDBImportImpl impl;
    ViewBroker::CDBImportOperation operation(&impl);
    operation.SetImportedFile(archive);
    const bool result = operation.Exec() == 0;
    // The message is copied on success too, where it is empty, so a variable used for several
    // imports does not keep an old text.
    if (message)
        *message = impl.GetErrorMessage();
    return result;
}

// The next start: the clean-up of what a killed run left, then the check.
int Check()
{
    // The clean-up has to come before the check: staging folders of a killed import lie in
    // maintain/, where the check looks for an import to take over.
    Talvix::RemoveLeftoversOfKilledRuns(QString::fromStdString(Zezoz::FileUtil::GetCurExeDirUtf8()));
    CDBCheckImpl impl;
    ViewBroker::CDBCheckOperation operation(&impl);
    return operation.Exec();
}

// The last error is kept until something sets it again, so tests reset it to 0 before the call
// whose error they look at.
bool LastErrorIs52()
{
    return Zezoz::Error::GetLastError() == Zezoz::ErrorCode{0, 52};
}

} // namespace

// The whole round trip: export, change the working files, import, then the next start. Markers
// tell the states apart: "exported" texts must come back over the "later" ones, but not before the
// check has run.
TEST_F(DBOperationTest, ExportThenImportCarriesTheDatabasesIntoTheNextStart)
{
    MakeMarkedDB(Program("Entity"), "entity exported");
    MakeMarkedDB(Program("System"), "system exported");
    MakeMarkedDB(Program("Device"), "device exported");
    WriteFile(Program("DevicePlugin.key"), KeyBytes('k'));
    WriteFile(Program("Setup.xml"), kSetup);
    WriteFile(Program("DESetup.xml"), DESetupText());
    ASSERT_TRUE(QDir().mkpath(Program("WidgetLayout")));
    WriteFile(Program("WidgetLayout/CustomWidgetLayout.xml"), "<Config/>");
    // Only event databases of 25 characters and face tables of 23 go along.
    struct Numbered
    {
        const char *name;
        bool exported;
    };
    // The names sit on both sides of the accepted lengths: 24, 25 and 26 characters for event
    // databases, and 22, 23 and 24 for face tables. Of the seven, three go into the archive.
    const Numbered numbered[] = {
        {"EventDB_b000000000000001", false}, // 24
        {"EventDB_b0000000000000001", true}, // 25
        {"EventDB_A0000000000000001", true}, // 25, sorts first without regard to case
        {"EventDB_b00000000000000001", false}, // 26
        {"FaceTable_000000000001", false},     // 22
        {"FaceTable_0000000000001", true},     // 23
        {"FaceTable_00000000000001", false},   // 24
    };
    for (const Numbered &db : numbered)
        MakeMarkedDB(Program(db.name), db.name);

    ASSERT_EQ(Export(User("backup.zip")), 0);
    EXPECT_EQ(Mode(User("backup.zip")), 0600u);
    // The order is part of the expectation: the device set and "System", the configuration files,
    // the numbered databases, then the widget layout. The layout is stored by its bare name,
    // without its folder.
    EXPECT_EQ(ZipEntryNames(User("backup.zip").toStdString()),
              (std::vector<std::string>{"Device", "DevicePlugin.key", "Entity", "System", "Setup.xml",
                                        "DESetup.xml", "EventDB_A0000000000000001",
                                        "EventDB_b0000000000000001", "FaceTable_0000000000001",
                                        "CustomWidgetLayout.xml"}));
    EXPECT_TRUE(TempLeft().isEmpty()) << TempLeft().join(' ').toStdString();
    EXPECT_TRUE(MaintainFiles().isEmpty()) << "the export's staging folder was left";
    // The listing includes hidden files, so a temporary archive left beside the finished one would
    // show up.
    EXPECT_EQ(QDir(m_user).entryList(QDir::Files | QDir::Hidden), QStringList{"backup.zip"});

    // The databases change after the export.
    MakeMarkedDB(Program("Entity"), "entity later");
    MakeMarkedDB(Program("System"), "system later");
    MakeMarkedDB(Program("Device"), "device later");
    WriteFile(Program("DevicePlugin.key"), KeyBytes('l'));

    CDBImportImpl importer;
    ViewBroker::CDBImportOperation import(&importer);
    import.SetImportedFile(User("backup.zip"));
    ASSERT_EQ(import.Exec(), 0) << importer.GetErrorMessage().toStdString();
    EXPECT_TRUE(TempLeft().isEmpty()) << TempLeft().join(' ').toStdString();
    // The import sorts files into the places the takeover expects: the layout goes back into
    // WidgetLayout/, and the key goes under dbfiles/. The list is in byte order, so capitals come
    // before small letters.
    EXPECT_EQ(PendingFiles(),
              (QStringList{"DESetup.xml", "Device", "Entity", "EventDB_A0000000000000001",
                           "EventDB_b0000000000000001", "FaceTable_0000000000001", "Setup.xml",
                           "System", "WidgetLayout/CustomWidgetLayout.xml", "dbfiles/DevicePlugin.key"}));
    for (const QString &file : PendingFiles())
        EXPECT_EQ(Mode(Pending(file)), 0600u) << file.toStdString();
    // PendingFiles cannot show an empty or abandoned staging folder beside import/, so the folder
    // itself is listed.
    EXPECT_EQ(QDir(Program("maintain")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"import"});
    // The running program's databases stay as they are until the restart.
    EXPECT_EQ(ReadMarker(Program("Entity")), "entity later");

    // The next start's database check takes the imported databases over;
    // the configuration files go to maintain/ for the configuration upgrade.
    ASSERT_EQ(Check(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
    EXPECT_EQ(ReadMarker(Program("Entity")), "entity exported");
    EXPECT_EQ(ReadMarker(Program("System")), "system exported");
    EXPECT_EQ(ReadMarker(Program("Device")), "device exported");
    EXPECT_EQ(ReadFile(Program("DevicePlugin.key")), KeyBytes('k'));
    EXPECT_EQ(ReadMarker(Program("EventDB_A0000000000000001")), "EventDB_A0000000000000001");
    EXPECT_EQ(Mode(Program("Entity")), 0600u);
    // The takeover has used up the databases, the key and the pending set; what is left is for the
    // configuration upgrade.
    EXPECT_EQ(MaintainFiles(),
              (QStringList{"DESetup.xml", "Setup.xml", "WidgetLayout/CustomWidgetLayout.xml"}));
}

// The working files may be links the operator made: the export takes what
// each leads to, and the link stays.
TEST_F(DBOperationTest, AnExportTakesWhatTheLinksOfTheWorkingFilesLeadTo)
{
    MakeMarkedDB(Program("Entity"), "entity on the disk");
    MakeMarkedDB(Program("System"), "system on the disk");
    MakeMarkedDB(Program("Device"), "device on the disk");
    WriteFile(Program("DevicePlugin.key"), KeyBytes('d'));
    WriteFile(Program("Setup.xml"), kSetup);
    WriteFile(Program("DESetup.xml"), DESetupText());
    ASSERT_TRUE(QDir().mkpath(Program("WidgetLayout")));
    WriteFile(Program("WidgetLayout/CustomWidgetLayout.xml"), "<Config><Window/></Config>");
    const QString disk = m_root + "/disk/";
    ASSERT_TRUE(QDir().mkpath(disk));
    const QStringList linked = {"Entity", "System", "Device", "DevicePlugin.key", "Setup.xml", "DESetup.xml",
                                "WidgetLayout/CustomWidgetLayout.xml"};
    // Each working file is moved to disk/ and a link is put in its place. The target uses the bare
    // file name, which works for the layout too because no two names in the list are alike.
    for (const QString &file : linked) {
        const QString target = disk + QFileInfo(file).fileName();
        ASSERT_TRUE(QFile::rename(Program(file), target)) << file.toStdString();
        ASSERT_TRUE(QFile::link(target, Program(file))) << file.toStdString();
    }

    ASSERT_EQ(Export(User("backup.zip")), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
    const QString unpacked = m_root + "/unpacked/";
    ASSERT_TRUE(QDir().mkpath(unpacked));
    // Unpacking the archive shows what was stored: file contents, not links that would point into
    // this machine's folders.
    ASSERT_EQ(SchemaShift::CZipAndUnzip::UnCompressFromZipToFiles(User("backup.zip").toStdString(),
                                                                  unpacked.toStdString(), std::string()),
              SchemaShift::CZipAndUnzip::kOk);
    EXPECT_EQ(ReadMarker(unpacked + "Entity"), "entity on the disk");
    EXPECT_EQ(ReadMarker(unpacked + "System"), "system on the disk");
    EXPECT_EQ(ReadMarker(unpacked + "Device"), "device on the disk");
    for (const char *file : {"DevicePlugin.key", "Setup.xml", "DESetup.xml", "CustomWidgetLayout.xml"}) {
        EXPECT_FALSE(QFileInfo(unpacked + file).isSymLink()) << file;
        EXPECT_EQ(ReadFile(unpacked + file), ReadFile(disk + file)) << file;
    }
    for (const QString &file : linked)
        EXPECT_EQ(QFileInfo(Program(file)).symLinkTarget(), disk + QFileInfo(file).fileName()) << file.toStdString();
}

// The archive's order differs from the order of the walk on purpose. Sorted by name without regard
// to case it is b.jpg, EventDB_..., NetSys.db, Setup.xml, System, and the importers must be called
// in that order. NetSys.db is accepted but leads to no importer call.
TEST_F(DBOperationTest, WalkGoesInNameOrderAndEndsAtTheFirstFailedImport)
{
    MakeZip(User("walk.zip").toStdString(), {{"System", ClientDBBytes("System", "x")},
                                             {"Setup.xml", kSetup},
                                             {"NetSys.db", "old"},
                                             {"EventDB_A0000000000000001", SQLiteBytes(m_user, "x")},
                                             {"b.jpg", "jpeg"}});
    const std::vector<std::string> all = {
        "ImportDirFile2x(\"b.jpg\", \"map\")",
        "ImportSingleDB2x(\"EventDB_A0000000000000001\", \"EventDB_A0000000000000001\")",
        "ImportSingleProfile2x(\"Setup.xml\", \"Setup.xml\")",
        "ImportSingleDB2x(\"System\", \"System\")",
    };
    QString message;
    EXPECT_TRUE(Import(User("walk.zip"), &message));
    EXPECT_EQ(ImporterCalls(), all);
    EXPECT_TRUE(message.isEmpty());

    CallRecorder::Clear();
    // The first ImportSingleDB2x call of the walk is the event database's, the second importer
    // call of four. The expected list is therefore the first two, the failed call included, and
    // Setup.xml and "System" are never reached.
    ViewBroker::DBOperationInjections().Inject("ImportSingleDB2x", 1);
    EXPECT_FALSE(Import(User("walk.zip"), &message));
    EXPECT_EQ(ImporterCalls(), std::vector<std::string>(all.begin(), all.begin() + 2));
    // The message says which file the walk ended at.
    EXPECT_EQ(message, QString(kNoValid) + " Failed to import database EventDB_A0000000000000001.");
    EXPECT_TRUE(TempLeft().isEmpty());
}

TEST_F(DBOperationTest, AFailedImportLeavesThePendingImportAsItWasAndTheNextStartKeepsTheGroups)
{
    // Taken before the group is added, so this is a valid "Entity" without "Lobby". It is put into
    // an abandoned staging folder later on; if that were ever taken over, the group would be gone.
    const std::string emptyEntity = ReadFile(Program("Entity")).toStdString();
    AddGroup(Program("Entity"), "Lobby");
    // What an earlier import left for the next start.
    const QByteArray earlierSetup = "<ClientConfig Version=\"1.0\"/>";
    MakeZip(User("earlier.zip").toStdString(), {{"Setup.xml", earlierSetup.toStdString()}, {"a.jpg", "earlier picture"}});
    ASSERT_TRUE(Import(User("earlier.zip")));
    const QStringList before = MaintainFiles();
    const QByteArray manifest = ReadFile(Program("maintain/import/manifest"));

    // Good files stand beside one that is no database, and "a.jpg" and "Setup.xml" have the names
    // of files already pending. If the failed import replaced even one of them, the comparisons
    // below would show it.
    MakeZip(User("partial.zip").toStdString(), {{"EventDB_A0000000000000001", SQLiteBytes(m_user, "x")},
                                                {"Setup.xml", kSetup},
                                                {"a.jpg", "new"},
                                                {"System", "not SQLite"}});
    CDBImportImpl importer;
    ViewBroker::CDBImportOperation import(&importer);
    import.SetImportedFile(User("partial.zip"));
    EXPECT_NE(import.Exec(), 0);
    EXPECT_FALSE(ViewBroker::CErrorInfo::GetErrorInfo().isEmpty());
    EXPECT_EQ(MaintainFiles(), before);
    // The manifest lists size and hash of the pending files, so it must stay byte for byte as it
    // was, along with the files themselves.
    EXPECT_EQ(ReadFile(Program("maintain/import/manifest")), manifest);
    EXPECT_EQ(ReadFile(Pending("Setup.xml")), earlierSetup);
    EXPECT_EQ(ReadFile(Pending("map/a.jpg")), "earlier picture");
    EXPECT_EQ(QDir(Program("maintain")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"import"})
        << "a staging folder was left behind";
    EXPECT_TRUE(TempLeft().isEmpty());

    // A staging folder that an import cut off by a kill left behind is
    // dropped at the next start, never taken over.
    ASSERT_TRUE(QDir().mkpath(Program("maintain/.import-a1B2c3/set/files")));
    WriteFile(Program("maintain/.import-a1B2c3/set/files/Entity"), QByteArray::fromStdString(emptyEntity));
    ASSERT_EQ(Check(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
    EXPECT_EQ(GroupNames(Program("Entity")), QStringList{"Lobby"});
    EXPECT_FALSE(QFileInfo::exists(Program("maintain/.import-a1B2c3")));
    // The earlier import is taken over: its picture is in place.
    EXPECT_EQ(ReadFile(Program("map/a.jpg")), "earlier picture");
    // The picture has left maintain/ for map/, while Setup.xml stays for the configuration step.
    EXPECT_EQ(MaintainFiles(), QStringList{"Setup.xml"});
}

// Each case is one archive with the result, the pending files and the text expected after the
// common message. NetSys.db and ResourceSys.db count as databases though nothing of them is kept,
// and "MyEntity" shows that a name merely ending in a known one does not count.
TEST_F(DBOperationTest, WhichArchivesCountAsHoldingADatabase)
{
    const std::string db = SQLiteBytes(m_user, "plug-in data");
    struct Case
    {
        const char *what;
        std::vector<ZipEntry> entries;
        bool result;
        QStringList pending; // what the import leaves for the next start
        QString why;          // after the message of every failure
    };
    const Case cases[] = {
        {"only NetSys.db", {{"NetSys.db", "x"}}, true, {}, {}},
        {"only ResourceSys.db", {{"ResourceSys.db", "x"}}, true, {}, {}},
        {"no entries", {}, false, {}, {}},
        {"only unknown files", {{"readme.txt", "x"}, {"MyEntity", db}}, false, {}, {}},
        {"a plug-in database", {{"MainView", db}}, true, {"MainView"}, {}},
        {"the older clients' devices with their groups and key",
         {{"ZoduDevice", ClientDBBytes("Device", "old")}, {"Entity", ClientDBBytes("Entity", "old")},
          {"DevicePlugin.key", KeyBytes('z').toStdString()}},
         true,
         {"Device", "Entity", "dbfiles/DevicePlugin.key"},
         {}},
        // Without its groups and key the device database would stand alone.
        {"the older clients' device database alone",
         {{"ZoduDevice", ClientDBBytes("Device", "old")}},
         false,
         {},
         QString(" The archive lacks Entity and DevicePlugin.key: ") + kTogether},
        {"a database that is no database",
         {{"System", "not SQLite"}},
         false,
         {},
         " The file of database System cannot be used: not a database file."},
        {"a plug-in database without the plug-in's tables",
         {{"Tagged", db}},
         false,
         {},
         " The file of database Tagged cannot be used: no table Tag."},
    };
    // The first operation names no tables and takes any database called "MainView". The second
    // asks for Marker and Tag; the test database has only Marker, so the refusal names Tag. Both
    // must outlive the loop, as the map holds plain pointers.
    CPluginDBOperationImpl mainView("MainView");
    CPluginDBOperationImpl tagged("Tagged", {"Marker", "Tag"});
    m_plugins["MainView"] = &mainView;
    m_plugins["Tagged"] = &tagged;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // An accepted case leaves a pending import, which would otherwise be counted as the next
        // case's.
        QDir(Program("maintain")).removeRecursively();
        MakeZip(User("case.zip").toStdString(), c.entries);
        QString message;
        EXPECT_EQ(Import(User("case.zip"), &message), c.result);
        EXPECT_EQ(message, c.result ? QString() : QString(kNoValid) + c.why);
        EXPECT_EQ(PendingFiles(), c.pending);
        EXPECT_TRUE(TempLeft().isEmpty());
    }
}

// The archive is complete in each case, with Device, key and a sound "System"; "Entity" alone is
// bad. The import must refuse the archive as a whole, and the start after it must still find the
// group "Lobby".
TEST_F(DBOperationTest, AnImportOfADamagedOrForeignEntityIsRefusedAndTheGroupsStay)
{
    AddGroup(Program("Entity"), "Lobby");
    const std::string entity = ClientDBBytes("Entity", "imported");
    struct Case
    {
        const char *what;
        std::string bytes;
    };
    // Three kinds of damage: a file that SQLite cannot read through, a sound client database under
    // the wrong name, and a sound SQLite file with none of the tables of "Entity". The last two
    // show that a readable database is not enough.
    const Case cases[] = {
        {"cut in half", entity.substr(0, entity.size() / 2)},
        {"a System", ClientDBBytes("System", "imported")},
        {"a database of another kind", SQLiteBytes(m_user, "imported")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ZipEntry> entries = DeviceSet("imported");
        // Index 2 is "Entity" in the order DeviceSet gives.
        entries[2].data = c.bytes;
        entries.push_back({"System", ClientDBBytes("System", "imported")});
        MakeZip(User("restore.zip").toStdString(), entries);
        CDBImportImpl importer;
        ViewBroker::CDBImportOperation import(&importer);
        import.SetImportedFile(User("restore.zip"));
        EXPECT_NE(import.Exec(), 0);
        EXPECT_TRUE(ViewBroker::CErrorInfo::GetErrorInfo().contains("The file of database Entity cannot be used: "))
            << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
        EXPECT_TRUE(MaintainFiles().isEmpty()) << MaintainFiles().join(' ').toStdString();

        // The next start runs on the user's own databases.
        ASSERT_EQ(Check(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
        // Bad bytes that had got through would have been found by the check, which would have
        // moved "Entity" aside and made an empty one. The group and the missing Entity.bad rule
        // that out.
        EXPECT_EQ(GroupNames(Program("Entity")), QStringList{"Lobby"});
        EXPECT_FALSE(QFile::exists(Program("Entity.bad")));
    }
}

TEST_F(DBOperationTest, PluginDatabasesGoToThePluginThatRegisteredTheName)
{
    const std::string db = SQLiteBytes(m_user, "x");
    // The map keeps pointers to these objects, so they have to live as long as the imports that
    // use them.
    RecordingDBOperation alarms, view, failing(false);
    m_plugins["AlarmLog"] = &alarms;
    m_plugins["MainView"] = &view;
    // "Other" is registered by nobody. It is passed over and does not fail the import, since the
    // two other files are taken.
    MakeZip(User("plugins.zip").toStdString(), {{"MainView", db}, {"AlarmLog", db}, {"Other", db}});
    EXPECT_TRUE(Import(User("plugins.zip")));
    EXPECT_EQ(alarms.files, QStringList{"AlarmLog"});
    EXPECT_EQ(view.files, QStringList{"MainView"});

    // A plug-in that fails ends the walk: "MainView" comes after "AlarmLog".
    alarms.files.clear();
    view.files.clear();
    m_plugins["AlarmLog"] = &failing;
    QString message;
    EXPECT_FALSE(Import(User("plugins.zip"), &message));
    EXPECT_EQ(failing.files, QStringList{"AlarmLog"});
    EXPECT_TRUE(view.files.isEmpty());
    EXPECT_EQ(message, QString(kNoValid) + " The file AlarmLog cannot be imported.");
}

// A name counts as a whole: "AlarmSystem" ends with "System" and "MyEventDB_0000000000000001"
// holds "EventDB_", yet both belong to plug-ins. The recording operations copy nothing, so
// "System" is the one file left pending.
TEST_F(DBOperationTest, FilesAreRecognisedByTheirOwnName)
{
    // Plug-in databases whose names end with or hold a system name.
    const std::string db = SQLiteBytes(m_user, "plug-in data");
    MakeZip(User("named.zip").toStdString(), {{"AlarmSystem", db},
                                              {"MyEventDB_0000000000000001", db},
                                              {"System", ClientDBBytes("System", "system")}});
    RecordingDBOperation alarm, events;
    m_plugins["AlarmSystem"] = &alarm;
    m_plugins["MyEventDB_0000000000000001"] = &events;
    QString message;
    EXPECT_TRUE(Import(User("named.zip"), &message)) << message.toStdString();
    EXPECT_EQ(alarm.files, QStringList{"AlarmSystem"});
    EXPECT_EQ(events.files, QStringList{"MyEventDB_0000000000000001"});
    EXPECT_EQ(PendingFiles(), QStringList{"System"});
    EXPECT_TRUE(TempLeft().isEmpty());
}

// What is no zip archive imports nothing, and is told with the file and
// why, on the screen and in a Warn line.
TEST_F(DBOperationTest, FileTypesOtherThanZipImportNothing)
{
    WriteFile(User("not-a-zip.zip"), "PK but not really");
    WriteFile(User("old.mdb"), "x");
    WriteFile(User("old.db"), QByteArray::fromStdString(SQLiteBytes(m_user, "x")));
    // Opening a FIFO for reading waits for a writer, so an import that simply opened it would hang
    // here. It has to be recognised by its type first.
    ASSERT_EQ(0, mkfifo(User("fifo.zip").toUtf8().constData(), 0600));
    struct Case
    {
        QString file;
        QString why; // empty: nothing told
    };
    const QString notZip = "only a .zip archive is imported";
    // "old.ZIP" is never created: it is refused for its ending, which must be in small letters,
    // and not for being absent. The empty path stands for no file chosen, which fails without a
    // message or a log line.
    const Case cases[] = {
        {QString(), QString()},
        {User("old.mdb"), notZip},
        {User("old.db"), notZip},
        {User("old.ZIP"), notZip},
        {User("missing.zip"), QString("No such file or directory (errno %1)").arg(ENOENT)},
        {User("not-a-zip.zip"), "it is not a zip archive"},
        {User("fifo.zip"), "it is not a file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        auto capture = Zezoz::CCaptureAppender::Attach();
        QString message;
        EXPECT_FALSE(Import(c.file, &message));
        // The capture ends before the events are read, so what the checks below log is not
        // counted.
        capture->Detach();
        EXPECT_EQ(message, c.why.isEmpty() ? QString()
                                           : QString(kNoValid) + " " + c.file +
                                                 " cannot be imported: " + c.why + ".");
        std::vector<std::string> warned;
        for (const Zezoz::CCapturedLogEvent &event : capture->Events())
            if (event.level == "WARN")
                warned.push_back(event.message);
        // Lists are compared, so exactly one warning is wanted for a refused file, and none for
        // the empty path.
        EXPECT_EQ(warned, c.why.isEmpty()
                              ? std::vector<std::string>()
                              : std::vector<std::string>{("Failed to import the archive [" +
                                                          c.file + "]: " + c.why + ".")
                                                             .toStdString()});
        EXPECT_TRUE(MaintainFiles().isEmpty());
        EXPECT_TRUE(TempLeft().isEmpty());
    }
}

// Six entries try to get out of the unpack folder or are not plain files at its top; the seventh
// is an ordinary "System". The import skips the six and still succeeds with the last one.
TEST_F(DBOperationTest, CraftedEntriesNeverLeaveTheUnpackFolder)
{
    const std::string db = ClientDBBytes("System", "legit");
    const QString absolute = m_root + "/absolute-escape";
    MakeZip(User("crafted.zip").toStdString(),
            {{"../System", db},
             {"../../escape", db},
             {absolute.toStdString(), db},
             {"sub/System", db},
             {"sub/", "", ZipEntry::Folder},
             {"..", db},
             {"System", db}});
    EXPECT_TRUE(Import(User("crafted.zip")));

    EXPECT_FALSE(QFile::exists(absolute));
    EXPECT_FALSE(QFile::exists(m_root + "/escape"));
    EXPECT_TRUE(TempLeft().isEmpty()) << TempLeft().join(' ').toStdString();
    // The root holds the program folder, the temporary folder and the user's folder. An entry that
    // climbed up from the temporary folder would add a fourth name here.
    EXPECT_EQ(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"bin", "tmp", "user"}));
    // Only the plain regular entry of a known name is taken.
    EXPECT_EQ(PendingFiles(), QStringList{"System"});
    EXPECT_EQ(ReadMarker(Pending("System")), "legit");
    std::vector<std::string> refused;
    for (const CallRecorder::Call &call : CallRecorder::Calls("SchemaShift")) {
        // The recorded arguments begin with the quoted entry name, and cutting at the quote and
        // comma after it leaves the opening quote in place. That is why the expected names start
        // with a quote and do not end with one.
        if (call.operation == "CZipAndUnzip::SkipEntry")
            refused.push_back(call.arguments.substr(0, call.arguments.find("\", ")));
    }
    EXPECT_EQ(refused, (std::vector<std::string>{"\"../System", "\"../../escape",
                                                 "\"" + absolute.toStdString(), "\"sub/System", "\"sub/",
                                                 "\".."}));
}

// Checks both sides of the limit for export and import: 260 bytes work, 261 are refused with the
// last error 52.
TEST_F(DBOperationTest, PathsLongerThan260BytesAreRefusedWithError52)
{
    // A folder whose archive paths can be made exactly 260 and 261 bytes long.
    const QString folder = m_user + QString(200 - m_user.size(), 'd') + "/";
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder is filled up to 201 characters with its final slash, provided the user folder is
    // shorter than 200. For 260 bytes that leaves 260 - 201 - 4 = 55 letters before ".zip".
    const auto archive = [&](int bytes) {
        return folder + QString(bytes - folder.size() - 4, 'a') + ".zip";
    };
    // The lengths above count characters while the limit counts bytes. This stops the test if the
    // temporary path holds characters of more than one byte.
    ASSERT_EQ(archive(260).toUtf8().size(), 260);

    EXPECT_EQ(Export(archive(260)), 0);
    EXPECT_TRUE(Import(archive(260)));

    Zezoz::Error::SetLastError(0, 0);
    EXPECT_NE(Export(archive(261)), 0);
    EXPECT_TRUE(LastErrorIs52());
    EXPECT_FALSE(QFile::exists(archive(261)));
    EXPECT_FALSE(ViewBroker::CErrorInfo::GetErrorInfo().isEmpty());

    // A copy of an archive that was just imported, so its length is the one thing that can be
    // wrong with it.
    ASSERT_TRUE(QFile::copy(archive(260), archive(261)));
    auto capture = Zezoz::CCaptureAppender::Attach();
    Zezoz::Error::SetLastError(0, 0);
    QString message;
    EXPECT_FALSE(Import(archive(261), &message));
    capture->Detach();
    EXPECT_TRUE(LastErrorIs52());
    // No reason follows the sentence here; the path is told in the log line looked for below.
    EXPECT_EQ(message, kNoValid);
    bool logged = false;
    for (const Zezoz::CCapturedLogEvent &event : capture->Events())
        logged |= event.level == "INFO" &&
                  event.message == "The zip file path is too long. The file path is [" +
                                       archive(261).toStdString() + "].";
    EXPECT_TRUE(logged);
    EXPECT_TRUE(TempLeft().isEmpty());
}

TEST_F(DBOperationTest, ExportReplacesTheOldArchiveOrWritesNothing)
{
    WriteFile(User("backup.zip"), "old archive");
    // The old archive can be read by others. The new one must end up with 0600, so the permissions
    // of the replaced file are not carried over.
    QFile::setPermissions(User("backup.zip"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadOther);
    EXPECT_EQ(Export(User("backup.zip")), 0);
    EXPECT_EQ(ZipEntryNames(User("backup.zip").toStdString()),
              (std::vector<std::string>{"Device", "DevicePlugin.key", "Entity", "System"}));
    EXPECT_EQ(Mode(User("backup.zip")), 0600u);

    // Something at the path that a file cannot replace: nothing is written.
    ASSERT_TRUE(QDir().mkpath(User("taken.zip/inner")));
    Zezoz::Error::SetLastError(0, 0);
    EXPECT_NE(Export(User("taken.zip")), 0);
    // The folder is not empty, so no file can be renamed over it; its inner folder must survive
    // the attempt.
    EXPECT_TRUE(QFileInfo(User("taken.zip/inner")).isDir());
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{0, kArchiveFailed}));
    EXPECT_EQ(ViewBroker::CErrorInfo::GetErrorInfo(),
              "The archive " + User("taken.zip") + " could not be written: Is a directory.");
    // Hidden files are listed too: the archive that could not be put in place must not stay beside
    // the target under a temporary name.
    EXPECT_EQ(QDir(m_user).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"backup.zip", "taken.zip"}));
    EXPECT_TRUE(TempLeft().isEmpty());

    // A failed compression keeps the previous archive as it was; only a path
    // that is too long reports error 52.
    const QByteArray previous = ReadFile(User("backup.zip"));
    struct Case
    {
        SchemaShift::CZipAndUnzip::Result result;
        int error;
    };
    const Case cases[] = {{SchemaShift::CZipAndUnzip::kWriteFailed, kArchiveFailed},
                          {SchemaShift::CZipAndUnzip::kReadFailed, kArchiveFailed},
                          {SchemaShift::CZipAndUnzip::kPathTooLong, 52}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        // The compression reports the injected result, which lets the test reach failures that are
        // hard to bring about with real files. The old archive has to stay byte for byte, whatever
        // the reason.
        SchemaShift::CZipAndUnzip::Injections().Inject("CompressFromFilesToZip", c.result);
        Zezoz::Error::SetLastError(0, 0);
        EXPECT_NE(Export(User("backup.zip")), 0);
        EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{0, c.error}));
        EXPECT_EQ(ReadFile(User("backup.zip")), previous);
        EXPECT_TRUE(TempLeft().isEmpty());
    }
}

TEST_F(DBOperationTest, CheckMakesEveryMissingDatabaseAgain)
{
    // One table that each schema brings along. Finding it shows that the database was made from
    // its own schema and is not merely an empty file.
    const struct
    {
        const char *name;
        const char *table;
    } databases[] = {{"Entity", "Camera"}, {"System", "System"}, {"Local", "PictureFile"}};
    for (const auto &db : databases)
        ASSERT_TRUE(QFile::remove(Program(db.name)));
    EXPECT_EQ(Check(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
    for (const auto &db : databases) {
        EXPECT_TRUE(HasTable(Program(db.name), db.table)) << db.name;
        EXPECT_EQ(Mode(Program(db.name)), 0600u) << db.name;
    }

    // Without its schema a missing database stays missing, and the check stops there.
    ASSERT_TRUE(QFile::remove(Program("Local")));
    ASSERT_TRUE(QFile::remove(Program("schema/Local.sql")));
    // Dropped so that the list below holds the calls of the second check alone.
    CallRecorder::Clear();
    EXPECT_NE(Check(), 0);
    EXPECT_FALSE(QFile::exists(Program("Local")));
    EXPECT_EQ(ViewBroker::CErrorInfo::GetErrorInfo(), "The database Local does not exist.");
    // The databases are looked at in the order Entity, System, Local. The failed one is the last
    // entry, so no later step of the check has run.
    EXPECT_EQ(CallRecorder::Texts("ViewBroker"),
              (std::vector<std::string>{
                  "ViewBroker CDBCheckOperation::Exec()",
                  "ViewBroker CDBCheckImplHelper::CheckSingleDBExisted(\"Entity\")",
                  "ViewBroker CDBCheckImplHelper::CheckSingleDBExisted(\"System\")",
                  "ViewBroker CDBCheckImplHelper::CheckSingleDBExisted(\"Local\")"}));
}

TEST_F(DBOperationTest, ADamagedEntityOrLocalIsKeptAsideAndMadeAgainButSystemIsLeftAlone)
{
    AddGroup(Program("Entity"), "Lobby");
    const QByteArray entity = ReadFile(Program("Entity"));
    const QByteArray system = ReadFile(Program("System"));
    struct Case
    {
        const char *what;
        const char *name;
        QByteArray damaged;
        QString kept;          // where the damaged file is then
        bool journal = false;  // a log lies beside it
    };
    // The order of the cases matters: the first leaves Entity.bad, so the second has to move to
    // Entity.bad.1. SQLite opens a file of zero bytes as an empty database, and a "System" in
    // place of "Local" is a sound file, so both are found out by their missing tables.
    const Case cases[] = {
        {"Entity cut in half", "Entity", entity.left(entity.size() / 2), "Entity.bad"},
        {"Entity of zero bytes, with a log", "Entity", QByteArray(), "Entity.bad.1", true},
        {"Local that is a System", "Local", system, "Local.bad"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Program(c.name), c.damaged);
        if (c.journal)
            WriteFile(Program(c.name) + "-wal", "a log of the damaged file");
        // The check is run directly, not through Check(), because the notices are read from the
        // implementation object.
        CDBCheckImpl impl;
        ViewBroker::CDBCheckOperation operation(&impl);
        ASSERT_EQ(operation.Exec(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();

        // The damaged file is kept byte for byte, an earlier one too; the
        // database in its place is sound and empty.
        EXPECT_EQ(ReadFile(Program(c.kept)), c.damaged);
        // The log moves along with the damaged file and keeps its suffix. Left under the old name,
        // it would lie beside a database it does not belong to.
        EXPECT_EQ(QFile::exists(Program(c.kept) + "-wal"), c.journal);
        EXPECT_FALSE(QFile::exists(Program(c.name) + "-wal"));
        std::string why;
        EXPECT_TRUE(IsSoundDatabase(Program(c.name).toStdString(), c.name, why)) << why;
        EXPECT_EQ(Mode(Program(c.name)), 0600u);
        // Exactly one notice per round, which is why each round ends by marking its notices as
        // shown.
        ASSERT_EQ(impl.GetNotices().size(), 1);
        EXPECT_TRUE(impl.GetNotices()[0].contains(c.kept)) << impl.GetNotices()[0].toStdString();
        impl.NoticesShown();
    }
    // The second damaged "Entity" did not overwrite the first one kept aside.
    EXPECT_EQ(ReadFile(Program("Entity.bad")), entity.left(entity.size() / 2));
    EXPECT_TRUE(GroupNames(Program("Entity")).isEmpty());

    // A damaged "System" is the login gate's to refuse: it stays as it is.
    const QByteArray half = system.left(system.size() / 2);
    WriteFile(Program("System"), half);
    CDBCheckImpl impl;
    ViewBroker::CDBCheckOperation operation(&impl);
    EXPECT_EQ(operation.Exec(), 0);
    EXPECT_EQ(ReadFile(Program("System")), half);
    EXPECT_FALSE(QFile::exists(Program("System.bad")));
    EXPECT_TRUE(impl.GetNotices().isEmpty());
}

// "Entity" may be a link the operator made (the database on another disk).
// Damaged there, the file it leads to is kept aside beside itself (numbered
// as in the program folder, its log with it), the empty one is made where
// the link points, and the link stays.
class LinkedDatabaseTest : public DBOperationTest
{
protected:
    // The folder must end in '/' and hold no "Entity" yet. Two rounds damage the database behind
    // the link, so both the plain name and the first numbered one are tried. The caller has to
    // wrap the call in ASSERT_NO_FATAL_FAILURE, since an ASSERT in here ends this function alone.
    void ExpectKeptBesideItself(const QString &disk)
    {
        ASSERT_TRUE(QFile::remove(Program("Entity")));
        // A link may be made before its target exists; the loop below writes the file.
        ASSERT_TRUE(QFile::link(disk + "Entity", Program("Entity")));
        for (const QString &kept : {QStringLiteral("Entity.bad"), QStringLiteral("Entity.bad.1")}) {
            SCOPED_TRACE(kept.toStdString());
            // The text names the round, so a second round that overwrote the first kept file would
            // not go unnoticed.
            const QByteArray damaged = "not a database, " + kept.toUtf8();
            WriteFile(disk + "Entity", damaged);
            WriteFile(disk + "Entity-wal", "its log");
            CDBCheckImpl impl;
            ViewBroker::CDBCheckOperation operation(&impl);
            ASSERT_EQ(operation.Exec(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
            EXPECT_EQ(ReadFile(disk + kept), damaged);
            EXPECT_EQ(ReadFile(disk + kept + "-wal"), "its log");
            EXPECT_FALSE(QFileInfo::exists(disk + "Entity-wal"));
            // If the new database were renamed over the link, the link would turn into a plain
            // file and the other disk would keep nothing.
            EXPECT_EQ(QFileInfo(Program("Entity")).symLinkTarget(), disk + "Entity") << "the link stays";
            std::string why;
            EXPECT_TRUE(IsSoundDatabase((disk + "Entity").toStdString(), "Entity", why)) << why;
            EXPECT_EQ(Mode(disk + "Entity"), 0600u);
            // exists() follows links and is false for a link to nothing, so links are asked for
            // separately.
            EXPECT_FALSE(QFileInfo(Program(kept)).exists() || QFileInfo(Program(kept)).isSymLink())
                << "nothing kept in the program folder";
            EXPECT_EQ(impl.GetNotices(),
                      QStringList{"The database Entity was damaged and cannot be used. It is kept as " + disk + kept +
                                  ", beside the file the link Entity leads to, and an empty Entity is used in its "
                                  "place."});
            impl.NoticesShown();
        }
        // After two rounds the folder holds the database in use and two kept files with their
        // logs, five names in all.
        EXPECT_EQ(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                  (QStringList{"Entity", "Entity.bad", "Entity.bad-wal", "Entity.bad.1", "Entity.bad.1-wal"}))
            << "no temporary left beside it";
    }
};

// A link that leads nowhere (a disk not mounted) stops the check naming
// where it leads, and nothing is made behind it.
TEST_F(LinkedDatabaseTest, ADatabaseBehindALinkIsKeptAsideBesideItselfAndALinkToNowhereStopsTheCheck)
{
    const QString disk = m_root + "/disk/";
    ASSERT_TRUE(QDir().mkpath(disk));
    ASSERT_NO_FATAL_FAILURE(ExpectKeptBesideItself(disk));

    // The folder "unmounted" is never made, so the link's target lacks even its parent, as under a
    // mount point that is absent.
    const QString nowhere = m_root + "/unmounted/Entity";
    ASSERT_TRUE(QFile::remove(Program("Entity")));
    ASSERT_TRUE(QFile::link(nowhere, Program("Entity")));
    CDBCheckImpl impl;
    ViewBroker::CDBCheckOperation operation(&impl);
    EXPECT_NE(operation.Exec(), 0);
    EXPECT_EQ(ViewBroker::CErrorInfo::GetErrorInfo(),
              "\"Entity\" in the program folder is a link to " + nowhere +
                  ", which is not there (a disk that is not mounted?). The program cannot start without the database "
                  "Entity: make the disk the link leads to reachable, or remove the link to start with an empty "
                  "Entity.");
    EXPECT_EQ(QFileInfo(Program("Entity")).symLinkTarget(), nowhere);
    // Making an empty database here would create the folder on the wrong disk and hide the real
    // one once it is mounted.
    EXPECT_FALSE(QFileInfo::exists(m_root + "/unmounted"));
}

// The link leads to another file system (a rename cannot cross one): the
// empty database is made beside the file the link leads to, never beside
// the link.
TEST_F(LinkedDatabaseTest, ADatabaseBehindALinkToAnotherFileSystemIsReplacedThere)
{
    QTemporaryDir shared(QStringLiteral("/dev/shm/talvix-disk-XXXXXX"));
    // Different device numbers mean different file systems. The tests are made in order: the
    // temporary folder must be valid before its path is used. Where both folders are on one file
    // system the case cannot be shown, and the test is skipped.
    struct stat here {}, there {};
    if (!shared.isValid() || ::stat(m_program.toUtf8().constData(), &here) != 0 ||
        ::stat(QFile::encodeName(shared.path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no folder of this test's own on a file system other than the program folder's (/dev/shm)";
    ASSERT_NO_FATAL_FAILURE(ExpectKeptBesideItself(shared.path() + "/"));
    // The name filter also catches temporary names that begin with "Entity", so the link has to be
    // the sole match.
    EXPECT_EQ(QDir(m_program).entryList({"Entity*"}, QDir::AllEntries | QDir::Hidden | QDir::System),
              QStringList{"Entity"})
        << "nothing made beside the link";
}

// A damaged "Entity" replaced, but the folder's flush fails (the kill shim
// fails it, in a process of its own: the test program run again): the
// damaged file is where the notice says, the start goes on with an empty
// one, and the notice says that the disk may not have the change yet.
TEST_F(DBOperationTest, ADamagedDatabaseMovedAsideButNotOnTheDiskIsToldAsItIsAndTheCheckGoesOn)
{
    // In this style the child process starts the test program anew and runs this test up to the
    // EXPECT_EXIT. The set-up above it is thus done a second time, in a folder of the child's own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AddGroup(Program("Entity"), "Lobby");
    const QByteArray entity = ReadFile(Program("Entity"));
    const QByteArray damaged = entity.left(entity.size() / 2);
    WriteFile(Program("Entity"), damaged);
    const FailingDisk disk(TALVIX_KILL_SHIM);
    // The flush is named by the folder's real path.
    const std::string folder = QFileInfo(m_program).canonicalFilePath().toStdString();
    const std::string eio = std::to_string(EIO);
    // The rule gives the call and its count, the error number and the path: the first fsync of the
    // program folder fails with EIO, which is 5 on Linux.
    disk.Fail("fsync#1 " + eio + " " + folder);
    // The child cannot hand failed checks to the parent, so it prints its findings as one line on
    // stderr, which the parent matches: result 0, damaged file kept, new database sound and
    // without groups, notice as expected. It removes its own folder because _Exit skips TearDown.
    EXPECT_EXIT(
        {
            CDBCheckImpl impl;
            ViewBroker::CDBCheckOperation operation(&impl);
            const int result = operation.Exec();
            std::string why;
            const bool fresh =
                IsSoundDatabase(Program("Entity").toStdString(), "Entity", why) && GroupNames(Program("Entity")).isEmpty();
            const QStringList told = {
                "The database Entity was damaged and cannot be used. It is kept as Entity.bad in the program folder, "
                "but this could not be written to the disk (Input/output error): after a power cut it may be back "
                "under its own name. An empty Entity is used in its place."};
            std::fprintf(stderr, "exec %d kept %d fresh %d told %d\n", result,
                         ReadFile(Program("Entity.bad")) == damaged, fresh, impl.GetNotices() == told);
            QDir(m_root).removeRecursively();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "exec 0 kept 1 fresh 1 told 1");
}

// The storage database goes into "maintain/" only where that is the
// program's own: never behind a link, and a link there stays.
TEST_F(DBOperationTest, TheStorageDatabaseGoesOnlyIntoAMaintainOfTheProgramsOwn)
{
    WriteFile(User("StorageSvr.db"), "new storage");
    // Each case arranges maintain/ anew. A null place means that the copy is expected to succeed;
    // otherwise it is the name the refusal has to give, the folder in one case and the file in the
    // other.
    const struct {
        const char *what;
        std::function<void()> arrange;
        const char *refused; // the place named, when it is refused
    } cases[] = {
        {"maintain/ the program's own, with an older copy",
         [&] {
             ASSERT_TRUE(QDir().mkpath(Program("maintain")));
             WriteFile(Program("maintain/StorageSvr.db"), "older storage");
         },
         nullptr},
        {"maintain a link to the user's folder",
         [&] {
             ASSERT_TRUE(QDir().mkpath(User("own")));
             ASSERT_TRUE(QFile::link(User("own"), Program("maintain")));
         },
         "maintain"},
        {"the copy a link to the user's file",
         [&] {
             ASSERT_TRUE(QDir().mkpath(Program("maintain")));
             WriteFile(User("mine.db"), "the user's");
             ASSERT_TRUE(QFile::link(User("mine.db"), Program("maintain/StorageSvr.db")));
         },
         "maintain/StorageSvr.db"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters. QFile::remove takes away maintain when it is a link and fails
        // harmlessly on a real folder. Were removeRecursively first, it would go through the link
        // and empty the user's folder.
        QFile::remove(Program("maintain"));
        QDir(Program("maintain")).removeRecursively();
        ASSERT_NO_FATAL_FAILURE(c.arrange());
        // Taken after the arrangement, which itself adds files to the user's folder, so the
        // comparison below sees only what the refused copy did.
        const QStringList user = FilesUnder(User(""));
        CDBImportImpl impl;
        const bool replaced = impl.ReplaceStorageDB(User("StorageSvr.db"));
        if (c.refused == nullptr) {
            EXPECT_TRUE(replaced) << impl.GetErrorMessage().toStdString();
            EXPECT_EQ(ReadFile(Program("maintain/StorageSvr.db")), "new storage");
            EXPECT_EQ(Mode(Program("maintain/StorageSvr.db")), 0600u);
            continue;
        }
        EXPECT_FALSE(replaced);
        EXPECT_EQ(impl.GetErrorMessage().toStdString(),
                  ("Failed to replace database: " + ViewBroker::ProgramPlaceRefusal(c.refused) + ".").toStdString());
        EXPECT_EQ(FilesUnder(User("")).join(", ").toStdString(), user.join(", ").toStdString());
        EXPECT_TRUE(QFileInfo(Program(c.refused)).isSymLink());
        // Just the last case makes this file. Its contents show that the copy was not written
        // through the link.
        if (QFileInfo::exists(User("mine.db"))) {
            EXPECT_EQ(ReadFile(User("mine.db")), "the user's");
        }
    }
}

// One file at a time is damaged and the rest are put back afterwards, so the name in the message
// can only come from that file. The archive made at the start must come through each failed export
// unchanged.
TEST_F(DBOperationTest, AnExportThatCannotTakeAFileFailsNamingItAndKeepsThePreviousArchive)
{
    MakeMarkedDB(Program("Device"), "device");
    ASSERT_EQ(Export(User("backup.zip")), 0);
    const QByteArray previous = ReadFile(User("backup.zip"));
    const QByteArray entity = ReadFile(Program("Entity"));
    const QByteArray system = ReadFile(Program("System"));
    const QByteArray device = ReadFile(Program("Device"));
    struct Case
    {
        const char *what;
        const char *name;
        QByteArray damaged;
    };
    // The damage differs in kind: cut short, empty, a sound database of the wrong name and plain
    // text. As in the check at start, a zero-byte file must not pass for an empty database.
    const Case cases[] = {
        {"Entity cut in half", "Entity", entity.left(entity.size() / 2)},
        {"Entity of zero bytes", "Entity", QByteArray()},
        {"System that is an Entity", "System", entity},
        {"Device that is no database", "Device", "plain text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Program(c.name), c.damaged);
        Zezoz::Error::SetLastError(0, 0);
        EXPECT_NE(Export(User("backup.zip")), 0);
        EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{0, kArchiveFailed}));
        // Only the start is compared, because the reason after the colon depends on the kind of
        // damage.
        EXPECT_TRUE(ViewBroker::CErrorInfo::GetErrorInfo().startsWith(
            QString("The file %1 could not be exported: ").arg(c.name)))
            << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
        EXPECT_EQ(ReadFile(User("backup.zip")), previous);
        EXPECT_EQ(QDir(m_user).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"backup.zip"});
        EXPECT_TRUE(TempLeft().isEmpty());
        // Lists the folder and not its files, so an empty staging folder would be found too.
        EXPECT_EQ(QDir(Program("maintain")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList());
        WriteFile(Program("Entity"), entity);
        WriteFile(Program("System"), system);
        WriteFile(Program("Device"), device);
    }
}

// The widget layout is there but cannot be copied: the export stops at it,
// names it and never builds an archive without it.
TEST_F(DBOperationTest, AWidgetLayoutThatCannotBeStagedFailsTheExportBeforeAnyArchive)
{
    const QString layout = Program("WidgetLayout/CustomWidgetLayout.xml");
    ASSERT_TRUE(QDir().mkpath(Program("WidgetLayout")));
    struct Case
    {
        const char *what;
        std::function<bool()> make;
    };
    // Both things exist under the layout's name but cannot be read as a file. A layout that is
    // simply absent is no failure: other exports here succeed without one.
    const Case cases[] = {
        {"a folder in its place", [&] { return QDir().mkpath(layout); }},
        {"a link to nothing", [&] { return QFile::link(Program("WidgetLayout/gone.xml"), layout); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.make());
        CallRecorder::Clear();
        Zezoz::Error::SetLastError(0, 0);
        EXPECT_NE(Export(User("backup.zip")), 0);
        EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{0, kArchiveFailed}));
        EXPECT_EQ(ViewBroker::CErrorInfo::GetErrorInfo(),
                  "The file CustomWidgetLayout.xml could not be exported: the file cannot be read.");
        // An archive that was built and then thrown away would leave no trace in the folders, so
        // the recorded calls are looked through as well.
        for (const CallRecorder::Call &call : CallRecorder::Calls("SchemaShift"))
            EXPECT_NE(call.operation, "CZipAndUnzip::CompressFromFilesToZip") << call.arguments;
        EXPECT_TRUE(QDir(m_user).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        EXPECT_TRUE(TempLeft().isEmpty()) << TempLeft().join(' ').toStdString();
        EXPECT_EQ(QDir(Program("maintain")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList());
        // The link leads to nothing, so isDir() is false and it is removed as a file; the folder
        // needs rmdir. The next case needs the name free.
        ASSERT_TRUE(QFileInfo(layout).isDir() ? QDir().rmdir(layout) : QFile::remove(layout));
    }
}

TEST_F(DBOperationTest, RevertDefaultDBRemovesEntityAndSystem)
{
    // The preset text shows that a successful reset does not write to the message.
    QString message = "unchanged";
    EXPECT_TRUE(CDBUtil::RevertDefaultDB(message));
    EXPECT_FALSE(QFile::exists(Program("Entity")));
    EXPECT_FALSE(QFile::exists(Program("System")));
    EXPECT_TRUE(QFile::exists(Program("Local")));
    EXPECT_EQ(message, "unchanged");
    // Files already gone are no failure.
    EXPECT_TRUE(CDBUtil::RevertDefaultDB(message));

    // One that cannot be removed is a failure; the other is removed all the same.
    ASSERT_TRUE(QDir().mkpath(Program("Entity/inner")));
    MakeMarkedDB(Program("System"), "x");
    auto capture = Zezoz::CCaptureAppender::Attach();
    EXPECT_FALSE(CDBUtil::RevertDefaultDB(message));
    capture->Detach();
    EXPECT_FALSE(QFile::exists(Program("System")));
    // One event and no more: the removed "System" is not logged as a failure.
    ASSERT_EQ(capture->Events().size(), 1u);
    EXPECT_EQ(capture->Events()[0].level, "WARN");
    EXPECT_EQ(capture->Events()[0].message,
              "RevertDefaultDB, Failed to remove file error, file: " + Program("Entity").toStdString());
}

TEST_F(DBOperationTest, PluginDBOperationTakesOnlyItsOwnDatabaseAndOnlyWithinAnImport)
{
    CPluginDBOperationImpl operation("MainView");
    // The old entry must vanish: the names are set, not added to what the list held.
    std::vector<std::string> names = {"left over"};
    operation.GetDBNames(names);
    EXPECT_EQ(names, std::vector<std::string>{"MainView"});

    // This name is longer than the plug-in's by one letter, so a comparison of the beginning alone
    // would accept it. It is turned away before any importer is called.
    MakeMarkedDB(User("MainViews"), "x");
    MakeMarkedDB(User("MainView"), "view");
    EXPECT_FALSE(operation.ImportDB(User("MainViews")));
    EXPECT_TRUE(ImporterCalls().empty());
    // Outside an import nothing is copied: a loose file in maintain/ would
    // be taken over apart from its set.
    EXPECT_FALSE(operation.ImportDB(User("MainView")));
    EXPECT_FALSE(QFileInfo::exists(Program("maintain")));

    m_plugins["MainView"] = &operation;
    // The same object and the same database are now taken, because the call comes from within an
    // import.
    MakeZip(User("view.zip").toStdString(), {{"MainView", ReadFile(User("MainView")).toStdString()}});
    EXPECT_TRUE(Import(User("view.zip")));
    EXPECT_EQ(ReadMarker(Pending("MainView")), "view");
    ViewBroker::DBOperationInjections().Inject("ImportSingleDB2x", 1);
    QString message;
    EXPECT_FALSE(Import(User("view.zip"), &message));
    EXPECT_EQ(message, QString(kNoValid) + " Failed to import database MainView.");
}

TEST_F(DBOperationTest, AnArchiveThatIsNotWholeIsRefusedNamingWhatIsWrongBeforeAnythingIsTaken)
{
    AddGroup(Program("Entity"), "Lobby");
    WriteFile(Program("Setup.xml"), kSetup);
    WriteFile(Program("DESetup.xml"), DESetupText());
    // What an earlier import left for the next start stays as it is.
    MakeZip(User("earlier.zip").toStdString(), {{"Setup.xml", kSetup}});
    ASSERT_TRUE(Import(User("earlier.zip")));
    // A map from path to contents makes one comparison enough for files added, removed or changed.
    // The program folder includes maintain/, so the pending earlier import is covered too.
    std::map<QString, QByteArray> before;
    for (const QString &file : FilesUnder(m_program))
        before[file] = ReadFile(m_program + file);

    const std::string database = SQLiteBytes(m_user, "not a configuration");
    // Puts the given entries behind a complete device set, so that the configuration file is the
    // one thing wrong with the archive.
    const auto whole = [this](std::vector<ZipEntry> more) {
        std::vector<ZipEntry> entries = DeviceSet("imported");
        entries.insert(entries.end(), more.begin(), more.end());
        return entries;
    };
    struct Case
    {
        const char *what;
        std::vector<ZipEntry> entries;
        QString why;
    };
    // Three groups of cases: an incomplete device set, a key that is a link, and configuration
    // files that are not what their names say. In the link case the target is the real key of this
    // program folder, so following it would have found a valid key.
    const Case cases[] = {
        {"groups without their devices",
         {{"Entity", ClientDBBytes("Entity", "imported")}, {"System", ClientDBBytes("System", "imported")}},
         QString("The archive lacks Device and DevicePlugin.key: ") + kTogether},
        {"devices without their key",
         {{"Device", ClientDBBytes("Device", "imported")}, {"Entity", ClientDBBytes("Entity", "imported")}},
         QString("The archive lacks DevicePlugin.key: ") + kTogether},
        {"the key as a link",
         {{"Device", ClientDBBytes("Device", "imported")},
          {"DevicePlugin.key", Program("DevicePlugin.key").toStdString(), ZipEntry::Link},
          {"Entity", ClientDBBytes("Entity", "imported")}},
         "The archive holds DevicePlugin.key as a link or other special file, not as a file."},
        {"Setup.xml that is a database", whole({{"Setup.xml", database}}),
         "The configuration file Setup.xml cannot be used: the document is not well-formed XML."},
        {"DESetup.xml that is a database", whole({{"DESetup.xml", database}}),
         "The configuration file DESetup.xml cannot be used: it is not a complete data-encryption set-up."},
        {"DESetup.xml without its values",
         whole({{"DESetup.xml", "<DESetup Version=\"1\"><AESKey/><AESIV/><DBSecret/></DESetup>"}}),
         "The configuration file DESetup.xml cannot be used: it is not a complete data-encryption set-up."},
        {"Setup.xml of another root", whole({{"Setup.xml", "<Setup/>"}}),
         "The configuration file Setup.xml cannot be used: the root element is not ClientConfig."},
        {"a widget layout that is a database", whole({{"CustomWidgetLayout.xml", database}}),
         "The configuration file CustomWidgetLayout.xml cannot be used: the document is not well-formed XML."},
        {"a widget layout of another root", whole({{"CustomWidgetLayout.xml", "<ClientConfig/>"}}),
         "The configuration file CustomWidgetLayout.xml cannot be used: the root element is not Config."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MakeZip(User("restore.zip").toStdString(), c.entries);
        // The earlier import left its own calls in the recorder, and they would be taken for calls
        // of this one.
        CallRecorder::Clear();
        QString message;
        EXPECT_FALSE(Import(User("restore.zip"), &message));
        EXPECT_EQ(message.toStdString(), (kNoValid + (" " + c.why)).toStdString());
        EXPECT_TRUE(ImporterCalls().empty()) << "something was taken before the refusal";
        std::map<QString, QByteArray> after;
        for (const QString &file : FilesUnder(m_program))
            after[file] = ReadFile(m_program + file);
        // Compared through EXPECT_TRUE, so a failure does not print the bytes of all the
        // databases.
        EXPECT_TRUE(after == before) << "the program folder or maintain/ changed";
        EXPECT_TRUE(TempLeft().isEmpty());
    }

    // The next start runs on the databases in use and takes the earlier import.
    ASSERT_EQ(Check(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
    EXPECT_EQ(GroupNames(Program("Entity")), QStringList{"Lobby"});
    EXPECT_EQ(MaintainFiles(), QStringList{"Setup.xml"});
}

// The archive itself is complete here; it is the registered plug-ins that do not take all of it.
// Whatever was already staged must be dropped, since devices, groups and key may not be restored
// in part.
TEST_F(DBOperationTest, ASetWhoseDevicesOrKeyNoPluginTakesIsRefused)
{
    // This operation knows the database "Device" with its tables but nothing of a key file, unlike
    // the fixture's own device plug-in.
    CPluginDBOperationImpl withoutKey("Device", {"Device", "Channel"});
    struct Case
    {
        const char *what;
        IAbstractDBOperation *device;
        QString why;
    };
    const Case cases[] = {
        {"no plug-in takes Device", nullptr,
         QString("No plug-in took Device and DevicePlugin.key of the archive: ") + kTogether},
        {"the plug-in leaves the key", &withoutKey,
         QString("No plug-in took DevicePlugin.key of the archive: ") + kTogether},
    };
    MakeZip(User("backup.zip").toStdString(), DeviceSet("imported"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A null operation in the table means no plug-in for the name, so the entry is erased; a
        // null pointer is never put into the map.
        if (c.device)
            m_plugins["Device"] = c.device;
        else
            m_plugins.erase("Device");
        QString message;
        EXPECT_FALSE(Import(User("backup.zip"), &message));
        EXPECT_EQ(message.toStdString(), (kNoValid + (" " + c.why)).toStdString());
        EXPECT_TRUE(MaintainFiles().isEmpty()) << MaintainFiles().join(' ').toStdString();
        EXPECT_TRUE(TempLeft().isEmpty());
    }
}

// The files are removed one after the other, so the message first names the key alone and then
// both. The previous archive must survive both failed exports.
TEST_F(DBOperationTest, AnExportWritesTheDevicesTheirGroupsAndTheKeyTogetherOrNoArchive)
{
    ASSERT_EQ(Export(User("backup.zip")), 0);
    const QByteArray previous = ReadFile(User("backup.zip"));
    ASSERT_TRUE(QFile::remove(Program("DevicePlugin.key")));
    Zezoz::Error::SetLastError(0, 0);
    EXPECT_NE(Export(User("backup.zip")), 0);
    EXPECT_EQ(ViewBroker::CErrorInfo::GetErrorInfo(), QString("The archive would lack DevicePlugin.key: ") + kTogether);
    EXPECT_EQ(Zezoz::Error::GetLastError(), (Zezoz::ErrorCode{0, kArchiveFailed}));
    ASSERT_TRUE(QFile::remove(Program("Device")));
    EXPECT_NE(Export(User("backup.zip")), 0);
    EXPECT_EQ(ViewBroker::CErrorInfo::GetErrorInfo(),
              QString("The archive would lack Device and DevicePlugin.key: ") + kTogether);
    EXPECT_EQ(ReadFile(User("backup.zip")), previous);
    EXPECT_TRUE(MaintainFiles().isEmpty());
    EXPECT_TRUE(TempLeft().isEmpty());
}

// A file of a pending import goes by its name: a database in place of the
// program's configuration file is never put over it.
TEST_F(DBOperationTest, ATopLevelFileOfAnImportIsADatabaseByItsNameNeverByWhatItHolds)
{
    WriteFile(Program("Setup.xml"), kSetup);
    WriteFile(Program("DESetup.xml"), DESetupText());
    const QByteArray database = QByteArray::fromStdString(SQLiteBytes(m_user, "not a configuration"));
    // Put there directly, because an import would refuse these two files before they became
    // pending.
    ASSERT_NO_FATAL_FAILURE(MakePendingImport({{"Setup.xml", database}, {"DESetup.xml", database}}));

    CDBCheckImpl impl;
    ViewBroker::CDBCheckOperation operation(&impl);
    ASSERT_EQ(operation.Exec(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
    // The program's own configuration file must keep its contents although a database of the same
    // name was pending.
    EXPECT_TRUE(ReadFile(Program("Setup.xml")) == kSetup) << "Setup.xml was replaced";
    EXPECT_TRUE(ReadFile(Program("DESetup.xml")) == DESetupText()) << "DESetup.xml was replaced";
    // Left where the configuration step reads (and refuses) them.
    EXPECT_EQ(MaintainFiles(), (QStringList{"DESetup.xml", "Setup.xml"}));
}

// The takeover keeps its own record and the pending set in maintain/:
// nothing of an import lands on their names.
TEST_F(DBOperationTest, NothingOfAnImportLandsOnTheTakeoversOwnFiles)
{
    // Apart from Setup.xml the paths are names the takeover uses itself: its journal, the pending
    // set, a failed set and a staging folder. The manifest lists them correctly, so they have to
    // be refused for their names.
    ASSERT_NO_FATAL_FAILURE(MakePendingImport({{"Setup.xml", kSetup},
                                               {"takeover-journal/x", "talvix-takeover 1\ncommit\n"},
                                               {"import/manifest", "talvix-import 1\n"},
                                               {"import.failed/manifest", "talvix-import 1\n"},
                                               {".import-a1B2c3/set/manifest", "talvix-import 1\n"}}));
    // A planted journal or import would take effect at the following start, so a single start
    // would not be enough to show that nothing was left.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the start that takes the import over" : "the start after it");
        CDBCheckImpl impl;
        ViewBroker::CDBCheckOperation operation(&impl);
        ASSERT_EQ(operation.Exec(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
        EXPECT_EQ(operation.GetTakeOverError(), QString());
        EXPECT_EQ(MaintainFiles().join(' ').toStdString(), "Setup.xml");
    }
}

// The pictures a takeover put in maintain/map/, at that start and later
// ones: only those are copied into map/, each removed only once its copy is
// in place; whatever else stands in maintain/map/ is left as it is.
TEST_F(DBOperationTest, OnlyThePicturesATakeoverPutInMaintainMapAreTakenOverAndEachStaysUntilItsCopyIsInPlace)
{
    const QString pictures = Program("maintain/map/");
    // Besides the import's picture the folder gets a sub-folder, a loose picture, a FIFO and a
    // link, none of which a takeover put there.
    ASSERT_TRUE(QDir().mkpath(pictures + "sub"));
    ASSERT_TRUE(QDir().mkpath(Program("map")));
    WriteFile(Program("map/door.jpg"), "old door");
    WriteFile(pictures + "loose.jpg", "a picture no takeover put there");
    ASSERT_EQ(mkfifo((pictures + "fifo.jpg").toUtf8().constData(), 0600), 0);
    WriteFile(User("mine.jpg"), "the user's own");
    ASSERT_TRUE(QFile::link(User("mine.jpg"), pictures + "link.jpg"));
    ASSERT_NO_FATAL_FAILURE(MakePendingImport({{"map/door.jpg", "new door"}}));

    // Run as a start runs it, on a thread of its own: a start that waited on
    // the FIFO would otherwise hang the test rather than fail it.
    const auto start = [this, pictures] {
        std::future<QString> told = std::async(std::launch::async, [] {
            CDBCheckImpl impl;
            ViewBroker::CDBCheckOperation operation(&impl);
            return operation.Exec() == 0 ? operation.GetTakeOverError() : QString("the check failed");
        });
        if (told.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
            ADD_FAILURE() << "the start waits on the FIFO";
            // A reader stuck on the FIFO goes on once a writer has opened it. Without O_NONBLOCK
            // this open could itself wait for a reader; with it, the call fails at once when there
            // is none. The start can then end, and get() below returns.
            const int writer = open((pictures + "fifo.jpg").toUtf8().constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                close(writer);
        }
        return told.get();
    };

    EXPECT_EQ(start().toStdString(), "");
    // The imported picture replaces one of the same name that was already in map/.
    EXPECT_EQ(ReadFile(Program("map/door.jpg")), "new door");
    EXPECT_FALSE(QFileInfo::exists(pictures + "door.jpg"));
    EXPECT_EQ(ReadFile(pictures + "loose.jpg"), "a picture no takeover put there");
    EXPECT_TRUE(QFileInfo(pictures + "link.jpg").isSymLink());
    EXPECT_EQ(ReadFile(User("mine.jpg")), "the user's own");
    // With the System flag a FIFO or a dead link copied into map/ would be listed as well.
    EXPECT_EQ(QDir(Program("map")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{"door.jpg"});
    // A second start with nothing pending: the loose picture must not be taken for a left-over of
    // the first takeover.
    EXPECT_EQ(start().toStdString(), "");
    EXPECT_EQ(ReadFile(pictures + "loose.jpg"), "a picture no takeover put there");

    // Nor into a map/ that is a link: the picture waits in maintain/map/.
    ASSERT_NO_FATAL_FAILURE(MakePendingImport({{"map/gate.jpg", "new gate"}}));
    // The real folder is set aside in the user's folder and a link takes its place; both are put
    // back after the check.
    ASSERT_TRUE(QDir().rename(Program("map"), User("map")));
    ASSERT_TRUE(QDir().mkpath(User("pictures")));
    ASSERT_TRUE(QFile::link(User("pictures"), Program("map")));
    EXPECT_EQ(start().toStdString(), "These pictures of an import were not taken over and stay in \"maintain/map\": "
                                     "gate.jpg (the folder map cannot be made: \"map\" in the program folder is a "
                                     "link, or not the folder or file the program keeps there: it is not the "
                                     "program's own, and nothing is read or changed through it).");
    EXPECT_TRUE(QDir(User("pictures")).isEmpty());
    EXPECT_EQ(ReadFile(pictures + "gate.jpg"), "new gate");
    ASSERT_TRUE(QFile::remove(Program("map")));
    ASSERT_TRUE(QDir().rename(User("map"), Program("map")));

    // A copy that fails keeps the picture for the next start.
    {
        // The full disk lasts for this block only. The start after it has room again and must
        // bring the picture over without a new import.
        FullDisk full;
        ASSERT_TRUE(full.IsFull());
        EXPECT_EQ(start().toStdString(), "These pictures of an import were not taken over and stay in "
                                         "\"maintain/map\": gate.jpg (File too large).");
    }
    EXPECT_EQ(ReadFile(pictures + "gate.jpg"), "new gate");
    // The failed copy must not leave a partial picture under the final name.
    EXPECT_FALSE(QFileInfo::exists(Program("map/gate.jpg")));
    EXPECT_EQ(start().toStdString(), "");
    EXPECT_EQ(ReadFile(Program("map/gate.jpg")), "new gate");
    EXPECT_FALSE(QFileInfo::exists(pictures + "gate.jpg"));

    // One changed in place, or one that another file took the place of,
    // before it was copied, is not the import's: what stands there is left
    // as it is.
    ASSERT_NO_FATAL_FAILURE(MakePendingImport({{"map/hall.jpg", "new hall"}, {"map/porch.jpg", "new porch"}}));
    // A plain file where the folder belongs makes the copy impossible. The two new pictures thus
    // get as far as maintain/map/ and wait there, which lets the test change them before the next
    // start.
    ASSERT_TRUE(QDir(Program("map")).removeRecursively());
    WriteFile(Program("map"), "a file where map/ belongs");
    EXPECT_TRUE(start().startsWith("These pictures of an import were not taken over and stay in \"maintain/map\": "
                                   "hall.jpg (the folder map cannot be made"));
    ASSERT_TRUE(QFile::remove(Program("map")));
    // The first picture is rewritten in place and stays the same file with new contents. The
    // second is removed and written anew, so another file has its name. Both ways have to be
    // noticed.
    WriteFile(pictures + "hall.jpg", "the user's hall");
    ASSERT_TRUE(QFile::remove(pictures + "porch.jpg"));
    WriteFile(pictures + "porch.jpg", "the user's porch");
    EXPECT_EQ(start().toStdString(), "What stands in \"maintain/map\" in place of these pictures of an import is not "
                                     "what the import put there: it is left as it is, and they are not taken over: "
                                     "hall.jpg, porch.jpg.");
    EXPECT_EQ(ReadFile(pictures + "hall.jpg"), "the user's hall");
    EXPECT_EQ(ReadFile(pictures + "porch.jpg"), "the user's porch");
    EXPECT_FALSE(QFileInfo::exists(Program("map/hall.jpg")) || QFileInfo::exists(Program("map/porch.jpg")));
    // The changed pictures are told of once; after that they are no longer waited for, and the
    // start is silent.
    EXPECT_EQ(start().toStdString(), "");

    // Nothing is taken through a link: not at maintain/map, not at maintain.
    ASSERT_TRUE(QDir(pictures).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(User("linked/map")));
    WriteFile(User("linked/map/yard.jpg"), "the user's yard");
    ASSERT_TRUE(QFile::link(User("linked/map"), Program("maintain/map")));
    EXPECT_EQ(start().toStdString(), "\"maintain/map\" in the program folder is a link, or not the folder or file the "
                                     "program keeps there: it is not the program's own, and nothing is read or "
                                     "changed through it. No picture of an import is taken over from it.");
    // The link goes first, so that clearing maintain/ cannot reach the user's folder through it.
    // The second removal runs only when the first one worked.
    ASSERT_TRUE(QFile::remove(Program("maintain/map")) && QDir(Program("maintain")).removeRecursively());
    ASSERT_TRUE(QFile::link(User("linked"), Program("maintain")));
    // With maintain itself a link this step reports nothing, and the picture behind it is neither
    // moved nor copied.
    EXPECT_EQ(start().toStdString(), "");
    EXPECT_EQ(ReadFile(User("linked/map/yard.jpg")), "the user's yard");
    EXPECT_FALSE(QFileInfo::exists(Program("map/yard.jpg")));
}
