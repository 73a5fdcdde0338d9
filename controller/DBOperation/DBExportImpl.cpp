#include "DBExportImpl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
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
#include "viewbroker/ErrorInfo.h"
#include "viewbroker/ProgramPlace.h"
#include "vyr/vyr.h"
#include "widgetry/TextConvert.h"
#include "zezoz/Error.h"
#include "zezoz/FileUtil.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
const char kLogger[] = "talvix.DBOperation";
#define kSource "controller/DBOperation/DBExportImpl"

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

// Makes the staged copy; false with the reason in why. A database is
// copied through SQLite: the copy holds every committed row, those still in
// its write-ahead log too, and a commit under way cannot tear it. The copy
// must then pass the check the import makes of it.
bool Stage(const QString &from, const QString &to, bool database, std::string &why)
{
    QFile::remove(to);
    const std::string source = from.toUtf8().toStdString();
    const std::string target = to.toUtf8().toStdString();
    if (!database) {
        if (ViewBroker::CopyFilePrivately(source, target))
            return true;
        why = "the file cannot be read";
        return false;
    }
    if (!TableStore::CSQRuda3Conn::HasDatabaseHeader(source)) {
        why = "not a database file";
        return false;
    }
    // Made empty first, so that the copy is this user's alone (SQLite
    // writes into an empty file and keeps its mode).
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    close(fd);
    try {
        TableStore::CSQRuda3Conn database;
        // Read-write, though it only reads: a read-only handle could not
        // remove the log and index it makes beside a database nobody has open.
        database.Open(source, true, std::string());
        database.Execute("VACUUM INTO ?", TableStore::CBindings{target});
    } catch (const TableStore::CSQlite3Error &error) {
        why = error.GetErrorMessage();
        return false;
    }
    return IsSoundDatabase(target, QFileInfo(from).fileName().toStdString(), why);
}

// The export's private folder in "maintain/" of the program folder (mode
// 0700), removed with the object; "maintain/" goes too when this made it
// and nothing else is in it. A "maintain" that is not a real folder is not
// the program's own: nothing is made behind it.
class CExportStaging
{
public:
    explicit CExportStaging(const QString &program) : m_maintain(program + QStringLiteral("maintain"))
    {
        const ViewBroker::CProgramPlace place =
            ViewBroker::InspectProgramPath(program, m_maintain, ViewBroker::PlaceKind::kFolder);
        if (!place.MayWrite()) {
            if (place.state == ViewBroker::PlaceState::kForeign || place.state == ViewBroker::PlaceState::kUnreachable)
                m_refusal = ViewBroker::ProgramPlaceText(place, "maintain") + QLatin1Char('.');
            return;
        }
        // What keeps the copies from being made there (another owner's
        // "maintain", a read-only disk) is told with its error.
        if (place.state == ViewBroker::PlaceState::kMissing) {
            if (::mkdir(QFile::encodeName(m_maintain).constData(), 0777) != 0) {
                m_refusal = StagingFailure(QString::fromLocal8Bit(std::strerror(errno)));
                return;
            }
            m_madeMaintain = true;
        }
        m_folder.reset(new QTemporaryDir(m_maintain + QLatin1Char('/') +
                                         QLatin1String(kExportStagingPrefix) + QStringLiteral("XXXXXX")));
        if (!m_folder->isValid())
            m_refusal = StagingFailure(m_folder->errorString());
    }
    ~CExportStaging()
    {
        m_folder.reset();
        if (m_madeMaintain)
            QDir().rmdir(m_maintain);
    }
    bool IsValid() const { return m_folder && m_folder->isValid(); }
    QString Refusal() const { return m_refusal; }
    QString Path() const { return m_folder->path() + QLatin1Char('/'); }

private:
    static QString StagingFailure(const QString &why)
    {
        return QStringLiteral("The copies of the export could not be made in \"maintain\" of the program folder: "
                              "%1.")
            .arg(why);
    }

    QString m_maintain;
    QString m_refusal;
    bool m_madeMaintain = false;
    std::unique_ptr<QTemporaryDir> m_folder;
};
} // namespace

void CDBExportImpl::SetFilePath(const QString &strFilePath) { m_strFilePath = strFilePath; }

QString CDBExportImpl::GetErrorMessage() { return m_strErrorMsg; }

QString CDBExportImpl::GetLeftOutMessage() const { return m_leftOut.join(QLatin1Char(' ')); }

bool CDBExportImpl::Export()
{
    if (Write())
        return true;
    const Zezoz::ErrorCode error = Zezoz::Error::GetLastError();
    const QString why = m_strErrorMsg.isEmpty()
                            ? ViewBroker::CErrorInfo::GetErrorInfoByLastError(error.module, error.code)
                            : m_strErrorMsg;
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Error(
        kLogger,
        Zezoz::FormatLogText("Failed to export configuration file [%s]: %s", m_strFilePath.toUtf8().constData(),
                             why.toUtf8().constData()),
        ZEZOZ_LOCATION(kSource, "bool talvix::CDBExportImpl::Export()"));
    return false;
}

