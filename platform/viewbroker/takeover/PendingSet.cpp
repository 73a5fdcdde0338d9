#include "viewbroker/takeover/PendingSet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QString>

#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/takeover/PendingLook.h"
#include "viewbroker/takeover/ReadAt.h"

namespace ViewBroker {
namespace takeover {

bool ParseManifest(const std::string &text, Listed &listed)
{
    const std::vector<std::string> lines = Lines(text);
    if (lines.empty() || lines[0] != kManifestHead)
        return false;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (i == 1 && lines[i].compare(0, std::strlen(kManifestId), kManifestId) == 0)
            continue;
        std::istringstream line(lines[i]);
        long long size = -1;
        std::string hex;
        if (!(line >> size >> hex) || line.get() != ' ')
            return false;
        std::string path;
        std::getline(line, path);
        if (!IsInsidePath(path) || size < 0 || !listed.emplace(path, std::make_pair(size, hex)).second)
            return false;
    }
    return true;
}

bool IsLogOfListed(const std::string &file, const Listed &listed)
{
    for (const char *suffix : kJournals) {
        const size_t length = std::strlen(suffix);
        if (file.size() > length && file.compare(file.size() - length, length, suffix) == 0 &&
            listed.count(file.substr(0, file.size() - length)) != 0)
            return true;
    }
    return false;
}

namespace {

// What the operator hears of a file of the pending set (relative to it)
// that could not be read.
QString NotReadInSet(WorkingRead read, const std::string &relative, int error)
{
    return RestoreFileNotRead(read, std::string(kPendingPlace) + "/" + relative, error);
}

// What stands in a set's files/, by kind, never looked at through a link.
struct Standing
{
    std::set<std::string> files;   // regular files
    std::set<std::string> folders; // real folders
    std::set<std::string> others;  // links, FIFOs, devices
};

// Whether path is a folder on the way to a listed file.
bool OnTheWay(const std::string &path, const Listed &listed)
{
    const std::string below = path + "/";
    const auto next = listed.lower_bound(below);
    return next != listed.end() && next->first.compare(0, below.size(), below) == 0;
}

// Walks the open folder (below prefix) into standing, into the folders on
// the way to a listed file only: 0, or why one of them could not be opened
// or listed. What else stands there is not the set's, whatever it holds.
int WalkAt(int folder, const std::string &prefix, const Listed &listed, Standing &standing)
{
    std::vector<std::string> names;
    if (!NamesAt(folder, names))
        return errno;
    for (const std::string &name : names) {
        const std::string path = prefix + name;
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (S_ISREG(st.st_mode)) {
            standing.files.insert(path);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            standing.others.insert(path);
            continue;
        }
        standing.folders.insert(path);
        if (!OnTheWay(path, listed))
            continue;
        const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner < 0)
            return errno;
        const int error = WalkAt(inner, path + "/", listed, standing);
        ::close(inner);
        if (error != 0)
            return error;
    }
    return 0;
}

// The step of the listed file's path that is not what the set keeps
// there: a folder step that is no folder, or a last one that is no
// regular file. Empty when nothing is in the way (it is there, or missing).
std::string InTheWay(const Standing &standing, const std::string &file)
{
    for (size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1)) {
        const std::string step = file.substr(0, slash);
        if (standing.files.count(step) != 0 || standing.others.count(step) != 0)
            return step;
    }
    return standing.folders.count(file) != 0 || standing.others.count(file) != 0 ? file : std::string();
}

// What stands in the open folder (below prefix) that is not the set's:
// each thing named once, a folder of them whole.
void NameUnlisted(int folder, const std::string &prefix, const Listed &listed, std::vector<std::string> &unlisted,
                  const std::string &shown)
{
    std::vector<std::string> names;
    if (!NamesAt(folder, names))
        return;
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string path = prefix + name;
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // A file of the set that could not be removed is told with its error.
        if (S_ISREG(st.st_mode) && (listed.count(path) != 0 || IsLogOfListed(path, listed)))
            continue;
        if (S_ISDIR(st.st_mode) && OnTheWay(path, listed)) {
            bool changed = false;
            const int inner = OpenSeenFolderAt(folder, name, FolderId::Of(st), changed);
            if (inner >= 0) {
                NameUnlisted(inner, path + "/", listed, unlisted, shown + name + "/");
                ::close(inner);
                continue;
            }
        }
        unlisted.push_back(shown + name);
    }
}

} // namespace

