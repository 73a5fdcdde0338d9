#pragma once
// The takeover's journal (maintain/takeover-journal): the phase a takeover
// is in, the items it puts in place, and the pictures that wait for the
// picture step. A start after a kill finishes or undoes the takeover by it.
// It is written, read and removed in the maintain/ the folders opened.
#include <string>
#include <vector>

#include <QString>

#include "viewbroker/FolderAt.h"

namespace ViewBroker {
namespace takeover {

const char kJournal[] = "takeover-journal";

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
// operator has seen it. The pictures recorded as waiting stay recorded: a
// journal that stands but cannot be read is not written (why says so, or
// what failed).
bool WriteJournal(CProgramFolders &folders, const std::string &phase, const std::vector<Item> &items,
                  QString *why = nullptr, bool *unread = nullptr);

// What a journal records.
struct JournalRecord
{
    std::string phase;
    std::string aside; // where the import is set aside (in maintain/)
    AsideKind kind = AsideKind::Databases;
    std::vector<Item> items;
    std::vector<WaitingPicture> pictures;
};

// What a start finds of the journal of a takeover that a kill cut off, once
// the temporary of a journal write that the kill cut off is gone (the
// journal is the one before it). Unreadable: why says why (it could not be
// read, or holds no record the program wrote); nothing it records is
// acted on.
enum class Found { None, Unreadable, Read };
Found FindJournal(CProgramFolders &folders, JournalRecord &record, QString &why);

// The pictures that wait for the picture step, as the journal records them
// (none when no journal stands). False, with why, when the journal stands
// but cannot be read: which pictures wait is not known.
bool WaitingPictures(CProgramFolders &folders, std::vector<WaitingPicture> &pictures, QString &why);

// Records these pictures as the ones that wait (in place of those recorded
// before). Every later phase of the journal keeps them, and the journal
// goes only once none waits. False when that could not be written, or the
// journal could not be read (why, when given, says which).
bool RecordWaitingPictures(CProgramFolders &folders, const std::vector<WaitingPicture> &pictures,
                           QString *why = nullptr, bool *unread = nullptr);

// Records what an ended takeover leaves (see WriteJournal), or removes the
// journal when it leaves nothing. A journal that cannot go stops the start:
// fatal says why.
void EndJournal(CProgramFolders &folders, const std::string &aside, AsideKind kind,
                const std::vector<Item> &leftovers, QString &fatal);

// What an ended takeover still had to remove joins this one's items (it
// is removed with this one's). False, with why, when the journal stands but
// cannot be read: what it records is not known, and no takeover begins.
bool JoinEarlierLeftovers(CProgramFolders &folders, std::vector<Item> &items, QString &why);

// Whether a takeover that a kill cut off waits for the recovery: until then
// the copies in maintain/ are its own, half placed or half taken back, and
// nothing else takes them.
bool IsTakeOverUnderWay(const std::string &program);

// The notice of an import set aside has reached the operator. Until then it
// stays on record, and a start after a kill tells it again.
void NoticeShown(const std::string &program);

} // namespace takeover
} // namespace ViewBroker
