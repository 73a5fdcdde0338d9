#pragma once
// Reset of the databases: the start-up removes "Entity" and "System" when
// the user asked for a reset; the database check then makes them again.
#include <QString>

namespace talvix {

class CDBUtil
{
public:
    // Removes "Entity" and "System" of the program folder. False when a file
    // that exists could not be removed (a missing file is no failure).
    // strMessage is not written.
    static bool RevertDefaultDB(QString &strMessage);
};

} // namespace talvix
