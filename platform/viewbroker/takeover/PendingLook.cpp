#include "viewbroker/takeover/PendingLook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <QCryptographicHash>
#include <QString>

#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/takeover/PendingSet.h"
#include "viewbroker/takeover/ReadAt.h"

namespace ViewBroker {
namespace takeover {

namespace {

// Whether text is a list the program wrote (of a pending set, or of one
// withdrawn).
bool IsOwnListText(const std::string &text)
{
    const std::string head = std::string(kManifestHead) + "\n";
    return text.compare(0, head.size(), head) == 0;
}

const char kFilesName[] = "files";

// Whether name is a folder a set of the program's has at that depth below
// maintain/import: its files/, and in that the folders the importers lay
// files in.
bool IsSetFolderName(const std::string &name, int depth)
{
    if (depth == 0)
        return name == kFilesName;
    return depth == 1 && std::any_of(std::begin(kSetFolders), std::end(kSetFolders),
                                     [&name](const char *own) { return name == own; });
}

// Whether the open folder (at depth below maintain/import) holds nothing,
// or nothing but a set's own folders, each a real folder holding nothing
// else. No link is followed: a link, a file or a folder of another name is
// someone else's.
bool HoldsNoWork(int folder, int depth = 0)
{
    std::vector<std::string> names;
    if (!NamesAt(folder, names))
        return false;
    for (const std::string &name : names) {
        struct stat st;
        if (!IsSetFolderName(name, depth) || ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode))
            return false;
        bool changed = false;
        const int inner = OpenSeenFolderAt(folder, name, FolderId::Of(st), changed);
        if (inner < 0)
            return false;
        const bool own = HoldsNoWork(inner, depth + 1);
        ::close(inner);
        if (!own)
            return false;
    }
    return true;
}

} // namespace

bool IsOwnPending(PendingPlace place)
{
    return place == PendingPlace::Empty || place == PendingPlace::Withdrawn || place == PendingPlace::Set;
}

namespace {

// What the open folder holds, by the program's lists in it; error gets why
// a list there could not be read, and unread its name (then it is told as
// that, and nothing there is acted on).
PendingPlace KindOfPending(int folder, std::string &digest, int &error, const char *&unread)
{
    unread = kManifest;
    error = 0;
    std::string text;
    switch (ReadTextAt(folder, kManifest, text, error)) {
    case WorkingRead::kRead:
        if (IsOwnListText(text)) {
            digest = QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
                         .toHex()
                         .toStdString();
            return PendingPlace::Set;
        }
        return PendingPlace::ForeignFolder;
    case WorkingRead::kUnreadable:
        return PendingPlace::ForeignFolder;
    case WorkingRead::kMissing:
    case WorkingRead::kWrongKind:
        error = 0;
        break;
    }
    struct stat st;
    const bool listed = ::fstatat(folder, kManifest, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!listed) {
        unread = kWithdrawn;
        switch (ReadTextAt(folder, kWithdrawn, text, error)) {
        case WorkingRead::kRead:
            if (IsOwnListText(text))
                return PendingPlace::Withdrawn;
            break;
        case WorkingRead::kUnreadable:
            // What is left of a set withdrawn, or not: not known, so it stays.
            return PendingPlace::ForeignFolder;
        case WorkingRead::kMissing:
        case WorkingRead::kWrongKind:
            break;
        }
        error = 0;
    }
    // Every set the program makes pending holds its list, and its removal
    // takes the list last: a folder with other things and no list is
    // someone else's. A set's own folders left empty hold no one's work.
    return HoldsNoWork(folder) ? PendingPlace::Empty : PendingPlace::ForeignFolder;
}

// Whether the open folder holds only folders and files that the list
// names (below prefix), by name and size, or logs that reading a database
// of the list left beside it.
bool HoldsOnlyListed(int folder, const Listed &listed, const std::string &prefix)
{
    std::vector<std::string> names;
    if (!NamesAt(folder, names))
        return false;
    for (const std::string &name : names) {
        const std::string path = prefix + name;
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        if (S_ISREG(st.st_mode)) {
            const auto file = listed.find(path);
            if (file != listed.end() ? file->second.first != st.st_size : !IsLogOfListed(path, listed))
                return false;
            continue;
        }
        bool changed = false;
        const int inner = S_ISDIR(st.st_mode) ? OpenSeenFolderAt(folder, name, FolderId::Of(st), changed) : -1;
        if (inner < 0)
            return false;
        const bool only = HoldsOnlyListed(inner, listed, path + "/");
        ::close(inner);
        if (!only)
            return false;
    }
    return true;
}

// What stands at files/ of the open folder of a set withdrawn, when it is
// what is left of the set's files: only what its withdrawn list names.
FolderId WithdrawnFilesAt(int set, const std::string &files)
{
    std::string text;
    Listed listed;
    struct stat st;
    int error = 0;
    if (ReadTextAt(set, kWithdrawn, text, error) != WorkingRead::kRead || !ParseManifest(text, listed) ||
        ::fstatat(set, files.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return FolderId();
    bool changed = false;
    const int folder = OpenSeenFolderAt(set, files, FolderId::Of(st), changed);
    if (folder < 0)
        return FolderId();
    const bool own = HoldsOnlyListed(folder, listed, std::string());
    ::close(folder);
    return own ? FolderId::Of(st) : FolderId();
}

} // namespace

std::string PendingPath(const CProgramFolders &folders) { return folders.Path() + kPendingPlace + "/"; }

PendingLook LookAtPending(CProgramFolders &folders)
{
    PendingLook look;
    CProgramPlace place;
    const int maintain = folders.Open(kMaintainPlace, false, place);
    if (maintain < 0) {
        if (place.state == PlaceState::kMissing)
            return look;
        look.where = place;
        if (place.state == PlaceState::kForeign) {
            look.place = PendingPlace::ForeignMaintain;
            look.relative = kMaintainPlace;
            return look;
        }
        // A maintain/ that cannot be opened: what is in it cannot be looked at.
        look.place = PendingPlace::ForeignEntry;
        look.where.step = kPendingPlace;
        return look;
    }
    // Whatever folder stands there is looked into; no link is followed.
    const int folder = OpenProgramFolder(maintain, kPendingDir);
    if (folder < 0) {
        const int error = errno;
        if (error == ENOENT)
            return look;
        look.place = PendingPlace::ForeignEntry;
        look.where.state = error == ELOOP || error == ENOTDIR ? PlaceState::kForeign : PlaceState::kUnreachable;
        look.where.step = kPendingPlace;
        look.where.error = error;
        return look;
    }
    look.where.state = PlaceState::kOwn;
    struct stat st;
    if (::fstat(folder, &st) == 0)
        look.id = FolderId::Of(st);
    int error = 0;
    const char *unread = kManifest;
    look.place = KindOfPending(folder, look.digest, error, unread);
    const std::string files(kFilesDir, std::strlen(kFilesDir) - 1);
    if ((look.place == PendingPlace::Set || look.place == PendingPlace::Empty) &&
        ::fstatat(folder, files.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        look.files = FolderId::Of(st);
    // What an earlier start left of a set it withdrew: its files/ is taken
    // for the set's only while it holds nothing the list does not name.
    if (look.place == PendingPlace::Withdrawn && ::fstatat(folder, files.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        look.files = WithdrawnFilesAt(folder, files);
        look.foreignFiles = !look.files.known;
    }
    ::close(folder);
    if (error != 0) {
        look.place = PendingPlace::ForeignEntry;
        look.where.state = PlaceState::kUnreachable;
        look.where.step = std::string(kPendingPlace) + "/" + unread;
        look.where.error = error;
    }
    return look;
}

QString RefusalText(const PendingLook &look)
{
    switch (look.place) {
    case PendingPlace::ForeignMaintain:
    case PendingPlace::ForeignEntry:
        // A list larger than any the program writes is none of its own.
        if (look.where.state == PlaceState::kUnreachable && look.where.error == EFBIG)
            return NoRecordText(look.where.step);
        return ProgramPlaceText(look.where, look.relative);
    case PendingPlace::ForeignFolder:
        return QStringLiteral("\"maintain/import\" in the program folder is a folder that holds no import of the "
                              "program's own: it is left as it is");
    case PendingPlace::None:
    case PendingPlace::Empty:
    case PendingPlace::Withdrawn:
    case PendingPlace::Set:
        break;
    }
    return QString();
}

QString ChangedText(CProgramFolders &folders)
{
    const QString now = RefusalText(LookAtPending(folders));
    if (!now.isEmpty())
        return now;
    return ChangedPlaceText(kPendingPlace);
}

int OpenWhatTheLookSaw(int parent, const std::string &name, const PendingLook &look, bool &changed,
                       const char **unreadList)
{
    const int folder = OpenSeenFolderAt(parent, name, look.id, changed);
    if (folder < 0) {
        const int error = errno;
        changed = changed || error == ELOOP || error == ENOTDIR;
        errno = error;
        return -1;
    }
    std::string digest;
    int error = 0;
    const char *unread = kManifest;
    const PendingPlace place = KindOfPending(folder, digest, error, unread);
    if (error != 0) {
        // Its list could not be read: not known to be another set, nor to
        // be that one.
        ::close(folder);
        if (unreadList != nullptr)
            *unreadList = unread;
        errno = error;
        return -1;
    }
    if (place != look.place || digest != look.digest) {
        ::close(folder);
        changed = true;
        errno = 0;
        return -1;
    }
    return folder;
}

bool IsWhatTheLookSaw(int parent, const std::string &name, const PendingLook &look, int *unread)
{
    bool changed = false;
    const int folder = OpenWhatTheLookSaw(parent, name, look, changed);
    if (folder < 0) {
        if (unread != nullptr)
            *unread = changed || errno == ENOENT || errno == ELOOP || errno == ENOTDIR ? 0 : errno;
        return false;
    }
    ::close(folder);
    return true;
}

namespace {

// The errno of a folder of the program folder that could not be opened.
int ErrorOf(const CProgramPlace &place)
{
    if (place.error != 0)
        return place.error;
    return place.state == PlaceState::kMissing ? ENOENT : ELOOP;
}

} // namespace

int OpenLookedAtSet(CProgramFolders &folders, const PendingLook &look, QString &changed, QString *unread)
{
    changed.clear();
    if (unread != nullptr)
        unread->clear();
    CProgramPlace place;
    const int maintain = folders.Open(kMaintainPlace, false, place);
    if (maintain < 0) {
        errno = ErrorOf(place);
        return -1;
    }
    bool other = false;
    const char *list = nullptr;
    const int set = OpenWhatTheLookSaw(maintain, kPendingDir, look, other, &list);
    const int error = errno;
    if (set < 0 && other)
        changed = ChangedText(folders);
    else if (set < 0 && list != nullptr && unread != nullptr)
        *unread = RestoreFileNotRead(WorkingRead::kUnreadable, std::string(kPendingPlace) + "/" + list, error);
    errno = error;
    return set;
}

int OpenSetFiles(CProgramFolders &folders, const PendingLook &look, QString &changed, QString *unread)
{
    const int set = OpenLookedAtSet(folders, look, changed, unread);
    if (set < 0)
        return -1;
    bool other = false;
    const int folder = look.files.known ? OpenSeenFolderAt(set, kFilesName, look.files, other) : -1;
    const int error = look.files.known ? errno : ENOENT;
    ::close(set);
    if (folder < 0 && (other || error == ELOOP || error == ENOTDIR))
        changed = ChangedPlaceText(std::string(kPendingPlace) + "/" + kFilesName);
    errno = error;
    return folder;
}

} // namespace takeover
} // namespace ViewBroker
