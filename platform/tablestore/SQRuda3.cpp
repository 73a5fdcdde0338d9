#include "tablestore/SQRuda3.h"

#include "zezoz/TimeUtil.h"

#include <sqlite3.h>

#include <cstring>
#include <limits>

namespace TableStore {

namespace {

std::mutex g_keyMutex;
std::string g_strStaticKey;

// How long a statement waits for another connection's lock on the same file
// (the short-lived connections share "System" with the process-wide one).
constexpr int kBusyTimeoutMs = 5000;

bool EqualNoCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Holds the connection's own mutex so that the error code and message read
// after a failure belong to this statement, not to another thread's.
class DbLock {
public:
    explicit DbLock(sqlite3 *db) : m_pMutex(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(m_pMutex); }
    ~DbLock() { sqlite3_mutex_leave(m_pMutex); }
    DbLock(const DbLock &) = delete;
    DbLock &operator=(const DbLock &) = delete;

private:
    sqlite3_mutex *m_pMutex;
};

class Stmt {
public:
    ~Stmt() { sqlite3_finalize(m_p); }
    sqlite3_stmt *m_p = nullptr;
};

[[noreturn]] void ThrowDbError(sqlite3 *db)
{
    throw CSQlite3Error(sqlite3_errcode(db), sqlite3_errmsg(db));
}

} // namespace

// ---------------------------------------------------------------- CSQlite3Error

CSQlite3Error::CSQlite3Error(int nErrorCode, std::string strMessage)
    : m_nErrorCode(nErrorCode), m_strMessage(std::move(strMessage))
{
}

CSQlite3Error::~CSQlite3Error() = default;

const char *CSQlite3Error::GetErrorMessage() const { return m_strMessage.c_str(); }

const char *CSQlite3Error::what() const noexcept { return m_strMessage.c_str(); }

// ---------------------------------------------------------------- CBindValue

CBindValue::CBindValue(const char *text)
{
    if (text) {
        m_eType = Type::Text;
        m_strBytes = text;
    }
}

CBindValue CBindValue::Blob(std::string bytes)
{
    CBindValue v;
    v.m_eType = Type::Blob;
    v.m_strBytes = std::move(bytes);
    return v;
}

CBindValue CBindValue::Blob(const void *data, size_t size)
{
    return Blob(size ? std::string(static_cast<const char *>(data), size) : std::string());
}

// ---------------------------------------------------------------- CSQRuda3Recordset

CSQRuda3Recordset::CSQRuda3Recordset() = default;
CSQRuda3Recordset::~CSQRuda3Recordset() = default;

void CSQRuda3Recordset::Clear()
{
    m_nColumnCount = 0;
    m_vecNames.clear();
    m_vecRows.clear();
    m_nCurrent = 0;
}

bool CSQRuda3Recordset::IsEOF() const { return m_nCurrent >= m_vecRows.size(); }

bool CSQRuda3Recordset::Next()
{
    if (IsEOF())
        return false;
    ++m_nCurrent;
    return !IsEOF();
}

const CSQRuda3Recordset::Cell *CSQRuda3Recordset::CellAt(int nCol) const
{
    if (IsEOF() || nCol < 0)
        return nullptr;
    const std::vector<Cell> &row = m_vecRows[m_nCurrent];
    if (static_cast<size_t>(nCol) >= row.size())
        return nullptr;
    const Cell &cell = row[static_cast<size_t>(nCol)];
    return cell.nType == SQLITE_NULL ? nullptr : &cell;
}

int CSQRuda3Recordset::ColumnIndex(const std::string &strName) const
{
    for (size_t i = 0; i < m_vecNames.size(); ++i)
        if (EqualNoCase(m_vecNames[i], strName))
            return static_cast<int>(i);
    return -1;
}

int64_t CSQRuda3Recordset::GetInt64(int nCol) const
{
    const Cell *cell = CellAt(nCol);
    return cell ? cell->nValue : 0;
}

int64_t CSQRuda3Recordset::GetInt64(const std::string &strName) const
{
    return GetInt64(ColumnIndex(strName));
}

// Keeps the low 32 bits, as SQLite's own integer reader does, so an
// unsigned 32-bit id survives a cast back to unsigned.
int CSQRuda3Recordset::GetInt(int nCol) const
{
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(GetInt64(nCol))));
}

int CSQRuda3Recordset::GetInt(const std::string &strName) const { return GetInt(ColumnIndex(strName)); }

std::string CSQRuda3Recordset::GetString(int nCol) const
{
    const Cell *cell = CellAt(nCol);
    return cell ? cell->strText : std::string();
}

