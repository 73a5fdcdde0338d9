#pragma once
// The files and folders of the restore: the program folder's places of it,
// the names of a set's own files, and the plain reading, listing, flushing
// and removal that every part of the takeover uses.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <QString>
#include <QtGlobal>

#include "viewbroker/FolderAt.h"

namespace ViewBroker {
namespace takeover {

// An entry of a folder, and the folder a look saw there earlier (id not
// known: none was there).
struct SeenFolder
{
    const char *name;
    FolderId id;
};

// Removes everything in the open folder, never through a link, and only
// the very folders seen in it: another that comes to stand in place of one
// is left whole, and its path (below folder, after prefix) goes to
// changed. The entry last of the folder, when given, goes only once all
// others are gone. The entry seen, when given, goes only while the folder
// seen there stands at it: anything else there is left whole, to changed.
// 0, or the error of the first removal that failed.
int EmptyFolderAt(int folder, const char *last, std::vector<std::string> &changed,
                  const std::string &prefix = std::string(), const SeenFolder *seen = nullptr);

// The program's own lists in a pending set: its list of files, with the
// head and the line that tells this set from any other (the same archive's
// imported again included: the refused record names one set), and that
// list once the set is withdrawn (no start takes what is left of it over,
// and the next start removes it).
const char kManifestHead[] = "talvix-import 1";
const char kManifestId[] = "id ";
const char kWithdrawn[] = "manifest.withdrawn";
// The files of a set that go with its databases.
const char kDBFilesDir[] = "dbfiles/";
// The logs SQLite keeps beside a database.
const char *const kJournals[] = {"-wal", "-shm", "-journal"};

// Whether anything is at path itself, and whether a regular file is (a link
// is not followed).
bool Exists(const std::string &path);
bool IsRegular(const std::string &path);

enum class Entry { Missing, Folder, Other };

// The system's text of an error number.
QString ErrorText(int error);

// The places of the restore in the program folder.
const char kMaintainPlace[] = "maintain";
const char kPendingPlace[] = "maintain/import";

// What is at a folder place of the program folder, by the program's one
// rule: a folder only when it, and every step on its way, is the
// program's own; anything else (a link, a file, a step that cannot be
// looked at) is left alone.
Entry PlaceOf(const std::string &program, const char *relative);

// What the operator hears of a place that is not the program's own, or
// that could not be looked at.
QString RefusalOf(const std::string &program, const char *relative);

// maintain/ of the program folder, without its closing '/'.
std::string MaintainFolder(const std::string &program);

// maintain/import of the program folder.
std::string PendingFolder(const std::string &program);

// 0 once what was done in the folder at the path folder (never reached
// through a link at its last step) is on the disk, else why not
// (FlushFolder).
int SyncFolder(const std::string &folder);

// A relative path that stays inside the folder it is joined to.
bool IsInsidePath(const std::string &path);

// Every regular file under folder (ending in '/'), as paths relative to it,
// sorted; false when something else (a link, a device) is there, or when
// the folder itself is no real folder.
bool ListFiles(const std::string &folder, std::vector<std::string> &files);

// The size and SHA-256 (in hex) of the file at path.
bool HashFile(const std::string &path, qint64 &size, std::string &hex);

// The SHA-256 (in hex) of the regular file name in the open folder, never
// read through a link nor waited on, and what it is (st); false with errno
// when it cannot be read (EINVAL: no regular file).
bool HashFileAt(int folder, const std::string &name, struct stat &st, std::string &hex);

// The text of a regular file (never read through a link).
bool ReadText(const std::string &path, std::string &text);

// The lines of text, without their ends.
std::vector<std::string> Lines(const std::string &text);

// The text of the regular file name in the open folder, never read through
// a link nor waited on; false with errno when there is none (ENOENT) or it
// cannot be read.
bool ReadTextAt(int folder, const char *name, std::string &text);

// The first free name of base, "<base>.1", "<base>.2", ... in maintain/.
std::string FreeName(const std::string &program, const std::string &base);

} // namespace takeover
} // namespace ViewBroker
