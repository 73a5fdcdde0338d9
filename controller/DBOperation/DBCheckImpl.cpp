#include "DBCheckImpl.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QFileInfo>

#include "DBUtil.h"
#include "DbSchema.h"
#include "schemashift/DBUpdate.h"
#include "tablestore/SQRuda3.h"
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

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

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
    if (VYR_FollowLinks((program + name).c_str(), &path) != 0 || Exists(path))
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

// A journal of the damaged file goes with it to kept: left beside the file,
// it would be read as part of the database made in its place. SQLite keeps
// it beside the file a link leads to.
void MoveJournals(const std::string &file, const std::string &kept)
{
    for (const char *suffix : {"-wal", "-shm", "-journal"}) {
        const std::string journal = file + suffix;
        if (Exists(journal) && std::rename(journal.c_str(), (kept + suffix).c_str()) != 0)
            std::remove(journal.c_str());
    }
}

void LogNotReplaced(const char *name, const std::string &why)
{
    Log()->Error(kLogger,
                 Zezoz::FormatLogText("The database [%s] is damaged and cannot be kept aside: %s", name, why.c_str()),
                 ZEZOZ_LOCATION(kSource, kSignature));
}

} // namespace

int CDBCheckImpl::ReplaceDamaged(const std::string &program, const char *name, std::string &file, std::string &kept)
{
    const std::string path = program + name;
    if (VYR_FollowLinks(path.c_str(), &file) != 0) {
        LogNotReplaced(name, std::strerror(VYR_GetLastError()));
        return -1;
    }
    // The empty one is made first, beside the file: until it is renamed
    // over it, the damaged file stays where it is, so that a kill at any step
    // leaves a database where the link points (and a temporary that the
    // next start removes).
    std::string image, why, temp;
    if (!dbschema::DatabaseImageFromSchema(program + "schema/" + name + ".sql", image, &why)) {
        LogNotReplaced(name, why);
        return -1;
    }
    if (VYR_WritePrivateTemporary(file.c_str(), image.data(), image.size(), &temp) != 0) {
        LogNotReplaced(name, std::strerror(VYR_GetLastError()));
        return -1;
    }
    // The damaged file gets its second name; where the file system makes no
    // hard links it is moved there, and for a moment nothing is at its name.
    int made = 0;
    int error = 0;
    if (VYR_LinkAsBad(file.c_str(), &kept, &made) != 0) {
        const int refused = VYR_GetLastError();
        if (refused != EPERM && refused != EXDEV && refused != ENOTSUP) {
            std::remove(temp.c_str());
            LogNotReplaced(name, std::strerror(refused));
            return -1;
        }
        // A move that could be neither flushed nor undone is there for now:
        // it goes on, told as not on the disk.
        if (VYR_KeepAsBad(file.c_str(), &kept) != 0) {
            error = VYR_GetLastError();
            if (kept.empty()) {
                std::remove(temp.c_str());
                LogNotReplaced(name, std::strerror(error));
                return -1;
            }
        }
    }
    MoveJournals(file, kept);
    if (std::rename(temp.c_str(), file.c_str()) != 0) {
        const int failed = errno;
        // Back as it was: the damaged file under its own name, with its journal.
        if (!Exists(file))
            std::rename(kept.c_str(), file.c_str());
        else if (made)
            std::remove(kept.c_str());
        MoveJournals(kept, file);
        std::remove(temp.c_str());
        LogNotReplaced(name, std::strerror(failed));
        return -1;
    }
    const int flushed = VYR_SyncFolderOf(file.c_str());
    return error != 0 ? error : flushed;
}

bool CDBCheckImpl::KeepAsideWhenDamaged(const std::string &program, const char *name, bool bKeepAside)
{
    const std::string path = program + name;
    if (!Exists(path))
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
    const int error = ReplaceDamaged(program, name, file, kept);
    if (error < 0) {
        m_strErrorMsg = QStringLiteral("The database %1 is damaged and could not be replaced.")
                            .arg(QLatin1String(name));
        return false;
    }
    // Named in the program folder, or by its whole path beside the file a
    // link leads to.
    const bool linked = file != path;
    const std::string keptName = linked ? kept : FileName(kept);
    const QString keptAt =
        linked ? QCoreApplication::translate("talvix::CDBCheckImpl", "%1, beside the file the link %2 leads to")
                     .arg(QString::fromUtf8(kept.c_str()), QLatin1String(name))
               : QCoreApplication::translate("talvix::CDBCheckImpl", "%1 in the program folder")
                     .arg(QString::fromUtf8(keptName.c_str()));
    if (error == 0) {
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("The database [%s] is damaged (%s); it is kept as [%s] and made again "
                                          "from its schema.",
                                          name, why.c_str(), keptName.c_str()),
                     ZEZOZ_LOCATION(kSource, kSignature));
        m_notices << QCoreApplication::translate("talvix::CDBCheckImpl",
                                                 "The database %1 was damaged and cannot be used. It is kept as "
                                                 "%2, and an empty %1 is used in its place.")
                         .arg(QLatin1String(name), keptAt);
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
                     .arg(QLatin1String(name), keptAt, QString::fromLocal8Bit(std::strerror(error)));
    return true;
}

bool CDBCheckImpl::CheckDBExisted()
{
    const std::string program = Zezoz::FileUtil::GetCurExeDirUtf8();
    // A damaged "System" stays as it is: the login gate refuses to start
    // without the client password it holds. One that cannot be read at all
    // ends the start here, as the others do.
    for (const char *name : {"Entity", "System", "Local"}) {
        if (!KeepAsideWhenDamaged(program, name, std::string(name) != "System"))
            return false;
    }
    for (const char *name : {"Entity", "System", "Local"})
        RestoreWhenMissing(program, name);
    for (const char *name : {"Entity", "System", "Local"}) {
        if (!CheckSingleDBExisted(m_strErrorMsg, name))
            return false;
    }
    return true;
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
