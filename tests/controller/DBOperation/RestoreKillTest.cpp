// A restore killed before any of its file operations, in the import and in
// the next start's takeover: the databases in use ("Device", its key,
// "Entity", "System") are afterwards all the old ones or all the imported
// ones, never some of each, and nothing of the import is left behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <sqlite3.h>

#include "DBCheckImpl.h"
#include "DBImportImpl.h"
#include "DBOperationFixture.h"
#include "DBUtil.h"
#include "DbSchema.h"
#include "DeviceDBOperation.h"
#include "EventBound.h"
#include "Leftovers.h"
#include "WithoutFileRights.h"
#include "callrecorder/Injection.h"
#include "schemashift/DBUpdate.h"
#include "viewbroker/DBOperation.h"
#include "viewbroker/ErrorInfo.h"
#include "viewbroker/FolderAt.h"
#include "viewbroker/takeover/ReadAt.h"
#include "viewbroker/takeover/Untaken.h"
#include "vyr/vyr.h"

using namespace talvix;
using namespace talvix::test;

namespace {

// What each of the two sets holds, so that a live "Entity" can be checked
// whole against the set its marker names.
struct SetContents
{
    std::string marker;
    char keyByte;
    std::vector<std::string> groups;
    std::vector<std::string> cameras;
};
const SetContents kOld = {"old", 'o', {"Lobby"}, {"Door", "Gate"}};
const SetContents kImported = {"imported", 'i', {"Hall", "Yard"}, {"Desk", "Dock", "Roof"}};
const char kImportedSetup[] = "<ClientConfig><Imported><Value>1</Value></Imported></ClientConfig>";

void Exec(const QString &db, const std::string &sql, const std::vector<std::string> &values)
{
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    for (size_t i = 0; i < values.size(); ++i)
        sqlite3_bind_text(statement, static_cast<int>(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(handle);
}

std::vector<std::string> Column(const QString &db, const char *sql)
{
    std::vector<std::string> values;
    sqlite3 *handle = nullptr;
    if (sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                values.push_back(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
    return values;
}

// An archive of configuration files and pictures only, and what the start
// leaves in maintain/ and map/ of it once taken over.
const char kImportedLayout[] = "<Config><Imported/></Config>";
const std::vector<std::pair<QString, QByteArray>> kConfigurationFiles = {
    {"maintain/Setup.xml", kImportedSetup},
    {"maintain/DESetup.xml", DESetupText()},
    {"maintain/WidgetLayout/CustomWidgetLayout.xml", kImportedLayout},
    {"map/door.jpg", "picture of the door"},
    {"map/gate.jpg", "picture of the gate"},
};

// A folder of the user's at path, and what it holds.
QStringList MakeUsersFolder(const QString &path)
{
    QDir(path).removeRecursively();
    QFile::remove(path);
    EXPECT_TRUE(QDir().mkpath(path + "/photos"));
    WriteFile(path + "/notes.txt", "mine");
    WriteFile(path + "/photos/beach.jpg", "mine too");
    return {"notes.txt", "photos/beach.jpg"};
}

// Every file under base (not through a link) with the SHA-256 of its
// bytes: a user's folder compared byte for byte.
std::map<QString, QByteArray> Sums(const QString &base)
{
    std::map<QString, QByteArray> sums;
    QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        sums[path.mid(base.size())] = QCryptographicHash::hash(ReadFile(path), QCryptographicHash::Sha256).toHex();
    }
    return sums;
}

// A hook that, just before the call named by before ("<operation>[#N]
// <path>"), moves what stands at place to away and the user's folder own
// there.
QString UsersFolderHook(const QString &before, const QString &place, const QString &away, const QString &own)
{
    return QString("%1 rename %2 %3\n%1 rename %4 %2").arg(before, place, away, own);
}

struct ChildResult
{
    bool killed = false;
    int exitCode = -1;
    QString output;
};

class RestoreKillTest : public DBOperationTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DBOperationTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(MakeSet(m_program, kOld));
        // The program folder as each round starts it.
        for (const QString &file : QDir(m_program).entryList(QDir::Files))
            m_pristine[file] = ReadFile(Program(file));
        // The archive of the imported set, with a configuration file.
        const QString source = m_root + "/source/";
        ASSERT_TRUE(QDir().mkpath(source));
        ASSERT_NO_FATAL_FAILURE(MakeSet(source, kImported));
        std::vector<ZipEntry> entries;
        for (const char *name : {"Device", "DevicePlugin.key", "Entity", "System"})
            entries.push_back({name, ReadFile(source + name).toStdString()});
        entries.push_back({"Setup.xml", kImportedSetup});
        ASSERT_NO_FATAL_FAILURE(MakeZip(User("backup.zip").toStdString(), entries));
        SetDBOperationMapGetter([this](DBOperationMap &map) { map["Device"] = &m_device; });
    }

    void MakeSet(const QString &folder, const SetContents &set)
    {
        std::string error;
        for (const char *name : {"Entity", "System", "Device"}) {
            QFile::remove(folder + name);
            ASSERT_TRUE(dbschema::CreateDatabaseFromSchema(Program(QString("schema/%1.sql").arg(name)).toStdString(),
                                                           (folder + name).toStdString(), &error))
                << error;
            MakeMarkedDB(folder + name, set.marker);
        }
        for (const std::string &group : set.groups)
            Exec(folder + "Entity", "INSERT INTO Grouping (Name) VALUES (?)", {group});
        for (const std::string &camera : set.cameras)
            Exec(folder + "Entity", "INSERT INTO Camera (GroupID, Name) VALUES (1, ?)", {camera});
        WriteFile(folder + "DevicePlugin.key", QByteArray(32, set.keyByte));
    }

    // The program folder as it was before the first round, nothing else.
    void Reset()
    {
        for (const QFileInfo &entry :
             QDir(m_program).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            if (entry.fileName() == "schema")
                continue;
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
        for (const auto &file : m_pristine) {
            WriteFile(Program(file.first), file.second);
            QFile::setPermissions(Program(file.first), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        QDir(m_temp).removeRecursively();
        QDir().mkpath(m_temp);
    }

    // Which set is live: "old" or "imported" when every file is of that
    // set, whole; otherwise what is found.
    std::string LiveSet() const
    {
        const std::string marker = ReadMarker(Program("Entity"));
        for (const SetContents *set : {&kOld, &kImported}) {
            if (marker != set->marker)
                continue;
            std::string mixed;
            if (ReadMarker(Program("System")) != set->marker)
                mixed += " System:" + ReadMarker(Program("System"));
            if (ReadMarker(Program("Device")) != set->marker)
                mixed += " Device:" + ReadMarker(Program("Device"));
            if (ReadFile(Program("DevicePlugin.key")) != QByteArray(32, set->keyByte))
                mixed += " another key";
            if (Column(Program("Entity"), "SELECT Name FROM Grouping ORDER BY ID") != set->groups)
                mixed += " groups missing";
            if (Column(Program("Entity"), "SELECT Name FROM Camera ORDER BY ID") != set->cameras)
                mixed += " cameras missing";
            return mixed.empty() ? set->marker : "mixed: Entity " + marker + mixed;
        }
        return "mixed: Entity " + marker;
    }

    // Leftovers of the restore: files of the takeover beside the live ones,
    // staging folders, a journal, the pending import, the temporary folder.
    QStringList Leftovers() const
    {
        QStringList left;
        for (const QString &file : QDir(m_program).entryList({"*.takeover*"}, QDir::Files | QDir::Hidden))
            left << file;
        for (const QString &entry : QDir(Program("maintain"))
                                        .entryList({".import-*", "import", "takeover-journal*"},
                                                   QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            left << "maintain/" + entry;
        for (const QString &entry : TempLeft())
            left << "tmp/" + entry;
        return left;
    }

    // With fail, lines "<operation> <errno> <path>" of file operations the
    // child's disk fails; with hook, lines "<operation>[#N] <path> <action>
    // <from> <to>" of what comes to stand somewhere just before one.
    ChildResult RunChild(const QStringList &arguments, int killAt, const QString &log = QString(),
                         const QString &fail = QString(), const QString &hook = QString())
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", TALVIX_KILL_SHIM);
        env.insert("KILLSHIM_UNDER", m_root + "/");
        env.insert("KILLSHIM_AT", QString::number(killAt));
        if (!log.isEmpty())
            env.insert("KILLSHIM_LOG", log);
        if (!fail.isEmpty())
            env.insert("KILLSHIM_FAIL", fail);
        if (!hook.isEmpty())
            env.insert("KILLSHIM_HOOK", hook);
        env.insert("TMPDIR", m_temp);
        // In a sanitizer build the shim comes before the sanitizer's runtime.
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        child.setProcessEnvironment(env);
        child.start(TALVIX_RESTORE_CHILD, arguments);
        ChildResult result;
        if (!child.waitForFinished(talvix::test::kProcessBoundMs)) {
            child.kill();
            child.waitForFinished();
            ADD_FAILURE() << "the child did not end";
            return result;
        }
        result.killed = child.exitStatus() == QProcess::CrashExit;
        result.exitCode = child.exitCode();
        result.output = QString::fromUtf8(child.readAllStandardOutput());
        return result;
    }

    // The next start's clean-up and database check, in this process (with
    // the check's implementation given, or the program's own).
    QString Start(int *exec = nullptr, CDBCheckImpl *check = nullptr)
    {
        Talvix::RemoveLeftoversOfKilledRuns(m_program);
        CDBCheckImpl own;
        ViewBroker::CDBCheckOperation operation(check != nullptr ? check : &own);
        const int result = operation.Exec();
        if (exec)
            *exec = result;
        else
            EXPECT_EQ(result, 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
        const QString told = operation.GetTakeOverError();
        operation.TakeOverErrorShown();
        return told;
    }

    // The phase line of the takeover's journal; empty when there is none.
    QString JournalPhase() const
    {
        const QStringList lines = QString::fromUtf8(ReadFile(Program("maintain/takeover-journal"))).split('\n');
        return lines.size() > 1 ? lines[1] : QString();
    }

    // The imported set made pending, as the import of a running program leaves it.
    void MakePending()
    {
        CDBImportImpl importer;
        ViewBroker::CDBImportOperation import(&importer);
        import.SetImportedFile(User("backup.zip"));
        ASSERT_EQ(import.Exec(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
    }

    // A start on maintain/ and the pending set as a read-only mount leaves
    // them; writable again afterwards.
    QString StartOnReadOnlyMaintain()
    {
        const QByteArray maintain = QFile::encodeName(Program("maintain"));
        const QByteArray pending = QFile::encodeName(Program("maintain/import"));
        EXPECT_EQ(chmod(maintain.constData(), 0555), 0);
        EXPECT_EQ(chmod(pending.constData(), 0555), 0);
        QString told;
        {
            WithoutFileRights rights;
            EXPECT_TRUE(rights.Holds());
            told = Start();
        }
        EXPECT_EQ(chmod(maintain.constData(), 0700), 0);
        EXPECT_EQ(chmod(pending.constData(), 0700), 0);
        return told;
    }

    QStringList SetAside() const
    {
        return QDir(Program("maintain")).entryList({"import.failed*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // The archive of kConfigurationFiles imported: pending for the next start.
    void ImportConfiguration()
    {
        if (!QFileInfo::exists(User("configuration.zip"))) {
            std::vector<ZipEntry> configuration;
            for (const auto &file : kConfigurationFiles)
                configuration.push_back({QFileInfo(file.first).fileName().toStdString(), file.second.toStdString()});
            ASSERT_NO_FATAL_FAILURE(MakeZip(User("configuration.zip").toStdString(), configuration));
        }
        CDBImportImpl importer;
        ViewBroker::CDBImportOperation import(&importer);
        import.SetImportedFile(User("configuration.zip"));
        ASSERT_EQ(import.Exec(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
    }

    // What a configuration takeover leaves at any point, told: "Setup.xml"
    // in maintain/ only with its "DESetup.xml" (and, once a start ended,
    // "DESetup.xml" only with its "Setup.xml"), every picture taken over,
    // waiting in maintain/map/ or in the set (or in movedTo, where the
    // program's own folder was moved with them), and nothing said of
    // databases.
    void ExpectConfigurationSound(const QString &told, bool ended = true, const QString &movedTo = QString()) const
    {
        EXPECT_FALSE(told.contains("database", Qt::CaseInsensitive)) << told.toStdString();
        const bool setup = QFileInfo::exists(Program("maintain/Setup.xml"));
        const bool desetup = QFileInfo::exists(Program("maintain/DESetup.xml"));
        EXPECT_TRUE(desetup || !setup) << "Setup.xml without its DESetup.xml";
        if (ended) {
            EXPECT_EQ(setup, desetup) << "DESetup.xml without its Setup.xml";
        }
        if (setup) {
            EXPECT_EQ(ReadFile(Program("maintain/Setup.xml")), kImportedSetup);
            EXPECT_EQ(ReadFile(Program("maintain/DESetup.xml")), DESetupText());
        }
        QStringList places = {"map/", "maintain/map/"};
        for (const QString &set : QDir(Program("maintain")).entryList({"import*"}, QDir::Dirs))
            places << "maintain/" + set + "/files/map/";
        for (const auto &file : kConfigurationFiles) {
            if (!file.first.startsWith("map/"))
                continue;
            const QString picture = QFileInfo(file.first).fileName();
            const auto holds = [&](const QString &place) { return ReadFile(Program(place + picture)) == file.second; };
            EXPECT_TRUE(std::any_of(places.begin(), places.end(), holds) ||
                        (!movedTo.isEmpty() && ReadFile(movedTo + "/" + picture) == file.second))
                << picture.toStdString() << " lost";
        }
    }

    // One file operation: the Nth call of an operation that names a path
    // (first or second), as the shim counts them.
    struct Step
    {
        QString call; // "<operation>#<N>"
        QString path;
    };

    // Every file operation of a start that takes the configuration import
    // over without faults.
    std::vector<Step> ConfigurationTakeoverSteps()
    {
        Reset();
        ImportConfiguration();
        return StartSteps();
    }

    // Every file operation of a start on the program folder as it is, without faults.
    std::vector<Step> StartSteps()
    {
        const QString log = m_root + "/operations.log";
        QFile::remove(log);
        qputenv("KILLSHIM_SYNCS", "1");
        const ChildResult logged = RunChild({"start", m_program}, 0, log);
        qunsetenv("KILLSHIM_SYNCS");
        EXPECT_EQ(logged.exitCode, 0) << logged.output.toStdString();
        std::vector<Step> steps;
        std::map<QString, int> calls; // by operation and path
        for (const QString &line : QString::fromUtf8(ReadFile(log)).split('\n')) {
            const QStringList fields = line.split(' ');
            if (fields.size() < 3 || fields[1] == "fdatasync")
                continue;
            for (int i = 2; i < fields.size(); ++i) {
                if (!fields[i].isEmpty() && (i == 2 || fields[i] != fields[2]))
                    ++calls[fields[1] + ' ' + fields[i]];
            }
            // A temporary's name differs at every run: the step goes by the
            // name it is renamed to.
            const QString path = fields[2].contains(VYR_PRIVATE_TEMP_MARK) ? fields.value(3) : fields[2];
            if (!path.isEmpty() && !path.contains(VYR_PRIVATE_TEMP_MARK))
                steps.push_back({QString("%1#%2").arg(fields[1]).arg(calls[fields[1] + ' ' + path]), path});
        }
        return steps;
    }

    // The file operation with which a takeover of the pending import puts
    // the new "Entity" in place, from a start that is not killed (0 when
    // there is none).
    int SwapStep()
    {
        MakePending();
        const QString log = m_root + "/operations.log";
        EXPECT_EQ(RunChild({"start", m_program}, 0, log).exitCode, 0);
        int swap = 0;
        for (const QString &line : QString::fromUtf8(ReadFile(log)).split('\n')) {
            const QStringList fields = line.split(' ');
            if (fields.size() == 4 && fields[1] == "rename" && fields[2] == Program("Entity.takeover-new") &&
                fields[3] == Program("Entity"))
                swap = fields[0].toInt();
        }
        return swap;
    }

    // Those steps that a hook can come just before (the shim hooks no
    // flush), and the opens of the pictures to copy them.
    std::vector<Step> HookableConfigurationTakeoverSteps()
    {
        std::vector<Step> steps;
        for (const Step &step : ConfigurationTakeoverSteps()) {
            if (!step.call.startsWith("fsync"))
                steps.push_back(step);
        }
        for (const char *picture : {"door.jpg", "gate.jpg"})
            steps.push_back({"openat#1", Program(QString("maintain/map/") + picture)});
        return steps;
    }

    DevicePlugin::CDeviceDBOperation m_device;
    std::map<QString, QByteArray> m_pristine;
};

// How many rounds a sweep may take before it counts as endless.
const int kMaxRounds = 200;

} // namespace

TEST_F(RestoreKillTest, AnImportKilledBeforeAnyFileOperationLeavesTheOldSetOrTheWholeImportedOne)
{
    std::set<std::string> outcomes;
    int kills = 0;
    for (int n = 1; n <= kMaxRounds; ++n) {
        SCOPED_TRACE("killed before file operation " + std::to_string(n));
        Reset();
        const ChildResult child = RunChild({"import", m_program, User("backup.zip")}, n);
        ASSERT_TRUE(child.killed || child.exitCode == 0) << child.output.toStdString();
        EXPECT_EQ(TempLeft(), QStringList()) << "the import put something outside the program folder";

        EXPECT_EQ(Start(), QString());
        const std::string live = LiveSet();
        outcomes.insert(live);
        EXPECT_TRUE(live == "old" || live == "imported") << live;
        EXPECT_EQ(Leftovers().join(' ').toStdString(), "");
        if (!child.killed) {
            EXPECT_EQ(live, "imported");
            EXPECT_EQ(ReadFile(Program("maintain/Setup.xml")), kImportedSetup);
            break;
        }
        ++kills;
    }
    EXPECT_GT(kills, 10) << "the kill shim did not stop the import";
    EXPECT_EQ(outcomes, (std::set<std::string>{"old", "imported"}));
}

// How the start after a killed takeover goes on.
enum class Retake {
    Succeeds,      // the retake goes through
    Fails,         // the retake cannot copy "System"
    FailedBefore,  // the killed takeover was failing itself (its second file not put in place)
};

void PrintTo(Retake retake, std::ostream *os)
{
    switch (retake) {
    case Retake::Succeeds:
        *os << "RetakeSucceeds";
        return;
    case Retake::Fails:
        *os << "RetakeFails";
        return;
    case Retake::FailedBefore:
        break;
    }
    *os << "TakeoverWasFailing";
}

class TakeOverKillTest : public RestoreKillTest, public ::testing::WithParamInterface<Retake>
{
};

TEST_P(TakeOverKillTest, TheNextStartFinishesOrUndoesTheWholeSet)
{
    const Retake retake = GetParam();
    std::set<std::string> outcomes;
    int kills = 0;
    for (int n = 1; n <= kMaxRounds; ++n) {
        SCOPED_TRACE("killed before file operation " + std::to_string(n));
        Reset();
        ASSERT_NO_FATAL_FAILURE(MakePending());
        QStringList arguments = {"start", m_program};
        if (retake == Retake::FailedBefore)
            arguments << "2";
        const ChildResult child = RunChild(arguments, n);
        ASSERT_TRUE(child.killed || retake == Retake::FailedBefore || child.exitCode == 0)
            << child.output.toStdString();
        if (retake == Retake::Fails) {
            QFile::remove(Program("System.takeover-new"));
            ASSERT_TRUE(QDir().mkpath(Program("System.takeover-new/in-the-way")));
        }
        // A takeover the kill found failing, or failed, is never tried again.
        const QString phase = JournalPhase();
        const bool failed = phase.startsWith("failed") || phase.startsWith("end import.failed");

        const QString told = Start();
        const std::string live = LiveSet();
        outcomes.insert(live);
        if (failed) {
            EXPECT_EQ(live, "old") << phase.toStdString();
        }
        if (retake == Retake::Succeeds) {
            EXPECT_EQ(live, "imported") << told.toStdString();
        } else {
            ASSERT_TRUE(live == "old" || live == "imported") << live;
            // An import that was not taken over is set aside and named.
            if (live == "old") {
                EXPECT_EQ(SetAside(), QStringList{"import.failed"});
                // Told by the start that set it aside: this one, or the child when it ran to its end.
                EXPECT_TRUE((told + child.output).contains("maintain/import.failed")) << told.toStdString();
            }
        }
        QDir(Program("System.takeover-new")).removeRecursively();
        EXPECT_EQ(Leftovers().join(' ').toStdString(), "");
        // No later start changes anything.
        EXPECT_EQ(Start(), QString());
        EXPECT_EQ(LiveSet(), live);
        if (!child.killed) {
            EXPECT_EQ(live, retake == Retake::FailedBefore ? "old" : "imported");
            break;
        }
        ++kills;
    }
    EXPECT_GT(kills, 10) << "the kill shim did not stop the takeover";
    if (retake != Retake::Succeeds) {
        EXPECT_EQ(outcomes, (std::set<std::string>{"old", "imported"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Retakes, TakeOverKillTest,
                         ::testing::Values(Retake::Succeeds, Retake::Fails, Retake::FailedBefore),
                         [](const ::testing::TestParamInfo<Retake> &info) {
                             return ::testing::PrintToString(info.param);
                         });

TEST_F(RestoreKillTest, AnOriginalThatCannotBePutBackStaysUnderItsKeptNameAndStopsTheStart)
{
    // Where the takeover puts the new "Entity" in place, from a run that is
    // not killed.
    const int swap = SwapStep();
    ASSERT_GT(swap, 0);

    // Killed just after it; then something in the way of putting the
    // original back.
    Reset();
    ASSERT_NO_FATAL_FAILURE(MakePending());
    ASSERT_TRUE(RunChild({"start", m_program}, swap + 1).killed);
    const QByteArray original = m_pristine.at("Entity");
    ASSERT_EQ(ReadFile(Program("Entity.takeover-old")), original);
    ASSERT_TRUE(QFile::remove(Program("Entity")));
    ASSERT_TRUE(QDir().mkpath(Program("Entity/in-the-way")));

    int exec = 0;
    Start(&exec);
    EXPECT_NE(exec, 0);
    const QString why = ViewBroker::CErrorInfo::GetErrorInfo();
    EXPECT_TRUE(why.contains("The file Entity ") && why.contains("kept as Entity.takeover-old")) << why.toStdString();
    EXPECT_EQ(ReadFile(Program("Entity.takeover-old")), original);

    // Once the way is clear, the next start puts it back and takes the import over again.
    QDir(Program("Entity")).removeRecursively();
    EXPECT_EQ(Start(), QString());
    EXPECT_EQ(LiveSet(), "imported");
}

TEST_F(RestoreKillTest, APendingImportThatDoesNotMatchItsListIsRemovedAndTold)
{
    struct Case
    {
        const char *what;
        std::function<void()> damage;
    };
    // One byte changed, the size kept.
    const auto flip = [this](const QString &file) {
        QByteArray bytes = ReadFile(Program("maintain/import/files/" + file));
        ASSERT_FALSE(bytes.isEmpty()) << file.toStdString();
        bytes[0] = static_cast<char>(bytes[0] ^ 1);
        WriteFile(Program("maintain/import/files/" + file), bytes);
    };
    const Case cases[] = {
        {"a file cut short", [this] { WriteFile(Program("maintain/import/files/Entity"), "SQLite format 3"); }},
        {"the key changed at its size", [&flip] { flip("dbfiles/DevicePlugin.key"); }},
        {"Setup.xml changed at its size", [&flip] { flip("Setup.xml"); }},
        {"a file missing", [this] { QFile::remove(Program("maintain/import/files/System")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        ASSERT_NO_FATAL_FAILURE(MakePending());
        c.damage();
        const QString told = Start();
        EXPECT_TRUE(told.contains("incomplete")) << told.toStdString();
        EXPECT_EQ(LiveSet(), "old");
        EXPECT_EQ(Leftovers().join(' ').toStdString(), "");
    }
}

// What no list of a pending set names (a note of the operator's, a folder of
// theirs) is not the set's: the set is judged by its listed files alone, and
// what is not its own stays byte for byte, named, at the start and the next.
// A folder of the operator's at a listed file's place is no file of the set:
// the set waits whole, and nothing in it is removed.
TEST_F(RestoreKillTest, WhatNoListOfAPendingSetNamesIsLeftAndNamedAndNeverRemovedWithTheSet)
{
    const QString files = "maintain/import/files/";
    const std::map<QString, QByteArray> beside = {{"note.txt", "mine"}, {"mine/x.txt", "mine too"}};
    const std::map<QString, QByteArray> inTheWay = {{"Setup.xml/x.txt", "in the way"}};
    const struct
    {
        const char *what;
        const std::map<QString, QByteArray> &own;
        const char *removed; // a listed file of the set taken away first
        const char *live;
        bool waits;
        QStringList told;
    } cases[] = {
        {"beside a whole set", beside, nullptr, "imported", false,
         {"What no list of the import names is not the import's, and it is left as it is: "
          "\"maintain/import/files/mine\", \"maintain/import/files/note.txt\"."}},
        {"beside a set with a file missing", beside, "System", "old", false,
         {"incomplete (the file System is missing)", "\"maintain/import/files/note.txt\""}},
        {"at a listed file's place", inTheWay, "Setup.xml", "old", true,
         {"\"maintain/import/files/Setup.xml\" in the program folder is a link, or not the folder or file",
          "It waits as it is, and nothing in it is removed."}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        ASSERT_NO_FATAL_FAILURE(MakePending());
        if (c.removed != nullptr)
            ASSERT_TRUE(QFile::remove(Program(files + c.removed)));
        for (const auto &file : c.own) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(Program(files + file.first)).path()));
            WriteFile(Program(files + file.first), file.second);
        }
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            const QString told = Start();
            for (const QString &part : c.told)
                EXPECT_TRUE(start == 2 || told.contains(part)) << told.toStdString();
            EXPECT_EQ(LiveSet(), c.live);
            for (const auto &file : c.own)
                EXPECT_EQ(ReadFile(Program(files + file.first)), file.second) << file.first.toStdString();
            EXPECT_EQ(QFileInfo::exists(Program("maintain/import/manifest")), c.waits);
        }
        if (std::string(c.live) == "imported")
            EXPECT_EQ(ReadFile(Program("maintain/Setup.xml")), kImportedSetup) << "its listed copy was taken";
        if (c.waits) {
            // A later import replaces the waiting set whole: not with the operator's files in it.
            CDBImportImpl importer;
            ViewBroker::CDBImportOperation import(&importer);
            import.SetImportedFile(User("backup.zip"));
            EXPECT_NE(import.Exec(), 0);
            const QString refused = ViewBroker::CErrorInfo::GetErrorInfo();
            EXPECT_TRUE(refused.contains("holds what no list of it names, which would be removed with it: "
                                         "\"maintain/import/files/Setup.xml\""))
                << refused.toStdString();
            for (const auto &file : c.own)
                EXPECT_EQ(ReadFile(Program(files + file.first)), file.second) << file.first.toStdString();
        }
    }
}

TEST_F(RestoreKillTest, ALaterImportReplacesAnEarlierPendingOneWhole)
{
    ASSERT_NO_FATAL_FAILURE(MakePending());
    // A later archive with "System" only: the earlier "Entity", "Device"
    // and key are not taken over with it.
    const QString source = m_root + "/later/";
    ASSERT_TRUE(QDir().mkpath(source));
    ASSERT_NO_FATAL_FAILURE(MakeSet(source, kOld));
    MakeMarkedDB(source + "System", "later");
    ASSERT_NO_FATAL_FAILURE(
        MakeZip(User("later.zip").toStdString(), {{"System", ReadFile(source + "System").toStdString()}}));
    CDBImportImpl importer;
    ViewBroker::CDBImportOperation import(&importer);
    import.SetImportedFile(User("later.zip"));
    ASSERT_EQ(import.Exec(), 0) << importer.GetErrorMessage().toStdString();
    EXPECT_EQ(Start(), QString());
    EXPECT_EQ(ReadMarker(Program("Entity")), "old");
    EXPECT_EQ(ReadMarker(Program("System")), "later");
    EXPECT_EQ(ReadMarker(Program("Device")), "old");
    EXPECT_EQ(ReadFile(Program("DevicePlugin.key")), QByteArray(32, 'o'));
    EXPECT_FALSE(QFile::exists(Program("maintain/Setup.xml")));
    EXPECT_EQ(Leftovers().join(' ').toStdString(), "");
}

TEST_F(RestoreKillTest, ARefusedDeviceImportSaysWhy)
{
    struct Case
    {
        const char *what;
        std::vector<ZipEntry> entries;
        const char *why;
    };
    const std::string device = m_pristine.at("Device").toStdString();
    const std::string entity = m_pristine.at("Entity").toStdString();
    const std::string key = m_pristine.at("DevicePlugin.key").toStdString();
    const Case cases[] = {
        {"a key that is no key", {{"Device", device}, {"DevicePlugin.key", "short"}, {"Entity", entity}},
         "The file DevicePlugin.key is not a key."},
        {"a database without the device tables",
         {{"Device", m_pristine.at("System").toStdString()}, {"DevicePlugin.key", key}, {"Entity", entity}},
         "The file of database Device cannot be used: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(MakeZip(User("device.zip").toStdString(), c.entries));
        CDBImportImpl importer;
        ViewBroker::CDBImportOperation import(&importer);
        import.SetImportedFile(User("device.zip"));
        EXPECT_NE(import.Exec(), 0);
        const QString message = ViewBroker::CErrorInfo::GetErrorInfo();
        EXPECT_TRUE(message.startsWith("Failed to import database, no valid databasees. ")) << message.toStdString();
        EXPECT_TRUE(message.contains(c.why)) << message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Program("maintain/import")));
    }
}

TEST_F(RestoreKillTest, TakeoverMessagesNameTheUsersFiles)
{
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        const char *why;
    };
    const Case cases[] = {
        {"the update of a database fails",
         [] { SchemaShift::CDBUpdate::Injections().Inject("ImportData", 1, 1, 1); },
         "Failed to update database Entity."},
        {"a database cannot be written", [this] { ASSERT_TRUE(QDir().mkpath(Program("System.takeover-new/x"))); },
         "Failed to write database System (Is a directory)."},
        {"a file cannot be put in place", [] { ViewBroker::DBOperationInjections().Inject("TakeOver", 1, 1, 3); },
         "Failed to put the file DevicePlugin.key in place."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        ASSERT_NO_FATAL_FAILURE(MakePending());
        c.arrange();
        const QString told = Start();
        SchemaShift::CDBUpdate::Injections().Clear();
        ViewBroker::DBOperationInjections().Clear();
        EXPECT_TRUE(told.startsWith(QString("The imported databases were not taken over: ") + c.why))
            << told.toStdString();
        EXPECT_FALSE(told.contains("takeover")) << told.toStdString();
        EXPECT_EQ(LiveSet(), "old");
        EXPECT_EQ(SetAside(), QStringList{"import.failed"});
    }
}

TEST_F(RestoreKillTest, ALinkWhereTheStartLooksForAnImportIsLeftAloneAndTold)
{
    // A folder of the user's, with a file in a sub-folder too.
    const QString own = m_root + "/own/";
    const auto fill = [&own] {
        ASSERT_TRUE(QDir().mkpath(own + "photos"));
        WriteFile(own + "notes.txt", "mine");
        WriteFile(own + "photos/beach.jpg", "mine too");
    };
    const auto untouched = [&own] {
        EXPECT_EQ(ReadFile(own + "notes.txt"), "mine");
        EXPECT_EQ(ReadFile(own + "photos/beach.jpg"), "mine too");
    };

    {
        SCOPED_TRACE("maintain/import a link to the user's folder");
        Reset();
        ASSERT_NO_FATAL_FAILURE(fill());
        ASSERT_TRUE(QDir().mkpath(Program("maintain")));
        ASSERT_TRUE(QFile::link(own.chopped(1), Program("maintain/import")));
        for (int start = 0; start < 2; ++start) {
            const QString told = Start();
            EXPECT_TRUE(told.contains("\"maintain/import\" in the program folder is a link")) << told.toStdString();
            EXPECT_TRUE(QFileInfo(Program("maintain/import")).isSymLink());
            untouched();
            EXPECT_EQ(LiveSet(), "old");
        }
    }
    {
        // Every set the program makes pending holds its list.
        SCOPED_TRACE("maintain/import a folder of the user's");
        Reset();
        ASSERT_NO_FATAL_FAILURE(MakePending());
        QFile::remove(Program("maintain/import/manifest"));
        const QStringList files = FilesUnder(Program("maintain/import/"));
        for (int start = 0; start < 2; ++start) {
            const QString told = Start();
            EXPECT_TRUE(told.contains("\"maintain/import\" in the program folder is a folder that holds no import"))
                << told.toStdString();
            EXPECT_EQ(FilesUnder(Program("maintain/import/")), files);
            EXPECT_EQ(LiveSet(), "old");
        }
    }
    {
        SCOPED_TRACE("maintain a link to a folder that holds a whole pending import");
        Reset();
        ASSERT_NO_FATAL_FAILURE(MakePending());
        QDir(own).removeRecursively();
        ASSERT_TRUE(QDir().rename(Program("maintain"), own.chopped(1)));
        ASSERT_NO_FATAL_FAILURE(fill());
        ASSERT_TRUE(QFile::link(own.chopped(1), Program("maintain")));
        const QStringList pending = FilesUnder(own + "import/");
        ASSERT_FALSE(pending.isEmpty());
        const QString told = Start();
        EXPECT_TRUE(told.contains("\"maintain\" in the program folder is a link")) << told.toStdString();
        EXPECT_EQ(LiveSet(), "old");
        EXPECT_EQ(FilesUnder(own + "import/"), pending);
        untouched();
    }
}

// What a pending import leaves of its own once the operator moved out what
// no list of it named (README): its folders, real and empty. The start and
// an import remove them quietly; anything else at maintain/import (a folder
// of another name, a file, a link, even to an empty folder) is the
// operator's and stays, told, and refuses an import.
TEST_F(RestoreKillTest, ASetsOwnEmptyFoldersGoQuietlyAndAnythingElseAtTheImportPlaceStays)
{
    const QString place = Program("maintain/import/");
    const QString elsewhere = m_root + "/elsewhere";
    enum class Kind { Folder, File, LinkToEmptyFolder };
    struct Entry
    {
        const char *path; // below maintain/import
        Kind kind;
    };
    const struct
    {
        const char *what;
        std::vector<Entry> entries;
        bool own;
    } cases[] = {
        {"files/ alone", {{"files", Kind::Folder}}, true},
        {"files/ and the folders of a set",
         {{"files/dbfiles", Kind::Folder}, {"files/map", Kind::Folder}, {"files/WidgetLayout", Kind::Folder}},
         true},
        {"an empty folder of another name", {{"files/map", Kind::Folder}, {"files/mine", Kind::Folder}}, false},
        {"an empty folder beside files/", {{"files", Kind::Folder}, {"other", Kind::Folder}}, false},
        {"a note in a folder of a set", {{"files/map/note.txt", Kind::File}}, false},
        {"a link to an empty folder at a folder of a set", {{"files/map", Kind::LinkToEmptyFolder}}, false},
        {"a link to an empty folder at files/", {{"files", Kind::LinkToEmptyFolder}}, false},
    };
    const auto make = [&](const std::vector<Entry> &entries) {
        Reset();
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        ASSERT_TRUE(QDir().mkpath(place));
        for (const Entry &entry : entries) {
            const QString path = place + entry.path;
            ASSERT_TRUE(QDir().mkpath(entry.kind == Kind::Folder ? path : QFileInfo(path).path()));
            if (entry.kind == Kind::File) {
                WriteFile(path, "mine");
            } else if (entry.kind == Kind::LinkToEmptyFolder) {
                ASSERT_TRUE(QFile::link(elsewhere, path));
            }
        }
    };
    const auto stays = [&](const std::vector<Entry> &entries) {
        for (const Entry &entry : entries) {
            const QFileInfo info(place + entry.path);
            EXPECT_TRUE(entry.kind == Kind::LinkToEmptyFolder ? info.isSymLink()
                        : entry.kind == Kind::File            ? ReadFile(info.filePath()) == "mine"
                                                              : info.isDir() && !info.isSymLink())
                << entry.path;
        }
        EXPECT_TRUE(QFileInfo(elsewhere).isDir());
    };
    const QString foreign = "\"maintain/import\" in the program folder is a folder that holds no import of the "
                            "program's own: it is left as it is";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        {
            SCOPED_TRACE("at a start");
            ASSERT_NO_FATAL_FAILURE(make(c.entries));
            for (int start = 1; start <= 2; ++start) {
                SCOPED_TRACE(start);
                const QString told = Start();
                if (c.own) {
                    EXPECT_EQ(told, QString());
                    EXPECT_FALSE(QFileInfo::exists(Program("maintain/import")));
                } else {
                    EXPECT_TRUE(told.contains(foreign)) << told.toStdString();
                    stays(c.entries);
                }
            }
        }
        {
            SCOPED_TRACE("at an import");
            ASSERT_NO_FATAL_FAILURE(make(c.entries));
            CDBImportImpl importer;
            ViewBroker::CDBImportOperation import(&importer);
            import.SetImportedFile(User("backup.zip"));
            const int result = import.Exec();
            const QString refusal = ViewBroker::CErrorInfo::GetErrorInfo();
            if (c.own) {
                EXPECT_EQ(result, 0) << refusal.toStdString();
                EXPECT_EQ(Start(), QString());
                EXPECT_EQ(LiveSet(), "imported");
                EXPECT_EQ(Leftovers().join(' ').toStdString(), "");
            } else {
                EXPECT_NE(result, 0);
                EXPECT_TRUE(refusal.contains("Failed to import database: " + foreign)) << refusal.toStdString();
                stays(c.entries);
                EXPECT_EQ(LiveSet(), "old");
            }
        }
    }
}

// A folder of the user's at maintain/import whose "manifest" is no list of
// the program's own: a link to one (a link is never read through) or a FIFO
// (never waited on). The import and the start each see a folder that holds
// no import, say so, and leave it as it is; each runs in a child, so that
// one that waits on the FIFO fails the test instead of hanging it.
TEST_F(RestoreKillTest, AListThatIsALinkOrAFifoMakesNoFolderOfTheUsersAnImport)
{
    const QString pending = Program("maintain/import");
    const QString list = m_root + "/list";
    struct Case
    {
        const char *what;
        std::function<void()> arrange; // puts it at maintain/import/manifest
        bool link;
    };
    const Case cases[] = {
        {"a link to the list of an import",
         [&] { ASSERT_TRUE(QFile::link(list, pending + "/manifest")); }, true},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(pending + "/manifest").constData(), 0600), 0); },
         false},
    };
    const QString mine = m_root + "/mine";
    const QStringList files = MakeUsersFolder(mine); // what the user's folder holds, to compare with
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList listed;
        QByteArray listBytes;
        // The user's folder at maintain/import, and the whole list of an
        // import kept outside the program folder.
        const auto arrange = [&] {
            Reset();
            ASSERT_NO_FATAL_FAILURE(MakePending());
            QFile::remove(list);
            ASSERT_TRUE(QFile::rename(pending + "/manifest", list));
            listBytes = ReadFile(list);
            MakeUsersFolder(pending);
            ASSERT_NO_FATAL_FAILURE(c.arrange());
            listed = FilesUnder(pending + "/");
        };
        const auto unchanged = [&] {
            EXPECT_EQ(FilesUnder(pending + "/"), listed);
            for (const QString &file : files)
                EXPECT_EQ(ReadFile(pending + "/" + file), ReadFile(mine + "/" + file)) << file.toStdString();
            struct stat st;
            ASSERT_EQ(::lstat(QFile::encodeName(pending + "/manifest").constData(), &st), 0);
            EXPECT_TRUE(c.link ? S_ISLNK(st.st_mode) : S_ISFIFO(st.st_mode));
            EXPECT_EQ(ReadFile(list), listBytes);
            EXPECT_EQ(LiveSet(), "old");
        };

        ASSERT_NO_FATAL_FAILURE(arrange());
        const ChildResult import = RunChild({"import", m_program, User("backup.zip")}, 0);
        EXPECT_EQ(import.exitCode, 1) << import.output.toStdString();
        EXPECT_TRUE(import.output.contains(
            "\"maintain/import\" in the program folder is a folder that holds no import of the program's own"))
            << import.output.toStdString();
        EXPECT_EQ(QDir(Program("maintain")).entryList({".import-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
        unchanged();

        ASSERT_NO_FATAL_FAILURE(arrange());
        for (int start = 0; start < 2; ++start) {
            const ChildResult started = RunChild({"start", m_program}, 0);
            EXPECT_EQ(started.exitCode, 0) << started.output.toStdString();
            if (started.exitCode < 0)
                break; // it waited: so would the next
            EXPECT_TRUE(started.output.contains("\"maintain/import\" in the program folder is a folder that holds no "
                                                "import of the program's own: it is left as it is and not taken over"))
                << started.output.toStdString();
            unchanged();
        }
    }
}


TEST_F(RestoreKillTest, AStaleKeptFileIsRemovedBeforeATakeoverAndOneThatIsNotAFileOfItsOwnIsInTheWay)
{
    {
        SCOPED_TRACE("a file an earlier takeover kept");
        ASSERT_NO_FATAL_FAILURE(MakePending());
        WriteFile(Program("Entity.takeover-old"), m_pristine.at("Entity"));
        EXPECT_EQ(Start(), QString());
        EXPECT_EQ(LiveSet(), "imported");
        EXPECT_FALSE(QFileInfo::exists(Program("Entity.takeover-old")));
    }
    {
        SCOPED_TRACE("a link in its place");
        Reset();
        ASSERT_NO_FATAL_FAILURE(MakePending());
        const QString stale = m_root + "/stale";
        ASSERT_TRUE(QFile::copy(m_root + "/source/Entity", stale));
        ASSERT_TRUE(QFile::link(stale, Program("Entity.takeover-old")));
        const QString told = Start();
        EXPECT_TRUE(told.startsWith("The imported databases were not taken over: The file Entity.takeover-old is in "
                                    "the way. The databases in use are kept."))
            << told.toStdString();
        // The link was not put back over the file in use.
        EXPECT_FALSE(QFileInfo(Program("Entity")).isSymLink());
        EXPECT_EQ(LiveSet(), "old");
        EXPECT_EQ(SetAside(), QStringList{"import.failed"});
        EXPECT_TRUE(QFileInfo(Program("Entity.takeover-old")).isSymLink());
        EXPECT_EQ(ReadFile(stale), ReadFile(m_root + "/source/Entity"));
    }
}

TEST_F(RestoreKillTest, AKeptFileThatCannotBeRemovedAtTheEndIsToldAndGoesAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(MakePending());
    const ChildResult child = RunChild({"start", m_program}, 0, QString(),
                                       QString("unlink %1 %2").arg(EIO).arg(Program("Device.takeover-old")));
    ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.startsWith("The imported databases were taken over. Files that a restore kept in the "
                                        "program folder could not be removed (Input/output error): "
                                        "Device.takeover-old. They are removed at the next start."))
        << child.output.toStdString();
    EXPECT_EQ(LiveSet(), "imported");
    ASSERT_TRUE(QFileInfo::exists(Program("Device.takeover-old")));

    EXPECT_EQ(Start(), QString());
    EXPECT_FALSE(QFileInfo::exists(Program("Device.takeover-old")));
    EXPECT_EQ(Leftovers().join(' ').toStdString(), "");

    // A later restore, of the set that was in use before.
    std::vector<ZipEntry> entries;
    for (const char *name : {"Device", "DevicePlugin.key", "Entity", "System"})
        entries.push_back({name, m_pristine.at(name).toStdString()});
    ASSERT_NO_FATAL_FAILURE(MakeZip(User("before.zip").toStdString(), entries));
    CDBImportImpl importer;
    ViewBroker::CDBImportOperation import(&importer);
    import.SetImportedFile(User("before.zip"));
    ASSERT_EQ(import.Exec(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
    EXPECT_EQ(Start(), QString());
    EXPECT_EQ(LiveSet(), "old");
}

TEST_F(RestoreKillTest, AnImportWhosePendingRenameCannotBeFlushedFailsAndLeavesNothingToTakeOver)
{
    const ChildResult child = RunChild({"import", m_program, User("backup.zip")}, 0, QString(),
                                       QString("fsync %1 %2").arg(EIO).arg(Program("maintain")));
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_TRUE(child.output.contains("the imported files cannot be written to the disk (Input/output error)"))
        << child.output.toStdString();
    EXPECT_EQ(Start(), QString());
    EXPECT_EQ(LiveSet(), "old");
    EXPECT_EQ(Leftovers().join(' ').toStdString(), "");
}

// A file system that cannot flush a folder at all (the flush answers
// EINVAL) has nothing more to give: an import there is done, and so is its
// takeover by the next start, with nothing told, as on a disk that flushes.
TEST_F(RestoreKillTest, AnImportOnAFileSystemThatCannotFlushFoldersIsDoneAndTakenOver)
{
    ASSERT_NO_FATAL_FAILURE(ImportConfiguration()); // for its archive
    QStringList folders, fail;
    for (const char *folder : {"", "maintain", "maintain/import", "maintain/map", "maintain/WidgetLayout", "map"}) {
        folders << QDir::cleanPath(Program(folder));
        fail << QString("fsync %1 %2").arg(EINVAL).arg(folders.back());
    }
    // The folders' flushes of a step were asked for (and answered EINVAL).
    const QString log = m_root + "/operations.log";
    const auto flushed = [&] {
        int flushes = 0;
        for (const QString &line : QString::fromUtf8(ReadFile(log)).split('\n'))
            flushes += line.section(' ', 1, 1) == "fsync" && folders.contains(line.section(' ', 2, 2)) ? 1 : 0;
        QFile::remove(log);
        return flushes;
    };
    struct Case
    {
        const char *archive;
        std::function<void()> import; // in this process, on a disk that flushes
    };
    const Case cases[] = {
        {"backup.zip", [this] { MakePending(); }},
        {"configuration.zip", [this] { ImportConfiguration(); }},
    };
    qputenv("KILLSHIM_SYNCS", "1");
    const std::shared_ptr<void> unset(nullptr, [](void *) { qunsetenv("KILLSHIM_SYNCS"); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.archive);
        Reset();
        const ChildResult import = RunChild({"import", m_program, User(c.archive)}, 0, log, fail.join('\n'));
        EXPECT_EQ(import.exitCode, 0) << import.output.toStdString();
        EXPECT_GT(flushed(), 0);

        Reset();
        ASSERT_NO_FATAL_FAILURE(c.import());
        const ChildResult start = RunChild({"start", m_program}, 0, log, fail.join('\n'));
        EXPECT_GT(flushed(), 0);
        EXPECT_EQ(start.exitCode, 0) << start.output.toStdString();
        EXPECT_EQ(start.output, QString());
        if (c.archive == std::string("backup.zip")) {
            EXPECT_EQ(LiveSet(), "imported");
        } else {
            ExpectConfigurationSound(start.output);
            EXPECT_EQ(ReadFile(Program("maintain/Setup.xml")), kImportedSetup);
        }
        EXPECT_EQ(Leftovers().join(' ').toStdString(), "");
    }
}

TEST_F(RestoreKillTest, AnImportThatCanBeNeitherSetAsideNorRemovedIsNeverTakenOverLater)
{
    ASSERT_NO_FATAL_FAILURE(MakePending());
    QString told = StartOnReadOnlyMaintain();
    EXPECT_TRUE(told.startsWith("The imported databases were not taken over: Failed to begin the takeover ("))
        << told.toStdString();
    EXPECT_TRUE(told.contains("it stays in \"maintain/import\" and is not applied at a later start."))
        << told.toStdString();
    EXPECT_FALSE(told.contains("was removed")) << told.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Program("maintain/import/manifest")));
    EXPECT_EQ(LiveSet(), "old");

    // Work of a later run, then a start on a writable maintain/.
    Exec(Program("Entity"), "INSERT INTO Camera (GroupID, Name) VALUES (1, ?)", {"Added later"});
    told = Start();
    EXPECT_TRUE(told.startsWith("The import in \"maintain/import\" failed at an earlier start and is not applied."))
        << told.toStdString();
    EXPECT_EQ(ReadMarker(Program("Entity")), "old");
    EXPECT_EQ(Column(Program("Entity"), "SELECT Name FROM Camera ORDER BY ID"),
              (std::vector<std::string>{"Door", "Gate", "Added later"}));
    EXPECT_EQ(SetAside(), QStringList{"import.failed"});
    EXPECT_EQ(Leftovers().join(' ').toStdString(), "");
    EXPECT_FALSE(QFileInfo::exists(Program("RefusedImports")));
    EXPECT_EQ(Start(), QString());
}

TEST_F(RestoreKillTest, ANewDatabaseThatDoesNotOpenInPlaceFailsTheTakeover)
{
    // The database update leaves a copy of "Entity" that is a database by
    // its header only.
    class CBrokenUpdate : public CDBCheckImpl
    {
    public:
        bool UpdateDB(QString &strError, const std::string &strFirst, const std::string &strSecond) override
        {
            if (!CDBCheckImpl::UpdateDB(strError, strFirst, strSecond))
                return false;
            if (QFileInfo(QString::fromStdString(strFirst)).fileName() == "Entity") {
                QByteArray broken("SQLite format 3", 16);
                broken.append(QByteArray(4096, '\xff'));
                WriteFile(QString::fromStdString(strSecond), broken);
            }
            return true;
        }
    };
    ASSERT_NO_FATAL_FAILURE(MakePending());
    CBrokenUpdate update;
    const QString told = Start(nullptr, &update);
    EXPECT_TRUE(told.startsWith("The imported databases were not taken over: The database Entity does not open: "))
        << told.toStdString();
    EXPECT_EQ(LiveSet(), "old");
    EXPECT_EQ(SetAside(), QStringList{"import.failed"});
    EXPECT_EQ(Leftovers().join(' ').toStdString(), "");
}

// A database in use that is a link the operator made: the databases go
// whole by a rename over each file, which would replace the link, so no set
// of databases is taken over while it is a link. The import refuses one at
// once, and a start refuses one made pending before the link came, for the
// same reason; the link and the file it points to stay as they were, and an
// import of configuration files alone goes on.
TEST_F(RestoreKillTest, ADatabaseInUseThatIsALinkRefusesTheImportAtOnceAndTheTakeoverWhole)
{
    for (const QString &name : {QString("Device"), QString("DevicePlugin.key")}) {
        SCOPED_TRACE(name.toStdString());
        Reset();
        const QString reason = QString("The file %1 in the program folder is a link: the imported databases replace "
                                       "the files in use whole, never through a link, so none is taken over. Put the "
                                       "file itself in place of the link and import the archive again.")
                                   .arg(name);
        // Made pending before the link came: the start refuses it.
        ASSERT_NO_FATAL_FAILURE(MakePending());
        QFile::remove(User(name));
        ASSERT_TRUE(QFile::rename(Program(name), User(name)));
        ASSERT_TRUE(QFile::link(User(name), Program(name)));
        const QString told = Start();
        EXPECT_TRUE(told.startsWith("The imported databases were not taken over: " + reason)) << told.toStdString();
        EXPECT_EQ(SetAside(), QStringList{"import.failed"});
        EXPECT_EQ(LiveSet(), "old");

        // With the link there, the import refuses at once: nothing waits.
        CDBImportImpl importer;
        ViewBroker::CDBImportOperation import(&importer);
        import.SetImportedFile(User("backup.zip"));
        EXPECT_NE(import.Exec(), 0);
        EXPECT_EQ(ViewBroker::CErrorInfo::GetErrorInfo().toStdString(),
                  ("Failed to import database: " + reason).toStdString());
        EXPECT_FALSE(QFileInfo::exists(Program("maintain/import")));
        EXPECT_EQ(User(name), QFileInfo(Program(name)).symLinkTarget()) << "the link stays";
        EXPECT_EQ(LiveSet(), "old");
        EXPECT_EQ(Leftovers().join(' ').toStdString(), "");

        ASSERT_NO_FATAL_FAILURE(ImportConfiguration());
        EXPECT_TRUE(QFileInfo::exists(Program("maintain/import/files/Setup.xml")));
    }
}

// A set refused at one start (maintain/ read-only then) is that set alone:
// the same archive imported again later is a set of its own, taken over.
TEST_F(RestoreKillTest, ARefusedSetRefusesOnlyItselfAndTheSameArchiveImportedAgainIsTakenOver)
{
    ASSERT_NO_FATAL_FAILURE(MakePending());
    const QString told = StartOnReadOnlyMaintain();
    ASSERT_TRUE(told.contains("it stays in \"maintain/import\" and is not applied at a later start."))
        << told.toStdString();

    ASSERT_NO_FATAL_FAILURE(MakePending());
    EXPECT_EQ(Start(), QString());
    EXPECT_EQ(LiveSet(), "imported");
    EXPECT_EQ(Leftovers().join(' ').toStdString(), "");
}

// A takeover that went through but whose pending set could not go for good:
// told at that start with what is left and what the next start does, and a
// later import of the same archive (to undo the session's work) is taken over.
TEST_F(RestoreKillTest, ATakenOverSetThatCannotGoForGoodIsToldAndNeverBlocksALaterImport)
{
    // Where the takeover removes the pending set, from a run without faults:
    // the flush of maintain/ right after it.
    ASSERT_NO_FATAL_FAILURE(MakePending());
    const QString log = m_root + "/operations.log";
    qputenv("KILLSHIM_SYNCS", "1");
    const ChildResult logged = RunChild({"start", m_program}, 0, log);
    qunsetenv("KILLSHIM_SYNCS");
    ASSERT_EQ(logged.exitCode, 0) << logged.output.toStdString();
    int flushes = 0;
    int removal = 0;
    for (const QString &line : QString::fromUtf8(ReadFile(log)).split('\n')) {
        const QStringList fields = line.split(' ');
        if (fields.size() < 3)
            continue;
        if (fields[1] == "unlinkat" && fields[2] == Program("maintain/import"))
            removal = flushes + 1;
        else if (fields[1] == "fsync" && fields[2] == Program("maintain") && removal == 0)
            ++flushes;
    }
    ASSERT_GT(removal, 0);

    struct Case
    {
        const char *what;
        QString fail;
        const char *told;
        bool startBetween; // a start before the next import: it removes what is left, quietly
    };
    const Case cases[] = {
        {"the removal is not flushed", QString("fsync#%1 %2 %3").arg(removal).arg(EIO).arg(Program("maintain")),
         "The imported databases were taken over. The import taken over was removed from \"maintain/import\", but "
         "this could not be written to the disk (Input/output error): should it come back, no later start takes it "
         "over.",
         false},
        {"a file of it cannot be removed",
         QString("unlinkat %1 %2").arg(EIO).arg(Program("maintain/import/files/System")),
         "The imported databases were taken over. The import taken over could not be wholly removed from "
         "\"maintain/import\" (Input/output error): what is left of it is not taken over, and the next start removes "
         "it.",
         true},
        // Its list went last: an empty folder is left, the program's own.
        {"the emptied folder cannot be removed, a start between",
         QString("unlinkat %1 %2").arg(EIO).arg(Program("maintain/import")),
         "The imported databases were taken over. The import taken over could not be wholly removed from "
         "\"maintain/import\" (Input/output error): what is left of it is not taken over, and the next start removes "
         "it.",
         true},
        {"the emptied folder cannot be removed, the next import at once",
         QString("unlinkat %1 %2").arg(EIO).arg(Program("maintain/import")),
         "The imported databases were taken over. The import taken over could not be wholly removed from "
         "\"maintain/import\" (Input/output error): what is left of it is not taken over, and the next start removes "
         "it.",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        ASSERT_NO_FATAL_FAILURE(MakePending());
        const ChildResult child = RunChild({"start", m_program}, 0, QString(), c.fail);
        ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
        EXPECT_EQ(child.output.trimmed().toStdString(), c.told);
        EXPECT_EQ(LiveSet(), "imported");
        // The configuration step of that start takes the imported Setup.xml.
        ASSERT_TRUE(QFile::remove(Program("maintain/Setup.xml")));
        if (c.startBetween) {
            EXPECT_EQ(Start(), QString());
            EXPECT_FALSE(QFileInfo::exists(Program("maintain/import")));
        }

        // The session's work, then the same backup restored to undo it.
        Exec(Program("Entity"), "INSERT INTO Camera (GroupID, Name) VALUES (1, ?)", {"Added later"});
        ASSERT_NO_FATAL_FAILURE(MakePending());
        EXPECT_EQ(Start(), QString());
        EXPECT_EQ(LiveSet(), "imported");
        EXPECT_EQ(Leftovers().join(' ').toStdString(), "");
        EXPECT_FALSE(QFileInfo::exists(Program("RefusedImports")));
    }
}

// A start killed before any file operation of a configuration-only takeover,
// of the removal of a set that does not match its list, or of the removal
// of what an earlier start withdrew: the next start finishes the takeover
// whole or removes the set whole; never a part applied and called
// incomplete, never a picture lost, never the program's own leftover taken
// for a folder of the user's.
TEST_F(RestoreKillTest, AStartKilledAtAnyStepOfAConfigurationTakeoverOrARemovalLeavesNoPartOfIt)
{
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        bool takenOver; // else removed
    };
    const Case cases[] = {
        {"a configuration-only takeover", [this] { ImportConfiguration(); }, true},
        {"a set that does not match its list",
         [this] {
             ASSERT_NO_FATAL_FAILURE(MakePending());
             ASSERT_TRUE(QFile::remove(Program("maintain/import/files/System")));
         },
         false},
        {"what an earlier start withdrew",
         [this] {
             ASSERT_NO_FATAL_FAILURE(MakePending());
             ASSERT_TRUE(QFile::rename(Program("maintain/import/manifest"),
                                       Program("maintain/import/manifest.withdrawn")));
         },
         false},
    };
    for (const Case &c : cases) {
        int kills = 0;
        for (int n = 1; n <= kMaxRounds; ++n) {
            SCOPED_TRACE(std::string(c.what) + ", killed before file operation " + std::to_string(n));
            Reset();
            ASSERT_NO_FATAL_FAILURE(c.arrange());
            const ChildResult child = RunChild({"start", m_program}, n);
            ASSERT_TRUE(child.killed || child.exitCode == 0) << child.output.toStdString();
            // As the kill left it, before any start mends it.
            if (c.takenOver)
                ExpectConfigurationSound(child.output, !child.killed);
            const QString told = Start();
            for (const QString &text : {told, child.output}) {
                EXPECT_FALSE(text.contains("holds no import")) << text.toStdString();
                if (c.takenOver) {
                    EXPECT_FALSE(text.contains("incomplete")) << text.toStdString();
                }
            }
            EXPECT_EQ(LiveSet(), "old");
            EXPECT_EQ(Leftovers().join(' ').toStdString(), "");
            if (c.takenOver) {
                for (const auto &file : kConfigurationFiles)
                    EXPECT_EQ(ReadFile(Program(file.first)), file.second) << file.first.toStdString();
            } else {
                EXPECT_FALSE(QFileInfo::exists(Program("maintain/Setup.xml")));
            }
            if (!child.killed)
                break;
            ++kills;
        }
        EXPECT_GT(kills, 3) << c.what << ": the kill shim did not stop the start";
        // Nothing stands in the way of the next restore.
        Reset();
        ASSERT_NO_FATAL_FAILURE(MakePending());
        EXPECT_EQ(Start(), QString());
        EXPECT_EQ(LiveSet(), "imported");
    }
}

// A configuration takeover whose "Setup.xml" cannot be put in maintain/,
// killed before each file operation of the start: once its take-back began
// (the journal says "unplace"), the next start finishes it and sets the
// import aside whole; before, the next start takes the import over whole.
// Right after each kill, "Setup.xml" never stands there without its
// "DESetup.xml".
TEST_F(RestoreKillTest, AConfigurationTakeBackKilledAtAnyStepIsFinishedByTheNextStart)
{
    const QString fail = QString("linkat %1 %2").arg(EIO).arg(Program("maintain/import/files/Setup.xml"));
    const QStringList placed = {"maintain/Setup.xml", "maintain/DESetup.xml",
                                "maintain/WidgetLayout/CustomWidgetLayout.xml", "maintain/map/door.jpg",
                                "maintain/map/gate.jpg", "map/door.jpg", "map/gate.jpg"};
    int killsInTakeBack = 0;
    for (int n = 1; n <= kMaxRounds; ++n) {
        SCOPED_TRACE("killed before file operation " + std::to_string(n));
        Reset();
        ASSERT_NO_FATAL_FAILURE(ImportConfiguration());
        const ChildResult child = RunChild({"start", m_program}, n, QString(), fail);
        ASSERT_TRUE(child.killed || child.exitCode == 0) << child.output.toStdString();
        ExpectConfigurationSound(child.output, !child.killed);
        // The take-back began, or ended without its notice shown.
        const bool takingBack = JournalPhase().startsWith("unplace") || JournalPhase().startsWith("end");

        const QString told = Start();
        ExpectConfigurationSound(told);
        if (takingBack || !child.killed) {
            EXPECT_EQ(SetAside(), QStringList{"import.failed"});
            for (const QString &file : placed)
                EXPECT_FALSE(QFileInfo::exists(Program(file))) << file.toStdString() << " not taken back";
            EXPECT_TRUE((child.output + told).contains("maintain/import.failed")) << told.toStdString();
        } else {
            // Cut off before it failed: the takeover is done again, whole.
            EXPECT_EQ(SetAside(), QStringList());
            for (const auto &file : kConfigurationFiles)
                EXPECT_EQ(ReadFile(Program(file.first)), file.second) << file.first.toStdString();
        }
        EXPECT_EQ(Leftovers().join(' ').toStdString(), "");
        EXPECT_EQ(Start(), QString());
        if (!child.killed)
            break;
        killsInTakeBack += takingBack ? 1 : 0;
    }
    EXPECT_GT(killsInTakeBack, 3) << "the kill shim did not stop the take-back";
}

// A configuration takeover whose files cannot all reach maintain/ takes
// none of them and keeps the import aside whole; one whose files reached
// it without reaching the disk says so. Neither speaks of databases.
TEST_F(RestoreKillTest, ConfigurationFilesATakeoverCouldNotPutInPlaceAreNamedForWhatBecameOfThem)
{
    ASSERT_NO_FATAL_FAILURE(MakeZip(User("setup.zip").toStdString(),
                                    {{"Setup.xml", kImportedSetup}, {"CustomWidgetLayout.xml", kImportedLayout}}));
    const QString own = m_root + "/own";
    struct Case
    {
        const char *what;
        QString fail;
        QString told;
        bool linkedFolder = false; // maintain/WidgetLayout a link to a folder of the user's
    };
    const QString keptAside = " The configuration in use is kept. The import is kept as \"maintain/import.failed\" "
                              "in the program folder and is not applied at a later start.";
    const Case cases[] = {
        {"its folder is a link", QString(),
         "The import was not taken over: The file WidgetLayout/CustomWidgetLayout.xml could not be put in maintain/ "
         "(\"maintain/WidgetLayout\" in the program folder is a link, or not the folder or file the program keeps "
         "there: it is not the program's own, and nothing is read or changed through it)." + keptAside,
         true},
        // The layout went first: it is taken back out.
        {"a file cannot be put there",
         QString("linkat %1 %2").arg(EIO).arg(Program("maintain/import/files/Setup.xml")),
         "The import was not taken over: The file Setup.xml could not be put in maintain/ (Input/output error)." +
             keptAside},
        {"its folder is not flushed", QString("fsync %1 %2").arg(EIO).arg(Program("maintain/WidgetLayout")),
         "The import was taken over. These files of the import were put in maintain/, but this could not be written "
         "to the disk (Input/output error): WidgetLayout/CustomWidgetLayout.xml."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        CDBImportImpl importer;
        ViewBroker::CDBImportOperation import(&importer);
        import.SetImportedFile(User("setup.zip"));
        ASSERT_EQ(import.Exec(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
        QDir(own).removeRecursively();
        if (c.linkedFolder) {
            ASSERT_TRUE(QDir().mkpath(own));
            ASSERT_TRUE(QFile::link(own, Program("maintain/WidgetLayout")));
        }
        const ChildResult child = RunChild({"start", m_program}, 0, QString(), c.fail);
        ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
        EXPECT_EQ(child.output.trimmed().toStdString(), c.told.toStdString());
        EXPECT_EQ(Leftovers().join(' ').toStdString(), "");
        const bool takenOver = c.fail.startsWith("fsync");
        EXPECT_EQ(QFileInfo::exists(Program("maintain/Setup.xml")), takenOver);
        if (c.linkedFolder) {
            EXPECT_TRUE(QFileInfo(Program("maintain/WidgetLayout")).isSymLink());
            EXPECT_TRUE(QDir(own).isEmpty());
        } else {
            EXPECT_EQ(QFileInfo::exists(Program("maintain/WidgetLayout/CustomWidgetLayout.xml")), takenOver);
        }
        // Not taken over: kept aside whole.
        if (!takenOver) {
            EXPECT_EQ(SetAside(), QStringList{"import.failed"});
            EXPECT_EQ(FilesUnder(Program("maintain/import.failed/files/")),
                      (QStringList{"Setup.xml", "WidgetLayout/CustomWidgetLayout.xml"}));
        }
    }
}

// A refused set moved aside by a start whose disk does not take the move:
// the start says where it is and that the move may not last, and the
// record that refuses it stays until its absence is on the disk.
TEST_F(RestoreKillTest, ARefusedSetMovedAsideWithoutAFlushStaysRefusedAndIsToldWhereItIs)
{
    const QString pending = Program("maintain/import");
    const QString maintain = Program("maintain");
    // The refused set as a start on a read-only maintain/ leaves it.
    const auto arrange = [this] {
        Reset();
        ASSERT_NO_FATAL_FAILURE(MakePending());
        ASSERT_TRUE(StartOnReadOnlyMaintain().contains("it stays in \"maintain/import\""));
        ASSERT_TRUE(QFileInfo::exists(Program("RefusedImports")));
    };
    // Which flush of maintain/ follows the move aside, in a run whose disk
    // takes every flush: only that one fails then, so that a start that
    // judged the move by a later flush of its own would be caught.
    const auto flushAfterMove = [&](const QString &fail) {
        arrange();
        const QString log = m_root + "/operations.log";
        QFile::remove(log);
        qputenv("KILLSHIM_SYNCS", "1");
        const ChildResult logged = RunChild({"start", m_program}, 0, log, fail);
        qunsetenv("KILLSHIM_SYNCS");
        EXPECT_EQ(logged.exitCode, 0) << logged.output.toStdString();
        int flushes = 0;
        bool moved = false;
        for (const QString &line : QString::fromUtf8(ReadFile(log)).split('\n')) {
            const QStringList fields = line.split(' ');
            if (fields.size() < 3)
                continue;
            if (fields[1] == "renameat2" && fields[2] == pending &&
                fields.value(3) == Program("maintain/import.failed"))
                moved = true;
            if (fields[1] != "fsync" || fields[2] != maintain)
                continue;
            ++flushes;
            if (moved)
                return flushes;
        }
        ADD_FAILURE() << "no flush after the move aside";
        return 0;
    };
    struct Case
    {
        const char *what;
        QString before; // what the disk fails before the flush
        QString after;  // and after it
    };
    const Case cases[] = {
        {"the move is not flushed", QString(), QString()},
        // The first name taken meanwhile: the next free one, whose move can
        // be neither flushed nor undone.
        {"the move to the next free name is neither flushed nor undone",
         QString("renameat2#1 %1 %2").arg(EEXIST).arg(pending), QString("renameat2#3 %1 %2").arg(EIO).arg(pending)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const int flush = flushAfterMove(c.before);
        ASSERT_GT(flush, 0);
        ASSERT_NO_FATAL_FAILURE(arrange());
        QStringList fail;
        if (!c.before.isEmpty())
            fail << c.before;
        fail << QString("fsync#%1 %2 %3").arg(flush).arg(EIO).arg(maintain);
        if (!c.after.isEmpty())
            fail << c.after;
        const ChildResult child = RunChild({"start", m_program}, 0, QString(), fail.join('\n'));
        ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
        EXPECT_EQ(child.output.trimmed().toStdString(),
                  "The import in \"maintain/import\" failed at an earlier start and is not applied. The databases in "
                  "use are kept. The import is kept as \"maintain/import.failed\" in the program folder, but this could "
                  "not be written to the disk (Input/output error): should it come back to \"maintain/import\", no "
                  "later start applies it.");
        EXPECT_EQ(SetAside(), QStringList{"import.failed"});
        EXPECT_FALSE(QFileInfo::exists(pending));
        EXPECT_TRUE(QFileInfo::exists(Program("RefusedImports")));

        // Should it come back after all, it is still refused.
        ASSERT_TRUE(QDir().rename(Program("maintain/import.failed"), pending));
        EXPECT_TRUE(Start().startsWith("The import in \"maintain/import\" failed at an earlier start"));
        EXPECT_EQ(LiveSet(), "old");
        // With its absence on the disk, the record goes.
        EXPECT_EQ(Start(), QString());
        EXPECT_FALSE(QFileInfo::exists(Program("RefusedImports")));
    }
}

// An import whose pending set cannot be flushed nor withdrawn, after an
// earlier import waited for the next start: the operator hears that the
// earlier one is gone, and the next start says truly why the set left in
// maintain/import is not applied.
TEST_F(RestoreKillTest, AnImportThatCanBeNeitherFlushedNorWithdrawnTellsTheEarlierSetAndWhyItIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(MakePending());
    const QString source = m_root + "/later/";
    ASSERT_TRUE(QDir().mkpath(source));
    MakeClientDB(source + "System", "System", "later");
    ASSERT_NO_FATAL_FAILURE(
        MakeZip(User("later.zip").toStdString(), {{"System", ReadFile(source + "System").toStdString()}}));
    // The exchange with the earlier set goes through; its flush and its undo fail.
    const QString pending = Program("maintain/import");
    const ChildResult child =
        RunChild({"import", m_program, User("later.zip")}, 0, QString(),
                 QString("fsync %1 %2\nrenameat2#3 %1 %3").arg(EIO).arg(Program("maintain")).arg(pending));
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_TRUE(child.output.contains("the imported files cannot be written to the disk (Input/output error); the "
                                      "import made before it, which waited for the next start, could not be put "
                                      "back and is removed: import its archive again"))
        << child.output.toStdString();

    const QString told = Start();
    EXPECT_TRUE(told.startsWith("The import in \"maintain/import\" failed when it was made: it could not be written to "
                                "the disk, and it is not applied."))
        << told.toStdString();
    EXPECT_EQ(LiveSet(), "old");
    EXPECT_EQ(ReadMarker(Program("System")), "old");
    EXPECT_EQ(Leftovers().join(' ').toStdString(), "");
}

// Between the start of an import and the moment its set is made pending,
// "maintain/import" may become something of the user's: it is left as it
// is, and the import fails saying why.
TEST_F(RestoreKillTest, AnImportPlaceThatTurnsForeignWhileTheImportRunsIsLeftAlone)
{
    // The device plug-in's step of the import is where it turns.
    class CTurning : public IAbstractDBOperation
    {
    public:
        CTurning(IAbstractDBOperation &inner, std::function<void()> turn) : m_inner(inner), m_turn(std::move(turn)) {}
        bool ImportDB(const QString &file) override
        {
            m_turn();
            return m_inner.ImportDB(file);
        }
        void GetDBNames(std::vector<std::string> &names) override { m_inner.GetDBNames(names); }

    private:
        IAbstractDBOperation &m_inner;
        std::function<void()> m_turn;
    };
    const QString own = m_root + "/own";
    struct Case
    {
        const char *what;
        std::function<void()> turn;
        const char *why;
        bool link;
    };
    const Case cases[] = {
        {"a link to the user's folder", [&] { ASSERT_TRUE(QFile::link(own, Program("maintain/import"))); },
         "\"maintain/import\" in the program folder is a link, or not the folder", true},
        {"a folder of the user's",
         [&] {
             ASSERT_TRUE(QDir().mkpath(Program("maintain/import")));
             WriteFile(Program("maintain/import/notes.txt"), "mine");
         },
         "\"maintain/import\" in the program folder is a folder that holds no import", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        QDir(own).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(own));
        WriteFile(own + "/notes.txt", "mine");
        CTurning turning(m_device, c.turn);
        SetDBOperationMapGetter([&turning](DBOperationMap &map) { map["Device"] = &turning; });
        CDBImportImpl importer;
        ViewBroker::CDBImportOperation import(&importer);
        import.SetImportedFile(User("backup.zip"));
        EXPECT_NE(import.Exec(), 0);
        const QString why = ViewBroker::CErrorInfo::GetErrorInfo();
        EXPECT_TRUE(why.contains(c.why)) << why.toStdString();
        EXPECT_EQ(ReadFile(Program("maintain/import/notes.txt")), "mine");
        EXPECT_EQ(ReadFile(own + "/notes.txt"), "mine");
        EXPECT_EQ(QFileInfo(Program("maintain/import")).isSymLink(), c.link);
        EXPECT_EQ(QDir(Program("maintain")).entryList({".import-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
        SetDBOperationMapGetter([this](DBOperationMap &map) { map["Device"] = &m_device; });
    }
}

// Something of the user's that comes to stand at maintain/import after the
// import looked there and just before it makes its set pending there: it
// stays whole (never exchanged out and removed with the import's staging
// folder), and the import fails saying why. What the user's thing took the
// place of, an earlier import, is the user's doing.
TEST_F(RestoreKillTest, WhatComesToStandAtTheImportPlaceJustBeforeTheImportMovesThereIsKeptWhole)
{
    const QString pending = Program("maintain/import");
    const QString own = m_root + "/own";
    struct Case
    {
        const char *what;
        bool waiting;   // an earlier import waits for the next start
        bool link;      // a link to the user's folder comes, not the folder
        QString fail;   // what the disk fails
        const char *told;
        QString where;  // where the user's folder is afterwards
    };
    const Case cases[] = {
        {"a folder of the user's", false, false, QString(), "holds no import of the program's own", pending},
        {"a folder of the user's in place of an earlier import", true, false, QString(),
         "holds no import of the program's own", pending},
        {"a link to the user's folder", false, true, QString(), "\"maintain/import\" in the program folder is a link",
         own},
        {"a link in place of an earlier import", true, true, QString(),
         "\"maintain/import\" in the program folder is a link", own},
        // Nothing waited: the look found nothing to exchange, so nothing
        // is exchanged, and an exchange back that would fail never runs.
        {"a folder of the user's where nothing waited", false, false,
         QString("renameat2#3 %1 %2").arg(EIO).arg(pending), "holds no import of the program's own", pending},
        // Then this import's set stands at maintain/import, withdrawn.
        {"a folder of the user's that cannot be put back", true, false,
         QString("renameat2#3 %1 %2").arg(EIO).arg(pending),
         "it is \"maintain/import.moved\" in the program folder now",
         Program("maintain/import.moved")},
    };
    for (const Case &c : cases) {
        int fired = 0;
        for (int n = 1; n <= 10; ++n) {
            SCOPED_TRACE(std::string(c.what) + ", just before rename " + std::to_string(n) + " there");
            Reset();
            const QString away = m_root + "/away";
            QDir(away).removeRecursively();
            const QStringList mine = MakeUsersFolder(own);
            if (c.waiting)
                ASSERT_NO_FATAL_FAILURE(MakePending());
            else
                ASSERT_TRUE(QDir().mkpath(Program("maintain")));
            QString hook;
            if (c.waiting)
                hook = QString("renameat2#%1 %2 rename %2 %3\n").arg(n).arg(pending, away);
            const QString action = c.link ? QString("symlink %1 %2").arg(own, pending)
                                          : QString("rename %1 %2").arg(own, pending);
            hook += QString("renameat2#%1 %2 %3").arg(n).arg(pending, action);
            const ChildResult child = RunChild({"import", m_program, User("backup.zip")}, 0, QString(), c.fail, hook);
            ASSERT_FALSE(child.killed);
            const bool came = c.link ? QFileInfo(pending).isSymLink() : !QFileInfo::exists(own);
            if (!came) {
                // The import made no further move there for the hook to precede.
                EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
                break;
            }
            ++fired;
            EXPECT_EQ(child.exitCode, 1);
            EXPECT_TRUE(
                child.output.startsWith("Failed to import database, unable to put the imported files in place: "))
                << child.output.toStdString();
            EXPECT_TRUE(child.output.contains(c.told)) << child.output.toStdString();
            EXPECT_EQ(FilesUnder(c.where + "/"), mine);
            EXPECT_EQ(ReadFile(c.where + "/notes.txt"), "mine");
            EXPECT_EQ(QDir(Program("maintain")).entryList({".import-*"}, QDir::AllEntries | QDir::Hidden),
                      QStringList());

            // The next start takes nothing over and leaves it as it is.
            Start();
            EXPECT_EQ(LiveSet(), "old");
            EXPECT_EQ(FilesUnder(c.where + "/"), mine);
            EXPECT_EQ(c.link, QFileInfo(pending).isSymLink());
        }
        EXPECT_GT(fired, 0) << c.what << ": nothing came to stand at maintain/import";
    }
}

// Something of the user's that comes to stand at maintain/import, or a
// folder of the user's at maintain/import/files (what was there moved
// away), just before the start opens that folder, to remove what it found
// there (what an earlier start withdrew, the empty folder of a removal cut
// off, a set that does not match its list, a set taken over), to take the
// set's files or for any other step: it is neither emptied nor removed, at
// that start or a later one, and the start names a folder that came into
// the set.
TEST_F(RestoreKillTest, WhatComesToStandAtTheImportPlaceOrItsFilesJustBeforeTheStartOpensItIsKeptWhole)
{
    const QString pending = Program("maintain/import");
    const QString own = m_root + "/own";
    const QString away = m_root + "/away";
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        bool files; // the set has files/
        const char *live;
    };
    const Case cases[] = {
        {"what an earlier start withdrew",
         [&] {
             ASSERT_NO_FATAL_FAILURE(MakePending());
             ASSERT_TRUE(QFile::rename(pending + "/manifest", pending + "/manifest.withdrawn"));
         },
         true, "old"},
        {"the empty folder of a removal cut off", [&] { ASSERT_TRUE(QDir().mkpath(pending)); }, false, "old"},
        {"a set that does not match its list",
         [&] {
             ASSERT_NO_FATAL_FAILURE(MakePending());
             ASSERT_TRUE(QFile::remove(pending + "/files/System"));
         },
         true, "old"},
        {"a set taken over", [&] { ASSERT_NO_FATAL_FAILURE(MakePending()); }, true, "imported"},
        {"a configuration set taken over", [&] { ASSERT_NO_FATAL_FAILURE(ImportConfiguration()); }, true, "old"},
    };
    for (const QString &place : {pending, pending + "/files"}) {
        const bool files = place != pending;
        for (const Case &c : cases) {
            if (files && !c.files)
                continue;
            int fired = 0;
            for (int n = 1; n <= 40; ++n) {
                SCOPED_TRACE(std::string(c.what) + ", just before open " + std::to_string(n) + " of " +
                             place.mid(m_program.size()).toStdString());
                Reset();
                QDir(away).removeRecursively();
                const QStringList mine = MakeUsersFolder(own);
                ASSERT_NO_FATAL_FAILURE(c.arrange());
                const QString hook =
                    QString("openat#%1 %2 rename %2 %3\nopenat#%1 %2 rename %4 %2").arg(n).arg(place, away, own);
                const ChildResult child = RunChild({"start", m_program}, 0, QString(), QString(), hook);
                ASSERT_FALSE(child.killed);
                if (QFileInfo::exists(own))
                    break; // the start opened it no more often
                ++fired;
                EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
                // Where it stands now: where it came, or with the set it came
                // into, set aside whole.
                QString where;
                for (const QString &at : {place + "/", Program("maintain/import.failed/files/")}) {
                    if (FilesUnder(at) == mine)
                        where = at;
                }
                ASSERT_FALSE(where.isEmpty()) << child.output.toStdString();
                if (files) {
                    EXPECT_TRUE(child.output.contains("\"maintain/import/files\" in the program folder"))
                        << child.output.toStdString();
                } else {
                    EXPECT_EQ(where, place + "/");
                }
                Start();
                EXPECT_EQ(FilesUnder(where), mine);
                // The set it came into is taken over, or not, as without it,
                // unless its own files went before the start read them: then
                // the files its list names are missing.
                if (files) {
                    const bool read = !child.output.contains("is missing");
                    EXPECT_EQ(LiveSet(), read ? c.live : "old") << child.output.toStdString();
                }
            }
            // At least the look and the removal's own open of maintain/import.
            EXPECT_GT(fired, files ? 0 : 1) << c.what;
        }
    }
}

// A link to a folder of the user's that comes to stand at maintain/map or
// map/ just before any file operation of a configuration takeover, or just
// before a picture is opened to be copied: the steps act on the folders they
// looked at, so nothing in the user's folder is replaced or removed, the
// link stays, and what the operator hears is true.
TEST_F(RestoreKillTest, ALinkThatComesToStandAtAPictureFolderDuringAConfigurationTakeoverIsLeftWithWhatItPointsTo)
{
    const std::vector<Step> steps = HookableConfigurationTakeoverSteps();
    ASSERT_GT(steps.size(), 5u);
    const QString own = m_root + "/own";
    const QString away = m_root + "/away";
    for (const QString &place : {QString("maintain/map"), QString("map")}) {
        for (const Step &step : steps) {
            SCOPED_TRACE(QString("a link at %1 just before %2 %3").arg(place, step.call, step.path).toStdString());
            Reset();
            QDir(away).removeRecursively();
            QStringList mine = MakeUsersFolder(own);
            WriteFile(own + "/door.jpg", "the user's door");
            mine << "door.jpg";
            mine.sort();
            ASSERT_NO_FATAL_FAILURE(ImportConfiguration());
            const QString hook = QString("%1 %2 rename %3 %4\n%1 %2 symlink %5 %3")
                                     .arg(step.call, step.path, Program(place), away, own);
            const ChildResult child = RunChild({"start", m_program}, 0, QString(), QString(), hook);
            ASSERT_FALSE(child.killed);
            ASSERT_TRUE(QFileInfo(Program(place)).isSymLink()) << "the hook did not fire";
            EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
            // A picture whose copy went into the folder moved away is not
            // taken over: it waits in maintain/map/, named.
            if (place == "map" && step.call == "openat#1") {
                const QString picture = QFileInfo(step.path).fileName();
                EXPECT_TRUE(child.output.contains(picture + " (\"map\" in the program folder is a link"))
                    << child.output.toStdString();
                EXPECT_FALSE(ReadFile(step.path).isEmpty()) << "removed from maintain/map/";
            }
            // Pictures put in a folder moved away before the placement ended
            // are not in maintain/: the import is not taken over, and is kept.
            if (place == "maintain/map" && step.call.startsWith("linkat") && step.path.endsWith("/files/Setup.xml")) {
                EXPECT_TRUE(child.output.contains("The files map/door.jpg, map/gate.jpg were put in \"maintain/map\", "
                                                  "but that folder no longer stands there: \"maintain/map\" in the "
                                                  "program folder is a link"))
                    << child.output.toStdString();
                EXPECT_FALSE(child.output.contains("could not be put in maintain/")) << child.output.toStdString();
                EXPECT_EQ(SetAside(), QStringList{"import.failed"});
            }
            for (const QString &told : {child.output, Start()}) {
                EXPECT_EQ(FilesUnder(own + "/"), mine) << told.toStdString();
                EXPECT_EQ(ReadFile(own + "/door.jpg"), "the user's door") << told.toStdString();
                EXPECT_EQ(QFileInfo(Program(place)).symLinkTarget(), own);
                EXPECT_FALSE(told.contains("could not be taken back")) << told.toStdString();
                ExpectConfigurationSound(told, true, away);
            }
        }
    }
}

// A configuration-only takeover whose disk fails one file operation, each
// in turn: "Setup.xml" and "DESetup.xml" reach maintain/ both or neither,
// every picture is somewhere the program takes it from or keeps it, and
// nothing the operator hears speaks of databases.
TEST_F(RestoreKillTest, AConfigurationTakeoverWhoseDiskFailsAnyStepKeepsSetupWithDESetupAndEveryPicture)
{
    const std::vector<Step> steps = ConfigurationTakeoverSteps();
    ASSERT_GT(steps.size(), 10u);
    for (const Step &step : steps) {
        const QString fail = QString("%1 %2 %3").arg(step.call).arg(EIO).arg(step.path);
        SCOPED_TRACE(fail.toStdString());
        Reset();
        ASSERT_NO_FATAL_FAILURE(ImportConfiguration());
        const ChildResult child = RunChild({"start", m_program}, 0, QString(), fail);
        ASSERT_FALSE(child.killed);
        ExpectConfigurationSound(child.output);
        int exec = 0;
        const QString told = Start(&exec);
        EXPECT_EQ(exec, 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
        ExpectConfigurationSound(told);
        EXPECT_EQ(Start(), QString());
    }
}

// A set that did not match its list and could not be removed is refused as
// that: the next start says it was incomplete, not that it was taken over.
TEST_F(RestoreKillTest, AnIncompleteSetThatCouldNotBeRemovedIsToldAsIncompleteAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(MakePending());
    ASSERT_TRUE(QFile::remove(Program("maintain/import/files/System")));
    const ChildResult child = RunChild({"start", m_program}, 0, QString(),
                                       QString("renameat %1 %2").arg(EIO).arg(Program("maintain/import/manifest")));
    ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_EQ(child.output.trimmed().toStdString(),
              "An import left for this start was incomplete (the file System is missing) and is not taken over; it "
              "could not be removed (Input/output error) and stays in \"maintain/import\". The databases in use are "
              "kept.");
    const QString told = Start();
    EXPECT_TRUE(told.startsWith("The import in \"maintain/import\" was incomplete at an earlier start and is not "
                                "applied. The databases in use are kept. The import is kept as "
                                "\"maintain/import.failed\""))
        << told.toStdString();
    EXPECT_EQ(LiveSet(), "old");
    EXPECT_EQ(SetAside(), QStringList{"import.failed"});
    EXPECT_EQ(Leftovers().join(' ').toStdString(), "");
}

// What a take-back could not remove from maintain/ (the configuration files
// and a picture of an import set aside) is never taken over, also once the
// set aside is gone: the record of it decides, not the set aside. Each is
// taken out and told once it can be; a later import that brings a picture
// of the name of one that stays is set aside saying that it stands in its
// way, and is taken over when imported again once it is gone.
TEST_F(RestoreKillTest, WhatATakeBackCouldNotRemoveIsNeverTakenOverOnceItsSetAsideIsGone)
{
    const QString maintain = Program("maintain/");
    // The pictures' record cannot be written: the placement is taken back,
    // and these three stay in maintain/.
    const QString stuckPicture = QString("unlinkat %1 %2map/door.jpg").arg(EIO).arg(maintain);
    const QString stuck = QString("renameat#2 %1 %2takeover-journal\nunlinkat %1 %2Setup.xml\n"
                                  "unlinkat %1 %2WidgetLayout/CustomWidgetLayout.xml\n")
                              .arg(EIO)
                              .arg(maintain) +
                          stuckPicture;
    ASSERT_NO_FATAL_FAILURE(ImportConfiguration());
    const ChildResult first = RunChild({"start", m_program}, 0, QString(), stuck);
    ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();
    EXPECT_TRUE(first.output.contains("could not be taken back out of maintain/ and stay there, never taken over"))
        << first.output.toStdString();
    ASSERT_EQ(SetAside(), QStringList{"import.failed"});
    for (const char *file : {"Setup.xml", "WidgetLayout/CustomWidgetLayout.xml", "map/door.jpg"})
        ASSERT_TRUE(QFileInfo::exists(maintain + file)) << file;
    ASSERT_TRUE(QFileInfo::exists(Program("UntakenFiles")));

    // The operator removes the set aside, the picture still stuck.
    ASSERT_TRUE(QDir(maintain + "import.failed").removeRecursively());
    const ChildResult second = RunChild({"start", m_program}, 0, QString(), stuckPicture);
    ASSERT_EQ(second.exitCode, 0) << second.output.toStdString();
    EXPECT_EQ(second.output.trimmed().toStdString(),
              "These pictures of an import were not taken over and stay in \"maintain/map\": door.jpg (of an import "
              "set aside, not taken over; it could not be removed: Input/output error).");
    EXPECT_FALSE(QFileInfo::exists(Program("map/door.jpg")));

    // A later import that brings that picture: set aside, saying why.
    ASSERT_NO_FATAL_FAILURE(ImportConfiguration());
    const ChildResult refused = RunChild({"start", m_program}, 0, QString(), stuckPicture);
    ASSERT_EQ(refused.exitCode, 0) << refused.output.toStdString();
    EXPECT_TRUE(refused.output.contains(
        "The file map/door.jpg could not be put in maintain/: \"maintain/map/door.jpg\", a file of an import set "
        "aside that is never taken over, stands in its way and could not be removed (Input/output error). Once it is "
        "gone, the import can be made again."))
        << refused.output.toStdString();
    EXPECT_EQ(SetAside(), QStringList{"import.failed"});
    EXPECT_FALSE(QFileInfo::exists(Program("map/door.jpg")));

    // On a sound disk it is taken out and told; the import made again is
    // taken over whole.
    EXPECT_EQ(Start().toStdString(), "These pictures of an import set aside were taken back out of \"maintain/map\" "
                                     "and are not taken over: door.jpg.");
    EXPECT_FALSE(QFileInfo::exists(maintain + "map/door.jpg"));
    ASSERT_NO_FATAL_FAILURE(ImportConfiguration());
    EXPECT_EQ(Start(), QString());
    EXPECT_EQ(ReadFile(Program("map/door.jpg")), "picture of the door");
    EXPECT_EQ(ReadFile(maintain + "Setup.xml"), kImportedSetup) << "the import's own, for the configuration step";
}

// A take-back whose journal still names the pictures placed (the flush
// after it recorded them failed) and that could not remove one of them:
// that picture is the set aside's, never copied over the operator's own in
// map/, at that start or the next, and nothing says it was taken over.
TEST_F(RestoreKillTest, APictureATakeBackCouldNotRemoveIsNeverCopiedWhicheverRecordNamesIt)
{
    // The flush of maintain/ that follows the journal's write naming the pictures.
    const std::vector<Step> steps = ConfigurationTakeoverSteps();
    const QString journal = Program("maintain/takeover-journal");
    auto placed = std::find_if(steps.begin(), steps.end(), [this](const Step &step) {
        return step.call.startsWith("linkat") &&
               step.path == Program("maintain/import/files/map/door.jpg");
    });
    ASSERT_NE(placed, steps.end());
    auto recorded = std::find_if(placed, steps.end(), [&journal](const Step &step) {
        return step.call.startsWith("renameat") && step.path == journal;
    });
    ASSERT_NE(recorded, steps.end());
    auto flush = std::find_if(recorded, steps.end(), [this](const Step &step) {
        return step.call.startsWith("fsync") && step.path == Program("maintain");
    });
    ASSERT_NE(flush, steps.end());
    const QString fail = QString("%1 %2 %3\nunlinkat %2 %4")
                             .arg(flush->call)
                             .arg(EIO)
                             .arg(flush->path, Program("maintain/map/door.jpg"));

    Reset();
    const QByteArray own = "the operator's own door";
    ASSERT_TRUE(QDir().mkpath(Program("map")));
    WriteFile(Program("map/door.jpg"), own);
    ASSERT_NO_FATAL_FAILURE(ImportConfiguration());
    const ChildResult child = RunChild({"start", m_program}, 0, QString(), fail);
    ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(
        "could not be taken back out of maintain/ and stay there, never taken over"))
        << child.output.toStdString();
    EXPECT_FALSE(child.output.contains("taken over: door.jpg") ||
                 child.output.contains("The import was taken over"))
        << child.output.toStdString();
    EXPECT_EQ(ReadFile(Program("map/door.jpg")), own);
    EXPECT_FALSE(QFileInfo::exists(Program("map/gate.jpg")));
    EXPECT_EQ(Start().toStdString(),
              "These pictures of an import set aside were taken back out of \"maintain/map\" "
              "and are not taken over: door.jpg.");
    EXPECT_EQ(ReadFile(Program("map/door.jpg")), own);
    EXPECT_FALSE(QFileInfo::exists(Program("map/gate.jpg")));
    EXPECT_EQ(Start(), QString());
}

// What a take-back could not remove, removed by hand with the set aside,
// and the same archive imported again with no start between: the next
// start takes the import over whole, and the record of the stuck files is
// gone with them.
TEST_F(RestoreKillTest,
       TheSameArchiveImportedAgainOnceTheStuckFilesAreRemovedByHandIsTakenOverWhole)
{
    const QString maintain = Program("maintain/");
    const QStringList stuckFiles = {"Setup.xml", "DESetup.xml",
                                    "WidgetLayout/CustomWidgetLayout.xml", "map/door.jpg"};
    QString stuck = QString("renameat#2 %1 %2takeover-journal").arg(EIO).arg(maintain);
    for (const QString &file : stuckFiles)
        stuck += QString("\nunlinkat %1 %2%3").arg(EIO).arg(maintain, file);
    ASSERT_NO_FATAL_FAILURE(ImportConfiguration());
    const ChildResult first = RunChild({"start", m_program}, 0, QString(), stuck);
    ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();
    for (const QString &file : stuckFiles)
        ASSERT_TRUE(QFileInfo::exists(maintain + file)) << file.toStdString();
    ASSERT_TRUE(QFileInfo::exists(Program("UntakenFiles")));

    for (const QString &file : stuckFiles)
        ASSERT_TRUE(QFile::remove(maintain + file)) << file.toStdString();
    ASSERT_TRUE(QDir(maintain + "import.failed").removeRecursively());
    ASSERT_NO_FATAL_FAILURE(ImportConfiguration());
    EXPECT_EQ(Start(), QString());
    EXPECT_FALSE(QFileInfo::exists(Program("UntakenFiles")));
    EXPECT_EQ(ReadFile(maintain + "Setup.xml"), kImportedSetup);
    EXPECT_EQ(ReadFile(maintain + "DESetup.xml"), DESetupText());
    EXPECT_EQ(ReadFile(maintain + "WidgetLayout/CustomWidgetLayout.xml"), kImportedLayout);
    EXPECT_EQ(ReadFile(Program("map/door.jpg")), "picture of the door");
    EXPECT_EQ(ReadFile(Program("map/gate.jpg")), "picture of the gate");
    EXPECT_EQ(SetAside(), QStringList());
}

// The same archive imported again over what its take-back could not
// remove, on a disk whose flush after that file's removal fails: the removal
// keeps its entry (a power cut could bring the file back), and the import's
// own file, holding the same bytes, is put at that place. Once that place is
// on the disk, the entry goes with the placement: the import's picture is
// copied into map/, and its "Setup.xml" is not taken for the set aside's by
// the configuration step (which asks the record as below).
TEST_F(RestoreKillTest, AnImportsFileAtAPlaceWhoseLeftoverWentUnflushedIsNeverTakenForTheSetAsides)
{
    const QString maintain = Program("maintain/");
    const struct
    {
        const char *stuck; // below maintain/
        const char *folder;
    } cases[] = {{"map/door.jpg", "maintain/map"}, {"Setup.xml", "maintain"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stuck);
        const QString stuck = maintain + c.stuck;
        const QString folder = Program(c.folder);
        // The take-back leaves the file stuck and on the record, and the
        // same archive is imported again.
        const auto prepare = [&] {
            Reset();
            ASSERT_NO_FATAL_FAILURE(ImportConfiguration());
            const ChildResult first =
                RunChild({"start", m_program}, 0, QString(),
                         QString("renameat#2 %1 %2takeover-journal\nunlinkat %1 %3").arg(EIO).arg(maintain, stuck));
            ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();
            ASSERT_TRUE(QFileInfo::exists(stuck));
            ASSERT_TRUE(QFileInfo::exists(Program("UntakenFiles")));
            ASSERT_NO_FATAL_FAILURE(ImportConfiguration());
        };
        // Which flush of its folder follows the stuck file's removal.
        ASSERT_NO_FATAL_FAILURE(prepare());
        const std::vector<Step> steps = StartSteps();
        const auto removal = std::find_if(steps.begin(), steps.end(), [&stuck](const Step &step) {
            return step.call.startsWith("unlinkat") && step.path == stuck;
        });
        const auto flush = std::find_if(removal, steps.end(), [&folder](const Step &step) {
            return step.call.startsWith("fsync") && step.path == folder;
        });
        ASSERT_NE(flush, steps.end()) << "no flush of " << c.folder << " after the removal of " << c.stuck;

        ASSERT_NO_FATAL_FAILURE(prepare());
        const ChildResult child =
            RunChild({"start", m_program}, 0, QString(), QString("%1 %2 %3").arg(flush->call).arg(EIO).arg(folder));
        ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
        EXPECT_FALSE(child.output.contains("set aside")) << child.output.toStdString();
        EXPECT_EQ(ReadFile(maintain + "Setup.xml"), kImportedSetup);
        EXPECT_EQ(ReadFile(Program("map/door.jpg")), "picture of the door");
        EXPECT_EQ(FilesUnder(maintain + "map/"), QStringList());
        EXPECT_FALSE(QFileInfo::exists(Program("UntakenFiles")));
        ViewBroker::CProgramFolders folders(m_program.toStdString());
        const int in = folders.Open("maintain");
        struct stat st;
        ASSERT_EQ(::fstatat(in, "Setup.xml", &st, AT_SYMLINK_NOFOLLOW), 0);
        QString why;
        EXPECT_EQ(ViewBroker::takeover::LookUntaken(folders, in, "Setup.xml", "Setup.xml", st, why),
                  ViewBroker::takeover::Untaken::kNo)
            << why.toStdString();
    }
}

// A record of the stuck files damaged inside an entry: no start takes a
// stuck file over, each names the record, and the record stays byte for
// byte. Once the stuck files are removed and then the record, as README
// says, a start takes nothing of the set aside over.
TEST_F(RestoreKillTest, ADamagedRecordOfStuckFilesTakesNothingOverAndStaysAsItIs)
{
    const QString maintain = Program("maintain/");
    const QString stuck =
        QString(
            "renameat#2 %1 %2takeover-journal\nunlinkat %1 %2Setup.xml\nunlinkat %1 %2map/door.jpg")
            .arg(EIO)
            .arg(maintain);
    ASSERT_NO_FATAL_FAILURE(ImportConfiguration());
    const ChildResult first = RunChild({"start", m_program}, 0, QString(), stuck);
    ASSERT_EQ(first.exitCode, 0) << first.output.toStdString();
    ASSERT_TRUE(QDir(maintain + "import.failed").removeRecursively());
    const QByteArray whole = ReadFile(Program("UntakenFiles"));
    ASSERT_TRUE(whole.endsWith(" map/door.jpg\n") || whole.endsWith(" Setup.xml\n"))
        << whole.toStdString();
    const QByteArray cut = whole.left(whole.size() - 5);
    WriteFile(Program("UntakenFiles"), cut);
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        const QString told = Start();
        EXPECT_TRUE(told.contains(
            "door.jpg (\"UntakenFiles\" in the program folder holds no record the program can "
            "read, and it is left as it is)"))
            << told.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Program("map/door.jpg")));
        EXPECT_TRUE(QFileInfo::exists(maintain + "map/door.jpg"));
        EXPECT_EQ(ReadFile(Program("UntakenFiles")), cut);
    }
    // The stuck files first, then the record.
    ASSERT_TRUE(QFile::remove(maintain + "map/door.jpg"));
    ASSERT_TRUE(QFile::remove(maintain + "Setup.xml"));
    ASSERT_TRUE(QFile::remove(Program("UntakenFiles")));
    EXPECT_EQ(Start(), QString());
    EXPECT_FALSE(QFileInfo::exists(Program("map/door.jpg")));
    EXPECT_EQ(MaintainFiles().filter("Setup.xml"), QStringList());
}

// A pending import with a file the start may not read (another user's) is
// not known to be incomplete: it waits as it is, told with that file and
// its error, and a start that can read it takes it over.
TEST_F(RestoreKillTest, APendingImportWithAFileThatCannotBeReadWaitsAsItIs)
{
    for (const char *file : {"manifest", "files/System", "files/dbfiles/DevicePlugin.key"}) {
        SCOPED_TRACE(file);
        Reset();
        ASSERT_NO_FATAL_FAILURE(MakePending());
        const QString path = Program("maintain/import/") + file;
        ASSERT_TRUE(talvix::test::WithoutFileRights::MakeForeign(QFile::encodeName(path).toStdString()));
        QString told;
        {
            talvix::test::WithoutFileRights rights;
            ASSERT_TRUE(rights.Holds());
            told = Start();
        }
        EXPECT_TRUE(told.contains(QString("\"maintain/import/%1\" in the program folder could not be ").arg(file)))
            << told.toStdString();
        EXPECT_TRUE(told.contains("Permission denied")) << told.toStdString();
        EXPECT_FALSE(told.contains("missing") || told.contains("incomplete")) << told.toStdString();
        EXPECT_EQ(LiveSet(), "old");
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(SetAside(), QStringList());
        EXPECT_EQ(Start(), QString());
        EXPECT_EQ(LiveSet(), "imported");
    }
}

// The record of refused imports that the start may not read (another
// user's) refuses what it would decide: the set taken over at an earlier
// start, which the record names, is taken over at no start while it cannot
// be read; the operator's later work and the record stay as they are.
TEST_F(RestoreKillTest, ARefusedRecordThatCannotBeReadTakesNothingOverAndStaysAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(MakePending());
    const ChildResult child = RunChild({"start", m_program}, 0, QString(),
                                       QString("renameat %1 %2").arg(EIO).arg(Program("maintain/import/manifest")));
    ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
    ASSERT_TRUE(child.output.contains("the next start does not take it over again")) << child.output.toStdString();
    ASSERT_EQ(LiveSet(), "imported");
    const QByteArray record = ReadFile(Program("RefusedImports"));
    ASSERT_FALSE(record.isEmpty());
    // The operator's work after it, over the same groups.
    Exec(Program("Entity"), "INSERT INTO Camera (GroupID, Name) VALUES (1, ?)", {"Added later"});
    ASSERT_TRUE(talvix::test::WithoutFileRights::MakeForeign(QFile::encodeName(Program("RefusedImports")).toStdString()));
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        QString told;
        {
            talvix::test::WithoutFileRights rights;
            ASSERT_TRUE(rights.Holds());
            told = Start();
        }
        EXPECT_TRUE(told.contains("\"RefusedImports\" in the program folder could not be read (Permission denied)"))
            << told.toStdString();
        EXPECT_TRUE(told.contains("is not taken over at this start")) << told.toStdString();
        EXPECT_TRUE(QFileInfo::exists(Program("maintain/import/manifest"))) << "neither taken over nor set aside";
        EXPECT_EQ(ReadFile(Program("RefusedImports")), record);
        const std::vector<std::string> cameras = Column(Program("Entity"), "SELECT Name FROM Camera ORDER BY ID");
        EXPECT_NE(std::find(cameras.begin(), cameras.end(), "Added later"), cameras.end());
    }
}

// The record of refused sets read when the start looks at it, and not when
// it adds the set it took over and could not remove: it is not written
// anew from what it could not read, and an earlier set it names, should it
// come back, is still refused.
TEST_F(RestoreKillTest, ARefusedRecordThatCannotBeReadWhenItIsWrittenKeepsTheSetsItNames)
{
    // The earlier set: of another archive, kept aside as it was pending.
    std::vector<ZipEntry> entries;
    for (const char *name : {"Device", "DevicePlugin.key", "Entity", "System"})
        entries.push_back({name, ReadFile(m_root + "/source/" + name).toStdString()});
    entries.push_back({"Setup.xml", "<ClientConfig><Earlier><Value>1</Value></Earlier></ClientConfig>"});
    ASSERT_NO_FATAL_FAILURE(MakeZip(User("earlier.zip").toStdString(), entries));
    const QString earlier = m_root + "/earlier";
    QByteArray record;
    const auto arrange = [&] {
        Reset();
        CDBImportImpl importer;
        ViewBroker::CDBImportOperation import(&importer);
        import.SetImportedFile(User("earlier.zip"));
        ASSERT_EQ(import.Exec(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
        QDir(earlier).removeRecursively();
        ASSERT_TRUE(QDir().rename(Program("maintain/import"), earlier));
        const QByteArray digest =
            QCryptographicHash::hash(ReadFile(earlier + "/manifest"), QCryptographicHash::Sha256).toHex();
        record = "talvix-refused-imports 1\n" + digest + " taken-over\n";
        WriteFile(Program("RefusedImports"), record);
        ASSERT_NO_FATAL_FAILURE(MakePending());
    };
    // The takeover's removal fails: it adds the set to the record.
    const QString fail = QString("renameat %1 %2").arg(EIO).arg(Program("maintain/import/manifest"));

    // Where the record is read: when the start looks, and when it writes.
    ASSERT_NO_FATAL_FAILURE(arrange());
    const QString log = m_root + "/reads.log";
    qputenv("KILLSHIM_READS", "log");
    const ChildResult logged = RunChild({"start", m_program}, 0, log, fail);
    qunsetenv("KILLSHIM_READS");
    ASSERT_EQ(logged.exitCode, 0) << logged.output.toStdString();
    QStringList reads;
    for (const QString &line : QString::fromUtf8(ReadFile(log)).split('\n')) {
        const QStringList fields = line.split(' ');
        if (fields.size() == 3 && fields[1] == "read" && fields[2] == Program("RefusedImports"))
            reads << fields[0];
    }
    ASSERT_GE(reads.size(), 2) << "the record is read once only";

    // Its second read, at the write (the first is the look; the start's end
    // reads it again to tell it should it not be read), fails after a good
    // open: at the first of its reads, or at every one.
    for (const char *how : {"first", "every"}) {
        SCOPED_TRACE(how);
        ASSERT_NO_FATAL_FAILURE(arrange());
        qputenv("KILLSHIM_READS", QString("%1 %2 %3").arg(reads[1]).arg(EIO).arg(how).toUtf8());
        const ChildResult child = RunChild({"start", m_program}, 0, log, fail);
        qunsetenv("KILLSHIM_READS");
        ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
        EXPECT_EQ(LiveSet(), "imported");
        EXPECT_EQ(ReadFile(Program("RefusedImports")), record) << child.output.toStdString();

        // The earlier set comes back where the import waits.
        ASSERT_TRUE(QDir(Program("maintain/import")).removeRecursively());
        std::filesystem::copy(earlier.toStdString(), Program("maintain/import").toStdString(),
                              std::filesystem::copy_options::recursive);
        Exec(Program("Entity"), "INSERT INTO Camera (GroupID, Name) VALUES (1, ?)", {"Added later"});
        const QString told = Start();
        EXPECT_TRUE(told.startsWith("The import in \"maintain/import\" was taken over at an earlier start and is "
                                    "not applied again."))
            << told.toStdString();
        const std::vector<std::string> cameras = Column(Program("Entity"), "SELECT Name FROM Camera ORDER BY ID");
        EXPECT_NE(std::find(cameras.begin(), cameras.end(), "Added later"), cameras.end());
    }
}

// A record, list or journal of the restore larger than any the program
// writes holds no record it can read: the start reads it no further than
// its bound, tells it by name, takes no import over on it and leaves it
// byte for byte, start after start.
TEST_F(RestoreKillTest, ARecordOrListLargerThanItsBoundIsToldByNameAndLeftAsItIs)
{
    const struct
    {
        const char *file;
        const char *head; // the rest up to one byte past the bound is a sparse run of zeros
        // What stands beside it: an import that waits, or a picture of the
        // operator's in maintain/map (the record of untaken files decides on
        // it), or neither (each start tells a record it cannot read).
        bool pending;
        bool picture;
    } cases[] = {
        {"RefusedImports", "talvix-refused-imports 1\n", true, false},
        {"RefusedImports", "talvix-refused-imports 1\n", false, false},
        {"UntakenFiles", "talvix-untaken-files 1\n", false, true},
        {"UntakenFiles", "talvix-untaken-files 1\n", false, false},
        {"maintain/takeover-journal", "talvix-takeover 1\nend\n", true, false},
        {"maintain/import/manifest", nullptr, true, false}, // the import's own list, grown
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.picture ? " beside a picture" : ""));
        Reset();
        if (c.pending)
            ASSERT_NO_FATAL_FAILURE(MakePending());
        else if (c.picture && QDir().mkpath(Program("maintain/map")))
            WriteFile(Program("maintain/map/mine.jpg"), "the operator's");
        const QString path = Program(c.file);
        if (c.head != nullptr)
            WriteFile(path, c.head);
        ASSERT_EQ(0, ::truncate(QFile::encodeName(path).constData(),
                                static_cast<off_t>(ViewBroker::takeover::kMaxRecordBytes + 1)));
        const QByteArray record = ReadFile(path);
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            const QString told = Start();
            EXPECT_TRUE(told.contains(
                QString("\"%1\" in the program folder holds no record the program can read").arg(c.file)))
                << told.toStdString();
            EXPECT_EQ(LiveSet(), "old");
            EXPECT_EQ(QFileInfo::exists(Program("maintain/import/manifest")), c.pending)
                << "neither taken over nor removed";
            EXPECT_TRUE(ReadFile(path) == record);
        }
    }
}

// A database the takeover reads that the disk fails to read (the import's
// copy, or the one it put in place), at its open or at its reads after a
// good open: nothing is known against the import. It waits whole, the
// databases in use kept, the operator told which file and the system's
// error, and the next start on a sound disk takes it over.
TEST_F(RestoreKillTest, ADatabaseTheTakeoverCannotReadLeavesTheImportWaitingWhole)
{
    ASSERT_NO_FATAL_FAILURE(MakePending());
    const QString log = m_root + "/reads.log";
    qputenv("KILLSHIM_READS", "log");
    const ChildResult logged = RunChild({"start", m_program}, 0, log);
    qunsetenv("KILLSHIM_READS");
    ASSERT_EQ(logged.exitCode, 0) << logged.output.toStdString();
    ASSERT_EQ(LiveSet(), "imported");
    // Every read of the imported "Entity" and of the one in use.
    std::vector<std::pair<QString, QString>> reads;
    for (const QString &line : QString::fromUtf8(ReadFile(log)).split('\n')) {
        const QStringList fields = line.split(' ');
        if (fields.size() == 3 && fields[1] == "read" &&
            (fields[2] == Program("maintain/import/files/Entity") || fields[2] == Program("Entity")))
            reads.emplace_back(fields[0], fields[2].mid(m_program.size()));
    }
    ASSERT_GE(reads.size(), 2u);
    bool copyFailed = false;
    for (const auto &read : reads) {
        for (const char *how : {"", " every", " first"}) {
            SCOPED_TRACE(read.second.toStdString() + " read " + read.first.toStdString() + how);
            Reset();
            ASSERT_NO_FATAL_FAILURE(MakePending());
            const QByteArray manifest = ReadFile(Program("maintain/import/manifest"));
            qputenv("KILLSHIM_READS", QString("%1 %2%3").arg(read.first).arg(EIO).arg(how).toUtf8());
            const ChildResult child = RunChild({"start", m_program}, 0);
            qunsetenv("KILLSHIM_READS");
            EXPECT_TRUE(SetAside().isEmpty()) << child.output.toStdString();
            if (LiveSet() != "imported") {
                EXPECT_EQ(LiveSet(), "old");
                EXPECT_EQ(ReadFile(Program("maintain/import/manifest")), manifest) << "the import waits whole";
                EXPECT_TRUE(child.output.contains("\"" + read.second + "\" in the program folder could not be read "
                                                  "(Input/output error)") ||
                            child.output.contains("The database file " + Program(read.second) +
                                                  " cannot be read: Input/output error"))
                    << child.output.toStdString();
                copyFailed = copyFailed || read.second.startsWith("maintain/");
                EXPECT_EQ(RunChild({"start", m_program}, 0).exitCode, 0);
            }
            EXPECT_EQ(LiveSet(), "imported");
            EXPECT_TRUE(SetAside().isEmpty());
        }
    }
    EXPECT_TRUE(copyFailed) << "no failed read of the imported copy stopped its takeover";
}

// A journal the start may not read: while no file of a takeover stands
// beside the databases, none is half taken over, so the start goes on,
// telling it, and acts on nothing it records (its waiting pictures) nor
// takes a pending import over; once it can be read, what it records goes
// on. With a file of a takeover there, the databases may be mixed: the
// start stops.
TEST_F(RestoreKillTest, AJournalThatCannotBeReadStopsTheStartOnlyWhileADatabaseMayBeHalfTakenOver)
{
    // Pictures an import put in maintain/map wait for a start that can copy them.
    ASSERT_NO_FATAL_FAILURE(ImportConfiguration());
    const ChildResult child = RunChild({"start", m_program}, 0, QString(),
                                       QString("openat %1 %2").arg(EIO).arg(Program("map")));
    ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
    ASSERT_TRUE(QFileInfo::exists(Program("maintain/takeover-journal")));
    ASSERT_TRUE(QFileInfo::exists(Program("maintain/map/door.jpg")));
    const QByteArray journal = ReadFile(Program("maintain/takeover-journal"));
    ASSERT_NO_FATAL_FAILURE(MakePending());
    const std::string path = QFile::encodeName(Program("maintain/takeover-journal")).toStdString();
    ASSERT_TRUE(talvix::test::WithoutFileRights::MakeForeign(path));
    QString told;
    int exec = 0;
    {
        talvix::test::WithoutFileRights rights;
        ASSERT_TRUE(rights.Holds());
        told = Start(&exec);
    }
    EXPECT_EQ(exec, 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
    EXPECT_TRUE(told.contains("\"maintain/takeover-journal\" in the program folder could not be read (Permission "
                              "denied)"))
        << told.toStdString();
    EXPECT_EQ(ReadFile(Program("maintain/takeover-journal")), journal);
    EXPECT_FALSE(QFileInfo::exists(Program("map/door.jpg")));
    EXPECT_TRUE(QFileInfo::exists(Program("maintain/map/door.jpg")));
    EXPECT_EQ(LiveSet(), "old") << "no import is taken over while it cannot be read";

    // A file of a takeover beside the databases: they may be mixed.
    WriteFile(Program("Entity.takeover-old"), "kept");
    {
        talvix::test::WithoutFileRights rights;
        Start(&exec);
    }
    EXPECT_NE(exec, 0);
    EXPECT_TRUE(ViewBroker::CErrorInfo::GetErrorInfo().contains("the databases may be mixed"))
        << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
    ASSERT_TRUE(QFile::remove(Program("Entity.takeover-old")));

    // Readable: the pictures are copied, the import taken over.
    ASSERT_EQ(0, ::chown(path.c_str(), geteuid(), getegid()));
    Start();
    EXPECT_EQ(ReadFile(Program("map/door.jpg")), "picture of the door");
    EXPECT_EQ(LiveSet(), "imported");
}

// A maintain/ that cannot be searched (another user's, mode 000) is told as
// that, with its error, at the start and at the import: never as a link.
// What waits in it is left as it is, and taken over once it can be read.
TEST_F(RestoreKillTest, AMaintainThatCannotBeSearchedIsToldAsThatAndNeverAsALink)
{
    ASSERT_NO_FATAL_FAILURE(MakePending());
    const QByteArray maintain = QFile::encodeName(Program("maintain"));
    ASSERT_EQ(chmod(maintain.constData(), 0), 0);
    QString told, refused;
    {
        WithoutFileRights rights;
        ASSERT_TRUE(rights.Holds());
        told = Start();
        CDBImportImpl importer;
        ViewBroker::CDBImportOperation import(&importer);
        import.SetImportedFile(User("backup.zip"));
        EXPECT_NE(import.Exec(), 0);
        refused = ViewBroker::CErrorInfo::GetErrorInfo();
    }
    ASSERT_EQ(chmod(maintain.constData(), 0700), 0);
    const char unreachable[] = "\"maintain/import\" in the program folder could not be looked at: Permission denied.";
    EXPECT_TRUE(told.startsWith(QString(unreachable) + " No import is taken over from it.")) << told.toStdString();
    EXPECT_EQ(refused.toStdString(), std::string("Failed to import database: ") + unreachable);
    for (const QString &text : {told, refused})
        EXPECT_FALSE(text.contains("link")) << text.toStdString();
    EXPECT_EQ(LiveSet(), "old");

    EXPECT_EQ(Start(), QString());
    EXPECT_EQ(LiveSet(), "imported");
}

// A takeover cut off by a kill whose maintain/ the start can pass through
// but not open (no right to list it): its journal can be neither read nor
// acted on there, so the start stops and says so, changing nothing; once
// the folder can be opened, the next start takes the import over again.
TEST_F(RestoreKillTest, ATakeoverCutOffInAMaintainThatCannotBeOpenedStopsTheStartUntilItCan)
{
    const int swap = SwapStep();
    ASSERT_GT(swap, 0);
    Reset();
    ASSERT_NO_FATAL_FAILURE(MakePending());
    ASSERT_TRUE(RunChild({"start", m_program}, swap + 1).killed);
    const QByteArray journal = ReadFile(Program("maintain/takeover-journal"));
    ASSERT_TRUE(journal.contains("\nswap\n")) << journal.toStdString();

    const QByteArray maintain = QFile::encodeName(Program("maintain"));
    ASSERT_EQ(chmod(maintain.constData(), 0300), 0);
    int exec = 0;
    QString why;
    {
        WithoutFileRights rights;
        ASSERT_TRUE(rights.Holds());
        Start(&exec);
        why = ViewBroker::CErrorInfo::GetErrorInfo();
    }
    ASSERT_EQ(chmod(maintain.constData(), 0700), 0);
    EXPECT_NE(exec, 0);
    EXPECT_EQ(why.toStdString(), "The record of a restore that was cut off (maintain/takeover-journal) cannot be "
                                 "read (\"maintain\" in the program folder could not be looked at: Permission "
                                 "denied); the databases may be mixed. Check the program folder before the next "
                                 "start.");
    EXPECT_EQ(ReadFile(Program("maintain/takeover-journal")), journal) << "the journal is left as it is";
    EXPECT_TRUE(QFileInfo::exists(Program("Entity.takeover-old"))) << "nothing is put back without it";

    EXPECT_EQ(Start(), QString());
    EXPECT_EQ(LiveSet(), "imported");
    EXPECT_EQ(Leftovers().join(' ').toStdString(), "");
}

// A folder of the user's put at maintain/import/files (the set's own moved
// away) just as the start withdraws the set's list to remove it: the
// removal takes only the folder the start looked at, so the user's folder
// stays whole, is named, and the set keeps no list of the program's, so no
// later start takes it over or removes it.
TEST_F(RestoreKillTest, AUsersFolderAtTheSetsFilesWhenItsRemovalBeginsIsKeptWholeAndNamed)
{
    const QString pending = Program("maintain/import");
    const QString own = m_root + "/own";
    const QString away = m_root + "/away";
    struct Case
    {
        const char *what;
        bool incomplete;
        const char *live;
    };
    const Case cases[] = {{"a set taken over", false, "imported"}, {"a set that does not match its list", true, "old"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        QDir(away).removeRecursively();
        const QStringList mine = MakeUsersFolder(own);
        ASSERT_NO_FATAL_FAILURE(MakePending());
        if (c.incomplete) {
            ASSERT_TRUE(QFile::remove(pending + "/files/System"));
        }
        const QString hook = QString("renameat %1/manifest rename %1/files %2\nrenameat %1/manifest rename %3 %1/files")
                                 .arg(pending, away, own);
        const ChildResult child = RunChild({"start", m_program}, 0, QString(), QString(), hook);
        ASSERT_FALSE(child.killed);
        ASSERT_FALSE(QFileInfo::exists(own)) << "the hook did not fire";
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        EXPECT_EQ(FilesUnder(pending + "/files/"), mine) << child.output.toStdString();
        EXPECT_TRUE(child.output.contains("\"maintain/import/files\" in the program folder changed"))
            << child.output.toStdString();
        EXPECT_EQ(LiveSet(), c.live);
        for (const char *list : {"manifest", "manifest.withdrawn"})
            EXPECT_FALSE(QFileInfo::exists(pending + "/" + list)) << list;
        const QString told = Start();
        EXPECT_EQ(FilesUnder(pending + "/files/"), mine) << told.toStdString();
        EXPECT_EQ(LiveSet(), c.live);
    }
}

// A take-back finished by a later start that cannot open maintain/map (its
// disk fails the open): the pictures the placement put there stay, each
// named with why; and once the folder opens again, no start takes them
// over: they are the set aside's, and are taken back then.
TEST_F(RestoreKillTest, PicturesATakeBackCouldNotReachAreNamedAndNeverTakenOverLater)
{
    const QString failSetup = QString("linkat %1 %2").arg(EIO).arg(Program("maintain/import/files/Setup.xml"));
    bool stopped = false;
    for (int n = 1; n <= kMaxRounds && !stopped; ++n) {
        Reset();
        ASSERT_NO_FATAL_FAILURE(ImportConfiguration());
        const ChildResult child = RunChild({"start", m_program}, n, QString(), failSetup);
        ASSERT_TRUE(child.killed) << "the take-back was never cut off with its pictures in maintain/map";
        stopped = JournalPhase().startsWith("unplace") && QFileInfo::exists(Program("maintain/map/door.jpg")) &&
                  QFileInfo::exists(Program("maintain/map/gate.jpg"));
    }
    ASSERT_TRUE(stopped);

    const ChildResult later = RunChild({"start", m_program}, 0, QString(),
                                       QString("openat %1 %2").arg(EIO).arg(Program("maintain/map")));
    ASSERT_EQ(later.exitCode, 0) << later.output.toStdString();
    const QString unreachable = "(\"maintain/map\" in the program folder could not be looked at: Input/output error)";
    EXPECT_TRUE(later.output.contains("could not be taken back out of maintain/ and stay there, never taken over (a "
                                      "later start takes them out once it can): map/gate.jpg " +
                                      unreachable + ", map/door.jpg " + unreachable + "."))
        << later.output.toStdString();
    EXPECT_EQ(SetAside(), QStringList{"import.failed"});

    // Taken back out, but not on the disk: said so.
    const ChildResult unflushed = RunChild({"start", m_program}, 0, QString(),
                                           QString("fsync %1 %2").arg(EIO).arg(Program("maintain/map")));
    ASSERT_EQ(unflushed.exitCode, 0) << unflushed.output.toStdString();
    EXPECT_EQ(unflushed.output.trimmed().toStdString(),
              "These pictures of an import set aside were removed from \"maintain/map\", but this could not be "
              "written to the disk (Input/output error), and they are not taken over: door.jpg, gate.jpg.");
    EXPECT_FALSE(QFileInfo::exists(Program("map/door.jpg")) || QFileInfo::exists(Program("map/gate.jpg")));
    EXPECT_EQ(FilesUnder(Program("maintain/map/")), QStringList());
    // Another second name of the set aside's picture there, as a take-back
    // that could not reach it leaves one.
    ASSERT_EQ(link(QFile::encodeName(Program("maintain/import.failed/files/map/door.jpg")).constData(),
                   QFile::encodeName(Program("maintain/map/door.jpg")).constData()),
              0);

    const QString told = Start();
    EXPECT_EQ(told.toStdString(), "These pictures of an import set aside were taken back out of \"maintain/map\" and "
                                  "are not taken over: door.jpg.");
    EXPECT_FALSE(QFileInfo::exists(Program("map/door.jpg")) || QFileInfo::exists(Program("map/gate.jpg")));
    EXPECT_EQ(FilesUnder(Program("maintain/map/")), QStringList());
    EXPECT_EQ(ReadFile(Program("maintain/import.failed/files/map/door.jpg")), "picture of the door");
    EXPECT_EQ(Start(), QString());
}

// A maintain/map that opens but cannot be listed (its disk fails the
// listing) is told as one that cannot be opened, and what waits there stays.
TEST_F(RestoreKillTest, AMaintainMapThatCannotBeListedIsToldAndItsPicturesWait)
{
    ASSERT_NO_FATAL_FAILURE(MakePendingImport({{"map/door.jpg", "new door"}}));
    const ChildResult child = RunChild({"start", m_program}, 0, QString(),
                                       QString("readdir %1 %2").arg(EIO).arg(Program("maintain/map")));
    ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_EQ(child.output.trimmed().toStdString(), "\"maintain/map\" in the program folder could not be looked at: "
                                                    "Input/output error. No picture of an import is taken over from "
                                                    "it.");
    EXPECT_EQ(ReadFile(Program("maintain/map/door.jpg")), "new door");
    EXPECT_EQ(Start(), QString());
    EXPECT_EQ(ReadFile(Program("map/door.jpg")), "new door");
}

// A damaged "Entity" behind a link the operator made (the database on
// another disk), its log beside it.
class DamagedLinkedEntityTest : public RestoreKillTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RestoreKillTest::SetUp());
        m_disk = m_root + "/disk/";
    }

    void Arrange()
    {
        Reset();
        QDir(m_disk).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_disk));
        ASSERT_TRUE(QFile::remove(Program("Entity")));
        ASSERT_TRUE(QFile::link(m_disk + "Entity", Program("Entity")));
        WriteFile(m_disk + "Entity", kDamaged);
        WriteFile(m_disk + "Entity-wal", "its log");
    }

    // The link stays, and leads to a sound database.
    void ExpectLinkToASoundDatabase() const
    {
        EXPECT_EQ(QFileInfo(Program("Entity")).symLinkTarget(), m_disk + "Entity") << "the link stays";
        std::string why;
        EXPECT_TRUE(IsSoundDatabase((m_disk + "Entity").toStdString(), "Entity", why)) << why;
    }

    // What a start tells of its replacement.
    QString Replaced() const
    {
        return "The database Entity was damaged and cannot be used. It is kept as " + m_disk +
               "Entity.bad, beside the file the link Entity leads to, and an empty Entity is used in its place.";
    }

    // What a start tells when it could not replace it, the damaged file left
    // as it is.
    QString NotReplaced(const QString &why) const
    {
        return "The database Entity is damaged and could not be replaced. The file " + m_disk +
               "Entity, which the link Entity leads to, is left as it is (" + why +
               "). Once that is mended (room on its disk, the right to write in its folder), the next start keeps "
               "it aside and makes an empty Entity in its place; to start now with an empty Entity, move the "
               "damaged file and its -wal, -shm or -journal elsewhere and remove the link Entity.";
    }

    QString m_disk;
    const QByteArray kDamaged = "not a database at all";
};

// Killed before each file operation of the start that replaces it: the next
// start ends with a sound database where the link points, the link stays,
// and the damaged file is kept as "Entity.bad" beside it with its log.
TEST_F(DamagedLinkedEntityTest, KilledAtAnyStepOfItsReplacementTheNextStartEndsWithASoundDatabaseBehindTheLink)
{
    int kills = 0;
    for (int n = 1; n <= kMaxRounds; ++n) {
        SCOPED_TRACE("killed before file operation " + std::to_string(n));
        ASSERT_NO_FATAL_FAILURE(Arrange());
        const ChildResult child = RunChild({"start", m_program}, n);
        int exec = -1;
        CDBCheckImpl check;
        Start(&exec, &check);
        EXPECT_EQ(exec, 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
        // Told once a start has shown it: by the child when it ended, else
        // by this start, whether the child had replaced it or not.
        EXPECT_EQ(check.GetNotices(), child.killed ? QStringList{Replaced()} : QStringList());
        check.NoticesShown();
        EXPECT_FALSE(QFileInfo::exists(Program("Entity.replaced")));
        ExpectLinkToASoundDatabase();
        EXPECT_TRUE(ReadFile(m_disk + "Entity.bad") == kDamaged);
        EXPECT_EQ(ReadFile(m_disk + "Entity.bad-wal"), "its log");
        // Nothing else beside it: no temporary, no second keep-aside.
        EXPECT_EQ(QDir(m_disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                  (QStringList{"Entity", "Entity.bad", "Entity.bad-wal"}));
        if (!child.killed) {
            EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
            EXPECT_EQ(child.output.trimmed(), Replaced());
            break;
        }
        ++kills;
    }
    EXPECT_GT(kills, 3) << "the kill shim did not stop the start";
}

// On a disk without hard links a damaged "Entity" of the program folder is
// moved aside before the empty one is renamed in: killed before each file
// operation of the start that replaces it, the next start ends with a sound
// "Entity", the damaged file kept, and the replacement told once a start
// has shown it (by its name once the move has named it).
TEST_F(RestoreKillTest, WithoutHardLinksAReplacementCutOffAtAnyStepIsToldAtTheNextStart)
{
    const QByteArray damaged = "not a database at all";
    const QString named = "The database Entity was damaged and cannot be used. It is kept as Entity.bad in the "
                          "program folder, and an empty Entity is used in its place.";
    const QString unnamed = "The database Entity was damaged and cannot be used. It is kept beside itself under a "
                            "\".bad\" name, and an empty Entity is used in its place.";
    const QString noLinks = QString("link %1 %2").arg(EPERM).arg(Program("Entity"));
    int kills = 0;
    int toldUnnamed = 0;
    for (int n = 1; n <= kMaxRounds; ++n) {
        SCOPED_TRACE("killed before file operation " + std::to_string(n));
        Reset();
        WriteFile(Program("Entity"), damaged);
        const ChildResult child = RunChild({"start", m_program}, n, QString(), noLinks);
        int exec = -1;
        CDBCheckImpl check;
        Start(&exec, &check);
        EXPECT_EQ(exec, 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
        std::string why;
        EXPECT_TRUE(IsSoundDatabase(Program("Entity").toStdString(), "Entity", why)) << why;
        EXPECT_TRUE(ReadFile(Program("Entity.bad")) == damaged);
        EXPECT_FALSE(QFileInfo::exists(Program("Entity.bad.1"))) << "kept once";
        if (!child.killed) {
            EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
            EXPECT_EQ(child.output.trimmed(), named);
            EXPECT_EQ(check.GetNotices(), QStringList());
            break;
        }
        ++kills;
        ASSERT_EQ(check.GetNotices().size(), 1);
        toldUnnamed += check.GetNotices()[0] == unnamed;
        EXPECT_TRUE(check.GetNotices()[0] == named || check.GetNotices()[0] == unnamed)
            << check.GetNotices()[0].toStdString();
        check.NoticesShown();
        EXPECT_FALSE(QFileInfo::exists(Program("Entity.replaced")));
    }
    EXPECT_GT(kills, 3) << "the kill shim did not stop the start";
    EXPECT_LE(toldUnnamed, 1) << "only between the move and the record of its name";
}

// Where its disk refuses a step: without hard links it is moved aside and
// replaced, told as that; a replacement that cannot be renamed into place
// leaves the damaged file as it was, with its log, and stops the start
// naming the file, the error and what the operator can do.
TEST_F(DamagedLinkedEntityTest, ADiskThatRefusesAStepOfItsReplacementLeavesAFileBehindTheLink)
{
    struct Case
    {
        const char *what;
        QString fail;
        QString told;
        bool replaced;
    };
    const Case cases[] = {
        {"no hard links", QString("link %1 %2Entity").arg(EPERM).arg(m_disk), Replaced(), true},
        {"the rename into place fails", QString("rename %1 %2Entity").arg(EIO).arg(m_disk),
         NotReplaced("the empty database could not be put in its place: Input/output error"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Arrange());
        const ChildResult child = RunChild({"start", m_program}, 0, QString(), c.fail);
        EXPECT_EQ(child.exitCode, c.replaced ? 0 : 1);
        EXPECT_EQ(child.output.trimmed(), c.told);
        EXPECT_EQ(QFileInfo(Program("Entity")).symLinkTarget(), m_disk + "Entity") << "the link stays";
        const QStringList left = QDir(m_disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (c.replaced) {
            ExpectLinkToASoundDatabase();
            EXPECT_TRUE(ReadFile(m_disk + "Entity.bad") == kDamaged);
            EXPECT_EQ(left, (QStringList{"Entity", "Entity.bad", "Entity.bad-wal"}));
        } else {
            EXPECT_TRUE(ReadFile(m_disk + "Entity") == kDamaged) << "not put back";
            EXPECT_EQ(ReadFile(m_disk + "Entity-wal"), "its log");
            EXPECT_EQ(left, (QStringList{"Entity", "Entity-wal"}));
        }
        EXPECT_FALSE(QFileInfo::exists(Program("Entity.replaced"))) << "told, or nothing replaced";
    }
}

// A log of the damaged file (each of "-wal", "-shm", "-journal" in turn)
// that cannot be moved with it: the replacement stops and is undone, every
// log stays byte for byte with the file it belongs to, and the start is
// told which log and why. A log is never removed.
TEST_F(DamagedLinkedEntityTest, ALogThatCannotBeMovedStopsTheReplacementAndStaysWithTheFile)
{
    const QStringList suffixes = {"-wal", "-shm", "-journal"};
    for (const QString &failing : suffixes) {
        SCOPED_TRACE(failing.toStdString());
        ASSERT_NO_FATAL_FAILURE(Arrange());
        for (const QString &suffix : suffixes)
            WriteFile(m_disk + "Entity" + suffix, "its log " + suffix.toUtf8());
        const QString journal = m_disk + "Entity" + failing;
        const ChildResult child =
            RunChild({"start", m_program}, 0, QString(), QString("renameat %1 %2").arg(EIO).arg(journal));
        EXPECT_EQ(child.exitCode, 1);
        EXPECT_EQ(child.output.trimmed(),
                  NotReplaced("its log " + journal + " could not be moved with it: Input/output error"));
        EXPECT_TRUE(ReadFile(m_disk + "Entity") == kDamaged);
        for (const QString &suffix : suffixes)
            EXPECT_EQ(ReadFile(m_disk + "Entity" + suffix), "its log " + suffix.toUtf8()) << suffix.toStdString();
        EXPECT_EQ(QDir(m_disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{"Entity", "Entity-journal", "Entity-shm", "Entity-wal"}))
            << "nothing kept aside, no temporary";
        EXPECT_EQ(QFileInfo(Program("Entity")).symLinkTarget(), m_disk + "Entity") << "the link stays";
        EXPECT_FALSE(QFileInfo::exists(Program("Entity.replaced")));
    }
}

// On a disk without hard links, a log that cannot be moved and then a
// damaged file that cannot be moved back: the file stays under its second
// name with the log already moved beside it, never with its log back beside
// the empty name where the next start makes a new database; the start says
// where it is and how to put it back.
TEST_F(DamagedLinkedEntityTest, AFileThatCannotBeMovedBackKeepsItsLogBesideIt)
{
    ASSERT_NO_FATAL_FAILURE(Arrange());
    WriteFile(m_disk + "Entity-wal", "its log -wal");
    WriteFile(m_disk + "Entity-shm", "its log -shm");
    const QString fail = QString("link %1 %2Entity\nrenameat %3 %2Entity-shm\nrename %3 %2Entity.bad")
                             .arg(EPERM)
                             .arg(m_disk)
                             .arg(EIO);
    const ChildResult child = RunChild({"start", m_program}, 0, QString(), fail);
    EXPECT_EQ(child.exitCode, 1);
    EXPECT_EQ(child.output.trimmed(),
              "The database Entity is damaged and could not be replaced. The file " + m_disk +
                  "Entity, which the link Entity leads to, is kept as " + m_disk + "Entity.bad (its log " + m_disk +
                  "Entity-shm could not be moved with it: Input/output error; it could not be moved back: "
                  "Input/output error), and nothing is at its name now: move it back there, with any log beside it "
                  "(its name ending in -wal, -shm or -journal), to keep it as it was.");
    EXPECT_TRUE(ReadFile(m_disk + "Entity.bad") == kDamaged);
    EXPECT_EQ(ReadFile(m_disk + "Entity.bad-wal"), "its log -wal") << "the log moved stays with the file";
    EXPECT_EQ(ReadFile(m_disk + "Entity-shm"), "its log -shm") << "the one that could not move";
    EXPECT_EQ(QDir(m_disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"Entity-shm", "Entity.bad", "Entity.bad-wal"}))
        << "no log of it at its own name, no temporary";
}

// A folder of the user's that comes to stand at maintain/import while an
// import makes its set pending there, just before any open of maintain/,
// any flush of it or any move at maintain/import, on a disk that does not
// take the move: the undo moves back only the set the import moved there,
// so the user's folder stays where it came (never taken into the import's
// staging folder and removed with it), at that import and the next start.
TEST_F(RestoreKillTest, AUsersFolderAtTheImportPlaceWhenAnUnflushedImportIsUndoneIsKeptWhole)
{
    const QString pending = Program("maintain/import");
    const QString maintain = Program("maintain");
    const QString own = m_root + "/own";
    const QString away = m_root + "/away";
    const QString unflushed = QString("fsync %1 %2").arg(EIO).arg(maintain);
    // Where nothing waited, the third move there would put back what the
    // undo took: it fails, so that a folder of the user's moved at all
    // would not be back where it came.
    const QString noPutBack = unflushed + QString("\nrenameat2#3 %1 %2").arg(EIO).arg(pending);
    struct Case
    {
        bool waiting; // an earlier import waits for the next start
        const char *call;
        QString path;
        QString fail;
        int calls; // at least; maintain/ is opened once, before the import's first look
    };
    const Case cases[] = {
        {false, "openat", maintain, noPutBack, 1},   {false, "fsync", maintain, noPutBack, 2},
        {false, "renameat2", pending, unflushed, 2}, {true, "openat", maintain, unflushed, 1},
        {true, "fsync", maintain, unflushed, 2},     {true, "renameat2", pending, unflushed, 2},
    };
    for (const Case &c : cases) {
        const QString &path = c.path;
        int fired = 0;
        for (int n = 1; n <= 60; ++n) {
            SCOPED_TRACE(QString("%1, just before %2#%3 %4")
                             .arg(c.waiting ? "an earlier import waiting" : "no earlier import")
                             .arg(c.call)
                             .arg(n)
                             .arg(path)
                             .toStdString());
            Reset();
            QDir(away).removeRecursively();
            MakeUsersFolder(own);
            const std::map<QString, QByteArray> mine = Sums(own + "/");
            if (c.waiting)
                ASSERT_NO_FATAL_FAILURE(MakePending());
            else
                ASSERT_TRUE(QDir().mkpath(maintain));
            const ChildResult child =
                RunChild({"import", m_program, User("backup.zip")}, 0, QString(), c.fail,
                         UsersFolderHook(QString("%1#%2 %3").arg(c.call).arg(n).arg(path), pending, away, own));
            ASSERT_FALSE(child.killed);
            if (QFileInfo::exists(own))
                break; // the import made no more such calls
            ++fired;
            EXPECT_EQ(child.exitCode, 1) << child.output.toStdString();
            EXPECT_EQ(Sums(pending + "/"), mine) << child.output.toStdString();
            EXPECT_EQ(QDir(maintain).entryList({".import-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
            const QString told = Start();
            EXPECT_EQ(Sums(pending + "/"), mine) << told.toStdString();
            EXPECT_EQ(LiveSet(), "old");
        }
        EXPECT_GE(fired, c.calls);
    }
}

// A folder of the user's put at maintain/import/files (the set's own,
// emptied, moved away) just before the removal of a set takes the emptied
// folder away, or at maintain/import just before the set's emptied folder
// goes: the removal leaves it whole and names it as not the program's own,
// never promising it to the next start, which leaves it whole too. So does
// a start that finds what an earlier start withdrew with a files/ that
// holds what the set's list does not name.
TEST_F(RestoreKillTest, AUsersFolderWhereTheRemovalOfASetEmptiedTheProgramsOwnIsKeptWholeAndNamed)
{
    const QString pending = Program("maintain/import");
    const QString own = m_root + "/own";
    const QString away = m_root + "/away";
    const auto withdraw = [&] {
        ASSERT_NO_FATAL_FAILURE(MakePending());
        ASSERT_TRUE(QFile::rename(pending + "/manifest", pending + "/manifest.withdrawn"));
    };
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        const char *live;
    };
    const Case cases[] = {
        {"a set taken over", [&] { ASSERT_NO_FATAL_FAILURE(MakePending()); }, "imported"},
        {"a set that does not match its list",
         [&] {
             ASSERT_NO_FATAL_FAILURE(MakePending());
             ASSERT_TRUE(QFile::remove(pending + "/files/System"));
         },
         "old"},
        {"what an earlier start withdrew", withdraw, "old"},
        {"a configuration set taken over", [&] { ASSERT_NO_FATAL_FAILURE(ImportConfiguration()); }, "old"},
    };
    for (const QString &place : {pending + "/files", pending}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", just before the removal of " +
                         place.mid(m_program.size()).toStdString());
            Reset();
            QDir(away).removeRecursively();
            MakeUsersFolder(own);
            const std::map<QString, QByteArray> mine = Sums(own + "/");
            ASSERT_NO_FATAL_FAILURE(c.arrange());
            const ChildResult child = RunChild({"start", m_program}, 0, QString(), QString(),
                                               UsersFolderHook("unlinkat " + place, place, away, own));
            ASSERT_FALSE(child.killed);
            ASSERT_FALSE(QFileInfo::exists(own)) << "the hook did not fire";
            EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
            EXPECT_TRUE(child.output.contains(QString("\"%1\" in the program folder changed while the restore was at "
                                                      "work: what stands there now is not the program's own")
                                                  .arg(place.mid(m_program.size()))))
                << child.output.toStdString();
            EXPECT_FALSE(child.output.contains("next start removes")) << child.output.toStdString();
            EXPECT_EQ(Sums(place + "/"), mine) << child.output.toStdString();
            EXPECT_EQ(LiveSet(), c.live);
            const QString told = Start();
            EXPECT_EQ(Sums(place + "/"), mine) << told.toStdString();
            EXPECT_TRUE(told.contains("holds no import of the program's own")) << told.toStdString();
        }
    }

    // Found so by a later start.
    Reset();
    QDir(away).removeRecursively();
    MakeUsersFolder(own);
    const std::map<QString, QByteArray> mine = Sums(own + "/");
    ASSERT_NO_FATAL_FAILURE(withdraw());
    ASSERT_TRUE(QDir().rename(pending + "/files", away));
    ASSERT_TRUE(QDir().rename(own, pending + "/files"));
    for (int start = 0; start < 2; ++start) {
        const QString told = Start();
        EXPECT_EQ(Sums(pending + "/files/"), mine) << told.toStdString();
        EXPECT_TRUE(told.contains(start == 0 ? "\"maintain/import/files\" in the program folder holds what is not of "
                                               "the import: it is not the program's own, and it is left as it is"
                                             : "holds no import of the program's own"))
            << told.toStdString();
        EXPECT_FALSE(told.contains("next start removes")) << told.toStdString();
    }
}

// Configuration files of an earlier import that wait in maintain/ (its
// start could not merge them) are never replaced by a later import's, nor
// joined by one: the later import is set aside, naming them, whether its
// placement would have failed part-way or gone through. A "DESetup.xml"
// left there without its "Setup.xml" opens nothing that waits: it goes
// before a later "Setup.xml" without one of its own is put there.
TEST_F(RestoreKillTest, WhatWaitsInMaintainIsNeverReplacedNorJoinedByALaterImport)
{
    const QByteArray earlierSetup = "<ClientConfig><Earlier><Value>1</Value></Earlier></ClientConfig>";
    const QByteArray earlierDESetup = "the earlier import's set-up";
    const QByteArray earlierLayout = "<Config><Earlier/></Config>";
    ASSERT_NO_FATAL_FAILURE(MakeZip(User("setup.zip").toStdString(), {{"Setup.xml", kImportedSetup}}));
    ASSERT_NO_FATAL_FAILURE(MakeZip(User("desetup.zip").toStdString(), {{"DESetup.xml", DESetupText().toStdString()}}));
    ASSERT_NO_FATAL_FAILURE(MakeZip(User("layout.zip").toStdString(), {{"CustomWidgetLayout.xml", kImportedLayout}}));
    const std::map<QString, QByteArray> pair = {{"maintain/Setup.xml", earlierSetup},
                                                {"maintain/DESetup.xml", earlierDESetup}};
    struct Case
    {
        const char *what;
        std::map<QString, QByteArray> waiting; // relative to the program folder
        QString archive;                       // in the user's folder; empty: all of kConfigurationFiles
        QString fail;
        const char *named; // what the notice names; empty: the import is taken over
        bool ofNoImport;   // what stands there is of no import (not a copy that waits)
    };
    const Case cases[] = {
        {"its Setup.xml cannot be put there", pair, QString(),
         QString("linkat %1 %2").arg(EIO).arg(Program("maintain/import/files/Setup.xml")),
         "maintain/Setup.xml, maintain/DESetup.xml", false},
        {"an archive of Setup.xml alone", pair, "setup.zip", QString(), "maintain/Setup.xml, maintain/DESetup.xml",
         false},
        {"an archive of DESetup.xml alone beside a Setup.xml that waits alone",
         {{"maintain/Setup.xml", earlierSetup}}, "desetup.zip", QString(), "maintain/Setup.xml", false},
        {"a layout where one waits", {{"maintain/WidgetLayout/CustomWidgetLayout.xml", earlierLayout}}, "layout.zip",
         QString(), "maintain/WidgetLayout/CustomWidgetLayout.xml", false},
        {"a picture no journal names where one goes", {{"maintain/map/door.jpg", "an earlier door"}}, QString(),
         QString(), "maintain/map/door.jpg", true},
        {"an archive of Setup.xml alone beside a DESetup.xml left without its Setup.xml",
         {{"maintain/DESetup.xml", earlierDESetup}}, "setup.zip", QString(), "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        for (const auto &file : c.waiting) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(Program(file.first)).path()));
            WriteFile(Program(file.first), file.second);
        }
        if (c.archive.isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(ImportConfiguration());
        } else {
            CDBImportImpl importer;
            ViewBroker::CDBImportOperation import(&importer);
            import.SetImportedFile(User(c.archive));
            ASSERT_EQ(import.Exec(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
        }
        const ChildResult child = RunChild({"start", m_program}, 0, QString(), c.fail);
        ASSERT_EQ(child.exitCode, 0) << child.output.toStdString();
        // What maintain/ holds but the import set aside.
        QStringList held;
        for (const QString &file : MaintainFiles()) {
            if (!file.startsWith("import.failed/"))
                held << "maintain/" + file;
        }
        if (*c.named == '\0') {
            EXPECT_EQ(child.output.trimmed(), QString());
            EXPECT_EQ(held, QStringList{"maintain/Setup.xml"});
            EXPECT_EQ(ReadFile(Program("maintain/Setup.xml")), kImportedSetup);
            EXPECT_EQ(SetAside(), QStringList());
            continue;
        }
        // An earlier import's copies wait for their takeover; what is of
        // no import goes once the operator removes it.
        const std::string why =
            c.ofNoImport ? std::string("These files in maintain/ are of no import, and are kept as they are: ") +
                               c.named + ". Once they are removed, the import can be made again."
                         : std::string("These files of an earlier import stand in maintain/, waiting to be taken "
                                       "over, and are kept as they are, so that no import's files are replaced or "
                                       "taken over with another's: ") +
                               c.named + ".";
        EXPECT_EQ(child.output.trimmed().toStdString(),
                  "The import was not taken over: " + why +
                      " The configuration in use is kept. The import is kept as \"maintain/import.failed\" in the "
                      "program folder and is not applied at a later start.");
        EXPECT_EQ(SetAside(), QStringList{"import.failed"});
        for (const QString &told : {child.output, Start()}) {
            QStringList expected;
            for (const auto &file : c.waiting) {
                expected << file.first;
                EXPECT_EQ(ReadFile(Program(file.first)), file.second) << file.first.toStdString();
            }
            held.clear();
            for (const QString &file : MaintainFiles()) {
                if (!file.startsWith("import.failed/"))
                    held << "maintain/" + file;
            }
            EXPECT_EQ(held, expected) << told.toStdString();
            EXPECT_TRUE(FilesUnder(Program("map/")).isEmpty()) << told.toStdString();
        }
    }
}

// A folder of the user's that comes to stand at maintain/map (the
// program's own moved away) just before any file operation of a
// configuration takeover, or just before a picture is opened to be
// copied: the picture step takes only the pictures the takeover put there,
// from the folder it put them in, so every file of the user's stays as it
// is, at that start and the next, and what the operator hears is true.
TEST_F(RestoreKillTest, AUsersFolderThatComesToStandAtMaintainMapDuringAConfigurationTakeoverKeepsEveryFile)
{
    const std::vector<Step> steps = HookableConfigurationTakeoverSteps();
    ASSERT_GT(steps.size(), 5u);
    const QString place = Program("maintain/map");
    const QString own = m_root + "/own";
    const QString away = m_root + "/away";
    int fired = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(QString("a folder of the user's at maintain/map just before %1 %2").arg(step.call, step.path)
                         .toStdString());
        Reset();
        QDir(away).removeRecursively();
        MakeUsersFolder(own);
        WriteFile(own + "/yard.jpg", "the user's yard");
        const std::map<QString, QByteArray> mine = Sums(own + "/");
        ASSERT_NO_FATAL_FAILURE(ImportConfiguration());
        const ChildResult child = RunChild({"start", m_program}, 0, QString(), QString(),
                                           UsersFolderHook(step.call + ' ' + step.path, place, away, own));
        ASSERT_FALSE(child.killed);
        if (QFileInfo::exists(own))
            continue; // the start took another way before that step
        ++fired;
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        for (const QString &told : {child.output, Start()}) {
            const std::map<QString, QByteArray> now = Sums(place + "/");
            for (const auto &file : mine) {
                const auto there = now.find(file.first);
                EXPECT_TRUE(there != now.end() && there->second == file.second)
                    << file.first.toStdString() << " changed: " << told.toStdString();
            }
            for (const char *name : {"yard.jpg", "notes.txt"})
                EXPECT_FALSE(QFileInfo::exists(Program("map/") + name)) << told.toStdString();
            EXPECT_FALSE(told.contains("could not be put in maintain/ (\"maintain/map\"")) << told.toStdString();
            ExpectConfigurationSound(told, true, away);
            // The pictures went into the program's own folder before it was
            // moved away: the folder in its place is refused, at every start.
            if (QFileInfo::exists(away + "/door.jpg") && SetAside().isEmpty()) {
                EXPECT_TRUE(told.contains("\"maintain/map\" in the program folder is not the folder the pictures "
                                          "door.jpg, gate.jpg of an import were put in: it is not the program's own"))
                    << told.toStdString();
            }
        }
    }
    EXPECT_GT(fired, 5);
}
