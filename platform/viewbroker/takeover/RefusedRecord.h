#pragma once
// The record of pending sets that no start takes over (RefusedImports,
// beside the databases), kept for a set that could be neither set aside
// nor removed for good.
#include <string>

#include <QString>

#include "viewbroker/FolderAt.h"

namespace ViewBroker {
namespace takeover {

// In the program folder: the lists (by their SHA-256) of pending imports
// that must not be taken over.
const char kRefusedRecord[] = "RefusedImports";

// The record is written, read and removed in the program folder the
// folders opened.

// Why a set is on the refused record (its code there: kRefusedCodes).
enum class Refused {
    None,           // it is not
    TakenOver,      // taken over at a start that could not remove it for good
    Failed,         // its takeover failed and it could not be set aside for good
    Incomplete,     // its files did not match its list
    NotMadePending, // its import failed after it was made pending, and it could not be withdrawn
    Unknown,        // a record of an earlier version
    Unread,         // the record is there but could not be read: it may name the set
};

// Why the set of that digest is on the record; Refused::None when it is not.
// A record that is there but cannot be read answers Refused::Unread, and
// unread says why: nothing that it could refuse is decided on.
Refused RefusedWhy(CProgramFolders &folders, const std::string &digest, QString &unread);

// A set already on record keeps the reason it was first refused for. A
// record that cannot be read is never written anew (what it holds would be
// lost): false, as for one that cannot be written.
bool RecordRefused(CProgramFolders &folders, const std::string &digest, Refused why);

// Once no pending set is left, the record has nothing to keep; but only
// once that absence is on the disk: a set whose removal a power cut undid
// would come back without it. One that cannot be read stays as it is.
void ForgetRefused(CProgramFolders &folders);

// Why the record is there but cannot be read (empty when it is read or
// missing): told at each start, even one with no set to decide on.
QString RefusedRecordUnread(CProgramFolders &folders);

// What the operator hears of a set on the refused record.
QString RefusedText(Refused why);

} // namespace takeover
} // namespace ViewBroker