std::string CSQRuda3Recordset::GetString(const std::string &strName) const
{
    return GetString(ColumnIndex(strName));
}

int64_t CSQRuda3Recordset::GetDateTime(int nCol) const
{
    const Cell *cell = CellAt(nCol);
    if (!cell)
        return 0;
    if (cell->nType == SQLITE_INTEGER)
        return cell->nValue;
    return Zezoz::TimeUtil::StrDatetime2TimeT(cell->strText);
}

// ---------------------------------------------------------------- CSQRuda3Conn

CSQRuda3Conn::CSQRuda3Conn() = default;

CSQRuda3Conn::~CSQRuda3Conn() { Close(); }

void CSQRuda3Conn::SetStaticKey(const std::string &strKey)
{
    std::lock_guard<std::mutex> lock(g_keyMutex);
    g_strStaticKey = strKey;
}

std::string CSQRuda3Conn::GetStaticKey()
{
    std::lock_guard<std::mutex> lock(g_keyMutex);
    return g_strStaticKey;
}

void CSQRuda3Conn::Open(const std::string &strUtf8Path, bool bReadWrite, const std::string &)
{
    if (GetHandle())
        throw CSQlite3Error(SQLITE_MISUSE, "connection already open");
    if (!sqlite3_threadsafe())
        throw CSQlite3Error(SQLITE_MISUSE, "SQLite is built without thread safety");

    const int flags = (bReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_FULLMUTEX;
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(strUtf8Path.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        // SQLite reads the file lazily; read the schema now so that a file
        // that is not a database fails here rather than at the first query.
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        CSQlite3Error err(db ? sqlite3_errcode(db) : rc,
                          std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ": " + strUtf8Path);
        sqlite3_close_v2(db);
        throw err;
    }
    sqlite3 *expected = nullptr;
    if (!m_pDB.compare_exchange_strong(expected, db)) {
        sqlite3_close_v2(db);
        throw CSQlite3Error(SQLITE_MISUSE, "connection already open");
    }
}

bool CSQRuda3Conn::Close()
{
    sqlite3 *db = m_pDB.exchange(nullptr);
    {
        std::lock_guard<std::mutex> lock(m_txMutex);
        m_nTxDepth = 0;
        m_bTxDoomed = false;
    }
    if (!db)
        return false;
    // Rolls back an open transaction.
    return sqlite3_close_v2(db) == SQLITE_OK;
}

bool CSQRuda3Conn::ExecControl(const char *pszSql) const
{
    sqlite3 *db = GetHandle();
    return db && sqlite3_exec(db, pszSql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool CSQRuda3Conn::Begin() const
{
    std::lock_guard<std::mutex> lock(m_txMutex);
    if (m_nTxDepth > 0) {
        ++m_nTxDepth;
        return true;
    }
    if (!ExecControl("BEGIN"))
        return false;
    m_nTxDepth = 1;
    m_bTxDoomed = false;
    return true;
}

bool CSQRuda3Conn::Commit() const
{
    std::lock_guard<std::mutex> lock(m_txMutex);
    if (m_nTxDepth == 0)
        return false;
    if (--m_nTxDepth > 0)
        return !m_bTxDoomed;
    const bool doomed = m_bTxDoomed;
    m_bTxDoomed = false;
    if (doomed) {
        ExecControl("ROLLBACK");
        return false;
    }
    if (ExecControl("COMMIT"))
        return true;
    // A commit that could not finish (a busy file, a deferred constraint)
    // must not leave the transaction open for the next caller.
    sqlite3 *db = GetHandle();
    if (db && !sqlite3_get_autocommit(db))
        ExecControl("ROLLBACK");
    return false;
}

bool CSQRuda3Conn::Rollback() const
{
    std::lock_guard<std::mutex> lock(m_txMutex);
    if (m_nTxDepth == 0)
        return false;
    if (--m_nTxDepth > 0) {
        m_bTxDoomed = true;
        return true;
    }
    m_bTxDoomed = false;
    return ExecControl("ROLLBACK");
}

int CSQRuda3Conn::GetTransactionDepth() const
{
    std::lock_guard<std::mutex> lock(m_txMutex);
    return m_nTxDepth;
}

bool CSQRuda3Conn::Execute(const std::string &strSql)
{
    Run(strSql, nullptr, nullptr);
    return true;
}

bool CSQRuda3Conn::Execute(const std::string &strSql, CSQRuda3Recordset &rs)
{
    Run(strSql, nullptr, &rs);
    return true;
}

bool CSQRuda3Conn::Execute(const std::string &strSql, const CBindings &bindings)
{
    Run(strSql, &bindings, nullptr);
    return true;
}

bool CSQRuda3Conn::Execute(const std::string &strSql, const CBindings &bindings, CSQRuda3Recordset &rs)
{
    Run(strSql, &bindings, &rs);
    return true;
}

void CSQRuda3Conn::Run(const std::string &strSql, const CBindings *pBindings, CSQRuda3Recordset *pRs)
{
    if (pRs)
        pRs->Clear();
    sqlite3 *db = GetHandle();
    if (!db)
        throw CSQlite3Error(SQLITE_MISUSE, "database not open");
    if (strSql.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw CSQlite3Error(SQLITE_TOOBIG, "statement too long");

    DbLock lock(db);
    Stmt stmt;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db, strSql.c_str(), static_cast<int>(strSql.size()), &stmt.m_p, &tail) != SQLITE_OK)
        ThrowDbError(db);
    if (!stmt.m_p)
        throw CSQlite3Error(SQLITE_MISUSE, "empty statement");
    {
        // One statement per call: values bound to the first must not leave
        // a second one to run unbound.
        Stmt rest;
        const int restLen = static_cast<int>(strSql.c_str() + strSql.size() - tail);
        if (sqlite3_prepare_v2(db, tail, restLen, &rest.m_p, nullptr) != SQLITE_OK || rest.m_p)
            throw CSQlite3Error(SQLITE_MISUSE, "more than one statement");
    }

    const int nParams = sqlite3_bind_parameter_count(stmt.m_p);
    const size_t nGiven = pBindings ? pBindings->size() : 0;
    if (static_cast<size_t>(nParams) != nGiven)
        throw CSQlite3Error(SQLITE_RANGE, "statement has " + std::to_string(nParams) + " parameters, " +
                                              std::to_string(nGiven) + " values given");
    for (size_t i = 0; i < nGiven; ++i) {
        const CBindValue &v = (*pBindings)[i];
        const int idx = static_cast<int>(i) + 1;
        int rc = SQLITE_OK;
        switch (v.GetType()) {
        case CBindValue::Type::Null:
            rc = sqlite3_bind_null(stmt.m_p, idx);
            break;
        case CBindValue::Type::Integer:
            rc = sqlite3_bind_int64(stmt.m_p, idx, v.GetInt64());
            break;
        case CBindValue::Type::Real:
            rc = sqlite3_bind_double(stmt.m_p, idx, v.GetDouble());
            break;
        case CBindValue::Type::Text:
            rc = sqlite3_bind_text64(stmt.m_p, idx, v.GetBytes().data(), v.GetBytes().size(), SQLITE_STATIC,
                                     SQLITE_UTF8);
            break;
        case CBindValue::Type::Blob:
            rc = sqlite3_bind_blob64(stmt.m_p, idx, v.GetBytes().data(), v.GetBytes().size(), SQLITE_STATIC);
            break;
        }
        if (rc != SQLITE_OK)
            ThrowDbError(db);
    }

    const int nCols = sqlite3_column_count(stmt.m_p);
    std::vector<std::vector<CSQRuda3Recordset::Cell>> rows;
    for (;;) {
        const int rc = sqlite3_step(stmt.m_p);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            ThrowDbError(db);
        if (!pRs)
            continue;
        std::vector<CSQRuda3Recordset::Cell> row(static_cast<size_t>(nCols));
        for (int c = 0; c < nCols; ++c) {
            CSQRuda3Recordset::Cell &cell = row[static_cast<size_t>(c)];
            cell.nType = sqlite3_column_type(stmt.m_p, c);
            if (cell.nType == SQLITE_NULL)
                continue;
            cell.nValue = sqlite3_column_int64(stmt.m_p, c);
            const void *p = cell.nType == SQLITE_BLOB ? sqlite3_column_blob(stmt.m_p, c)
                                                      : static_cast<const void *>(sqlite3_column_text(stmt.m_p, c));
            const int n = sqlite3_column_bytes(stmt.m_p, c);
            if (p && n > 0)
                cell.strText.assign(static_cast<const char *>(p), static_cast<size_t>(n));
        }
        rows.push_back(std::move(row));
    }

    if (pRs) {
        pRs->m_vecNames.reserve(static_cast<size_t>(nCols));
        for (int c = 0; c < nCols; ++c) {
            const char *name = sqlite3_column_name(stmt.m_p, c);
            pRs->m_vecNames.emplace_back(name ? name : "");
        }
        pRs->m_vecRows = std::move(rows);
        pRs->m_nColumnCount = nCols;
        pRs->m_nCurrent = 0;
    }
}

} // namespace TableStore
