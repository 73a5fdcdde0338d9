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

} // namespace

CProgramPlace InspectProgramPlace(const std::string &program, const std::string &relative, PlaceKind kind)
{
    CProgramPlace place;
    std::vector<std::string> steps;
    if (!Steps(relative, steps)) {
        place.state = PlaceState::kForeign;
        place.step = relative;
        return place;
    }
    // Looked at, never opened for reading: a folder the program may only
    // pass through is still its own, and a FIFO at the end is never waited on.
    const int base = ::open(program.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) {
        place.error = errno;
        return place;
    }
    if (steps.empty()) {
        ::close(base);
        place.state = kind == PlaceKind::kFolder ? PlaceState::kOwn : PlaceState::kForeign;
        return place;
    }
    size_t failed = 0;
    const int folder = Walk(base, steps, steps.size() - 1, O_PATH, failed);
    const int walkError = errno;
    ::close(base);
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
    const bool right = kind == PlaceKind::kFolder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
    place.state = right ? PlaceState::kOwn : PlaceState::kForeign;
    if (!right)
        place.step = relative;
    return place;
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
    return place.state == PlaceState::kUnreachable ? ProgramPlaceUnreachable(step, place.error)
                                                   : ProgramPlaceRefusal(step);
}

} // namespace ViewBroker
