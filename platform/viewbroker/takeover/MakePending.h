#pragma once
// An import's staged set made the pending import (maintain/import) by one
// rename, and undone when that does not reach the disk.
#include <string>

#include <QString>

namespace ViewBroker {

class CProgramFolders;

namespace takeover {

// An import's staged set, each folder opened once: the set is name in the
// import's own staging folder in maintain/, its files below its "files/".
struct StagedSet
{
    int staging = -1;  // the staging folder
    std::string place; // its place in the program folder ("maintain/.import-Ab12Cd")
    std::string name;  // the set's name in it
    int set = -1;      // the set
    int files = -1;    // its files/
};

// Writes the manifest of the staged set, makes every file and folder of it
// durable, and makes it the pending import of the maintain/ the folders
// opened (the one that holds the staging folder) by one rename; an earlier
// pending import is exchanged for it and left where the set was. Every
// step goes through the folders opened, wherever they are moved meanwhile.
// Anything else at maintain/import (RefusalText), and anything that
// comes to stand there while this runs, is left as it is. False with why;
// foreign then says that what is at the set's name now is not the
// program's (something of the user's that could not be put back): it must
// not be removed.
bool MakePending(CProgramFolders &folders, const StagedSet &staged, QString &why, bool &foreign);

} // namespace takeover
} // namespace ViewBroker
