#pragma once
// Connections to the three database files of the program folder. Every
// caller of a table shares its file's one connection, on whatever thread;
// each thread runs on a handle of its own, so a transaction belongs to the
// thread that began it. The files keep a write-ahead log ("<name>-wal")
// while they are open. A failed statement is logged (see LogDBError) and
// answered false.
#include <string>

#include "tablestore/SQRuda3.h"

namespace Zezoz {
class CLocationInfo;
}

namespace talvix {

// Logs a database failure with its code and message. A write refused because
// the file is locked (by another process, or past the wait by another
// thread) is an ordinary failed save, which the user is told about: level
// Error; so is the commit of a transaction already rolled back (by a rollback
// inside it, or when its part committed early to let another thread write
// failed). Any other failure is logged at level Fatal.
void LogDBError(const char *logger, const TableStore::CSQlite3Error &e,
                const Zezoz::CLocationInfo &where);

class CBaseDBConn : public TableStore::CSQRuda3Conn
{
public:
    // Opens program folder + name. A failure is logged; the connection then
    // stays closed and every later statement fails the same way.
    explicit CBaseDBConn(const std::string &name);

    bool Execute(const std::string &strSql);
    bool Execute(const std::string &strSql, TableStore::CSQRuda3Recordset &rs);
    // Bound forms: the statement keeps its shape with ? in place of values.
    bool Execute(const std::string &strSql, const TableStore::CBindings &bindings);
    bool Execute(const std::string &strSql, const TableStore::CBindings &bindings,
                 TableStore::CSQRuda3Recordset &rs);
    // A transaction's begin or commit that fails (another process's lock, a
    // full disk) is told as a failed statement is: in *pError where the
    // caller asks for it (and tells it), else logged here, with the process
    // whose lock refused it.
    bool Begin(TableStore::CSQlite3Error *pError = nullptr) const;
    bool Commit(TableStore::CSQlite3Error *pError = nullptr) const;
};

// "Entity": tables Camera, Grouping, ViewInfo and CustomSplit. Its
// transactions only batch writes (they are always committed, never relied on
// to roll back) and the observer hub's stays open across turns of the GUI
// thread's event loop: they give way to other threads' writes.
class CEntityDBConn : public CBaseDBConn
{
public:
    CEntityDBConn() : CBaseDBConn("Entity") { SetYieldingTransactions(true); }
};

// "Local": picture and clip tables.
class CLocalDBConn : public CBaseDBConn
{
public:
    CLocalDBConn() : CBaseDBConn("Local") {}
};

// "System": settings and toolbar tables.
class CSystemDBConn : public CBaseDBConn
{
public:
    CSystemDBConn() : CBaseDBConn("System") {}
};

} // namespace talvix
