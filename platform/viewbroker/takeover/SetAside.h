#pragma once
// A pending set that is not taken over, or was: removed (its list
// withdrawn first), set aside as maintain/import.failed, or, when neither
// is possible, put on the refused record; and what the operator hears of
// each. All of it in the maintain/ the start's folders opened.
#include <string>
#include <vector>

#include <QString>

#include <sys/stat.h>

#include "viewbroker/takeover/Journal.h"
#include "viewbroker/takeover/PendingLook.h"
#include "viewbroker/takeover/RefusedRecord.h"

namespace ViewBroker {
namespace takeover {

// What a set aside is named after, in maintain/: "import.failed",
// "import.failed.1", ...
const char kFailedSuffix[] = ".failed";

// What the operator hears of what is kept in use when an import is not
// taken over.
QString InUseKept(bool databases);

// What the operator hears of an import set aside: why (may be empty), and
// told, where it is.
QString SetAsideNotice(AsideKind kind, const QString &why, const QString &told);

// What is left of the pending import once it was to be removed.
enum class Dropped {
    Gone,     // nothing
    Disarmed, // a part, its list withdrawn: no start takes it over, the next one removes it
    Stands,   // the whole set with its list
    Changed,  // maintain/import is no longer the set the start found: left alone
    Foreign,  // the set, but for what came to stand in it meanwhile: that stays, with no list of the program's
};

// What a removal of the pending import left, and why.
struct Drop
{
    Dropped left = Dropped::Gone;
    int error = 0;        // the first failure; 0 when it is gone for good
    bool refused = false; // on the refused record: it stands, or its removal may come undone
    QString changed;      // Changed, Foreign: what the operator hears of what stands there now
    QString unread;       // Stands or Disarmed: its list could not be read, as the operator hears it
    // What no list of the set names, left where it is (paths below
    // maintain/import): the set goes without it.
    std::vector<std::string> unlisted;
};

// What the operator hears of what no list of a set names, left where it is
// as the set went (empty when there was none): with its closing full stop.
QString UnlistedText(const std::vector<std::string> &unlisted);
// Their places in the program folder, as the operator hears them.
QString UnlistedNames(const std::vector<std::string> &unlisted);

// Removes the pending import the look found: its list is withdrawn first,
// so that whatever a failure leaves can never be taken over and is known
// for what it is at the next start; then the files its list names, never
// through a link, the withdrawn list last. What no list names stays. All of it through the descriptor of the very
// folder the look saw: what came to stand there meanwhile is left alone. A
// set that stands, or whose removal may not survive a power cut, goes on
// the refused record, for why.
Drop DropPending(CProgramFolders &folders, Refused why, const PendingLook &look);

// What the operator must hear when the import taken over did not go for
// good: what is left of it, and what the next start does with it.
QString TakenOverLeftNotice(const Drop &drop);

// The name the pending import is set aside under when its takeover fails:
// the first free one of "import.failed", "import.failed.1", ... in maintain/.
std::string FreeAsideName(CProgramFolders &folders);

// What the operator hears of an import set aside as kept (relative to the
// program folder).
QString KeptText(const std::string &kept);

// Where a set aside went, and what the operator hears of it.
struct Aside
{
    std::string kept;     // where it is, relative to the program folder; empty when it is not kept
    QString told;         // what the operator is told of it
    bool forGood = false; // moved aside or removed, and that is on the disk
};

// Sets the pending import the look found aside (as aside in maintain/, or
// the next free name) so that no later start applies it; when that fails
// it is removed, and when that fails too it is put on the refused record,
// for why (a set already on it keeps its reason). The text says which, as
// it is. Only that very folder is moved: anything else that came to stand
// there is moved back.
Aside SetAside(CProgramFolders &folders, const std::string &aside, Refused why, const PendingLook &look);

// What an earlier start withdrew, the empty folder a removal cut off left,
// or a set's own folders left empty once the operator moved out what no list
// named, goes now, quietly: that start told it. Only the very folder the
// look found goes, and only while it holds what it held then. What the
// operator must hear of what stays (empty when it went).
QString RemoveWithdrawn(CProgramFolders &folders, const PendingLook &look);

// A set on the refused record, not removed when it was refused. It is set
// aside, never applied. What the operator hears of it.
QString SetAsideRefused(CProgramFolders &folders, Refused why, const PendingLook &look);

// A set whose files do not match its list is removed, never taken over.
// What the operator hears of it.
QString DropIncomplete(CProgramFolders &folders, const QString &why, const PendingLook &look);

// Whether the file seen (by fstatat) at relative in the open maintain/ is a
// second name that a placement gave a file of an import set aside (the
// same file at "<set>/files/<relative>" of a maintain/import.failed*), which
// its take-back could not remove: it is that set's, and never taken over.
bool IsOfSetAside(int maintain, const std::string &relative, const struct stat &seen);

} // namespace takeover
} // namespace ViewBroker
