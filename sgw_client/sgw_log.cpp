/*
 * Writes log lines to one sink at a time, a file or console stream or a TCP log server, and reads
 * log settings from an XML file. One LogModule holds the sink objects, the pointer to the active
 * one and the mutex taken before a sink is used. SgwLogOpen closes the active sink before it opens
 * another; a print, begin or end without an open sink falls back to standard output. Sinks report
 * their own trouble to standard error, since logging it would need the mutex already held.
 * ReadLogConfig fills the caller's settings and creates folders but opens nothing.
 */
#include "sgw_log.h"

#include <sys/time.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

#include "sgw_xml_doc.h"
#include "vyr/vyr.h"

namespace {

// Counts the prefix and the newline as well as the message.
const int kTcpLineMax = 1023;
const int kTcpSendTimeoutMs = 2000;
const int kTcpConnectTimeoutMs = 5000;

const char *const kStreamLevelNames[6] = {"TRACE", "INFO", "DEBUG", "WARN", "ERROR", "FATAL"};
const char *const kTcpLevelNames[6] = {"[T]", "[I]", "[D]", "[W]", "[E]", "[F]"};

// A level outside 0 to 5 gives an empty name and the line is still written.
const char *LevelName(const char *const names[6], int level)
{
    return level >= 0 && level <= 5 ? names[level] : "";
}

std::string LocalTime()
{
    timeval tv;
    ::gettimeofday(&tv, nullptr);
    std::tm tm;
    time_t secs = tv.tv_sec;
    ::localtime_r(&secs, &tm);
    char buf[40];
    // tv_usec runs from 0 to 999999, so the division gives 0 to 999 and the milliseconds keep to
    // three digits.
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(tv.tv_usec / 1000));
    return buf;
}

