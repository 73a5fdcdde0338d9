#include "viewbroker/DBOperation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"
#include "tablestore/SQRuda3.h"
#include "viewbroker/DataEncryptionConfigMgr.h"
#include "viewbroker/ErrorInfo.h"
#include "viewbroker/FolderAt.h"
#include "viewbroker/ImportTakeOver.h"
#include "viewbroker/ProgramPlace.h"
#include "viewbroker/SetupXmlFormat.h"
#include "viewbroker/takeover/Databases.h"
#include "viewbroker/takeover/Journal.h"
#include "viewbroker/takeover/MakePending.h"
#include "viewbroker/takeover/PendingLook.h"
#include "viewbroker/takeover/PendingSet.h"
#include "viewbroker/takeover/RefusedRecord.h"
#include "viewbroker/takeover/SetAside.h"
#include "viewbroker/takeover/Untaken.h"
#include "zezoz/Error.h"
#include "vyr/vyr.h"
#include "widgetry/GenericDS.h"
#include "zezoz/FileUtil.h"

namespace ViewBroker {

namespace {

const char kComponent[] = "ViewBroker";
const char kPictureDir[] = "map";

std::string ProgramDir() { return Zezoz::FileUtil::GetCurExeDirUtf8(); }

// A name that stays inside the folder it is joined to.
bool IsPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QChar(0));
}

bool Injected(const char *operation)
{
    return DBOperationInjections().Take(operation, nullptr);
}

void Record(const char *operation, const std::string &arguments)
{
    CallRecorder::Record(kComponent, operation, arguments);
}

// The folder an import operation on this thread stages its copies in
// (open), and the one it unpacks the archive into (a path ending in '/');
// none outside an import operation. Thread-local because the importers,
// plug-ins' included, run on the operation's own thread.
thread_local int t_staged = -1;
thread_local std::string t_unpack;
// Why the last importer on this thread refused its file.
thread_local QString t_refusal;

// Staging folders are hidden in maintain/, so that making the set pending
// is a rename on the same file system.
const char kSetName[] = "set";
const char kUnpackPrefix[] = "unpacked-";
// The layout an import takes (beside the configuration files of
// DBOperationNames.h), and its root.
const char kLayoutFile[] = "CustomWidgetLayout.xml";
const char kLayoutDir[] = "WidgetLayout";
const char kLayoutRoot[] = "Config";

bool Refuse(QString &strError, const QString &why)
{
    strError = why;
    t_refusal = why;
    return false;
}

// The folder sub (a plain name and '/', or empty: the staged files' own)
// of the staged files, opened never through a link, and made when make is
// set and it is missing: its descriptor, to close when it is not t_staged,
// or -1.
int StagedFolder(const std::string &sub, bool make)
{
    if (t_staged < 0 || sub.empty())
        return t_staged;
    const std::string name = sub.substr(0, sub.size() - 1);
    if (make && mkdirat(t_staged, name.c_str(), 0700) != 0 && errno != EEXIST)
        return -1;
    return OpenProgramFolder(t_staged, name);
}

// Copies the file at from into the staged files, under sub (StagedFolder),
// as name (flags as VYR_CopyFilePrivately's). Outside an import operation
// nothing is copied: loose files in maintain/ would be taken over apart
// from the set they belong to.
bool CopyToStaging(const QString &from, const std::string &sub, const QString &name, int flags = 0)
{
    const int folder = StagedFolder(sub, true);
    if (folder < 0)
        return false;
    const bool copied = VYR_CopyFilePrivatelyAt(Utf8(from).c_str(), folder, Utf8(name).c_str(), flags) == 0;
    if (folder != t_staged)
        close(folder);
    return copied;
}

