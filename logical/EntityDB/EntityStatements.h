#pragma once
// Shared by the table sources: the Entity connection and the MAX(ID) read.
#include <string>

#include "BaseDBConn.h"
#include "zezoz/Singleton.h"

namespace talvix {
namespace details {

inline CEntityDBConn &EntityConn()
{
    return *Zezoz::CSingleton<CEntityDBConn>::Instance();
}

inline bool ReadMaxID(const char *sql, int &maxId)
{
    TableStore::CSQRuda3Recordset rs;
    const bool ok = EntityConn().Execute(sql, rs) && !rs.IsEOF();
    maxId = ok ? rs.GetInt(0) : 0;
    return ok;
}

inline bool Run(const char *sql, const TableStore::CBindings &bindings)
{
    return EntityConn().Execute(sql, bindings);
}

} // namespace details
} // namespace talvix
