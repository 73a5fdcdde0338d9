#pragma once
// The pending import and its takeover at start (inside the database
// operations; not part of the controller's interface).
//
// An import is made pending as one folder, "maintain/import/": its files
// under "files/" laid out as in "maintain/" ("dbfiles/" holding the files
// that go with the databases), and "manifest" listing each file with its
// size and SHA-256. The takeover at the next start puts every database and
// its files in place under a journal ("maintain/takeover-journal") so that
// a start after a kill either finishes it or puts every original back.
//
// Only real folders are taken: a link at "maintain" or "maintain/import" is
// left alone and told, never followed, and so is one that could not be
// looked at. A step that moves or removes maintain/import acts only on the
// very folder the look before it found there. A pending import that failed is set
// aside; when it can be neither set aside nor removed, a record beside the
// databases ("RefusedImports") keeps every later start from taking it over.
// The record names that one set by its list, which carries an identity of
// its own: the same archive imported again is another set.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <QString>

namespace ViewBroker {

class CDBCheckImplHelper;

namespace takeover {

const char kPendingDir[] = "import";
const char kFilesDir[] = "files/";
const char kManifest[] = "manifest";
const char kJournal[] = "takeover-journal";
const char kFailedSuffix[] = ".failed";
const char kMaintainDir[] = "maintain/";
// In the program folder: the lists (by their SHA-256) of pending imports
// that must not be taken over.
const char kRefusedRecord[] = "RefusedImports";

// Paths are UTF-8 in std::string and QString elsewhere.
std::string Utf8(const QString &text);
QString FromUtf8(const std::string &text);
// Makes a private folder (0700); true also when a real folder is there.
bool MakeDir(const std::string &path);
// Removes the folder name in the open folder parent, seen there as seen (by
// fstatat), with everything in it; a link inside is removed itself, and no
// folder is taken through a link. Only the very folders seen go: another
// folder, or a link, that comes to stand in place of one is left whole with
// the folders that hold it, and its path (below parent, after prefix) goes
// to changed. 0, or the error of the first removal that failed.
int RemoveTreeAt(int parent, const std::string &name, const struct stat &seen, std::vector<std::string> &changed,
                 const std::string &prefix = std::string());
// Why no import can be made pending in the program folder (ending in '/'):
// "maintain" or "maintain/import" is not the program's own (a link, a file,
// a folder that holds no import), or could not be looked at. Empty when one
// can.
QString ImportPlaceRefusal(const std::string &program);

// Why the databases of a set (and the files that go with them), whose files
// are in the folder files (ending in '/'), cannot replace those in use in
// the program folder: one in use is a link the operator made (the
// databases go whole, by a rename over each file), not a file, or could
// not be looked at. Empty when they can. The import asks it before it
// makes a set pending, so that it refuses at once for the reason the next
// start's takeover would give.
QString InUseRefusal(const std::string &program, const std::string &files);

// Writes the manifest of the folder set (ending in '/'; its files under
// "files/"), makes every file and folder of it durable, and makes it the
// pending import of maintain/ (ending in '/') by one rename; an earlier
// pending import is exchanged for it and left at set. Anything else there
// (ImportPlaceRefusal), and anything that comes to stand there while this
// runs, is left as it is. False with why; foreign then says that what is at
// set now is not the program's (something of the user's that could not be
// put back): it must not be removed.
bool MakePending(const std::string &set, const std::string &maintain, QString &why, bool &foreign);

struct CStartResult
{
    // The start cannot go on (an original could not be put back); names
    // the file.
    QString fatal;
    // What the operator must be told (a takeover set aside, a broken
    // pending import removed).
    QString notice;
    // An import was taken over: its configuration files are in maintain/.
    bool applied = false;
};

// Finishes or undoes a takeover that a kill cut off.
void Recover(const std::string &program, CStartResult &result);
// Whether a takeover that a kill cut off waits for Recover: until then the
// copies in maintain/ are its own, half placed or half taken back, and
// nothing else takes them.
bool IsTakeOverUnderWay(const std::string &program);
// Whether the file seen (by fstatat) at relative in the open maintain/ is a
// second name that a placement gave a file of an import set aside (the
// same file at "<set>/files/<relative>" of a maintain/import.failed*), which
// its take-back could not remove: it is that set's, and never taken over.
bool IsOfSetAside(int maintain, const std::string &relative, const struct stat &seen);
// Takes over the pending import, if there is one.
void TakeOverPending(CDBCheckImplHelper *helper, const std::string &program, CStartResult &result);
// The notice of an import set aside has reached the operator. Until then it
// stays on record, and a start after a kill tells it again.
void NoticeShown(const std::string &program);

} // namespace takeover
} // namespace ViewBroker
