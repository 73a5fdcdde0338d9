#pragma once
// The takeover of a pending set at start (ImportTakeOver.cpp): what the
// other parts of the restore use of it; the recovery finishes a takeover
// that a kill cut off with these.
#include <string>
#include <vector>

#include <QString>

#include "viewbroker/ImportTakeOver.h"
#include "viewbroker/takeover/Journal.h"
#include "viewbroker/takeover/Placement.h"

namespace ViewBroker {
namespace takeover {

// The files of the pending import that go to the program folder (databases
// and their files), in the order they are taken over.
std::vector<Item> ItemsOf(const std::string &pending, const std::vector<std::string> &files);

// What the operator hears of what is kept in use when an import is not
// taken over.
QString InUseKept(bool databases);

// What the operator hears of an import set aside: why (may be empty), and
// told, where it is.
QString SetAsideNotice(AsideKind kind, const QString &why, const QString &told);

// The end of a takeover that failed, once every original is back: the
// import is set aside, and the notice stays on record until the operator
// has seen it.
void EndFailed(const std::string &program, const std::string &aside, AsideKind kind, const QString &why,
               const std::vector<Item> &leftovers, CStartResult &result);

// The configuration files and pictures of a set that could not all be put
// in maintain/: those that were go back out, and the set is set aside
// whole (the journal's "unplace" phase, done again by a start after a
// kill). The databases, when it had any, stay taken over.
// placement is the one this run made, when it made one.
void TakeBackConfiguration(const std::string &program, const std::string &aside, AsideKind kind, const QString &why,
                           const std::vector<Item> &items, CStartResult &result, CPlacement *placement = nullptr);

// The end of a takeover that got through (every new file in place): the
// kept originals go, the configuration files and pictures of the import go
// to maintain/ for the configuration step, all or none of them, and the
// pending import goes. Each step can be done again after a kill. What
// cannot go is told and stays on record for the next start, never the
// pending import itself.
void Finish(const std::string &program, const std::vector<Item> &items, CStartResult &result);

} // namespace takeover
} // namespace ViewBroker
