#pragma once
// A Unix socket bound at a path of any length. A socket's address holds
// only 108 bytes, which a test folder under a long $TMPDIR passes: the
// socket is bound by its name in the folder, reached through the folder's
// descriptor ("/proc/self/fd/N/name"), short wherever the folder lies.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace talvix {
namespace test {

// A stream socket bound at path, a name in a folder that exists; its
// descriptor, or -1 with errno set.
inline int BindUnixSocketAt(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return -1;
    const std::string through = "/proc/self/fd/" + std::to_string(dir) + "/" + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    int socket = -1;
    if (through.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
    } else {
        std::memcpy(address.sun_path, through.c_str(), through.size() + 1);
        socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            const int error = errno;
            ::close(socket);
            socket = -1;
            errno = error;
        }
    }
    const int error = errno;
    ::close(dir);
    errno = error;
    return socket;
}

} // namespace test
} // namespace talvix
