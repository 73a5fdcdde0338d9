#include "viewbroker/takeover/Placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "viewbroker/DBOperationNames.h"
#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/takeover/Journal.h"
#include "viewbroker/takeover/PendingLook.h"
#include "viewbroker/takeover/PendingSet.h"
#include "viewbroker/takeover/ReadAt.h"
#include "viewbroker/takeover/SetAside.h"
#include "viewbroker/takeover/Untaken.h"
#include "vyr/vyr.h"

namespace ViewBroker {
namespace takeover {

namespace {

bool GoesToMaintain(const std::string &file)
{
    if (file.compare(0, std::strlen(kDBFilesDir), kDBFilesDir) == 0)
        return false;
    // Never over the files this takeover keeps in maintain/ itself.
    const std::string first = file.substr(0, file.find('/'));
    if (first[0] == '.' || first.compare(0, std::strlen(kPendingDir), kPendingDir) == 0 ||
        first.compare(0, std::strlen(kJournal), kJournal) == 0)
        return false;
    return file.find('/') != std::string::npos || IsProfileName(file);
}

const char kSetupName[] = "Setup.xml";
const char kDESetupName[] = "DESetup.xml";
const char kPictureDir[] = "map";

} // namespace

std::vector<std::string> MaintainFilesOf(const std::vector<std::string> &files)
{
    std::vector<std::string> ordered;
    for (const std::string &file : files) {
        if (GoesToMaintain(file))
            ordered.push_back(file);
    }
    const auto rank = [](const std::string &file) { return file == kDESetupName ? 0 : file == kSetupName ? 2 : 1; };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&rank](const std::string &a, const std::string &b) { return rank(a) < rank(b); });
    return ordered;
}

std::string MaintainFolderOf(const std::string &file)
{
    const size_t slash = file.rfind('/');
    return std::string(kMaintainPlace) + (slash == std::string::npos ? std::string() : "/" + file.substr(0, slash));
}

