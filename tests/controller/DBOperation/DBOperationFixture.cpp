/*
 * Makes and reads back the archives, SQLite files and folders the database tests work on, and puts
 * process-wide state into a known condition around each test. The free helpers work on given
 * paths. The fixture builds on them: a client database is a schema file turned into a database
 * plus a marker text, and its bytes become the entries of an archive. SetUp and TearDown mirror
 * each other over the state the tests share: TMPDIR, the last error, the recorded calls, the
 * injected failures and the getter for the plug-ins' operations.
 */
#include "DBOperationFixture.h"

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>
#include <zip.h>

#include "DbSchema.h"
#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"
#include "schemashift/DBUpdate.h"
#include "schemashift/ZipAndUnzip.h"
#include "viewbroker/DBOperation.h"
#include "viewbroker/ErrorInfo.h"
#include "viewbroker/InformationMgr.h"
#include "zezoz/Error.h"

namespace talvix {
namespace test {

void MakeZip(const std::string &path, const std::vector<ZipEntry> &entries)
{
    if (entries.empty()) { // libzip writes no file for an empty archive: the end record alone
        // The end record has a fixed size of 22 bytes. After its four signature bytes the zeros
        // say that there are no entries, no directory and no comment.
        QByteArray end(22, '\0');
        end[0] = 'P';
        end[1] = 'K';
        end[2] = 5;
        end[3] = 6;
        WriteFile(QString::fromStdString(path), end);
        return;
    }
    int error = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // A failed ASSERT returns from this function alone; the calling test runs on, unless it wraps
    // the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_NE(archive, nullptr) << error;
    for (const ZipEntry &entry : entries) {
        zip_int64_t index;
        if (entry.kind == ZipEntry::Folder) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The last argument 0 leaves the buffer with the caller, and libzip reads it only in
            // zip_close. The entries must therefore stay alive and unchanged until then, which the
            // reference parameter ensures.
            zip_source_t *source =
                zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            ASSERT_NE(source, nullptr);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            // A source belongs to the archive once it was added; after a failed add it is still
            // ours to free.
            if (index < 0)
                zip_source_free(source);
        }
        ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
        // For Unix entries the file mode sits in the upper 16 bits of the external attributes.
        // S_IFLNK | 0777 is 0xA1FF, so the value becomes 0xA1FF0000. The entry's data is then read
        // as the link's target.
        if (entry.kind == ZipEntry::Link) {
            ASSERT_EQ(zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                                       ZIP_OPSYS_UNIX,
                                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16),
                      0);
        }
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

std::vector<std::string> ZipEntryNames(const std::string &path)
{
    std::vector<std::string> names;
    int error = 0;
    zip_t *archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr)
        return names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        names.push_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), 0));
    // Nothing was changed, so the archive is dropped without writing.
    zip_discard(archive);
    return names;
}

void MakeMarkedDB(const QString &path, const std::string &text)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db,
                              SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    // Emptying the table first leaves exactly one row, so a second call on the same database
    // replaces the text.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE IF NOT EXISTS Marker (Text TEXT); DELETE FROM Marker;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO Marker VALUES (?)", -1, &statement, nullptr),
              SQLITE_OK);
    sqlite3_bind_text(statement, 1, text.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

std::string ReadMarker(const QString &path)
{
    sqlite3 *db = nullptr;
    std::string text;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        // When the table is missing, the prepare fails and leaves a null statement, which
        // sqlite3_finalize accepts. The text then stays empty, as it does for a file that cannot
        // be opened.
        if (sqlite3_prepare_v2(db, "SELECT Text FROM Marker", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            text = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    // SQLite usually hands out a handle even when opening failed, so it is closed on both paths.
    sqlite3_close(db);
    return text;
}

void WriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(data), data.size());
}

// The values are fixed, so two calls give the same bytes and a test can compare a file with a
// second call.
QByteArray DESetupText()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DESetup Version=\"1\">\n  <AESKey>" +
           QByteArray(64, 'a') + "</AESKey>\n  <AESIV>" + QByteArray(32, 'b') + "</AESIV>\n  <DBSecret>" +
           QByteArray(64, 'c') + "</DBSecret>\n</DESetup>\n";
}

QByteArray KeyBytes(char byte) { return QByteArray(32, byte); }

// A missing file and an empty one both read as an empty array; where the difference matters, a
// test has to check that the file exists.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

