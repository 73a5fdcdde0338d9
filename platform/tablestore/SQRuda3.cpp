#include "tablestore/SQRuda3.h"

#include "zezoz/TimeUtil.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

namespace TableStore {

namespace {

std::mutex g_keyMutex;
std::string g_strStaticKey;

// How long a statement waits for another handle's lock on the same file
// (another thread's, or another connection's).
constexpr int kBusyTimeoutMs = 5000;
// How long it waits while another process holds the write lock.
constexpr int kForeignLockWaitMs = 500;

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

class Stmt {
public:
    ~Stmt() { sqlite3_finalize(m_p); }
    sqlite3_stmt *m_p = nullptr;
};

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

bool CSQRuda3Recordset::IsNull(const std::string &strName) const
{
    return CellAt(ColumnIndex(strName)) == nullptr;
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

// ---------------------------------------------------------------- handles of the threads

namespace {

// A file whatever path names it.
struct FileKey
{
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileKey &o) const { return known && o.known && dev == o.dev && ino == o.ino; }
};

FileKey KeyOf(const std::string &path)
{
    FileKey key;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) {
        key.known = true;
        key.dev = st.st_dev;
        key.ino = st.st_ino;
    }
    return key;
}

// The process whose lock keeps this one from writing: pid 0 when none
// does, -1 for a lock of an open file description, which names no process.
struct LockHolder
{
    long pid = 0;
    bool reads = false; // its lock is a reader's
};

// One thread's handle to the file of a connection. Everything but the file
// is guarded by `use`, which whoever runs on the handle holds: its thread, a
// thread that commits a transaction that gives way, a close.
struct Link
{
    std::mutex use;
    sqlite3 *db = nullptr;
    FileKey file;
    bool readOnly = false;
    int depth = 0;
    bool doomed = false;
    bool gaveWay = false; // committed by another thread; the next statement begins again
    std::string path;
    // The busy wait under way: since when another process has held the
    // write lock without a break (only while foreign is set).
    bool foreign = false;
    std::chrono::steady_clock::time_point foreignSince;
    // The process whose lock ended this handle's last wait early (none
    // when none did): a failure it caused is told with it.
    LockHolder foreignHolder;
    bool waited = false; // the statement under way has waited for a lock
};

// SQLite's locks on Linux: the RESERVED byte of the file (held from a write
// transaction's start to its end), and with a write-ahead log the writer's
// byte of "<file>-shm". Without a log a commit also needs every reader
// gone: it holds the PENDING byte while it waits for the readers' locks
// over the SHARED range to go.
constexpr long long kPendingByte = 0x40000000LL;
constexpr long long kReservedByte = 0x40000001LL;
constexpr long long kSharedFirst = 0x40000002LL;
constexpr long long kSharedLast = kSharedFirst + 510 - 1; // SQLite's 510 bytes
constexpr long long kWalWriteByte = 120;

bool SameFile(const FileKey &key, unsigned devMajor, unsigned devMinor, unsigned long long inode)
{
    return key.known && major(key.dev) == devMajor && minor(key.dev) == devMinor &&
           static_cast<unsigned long long>(key.ino) == inode;
}

// The process other than this one whose lock keeps this one from writing
// the database at path, as the kernel's list of file locks tells; none when
// none does or the list cannot be read. That is the holder of the write
// lock, or, while this process waits to commit (it holds the PENDING byte),
// a reader. A reader counts only then: with a write-ahead log every
// connection holds a read lock for as long as it is open, and keeps no
// writer waiting. Locks of this process are its own threads' business.
LockHolder BlockingHolder(const std::string &path)
{
    const FileKey db = KeyOf(path);
    const FileKey shm = KeyOf(path + "-shm");
    if (!db.known)
        return {};
    FILE *locks = fopen("/proc/locks", "re");
    if (!locks)
        return {};
    const long me = static_cast<long>(getpid());
    long writer = 0;
    long reader = 0;
    bool committing = false;
    char line[256];
    while (writer == 0 && fgets(line, sizeof line, locks)) {
        // "1: POSIX  ADVISORY  WRITE 4711 fe:00:10953940 120 120"; a request
        // that waits has "->" after the number and does not parse.
        char kind[16], mode[16], access[16], last[24];
        long pid = 0;
        unsigned devMajor = 0, devMinor = 0;
        unsigned long long inode = 0;
        long long first = 0;
        if (sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%llu %lld %23s", kind, mode, access, &pid, &devMajor,
                   &devMinor, &inode, &first, last) != 9)
            continue;
        // SQLite locks by byte ranges only; a flock() or a lease of another
        // program never meets them.
        if (strcmp(kind, "POSIX") != 0 && strcmp(kind, "OFDLCK") != 0)
            continue;
        const bool write = strcmp(access, "WRITE") == 0;
        const long long end = strcmp(last, "EOF") == 0 ? std::numeric_limits<long long>::max() : atoll(last);
        auto covers = [first, end](long long byte) { return first <= byte && byte <= end; };
        const bool onDb = SameFile(db, devMajor, devMinor, inode);
        const bool overShared = first <= kSharedLast && kSharedFirst <= end;
        if (pid == me) {
            committing = committing || (onDb && write && covers(kPendingByte));
        } else if (write && ((onDb && (covers(kReservedByte) || overShared)) ||
                             (SameFile(shm, devMajor, devMinor, inode) && covers(kWalWriteByte)))) {
            // The writer's byte, or the whole shared range, which a commit
            // holds while it writes the file.
            writer = pid;
        } else if (onDb && reader == 0 && overShared) {
            reader = pid;
        }
    }
    fclose(locks);
    if (writer != 0)
        return {writer, false};
    if (committing && reader != 0)
        return {reader, true};
    return {};
}

// The failure of the statement just run on the handle, with the process
// that held it up: "database is locked" alone leaves the operator guessing
// which program to close. That is the process whose lock ended the wait,
// or, where SQLite gave up without waiting (a change of journal mode, which
// a wait could deadlock), the one whose lock refuses it now.
CSQlite3Error DbError(const Link &link)
{
    std::string message = sqlite3_errmsg(link.db);
    const int code = sqlite3_errcode(link.db);
    if (code == SQLITE_BUSY) {
        const LockHolder holder = link.waited ? link.foreignHolder : BlockingHolder(link.path);
        const char *lock = holder.reads ? " holds a read lock)" : " holds its write lock)";
        if (holder.pid > 0)
            message += " (process " + std::to_string(holder.pid) + lock;
        else if (holder.pid < 0)
            message += std::string(" (another process") + lock;
    }
    return CSQlite3Error(code, message);
}

[[noreturn]] void ThrowDbError(const Link &link) { throw DbError(link); }

// A statement (a begin too) starts with no wait behind it: its failure is
// told by its own wait only.
void StartStatement(Link &link)
{
    link.foreignHolder = LockHolder();
    link.waited = false;
}

// The calling thread's number. Thread ids are reused; these never are.
thread_local uint64_t t_thread = 0;
std::atomic<uint64_t> g_nextThread{1};

uint64_t ThisThread()
{
    if (t_thread == 0)
        t_thread = g_nextThread++;
    return t_thread;
}

// Set while this thread commits another's transaction that gives way, so
// that a wait inside that commit gives way to nothing more.
thread_local bool t_givingWay = false;

// Handles whose thread has a transaction open that gives way.
std::mutex g_openMutex;
std::vector<std::shared_ptr<Link>> g_open;

void NoteOpen(const std::shared_ptr<Link> &link)
{
    std::lock_guard<std::mutex> lock(g_openMutex);
    g_open.push_back(link);
}

void NoteEnded(const Link *link)
{
    std::lock_guard<std::mutex> lock(g_openMutex);
    g_open.erase(std::remove_if(g_open.begin(), g_open.end(),
                                [link](const std::shared_ptr<Link> &l) { return l.get() == link; }),
                 g_open.end());
}

// Commits what the transactions that give way on the waiter's file hold so
// far, where their threads are between statements.
void GiveWay(const Link &waiter)
{
    std::vector<std::shared_ptr<Link>> open;
    {
        std::lock_guard<std::mutex> lock(g_openMutex);
        for (const std::shared_ptr<Link> &link : g_open)
            if (link.get() != &waiter && link->file == waiter.file)
                open.push_back(link);
    }
    for (const std::shared_ptr<Link> &link : open) {
        std::unique_lock<std::mutex> use(link->use, std::try_to_lock);
        if (!use.owns_lock() || !link->db || link->depth == 0 || link->gaveWay)
            continue;
        t_givingWay = true;
        const int rc = sqlite3_exec(link->db, "COMMIT", nullptr, nullptr, nullptr);
        t_givingWay = false;
        if (rc == SQLITE_OK) {
            link->gaveWay = true;
        } else if (sqlite3_get_autocommit(link->db)) {
            // SQLite ended it without committing: its owner must hear of it.
            link->gaveWay = true;
            link->doomed = true;
        }
    }
}

// Waits in short steps, the same for every waiter: SQLite's own schedule
// lengthens a waiter's steps up to 100 ms, so that the longest waiters look
// least often and lose the lock to newcomers again and again. The wait ends
// early once another process has held the write lock (or a reader's lock
// that keeps a commit waiting) for kForeignLockWaitMs without a break: it
// holds it for as long as it likes, and a write it blocks (often the GUI
// thread's) must fail promptly. Waits for this process's own threads keep
// their full length.
int OnBusy(void *arg, int count)
{
    Link &waiter = *static_cast<Link *>(arg);
    if (count == 0) {
        waiter.foreign = false;
        waiter.waited = true;
    }
    if (!t_givingWay)
        GiveWay(waiter);
    constexpr int kStepMs = 2;
    if (count * kStepMs >= kBusyTimeoutMs)
        return 0;
    // The kernel's lock list is read every fifth step only.
    if (count % 5 == 0) {
        const auto now = std::chrono::steady_clock::now();
        const LockHolder holder = BlockingHolder(waiter.path);
        if (holder.pid == 0) {
            waiter.foreign = false;
        } else if (!waiter.foreign) {
            waiter.foreign = true;
            waiter.foreignSince = now;
        } else if (now - waiter.foreignSince >= std::chrono::milliseconds(kForeignLockWaitMs)) {
            waiter.foreignHolder = holder;
            return 0;
        }
    }
    sqlite3_sleep(kStepMs);
    return 1;
}

std::shared_ptr<Link> OpenLink(const std::string &path, int flags, const FileKey &file)
{
    auto link = std::make_shared<Link>();
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_handler(db, &OnBusy, link.get());
        // SQLite reads the file lazily; read the schema now so that a file
        // that is not a database fails here rather than at the first query.
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        CSQlite3Error err(db ? sqlite3_errcode(db) : rc,
                          std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ": " + path);
        sqlite3_close_v2(db);
        throw err;
    }
    link->db = db;
    link->file = file;
    link->path = path;
    link->readOnly = (flags & SQLITE_OPEN_READONLY) != 0;
    return link;
}

