// IPv4 stream sockets with time-outs.
#include "vyr/vyr.h"
#include "VyrInternal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline (-1 = no deadline), at least 0.
int Remaining(bool limited, Clock::time_point deadline)
{
    if (!limited)
        return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// 1 ready, 0 time-out, -1 error.
int WaitFor(int s, short events, int ms)
{
    for (;;) {
        pollfd pfd{s, events, 0};
        int rc = ::poll(&pfd, 1, ms);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return -1;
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
    const bool limited = timeoutMs >= 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    int done = 0;
    bool failed = false;
    while (done < len) {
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
        ssize_t rc = op(done, len - done);
        if (rc > 0) {
            done += static_cast<int>(rc);
            continue;
        }
        if (rc == 0) { // peer closed
            vyr_internal::SetLastError(ECONNRESET);
            break;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue;
        vyr_internal::SetLastErrorFromErrno();
        failed = true;
        break;
    }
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
    if (::inet_pton(AF_INET, ip, &addr->sin_addr) != 1) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    return 0;
}

VYR_SOCKET VYR_CreateSocket(int family, int type, int protocol)
{
    if (family != VYR_AF_INET || type != VYR_SOCK_STREAM) {
        vyr_internal::SetLastError(EAFNOSUPPORT);
        return VYR_INVALID_SOCKET;
    }
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, protocol);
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
    int flags = ::fcntl(s, F_GETFL, 0);
    if (flags < 0) {
        vyr_internal::SetLastErrorFromErrno();
        return -1;
    }
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (::fcntl(s, F_SETFL, flags) != 0) {
        vyr_internal::SetLastErrorFromErrno();
        return -1;
    }
    return 0;
}

int VYR_ConnectWithTimeOut(VYR_SOCKET s, const VYR_ADDR *addr, int timeoutMs)
{
    if (s < 0 || !addr) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    int flags = ::fcntl(s, F_GETFL, 0);
    if (flags < 0 || ::fcntl(s, F_SETFL, flags | O_NONBLOCK) != 0) {
        vyr_internal::SetLastErrorFromErrno();
        return -1;
    }
    int result = -1;
    int rc = ::connect(s, reinterpret_cast<const sockaddr *>(addr), sizeof(*addr));
    if (rc == 0) {
        result = 0;
    } else if (errno == EINPROGRESS || errno == EINTR) {
        int ready = WaitFor(s, POLLOUT, timeoutMs < 0 ? -1 : timeoutMs);
        if (ready > 0) {
            int err = 0;
            socklen_t len = sizeof(err);
            if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                result = 0;
            else
                vyr_internal::SetLastError(err != 0 ? err : errno);
        } else if (ready == 0) {
            vyr_internal::SetLastError(ETIMEDOUT);
        } else {
            vyr_internal::SetLastErrorFromErrno();
        }
    } else {
        vyr_internal::SetLastErrorFromErrno();
    }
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
    return MoveAll(s, len, timeoutMs, POLLOUT, [s, p](int offset, int count) {
        return ::send(s, p + offset, static_cast<size_t>(count), MSG_NOSIGNAL | MSG_DONTWAIT);
    });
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

void VYR_CloseSocket(VYR_SOCKET s)
{
    if (s >= 0)
        ::close(s);
}