// Formats twice: the first pass only measures, the second writes into a string of that size, so no
// message is cut. A null format, an empty result and a formatting error all give an empty string.
std::string VFormat(const char *format, va_list args)
{
    if (!format)
        return std::string();
    // The measuring pass uses up the argument list it is given, so it gets a copy and args stays
    // fresh for the second pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return std::string();
    // One more than the length, because vsnprintf also writes a zero; the resize takes it off
    // again.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(&out[0], out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

// What the module needs from a log target. The module's lock is held during calls, so sinks do no
// locking of their own. Write, Begin and End return 0 or -1.
class Sink
{
public:
    virtual ~Sink() = default;
    virtual int Write(int level, const char *tag, const char *file, const char *func, int line,
                      const std::string &message) = 0;
    virtual int Begin(const char *text) = 0;
    virtual int End(const char *text, int number) = 0;
    virtual void Close() = 0;
    virtual int Kind() const = 0;
};

// A log file, or standard output / standard error.
class StreamSink : public Sink
{
public:
    int OpenFile(const SgwLogFileRecord *rec)
    {
        if (!rec || !rec->path) {
            std::fprintf(stderr, "sgw log: no log file to open\n");
            return -1;
        }
        // The earlier file goes first, so when the new one cannot be opened the sink is left
        // closed.
        CloseFile();
        // Mode 3 keeps the old contents and needs "r+b": a stream opened for appending writes at
        // the end whatever the position, and Rollback's seek would have no effect. Mode 2 appends;
        // any other mode starts an empty file.
        const char *mode = rec->mode == 3 ? "r+b" : rec->mode == 2 ? "ab" : "wb";
        FILE *f = std::fopen(rec->path, mode);
        if (!f && rec->mode == 3)
            f = std::fopen(rec->path, "w+b"); // a new file for a rolling log
        if (!f) {
            std::fprintf(stderr, "sgw log: cannot open log file \"%s\": %s\n", rec->path, std::strerror(errno));
            return -1;
        }
        m_file = f;
        m_kind = SGW_LOG_SINK_FILE;
        m_rollbackSize = 0;
        if (rec->mode == 3) {
            m_rollbackSize = rec->rollbackSize > 0 ? rec->rollbackSize : 0;
            // A rolling log goes on at its end. If the file is already at the limit, Rollback
            // moves to the start before the opening line is written, so that line replaces the
            // oldest text.
            std::fseek(m_file, 0, SEEK_END);
            Rollback();
        }
        FirstLine();
        return 0;
    }

    // A null stream, which SgwLogOpen passes on when its record is null, also ends up as standard
    // output.
    int OpenConsole(FILE *stream)
    {
        if (stream != stdout && stream != stderr) {
            std::fprintf(stderr, "sgw log: console sink is standard output or standard error; using standard output\n");
            stream = stdout;
        }
        CloseFile();
        m_file = stream;
        m_kind = SGW_LOG_SINK_CONSOLE;
        m_rollbackSize = 0;
        FirstLine();
        return 0;
    }

    // The tag and source file name are not written to a stream; only the log server gets them.
    int Write(int level, const char *, const char *, const char *func, int line, const std::string &message) override
    {
        if (!m_file)
            return -1;
        int rc = std::fprintf(m_file, "%s %s - %s <%s:%d>\n", LocalTime().c_str(),
                              LevelName(kStreamLevelNames, level), message.c_str(), func ? func : "", line);
        // Flushed after each line, so what was logged is handed to the system even if the process
        // dies right after.
        std::fflush(m_file);
        Rollback();
        return rc < 0 ? -1 : 0;
    }

    // A stream gets no begin or end line; the text is ignored and the call only flushes and checks
    // the size limit.
    int Begin(const char *) override
    {
        if (!m_file)
            return -1;
        std::fflush(m_file);
        Rollback();
        return 0;
    }

    int End(const char *, int) override { return Begin(nullptr); }

    void Close() override { CloseFile(); }

    int Kind() const override { return m_kind; }

private:
    void FirstLine()
    {
        std::fprintf(m_file, "==== log opened %s ====\n", LocalTime().c_str());
        std::fflush(m_file);
        Rollback();
    }

    // At the size limit the write position returns to the start: later
    // lines overwrite the oldest ones; the file is not truncated.
    void Rollback()
    {
        // A limit of 0 means no rolling, which is the case for the console and for files opened in
        // the other modes.
        if (m_rollbackSize <= 0 || !m_file)
            return;
        // Checked after a line has gone out, so the file can pass the limit by part of one line.
        // With a limit of 1048576, a line ending at 1048600 is kept whole and the next one starts
        // at 0.
        long pos = std::ftell(m_file);
        if (pos >= 0 && static_cast<int64_t>(pos) >= m_rollbackSize && std::fseek(m_file, 0, SEEK_SET) != 0)
            std::fprintf(stderr, "sgw log: cannot roll the log file back: %s\n", std::strerror(errno));
    }

    // Standard output and standard error belong to the process, so they are flushed but not
    // closed.
    void CloseFile()
    {
        if (m_file && m_file != stdout && m_file != stderr)
            std::fclose(m_file);
        else if (m_file)
            std::fflush(m_file);
        m_file = nullptr;
    }

    FILE *m_file = nullptr;
    int m_kind = SGW_LOG_SINK_FILE;
    int64_t m_rollbackSize = 0;
};

// Lines to a log server over TCP.
class TcpSink : public Sink
{
public:
    // Connects before m_socket is set: after a failed open the sink counts as closed and its
    // writes return -1. The connect runs under the module's lock, so other threads that log wait
    // for it.
    int Open(const SgwLogTcpRecord *rec)
    {
        Close();
        if (!rec || !rec->serverIp || rec->port <= 0 || rec->port > 65535) {
            std::fprintf(stderr, "sgw log: bad log server address\n");
            return -1;
        }
        VYR_ADDR addr;
        if (VYR_MakeAddrByString(VYR_AF_INET, rec->serverIp, static_cast<unsigned short>(rec->port), &addr) != 0) {
            std::fprintf(stderr, "sgw log: bad log server address %s\n", rec->serverIp);
            return -1;
        }
        VYR_SOCKET s = VYR_CreateSocket(VYR_AF_INET, VYR_SOCK_STREAM, 0);
        if (s == VYR_INVALID_SOCKET) {
            std::fprintf(stderr, "sgw log: cannot create a socket: %s\n", std::strerror(VYR_GetLastError()));
            return -1;
        }
        if (VYR_ConnectWithTimeOut(s, &addr, kTcpConnectTimeoutMs) != 0) {
            std::fprintf(stderr, "sgw log: cannot connect to log server %s:%d: %s\n", rec->serverIp, rec->port,
                         std::strerror(VYR_GetLastError()));
            // The socket is not yet in m_socket, so Close would miss it and it has to be closed
            // here.
            VYR_CloseSocket(s);
            return -1;
        }
        m_socket = s;
        std::string first = "==== log opened " + LocalTime() + " ====\n";
        if (first.size() > 128)
            first.resize(128);
        Send(first);
        return 0;
    }

    int Write(int level, const char *tag, const char *file, const char *func, int line,
              const std::string &message) override
    {
        char prefix[512];
        // snprintf cuts the prefix to 511 characters, so long names still leave 512 of the 1023
        // bytes for the message.
        std::snprintf(prefix, sizeof(prefix), "%s [%s] %s %s:%d ", LevelName(kTcpLevelNames, level), tag ? tag : "",
                      file ? file : "", func ? func : "", line);
        std::string text = std::string(prefix) + message + "\n";
        if (text.size() > static_cast<size_t>(kTcpLineMax)) {
            std::fprintf(stderr, "sgw log: line of %zu bytes cut to %d\n", text.size(), kTcpLineMax);
            text.resize(kTcpLineMax);
        }
        return Send(text);
    }

    int Begin(const char *text) override { return Send(std::string("==== begin ") + (text ? text : "") + " ====\n"); }

    int End(const char *text, int number) override
    {
        return Send(std::string("==== end ") + (text ? text : "") + " " + std::to_string(number) + " ====\n");
    }

    void Close() override
    {
        if (m_socket != VYR_INVALID_SOCKET)
            VYR_CloseSocket(m_socket);
        m_socket = VYR_INVALID_SOCKET;
    }

    int Kind() const override { return SGW_LOG_SINK_TCP; }

private:
    // A short send counts as failure. The socket stays open after one, so the next line is tried
    // on the same connection.
    int Send(const std::string &text)
    {
        if (m_socket == VYR_INVALID_SOCKET)
            return -1;
        int n = VYR_Sendn(m_socket, text.data(), static_cast<int>(text.size()), kTcpSendTimeoutMs);
        return n == static_cast<int>(text.size()) ? 0 : -1;
    }

    VYR_SOCKET m_socket = VYR_INVALID_SOCKET;
};

// The module's state lives for the whole process, so a line logged while
// another thread closes the log, or after the library stopped, finds a
// valid lock and sink objects.
struct LogModule
{
    // Not recursive: code that runs under it must not call the public log functions.
    std::mutex mutex;
    // Points at stream or tcp below, or is null while nothing is open; the sinks are members, so
    // it is never deleted.
    std::atomic<Sink *> active{nullptr};
    StreamSink stream;
    TcpSink tcp;
};

LogModule &Module()
{
    // Built once in static storage and never destroyed: it outlives every
    // thread that may still call in, and unloading the library frees it.
    alignas(LogModule) static unsigned char storage[sizeof(LogModule)];
    static LogModule *module = new (storage) LogModule;
    return *module;
}

// Under the module's lock.
void CloseLocked(LogModule &m)
{
    // The pointer is cleared before the sink is closed, so active does not name a closed sink.
    Sink *sink = m.active.exchange(nullptr);
    if (sink)
        sink->Close();
}

// Under the module's lock: the console fallback when no sink is active.
Sink *ActiveOrConsoleLocked(LogModule &m)
{
    Sink *sink = m.active.load();
    if (sink)
        return sink;
    // Printed once per fallback, because the console then becomes the active sink. This also
    // happens to the first line after SgwLogClose.
    std::fprintf(stderr, "sgw log: no log sink open, logging to standard output\n");
    if (m.stream.OpenConsole(stdout) != 0)
        return nullptr;
    m.active.store(&m.stream);
    return &m.stream;
}

} // namespace

