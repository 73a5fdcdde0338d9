#pragma once
// The listening socket of a test peer: TCP on 127.0.0.1, on a port the
// system picks, and the pipe that wakes the peer's thread to end it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace fakes {

// True with the socket, its port and the pipe set; false with nothing left
// open.
inline bool ListenOnLoopback(int socketFlags, int backlog, int *listenFd, uint16_t *port, int wake[2])
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | socketFlags, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || ::listen(s, backlog) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
        if (s >= 0)
            ::close(s);
        return false;
    }
    *listenFd = s;
    *port = ntohs(addr.sin_port);
    return true;
}

} // namespace fakes
