#include "viewbroker/ProgramPlace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <QCoreApplication>
#include <QFile>

namespace ViewBroker {

namespace {

// The steps of relative; false when one is empty, "." or "..".
bool Steps(const std::string &relative, std::vector<std::string> &steps)
{
    if (relative.empty())
        return true;
    size_t start = 0;
    for (;;) {
        const size_t end = relative.find('/', start);
        const std::string step = relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (step.empty() || step == "." || step == "..")
            return false;
        steps.push_back(step);
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

std::string Joined(const std::vector<std::string> &steps, size_t count)
{
    std::string joined;
    for (size_t i = 0; i < count; ++i)
        joined += (i == 0 ? "" : "/") + steps[i];
    return joined;
}

// Opens the first count steps below base as folders, each below the one
// before it and never through a link: the last one's descriptor, or -1
// with errno and failed the step that stopped the walk.
int Walk(int base, const std::vector<std::string> &steps, size_t count, int flags, size_t &failed)
{
    int fd = ::fcntl(base, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; fd >= 0 && i < count; ++i) {
        const int next = ::openat(fd, steps[i].c_str(), flags | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(fd);
        fd = next;
        if (fd < 0) {
            failed = i;
            errno = error;
        }
    }
    return fd;
}

// What Walk's failed step is when the program folder itself could not be
// opened.
const size_t kProgramItself = static_cast<size_t>(-1);

// Walk from the program folder at the path program, which may be reached
// through a link (it is where the program was put).
int WalkFrom(const std::string &program, const std::vector<std::string> &steps, size_t count, int flags,
             size_t &failed)
{
    const int base = ::open(program.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) {
        failed = kProgramItself;
        return -1;
    }
    const int folder = Walk(base, steps, count, flags, failed);
    const int error = errno;
    ::close(base);
    errno = error;
    return folder;
}

PlaceState StateOfError(int error)
{
    switch (error) {
    case ENOENT:
        return PlaceState::kMissing;
    case ELOOP:   // a link where a folder belongs
    case ENOTDIR: // a file there, or a link (O_PATH opens one as itself)
        return PlaceState::kForeign;
    default:
        return PlaceState::kUnreachable;
    }
}

// The place found at its last step: the program's own when it is of the
// kind asked for.
CProgramPlace OfKind(CProgramPlace place, const struct stat &st, PlaceKind kind, const std::string &relative)
{
    const bool right = kind == PlaceKind::kFolder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
    place.state = right ? PlaceState::kOwn : PlaceState::kForeign;
    if (!right)
        place.step = relative;
    return place;
}

// A working place, looked at as the system opens it: through links, at
// every step. Only what is there in the end decides.
CProgramPlace InspectWorking(const std::string &program, const std::vector<std::string> &steps,
                             const std::string &relative, PlaceKind kind)
{
    CProgramPlace place;
    place.working = true;
    std::string path = program;
    if (!path.empty() && path.back() != '/')
        path += '/';
    // Which step, if any, is a link: told as used through it.
    for (size_t i = 0; i < steps.size(); ++i) {
        path += (i == 0 ? "" : "/") + steps[i];
        struct stat st;
        if (!place.linked && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            place.linked = true;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        place.step = relative;
        if (error == ENOENT) {
            place.state = PlaceState::kMissing; // a link to nowhere yet: the save makes its file
        } else if (error == ENOTDIR) {
            place.state = PlaceState::kForeign; // a file on the way
        } else {
            place.state = PlaceState::kUnreachable;
            place.error = error;
        }
        return place;
    }
    return OfKind(place, st, kind, relative);
}

bool EndsWith(const std::string &text, const char *end)
{
    const size_t size = std::strlen(end);
    return text.size() >= size && text.compare(text.size() - size, size, end) == 0;
}

} // namespace

bool IsWorkingPlace(const std::string &relative)
{
    // Folders whose contents are working files too.
    static const char *const kFolders[] = {"WidgetLayout", "log", "ChannelCapture", "schema", "translations"};
    static const char *const kFiles[] = {
        "Setup.xml", "DESetup.xml", "ServerConfg.xml", "ClientRestore.xml", "Entity", "Local", "System", "Device",
        "MainView", "DevicePlugin.key", "Plugin.xml", "DeviceSim.ini", "SkyvaneOpenSDKApp.conf",
        "client.log4cxx.properties"};
    const std::string first = relative.substr(0, relative.find('/'));
    for (const char *folder : kFolders)
        if (first == folder)
            return true;
    if (first.size() == relative.size()) {
        for (const char *file : kFiles)
            if (relative == file)
                return true;
    }
    // A shipped default: only ever read, and a package may lay it out as a
    // link to shared data.
    return EndsWith(relative, ".benchmark");
}

CProgramPlace InspectProgramPlace(const std::string &program, const std::string &relative, PlaceKind kind)
{
    CProgramPlace place;
    std::vector<std::string> steps;
    if (!Steps(relative, steps)) {
        place.state = PlaceState::kForeign;
        place.step = relative;
        return place;
    }
    if (!steps.empty() && IsWorkingPlace(relative))
        return InspectWorking(program, steps, relative, kind);
    // Looked at, never opened for reading: a folder the program may only
    // pass through is still its own, and a FIFO at the end is never waited on.
    size_t failed = 0;
    const int folder = WalkFrom(program, steps, steps.empty() ? 0 : steps.size() - 1, O_PATH, failed);
    const int walkError = errno;
    if (folder < 0 && failed == kProgramItself) {
        place.error = walkError;
        return place;
    }
    if (steps.empty()) {
        ::close(folder);
        place.state = kind == PlaceKind::kFolder ? PlaceState::kOwn : PlaceState::kForeign;
        return place;
    }
    if (folder < 0) {
        place.state = StateOfError(walkError);
        place.error = place.state == PlaceState::kUnreachable ? walkError : 0;
        place.step = Joined(steps, failed + 1);
        return place;
    }
    struct stat st;
    const bool seen = ::fstatat(folder, steps.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const int error = errno;
    ::close(folder);
    if (!seen) {
        place.state = error == ENOENT ? PlaceState::kMissing : PlaceState::kUnreachable;
        place.error = error == ENOENT ? 0 : error;
        place.step = relative;
        return place;
    }
    return OfKind(place, st, kind, relative);
}

CProgramPlace InspectProgramPath(const QString &strProgram, const QString &strPath, PlaceKind kind)
{
    if (!strPath.startsWith(strProgram)) {
        // Not in the program folder at all: no place of the program's.
        CProgramPlace place;
        place.state = PlaceState::kForeign;
        place.step = QFile::encodeName(strPath).toStdString();
        return place;
    }
    QString relative = strPath.mid(strProgram.size());
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    return InspectProgramPlace(QFile::encodeName(strProgram).toStdString(), QFile::encodeName(relative).toStdString(),
                               kind);
}

int OpenProgramFolder(int program, const std::string &relative)
{
    std::vector<std::string> steps;
    if (!Steps(relative, steps)) {
        errno = ENOTDIR;
        return -1;
    }
    size_t failed = 0;
    return Walk(program, steps, steps.size(), O_RDONLY, failed);
}

int OpenProgramPlace(const std::string &program, const std::string &relative)
{
    std::vector<std::string> steps;
    if (!Steps(relative, steps)) {
        errno = ENOTDIR;
        return -1;
    }
    size_t failed = 0;
    return WalkFrom(program, steps, steps.size(), O_RDONLY, failed);
}

QString ProgramPlaceRefusal(const std::string &step)
{
    return QCoreApplication::translate("ViewBroker::ProgramPlace",
                                       "\"%1\" in the program folder is a link, or not the folder or file the "
                                       "program keeps there: it is not the program's own, and nothing is read or "
                                       "changed through it")
        .arg(QFile::decodeName(step.c_str()));
}

QString ProgramPlaceUnreachable(const std::string &step, int error)
{
    return QCoreApplication::translate("ViewBroker::ProgramPlace", "\"%1\" in the program folder could not be looked at: %2")
        .arg(QFile::decodeName(step.c_str()), QString::fromLocal8Bit(std::strerror(error)));
}

QString ProgramPlaceText(const CProgramPlace &place, const std::string &relative)
{
    const std::string &step = place.step.empty() ? relative : place.step;
    if (place.state == PlaceState::kUnreachable)
        return ProgramPlaceUnreachable(step, place.error);
    if (place.working) {
        // A link is used there: only the wrong kind is refused.
        return QCoreApplication::translate("ViewBroker::ProgramPlace",
                                           "\"%1\" in the program folder is not the folder or file the program "
                                           "keeps there, and nothing is read or changed through it")
            .arg(QFile::decodeName(step.c_str()));
    }
    return ProgramPlaceRefusal(step);
}

} // namespace ViewBroker
