// IPv4 stream sockets with time-outs.
#include "vyr/vyr.h"
#include "vyr/VyrTest.h"
#include "VyrInternal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// A test's send hook; the flag spares every send the lock while none is set.
std::atomic<bool> g_sendHooked{false};
std::mutex g_sendHookMutex;
// Guarded by g_sendHookMutex; the flag above is also read without the lock.
std::function<void(const std::string &)> g_sendHook;

void CallSendHook(const char *head, int headLen, const char *body, int bodyLen)
{
    if (!g_sendHooked.load())
        return;
    std::function<void(const std::string &)> hook;
    {
        std::lock_guard<std::mutex> lock(g_sendHookMutex);
        hook = g_sendHook;
    }
    // The hook may have been cleared between the flag test and the copy, and calling an empty
    // std::function throws.
    if (!hook)
        return;
    // The hook gets head and body joined, once per send call and before a byte goes out, so it
    // also sees data whose send then fails or stops short.
    std::string bytes;
    if (headLen > 0)
        bytes.append(head, static_cast<size_t>(headLen));
    if (bodyLen > 0)
        bytes.append(body, static_cast<size_t>(bodyLen));
    hook(bytes);
}

// Milliseconds left until the deadline (-1 = no deadline), at least 0.
int Remaining(bool limited, Clock::time_point deadline)
{
    if (!limited)
        return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Part of a millisecond is cut off: with 0.9 ms left this gives 0, and the poll returns at
    // once.
    return left > 0 ? static_cast<int>(left) : 0;
}

// 1 ready, 0 time-out, -1 error.
int WaitFor(int s, short events, int ms, short *revents = nullptr)
{
    for (;;) {
        pollfd pfd{s, events, 0};
        int rc = ::poll(&pfd, 1, ms);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return -1;
        if (revents)
            *revents = pfd.revents;
        // poll reports POLLERR and POLLHUP even when not asked for, so ready can also mean broken;
        // the caller's next socket call brings out the error.
        return rc > 0 ? 1 : 0;
    }
}

// Shared loop of Sendn and Recvn.
template <typename Op>
int MoveAll(VYR_SOCKET s, int len, int timeoutMs, short events, Op op)
{
    if (s < 0 || len < 0) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    // A negative time-out waits without limit; 0 moves what can go at once. The deadline covers
    // the whole transfer, not each piece.
    const bool limited = timeoutMs >= 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    int done = 0;
    bool failed = false;
    // The socket is tried first and waited for only when it is not ready:
    // a send mostly goes at once, and a wait costs a call of its own.
    bool wait = false;
    while (done < len) {
        if (wait) {
            int ready = WaitFor(s, events, Remaining(limited, deadline));
            if (ready < 0) {
                vyr_internal::SetLastErrorFromErrno();
                failed = true;
                break;
            }
            if (ready == 0) {
                vyr_internal::SetLastError(ETIMEDOUT);
                break;
            }
        }
        // op answers as send and recv do: bytes moved, 0, or -1 with errno. It must not block,
        // because the deadline is enforced only in WaitFor.
        ssize_t rc = op(done, len - done);
        wait = false;
        if (rc > 0) {
            done += static_cast<int>(rc);
            continue;
        }
        // The count asked for is above 0 here, so 0 from recv means end of stream and not an empty
        // request.
        if (rc == 0) { // peer closed
            vyr_internal::SetLastError(ECONNRESET);
            break;
        }
        // A socket that is not ready is waited for in the next round; after EINTR the call is
        // simply tried again.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            wait = true;
        else if (errno != EINTR) {
            vyr_internal::SetLastErrorFromErrno();
            failed = true;
            break;
        }
    }
    // Bytes already moved win over the error: if 60 of 100 went before a reset, the answer is 60
    // with the reason as the last error. Callers must compare the result with len. With nothing
    // moved, a time-out or a closed peer gives 0 and other errors give -1.
    if (done > 0)
        return done;
    return failed ? -1 : 0;
}

} // namespace

int VYR_MakeAddrByString(int family, const char *ip, unsigned short port, VYR_ADDR *addr)
{
    if (family != VYR_AF_INET || !ip || !addr) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    std::memset(addr, 0, sizeof(*addr));
    addr->sin_family = AF_INET;
    addr->sin_port = htons(port);
    // Takes dotted IPv4 text, not host names. inet_pton answers 0 for malformed text without
    // setting errno, hence the fixed EINVAL.
    if (::inet_pton(AF_INET, ip, &addr->sin_addr) != 1) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    return 0;
}

