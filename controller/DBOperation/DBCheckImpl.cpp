#include "DBCheckImpl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QCoreApplication>
#include <QFileInfo>

#include "DBUtil.h"
#include "DbSchema.h"
#include "schemashift/DBUpdate.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
#include "vyr/vyr.h"
#include "zezoz/FileUtil.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
const char kLogger[] = "talvix.DBOperation";
#define kSource "controller/DBOperation/DBCheckImpl"
#define kSignature "bool talvix::CDBCheckImpl::CheckDBExisted()"

Zezoz::CLog *Log() { return Zezoz::CSingleton<Zezoz::CLog>::Instance(); }

// The databases a damaged one of is replaced; a record holds a path.
const char *const kReplacedDatabases[] = {"Entity", "Local"};
const size_t kMaxRecordBytes = 4096;

std::string FileName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program cannot run without these; a reset removes two of them, and
// the shipped schemas make them again. A damaged one was replaced where it
// is, and a link to nowhere refused, before: what is missing here is a
// file of the program folder.
void RestoreWhenMissing(const std::string &program, const char *name)
{
    std::string path;
    if (VYR_FollowLinks((program + name).c_str(), &path) != 0 || ViewBroker::Exists(path))
        return;
    std::string error;
    if (dbschema::CreateDatabaseFromSchema(program + "schema/" + name + ".sql", path, &error)) {
        Log()->Warn(kLogger,
                    Zezoz::FormatLogText("The database [%s] was missing and is made from its schema.", name),
                    ZEZOZ_LOCATION(kSource, kSignature));
    } else {
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("Failed to make the database [%s] from its schema: %s", name,
                                          error.c_str()),
                     ZEZOZ_LOCATION(kSource, kSignature));
    }
}

// The folder that holds the file at path (as the system reaches it), with
// its closing '/'.
std::string FolderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The folder that holds the file at path, opened once for the moves beside
// it (as the system reaches it): its descriptor, or -1 with errno.
int OpenFolderOf(const std::string &path)
{
    const std::string dir = FolderOf(path);
    return open(dir.empty() ? "." : dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The journals of the file from ("-wal", "-shm", "-journal") in the open
// folder (at dir, for what the operator hears) go beside to in it: 0, or
// the error of the first that could not be moved (its path in failed), or
// the folder's when it could not be opened. Those moved are named in moved.
// Nothing is ever removed: a log that stays where it was stays with the
// file it belongs to.
int MoveJournals(int folder, int opened, const std::string &dir, const std::string &from, const std::string &to,
                 std::vector<std::string> &moved, std::string &failed)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const std::string journal = from + suffix;
        if (folder >= 0 && renameat(folder, journal.c_str(), folder, (to + suffix).c_str()) == 0) {
            moved.push_back(suffix);
            continue;
        }
        const int error = folder >= 0 ? errno : opened;
        if (error == ENOENT)
            continue;
        failed = dir + journal;
        return error;
    }
    return 0;
}

// Moves back what MoveJournals moved: 0, or the error of the first that
// stays beside to (its path in failed).
int MoveJournalsBack(int folder, const std::string &dir, const std::string &from, const std::string &to,
                     const std::vector<std::string> &moved, std::string &failed)
{
    int error = 0;
    for (const std::string &suffix : moved) {
        if (renameat(folder, (to + suffix).c_str(), folder, (from + suffix).c_str()) != 0 && error == 0) {
            error = errno;
            failed = dir + to + suffix;
        }
    }
    return error;
}

std::string RecordPath(const std::string &program, const char *name)
{
    return program + name + VIEWBROKER_REPLACED_RECORD;
}

// The record of name's replacement, through a link of the operator's as
// every working file: the path the damaged file is kept under (empty while
// a move is still to name it). 0, the error of the folder's flush when it
// is in place but may not be on the disk, or -1 with why.
int WriteRecord(const std::string &program, const char *name, const std::string &kept, std::string &why)
{
    std::string record, temp;
    if (VYR_FollowLinks(RecordPath(program, name).c_str(), &record) != 0 ||
        VYR_WritePrivateTemporary(record.c_str(), kept.data(), kept.size(), &temp) != 0) {
        why = std::strerror(VYR_GetLastError());
        return -1;
    }
    if (std::rename(temp.c_str(), record.c_str()) != 0) {
        why = std::strerror(errno);
        std::remove(temp.c_str());
        return -1;
    }
    return VYR_SyncFolderOf(record.c_str()) == 0 ? 0 : VYR_GetLastError();
}

