#include "DBImportImpl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "DBUtil.h"
#include "PluginManager.h"
#include "schemashift/ZipAndUnzip.h"
#include "viewbroker/ProgramPlace.h"
#include "vyr/vyr.h"
#include "widgetry/TextConvert.h"
#include "zezoz/Error.h"
#include "zezoz/FileUtil.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"
#include "zezoz/SystemErrorText.h"

namespace talvix {

namespace {
const char kLogger[] = "talvix.DBOperation";
#define kSource "controller/DBOperation/DBImportImpl"

const int kEventDBNameLength = 25;
const int kFaceTableNameLength = 23;

const char kNoValidDatabase[] = "Failed to import database, no valid databasees.";

std::mutex &GetterMutex()
{
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}
DBOperationMapGetter &Getter()
{
    static auto *getter = new DBOperationMapGetter;
    return *getter;
}

DBOperationMap PluginDBOperations()
{
    DBOperationMapGetter getter;
    {
        std::lock_guard<std::mutex> lock(GetterMutex());
        getter = Getter();
    }
    DBOperationMap operations;
    if (getter)
        getter(operations);
    else
        Zezoz::CSingleton<CPluginManager>::Instance()->GetDBOperationMap(operations);
    return operations;
}

bool IsNumberedName(const std::string &name, const char *prefix, size_t length)
{
    return name.size() == length && name.compare(0, strlen(prefix), prefix) == 0;
}

// The entry names an import takes: those the walk below knows, and the
// database names the plug-ins registered.
bool IsKnownName(const std::string &name, const DBOperationMap &operations)
{
    static const char *const kNames[] = {"Entity",    "System",        "Setup.xml",
                                         "DESetup.xml", "CustomWidgetLayout.xml", "NetSys.db",
                                         "ResourceSys.db", "ZoduDevice", "Device", kDevicePluginKeyFile};
    for (const char *known : kNames) {
        if (name == known)
            return true;
    }
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0)
        return true;
    if (IsNumberedName(name, "EventDB", kEventDBNameLength) ||
        IsNumberedName(name, "FaceTable", kFaceTableNameLength))
        return true;
    return operations.count(name) > 0;
}

// The files whose rows depend on each other: the groups and cameras of
// "Entity" stand for the devices of "Device", whose passwords only its key
// opens. Taking some of them would leave the others pointing at nothing
// (the start then prunes every group whose device it cannot find).
const char *const kTogether[] = {"Entity", "Device", kDevicePluginKeyFile};

QString Together()
{
    return QStringLiteral("Entity, Device and %1 are restored only together").arg(QLatin1String(kDevicePluginKeyFile));
}

QString JoinNames(const QStringList &names)
{
    if (names.size() < 2)
        return names.join(QString());
    return QStringList(names.mid(0, names.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.last();
}

// Why the unpacked archive cannot be taken whole, before anything of it is
// taken; empty when it can. The set of kTogether is all there or none of
// it, and each configuration file is what the program reads under its name.
QString WhyNotWhole(const QString &folder)
{
    QStringList missing;
    for (const char *name : kTogether) {
        if (!QFileInfo(folder + QLatin1String(name)).isFile())
            missing << QLatin1String(name);
    }
    if (!missing.isEmpty() && missing.size() < static_cast<int>(sizeof kTogether / sizeof kTogether[0]))
        return QStringLiteral("The archive lacks %1: %2.").arg(JoinNames(missing), Together());
    const std::vector<UnusableConfigurationFile> unusable = UnusableConfigurationFiles(folder);
    if (!unusable.empty())
        return QStringLiteral("The configuration file %1 cannot be used: %2.")
            .arg(unusable.front().name, unusable.front().why);
    return QString();
}

// What of kTogether the walk did not take although the archive held it
// (the devices when no plug-in takes them, a key its plug-in left); empty
// when the set was taken whole or not at all.
QString WhyNotTakenWhole()
{
    QStringList taken, left;
    for (const char *name : kTogether) {
        const QString file = QLatin1String(name);
        const bool held = std::strcmp(name, kDevicePluginKeyFile) == 0 ? ViewBroker::ImportHoldsDBFile(file)
                                                                        : ViewBroker::ImportHoldsDatabase(file);
        (held ? taken : left) << file;
    }
    if (taken.isEmpty() || left.isEmpty())
        return QString();
    return QStringLiteral("No plug-in took %1 of the archive: %2.").arg(JoinNames(left), Together());
}
// Why the archive did not unpack, as the unpack's result says; for one
// that did not open, whether it could not be read (the system's error) or
// is no zip archive. Empty for a result told elsewhere.
QString WhyNotUnpacked(int result, const std::string &archive)
{
    switch (result) {
    case SchemaShift::CZipAndUnzip::kOpenFailed: {
        const int file = open(archive.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (file < 0)
            return QString::fromLocal8Bit(Zezoz::SystemErrorLogText(errno).c_str());
        struct stat info;
        const bool regular = fstat(file, &info) == 0 && S_ISREG(info.st_mode);
        close(file);
        return regular ? QStringLiteral("it is not a zip archive")
                       : QStringLiteral("it is not a file");
    }
    case SchemaShift::CZipAndUnzip::kReadFailed:
        return QStringLiteral("an entry of it could not be read (a damaged archive)");
    case SchemaShift::CZipAndUnzip::kWriteFailed:
        return QStringLiteral("its files could not be unpacked into the program folder: %1")
            .arg(QString::fromLocal8Bit(Zezoz::SystemErrorLogText(VYR_GetLastError()).c_str()));
    case SchemaShift::CZipAndUnzip::kLimitExceeded:
        return QStringLiteral("it holds more entries or bytes than an import takes");
    case SchemaShift::CZipAndUnzip::kUnsupported:
        return QStringLiteral("it is protected by a password");
    default:
        return QString();
    }
}

// An archive refused before anything of it is taken: the operator hears
// which and why, and so does the log.
QString RefuseArchive(const QString &archive, const QString &why)
{
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Warn(
        kLogger,
        Zezoz::FormatLogText("Failed to import the archive [%s]: %s.", archive.toUtf8().constData(),
                             why.toUtf8().constData()),
        ZEZOZ_LOCATION(kSource, "virtual bool talvix::CDBImportImpl::Import()"));
    return QStringLiteral("%1 %2 cannot be imported: %3.")
        .arg(QLatin1String(kNoValidDatabase), archive, why);
}
} // namespace

void SetDBOperationMapGetter(const DBOperationMapGetter &getter)
{
    std::lock_guard<std::mutex> lock(GetterMutex());
    Getter() = getter;
}

void CDBImportImpl::SetFilePath(const QString &strFilePath) { m_strFilePath = strFilePath; }

QString CDBImportImpl::GetErrorMessage() { return m_strErrorMsg; }

bool CDBImportImpl::Import()
{
    const QString noValid = QString::fromLatin1(kNoValidDatabase);
    if (m_strFilePath.isEmpty())
        return false;
    // Nothing of an ".mdb" file is imported, so it is no success either.
    if (m_strFilePath.endsWith(QLatin1String(".mdb")) ||
        m_strFilePath.endsWith(QLatin1String(".db")) ||
        !m_strFilePath.endsWith(QLatin1String(".zip"))) {
        m_strErrorMsg =
            RefuseArchive(m_strFilePath, QStringLiteral("only a .zip archive is imported"));
        return false;
    }

    // The import operation's own folder under "maintain/": a kill leaves
    // nothing of the archive outside the program folder, and the next start
    // removes it.
    const QString folder = QString::fromUtf8(ViewBroker::ImportUnpackFolder().c_str());
    if (folder.isEmpty()) {
        m_strErrorMsg = noValid;
        return false;
    }
    if (!IsFilePathValid(Widgetry::ConvertFromUnicode(folder)))
        return false;

    const DBOperationMap operations = PluginDBOperations();
    const std::string archive = Widgetry::ConvertFromUnicode(m_strFilePath);
    std::string linked;
    const int result = SchemaShift::CZipAndUnzip::UnCompressFromZipToFiles(
        archive, Widgetry::ConvertFromUnicode(folder), std::string(),
        [&operations](const std::string &name) { return IsKnownName(name, operations); }, &linked);
    if (result == SchemaShift::CZipAndUnzip::kNotAFile) {
        m_strErrorMsg = noValid + QLatin1Char(' ') +
                        QStringLiteral("The archive holds %1 as a link or other special file, not as a file.")
                            .arg(QString::fromUtf8(linked.c_str()));
        return false;
    }
    if (result != SchemaShift::CZipAndUnzip::kOk) {
        if (result == SchemaShift::CZipAndUnzip::kPathTooLong) {
            Zezoz::Error::SetLastError(Zezoz::Error::kModuleProgram, kFilePathTooLong);
            Zezoz::CSingleton<Zezoz::CLog>::Instance()->Info(
                kLogger,
                Zezoz::FormatLogText("The zip file path is too long. The file path is [%s].",
                                     archive.c_str()),
                ZEZOZ_LOCATION(kSource, "virtual bool talvix::CDBImportImpl::Import()"));
        }
        const QString why = WhyNotUnpacked(result, archive);
        m_strErrorMsg = why.isEmpty() ? noValid : RefuseArchive(m_strFilePath, why);
        return false;
    }

    // Archives of the older clients name the device database "ZoduDevice".
    if (QFile::exists(folder + QStringLiteral("ZoduDevice"))) {
        QFile::remove(folder + QStringLiteral("Device"));
        QFile::copy(folder + QStringLiteral("ZoduDevice"), folder + QStringLiteral("Device"));
    }

    // Checked whole before anything is taken: a refusal leaves nothing to undo.
    QString failure = WhyNotWhole(folder); // why the import ends, naming the file
    if (!failure.isEmpty()) {
        m_strErrorMsg = noValid + QLatin1Char(' ') + failure;
        return false;
    }

    bool recognised = false;
    const QFileInfoList files =
        QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        // Rules go by the file's own name: the folder it was unpacked into is
        // no part of it, and a plug-in's database may hold a known name.
        const QString path = file.filePath();
        const QString name = file.fileName();
        QString error;
        bool ok = true;
        if (name == QLatin1String("NetSys.db") || name == QLatin1String("ResourceSys.db")) {
            // Known to the older clients; nothing of them is kept.
        } else if (name == QLatin1String(kDevicePluginKeyFile)) {
            continue; // the device plug-in takes it with its database
        } else if (name == QLatin1String("Setup.xml")) {
            ok = ImportSingleProfile2x(error, path, QStringLiteral("Setup.xml"));
        } else if (name == QLatin1String("CustomWidgetLayout.xml")) {
            ok = ImportDirFile2x(error, path, QStringLiteral("WidgetLayout"));
        } else if (name.endsWith(QLatin1String(".jpg"))) {
            ok = ImportDirFile2x(error, path, QStringLiteral("map"));
        } else if (name == QLatin1String("DESetup.xml")) {
            ok = ImportSingleProfile2x(error, path, QStringLiteral("DESetup.xml"));
        } else {
            const int single = ImportSingleFile(path, error);
            if (single < 0)
                continue;
            ok = single == 1;
        }
        if (!ok) {
            failure = error.isEmpty() ? QStringLiteral("The file %1 cannot be imported.").arg(name) : error;
            break;
        }
        recognised = true;
    }

    if (failure.isEmpty())
        failure = WhyNotTakenWhole();
    if (!failure.isEmpty()) {
        m_strErrorMsg = noValid + QLatin1Char(' ') + failure;
        return false;
    }
    if (!recognised) {
        m_strErrorMsg = noValid;
        return false;
    }
    return true;
}

int CDBImportImpl::ImportSingleFile(const QString &strFilePath, QString &strError)
{
    const DBOperationMap operations = PluginDBOperations();
    const QString fileName = QFileInfo(strFilePath).fileName();
    const std::string name = fileName.toStdString();
    // The client's own databases must hold their tables; what the event and
    // face databases hold is theirs.
    if (name == "Entity" || name == "System")
        return ImportSingleDB2x(strError, strFilePath, fileName, TablesOfDatabase(name)) ? 1 : 0;
    if (IsNumberedName(name, "FaceTable", kFaceTableNameLength) ||
        IsNumberedName(name, "EventDB", kEventDBNameLength))
        return ImportSingleDB2x(strError, strFilePath, fileName) ? 1 : 0;
    const auto plugin = operations.find(name);
    if (plugin == operations.end() || plugin->second == nullptr)
        return -1;
    // The plug-in answers a bool; why it refused comes through the importers.
    ViewBroker::NoteImportRefusal(QString());
    if (plugin->second->ImportDB(strFilePath))
        return 1;
    strError = ViewBroker::LastImportRefusal();
    return 0;
}

bool CDBImportImpl::ReplaceStorageDB(const QString &strFile)
{
    const QString program = QString::fromUtf8(Zezoz::FileUtil::GetCurExeDirUtf8().c_str());
    const QString target = program + QStringLiteral("maintain/StorageSvr.db");
    // Never behind a link: a linked "maintain" or copy is the user's.
    const ViewBroker::CProgramPlace place =
        ViewBroker::InspectProgramPath(program, target, ViewBroker::PlaceKind::kFile);
    if (place.state == ViewBroker::PlaceState::kForeign || place.state == ViewBroker::PlaceState::kUnreachable) {
        m_strErrorMsg = QStringLiteral("Failed to replace database: %1.")
                            .arg(ViewBroker::ProgramPlaceText(place, "maintain/StorageSvr.db"));
        return false;
    }
    // The older copy stays until the whole new one is in its place.
    if (!place.MayWrite() ||
        VYR_CopyFilePrivately(QFile::encodeName(strFile).constData(), QFile::encodeName(target).constData(), 0) != 0) {
        m_strErrorMsg = QStringLiteral("Failed to replace database, unable to copy database.");
        return false;
    }
    return true;
}

} // namespace talvix