// Whether the running import holds a regular file name (a plain name) in
// sub of its staged files (StagedFolder).
bool StagedHolds(const std::string &sub, const QString &name)
{
    if (!IsPlainName(name))
        return false;
    const int folder = StagedFolder(sub, false);
    if (folder < 0)
        return false;
    struct stat st;
    const bool holds =
        fstatat(folder, Utf8(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    if (folder != t_staged)
        close(folder);
    return holds;
}

// The copies of one import operation: made in a private folder under
// maintain/ and made the pending import in one step only when the whole
// import succeeded. Whatever is not committed is removed with the folder,
// the unpacked archive included. Each folder is opened once, when it is
// made, and every step goes through it; only what the database library
// and the plug-ins open by name (the staged databases, the unpacked
// archive) goes by path.
class CImportStaging
{
public:
    CImportStaging() : m_folders(ProgramDir()) {}
    CImportStaging(const CImportStaging &) = delete;
    CImportStaging &operator=(const CImportStaging &) = delete;
    ~CImportStaging()
    {
        t_staged = -1;
        t_unpack.clear();
        // What stands in it that is not the program's own stays.
        const int maintain = m_folders.Open(kMaintainPlace);
        std::vector<std::string> changed;
        if (!m_name.empty() && !m_foreign && maintain >= 0)
            RemoveTreeAt(maintain, m_name, m_seen, changed);
        if (m_madeMaintain)
            unlinkat(m_folders.Program(), kMaintainPlace, AT_REMOVEDIR); // only when nothing else is in it
    }

    // False, with why when it is not the program's own, when "maintain/"
    // cannot hold the import: then nothing in it is touched.
    bool Begin(QString &why)
    {
        // What the program left at maintain/import itself is replaced
        // whole; anything else there refuses the import.
        const takeover::PendingLook look = takeover::LookAtPending(m_folders);
        why = takeover::RefusalText(look);
        if (!why.isEmpty())
            return false;
        // The set it replaces goes whole: not while it holds what no list
        // of it names (the operator's), which would go with it.
        const std::vector<std::string> unlisted = look.place == takeover::PendingPlace::Set
                                                      ? takeover::UnlistedInSet(takeover::PendingPath(m_folders))
                                                      : std::vector<std::string>();
        if (!unlisted.empty() || look.foreignFiles) {
            why = QStringLiteral("the import waiting in \"maintain/import\" holds what no list of it names, which "
                                 "would be removed with it: %1; move that out of the program folder and import "
                                 "again")
                      .arg(look.foreignFiles ? QStringLiteral("\"maintain/import/files\"")
                                             : takeover::UnlistedNames(unlisted));
            return false;
        }
        CProgramPlace place;
        m_madeMaintain = m_folders.Open(kMaintainPlace, false, place) < 0 && place.state == PlaceState::kMissing;
        const int maintain = m_folders.Open(kMaintainPlace, true, place);
        if (maintain < 0)
            return false;
        const std::string name = MakeFreshFolderAt(maintain, kImportStagingPrefix);
        if (name.empty() || fstatat(maintain, name.c_str(), &m_seen, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        m_name = name;
        m_place = kMaintainDir + m_name;
        const std::string set = m_place + "/" + kSetName;
        const std::string files(takeover::kFilesDir, std::strlen(takeover::kFilesDir) - 1);
        m_files = m_folders.Open(set + "/" + files, true, place);
        m_staging = m_folders.Open(m_place);
        m_set = m_folders.Open(set);
        if (m_files < 0 || m_staging < 0 || m_set < 0)
            return false;
        m_unpack = MakeFreshFolderAt(m_staging, kUnpackPrefix);
        if (m_unpack.empty() || fstatat(m_staging, m_unpack.c_str(), &m_unpackSeen, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        t_staged = m_files;
        t_unpack = m_folders.Path() + m_place + "/" + m_unpack + "/";
        return true;
    }

    // Why the staged databases could not replace those in use: what the
    // next start's takeover would refuse them for. Empty when they can.
    QString InUseRefusal() const
    {
        return takeover::InUseRefusal(m_folders.Path(),
                                      m_folders.Path() + m_place + "/" + kSetName + "/" + takeover::kFilesDir);
    }

    // Makes the staged set the pending import, replacing an earlier one
    // whole. A set with nothing in it changes nothing.
    bool Commit(QString &why)
    {
        t_staged = -1;
        // The unpacked archive goes first: the pending set must not wait on it.
        std::vector<std::string> changed;
        RemoveTreeAt(m_staging, m_unpack, m_unpackSeen, changed);
        t_unpack.clear();
        std::vector<std::string> names;
        NamesAt(m_files, names);
        if (names.empty())
            return true;
        const takeover::StagedSet staged = {m_staging, m_place, kSetName, m_set, m_files};
        return takeover::MakePending(m_folders, staged, why, m_foreign);
    }

private:
    // The program folder and its maintain/, which holds the staging
    // folder, and the folders below it, each opened once.
    CProgramFolders m_folders;
    std::string m_name;  // the staging folder's name in maintain/
    std::string m_place; // and its place in the program folder
    struct stat m_seen = {};
    int m_staging = -1;
    int m_set = -1;
    int m_files = -1;
    std::string m_unpack; // the unpacked archive's name in the staging folder
    struct stat m_unpackSeen = {};
    bool m_foreign = false;
    bool m_madeMaintain = false;
};

// Copies the regular file name of the open folder from into the open
// folder to, under the same name: a temporary of the private-file writer's
// form (mode 0600), flushed, renamed over the file there, and the folder
// flushed. Never through a link, and only the file expected, holding what
// it held (its SHA-256 in hex): 0, or why not (ELOOP or EINVAL: not a
// regular file; ESTALE: another file, or other bytes).
int CopyFileAt(int from, const std::string &name, int to, const FolderId &expected, const std::string &sha256)
{
    // Not blocking: a FIFO would wait for a writer before it is refused.
    const int in = openat(from, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (in < 0)
        return errno;
    struct stat st;
    int error = 0;
    if (fstat(in, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    else if (!expected.Is(st))
        error = ESTALE;
    else if (fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    std::string temp;
    const int out = error == 0 ? VYR_OpenPrivateTemporaryAt(to, name.c_str(), &temp) : -1;
    if (error == 0 && out < 0)
        error = VYR_GetLastError();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char buffer[65536];
    while (error == 0) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        hash.addData(buffer, static_cast<int>(got));
        for (ssize_t done = 0; error == 0 && done < got;) {
            const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            if (put > 0)
                done += put;
            else if (put < 0 && errno != EINTR)
                error = errno;
        }
    }
    close(in);
    if (error == 0 && hash.result().toHex().toStdString() != sha256)
        error = ESTALE;
    if (out >= 0) {
        if (error == 0 && fsync(out) != 0)
            error = errno;
        if (close(out) != 0 && error == 0)
            error = errno;
        if (error == 0 && renameat(to, temp.c_str(), to, name.c_str()) != 0)
            error = errno;
        if (error != 0)
            unlinkat(to, temp.c_str(), 0);
    }
    return error != 0 ? error : FlushFolder(to);
}

// What else stands in the open maintain/map/ (listed holds its names, of
// which those of waiting still wait for the copy, as the journal records
// them): the files of an import set aside that its take-back could not
// remove go now (the one record of them decides), whether the journal
// named them or not; what is of no import is never taken. Answers what the
// operator hears of them; stuck gets those that could not be removed.
QString TakeBackSecondNames(CProgramFolders &folders, int dir, const std::vector<std::string> &listed,
                            const std::vector<takeover::WaitingPicture> &waiting, QStringList &stuck)
{
    const QString shown = FromUtf8(std::string(kMaintainDir) + kPictureDir);
    QStringList takenBack;
    QString unread;
    int unflushed = 0;
    struct stat st;
    for (const std::string &name : listed) {
        const bool waits = std::any_of(waiting.begin(), waiting.end(),
                                       [&name](const takeover::WaitingPicture &picture) { return picture.name == name; });
        if (waits || fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const std::string relative = std::string(kPictureDir) + "/" + name;
        switch (takeover::LookUntaken(folders, dir, name, relative, st, unread)) {
        case takeover::Untaken::kNo:
            continue;
        case takeover::Untaken::kUnread:
            stuck << QStringLiteral("%1 (%2)").arg(FromUtf8(name), unread);
            continue;
        case takeover::Untaken::kYes:
            break;
        }
        int flushed = 0;
        const int error = takeover::TakeOutUntaken(folders, dir, name, relative, st, flushed);
        if (error == 0) {
            takenBack << FromUtf8(name);
            unflushed = unflushed != 0 ? unflushed : flushed;
        } else {
            stuck << QStringLiteral("%1 (of an import set aside, not taken over; it could not be removed: %2)")
                         .arg(FromUtf8(name), ErrorText(error));
        }
    }
    QStringList notices;
    if (!takenBack.isEmpty() && unflushed == 0)
        notices << QStringLiteral("These pictures of an import set aside were taken back out of \"%1\" and are not "
                                  "taken over: %2.")
                       .arg(shown, takenBack.join(QStringLiteral(", ")));
    else if (!takenBack.isEmpty())
        notices << QStringLiteral("These pictures of an import set aside were removed from \"%1\", but this could not "
                                  "be written to the disk (%2), and they are not taken over: %3.")
                       .arg(shown, ErrorText(unflushed), takenBack.join(QStringLiteral(", ")));
    return notices.join(QLatin1Char(' '));
}

// The names of pictures, for what the operator hears.
QString PictureNames(const std::vector<takeover::WaitingPicture> &pictures)
{
    QStringList list;
    for (const takeover::WaitingPicture &picture : pictures)
        list << FromUtf8(picture.name);
    return list.join(QStringLiteral(", "));
}

// What the operator hears of a maintain/map/ that cannot be taken from.
QString NoneTaken(const QString &why)
{
    return why + QStringLiteral(". No picture of an import is taken over from it.");
}

// maintain/map/, looked at afresh: the pictures are taken only from the
// folder they were put in, if that is the one that stands there now. Its
// descriptor, or -1 and notice says what the operator hears (empty when no
// picture waits). Pictures that wait in a maintain/map/ that is gone wait
// no longer.
int OpenPictureSource(CProgramFolders &folders, const std::vector<takeover::WaitingPicture> &waiting,
                      QString &notice)
{
    const QString shown = FromUtf8(std::string(kMaintainDir) + kPictureDir);
    const std::string source = std::string(kMaintainDir) + kPictureDir;
    CProgramPlace place;
    const int dir = folders.Look(source, false, place);
    if (dir >= 0)
        return dir;
    if (place.state == PlaceState::kMissing) {
        if (waiting.empty())
            return -1;
        takeover::RecordWaitingPictures(folders, {});
        notice = QStringLiteral("These pictures of an import are no longer in \"%1\" and are not taken over: %2.")
                     .arg(shown, PictureNames(waiting));
        return -1;
    }
    // Not known to hold any: told as what is there, or as what could not
    // be looked at.
    notice = NoneTaken(place.state == PlaceState::kForeign
                           ? ProgramPlaceRefusal(place.step)
                           : ProgramPlaceUnreachable(place.step.empty() ? source : place.step, place.error));
    return -1;
}

// Of the pictures that wait, those put in the open folder dir (mine) and
// those put in another (elsewhere): false, with what the operator hears,
// when which folder dir is cannot be known.
bool SortByFolder(int dir, const std::vector<takeover::WaitingPicture> &waiting,
                  std::vector<takeover::WaitingPicture> &mine, std::vector<takeover::WaitingPicture> &elsewhere,
                  QString &notice)
{
    struct stat st;
    if (fstat(dir, &st) != 0) {
        notice = NoneTaken(ProgramPlaceUnreachable(std::string(kMaintainDir) + kPictureDir, errno));
        return false;
    }
    const FolderId here = FolderId::Of(st);
    for (const takeover::WaitingPicture &picture : waiting)
        (picture.folder.dev == here.dev && picture.folder.ino == here.ino ? mine : elsewhere).push_back(picture);
    return true;
}

// What became of one picture's take.
enum class PictureTake {
    kTaken,    // in map/, and gone from maintain/map/
    kGone,     // not there: taken by a start that a kill cut off, or removed
    kReplaced, // what stands there is not what the import put there
    kSetAside, // a file of an import set aside: never taken over
    kLeft,     // it waits, why says why
};

// Takes one waiting picture from the open dir into the open map/ (target),
// removing it from dir only once its copy is in place while map/ is still
// the folder it went to. While blocked says why none can go to map/ now,
// none goes; blocked gets why, once map/ is no longer that folder. A file
// of an import set aside is never copied, whatever the journal says.
PictureTake TakePicture(CProgramFolders &folders, int dir, int target, const takeover::WaitingPicture &picture,
                        QString &blocked, QString &why)
{
    const std::string &name = picture.name;
    struct stat st;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return PictureTake::kGone;
        why = ErrorText(errno);
        return PictureTake::kLeft;
    }
    if (!picture.file.Is(st))
        return PictureTake::kReplaced;
    // The journal may still name one that a take-back could not remove.
    switch (
        takeover::LookUntaken(folders, dir, name, std::string(kPictureDir) + "/" + name, st, why)) {
    case takeover::Untaken::kNo:
        break;
    case takeover::Untaken::kUnread:
        return PictureTake::kLeft;
    case takeover::Untaken::kYes:
        return PictureTake::kSetAside;
    }
    if (!blocked.isEmpty()) {
        why = blocked;
        return PictureTake::kLeft;
    }
    // Checked again as it is opened: it may have changed since.
    const int error = CopyFileAt(dir, name, target, picture.file, picture.sha256);
    if (error == ESTALE || error == EINVAL || error == ELOOP)
        return PictureTake::kReplaced;
    if (error != 0) {
        why = ErrorText(error);
        return PictureTake::kLeft;
    }
    // Taken over only while the folder it went to is map/.
    CProgramPlace place;
    if (!folders.StillInPlace(place, kPictureDir)) {
        blocked = why = ProgramPlaceText(place, kPictureDir);
        return PictureTake::kLeft;
    }
    if (unlinkat(dir, name.c_str(), 0) != 0) {
        why = QStringLiteral("taken over, but not removed: %1; the next start takes it over again")
                  .arg(ErrorText(errno));
        return PictureTake::kLeft;
    }
    return PictureTake::kTaken;
}

// What the pictures of maintain/map/ came to: those left, with why, those
// replaced, and those that wait still.
struct TakenPictures
{
    QStringList left;
    QStringList replaced;
    std::vector<takeover::WaitingPicture> still;
};

// Takes the pictures mine from the open dir into map/, made where missing,
// never into a map/ that is not the program's own either: the pictures
// would land behind it.
void TakePictures(CProgramFolders &folders, int dir, const std::vector<takeover::WaitingPicture> &mine,
                  TakenPictures &taken)
{
    CProgramPlace place;
    const int target = folders.Open(kPictureDir, true, place);
    QString blocked;
    if (target < 0)
        blocked = QStringLiteral("the folder %1 cannot be made: %2")
                      .arg(FromUtf8(kPictureDir),
                           place.state == PlaceState::kMissing ? ErrorText(place.error != 0 ? place.error : ENOENT)
                                                               : ProgramPlaceText(place, kPictureDir));
    for (const takeover::WaitingPicture &picture : mine) {
        QString why;
        switch (TakePicture(folders, dir, target, picture, blocked, why)) {
        case PictureTake::kTaken:
        case PictureTake::kGone:
        case PictureTake::kSetAside: // taken back below, with the others of its kind
            break;
        case PictureTake::kReplaced:
            taken.replaced << FromUtf8(picture.name);
            break;
        case PictureTake::kLeft:
            taken.left << QStringLiteral("%1 (%2)").arg(FromUtf8(picture.name), why);
            taken.still.push_back(picture);
            break;
        }
    }
}

// The pictures a takeover put in maintain/map/, by its record, go over
// those of map/: only the files it put there, only from the folder it put
// them in (a folder that stands there in its place is not the program's
// own), and never through a link. Each is removed only once its copy is in
// place, so that one that could not be taken waits for the next start. A
// second name that the take-back of an import set aside could not remove
// goes now. Answers what the operator must be told, naming each picture
// left.
QString TakeOverPictures(CProgramFolders &folders)
{
    const QString shown = FromUtf8(std::string(kMaintainDir) + kPictureDir);
    // A maintain/ that is not the program's own is left alone (the start
    // tells it), and so is a map/ in it that is not.
    if (folders.Open(kMaintainPlace) < 0)
        return QString();
    std::vector<takeover::WaitingPicture> waiting;
    QString notice;
    // Which pictures wait is not known: none is taken, nothing is removed.
    if (!takeover::WaitingPictures(folders, waiting, notice))
        return QStringLiteral("The pictures of an import in \"%1\" wait as they are: %2.").arg(shown, notice);
    notice.clear();
    std::sort(waiting.begin(), waiting.end(),
              [](const takeover::WaitingPicture &a, const takeover::WaitingPicture &b) { return a.name < b.name; });
    const int dir = OpenPictureSource(folders, waiting, notice);
    std::vector<takeover::WaitingPicture> mine, elsewhere;
    if (dir < 0 || !SortByFolder(dir, waiting, mine, elsewhere, notice))
        return notice;
    // The pictures put in another folder wait where they are: the one that
    // stands here is not the program's own for them.
    QStringList notices;
    if (!elsewhere.empty()) {
        notices << NoneTaken(QStringLiteral("\"%1\" in the program folder is not the folder the pictures %2 of an "
                                            "import were put in: it is not the program's own, and nothing is read "
                                            "or changed through it")
                                 .arg(shown, PictureNames(elsewhere)));
        if (mine.empty())
            return notices.join(QLatin1Char(' '));
    }
    std::vector<std::string> listed;
    if (!NamesAt(dir, listed))
        return NoneTaken(ProgramPlaceUnreachable(std::string(kMaintainDir) + kPictureDir, errno));
    std::sort(listed.begin(), listed.end());

    TakenPictures taken;
    taken.still = elsewhere;
    if (!mine.empty())
        TakePictures(folders, dir, mine, taken);
    QString unrecorded;
    if (taken.still.size() != waiting.size() && !takeover::RecordWaitingPictures(folders, taken.still, &unrecorded))
        notices << QStringLiteral("The pictures of an import taken over from \"%1\" could not be struck from the "
                                  "record of those that wait (%2): the next start finds them gone and does so.")
                       .arg(shown, unrecorded);
    QStringList stuck;
    const QString takenBack = TakeBackSecondNames(folders, dir, listed, taken.still, stuck);
    if (!takenBack.isEmpty())
        notices << takenBack;
    if (!taken.replaced.isEmpty())
        notices << QStringLiteral("What stands in \"%1\" in place of these pictures of an import is not what the "
                                  "import put there: it is left as it is, and they are not taken over: %2.")
                       .arg(shown, taken.replaced.join(QStringLiteral(", ")));
    taken.left << stuck;
    if (!taken.left.isEmpty())
        notices << QStringLiteral("These pictures of an import were not taken over and stay in \"%1\": %2.")
                       .arg(shown, taken.left.join(QStringLiteral(", ")));
    return notices.join(QLatin1Char(' '));
}

} // namespace

std::string ImportUnpackFolder() { return t_unpack; }

bool ImportHoldsDatabase(const QString &strName) { return StagedHolds(std::string(), strName); }

bool ImportHoldsDBFile(const QString &strName) { return StagedHolds(takeover::kDBFilesDir, strName); }

bool CheckConfigurationFile(const QString &strPath, const QString &strName, QString &strWhy)
{
    strWhy.clear();
    const std::string name = Utf8(strName);
    if (name == kDESetupFile) {
        // Read as the start reads an imported set-up: all three values or nothing.
        CDataEncryptionConfigMgr config;
        if (config.LoadConfig(Utf8(strPath)))
            return true;
        strWhy = QStringLiteral("it is not a complete data-encryption set-up");
        return false;
    }
    if (name == kSetupFile) {
        QFile file(strPath);
        if (!file.open(QIODevice::ReadOnly)) {
            strWhy = QStringLiteral("it cannot be read");
            return false;
        }
        const QByteArray data = file.read(static_cast<qint64>(Widgetry::CGenericDS::kMaxBytes) + 1);
        SetupXmlDocument document;
        return ParseSetupXml(data.constData(), static_cast<size_t>(data.size()), document, strWhy);
    }
    if (name == kLayoutFile) {
        Widgetry::CGenericDS document;
        if (!document.LoadXML(strPath)) {
            strWhy = document.GetErrorText();
            return false;
        }
        if (document.GetRoot()->GetName() != QLatin1String(kLayoutRoot)) {
            strWhy = QStringLiteral("the root element is not %1").arg(QLatin1String(kLayoutRoot));
            return false;
        }
        return true;
    }
    strWhy = QStringLiteral("it is no configuration file of this program");
    return false;
}

QString LastImportRefusal() { return t_refusal; }

void NoteImportRefusal(const QString &strWhy) { t_refusal = strWhy; }

bool IsSQLiteFile(const std::string &strPath)
{
    return TableStore::CSQRuda3Conn::HasDatabaseHeader(strPath);
}

bool CopyFilePrivately(const std::string &strFrom, const std::string &strTo)
{
    return VYR_CopyFilePrivately(strFrom.c_str(), strTo.c_str(), 0) == 0;
}

bool CDBCheckImplHelper::CheckSingleDBExisted(QString &strError, const std::string &strDBName)
{
    Record("CDBCheckImplHelper::CheckSingleDBExisted", CallRecorder::Quote(strDBName));
    const QString name = FromUtf8(strDBName);
    if (Injected("CheckSingleDBExisted") ||
        !QFileInfo(FromUtf8(ProgramDir() + strDBName)).isFile()) {
        strError = QStringLiteral("The database %1 does not exist.").arg(name);
        return false;
    }
    return true;
}

QString CDBCheckImplHelper::TakeUnreadDB()
{
    QString unread;
    unread.swap(m_strUnreadDB);
    return unread;
}

QString CDBCheckImplHelper::NoteUnreadDB(const std::string &strPath, const std::string &strWhy, int iError)
{
    // Told by its place in the program folder: the import's copy bears the
    // name of the database in use.
    const std::string program = ProgramDir();
    const bool inside = strPath.compare(0, program.size(), program) == 0;
    m_strUnreadDB = takeover::DatabaseUnreadText(inside ? strPath.substr(program.size()) : strPath, strWhy, iError);
    return m_strUnreadDB;
}

bool CDBCheckImplHelper::CheckTakenDB(QString &strError, const std::string &strPath, const std::string &strName,
                                      const std::vector<std::string> &tables)
{
    m_strUnreadDB.clear();
    std::string why;
    int error = 0;
    switch (TableStore::CSQRuda3Conn::InspectDatabase(strPath, tables, &why, &error)) {
    case TableStore::CSQRuda3Conn::FileState::Sound:
        return true;
    case TableStore::CSQRuda3Conn::FileState::Unreachable:
        strError = NoteUnreadDB(strPath, why, error) + QLatin1Char('.');
        return false;
    case TableStore::CSQRuda3Conn::FileState::Damaged:
        break;
    }
    strError = QStringLiteral("The imported database %1 cannot be used: %2.").arg(FromUtf8(strName), FromUtf8(why));
    return false;
}

bool CDBImportImplHelper::ImportSingleDB2x(QString &strError, const QString &strFilePath,
                                           const QString &strDBName)
{
    return ImportSingleDB2x(strError, strFilePath, strDBName, std::vector<std::string>());
}

bool CDBImportImplHelper::ImportSingleDB2x(QString &strError, const QString &strFilePath,
                                           const QString &strDBName, const std::vector<std::string> &tables)
{
    Record("CDBImportImplHelper::ImportSingleDB2x",
           CallRecorder::Quote(Utf8(QFileInfo(strFilePath).fileName())) + ", " +
               CallRecorder::Quote(Utf8(strDBName)));
    if (Injected("ImportSingleDB2x") || !IsPlainName(strDBName))
        return Refuse(strError, QStringLiteral("Failed to import database %1.").arg(strDBName));
    std::string why;
    if (!TableStore::CSQRuda3Conn::CheckDatabase(Utf8(strFilePath), tables, &why))
        return Refuse(strError, QStringLiteral("The file of database %1 cannot be used: %2.")
                                    .arg(strDBName, FromUtf8(why)));
    if (!CopyToStaging(strFilePath, std::string(), strDBName))
        return Refuse(strError, QStringLiteral("Failed to copy database %1.").arg(strDBName));
    return true;
}

bool CDBImportImplHelper::ImportDBFile2x(QString &strError, const QString &strFilePath,
                                         const QString &strFileName)
{
    Record("CDBImportImplHelper::ImportDBFile2x",
           CallRecorder::Quote(Utf8(QFileInfo(strFilePath).fileName())) + ", " +
               CallRecorder::Quote(Utf8(strFileName)));
    // Decided on what the copy opened: a link there is refused, and so is
    // anything but a regular file.
    if (Injected("ImportDBFile2x") || !IsPlainName(strFileName) ||
        !CopyToStaging(strFilePath, takeover::kDBFilesDir, strFileName, VYR_PRIVATE_SOURCE_NO_FOLLOW))
        return Refuse(strError, QStringLiteral("Failed to import file %1.").arg(strFileName));
    return true;
}

bool CProfileImportImplHelper::ImportSingleProfile2x(QString &strError, const QString &strFilePath,
                                                     const QString &strProfileName)
{
    Record("CProfileImportImplHelper::ImportSingleProfile2x",
           CallRecorder::Quote(Utf8(QFileInfo(strFilePath).fileName())) + ", " +
               CallRecorder::Quote(Utf8(strProfileName)));
    if (Injected("ImportSingleProfile2x") || !IsProfileName(Utf8(strProfileName)))
        return Refuse(strError, QStringLiteral("Failed to import configuration file %1.").arg(strProfileName));
    QString why;
    if (!CheckConfigurationFile(strFilePath, strProfileName, why))
        return Refuse(strError, QStringLiteral("The configuration file %1 cannot be used: %2.").arg(strProfileName, why));
    if (!CopyToStaging(strFilePath, std::string(), strProfileName))
        return Refuse(strError, QStringLiteral("Failed to import configuration file %1.").arg(strProfileName));
    return true;
}

bool CDirFileImportImplHelper::ImportDirFile2x(QString &strError, const QString &strFilePath,
                                               const QString &strDirName)
{
    const QString fileName = QFileInfo(strFilePath).fileName();
    Record("CDirFileImportImplHelper::ImportDirFile2x",
           CallRecorder::Quote(Utf8(fileName)) + ", " + CallRecorder::Quote(Utf8(strDirName)));
    if (Injected("ImportDirFile2x") || !IsPlainName(strDirName) || !IsPlainName(fileName))
        return Refuse(strError, QStringLiteral("Failed to import file %1.").arg(fileName));
    QString why;
    if (strDirName == QLatin1String(kLayoutDir) && !CheckConfigurationFile(strFilePath, fileName, why))
        return Refuse(strError, QStringLiteral("The configuration file %1 cannot be used: %2.").arg(fileName, why));
    if (!CopyToStaging(strFilePath, Utf8(strDirName) + "/", fileName))
        return Refuse(strError, QStringLiteral("Failed to import file %1.").arg(fileName));
    return true;
}

int CDBBaseOperation::Exec()
{
    Record((std::string(Name()) + "::Exec").c_str(), std::string());
    CErrorInfo::ClearErrorInfo();
    const unsigned long long before = Zezoz::Error::GetLastErrorSerial();
    QString error;
    if (Run(error))
        return 0;
    // An empty text leaves the last error to speak, but only one this run
    // set: an earlier failure's is no reason for this one.
    if (error.isEmpty() && Zezoz::Error::GetLastErrorSerial() == before)
        error = QStringLiteral("The database operation failed.");
    CErrorInfo::SetErrorInfo(error);
    return 1;
}

bool CDBCheckOperation::Run(QString &strError)
{
    m_strTakeOverError.clear();
    m_bTookOverImport = false;
    if (m_pImpl == nullptr)
        return false;
    // The program folder and the restore's folders in it, opened once: every
    // step below acts on what was opened.
    CProgramFolders folders(ProgramDir());
    // What an earlier take-back could not remove and is gone since is
    // forgotten before anything is placed or taken: the next file at its
    // place is not the set aside's. A record that cannot be read is told
    // even when no step asks it this time.
    const QString untaken = takeover::ForgetGoneUntaken(ProgramDir());
    // A takeover that a kill cut off is finished or undone before anything
    // reads the databases.
    takeover::CStartResult recovered;
    takeover::Recover(folders, recovered);
    if (!recovered.fatal.isEmpty()) {
        strError = recovered.fatal;
        return false;
    }
    if (!m_pImpl->CheckDBExisted()) {
        strError = m_pImpl->GetErrorMessage();
        return false;
    }

    takeover::CStartResult taken;
    QString pictures;
    // While the restore's record cannot be read, what it records waits.
    if (!recovered.hold) {
        takeover::TakeOverPending(dynamic_cast<CDBCheckImplHelper *>(m_pImpl), folders, taken);
        if (!taken.fatal.isEmpty()) {
            strError = taken.fatal;
            return false;
        }
        // A picture that cannot be taken is told and waits; it never stops the start.
        pictures = TakeOverPictures(folders);
    }
    QStringList notices;
    for (const QString &notice : {recovered.notice, taken.notice, pictures}) {
        if (!notice.isEmpty())
            notices << notice;
    }
    // The restore's records that cannot be read are told at each start,
    // whether or not a step asked them this time.
    for (const QString &unread : {untaken, takeover::RefusedRecordUnread(folders)}) {
        if (!unread.isEmpty() && !notices.join(QLatin1Char(' ')).contains(unread))
            notices << unread + QLatin1Char('.');
    }
    m_strTakeOverError = notices.join(QLatin1Char(' '));
    m_bTookOverImport = recovered.applied || taken.applied;
    return true;
}

void CDBCheckOperation::TakeOverErrorShown()
{
    takeover::NoticeShown(ProgramDir());
}

bool CDBExportOperation::Run(QString &strError)
{
    if (m_pImpl == nullptr)
        return false;
    m_pImpl->SetFilePath(m_strFile);
    if (m_pImpl->Export())
        return true;
    strError = m_pImpl->GetErrorMessage();
    return false;
}

bool CDBImportOperation::Run(QString &strError)
{
    if (m_pImpl == nullptr)
        return false;
    m_pImpl->SetFilePath(m_strFile);
    // A failure part-way leaves nothing for the next start to take over.
    CImportStaging staging;
    QString refused;
    if (!staging.Begin(refused)) {
        strError = refused.isEmpty() ? QStringLiteral("Failed to import database, unable to prepare the import.")
                                     : QStringLiteral("Failed to import database: %1.").arg(refused);
        return false;
    }
    if (!m_pImpl->Import()) {
        strError = m_pImpl->GetErrorMessage();
        return false;
    }
    // Refused now rather than at the next start, for the same reason.
    const QString inUse = staging.InUseRefusal();
    if (!inUse.isEmpty()) {
        strError = QStringLiteral("Failed to import database: %1").arg(inUse);
        return false;
    }
    QString why;
    if (!staging.Commit(why)) {
        strError = QStringLiteral("Failed to import database, unable to put the imported files in place: %1.")
                       .arg(why);
        return false;
    }
    return true;
}

} // namespace ViewBroker
