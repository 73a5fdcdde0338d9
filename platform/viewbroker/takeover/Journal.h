#pragma once
// The takeover's journal (maintain/takeover-journal) and what it records:
// the items put in place, the rollback of a takeover that failed or was cut
// off, and the recovery that a start after a kill makes from it.
#include <string>
#include <vector>

#include <QString>

#include "viewbroker/FolderAt.h"
#include "viewbroker/ImportTakeOver.h"

namespace ViewBroker {
namespace takeover {

// The names a takeover gives a file beside the one it replaces: the copy
// that goes in place, and the file kept until the takeover ends.
const char kTakeOverNew[] = ".takeover-new";
const char kTakeOverOld[] = ".takeover-old";

// One database, or one file that goes with the databases, of a takeover.
struct Item
{
    enum State : char { Untouched = 'n', Kept = 'k', Added = 'a' };
    std::string name;   // the user's name of it, relative to the program folder
    std::string copy;   // its copy in the pending import (empty when recovering)
    bool database = false;
    State state = Untouched;

    std::string Target(const std::string &program) const { return program + name; }
    std::string New(const std::string &program) const { return program + name + kTakeOverNew; }
    std::string Old(const std::string &program) const { return program + name + kTakeOverOld; }
};

// What a set aside was, for what the operator is told of it; its word in
// the journal (none for the first, as journals of earlier versions have it).
enum class AsideKind {
    Databases,                   // a set with databases, none of it taken over
    Configuration,               // configuration files and pictures only, none taken over
    ConfigurationAfterDatabases, // its databases taken over, its configuration files and pictures not
};

// A picture a takeover put in maintain/map for the picture step, by the
// folder it was put in, the file it is and what it holds: the step takes
// that file only, holding that, and only from that folder, at this start or
// a later one.
struct WaitingPicture
{
    FolderId folder;
    FolderId file;
    std::string sha256; // of its bytes, in hex
    std::string name;   // in that folder
};

// The phase line: the phase, then where the import is set aside and what it was.
std::string PhaseLine(const char *phase, const std::string &aside, AsideKind kind);

// Phases: "copy" and "swap" (undone by a start after a kill and taken over
// again), "failed <aside> [<kind>]" (undone and set aside), "commit"
// (finished), "unplace <aside> <kind>" (the databases stay taken over; the
// configuration files and pictures put in maintain/ are taken back and the
// import is set aside whole), and "end [<aside> [<kind>]]": what a
// takeover that ended left to do, the removal of its items' kept and copied
// files and, with aside, the notice of the import set aside until the
// operator has seen it. The pictures recorded as waiting stay recorded.
bool WriteJournal(const std::string &program, const std::string &phase, const std::vector<Item> &items);

// The pictures that wait for the picture step, as the journal records them.
std::vector<WaitingPicture> WaitingPictures(const std::string &program);

// Records these pictures as the ones that wait (in place of those recorded
// before). Every later phase of the journal keeps them, and the journal
// goes only once none waits. False when that could not be written.
bool RecordWaitingPictures(const std::string &program, const std::vector<WaitingPicture> &pictures);

// Records what an ended takeover leaves (see WriteJournal), or removes the
// journal when it leaves nothing.
void EndJournal(const std::string &program, const std::string &aside, AsideKind kind,
                const std::vector<Item> &leftovers, CStartResult &result);

// Removes the copy made beside the target, a half-written one too; false
// when one stays.
bool RemoveNew(const std::string &program, const Item &item);

// Removes what a takeover that ended kept beside its items; those whose
// files stay go to leftovers, and error gets why.
void RemoveKept(const std::string &program, const std::vector<Item> &items, std::vector<Item> &leftovers,
                int &error);

// Names what RemoveKept left.
QString LeftoversNotice(const std::string &program, const std::vector<Item> &leftovers, int error);

// Puts every original back and removes what the takeover made. An original
// whose rename fails stays where it is, under its kept name: false, and
// fatal names it. An added file that cannot be removed, or a folder that
// cannot be synced, fails the same way: the journal then stays for the
// next start. What is left that holds nothing in use goes to leftovers.
bool RollBack(const std::string &program, const std::vector<Item> &items, std::vector<Item> &leftovers,
              QString &fatal);

// What an ended takeover still had to remove joins this one's items (it
// is removed with this one's).
void JoinEarlierLeftovers(const std::string &program, std::vector<Item> &items);

} // namespace takeover
} // namespace ViewBroker
