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

// maintain/import of the program folder.
std::string PendingFolder(const std::string &program);

enum class Entry { Missing, Folder, Other };

// What is at a folder place of the program folder, by the program's one
// rule: a folder only when it, and every step on its way, is the
// program's own; anything else (a link, a file, a step that cannot be
// looked at) is left alone.
Entry PlaceOf(const std::string &program, const char *relative);

// What the operator hears of a place that is not the program's own, or
// that could not be looked at.
QString RefusalOf(const std::string &program, const char *relative);

// What stands at maintain/import, for the import and the start alike.
enum class PendingPlace {
    None,            // nothing, or no maintain/
    ForeignMaintain, // "maintain" is not the program's own, or could not be looked at
    ForeignEntry,    // "maintain/import" is a link or a file, or could not be looked at
    ForeignFolder,   // a folder that holds no import of the program's own
    Empty,           // an empty folder: what a removal cut off before its last step leaves (the list goes last)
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
    FolderId files;     // Set, Withdrawn: what stood at its files/
    // Withdrawn: what stands at its files/ holds what the set's list does
    // not name, and is not the program's own.
    bool foreignFiles = false;
};

// Looks at maintain/import of the program folder.
PendingLook LookAtPending(const std::string &program);

// Whether the folder at path (not through a link) is the very one the look
// saw, holding what it held then (OpenWhatTheLookSaw).
bool IsWhatTheLookSaw(const std::string &path, const PendingLook &look);

// Why no import can be made pending at what the look found, and what the
// start tells of it: empty when it is the program's own, or nothing.
QString RefusalText(const PendingLook &look);

// What the operator hears when maintain/import is no longer what a step
// found there a moment before: that step left it alone.
QString ChangedText(const std::string &program);

// Opens the folder the look saw at maintain/import, now at name in the open
// folder parent (maintain/, or AT_FDCWD and its path once it was moved),
// for a step that removes or moves it, never through a link: its
// descriptor, or -1 with errno. changed says that what stands there now is
// not that folder (or not what it held): then nothing may be done to it.
int OpenWhatTheLookSaw(int parent, const std::string &name, const PendingLook &look, bool &changed);

// Why no import can be made pending in the program folder (ending in '/'):
// "maintain" or "maintain/import" is not the program's own (a link, a file,
// a folder that holds no import), or could not be looked at. Empty when one
// can.
QString ImportPlaceRefusal(const std::string &program);

} // namespace takeover
} // namespace ViewBroker
