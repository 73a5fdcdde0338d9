#include "viewbroker/takeover/SetAside.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/takeover/Databases.h"
#include "viewbroker/takeover/PendingLook.h"
#include "viewbroker/takeover/PendingSet.h"
#include "viewbroker/takeover/ReadAt.h"
#include "viewbroker/takeover/RefusedRecord.h"
#include "vyr/vyr.h"

namespace ViewBroker {
namespace takeover {

namespace {

// What the operator hears of what came to stand in the pending set (paths
// below it; empty: in its place) while it was removed: it stays. A files/
// that the look did not take for the set's, for what it holds, is told as
// that.
QString ChangedInPendingText(const std::vector<std::string> &changed, const PendingLook &look)
{
    const std::string files(kFilesDir, std::strlen(kFilesDir) - 1);
    QStringList texts;
    for (const std::string &entry : changed) {
        if (entry == files && look.foreignFiles)
            texts << QStringLiteral("\"%1/%2\" in the program folder holds what is not of the import: it is not the "
                                    "program's own, and it is left as it is")
                         .arg(QLatin1String(kPendingPlace), FromUtf8(files));
        else
            texts << ChangedPlaceText(std::string(kPendingPlace) + (entry.empty() ? std::string() : "/" + entry));
    }
    return texts.join(QStringLiteral("; "));
}

// Whether anything stands at maintain/import of the open maintain/; errno
// says why not.
bool PendingStands(int maintain)
{
    struct stat st;
    return ::fstatat(maintain, kPendingDir, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Removes the emptied folder of the set from the open maintain/: 0, or why
// not. A folder there that is not empty is no longer the one emptied, or
// holds what came into it since: it is not the program's own, and goes to
// changed (as the set's own place, "").
int RemoveEmptiedSet(int maintain, std::vector<std::string> &changed)
{
    if (::unlinkat(maintain, kPendingDir, AT_REMOVEDIR) == 0)
        return 0;
    if (errno != ENOTEMPTY && errno != EEXIST)
        return errno;
    changed.push_back(std::string());
    return 0;
}

// Empties the open folder of the set the look found of what its withdrawn
// list names, the list last: its files/ is emptied only while it is the
// folder the look saw there, so that a folder of the user's put there since
// stays whole, named in inside. What no list names stays, named in
// unlisted; so does all of files/ when there is no list. A list that is
// there but is not read leaves everything as it is (unread says why): what
// it names is not known, and a later start that reads it empties the set.
int EmptySetAt(int folder, const PendingLook &look, std::vector<std::string> &inside,
               std::vector<std::string> &unlisted, QString &unread)
{
    const std::string files(kFilesDir, std::strlen(kFilesDir) - 1);
    std::string text;
    Listed listed;
    int error = 0;
    const WorkingRead read = ReadTextAt(folder, kWithdrawn, text, error);
    const std::string shown = std::string(kPendingPlace) + "/" + kWithdrawn;
    if (read != WorkingRead::kRead && read != WorkingRead::kMissing) {
        unread = RestoreFileNotRead(read, shown, error);
        return error != 0 ? error : EIO;
    }
    const bool known = read == WorkingRead::kRead && ParseManifest(text, listed);
    if (read == WorkingRead::kRead && !known) {
        unread = NoRecordText(shown);
        return EINVAL;
    }
    std::vector<std::string> names;
    if (!NamesAt(folder, names))
        return errno;
    std::sort(names.begin(), names.end());
    error = 0;
    for (const std::string &name : names) {
        if (name == kWithdrawn)
            continue;
        if (name != files) {
            unlisted.push_back(name);
            continue;
        }
        bool changed = false;
        const int inner = look.files.known ? OpenSeenFolderAt(folder, files, look.files, changed) : -1;
        if (inner < 0) {
            if (changed || !look.files.known || errno == ELOOP || errno == ENOTDIR)
                inside.push_back(files);
            else if (errno != ENOENT && error == 0)
                error = errno;
            continue;
        }
        int failed = 0;
        const size_t before = unlisted.size();
        if (known)
            failed = RemoveListedAt(inner, listed, kFilesDir, unlisted);
        else
            unlisted.push_back(files);
        ::close(inner);
        if (failed == 0 && known && ::unlinkat(folder, files.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            // Not empty with nothing of another's named in it: what stands
            // there now is not the folder emptied.
            if (errno != ENOTEMPTY && errno != EEXIST)
                failed = errno;
            else if (unlisted.size() == before)
                inside.push_back(files);
        }
        if (error == 0)
            error = failed;
    }
    if (error == 0 && inside.empty() && unlisted.empty() && ::unlinkat(folder, kWithdrawn, 0) != 0 &&
        errno != ENOENT)
        error = errno;
    return error;
}

// Removes a set's own folders, left empty, from the open folder the look
// found empty of all else: its files/ only while it is the folder the look
// saw there, and in it only empty real folders of a set's names (a removal
// of a folder never follows a link, nor takes one that holds anything). What
// came to stand there meanwhile stays, and files/ with it, named in inside.
// 0, or the error of the first removal that failed.
int RemoveEmptySetFolders(int folder, const PendingLook &look, std::vector<std::string> &inside)
{
    const std::string files(kFilesDir, std::strlen(kFilesDir) - 1);
    if (!look.files.known)
        return 0; // nothing stood there
    bool changed = false;
    const int inner = OpenSeenFolderAt(folder, files, look.files, changed);
    if (inner < 0) {
        if (changed || errno == ELOOP || errno == ENOTDIR) {
            inside.push_back(files);
            return 0;
        }
        return errno == ENOENT ? 0 : errno;
    }
    int error = 0;
    for (const char *name : kSetFolders) {
        if (::unlinkat(inner, name, AT_REMOVEDIR) != 0 && errno != ENOENT && errno != ENOTEMPTY &&
            errno != EEXIST && errno != ENOTDIR && error == 0)
            error = errno;
    }
    ::close(inner);
    if (error == 0 && ::unlinkat(folder, files.c_str(), AT_REMOVEDIR) != 0) {
        if (errno == ENOTEMPTY || errno == EEXIST)
            inside.push_back(files);
        else if (errno != ENOENT)
            error = errno;
    }
    return error;
}

} // namespace

QString UnlistedNames(const std::vector<std::string> &unlisted)
{
    QStringList names;
    for (const std::string &name : unlisted)
        names << QStringLiteral("\"%1/%2\"").arg(QLatin1String(kPendingPlace), FromUtf8(name));
    return names.join(QStringLiteral(", "));
}

QString UnlistedText(const std::vector<std::string> &unlisted)
{
    if (unlisted.empty())
        return QString();
    return QStringLiteral("What no list of the import names is not the import's, and it is left as it is: %1.")
        .arg(UnlistedNames(unlisted));
}

QString InUseKept(bool databases)
{
    return databases ? QStringLiteral("The databases in use are kept.")
                     : QStringLiteral("The configuration in use is kept.");
}

QString SetAsideNotice(AsideKind kind, const QString &why, const QString &told)
{
    QString text;
    switch (kind) {
    case AsideKind::Databases:
        text = QStringLiteral("The imported databases were not taken over");
        break;
    case AsideKind::Configuration:
        text = QStringLiteral("The import was not taken over");
        break;
    case AsideKind::ConfigurationAfterDatabases:
        text = QStringLiteral("The imported databases were taken over, but not the configuration files and pictures "
                              "of the import");
        break;
    }
    text += why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + why;
    text += QLatin1Char(' ') + InUseKept(kind == AsideKind::Databases);
    if (!told.isEmpty())
        text += QLatin1Char(' ') + told;
    return text;
}

Drop DropPending(CProgramFolders &folders, Refused why, const PendingLook &look)
{
    Drop drop;
    const int maintain = folders.Open(kMaintainPlace);
    QString changed;
    const int folder = OpenLookedAtSet(folders, look, changed, &drop.unread);
    if (folder < 0) {
        const int error = errno;
        if (changed.isEmpty() && error == ENOENT)
            return drop;
        drop.error = changed.isEmpty() ? error : 0;
        drop.left = changed.isEmpty() ? Dropped::Stands : Dropped::Changed;
        drop.changed = changed;
        drop.refused = RecordRefused(folders, look.digest, why);
        return drop;
    }
    struct stat st;
    if (::fstatat(folder, kManifest, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::renameat(folder, kManifest, folder, kWithdrawn) != 0) {
        drop.error = errno;
        ::close(folder);
        drop.left = Dropped::Stands;
        drop.refused = RecordRefused(folders, look.digest, why);
        return drop;
    }
    bool durable = (drop.error = FlushFolder(folder)) == 0;
    std::vector<std::string> inside;
    int failed = EmptySetAt(folder, look, inside, drop.unlisted, drop.unread);
    const bool others = !inside.empty() || !drop.unlisted.empty();
    bool listGone = false;
    if (others && failed == 0) {
        // What came to stand in it stays; without the set's list nothing
        // there is the program's, so no start removes it.
        listGone = ::unlinkat(folder, kWithdrawn, 0) == 0 || errno == ENOENT;
        failed = listGone ? FlushFolder(folder) : errno;
        durable = durable && failed == 0;
    }
    ::close(folder);
    // Emptied, and something else stands in its place now.
    bool replaced = false;
    if (failed == 0 && !others) {
        failed = RemoveEmptiedSet(maintain, inside);
        replaced = !inside.empty();
        if (failed == 0 && !replaced && (failed = FlushFolder(maintain)) != 0)
            durable = false;
    }
    if (drop.error == 0)
        drop.error = failed;
    if (!durable)
        drop.refused = RecordRefused(folders, look.digest, why);
    if ((listGone && !inside.empty()) || replaced) {
        drop.left = Dropped::Foreign;
        drop.changed = ChangedInPendingText(inside, look);
        return drop;
    }
    // Only what no list names stays: nothing of the set is left.
    drop.left = listGone || !PendingStands(maintain) ? Dropped::Gone : Dropped::Disarmed;
    return drop;
}

QString TakenOverLeftNotice(const Drop &drop)
{
    const QString error = ErrorText(drop.error);
    switch (drop.left) {
    case Dropped::Gone:
        if (drop.error == 0)
            return QString();
        if (drop.refused)
            return QStringLiteral("The import taken over was removed from \"maintain/import\", but this could not be "
                                  "written to the disk (%1): should it come back, no later start takes it over.")
                .arg(error);
        return QStringLiteral("The import taken over was removed from \"maintain/import\", but this could not be "
                              "written to the disk (%1) nor recorded: should it come back, the next start takes it "
                              "over again. Check the program folder's disk before the next start.")
            .arg(error);
    case Dropped::Disarmed:
        return QStringLiteral("The import taken over could not be wholly removed from \"maintain/import\" (%1): what "
                              "is left of it is not taken over, and the next start removes it.")
            .arg(drop.unread.isEmpty() ? error : drop.unread);
    case Dropped::Foreign:
        return QStringLiteral("The import taken over was removed, but not what came to stand in it: %1.")
            .arg(drop.changed);
    case Dropped::Changed:
        return QStringLiteral("The import taken over was not removed: %1. Should it come back to \"maintain/import\", "
                              "%2")
            .arg(drop.changed, drop.refused ? QStringLiteral("no later start takes it over.")
                                            : QStringLiteral("the next start takes it over again."));
    case Dropped::Stands:
        break;
    }
    // Its list not read, it is not known to be the set the start took over.
    const QString why = drop.unread.isEmpty() ? error : drop.unread;
    if (drop.refused)
        return QStringLiteral("The import taken over could not be removed from \"maintain/import\" (%1): the next "
                              "start does not take it over again and sets it aside.")
            .arg(why);
    return QStringLiteral("The import taken over could not be removed from \"maintain/import\" (%1): remove it "
                          "before the next start, or that start takes it over again.")
        .arg(why);
}

std::string FreeAsideName(CProgramFolders &folders)
{
    const int maintain = folders.Open(kMaintainPlace);
    const std::string base = std::string(kPendingDir) + kFailedSuffix;
    return maintain < 0 ? base : FreeNameAt(maintain, base);
}

QString KeptText(const std::string &kept)
{
    return QStringLiteral("The import is kept as \"%1\" in the program folder and is not applied at a later start.")
        .arg(FromUtf8(kept));
}

namespace {

// A move of maintain/import to kept (in the open maintain/) took what the
// look did not see, or what could not be checked to be it (its list not
// read, unread the error): it goes back. What the operator hears of it.
Aside MoveBack(CProgramFolders &folders, int maintain, const std::string &kept, int unread)
{
    if (renameat2(maintain, kept.c_str(), maintain, kPendingDir, RENAME_NOREPLACE) == 0) {
        FlushFolder(maintain);
        if (unread != 0)
            return {std::string(),
                    QStringLiteral("The import could not be set aside: %1, so it was not known to be the import "
                                   "this start found, and it was moved back to \"maintain/import\".")
                        .arg(RestoreFileNotRead(WorkingRead::kUnreadable, kMaintainDir + kept + "/" + kManifest,
                                                unread))};
        return {std::string(), ChangedText(folders) + QLatin1Char('.')};
    }
    return {std::string(), QStringLiteral("What came to stand at \"maintain/import\" in the program folder while the "
                                          "restore was at work was moved with the import and could not be put back "
                                          "(%1): it is \"%2\" in the program folder now.")
                               .arg(ErrorText(errno), FromUtf8(kMaintainDir + kept))};
}

// Where a set that could not be kept (error) went once its removal was
// tried: what the operator hears of it.
Aside DroppedAside(const Drop &drop, int error)
{
    const QString notKept = ErrorText(error);
    const QString notRemoved = ErrorText(drop.error);
    switch (drop.left) {
    case Dropped::Gone:
        return {std::string(), QStringLiteral("The import could not be kept (%1) and was removed.").arg(notKept),
                drop.error == 0};
    case Dropped::Disarmed:
        return {std::string(), QStringLiteral("The import could not be kept (%1) or wholly removed (%2); what is left "
                                              "of it in \"maintain/import\" is not applied, and the next start "
                                              "removes it.")
                                   .arg(notKept, notRemoved)};
    case Dropped::Changed:
        return {std::string(), QStringLiteral("The import could not be kept (%1), and %2.").arg(notKept, drop.changed)};
    case Dropped::Foreign:
        return {std::string(),
                QStringLiteral("The import could not be kept (%1) and was removed, but not what came to stand in it: "
                               "%2.")
                    .arg(notKept, drop.changed)};
    case Dropped::Stands:
        break;
    }
    if (drop.refused)
        return {std::string(), QStringLiteral("The import could not be kept (%1) or removed (%2); it stays in "
                                              "\"maintain/import\" and is not applied at a later start.")
                                   .arg(notKept, notRemoved)};
    return {std::string(), QStringLiteral("The import could not be kept (%1) or removed (%2), and this could not be "
                                          "recorded: remove \"maintain/import\" before the next start, or that start "
                                          "takes it over.")
                               .arg(notKept, notRemoved)};
}

} // namespace

Aside SetAside(CProgramFolders &folders, const std::string &aside, Refused why, const PendingLook &look)
{
    const int maintain = folders.Open(kMaintainPlace);
    const std::string &digest = look.digest;
    std::string kept = aside; // in maintain/
    bool moved = false;
    int error = 0;
    if (!aside.empty()) {
        moved = renameat2(maintain, kPendingDir, maintain, kept.c_str(), RENAME_NOREPLACE) == 0;
        error = moved ? 0 : errno;
    }
    // 0 once the move is on the disk.
    int unflushed = 0;
    if (moved) {
        unflushed = FlushFolder(maintain);
    } else if (aside.empty() || error == EEXIST) {
        // Taken meanwhile: the next free name.
        std::string where;
        moved = VYR_KeepAside((folders.Path() + kPendingPlace).c_str(), kFailedSuffix, &where) == 0;
        error = moved ? 0 : VYR_GetLastError();
        // Moved, but not for good: the move could be neither flushed nor
        // undone, and the set is under its new name for now.
        if (!moved && !where.empty()) {
            moved = true;
            unflushed = error;
        }
        if (moved)
            kept = where.substr(where.rfind('/') + 1);
    }
    int unread = 0;
    if (moved && !IsWhatTheLookSaw(maintain, kept, look, &unread))
        return MoveBack(folders, maintain, kept, unread);
    if (moved) {
        const std::string name = kMaintainDir + kept;
        if (unflushed == 0)
            return {name, KeptText(name), true};
        // A power cut could bring it back: no start takes it over then either.
        if (RecordRefused(folders, digest, why))
            return {name, QStringLiteral("The import is kept as \"%1\" in the program folder, but this could not be "
                                         "written to the disk (%2): should it come back to \"maintain/import\", no "
                                         "later start applies it.")
                              .arg(FromUtf8(name), ErrorText(unflushed))};
        return {name, QStringLiteral("The import is kept as \"%1\" in the program folder, but this could not be "
                                     "written to the disk (%2) nor recorded: should it come back to "
                                     "\"maintain/import\", the next start applies it. Check the program folder's "
                                     "disk before the next start.")
                          .arg(FromUtf8(name), ErrorText(unflushed))};
    }
    const Drop drop = DropPending(folders, why, look);
    Aside dropped = DroppedAside(drop, error);
    if (!drop.unlisted.empty())
        dropped.told += QLatin1Char(' ') + UnlistedText(drop.unlisted);
    return dropped;
}

namespace {

// Whether name is one a set is set aside under in maintain/.
bool IsAsideName(const std::string &name)
{
    const std::string base = std::string(kPendingDir) + kFailedSuffix;
    if (name.compare(0, base.size(), base) != 0)
        return false;
    if (name.size() == base.size())
        return true;
    return name.size() > base.size() + 1 && name[base.size()] == '.' &&
           name.find_first_not_of("0123456789", base.size() + 1) == std::string::npos;
}

} // namespace

bool IsOfSetAside(int maintain, const std::string &relative, const struct stat &seen)
{
    // Only a file with another name can be one.
    if (seen.st_nlink < 2)
        return false;
    std::vector<std::string> names;
    NamesAt(maintain, names);
    for (const std::string &name : names) {
        if (IsAsideName(name) && IsSeenAt(maintain, name + "/" + kFilesDir + relative, FolderId::Of(seen)))
            return true;
    }
    return false;
}

QString RemoveWithdrawn(CProgramFolders &folders, const PendingLook &look)
{
    const int maintain = folders.Open(kMaintainPlace);
    QString changed;
    const int folder = OpenLookedAtSet(folders, look, changed);
    int error = folder < 0 && changed.isEmpty() && (maintain < 0 || errno != ENOENT) ? errno : 0;
    std::vector<std::string> inside, unlisted;
    QString unread;
    if (folder >= 0) {
        if (look.place == PendingPlace::Withdrawn)
            error = EmptySetAt(folder, look, inside, unlisted, unread);
        else
            error = RemoveEmptySetFolders(folder, look, inside);
        // What came to stand in it, or no list names, stays; without the
        // list nothing there is the program's, so no start removes it.
        const bool others = !inside.empty() || !unlisted.empty();
        if (error == 0 && others && ::unlinkat(folder, kWithdrawn, 0) != 0 && errno != ENOENT)
            error = errno;
        else if (error == 0 && others)
            error = FlushFolder(folder);
        ::close(folder);
        if (error == 0 && !others && (error = RemoveEmptiedSet(maintain, inside)) == 0 && inside.empty())
            error = FlushFolder(maintain);
    }
    if (error == 0 && !PendingStands(maintain))
        ForgetRefused(folders);
    if (!changed.isEmpty())
        return changed + QLatin1Char('.');
    if (error == 0 && !inside.empty())
        return QStringLiteral("What was left in \"maintain/import\" of an import that an earlier start took over or "
                              "refused is removed, but not what came to stand in it: %1.%2")
            .arg(ChangedInPendingText(inside, look),
                 unlisted.empty() ? QString() : QLatin1Char(' ') + UnlistedText(unlisted));
    if (error == 0 && !unlisted.empty())
        return QStringLiteral("What was left in \"maintain/import\" of an import that an earlier start took over or "
                              "refused is removed. %1")
            .arg(UnlistedText(unlisted));
    if (error != 0)
        return QStringLiteral("What is left in \"maintain/import\" of an import that an earlier start took over or "
                              "refused could not be removed (%1). It is not taken over; the next start removes it.")
            .arg(unread.isEmpty() ? ErrorText(error) : unread);
    return QString();
}

QString SetAsideRefused(CProgramFolders &folders, Refused why, const PendingLook &look)
{
    const bool databases = HoldsDatabases(folders);
    const Aside where = SetAside(folders, FreeAsideName(folders), why, look);
    // Not once a flush of that move failed: a later flush that passes does
    // not show that it reached the disk.
    const int maintain = folders.Open(kMaintainPlace);
    if (where.forGood && maintain >= 0 && !PendingStands(maintain) && errno == ENOENT)
        ForgetRefused(folders);
    return RefusedText(why) + QLatin1Char(' ') + InUseKept(databases) + QLatin1Char(' ') + where.told;
}

QString DropIncomplete(CProgramFolders &folders, const QString &why, const PendingLook &look)
{
    const bool databases = HoldsDatabases(folders);
    const Drop drop = DropPending(folders, Refused::Incomplete, look);
    QString notice;
    switch (drop.left) {
    case Dropped::Gone:
        notice = QStringLiteral("An import left for this start was incomplete (%1) and is removed.").arg(why);
        break;
    case Dropped::Disarmed:
        notice = QStringLiteral("An import left for this start was incomplete (%1) and is not taken over; "
                                       "it could not be wholly removed (%2), and the next start removes what is left.")
                            .arg(why, ErrorText(drop.error));
        break;
    case Dropped::Stands:
        notice = QStringLiteral("An import left for this start was incomplete (%1) and is not taken over; "
                                       "it could not be removed (%2) and stays in \"maintain/import\".")
                            .arg(why, ErrorText(drop.error));
        break;
    case Dropped::Changed:
        notice = QStringLiteral("An import left for this start was incomplete (%1) and is not taken over; "
                                       "it was not removed: %2.")
                            .arg(why, drop.changed);
        break;
    case Dropped::Foreign:
        notice = QStringLiteral("An import left for this start was incomplete (%1) and is removed, but not "
                                       "what came to stand in it: %2.")
                            .arg(why, drop.changed);
        break;
    }
    const QString unlisted = UnlistedText(drop.unlisted);
    notice += QLatin1Char(' ') + InUseKept(databases);
    return unlisted.isEmpty() ? notice : notice + QLatin1Char(' ') + unlisted;
}
} // namespace takeover
} // namespace ViewBroker
