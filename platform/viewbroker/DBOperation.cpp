#include "viewbroker/DBOperation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/ErrorInfo.h"
#include "vyr/vyr.h"
#include "zezoz/FileUtil.h"

namespace ViewBroker {

namespace {

const char kComponent[] = "ViewBroker";
const char kMaintainDir[] = "maintain/";
const char kPictureDir[] = "map";

std::string Utf8(const QString &text) { return text.toUtf8().toStdString(); }
QString FromUtf8(const std::string &text) { return QString::fromUtf8(text.c_str()); }

std::string ProgramDir() { return Zezoz::FileUtil::GetCurExeDirUtf8(); }

// A name that stays inside the folder it is joined to.
bool IsPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0));
}

bool Injected(const char *operation)
{
    return DBOperationInjections().Take(operation, nullptr);
}

void Record(const char *operation, const std::string &arguments)
{
    CallRecorder::Record(kComponent, operation, arguments);
}

bool MakeDir(const std::string &path)
{
    if (mkdir(path.c_str(), 0700) == 0)
        return true;
    struct stat st;
    return errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder an import operation on this thread stages its copies in
// (ending in '/'); empty outside an import operation. Thread-local because the
// importers, plug-ins' included, run on the operation's own thread.
thread_local std::string t_staging;

// Staging folders are hidden in maintain/, so that moving a copy into place
// is a rename on the same file system; the takeover at start skips them.
const char kStagingPrefix[] = ".import-";
const char kStagedDir[] = "files/";
const char kReplacedDir[] = "replaced/";

std::string MaintainDir() { return ProgramDir() + kMaintainDir; }

// Copies into <maintain or staging>/<sub><name>, making the folders it needs.
bool CopyToMaintain(const QString &from, const std::string &sub, const QString &name)
{
    const std::string base = t_staging.empty() ? MaintainDir() : t_staging;
    if (!MakeDir(base) || (!sub.empty() && !MakeDir(base + sub)))
        return false;
    return CopyFilePrivately(Utf8(from), base + sub + Utf8(name));
}

// The copies of one import operation: made in a private folder and moved
// into maintain/ only when the whole import succeeded. Whatever is not
// committed is removed with the folder.
class CImportStaging
{
public:
    CImportStaging() = default;
    CImportStaging(const CImportStaging &) = delete;
    CImportStaging &operator=(const CImportStaging &) = delete;
    ~CImportStaging()
    {
        t_staging.clear();
        if (!m_folder.empty())
            QDir(FromUtf8(m_folder)).removeRecursively();
        if (m_madeMaintain)
            rmdir(MaintainDir().c_str()); // only when nothing else is in it
    }

    bool Begin()
    {
        const std::string maintain = MaintainDir();
        struct stat st;
        m_madeMaintain = lstat(maintain.c_str(), &st) != 0;
        if (!MakeDir(maintain))
            return false;
        std::string folder = maintain + kStagingPrefix + "XXXXXX";
        if (mkdtemp(&folder[0]) == nullptr) // mode 0700
            return false;
        // The copies go to files/; the files they replace are kept aside in
        // replaced/ until the commit is through.
        m_folder = folder + "/";
        if (!MakeDir(m_folder + kStagedDir) || !MakeDir(m_folder + kReplacedDir))
            return false;
        t_staging = m_folder + kStagedDir;
        return true;
    }

    // Moves every staged file to the same place under maintain/, replacing
    // files of the same name. When one cannot be moved, those already moved
    // are taken back (the files they replaced restored) and false comes back.
    bool Commit()
    {
        t_staging.clear();
        const std::string maintain = MaintainDir();
        const std::string files = m_folder + kStagedDir;
        const QString base = FromUtf8(files);
        QStringList staged;
        QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            staged << it.next().mid(base.size());
        staged.sort();

        struct Moved
        {
            std::string target;
            std::string replaced; // the earlier file kept aside, or empty
        };
        std::vector<Moved> moved;
        std::vector<std::string> madeDirs;
        bool ok = true;
        for (const QString &file : staged) {
            const std::string relative = Utf8(file);
            const std::string target = maintain + relative;
            const size_t slash = relative.rfind('/');
            if (slash != std::string::npos) {
                const std::string dir = maintain + relative.substr(0, slash);
                struct stat st;
                const bool existed = lstat(dir.c_str(), &st) == 0;
                if (!MakeDir(dir)) {
                    ok = false;
                    break;
                }
                if (!existed)
                    madeDirs.push_back(dir);
            }
            Moved move{target, std::string()};
            struct stat st;
            if (lstat(target.c_str(), &st) == 0) {
                move.replaced = m_folder + kReplacedDir + std::to_string(moved.size());
                if (link(target.c_str(), move.replaced.c_str()) != 0) {
                    ok = false;
                    break;
                }
            }
            if (rename((files + relative).c_str(), target.c_str()) != 0) {
                if (!move.replaced.empty())
                    unlink(move.replaced.c_str());
                ok = false;
                break;
            }
            moved.push_back(move);
        }
        if (ok)
            return true;
        for (auto undo = moved.rbegin(); undo != moved.rend(); ++undo) {
            if (undo->replaced.empty())
                unlink(undo->target.c_str());
            else
                rename(undo->replaced.c_str(), undo->target.c_str());
        }
        for (auto dir = madeDirs.rbegin(); dir != madeDirs.rend(); ++dir)
            rmdir(dir->c_str());
        return false;
    }

private:
    std::string m_folder;
    bool m_madeMaintain = false;
};

// The files that go with the imported databases, taken over with them.
const char kDBFilesDir[] = "dbfiles/";

// A takeover copies each file beside the one it replaces, and keeps the
// replaced one under a second name until the new set opened.
const char kTakeOverNew[] = ".takeover-new";
const char kTakeOverOld[] = ".takeover-old";
const char *const kJournals[] = {"-wal", "-shm", "-journal"};

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

void SyncFolder(const std::string &folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

QStringList FilesOf(const std::string &folder, const QString &pattern = QString())
{
    QDir dir(FromUtf8(folder));
    if (!pattern.isEmpty())
        dir.setNameFilters(QStringList(pattern));
    return dir.entryList(QDir::Files | QDir::NoSymLinks | QDir::Hidden | QDir::System, QDir::Name);
}

// What a takeover cut off (by a crash) did is undone: each replaced file is
// put back, and the copies it made are removed. The set is then taken over
// again from "maintain/", which a takeover empties only once it is through.
void RecoverCutOffTakeOver(const std::string &program)
{
    const QString oldSuffix = QString::fromLatin1(kTakeOverOld);
    for (const QString &file : FilesOf(program, QLatin1Char('*') + oldSuffix)) {
        const std::string old = program + Utf8(file);
        const std::string target = program + Utf8(file.left(file.size() - oldSuffix.size()));
        // A log beside the target belongs to the new file being dropped.
        for (const char *suffix : kJournals)
            unlink((target + suffix).c_str());
        rename(old.c_str(), target.c_str());
        unlink(old.c_str()); // still there when both named the same file
    }
    const QString newPattern = QLatin1Char('*') + QString::fromLatin1(kTakeOverNew) + QLatin1Char('*');
    for (const QString &file : FilesOf(program, newPattern))
        unlink((program + Utf8(file)).c_str());
    SyncFolder(program);
}

// One file of the set an import left: its copy in maintain/, the file it
// replaces, and where the takeover has got to with it.
struct TakeOverItem
{
    std::string name;
    std::string copy;
    std::string target;
    bool database = false;
    bool hadTarget = false;
    bool keptOld = false;
    bool swapped = false;

    std::string Staged() const { return target + kTakeOverNew; }
    std::string Old() const { return target + kTakeOverOld; }
};

// Undoes a takeover that did not get through: the files in use come back
// as they were, and the copies made beside them go.
void UndoTakeOver(std::vector<TakeOverItem> &items, const std::string &program)
{
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        if (item->swapped) {
            if (item->keptOld)
                rename(item->Old().c_str(), item->target.c_str());
            else
                unlink(item->target.c_str());
        } else if (item->keptOld) {
            unlink(item->Old().c_str());
        }
        unlink(item->Staged().c_str());
    }
    SyncFolder(program);
}

// Takes over, as one set, the databases an import left in maintain/ and
// the files that go with them; false with the reason in strError when the
// set stays where it was.
bool TakeOverImportedSet(CDBCheckImplHelper *helper, const std::string &program, QString &strError)
{
    const std::string maintain = program + kMaintainDir;
    std::vector<TakeOverItem> items;
    for (const QString &file : FilesOf(maintain)) {
        TakeOverItem item;
        item.name = Utf8(file);
        item.copy = maintain + item.name;
        item.target = program + item.name;
        item.database = true;
        // The configuration upgrade takes the other files.
        if (IsSQLiteFile(item.copy))
            items.push_back(item);
    }
    const std::string companions = maintain + kDBFilesDir;
    for (const QString &file : FilesOf(companions)) {
        TakeOverItem item;
        item.name = Utf8(file);
        item.copy = companions + item.name;
        item.target = program + item.name;
        items.push_back(item);
    }
    if (items.empty())
        return true;

    auto fail = [&](const QString &why) {
        UndoTakeOver(items, program);
        strError = why;
        return false;
    };
    // Every copy is made beside the file it replaces before any is put in
    // place: a failure here changes nothing in use.
    for (TakeOverItem &item : items) {
        unlink(item.Staged().c_str());
        if (item.database) {
            // A log of the file in use must not outlive it.
            if (!TableStore::CSQRuda3Conn::SettleJournal(item.target))
                return fail(QStringLiteral("Failed to settle the journal of database %1.")
                                .arg(FromUtf8(item.name)));
            QString error;
            if (!helper->UpdateDB(error, item.copy, item.Staged()))
                return fail(error.isEmpty() ? QStringLiteral("Failed to update database %1.")
                                                  .arg(FromUtf8(item.name))
                                            : error);
        } else if (!CopyFilePrivately(item.copy, item.Staged())) {
            return fail(QStringLiteral("Failed to copy file %1.").arg(FromUtf8(item.name)));
        }
    }
    // Then all are put in place, each replaced file kept under a second name.
    for (TakeOverItem &item : items) {
        item.hadTarget = Exists(item.target);
        if (item.hadTarget) {
            unlink(item.Old().c_str());
            if (link(item.target.c_str(), item.Old().c_str()) != 0)
                return fail(QStringLiteral("Failed to keep the file %1 that is replaced.")
                                .arg(FromUtf8(item.name)));
            item.keptOld = true;
        }
        if (Injected("TakeOver") || rename(item.Staged().c_str(), item.target.c_str()) != 0)
            return fail(QStringLiteral("Failed to put the file %1 in place.").arg(FromUtf8(item.name)));
        item.swapped = true;
    }
    SyncFolder(program);
    // The replaced files go only once every new database opened.
    for (const TakeOverItem &item : items) {
        std::string why;
        if (item.database &&
            !TableStore::CSQRuda3Conn::CheckDatabase(item.target, std::vector<std::string>(), &why))
            return fail(QStringLiteral("The database %1 does not open: %2.")
                            .arg(FromUtf8(item.name), FromUtf8(why)));
    }
    // A cut-off takeover puts back what is still kept: the copies in
    // maintain/ go last, so that it is then taken over again in full.
    for (const TakeOverItem &item : items) {
        if (item.keptOld)
            unlink(item.Old().c_str());
    }
    SyncFolder(program);
    for (const TakeOverItem &item : items)
        unlink(item.copy.c_str());
    rmdir(companions.c_str());
    return true;
}

// Removes staging folders that an import cut off (by a crash) left behind.
void RemoveLeftoverStaging(const std::string &maintain)
{
    const QStringList folders =
        QDir(FromUtf8(maintain))
            .entryList(QStringList(QString::fromLatin1(kStagingPrefix) + QLatin1Char('*')),
                       QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString &folder : folders)
        QDir(FromUtf8(maintain) + folder).removeRecursively();
}

} // namespace