namespace {

// A file's name in the folder of maintain/ it goes to.
std::string NameOf(const std::string &file) { return file.substr(file.rfind('/') + 1); }

// Whether the entry name of the open folder is the file of the set's open
// files/.
bool IsSetFileAt(int files, const std::string &file, int folder, const std::string &name)
{
    struct stat ours, there;
    return ::fstatat(files, file.c_str(), &ours, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && ours.st_dev == there.st_dev &&
           ours.st_ino == there.st_ino;
}

// What stands in maintain/ at the name a file of the set goes to.
enum class There {
    Nothing,
    SetsOwn,  // its file already: a try that a kill cut off put it there
    Leftover, // a file of an import set aside that stays there, never taken over
    Waits,    // a file of an earlier import that waits to be taken over
    Foreign,  // a file of no import's (a picture no record names)
    NotAFile, // a folder, a link or anything else
    Unreachable,
};

// Whether the picture seen as name in the open folder of maintain/map is
// one that the journal records as waiting for the copy into map/.
bool IsWaitingPicture(CProgramFolders &folders, int folder, const std::string &name, const struct stat &seen)
{
    std::vector<WaitingPicture> waiting;
    QString unread;
    struct stat into;
    if (!WaitingPictures(folders, waiting, unread) || ::fstat(folder, &into) != 0)
        return true; // not known: taken for one, so that nothing replaces it
    const FolderId here = FolderId::Of(into);
    return std::any_of(waiting.begin(), waiting.end(), [&](const WaitingPicture &picture) {
        return picture.name == name && picture.folder.dev == here.dev && picture.folder.ino == here.ino &&
               picture.file.Is(seen);
    });
}

// What stands at the name of file in the open folder of maintain/ it goes
// to, seen there as st; why says what could not be looked at.
There WhatIsThere(CPlacement &placement, const std::string &file, int folder, int &error,
                  QString &why, struct stat &st)
{
    error = 0;
    const std::string name = NameOf(file);
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        return error == ENOENT ? There::Nothing : There::Unreachable;
    }
    if (!S_ISREG(st.st_mode))
        return There::NotAFile;
    if (IsSetFileAt(placement.files, file, folder, name))
        return There::SetsOwn;
    switch (LookUntaken(placement.folders, folder, name, file, st, why)) {
    case Untaken::kYes:
        return There::Leftover;
    case Untaken::kUnread:
        return There::Unreachable;
    case Untaken::kNo:
        break;
    }
    // The configuration step takes whatever copy stands at the names of
    // the configuration files; a picture waits only as the journal records it.
    const bool picture = file.compare(0, std::strlen(kPictureDir) + 1, std::string(kPictureDir) + "/") == 0;
    return !picture || IsWaitingPicture(placement.folders, folder, name, st) ? There::Waits : There::Foreign;
}

// What stands at the name of file in maintain/, seen there as st (when
// given); a folder of maintain/ that is missing holds nothing yet.
There WhatIsThere(CPlacement &placement, const std::string &file, QString &why,
                  struct stat *seen = nullptr)
{
    const std::string in = MaintainFolderOf(file);
    CProgramPlace place;
    const int folder = placement.folders.Open(in, false, place);
    if (folder < 0 && place.state == PlaceState::kMissing && place.error == 0)
        return There::Nothing;
    int error = 0;
    QString unread;
    struct stat st = {};
    const There there =
        folder < 0 ? There::Unreachable : WhatIsThere(placement, file, folder, error, unread, st);
    if (seen != nullptr)
        *seen = st;
    const std::string relative = std::string(kMaintainPlace) + "/" + file;
    if (folder < 0)
        why = ProgramPlaceText(place, in);
    else if (there == There::Unreachable)
        why = unread.isEmpty() ? ProgramPlaceUnreachable(relative, error) : unread;
    else if (there == There::NotAFile)
        why = ProgramPlaceRefusal(relative);
    return there;
}

bool Brings(const CPlacement &placement, const char *file)
{
    return std::find(placement.ordered.begin(), placement.ordered.end(), file) != placement.ordered.end();
}

QString CouldNotBePut(const std::string &file, const QString &why)
{
    return QStringLiteral("The file %1 could not be put in maintain/ (%2).").arg(FromUtf8(file), why);
}

// What of an earlier import waits in maintain/ is never replaced by the
// set, nor taken over with it: a file at a name the set's would take, and
// a "Setup.xml" with the "DESetup.xml" that opens its sealed values, which
// no file of another import's pair may join. A "DESetup.xml" there without
// a "Setup.xml" opens nothing that waits (the end of a start removes it):
// it goes before a set's "Setup.xml" is put there, so that this one never
// opens with it; and so does a second name that a set aside keeps. False,
// with why, when the set cannot be placed; remove then gets what goes first,
// each as it was seen there.
bool CheckWhatStands(CPlacement &placement,
                     std::vector<std::pair<std::string, struct stat>> &remove, QString &why)
{
    const bool pair = Brings(placement, kSetupName) || Brings(placement, kDESetupName);
    QString setupWhy, desetupWhy;
    struct stat setupSeen = {}, desetupSeen = {};
    const There setup = WhatIsThere(placement, kSetupName, setupWhy, &setupSeen);
    There desetup = WhatIsThere(placement, kDESetupName, desetupWhy, &desetupSeen);
    const bool pairWaits = setup == There::Waits;
    if (desetup == There::Waits && !pairWaits)
        desetup = There::Leftover;
    // Whether a "Setup.xml" waits, and what stands at "DESetup.xml", must be
    // known before any file of a pair goes there.
    if (pair && setup == There::Unreachable) {
        why = CouldNotBePut(Brings(placement, kSetupName) ? kSetupName : kDESetupName, setupWhy);
        return false;
    }
    if (pair && desetup == There::Unreachable) {
        why = CouldNotBePut(Brings(placement, kDESetupName) ? kDESetupName : kSetupName, desetupWhy);
        return false;
    }
    QStringList waiting, foreign;
    if (pair && pairWaits) {
        waiting << QStringLiteral("maintain/%1").arg(QLatin1String(kSetupName));
        if (desetup == There::Waits)
            waiting << QStringLiteral("maintain/%1").arg(QLatin1String(kDESetupName));
    } else if (pair) {
        if (setup == There::Leftover)
            remove.emplace_back(kSetupName, setupSeen);
        if (desetup == There::Leftover)
            remove.emplace_back(kDESetupName, desetupSeen);
    }
    for (const std::string &file : placement.ordered) {
        if (file == kSetupName || file == kDESetupName) {
            const bool isSetup = file == kSetupName;
            if ((isSetup ? setup : desetup) == There::NotAFile) {
                why = CouldNotBePut(file, isSetup ? setupWhy : desetupWhy);
                return false;
            }
            continue;
        }
        QString refused;
        struct stat seen = {};
        switch (WhatIsThere(placement, file, refused, &seen)) {
        case There::Unreachable:
        case There::NotAFile:
            why = CouldNotBePut(file, refused);
            return false;
        case There::Waits:
            waiting << FromUtf8(std::string(kMaintainPlace) + "/" + file);
            break;
        case There::Foreign:
            foreign << FromUtf8(std::string(kMaintainPlace) + "/" + file);
            break;
        case There::Leftover:
            remove.emplace_back(file, seen);
            break;
        case There::Nothing:
        case There::SetsOwn:
            break;
        }
    }
    QStringList whys;
    if (!waiting.isEmpty())
        whys << QStringLiteral("These files of an earlier import stand in maintain/, waiting to be taken over, and are "
                               "kept as they are, so that no import's files are replaced or taken over with "
                               "another's: %1.")
                    .arg(waiting.join(QStringLiteral(", ")));
    if (!foreign.isEmpty())
        whys << QStringLiteral("These files in maintain/ are of no import, and are kept as they are: %1. Once they "
                               "are removed, the import can be made again.")
                    .arg(foreign.join(QStringLiteral(", ")));
    why = whys.join(QLatin1Char(' '));
    return whys.isEmpty();
}

// Names the files placed in the folder of maintain/ that no longer stands
// where they were put.
QString PutInMovedFolder(const CPlacement &placement, const CProgramPlace &moved)
{
    QStringList files;
    for (const std::string &file : placement.ordered) {
        const std::string in = MaintainFolderOf(file);
        if (in == moved.step || in.compare(0, moved.step.size() + 1, moved.step + "/") == 0)
            files << FromUtf8(file);
    }
    const QString what = files.size() == 1 ? QStringLiteral("The file %1 was") : QStringLiteral("The files %1 were");
    return what.arg(files.join(QStringLiteral(", "))) +
           QStringLiteral(" put in \"%1\", but that folder no longer stands there: %2.")
               .arg(FromUtf8(moved.step), ProgramPlaceText(moved, moved.step));
}

} // namespace

