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

} // namespace

int CDBCheckImpl::ReplaceDamaged(const std::string &program, const char *name, std::string &file, std::string &kept,
                                 NotReplaced &failure)
{
    const std::string path = program + name;
    file = path;
    std::string followed;
    if (VYR_FollowLinks(path.c_str(), &followed) != 0) {
        failure.why = std::strerror(VYR_GetLastError());
        return -1;
    }
    file = followed;
    // The empty one is made first, beside the file: until it is renamed
    // over it, the damaged file stays where it is, so that a kill at any step
    // leaves a database where the link points (and a temporary that the
    // next start removes).
    std::string image, why, temp;
    if (!dbschema::DatabaseImageFromSchema(program + "schema/" + name + ".sql", image, &why)) {
        failure.why = why;
        return -1;
    }
    if (VYR_WritePrivateTemporary(file.c_str(), image.data(), image.size(), &temp) != 0) {
        failure.why =
            "an empty database could not be made beside it: " + std::string(std::strerror(VYR_GetLastError()));
        return -1;
    }
    // The damaged file gets its second name; where the file system makes no
    // hard links it is moved there, and for a moment nothing is at its name.
    // The record of the replacement is on the disk before either shows, so
    // that a start cut off before its message box still has it told.
    int made = 0;
    int error = 0;
    bool moved = false;
    if (VYR_LinkAsBad(file.c_str(), &kept, &made) != 0) {
        const int refused = VYR_GetLastError();
        if (refused != EPERM && refused != EXDEV && refused != ENOTSUP) {
            std::remove(temp.c_str());
            failure.why = "it could not be given its \".bad\" name: " + std::string(std::strerror(refused));
            return -1;
        }
        const int recorded = WriteRecord(program, name, std::string(), why);
        if (recorded < 0) {
            std::remove(temp.c_str());
            failure.why = "the record of its replacement could not be written: " + why;
            return -1;
        }
        // A move that could be neither flushed nor undone is there for now:
        // it goes on, told as not on the disk.
        if (VYR_KeepAsBad(file.c_str(), &kept) != 0) {
            error = VYR_GetLastError();
            if (kept.empty()) {
                std::remove(temp.c_str());
                RemoveRecord(program, name);
                failure.why = "it could not be moved aside: " + std::string(std::strerror(error));
                return -1;
            }
        }
        moved = true;
        // Named now: a start cut off from here on tells where it is. Should
        // that fail, the record written above still tells it.
        const int named = WriteRecord(program, name, kept, why);
        for (const int flushed : {recorded, named > 0 ? named : 0})
            error = error != 0 ? error : flushed;
    } else {
        const int recorded = WriteRecord(program, name, kept, why);
        if (recorded < 0) {
            if (made)
                std::remove(kept.c_str());
            std::remove(temp.c_str());
            failure.why = "the record of its replacement could not be written: " + why;
            return -1;
        }
        error = recorded;
    }
    // Its log goes with it: left beside the file, it would be read as part
    // of the database made in its place.
    // They are moved in the folder that holds them, opened once: what a
    // move finds there is what it moves, never a name looked at a moment
    // before.
    const std::string dir = FolderOf(file);
    const int folder = OpenFolderOf(file);
    const int opened = folder < 0 ? errno : 0;
    std::vector<std::string> journals;
    std::string journal;
    int failed = MoveJournals(folder, opened, dir, FileName(file), FileName(kept), journals, journal);
    if (failed != 0) {
        failure.why = "its log " + journal + " could not be moved with it: " + std::strerror(failed);
    } else if (std::rename(temp.c_str(), file.c_str()) != 0) {
        failed = errno;
        failure.why = "the empty database could not be put in its place: " + std::string(std::strerror(failed));
    }
    if (failed == 0) {
        if (folder >= 0)
            close(folder);
        const int flushed = VYR_SyncFolderOf(file.c_str()) == 0 ? 0 : VYR_GetLastError();
        return error != 0 ? error : flushed;
    }
    // Back as it was: the damaged file under its own name, with its log.
    std::remove(temp.c_str());
    if (moved && std::rename(kept.c_str(), file.c_str()) != 0) {
        // Nothing is at its name: the record stays, for the next start to
        // tell, and its log stays with it, never beside a name where the
        // next start makes a new database.
        const int stays = errno;
        if (folder >= 0)
            close(folder);
        failure.stranded = kept;
        failure.why += "; it could not be moved back: " + std::string(std::strerror(stays));
        return -1;
    }
    std::string stuck;
    const int journalBack = MoveJournalsBack(folder, dir, FileName(file), FileName(kept), journals, stuck);
    if (folder >= 0)
        close(folder);
    if (journalBack != 0) {
        // The second name stays with the log it now holds.
        failure.why += "; its log " + stuck + " could not be moved back: " + std::strerror(journalBack);
    } else if (made) {
        std::remove(kept.c_str());
    }
    RemoveRecord(program, name);
    return -1;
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
    std::string why;
    if (!IsSoundDatabase(strFirst, name, why)) {
        strError = QStringLiteral("The imported database %1 cannot be used: %2.")
                       .arg(QString::fromUtf8(name.c_str()), QString::fromUtf8(why.c_str()));
        return false;
    }
    SchemaShift::CDBUpdate update;
    if (!update.ImportData(strFirst, strSecond)) {
        strError = QString::fromUtf8(update.GetLastErrorMsg().c_str());
        return false;
    }
    return true;
}

} // namespace talvix