VYR_SOCKET VYR_CreateSocket(int family, int type, int protocol)
{
    // The non-blocking bit is masked off first, so a stream type passes with or without it.
    if (family != VYR_AF_INET || (type & ~VYR_SOCK_NONBLOCK) != VYR_SOCK_STREAM) {
        vyr_internal::SetLastError(EAFNOSUPPORT);
        return VYR_INVALID_SOCKET;
    }
    const int nonBlocking = (type & VYR_SOCK_NONBLOCK) ? SOCK_NONBLOCK : 0;
    // Setting close-on-exec in the same call leaves no gap in which another thread's fork and exec
    // could inherit the socket.
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | nonBlocking, protocol);
    if (s < 0) {
        vyr_internal::SetLastErrorFromErrno();
        return VYR_INVALID_SOCKET;
    }
    return s;
}

int VYR_SetReuseAddr(VYR_SOCKET s, int on)
{
    int value = on ? 1 : 0;
    if (::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &value, sizeof(value)) != 0) {
        vyr_internal::SetLastErrorFromErrno();
        return -1;
    }
    return 0;
}

int VYR_SetNonBlock(VYR_SOCKET s, int on)
{
    // One call, where reading the flags and writing them back takes two.
    int value = on ? 1 : 0;
    if (::ioctl(s, FIONBIO, &value) != 0) {
        vyr_internal::SetLastErrorFromErrno();
        return -1;
    }
    return 0;
}

int VYR_ConnectNonBlocking(VYR_SOCKET s, const VYR_ADDR *addr, int timeoutMs)
{
    if (s < 0 || !addr) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    if (::connect(s, reinterpret_cast<const sockaddr *>(addr), sizeof(*addr)) == 0)
        return 0;
    // After EINTR the connect goes on in the background just as after EINPROGRESS, so both wait
    // for the outcome rather than call connect again.
    if (errno != EINPROGRESS && errno != EINTR) {
        vyr_internal::SetLastErrorFromErrno();
        return -1;
    }
    short revents = 0;
    const int ready = WaitFor(s, POLLOUT, timeoutMs < 0 ? -1 : timeoutMs, &revents);
    if (ready < 0) {
        vyr_internal::SetLastErrorFromErrno();
        return -1;
    }
    // The attempt is not cancelled and the socket stays open; closing it is left to the caller.
    if (ready == 0) {
        vyr_internal::SetLastError(ETIMEDOUT);
        return -1;
    }
    // Writable with no error or hang-up: connected, no need to ask.
    if (revents == POLLOUT)
        return 0;
    // A refused connection also shows as writable, with POLLERR or POLLHUP beside POLLOUT.
    // SO_ERROR then holds the real reason, such as ECONNREFUSED.
    int err = 0;
    socklen_t len = sizeof(err);
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
        return 0;
    // An err of 0 here means that getsockopt itself failed, so its errno is the one to report.
    vyr_internal::SetLastError(err != 0 ? err : errno);
    return -1;
}

int VYR_ConnectWithTimeOut(VYR_SOCKET s, const VYR_ADDR *addr, int timeoutMs)
{
    if (s < 0 || !addr) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    // A socket made non-blocking by its owner (as before a bounded connect)
    // is left as it is: two calls fewer per connection.
    int flags = ::fcntl(s, F_GETFL, 0);
    // Only a socket found blocking is switched, and its old flags are put back below whether or
    // not the connect worked.
    const bool switched = flags >= 0 && !(flags & O_NONBLOCK);
    if (flags < 0 || (switched && ::fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0)) {
        vyr_internal::SetLastErrorFromErrno();
        return -1;
    }
    const int result = VYR_ConnectNonBlocking(s, addr, timeoutMs);
    if (switched)
        ::fcntl(s, F_SETFL, flags);
    return result;
}

int VYR_Sendn(VYR_SOCKET s, const void *buf, int len, int timeoutMs)
{
    if (!buf && len > 0) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    const char *p = static_cast<const char *>(buf);
    CallSendHook(p, len, nullptr, 0);
    return MoveAll(s, len, timeoutMs, POLLOUT, [s, p](int offset, int count) {
        // MSG_NOSIGNAL turns a send to a closed peer into EPIPE instead of a SIGPIPE that could
        // end the process. MSG_DONTWAIT keeps the call from blocking even on a blocking socket, so
        // the time-out holds.
        return ::send(s, p + offset, static_cast<size_t>(count), MSG_NOSIGNAL | MSG_DONTWAIT);
    });
}

