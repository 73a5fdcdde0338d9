// Stream client stand-in: sessions that fetch a stream from a stream server
// named by an "rtsp://" URL and hand its blocks to the caller's callbacks on
// a thread of their own. See TaplineTest.h for what it speaks.
#include "play_sdk_interface.h"
#include "tapline/TaplineTest.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "callrecorder/CallRecorder.h"
#include "callrecorder/StandInSessions.h"
#include "callrecorder/Injection.h"

#define TAPLINE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr const char *kComponent = "tapline";
// Connect divides this by 1000 into whole seconds: 5000 gives 5, while a value below 1000 would
// give 0, which the socket option takes as no limit at all.
constexpr int kConnectTimeoutMs = 5000;

// Held by shared_ptr from the session table and from the data thread, so the destructor closes the
// socket once the last holder lets go.
struct Session
{
    explicit Session(uintptr_t i) : id(i) {}
    ~Session()
    {
        if (sock >= 0)
            ::close(sock);
    }

    const uintptr_t id;
    std::mutex mutex; // the socket's sends and the fields below
    int sock = -1;
    // Set by a successful start and cleared by Stop, not by the server ending the stream; a new
    // start therefore needs a stop first.
    bool started = false;
    std::string localIp;
    TaplineVideoParam video{{50, 50, 50, 50}};
    std::thread thread;
    // Atomic because the data thread reads it without the mutex: once it is set, a block that
    // still arrives is dropped and no end message is sent.
    std::atomic<bool> stopping{false};
    // Cleared as the data thread's last step; until then Stop leaves the socket open and a new
    // start is refused.
    std::atomic<bool> running{false};
    // The callbacks and user are written before the data thread is created, which lets Receive
    // read them without the mutex.
    TAPLINE_DATA_CB data = nullptr;
    TAPLINE_MSG_CB message = nullptr;
    void *user = nullptr;
};

struct State : CallRecorder::CSessionTable<Session>
{
    // Unloading the library: no thread may run its code any more.
    ~State()
    {
        for (auto &item : TakeAll()) {
            Session &session = *item.second;
            // Set before the shutdown wakes the blocked recv, so the thread takes this for a stop
            // and sends no end message.
            session.stopping = true;
            if (session.sock >= 0)
                ::shutdown(session.sock, SHUT_RDWR);
            finished.Finish(std::move(session.thread));
        }
    }
};

// Both live as long as the library is loaded.
State &TheState()
{
    static State state;
    return state;
}

CallRecorder::CInjections &Injections()
{
    static CallRecorder::CInjections injections;
    return injections;
}

using CallRecorder::Args;

void Record(const char *operation, const std::string &arguments = std::string())
{
    CallRecorder::Record(kComponent, operation, arguments);
}

bool Injected(const char *operation, long *code)
{
    // When this is true the caller answers at once and leaves its session untouched.
    return Injections().Take(operation, code);
}

std::shared_ptr<Session> Find(uintptr_t id)
{
    return TheState().Find(id);
}

// Joins the threads left by stops from inside a callback (not this one).
void JoinFinished()
{
    TheState().finished.JoinOthers();
}

