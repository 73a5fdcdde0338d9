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
 * unlinkat.
 * And a process whose disk fails one operation on one path:
 *   KILLSHIM_FAIL   lines "<operation> <errno> <path>": every call of that
 *                   operation (a counted one, or fsync) that names exactly
 *                   that path fails with that error number and does
 *                   nothing; with "<operation>#N" only the Nth such call
 *                   (each line counts every call it names, also those
 *                   another line fails). "fsync" names every flush of the
 *                   file: fdatasync too, which is how SQLite flushes a
 *                   database and its write-ahead log. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static long g_count;
/* Calls each KILLSHIM_FAIL line has matched so far, by its place. */
static long g_matched[64];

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

/* The error number a KILLSHIM_FAIL line gives this call, or 0. */
static int Failure(const char *operation, int dirfd, const char *path, int dirfd2, const char *path2)
{
    const char *rules = getenv("KILLSHIM_FAIL");
    if (rules == NULL || *rules == '\0')
        return 0;
    char first[PATH_MAX * 2], second[PATH_MAX * 2];
    Resolve(dirfd, path, first, sizeof first);
    Resolve(dirfd2, path2, second, sizeof second);
    const size_t length = strlen(operation);
    int place = 0;
    int error = 0;
    /* Every line counts the calls it names, whichever line fails one. */
    for (const char *line = rules; *line != '\0'; ++place) {
        const char *end = strchr(line, '\n');
        const size_t size = end != NULL ? (size_t)(end - line) : strlen(line);
        char rule[PATH_MAX * 2];
        if (size < sizeof rule) {
            memcpy(rule, line, size);
            rule[size] = '\0';
            char *number = strchr(rule, ' ');
            char *target = number != NULL ? strchr(number + 1, ' ') : NULL;
            const char *nth = target != NULL ? memchr(rule, '#', (size_t)(number - rule)) : NULL;
            const size_t named = target == NULL ? 0 : nth != NULL ? (size_t)(nth - rule) : (size_t)(number - rule);
            if (target != NULL && named == length && strncmp(rule, operation, length) == 0) {
                ++target;
                if (strcmp(target, first) == 0 || (path2 != NULL && strcmp(target, second) == 0)) {
                    const long calls = place < 64 ? ++g_matched[place] : 0;
                    if (error == 0 && (nth == NULL || calls == atol(nth + 1)))
                        error = atoi(number + 1);
                }
            }
        }
        line = end != NULL ? end + 1 : line + size;
    }
    return error;
}

#define FAIL_IF_SCRIPTED(...)                                                                                          \
    do {                                                                                                               \
        const int scripted = Failure(__VA_ARGS__);                                                                     \
        if (scripted != 0) {                                                                                           \
            errno = scripted;                                                                                          \
            return -1;                                                                                                 \
        }                                                                                                              \
    } while (0)

#define NEXT(name, type) ((type)dlsym(RTLD_NEXT, name))

int rename(const char *from, const char *to)
{
    Count("rename", AT_FDCWD, from, AT_FDCWD, to);
    FAIL_IF_SCRIPTED("rename", AT_FDCWD, from, AT_FDCWD, to);
    return NEXT("rename", int (*)(const char *, const char *))(from, to);
}

int renameat(int fromfd, const char *from, int tofd, const char *to)
{
    Count("renameat", fromfd, from, tofd, to);
    FAIL_IF_SCRIPTED("renameat", fromfd, from, tofd, to);
    return NEXT("renameat", int (*)(int, const char *, int, const char *))(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned int flags)
{
    Count("renameat2", fromfd, from, tofd, to);
    FAIL_IF_SCRIPTED("renameat2", fromfd, from, tofd, to);
    return NEXT("renameat2", int (*)(int, const char *, int, const char *, unsigned int))(fromfd, from, tofd, to,
                                                                                            flags);
}

int link(const char *from, const char *to)
{
    Count("link", AT_FDCWD, from, AT_FDCWD, to);
    FAIL_IF_SCRIPTED("link", AT_FDCWD, from, AT_FDCWD, to);
    return NEXT("link", int (*)(const char *, const char *))(from, to);
}

int linkat(int fromfd, const char *from, int tofd, const char *to, int flags)
{
    Count("linkat", fromfd, from, tofd, to);
    FAIL_IF_SCRIPTED("linkat", fromfd, from, tofd, to);
    return NEXT("linkat", int (*)(int, const char *, int, const char *, int))(fromfd, from, tofd, to, flags);
}

int unlink(const char *path)
{
    Count("unlink", AT_FDCWD, path, AT_FDCWD, NULL);
    FAIL_IF_SCRIPTED("unlink", AT_FDCWD, path, AT_FDCWD, NULL);
    return NEXT("unlink", int (*)(const char *))(path);
}

int unlinkat(int dirfd, const char *path, int flags)
{
    Count("unlinkat", dirfd, path, AT_FDCWD, NULL);
    FAIL_IF_SCRIPTED("unlinkat", dirfd, path, AT_FDCWD, NULL);
    return NEXT("unlinkat", int (*)(int, const char *, int))(dirfd, path, flags);
}

/* A sync counts under the path its descriptor names (with KILLSHIM_SYNCS=1),
 * and fails where KILLSHIM_FAIL scripts it. */
static int SyncPath(int fd, char *path, size_t size)
{
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, size - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    return 1;
}

static int CountsSyncs(void)
{
    const char *syncs = getenv("KILLSHIM_SYNCS");
    return syncs != NULL && strcmp(syncs, "1") == 0;
}

int fsync(int fd)
{
    char path[PATH_MAX];
    if (SyncPath(fd, path, sizeof path)) {
        if (CountsSyncs())
            Count("fsync", AT_FDCWD, path, AT_FDCWD, NULL);
        FAIL_IF_SCRIPTED("fsync", AT_FDCWD, path, AT_FDCWD, NULL);
    }
    return NEXT("fsync", int (*)(int))(fd);
}

int fdatasync(int fd)
{
    char path[PATH_MAX];
    if (SyncPath(fd, path, sizeof path)) {
        if (CountsSyncs())
            Count("fdatasync", AT_FDCWD, path, AT_FDCWD, NULL);
        FAIL_IF_SCRIPTED("fsync", AT_FDCWD, path, AT_FDCWD, NULL);
    }
    return NEXT("fdatasync", int (*)(int))(fd);
}
