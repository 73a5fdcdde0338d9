#include "viewbroker/ImportTakeOver.h"

#include <sys/stat.h>

#include <algorithm>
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
#include "vyr/vyr.h"

namespace ViewBroker {
namespace takeover {

namespace {

// The end of a takeover that failed, once every original is back: the
// import is set aside, and the notice stays on record until the operator
// has seen it.
void EndFailed(const std::string &program, const std::string &aside, AsideKind kind, const QString &why,
               const std::vector<Item> &leftovers, CStartResult &result)
{
    Aside where;
    const PendingLook look = LookAtPending(program);
    if (IsOwnPending(look.place))
        where = SetAside(program, aside, Refused::Failed, look);
    else if (!aside.empty() && Exists(program + kMaintainDir + aside))
        where = {kMaintainDir + aside, KeptText(kMaintainDir + aside)};
    result.notice = SetAsideNotice(kind, why, where.told);
    const std::string kept = where.kept.empty() ? std::string() : where.kept.substr(std::strlen(kMaintainDir));
    EndJournal(program, kept, kind, leftovers, result.fatal);
}

// A takeover that cannot go on: the originals back, the import aside.
void Fail(const std::string &program, std::vector<Item> &items, const QString &why, CStartResult &result)
{
    const AsideKind kind =
        std::any_of(items.begin(), items.end(), [](const Item &item) { return !item.copy.empty(); })
            ? AsideKind::Databases
            : AsideKind::Configuration;
    // The name it goes to is recorded first, so that a start after a kill
    // can still say where it is.
    const std::string aside = FreeAsideName(program);
    WriteJournal(program, PhaseLine("failed", aside, kind), items);
    std::vector<Item> leftovers;
    if (!RollBack(program, items, leftovers, result.fatal))
        return;
    EndFailed(program, aside, kind, why, leftovers, result);
}

// The configuration files and pictures of a set that could not all be put
// in maintain/: those that were go back out, and the set is set aside
// whole (the journal's "unplace" phase, done again by a start after a
// kill). The databases, when it had any, stay taken over.
// placement is the one this run made, when it made one.
void TakeBackConfiguration(const std::string &program, const std::string &aside, AsideKind kind, const QString &why,
                           const std::vector<Item> &items, CStartResult &result, CPlacement *placement = nullptr)
{
    std::vector<Item> leftovers;
    int error = 0;
    RemoveKept(program, items, leftovers, error);
    QStringList takeBack;
    if (placement != nullptr) {
        takeBack = UnplaceConfiguration(*placement);
    } else {
        const PendingLook look = LookAtPending(program);
        if (look.place == PendingPlace::Set) {
            CPlacement found(program);
            found.ordered = MaintainFilesOf(SetFiles(PendingFolder(program) + "/"));
            QString changed;
            found.files = OpenSetFiles(program, look, changed);
            if (found.files >= 0)
                takeBack = UnplaceConfiguration(found);
        }
    }
    EndFailed(program, aside, kind, why, leftovers, result);
    QStringList notices(result.notice);
    notices << takeBack;
    if (!leftovers.empty())
        notices << LeftoversNotice(program, leftovers, error);
    result.notice = notices.join(QLatin1Char(' '));
}

// The end of a takeover that got through (every new file in place): the
// kept originals go, the configuration files and pictures of the import go
// to maintain/ for the configuration step, all or none of them, and the
// pending import goes. Each step can be done again after a kill. What
// cannot go is told and stays on record for the next start, never the
// pending import itself.
void Finish(const std::string &program, const std::vector<Item> &items, CStartResult &result)
{
    std::vector<Item> leftovers;
    int error = 0;
    RemoveKept(program, items, leftovers, error);
    QStringList notices;
    if (!leftovers.empty())
        notices << LeftoversNotice(program, leftovers, error);
    const bool databases = TookDatabases(items);

    const PendingLook look = LookAtPending(program);
    if (look.place == PendingPlace::Set) {
        CPlacement placement(program);
        placement.ordered = MaintainFilesOf(SetFiles(PendingFolder(program) + "/"));
        std::map<std::string, QStringList> placed;
        QString why;
        if (!placement.ordered.empty()) {
            QString changed;
            placement.files = OpenSetFiles(program, look, changed);
            if (placement.files < 0)
                why = !changed.isEmpty() ? changed + QLatin1Char('.')
                                         : QStringLiteral("Its files could not be opened (%1).").arg(ErrorText(errno));
            else if (PlaceConfiguration(placement, placed, why))
                RecordPlacedPictures(placement, why);
        }
        if (!why.isEmpty()) {
            // Recorded first: a start after a kill takes them back too.
            const AsideKind kind = databases ? AsideKind::ConfigurationAfterDatabases : AsideKind::Configuration;
            const std::string aside = FreeAsideName(program);
            WriteJournal(program, PhaseLine("unplace", aside, kind), items);
            return TakeBackConfiguration(program, aside, kind, why, items, result, &placement);
        }
        for (const auto &in : placed) {
            CProgramPlace place;
            const int folder = placement.folders.Open(in.first, false, place);
            const int synced = folder < 0 ? (place.error != 0 ? place.error : ENOENT) : FlushFolder(folder);
            if (synced != 0)
                notices << QStringLiteral("These files of the import were put in maintain/, but this could not be "
                                          "written to the disk (%1): %2.")
                               .arg(ErrorText(synced), in.second.join(QStringLiteral(", ")));
        }
    }

    // Something else came to stand there: the set is not at hand to finish
    // with, and what stands there is left alone.
    const QString foreign = RefusalText(look);
    if (!foreign.isEmpty())
        notices << foreign + QLatin1Char('.');
    Drop drop;
    if (IsOwnPending(look.place))
        drop = DropPending(program, Refused::TakenOver, look);
    const QString left = TakenOverLeftNotice(drop);
    if (!left.isEmpty())
        notices << left;
    else if (drop.left == Dropped::Gone)
        ForgetRefused(program); // nothing is left for it to refuse
    EndJournal(program, std::string(), AsideKind::Databases, leftovers, result.fatal);
    if (!notices.isEmpty())
        result.notice = (databases ? QStringLiteral("The imported databases were taken over. ")
                                   : QStringLiteral("The import was taken over. ")) +
                        notices.join(QLatin1Char(' '));
}

// The steps of a takeover, in order. Those after the pending set was found
// answer why the takeover cannot go on, empty when it can.

// The pending set to take over, when there is one: a real folder of the
// program's own, not on the refused record, whose files match its list
// (files gets them). Otherwise false, and result says what the operator
// must hear.
bool FindPending(const std::string &program, std::vector<std::string> &files, CStartResult &result)
{
    const PendingLook look = LookAtPending(program);
    switch (look.place) {
    case PendingPlace::ForeignMaintain:
        // A link or a file is told by Recover, with what it holds.
        if (look.where.state == PlaceState::kUnreachable)
            result.notice = RefusalText(look) + QStringLiteral(". No import is taken over from it.");
        return false;
    case PendingPlace::None:
        if (PlaceOf(program, kMaintainPlace) == Entry::Folder)
            ForgetRefused(program);
        return false;
    case PendingPlace::ForeignEntry:
        result.notice = RefusalText(look) + QStringLiteral(". No import is taken over from it.");
        return false;
    case PendingPlace::ForeignFolder:
        result.notice = RefusalText(look) + QStringLiteral(" and not taken over.");
        return false;
    case PendingPlace::Empty:
    case PendingPlace::Withdrawn:
        result.notice = RemoveWithdrawn(program, look);
        return false;
    case PendingPlace::Set:
        break;
    }
    const Refused refused = RefusedWhy(program, look.digest);
    if (refused != Refused::None) {
        result.notice = SetAsideRefused(program, refused, look);
        return false;
    }
    QString why;
    if (!VerifyPending(PendingFolder(program) + "/", files, why)) {
        result.notice = DropIncomplete(program, why, look);
        return false;
    }
    return true;
}

// The journal of this takeover.
QString BeginJournal(CDBCheckImplHelper *helper, const std::string &program, std::vector<Item> &items)
{
    JoinEarlierLeftovers(program, items);
    if (helper == nullptr)
        return QStringLiteral("Failed to begin the takeover.");
    if (!WriteJournal(program, "copy", items))
        return QStringLiteral("Failed to begin the takeover (%1).").arg(ErrorText(VYR_GetLastError()));
    return QString();
}

// The journal's leftovers of a takeover that ended, and its notice not yet seen.
void RecoverEnd(const std::string &program, const std::string &aside, AsideKind kind, const std::vector<Item> &items,
                CStartResult &result)
{
    std::vector<Item> leftovers;
    int error = 0;
    RemoveKept(program, items, leftovers, error);
    QStringList notices;
    std::string kept = aside;
    if (!kept.empty() && Exists(program + kMaintainDir + kept))
        notices << SetAsideNotice(kind, QString(), KeptText(kMaintainDir + kept));
    else
        kept.clear();
    if (!leftovers.empty())
        notices << LeftoversNotice(program, leftovers, error);
    result.notice = notices.join(QLatin1Char(' '));
    EndJournal(program, kept, kind, leftovers, result.fatal);
}

} // namespace

QString InUseRefusal(const std::string &program, const std::string &files)
{
    std::vector<std::string> listed;
    ListFiles(files, listed);
    const std::string set = files.substr(0, files.size() - std::min(files.size(), std::strlen(kFilesDir)));
    return LinkedInUse(program, ItemsOf(set, listed));
}

void TakeOverPending(CDBCheckImplHelper *helper, const std::string &program, CStartResult &result)
{
    std::vector<std::string> files;
    if (!FindPending(program, files, result))
        return;
    std::vector<Item> items = ItemsOf(PendingFolder(program) + "/", files);
    if (items.empty()) {
        // Configuration files and pictures only: their moves into maintain/
        // are finished by a start after a kill, never left half done.
        JoinEarlierLeftovers(program, items);
        if (!WriteJournal(program, "commit", items))
            return Fail(program, items,
                        QStringLiteral("Failed to begin the takeover (%1).").arg(ErrorText(VYR_GetLastError())),
                        result);
    } else {
        QString why = LinkedInUse(program, items);
        if (why.isEmpty())
            why = SweepStaleKept(program, items);
        if (why.isEmpty())
            why = BeginJournal(helper, program, items);
        if (why.isEmpty())
            why = CopyBeside(helper, program, items);
        if (why.isEmpty())
            why = Swap(program, items);
        if (why.isEmpty())
            why = CheckOpens(program, items);
        if (why.isEmpty() && !WriteJournal(program, "commit", items))
            why = QStringLiteral("Failed to record the takeover.");
        if (!why.isEmpty())
            return Fail(program, items, why, result);
    }
    Finish(program, items, result);
    result.applied = true;
}
void Recover(const std::string &program, CStartResult &result)
{
    switch (PlaceOf(program, kMaintainPlace)) {
    case Entry::Missing:
        return;
    case Entry::Other: {
        // Not the program's own folder: nothing in it is acted on.
        struct stat st;
        if (stat(PendingFolder(program).c_str(), &st) == 0 || stat((program + kMaintainDir + kJournal).c_str(), &st) == 0)
            result.notice = RefusalOf(program, kMaintainPlace) +
                            QStringLiteral(". The restore in it is not taken over and nothing in it is removed.");
        return;
    }
    case Entry::Folder:
        break;
    }
    JournalRecord record;
    switch (FindJournal(program, record)) {
    case Found::None:
        return;
    case Found::Unreadable:
        result.fatal = QStringLiteral("The record of a restore that was cut off (maintain/%1) cannot be read; "
                                      "the databases may be mixed. Check the program folder before the next start.")
                           .arg(QString::fromLatin1(kJournal));
        return;
    case Found::Read:
        break;
    }
    const std::string &phase = record.phase;
    const std::string &aside = record.aside;
    const AsideKind kind = record.kind;
    const std::vector<Item> &items = record.items;
    if (phase == "commit") {
        Finish(program, items, result);
        result.applied = true;
        return;
    }
    if (phase == "unplace")
        return TakeBackConfiguration(program, aside, kind, QString(), items, result);
    if (phase == "end")
        return RecoverEnd(program, aside, kind, items, result);
    std::vector<Item> leftovers;
    if (!RollBack(program, items, leftovers, result.fatal))
        return;
    if (phase == "failed") {
        // It failed before the kill: it is not tried again.
        return EndFailed(program, aside, kind, QString(), leftovers, result);
    }
    // Cut off by the kill alone: taken over again at this start.
    EndJournal(program, std::string(), AsideKind::Databases, leftovers, result.fatal);
}

} // namespace takeover
} // namespace ViewBroker