// Rolls back what is open on the handle and closes it.
bool CloseLink(const std::shared_ptr<Link> &link)
{
    std::lock_guard<std::mutex> use(link->use);
    NoteEnded(link.get());
    sqlite3 *db = link->db;
    link->db = nullptr;
    link->depth = 0;
    link->doomed = false;
    link->gaveWay = false;
    return db && sqlite3_close_v2(db) == SQLITE_OK;
}

} // namespace

struct ConnState
{
    std::mutex mutex; // guards what follows; never held while a handle runs
    bool open = false;
    std::string path;
    int flags = 0;
    FileKey file;
    unsigned generation = 0; // of the opening: a later Open is a new file
    std::map<uint64_t, std::shared_ptr<Link>> links;
    std::atomic<bool> yielding{false};
};

namespace {

// Closes the ending thread's handles (a handle with a transaction still
// open stays until its connection closes). Registered by a thread's first
// handle; after it ran, the thread's later handles wait for their connection.
class ThreadExit
{
public:
    ~ThreadExit();
    void Watch(const std::shared_ptr<ConnState> &state)
    {
        m_states.erase(std::remove_if(m_states.begin(), m_states.end(),
                                      [](const std::weak_ptr<ConnState> &w) { return w.expired(); }),
                       m_states.end());
        m_states.push_back(state);
    }

private:
    std::vector<std::weak_ptr<ConnState>> m_states;
};

thread_local bool t_exited = false;
thread_local ThreadExit t_exit;

ThreadExit::~ThreadExit()
{
    t_exited = true;
    for (const std::weak_ptr<ConnState> &weak : m_states) {
        const std::shared_ptr<ConnState> state = weak.lock();
        if (!state)
            continue;
        std::shared_ptr<Link> idle;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            auto it = state->links.find(t_thread);
            if (it == state->links.end())
                continue;
            std::lock_guard<std::mutex> use(it->second->use);
            if (it->second->depth == 0) {
                idle = it->second;
                state->links.erase(it);
            }
        }
        if (idle)
            CloseLink(idle);
    }
}

