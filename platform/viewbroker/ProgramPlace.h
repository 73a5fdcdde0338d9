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
//   place (IsWorkingPlace): they may be links the operator made. They are
//   looked at through their links, read and saved through them, and a save
//   replaces the file a link points to, never the link
//   (VYR_PRIVATE_THROUGH_LINK). Only the wrong kind there (a folder where a
//   file belongs) is not the program's own.
// What is not the program's own is neither read, written nor removed, and
// it is told with ProgramPlaceText.
//
// The program folder itself may be reached through a link: it is where the
// program was put.
#include <string>

#include <QString>

namespace ViewBroker {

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

// Whether relative names a working file or folder of the program folder
// (or something in a working folder): the configuration files, the window
// places, the widget layout, the databases and the device key, the log and
// picture folders, and the shipped files the program only reads ("*.benchmark"
// defaults, the schemas, the plug-in list, the simulated network).
bool IsWorkingPlace(const std::string &relative);

// The place relative ("a/b/c", no empty, "." or ".." step: such a name is
// no place of the program's) below the program folder program (a path,
// with or without its closing '/').
CProgramPlace InspectProgramPlace(const std::string &program, const std::string &relative, PlaceKind kind);
// The same for the UI's paths: strPath is a path inside strProgram.
CProgramPlace InspectProgramPath(const QString &strProgram, const QString &strPath, PlaceKind kind);

// Opens the folder relative below the open folder program for reading its
// entries, never through a link: its descriptor (close-on-exec), or -1 with
// errno (ENOENT: missing; ELOOP or ENOTDIR: not the program's own). An
// empty relative opens program itself again.
int OpenProgramFolder(int program, const std::string &relative);

// The same below the program folder at the path program (reached through a
// link or not): its descriptor, or -1 with errno.
int OpenProgramPlace(const std::string &program, const std::string &relative);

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