int SgwLogOpen(int kind, const void *record)
{
    LogModule &m = Module();
    std::lock_guard<std::mutex> lock(m.mutex);
    // Done for any kind, even one that then fails to open; the earlier sink is not brought back.
    if (m.active.load()) {
        std::fprintf(stderr, "sgw log: a log sink is open, closing it first\n");
        CloseLocked(m);
    }
    int rc = 0;
    Sink *sink = nullptr;
    switch (kind) {
    case SGW_LOG_SINK_FILE:
        rc = m.stream.OpenFile(static_cast<const SgwLogFileRecord *>(record));
        sink = &m.stream;
        break;
    case SGW_LOG_SINK_CONSOLE:
        // For the console the record is the FILE pointer itself, not a struct; the const_cast
        // undoes the const of the parameter.
        rc = m.stream.OpenConsole(static_cast<FILE *>(const_cast<void *>(record)));
        sink = &m.stream;
        break;
    case SGW_LOG_SINK_TCP:
        rc = m.tcp.Open(static_cast<const SgwLogTcpRecord *>(record));
        sink = &m.tcp;
        break;
    // Opens nothing and still reports 0. The earlier sink is closed by now, so the next line goes
    // to the console.
    default:
        return 0;
    }
    if (rc != 0) {
        std::fprintf(stderr, "sgw log: opening log sink %d failed\n", kind);
        return -1;
    }
    m.active.store(sink);
    return 0;
}

