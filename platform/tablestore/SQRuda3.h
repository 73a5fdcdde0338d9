#pragma once
// TableStore: the database connection, record set and error of the platform,
// over SQLite 3. One connection may be shared by every thread of the
// process: each thread works on a handle of its own to the same file
// (SQLite's own model), opened at its first use, so that a transaction
// belongs to the thread that began it.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

struct sqlite3;

namespace TableStore {

// Raised by the connection's Open and Execute. Caught by reference.
class CSQlite3Error : public std::exception {
public:
    CSQlite3Error(int nErrorCode, std::string strMessage);
    ~CSQlite3Error() override;

    int GetErrorCode() const { return m_nErrorCode; }
    // The database's own message for the failure.
    virtual const char *GetErrorMessage() const;
    const char *what() const noexcept override;

private:
    int m_nErrorCode;
    std::string m_strMessage;
};

// What a connection shares with its threads' handles (internal).
struct ConnState;

// One value bound to a '?' of a statement.
class CBindValue {
public:
    enum class Type { Null, Integer, Real, Text, Blob };

    CBindValue() = default;
    CBindValue(std::nullptr_t) {}
    template <typename T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
    CBindValue(T v) : m_eType(Type::Integer), m_nValue(static_cast<int64_t>(v)) {}
    template <typename T, typename std::enable_if<std::is_floating_point<T>::value, int>::type = 0>
    CBindValue(T v) : m_eType(Type::Real), m_dValue(static_cast<double>(v)) {}
    // UTF-8 text; a null pointer binds NULL.
    CBindValue(const char *text);
    CBindValue(std::string text) : m_eType(Type::Text), m_strBytes(std::move(text)) {}

    static CBindValue Blob(std::string bytes);
    static CBindValue Blob(const void *data, size_t size);

    Type GetType() const { return m_eType; }
    int64_t GetInt64() const { return m_nValue; }
    double GetDouble() const { return m_dValue; }
    const std::string &GetBytes() const { return m_strBytes; }

private:
    Type m_eType = Type::Null;
    int64_t m_nValue = 0;
    double m_dValue = 0.0;
    std::string m_strBytes;
};

// Values in the order of the statement's '?' marks.
using CBindings = std::vector<CBindValue>;

// The rows of one query, read fully into memory when the query runs.
// Readers give 0 / an empty text for NULL, a column that does not exist, or
// when the set has no current row.
class CSQRuda3Recordset {
public:
    CSQRuda3Recordset();
    ~CSQRuda3Recordset();

    bool IsEOF() const;
    bool Next();

    int GetInt(int nCol) const;
    int GetInt(const std::string &strName) const;
    int64_t GetInt64(int nCol) const;
    int64_t GetInt64(const std::string &strName) const;
    std::string GetString(int nCol) const;
    std::string GetString(const std::string &strName) const;
    // True when the current row holds no value there: NULL, a column that
    // does not exist, or no current row.
    bool IsNull(const std::string &strName) const;
    // A date-time text of Zezoz::TimeUtil read back to its time value; an
    // integer column is taken as the value itself. -1 for other text.
    int64_t GetDateTime(int nCol) const;

    // Number of columns of the query's result (0 after a failed query).
    int m_nColumnCount = 0;

private:
    friend class CSQRuda3Conn;
    struct Cell {
        int nType = 0; // SQLite fundamental type; 0 never read
        int64_t nValue = 0;
        std::string strText;
    };

    void Clear();
    const Cell *CellAt(int nCol) const;
    int ColumnIndex(const std::string &strName) const;

    std::vector<std::string> m_vecNames;
    std::vector<std::vector<Cell>> m_vecRows;
    size_t m_nCurrent = 0;
};

class CSQRuda3Conn {
public:
    CSQRuda3Conn();
    // Releases the database whether or not Close was called.
    virtual ~CSQRuda3Conn();

    CSQRuda3Conn(const CSQRuda3Conn &) = delete;
    CSQRuda3Conn &operator=(const CSQRuda3Conn &) = delete;

    // The database key of the connections opened from now on. The files are
    // plain SQLite protected by file mode; the key is kept, not applied.
    static void SetStaticKey(const std::string &strKey);
    static std::string GetStaticKey();