// The calling thread's handle of the connection: null while it is closed,
// or when create is false and the thread has none. Raises the opening's error.
std::shared_ptr<Link> FindLink(const std::shared_ptr<ConnState> &state, bool create)
{
    const uint64_t me = ThisThread();
    std::string path;
    int flags = 0;
    FileKey file;
    unsigned generation = 0;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (!state->open)
            return nullptr;
        auto it = state->links.find(me);
        if (it != state->links.end())
            return it->second;
        if (!create)
            return nullptr;
        path = state->path;
        flags = state->flags;
        file = state->file;
        generation = state->generation;
    }
    std::shared_ptr<Link> link = OpenLink(path, flags, file);
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->open && state->generation == generation) {
            state->links.emplace(me, link);
            if (!t_exited)
                t_exit.Watch(state);
            return link;
        }
    }
    CloseLink(link); // closed or opened again meanwhile
    return nullptr;
}

bool Exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A begin or commit that failed: false, and why in *pError when asked.
bool Refuse(CSQlite3Error *pError, const CSQlite3Error &error)
{
    if (pError)
        *pError = error;
    return false;
}

} // namespace

// ---------------------------------------------------------------- CSQRuda3Conn

CSQRuda3Conn::CSQRuda3Conn() : m_state(std::make_shared<ConnState>()) {}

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
    if (IsOpen())
        throw CSQlite3Error(SQLITE_MISUSE, "connection already open");
    if (!sqlite3_threadsafe())
        throw CSQlite3Error(SQLITE_MISUSE, "SQLite is built without thread safety");

    // Each handle is used by one thread at a time, under its own lock.
    const int flags = (bReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    const FileKey file = KeyOf(strUtf8Path);
    std::shared_ptr<Link> link = OpenLink(strUtf8Path, flags, file);
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (!m_state->open) {
            m_state->open = true;
            m_state->path = strUtf8Path;
            m_state->flags = flags;
            m_state->file = file;
            ++m_state->generation;
            m_state->links.emplace(ThisThread(), link);
            if (!t_exited)
                t_exit.Watch(m_state);
            return;
        }
    }
    CloseLink(link);
    throw CSQlite3Error(SQLITE_MISUSE, "connection already open");
}