void SgwLogClose()
{
    LogModule &m = Module();
    std::lock_guard<std::mutex> lock(m.mutex);
    CloseLocked(m);
}

int SgwLogPrint(int level, const char *tag, const char *file, const char *func, int line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // Formatted before the lock is taken, so a long message does not keep other threads waiting.
    std::string message = VFormat(format, args);
    va_end(args);
    LogModule &m = Module();
    std::lock_guard<std::mutex> lock(m.mutex);
    Sink *sink = ActiveOrConsoleLocked(m);
    if (!sink)
        return -1;
    return sink->Write(level, tag, file, func, line, message);
}

int SgwLogBegin(const char *text)
{
    LogModule &m = Module();
    std::lock_guard<std::mutex> lock(m.mutex);
    Sink *sink = ActiveOrConsoleLocked(m);
    return sink ? sink->Begin(text) : -1;
}

int SgwLogEnd(const char *text, int number)
{
    LogModule &m = Module();
    std::lock_guard<std::mutex> lock(m.mutex);
    Sink *sink = ActiveOrConsoleLocked(m);
    return sink ? sink->End(text, number) : -1;
}

// Looks only: unlike the writing calls it does not open the console, and gives -1 when no sink is
// active.
int SgwLogActiveSinkKind()
{
    LogModule &m = Module();
    std::lock_guard<std::mutex> lock(m.mutex);
    Sink *sink = m.active.load();
    return sink ? sink->Kind() : -1;
}