// Removes the record (the file a link of it leads to; the link stays): 0 or
// the error.
int RemoveRecord(const std::string &program, const char *name)
{
    std::string record;
    if (VYR_FollowLinks(RecordPath(program, name).c_str(), &record) != 0)
        return VYR_GetLastError();
    return std::remove(record.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

// Where a damaged file is kept: named in the program folder, or by its
// whole path beside the file a link leads to.
QString KeptAt(const char *name, const std::string &path, const std::string &file, const std::string &kept)
{
    if (file != path)
        return QCoreApplication::translate("talvix::CDBCheckImpl", "%1, beside the file the link %2 leads to")
            .arg(QString::fromUtf8(kept.c_str()), QLatin1String(name));
    return QCoreApplication::translate("talvix::CDBCheckImpl", "%1 in the program folder")
        .arg(QString::fromUtf8(FileName(kept).c_str()));
}

// What the operator is told of a damaged database replaced. An empty kept
// is a move that a kill cut off before it could be recorded by its name.
QString ReplacedText(const char *name, const std::string &path, const std::string &file, const std::string &kept)
{
    if (kept.empty())
        return QCoreApplication::translate("talvix::CDBCheckImpl",
                                           "The database %1 was damaged and cannot be used. It is kept beside "
                                           "itself under a \".bad\" name, and an empty %1 is used in its place.")
            .arg(QLatin1String(name));
    return QCoreApplication::translate("talvix::CDBCheckImpl",
                                       "The database %1 was damaged and cannot be used. It is kept as %2, and an "
                                       "empty %1 is used in its place.")
        .arg(QLatin1String(name), KeptAt(name, path, file, kept));
}

void LogNotReplaced(const char *name, const std::string &file, const std::string &why)
{
    Log()->Error(kLogger,
                 Zezoz::FormatLogText("The database [%s] is damaged and cannot be kept aside: [%s] %s", name,
                                      file.c_str(), why.c_str()),
                 ZEZOZ_LOCATION(kSource, kSignature));
}

// The step of a replacement that failed, and what the operator hears of it:
// composed in one place (NotReplacedWhy).
enum class ReplaceStep {
    kFollow,     // the link could not be followed
    kSchema,     // the schema could not be read (detail says why)
    kEmpty,      // the empty database could not be made beside it
    kBadName,    // the damaged file could not be given its second name
    kRecord,     // the record could not be written (detail says why)
    kMoveAside,  // the damaged file could not be moved aside
    kJournal,    // its log (detail) could not be moved with it
    kPutInPlace, // the empty one could not be renamed over it
};

struct StepFailed
{
    ReplaceStep step;
    int error = 0;
    std::string detail;
};

std::string NotReplacedWhy(const StepFailed &failed)
{
    const std::string error = std::strerror(failed.error);
    switch (failed.step) {
    case ReplaceStep::kFollow:
        return error;
    case ReplaceStep::kSchema:
        return failed.detail;
    case ReplaceStep::kEmpty:
        return "an empty database could not be made beside it: " + error;
    case ReplaceStep::kBadName:
        return "it could not be given its \".bad\" name: " + error;
    case ReplaceStep::kRecord:
        return "the record of its replacement could not be written: " + failed.detail;
    case ReplaceStep::kMoveAside:
        return "it could not be moved aside: " + error;
    case ReplaceStep::kJournal:
        return "its log " + failed.detail + " could not be moved with it: " + error;
    case ReplaceStep::kPutInPlace:
        return "the empty database could not be put in its place: " + error;
    }
    return error;
}

// Where a damaged file is kept while its replacement is under way.
struct KeptAside
{
    std::string temp; // the empty database, beside the file
    std::string kept; // the damaged file's second name
    int made = 0;     // that name was made now (a hard link)
    bool moved = false; // the file was moved there: nothing is at its name
    int unflushed = 0;  // the error of a flush of what was done so far
};

// The empty database of name, made beside file from its schema as a
// temporary (aside.temp): until it is renamed over the file, the damaged
// file stays where it is, so that a kill at any step leaves a database
// where the link points (and a temporary that the next start removes).
bool MakeEmptyBeside(const std::string &program, const char *name, const std::string &file, KeptAside &aside,
                     StepFailed &failed)
{
    std::string image;
    if (!dbschema::DatabaseImageFromSchema(program + "schema/" + name + ".sql", image, &failed.detail)) {
        failed.step = ReplaceStep::kSchema;
        return false;
    }
    if (VYR_WritePrivateTemporary(file.c_str(), image.data(), image.size(), &aside.temp) != 0) {
        failed = {ReplaceStep::kEmpty, VYR_GetLastError(), std::string()};
        return false;
    }
    return true;
}

// Gives the damaged file its second name; where the file system makes no
// hard links it is moved there, and for a moment nothing is at its name.
// The record of the replacement is on the disk before either shows, so
// that a start cut off before its message box still has it told. On
// failure nothing of it stays: the temporary, a name made now and the
// record are removed.
bool KeepDamagedAside(const std::string &program, const char *name, const std::string &file, KeptAside &aside,
                      StepFailed &failed)
{
    if (VYR_LinkAsBad(file.c_str(), &aside.kept, &aside.made) == 0) {
        const int recorded = WriteRecord(program, name, aside.kept, failed.detail);
        if (recorded < 0) {
            if (aside.made)
                std::remove(aside.kept.c_str());
            std::remove(aside.temp.c_str());
            failed.step = ReplaceStep::kRecord;
            return false;
        }
        aside.unflushed = recorded;
        return true;
    }
    const int refused = VYR_GetLastError();
    if (refused != EPERM && refused != EXDEV && refused != ENOTSUP) {
        std::remove(aside.temp.c_str());
        failed = {ReplaceStep::kBadName, refused, std::string()};
        return false;
    }
    const int recorded = WriteRecord(program, name, std::string(), failed.detail);
    if (recorded < 0) {
        std::remove(aside.temp.c_str());
        failed.step = ReplaceStep::kRecord;
        return false;
    }
    // A move that could be neither flushed nor undone is there for now:
    // it goes on, told as not on the disk.
    if (VYR_KeepAsBad(file.c_str(), &aside.kept) != 0) {
        aside.unflushed = VYR_GetLastError();
        if (aside.kept.empty()) {
            std::remove(aside.temp.c_str());
            RemoveRecord(program, name);
            failed = {ReplaceStep::kMoveAside, aside.unflushed, std::string()};
            return false;
        }
    }
    aside.moved = true;
    // Named now: a start cut off from here on tells where it is. Should
    // that fail, the record written above still tells it.
    std::string why;
    const int named = WriteRecord(program, name, aside.kept, why);
    for (const int flushed : {recorded, named > 0 ? named : 0})
        aside.unflushed = aside.unflushed != 0 ? aside.unflushed : flushed;
    return true;
}

// Puts the empty database over the file, its log moved first beside the
// kept file in the folder that holds them (opened once, at dir): false
// when a step failed; journals names the logs moved.
bool PutEmptyInPlace(int folder, int opened, const std::string &dir, const std::string &file,
                     const KeptAside &aside, std::vector<std::string> &journals, StepFailed &failed)
{
    // Its log goes with it: left beside the file, it would be read as part
    // of the database made in its place.
    const int error =
        MoveJournals(folder, opened, dir, FileName(file), FileName(aside.kept), journals, failed.detail);
    if (error != 0) {
        failed.step = ReplaceStep::kJournal;
        failed.error = error;
        return false;
    }
    if (std::rename(aside.temp.c_str(), file.c_str()) != 0) {
        failed = {ReplaceStep::kPutInPlace, errno, std::string()};
        return false;
    }
    return true;
}

// Back as it was after a failed step: the damaged file under its own name,
// with its log, and the record gone. What stays where it should not is
// told after why (and the kept file's path goes to stranded when nothing
// is at its name).
void PutDamagedBack(const std::string &program, const char *name, int folder, const std::string &dir,
                    const std::string &file, const KeptAside &aside, const std::vector<std::string> &journals,
                    std::string &why, std::string &stranded)
{
    std::remove(aside.temp.c_str());
    if (aside.moved && std::rename(aside.kept.c_str(), file.c_str()) != 0) {
        // Nothing is at its name: the record stays, for the next start to
        // tell, and its log stays with it, never beside a name where the
        // next start makes a new database.
        const int stays = errno;
        stranded = aside.kept;
        why += "; it could not be moved back: " + std::string(std::strerror(stays));
        return;
    }
    std::string stuck;
    const int journalBack = MoveJournalsBack(folder, dir, FileName(file), FileName(aside.kept), journals, stuck);
    if (journalBack != 0) {
        // The second name stays with the log it now holds.
        why += "; its log " + stuck + " could not be moved back: " + std::strerror(journalBack);
    } else if (aside.made) {
        std::remove(aside.kept.c_str());
    }
    RemoveRecord(program, name);
}

} // namespace

int CDBCheckImpl::ReplaceDamaged(const std::string &program, const char *name, std::string &file, std::string &kept,
                                 NotReplaced &failure)
{
    const std::string path = program + name;
    file = path;
    std::string followed;
    StepFailed failed{ReplaceStep::kFollow, 0, std::string()};
    KeptAside aside;
    aside.kept = kept;
    if (VYR_FollowLinks(path.c_str(), &followed) != 0) {
        failed.error = VYR_GetLastError();
        failure.why = NotReplacedWhy(failed);
        return -1;
    }
    file = followed;
    const bool keptAside =
        MakeEmptyBeside(program, name, file, aside, failed) && KeepDamagedAside(program, name, file, aside, failed);
    kept = aside.kept;
    if (!keptAside) {
        failure.why = NotReplacedWhy(failed);
        return -1;
    }
    // The logs are moved in the folder that holds them, opened once: what a
    // move finds there is what it moves, never a name looked at a moment
    // before.
    const std::string dir = FolderOf(file);
    const int folder = OpenFolderOf(file);
    const int opened = folder < 0 ? errno : 0;
    std::vector<std::string> journals;
    int result = 0;
    if (PutEmptyInPlace(folder, opened, dir, file, aside, journals, failed)) {
        const int flushed = VYR_SyncFolderOf(file.c_str()) == 0 ? 0 : VYR_GetLastError();
        result = aside.unflushed != 0 ? aside.unflushed : flushed;
    } else {
        failure.why = NotReplacedWhy(failed);
        PutDamagedBack(program, name, folder, dir, file, aside, journals, failure.why, failure.stranded);
        result = -1;
    }
    if (folder >= 0)
        close(folder);
    return result;
}

bool CDBCheckImpl::KeepAsideWhenDamaged(const std::string &program, const char *name, bool bKeepAside)
{
    const std::string path = program + name;
    if (!ViewBroker::Exists(path))
        return true;
    // Its disk may not be mounted: an empty database made behind the link
    // would hide the one there.
    std::string target;
    if (ViewBroker::IsLinkToNowhere(program, name, target)) {
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("The database [%s] is a link to [%s], which is not there; nothing is made "
                                          "in its place.",
                                          path.c_str(), target.c_str()),
                     ZEZOZ_LOCATION(kSource, kSignature));
        m_strErrorMsg = ViewBroker::LinkToNowhereText(name, target) +
                        QCoreApplication::translate("talvix::CDBCheckImpl",
                                                    ". The program cannot start without the database %1: make the "
                                                    "disk the link leads to reachable, or remove the link to start "
                                                    "with an empty %1.")
                            .arg(QLatin1String(name));
        return false;
    }
    std::string why;
    switch (TableStore::CSQRuda3Conn::InspectDatabase(path, TablesOfDatabase(name), &why)) {
    case TableStore::CSQRuda3Conn::FileState::Sound:
        return true;
    case TableStore::CSQRuda3Conn::FileState::Unreachable:
        // Nothing is known of its content: it may hold all the user's work,
        // so it is left exactly as it is and the user is told which file.
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("The database [%s] cannot be read (%s); it is left as it is.",
                                          path.c_str(), why.c_str()),
                     ZEZOZ_LOCATION(kSource, kSignature));
        m_strErrorMsg = QCoreApplication::translate("talvix::CDBCheckImpl",
                                                    "The database file %1 cannot be read: %2. It is left as "
                                                    "it is; the program cannot start without it.")
                            .arg(QString::fromUtf8(path.c_str()), QString::fromUtf8(why.c_str()));
        return false;
    case TableStore::CSQRuda3Conn::FileState::Damaged:
        break;
    }
    if (!bKeepAside)
        return true;
    // The file itself is kept, beside itself: a link the operator made to
    // it stays, and the empty one is made where it points.
    std::string file, kept;
    NotReplaced failure;
    const int error = ReplaceDamaged(program, name, file, kept, failure);
    if (error < 0) {
        LogNotReplaced(name, file, failure.why);
        m_strErrorMsg = NotReplacedText(name, path, file, failure);
        return false;
    }
    m_told.push_back(name);
    const std::string keptName = file != path ? kept : FileName(kept);
    if (error == 0) {
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("The database [%s] is damaged (%s); it is kept as [%s] and made again "
                                          "from its schema.",
                                          name, why.c_str(), keptName.c_str()),
                     ZEZOZ_LOCATION(kSource, kSignature));
        m_notices << ReplacedText(name, path, file, kept);
        return true;
    }
    // Replaced, but that is not on the disk. The damaged file is whole under
    // either name and the empty one holds nothing yet: the start goes on,
    // as after a replacement that is on the disk, and says where the file
    // is and what a power cut may do.
    Log()->Error(kLogger,
                 Zezoz::FormatLogText("The database [%s] is damaged (%s); it is kept as [%s], but this could not be "
                                      "written to the disk (%s); it is made again from its schema.",
                                      name, why.c_str(), keptName.c_str(), std::strerror(error)),
                 ZEZOZ_LOCATION(kSource, kSignature));
    m_notices << QCoreApplication::translate("talvix::CDBCheckImpl",
                                             "The database %1 was damaged and cannot be used. It is kept as %2, but "
                                             "this could not be written to the disk (%3): after a power cut it may "
                                             "be back under its own name. An empty %1 is used in its place.")
                     .arg(QLatin1String(name), KeptAt(name, path, file, kept),
                          QString::fromLocal8Bit(std::strerror(error)));
    return true;
}

