#pragma once
// What a killed run can leave in the program folder, removed at the next
// start before anything reads the folder (and only once the start may
// change the folder: only while it holds the program folder's lock). One
// table for the whole program: another kind of leftover is one more row of
// it. Only names the program's own writers make, in the folders they write
// to: a regular file of the private-file writer, or a private staging folder
// made whole by mkdtemp; never a link, never anything reached through one.
#include <QString>

namespace Talvix {

// programDir ends with '/'.
void RemoveLeftoversOfKilledRuns(const QString &programDir);

} // namespace Talvix
