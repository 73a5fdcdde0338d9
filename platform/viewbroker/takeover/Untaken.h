#pragma once
// The files of an import set aside that its take-back could not remove
// from maintain/: recorded by the start that could not remove them, in a
// record of the program's own beside the databases ("UntakenFiles"), so
// that no step ever takes one over, whatever becomes of the set aside, and
// taken out by whichever step meets one first once it can be removed. The
// record is read, honoured and cleared here only.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <QString>

#include "viewbroker/FolderAt.h"

namespace ViewBroker {
namespace takeover {

// In the program folder, beside the refused record.
const char kUntakenRecord[] = "UntakenFiles";

// One file: its place below maintain/ ("Setup.xml", a picture in "map/"), which
// file it is, and the SHA-256 of what it holds, so that a copy of the
// program folder (which keeps no hard link and no inode) still knows it.
struct UntakenFile
{
    std::string relative;
    FolderId file;
    std::string sha256; // hex; empty when it could not be read
};

// Adds these files to the record (a file already on it keeps its entry).
// False, with why, when the record could not be read (it is never written
// anew then) or written.
bool RecordUntaken(CProgramFolders &folders, const std::vector<UntakenFile> &files, QString &why);

// What a step that would take a file from maintain/ must make of it.
enum class Untaken {
    kNo,     // no import's leftover: the step goes on with it
    kYes,    // a file of an import set aside: never taken over
    kUnread, // the record could not be read (why): nothing is taken from there
};

// What the file seen (by fstatat, nothing followed) as name in the open
// folder, at relative below maintain/, is: on the record (the same file,
// or one holding the same bytes at that place), or a second name of a file
// of a set aside in maintain/ (what an earlier version left unrecorded).
Untaken LookUntaken(CProgramFolders &folders, int folder, const std::string &name, const std::string &relative,
                    const struct stat &seen, QString &why);

// Takes out of the open folder the file name at relative below maintain/,
// which LookUntaken found to be one, and clears its entry: 0 once it is
// gone, the error of the removal otherwise (it stays, never taken over).
// flushed gets the error of the folder's flush (0 when the removal is on
// the disk).
int TakeOutUntaken(CProgramFolders &folders, int folder, const std::string &name, const std::string &relative,
                   int &flushed);

// Clears the entries whose file is gone from its place; the record goes
// once none is left. A record that cannot be read stays as it is.
void ForgetGoneUntaken(CProgramFolders &folders);

} // namespace takeover
} // namespace ViewBroker