bool RecvAll(int fd, void *buf, size_t len)
{
    // A stream socket may hand over fewer bytes than asked: an 8-byte head can come as 3 and then
    // 5. An interrupted call is repeated; an error or the peer's close (0) gives false, even after
    // part of the bytes.
    char *p = static_cast<char *>(buf);
    while (len > 0) {
        ssize_t n = ::recv(fd, p, len, 0);
        if (n > 0) {
            p += n;
            len -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

bool SendLine(Session &session, const std::string &line)
{
    // Held for the whole line, so that controls from two threads cannot mix their bytes when send
    // takes a line in pieces.
    std::lock_guard<std::mutex> lock(session.mutex);
    if (!session.started || session.sock < 0)
        return false;
    const std::string text = line + "\n";
    size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL turns a connection closed by the server into an error here instead of a
        // SIGPIPE, which by default ends the process.
        ssize_t n = ::send(session.sock, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (!(n < 0 && errno == EINTR))
            return false;
    }
    return true;
}

uint32_t BigEndian(const unsigned char *p)
{
    // Widened before shifting, since a byte of 0x80 or more moved up 24 places would not fit an
    // int. The bytes 00 00 01 02 give 258.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The data thread: blocks until the server ends the stream or the session
// stops.
void Receive(std::shared_ptr<Session> session, int fd)
{
    // A head of 00 00 00 07 00 00 00 10 announces 16 bytes of type 7. Holding the session by value
    // keeps the object alive even after it has left the table.
    for (;;) {
        unsigned char head[8];
        if (!RecvAll(fd, head, sizeof(head)))
            break;
        const uint32_t type = BigEndian(head);
        const uint32_t length = BigEndian(head + 4);
        // Checked before the allocation, so that a huge length is not asked of the heap; the
        // caller then gets the end message.
        if (length > kTaplineMaxBlock)
            break;
        // Exactly the block's bytes, so that reading past them is caught.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[length ? length : 1]);
        if (length && !RecvAll(fd, bytes.get(), length))
            break;
        // A stop may have come while the block was being read; its callback is then left out.
        if (session->stopping)
            break;
        SgwDataBlock block{bytes.get(), static_cast<int32_t>(length)};
        if (session->data)
            session->data(session->id, static_cast<int>(type), &block, session->user);
    }
    // Reached alike after the server's close, a receive error or an oversized block.
    if (!session->stopping && session->message)
        session->message(session->id, TAPLINE_MSG_STREAM_END, session->user);
    // Must stay last: once it is false, Stop may close the descriptor this thread was reading.
    session->running = false;
}

// host:port of "rtsp://host:port/..."; false for any other form.
bool ServerOf(const std::string &url, sockaddr_in *addr)
{
    const std::string scheme = "rtsp://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return false;
    const size_t colon = url.find(':', scheme.size());
    const size_t slash = url.find('/', scheme.size());
    if (colon == std::string::npos || slash == std::string::npos || colon > slash)
        return false;
    const std::string host = url.substr(scheme.size(), colon - scheme.size());
    const std::string port = url.substr(colon + 1, slash - colon - 1);
    // At most five digits keep std::stoi within range, where it does not throw; 70000 still passes
    // here and is refused by the return below.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int number = std::stoi(port);
    std::memset(addr, 0, sizeof(*addr));
    addr->sin_family = AF_INET;
    addr->sin_port = htons(static_cast<uint16_t>(number));
    // inet_pton takes dotted IPv4 addresses and looks up no names, so "localhost" gives false.
    return number > 0 && number < 65536 && ::inet_pton(AF_INET, host.c_str(), &addr->sin_addr) == 1;
}

// A connected socket (bound to localIp when given), or -1.
int Connect(const sockaddr_in &server, const std::string &localIp)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (!localIp.empty()) {
        // The zeroed port lets the system pick one; just the local address is fixed.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, localIp.c_str(), &local.sin_addr) != 1 ||
            ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0) {
            ::close(fd);
            return -1;
        }
    }
    // With TCP_NODELAY the short control lines go out at once instead of waiting to be joined with
    // later data.
    int flags = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &flags, sizeof(flags));
    // A bounded wait: the stream server may be gone.
    timeval tv{kConnectTimeoutMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&server), sizeof(server)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string Text(const char *text)
{
    return text ? text : "";
}

// Stops the data thread; no callback runs once this returns (but when it is
// called from that very thread, which then ends after its callback).
void Stop(Session &session)
{
    // Moved out of the session under the lock but finished after its release: a callback in
    // progress may be waiting for the same mutex in a control call, and joining under the lock
    // would then hang.
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(session.mutex);
        if (!session.started)
            return;
        session.started = false;
        session.stopping = true;
        if (session.sock >= 0) {
            // Sent without checking the result. sizeof counts the closing NUL, so 6 - 1 sends the
            // five bytes of the line. The shutdown after it wakes the data thread out of recv.
            static const char stop[] = "STOP\n";
            ::send(session.sock, stop, sizeof(stop) - 1, MSG_NOSIGNAL);
            ::shutdown(session.sock, SHUT_RDWR);
        }
        thread = std::move(session.thread);
    }
    TheState().finished.Finish(std::move(thread));
    // From inside the callback the socket stays with the session until it
    // is destroyed: the data thread still reads it.
    std::lock_guard<std::mutex> lock(session.mutex);
    if (session.sock >= 0 && !session.running) {
        ::close(session.sock);
        session.sock = -1;
    }
}

std::string TimeText(const SgwAbsTime *t)
{
    if (!t)
        return "null";
    char text[96];
    // Pads with zeros but checks no ranges: 2024, 3, 5, 7, 8, 9 gives "20240305T070809Z". The
    // buffer holds six ints even at their longest.
    std::snprintf(text, sizeof(text), "%04d%02d%02dT%02d%02d%02dZ", t->iYear, t->iMonth, t->iDay, t->iHour,
                  t->iMinute, t->iSecond);
    return text;
}

// A control line to a started session: 0, or -1.
int Control(const char *operation, uintptr_t id, const std::string &arguments, const std::string &line)
{
    // Recorded first, so that refused calls show up too. An injected code is answered even for an
    // unknown id.
    Record(operation, arguments);
    long code = 0;
    if (Injected(operation, &code))
        return static_cast<int>(code);
    std::shared_ptr<Session> session = Find(id);
    return session && SendLine(*session, line) ? 0 : -1;
}

} // namespace