QString CDBCheckImpl::NotReplacedText(const char *name, const std::string &path, const std::string &file,
                                      const NotReplaced &failure)
{
    // The system's own sentence first; then the file behind any link, the
    // error, and what the operator can do.
    QString text = QStringLiteral("The database %1 is damaged and could not be replaced.").arg(QLatin1String(name));
    const QString where = file != path ? QCoreApplication::translate("talvix::CDBCheckImpl",
                                                                     "The file %1, which the link %2 leads to,")
                                             .arg(QString::fromUtf8(file.c_str()), QLatin1String(name))
                                       : QCoreApplication::translate("talvix::CDBCheckImpl", "The file %1")
                                             .arg(QString::fromUtf8(file.c_str()));
    if (!failure.stranded.empty())
        return text + QLatin1Char(' ') +
               QCoreApplication::translate("talvix::CDBCheckImpl",
                                           "%1 is kept as %2 (%3), and nothing is at its name now: move it back "
                                           "there, with any log beside it (its name ending in -wal, -shm or "
                                           "-journal), to keep it as it was.")
                   .arg(where, QString::fromUtf8(failure.stranded.c_str()), QString::fromUtf8(failure.why.c_str()));
    return text + QLatin1Char(' ') +
           QCoreApplication::translate("talvix::CDBCheckImpl",
                                       "%1 is left as it is (%2). Once that is mended (room on its disk, the right "
                                       "to write in its folder), the next start keeps it aside and makes an empty %3 "
                                       "in its place; to start now with an empty %3, move the damaged file and "
                                       "its -wal, -shm or -journal elsewhere%4.")
               .arg(where, QString::fromUtf8(failure.why.c_str()), QLatin1String(name),
                    file != path ? QCoreApplication::translate("talvix::CDBCheckImpl", " and remove the link %1")
                                       .arg(QLatin1String(name))
                                 : QString());
}

