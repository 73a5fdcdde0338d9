#pragma once
// The files of an import set aside that its take-back could not remove
// from maintain/: recorded by the start that could not remove them, in a
// record of the program's own beside the databases ("UntakenFiles"), so
// that no step ever takes one over, whatever becomes of the set aside, and
// taken out by whichever step meets one first once it can be removed. An
// entry names a file only while that file stands at its place: once the
// place is empty, or a placement filled it, the entry goes. The record is
// read, honoured and cleared here only; a record with a line it cannot read
// is not read at all, and never written anew.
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
// file it is, and the SHA-256 of what it holds. A file at that place is the
// entry's when it holds those bytes (a copy of the program folder keeps no
// inode); which file it is never decides alone, since the number of a
// removed file is given to the next one made in its folder.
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
// folder, at relative below maintain/, is: on the record (a file holding
// the entry's bytes at that place), or a second name of a file of a set
// aside in maintain/ (what an earlier version left unrecorded). A file that
// cannot be read, or the file an entry names without its bytes, is not
// known not to be one: kUnread, with why.
Untaken LookUntaken(CProgramFolders &folders, int folder, const std::string &name, const std::string &relative,
                    const struct stat &seen, QString &why);

// Takes out of the open folder the file name at relative below maintain/,
// seen there as seen and judged to be one, only while that very file
// stands there, and clears its entry: 0 once it is gone, ESTALE when
// another file stands there now (left alone), the error of the removal
// otherwise (it stays, never taken over). flushed gets the error of the
// folder's flush (0 when the removal is on the disk).
int TakeOutUntaken(CProgramFolders &folders, int folder, const std::string &name,
                   const std::string &relative, const struct stat &seen, int &flushed);

// Clears the entries whose place in maintain/ of the program folder is
// empty; the record goes once none is left. Each start does so before
// anything is placed or taken. A record that cannot be read stays as it is:
// why it was not read is answered (empty otherwise).
QString ForgetGoneUntaken(const std::string &program);

// Clears the entries of these places below maintain/, which a placement
// filled with files of its own set (on the disk by now).
void ForgetPlacedUntaken(CProgramFolders &folders, const std::vector<std::string> &relatives);

} // namespace takeover
} // namespace ViewBroker
