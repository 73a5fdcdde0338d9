#pragma once
// An import's staged set made the pending import (maintain/import) by one
// rename, and undone when that does not reach the disk.
#include <string>

#include <QString>

namespace ViewBroker {
namespace takeover {

// Writes the manifest of the folder set (ending in '/'; its files under
// "files/"), makes every file and folder of it durable, and makes it the
// pending import of maintain/ (ending in '/') by one rename; an earlier
// pending import is exchanged for it and left at set. Anything else there
// (ImportPlaceRefusal), and anything that comes to stand there while this
// runs, is left as it is. False with why; foreign then says that what is at
// set now is not the program's (something of the user's that could not be
// put back): it must not be removed.
bool MakePending(const std::string &set, const std::string &maintain, QString &why, bool &foreign);

} // namespace takeover
} // namespace ViewBroker