bool CDBCheckImpl::CheckDBExisted()
{
    const std::string program = Zezoz::FileUtil::GetCurExeDirUtf8();
    m_program = program;
    m_told.clear();
    // A damaged "System" stays as it is: the login gate refuses to start
    // without the client password it holds. One that cannot be read at all
    // ends the start here, as the others do.
    for (const char *name : {"Entity", "System", "Local"}) {
        if (!KeepAsideWhenDamaged(program, name, std::string(name) != "System"))
            return false;
    }
    for (const char *name : {"Entity", "System", "Local"})
        RestoreWhenMissing(program, name);
    TellEarlierReplacements(program);
    for (const char *name : {"Entity", "System", "Local"}) {
        if (!CheckSingleDBExisted(m_strErrorMsg, name))
            return false;
    }
    return true;
}

void CDBCheckImpl::TellEarlierReplacements(const std::string &program)
{
    // A start cut off before its message box reached the screen left the
    // record of what it replaced: told now, as it would have been then.
    for (const char *name : kReplacedDatabases) {
        if (std::find(m_told.begin(), m_told.end(), std::string(name)) != m_told.end())
            continue;
        QByteArray kept;
        int error = 0;
        const std::string record = RecordPath(program, name);
        const ViewBroker::WorkingRead read =
            ViewBroker::ReadWorkingFile(QString::fromUtf8(record.c_str()), kMaxRecordBytes, kept, error);
        if (read == ViewBroker::WorkingRead::kMissing)
            continue;
        if (read != ViewBroker::WorkingRead::kRead) {
            // It is not removed unread: what it tells waits for a start that
            // can read it, and the operator hears of it meanwhile.
            const QString why = ViewBroker::WorkingFileNotRead(read, record.substr(program.size()), error);
            Log()->Error(kLogger,
                         Zezoz::FormatLogText("The record of a damaged database replaced was not read: %s.",
                                              why.toUtf8().constData()),
                         ZEZOZ_LOCATION(kSource, kSignature));
            m_notices << QCoreApplication::translate("talvix::CDBCheckImpl",
                                                     "%1. It records that an earlier start found the database %2 "
                                                     "damaged, kept it beside itself under a \".bad\" name and used "
                                                     "an empty %2 in its place; this is told at each start until "
                                                     "the record can be read.")
                             .arg(why, QLatin1String(name));
            continue;
        }
        const std::string path = program + name;
        std::string file;
        if (VYR_FollowLinks(path.c_str(), &file) != 0)
            file = path;
        m_notices << ReplacedText(name, path, file, kept.toStdString());
        m_told.push_back(name);
    }
}

