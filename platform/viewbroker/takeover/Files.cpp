/*
 * Looks at, reads, hashes, flushes and removes files and folders with errors handed back as
 * values, by errno or as false. Removal is a pair of functions that call each other: EmptyFolderAt
 * walks an open folder and hands each subfolder to RemoveTreeAt, which opens it, empties it
 * through EmptyFolderAt and then removes it. Both append to one shared list, changed, and compare
 * its size before and after to learn whether something below was left standing. The path helpers
 * join by plain concatenation, so the program folder must come with its closing '/'.
 */
#include "viewbroker/takeover/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include "viewbroker/FolderAt.h"
#include "viewbroker/ImportTakeOver.h"
#include "viewbroker/ProgramPlace.h"

namespace ViewBroker {
namespace takeover {

std::string Utf8(const QString &text) { return text.toUtf8().toStdString(); }
// Goes through c_str(), so text after an embedded NUL is dropped.
QString FromUtf8(const std::string &text) { return QString::fromUtf8(text.c_str()); }

bool MakeDir(const std::string &path)
{
    if (mkdir(path.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    // Looked at without its closing '/': with it, lstat follows a link.
    std::string entry = path;
    // Stops at one character, so that "/" itself stays "/".
    while (entry.size() > 1 && entry.back() == '/')
        entry.pop_back();
    struct stat st;
    if (lstat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    // The lstat above may have set another errno; the caller gets the reason mkdir gave.
    errno = EEXIST;
    return false;
}

int EmptyFolderAt(int folder, const char *last, std::vector<std::string> &changed,
                  const std::string &prefix, const SeenFolder *seen)
{
    std::vector<std::string> names;
    int error = NamesAt(folder, names) ? 0 : errno;
    // The list may already hold entries from folders handled earlier, so only growth from here on
    // counts for this folder.
    const size_t before = changed.size();
    // A failure does not end the loop: the rest is still removed, and the first error is the one
    // returned. An entry already gone (ENOENT) counts as removed.
    for (const std::string &entry : names) {
        if (last != nullptr && entry == last)
            continue;
        struct stat st;
        int failed = 0;
        if (::fstatat(folder, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            failed = errno == ENOENT ? 0 : errno;
        else if (seen != nullptr && entry == seen->name && !(S_ISDIR(st.st_mode) && seen->id.Is(st)))
            changed.push_back(prefix + entry);
        else if (S_ISDIR(st.st_mode))
            failed = RemoveTreeAt(folder, entry, st, changed, prefix);
        else if (::unlinkat(folder, entry.c_str(), 0) != 0)
            failed = errno;
        if (error == 0)
            error = failed;
    }
    // Whatever failed or was left in place above keeps last standing too, so it never goes before
    // the others.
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
        // ELOOP and ENOTDIR mean that a link or a non-folder took the name after the caller's
        // fstatat, so it is reported like another folder would be.
        if (other || errno == ELOOP || errno == ENOTDIR) {
            changed.push_back(prefix + name);
            return 0;
        }
        return errno == ENOENT ? 0 : errno;
    }
    // One entry left deep down keeps every folder above it: once "a/b/c" is added, neither "a/b"
    // nor "a" is removed, as each level sees the list grown.
    const size_t before = changed.size();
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

// Any lstat failure counts as absent, not only ENOENT.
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

namespace {

// What is at path itself (a link is not followed).
Entry KindOf(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return Entry::Missing;
    return S_ISDIR(st.st_mode) ? Entry::Folder : Entry::Other;
}

} // namespace

QString ErrorText(int error) { return QString::fromLocal8Bit(strerror(error)); }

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
    // A foreign place and one that could not be looked at are the same to the caller; RefusalOf
    // looks again to word the difference.
    return Entry::Other;
}

QString RefusalOf(const std::string &program, const char *relative)
{
    return ProgramPlaceText(InspectProgramPlace(program, relative, PlaceKind::kFolder), relative);
}

std::string MaintainFolder(const std::string &program)
{
    // sizeof counts the closing NUL, so 2 less drops that and the '/': for "maintain/" it is 10,
    // and 8 characters are kept. This holds only while the constant is an array, not a pointer.
    return program + std::string(kMaintainDir, sizeof kMaintainDir - 2);
}

std::string PendingFolder(const std::string &program) { return program + kMaintainDir + kPendingDir; }

int SyncFolder(const std::string &folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_DIRECTORY);
    if (fd < 0)
        return errno;
    const int error = FlushFolder(fd);
    close(fd);
    return error;
}

// Judges the text alone and looks at nothing on the disk: "a/b" passes, while "/a", "a//b" and
// "a/../b" do not.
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
    // getline gives no empty part after a last '/', so "a/" gets through the loop and is refused
    // here.
    return path.back() != '/';
}

bool ListFiles(const std::string &folder, std::vector<std::string> &files)
{
    // The closing '/' is cut off because lstat would follow a link with it.
    if (KindOf(folder.substr(0, folder.size() - 1)) != Entry::Folder)
        return false;
    const QString base = FromUtf8(folder);
    QDirIterator it(base, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    bool ok = true;
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Asked first, because isFile and isDir answer for a link's target. The walk goes on after
        // a link, so files still gets the remaining names when the result is false.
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

// Unlike HashFileAt, this follows a link at path. On failure size and hex keep their old values.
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

bool ReadText(const std::string &path, std::string &text)
{
    if (!IsRegular(path))
        return false;
    QFile file(FromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    text = file.readAll().toStdString();
    // readAll gives what it got before an error, so text may hold a part when this is false.
    return file.error() == QFile::NoError;
}

// A closing newline adds no empty line, but one in between is kept: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

namespace {

// Reads the regular file name of the open folder, never through a link nor
// waited on, handing each piece read to take; st gets what it is. False
// with errno when it cannot be read (EINVAL: no regular file).
bool ReadRegularAt(int folder, const char *name, struct stat &st, const std::function<void(const char *, size_t)> &take)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        ok = false;
        errno = EINVAL;
    }
    char buffer[65536];
    // A read broken off by a signal (EINTR) is simply tried again. On a later error, take has
    // already had the earlier pieces.
    while (ok) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            take(buffer, static_cast<size_t>(got));
        else if (got == 0)
            break;
        else if (errno != EINTR)
            ok = false;
    }
    // close may change errno, which the caller reads for the reason.
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

} // namespace

bool ReadTextAt(int folder, const char *name, std::string &text)
{
    // Pieces are appended, so old text must go first; after a failed read a part may remain.
    text.clear();
    struct stat st;
    return ReadRegularAt(folder, name, st, [&text](const char *data, size_t size) { text.append(data, size); });
}

bool HashFileAt(int folder, const std::string &name, struct stat &st, std::string &hex)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!ReadRegularAt(folder, name.c_str(), st,
                       [&hash](const char *data, size_t size) { hash.addData(data, static_cast<int>(size)); }))
        return false;
    hex = hash.result().toHex().toStdString();
    return true;
}

std::string FreeName(const std::string &program, const std::string &base)
{
    // Tries base, then ".1" to ".999". The name is only looked up, not reserved; when all are
    // taken, base comes back.
    for (int n = 0; n < 1000; ++n) {
        const std::string name = base + (n == 0 ? std::string() : "." + std::to_string(n));
        if (!Exists(program + kMaintainDir + name))
            return name;
    }
    return base;
}
} // namespace takeover
} // namespace ViewBroker
