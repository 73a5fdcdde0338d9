#include "viewbroker/takeover/PendingSet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <QString>

#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/takeover/PendingLook.h"
#include "viewbroker/takeover/ReadAt.h"

namespace ViewBroker {
namespace takeover {

bool ParseManifest(const std::string &text, Listed &listed)
{
    const std::vector<std::string> lines = Lines(text);
    if (lines.empty() || lines[0] != kManifestHead)
        return false;
    for (size_t i = 1; i < lines.size(); ++i) {
        if (i == 1 && lines[i].compare(0, std::strlen(kManifestId), kManifestId) == 0)
            continue;
        std::istringstream line(lines[i]);
        long long size = -1;
        std::string hex;
        if (!(line >> size >> hex) || line.get() != ' ')
            return false;
        std::string path;
        std::getline(line, path);
        if (!IsInsidePath(path) || size < 0 || !listed.emplace(path, std::make_pair(size, hex)).second)
            return false;
    }
    return true;
}

bool IsLogOfListed(const std::string &file, const Listed &listed)
{
    for (const char *suffix : kJournals) {
        const size_t length = std::strlen(suffix);
        if (file.size() > length && file.compare(file.size() - length, length, suffix) == 0 &&
            listed.count(file.substr(0, file.size() - length)) != 0)
            return true;
    }
    return false;
}

namespace {

// What the operator hears of a file of the pending set (relative to it)
// that could not be read.
QString NotReadInSet(WorkingRead read, const std::string &relative, int error)
{
    return RestoreFileNotRead(read, std::string(kPendingPlace) + "/" + relative, error);
}

} // namespace

Verified VerifyPending(const std::string &pending, std::vector<std::string> &files, QString &why)
{
    std::string text;
    int error = 0;
    const WorkingRead list = ReadTextAt(AT_FDCWD, (pending + kManifest).c_str(), text, error);
    if (list == WorkingRead::kMissing) {
        why = QStringLiteral("its list of files is missing");
        return Verified::kIncomplete;
    }
    // The look read it a moment ago: one that cannot be read now waits.
    if (list != WorkingRead::kRead) {
        why = NotReadInSet(list, kManifest, error);
        return Verified::kUnreadable;
    }
    Listed listed;
    if (!ParseManifest(text, listed)) {
        why = QStringLiteral("its list of files cannot be read");
        return Verified::kIncomplete;
    }
    std::vector<std::string> present;
    error = ListFiles(pending + kFilesDir, present);
    if (error == ENOTSUP || error == ENOENT) {
        why = QStringLiteral("it holds something that is not a file");
        return Verified::kIncomplete;
    }
    if (error != 0) {
        why = QStringLiteral("a folder in \"%1/%2\" in the program folder could not be read (%3), and it is left as "
                             "it is")
                  .arg(QLatin1String(kPendingPlace), QLatin1String(kFilesDir), ErrorText(error));
        return Verified::kUnreadable;
    }
    for (const std::string &file : present) {
        if (listed.count(file) != 0)
            continue;
        // A log that reading a database of the set left beside it when the
        // start was killed: the set is only read, so it holds nothing.
        if (!IsLogOfListed(file, listed)) {
            why = QStringLiteral("the file %1 is not in its list").arg(FromUtf8(file));
            return Verified::kIncomplete;
        }
        unlink((pending + kFilesDir + file).c_str());
    }
    for (const auto &entry : listed) {
        struct stat st;
        std::string hex;
        const WorkingRead read = HashFileAt(AT_FDCWD, pending + kFilesDir + entry.first, st, hex, error);
        if (read == WorkingRead::kMissing || read == WorkingRead::kWrongKind) {
            why = read == WorkingRead::kMissing
                      ? QStringLiteral("the file %1 is missing").arg(FromUtf8(entry.first))
                      : QStringLiteral("it holds something that is not a file");
            return Verified::kIncomplete;
        }
        if (read != WorkingRead::kRead) {
            why = NotReadInSet(read, kFilesDir + entry.first, error);
            return Verified::kUnreadable;
        }
        if (st.st_size != entry.second.first || hex != entry.second.second) {
            why = QStringLiteral("the file %1 is not as it was imported").arg(FromUtf8(entry.first));
            return Verified::kIncomplete;
        }
    }
    files.clear();
    for (const auto &entry : listed)
        files.push_back(entry.first);
    return Verified::kWhole;
}

std::vector<std::string> SetFiles(const std::string &set)
{
    std::vector<std::string> files;
    ListFiles(set + kFilesDir, files);
    return files;
}

} // namespace takeover
} // namespace ViewBroker
