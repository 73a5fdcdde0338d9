#include "viewbroker/ProgramPlace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <QCoreApplication>
#include <QFile>

#include "vyr/vyr.h"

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

// Walk from the program folder at the path program.
int WalkFrom(const std::string &program, const std::vector<std::string> &steps, size_t count, int flags,
             size_t &failed)
{
    const int base = OpenProgram(program, O_PATH);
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

// The state of a working place whose step could not be looked at through
// its links, as the system's stat tells it.
PlaceState StateOfWorkingError(int error)
{
    switch (error) {
    case ENOENT:
        return PlaceState::kMissing; // a link to nowhere yet: the save makes its file
    case ENOTDIR:
        return PlaceState::kForeign; // a file on the way
    default:
        return PlaceState::kUnreachable;
    }
}

// A working place, looked at as the system opens it: through the links of
// its working folders and of its last step. Only what is there in the end
// decides. A folder on the way that is no working place (maintain/ of a
// shipped default) is a restore place, walked as those are: never through
// a link.
CProgramPlace InspectWorking(const std::string &program, const std::vector<std::string> &steps,
                             const std::string &relative, PlaceKind kind)
{
    CProgramPlace place;
    place.working = true;
    place.step = relative;
    int folder = OpenProgram(program, O_PATH);
    if (folder < 0) {
        const int error = errno;
        place.state = StateOfWorkingError(error);
        place.error = place.state == PlaceState::kUnreachable ? error : 0;
        return place;
    }
    for (size_t i = 0;; ++i) {
        const bool last = i + 1 == steps.size();
        const bool working = last || IsWorkingPlace(Joined(steps, i + 1));
        struct stat st;
        // Which step, if any, is a link: told as used through it.
        if (working && !place.linked && ::fstatat(folder, steps[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            place.linked = true;
        if (last) {
            const bool seen = ::fstatat(folder, steps[i].c_str(), &st, 0) == 0;
            const int error = errno;
            ::close(folder);
            if (seen)
                return OfKind(place, st, kind, relative);
            place.state = StateOfWorkingError(error);
            place.error = place.state == PlaceState::kUnreachable ? error : 0;
            return place;
        }
        const int next =
            ::openat(folder, steps[i].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | (working ? 0 : O_NOFOLLOW));
        const int error = errno;
        ::close(folder);
        folder = next;
        if (folder < 0) {
            place.state = working ? StateOfWorkingError(error) : StateOfError(error);
            place.error = place.state == PlaceState::kUnreachable ? error : 0;
            if (!working) {
                // The restore folder on the way decided: told as one.
                place.working = false;
                place.step = Joined(steps, i + 1);
            }
            return place;
        }
    }
}

} // namespace

std::string Utf8(const QString &text) { return text.toUtf8().toStdString(); }

QString FromUtf8(const std::string &text) { return QString::fromUtf8(text.c_str()); }

QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

const CWorkingPlace kWorkingPlaces[] = {
    {"Setup.xml", PlaceKind::kFile, WorkingUse::kSavedThroughLink},
    {"DESetup.xml", PlaceKind::kFile, WorkingUse::kSavedThroughLink},
    {"ServerConfg.xml", PlaceKind::kFile, WorkingUse::kSavedThroughLink},
    {"ClientRestore.xml", PlaceKind::kFile, WorkingUse::kSavedThroughLink},
    {"WidgetLayout", PlaceKind::kFolder, WorkingUse::kWrittenInto},
    {"WidgetLayout/CustomWidgetLayout.xml", PlaceKind::kFile, WorkingUse::kSavedThroughLink},
    {"Entity", PlaceKind::kFile, WorkingUse::kDatabase},
    {"Local", PlaceKind::kFile, WorkingUse::kDatabase},
    {"System", PlaceKind::kFile, WorkingUse::kDatabase},
    {"Device", PlaceKind::kFile, WorkingUse::kDatabase},
    {"MainView", PlaceKind::kFile, WorkingUse::kDatabase},
    {"DevicePlugin.key", PlaceKind::kFile, WorkingUse::kWrittenInto},
    // The records of a damaged database replaced: removed once a start has
    // told the operator of it.
    {"Entity" VIEWBROKER_REPLACED_RECORD, PlaceKind::kFile, WorkingUse::kSavedThroughLink},
    {"Local" VIEWBROKER_REPLACED_RECORD, PlaceKind::kFile, WorkingUse::kSavedThroughLink},
    {"log", PlaceKind::kFolder, WorkingUse::kWrittenInto},
    {"ChannelCapture", PlaceKind::kFolder, WorkingUse::kWrittenInto},
    {"SkyvaneOpenSDKApp.conf", PlaceKind::kFile, WorkingUse::kReadOnly},
    // The shipped defaults the start copies from, by their place; a package
    // may lay them out as links to shared data.
    {"maintain/Setup.xml.benchmark", PlaceKind::kFile, WorkingUse::kReadOnly},
    {"maintain/DESetup.xml.benchmark", PlaceKind::kFile, WorkingUse::kReadOnly},
    {"schema", PlaceKind::kFolder, WorkingUse::kReadOnly},
    {"translations", PlaceKind::kFolder, WorkingUse::kReadOnly},
    {"Plugin.xml", PlaceKind::kFile, WorkingUse::kReadOnly},
    {"DeviceSim.ini", PlaceKind::kFile, WorkingUse::kReadOnly},
    {"client.log4cxx.properties", PlaceKind::kFile, WorkingUse::kReadOnly},
};
const size_t kWorkingPlaceCount = sizeof kWorkingPlaces / sizeof kWorkingPlaces[0];

bool IsWorkingPlace(const std::string &relative)
{
    for (const CWorkingPlace &place : kWorkingPlaces) {
        const std::string name = place.name;
        if (relative == name)
            return true;
        // What lies in a working folder, at any depth.
        if (place.kind == PlaceKind::kFolder && relative.size() > name.size() &&
            relative.compare(0, name.size(), name) == 0 && relative[name.size()] == '/')
            return true;
    }
    return false;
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

int OpenProgram(const std::string &program, int flags)
{
    return ::open(program.c_str(), flags | O_DIRECTORY | O_CLOEXEC);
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

bool IsLinkToNowhere(const std::string &program, const std::string &relative, std::string &target)
{
    const CProgramPlace place = InspectProgramPlace(program, relative, PlaceKind::kFile);
    if (!place.working || !place.linked || place.state != PlaceState::kMissing)
        return false;
    std::string path = program;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += relative;
    if (VYR_FollowLinks(path.c_str(), &target) != 0)
        target = path;
    return true;
}

QString LinkToNowhereText(const std::string &relative, const std::string &target)
{
    return QCoreApplication::translate("ViewBroker::ProgramPlace",
                                       "\"%1\" in the program folder is a link to %2, which is not there (a disk "
                                       "that is not mounted?)")
        .arg(QFile::decodeName(relative.c_str()), QFile::decodeName(target.c_str()));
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
        .arg(QFile::decodeName(step.c_str()), ErrorText(error));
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

QString WorkingFileNotRead(WorkingRead read, const std::string &relative, int error)
{
    if (read == WorkingRead::kUnreadable)
        return WorkingFileUnreadable(relative, error);
    // Worded as its place is looked at, so that one fact told by a read
    // and by a look at the place reads the same: a restore place is never
    // a working file's.
    CProgramPlace wrong;
    wrong.state = PlaceState::kForeign;
    wrong.working = IsWorkingPlace(relative);
    return ProgramPlaceText(wrong, relative);
}

WorkingRead ReadProgramFile(int folder, const char *name, FileLink last, size_t maxBytes,
                            const std::function<void(const char *, size_t)> &take, int &error, struct stat *seen)
{
    error = 0;
    // Not blocking: a FIFO opened for reading would wait for a writer
    // before the look below could refuse it.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (last == FileLink::kNoLink ? O_NOFOLLOW : 0);
    int fd;
    do {
        fd = ::openat(folder, name, flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        switch (error) {
        case ENOENT:
            return WorkingRead::kMissing;
        case ELOOP:   // a link where none is followed (or a loop of links)
        case ENOTDIR: // a file where a folder on the way belongs
        case ENXIO:   // a socket
            return WorkingRead::kWrongKind;
        default:
            return WorkingRead::kUnreadable;
        }
    }
    struct stat st;
    WorkingRead read = WorkingRead::kRead;
    if (::fstat(fd, &st) != 0) {
        error = errno;
        read = WorkingRead::kUnreadable;
    } else if (!S_ISREG(st.st_mode)) {
        read = WorkingRead::kWrongKind;
    }
    if (seen != nullptr && read == WorkingRead::kRead)
        *seen = st;
    char buffer[65536];
    size_t total = 0;
    while (read == WorkingRead::kRead && (maxBytes == kWholeFile || total <= maxBytes)) {
        const size_t want = maxBytes == kWholeFile ? sizeof buffer : std::min(sizeof buffer, maxBytes + 1 - total);
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = errno;
            read = WorkingRead::kUnreadable;
        } else if (got == 0) {
            break;
        } else {
            take(buffer, static_cast<size_t>(got));
            total += static_cast<size_t>(got);
        }
    }
    ::close(fd);
    return read;
}

WorkingRead ReadWorkingFile(const QString &path, size_t maxBytes, QByteArray &data, int &error)
{
    data.clear();
    const WorkingRead read = ReadProgramFile(
        AT_FDCWD, QFile::encodeName(path).constData(), FileLink::kThroughLink, maxBytes,
        [&data](const char *piece, size_t size) { data.append(piece, static_cast<int>(size)); }, error);
    // What a read cut off gave is no file's whole text.
    if (read != WorkingRead::kRead) {
        data.fill('\0');
        data.clear();
    }
    return read;
}

WorkingRead ReadProgramPlace(const std::string &program, const std::string &relative, size_t maxBytes,
                             QByteArray &data, int &error)
{
    data.clear();
    std::vector<std::string> steps;
    if (!Steps(relative, steps) || steps.empty()) {
        error = EINVAL;
        return WorkingRead::kWrongKind;
    }
    const auto take = [&data](const char *piece, size_t size) { data.append(piece, static_cast<int>(size)); };
    WorkingRead read;
    if (IsWorkingPlace(relative)) {
        std::string path = program;
        if (!path.empty() && path.back() != '/')
            path += '/';
        read = ReadProgramFile(AT_FDCWD, (path + relative).c_str(), FileLink::kThroughLink, maxBytes, take, error);
    } else {
        size_t failed = 0;
        const int folder = WalkFrom(program, steps, steps.size() - 1, O_PATH, failed);
        if (folder < 0) {
            error = errno;
            switch (StateOfError(error)) {
            case PlaceState::kMissing:
                return WorkingRead::kMissing;
            case PlaceState::kForeign:
                return WorkingRead::kWrongKind;
            default:
                return WorkingRead::kUnreadable;
            }
        }
        read = ReadProgramFile(folder, steps.back().c_str(), FileLink::kNoLink, maxBytes, take, error);
        ::close(folder);
    }
    if (read != WorkingRead::kRead) {
        data.fill('\0');
        data.clear();
    }
    return read;
}

QString WorkingFileUnreadable(const std::string &relative, int error)
{
    return QCoreApplication::translate("ViewBroker::ProgramPlace",
                                       "\"%1\" in the program folder could not be read (%2), and it is left as it is")
        .arg(QFile::decodeName(relative.c_str()), ErrorText(error));
}

} // namespace ViewBroker
