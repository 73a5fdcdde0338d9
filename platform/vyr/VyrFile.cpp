// Files, folders and dynamic loading.
#include "vyr/vyr.h"
#include "VyrInternal.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Copies the rest of in to out; 0, or -1 with the last error set.
int CopyFd(int in, int out)
{
    char buf[65536];
    for (;;) {
        unsigned int got = 0;
        if (VYR_ReadFile(in, buf, sizeof(buf), &got) != 0)
            return -1;
        if (got == 0)
            return 0;
        if (VYR_WriteFile(out, buf, got, nullptr) != 0)
            return -1;
    }
}

// The one rule for a folder's flush: 0 once what was renamed, linked or
// removed in the open folder is on the disk, or the error that keeps it
// from being durable. A file system that cannot sync a folder at all
// (EINVAL) has nothing more to give.
int FlushError(int folder) { return ::fsync(folder) == 0 || errno == EINVAL ? 0 : errno; }

// Flushes a rename in the folder of path to disk: 0, or the error that
// keeps it from being durable.
int SyncFolderOf(const std::string &path)
{
    const std::string::size_type slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int err = FlushError(fd);
    ::close(fd);
    return err;
}

// 0 for no error, or -1 with it as the last error.
int Failed(int err)
{
    if (err == 0)
        return 0;
    vyr_internal::SetLastError(err);
    return -1;
}

// Creates a temporary of the private-file writer beside name in the open
// folder (AT_FDCWD: name is a path): mode 0600, named "<name>"
// VYR_PRIVATE_TEMP_MARK and six letters or digits. Its descriptor, open for
// writing, and its name in temp; or -1 with errno.
int CreateTemporary(int folder, const std::string &name, std::string &temp)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int tries = 0; tries < 100; ++tries) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return -1;
        temp = name + VYR_PRIVATE_TEMP_MARK;
        for (const unsigned char byte : random)
            temp += kChars[byte % (sizeof kChars - 1)];
        const int fd = ::openat(folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// The temporary of the private-file writer beside name in the open folder
// (AT_FDCWD: name is a path), filled by fill and flushed: 0 and its name in
// temp, or -1 with the last error set and nothing left behind.
int MakeTemporary(int folder, const char *name, const std::function<int(int)> &fill, std::string &temp)
{
    const int fd = CreateTemporary(folder, name, temp);
    if (fd < 0) {
        vyr_internal::SetLastErrorFromErrno();
        return -1;
    }
    int err = 0;
    if (fill(fd) != 0)
        err = VYR_GetLastError() != 0 ? VYR_GetLastError() : EIO;
    else if (::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0) {
        ::unlinkat(folder, temp.c_str(), 0);
        vyr_internal::SetLastError(err);
        return -1;
    }
    return 0;
}

// Writes the bytes to a descriptor: 0, or -1 with the last error set.
std::function<int(int)> Bytes(const void *data, size_t size)
{
    return [data, size](int fd) {
        // One write call takes at most 4 GiB.
        const char *p = static_cast<const char *>(data);
        for (size_t done = 0; done < size;) {
            const unsigned int part = static_cast<unsigned int>(std::min<size_t>(size - done, 1u << 30));
            if (VYR_WriteFile(fd, p + done, part, nullptr) != 0)
                return -1;
            done += part;
        }
        return 0;
    };
}

// The name of the nth keep-aside of path: "<path><suffix>", then
// "<path><suffix>.1", ...
std::string AsideName(const char *path, const char *suffix, int n)
{
    return std::string(path) + suffix + (n == 0 ? std::string() : "." + std::to_string(n));
}

// Enough keep-asides for any folder a person looks after; beyond it
// something keeps failing, and more copies would only fill the disk.
constexpr int kMaxCopies = 1000;

// The one private-file writer, for the file named in the open folder
// (AT_FDCWD: named is a path): fill writes the contents into the temporary
// file and answers 0, or -1 with the last error set.
int WritePrivately(int folder, const char *named, int flags, const std::function<int(int)> &fill)
{
    if (!named || !*named) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    std::string followed;
    if ((flags & VYR_PRIVATE_THROUGH_LINK) && VYR_FollowLinks(named, &followed) != 0)
        return -1;
    const char *path = (flags & VYR_PRIVATE_THROUGH_LINK) ? followed.c_str() : named;
    std::string temp;
    if (MakeTemporary(folder, path, fill, temp) != 0)
        return -1;
    int err = 0;
    // A link leaves an existing file alone; rename replaces it.
    const bool keep = flags & VYR_PRIVATE_NO_REPLACE;
    if ((keep ? ::linkat(folder, temp.c_str(), folder, path, 0) : ::renameat(folder, temp.c_str(), folder, path)) != 0)
        err = errno;
    else if (keep)
        ::unlinkat(folder, temp.c_str(), 0);
    if (err != 0) {
        ::unlinkat(folder, temp.c_str(), 0);
        vyr_internal::SetLastError(err);
        return -1;
    }
    // The file is in place, but a save that may not survive a power cut is
    // not reported done.
    return Failed(folder == AT_FDCWD ? SyncFolderOf(path) : FlushError(folder));
}

} // namespace

