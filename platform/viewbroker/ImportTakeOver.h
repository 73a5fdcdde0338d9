#pragma once
// The pending import and its takeover at start (inside the database
// operations; not part of the controller's interface).
//
// An import is made pending as one folder, "maintain/import/": its files
// under "files/" laid out as in "maintain/" ("dbfiles/" holding the files
// that go with the databases), and "manifest" listing each file with its
// size and SHA-256 (takeover/PendingSet.h, takeover/MakePending.h). The
// takeover at the next start puts every database and its files in place
// under a journal ("maintain/takeover-journal") so that a start after a
// kill either finishes it or puts every original back.
//
// Only real folders are taken: a link at "maintain" or "maintain/import" is
// left alone and told, never followed, and so is one that could not be
// looked at. A step that moves or removes maintain/import acts only on the
// very folder the look before it found there. A pending import that failed is set
// aside; when it can be neither set aside nor removed, a record beside the
// databases ("RefusedImports") keeps every later start from taking it over.
// The record names that one set by its list, which carries an identity of
// its own: the same archive imported again is another set.
#include <string>

#include <QString>

#include "viewbroker/FolderAt.h"

namespace ViewBroker {

class CDBCheckImplHelper;

namespace takeover {

// Why the databases of a set (and the files that go with them), whose files
// are in the folder files (ending in '/'), cannot replace those in use in
// the program folder: one in use is a link the operator made (the
// databases go whole, by a rename over each file), not a file, or could
// not be looked at. Empty when they can. The import asks it before it
// makes a set pending, so that it refuses at once for the reason the next
// start's takeover would give.
QString InUseRefusal(const std::string &program, const std::string &files);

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
    // The restore's record could not be read: nothing it records is acted
    // on at this start, and no import is taken over.
    bool hold = false;
};

// The start's restore acts in the program folder as folders opened it: in
// the very maintain/ and pending set it looked at, wherever they are moved
// meanwhile.

// Finishes or undoes a takeover that a kill cut off.
void Recover(CProgramFolders &folders, CStartResult &result);
// Takes over the pending import, if there is one: the look, the placement
// of its databases, then its end (its configuration files and pictures put
// in maintain/, the set removed) or, when a step fails, its take-back.
void TakeOverPending(CDBCheckImplHelper *helper, CProgramFolders &folders, CStartResult &result);

} // namespace takeover
} // namespace ViewBroker