void CDBCheckImpl::NoticesShown()
{
    for (const std::string &name : m_told) {
        const int error = RemoveRecord(m_program, name.c_str());
        if (error != 0)
            Log()->Error(kLogger,
                         Zezoz::FormatLogText("Failed to remove the record [%s] of a damaged database replaced (%s); "
                                              "the next start tells it again.",
                                              RecordPath(m_program, name.c_str()).c_str(), std::strerror(error)),
                         ZEZOZ_LOCATION(kSource, kSignature));
    }
    m_told.clear();
}

QString CDBCheckImpl::GetErrorMessage() { return m_strErrorMsg; }

bool CDBCheckImpl::UpdateDB(QString &strError, const std::string &strFirst,
                            const std::string &strSecond)
{
    // The imported copy is named after the database it replaces; messages
    // name that, never the private copy beside it.
    const std::string name = FileName(strFirst);
    // Each file must hold its rows on its own: the imported one is copied
    // alone, and a log left beside the one replaced would be read as part of
    // the new file.
    for (const std::string *path : {&strFirst, &strSecond}) {
        if (!TableStore::CSQRuda3Conn::SettleJournal(*path)) {
            strError = QStringLiteral("Failed to settle the journal of database %1.")
                           .arg(QString::fromUtf8(name.c_str()));
            return false;
        }
    }
    if (!CheckTakenDB(strError, strFirst, name, TablesOfDatabase(name)))
        return false;
    SchemaShift::CDBUpdate update;
    if (!update.ImportData(strFirst, strSecond)) {
        strError = update.GetSourceError() != 0
                       ? NoteUnreadDB(strFirst, update.GetLastErrorMsg(), update.GetSourceError()) + QLatin1Char('.')
                       : QString::fromUtf8(update.GetLastErrorMsg().c_str());
        return false;
    }
    return true;
}

} // namespace talvix
