#include "viewbroker/takeover/Untaken.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QString>

#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/takeover/Placement.h"
#include "viewbroker/takeover/ReadAt.h"
#include "viewbroker/takeover/SetAside.h"
#include "vyr/vyr.h"

namespace ViewBroker {
namespace takeover {

namespace {

const char kUntakenHead[] = "talvix-untaken-files 1";

// Whether text is a SHA-256 in hex, as the record holds one.
bool IsSha256(const std::string &text)
{
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The record's entries, when it was read or is missing (none then);
// otherwise what the reader answered, and why. A record cut inside a line,
// or with a line that is no entry, is not read at all: the entry lost may
// be the one that keeps a file from being taken over.
WorkingRead ReadUntaken(CProgramFolders &folders, std::vector<UntakenFile> &files, QString &why)
{
    files.clear();
    std::vector<std::string> lines;
    const WorkingRead read = ReadRecordAt(folders.Program(), kUntakenRecord, kUntakenRecord,
                                          kUntakenHead, lines, why, true);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::istringstream words(lines[i]);
        unsigned long long dev = 0, ino = 0;
        UntakenFile file;
        const bool entry = words >> dev >> ino >> file.sha256 && words.get() == ' ' &&
                           std::getline(words, file.relative) && IsInsidePath(file.relative) &&
                           (file.sha256 == "-" || IsSha256(file.sha256));
        if (!entry) {
            files.clear();
            why = NoRecordText(kUntakenRecord);
            return WorkingRead::kUnreadable;
        }
        if (file.sha256 == "-")
            file.sha256.clear();
        file.file = {static_cast<dev_t>(dev), static_cast<ino_t>(ino), true};
        files.push_back(file);
    }
    return read;
}

// Writes the record with these entries, or removes it when there are none:
// 0, or why not.
int WriteUntaken(CProgramFolders &folders, const std::vector<UntakenFile> &files)
{
    if (files.empty()) {
        if (::unlinkat(folders.Program(), kUntakenRecord, 0) != 0 && errno != ENOENT)
            return errno;
        return FlushFolder(folders.Program());
    }
    std::string text = std::string(kUntakenHead) + "\n";
    for (const UntakenFile &file : files)
        text += std::to_string(file.file.dev) + " " + std::to_string(file.file.ino) + " " +
                (file.sha256.empty() ? std::string("-") : file.sha256) + " " + file.relative + "\n";
    return VYR_WritePrivateFileAt(folders.Program(), kUntakenRecord, text.data(), text.size()) == 0
               ? 0
               : VYR_GetLastError();
}

// Writes the record without the entries gone says are gone; one that
// cannot be read stays as it is.
QString Strike(CProgramFolders &folders, const std::function<bool(const UntakenFile &)> &gone)
{
    std::vector<UntakenFile> recorded;
    QString why;
    const WorkingRead read = ReadUntaken(folders, recorded, why);
    if (read != WorkingRead::kRead)
        return read == WorkingRead::kMissing ? QString() : why;
    std::vector<UntakenFile> kept;
    for (const UntakenFile &entry : recorded) {
        if (!gone(entry))
            kept.push_back(entry);
    }
    if (kept.size() != recorded.size())
        WriteUntaken(folders, kept);
    return QString();
}

// Whether the file seen as name in the open folder (at relative below
// maintain/) is the entry's: one holding its bytes, read as the very file
// seen. An entry without its bytes, or a file that cannot be read, leaves
// it not known (why says why).
Untaken IsEntryFile(const UntakenFile &entry, int folder, const std::string &name,
                    const std::string &relative, const struct stat &seen, QString &why)
{
    if (entry.sha256.empty()) {
        if (!entry.file.Is(seen))
            return Untaken::kNo;
        why = QStringLiteral("\"%1\" names \"%2%3\" as a file of an import set aside, but not what "
                             "it held, so it "
                             "is not known to be that file")
                  .arg(QLatin1String(kUntakenRecord), QLatin1String(kMaintainDir),
                       FromUtf8(relative));
        return Untaken::kUnread;
    }
    struct stat st;
    std::string sha256;
    int error = 0;
    const WorkingRead read = HashFileAt(folder, name, st, sha256, error);
    if (read != WorkingRead::kRead) {
        why = WorkingFileNotRead(read, kMaintainDir + relative, error);
        return Untaken::kUnread;
    }
    return sha256 == entry.sha256 && st.st_dev == seen.st_dev && st.st_ino == seen.st_ino
               ? Untaken::kYes
               : Untaken::kNo;
}

} // namespace

bool RecordUntaken(CProgramFolders &folders, const std::vector<UntakenFile> &files, QString &why)
{
    std::vector<UntakenFile> recorded;
    const WorkingRead read = ReadUntaken(folders, recorded, why);
    if (read != WorkingRead::kRead && read != WorkingRead::kMissing)
        return false;
    for (const UntakenFile &file : files) {
        bool known = false;
        for (UntakenFile &entry : recorded) {
            if (entry.relative == file.relative) {
                entry = file; // what stands there now
                known = true;
            }
        }
        if (!known)
            recorded.push_back(file);
    }
    const int error = WriteUntaken(folders, recorded);
    if (error != 0)
        why = ErrorText(error);
    return error == 0;
}

Untaken LookUntaken(CProgramFolders &folders, int folder, const std::string &name, const std::string &relative,
                    const struct stat &seen, QString &why)
{
    std::vector<UntakenFile> recorded;
    const WorkingRead read = ReadUntaken(folders, recorded, why);
    if (read != WorkingRead::kRead && read != WorkingRead::kMissing)
        return Untaken::kUnread;
    for (const UntakenFile &entry : recorded) {
        if (entry.relative != relative)
            continue;
        const Untaken is = IsEntryFile(entry, folder, name, relative, seen, why);
        if (is != Untaken::kNo)
            return is;
    }
    const int maintain = folders.Open(kMaintainPlace);
    return maintain >= 0 && IsOfSetAside(maintain, relative, seen) ? Untaken::kYes : Untaken::kNo;
}

int TakeOutUntaken(CProgramFolders &folders, int folder, const std::string &name,
                   const std::string &relative, const struct stat &seen, int &flushed)
{
    flushed = 0;
    // The file judged, never what came to stand at its name since.
    errno = 0;
    if (!IsSeenAt(folder, name, FolderId::Of(seen)))
        return errno != 0 ? errno : ESTALE;
    if (::unlinkat(folder, name.c_str(), 0) != 0)
        return errno;
    flushed = FlushFolder(folder);
    // Its entry goes once it is gone for good: one whose removal a power
    // cut undid is still known.
    if (flushed == 0)
        Strike(folders,
               [&relative](const UntakenFile &entry) { return entry.relative == relative; });
    return 0;
}

QString ForgetGoneUntaken(const std::string &program)
{
    CProgramFolders folders(program);
    return Strike(folders, [&folders](const UntakenFile &entry) {
        CProgramPlace place;
        const int folder = folders.Open(MaintainFolderOf(entry.relative), false, place);
        if (folder < 0)
            return place.state == PlaceState::kMissing && place.error == 0;
        struct stat st;
        const std::string name = entry.relative.substr(entry.relative.rfind('/') + 1);
        return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
    });
}

void ForgetPlacedUntaken(CProgramFolders &folders, const std::vector<std::string> &relatives)
{
    if (relatives.empty())
        return;
    Strike(folders, [&relatives](const UntakenFile &entry) {
        return std::find(relatives.begin(), relatives.end(), entry.relative) != relatives.end();
    });
}

} // namespace takeover
} // namespace ViewBroker
