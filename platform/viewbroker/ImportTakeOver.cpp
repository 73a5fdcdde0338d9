#include "viewbroker/ImportTakeOver.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "callrecorder/Injection.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/DBOperation.h"
#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
#include "vyr/vyr.h"

namespace ViewBroker {
namespace takeover {

std::string Utf8(const QString &text) { return text.toUtf8().toStdString(); }
QString FromUtf8(const std::string &text) { return QString::fromUtf8(text.c_str()); }

bool MakeDir(const std::string &path)
{
    if (mkdir(path.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    // Looked at without its closing '/': with it, lstat follows a link.
    std::string entry = path;
    while (entry.size() > 1 && entry.back() == '/')
        entry.pop_back();
    struct stat st;
    if (lstat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    errno = EEXIST;
    return false;
}

namespace {

// Removes everything in the open folder, never through a link, and only
// the very folders seen in it: another that comes to stand in place of one
// is left whole, and its path (below folder, after prefix) goes to
// changed. The entry last of the folder, when given, goes only once all
// others are gone. 0, or the error of the first removal that failed.
int EmptyFolderAt(int folder, const char *last, std::vector<std::string> &changed,
                  const std::string &prefix = std::string())
{
    std::vector<std::string> names;
    int error = NamesAt(folder, names) ? 0 : errno;
    const size_t before = changed.size();
    for (const std::string &entry : names) {
        if (last != nullptr && entry == last)
            continue;
        struct stat st;
        int failed = 0;
        if (::fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            failed = errno == ENOENT ? 0 : errno;
        else if (S_ISDIR(st.st_mode))
            failed = RemoveTreeAt(folder, entry, st, changed, prefix);
        else if (::unlinkat(folder, entry.c_str(), 0) != 0)
            failed = errno;
        if (error == 0)
            error = failed;
    }
    if (last != nullptr && error == 0 && changed.size() == before && ::unlinkat(folder, last, 0) != 0 &&
        errno != ENOENT)
        error = errno;
    return error;
}

} // namespace

int RemoveTreeAt(int parent, const std::string &name, const struct stat &seen, std::vector<std::string> &changed,
                 const std::string &prefix)
{
    bool other = false;
    const int folder = OpenSeenFolderAt(parent, name, FolderId::Of(seen), other);
    if (folder < 0) {
        if (other || errno == ELOOP || errno == ENOTDIR) {
            changed.push_back(prefix + name);
            return 0;
        }
        return errno == ENOENT ? 0 : errno;
    }
    const size_t before = changed.size();
    int error = EmptyFolderAt(folder, nullptr, changed, prefix + name + "/");
    ::close(folder);
    // What holds something that is not the program's stays.
    if (changed.size() == before && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && error == 0)
        error = errno;
    return error;
}

namespace {

const char kManifestHead[] = "talvix-import 1";
// The line after the head that tells this set from any other, the same
// archive's imported again included: the refused record names one set.
const char kManifestId[] = "id ";
// A set's list once the set is withdrawn: no start takes what is left of it
// over, and the next start removes it.
const char kWithdrawn[] = "manifest.withdrawn";
const char kJournalHead[] = "talvix-takeover 1";
const char kRefusedHead[] = "talvix-refused-imports 1";
const char kDBFilesDir[] = "dbfiles/";
const char kTakeOverNew[] = ".takeover-new";
const char kTakeOverOld[] = ".takeover-old";
const char *const kJournals[] = {"-wal", "-shm", "-journal"};

// Why a set is on the refused record (its code there: kRefusedCodes).
enum class Refused {
    None,           // it is not
    TakenOver,      // taken over at a start that could not remove it for good
    Failed,         // its takeover failed and it could not be set aside for good
    Incomplete,     // its files did not match its list
    NotMadePending, // its import failed after it was made pending, and it could not be withdrawn
    Unknown,        // a record of an earlier version
};

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool IsRegular(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

enum class Entry { Missing, Folder, Other };

// What is at path itself (a link is not followed).
Entry KindOf(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return Entry::Missing;
    return S_ISDIR(st.st_mode) ? Entry::Folder : Entry::Other;
}

QString ErrorText(int error) { return QString::fromLocal8Bit(strerror(error)); }

// The places of the restore in the program folder.
const char kMaintainPlace[] = "maintain";
const char kPendingPlace[] = "maintain/import";

// What is at a folder place of the program folder, by the program's one
// rule: a folder only when it, and every step on its way, is the
// program's own; anything else (a link, a file, a step that cannot be
// looked at) is left alone.
Entry PlaceOf(const std::string &program, const char *relative)
{
    switch (InspectProgramPlace(program, relative, PlaceKind::kFolder).state) {
    case PlaceState::kOwn:
        return Entry::Folder;
    case PlaceState::kMissing:
        return Entry::Missing;
    case PlaceState::kForeign:
    case PlaceState::kUnreachable:
        break;
    }
    return Entry::Other;
}

// What the operator hears of a place that is not the program's own, or
// that could not be looked at.
QString RefusalOf(const std::string &program, const char *relative)
{
    return ProgramPlaceText(InspectProgramPlace(program, relative, PlaceKind::kFolder), relative);
}

// maintain/ of the program folder, without its closing '/'.
std::string MaintainFolder(const std::string &program)
{
    return program + std::string(kMaintainDir, sizeof kMaintainDir - 2);
}

std::string PendingFolder(const std::string &program) { return program + kMaintainDir + kPendingDir; }

bool SyncPath(const std::string &path, bool folder)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (folder ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// 0 once what was done in the folder is on the disk, else why not. A file
// system that cannot sync a folder at all (EINVAL) has nothing more to give.
int SyncFolder(const std::string &folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_DIRECTORY);
    if (fd < 0)
        return errno;
    const int error = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    close(fd);
    return error;
}

// A relative path that stays inside the folder it is joined to.
bool IsInsidePath(const std::string &path)
{
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos ||
        path.find('\\') != std::string::npos)
        return false;
    std::istringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty() || part == "." || part == "..")
            return false;
    }
    return path.back() != '/';
}

// Every regular file under folder (ending in '/'), as paths relative to it,
// sorted; false when something else (a link, a device) is there, or when
// the folder itself is no real folder.
bool ListFiles(const std::string &folder, std::vector<std::string> &files)
{
    if (KindOf(folder.substr(0, folder.size() - 1)) != Entry::Folder)
        return false;
    const QString base = FromUtf8(folder);
    QDirIterator it(base, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    bool ok = true;
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            ok = false;
        else if (info.isFile())
            files.push_back(Utf8(info.filePath().mid(base.size())));
        else if (!info.isDir())
            ok = false;
    }
    std::sort(files.begin(), files.end());
    return ok;
}

bool HashFile(const std::string &path, qint64 &size, std::string &hex)
{
    QFile file(FromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return false;
    size = file.size();
    hex = hash.result().toHex().toStdString();
    return true;
}

// The text of a regular file (never read through a link).
bool ReadText(const std::string &path, std::string &text)
{
    if (!IsRegular(path))
        return false;
    QFile file(FromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = file.readAll().toStdString();
    return file.error() == QFile::NoError;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// What identifies a pending set (folder ending in '/'): the SHA-256 of its
// list; empty when it has none.
std::string ManifestDigest(const std::string &set)
{
    qint64 size = 0;
    std::string hex;
    if (!IsRegular(set + kManifest) || !HashFile(set + kManifest, size, hex))
        return std::string();
    return hex;
}

// The record of pending sets that no start takes over: kept beside the
// databases, so that it can be written when maintain/ cannot. Each line is
// a set's digest and why it is refused (a record of an earlier version has
// the digest alone).
std::string RefusedPath(const std::string &program) { return program + kRefusedRecord; }

const char *const kRefusedCodes[] = {"", "taken-over", "failed", "incomplete", "not-made-pending"};

std::map<std::string, Refused> RefusedSets(const std::string &program)
{
    std::string text;
    std::map<std::string, Refused> sets;
    if (!ReadText(RefusedPath(program), text))
        return sets;
    const std::vector<std::string> lines = Lines(text);
    if (lines.empty() || lines[0] != kRefusedHead)
        return sets;
    for (size_t i = 1; i < lines.size(); ++i) {
        const size_t space = lines[i].find(' ');
        const std::string digest = lines[i].substr(0, space);
        const std::string code = space == std::string::npos ? std::string() : lines[i].substr(space + 1);
        Refused why = Refused::Unknown;
        for (size_t c = 1; c < sizeof kRefusedCodes / sizeof kRefusedCodes[0]; ++c) {
            if (code == kRefusedCodes[c])
                why = static_cast<Refused>(c);
        }
        if (!digest.empty())
            sets.emplace(digest, why);
    }
    return sets;
}

// Why the set of that digest is on the record; Refused::None when it is not.
Refused RefusedWhy(const std::string &program, const std::string &digest)
{
    const std::map<std::string, Refused> sets = RefusedSets(program);
    const auto found = digest.empty() ? sets.end() : sets.find(digest);
    return found == sets.end() ? Refused::None : found->second;
}

// A set already on record keeps the reason it was first refused for.
bool RecordRefused(const std::string &program, const std::string &digest, Refused why)
{
    if (digest.empty())
        return false;
    std::map<std::string, Refused> sets = RefusedSets(program);
    if (sets.count(digest) != 0)
        return true;
    sets.emplace(digest, why);
    std::string text = std::string(kRefusedHead) + "\n";
    for (const auto &set : sets) {
        text += set.first;
        if (set.second != Refused::Unknown)
            text += std::string(" ") + kRefusedCodes[static_cast<int>(set.second)];
        text += "\n";
    }
    return VYR_WritePrivateFile(RefusedPath(program).c_str(), text.data(), text.size(), 0) == 0;
}

// Once no pending set is left, the record has nothing to keep; but only
// once that absence is on the disk: a set whose removal a power cut undid
// would come back without it.
void ForgetRefused(const std::string &program)
{
    if (!IsRegular(RefusedPath(program)) || SyncFolder(MaintainFolder(program)) != 0)
        return;
    if (unlink(RefusedPath(program).c_str()) == 0)
        SyncFolder(program);
}

// Whether text is a list the program wrote (of a pending set, or of one
// withdrawn).
bool IsOwnListText(const std::string &text)
{
    const std::string head = std::string(kManifestHead) + "\n";
    return text.compare(0, head.size(), head) == 0;
}

// The text of the regular file name in the open folder, never read through
// a link nor waited on; false with errno when there is none (ENOENT) or it
// cannot be read.
bool ReadTextAt(int folder, const char *name, std::string &text)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        ok = false;
        errno = EINVAL;
    }
    text.clear();
    char buffer[16384];
    while (ok) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            text.append(buffer, static_cast<size_t>(got));
        else if (got == 0)
            break;
        else if (errno != EINTR)
            ok = false;
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

// Whether the open folder holds nothing.
bool HoldsNothing(int folder)
{
    std::vector<std::string> names;
    return NamesAt(folder, names) && names.empty();
}

// What stands at maintain/import, for the import and the start alike.
enum class PendingPlace {
    None,            // nothing, or no maintain/
    ForeignMaintain, // "maintain" is not the program's own, or could not be looked at
    ForeignEntry,    // "maintain/import" is a link or a file, or could not be looked at
    ForeignFolder,   // a folder that holds no import of the program's own
    Empty,           // an empty folder: what a removal cut off before its last step leaves (the list goes last)
    Withdrawn,       // what is left of a set an earlier start withdrew
    Set,             // a set the program made pending, with its list
};

// What the program itself left at maintain/import: replaced, removed or
// set aside whole.
bool IsOwnPending(PendingPlace place)
{
    return place == PendingPlace::Empty || place == PendingPlace::Withdrawn || place == PendingPlace::Set;
}

// What the start and the import found at maintain/import. The folder is
// looked into through one descriptor, and which folder it was is kept: a
// step that acts on it later (a move, an exchange, a removal) acts only on
// that very folder, never on whatever came to stand there meanwhile.
struct PendingLook
{
    PendingPlace place = PendingPlace::None;
    // Not the program's own: what decided, for what the operator is told.
    CProgramPlace where;
    const char *relative = kPendingPlace;
    FolderId id;        // the folder looked into
    std::string digest; // Set: the SHA-256 of its list
    FolderId files;     // Set: its files/
};

// What the open folder holds, by the program's lists in it; error gets why
// a list there could not be read (then it is told as that).
PendingPlace KindOfPending(int folder, std::string &digest, int &error)
{
    error = 0;
    std::string text;
    if (ReadTextAt(folder, kManifest, text)) {
        if (IsOwnListText(text)) {
            digest = QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
                         .toHex()
                         .toStdString();
            return PendingPlace::Set;
        }
        return PendingPlace::ForeignFolder;
    }
    if (errno != ENOENT && errno != EINVAL && errno != ELOOP) {
        error = errno;
        return PendingPlace::ForeignFolder;
    }
    struct stat st;
    const bool listed = ::fstatat(folder, kManifest, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!listed && ReadTextAt(folder, kWithdrawn, text) && IsOwnListText(text))
        return PendingPlace::Withdrawn;
    // Every set the program makes pending holds its list, and its removal
    // takes the list last: a folder with other things and no list is
    // someone else's.
    return HoldsNothing(folder) ? PendingPlace::Empty : PendingPlace::ForeignFolder;
}

PendingLook LookAtPending(const std::string &program)
{
    PendingLook look;
    const CProgramPlace maintain = InspectProgramPlace(program, kMaintainPlace, PlaceKind::kFolder);
    if (maintain.state == PlaceState::kMissing)
        return look;
    if (!maintain.IsOwn()) {
        look.place = PendingPlace::ForeignMaintain;
        look.where = maintain;
        look.relative = kMaintainPlace;
        return look;
    }
    const CProgramPlace entry = InspectProgramPlace(program, kPendingPlace, PlaceKind::kFolder);
    if (entry.state == PlaceState::kMissing)
        return look;
    look.place = PendingPlace::ForeignEntry;
    look.where = entry;
    if (!entry.IsOwn())
        return look;
    const int folder = OpenProgramPlace(program, kPendingPlace);
    if (folder < 0) {
        const int error = errno;
        if (error == ENOENT) {
            look.place = PendingPlace::None; // gone meanwhile
        } else {
            look.where.state = error == ELOOP || error == ENOTDIR ? PlaceState::kForeign : PlaceState::kUnreachable;
            look.where.step = kPendingPlace;
            look.where.error = error;
        }
        return look;
    }
    struct stat st;
    if (::fstat(folder, &st) == 0)
        look.id = FolderId::Of(st);
    int error = 0;
    look.place = KindOfPending(folder, look.digest, error);
    const std::string files(kFilesDir, std::strlen(kFilesDir) - 1);
    if (look.place == PendingPlace::Set && ::fstatat(folder, files.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        look.files = FolderId::Of(st);
    ::close(folder);
    if (error != 0) {
        look.place = PendingPlace::ForeignEntry;
        look.where.state = PlaceState::kUnreachable;
        look.where.step = std::string(kPendingPlace) + "/" + kManifest;
        look.where.error = error;
    }
    return look;
}

// Whether the folder at path is the very one the look saw, holding what it
// held then.
bool IsWhatTheLookSaw(const std::string &path, const PendingLook &look)
{
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    struct stat st;
    std::string digest;
    int error = 0;
    const bool same = ::fstat(folder, &st) == 0 && look.id.Is(st) &&
                      KindOfPending(folder, digest, error) == look.place && error == 0 && digest == look.digest;
    ::close(folder);
    return same;
}

// Why no import can be made pending at what the look found, and what the
// start tells of it: empty when it is the program's own, or nothing.
QString RefusalText(const PendingLook &look)
{
    switch (look.place) {
    case PendingPlace::ForeignMaintain:
    case PendingPlace::ForeignEntry:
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

// What the operator hears when maintain/import is no longer what a step
// found there a moment before: that step left it alone.
QString ChangedText(const std::string &program)
{
    const QString now = RefusalText(LookAtPending(program));
    if (!now.isEmpty())
        return now;
    return ChangedPlaceText(kPendingPlace);
}

// Opens the folder the look saw at maintain/import, in the open maintain/,
// for a step that removes or moves it: its descriptor, or -1. changed says
// that what stands there now is not that folder (or not what it held):
// then nothing may be done to it.
int OpenWhatTheLookSaw(int maintain, const PendingLook &look, bool &changed)
{
    changed = false;
    const int folder = ::openat(maintain, kPendingDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        changed = errno == ELOOP || errno == ENOTDIR;
        return -1;
    }
    struct stat st;
    std::string digest;
    int error = 0;
    if (::fstat(folder, &st) != 0 || !look.id.Is(st) || KindOfPending(folder, digest, error) != look.place ||
        digest != look.digest) {
        ::close(folder);
        changed = true;
        errno = 0;
        return -1;
    }
    return folder;
}

// The files of the pending import (relative to its files/), when its
// manifest lists exactly them with their sizes and checksums.
bool VerifyPending(const std::string &pending, std::vector<std::string> &files, QString &why)
{
    std::string text;
    if (!ReadText(pending + kManifest, text)) {
        why = QStringLiteral("its list of files is missing");
        return false;
    }
    const std::vector<std::string> lines = Lines(text);
    if (lines.empty() || lines[0] != kManifestHead) {
        why = QStringLiteral("its list of files cannot be read");
        return false;
    }
    std::map<std::string, std::pair<qint64, std::string>> listed;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (i == 1 && lines[i].compare(0, std::strlen(kManifestId), kManifestId) == 0)
            continue;
        std::istringstream line(lines[i]);
        long long size = -1;
        std::string hex;
        if (!(line >> size >> hex) || line.get() != ' ') {
            why = QStringLiteral("its list of files cannot be read");
            return false;
        }
        std::string path;
        std::getline(line, path);
        if (!IsInsidePath(path) || size < 0 || !listed.emplace(path, std::make_pair(size, hex)).second) {
            why = QStringLiteral("its list of files cannot be read");
            return false;
        }
    }
    std::vector<std::string> present;
    if (!ListFiles(pending + kFilesDir, present)) {
        why = QStringLiteral("it holds something that is not a file");
        return false;
    }
    std::vector<std::string> kept;
    for (const std::string &file : present) {
        if (listed.count(file) != 0) {
            kept.push_back(file);
            continue;
        }
        // A log that reading a database of the set left beside it when the
        // start was killed: the set is only read, so it holds nothing.
        bool log = false;
        for (const char *suffix : kJournals) {
            const size_t length = std::strlen(suffix);
            log = log || (file.size() > length && file.compare(file.size() - length, length, suffix) == 0 &&
                          listed.count(file.substr(0, file.size() - length)) != 0);
        }
        if (!log) {
            why = QStringLiteral("the file %1 is not in its list").arg(FromUtf8(file));
            return false;
        }
        unlink((pending + kFilesDir + file).c_str());
    }
    for (const auto &entry : listed) {
        qint64 size = 0;
        std::string hex;
        if (!HashFile(pending + kFilesDir + entry.first, size, hex)) {
            why = QStringLiteral("the file %1 is missing").arg(FromUtf8(entry.first));
            return false;
        }
        if (size != entry.second.first || hex != entry.second.second) {
            why = QStringLiteral("the file %1 is not as it was imported").arg(FromUtf8(entry.first));
            return false;
        }
    }
    files = kept;
    return true;
}

// What is left of the pending import once it was to be removed.
enum class Dropped {
    Gone,     // nothing
    Disarmed, // a part, its list withdrawn: no start takes it over, the next one removes it
    Stands,   // the whole set with its list
    Changed,  // maintain/import is no longer the set the start found: left alone
    Foreign,  // the set, but for what came to stand in it meanwhile: that stays, with no list of the program's
};

struct Drop
{
    Dropped left = Dropped::Gone;
    int error = 0;        // the first failure; 0 when it is gone for good
    bool refused = false; // on the refused record: it stands, or its removal may come undone
    QString changed;      // Changed, Foreign: what the operator hears of what stands there now
};

// What the operator hears of what came to stand in the pending set (paths
// below it) while it was removed: it stays.
QString ChangedInPendingText(const std::vector<std::string> &changed)
{
    QStringList texts;
    for (const std::string &entry : changed)
        texts << ChangedPlaceText(std::string(kPendingPlace) + "/" + entry);
    return texts.join(QStringLiteral("; "));
}

// Removes the pending import the look found: its list is withdrawn first,
// so that whatever a failure leaves can never be taken over and is known
// for what it is at the next start; then the rest, never through a link,
// the withdrawn list last. All of it through the descriptor of the very
// folder the look saw: what came to stand there meanwhile is left alone. A
// set that stands, or whose removal may not survive a power cut, goes on
// the refused record, for why.
Drop DropPending(const std::string &program, Refused why, const PendingLook &look)
{
    Drop drop;
    const int maintain = OpenProgramPlace(program, kMaintainPlace);
    bool changed = false;
    const int folder = maintain >= 0 ? OpenWhatTheLookSaw(maintain, look, changed) : -1;
    if (folder < 0) {
        const int error = errno;
        if (maintain >= 0)
            ::close(maintain);
        if (!changed && error == ENOENT)
            return drop;
        drop.error = changed ? 0 : error;
        drop.left = changed ? Dropped::Changed : Dropped::Stands;
        if (changed)
            drop.changed = ChangedText(program);
        drop.refused = RecordRefused(program, look.digest, why);
        return drop;
    }
    struct stat st;
    if (::fstatat(folder, kManifest, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::renameat(folder, kManifest, folder, kWithdrawn) != 0) {
        drop.error = errno;
        ::close(folder);
        ::close(maintain);
        drop.left = Dropped::Stands;
        drop.refused = RecordRefused(program, look.digest, why);
        return drop;
    }
    bool durable = (drop.error = FlushFolder(folder)) == 0;
    std::vector<std::string> inside;
    int failed = EmptyFolderAt(folder, kWithdrawn, inside);
    bool listGone = false;
    if (!inside.empty() && failed == 0) {
        // What came to stand in it stays; without the set's list nothing
        // there is the program's, so no start removes it.
        listGone = ::unlinkat(folder, kWithdrawn, 0) == 0 || errno == ENOENT;
        failed = listGone ? FlushFolder(folder) : errno;
        durable = durable && failed == 0;
    }
    ::close(folder);
    if (failed == 0 && inside.empty() && ::unlinkat(maintain, kPendingDir, AT_REMOVEDIR) != 0)
        failed = errno;
    if (failed == 0 && inside.empty() && (failed = FlushFolder(maintain)) != 0)
        durable = false;
    ::close(maintain);
    if (drop.error == 0)
        drop.error = failed;
    if (!durable)
        drop.refused = RecordRefused(program, look.digest, why);
    if (listGone) {
        drop.left = Dropped::Foreign;
        drop.changed = ChangedInPendingText(inside);
        return drop;
    }
    drop.left = Exists(PendingFolder(program)) ? Dropped::Disarmed : Dropped::Gone;
    return drop;
}

// One database, or one file that goes with the databases, of a takeover.
struct Item
{
    enum State : char { Untouched = 'n', Kept = 'k', Added = 'a' };
    std::string name;   // the user's name of it, relative to the program folder
    std::string copy;   // its copy in the pending import (empty when recovering)
    bool database = false;
    State state = Untouched;

    std::string Target(const std::string &program) const { return program + name; }
    std::string New(const std::string &program) const { return program + name + kTakeOverNew; }
    std::string Old(const std::string &program) const { return program + name + kTakeOverOld; }
};

std::string JournalPath(const std::string &program) { return program + kMaintainDir + kJournal; }

// What a set aside was, for what the operator is told of it; its word in
// the journal (none for the first, as journals of earlier versions have it).
enum class AsideKind {
    Databases,                   // a set with databases, none of it taken over
    Configuration,               // configuration files and pictures only, none taken over
    ConfigurationAfterDatabases, // its databases taken over, its configuration files and pictures not
};
const char *const kAsideKinds[] = {"", "configuration", "configuration-after-databases"};

// The phase line: the phase, then where the import is set aside and what it was.
std::string PhaseLine(const char *phase, const std::string &aside, AsideKind kind)
{
    std::string line = phase;
    if (!aside.empty())
        line += " " + aside;
    if (!aside.empty() && kind != AsideKind::Databases)
        line += std::string(" ") + kAsideKinds[static_cast<int>(kind)];
    return line;
}

// Phases: "copy" and "swap" (undone by a start after a kill and taken over
// again), "failed <aside> [<kind>]" (undone and set aside), "commit"
// (finished), "unplace <aside> <kind>" (the databases stay taken over; the
// configuration files and pictures put in maintain/ are taken back and the
// import is set aside whole), and "end [<aside> [<kind>]]": what a
// takeover that ended left to do, the removal of its items' kept and copied
// files and, with aside, the notice of the import set aside until the
// operator has seen it.
bool WriteJournal(const std::string &program, const std::string &phase, const std::vector<Item> &items)
{
    std::string text = std::string(kJournalHead) + "\n" + phase + "\n";
    for (const Item &item : items)
        text += std::string(1, static_cast<char>(item.state)) + " " + item.name + "\n";
    return VYR_WritePrivateFile(JournalPath(program).c_str(), text.data(), text.size(), 0) == 0;
}

bool ReadJournal(const std::string &program, std::string &phase, std::string &aside, AsideKind &kind,
                 std::vector<Item> &items)
{
    std::string text;
    if (!ReadText(JournalPath(program), text))
        return false;
    const std::vector<std::string> lines = Lines(text);
    if (lines.size() < 2 || lines[0] != kJournalHead)
        return false;
    std::istringstream words(lines[1]);
    std::string word;
    std::vector<std::string> parts;
    while (std::getline(words, word, ' '))
        parts.push_back(word);
    if (parts.empty() || parts.size() > 3)
        return false;
    phase = parts[0];
    aside = parts.size() > 1 ? parts[1] : std::string();
    if (parts.size() > 1 && (aside.find('/') != std::string::npos || !IsInsidePath(aside)))
        return false;
    kind = AsideKind::Databases;
    if (parts.size() > 2) {
        const auto known = std::find(std::begin(kAsideKinds) + 1, std::end(kAsideKinds), parts[2]);
        if (known == std::end(kAsideKinds))
            return false;
        kind = static_cast<AsideKind>(known - std::begin(kAsideKinds));
    }
    for (size_t i = 2; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (line.size() < 3 || line[1] != ' ' || std::strchr("nka", line[0]) == nullptr ||
            line.find('/') != std::string::npos || !IsInsidePath(line.substr(2)))
            return false;
        Item item;
        item.state = static_cast<Item::State>(line[0]);
        item.name = line.substr(2);
        items.push_back(item);
    }
    return phase == "copy" || phase == "swap" || phase == "failed" || phase == "commit" ||
           (phase == "unplace" && !aside.empty()) || phase == "end";
}

// 0 once the journal is gone for good, else why not.
int RemoveJournal(const std::string &program)
{
    if (!Exists(JournalPath(program)))
        return 0;
    if (unlink(JournalPath(program).c_str()) != 0)
        return errno;
    return SyncFolder(MaintainFolder(program));
}

// A journal that stood through a run would act on that run's work at the
// next start: when it cannot go, the start cannot go on.
void RemoveJournalOrStop(const std::string &program, CStartResult &result)
{
    const int error = RemoveJournal(program);
    if (error != 0)
        result.fatal = QStringLiteral("The record of a restore (maintain/%1) could not be removed for good (%2). "
                                      "Check the program folder's disk before the next start.")
                           .arg(QString::fromLatin1(kJournal), ErrorText(error));
}

// Records what an ended takeover leaves (see WriteJournal), or removes the
// journal when it leaves nothing.
void EndJournal(const std::string &program, const std::string &aside, AsideKind kind,
                const std::vector<Item> &leftovers, CStartResult &result)
{
    if ((!aside.empty() || !leftovers.empty()) && WriteJournal(program, PhaseLine("end", aside, kind), leftovers))
        return;
    RemoveJournalOrStop(program, result);
}

void RemoveLogsOf(const std::string &path)
{
    for (const char *suffix : kJournals)
        unlink((path + suffix).c_str());
}

// Removes the copy made beside the target, a half-written one too; false
// when one stays.
bool RemoveNew(const std::string &program, const Item &item)
{
    bool ok = true;
    const std::string made = item.New(program);
    if (IsRegular(made))
        ok = unlink(made.c_str()) == 0;
    const QString prefix = FromUtf8(item.name + kTakeOverNew + VYR_PRIVATE_TEMP_MARK);
    const QStringList temps = QDir(FromUtf8(program)).entryList(
        QStringList(prefix + QStringLiteral("??????")), QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &temp : temps)
        ok = unlink((program + Utf8(temp)).c_str()) == 0 && ok;
    return ok;
}

// Removes what a takeover that ended kept beside its items; those whose
// files stay go to leftovers, and error gets why.
void RemoveKept(const std::string &program, const std::vector<Item> &items, std::vector<Item> &leftovers,
                int &error)
{
    for (const Item &item : items) {
        const std::string old = item.Old(program);
        const bool oldGone = !Exists(old) || unlink(old.c_str()) == 0;
        if (!oldGone && error == 0)
            error = errno;
        if (!RemoveNew(program, item) || !oldGone) {
            Item left;
            left.name = item.name;
            leftovers.push_back(left);
        }
    }
    const int synced = SyncFolder(program);
    if (synced != 0) {
        // The removals may come undone: every name stays on record.
        if (error == 0)
            error = synced;
        leftovers.clear();
        for (const Item &item : items) {
            Item left;
            left.name = item.name;
            leftovers.push_back(left);
        }
    }
}

// Names what RemoveKept left.
QString LeftoversNotice(const std::string &program, const std::vector<Item> &leftovers, int error)
{
    QStringList names;
    for (const Item &item : leftovers) {
        for (const std::string &path : {item.Old(program), item.New(program)}) {
            if (Exists(path))
                names << FromUtf8(path.substr(program.size()));
        }
    }
    if (names.isEmpty()) // removed, but perhaps not for good
        names << FromUtf8(leftovers.front().name + kTakeOverOld);
    return QStringLiteral("Files that a restore kept in the program folder could not be removed (%1): %2. They are "
                          "removed at the next start.")
        .arg(ErrorText(error), names.join(QStringLiteral(", ")));
}

// Puts every original back and removes what the takeover made. An original
// whose rename fails stays where it is, under its kept name: false, and
// fatal names it. An added file that cannot be removed, or a folder that
// cannot be synced, fails the same way: the journal then stays for the
// next start. What is left that holds nothing in use goes to leftovers.
bool RollBack(const std::string &program, const std::vector<Item> &items, std::vector<Item> &leftovers,
              QString &fatal)
{
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        const std::string target = item->Target(program);
        const std::string old = item->Old(program);
        bool left = false;
        if (item->state == Item::Kept && Exists(old)) {
            // A log beside the target belongs to the new file that goes.
            RemoveLogsOf(target);
            if (rename(old.c_str(), target.c_str()) != 0) {
                fatal = QStringLiteral("The file %1 that was in use before a restore could not be put back (%2). "
                                       "It is kept as %3 in the program folder.")
                            .arg(FromUtf8(item->name), ErrorText(errno), FromUtf8(item->name + kTakeOverOld));
                SyncFolder(program);
                return false;
            }
            // Both names were one file when the new one had not replaced it yet.
            left = Exists(old) && unlink(old.c_str()) != 0;
        } else if (item->state == Item::Added && Exists(target)) {
            RemoveLogsOf(target);
            if (unlink(target.c_str()) != 0) {
                fatal = QStringLiteral("The file %1 of a restore that is undone could not be removed (%2).")
                            .arg(FromUtf8(item->name), ErrorText(errno));
                SyncFolder(program);
                return false;
            }
        } else if (item->state == Item::Untouched) {
            // Nothing of it was kept by this takeover: a kept file is an
            // earlier one's, stale. Anything else there is not ours.
            left = IsRegular(old) && unlink(old.c_str()) != 0;
        }
        if (!RemoveNew(program, *item) || left) {
            Item leftover;
            leftover.name = item->name;
            leftovers.push_back(leftover);
        }
    }
    const int error = SyncFolder(program);
    if (error != 0) {
        fatal = QStringLiteral("The files in use before a restore were put back, but this could not be written to "
                               "the disk (%1). Check the program folder's disk before the next start.")
                    .arg(ErrorText(error));
        return false;
    }
    return true;
}

// The files of the pending import that go to the program folder (databases
// and their files), in the order they are taken over.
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

// What the operator must hear when the import taken over did not go for
// good: what is left of it, and what the next start does with it.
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
            .arg(error);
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
    if (drop.refused)
        return QStringLiteral("The import taken over could not be removed from \"maintain/import\" (%1): the next "
                              "start does not take it over again and sets it aside.")
            .arg(error);
    return QStringLiteral("The import taken over could not be removed from \"maintain/import\" (%1): remove it "
                          "before the next start, or that start takes it over again.")
        .arg(error);
}

const char kSetupName[] = "Setup.xml";
const char kDESetupName[] = "DESetup.xml";

// The files of a set that go to maintain/, in the order they go there: the
// data-encryption set-up first and the configuration whose sealed values
// it opens last, so that no step ever finds that "Setup.xml" there without
// its "DESetup.xml".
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

// A placement of a set's configuration files and pictures in maintain/:
// the set's files/ open, the files in the order they go, and the folders of
// maintain/ they go to, each kept open once looked at, so that a take-back
// in the same run acts on the very folders the placement acted on.
struct CPlacement
{
    explicit CPlacement(const std::string &program) : folders(program) {}
    ~CPlacement()
    {
        if (files >= 0)
            ::close(files);
    }
    CPlacement(const CPlacement &) = delete;
    CPlacement &operator=(const CPlacement &) = delete;

    int files = -1;
    std::vector<std::string> ordered;
    CProgramFolders folders;
};

// The folder of the program folder a file of the set goes to in maintain/,
// and its name there.
std::string MaintainFolderOf(const std::string &file)
{
    const size_t slash = file.rfind('/');
    return std::string(kMaintainPlace) + (slash == std::string::npos ? std::string() : "/" + file.substr(0, slash));
}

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

// Gives the file of the set's open files/ a second name, name in the open
// folder, over the file there: the set keeps its own name, so it stays
// whole whatever becomes of this one. 0, or why not.
int LinkInto(int files, const std::string &file, int folder, const std::string &name)
{
    if (::linkat(files, file.c_str(), folder, name.c_str(), 0) == 0)
        return 0;
    if (errno != EEXIST)
        return errno;
    const std::string temp = TempNameOf(name);
    if (::linkat(files, file.c_str(), folder, temp.c_str(), 0) != 0)
        return errno;
    if (::renameat(folder, temp.c_str(), folder, name.c_str()) == 0)
        return 0;
    const int error = errno;
    ::unlinkat(folder, temp.c_str(), 0);
    return error;
}

// Puts each configuration file and picture of the set in maintain/, in
// order, through the folders looked at; one a try that a kill cut off put
// there stays. placed gets them by the folder they are in. False at the
// first that cannot be put there, or when a folder they went to no longer
// stands in maintain/, with why: those before stay for the caller to take
// back.
bool PlaceConfiguration(CPlacement &placement, std::map<std::string, QStringList> &placed, QString &why)
{
    for (const std::string &file : placement.ordered) {
        // Only into folders of maintain/ that are the program's own, and
        // never over a link or a folder.
        const std::string relative = std::string(kMaintainPlace) + "/" + file;
        const std::string in = MaintainFolderOf(file);
        const std::string name = NameOf(file);
        CProgramPlace place;
        const int folder = placement.folders.Open(in, true, place);
        QString failed;
        if (folder < 0) {
            failed = place.state == PlaceState::kMissing ? ErrorText(place.error != 0 ? place.error : ENOENT)
                                                         : ProgramPlaceText(place, in);
        } else {
            struct stat st;
            const bool there = ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (!there && errno != ENOENT)
                failed = ProgramPlaceUnreachable(relative, errno);
            else if (there && !S_ISREG(st.st_mode))
                failed = ProgramPlaceRefusal(relative);
            else if (!there || !IsSetFileAt(placement.files, file, folder, name)) {
                const int error = LinkInto(placement.files, file, folder, name);
                if (error != 0)
                    failed = ErrorText(error);
            }
        }
        if (!failed.isEmpty()) {
            why = QStringLiteral("The file %1 could not be put in maintain/ (%2).").arg(FromUtf8(file), failed);
            return false;
        }
        placed[in] << FromUtf8(file);
    }
    // What went into a folder that was moved away meanwhile is not in
    // maintain/.
    CProgramPlace moved;
    if (placement.folders.StillInPlace(moved))
        return true;
    for (const std::string &file : placement.ordered) {
        const std::string in = MaintainFolderOf(file);
        if (in == moved.step || in.compare(0, moved.step.size() + 1, moved.step + "/") == 0) {
            why = QStringLiteral("The file %1 could not be put in maintain/ (%2).")
                      .arg(FromUtf8(file), ProgramPlaceText(moved, moved.step));
            break;
        }
    }
    return false;
}

// Takes back out of maintain/ what PlaceConfiguration put there of the set,
// through the folders the placement acted on (or, in a later run, those
// that stand there now): an entry goes only while it is still the set's own
// file. Answers what the operator must hear of what stays there, or of
// what was taken back but not for good.
QStringList UnplaceConfiguration(CPlacement &placement)
{
    QStringList stuck;
    std::map<std::string, std::pair<int, QStringList>> taken; // by folder: its descriptor and the files
    for (auto file = placement.ordered.rbegin(); file != placement.ordered.rend(); ++file) {
        const std::string in = MaintainFolderOf(*file);
        const std::string name = NameOf(*file);
        CProgramPlace place;
        // Where no folder of the program's own stands, nothing of the set
        // does: a link there leads elsewhere.
        const int folder = placement.folders.Open(in, false, place);
        if (folder < 0 || !IsSetFileAt(placement.files, *file, folder, name))
            continue;
        if (::unlinkat(folder, name.c_str(), 0) != 0) {
            stuck << QStringLiteral("%1 (%2)").arg(FromUtf8(*file), ErrorText(errno));
        } else {
            taken[in].first = folder;
            taken[in].second << FromUtf8(*file);
        }
    }
    QStringList notices;
    if (!stuck.isEmpty())
        notices << QStringLiteral("These files of it could not be taken back out of maintain/ and stay there: %1.")
                       .arg(stuck.join(QStringLiteral(", ")));
    for (const auto &folder : taken) {
        const int error = FlushFolder(folder.second.first);
        if (error != 0)
            notices << QStringLiteral("These files of it were taken back out of maintain/, but this could not be "
                                      "written to the disk (%1): %2.")
                           .arg(ErrorText(error), folder.second.second.join(QStringLiteral(", ")));
    }
    return notices;
}

// The open files/ of the set the look found at maintain/import, or -1 with
// errno; changed then says what the operator hears when what stands there
// now is not that set, or not its files/ (empty otherwise).
int OpenSetFiles(const std::string &program, const PendingLook &look, QString &changed)
{
    changed.clear();
    const int maintain = OpenProgramPlace(program, kMaintainPlace);
    if (maintain < 0)
        return -1;
    bool other = false;
    const int set = OpenWhatTheLookSaw(maintain, look, other);
    const int error = errno;
    ::close(maintain);
    if (set < 0) {
        if (other)
            changed = ChangedText(program);
        errno = error;
        return -1;
    }
    const std::string files(kFilesDir, std::strlen(kFilesDir) - 1);
    const int folder = look.files.known ? OpenSeenFolderAt(set, files, look.files, other) : -1;
    const int openError = look.files.known ? errno : ENOENT;
    ::close(set);
    if (folder < 0 && (other || openError == ELOOP || openError == ENOTDIR))
        changed = ChangedPlaceText(std::string(kPendingPlace) + "/" + files);
    errno = openError;
    return folder;
}

// The files of the set at maintain/import.
std::vector<std::string> PendingFiles(const std::string &program)
{
    std::vector<std::string> files;
    ListFiles(PendingFolder(program) + "/" + kFilesDir, files);
    return files;
}

// Whether a takeover's items put databases (or their files) in place.
bool TookDatabases(const std::vector<Item> &items)
{
    return std::any_of(items.begin(), items.end(),
                       [](const Item &item) { return item.state == Item::Kept || item.state == Item::Added; });
}

// Whether the set at maintain/import holds databases (or their files), by
// its list, or by its files when the list cannot be read.
bool HoldsDatabases(const std::string &program)
{
    std::string text;
    std::vector<std::string> files;
    if (ReadText(PendingFolder(program) + "/" + kManifest, text)) {
        const std::vector<std::string> lines = Lines(text);
        for (size_t i = 1; i < lines.size(); ++i) {
            std::istringstream line(lines[i]);
            long long size = -1;
            std::string hex, path;
            if (line >> size >> hex && line.get() == ' ' && std::getline(line, path))
                files.push_back(path);
        }
    } else {
        files = PendingFiles(program);
    }
    return !ItemsOf(std::string(), files).empty();
}

QString InUseKept(bool databases)
{
    return databases ? QStringLiteral("The databases in use are kept.")
                     : QStringLiteral("The configuration in use is kept.");
}

// The name the pending import is set aside under when its takeover fails:
// the first free one of "import.failed", "import.failed.1", ... in maintain/.
std::string FreeName(const std::string &program, const std::string &base)
{
    for (int n = 0; n < 1000; ++n) {
        const std::string name = base + (n == 0 ? std::string() : "." + std::to_string(n));
        if (!Exists(program + kMaintainDir + name))
            return name;
    }
    return base;
}

std::string FreeAsideName(const std::string &program)
{
    return FreeName(program, std::string(kPendingDir) + kFailedSuffix);
}

QString KeptText(const std::string &kept)
{
    return QStringLiteral("The import is kept as \"%1\" in the program folder and is not applied at a later start.")
        .arg(FromUtf8(kept));
}

struct Aside
{
    std::string kept;     // where it is, relative to the program folder; empty when it is not kept
    QString told;         // what the operator is told of it
    bool forGood = false; // moved aside or removed, and that is on the disk
};

// A move of maintain/import to kept took what the look did not see: it goes
// back. What the operator hears of it.
Aside MoveBack(const std::string &program, const std::string &kept)
{
    const std::string pending = PendingFolder(program);
    if (renameat2(AT_FDCWD, kept.c_str(), AT_FDCWD, pending.c_str(), RENAME_NOREPLACE) == 0) {
        SyncFolder(MaintainFolder(program));
        return {std::string(), ChangedText(program) + QLatin1Char('.')};
    }
    return {std::string(), QStringLiteral("What came to stand at \"maintain/import\" in the program folder while the "
                                          "restore was at work was moved with the import and could not be put back "
                                          "(%1): it is \"%2\" in the program folder now.")
                               .arg(ErrorText(errno), FromUtf8(kept.substr(program.size())))};
}

// Sets the pending import the look found aside (as aside in maintain/, or
// the next free name) so that no later start applies it; when that fails
// it is removed, and when that fails too it is put on the refused record,
// for why (a set already on it keeps its reason). The text says which, as
// it is. Only that very folder is moved: anything else that came to stand
// there is moved back.
Aside SetAside(const std::string &program, const std::string &aside, Refused why, const PendingLook &look)
{
    const std::string maintain = program + kMaintainDir;
    const std::string pending = PendingFolder(program);
    const std::string &digest = look.digest;
    std::string kept = maintain + aside;
    bool moved = false;
    int error = 0;
    if (!aside.empty()) {
        moved = renameat2(AT_FDCWD, pending.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0;
        error = moved ? 0 : errno;
    }
    // 0 once the move is on the disk.
    int unflushed = 0;
    if (moved) {
        unflushed = SyncFolder(MaintainFolder(program));
    } else if (aside.empty() || error == EEXIST) {
        // Taken meanwhile: the next free name.
        std::string where;
        moved = VYR_KeepAside(pending.c_str(), kFailedSuffix, &where) == 0;
        error = moved ? 0 : VYR_GetLastError();
        // Moved, but not for good: the move could be neither flushed nor
        // undone, and the set is under its new name for now.
        if (!moved && !where.empty()) {
            moved = true;
            unflushed = error;
        }
        if (moved)
            kept = where;
    }
    if (moved && !IsWhatTheLookSaw(kept, look))
        return MoveBack(program, kept);
    if (moved) {
        const std::string name = kept.substr(program.size());
        if (unflushed == 0)
            return {name, KeptText(name), true};
        // A power cut could bring it back: no start takes it over then either.
        if (RecordRefused(program, digest, why))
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
    const Drop drop = DropPending(program, why, look);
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
    EndJournal(program, kept, kind, leftovers, result);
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
        placement.ordered = MaintainFilesOf(PendingFiles(program));
        std::map<std::string, QStringList> placed;
        QString why;
        if (!placement.ordered.empty()) {
            QString changed;
            placement.files = OpenSetFiles(program, look, changed);
            if (placement.files < 0)
                why = !changed.isEmpty() ? changed + QLatin1Char('.')
                                         : QStringLiteral("Its files could not be opened (%1).").arg(ErrorText(errno));
            else
                PlaceConfiguration(placement, placed, why);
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
    EndJournal(program, kept, kind, leftovers, result);
}

// The steps of a takeover, in order. Those after the pending set was found
// answer why the takeover cannot go on, empty when it can.

// What an earlier start withdrew, or the empty folder a removal cut off
// left, goes now, quietly: that start told it. Only the very folder the
// look found goes, and only while it holds what it held then.
void RemoveWithdrawn(const std::string &program, const PendingLook &look, CStartResult &result)
{
    const int maintain = OpenProgramPlace(program, kMaintainPlace);
    int error = maintain < 0 ? errno : 0;
    bool changed = false;
    std::vector<std::string> inside;
    if (maintain >= 0) {
        const int folder = OpenWhatTheLookSaw(maintain, look, changed);
        if (folder < 0 && !changed && errno != ENOENT)
            error = errno;
        if (folder >= 0) {
            if (look.place == PendingPlace::Withdrawn)
                error = EmptyFolderAt(folder, kWithdrawn, inside);
            // What came to stand in it stays; without the list nothing there
            // is the program's, so no start removes it.
            if (error == 0 && !inside.empty() && ::unlinkat(folder, kWithdrawn, 0) != 0 && errno != ENOENT)
                error = errno;
            else if (error == 0 && !inside.empty())
                error = FlushFolder(folder);
            ::close(folder);
            if (error == 0 && inside.empty() && ::unlinkat(maintain, kPendingDir, AT_REMOVEDIR) != 0)
                error = errno;
            if (error == 0 && inside.empty())
                error = FlushFolder(maintain);
        }
        ::close(maintain);
    }
    if (error == 0 && !Exists(PendingFolder(program)))
        ForgetRefused(program);
    if (changed)
        result.notice = ChangedText(program) + QLatin1Char('.');
    else if (error == 0 && !inside.empty())
        result.notice = QStringLiteral("What was left in \"maintain/import\" of an import that an earlier start took "
                                       "over or refused is removed, but not what came to stand in it: %1.")
                            .arg(ChangedInPendingText(inside));
    else if (error != 0)
        result.notice = QStringLiteral("What is left in \"maintain/import\" of an import that an earlier start took "
                                       "over or refused could not be removed (%1). It is not taken over; the next "
                                       "start removes it.")
                            .arg(ErrorText(error));
}

// What the operator hears of a set on the refused record.
QString RefusedText(Refused why)
{
    switch (why) {
    case Refused::TakenOver:
        return QStringLiteral("The import in \"maintain/import\" was taken over at an earlier start and is not "
                              "applied again.");
    case Refused::Failed:
        return QStringLiteral("The import in \"maintain/import\" failed at an earlier start and is not applied.");
    case Refused::Incomplete:
        return QStringLiteral("The import in \"maintain/import\" was incomplete at an earlier start and is not "
                              "applied.");
    case Refused::NotMadePending:
        return QStringLiteral("The import in \"maintain/import\" failed when it was made: it could not be written "
                              "to the disk, and it is not applied.");
    case Refused::None:
    case Refused::Unknown:
        break;
    }
    return QStringLiteral("The import in \"maintain/import\" was taken over or failed at an earlier start and is "
                          "not applied again.");
}

// A set on the refused record, not removed when it was refused. It is set
// aside, never applied.
void SetAsideRefused(const std::string &program, Refused why, const PendingLook &look, CStartResult &result)
{
    const bool databases = HoldsDatabases(program);
    const Aside where = SetAside(program, FreeAsideName(program), why, look);
    result.notice = RefusedText(why) + QLatin1Char(' ') + InUseKept(databases) + QLatin1Char(' ') + where.told;
    // Not once a flush of that move failed: a later flush that passes does
    // not show that it reached the disk.
    if (where.forGood && PlaceOf(program, kPendingPlace) == Entry::Missing)
        ForgetRefused(program);
}

// A set whose files do not match its list is removed, never taken over.
void DropIncomplete(const std::string &program, const QString &why, const PendingLook &look, CStartResult &result)
{
    const bool databases = HoldsDatabases(program);
    const Drop drop = DropPending(program, Refused::Incomplete, look);
    switch (drop.left) {
    case Dropped::Gone:
        result.notice = QStringLiteral("An import left for this start was incomplete (%1) and is removed.").arg(why);
        break;
    case Dropped::Disarmed:
        result.notice = QStringLiteral("An import left for this start was incomplete (%1) and is not taken over; "
                                       "it could not be wholly removed (%2), and the next start removes what is left.")
                            .arg(why, ErrorText(drop.error));
        break;
    case Dropped::Stands:
        result.notice = QStringLiteral("An import left for this start was incomplete (%1) and is not taken over; "
                                       "it could not be removed (%2) and stays in \"maintain/import\".")
                            .arg(why, ErrorText(drop.error));
        break;
    case Dropped::Changed:
        result.notice = QStringLiteral("An import left for this start was incomplete (%1) and is not taken over; "
                                       "it was not removed: %2.")
                            .arg(why, drop.changed);
        break;
    case Dropped::Foreign:
        result.notice = QStringLiteral("An import left for this start was incomplete (%1) and is removed, but not "
                                       "what came to stand in it: %2.")
                            .arg(why, drop.changed);
        break;
    }
    result.notice += QLatin1Char(' ') + InUseKept(databases);
}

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

// What an ended takeover still had to remove joins this one's items (it
// is removed with this one's).
void JoinEarlierLeftovers(const std::string &program, std::vector<Item> &items)
{
    std::string phase, aside;
    AsideKind kind = AsideKind::Databases;
    std::vector<Item> earlier;
    if (Exists(JournalPath(program)) && ReadJournal(program, phase, aside, kind, earlier) && phase == "end") {
        for (const Item &left : earlier) {
            if (std::none_of(items.begin(), items.end(), [&left](const Item &item) { return item.name == left.name; }))
                items.push_back(left);
        }
    }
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

QString ImportPlaceRefusal(const std::string &program)
{
    // What the program left there itself is replaced whole.
    return RefusalText(LookAtPending(program));
}

namespace {

// An exchange took out of maintain/import what the look did not see
// (something that came to stand there meanwhile): it goes back at once, and
// the import fails. When it cannot go back, this set, now at
// maintain/import, is withdrawn, and what came out is moved where neither
// this import nor a start removes it. False, with why.
bool PutBackAfterExchange(const std::string &program, const std::string &maintain, const std::string &from,
                          const std::string &pending, QString &why, bool &foreign)
{
    if (renameat2(AT_FDCWD, pending.c_str(), AT_FDCWD, from.c_str(), RENAME_EXCHANGE) == 0) {
        const int error = SyncFolder(maintain);
        why = ChangedText(program);
        if (error != 0)
            why += QStringLiteral(" (it was moved out and back, and this could not be written to the disk: %1)")
                       .arg(ErrorText(error));
        return false;
    }
    const QString notBack = ErrorText(errno);
    // Never taken over: its list withdrawn, or the set on the refused record.
    const std::string digest = ManifestDigest(pending + "/");
    if (rename((pending + "/" + kManifest).c_str(), (pending + "/" + kWithdrawn).c_str()) != 0 ||
        SyncFolder(pending) != 0)
        RecordRefused(program, digest, Refused::NotMadePending);
    const std::string moved = FreeName(program, std::string(kPendingDir) + ".moved");
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, (maintain + moved).c_str(), RENAME_NOREPLACE) == 0) {
        SyncFolder(maintain);
        why = QStringLiteral("\"maintain/import\" in the program folder changed while the import was at work, and "
                             "what came to stand there could not be put back (%1): it is \"%2\" in the program "
                             "folder now")
                  .arg(notBack, FromUtf8(kMaintainDir + moved));
        return false;
    }
    foreign = true;
    why = QStringLiteral("\"maintain/import\" in the program folder changed while the import was at work, and what "
                         "came to stand there could not be put back (%1): it is \"%2\" in the program folder now; "
                         "move it out of \"maintain\" before the next start, which removes that folder")
              .arg(notBack, FromUtf8(from.substr(program.size())));
    return false;
}

} // namespace

bool MakePending(const std::string &set, const std::string &maintain, QString &why, bool &foreign)
{
    foreign = false;
    std::vector<std::string> files;
    if (!ListFiles(set + kFilesDir, files)) {
        why = QStringLiteral("the imported files are not plain files");
        return false;
    }
    quint32 id[4];
    QRandomGenerator::system()->fillRange(id);
    std::string manifest = std::string(kManifestHead) + "\n" + kManifestId +
                           QByteArray(reinterpret_cast<const char *>(id), sizeof id).toHex().toStdString() + "\n";
    std::set<std::string> folders = {set, set + kFilesDir};
    for (const std::string &file : files) {
        const std::string path = set + kFilesDir + file;
        qint64 size = 0;
        std::string hex;
        if (!SyncPath(path, false) || !HashFile(path, size, hex)) {
            why = QStringLiteral("the file %1 cannot be read back").arg(FromUtf8(file));
            return false;
        }
        manifest += std::to_string(size) + " " + hex + " " + file + "\n";
        for (size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1))
            folders.insert(set + kFilesDir + file.substr(0, slash));
    }
    if (VYR_WritePrivateFile((set + kManifest).c_str(), manifest.data(), manifest.size(), 0) != 0) {
        why = QStringLiteral("the list of imported files cannot be written");
        return false;
    }
    for (const std::string &folder : folders) {
        if (!SyncPath(folder, true)) {
            why = QStringLiteral("the imported files cannot be written to the disk");
            return false;
        }
    }
    // One rename makes the whole set pending; an earlier pending import is
    // replaced whole, never merged with. Anything else there stays.
    const std::string program = maintain.substr(0, maintain.size() - std::strlen(kMaintainDir));
    const PendingLook look = LookAtPending(program);
    why = RefusalText(look);
    if (!why.isEmpty())
        return false;
    // An earlier set that waited for the next start.
    const bool earlier = look.place == PendingPlace::Set;
    const std::string pending = maintain + kPendingDir;
    std::string from = set;
    from.pop_back();
    int rc = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, pending.c_str(), RENAME_NOREPLACE);
    const bool exchange = rc != 0 && errno == EEXIST;
    if (exchange) {
        // Only what the look found of the program's own is exchanged for
        // this set, and only that very folder: anything that came to stand
        // there since is not the import's to move.
        if (!IsOwnPending(look.place)) {
            why = ChangedText(program);
            return false;
        }
        rc = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, pending.c_str(), RENAME_EXCHANGE);
        if (rc == 0 && !IsWhatTheLookSaw(from, look))
            return PutBackAfterExchange(program, maintain, from, pending, why, foreign);
    }
    if (rc != 0) {
        why = QStringLiteral("the imported files cannot be made ready for the next start (%1)")
                  .arg(ErrorText(errno));
        return false;
    }
    const int error = SyncFolder(maintain);
    if (error == 0)
        return true;
    // Not on the disk: the import is withdrawn rather than reported done,
    // and one that cannot be withdrawn is never taken over.
    why = QStringLiteral("the imported files cannot be written to the disk (%1)").arg(ErrorText(error));
    const bool back = exchange ? renameat2(AT_FDCWD, pending.c_str(), AT_FDCWD, from.c_str(), RENAME_EXCHANGE) == 0
                               : rename(pending.c_str(), from.c_str()) == 0;
    if (back) {
        SyncFolder(maintain);
        return false;
    }
    if (!RecordRefused(program, ManifestDigest(pending + "/"), Refused::NotMadePending))
        why += QStringLiteral(", and they could not be withdrawn: remove \"maintain/import\" before the next start, "
                              "or that start takes them over");
    // The earlier set is in the staging folder now, which goes with this
    // import: it is not kept.
    if (exchange && earlier)
        why += QStringLiteral("; the import made before it, which waited for the next start, could not be put back "
                              "and is removed: import its archive again");
    return false;
}

void Recover(const std::string &program, CStartResult &result)
{
    const std::string maintain = program + kMaintainDir;
    switch (PlaceOf(program, kMaintainPlace)) {
    case Entry::Missing:
        return;
    case Entry::Other: {
        // Not the program's own folder: nothing in it is acted on.
        struct stat st;
        if (stat(PendingFolder(program).c_str(), &st) == 0 || stat(JournalPath(program).c_str(), &st) == 0)
            result.notice = RefusalOf(program, kMaintainPlace) +
                            QStringLiteral(". The restore in it is not taken over and nothing in it is removed.");
        return;
    }
    case Entry::Folder:
        break;
    }
    // A journal write that a kill cut off: the journal is the one before it.
    const QStringList temps = QDir(FromUtf8(maintain))
                                  .entryList(QStringList(QString::fromLatin1(kJournal) +
                                                         QStringLiteral(VYR_PRIVATE_TEMP_MARK "??????")),
                                             QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString &temp : temps)
        unlink((maintain + Utf8(temp)).c_str());
    if (!Exists(JournalPath(program)))
        return;
    std::string phase, aside;
    AsideKind kind = AsideKind::Databases;
    std::vector<Item> items;
    if (!ReadJournal(program, phase, aside, kind, items)) {
        result.fatal = QStringLiteral("The record of a restore that was cut off (maintain/%1) cannot be read; "
                                      "the databases may be mixed. Check the program folder before the next start.")
                           .arg(QString::fromLatin1(kJournal));
        return;
    }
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
    EndJournal(program, std::string(), AsideKind::Databases, leftovers, result);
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

bool IsTakeOverUnderWay(const std::string &program)
{
    if (PlaceOf(program, kMaintainPlace) != Entry::Folder || !Exists(JournalPath(program)))
        return false;
    std::string phase, aside;
    AsideKind kind = AsideKind::Databases;
    std::vector<Item> items;
    // One that cannot be read is the recovery's to tell: under way all the same.
    return !ReadJournal(program, phase, aside, kind, items) || phase != "end";
}

void NoticeShown(const std::string &program)
{
    if (PlaceOf(program, kMaintainPlace) != Entry::Folder || !Exists(JournalPath(program)))
        return;
    std::string phase, aside;
    AsideKind kind = AsideKind::Databases;
    std::vector<Item> items;
    if (!ReadJournal(program, phase, aside, kind, items) || phase != "end" || aside.empty())
        return;
    // Failing here, it is told once more at the next start.
    if (items.empty())
        RemoveJournal(program);
    else
        WriteJournal(program, "end", items);
}

} // namespace takeover
} // namespace ViewBroker
