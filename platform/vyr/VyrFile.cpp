// Files, folders and dynamic loading.
#include "vyr/vyr.h"
#include "VyrInternal.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

int CopyFd(int in, int out)
{
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            return 0;
        ssize_t off = 0;
        while (off < n) {
            ssize_t w = ::write(out, buf + off, static_cast<size_t>(n - off));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return -1;
            off += w;
        }
    }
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
    int err = errno;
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