int VYR_OpenFile(const char *path, int flags, int mode)
{
    if (!path || !(flags & (VYR_FILE_READ | VYR_FILE_WRITE | VYR_FILE_APPEND))) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    bool writes = flags & (VYR_FILE_WRITE | VYR_FILE_APPEND);
    int oflags = O_CLOEXEC;
    if ((flags & VYR_FILE_READ) && writes)
        oflags |= O_RDWR;
    else if (writes)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    if (flags & VYR_FILE_CREATE)
        oflags |= O_CREAT;
    if (flags & VYR_FILE_APPEND)
        oflags |= O_APPEND;
    if ((flags & VYR_FILE_TRUNCATE) && writes)
        oflags |= O_TRUNC;
    if (flags & VYR_FILE_EXCL)
        oflags |= O_EXCL | O_CREAT;
    mode_t perms = static_cast<mode_t>(mode & 0777);
    if (perms == 0)
        perms = 0644;
    int fd;
    do {
        fd = ::open(path, oflags, perms);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        vyr_internal::SetLastErrorFromErrno();
        return -1;
    }
    return fd;
}

int VYR_WriteFile(int file, const void *data, unsigned int size, unsigned int *written)
{
    if (written)
        *written = 0;
    if (file < 0 || (!data && size > 0)) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    const char *p = static_cast<const char *>(data);
    unsigned int done = 0;
    while (done < size) {
        ssize_t w = ::write(file, p + done, size - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            vyr_internal::SetLastErrorFromErrno();
            if (written)
                *written = done;
            return -1;
        }
        done += static_cast<unsigned int>(w);
    }
    if (written)
        *written = done;
    return 0;
}

int VYR_ReadFile(int file, void *data, unsigned int size, unsigned int *read)
{
    if (read)
        *read = 0;
    if (file < 0 || (!data && size > 0)) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    char *p = static_cast<char *>(data);
    unsigned int done = 0;
    while (done < size) {
        const ssize_t n = ::read(file, p + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            vyr_internal::SetLastErrorFromErrno();
            if (read)
                *read = done;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<unsigned int>(n);
    }
    if (read)
        *read = done;
    return 0;
}

int VYR_WritePrivateFile(const char *path, const void *data, size_t size, int flags)
{
    if (!data && size > 0) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    return WritePrivately(AT_FDCWD, path, flags, Bytes(data, size));
}

int VYR_WritePrivateFileAt(int folder, const char *name, const void *data, size_t size)
{
    if (folder < 0) {
        vyr_internal::SetLastError(EBADF);
        return -1;
    }
    if (!name || std::strchr(name, '/') != nullptr || (!data && size > 0)) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    return WritePrivately(folder, name, 0, Bytes(data, size));
}

int VYR_OpenPrivateTemporaryAt(int folder, const char *name, std::string *temp)
{
    if (!name || !*name || std::strchr(name, '/') != nullptr || !temp) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    const int fd = CreateTemporary(folder, name, *temp);
    if (fd < 0)
        vyr_internal::SetLastErrorFromErrno();
    return fd;
}

int VYR_WritePrivateTemporary(const char *path, const void *data, size_t size, std::string *temp)
{
    if (!path || !*path || !temp || (!data && size > 0)) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    return MakeTemporary(AT_FDCWD, path, Bytes(data, size), *temp);
}

namespace {

// VYR_CopyFilePrivately into the file named in the open folder (AT_FDCWD:
// named is a path).
int CopyPrivately(const char *source, int folder, const char *named, int flags)
{
    if (!source) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    // Not blocking: opening a FIFO for reading would wait for a writer
    // before the check below could refuse it.
    const int noFollow = (flags & VYR_PRIVATE_SOURCE_NO_FOLLOW) ? O_NOFOLLOW : 0;
    const int in = ::open(source, O_RDONLY | O_CLOEXEC | O_NONBLOCK | noFollow);
    if (in < 0) {
        vyr_internal::SetLastErrorFromErrno();
        return -1;
    }
    struct stat st;
    int rc = -1;
    if (::fstat(in, &st) != 0)
        vyr_internal::SetLastErrorFromErrno();
    else if (!S_ISREG(st.st_mode))
        vyr_internal::SetLastError(EINVAL);
    else if (::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK) != 0)
        vyr_internal::SetLastErrorFromErrno();
    else
        rc = WritePrivately(folder, named, flags & (VYR_PRIVATE_NO_REPLACE | VYR_PRIVATE_THROUGH_LINK),
                            [in](int out) { return CopyFd(in, out); });
    ::close(in);
    return rc;
}

} // namespace

