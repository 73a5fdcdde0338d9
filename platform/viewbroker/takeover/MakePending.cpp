#include "viewbroker/takeover/MakePending.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/takeover/PendingLook.h"
#include "viewbroker/takeover/PendingSet.h"
#include "viewbroker/takeover/ReadAt.h"
#include "viewbroker/takeover/RefusedRecord.h"
#include "vyr/vyr.h"

namespace ViewBroker {
namespace takeover {

namespace {

// What identifies a pending set (folder ending in '/'): the SHA-256 of its
// list; empty when it has none.
std::string ManifestDigest(const std::string &set)
{
    struct stat st;
    std::string hex;
    int error = 0;
    if (HashFileAt(AT_FDCWD, set + kManifest, st, hex, error) != WorkingRead::kRead)
        return std::string();
    return hex;
}

// Flushes the file at path (never through a link): false when it cannot
// be opened or flushed.
bool FlushFile(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// Something of the user's that a move took out of maintain/import into
// the staging folder from, and that could not be put back (notBack says
// why), is moved where neither this import nor a start removes it; when
// that fails too, it stays, and foreign says so. What the operator hears.
QString MoveOutOfStaging(CProgramFolders &folders, const std::string &from, const QString &notBack, bool &foreign)
{
    const std::string &program = folders.Path();
    const std::string maintain = program + kMaintainDir;
    const int open = folders.Open(kMaintainPlace);
    const std::string base = std::string(kPendingDir) + ".moved";
    const std::string moved = open < 0 ? base : FreeNameAt(open, base);
    const bool out = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, (maintain + moved).c_str(), RENAME_NOREPLACE) == 0;
    if (out)
        FlushFolder(maintain);
    foreign = !out;
    return QStringLiteral("\"maintain/import\" in the program folder changed while the import was at work, and what "
                          "came to stand there could not be put back (%1): it is \"%2\" in the program folder now%3")
        .arg(notBack, FromUtf8(out ? kMaintainDir + moved : from.substr(program.size())),
             out ? QString()
                 : QStringLiteral("; move it out of \"maintain\" before the next start, which removes that folder"));
}

// An exchange took out of maintain/import what the look did not see
// (something that came to stand there meanwhile): it goes back at once, and
// the import fails. When it cannot go back, this set, now at
// maintain/import, is withdrawn, and what came out is moved where neither
// this import nor a start removes it. False, with why.
bool PutBackAfterExchange(CProgramFolders &folders, const std::string &maintain, const std::string &from,
                          const std::string &pending, QString &why, bool &foreign)
{
    if (renameat2(AT_FDCWD, pending.c_str(), AT_FDCWD, from.c_str(), RENAME_EXCHANGE) == 0) {
        const int error = FlushFolder(maintain);
        why = ChangedText(folders);
        if (error != 0)
            why += QStringLiteral(" (it was moved out and back, and this could not be written to the disk: %1)")
                       .arg(ErrorText(error));
        return false;
    }
    const QString notBack = ErrorText(errno);
    // Never taken over: its list withdrawn, or the set on the refused record.
    const std::string digest = ManifestDigest(pending + "/");
    if (rename((pending + "/" + kManifest).c_str(), (pending + "/" + kWithdrawn).c_str()) != 0 ||
        FlushFolder(pending) != 0)
        RecordRefused(folders, digest, Refused::NotMadePending);
    why = MoveOutOfStaging(folders, from, notBack, foreign);
    return false;
}

// Whether the folder at path (not through a link) is the one seen.
bool IsFolderSeen(const std::string &path, const FolderId &seen)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && seen.Is(st);
}

// The set this import made pending could not be flushed there: it goes back
// to its staging folder from (with the earlier set it was exchanged for
// back at maintain/import), and only that very set, seen as set before it
// was moved. What came to stand at maintain/import meanwhile is someone
// else's: it is left there, or put back there when the move took it (one
// that cannot be put back goes where nothing removes it: MoveOutOfStaging).
// The import is withdrawn; one that stays at maintain/import, or stands no
// longer there, goes on the refused record. why gets what happened.
void WithdrawUnflushed(CProgramFolders &folders, const std::string &from, const FolderId &set,
                       const std::string &digest, bool exchange, bool earlier, QString &why, bool &foreign)
{
    const std::string maintain = folders.Path() + kMaintainDir;
    const std::string pending = maintain + kPendingDir;
    const unsigned flags = exchange ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    bool ours = IsFolderSeen(pending, set);
    bool back = false;
    if (ours) {
        back = renameat2(AT_FDCWD, pending.c_str(), AT_FDCWD, from.c_str(), flags) == 0;
        // Moved, but not the set: what came to stand there just before goes back.
        if (back && !IsFolderSeen(from, set)) {
            back = ours = false;
            const bool putBack =
                exchange ? renameat2(AT_FDCWD, pending.c_str(), AT_FDCWD, from.c_str(), RENAME_EXCHANGE) == 0
                         : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, pending.c_str(), RENAME_NOREPLACE) == 0;
            if (!putBack) {
                why += QStringLiteral(", and ") + MoveOutOfStaging(folders, from, ErrorText(errno), foreign);
                return;
            }
        }
    }
    if (back) {
        FlushFolder(maintain);
        return;
    }
    if (!ours) {
        FlushFolder(maintain);
        // The set is no longer there: should it come back, it is never taken over.
        RecordRefused(folders, digest, Refused::NotMadePending);
        why += QStringLiteral(", and ") + ChangedText(folders);
    } else if (!RecordRefused(folders, digest, Refused::NotMadePending)) {
        why += QStringLiteral(", and they could not be withdrawn: remove \"maintain/import\" before the next "
                              "start, or that start takes them over");
    }
    // The earlier set is in the staging folder now, which goes with this
    // import: it is not kept.
    if (exchange && earlier)
        why += QStringLiteral("; the import made before it, which waited for the next start, could not be put back "
                              "and is removed: import its archive again");
}

} // namespace

