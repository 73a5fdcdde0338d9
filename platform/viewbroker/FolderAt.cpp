#include "viewbroker/FolderAt.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <QFile>
#include <QRandomGenerator>

#include "vyr/vyr.h"

namespace ViewBroker {

bool NamesAt(int folder, std::vector<std::string> &names)
{
    // A duplicate shares the folder's position: the listing starts over.
    const int listed = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        const int error = errno;
        if (listed >= 0)
            ::close(listed);
        errno = error;
        return false;
    }
    ::rewinddir(dir);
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
    if (::fstat(folder, &st) != 0 || !seen.Is(st)) {
        ::close(folder);
        changed = true;
        errno = 0;
        return -1;
    }
    return folder;
}

int FlushFolder(int folder) { return VYR_FlushFolder(folder) == 0 ? 0 : VYR_GetLastError(); }

std::string TempNameOf(const std::string &name)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string temp = name + VYR_PRIVATE_TEMP_MARK;
    for (int i = 0; i < 6; ++i)
        temp += kChars[QRandomGenerator::system()->bounded(static_cast<int>(sizeof kChars - 1))];
    return temp;
}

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
    if (changed || error == ELOOP || error == ENOTDIR)
        return PlaceOf(PlaceState::kForeign, step, 0);
    if (error == ENOENT)
        return PlaceOf(PlaceState::kMissing, step, 0);
    return PlaceOf(PlaceState::kUnreachable, step, error);
}

std::string LastStep(const std::string &relative) { return relative.substr(relative.rfind('/') + 1); }

} // namespace

CProgramFolders::CProgramFolders(const std::string &program)
{
    m_program = OpenProgram(program, O_RDONLY);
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
        end = relative.find('/', end + 1);
        const std::string step = relative.substr(0, end);
        const std::string name = LastStep(step);
        if (name.empty() || name == "." || name == "..") {
            place = PlaceOf(PlaceState::kForeign, step, 0);
            return -1;
        }
        const auto open = m_folders.find(step);
        if (open != m_folders.end()) {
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
        m_folders[step] = {next, FolderId::Of(seen)};
        fd = next;
    }
    place = PlaceOf(PlaceState::kOwn, std::string(), 0);
    return fd;
}

bool CProgramFolders::StillInPlace(CProgramPlace &place, const std::string &only) const
{
    for (const auto &folder : m_folders) {
        if (!only.empty() && folder.first != only && only.compare(0, folder.first.size() + 1, folder.first + "/") != 0)
            continue;
        struct stat st;
        const int parent = Parent(folder.first);
        if (parent < 0 || ::fstatat(parent, LastStep(folder.first).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !folder.second.id.Is(st)) {
            place = PlaceOf(PlaceState::kForeign, folder.first, 0);
            return false;
        }
    }
    return true;
}

} // namespace ViewBroker
