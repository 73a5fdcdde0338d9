#pragma once
// Whether a place of the program folder ("maintain/Setup.xml",
// "WidgetLayout", "map") is the program's own, the one rule for every path
// that makes, fills, takes over, reads to take over or empties one.
//
// Two kinds of places:
// - The restore's places (maintain/, the pending import and its sets, the
//   copies there that a takeover reads, map/, the start's clean-up): no link
//   at any step below the program folder, the last one included; every step
//   but the last a real folder; the last a real folder or a regular file as
//   the caller needs, or missing (the caller may then make it as its own).
//   The program removes, empties, moves aside and takes over only these, so
//   it never does so to what is not its own. Each step is opened below the
//   one before it without following a link, so a link anywhere on the way
//   is seen for what it is.
// - The working files and folders, which the program reads and saves in
//   place (kWorkingPlaces): they may be links the operator made. They are
//   looked at through their links, read and saved through them, and a save
//   replaces the file a link points to, never the link
//   (VYR_PRIVATE_THROUGH_LINK). Only the wrong kind there (a folder where a
//   file belongs) is not the program's own. A folder on the way that is no
//   working place (maintain/ of a shipped default) is a restore place: no
//   link there.
// What is not the program's own is neither read, written nor removed, and
// it is told with ProgramPlaceText.
//
// The program folder itself may be reached through a link: it is where the
// program was put.
#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>

#include <QByteArray>
#include <QString>

namespace ViewBroker {

// The restore's own folder in the program folder: the copies an import
// leaves for the configuration step, the pending import and the record of
// a takeover.
const char kMaintainPlace[] = "maintain";
const char kMaintainDir[] = "maintain/";

// Paths and names are UTF-8 in std::string and QString elsewhere.
std::string Utf8(const QString &text);
QString FromUtf8(const std::string &text);

// The system's text of an error number, as every text told of a place gives
// it.
QString ErrorText(int error);

enum class PlaceKind { kFolder, kFile };

enum class PlaceState {
    kOwn,         // every step the program's own, the last of the kind asked for
    kMissing,     // the last step, or a folder on the way, is not there
    kForeign,     // a link, or a file where a folder belongs (or the reverse)
    kUnreachable, // a step could not be looked at (permissions, an I/O error)
};

struct CProgramPlace
{
    PlaceState state = PlaceState::kUnreachable;
    // The step that decided, relative to the program folder: the link or
    // the entry of the wrong kind, the first step missing, or the step that
    // could not be looked at. Empty when the place is the program's own.
    std::string step;
    int error = 0; // kUnreachable: why
    // A working place (IsWorkingPlace), looked at through its links.
    bool working = false;
    // A working place reached through a link of the operator's, at its last
    // step or on the way: used as if the file or folder were there.
    bool linked = false;