CallRecorder::CInjections &DBOperationInjections()
{
    static auto *injections = new CallRecorder::CInjections;
    return *injections;
}

bool IsSQLiteFile(const std::string &strPath)
{
    return TableStore::CSQRuda3Conn::HasDatabaseHeader(strPath);
}

bool CopyFilePrivately(const std::string &strFrom, const std::string &strTo)
{
    return VYR_CopyFilePrivately(strFrom.c_str(), strTo.c_str(), 0) == 0;
}

bool CDBCheckImplHelper::CheckSingleDBExisted(QString &strError, const std::string &strDBName)
{
    Record("CDBCheckImplHelper::CheckSingleDBExisted", CallRecorder::Quote(strDBName));
    const QString name = FromUtf8(strDBName);
    if (Injected("CheckSingleDBExisted") ||
        !QFileInfo(FromUtf8(ProgramDir() + strDBName)).isFile()) {
        strError = QStringLiteral("The database %1 does not exist.").arg(name);
        return false;
    }
    return true;
}

bool CDBImportImplHelper::ImportSingleDB2x(QString &strError, const QString &strFilePath,
                                           const QString &strDBName)
{
    return ImportSingleDB2x(strError, strFilePath, strDBName, std::vector<std::string>());
}

bool CDBImportImplHelper::ImportSingleDB2x(QString &strError, const QString &strFilePath,
                                           const QString &strDBName, const std::vector<std::string> &tables)
{
    Record("CDBImportImplHelper::ImportSingleDB2x",
           CallRecorder::Quote(Utf8(QFileInfo(strFilePath).fileName())) + ", " +
               CallRecorder::Quote(Utf8(strDBName)));
    if (Injected("ImportSingleDB2x") || !IsPlainName(strDBName)) {
        strError = QStringLiteral("Failed to import database %1.").arg(strDBName);
        return false;
    }
    std::string why;
    if (!TableStore::CSQRuda3Conn::CheckDatabase(Utf8(strFilePath), tables, &why)) {
        strError = QStringLiteral("The file of database %1 cannot be used: %2.")
                       .arg(strDBName, FromUtf8(why));
        return false;
    }
    if (!CopyToMaintain(strFilePath, std::string(), strDBName)) {
        strError = QStringLiteral("Failed to copy database %1.").arg(strDBName);
        return false;
    }
    return true;
}

