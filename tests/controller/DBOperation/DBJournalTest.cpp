// The databases keep a write-ahead log beside them while they are open. An
// export takes every committed row, the log's too; a takeover at start and a
// reset never leave a log beside a file it does not belong to.
#include <QDir>
#include <QFile>

#include <sqlite3.h>
#include <zip.h>

#include "DBCheckImpl.h"
#include "DBExportImpl.h"
#include "DBImportImpl.h"
#include "DBOperationFixture.h"
#include "DBUtil.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/DBOperation.h"
#include "viewbroker/ErrorInfo.h"

using namespace talvix;
using namespace talvix::test;

namespace {

const char *const kJournals[] = {"-wal", "-shm", "-journal"};

// A connection that keeps what it commits in the log: the marker changed to
// text is committed but not yet in the file itself.
class LoggedWriter
{
public:
    LoggedWriter(const QString &path, const std::string &text)
    {
        MakeMarkedDB(path, "in the file");
        m_db.Open(path.toUtf8().toStdString(), true, std::string());
        m_db.Execute("PRAGMA journal_mode = WAL");
        m_db.Execute("PRAGMA wal_autocheckpoint = 0");
        m_db.Execute("UPDATE Marker SET Text = ?", TableStore::CBindings{text});
    }

private:
    TableStore::CSQRuda3Conn m_db;
};

// What a crash leaves: the file and its log with a commit the file lacks.
void MakeCrashedDB(const QString &path, const QString &scratch, const std::string &text)
{
    {
        LoggedWriter writer(scratch, text);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(scratch, path));
        ASSERT_TRUE(QFile::copy(scratch + "-wal", path + "-wal"));
    }
    QFile::remove(scratch);
}

QByteArray ReadZipEntry(const QString &archive, const char *name)
{
    QByteArray data;
    int error = 0;
    zip_t *zip = zip_open(archive.toUtf8().constData(), ZIP_RDONLY, &error);
    if (zip == nullptr)
        return data;
    zip_stat_t st;
    if (zip_stat(zip, name, 0, &st) == 0) {
        if (zip_file_t *file = zip_fopen(zip, name, 0)) {
            data.resize(static_cast<int>(st.size));
            if (zip_fread(file, data.data(), st.size) != static_cast<zip_int64_t>(st.size))
                data.clear();
            zip_fclose(file);
        }
    }
    zip_discard(zip);
    return data;
}

} // namespace

TEST_F(DBOperationTest, ExportTakesTheRowsStillInTheLogOfAnOpenDatabase)
{
    LoggedWriter running(Program("Entity"), "committed, in the log");
    WriteFile(Program("Setup.xml"), "<ClientConfig/>");
    CDBExportImpl impl;
    ViewBroker::CDBExportOperation operation(&impl);
    operation.SetExportedFile(User("backup.zip"));
    ASSERT_EQ(operation.Exec(), 0);

    const QString copy = m_root + "/Entity.exported";
    WriteFile(copy, ReadZipEntry(User("backup.zip"), "Entity"));
    EXPECT_EQ(ReadMarker(copy), "committed, in the log");
    // Files that are not databases go as they are; a database nobody has
    // open is left without a log beside it.
    EXPECT_EQ(ReadZipEntry(User("backup.zip"), "Setup.xml"), QByteArray("<ClientConfig/>"));
    for (const char *suffix : kJournals)
        EXPECT_FALSE(QFile::exists(Program("System") + suffix)) << suffix;
}

TEST_F(DBOperationTest, TakeoverLeavesNoLogOfTheReplacedFileBesideTheNewOne)
{
    // A sound "Entity" in use, with a commit still in its log, and an
    // imported one pending.
    MakeClientDB(Program("scratch"), "Entity", "");
    MakeCrashedDB(Program("Entity"), Program("scratch"), "the old file's last commit");
    MakeZip(User("backup.zip").toStdString(), DeviceSet("imported"));
    CDBImportImpl importer;
    ViewBroker::CDBImportOperation import(&importer);
    import.SetImportedFile(User("backup.zip"));
    ASSERT_EQ(import.Exec(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();

    CDBCheckImpl impl;
    ViewBroker::CDBCheckOperation operation(&impl);
    ASSERT_EQ(operation.Exec(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
    EXPECT_TRUE(operation.GetTakeOverError().isEmpty()) << operation.GetTakeOverError().toStdString();
    for (const char *suffix : kJournals)
        EXPECT_FALSE(QFile::exists(Program("Entity") + suffix)) << suffix;
    EXPECT_EQ(ReadMarker(Program("Entity")), "imported");
    EXPECT_EQ(MaintainFiles(), QStringList());
    EXPECT_FALSE(QFile::exists(Program("Entity.bad")));
}

TEST_F(DBOperationTest, ResetRemovesTheLogsWithTheDatabases)
{
    MakeCrashedDB(Program("Entity"), Program("scratch"), "old entity");
    MakeCrashedDB(Program("System"), Program("scratch"), "old system");
    QString message;
    ASSERT_TRUE(CDBUtil::RevertDefaultDB(message));
    for (const char *name : {"Entity", "System"})
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            EXPECT_FALSE(QFile::exists(Program(name) + suffix)) << name << suffix;

    // The start made after the reset has the shipped databases, nothing old.
    CDBCheckImpl impl;
    ViewBroker::CDBCheckOperation operation(&impl);
    ASSERT_EQ(operation.Exec(), 0) << ViewBroker::CErrorInfo::GetErrorInfo().toStdString();
    EXPECT_EQ(ReadMarker(Program("Entity")), "");
    EXPECT_EQ(ReadMarker(Program("System")), "");
}
