#pragma once
// The databases of a set, and the files that go with them, put in place of
// those in use: each copied beside the file it replaces, then renamed over
// it with the replaced file kept under a second name until the takeover
// ends, and put back when it fails (the journal records each step). The
// database library opens them by name, so they go by their paths in the
// program folder; the folder is flushed as it was opened.
#include <string>
#include <vector>

#include <QString>

#include "viewbroker/FolderAt.h"
#include "viewbroker/takeover/Journal.h"

namespace ViewBroker {

class CDBCheckImplHelper;

namespace takeover {

// The files of a set (relative to its files/, the set at the folder set
// ending in '/') that go to the program folder (databases and their files),
// in the order they are taken over.
std::vector<Item> ItemsOf(const std::string &set, const std::vector<std::string> &files);

// Whether the set at maintain/import holds databases (or their files), by
// its list, or by its files when the list cannot be read.
bool HoldsDatabases(CProgramFolders &folders);

// Whether a takeover's items put databases (or their files) in place.
bool TookDatabases(const std::vector<Item> &items);

// A database the takeover could not read (relative: its place in the
// program folder; why and error as the database check gave them): nothing
// is known against the import, which waits whole for a start that can read
// it. What the operator hears of it, with the system's error where one was
// told. No closing full stop.
QString DatabaseUnreadText(const std::string &relative, const std::string &why, int error);

// The databases go whole, by a rename over each file in use: a link the
// operator made at one would be replaced by a plain file (its own file left
// behind, out of use), so such a set is not taken over at all. What cannot
// be looked at, or is no file, is not replaced either. The one rule for the
// import and the takeover: why not, or empty.
QString LinkedInUse(const std::string &program, const std::vector<Item> &items);

// A file an earlier takeover kept and could not remove then is stale now
// (every takeover that a kill cut off was finished or undone before): it
// goes first. One that cannot go, or is not the program's own file, is in
// the way: put back over the file in use, it would replace it. Why not, or
// empty.
QString SweepStaleKept(CProgramFolders &folders, const std::vector<Item> &items);

// Every copy is made beside the file it replaces before any is put in
// place: a failure here changes nothing in use. Why not, or empty; unread
// gets why instead when an imported database could not be read.
QString CopyBeside(CDBCheckImplHelper *helper, CProgramFolders &folders, std::vector<Item> &items, QString &unread);

// Then all are put in place (the journal's "swap" phase), each replaced file
// kept under a second name, and the folder flushed. Why not, or empty.
QString Swap(CProgramFolders &folders, std::vector<Item> &items);

// The replaced files go only once every new database opened: why not, or
// empty; unread gets why instead when one could not be read.
QString CheckOpens(CProgramFolders &folders, const std::vector<Item> &items, QString &unread);

// Removes the copy made beside the target, a half-written one too; false
// when one stays.
bool RemoveNew(CProgramFolders &folders, const Item &item);

// Removes what a takeover that ended kept beside its items; those whose
// files stay go to leftovers, and error gets why.
void RemoveKept(CProgramFolders &folders, const std::vector<Item> &items, std::vector<Item> &leftovers, int &error);

// Names what RemoveKept left.
QString LeftoversNotice(CProgramFolders &folders, const std::vector<Item> &leftovers, int error);

// Puts every original back and removes what the takeover made. An original
// whose rename fails stays where it is, under its kept name: false, and
// fatal names it. An added file that cannot be removed, or a folder that
// cannot be synced, fails the same way: the journal then stays for the
// next start. What is left that holds nothing in use goes to leftovers.
bool RollBack(CProgramFolders &folders, const std::vector<Item> &items, std::vector<Item> &leftovers, QString &fatal);

} // namespace takeover
} // namespace ViewBroker
