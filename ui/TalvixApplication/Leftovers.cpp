#include "Leftovers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <QFile>

#include "DBExportImpl.h"
#include "StartUpLog.h"
#include "viewbroker/DBOperation.h"
#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
#include "vyr/vyr.h"

namespace Talvix {

namespace {

#define kLeftoversSource "ui/TalvixApplication/Leftovers"
#define kLeftoversSignature "void Talvix::RemoveLeftoversOfKilledRuns(const QString &)"

enum class Kind {
    // A regular file "<name>" + mark + six characters: the private-file
    // writer's temporary of <name>.
    kWriterTemporary,
    // A folder named mark + six characters exactly, removed with what is in it.
    kPrivateFolder,
};

struct Leftover
{
    const char *folder; // in the program folder, "" for the folder itself
    Kind kind;
    const char *mark;
};

// Where the program writes through the private-file writer: its
// configuration files, keys and databases, the widget layout, the imported
// map pictures, and the copies in "maintain/" that the next start takes
// over. The picture and clip folders are the user's: never listed.
const Leftover kLeftovers[] = {
    {"", Kind::kWriterTemporary, VYR_PRIVATE_TEMP_MARK},
    {"WidgetLayout", Kind::kWriterTemporary, VYR_PRIVATE_TEMP_MARK},
    {"map", Kind::kWriterTemporary, VYR_PRIVATE_TEMP_MARK},
    {"maintain", Kind::kWriterTemporary, VYR_PRIVATE_TEMP_MARK},
    {"maintain/WidgetLayout", Kind::kWriterTemporary, VYR_PRIVATE_TEMP_MARK},
    {"maintain/map", Kind::kWriterTemporary, VYR_PRIVATE_TEMP_MARK},
    // An export's private copies of the databases and their key.
    {"maintain", Kind::kPrivateFolder, talvix::kExportStagingPrefix},
    // An import's staged files.
    {"maintain", Kind::kPrivateFolder, ViewBroker::kImportStagingPrefix},
};

// The six characters mkstemp and mkdtemp put in place of "XXXXXX".
const size_t kUniqueLength = 6;

bool IsUniqueChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool Matches(const std::string &name, const Leftover &leftover)
{
    const size_t mark = std::strlen(leftover.mark);
    // A writer's temporary follows the name of the file it was to become.
    const size_t stem = leftover.kind == Kind::kWriterTemporary ? 1 : 0;
    if (name.size() < stem + mark + kUniqueLength)
        return false;
    if (leftover.kind == Kind::kPrivateFolder && name.size() != mark + kUniqueLength)
        return false;
    const size_t at = name.size() - kUniqueLength - mark;
    if (name.compare(at, mark, leftover.mark) != 0)
        return false;
    for (size_t i = name.size() - kUniqueLength; i < name.size(); ++i)
        if (!IsUniqueChar(name[i]))
            return false;
    return true;
}

// The names in the folder (none when it cannot be listed); the folder's
// descriptor stays open.
std::vector<std::string> Names(int folder)
{
    std::vector<std::string> names;
    ViewBroker::NamesAt(folder, names);
    return names;
}

void TellRemoval(const std::string &path, bool removed)
{
    if (removed)
        StartUpInfo(Zezoz::FormatLogText("Removed [%s], left by a run that was cut off.", path.c_str()),
                    ZEZOZ_LOCATION(kLeftoversSource, kLeftoversSignature));
    else
        StartUpError(Zezoz::FormatLogText("Failed to remove [%s], left by a run that was cut off.", path.c_str()),
                     ZEZOZ_LOCATION(kLeftoversSource, kLeftoversSignature));
}

// Removes what the row finds in its folder and logs each path it found.
void RemoveIn(int program, const QString &programDir, const Leftover &leftover)
{
    // Only a folder of the program's own: never one reached through a link.
    const int folder = ViewBroker::OpenProgramFolder(program, leftover.folder);
    if (folder < 0)
        return;
    const std::string where = QFile::encodeName(programDir).toStdString() +
                              (*leftover.folder ? std::string(leftover.folder) + '/' : std::string());
    for (const std::string &name : Names(folder)) {
        if (!Matches(name, leftover))
            continue;
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        bool removed;
        if (leftover.kind == Kind::kWriterTemporary && S_ISREG(st.st_mode))
            removed = ::unlinkat(folder, name.c_str(), 0) == 0;
        else if (leftover.kind == Kind::kPrivateFolder && S_ISDIR(st.st_mode)) {
            // What came to stand in it meanwhile stays, with the folder.
            std::vector<std::string> changed;
            removed = ViewBroker::RemoveTreeAt(folder, name, st, changed) == 0 && changed.empty();
        }
        else
            continue; // not what the writer makes: not ours
        TellRemoval(where + name, removed);
    }
    ::close(folder);
}

// Removes the writer's temporaries of the file that the working file
// relative stands for, when a link leads there: regular files named after
// that very file and nothing else.
void RemoveBesideLinkedFile(const QString &programDir, const char *relative)
{
    const ViewBroker::CProgramPlace place = ViewBroker::InspectProgramPlace(
        QFile::encodeName(programDir).toStdString(), relative, ViewBroker::PlaceKind::kFile);
    if (!place.linked)
        return; // the rows above cover the program's own folders
    std::string file;
    if (VYR_FollowLinks(QFile::encodeName(programDir + QLatin1String(relative)).constData(), &file) != 0)
        return;
    const std::string::size_type slash = file.rfind('/');
    const std::string where = slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
    const std::string stem = file.substr(slash == std::string::npos ? 0 : slash + 1) + VYR_PRIVATE_TEMP_MARK;
    const int folder = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    const Leftover temporary = {"", Kind::kWriterTemporary, VYR_PRIVATE_TEMP_MARK};
    for (const std::string &name : Names(folder)) {
        if (name.compare(0, stem.size(), stem) != 0 || name.size() != stem.size() + kUniqueLength ||
            !Matches(name, temporary))
            continue;
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        TellRemoval(where + name, ::unlinkat(folder, name.c_str(), 0) == 0);
    }
    ::close(folder);
}

} // namespace

void RemoveLeftoversOfKilledRuns(const QString &programDir)
{
    const int program = ViewBroker::OpenProgram(QFile::encodeName(programDir).toStdString(), O_RDONLY);
    if (program < 0)
        return;
    for (const Leftover &leftover : kLeftovers)
        RemoveIn(program, programDir, leftover);
    ::close(program);
    QString folder = programDir;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // The working files the program saves through a link the operator made,
    // and the databases a damaged one of is replaced behind (the private-file
    // writer's temporary then lies beside the file the link points to,
    // outside the folders above).
    for (size_t i = 0; i < ViewBroker::kWorkingPlaceCount; ++i) {
        const ViewBroker::CWorkingPlace &working = ViewBroker::kWorkingPlaces[i];
        if (working.kind == ViewBroker::PlaceKind::kFile && (working.use == ViewBroker::WorkingUse::kSavedThroughLink ||
                                                             working.use == ViewBroker::WorkingUse::kDatabase))
            RemoveBesideLinkedFile(folder, working.name);
    }
}

} // namespace Talvix
