#include "viewbroker/takeover/ReadAt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QCryptographicHash>

namespace ViewBroker {
namespace takeover {

namespace {

// Reads the regular file name of the open folder, never through a link nor
// waited on, handing each piece read to take; st gets what it is. False
// with errno when it cannot be read (EINVAL: no regular file).
bool ReadRegularAt(int folder, const char *name, struct stat &st, const std::function<void(const char *, size_t)> &take)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        ok = false;
        errno = EINVAL;
    }
    char buffer[65536];
    while (ok) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            take(buffer, static_cast<size_t>(got));
        else if (got == 0)
            break;
        else if (errno != EINTR)
            ok = false;
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    return ok;
}

} // namespace

bool ReadTextAt(int folder, const char *name, std::string &text)
{
    text.clear();
    struct stat st;
    return ReadRegularAt(folder, name, st, [&text](const char *data, size_t size) { text.append(data, size); });
}

bool HashFileAt(int folder, const std::string &name, struct stat &st, std::string &hex)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!ReadRegularAt(folder, name.c_str(), st,
                       [&hash](const char *data, size_t size) { hash.addData(data, static_cast<int>(size)); }))
        return false;
    hex = hash.result().toHex().toStdString();
    return true;
}

bool ReadText(const std::string &path, std::string &text)
{
    return ReadTextAt(AT_FDCWD, path.c_str(), text);
}

bool HashFile(const std::string &path, qint64 &size, std::string &hex)
{
    struct stat st;
    if (!HashFileAt(AT_FDCWD, path, st, hex))
        return false;
    size = st.st_size;
    return true;
}

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

} // namespace takeover
} // namespace ViewBroker