unsigned Mode(const QString &path)
{
    struct stat st {};
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    return lstat(path.toUtf8().constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

void DBOperationTest::SetUp()
{
    ASSERT_NO_FATAL_FAILURE(m_folder.Make({"Entity", "Local", "System"}));
    for (const char *name : {"Entity", "Local", "System"})
        ASSERT_NO_FATAL_FAILURE(m_folder.CopySchema(name));
    m_root = QString::fromStdString(m_folder.Root());
    m_program = QString::fromStdString(m_folder.Dir());
    // The device schema has to lie in schema/ before the next step, since MakeClientDB builds the
    // database from there.
    ASSERT_TRUE(QFile::copy(TALVIX_DEVICE_SCHEMA, Program("schema/Device.sql")));
    ASSERT_NO_FATAL_FAILURE(MakeClientDB(Program("Device"), "Device", std::string()));
    WriteFile(Program("DevicePlugin.key"), KeyBytes('o'));
    m_plugins["Device"] = &m_devicePlugin;
    m_user = m_root + "/user/";
    m_temp = m_root + "/tmp";
    ASSERT_TRUE(QDir().mkpath(m_user));
    ASSERT_TRUE(QDir().mkpath(m_temp));
    // qgetenv gives an empty value both for an unset and for an empty variable, so whether it was
    // set is kept apart for TearDown.
    m_hadTmpDir = qEnvironmentVariableIsSet("TMPDIR");
    m_oldTmpDir = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_temp.toUtf8());
    Zezoz::Error::SetLastError(0, 0);
    CallRecorder::Clear();
    // The map is copied at each call, so what a test puts into m_plugins after SetUp is seen by
    // its next import. The lambda holds this fixture, and TearDown has to take it out again.
    SetDBOperationMapGetter([this](DBOperationMap &map) { map = m_plugins; });
}

void DBOperationTest::TearDown()
{
    SetDBOperationMapGetter(DBOperationMapGetter());
    // An injected failure that a test did not use up would otherwise strike in a later test.
    ViewBroker::DBOperationInjections().Clear();
    SchemaShift::CZipAndUnzip::Injections().Clear();
    SchemaShift::CDBUpdate::Injections().Clear();
    ViewBroker::CErrorInfo::ClearErrorInfo();
    ViewBroker::CInformationMgr::ClearShownNotices();
    Zezoz::Error::SetLastError(0, 0);
    if (m_hadTmpDir)
        qputenv("TMPDIR", m_oldTmpDir);
    else
        qunsetenv("TMPDIR");
    CallRecorder::Clear();
    m_folder.Remove();
}

void DBOperationTest::MakeClientDB(const QString &path, const char *name, const std::string &text) const
{
    // Starting from no file keeps rows and tables of an earlier database out of the new one.
    QFile::remove(path);
    std::string error;
    ASSERT_TRUE(dbschema::CreateDatabaseFromSchema(Program(QString("schema/%1.sql").arg(name)).toStdString(),
                                                   path.toStdString(), &error))
        << error;
    MakeMarkedDB(path, text);
}

std::string DBOperationTest::ClientDBBytes(const char *name, const std::string &text) const
{
    const QString path = m_root + "/scratch.db";
    MakeClientDB(path, name, text);
    const QByteArray bytes = ReadFile(path);
    // The scratch file lies directly in the test's root, whose entries one test lists in full, so
    // it must not stay.
    QFile::remove(path);
    return bytes.toStdString();
}

// The order matters to callers: "Entity" is at index 2, where a test swaps its bytes for damaged
// ones.
std::vector<ZipEntry> DBOperationTest::DeviceSet(const std::string &text, char keyByte) const
{
    return {{"Device", ClientDBBytes("Device", text)},
            {"DevicePlugin.key", KeyBytes(keyByte).toStdString()},
            {"Entity", ClientDBBytes("Entity", text)}};
}

// Each file adds one manifest line of size, SHA-256 in hex and path. Five bytes for Setup.xml give
// "5 ", 64 hex digits and " Setup.xml". Paths may hold sub-folders, which are made on the way.
void DBOperationTest::MakePendingImport(const std::vector<std::pair<std::string, QByteArray>> &files) const
{
    const QString pending = m_program + "maintain/import/";
    QByteArray manifest = "talvix-import 1\n";
    for (const auto &file : files) {
        const QString path = pending + "files/" + QString::fromStdString(file.first);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        WriteFile(path, file.second);
        manifest += QByteArray::number(file.second.size()) + ' ' +
                    QCryptographicHash::hash(file.second, QCryptographicHash::Sha256).toHex() + ' ' +
                    QByteArray::fromStdString(file.first) + '\n';
    }
    WriteFile(pending + "manifest", manifest);
}

QStringList DBOperationTest::TempLeft() const
{
    // Hidden and System add dot files, FIFOs and links to nothing, which a plain listing would
    // pass over.
    return QDir(m_temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QStringList DBOperationTest::MaintainFiles() const
{
    return FilesUnder(m_program + "maintain/");
}

QStringList DBOperationTest::PendingFiles() const
{
    return FilesUnder(m_program + "maintain/import/files/");
}

// The base must end in '/', since its length is cut from each path found. Sorting is needed
// because the iterator promises no order. Empty folders do not show up here, nor does a missing
// base, so tests that care about left folders list them separately.
QStringList DBOperationTest::FilesUnder(const QString &base)
{
    QStringList files;
    QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(base.size());
    files.sort();
    return files;
}

} // namespace test
} // namespace talvix