void VYR_SetSendHookForTest(std::function<void(const std::string &)> hook)
{
    std::lock_guard<std::mutex> lock(g_sendHookMutex);
    // The flag is taken from hook before the move, which leaves hook in an unspecified state.
    g_sendHooked.store(static_cast<bool>(hook));
    g_sendHook = std::move(hook);
}

int VYR_Recvn(VYR_SOCKET s, void *buf, int len, int timeoutMs)
{
    if (!buf && len > 0) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    char *p = static_cast<char *>(buf);
    return MoveAll(s, len, timeoutMs, POLLIN, [s, p](int offset, int count) {
        return ::recv(s, p + offset, static_cast<size_t>(count), MSG_DONTWAIT);
    });
}

int VYR_Sendn2(VYR_SOCKET s, const void *head, int headLen, const void *body, int bodyLen, int timeoutMs)
{
    // The negative lengths are ruled out before the subtraction, which therefore cannot overflow.
    // It keeps the sum within int: a headLen of INT_MAX with a bodyLen of 1 is refused.
    if ((!head && headLen > 0) || (!body && bodyLen > 0) || headLen < 0 || bodyLen < 0 ||
        bodyLen > INT_MAX - headLen) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    const char *h = static_cast<const char *>(head);
    const char *b = static_cast<const char *>(body);
    CallSendHook(h, headLen, b, bodyLen);
    // offset runs through head and body as one stream. With a head of 10 and a body of 100, offset
    // 4 sends 6 bytes of head and the whole body; offset 25 skips the head and sends the body from
    // 15, 85 bytes. Passing both parts in one call avoids a separate send for a short head.
    return MoveAll(s, headLen + bodyLen, timeoutMs, POLLOUT, [=](int offset, int) {
        iovec parts[2];
        int n = 0;
        if (offset < headLen)
            parts[n++] = iovec{const_cast<char *>(h + offset), static_cast<size_t>(headLen - offset)};
        const int inBody = offset > headLen ? offset - headLen : 0;
        if (bodyLen > inBody)
            parts[n++] = iovec{const_cast<char *>(b + inBody), static_cast<size_t>(bodyLen - inBody)};
        msghdr msg{};
        msg.msg_iov = parts;
        msg.msg_iovlen = static_cast<size_t>(n);
        return ::sendmsg(s, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    });
}

namespace {

// Answers with whatever one recv brings, which may be less than len. 0 stands for both a time-out
// and a closed peer; the last error tells them apart, ETIMEDOUT or ECONNRESET.
int RecvSome(VYR_SOCKET s, void *buf, int len, int timeoutMs, bool waitFirst)
{
    if ((!buf && len > 0) || len < 0 || s < 0) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    // A recv of 0 bytes would answer 0 and be taken for a closed peer below.
    if (len == 0)
        return 0;
    const bool limited = timeoutMs >= 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    // waitFirst decides the first round alone; later rounds wait before reading, within the same
    // deadline.
    for (bool wait = waitFirst;; wait = true) {
        if (wait) {
            const int ready = WaitFor(s, POLLIN, Remaining(limited, deadline));
            if (ready < 0) {
                vyr_internal::SetLastErrorFromErrno();
                return -1;
            }
            if (ready == 0) {
                vyr_internal::SetLastError(ETIMEDOUT);
                return 0;
            }
        }
        const ssize_t rc = ::recv(s, buf, static_cast<size_t>(len), MSG_DONTWAIT);
        if (rc > 0)
            return static_cast<int>(rc);
        if (rc == 0) { // peer closed
            vyr_internal::SetLastError(ECONNRESET);
            return 0;
        }
        if (errno == EINTR)
            continue;
        // Even after poll says ready, recv may find nothing; the loop then waits again for the
        // time that is left.
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            vyr_internal::SetLastErrorFromErrno();
            return -1;
        }
    }
}

} // namespace

int VYR_RecvSome(VYR_SOCKET s, void *buf, int len, int timeoutMs)
{
    // Reads at once, which saves the poll when data has already arrived.
    return RecvSome(s, buf, len, timeoutMs, false);
}

int VYR_RecvSomeReply(VYR_SOCKET s, void *buf, int len, int timeoutMs)
{
    // Waits first, which saves a recv that would find nothing when the reply is still on its way.
    return RecvSome(s, buf, len, timeoutMs, true);
}

void VYR_CloseSocket(VYR_SOCKET s)
{
    // VYR_INVALID_SOCKET from a failed create is below 0 and is ignored. After closing, the caller
    // must drop s, since the system may give the same number to a new descriptor.
    if (s >= 0)
        ::close(s);
}
