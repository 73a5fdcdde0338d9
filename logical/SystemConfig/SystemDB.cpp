/*
 * Hands the settings code its one shared database connection and wraps the start and end of a
 * transaction. Both steps go through LoggedStep, which logs a failure at the caller's location and
 * answers false. The statements in between, and the rollback when one fails, are the caller's
 * part.
 */
#include "SystemDB.h"

#include <sqlite3.h>

#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace talvix {

CSystemDBConn *SystemDB()
{
    return Zezoz::CSingleton<CSystemDBConn>::Instance();
}

void LogSystemDBError(const TableStore::CSQlite3Error &error, const Zezoz::CLocationInfo &where)
{
    LogDBError("talvix.SystemConfig", error, where);
}

namespace {

// Runs a step of a transaction; one that fails is logged.
bool LoggedStep(bool (CSystemDBConn::*step)(TableStore::CSQlite3Error *) const, const Zezoz::CLocationInfo &where)
{
    TableStore::CSQlite3Error error(SQLITE_OK, std::string());
    if ((SystemDB()->*step)(&error))
        return true;
    LogSystemDBError(error, where);
    return false;
}

} // namespace

bool BeginSystemWrite(const Zezoz::CLocationInfo &where)
{
    return LoggedStep(&CSystemDBConn::Begin, where);
}

bool CommitSystemWrite(const Zezoz::CLocationInfo &where)
{
    return LoggedStep(&CSystemDBConn::Commit, where);
}

} // namespace talvix