bool CSQRuda3Conn::Close()
{
    std::map<uint64_t, std::shared_ptr<Link>> links;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (!m_state->open)
            return false;
        m_state->open = false;
        links.swap(m_state->links);
    }
    bool closed = true;
    for (const auto &entry : links)
        closed = CloseLink(entry.second) && closed;
    return closed;
}

sqlite3 *CSQRuda3Conn::GetHandle() const
{
    try {
        const std::shared_ptr<Link> link = FindLink(m_state, true);
        if (!link)
            return nullptr;
        std::lock_guard<std::mutex> use(link->use);
        return link->db;
    } catch (const CSQlite3Error &) {
        return nullptr;
    }
}

bool CSQRuda3Conn::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->open;
}

void CSQRuda3Conn::SetYieldingTransactions(bool bYielding) { m_state->yielding = bYielding; }

bool CSQRuda3Conn::Begin(CSQlite3Error *pError) const
{
    auto refuse = [pError](const CSQlite3Error &error) { return Refuse(pError, error); };
    std::shared_ptr<Link> link;
    try {
        link = FindLink(m_state, true);
    } catch (const CSQlite3Error &e) {
        return refuse(e);
    }
    if (!link)
        return refuse(CSQlite3Error(SQLITE_MISUSE, "database not open"));
    std::lock_guard<std::mutex> use(link->use);
    if (!link->db)
        return refuse(CSQlite3Error(SQLITE_MISUSE, "database not open"));
    if (link->depth > 0) {
        ++link->depth;
        return true;
    }
    // The write lock is taken at once: a transaction that read first could
    // not take it later once another handle has committed.
    StartStatement(*link);
    if (!Exec(link->db, link->readOnly ? "BEGIN" : "BEGIN IMMEDIATE"))
        return refuse(DbError(*link));
    link->depth = 1;
    link->doomed = false;
    link->gaveWay = false;
    if (m_state->yielding)
        NoteOpen(link);
    return true;
}