Verified VerifyPending(const std::string &pending, std::vector<std::string> &files, QString &why)
{
    std::string text;
    int error = 0;
    const WorkingRead list = ReadTextAt(AT_FDCWD, (pending + kManifest).c_str(), text, error);
    if (list == WorkingRead::kMissing) {
        why = QStringLiteral("its list of files is missing");
        return Verified::kIncomplete;
    }
    // The look read it a moment ago: one that cannot be read now waits.
    if (list != WorkingRead::kRead) {
        why = NotReadInSet(list, kManifest, error);
        return Verified::kUnreadable;
    }
    Listed listed;
    if (!ParseManifest(text, listed)) {
        why = QStringLiteral("its list of files cannot be read");
        return Verified::kIncomplete;
    }
    // What stands there, looked at as it is; the set is judged by what
    // stands at its list's places alone.
    const std::string filesPlace = std::string(kPendingPlace) + "/" + kFilesDir;
    const std::string filesPath = pending + kFilesDir;
    Standing standing;
    const int folder =
        ::open(filesPath.substr(0, filesPath.size() - 1).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    error = folder >= 0 ? WalkAt(folder, std::string(), listed, standing) : errno;
    if (folder >= 0)
        ::close(folder);
    if ((error == ELOOP || error == ENOTDIR) && folder < 0 && !listed.empty()) {
        why = ProgramPlaceRefusal(filesPlace.substr(0, filesPlace.size() - 1));
        return Verified::kInTheWay;
    }
    if (error != 0 && error != ENOENT) {
        why = QStringLiteral("a folder in \"%1\" in the program folder could not be read (%2), and it is left as it "
                             "is")
                  .arg(FromUtf8(filesPlace), ErrorText(error));
        return Verified::kUnreadable;
    }
    // What stands at a listed place is never removed with the set unless it
    // is the set's own file.
    for (const auto &entry : listed) {
        const std::string step = InTheWay(standing, entry.first);
        if (!step.empty()) {
            why = ProgramPlaceRefusal(filesPlace + step);
            return Verified::kInTheWay;
        }
    }
    // A log that reading a database of the set left beside it when the
    // start was killed: the set is only read, so it holds nothing.
    for (const std::string &file : standing.files) {
        if (listed.count(file) == 0 && IsLogOfListed(file, listed))
            unlink((filesPath + file).c_str());
    }
    for (const auto &entry : listed) {
        struct stat st;
        std::string hex;
        const WorkingRead read = HashFileAt(AT_FDCWD, filesPath + entry.first, st, hex, error);
        if (read == WorkingRead::kMissing) {
            why = QStringLiteral("the file %1 is missing").arg(FromUtf8(entry.first));
            return Verified::kIncomplete;
        }
        if (read == WorkingRead::kWrongKind) {
            why = ProgramPlaceRefusal(filesPlace + entry.first);
            return Verified::kInTheWay;
        }
        if (read != WorkingRead::kRead) {
            why = NotReadInSet(read, kFilesDir + entry.first, error);
            return Verified::kUnreadable;
        }
        if (st.st_size != entry.second.first || hex != entry.second.second) {
            why = QStringLiteral("the file %1 is not as it was imported").arg(FromUtf8(entry.first));
            return Verified::kIncomplete;
        }
    }
    files.clear();
    for (const auto &entry : listed)
        files.push_back(entry.first);
    return Verified::kWhole;
}

bool SetFiles(const std::string &set, std::vector<std::string> &files, QString &why)
{
    files.clear();
    std::string text;
    int error = 0;
    Listed listed;
    const WorkingRead read = ReadTextAt(AT_FDCWD, (set + kManifest).c_str(), text, error);
    if (read != WorkingRead::kRead || !ParseManifest(text, listed)) {
        const std::string shown = std::string(kPendingPlace) + "/" + kManifest;
        why = read == WorkingRead::kRead || read == WorkingRead::kMissing ? NoRecordText(shown)
                                                                          : RestoreFileNotRead(read, shown, error);
        return false;
    }
    for (const auto &entry : listed)
        files.push_back(entry.first);
    return true;
}

std::vector<std::string> UnlistedInSet(const std::string &set)
{
    std::vector<std::string> unlisted;
    std::string text;
    int error = 0;
    Listed listed;
    if (ReadTextAt(AT_FDCWD, (set + kManifest).c_str(), text, error) != WorkingRead::kRead ||
        !ParseManifest(text, listed))
        return unlisted;
    const std::string path = set + kFilesDir;
    const int files = ::open(path.substr(0, path.size() - 1).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (files < 0)
        return unlisted;
    NameUnlisted(files, std::string(), listed, unlisted, kFilesDir);
    ::close(files);
    return unlisted;
}

int RemoveListedAt(int files, const Listed &listed, const std::string &prefix, std::vector<std::string> &unlisted)
{
    int error = 0;
    std::set<std::string> folders;
    for (const auto &entry : listed) {
        std::vector<std::string> names = {entry.first};
        for (const char *suffix : kJournals)
            names.push_back(entry.first + suffix);
        const size_t slash = entry.first.rfind('/');
        const std::string in = slash == std::string::npos ? std::string() : entry.first.substr(0, slash);
        for (size_t at = in.find('/'); !in.empty(); at = in.find('/', at + 1)) {
            folders.insert(in.substr(0, at));
            if (at == std::string::npos)
                break;
        }
        const int folder = in.empty() ? files : OpenProgramFolder(files, in);
        if (folder < 0)
            continue; // gone, or what stands on its way is not the set's: named below
        for (const std::string &name : names) {
            const std::string last = name.substr(slash == std::string::npos ? 0 : slash + 1);
            struct stat st;
            if (::fstatat(folder, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                continue;
            if (::unlinkat(folder, last.c_str(), 0) != 0 && errno != ENOENT && error == 0)
                error = errno;
        }
        if (folder != files)
            ::close(folder);
    }
    // The deepest first; one that holds what is not the set's stays.
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        if (::unlinkat(files, folder->c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT && errno != ENOTEMPTY &&
            errno != EEXIST && errno != ENOTDIR && error == 0)
            error = errno;
    }
    NameUnlisted(files, std::string(), listed, unlisted, prefix);
    return error;
}

} // namespace takeover
} // namespace ViewBroker
