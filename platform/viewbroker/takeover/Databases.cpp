/*
 * Replaces the databases in the program folder with those of an imported set, and can undo it.
 * ItemsOf turns the set's files into items; LinkedInUse and SweepStaleKept look for obstacles,
 * CopyBeside prepares new files, Swap renames them into place and CheckOpens tries the databases.
 * RemoveKept then drops the replaced files, or RollBack returns them. The steps share each item's
 * state, which Swap sets and RollBack reads to choose between restoring and deleting. An item with
 * an empty copy path is a name to clean up and is passed over by the copying and swapping steps.
 */
#include "viewbroker/takeover/Databases.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "callrecorder/Injection.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/DBOperation.h" // the checker that brings a copy up to date
#include "viewbroker/DBOperationNames.h"
#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/takeover/PendingLook.h"
#include "viewbroker/takeover/PendingSet.h"
#include "viewbroker/takeover/ReadAt.h"
#include "vyr/vyr.h"

namespace ViewBroker {
namespace takeover {

std::vector<Item> ItemsOf(const std::string &set, const std::vector<std::string> &files)
{
    // Kept in two lists so that the databases come first whatever order the files were given in.
    std::vector<Item> databases, companions;
    const std::string dbfiles = kDBFilesDir;
    for (const std::string &file : files) {
        Item item;
        item.copy = set + kFilesDir + file;
        // A name without a slash lies at the top of the set and counts as a database unless it is
        // a profile.
        if (file.find('/') == std::string::npos && !IsProfileName(file)) {
            item.name = file;
            item.database = true;
            databases.push_back(item);
        } else if (file.compare(0, dbfiles.size(), dbfiles) == 0 &&
                   file.find('/', dbfiles.size()) == std::string::npos) {
            // The folder prefix is dropped, so a companion lands directly in the program folder
            // beside the databases. One in a deeper subfolder matched neither test and is left
            // out.
            item.name = file.substr(dbfiles.size());
            companions.push_back(item);
        }
    }
    databases.insert(databases.end(), companions.begin(), companions.end());
    return databases;
}

bool HoldsDatabases(CProgramFolders &folders)
{
    const std::string set = PendingPath(folders);
    std::string text;
    std::vector<std::string> files;
    Listed listed;
    int error = 0;
    if (ReadTextAt(AT_FDCWD, (set + kManifest).c_str(), text, error) == WorkingRead::kRead &&
        ParseManifest(text, listed)) {
        for (const auto &file : listed)
            files.push_back(file.first);
    } else {
        ListFiles(set + kFilesDir, files);
    }
    // Only the presence of items matters here, so the set's path is left empty and the copy paths
    // are not usable.
    return !ItemsOf(std::string(), files).empty();
}

bool TookDatabases(const std::vector<Item> &items)
{
    // Items that Swap set back to Untouched, because the journal could not be written, do not
    // count.
    return std::any_of(items.begin(), items.end(),
                       [](const Item &item) { return item.state == Item::Kept || item.state == Item::Added; });
}

QString DatabaseUnreadText(const std::string &relative, const std::string &why, int error)
{
    return QStringLiteral("\"%1\" in the program folder could not be read (%2)")
        .arg(FromUtf8(relative), error != 0 ? ErrorText(error) : FromUtf8(why));
}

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

QString SweepStaleKept(CProgramFolders &folders, const std::vector<Item> &items)
{
    const std::string &program = folders.Path();
    for (const Item &item : items) {
        const std::string old = item.Old(program);
        // Swap keeps the replaced file with link(), which fails when the second name is taken, so
        // the name has to be free by then. Something that is not a regular file is reported and
        // not removed.
        if (Exists(old) && (!IsRegular(old) || unlink(old.c_str()) != 0))
            return QStringLiteral("The file %1 is in the way.").arg(FromUtf8(item.name + kTakeOverOld));
    }
    return QString();
}

QString CopyBeside(CDBCheckImplHelper *helper, CProgramFolders &folders, std::vector<Item> &items, QString &unread)
{
    const std::string &program = folders.Path();
    for (Item &item : items) {
        if (item.copy.empty())
            continue;
        const QString name = FromUtf8(item.name);
        const std::string target = item.Target(program);
        // Clears what an earlier attempt may have left under the new name before this one writes
        // there.
        RemoveNew(folders, item);
        if (item.database) {
            // A log of the file in use must not outlive it.
            if (!TableStore::CSQRuda3Conn::SettleJournal(target))
                return QStringLiteral("Failed to settle the journal of database %1.").arg(name);
            QString error;
            // The answer is dropped on purpose: a reason left by an earlier database must not be
            // taken for this one's after UpdateDB fails.
            helper->TakeUnreadDB();
            if (!helper->UpdateDB(error, item.copy, item.New(program))) {
                unread = helper->TakeUnreadDB();
                // An empty return with unread filled is still a failure, so the caller has to look
                // at unread as well before going on to Swap.
                if (!unread.isEmpty())
                    return QString();
                return error.isEmpty() ? QStringLiteral("Failed to update database %1.").arg(name) : error;
            }
        } else {
            // Read apart from the write, so that a read the disk fails is
            // known as the import's file that could not be read.
            QByteArray data;
            int error = 0;
            const WorkingRead read = ReadProgramFile(
                AT_FDCWD, item.copy.c_str(), FileLink::kNoLink, kWholeFile,
                [&data](const char *piece, size_t size) { data.append(piece, static_cast<int>(size)); }, error);
            if (read == WorkingRead::kUnreadable) {
                // Cutting by the program folder's length relies on the copy lying under that
                // folder.
                unread = DatabaseUnreadText(item.copy.substr(program.size()), std::string(), error);
                return QString();
            }
            // These outcomes carry no system error of their own, so one is supplied: ENOENT for a
            // missing copy, EINVAL for the rest.
            if (read != WorkingRead::kRead)
                return QStringLiteral("Failed to copy file %1 (%2).")
                    .arg(name, ErrorText(read == WorkingRead::kMissing ? ENOENT : EINVAL));
            if (VYR_WritePrivateFile(item.New(program).c_str(), data.constData(), static_cast<size_t>(data.size()),
                                     0) != 0)
                return QStringLiteral("Failed to copy file %1 (%2).").arg(name, ErrorText(VYR_GetLastError()));
        }
    }
    return QString();
}

QString Swap(CProgramFolders &folders, std::vector<Item> &items)
{
    const std::string &program = folders.Path();
    for (Item &item : items) {
        // Settled for all items before the journal is written and before a file moves, as RollBack
        // later needs to know which targets had an original: Kept ones are restored, Added ones
        // deleted.
        if (!item.copy.empty())
            item.state = Exists(item.Target(program)) ? Item::Kept : Item::Added;
    }
    QString failed;
    // Nothing has been renamed yet when this fails. Going back to Untouched keeps a later RollBack
    // from deleting or replacing a file in use.
    if (!WriteJournal(folders, "swap", items, &failed)) {
        for (Item &item : items)
            item.state = Item::Untouched;
        return QStringLiteral("Failed to record the takeover (%1).").arg(failed);
    }
    for (Item &item : items) {
        if (item.copy.empty())
            continue;
        const QString name = FromUtf8(item.name);
        const std::string target = item.Target(program);
        // A second link, not a rename, so the target's name never goes missing: it stands for the
        // old file until the rename below replaces it in one step.
        if (item.state == Item::Kept && link(target.c_str(), item.Old(program).c_str()) != 0)
            return QStringLiteral("Failed to keep the file %1 that is replaced.").arg(name);
        // An injected failure stops after the old file has been linked but before the new one
        // replaces it, which leaves RollBack the case where both names are one file.
        if (DBOperationInjections().Take("TakeOver", nullptr) ||
            rename(item.New(program).c_str(), target.c_str()) != 0)
            return QStringLiteral("Failed to put the file %1 in place.").arg(name);
    }
    // The renames are lasting only once the folder itself is flushed; one flush serves the whole
    // list.
    const int synced = FlushFolder(folders.Program());
    if (synced != 0)
        return QStringLiteral("The files could not be put in place on the disk (%1).").arg(ErrorText(synced));
    return QString();
}

QString CheckOpens(CProgramFolders &folders, const std::vector<Item> &items, QString &unread)
{
    const std::string &program = folders.Path();
    for (const Item &item : items) {
        // Companion files have no database format to inspect and are skipped.
        if (!item.database)
            continue;
        std::string whyNot;
        int error = 0;
        switch (TableStore::CSQRuda3Conn::InspectDatabase(item.Target(program), std::vector<std::string>(), &whyNot,
                                                          &error)) {
        case TableStore::CSQRuda3Conn::FileState::Sound:
            break;
        case TableStore::CSQRuda3Conn::FileState::Unreachable:
            // Read a moment ago as the import's copy: the disk failed, not
            // the import.
            unread = DatabaseUnreadText(item.name, whyNot, error);
            // Returns empty as for success; the caller tells the two apart by unread.
            return QString();
        case TableStore::CSQRuda3Conn::FileState::Damaged:
            return QStringLiteral("The database %1 does not open: %2.").arg(FromUtf8(item.name), FromUtf8(whyNot));
        }
    }
    return QString();
}

namespace {

void RemoveLogsOf(const std::string &path)
{
    // A log that does not exist is the normal case, so the result of unlink is not looked at.
    for (const char *suffix : kJournals)
        unlink((path + suffix).c_str());
}

} // namespace

bool RemoveNew(CProgramFolders &folders, const Item &item)
{
    const std::string &program = folders.Path();
    bool ok = true;
    const std::string made = item.New(program);
    // Anything but a regular file is left alone under this name and does not make the answer
    // false.
    if (IsRegular(made))
        ok = unlink(made.c_str()) == 0;
    // And a half-written one: the writer's temporary of it.
    return RemoveTemporariesOf(folders.Program(), item.name + kTakeOverNew) && ok;
}

void RemoveKept(CProgramFolders &folders, const std::vector<Item> &items, std::vector<Item> &leftovers, int &error)
{
    const std::string &program = folders.Path();
    for (const Item &item : items) {
        const std::string old = item.Old(program);
        const bool oldGone = !Exists(old) || unlink(old.c_str()) == 0;
        // Taken before RemoveNew runs, whose own calls could overwrite errno. Only the first error
        // is kept, so the caller passes error in as 0.
        if (!oldGone && error == 0)
            error = errno;
        if (!RemoveNew(folders, item) || !oldGone) {
            Item left;
            // Only the name is carried over: with copy left empty, a later takeover does not treat
            // the entry as a file to put in place.
            left.name = item.name;
            leftovers.push_back(left);
        }
    }
    const int synced = FlushFolder(folders.Program());
    if (synced != 0) {
        // The removals may come undone: every name stays on record.
        if (error == 0)
            error = synced;
        // Emptied first, so that names added in the loop above do not appear twice.
        leftovers.clear();
        for (const Item &item : items) {
            Item left;
            left.name = item.name;
            leftovers.push_back(left);
        }
    }
}

QString LeftoversNotice(CProgramFolders &folders, const std::vector<Item> &leftovers, int error)
{
    const std::string &program = folders.Path();
    QStringList names;
    for (const Item &item : leftovers) {
        for (const std::string &path : {item.Old(program), item.New(program)}) {
            if (Exists(path))
                names << FromUtf8(path.substr(program.size()));
        }
    }
    // front() needs at least one leftover, so this must not be called with an empty list.
    if (names.isEmpty()) // removed, but perhaps not for good
        names << FromUtf8(leftovers.front().name + kTakeOverOld);
    return QStringLiteral("Files that a restore kept in the program folder could not be removed (%1): %2. They are "
                          "removed at the next start.")
        .arg(ErrorText(error), names.join(QStringLiteral(", ")));
}

bool RollBack(CProgramFolders &folders, const std::vector<Item> &items, std::vector<Item> &leftovers, QString &fatal)
{
    const std::string &program = folders.Path();
    // Goes backwards, undoing the last replacement first. A run that was cut off can be repeated:
    // a Kept item without its second name, or an Added one without its target, has nothing left to
    // undo and only its new copy is cleared.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        const std::string target = item->Target(program);
        const std::string old = item->Old(program);
        bool left = false;
        // Without the second name the link in Swap was never made, or the original is already
        // back; either way the target is the file to keep and is not touched.
        if (item->state == Item::Kept && Exists(old)) {
            // A log beside the target belongs to the new file that goes.
            RemoveLogsOf(target);
            // When both names are links to one file, rename succeeds and changes nothing, which is
            // why the old name is looked at again afterwards.
            if (rename(old.c_str(), target.c_str()) != 0) {
                fatal = QStringLiteral("The file %1 that was in use before a restore could not be put back (%2). "
                                       "It is kept as %3 in the program folder.")
                            .arg(FromUtf8(item->name), ErrorText(errno), FromUtf8(item->name + kTakeOverOld));
                // Stopping here leaves the items earlier in the list as they are; the flush puts
                // on the disk what was restored so far.
                FlushFolder(folders.Program());
                return false;
            }
            // Both names were one file when the new one had not replaced it yet.
            left = Exists(old) && unlink(old.c_str()) != 0;
        } else if (item->state == Item::Added && Exists(target)) {
            RemoveLogsOf(target);
            if (unlink(target.c_str()) != 0) {
                fatal = QStringLiteral("The file %1 of a restore that is undone could not be removed (%2).")
                            .arg(FromUtf8(item->name), ErrorText(errno));
                FlushFolder(folders.Program());
                return false;
            }
        } else if (item->state == Item::Untouched) {
            // Nothing of it was kept by this takeover: a kept file is an
            // earlier one's, stale. Anything else there is not ours.
            left = IsRegular(old) && unlink(old.c_str()) != 0;
        }
        // RemoveNew stands first so that it runs even when the kept file could not be removed.
        if (!RemoveNew(folders, *item) || left) {
            Item leftover;
            leftover.name = item->name;
            leftovers.push_back(leftover);
        }
    }
    const int error = FlushFolder(folders.Program());
    if (error != 0) {
        fatal = QStringLiteral("The files in use before a restore were put back, but this could not be written to "
                               "the disk (%1). Check the program folder's disk before the next start.")
                    .arg(ErrorText(error));
        // The files are back by name, but the caller must not take the rollback as finished while
        // the disk may still hold the earlier state.
        return false;
    }
    return true;
}

} // namespace takeover
} // namespace ViewBroker