bool CSQRuda3Conn::Commit(CSQlite3Error *pError) const
{
    auto refuse = [pError](const CSQlite3Error &error) { return Refuse(pError, error); };
    const std::shared_ptr<Link> link = FindLink(m_state, false);
    if (!link)
        return refuse(CSQlite3Error(SQLITE_MISUSE, "no transaction open"));
    std::lock_guard<std::mutex> use(link->use);
    if (!link->db || link->depth == 0)
        return refuse(CSQlite3Error(SQLITE_MISUSE, "no transaction open"));
    const CSQlite3Error doomedError(SQLITE_ABORT, "the transaction was rolled back");
    if (--link->depth > 0)
        return !link->doomed || refuse(doomedError);
    NoteEnded(link.get());
    const bool doomed = link->doomed;
    const bool nothingOpen = link->gaveWay;
    link->doomed = false;
    link->gaveWay = false;
    if (doomed) {
        if (!nothingOpen)
            Exec(link->db, "ROLLBACK");
        return refuse(doomedError);
    }
    if (nothingOpen)
        return true;
    StartStatement(*link);
    if (Exec(link->db, "COMMIT"))
        return true;
    const CSQlite3Error error = DbError(*link);
    // A commit that could not finish (a busy file, a deferred constraint)
    // must not leave the transaction open for the thread's next statement.
    if (!sqlite3_get_autocommit(link->db))
        Exec(link->db, "ROLLBACK");
    return refuse(error);
}

bool CSQRuda3Conn::Rollback() const
{
    const std::shared_ptr<Link> link = FindLink(m_state, false);
    if (!link)
        return false;
    std::lock_guard<std::mutex> use(link->use);
    if (!link->db || link->depth == 0)
        return false;
    if (--link->depth > 0) {
        link->doomed = true;
        return true;
    }
    NoteEnded(link.get());
    const bool nothingOpen = link->gaveWay;
    link->doomed = false;
    link->gaveWay = false;
    return nothingOpen || Exec(link->db, "ROLLBACK");
}

int CSQRuda3Conn::GetTransactionDepth() const
{
    const std::shared_ptr<Link> link = FindLink(m_state, false);
    if (!link)
        return 0;
    std::lock_guard<std::mutex> use(link->use);
    return link->depth;
}

bool CSQRuda3Conn::SettleJournal(const std::string &strUtf8Path)
{
    static const char *const kJournals[] = {"-wal", "-shm", "-journal"};
    auto exists = [&strUtf8Path](const char *suffix) {
        struct stat st;
        return lstat((strUtf8Path + suffix).c_str(), &st) == 0;
    };
    if (std::none_of(std::begin(kJournals), std::end(kJournals), exists))
        return true;

    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(strUtf8Path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        // Reading rolls a hot journal back and recovers the log.
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            rc = sqlite3_errcode(db);
    }
    // The last handle to close folds the log into the file and removes it.
    sqlite3_close_v2(db);
    if (rc == SQLITE_NOTADB || rc == SQLITE_CANTOPEN) {
        // Nothing to fold into: what lies beside belongs to no database.
        for (const char *suffix : kJournals)
            unlink((strUtf8Path + suffix).c_str());
    } else if (!exists("-wal")) {
        unlink((strUtf8Path + "-shm").c_str()); // an index without its log holds nothing
    }
    return !exists("-wal") && !exists("-journal");
}

namespace {

const char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// 1 when the file begins with the header, 0 when it does not (short, empty
// or foreign), -1 when it could not be read (errno tells why).
int ReadDatabaseHeader(const std::string &strUtf8Path)
{
    // Not blocking: a FIFO there is no database, and is never waited on.
    const int fd = open(strUtf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return 0;
    }
    char buffer[sizeof kSqliteHeader];
    size_t got = 0;
    int error = 0;
    while (got < sizeof buffer) {
        const ssize_t n = read(fd, buffer + got, sizeof buffer - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return got == sizeof buffer && memcmp(buffer, kSqliteHeader, sizeof kSqliteHeader) == 0 ? 1 : 0;
}

// Only these say the content is bad; anything else (busy, locked, no
// permission, an I/O error, no memory) is about reaching the file.
bool IsDamageCode(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
        return true;
    default:
        return false;
    }
}

// The codes of a failed system call, whose errno SQLite keeps.
bool IsSystemCode(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
        return true;
    default:
        return false;
    }
}

} // namespace

bool CSQRuda3Conn::HasDatabaseHeader(const std::string &strUtf8Path)
{
    return ReadDatabaseHeader(strUtf8Path) == 1;
}

