/*
 * Keeps a small text file that maps the digest of a set to the reason it is refused. Nothing is
 * cached: each lookup or change reads the whole file again through RefusedSets, and RecordRefused
 * writes it whole with the new set added. A missing file counts as an empty record, while one that
 * is there but unreadable stops both writing and removal. ForgetRefused deletes the file, and
 * RefusedText words a reason for the operator.
 */
#include "viewbroker/takeover/RefusedRecord.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <QString>

#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/takeover/ReadAt.h"
#include "vyr/vyr.h"

namespace ViewBroker {
namespace takeover {

namespace {

const char kRefusedHead[] = "talvix-refused-imports 1";

// The record of pending sets that no start takes over: kept beside the
// databases, so that it can be written when maintain/ cannot. Each line is
// a set's digest and why it is refused (a record of an earlier version has
// the digest alone).
const char *const kRefusedCodes[] = {"", "taken-over", "failed", "incomplete", "not-made-pending"};

// The sets on the record, when it was read or is missing (empty then);
// otherwise the answer of the reader, and unread says why.
WorkingRead RefusedSets(CProgramFolders &folders, std::map<std::string, Refused> &sets, QString &unread)
{
    std::vector<std::string> lines;
    const WorkingRead read =
        ReadRecordAt(folders.Program(), kRefusedRecord, kRefusedRecord, kRefusedHead, lines, unread);
    for (size_t i = 0; i < lines.size(); ++i) {
        // "ab12 failed" gives the digest "ab12" and the code "failed"; without a space, substr up
        // to npos takes the whole line as the digest.
        const size_t space = lines[i].find(' ');
        const std::string digest = lines[i].substr(0, space);
        const std::string code = space == std::string::npos ? std::string() : lines[i].substr(space + 1);
        Refused why = Refused::Unknown;
        // The index of a code is its value in Refused ("failed" is 2, Refused::Failed), so the two
        // lists must keep the same order. A code that matches none leaves Unknown, which still
        // refuses the set.
        for (size_t c = 1; c < sizeof kRefusedCodes / sizeof kRefusedCodes[0]; ++c) {
            if (code == kRefusedCodes[c])
                why = static_cast<Refused>(c);
        }
        // For a digest listed twice, emplace keeps the first reason.
        if (!digest.empty())
            sets.emplace(digest, why);
    }
    return read;
}

} // namespace

QString RefusedRecordUnread(CProgramFolders &folders)
{
    std::map<std::string, Refused> sets;
    QString unread;
    const WorkingRead read = RefusedSets(folders, sets, unread);
    return read == WorkingRead::kRead || read == WorkingRead::kMissing ? QString() : unread;
}

Refused RefusedWhy(CProgramFolders &folders, const std::string &digest, QString &unread)
{
    std::map<std::string, Refused> sets;
    const WorkingRead read = RefusedSets(folders, sets, unread);
    if (read != WorkingRead::kRead && read != WorkingRead::kMissing)
        return Refused::Unread;
    // An empty digest matches no set, but only after the record was read: an unreadable one has
    // already answered Unread.
    const auto found = digest.empty() ? sets.end() : sets.find(digest);
    return found == sets.end() ? Refused::None : found->second;
}

bool RecordRefused(CProgramFolders &folders, const std::string &digest, Refused why)
{
    if (digest.empty())
        return false;
    std::map<std::string, Refused> sets;
    QString unread;
    const WorkingRead read = RefusedSets(folders, sets, unread);
    if (read != WorkingRead::kRead && read != WorkingRead::kMissing)
        return false;
    // Already refused counts as success, and the file is not written again.
    if (sets.count(digest) != 0)
        return true;
    sets.emplace(digest, why);
    std::string text = std::string(kRefusedHead) + "\n";
    for (const auto &set : sets) {
        text += set.first;
        // Unknown is 5, past the last code (index 4), so it must not be looked up. Its line is the
        // digest alone, which reads back as Unknown.
        if (set.second != Refused::Unknown)
            text += std::string(" ") + kRefusedCodes[static_cast<int>(set.second)];
        text += "\n";
    }
    return VYR_WritePrivateFileAt(folders.Program(), kRefusedRecord, text.data(), text.size()) == 0;
}

// Whether a set still stands in maintain/ is not checked here: RemoveWithdrawn and SetAsideRefused
// make sure of that before they call.
void ForgetRefused(CProgramFolders &folders)
{
    const int maintain = folders.Open(kMaintainPlace);
    std::map<std::string, Refused> sets;
    QString unread;
    // The flush of maintain/ must succeed before the record is unlinked; the other order could
    // lose the record while the set can still come back.
    if (RefusedSets(folders, sets, unread) != WorkingRead::kRead || maintain < 0 || FlushFolder(maintain) != 0)
        return;
    // Should a power cut undo this removal, the old record returns and goes on refusing the same
    // sets.
    if (::unlinkat(folders.Program(), kRefusedRecord, 0) == 0)
        FlushFolder(folders.Program());
}

QString RefusedText(Refused why)
{
    switch (why) {
    case Refused::TakenOver:
        return QStringLiteral("The import in \"maintain/import\" was taken over at an earlier start and is not "
                              "applied again.");
    case Refused::Failed:
        return QStringLiteral("The import in \"maintain/import\" failed at an earlier start and is not applied.");
    case Refused::Incomplete:
        return QStringLiteral("The import in \"maintain/import\" was incomplete at an earlier start and is not "
                              "applied.");
    case Refused::NotMadePending:
        return QStringLiteral("The import in \"maintain/import\" failed when it was made: it could not be written "
                              "to the disk, and it is not applied.");
    case Refused::None:
    case Refused::Unknown:
    case Refused::Unread:
        break;
    }
    return QStringLiteral("The import in \"maintain/import\" was taken over or failed at an earlier start and is "
                          "not applied again.");
}
} // namespace takeover
} // namespace ViewBroker