// Creates the folders named before each separator, outermost first, and leaves what follows the
// last separator alone, as that may be a file name. "logs\day/a.log" creates "logs" and
// "logs/day", and *out becomes "logs/day/a.log". *out is set only on success.
int MakeLogFolders(const char *path, std::string *out)
{
    if (!path)
        return -1;
    size_t len = std::strlen(path);
    if (len >= 1024)
        return -1;
    // The work is done on a copy because ReadLogConfig passes one string as both path and out.
    std::string copy(path, len);
    // Starts at 1, so a separator in first place does not produce an empty folder name.
    for (size_t i = 1; i < copy.size(); ++i) {
        if (copy[i] != '\\' && copy[i] != '/')
            continue;
        std::string cut = copy.substr(0, i);
        if (VYR_AccessFile(cut.c_str(), 0) != 0 && VYR_MakeDir(cut.c_str()) != 0)
            return -1;
        // Changed after the folder is made, so the longer names cut from the copy later have "/"
        // here.
        copy[i] = '/';
    }
    if (!copy.empty() && copy[0] == '\\')
        copy[0] = '/';
    if (out)
        *out = copy;
    return 0;
}

namespace {

// Folder and file names from the configuration stay inside the current
// folder (the host's): no absolute names, no "..".
bool IsInsideName(const std::string &name)
{
    if (name.empty())
        return true;
    if (name[0] == '/' || name[0] == '\\')
        return false;
    // Compares whole parts between separators: "a/../b" is refused, "a..b" is a plain name. The
    // loop runs up to and including the size so that the last part is tested too.
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// Takes the leading number and ignores text behind it: "10 MB" gives 10. Without digits, or beyond
// 64 bits, it returns false and leaves *value alone.
bool ReadNumber(const std::string &text, int64_t *value)
{
    const char *p = text.c_str();
    char *end = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE)
        return false;
    *value = v;
    return true;
}

} // namespace

// Reads the elements in a fixed order and stops at the first missing one up to LogPath; settings
// not reached by then keep the caller's values. Only LogName may be absent, as it has a default.
void ReadLogConfig(const char *path, SgwLogSettings *settings)
{
    if (!settings)
        return;
    SgwXmlDoc doc;
    if (!doc.LoadFile(path))
        return;
    if (!doc.FindSibling("LogConfig") || !doc.EnterElement())
        return;

    if (!doc.FindSibling("RollbackMode", true))
        return;
    // Text that is not a number leaves this 0, so the mode is off.
    int64_t mode = 0;
    ReadNumber(doc.ElementData(), &mode);
    settings->rollbackMode = mode != 0 ? 1 : 0;

    if (!doc.FindSibling("RollbackSize", true))
        return;
    int64_t megabytes = 0;
    ReadNumber(doc.ElementData(), &megabytes);
    // Range-checked before the multiplication, so no size can wrap.
    if (megabytes >= 0 && megabytes <= INT_MAX / 1048576)
        settings->rollbackSize = static_cast<int>(megabytes * 1048576);
    else
        std::fprintf(stderr, "sgw log: RollbackSize %" PRId64 " MB is out of range, keeping %d bytes\n", megabytes,
                     settings->rollbackSize);

    if (!doc.FindSibling("LogPath", true))
        return;
    std::string folder = doc.ElementData();
    for (char &c : folder)
        if (c == '\\')
            c = '/';
    if (!IsInsideName(folder)) {
        std::fprintf(stderr, "sgw log: LogPath \"%s\" leaves the host folder, using the host folder\n",
                     folder.c_str());
        folder.clear();
    }
    // The closing separator makes MakeLogFolders create the last folder too, and lets the file
    // name be appended directly.
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // A folder that cannot be made is dropped, and the log file goes into the current folder.
    if (!folder.empty() && MakeLogFolders(folder.c_str(), &folder) != 0)
        folder.clear();

    std::string name;
    if (doc.FindSibling("LogName", true))
        name = doc.ElementData();
    for (char &c : name)
        if (c == '\\')
            c = '/';
    if (!name.empty() && !IsInsideName(name)) {
        std::fprintf(stderr, "sgw log: LogName \"%s\" leaves the host folder, using the default name\n",
                     name.c_str());
        name.clear();
    }
    // With folder "logs/" and no name this is "logs/sgw_client_log.log". Folders inside the name
    // itself are not created here.
    settings->logFileName = folder + (name.empty() ? "sgw_client_log.log" : name);
}