int CSQRuda3Conn::ReadDatabaseHeader(const std::string &strUtf8Path)
{
    return ::TableStore::ReadDatabaseHeader(strUtf8Path);
}

bool CSQRuda3Conn::CheckDatabase(const std::string &strUtf8Path, const std::vector<std::string> &tables,
                                 std::string *pWhy)
{
    return InspectDatabase(strUtf8Path, tables, pWhy) == FileState::Sound;
}

CSQRuda3Conn::FileState CSQRuda3Conn::InspectDatabase(const std::string &strUtf8Path,
                                                      const std::vector<std::string> &tables, std::string *pWhy,
                                                      int *pError)
{
    if (pError)
        *pError = 0;
    auto say = [pWhy](FileState state, const std::string &why) {
        if (pWhy)
            *pWhy = why;
        return state;
    };
    auto unread = [&say, pError](int error) {
        if (pError)
            *pError = error;
        return say(FileState::Unreachable, std::strerror(error));
    };
    auto fromDb = [&say, &unread](sqlite3 *db, int rc) {
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        if (IsDamageCode(code))
            return say(FileState::Damaged, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        // A read the system refused is told in the system's words, as every
        // other read of the program folder is ("disk I/O error" says less).
        const int system = db != nullptr && IsSystemCode(code) ? sqlite3_system_errno(db) : 0;
        if (system != 0)
            return unread(system);
        return say(FileState::Unreachable, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    };
    // An empty or foreign file would open as an empty database.
    const int header = ReadDatabaseHeader(strUtf8Path);
    if (header < 0)
        return unread(errno);
    if (header == 0)
        return say(FileState::Damaged, "not a database file");
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(strUtf8Path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> owner(db, &sqlite3_close_v2);
    if (rc != SQLITE_OK)
        return fromDb(db, rc);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);

    std::vector<std::string> problems;
    {
        Stmt check;
        int step = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check.m_p, nullptr);
        while (step == SQLITE_OK || step == SQLITE_ROW) {
            step = sqlite3_step(check.m_p);
            if (step == SQLITE_ROW) {
                const unsigned char *text = sqlite3_column_text(check.m_p, 0);
                problems.push_back(text ? reinterpret_cast<const char *>(text) : "");
            }
        }
        if (step != SQLITE_DONE)
            return fromDb(db, step);
    }
    if (problems.size() != 1 || problems[0] != "ok")
        return say(FileState::Damaged, problems.empty() ? "the quick check gave no answer" : problems[0]);

    for (const std::string &table : tables) {
        Stmt find;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?",
                               -1, &find.m_p, nullptr) != SQLITE_OK ||
            sqlite3_bind_text(find.m_p, 1, table.c_str(), static_cast<int>(table.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK ||
            sqlite3_step(find.m_p) != SQLITE_ROW)
            return fromDb(db, SQLITE_ERROR);
        if (sqlite3_column_int(find.m_p, 0) != 1)
            return say(FileState::Damaged, "no table " + table);
    }
    return FileState::Sound;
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
    if (strSql.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw CSQlite3Error(SQLITE_TOOBIG, "statement too long");
    const std::shared_ptr<Link> link = FindLink(m_state, true);
    if (!link)
        throw CSQlite3Error(SQLITE_MISUSE, "database not open");
    // Held to the end: the error code and message read after a failure are
    // this statement's, and nobody commits this thread's transaction midway.
    std::lock_guard<std::mutex> use(link->use);
    sqlite3 *db = link->db;
    if (!db)
        throw CSQlite3Error(SQLITE_MISUSE, "database not open");
    // A transaction that gave way goes on in a new one (or, when that cannot
    // begin, with this statement on its own).
    if (link->gaveWay && Exec(db, "BEGIN IMMEDIATE"))
        link->gaveWay = false;
    StartStatement(*link);

    Stmt stmt;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db, strSql.c_str(), static_cast<int>(strSql.size()), &stmt.m_p, &tail) != SQLITE_OK)
        ThrowDbError(*link);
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
            ThrowDbError(*link);
    }

    const int nCols = sqlite3_column_count(stmt.m_p);
    std::vector<std::vector<CSQRuda3Recordset::Cell>> rows;
    for (;;) {
        const int rc = sqlite3_step(stmt.m_p);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            ThrowDbError(*link);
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
