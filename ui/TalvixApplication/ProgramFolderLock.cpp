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

struct LockFile
{
    int fd = -1;
    int writeError = 0; // why it could not be opened for writing; 0 when it was
};

LockFile OpenLockFile(const QByteArray &path)
{
    // Readable by all: another user who shares the folder must be able to
    // see the lock (flock needs no more than reading). It holds nothing.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    LockFile lock;
    lock.fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | flags, 0644);
    if (lock.fd >= 0) {
        ::fchmod(lock.fd, 0644); // whatever the umask
        return lock;
    }
    lock.writeError = errno;
    if (lock.writeError == EEXIST) {
        lock.fd = ::open(path.constData(), O_RDWR | flags);
        if (lock.fd >= 0) {
            lock.writeError = 0;
            return lock;
        }
        lock.writeError = errno;
        if (lock.writeError == ELOOP)
            return lock;
    }
    // Opened for reading, the file still tells whether another instance
    // holds the folder.
    lock.fd = ::open(path.constData(), O_RDONLY | flags);
    if (lock.fd < 0 && errno != ENOENT)
        lock.writeError = errno;
    return lock;
}

// Whether the folder can be written at all: a read-only mount, or a folder
// this user may not write to. errorOut gets the reason.
bool IsFolderReadOnly(const QByteArray &folder, int writeError, int &errorOut)
{
    if (writeError == EROFS) {
        errorOut = EROFS;
        return true;
    }
    if (::access(folder.constData(), W_OK) == 0)
        return false;
    if (errno != EROFS && errno != EACCES && errno != EPERM)
        return false;
    errorOut = errno;
    return true;
}

} // namespace

CProgramFolderLock::CProgramFolderLock(const QString &programDir) : m_strPath(programDir + QLatin1String(kFileName))
{
    const LockFile lock = OpenLockFile(QFile::encodeName(m_strPath));
    m_fd = lock.fd;
    int err = 0;
    struct stat st;
    if (m_fd < 0)
        err = lock.writeError != 0 ? lock.writeError : errno;
    else if (::fstat(m_fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = EINVAL;
    if (err == 0) {
        int locked;
        do {
            locked = ::flock(m_fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0 && errno == EWOULDBLOCK) {
            m_state = State::kInUse;
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        if (locked != 0)
            err = errno;
    }
    // Not in use by another instance; the folder must also take this one's
    // files, or the start could not keep a setting or a device.
    int readOnlyError = 0;
    if (err != ELOOP && IsFolderReadOnly(QFile::encodeName(programDir), lock.writeError, readOnlyError)) {
        m_state = State::kReadOnly;
        err = readOnlyError;
    } else if (err == 0) {
        m_state = State::kHeld;
        return;
    } else {
        m_state = State::kUnavailable;
    }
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
