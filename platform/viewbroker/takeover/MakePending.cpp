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

// What identifies a pending set (its open folder): the SHA-256 of its
// list; empty when it has none.
std::string ManifestDigest(int set)
{
    struct stat st;
    std::string hex;
    int error = 0;
    if (HashFileAt(set, kManifest, st, hex, error) != WorkingRead::kRead)
        return std::string();
    return hex;
}

// Flushes the file name of the open folder (never through a link at its
// last step): false when it cannot be opened or flushed.
bool FlushFileAt(int folder, const std::string &name)
{
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// The staged set's place in the program folder.
std::string SetPlace(const StagedSet &staged) { return staged.place + "/" + staged.name; }

// Something of the user's that a move took out of maintain/import into
// the staging folder, at the set's name, and that could not be put back
// (notBack says why), is moved where neither this import nor a start
// removes it; when that fails too, it stays, and foreign says so. What the
// operator hears.
QString MoveOutOfStaging(CProgramFolders &folders, const StagedSet &staged, const QString &notBack, bool &foreign)
{
    const int maintain = folders.Open(kMaintainPlace);
    const std::string base = std::string(kPendingDir) + ".moved";
    const std::string moved = maintain < 0 ? base : FreeNameAt(maintain, base);
    const bool out =
        renameat2(staged.staging, staged.name.c_str(), maintain, moved.c_str(), RENAME_NOREPLACE) == 0;
    if (out)
        FlushFolder(maintain);
    foreign = !out;
    return QStringLiteral("\"maintain/import\" in the program folder changed while the import was at work, and what "
                          "came to stand there could not be put back (%1): it is \"%2\" in the program folder now%3")
        .arg(notBack, FromUtf8(out ? kMaintainDir + moved : SetPlace(staged)),
             out ? QString()
                 : QStringLiteral("; move it out of \"maintain\" before the next start, which removes that folder"));
}

// An exchange took out of maintain/import what the look did not see
// (something that came to stand there meanwhile): it goes back at once, and
// the import fails. When it cannot go back, this set, now at
// maintain/import, is withdrawn, and what came out is moved where neither
// this import nor a start removes it. False, with why.
bool PutBackAfterExchange(CProgramFolders &folders, int maintain, const StagedSet &staged, QString &why,
                          bool &foreign)
{
    if (renameat2(maintain, kPendingDir, staged.staging, staged.name.c_str(), RENAME_EXCHANGE) == 0) {
        const int error = FlushFolder(maintain);
        why = ChangedText(folders);
        if (error != 0)
            why += QStringLiteral(" (it was moved out and back, and this could not be written to the disk: %1)")
                       .arg(ErrorText(error));
        return false;
    }
    const QString notBack = ErrorText(errno);
    // Never taken over: its list withdrawn, or the set on the refused record.
    const std::string digest = ManifestDigest(staged.set);
    if (renameat(staged.set, kManifest, staged.set, kWithdrawn) != 0 || FlushFolder(staged.set) != 0)
        RecordRefused(folders, digest, Refused::NotMadePending);
    why = MoveOutOfStaging(folders, staged, notBack, foreign);
    return false;
}

// The set this import made pending could not be flushed there: it goes back
// to the staging folder (with the earlier set it was exchanged for back at
// maintain/import), and only that very set, seen as set before it was
// moved. What came to stand at maintain/import meanwhile is someone
// else's: it is left there, or put back there when the move took it (one
// that cannot be put back goes where nothing removes it: MoveOutOfStaging).
// The import is withdrawn; one that stays at maintain/import, or stands no
// longer there, goes on the refused record. why gets what happened.
void WithdrawUnflushed(CProgramFolders &folders, const StagedSet &staged, const FolderId &set,
                       const std::string &digest, bool exchange, bool earlier, QString &why, bool &foreign)
{
    const int maintain = folders.Open(kMaintainPlace);
    const char *name = staged.name.c_str();
    const unsigned flags = exchange ? RENAME_EXCHANGE : RENAME_NOREPLACE;
    bool ours = IsSeenAt(maintain, kPendingDir, set);
    bool back = false;
    if (ours) {
        back = renameat2(maintain, kPendingDir, staged.staging, name, flags) == 0;
        // Moved, but not the set: what came to stand there just before goes back.
        if (back && !IsSeenAt(staged.staging, staged.name, set)) {
            back = ours = false;
            const bool putBack =
                exchange ? renameat2(maintain, kPendingDir, staged.staging, name, RENAME_EXCHANGE) == 0
                         : renameat2(staged.staging, name, maintain, kPendingDir, RENAME_NOREPLACE) == 0;
            if (!putBack) {
                why += QStringLiteral(", and ") + MoveOutOfStaging(folders, staged, ErrorText(errno), foreign);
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

// Writes the list of the staged set's files, with the id that makes it
// this import's, and makes the whole set durable: false with why.
bool WriteManifest(const StagedSet &staged, QString &why)
{
    std::vector<std::string> files;
    if (ListFilesAt(staged.files, files) != 0) {
        why = QStringLiteral("the imported files are not plain files");
        return false;
    }
    quint32 id[4];
    QRandomGenerator::system()->fillRange(id);
    std::string manifest = std::string(kManifestHead) + "\n" + kManifestId +
                           QByteArray(reinterpret_cast<const char *>(id), sizeof id).toHex().toStdString() + "\n";
    // The folders below files/, each flushed after those it is in.
    std::set<std::string> inner;
    for (const std::string &file : files) {
        struct stat st;
        std::string hex;
        int error = 0;
        if (!FlushFileAt(staged.files, file) ||
            HashFileAt(staged.files, file, st, hex, error) != WorkingRead::kRead) {
            why = QStringLiteral("the file %1 cannot be read back").arg(FromUtf8(file));
            return false;
        }
        manifest += std::to_string(st.st_size) + " " + hex + " " + file + "\n";
        for (size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1))
            inner.insert(file.substr(0, slash));
    }
    if (VYR_WritePrivateFileAt(staged.set, kManifest, manifest.data(), manifest.size()) != 0) {
        why = QStringLiteral("the list of imported files cannot be written");
        return false;
    }
    bool flushed = FlushFolder(staged.set) == 0 && FlushFolder(staged.files) == 0;
    for (auto folder = inner.begin(); flushed && folder != inner.end(); ++folder) {
        const int open = OpenProgramFolder(staged.files, *folder);
        flushed = open >= 0 && FlushFolder(open) == 0;
        if (open >= 0)
            close(open);
    }
    if (!flushed)
        why = QStringLiteral("the imported files cannot be written to the disk");
    return flushed;
}

} // namespace

bool MakePending(CProgramFolders &folders, const StagedSet &staged, QString &why, bool &foreign)
{
    foreign = false;
    if (!WriteManifest(staged, why))
        return false;
    // One rename makes the whole set pending; an earlier pending import is
    // replaced whole, never merged with. Anything else there stays.
    const PendingLook look = LookAtPending(folders);
    why = RefusalText(look);
    if (!why.isEmpty())
        return false;
    // An earlier set that waited for the next start.
    const bool earlier = look.place == PendingPlace::Set;
    const int maintain = folders.Open(kMaintainPlace);
    const char *name = staged.name.c_str();
    // Which folder this import moves there: only that one is ever moved back.
    struct stat st;
    if (fstatat(staged.staging, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
        why = QStringLiteral("the imported files cannot be made ready for the next start (%1)").arg(ErrorText(errno));
        return false;
    }
    const FolderId ours = FolderId::Of(st);
    const std::string digest = ManifestDigest(staged.set);
    int rc = renameat2(staged.staging, name, maintain, kPendingDir, RENAME_NOREPLACE);
    const bool exchange = rc != 0 && errno == EEXIST;
    if (exchange) {
        // Only what the look found of the program's own is exchanged for
        // this set, and only that very folder: anything that came to stand
        // there since is not the import's to move.
        if (!IsOwnPending(look.place)) {
            why = ChangedText(folders);
            return false;
        }
        rc = renameat2(staged.staging, name, maintain, kPendingDir, RENAME_EXCHANGE);
        if (rc == 0 && !IsWhatTheLookSaw(staged.staging, staged.name, look))
            return PutBackAfterExchange(folders, maintain, staged, why, foreign);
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
    WithdrawUnflushed(folders, staged, ours, digest, exchange, earlier, why, foreign);
    return false;
}
} // namespace takeover
} // namespace ViewBroker