    // Opens an existing database file (never creates one). bReadWrite false
    // opens it read-only; an empty strKey means the static key. Raises
    // CSQlite3Error when the file is missing, unreadable or not a database,
    // or when the connection is already open. Other threads open their
    // handles to the same file at their first statement; a handle is closed
    // when its thread ends with no transaction open.
    void Open(const std::string &strUtf8Path, bool bReadWrite, const std::string &strKey);
    // Closes every thread's handle (an open transaction is rolled back).
    // Never throws; false when the connection was not open.
    bool Close();

    // The calling thread's native handle; null while the connection is closed.
    sqlite3 *GetHandle() const;
    bool IsOpen() const;

    // Transactions belong to the calling thread: other threads' statements,
    // commits and rollbacks never join, end or doom them. A writer waits up
    // to the busy timeout (5 s) for another thread's transaction to end, but
    // only half a second while another process holds the write lock (or,
    // for a commit without a write-ahead log, a read lock): then the
    // statement fails with SQLITE_BUSY.
    // Transactions nest: an inner Begin/Commit pair joins the outer
    // transaction. A Rollback inside dooms the whole transaction; the
    // outermost Commit then rolls it back and answers false. None throws.
    // A Begin or Commit that fails tells why in *pError (when given), as a
    // failed statement does: with the process whose lock refused it.
    bool Begin(CSQlite3Error *pError = nullptr) const;
    bool Commit(CSQlite3Error *pError = nullptr) const;
    bool Rollback() const;
    // The calling thread's nesting depth.
    int GetTransactionDepth() const;

    // Transactions that give way: while the thread that owns one is between
    // statements (on any turn of its event loop, or waiting for a lock), a
    // thread that needs to write the same file commits what the transaction
    // holds so far, and the owner's next statement opens a new one. For a
    // connection whose transactions only batch writes and may stay open
    // across calls into other components: nothing ever waits for them to
    // end. What was committed when it gave way stays committed, also after a
    // Rollback.
    void SetYieldingTransactions(bool bYielding);

    // Each runs exactly one statement and answers true, or raises
    // CSQlite3Error. The record-set forms empty the set first, fill it with
    // every row and place it on the first; a failure leaves it empty.
    bool Execute(const std::string &strSql);
    bool Execute(const std::string &strSql, CSQRuda3Recordset &rs);
    bool Execute(const std::string &strSql, const CBindings &bindings);
    bool Execute(const std::string &strSql, const CBindings &bindings, CSQRuda3Recordset &rs);

    // Makes the database file at strUtf8Path hold every committed row on its
    // own, before it is copied, replaced or removed: a write-ahead log beside
    // it is folded in and removed with its index, a hot rollback journal is
    // rolled back. For a file that is not a database the journal files beside
    // it are removed. Only while no connection has the file open. False when
    // a journal file is left.
    static bool SettleJournal(const std::string &strUtf8Path);

    // True when the file at strUtf8Path begins with the SQLite 3 header.
    static bool HasDatabaseHeader(const std::string &strUtf8Path);
    // 1 when it does, 0 when it does not (short, empty or foreign), -1 when
    // it could not be read (errno says why: a file that is there but cannot
    // be read is no file that is not a database).
    static int ReadDatabaseHeader(const std::string &strUtf8Path);
    // Whether the file at strUtf8Path can be trusted as a database: it has
    // the header, opens, passes "PRAGMA quick_check" and holds every table
    // named. When not, the reason goes to *pWhy (when given). The file is
    // opened for writing so that a log left beside it is read (and folded
    // in when it closes), but never created; no lock of another connection
    // is waited for beyond the busy timeout.
    static bool CheckDatabase(const std::string &strUtf8Path, const std::vector<std::string> &tables,
                              std::string *pWhy);

    // What CheckDatabase found, telling damage from access: Damaged when the
    // file is not a database, fails the quick check or lacks a table named;
    // Unreachable when it could not be read at all (no permission, locked by
    // another process, an I/O error), which says nothing about its content.
    // *pError (when given) gets the system's error of a read that failed, 0
    // when none told one (a lock held elsewhere).
    enum class FileState { Sound, Damaged, Unreachable };
    static FileState InspectDatabase(const std::string &strUtf8Path, const std::vector<std::string> &tables,
                                     std::string *pWhy, int *pError = nullptr);

private:
    void Run(const std::string &strSql, const CBindings *pBindings, CSQRuda3Recordset *pRs);

    std::shared_ptr<ConnState> m_state;
};

} // namespace TableStore