bool PlaceConfiguration(CPlacement &placement, std::map<std::string, QStringList> &placed, QString &why)
{
    std::vector<std::pair<std::string, struct stat>> remove;
    if (!CheckWhatStands(placement, remove, why))
        return false;
    // What opens or joins nothing that waits goes first.
    for (const auto &leftover : remove) {
        const std::string &file = leftover.first;
        CProgramPlace place;
        const int folder = placement.folders.Open(MaintainFolderOf(file), false, place);
        int flushed = 0;
        const int error = folder < 0 ? 0
                                     : TakeOutUntaken(placement.folders, folder, NameOf(file), file,
                                                      leftover.second, flushed);
        if (error != 0 && error != ENOENT) {
            why = QStringLiteral("The file %1 could not be put in maintain/: \"maintain/%1\", a file of an import "
                                 "set aside that is never taken over, stands in its way and could not be removed "
                                 "(%2). Once it is gone, the import can be made again.")
                      .arg(FromUtf8(file), ErrorText(error));
            return false;
        }
    }
    for (const std::string &file : placement.ordered) {
        // Only into folders of maintain/ that are the program's own, and
        // never over anything: what stood there went above, and what came
        // to stand there since stays.
        const std::string in = MaintainFolderOf(file);
        CProgramPlace place;
        const int folder = placement.folders.Open(in, true, place);
        QString failed, unread;
        int error = 0;
        struct stat st;
        if (folder < 0) {
            failed = place.state == PlaceState::kMissing ? ErrorText(place.error != 0 ? place.error : ENOENT)
                                                         : ProgramPlaceText(place, in);
        } else if (WhatIsThere(placement, file, folder, error, unread, st) != There::SetsOwn &&
                   ::linkat(placement.files, file.c_str(), folder, NameOf(file).c_str(), 0) != 0) {
            failed = ErrorText(errno);
        }
        if (!failed.isEmpty()) {
            why = CouldNotBePut(file, failed);
            return false;
        }
        placed[in] << FromUtf8(file);
    }
    // What went into a folder that was moved away meanwhile is not in
    // maintain/.
    CProgramPlace moved;
    if (placement.folders.StillInPlace(moved))
        return true;
    why = PutInMovedFolder(placement, moved);
    return false;
}

