/*
 * Walks, lists, empties and makes folders through open descriptors, so that a name is acted on
 * only after what stands there was compared by device and inode. EmptyFolderAt and RemoveTreeAt
 * call each other to take a tree down: real failures come back as an errno value, while things
 * found replaced are left and gathered in a list. ListFiles and ListFilesAt share one recursive
 * walk that gives up at the first entry that is neither file nor folder. CProgramFolders keeps a
 * map from relative path to open descriptor and identity, which Open fills step by step, Look
 * clears in part and StillInPlace compares with the disk.
 */
#include "viewbroker/FolderAt.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

#include <QFile>

#include "vyr/vyr.h"

namespace ViewBroker {

// Names are appended, so what the vector already held stays. After a failed read it also holds the
// names read up to then.
bool NamesAt(int folder, std::vector<std::string> &names)
{
    // A duplicate shares the folder's position: the listing starts over.
    const int listed = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        // close may overwrite errno, so the reason is kept first. The duplicate must be closed by
        // hand only here: once fdopendir has succeeded, closedir closes it.
        const int error = errno;
        if (listed >= 0)
            ::close(listed);
        errno = error;
        return false;
    }
    ::rewinddir(dir);
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must be zero before the loop.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int error = errno;
    ::closedir(dir);
    errno = error;
    return error == 0;
}

int OpenSeenFolderAt(int parent, const std::string &name, const FolderId &seen, bool &changed)
{
    changed = false;
    const int folder = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return -1;
    struct stat st;
    // The identity is taken from the opened descriptor, not from the name again, so nothing can be
    // exchanged between this comparison and the use of the folder.
    if (::fstat(folder, &st) != 0 || !seen.Is(st)) {
        ::close(folder);
        changed = true;
        // No system error stands behind this refusal, so callers have to test changed before they
        // read errno.
        errno = 0;
        return -1;
    }
    return folder;
}

int EmptyFolderAt(int folder, const char *last, std::vector<std::string> &changed, const std::string &prefix,
                  const SeenFolder *seen)
{
    std::vector<std::string> names;
    // The names are gathered before anything is removed, so removals do not disturb the reading of
    // the folder. If the listing fails, the names it did give are still worked through, but the
    // error kept here makes the entry last stay.
    int error = NamesAt(folder, names) ? 0 : errno;
    const size_t before = changed.size();
    for (const std::string &entry : names) {
        if (last != nullptr && entry == last)
            continue;
        struct stat st;
        int failed = 0;
        // An entry that went away since the listing is as good as removed and is no error.
        if (::fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            failed = errno == ENOENT ? 0 : errno;
        else if (seen != nullptr && entry == seen->name && !(S_ISDIR(st.st_mode) && seen->id.Is(st)))
            changed.push_back(prefix + entry);
        else if (S_ISDIR(st.st_mode))
            failed = RemoveTreeAt(folder, entry, st, changed, prefix);
        else if (::unlinkat(folder, entry.c_str(), 0) != 0)
            failed = errno;
        // A failure does not stop the loop: the other entries are still removed, and the first
        // error is the one reported.
        if (error == 0)
            error = failed;
    }
    // Comparing the size with the one at the start tells whether this folder added to changed,
    // whatever the caller had put there before. Anything left behind, by error or by refusal,
    // keeps last in place.
    if (last != nullptr && error == 0 && changed.size() == before && ::unlinkat(folder, last, 0) != 0 &&
        errno != ENOENT)
        error = errno;
    return error;
}

int RemoveTreeAt(int parent, const std::string &name, const struct stat &seen, std::vector<std::string> &changed,
                 const std::string &prefix)
{
    bool other = false;
    const int folder = OpenSeenFolderAt(parent, name, FolderId::Of(seen), other);
    if (folder < 0) {
        // Returning 0 here is deliberate: the caller learns of the refusal from the grown list,
        // which also keeps it from removing the folder above.
        if (other || errno == ELOOP || errno == ENOTDIR) {
            changed.push_back(prefix + name);
            return 0;
        }
        return errno == ENOENT ? 0 : errno;
    }
    const size_t before = changed.size();
    // The longer prefix makes reported paths relative to the top of the walk: with an empty prefix
    // and name "a", an entry "b" left inside is reported as "a/b".
    int error = EmptyFolderAt(folder, nullptr, changed, prefix + name + "/");
    ::close(folder);
    // What holds something that is not the program's stays; so does a
    // folder that is not empty once all it held was removed: what stands
    // there now, or came into it, is not the program's own.
    if (changed.size() == before && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && error == 0) {
        if (errno == ENOTEMPTY || errno == EEXIST)
            changed.push_back(prefix + name);
        else
            error = errno;
    }
    return error;
}

std::string MakeFreshFolderAt(int folder, const std::string &prefix)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int tries = 0; tries < 100; ++tries) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return std::string();
        std::string name = prefix;
        // The array's size counts its closing zero byte, hence the minus one: 62 characters
        // remain, and a byte of 200 gives index 14, the letter "o".
        for (const unsigned char byte : random)
            name += kChars[byte % (sizeof kChars - 1)];
        if (::mkdirat(folder, name.c_str(), 0700) == 0)
            return name;
        // Only a name already taken is worth another try; after any other error a new name would
        // not help.
        if (errno != EEXIST)
            return std::string();
    }
    errno = EEXIST;
    return std::string();
}

