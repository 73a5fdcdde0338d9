#include "viewbroker/ImportTakeOver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/takeover/Databases.h"
#include "viewbroker/takeover/Journal.h"
#include "viewbroker/takeover/PendingLook.h"
#include "viewbroker/takeover/PendingSet.h"
#include "viewbroker/takeover/Placement.h"
#include "viewbroker/takeover/RefusedRecord.h"
#include "viewbroker/takeover/SetAside.h"
#include "viewbroker/takeover/Untaken.h"
#include "vyr/vyr.h"

namespace ViewBroker {
namespace takeover {

namespace {

// Whether anything stands at name in the maintain/ the folders opened.
bool InMaintain(CProgramFolders &folders, const std::string &name)
{
    const int maintain = folders.Open(kMaintainPlace);
    struct stat st;
    return maintain >= 0 && ::fstatat(maintain, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The end of a takeover that failed, once every original is back: the set
// the look found is set aside, and the notice stays on record until the
// operator has seen it.
void EndFailed(CProgramFolders &folders, const PendingLook &look, const std::string &aside, AsideKind kind,
               const QString &why, const std::vector<Item> &leftovers, CStartResult &result)
{
    Aside where;
    if (IsOwnPending(look.place))
        where = SetAside(folders, aside, Refused::Failed, look);
    else if (!aside.empty() && InMaintain(folders, aside))
        where = {kMaintainDir + aside, KeptText(kMaintainDir + aside)};
    result.notice = SetAsideNotice(kind, why, where.told);
    const std::string kept = where.kept.empty() ? std::string() : where.kept.substr(std::strlen(kMaintainDir));
    EndJournal(folders, kept, kind, leftovers, result.fatal);
}

// A takeover that cannot go on: the originals back, the import aside.
void Fail(CProgramFolders &folders, const PendingLook &look, std::vector<Item> &items, const QString &why,
          CStartResult &result)
{
    const AsideKind kind =
        std::any_of(items.begin(), items.end(), [](const Item &item) { return !item.copy.empty(); })
            ? AsideKind::Databases
            : AsideKind::Configuration;
    // The name it goes to is recorded first, so that a start after a kill
    // can still say where it is.
    const std::string aside = FreeAsideName(folders);
    WriteJournal(folders, PhaseLine("failed", aside, kind), items);
    std::vector<Item> leftovers;
    if (!RollBack(folders, items, leftovers, result.fatal))
        return;
    EndFailed(folders, look, aside, kind, why, leftovers, result);
}

// The configuration files and pictures of a set that could not all be put
// in maintain/: those that were go back out, and the set is set aside
// whole (the journal's "unplace" phase, done again by a start after a
// kill). The databases, when it had any, stay taken over.
// placement is the one this run made, when it made one.
void TakeBackConfiguration(CProgramFolders &folders, const PendingLook &look, const std::string &aside,
                           AsideKind kind, const QString &why, const std::vector<Item> &items, CStartResult &result,
                           CPlacement *placement = nullptr)
{
    std::vector<Item> leftovers;
    int error = 0;
    RemoveKept(folders, items, leftovers, error);
    QStringList takeBack;
    if (placement != nullptr) {
        takeBack = UnplaceConfiguration(*placement);
    } else if (look.place == PendingPlace::Set) {
        CPlacement found(folders);
        std::vector<std::string> listed;
        QString listWhy;
        const bool read = SetFiles(PendingPath(folders), listed, listWhy);
        found.ordered = MaintainFilesOf(listed);
        QString changed, unread;
        found.files = OpenSetFiles(folders, look, changed, &unread);
        const int error = errno;
        if (!read && found.files >= 0) {
            // Which files are the set's is not known.
            ::close(found.files);
            found.files = -1;
            unread = listWhy;
        }
        if (found.files < 0 && changed.isEmpty()) {
            // What it put in maintain/ cannot be told from what else stands
            // there: the take-back waits, under its journal, for a start
            // that can open them; nothing of it is taken over meanwhile.
            result.notice = QStringLiteral("The configuration files and pictures that an import put in maintain/ "
                                           "could not be taken back out at this start: %1. They are not taken over, "
                                           "and a later start takes them back.")
                                .arg(!unread.isEmpty() ? unread
                                                       : QStringLiteral("its files could not be opened (%1)")
                                                             .arg(ErrorText(error)));
            return;
        }
        if (found.files >= 0)
            takeBack = UnplaceConfiguration(found);
    }
    EndFailed(folders, look, aside, kind, why, leftovers, result);
    QStringList notices(result.notice);
    notices << takeBack;
    if (!leftovers.empty())
        notices << LeftoversNotice(folders, leftovers, error);
    result.notice = notices.join(QLatin1Char(' '));
}

// The end of a takeover that got through (every new file in place): the
// kept originals go, the configuration files and pictures of the set the
// look found go to maintain/ for the configuration step, all or none of
// them, and the set goes. Each step can be done again after a kill. What
// cannot go is told and stays on record for the next start, never the
// pending import itself.
void Finish(CProgramFolders &folders, const PendingLook &look, const std::vector<Item> &items,
            CStartResult &result)
{
    std::vector<Item> leftovers;
    int error = 0;
    RemoveKept(folders, items, leftovers, error);
    QStringList notices;
    if (!leftovers.empty())
        notices << LeftoversNotice(folders, leftovers, error);
    const bool databases = TookDatabases(items);

    if (look.place == PendingPlace::Set) {
        CPlacement placement(folders);
        // Only what its list names is the set's to put in maintain/.
        std::vector<std::string> listed;
        QString listWhy;
        const bool read = SetFiles(PendingPath(folders), listed, listWhy);
        placement.ordered = MaintainFilesOf(listed);
        std::map<std::string, QStringList> placed;
        QString why;
        if (!placement.ordered.empty() || !read) {
            QString changed;
            QString unread;
            placement.files = OpenSetFiles(folders, look, changed, &unread);
            const int error = errno;
            if (!read && placement.files >= 0) {
                // Its list stood a moment ago, and now cannot be read.
                ::close(placement.files);
                placement.files = -1;
                unread = listWhy;
            }
            // Not opened, yet not known to be another's: it waits.
            placement.unread = placement.files < 0 && changed.isEmpty();
            if (placement.files < 0)
                why = !changed.isEmpty() ? changed + QLatin1Char('.')
                      : !unread.isEmpty() ? unread + QLatin1Char('.')
                                          : QStringLiteral("Its files could not be opened (%1).").arg(ErrorText(error));
            else if (PlaceConfiguration(placement, placed, why))
                RecordPlacedPictures(placement, why);
        }
        if (!why.isEmpty() && placement.unread) {
            // Nothing is known to be wrong with the set: it is left as a kill
            // would leave it here, and the next start finishes the takeover.
            notices.prepend(
                (databases ? QStringLiteral("The imported databases were taken over. Its configuration files and "
                                            "pictures wait in \"maintain/import\" for the next start, which "
                                            "finishes the takeover: %1")
                           : QStringLiteral("The configuration files and pictures of the import wait in "
                                            "\"maintain/import\" for the next start, which takes them over: %1"))
                    .arg(why));
            result.notice = notices.join(QLatin1Char(' '));
            return;
        }
        if (!why.isEmpty()) {
            // Recorded first: a start after a kill takes them back too.
            const AsideKind kind = databases ? AsideKind::ConfigurationAfterDatabases : AsideKind::Configuration;
            const std::string aside = FreeAsideName(folders);
            WriteJournal(folders, PhaseLine("unplace", aside, kind), items);
            return TakeBackConfiguration(folders, look, aside, kind, why, items, result, &placement);
        }
        // A place the set's file fills names no file of a set aside any
        // more, once that is on the disk: a power cut could bring back
        // what stood there. The start's strike of empty places does not do
        // this: a leftover the placement took out, whose removal could not
        // be flushed then, kept its entry, and the set's file now at its
        // place may hold the same bytes (the same archive imported again).
        std::vector<std::string> filled;
        for (const auto &in : placed) {
            CProgramPlace place;
            const int folder = folders.Open(in.first, false, place);
            const int synced = folder < 0 ? (place.error != 0 ? place.error : ENOENT) : FlushFolder(folder);
            if (synced != 0)
                notices << QStringLiteral("These files of the import were put in maintain/, but this could not be "
                                          "written to the disk (%1): %2.")
                               .arg(ErrorText(synced), in.second.join(QStringLiteral(", ")));
            for (const QString &file : synced == 0 ? in.second : QStringList())
                filled.push_back(Utf8(file));
        }
        ForgetPlacedUntaken(folders, filled);
    }

    // Something else stood there: the set is not at hand to finish with,
    // and what stands there is left alone.
    const QString foreign = RefusalText(look);
    if (!foreign.isEmpty())
        notices << foreign + QLatin1Char('.');
    Drop drop;
    if (IsOwnPending(look.place))
        drop = DropPending(folders, Refused::TakenOver, look);
    const QString left = TakenOverLeftNotice(drop);
    if (!left.isEmpty())
        notices << left;
    else if (drop.left == Dropped::Gone)
        ForgetRefused(folders); // nothing is left for it to refuse
    if (!drop.unlisted.empty())
        notices << UnlistedText(drop.unlisted);
    EndJournal(folders, std::string(), AsideKind::Databases, leftovers, result.fatal);
    if (!notices.isEmpty())
        result.notice = (databases ? QStringLiteral("The imported databases were taken over. ")
                                   : QStringLiteral("The import was taken over. ")) +
                        notices.join(QLatin1Char(' '));
}

// What the operator hears of the pending import left as it is for a later
// start, since what decides on it could not be read now (why).
QString WaitsUnread(CProgramFolders &folders, const QString &why)
{
    return QStringLiteral("The import in \"maintain/import\" is not taken over at this start: %1. It waits as it is "
                          "for a later start that can read it. %2")
        .arg(why, InUseKept(HoldsDatabases(folders)));
}

// A takeover that met a database it could not read: nothing is known
// against the import. The originals go back as after a kill, and the import
// waits whole for a later start (a kill before the journal ends leaves it
// to the next start's recovery, which undoes the same).
void WaitUnread(CProgramFolders &folders, std::vector<Item> &items, const QString &why, CStartResult &result)
{
    std::vector<Item> leftovers;
    if (!RollBack(folders, items, leftovers, result.fatal))
        return;
    // What could not be removed is on the journal's record for the next start.
    EndJournal(folders, std::string(), AsideKind::Databases, leftovers, result.fatal);
    result.notice = WaitsUnread(folders, why);
}

// The steps of a takeover, in order.

// The look: the pending set to take over, when there is one: a real folder
// of the program's own, not on the refused record, whose files match its
// list (files gets them). Otherwise false, and result says what the
// operator must hear.
bool FindPending(CProgramFolders &folders, PendingLook &look, std::vector<std::string> &files,
                 CStartResult &result)
{
    look = LookAtPending(folders);
    switch (look.place) {
    case PendingPlace::ForeignMaintain:
        // A link or a file, told by the recovery with what it holds.
        return false;
    case PendingPlace::None:
        if (folders.Open(kMaintainPlace) >= 0)
            ForgetRefused(folders);
        return false;
    case PendingPlace::ForeignEntry:
        result.notice = RefusalText(look) + QStringLiteral(". No import is taken over from it.");
        return false;
    case PendingPlace::ForeignFolder:
        result.notice = RefusalText(look) + QStringLiteral(" and not taken over.");
        return false;
    case PendingPlace::Empty:
    case PendingPlace::Withdrawn:
        result.notice = RemoveWithdrawn(folders, look);
        return false;
    case PendingPlace::Set:
        break;
    }
    QString unread;
    const Refused refused = RefusedWhy(folders, look.digest, unread);
    if (refused == Refused::Unread) {
        // It may name this set: nothing is decided on it.
        result.notice = WaitsUnread(folders, unread);
        return false;
    }
    if (refused != Refused::None) {
        result.notice = SetAsideRefused(folders, refused, look);
        return false;
    }
    QString why;
    switch (VerifyPending(PendingPath(folders), files, why)) {
    case Verified::kWhole:
        return true;
    case Verified::kIncomplete:
        result.notice = DropIncomplete(folders, why, look);
        return false;
    case Verified::kUnreadable:
        result.notice = WaitsUnread(folders, why);
        return false;
    case Verified::kInTheWay:
        result.notice = QStringLiteral("The import in \"maintain/import\" is not taken over at this start: %1. It "
                                       "waits as it is, and nothing in it is removed. %2")
                            .arg(why, InUseKept(HoldsDatabases(folders)));
        return false;
    }
    return false;
}

// The journal of an earlier takeover could not be read as this one would
// begin: nothing is changed yet, and the import waits as it is (wait gets
// why). Otherwise why it could not be written.
QString BeginJournal(CProgramFolders &folders, const char *phase, std::vector<Item> &items, QString &wait)
{
    QString failed;
    bool unread = false;
    if (!JoinEarlierLeftovers(folders, items, failed) ||
        (!WriteJournal(folders, phase, items, &failed, &unread) && unread)) {
        wait = failed;
        return QString();
    }
    return failed.isEmpty() ? QString() : QStringLiteral("Failed to begin the takeover (%1).").arg(failed);
}

// The placement of the databases, under the journal: why the takeover
// cannot go on, empty when it can; wait: why it waits for a later start
// instead, nothing changed; unread: why it waits once what it did is
// undone, a database it read having failed to read.
QString PlaceDatabases(CDBCheckImplHelper *helper, CProgramFolders &folders, std::vector<Item> &items,
                       QString &wait, QString &unread)
{
    QString why = LinkedInUse(folders.Path(), items);
    if (why.isEmpty())
        why = SweepStaleKept(folders, items);
    if (why.isEmpty()) {
        if (helper == nullptr)
            why = QStringLiteral("Failed to begin the takeover.");
        else
            why = BeginJournal(folders, "copy", items, wait);
        if (!wait.isEmpty())
            return QString();
    }
    if (why.isEmpty())
        why = CopyBeside(helper, folders, items, unread);
    if (why.isEmpty() && unread.isEmpty())
        why = Swap(folders, items);
    if (why.isEmpty() && unread.isEmpty())
        why = CheckOpens(folders, items, unread);
    if (!unread.isEmpty())
        return QString();
    QString failed;
    if (why.isEmpty() && !WriteJournal(folders, "commit", items, &failed))
        why = QStringLiteral("Failed to record the takeover (%1).").arg(failed);
    return why;
}

// A set of configuration files and pictures only: its moves into maintain/
// are finished by a start after a kill, never left half done. Why the
// takeover cannot go on, empty when it can; wait as PlaceDatabases.
QString BeginConfiguration(CProgramFolders &folders, std::vector<Item> &items, QString &wait)
{
    return BeginJournal(folders, "commit", items, wait);
}

// What stops a start whose journal of a takeover cut off cannot be read
// (why) while files of a takeover stand beside the databases.
QString UnreadableJournal(const QString &why)
{
    return QStringLiteral("The record of a restore that was cut off (maintain/%1) cannot be read (%2); the databases "
                          "may be mixed. Check the program folder before the next start.")
        .arg(QString::fromLatin1(kJournal), why);
}

// Whether a file a takeover puts beside a database, or keeps there, stands
// in the program folder: only then may a takeover be cut off with the
// databases part old, part new.
bool TakeOverFilesStand(CProgramFolders &folders)
{
    std::vector<std::string> names;
    if (!NamesAt(folders.Program(), names))
        return true; // not known: as if they did
    const auto endsIn = [](const std::string &name, const char *suffix) {
        const size_t length = std::strlen(suffix);
        return name.size() > length && name.compare(name.size() - length, length, suffix) == 0;
    };
    return std::any_of(names.begin(), names.end(), [&endsIn](const std::string &name) {
        return endsIn(name, kTakeOverNew) || endsIn(name, kTakeOverOld);
    });
}

// A journal that cannot be read, and no database half taken over: the
// start goes on with the databases as they are, and nothing the journal
// records is acted on (its pictures, an import's last steps), nor is a
// pending import taken over, until a start can read it.
void HoldUnread(CProgramFolders &folders, const QString &why, CStartResult &result)
{
    if (TakeOverFilesStand(folders)) {
        result.fatal = UnreadableJournal(why);
        return;
    }
    result.hold = true;
    result.notice = QStringLiteral("The record of a restore in the program folder could not be read: %1. What it "
                                   "records (pictures of an import that wait, the last steps of a takeover) waits as "
                                   "it is, and no import is taken over, until a start can read it. The databases in "
                                   "use are kept.")
                        .arg(why);
}

// The journal's leftovers of a takeover that ended, and its notice not yet seen.
void RecoverEnd(CProgramFolders &folders, const std::string &aside, AsideKind kind, const std::vector<Item> &items,
                CStartResult &result)
{
    std::vector<Item> leftovers;
    int error = 0;
    RemoveKept(folders, items, leftovers, error);
    QStringList notices;
    std::string kept = aside;
    if (!kept.empty() && InMaintain(folders, kept))
        notices << SetAsideNotice(kind, QString(), KeptText(kMaintainDir + kept));
    else
        kept.clear();
    if (!leftovers.empty())
        notices << LeftoversNotice(folders, leftovers, error);
    result.notice = notices.join(QLatin1Char(' '));
    EndJournal(folders, kept, kind, leftovers, result.fatal);
}

} // namespace

QString InUseRefusal(const std::string &program, const std::string &files)
{
    std::vector<std::string> listed;
    ListFiles(files, listed);
    const std::string set = files.substr(0, files.size() - std::min(files.size(), std::strlen(kFilesDir)));
    return LinkedInUse(program, ItemsOf(set, listed));
}

void TakeOverPending(CDBCheckImplHelper *helper, CProgramFolders &folders, CStartResult &result)
{
    PendingLook look;
    std::vector<std::string> files;
    if (!FindPending(folders, look, files, result))
        return;
    std::vector<Item> items = ItemsOf(PendingPath(folders), files);
    QString wait, unread;
    const QString why = items.empty() ? BeginConfiguration(folders, items, wait)
                                      : PlaceDatabases(helper, folders, items, wait, unread);
    if (!wait.isEmpty()) {
        result.notice = WaitsUnread(folders, wait);
        return;
    }
    if (!unread.isEmpty())
        return WaitUnread(folders, items, unread, result);
    if (!why.isEmpty())
        return Fail(folders, look, items, why, result);
    Finish(folders, look, items, result);
    result.applied = true;
}

void Recover(CProgramFolders &folders, CStartResult &result)
{
    CProgramPlace place;
    if (folders.Open(kMaintainPlace, false, place) < 0) {
        if (place.state == PlaceState::kMissing)
            return;
        // Not the program's own folder, or one that cannot be opened:
        // nothing in it is acted on, and a takeover that a kill cut off
        // there cannot be finished nor undone.
        const std::string maintain = folders.Path() + kMaintainDir;
        struct stat st;
        const bool journal = stat((maintain + kJournal).c_str(), &st) == 0;
        if (journal && place.state == PlaceState::kUnreachable)
            return HoldUnread(folders, ProgramPlaceText(place, kMaintainPlace), result);
        else if (journal || stat((maintain + kPendingDir).c_str(), &st) == 0)
            result.notice = ProgramPlaceText(place, kMaintainPlace) +
                            QStringLiteral(". The restore in it is not taken over and nothing in it is removed.");
        return;
    }
    JournalRecord record;
    QString why;
    switch (FindJournal(folders, record, why)) {
    case Found::None:
        return;
    case Found::Unreadable:
        return HoldUnread(folders, why, result);
    case Found::Read:
        break;
    }
    const std::string &phase = record.phase;
    if (phase == "commit") {
        Finish(folders, LookAtPending(folders), record.items, result);
        result.applied = true;
        return;
    }
    if (phase == "unplace")
        return TakeBackConfiguration(folders, LookAtPending(folders), record.aside, record.kind, QString(),
                                     record.items, result);
    if (phase == "end")
        return RecoverEnd(folders, record.aside, record.kind, record.items, result);
    std::vector<Item> leftovers;
    if (!RollBack(folders, record.items, leftovers, result.fatal))
        return;
    if (phase == "failed") {
        // It failed before the kill: it is not tried again.
        return EndFailed(folders, LookAtPending(folders), record.aside, record.kind, QString(), leftovers, result);
    }
    // Cut off by the kill alone: taken over again at this start.
    EndJournal(folders, std::string(), AsideKind::Databases, leftovers, result.fatal);
}

} // namespace takeover
} // namespace ViewBroker
