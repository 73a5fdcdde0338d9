#include "viewbroker/takeover/Untaken.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include <QString>

#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/takeover/ReadAt.h"
#include "viewbroker/takeover/SetAside.h"
#include "vyr/vyr.h"

namespace ViewBroker {
namespace takeover {

namespace {

const char kUntakenHead[] = "talvix-untaken-files 1";

// The record's entries, when it was read or is missing (none then);
// otherwise what the reader answered, and why.
WorkingRead ReadUntaken(CProgramFolders &folders, std::vector<UntakenFile> &files, QString &why)
{
    files.clear();
    std::vector<std::string> lines;
    const WorkingRead read = ReadRecordAt(folders.Program(), kUntakenRecord, kUntakenRecord, kUntakenHead, lines, why);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::istringstream words(lines[i]);
        unsigned long long dev = 0, ino = 0;
        UntakenFile file;
        if (!(words >> dev >> ino >> file.sha256) || words.get() != ' ')
            continue;
        std::getline(words, file.relative);
        if (file.sha256 == "-")
            file.sha256.clear();
        file.file = {static_cast<dev_t>(dev), static_cast<ino_t>(ino), true};
        if (IsInsidePath(file.relative))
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

// Whether the file seen as name in the open folder is the entry's file: the
// same file, or one holding the same bytes (a copy of the program folder).
bool IsEntryFile(const UntakenFile &entry, int folder, const std::string &name, const struct stat &seen)
{
    if (entry.file.Is(seen))
        return true;
    if (entry.sha256.empty())
        return false;
    struct stat st;
    std::string sha256;
    int error = 0;
    return HashFileAt(folder, name, st, sha256, error) == WorkingRead::kRead && sha256 == entry.sha256 &&
           st.st_dev == seen.st_dev && st.st_ino == seen.st_ino;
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
        if (entry.relative == relative && IsEntryFile(entry, folder, name, seen))
            return Untaken::kYes;
    }
    const int maintain = folders.Open(kMaintainPlace);
    return maintain >= 0 && IsOfSetAside(maintain, relative, seen) ? Untaken::kYes : Untaken::kNo;
}

int TakeOutUntaken(CProgramFolders &folders, int folder, const std::string &name, const std::string &relative,
                   int &flushed)
{
    flushed = 0;
    if (::unlinkat(folder, name.c_str(), 0) != 0)
        return errno;
    flushed = FlushFolder(folder);
    // Its entry goes once it is gone for good: one whose removal a power
    // cut undid is still known.
    std::vector<UntakenFile> recorded;
    QString why;
    if (flushed == 0 && ReadUntaken(folders, recorded, why) == WorkingRead::kRead) {
        std::vector<UntakenFile> kept;
        for (const UntakenFile &entry : recorded) {
            if (entry.relative != relative)
                kept.push_back(entry);
        }
        if (kept.size() != recorded.size())
            WriteUntaken(folders, kept);
    }
    return 0;
}

void ForgetGoneUntaken(CProgramFolders &folders)
{
    std::vector<UntakenFile> recorded;
    QString why;
    if (ReadUntaken(folders, recorded, why) != WorkingRead::kRead)
        return;
    const int maintain = folders.Open(kMaintainPlace);
    if (maintain < 0)
        return;
    std::vector<UntakenFile> kept;
    for (const UntakenFile &entry : recorded) {
        struct stat st;
        if (::fstatat(maintain, entry.relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
            kept.push_back(entry);
    }
    if (kept.size() != recorded.size())
        WriteUntaken(folders, kept);
}

} // namespace takeover
} // namespace ViewBroker
