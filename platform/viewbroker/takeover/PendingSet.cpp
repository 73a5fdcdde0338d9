#include "viewbroker/takeover/PendingSet.h"

#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <QString>

#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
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

bool VerifyPending(const std::string &pending, std::vector<std::string> &files, QString &why)
{
    std::string text;
    if (!ReadText(pending + kManifest, text)) {
        why = QStringLiteral("its list of files is missing");
        return false;
    }
    Listed listed;
    if (!ParseManifest(text, listed)) {
        why = QStringLiteral("its list of files cannot be read");
        return false;
    }
    std::vector<std::string> present;
    if (!ListFiles(pending + kFilesDir, present)) {
        why = QStringLiteral("it holds something that is not a file");
        return false;
    }
    std::vector<std::string> kept;
    for (const std::string &file : present) {
        if (listed.count(file) != 0) {
            kept.push_back(file);
            continue;
        }
        // A log that reading a database of the set left beside it when the
        // start was killed: the set is only read, so it holds nothing.
        if (!IsLogOfListed(file, listed)) {
            why = QStringLiteral("the file %1 is not in its list").arg(FromUtf8(file));
            return false;
        }
        unlink((pending + kFilesDir + file).c_str());
    }
    for (const auto &entry : listed) {
        qint64 size = 0;
        std::string hex;
        if (!HashFile(pending + kFilesDir + entry.first, size, hex)) {
            why = QStringLiteral("the file %1 is missing").arg(FromUtf8(entry.first));
            return false;
        }
        if (size != entry.second.first || hex != entry.second.second) {
            why = QStringLiteral("the file %1 is not as it was imported").arg(FromUtf8(entry.first));
            return false;
        }
    }
    files = kept;
    return true;
}

std::vector<std::string> SetFiles(const std::string &set)
{
    std::vector<std::string> files;
    ListFiles(set + kFilesDir, files);
    return files;
}

} // namespace takeover
} // namespace ViewBroker