bool MakePending(const std::string &set, const std::string &maintain, QString &why, bool &foreign)
{
    foreign = false;
    std::vector<std::string> files;
    if (ListFiles(set + kFilesDir, files) != 0) {
        why = QStringLiteral("the imported files are not plain files");
        return false;
    }
    quint32 id[4];
    QRandomGenerator::system()->fillRange(id);
    std::string manifest = std::string(kManifestHead) + "\n" + kManifestId +
                           QByteArray(reinterpret_cast<const char *>(id), sizeof id).toHex().toStdString() + "\n";
    std::set<std::string> staged = {set, set + kFilesDir};
    for (const std::string &file : files) {
        const std::string path = set + kFilesDir + file;
        struct stat st;
        std::string hex;
        int error = 0;
        if (!FlushFile(path) || HashFileAt(AT_FDCWD, path, st, hex, error) != WorkingRead::kRead) {
            why = QStringLiteral("the file %1 cannot be read back").arg(FromUtf8(file));
            return false;
        }
        manifest += std::to_string(st.st_size) + " " + hex + " " + file + "\n";
        for (size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1))
            staged.insert(set + kFilesDir + file.substr(0, slash));
    }
    if (VYR_WritePrivateFile((set + kManifest).c_str(), manifest.data(), manifest.size(), 0) != 0) {
        why = QStringLiteral("the list of imported files cannot be written");
        return false;
    }
    for (const std::string &folder : staged) {
        if (FlushFolder(folder) != 0) {
            why = QStringLiteral("the imported files cannot be written to the disk");
            return false;
        }
    }
    // One rename makes the whole set pending; an earlier pending import is
    // replaced whole, never merged with. Anything else there stays.
    CProgramFolders folders(maintain.substr(0, maintain.size() - std::strlen(kMaintainDir)));
    const PendingLook look = LookAtPending(folders);
    why = RefusalText(look);
    if (!why.isEmpty())
        return false;
    // An earlier set that waited for the next start.
    const bool earlier = look.place == PendingPlace::Set;
    const std::string pending = maintain + kPendingDir;
    std::string from = set;
    from.pop_back();
    // Which folder this import moves there: only that one is ever moved back.
    struct stat st;
    if (lstat(from.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = QStringLiteral("the imported files cannot be made ready for the next start (%1)").arg(ErrorText(errno));
        return false;
    }
    const FolderId ours = FolderId::Of(st);
    const std::string digest = ManifestDigest(set);
    int rc = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, pending.c_str(), RENAME_NOREPLACE);
    const bool exchange = rc != 0 && errno == EEXIST;
    if (exchange) {
        // Only what the look found of the program's own is exchanged for
        // this set, and only that very folder: anything that came to stand
        // there since is not the import's to move.
        if (!IsOwnPending(look.place)) {
            why = ChangedText(folders);
            return false;
        }
        rc = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, pending.c_str(), RENAME_EXCHANGE);
        if (rc == 0 && !IsWhatTheLookSaw(AT_FDCWD, from, look))
            return PutBackAfterExchange(folders, maintain, from, pending, why, foreign);
    }
    if (rc != 0) {
        why = QStringLiteral("the imported files cannot be made ready for the next start (%1)")
                  .arg(ErrorText(errno));
        return false;
    }
    const int error = FlushFolder(maintain);
    if (error == 0)
        return true;
    // Not on the disk: the import is withdrawn rather than reported done,
    // and one that cannot be withdrawn is never taken over.
    why = QStringLiteral("the imported files cannot be written to the disk (%1)").arg(ErrorText(error));
    WithdrawUnflushed(folders, from, ours, digest, exchange, earlier, why, foreign);
    return false;
}
} // namespace takeover
} // namespace ViewBroker
