#pragma once
// What a killed run can leave in the program folder, removed at the next
// start before anything reads the folder (and only once the start may
// change the folder: never by a start that another running instance
// refuses). One table for the whole program: another kind of leftover is
// one more row of it.
#include <QString>

namespace Talvix {

// programDir ends with '/'.
void RemoveLeftoversOfKilledRuns(const QString &programDir);

} // namespace Talvix
