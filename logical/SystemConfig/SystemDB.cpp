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

bool BeginSystemWrite(const Zezoz::CLocationInfo &where)
{
    CSystemDBConn *db = SystemDB();
    if (db->Begin())
        return true;
    sqlite3 *handle = db->GetHandle();
    LogSystemDBError(TableStore::CSQlite3Error(handle ? sqlite3_errcode(handle) : SQLITE_MISUSE,
                                               handle ? sqlite3_errmsg(handle) : "database not open"),
                     where);
    return false;
}

} // namespace talvix
