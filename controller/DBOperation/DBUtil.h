#pragma once
// Reset of the databases: the start-up removes "Entity" and "System" when
// the user asked for a reset; the database check then makes them again.
#include <QString>

namespace talvix {

class CDBUtil
{
public:
    // Removes "Entity" and "System" of the program folder, each with the
    // journal files beside it. False when a file that exists could not be
    // removed (a missing file is no failure); a database whose journal stays
    // is kept. strMessage is not written.
    static bool RevertDefaultDB(QString &strMessage);
};

} // namespace talvix
