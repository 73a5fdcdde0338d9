#include "DBExportImpl.h"

#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "DBUtil.h"
#include "schemashift/ZipAndUnzip.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/DBOperation.h"
#include "widgetry/TextConvert.h"
#include "zezoz/Error.h"
#include "zezoz/FileUtil.h"

namespace talvix {

namespace {
// A file of the archive could not be read, or the archive not written.
const int kArchiveFailed = 53;

bool IsPathValid(const QString &path) { return IsFilePathValid(Widgetry::ConvertFromUnicode(path)); }

// The event and face databases of the program folder whose names have the
// given length, in name order without regard to case.
QStringList NumberedDatabases(const QString &program, const QString &pattern, int length)
{
    QStringList names;
    const QStringList found =
        QDir(program).entryList(QStringList(pattern), QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : found) {
        if (name.length() == length)
            names << name;
    }
    return names;
}

// Replaces the staged copy; true when the copy was made. A database is
// copied through SQLite: the copy holds every committed row, those still in
// its write-ahead log too, and a commit under way cannot tear it.
bool Stage(const QString &from, const QString &to)
{
    QFile::remove(to);
    const std::string source = from.toUtf8().toStdString();
    if (!ViewBroker::IsSQLiteFile(source))
        return QFile::copy(from, to);
    try {
        TableStore::CSQRuda3Conn database;
        // Read-write, though it only reads: a read-only handle could not
        // remove the log and index it makes beside a database nobody has open.
        database.Open(source, true, std::string());
        database.Execute("VACUUM INTO ?", TableStore::CBindings{to.toUtf8().toStdString()});
        return true;
    } catch (const TableStore::CSQlite3Error &) {
        return false;
    }
}
} // namespace

void CDBExportImpl::SetFilePath(const QString &strFilePath) { m_strFilePath = strFilePath; }

QString CDBExportImpl::GetErrorMessage() { return m_strErrorMsg; }

bool CDBExportImpl::Export()
{
    // The archive is written beside the path and renamed over it, so a
    // previous archive stays until the new one is complete.
    if (m_strFilePath.isEmpty())
        return false;

    // The copies are the client's databases: they are staged where only
    // this user can read them.
    QTemporaryDir staging(QDir::tempPath() + QStringLiteral("/talvix-export-XXXXXX"));
    if (!staging.isValid())
        return false;
    const QString folder = staging.path() + QLatin1Char('/');
    if (!IsPathValid(folder))
        return false;

    const QString program = QString::fromUtf8(Zezoz::FileUtil::GetCurExeDirUtf8().c_str());
    QStringList names = {QStringLiteral("MainView"), QStringLiteral("Device"),
                         QStringLiteral("Entity"),   QStringLiteral("System"),
                         QStringLiteral("Setup.xml"), QStringLiteral("DESetup.xml")};
    names << NumberedDatabases(program, QStringLiteral("EventDB*"), 25);
    names << NumberedDatabases(program, QStringLiteral("FaceTable*"), 23);

    const QString layout = QStringLiteral("CustomWidgetLayout.xml");
    if (!IsPathValid(folder + layout))
        return false; // the staging folder goes with its owner

    std::vector<std::string> copies;
    for (const QString &name : names) {
        const QString from = program + name;
        if (!QFile::exists(from))
            continue;
        const QString to = folder + name;
        if (!IsPathValid(to))
            return false;
        if (Stage(from, to))
            copies.push_back(Widgetry::ConvertFromUnicode(to));
    }
    const QString layoutFrom = program + QStringLiteral("WidgetLayout/") + layout;
    if (QFile::exists(layoutFrom) && Stage(layoutFrom, folder + layout))
        copies.push_back(Widgetry::ConvertFromUnicode(folder + layout));

    const int result = SchemaShift::CZipAndUnzip::CompressFromFilesToZip(
        Widgetry::ConvertFromUnicode(m_strFilePath), copies, -1, std::string());
    staging.remove();
    if (result == SchemaShift::CZipAndUnzip::kOk)
        return true;
    Zezoz::Error::SetLastError(Zezoz::Error::kModuleProgram,
                               result == SchemaShift::CZipAndUnzip::kPathTooLong ? kFilePathTooLong
                                                                                 : kArchiveFailed);
    return false;
}

bool CopyFolder(const QString &strFrom, const QString &strTo, QStringList &copied)
{
    QDir target(strTo);
    if (!target.exists() && !QDir().mkpath(strTo))
        return false;
    const QFileInfoList entries =
        QDir(strFrom).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                    QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink())
            continue;
        const QString to = strTo + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (!CopyFolder(entry.filePath(), to, copied))
                return false;
        } else if (entry.isFile()) {
            QFile::remove(to);
            if (!QFile::copy(entry.filePath(), to))
                return false;
            copied << to;
        }
    }
    return true;
}

} // namespace talvix