// ---------------------------------------------------------------- library

TAPLINE_EXPORT int Tapline_SetLogCB(TAPLINE_LOG_CB)
{
    Record("Tapline_SetLogCB");
    return 0;
}

TAPLINE_EXPORT int Tapline_InitLib(const uint16_t *values)
{
    Record("Tapline_InitLib",
           values ? Args(values[0], values[1], values[2], values[3]) : std::string("null"));
    long code = 0;
    return Injected("Tapline_InitLib", &code) ? static_cast<int>(code) : 0;
}

TAPLINE_EXPORT int Tapline_FiniLib()
{
    Record("Tapline_FiniLib");
    // Nothing may call back into a library about to be unloaded.
    for (auto &item : TheState().TakeAll())
        Stop(*item.second);
    JoinFinished();
    return 0;
}

TAPLINE_EXPORT uintptr_t Tapline_CreateSession()
{
    Record("Tapline_CreateSession");
    JoinFinished();
    long code = 0;
    if (Injected("Tapline_CreateSession", &code))
        return 0;
    return TheState().Add()->id;
}

TAPLINE_EXPORT int Tapline_DestroySession(uintptr_t id)
{
    Record("Tapline_DestroySession", Args(id));
    // Taken out of the table before stopping, so a second destroy of the same id answers -1.
    std::shared_ptr<Session> session = TheState().Take(id);
    if (!session)
        return -1;
    Stop(*session);
    JoinFinished();
    return 0;
}

TAPLINE_EXPORT int Tapline_StartStream(uintptr_t id, const TaplineStreamParam *param)
{
    if (!param) {
        Record("Tapline_StartStream", Args(id, "null"));
        return -1;
    }
    const std::string url = Text(param->pszUrl);
    const std::string sink = Text(param->pszSinkIp) + ":" + std::to_string(param->uSinkPort);
    // Built once for both the record and the START line, so the two show the same values.
    std::ostringstream fields;
    fields << "a=" << param->iOptionA << " b=" << param->iOptionB << " c=" << param->iValueC << " d=" << param->iValueD
           << " e=" << param->iOptionE << " f=" << param->dValueF;
    Record("Tapline_StartStream", Args(id, CallRecorder::Quote(url), param->iMode,
                                       CallRecorder::Quote(Text(param->pszClientName)), sink, fields.str()));
    long code = 0;
    if (Injected("Tapline_StartStream", &code))
        return static_cast<int>(code);
    std::shared_ptr<Session> session = Find(id);
    sockaddr_in server;
    // The URL becomes part of a text line, where a line break would end START early and let the
    // rest be read as another control.
    if (!session || url.find_first_of("\r\n") != std::string::npos || !ServerOf(url, &server))
        return -1;
    // Held while connecting, so two starts of one session cannot both pass the test below; its
    // controls and stops wait meanwhile.
    std::lock_guard<std::mutex> lock(session->mutex);
    if (session->started || session->running)
        return -1;
    const int fd = Connect(server, session->localIp);
    if (fd < 0)
        return -1;
    const std::string line = "START mode=" + std::to_string(param->iMode) + " sink=" + sink + " " + fields.str() +
                             " url=" + url + "\n";
    // A short send is not continued but counts as a failed start; the session's fields are still
    // unchanged here.
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        ::close(fd);
        return -1;
    }
    session->sock = fd;
    session->data = param->pfnData;
    session->message = param->pfnMessage;
    session->user = param->pUser;
    session->stopping = false;
    // Set here and not by the thread itself, so that a stop right after the start does not take
    // the thread for ended.
    session->running = true;
    session->started = true;
    session->thread = std::thread(Receive, session, fd);
    return 0;
}

TAPLINE_EXPORT int Tapline_StopStream(uintptr_t id)
{
    Record("Tapline_StopStream", Args(id));
    std::shared_ptr<Session> session = Find(id);
    if (!session)
        return -1;
    // Returns early for a session that is not started, so the answer is 0 then too. The session
    // stays in the table.
    Stop(*session);
    JoinFinished();
    return 0;
}

