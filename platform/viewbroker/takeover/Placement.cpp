#include "viewbroker/takeover/Placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "viewbroker/DBOperation.h"
#include "viewbroker/FolderAt.h"
#include "viewbroker/ImportTakeOver.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/takeover/Files.h"
#include "viewbroker/takeover/PendingLook.h"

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

namespace {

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

} // namespace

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

QStringList UnplaceConfiguration(CPlacement &placement)
{
    QStringList stuck;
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
            if (place.state == PlaceState::kUnreachable)
                stuck << QStringLiteral("%1 (%2)").arg(FromUtf8(*file), ProgramPlaceText(place, in));
            continue;
        }
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                stuck << QStringLiteral("%1 (%2)").arg(FromUtf8(*file), ErrorText(errno));
            continue;
        }
        if (!IsSetFileAt(placement.files, *file, folder, name))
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
} // namespace takeover
} // namespace ViewBroker
