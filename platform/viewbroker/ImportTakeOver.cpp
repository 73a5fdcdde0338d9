#include "viewbroker/ImportTakeOver.h"

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "callrecorder/Injection.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/DBOperation.h"
#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/takeover/Files.h"
#include "viewbroker/takeover/Journal.h"
#include "viewbroker/takeover/PendingLook.h"
#include "viewbroker/takeover/PendingSet.h"
#include "viewbroker/takeover/Placement.h"
#include "viewbroker/takeover/RefusedRecord.h"
#include "viewbroker/takeover/SetAside.h"
#include "viewbroker/takeover/TakeOver.h"
#include "vyr/vyr.h"

namespace ViewBroker {
namespace takeover {

std::vector<Item> ItemsOf(const std::string &pending, const std::vector<std::string> &files)
{
    std::vector<Item> databases, companions;
    const std::string dbfiles = kDBFilesDir;
    for (const std::string &file : files) {
        Item item;
        item.copy = pending + kFilesDir + file;
        if (file.find('/') == std::string::npos && !IsProfileName(file)) {
            item.name = file;
            item.database = true;
            databases.push_back(item);
        } else if (file.compare(0, dbfiles.size(), dbfiles) == 0 &&
                   file.find('/', dbfiles.size()) == std::string::npos) {
            item.name = file.substr(dbfiles.size());
            companions.push_back(item);
        }
    }
    databases.insert(databases.end(), companions.begin(), companions.end());
    return databases;
}

namespace {

// Whether a takeover's items put databases (or their files) in place.
bool TookDatabases(const std::vector<Item> &items)
{
    return std::any_of(items.begin(), items.end(),
                       [](const Item &item) { return item.state == Item::Kept || item.state == Item::Added; });
}

} // namespace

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
    EndJournal(program, kept, kind, leftovers, result);
}

namespace {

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

} // namespace

void TakeBackConfiguration(const std::string &program, const std::string &aside, AsideKind kind, const QString &why,
                           const std::vector<Item> &items, CStartResult &result, CPlacement *placement)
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
            found.ordered = MaintainFilesOf(PendingFiles(program));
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
        placement.ordered = MaintainFilesOf(PendingFiles(program));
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
    EndJournal(program, std::string(), AsideKind::Databases, leftovers, result);
    if (!notices.isEmpty())
        result.notice = (databases ? QStringLiteral("The imported databases were taken over. ")
                                   : QStringLiteral("The import was taken over. ")) +
                        notices.join(QLatin1Char(' '));
}

namespace {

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
        RemoveWithdrawn(program, look, result);
        return false;
    case PendingPlace::Set:
        break;
    }
    const Refused refused = RefusedWhy(program, look.digest);
    if (refused != Refused::None) {
        SetAsideRefused(program, refused, look, result);
        return false;
    }
    QString why;
    if (!VerifyPending(PendingFolder(program) + "/", files, why)) {
        DropIncomplete(program, why, look, result);
        return false;
    }
    return true;
}

// A file an earlier takeover kept and could not remove then is stale now
// (every takeover that a kill cut off was finished or undone before): it
// goes first. One that cannot go, or is not the program's own file, is in
// the way: put back over the file in use, it would replace it.
QString SweepStaleKept(const std::string &program, const std::vector<Item> &items)
{
    for (const Item &item : items) {
        const std::string old = item.Old(program);
        if (Exists(old) && (!IsRegular(old) || unlink(old.c_str()) != 0))
            return QStringLiteral("The file %1 is in the way.").arg(FromUtf8(item.name + kTakeOverOld));
    }
    return QString();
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

// Every copy is made beside the file it replaces before any is put in
// place: a failure here changes nothing in use.
QString CopyBeside(CDBCheckImplHelper *helper, const std::string &program, std::vector<Item> &items)
{
    for (Item &item : items) {
        if (item.copy.empty())
            continue;
        const QString name = FromUtf8(item.name);
        const std::string target = item.Target(program);
        RemoveNew(program, item);
        if (item.database) {
            // A log of the file in use must not outlive it.
            if (!TableStore::CSQRuda3Conn::SettleJournal(target))
                return QStringLiteral("Failed to settle the journal of database %1.").arg(name);
            QString error;
            if (!helper->UpdateDB(error, item.copy, item.New(program)))
                return error.isEmpty() ? QStringLiteral("Failed to update database %1.").arg(name) : error;
        } else if (!CopyFilePrivately(item.copy, item.New(program))) {
            return QStringLiteral("Failed to copy file %1.").arg(name);
        }
    }
    return QString();
}

// Then all are put in place, each replaced file kept under a second name,
// and the folder flushed.
QString Swap(const std::string &program, std::vector<Item> &items)
{
    for (Item &item : items) {
        if (!item.copy.empty())
            item.state = Exists(item.Target(program)) ? Item::Kept : Item::Added;
    }
    if (!WriteJournal(program, "swap", items)) {
        for (Item &item : items)
            item.state = Item::Untouched;
        return QStringLiteral("Failed to record the takeover.");
    }
    for (Item &item : items) {
        if (item.copy.empty())
            continue;
        const QString name = FromUtf8(item.name);
        const std::string target = item.Target(program);
        if (item.state == Item::Kept && link(target.c_str(), item.Old(program).c_str()) != 0)
            return QStringLiteral("Failed to keep the file %1 that is replaced.").arg(name);
        if (DBOperationInjections().Take("TakeOver", nullptr) ||
            rename(item.New(program).c_str(), target.c_str()) != 0)
            return QStringLiteral("Failed to put the file %1 in place.").arg(name);
    }
    const int synced = SyncFolder(program);
    if (synced != 0)
        return QStringLiteral("The files could not be put in place on the disk (%1).").arg(ErrorText(synced));
    return QString();
}

// The databases go whole, by a rename over each file in use: a link the
// operator made at one would be replaced by a plain file (its own file left
// behind, out of use), so such a set is not taken over at all. What cannot
// be looked at, or is no file, is not replaced either. The one rule for the
// import and the takeover.
QString LinkedInUse(const std::string &program, const std::vector<Item> &items)
{
    for (const Item &item : items) {
        if (item.copy.empty())
            continue;
        const CProgramPlace place = InspectProgramPlace(program, item.name, PlaceKind::kFile);
        if (place.linked)
            return QStringLiteral("The file %1 in the program folder is a link: the imported databases replace "
                                  "the files in use whole, never through a link, so none is taken over. Put the "
                                  "file itself in place of the link and import the archive again.")
                .arg(FromUtf8(item.name));
        if (place.state == PlaceState::kForeign || place.state == PlaceState::kUnreachable)
            return ProgramPlaceText(place, item.name) + QLatin1Char('.');
    }
    return QString();
}

// The replaced files go only once every new database opened.
QString CheckOpens(const std::string &program, const std::vector<Item> &items)
{
    for (const Item &item : items) {
        std::string whyNot;
        if (item.database &&
            !TableStore::CSQRuda3Conn::CheckDatabase(item.Target(program), std::vector<std::string>(), &whyNot))
            return QStringLiteral("The database %1 does not open: %2.").arg(FromUtf8(item.name), FromUtf8(whyNot));
    }
    return QString();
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
} // namespace takeover
} // namespace ViewBroker