bool CDBExportImpl::Write()
{
    // The archive is written beside the path and renamed over it, so a
    // previous archive stays until the new one is complete.
    m_strErrorMsg.clear();
    m_leftOut.clear();
    if (m_strFilePath.isEmpty())
        return false;

    // The copies are the client's databases and the key of its device
    // passwords: they are staged in the program folder, where only this user
    // can read them, and the next start removes what a killed export left.
    const QString program = QString::fromUtf8(Zezoz::FileUtil::GetCurExeDirUtf8().c_str());
    CExportStaging staging(program);
    if (!staging.IsValid()) {
        m_strErrorMsg = staging.Refusal();
        return false;
    }
    const QString folder = staging.Path();
    if (!IsPathValid(folder))
        return false;

    // The key goes with the device plug-in's database: the passwords in it
    // cannot be read in another program folder without it.
    QStringList names = {QStringLiteral("MainView"), QStringLiteral("Device"),
                         QLatin1String(kDevicePluginKeyFile), QStringLiteral("Entity"),
                         QStringLiteral("System"), QStringLiteral("Setup.xml"),
                         QStringLiteral("DESetup.xml")};
    names << NumberedDatabases(program, QStringLiteral("EventDB*"), 25);
    names << NumberedDatabases(program, QStringLiteral("FaceTable*"), 23);
    const QStringList plainFiles = {QLatin1String(kDevicePluginKeyFile), QStringLiteral("Setup.xml"),
                                    QStringLiteral("DESetup.xml")};

    // The import takes "Entity", "Device" and the key only together: an
    // archive with some of them would not restore, so none is written.
    QStringList missing;
    for (const QString &name : {QStringLiteral("Entity"), QStringLiteral("Device"), QString::fromLatin1(kDevicePluginKeyFile)}) {
        const QFileInfo file(program + name);
        if (!file.exists() && !file.isSymLink())
            missing << name;
    }
    if (!missing.isEmpty() && missing.size() < 3) {
        m_strErrorMsg = QStringLiteral("The archive would lack %1: Entity, Device and %2 are restored only together.")
                            .arg(missing.join(QStringLiteral(" and ")), QLatin1String(kDevicePluginKeyFile));
        Zezoz::Error::SetLastError(Zezoz::Error::kModuleProgram, kArchiveFailed);
        return false;
    }

    const QString layout = QStringLiteral("CustomWidgetLayout.xml");
    if (!IsPathValid(folder + layout))
        return false; // the staging folder goes with its owner

    // A file that is there and cannot be staged fails the export: an
    // archive without it would restore less than the user has.
    auto stage = [this](const QString &from, const QString &to, const QString &name, bool database) {
        std::string why;
        if (Stage(from, to, database, why))
            return true;
        m_strErrorMsg = QStringLiteral("The file %1 could not be exported: %2.")
                            .arg(name, QString::fromUtf8(why.c_str()));
        Zezoz::Error::SetLastError(Zezoz::Error::kModuleProgram, kArchiveFailed);
        return false;
    };
    std::vector<std::string> copies;
    for (const QString &name : names) {
        const QString from = program + name;
        if (!QFileInfo(from).exists() && !QFileInfo(from).isSymLink())
            continue;
        const QString to = folder + name;
        if (!IsPathValid(to))
            return false;
        if (!stage(from, to, name, !plainFiles.contains(name)))
            return false;
        copies.push_back(Widgetry::ConvertFromUnicode(to));
    }
    const QString layoutFrom = program + QStringLiteral("WidgetLayout/") + layout;
    if (QFileInfo(layoutFrom).exists() || QFileInfo(layoutFrom).isSymLink()) {
        if (!stage(layoutFrom, folder + layout, layout, false))
            return false;
        copies.push_back(Widgetry::ConvertFromUnicode(folder + layout));
    }

    // A configuration file the import would refuse would make the whole
    // archive useless, databases and all: it stays out, and the notice of
    // the export names it. The copies are checked, being what goes in.
    for (const UnusableConfigurationFile &file : UnusableConfigurationFiles(folder)) {
        const std::string copy = Widgetry::ConvertFromUnicode(folder + file.name);
        copies.erase(std::remove(copies.begin(), copies.end(), copy), copies.end());
        m_leftOut << QStringLiteral("The configuration file %1 was left out of the archive, since it cannot be "
                                    "used: %2.")
                         .arg(file.name, file.why);
    }

    const int result = SchemaShift::CZipAndUnzip::CompressFromFilesToZip(
        Widgetry::ConvertFromUnicode(m_strFilePath), copies, -1, std::string());
    if (result == SchemaShift::CZipAndUnzip::kOk)
        return true;
    m_leftOut.clear(); // no archive, so nothing was left out of one
    // The archive named, and the system's error when its write failed (a
    // folder that takes no file, a full disk).
    if (result == SchemaShift::CZipAndUnzip::kWriteFailed)
        m_strErrorMsg = QStringLiteral("The archive %1 could not be written: %2.")
                            .arg(m_strFilePath, QString::fromLocal8Bit(std::strerror(VYR_GetLastError())));
    else if (result != SchemaShift::CZipAndUnzip::kPathTooLong)
        m_strErrorMsg =
            QStringLiteral("The archive %1 could not be made of the copies of its files.").arg(m_strFilePath);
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
