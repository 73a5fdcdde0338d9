#include "ProgramFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QFile>

namespace Talvix {

namespace {

int OpenLockFile(const QByteArray &path)
{
    // Readable by all: another user who shares the folder must be able to
    // see the lock (flock needs no more than reading). It holds nothing.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | flags, 0644);
    if (fd >= 0) {
        ::fchmod(fd, 0644); // whatever the umask
        return fd;
    }
    if (errno != EEXIST)
        return ::open(path.constData(), O_RDONLY | flags); // a folder it cannot write to
    fd = ::open(path.constData(), O_RDWR | flags);
    return fd >= 0 || errno == ELOOP ? fd : ::open(path.constData(), O_RDONLY | flags);
}

} // namespace

CProgramFolderLock::CProgramFolderLock(const QString &programDir) : m_strPath(programDir + QLatin1String(kFileName))
{
    m_fd = OpenLockFile(QFile::encodeName(m_strPath));
    int err = 0;
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    if (err == 0) {
        int locked;
        do {
            locked = ::flock(m_fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked == 0) {
            m_state = State::kHeld;
            return;
        }
        err = errno;
        if (err == EWOULDBLOCK) {
            m_state = State::kInUse;
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
    m_state = State::kUnavailable;
    m_strError = QString::fromLocal8Bit(std::strerror(err));
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

CProgramFolderLock::~CProgramFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace Talvix