// Since the link itself is looked at, one that points nowhere still counts as being there.
bool Exists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsRegular(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsInsidePath(const std::string &path)
{
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos ||
        path.find('\\') != std::string::npos)
        return false;
    std::istringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        // An empty part comes from a doubled slash, as in "a//b", and is refused like the dot
        // names.
        if (part.empty() || part == "." || part == "..")
            return false;
    }
    // getline gives no empty part after a closing slash, so "a/" passes the loop and has to be
    // refused here.
    return path.back() != '/';
}

namespace {

// The regular files in the open folder and below it, after prefix: 0 or
// why not (ListFiles).
int ListFilesBelow(int folder, const std::string &prefix, std::vector<std::string> &files)
{
    std::vector<std::string> names;
    if (!NamesAt(folder, names))
        return errno;
    for (const std::string &name : names) {
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (S_ISREG(st.st_mode)) {
            files.push_back(prefix + name);
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            return ENOTSUP;
        const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The look above saw a folder; if a link or file has taken its place since, the answer is
        // the same as if the look had seen that.
        if (inner < 0)
            return errno == ELOOP || errno == ENOTDIR ? ENOTSUP : errno;
        const int error = ListFilesBelow(inner, prefix + name + "/", files);
        ::close(inner);
        if (error != 0)
            return error;
    }
    return 0;
}

} // namespace

int ListFiles(const std::string &folder, std::vector<std::string> &files)
{
    // The closing slash must go: with it the system would follow a link at the last step in spite
    // of O_NOFOLLOW. The path must not be empty.
    const std::string path = folder.substr(0, folder.size() - 1);
    const int open = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (open < 0)
        return errno == ELOOP || errno == ENOTDIR ? ENOTSUP : errno;
    const int error = ListFilesAt(open, files);
    ::close(open);
    return error;
}

int ListFilesAt(int folder, std::vector<std::string> &files)
{
    const int error = ListFilesBelow(folder, std::string(), files);
    // Sorting is done after a failure too, and covers whatever the caller's vector held before.
    std::sort(files.begin(), files.end());
    return error;
}

bool IsSeenAt(int folder, const std::string &relative, const FolderId &seen)
{
    const size_t slash = relative.rfind('/');
    const int in = slash == std::string::npos ? folder : OpenProgramFolder(folder, relative.substr(0, slash));
    if (in < 0)
        return false;
    struct stat st;
    const std::string last = slash == std::string::npos ? relative : relative.substr(slash + 1);
    const bool at = ::fstatat(in, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && seen.Is(st);
    // Only a descriptor opened here is closed; the caller's own stays open.
    if (in != folder)
        ::close(in);
    return at;
}

std::string FreeNameAt(int folder, const std::string &base)
{
    for (int n = 0; n < 1000; ++n) {
        const std::string name = base + (n == 0 ? std::string() : "." + std::to_string(n));
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return name;
    }
    return base;
}

bool RemoveTemporariesOf(int folder, const std::string &name)
{
    const std::string stem = name + VYR_PRIVATE_TEMP_MARK;
    const size_t unique = 6; // the letters or digits after the mark
    std::vector<std::string> names;
    NamesAt(folder, names);
    bool ok = true;
    for (const std::string &entry : names) {
        struct stat st;
        // The exact length together with the stem keeps out longer names that merely begin alike.
        // The removal stands before ok in the conjunction, so it is still tried after an earlier
        // one failed.
        if (entry.size() == stem.size() + unique && entry.compare(0, stem.size(), stem) == 0 &&
            ::fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ok = ::unlinkat(folder, entry.c_str(), 0) == 0 && ok;
    }
    return ok;
}

int FlushFolder(int folder) { return VYR_FlushFolder(folder) == 0 ? 0 : VYR_GetLastError(); }

QString ChangedPlaceText(const std::string &relative)
{
    return QStringLiteral("\"%1\" in the program folder changed while the restore was at work: what stands there "
                          "now is not the program's own, and nothing is read or changed through it")
        .arg(QFile::decodeName(relative.c_str()));
}

namespace {

CProgramPlace PlaceOf(PlaceState state, const std::string &step, int error)
{
    CProgramPlace place;
    place.state = state;
    place.step = step;
    place.error = error;
    return place;
}

// Not a real folder of its own there, by why it could not be opened.
CProgramPlace RefusedFolder(const std::string &step, int error, bool changed)
{
    // changed is tested first because the error is 0 in that case and would otherwise end as
    // kUnreachable without a reason.
    if (changed || error == ELOOP || error == ENOTDIR)
        return PlaceOf(PlaceState::kForeign, step, 0);
    if (error == ENOENT)
        return PlaceOf(PlaceState::kMissing, step, 0);
    return PlaceOf(PlaceState::kUnreachable, step, error);
}

// Without a slash rfind gives npos, and adding one wraps it to 0, so "maintain" comes back whole
// while "maintain/map" gives "map".
std::string LastStep(const std::string &relative) { return relative.substr(relative.rfind('/') + 1); }

} // namespace

CProgramFolders::CProgramFolders(const std::string &program) : m_path(program)
{
    m_program = OpenProgram(program, O_RDONLY);
    // The reason is kept because errno will be long overwritten when a later Open has to report
    // it.
    m_programError = m_program < 0 ? errno : 0;
}

CProgramFolders::~CProgramFolders()
{
    for (const auto &folder : m_folders)
        ::close(folder.second.fd);
    if (m_program >= 0)
        ::close(m_program);
}

int CProgramFolders::Parent(const std::string &relative) const
{
    const size_t slash = relative.rfind('/');
    if (slash == std::string::npos)
        return m_program;
    // The folder above is found because Open records each step before those inside it, and Look
    // drops a folder only together with all below it.
    const auto found = m_folders.find(relative.substr(0, slash));
    return found == m_folders.end() ? -1 : found->second.fd;
}

int CProgramFolders::Open(const std::string &relative, bool make, CProgramPlace &place)
{
    if (m_program < 0) {
        place = PlaceOf(PlaceState::kUnreachable, std::string(), m_programError);
        return -1;
    }
    size_t end = 0;
    int fd = m_program;
    while (end != std::string::npos) {
        // For "maintain/map" the first round finds the slash at 8 and takes "maintain"; the second
        // finds none, takes the whole path and ends the loop. An empty path gives an empty name
        // and is refused as kForeign.
        end = relative.find('/', end + 1);
        const std::string step = relative.substr(0, end);
        const std::string name = LastStep(step);
        if (name.empty() || name == "." || name == "..") {
            place = PlaceOf(PlaceState::kForeign, step, 0);
            return -1;
        }
        const auto open = m_folders.find(step);
        if (open != m_folders.end()) {
            // A folder already open is used without a new look at its name, even if something else
            // stands there by now.
            fd = open->second.fd;
            continue;
        }
        struct stat seen;
        if (::fstatat(fd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                place = PlaceOf(PlaceState::kUnreachable, step, errno);
                return -1;
            }
            if (!make) {
                place = PlaceOf(PlaceState::kMissing, step, 0);
                return -1;
            }
            // EEXIST means that something came to stand there since the look; the second look
            // below decides whether it is a folder.
            if (::mkdirat(fd, name.c_str(), 0700) != 0 && errno != EEXIST) {
                place = PlaceOf(PlaceState::kMissing, step, errno);
                return -1;
            }
            if (::fstatat(fd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
                place = RefusedFolder(step, errno, false);
                return -1;
            }
        }
        if (!S_ISDIR(seen.st_mode)) {
            place = PlaceOf(PlaceState::kForeign, step, 0);
            return -1;
        }
        bool changed = false;
        const int next = OpenSeenFolderAt(fd, name, FolderId::Of(seen), changed);
        if (next < 0) {
            place = RefusedFolder(step, errno, changed);
            return -1;
        }
        // From here the map owns the descriptor, which callers must not close. Steps opened before
        // a later one fails stay recorded for the next call.
        m_folders[step] = {next, FolderId::Of(seen)};
        fd = next;
    }
    place = PlaceOf(PlaceState::kOwn, std::string(), 0);
    return fd;
}

int CProgramFolders::Look(const std::string &relative, bool make, CProgramPlace &place)
{
    for (auto folder = m_folders.begin(); folder != m_folders.end();) {
        // The added slash keeps neighbours apart: looking at "maintain/map" drops "maintain/map/x"
        // but not "maintain/maps". Descriptors handed out earlier for the dropped folders are
        // closed and must not be used again.
        if (folder->first == relative || folder->first.compare(0, relative.size() + 1, relative + "/") == 0) {
            ::close(folder->second.fd);
            folder = m_folders.erase(folder);
        } else {
            ++folder;
        }
    }
    return Open(relative, make, place);
}

bool CProgramFolders::StillInPlace(CProgramPlace &place, const std::string &only) const
{
    for (const auto &folder : m_folders) {
        // With only set to "a/b/c", the folders "a", "a/b" and "a/b/c" are compared, and "a/x" is
        // passed over.
        if (!only.empty() && folder.first != only && only.compare(0, folder.first.size() + 1, folder.first + "/") != 0)
            continue;
        struct stat st;
        const int parent = Parent(folder.first);
        // Each name is looked up in the kept descriptor of the folder above it. The map's order
        // puts a folder before those in it, so when a whole branch was exchanged, its topmost
        // changed folder is named.
        if (parent < 0 || ::fstatat(parent, LastStep(folder.first).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !folder.second.id.Is(st)) {
            place = PlaceOf(PlaceState::kForeign, folder.first, 0);
            return false;
        }
    }
    return true;
}

} // namespace ViewBroker