int VYR_CopyFilePrivately(const char *source, const char *target, int flags)
{
    return CopyPrivately(source, AT_FDCWD, target, flags);
}

int VYR_CopyFilePrivatelyAt(const char *source, int folder, const char *name, int flags)
{
    if (folder < 0) {
        vyr_internal::SetLastError(EBADF);
        return -1;
    }
    if (!name || !*name || std::strchr(name, '/') != nullptr) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    // A name in an open folder is never followed through a link.
    return CopyPrivately(source, folder, name, flags & ~VYR_PRIVATE_THROUGH_LINK);
}

int VYR_FollowLinks(const char *path, std::string *target)
{
    if (!path || !*path || !target) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    // As the system's own limit on a chain of links.
    constexpr int kMaxLinks = 40;
    std::string at = path;
    for (int n = 0; n <= kMaxLinks; ++n) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = at;
            return 0;
        }
        std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t got = ::readlink(at.c_str(), &to[0], to.size());
        if (got < 0) {
            vyr_internal::SetLastErrorFromErrno();
            return -1;
        }
        if (static_cast<size_t>(got) >= to.size()) {
            // Changed while it was read: read it again.
            continue;
        }
        to.resize(static_cast<size_t>(got));
        if (to.empty()) {
            vyr_internal::SetLastError(ENOENT);
            return -1;
        }
        if (to[0] != '/') {
            const std::string::size_type slash = at.rfind('/');
            if (slash != std::string::npos)
                to = at.substr(0, slash + 1) + to;
        }
        at = to;
    }
    vyr_internal::SetLastError(ELOOP);
    return -1;
}

int VYR_KeepAsBad(const char *path, std::string *kept)
{
    return VYR_KeepAside(path, ".bad", kept);
}

int VYR_SyncFolderOf(const char *path)
{
    return Failed(!path || !*path ? EINVAL : SyncFolderOf(path));
}

int VYR_FlushFolder(int folder)
{
    return Failed(FlushError(folder));
}

int VYR_LinkAsBad(const char *path, std::string *kept, int *made)
{
    if (!path || !*path || !kept || !made) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    *made = 0;
    struct stat file;
    if (::lstat(path, &file) != 0) {
        vyr_internal::SetLastErrorFromErrno();
        return -1;
    }
    for (int n = 0; n < kMaxCopies; ++n) {
        const std::string name = AsideName(path, ".bad", n);
        if (::link(path, name.c_str()) == 0) {
            *kept = name;
            *made = 1;
            return 0;
        }
        if (errno != EEXIST) {
            vyr_internal::SetLastErrorFromErrno();
            return -1;
        }
        // A keep-aside that a kill cut off named this very file already.
        struct stat there;
        if (::lstat(name.c_str(), &there) == 0 && there.st_dev == file.st_dev && there.st_ino == file.st_ino) {
            *kept = name;
            return 0;
        }
    }
    vyr_internal::SetLastError(EEXIST);
    return -1;
}

