/*
 * Wraps the SQLite connection class so that its exceptions end here: a failed open or statement
 * becomes a log entry, and for statements the answer false. Begin and Commit take another path,
 * since their error can be handed to the caller instead of the log. LogDBError picks the level for
 * what is logged, by the kind of SQLite failure. The constructor opens the file first and then
 * switches it to write-ahead logging through the class's own Execute.
 */
#include "BaseDBConn.h"

#include <sqlite3.h>

#include "zezoz/FileUtil.h"
#include "zezoz/Log.h"

namespace talvix {

void LogDBError(const char *logger, const TableStore::CSQlite3Error &e,
                const Zezoz::CLocationInfo &where)
{
    const std::string text =
        Zezoz::FormatLogText("data base error, error code: %d, error message: %s", e.GetErrorCode(),
                             e.GetErrorMessage());
    // SQLite's extended result codes keep the primary code in the low byte. SQLITE_BUSY_SNAPSHOT,
    // for example, is 517, and 517 & 0xff gives 5, which is SQLITE_BUSY; comparing the whole code
    // would log it as Fatal.
    const int primary = e.GetErrorCode() & 0xff;
    Zezoz::CLog *log = Zezoz::CSingleton<Zezoz::CLog>::Instance();
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_ABORT)
        log->Error(logger, text, where);
    else
        log->Fatal(logger, text, where);
}

namespace {
const char kLogger[] = "talvix.DB";
#define kSource "logical/Common/BaseDBConn"
} // namespace

CBaseDBConn::CBaseDBConn(const std::string &name)
{
    // An open error is caught here, so the constructor still finishes and the object can be used,
    // though its statements fail.
    try {
        Open(Zezoz::FileUtil::GetCurExeDirUtf8() + name, true, std::string());
    } catch (const TableStore::CSQlite3Error &e) {
        LogDBError(
            kLogger, e,
            ZEZOZ_LOCATION(kSource, "talvix::CBaseDBConn::CBaseDBConn(const std::string &)"));
        return;
    }
    // Every thread writes through a handle of its own: with a write-ahead
    // log, readers never wait for a writer, nor a writer for readers.
    Execute("PRAGMA journal_mode = WAL");
}

namespace {
// A refused begin or commit goes to the caller that asks for it (and tells
// it), else into the log here.
bool Refused(const TableStore::CSQlite3Error &error, TableStore::CSQlite3Error *pError,
             const Zezoz::CLocationInfo &where)
{
    // Exactly one of the two is told: a caller that passes pError gets the error and nothing is
    // logged, so it has to report the failure itself.
    if (pError != nullptr)
        *pError = error;
    else
        LogDBError(kLogger, error, where);
    // The fixed false lets Begin and Commit use this call as the right side of their || and still
    // answer false.
    return false;
}
} // namespace

bool CBaseDBConn::Begin(TableStore::CSQlite3Error *pError) const
{
    // The base class fills this local, not the caller's object, so *pError keeps its old content
    // when the begin succeeds.
    TableStore::CSQlite3Error error(0, std::string());
    // The || stops at a successful begin; Refused runs only after a failed one.
    return CSQRuda3Conn::Begin(&error) ||
           Refused(error, pError, ZEZOZ_LOCATION(kSource, "bool talvix::CBaseDBConn::Begin(void)"));
}

bool CBaseDBConn::Commit(TableStore::CSQlite3Error *pError) const
{
    TableStore::CSQlite3Error error(0, std::string());
    // Works as Begin does, with its own location so the log tells a refused commit from a refused
    // begin.
    return CSQRuda3Conn::Commit(&error) ||
           Refused(error, pError, ZEZOZ_LOCATION(kSource, "bool talvix::CBaseDBConn::Commit(void)"));
}

bool CBaseDBConn::Execute(const std::string &strSql)
{
    try {
        // The class name in front is needed: a plain Execute(strSql) would call this same method
        // again without end.
        return CSQRuda3Conn::Execute(strSql);
    } catch (const TableStore::CSQlite3Error &e) {
        LogDBError(
            kLogger, e,
            ZEZOZ_LOCATION(kSource, "bool talvix::CBaseDBConn::Execute(const std::string &)"));
        return false;
    }
}

// An Execute declared in this class hides the base's overloads of that name, so each form callers
// need is wrapped here. The bodies differ in the arguments and in the signature written to the
// log.
bool CBaseDBConn::Execute(const std::string &strSql, TableStore::CSQRuda3Recordset &rs)
{
    try {
        return CSQRuda3Conn::Execute(strSql, rs);
    } catch (const TableStore::CSQlite3Error &e) {
        LogDBError(kLogger, e,
                   ZEZOZ_LOCATION(kSource, "bool talvix::CBaseDBConn::Execute(const std::string &,"
                                           "TableStore::CSQRuda3Recordset &)"));
        return false;
    }
}

bool CBaseDBConn::Execute(const std::string &strSql, const TableStore::CBindings &bindings)
{
    try {
        return CSQRuda3Conn::Execute(strSql, bindings);
    } catch (const TableStore::CSQlite3Error &e) {
        LogDBError(kLogger, e,
                   ZEZOZ_LOCATION(kSource, "bool talvix::CBaseDBConn::Execute(const std::string &,"
                                           "const TableStore::CBindings &)"));
        return false;
    }
}

bool CBaseDBConn::Execute(const std::string &strSql, const TableStore::CBindings &bindings,
                          TableStore::CSQRuda3Recordset &rs)
{
    try {
        // Returning the base's own answer keeps a plain false from it as false; the catch handles
        // only CSQlite3Error, and other exceptions pass through to the caller.
        return CSQRuda3Conn::Execute(strSql, bindings, rs);
    } catch (const TableStore::CSQlite3Error &e) {
        LogDBError(kLogger, e,
                   ZEZOZ_LOCATION(kSource, "bool talvix::CBaseDBConn::Execute(const std::string &,"
                                           "const TableStore::CBindings &,"
                                           "TableStore::CSQRuda3Recordset &)"));
        return false;
    }
}

} // namespace talvix