TAPLINE_EXPORT int Tapline_GetVideoParam(uintptr_t id, TaplineVideoParam *param)
{
    Record("Tapline_GetVideoParam", Args(id));
    long code = 0;
    if (Injected("Tapline_GetVideoParam", &code))
        return static_cast<int>(code);
    std::shared_ptr<Session> session = Find(id);
    if (!session || !param)
        return -1;
    std::lock_guard<std::mutex> lock(session->mutex);
    *param = session->video;
    return 0;
}

TAPLINE_EXPORT int Tapline_SetVideoParam(uintptr_t id, const TaplineVideoParam *param)
{
    Record("Tapline_SetVideoParam",
           param ? Args(id, param->iValue[0], param->iValue[1], param->iValue[2], param->iValue[3]) : Args(id, "null"));
    long code = 0;
    if (Injected("Tapline_SetVideoParam", &code))
        return static_cast<int>(code);
    std::shared_ptr<Session> session = Find(id);
    if (!session || !param)
        return -1;
    std::lock_guard<std::mutex> lock(session->mutex);
    // Kept for Tapline_GetVideoParam to read back; nothing is sent to the server.
    session->video = *param;
    return 0;
}

TAPLINE_EXPORT int Tapline_BindLocalIP(uintptr_t id, const SgwLocalAddress *address)
{
    // strnlen stops at the array's end, so an address that fills it without a closing NUL is read
    // no further.
    const std::string ip = address ? std::string(address->szLocalIp, ::strnlen(address->szLocalIp,
                                                                                sizeof(address->szLocalIp)))
                                   : std::string();
    Record("Tapline_BindLocalIP", Args(id, address ? CallRecorder::Quote(ip) : std::string("null")));
    long code = 0;
    if (Injected("Tapline_BindLocalIP", &code))
        return static_cast<int>(code);
    std::shared_ptr<Session> session = Find(id);
    in_addr probe;
    if (!session || ::inet_pton(AF_INET, ip.c_str(), &probe) != 1)
        return -1;
    std::lock_guard<std::mutex> lock(session->mutex);
    // Used by the next start; a connection already made keeps its local address.
    session->localIp = ip;
    return 0;
}

#ifndef TAPLINE_WITHOUT_PAUSE
// A library built with TAPLINE_WITHOUT_PAUSE does not export this name, so looking it up there
// finds nothing.
TAPLINE_EXPORT int Tapline_Pause(uintptr_t id)
{
    return Control("Tapline_Pause", id, Args(id), "PAUSE");
}
#endif

TAPLINE_EXPORT int Tapline_Resume(uintptr_t id)
{
    return Control("Tapline_Resume", id, Args(id), "RESUME");
}

TAPLINE_EXPORT int Tapline_SetScale(uintptr_t id, double scale)
{
    std::ostringstream value;
    // Default stream formatting keeps six significant digits and drops trailing zeros: 2.0 is sent
    // as "SCALE 2", 0.125 as "SCALE 0.125".
    value << scale;
    return Control("Tapline_SetScale", id, Args(id, value.str()), "SCALE " + value.str());
}

TAPLINE_EXPORT int Tapline_SeekByRelTime(uintptr_t id, int32_t first, int32_t second)
{
    return Control("Tapline_SeekByRelTime", id, Args(id, first, second),
                   "SEEKREL " + std::to_string(first) + " " + std::to_string(second));
}

TAPLINE_EXPORT int Tapline_SeekByAbsTime(uintptr_t id, const SgwAbsTime *begin, const SgwAbsTime *end)
{
    const std::string b = TimeText(begin);
    const std::string e = TimeText(end);
    // Refused before Control is reached, so a null time is recorded but does not use up a scripted
    // failure.
    if (!begin || !end) {
        Record("Tapline_SeekByAbsTime", Args(id, b, e));
        return -1;
    }
    return Control("Tapline_SeekByAbsTime", id, Args(id, b, e), "SEEKABS " + b + " " + e);
}

// ---------------------------------------------------------------- test controls

TAPLINE_EXPORT void TaplineTest_Reset()
{
    // Existing sessions and their threads go on unchanged.
    Injections().Clear();
}

TAPLINE_EXPORT void TaplineTest_InjectError(const char *function, long code, int times)
{
    Injections().Inject(function ? function : "", code, times);
}

TAPLINE_EXPORT int TaplineTest_SessionCount()
{
    return TheState().Count();
}

TAPLINE_EXPORT int TaplineTest_RunningCount()
{
    return TheState().RunningCount();
}