    bool IsOwn() const { return state == PlaceState::kOwn; }
    // Own, or missing: the caller may write or make it.
    bool MayWrite() const { return state == PlaceState::kOwn || state == PlaceState::kMissing; }
};

// What the program does with a working place.
enum class WorkingUse {
    // Saved whole through the one private-file writer; through a link of
    // the operator's, the new file is written where the link points (its
    // temporary beside that file) and the link stays.
    kSavedThroughLink,
    // A database: written in place through its link; an import's takeover
    // replaces it whole, and refuses one that is a link. One the start
    // finds damaged is replaced where the link points, by the writer's
    // temporary made beside it.
    kDatabase,
    // Made once when it is missing, never replaced (the device key), or a
    // folder the program writes files into (the log, the channels' pictures).
    kWrittenInto,
    // Shipped or the operator's: only ever read.
    kReadOnly,
};

// One working file or folder, named by its place in the program folder.
// What lies in a working folder is a working place too.
struct CWorkingPlace
{
    const char *name;
    PlaceKind kind;
    WorkingUse use;
};

// The record a start keeps of a damaged database it replaced ("Entity" and
// this), from before the replacement shows until a start has told it.
#define VIEWBROKER_REPLACED_RECORD ".replaced"

// The one list of the working files and folders (README points here).
extern const CWorkingPlace kWorkingPlaces[];
extern const size_t kWorkingPlaceCount;

// Whether relative names a place of kWorkingPlaces, or something in one of
// its folders. Nothing else is, whatever its name ends in.
bool IsWorkingPlace(const std::string &relative);

// The place relative ("a/b/c", no empty, "." or ".." step: such a name is
// no place of the program's) below the program folder program (a path,
// with or without its closing '/').
CProgramPlace InspectProgramPlace(const std::string &program, const std::string &relative, PlaceKind kind);
// The same for the UI's paths: strPath is a path inside strProgram.
CProgramPlace InspectProgramPath(const QString &strProgram, const QString &strPath, PlaceKind kind);

// Opens the program folder itself at the path program, as flags asks
// (O_PATH to look below it, O_RDONLY to list or flush it too): reached
// through a link or not, for it is where the program was put. Its
// descriptor (close-on-exec), or -1 with errno. The one way every step
// opens it.
int OpenProgram(const std::string &program, int flags);
// Opens the folder relative below the open folder program for reading its
// entries, never through a link: its descriptor (close-on-exec), or -1 with
// errno (ENOENT: missing; ELOOP or ENOTDIR: not the program's own). An
// empty relative opens program itself again.
int OpenProgramFolder(int program, const std::string &relative);
// The same below the program folder at the path program (reached through a
// link or not): its descriptor, or -1 with errno.
int OpenProgramPlace(const std::string &program, const std::string &relative);

// What reading a file of the program folder found: the one answer of every
// reader of the program's files (the working files, the restore's records
// and sets, the copies an import leaves, the device plug-in's key). It is
// no bool on purpose: a file that is there but could not be read is never
// "not there", and each caller says what it does with each answer.
enum class WorkingRead {
    kRead,       // read whole (up to the bound asked for)
    kMissing,    // nothing there (ENOENT only), or a link to nowhere yet
    kWrongKind,  // no regular file there (a folder, a FIFO, a link where none is followed): not read
    kUnreadable, // there, but it could not be opened or read: error says why
};

// How the last step of a file is reached: through the operator's links (a
// working file), or never through a link (the restore's own files).
enum class FileLink { kThroughLink, kNoLink };

// The one reader. Reads the file name in the open folder (AT_FDCWD and a
// path: by the path), reached as last says, and decides on what it opened:
// a FIFO is never waited on, and what is no regular file is not read. Each
// piece read goes to take, at most maxBytes + 1 bytes in all, so that the
// caller sees one that is too large. st, when given, gets what was opened;
// error gets why it was not read (0 when it was). A file that cannot be
// opened or read (permissions, an I/O error) is not damaged: the caller
// leaves it, and whatever depends on it, as it is.
WorkingRead ReadProgramFile(int folder, const char *name, FileLink last, size_t maxBytes,
                            const std::function<void(const char *, size_t)> &take, int &error,
                            struct stat *st = nullptr);

// No bound on what ReadProgramFile reads.
const size_t kWholeFile = static_cast<size_t>(-2);

// Reads the working file at path, through the operator's links
// (ReadProgramFile), into data.
WorkingRead ReadWorkingFile(const QString &path, size_t maxBytes, QByteArray &data, int &error);

// Reads the file relative of the program folder program into data, as its
// place asks: a working place through the operator's links, any other
// (maintain/ and what the restore leaves there) never through a link at
// any step below the program folder, each folder on the way opened
// without following one (a link or a file there: kWrongKind).
WorkingRead ReadProgramPlace(const std::string &program, const std::string &relative, size_t maxBytes,
                             QByteArray &data, int &error);

// What the operator is told of a working file that could not be read, with
// the error: it is left as it is. No closing full stop.
QString WorkingFileUnreadable(const std::string &relative, int error);

// What the operator is told of a working file that was there but not read
// (read is kUnreadable or kWrongKind, error as ReadWorkingFile gave it):
// either is left as it is. The wrong kind is told as ProgramPlaceText tells
// its place (a restore place's words for one of maintain/). No closing full
// stop.
QString WorkingFileNotRead(WorkingRead read, const std::string &relative, int error);

// The working place relative of the program folder program is a link of
// the operator's whose chain ends at nothing (a disk that is not mounted),
// where a fresh file made behind it would hide what the disk holds: true,
// with the path it leads to in target.
bool IsLinkToNowhere(const std::string &program, const std::string &relative, std::string &target);

// ""<relative>" in the program folder is a link to <target>, which is not
// there". No closing full stop: callers go on after it.
QString LinkToNowhereText(const std::string &relative, const std::string &target);

// What the operator is told of a place that is not the program's own; step
// as CProgramPlace gives it. No closing full stop: callers go on after it.
QString ProgramPlaceRefusal(const std::string &step);

// What the operator is told of a place that could not be looked at
// (permissions, an I/O error), with the error: never called a link.
QString ProgramPlaceUnreachable(const std::string &step, int error);

// What the operator is told of a place that is neither the program's own
// nor missing: the refusal (for a working place, that it is not the file or
// folder the program keeps there), or that it could not be looked at.
// relative names the place when the inspection named no step.
QString ProgramPlaceText(const CProgramPlace &place, const std::string &relative);

} // namespace ViewBroker
