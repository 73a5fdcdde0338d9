#pragma once
// The "System" connection as the settings write it.
#include "BaseDBConn.h"

namespace Zezoz {
class CLocationInfo;
}

namespace talvix {

CSystemDBConn *SystemDB();
// Logs a failure of the settings' database as the connection logs its own.
void LogSystemDBError(const TableStore::CSQlite3Error &error, const Zezoz::CLocationInfo &where);
// Begins and commits a transaction on the connection. One that cannot
// begin or commit (another process holds the write lock, or, before the
// file has its write-ahead log, a read lock) is logged like a failed
// statement, with that process.
bool BeginSystemWrite(const Zezoz::CLocationInfo &where);
bool CommitSystemWrite(const Zezoz::CLocationInfo &where);

} // namespace talvix
