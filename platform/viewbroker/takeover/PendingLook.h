#pragma once
// What stands at maintain/import, for the import and the start alike: the
// look through one descriptor (PendingLook, KindOfPending), and the later
// steps that act only on the very folder it saw (OpenWhatTheLookSaw).
#include <string>

#include <QString>

#include "viewbroker/FolderAt.h"
#include "viewbroker/ProgramPlace.h"

namespace ViewBroker {
namespace takeover {

// The pending import's place in the program folder.
const char kPendingDir[] = "import";
const char kPendingPlace[] = "maintain/import";

// What stands at maintain/import, for the import and the start alike.
enum class PendingPlace {
    None,            // nothing, or no maintain/
    ForeignMaintain, // "maintain" is not the program's own (a link, a file)
    ForeignEntry,    // "maintain/import" is a link or a file, or could not be looked at (nor maintain/ opened)
    ForeignFolder,   // a folder that holds no import of the program's own
    Empty,           // an empty folder (what a removal cut off before its last step leaves: the list goes
                     // last), or one that holds nothing but a set's own folders, real and empty (what is left
                     // once the operator moved out what no list of a set named)
    Withdrawn,       // what is left of a set an earlier start withdrew
    Set,             // a set the program made pending, with its list
};

// What the program itself left at maintain/import: replaced, removed or
// set aside whole.
bool IsOwnPending(PendingPlace place);

// What the start and the import found at maintain/import. The folder is
// looked into through one descriptor, and which folder it was is kept: a
// step that acts on it later (a move, an exchange, a removal) acts only on
// that very folder, never on whatever came to stand there meanwhile.
struct PendingLook
{
    PendingPlace place = PendingPlace::None;
    // Not the program's own: what decided, for what the operator is told.
    CProgramPlace where;
    const char *relative = kPendingPlace;
    FolderId id;        // the folder looked into
    std::string digest; // Set: the SHA-256 of its list
    FolderId files;     // Set, Withdrawn, Empty: what stood at its files/
    // Withdrawn: what stands at its files/ holds what the set's list does
    // not name, and is not the program's own.
    bool foreignFiles = false;
};

// maintain/import by its path, ending in '/': what a start reads of a
// pending set goes by the paths of its files (PendingSet.h).
std::string PendingPath(const CProgramFolders &folders);

// Looks at maintain/import in the program folder's maintain/, as the
// folders opened it.
PendingLook LookAtPending(CProgramFolders &folders);

// Why no import can be made pending at what the look found, and what the
// start tells of it: empty when it is the program's own, or nothing.
QString RefusalText(const PendingLook &look);

// What the operator hears when maintain/import is no longer what a step
// found there a moment before: that step left it alone.
QString ChangedText(CProgramFolders &folders);

// Opens the folder the look saw at maintain/import, now at name in the open
// folder parent (maintain/, or AT_FDCWD and its path once it was moved),
// for a step that removes or moves it, never through a link: its
// descriptor, or -1 with errno (the error of its list when that could not
// be read, which unread then names). changed says that what stands there now is not that folder (or
// not what it held): then nothing may be done to it.
int OpenWhatTheLookSaw(int parent, const std::string &name, const PendingLook &look, bool &changed,
                       const char **unread = nullptr);

// Whether the folder at name in the open folder parent is the very one the
// look saw, holding what it held then (OpenWhatTheLookSaw); unread, when
// given, gets the error of its list that could not be read (0 otherwise).
bool IsWhatTheLookSaw(int parent, const std::string &name, const PendingLook &look, int *unread = nullptr);

// The set the look saw at maintain/import, opened in the folders' maintain/
// (OpenWhatTheLookSaw), or its files/ as the look saw it: the descriptor,
// or -1 with errno; changed then says what the operator hears when what
// stands there now is not that set, or not its files/ (empty otherwise).
// unread, when given, gets what the operator hears of its list when that
// could not be read (errno its error), and stays empty otherwise.
int OpenLookedAtSet(CProgramFolders &folders, const PendingLook &look, QString &changed, QString *unread = nullptr);
int OpenSetFiles(CProgramFolders &folders, const PendingLook &look, QString &changed, QString *unread = nullptr);

} // namespace takeover
} // namespace ViewBroker
