/* A process killed before one of its file operations, as a power cut or a
 * kill would stop it. Loaded with LD_PRELOAD:
 *   KILLSHIM_UNDER  a path prefix: only operations on paths under it count;
 *   KILLSHIM_AT     N: the process sends itself SIGKILL before the Nth
 *                   counted operation (none when unset or 0);
 *   KILLSHIM_LOG    a file that gets one line per counted operation;
 *   KILLSHIM_SYNCS  1: fsync and fdatasync count too (on the file the
 *                   descriptor names), where a kill finds a write not yet
 *                   made durable, between two saves of one database.
 * Counted operations: rename, renameat, renameat2, link, linkat, unlink,
 * unlinkat. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static long g_count;

/* The path as the call names it, made absolute against dirfd. */
static void Resolve(int dirfd, const char *path, char *out, size_t size)
{
    if (path == NULL) {
        out[0] = '\0';
        return;
    }
    if (path[0] == '/') {
        snprintf(out, size, "%s", path);
        return;
    }
    char base[PATH_MAX] = "";
    if (dirfd == AT_FDCWD) {
        if (getcwd(base, sizeof base) == NULL)
            base[0] = '\0';
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        const ssize_t n = readlink(link, base, sizeof base - 1);
        base[n > 0 ? n : 0] = '\0';
    }
    snprintf(out, size, "%s/%s", base, path);
}

static void Count(const char *operation, int dirfd, const char *path, int dirfd2, const char *path2)
{
    const char *under = getenv("KILLSHIM_UNDER");
    if (under == NULL || *under == '\0')
        return;
    char first[PATH_MAX * 2], second[PATH_MAX * 2];
    Resolve(dirfd, path, first, sizeof first);
    Resolve(dirfd2, path2, second, sizeof second);
    const size_t length = strlen(under);
    if (strncmp(first, under, length) != 0 && strncmp(second, under, length) != 0)
        return;
    ++g_count;
    const char *log = getenv("KILLSHIM_LOG");
    if (log != NULL && *log != '\0') {
        FILE *file = fopen(log, "a");
        if (file != NULL) {
            fprintf(file, "%ld %s %s %s\n", g_count, operation, first, second);
            fclose(file);
        }
    }
    const char *at = getenv("KILLSHIM_AT");
    if (at != NULL && atol(at) == g_count)
        raise(SIGKILL);
}

#define NEXT(name, type) ((type)dlsym(RTLD_NEXT, name))

int rename(const char *from, const char *to)
{
    Count("rename", AT_FDCWD, from, AT_FDCWD, to);
    return NEXT("rename", int (*)(const char *, const char *))(from, to);
}

int renameat(int fromfd, const char *from, int tofd, const char *to)
{
    Count("renameat", fromfd, from, tofd, to);
    return NEXT("renameat", int (*)(int, const char *, int, const char *))(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned int flags)
{
    Count("renameat2", fromfd, from, tofd, to);
    return NEXT("renameat2", int (*)(int, const char *, int, const char *, unsigned int))(fromfd, from, tofd, to,
                                                                                            flags);
}

int link(const char *from, const char *to)
{
    Count("link", AT_FDCWD, from, AT_FDCWD, to);
    return NEXT("link", int (*)(const char *, const char *))(from, to);
}

int linkat(int fromfd, const char *from, int tofd, const char *to, int flags)
{
    Count("linkat", fromfd, from, tofd, to);
    return NEXT("linkat", int (*)(int, const char *, int, const char *, int))(fromfd, from, tofd, to, flags);
}

int unlink(const char *path)
{
    Count("unlink", AT_FDCWD, path, AT_FDCWD, NULL);
    return NEXT("unlink", int (*)(const char *))(path);
}

int unlinkat(int dirfd, const char *path, int flags)
{
    Count("unlinkat", dirfd, path, AT_FDCWD, NULL);
    return NEXT("unlinkat", int (*)(int, const char *, int))(dirfd, path, flags);
}

/* A sync counts under the path its descriptor names. */
static void CountSync(const char *operation, int fd)
{
    const char *syncs = getenv("KILLSHIM_SYNCS");
    if (syncs == NULL || strcmp(syncs, "1") != 0)
        return;
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return;
    path[n] = '\0';
    Count(operation, AT_FDCWD, path, AT_FDCWD, NULL);
}

int fsync(int fd)
{
    CountSync("fsync", fd);
    return NEXT("fsync", int (*)(int))(fd);
}

int fdatasync(int fd)
{
    CountSync("fdatasync", fd);
    return NEXT("fdatasync", int (*)(int))(fd);
}
