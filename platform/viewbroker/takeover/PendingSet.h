#pragma once
// A pending set and its list: the layout the program gives a set (its files
// under "files/", those that go with the databases under "files/dbfiles/",
// and "manifest" listing each file with its size and SHA-256), how a list
// is read, and how a start checks a set against its list before it takes it
// over.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QtGlobal>

namespace ViewBroker {
namespace takeover {

// The files of a set, laid out as in maintain/.
const char kFilesDir[] = "files/";
// The files of a set that go with its databases (below kFilesDir).
const char kDBFilesDir[] = "dbfiles/";
// The folders the program's importers lay a set's files in, below its
// files/: those that go with the databases, the pictures and the layout.
const char *const kSetFolders[] = {"dbfiles", "map", "WidgetLayout"};
// The program's own lists in a pending set: its list of files, with the
// head and the line that tells this set from any other (the same archive's
// imported again included: the refused record names one set), and that
// list once the set is withdrawn (no start takes what is left of it over,
// and the next start removes it).
const char kManifest[] = "manifest";
const char kManifestHead[] = "talvix-import 1";
const char kManifestId[] = "id ";
const char kWithdrawn[] = "manifest.withdrawn";
// The logs SQLite keeps beside a database: no list names them.
const char *const kJournals[] = {"-wal", "-shm", "-journal"};

// The files a set's list names (relative to its files/), with the size and
// SHA-256 (in hex) of each.
using Listed = std::map<std::string, std::pair<qint64, std::string>>;

// Reads a list the program wrote (of a pending set, or of one withdrawn);
// false when it is not one.
bool ParseManifest(const std::string &text, Listed &listed);

// Whether file is a log that reading a listed database left beside it.
bool IsLogOfListed(const std::string &file, const Listed &listed);

// What a start reads of a pending set goes by the paths of its files, as the
// database library reads them: no folder of it is opened to read before the
// takeover decides.

// What the check of a pending set against its list found.
enum class Verified {
    kWhole,      // its files are those its list names, as they were imported
    kIncomplete, // they are not (why says how): it is never taken over
    kInTheWay,   // what stands at a listed file's place, or on its way, is no
                 // regular file of it (a folder, a link): not the set's, so
                 // the set waits whole, nothing of it removed (why names it)
    kUnreadable, // a file or folder of it could not be read (why names it and
                 // the error): it is not known to be incomplete, and waits
                 // as it is for a start that can read it
};

// Checks the pending import at the folder pending (ending in '/') by its
// list: whole when every file its manifest lists is there with its size and
// checksum (files gets them, relative to its files/). What no list names is
// not the set's and decides nothing; a log that reading a listed database
// left beside it is removed.
Verified VerifyPending(const std::string &pending, std::vector<std::string> &files, QString &why);

// The files the list of the set at the folder set (ending in '/') names,
// relative to its files/: false when the list cannot be read, with what
// the operator hears of it.
bool SetFiles(const std::string &set, std::vector<std::string> &files, QString &why);

// What stands in the files/ of the set at the folder set (ending in '/')
// that is not the set's: paths below the set, each thing named once (a
// folder of them whole). Empty when its list cannot be read.
std::vector<std::string> UnlistedInSet(const std::string &set);

// Removes from the open files/ of a set what its list names (the regular
// files at their places, the logs beside its databases) and the folders
// that held them once empty. What else stands there is left and named in
// unlisted (paths below files/, after prefix): what is not a regular file
// at a listed place, and what no list names. 0, or the error of the first
// removal that failed.
int RemoveListedAt(int files, const Listed &listed, const std::string &prefix, std::vector<std::string> &unlisted);

} // namespace takeover
} // namespace ViewBroker