bool CDBImportImplHelper::ImportDBFile2x(QString &strError, const QString &strFilePath,
                                         const QString &strFileName)
{
    Record("CDBImportImplHelper::ImportDBFile2x",
           CallRecorder::Quote(Utf8(QFileInfo(strFilePath).fileName())) + ", " +
               CallRecorder::Quote(Utf8(strFileName)));
    struct stat st;
    if (Injected("ImportDBFile2x") || !IsPlainName(strFileName) ||
        lstat(Utf8(strFilePath).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !CopyToMaintain(strFilePath, kDBFilesDir, strFileName)) {
        strError = QStringLiteral("Failed to import file %1.").arg(strFileName);
        return false;
    }
    return true;
}

bool CProfileImportImplHelper::ImportSingleProfile2x(QString &strError, const QString &strFilePath,
                                                     const QString &strProfileName)
{
    Record("CProfileImportImplHelper::ImportSingleProfile2x",
           CallRecorder::Quote(Utf8(QFileInfo(strFilePath).fileName())) + ", " +
               CallRecorder::Quote(Utf8(strProfileName)));
    if (Injected("ImportSingleProfile2x") || !IsPlainName(strProfileName) ||
        !CopyToMaintain(strFilePath, std::string(), strProfileName)) {
        strError = QStringLiteral("Failed to import configuration file %1.").arg(strProfileName);
        return false;
    }
    return true;
}

bool CDirFileImportImplHelper::ImportDirFile2x(QString &strError, const QString &strFilePath,
                                               const QString &strDirName)
{
    const QString fileName = QFileInfo(strFilePath).fileName();
    Record("CDirFileImportImplHelper::ImportDirFile2x",
           CallRecorder::Quote(Utf8(fileName)) + ", " + CallRecorder::Quote(Utf8(strDirName)));
    if (Injected("ImportDirFile2x") || !IsPlainName(strDirName) || !IsPlainName(fileName) ||
        !CopyToMaintain(strFilePath, Utf8(strDirName) + "/", fileName)) {
        strError = QStringLiteral("Failed to import file %1.").arg(fileName);
        return false;
    }
    return true;
}

int CDBBaseOperation::Exec()
{
    Record((std::string(Name()) + "::Exec").c_str(), std::string());
    CErrorInfo::ClearErrorInfo();
    QString error;
    if (Run(error))
        return 0;
    // An empty text leaves the last error to speak.
    CErrorInfo::SetErrorInfo(error);
    return 1;
}

bool CDBCheckOperation::Run(QString &strError)
{
    m_strTakeOverError.clear();
    if (m_pImpl == nullptr)
        return false;
    const std::string program = ProgramDir();
    const std::string maintain = program + kMaintainDir;
    RecoverCutOffTakeOver(program);
    if (!m_pImpl->CheckDBExisted()) {
        strError = m_pImpl->GetErrorMessage();
        return false;
    }
    RemoveLeftoverStaging(maintain);

    CDBCheckImplHelper *helper = dynamic_cast<CDBCheckImplHelper *>(m_pImpl);
    QString takeOverError;
    if (helper != nullptr && !TakeOverImportedSet(helper, program, takeOverError)) {
        m_strTakeOverError =
            QStringLiteral("The imported databases were not taken over: %1 The databases in use are kept, "
                           "and the import left in \"maintain\" is tried again at the next start.")
                .arg(takeOverError);
    }

    bool ok = true;
    const std::string pictures = maintain + kPictureDir + "/";
    const QStringList pictureFiles = FilesOf(pictures);
    if (!pictureFiles.isEmpty()) {
        const std::string target = program + kPictureDir + "/";
        const bool haveTarget = MakeDir(target);
        for (const QString &file : pictureFiles) {
            const std::string copy = pictures + Utf8(file);
            if (!haveTarget || !CopyFilePrivately(copy, target + Utf8(file))) {
                ok = false;
                if (strError.isEmpty())
                    strError = QStringLiteral("Failed to take over picture %1.").arg(file);
            }
            unlink(copy.c_str());
        }
    }
    return ok;
}

bool CDBExportOperation::Run(QString &strError)
{
    if (m_pImpl == nullptr)
        return false;
    m_pImpl->SetFilePath(m_strFile);
    if (m_pImpl->Export())
        return true;
    strError = m_pImpl->GetErrorMessage();
    return false;
}

bool CDBImportOperation::Run(QString &strError)
{
    if (m_pImpl == nullptr)
        return false;
    m_pImpl->SetFilePath(m_strFile);
    // A failure part-way leaves nothing for the next start to take over.
    CImportStaging staging;
    if (!staging.Begin()) {
        strError = QStringLiteral("Failed to import database, unable to prepare the import.");
        return false;
    }
    if (!m_pImpl->Import()) {
        strError = m_pImpl->GetErrorMessage();
        return false;
    }
    if (!staging.Commit()) {
        strError = QStringLiteral("Failed to import database, unable to put the imported files in place.");
        return false;
    }
    return true;
}

} // namespace ViewBroker