int VYR_KeepAside(const char *path, const char *suffix, std::string *kept)
{
    if (!path || !*path || !suffix || !*suffix) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    for (int n = 0; n < kMaxCopies; ++n) {
        const std::string name = AsideName(path, suffix, n);
        int rc = ::renameat2(AT_FDCWD, path, AT_FDCWD, name.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: a link never
            // replaces either.
            rc = ::link(path, name.c_str());
            if (rc == 0 && ::unlink(path) != 0) {
                const int err = errno;
                ::unlink(name.c_str());
                vyr_internal::SetLastError(err);
                return -1;
            }
        }
        if (rc == 0) {
            const int err = SyncFolderOf(path);
            if (err == 0) {
                if (kept)
                    *kept = name;
                return 0;
            }
            // Not durable: put back where it was, as a failure leaves it.
            // When it cannot be, it is no success either: it is under the
            // new name for now, and a power cut may take it back.
            if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, path, RENAME_NOREPLACE) == 0)
                SyncFolderOf(path);
            else if (kept)
                *kept = name;
            vyr_internal::SetLastError(err);
            return -1;
        }
        if (errno != EEXIST) {
            vyr_internal::SetLastErrorFromErrno();
            return -1;
        }
    }
    vyr_internal::SetLastError(EEXIST);
    return -1;
}

int VYR_CloseFile(int file)
{
    if (file < 0 || ::close(file) != 0) {
        vyr_internal::SetLastError(file < 0 ? EBADF : errno);
        return -1;
    }
    return 0;
}

int VYR_DeleteFile(const char *path)
{
    if (!path || ::unlink(path) != 0) {
        vyr_internal::SetLastError(path ? errno : EINVAL);
        return -1;
    }
    return 0;
}

int VYR_AccessFile(const char *path, int mode)
{
    if (!path) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    int how = F_OK;
    if (mode & 4)
        how |= R_OK;
    if (mode & 2)
        how |= W_OK;
    if (::access(path, how) != 0) {
        vyr_internal::SetLastErrorFromErrno();
        return -1;
    }
    return 0;
}

int VYR_MakeDir(const char *path)
{
    if (!path || !*path) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    if (::mkdir(path, 0755) == 0)
        return 0;
    int err = errno;
    struct stat st;
    if (err == EEXIST && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    vyr_internal::SetLastError(err);
    return -1;
}

int VYR_CopyFile(const char *source, const char *target, int failIfExists)
{
    if (!source || !target) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    int in = ::open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        vyr_internal::SetLastErrorFromErrno();
        return -1;
    }
    struct stat src;
    struct stat dst;
    if (::fstat(in, &src) != 0) {
        vyr_internal::SetLastErrorFromErrno();
        ::close(in);
        return -1;
    }
    // Copying a file onto itself would truncate it before reading.
    if (::stat(target, &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
        vyr_internal::SetLastError(EINVAL);
        ::close(in);
        return -1;
    }
    int oflags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
    int out = ::open(target, oflags, (src.st_mode & 0777) | 0600);
    if (out < 0) {
        vyr_internal::SetLastErrorFromErrno();
        ::close(in);
        return -1;
    }
    int rc = CopyFd(in, out);
    int err = rc != 0 ? VYR_GetLastError() : 0;
    ::close(in);
    if (::close(out) != 0 && rc == 0) {
        rc = -1;
        err = errno;
    }
    if (rc != 0) {
        ::unlink(target); // no half-copied file is left behind
        vyr_internal::SetLastError(err != 0 ? err : EIO);
        return -1;
    }
    return 0;
}

int VYR_RenameFile(const char *source, const char *target)
{
    if (!source || !target) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    if (std::rename(source, target) == 0)
        return 0;
    if (errno != EXDEV) {
        vyr_internal::SetLastErrorFromErrno();
        return -1;
    }
    // Another file system: copy, then remove the source.
    if (VYR_CopyFile(source, target, 0) != 0)
        return -1;
    if (::unlink(source) != 0) {
        vyr_internal::SetLastErrorFromErrno();
        return -1;
    }
    return 0;
}

VYR_DSO VYR_LoadDSo(const char *path)
{
    if (!path) {
        vyr_internal::SetLastError(EINVAL);
        return nullptr;
    }
    errno = 0;
    void *h = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h)
        vyr_internal::SetLastError(errno != 0 ? errno : ENOENT);
    return h;
}

void *VYR_GetDsoSym(VYR_DSO dso, const char *name)
{
    if (!dso || !name) {
        vyr_internal::SetLastError(EINVAL);
        return nullptr;
    }
    void *sym = ::dlsym(dso, name);
    if (!sym)
        vyr_internal::SetLastError(ENOENT);
    return sym;
}

void VYR_UnloadDSo(VYR_DSO dso)
{
    if (dso)
        ::dlclose(dso);
}