bool RecordPlacedPictures(CPlacement &placement, QString &why)
{
    const auto notRecorded = [&why](const QString &error) {
        why = QStringLiteral("Its pictures could not be recorded for the copy into map/ (%1).").arg(error);
        return false;
    };
    std::vector<WaitingPicture> pictures;
    QString unread;
    if (!WaitingPictures(placement.folders, pictures, unread)) {
        placement.unread = true;
        return notRecorded(unread);
    }
    const std::string prefix = std::string(kPictureDir) + "/";
    bool any = false;
    for (const std::string &file : placement.ordered) {
        if (file.compare(0, prefix.size(), prefix) != 0 || file.find('/', prefix.size()) != std::string::npos)
            continue;
        any = true;
        const std::string in = MaintainFolderOf(file);
        CProgramPlace place;
        const int folder = placement.folders.Open(in, false, place);
        if (folder < 0)
            return notRecorded(ProgramPlaceText(place, in));
        struct stat into, st;
        std::string sha256;
        if (::fstat(folder, &into) != 0)
            return notRecorded(ErrorText(errno));
        int error = 0;
        const WorkingRead read = HashFileAt(placement.files, file, st, sha256, error);
        if (read != WorkingRead::kRead) {
            placement.unread = true;
            return notRecorded(WorkingFileNotRead(read, std::string(kPendingPlace) + "/" + kFilesDir + file, error));
        }
        const WaitingPicture picture = {FolderId::Of(into), FolderId::Of(st), sha256, NameOf(file)};
        // One that a try a kill cut off recorded is this one again.
        pictures.erase(std::remove_if(pictures.begin(), pictures.end(),
                                      [&picture](const WaitingPicture &earlier) {
                                          return earlier.name == picture.name &&
                                                 earlier.folder.dev == picture.folder.dev &&
                                                 earlier.folder.ino == picture.folder.ino;
                                      }),
                       pictures.end());
        pictures.push_back(picture);
    }
    QString failed;
    if (!any || RecordWaitingPictures(placement.folders, pictures, &failed, &placement.unread))
        return true;
    return notRecorded(failed);
}

namespace {

// The set's file, as what stays of it in maintain/ is recorded: which file
// it is (its second name there is that file) and what it holds.
UntakenFile UntakenOf(const CPlacement &placement, const std::string &file)
{
    UntakenFile untaken;
    untaken.relative = file;
    struct stat st;
    int error = 0;
    if (HashFileAt(placement.files, file, st, untaken.sha256, error) == WorkingRead::kRead)
        untaken.file = FolderId::Of(st);
    else if (::fstatat(placement.files, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        untaken.file = FolderId::Of(st);
    return untaken;
}

} // namespace

QStringList UnplaceConfiguration(CPlacement &placement)
{
    QStringList stuck;
    std::vector<UntakenFile> untaken;
    std::map<std::string, std::pair<int, QStringList>> taken; // by folder: its descriptor and the files
    for (auto file = placement.ordered.rbegin(); file != placement.ordered.rend(); ++file) {
        const std::string in = MaintainFolderOf(*file);
        const std::string name = NameOf(*file);
        CProgramPlace place;
        // Where no folder of the program's own stands, nothing of the set
        // does: a link there leads elsewhere. One that could not be looked
        // at, or into, may hold it: it stays there, named.
        const int folder = placement.folders.Open(in, false, place);
        if (folder < 0) {
            if (place.state == PlaceState::kUnreachable) {
                stuck << QStringLiteral("%1 (%2)").arg(FromUtf8(*file), ProgramPlaceText(place, in));
                untaken.push_back(UntakenOf(placement, *file));
            }
            continue;
        }
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                stuck << QStringLiteral("%1 (%2)").arg(FromUtf8(*file), ErrorText(errno));
                untaken.push_back(UntakenOf(placement, *file));
            }
            continue;
        }
        if (!IsSetFileAt(placement.files, *file, folder, name))
            continue;
        if (::unlinkat(folder, name.c_str(), 0) != 0) {
            stuck << QStringLiteral("%1 (%2)").arg(FromUtf8(*file), ErrorText(errno));
            untaken.push_back(UntakenOf(placement, *file));
        } else {
            taken[in].first = folder;
            taken[in].second << FromUtf8(*file);
        }
    }
    QStringList notices;
    // Kept on record, so that no start takes them over, whatever becomes of
    // the set aside.
    QString unrecorded;
    if (!untaken.empty() && !RecordUntaken(placement.folders, untaken, unrecorded))
        unrecorded = QStringLiteral(" This could not be recorded (%1): remove them before the set aside, or a later "
                                    "start may take them over.")
                         .arg(unrecorded);
    if (!stuck.isEmpty())
        notices << QStringLiteral("These files of it could not be taken back out of maintain/ and stay there, "
                                  "never taken over (a later start takes them out once it can): %1.%2")
                       .arg(stuck.join(QStringLiteral(", ")), unrecorded);
    for (const auto &folder : taken) {
        const int error = FlushFolder(folder.second.first);
        if (error != 0)
            notices << QStringLiteral("These files of it were taken back out of maintain/, but this could not be "
                                      "written to the disk (%1): %2.")
                           .arg(ErrorText(error), folder.second.second.join(QStringLiteral(", ")));
    }
    return notices;
}

} // namespace takeover
} // namespace ViewBroker
