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
 *                   another line fails); a path that ends in "*" names
 *                   every path that begins as it does before the "*"
 *                   (a file of a name made up at run time); open,
 *                   open64, openat and openat64 fail as "openat"
 *                   (never counted); readdir and
 *                   readdir64 as "readdir", named by the folder listed
 *                   (never counted). "fsync"
 *                   names every flush of the file: fdatasync too, which
 *                   is how SQLite flushes a database and its write-ahead
 *                   log.
 * And something of the user's put in a place just before the program
 * acts on it:
 *   KILLSHIM_HOOK   lines "<operation>[#N] <path> <action> <from> <to>":
 *                   just before the (Nth) call of that operation (a
 *                   counted one, "openat" as above, or "fsync" as
 *                   above, by the file it flushes) that names exactly
 *                   that path, the shim renames from to to (action
 *                   "rename") or makes to a link to from (action
 *                   "symlink"), once. Lines on the same call act in
 *                   their order.
 * And a process whose disk fails one read:
 *   KILLSHIM_READS  "log": every open for reading of a regular file under
 *                   KILLSHIM_UNDER (open, open64, openat, openat64,
 *                   fopen, fopen64; not one that makes or empties a file,
 *                   nor of a folder) gets a line "<N> read <path>" in
 *                   KILLSHIM_LOG, and the first read of what it opened
 *                   (not a mapping of it) a line "<N> readfrom <path>";
 *                   "<N> <errno>": the Nth such open fails
 *                   with that error number, and opens nothing;
 *                   "<N> <errno> every": that open succeeds and every read
 *                   of what it opened fails with that error number
 *                   (read, pread, pread64, readv, preadv, preadv64, and
 *                   fread of a stream fopen gave), until it is closed;
 *                   "<N> <errno> first": only the first such read fails,
 *                   and the later ones read. The read that fails gets a
 *                   line "<N> failed <path>" in KILLSHIM_LOG, as the open
 *                   that fails does. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

static long g_count;
/* Calls each KILLSHIM_FAIL line has matched so far, by its place. */
static long g_matched[64];
/* Calls each KILLSHIM_HOOK line has matched so far, by its place. */
static long g_hooked[64];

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

/* Whether a rule's path names the path: the same, or, for a rule's path
 * that ends in "*", one that begins with what comes before it. */
static int Names(const char *rule, const char *path)
{
    const size_t length = strlen(rule);
    if (length > 0 && rule[length - 1] == '*')
        return strncmp(rule, path, length - 1) == 0;
    return strcmp(rule, path) == 0;
}

/* The error number a KILLSHIM_FAIL line gives this call, or 0. */
__attribute__((noinline)) static int Failure(const char *operation, int dirfd, const char *path, int dirfd2,
                                             const char *path2)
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
                if (Names(target, first) || (path2 != NULL && Names(target, second))) {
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

#define NEXT(name, type) ((type)dlsym(RTLD_NEXT, name))

/* Does what a KILLSHIM_HOOK line asks before this call. */
__attribute__((noinline)) static void HookRules(const char *rules, const char *operation, int dirfd, const char *path,
                                                int dirfd2, const char *path2)
{
    char first[PATH_MAX * 2], second[PATH_MAX * 2];
    Resolve(dirfd, path, first, sizeof first);
    Resolve(dirfd2, path2, second, sizeof second);
    const size_t length = strlen(operation);
    int place = 0;
    for (const char *line = rules; *line != '\0'; ++place) {
        const char *end = strchr(line, '\n');
        const size_t size = end != NULL ? (size_t)(end - line) : strlen(line);
        char rule[PATH_MAX * 2];
        char named[64], target[PATH_MAX], action[16], from[PATH_MAX], to[PATH_MAX];
        if (size < sizeof rule) {
            memcpy(rule, line, size);
            rule[size] = '\0';
            if (sscanf(rule, "%63s %4095s %15s %4095s %4095s", named, target, action, from, to) == 5) {
                char *nth = strchr(named, '#');
                if (nth != NULL)
                    *nth++ = '\0';
                if (strlen(named) == length && strcmp(named, operation) == 0 &&
                    (strcmp(target, first) == 0 || (path2 != NULL && strcmp(target, second) == 0))) {
                    const long calls = place < 64 ? ++g_hooked[place] : 0;
                    if ((nth == NULL && calls == 1) || (nth != NULL && calls == atol(nth))) {
                        if (strcmp(action, "rename") == 0)
                            NEXT("rename", int (*)(const char *, const char *))(from, to);
                        else if (strcmp(action, "symlink") == 0)
                            symlink(from, to);
                    }
                }
            }
        }
        line = end != NULL ? end + 1 : line + size;
    }
}

static void Hook(const char *operation, int dirfd, const char *path, int dirfd2, const char *path2)
{
    const char *rules = getenv("KILLSHIM_HOOK");
    if (rules != NULL && *rules != '\0')
        HookRules(rules, operation, dirfd, path, dirfd2, path2);
}

#define FAIL_IF_SCRIPTED(...)                                                                                          \
    do {                                                                                                               \
        const int scripted = Failure(__VA_ARGS__);                                                                     \
        if (scripted != 0) {                                                                                           \
            errno = scripted;                                                                                          \
            return -1;                                                                                                 \
        }                                                                                                              \
    } while (0)

int rename(const char *from, const char *to)
{
    Hook("rename", AT_FDCWD, from, AT_FDCWD, to);
    Count("rename", AT_FDCWD, from, AT_FDCWD, to);
    FAIL_IF_SCRIPTED("rename", AT_FDCWD, from, AT_FDCWD, to);
    return NEXT("rename", int (*)(const char *, const char *))(from, to);
}

int renameat(int fromfd, const char *from, int tofd, const char *to)
{
    Hook("renameat", fromfd, from, tofd, to);
    Count("renameat", fromfd, from, tofd, to);
    FAIL_IF_SCRIPTED("renameat", fromfd, from, tofd, to);
    return NEXT("renameat", int (*)(int, const char *, int, const char *))(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char *from, int tofd, const char *to, unsigned int flags)
{
    Hook("renameat2", fromfd, from, tofd, to);
    Count("renameat2", fromfd, from, tofd, to);
    FAIL_IF_SCRIPTED("renameat2", fromfd, from, tofd, to);
    return NEXT("renameat2", int (*)(int, const char *, int, const char *, unsigned int))(fromfd, from, tofd, to,
                                                                                            flags);
}

int link(const char *from, const char *to)
{
    Hook("link", AT_FDCWD, from, AT_FDCWD, to);
    Count("link", AT_FDCWD, from, AT_FDCWD, to);
    FAIL_IF_SCRIPTED("link", AT_FDCWD, from, AT_FDCWD, to);
    return NEXT("link", int (*)(const char *, const char *))(from, to);
}

int linkat(int fromfd, const char *from, int tofd, const char *to, int flags)
{
    Hook("linkat", fromfd, from, tofd, to);
    Count("linkat", fromfd, from, tofd, to);
    FAIL_IF_SCRIPTED("linkat", fromfd, from, tofd, to);
    return NEXT("linkat", int (*)(int, const char *, int, const char *, int))(fromfd, from, tofd, to, flags);
}

int unlink(const char *path)
{
    Hook("unlink", AT_FDCWD, path, AT_FDCWD, NULL);
    Count("unlink", AT_FDCWD, path, AT_FDCWD, NULL);
    FAIL_IF_SCRIPTED("unlink", AT_FDCWD, path, AT_FDCWD, NULL);
    return NEXT("unlink", int (*)(const char *))(path);
}

int unlinkat(int dirfd, const char *path, int flags)
{
    Hook("unlinkat", dirfd, path, AT_FDCWD, NULL);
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
        Hook("fsync", AT_FDCWD, path, AT_FDCWD, NULL);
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
        Hook("fsync", AT_FDCWD, path, AT_FDCWD, NULL);
        if (CountsSyncs())
            Count("fdatasync", AT_FDCWD, path, AT_FDCWD, NULL);
        FAIL_IF_SCRIPTED("fsync", AT_FDCWD, path, AT_FDCWD, NULL);
    }
    return NEXT("fdatasync", int (*)(int))(fd);
}

/* Calls the reads of KILLSHIM_READS have counted. */
static long g_reads;

/* In "log" mode, by descriptor, the number of the counted open that gave
 * it, until its first read is logged (0: none). */
#define WATCHED_FDS 4096
static long g_watched[WATCHED_FDS];

/* What a "every" or "first" rule of KILLSHIM_READS arms: the descriptor its
 * open gave (-1: none), the error its reads get, whether only the first
 * read fails, and the open's number and path for the log. */
static int g_faulty = -1;
static int g_faultyError;
static int g_faultyFirst;
static int g_faultyFailed;
static long g_faultyCount;
static char g_faultyPath[PATH_MAX * 2];

static void LogRead(long count, const char *what, const char *path)
{
    const char *log = getenv("KILLSHIM_LOG");
    if (log == NULL || *log == '\0')
        return;
    FILE *file = NEXT("fopen", FILE *(*)(const char *, const char *))(log, "a");
    if (file != NULL) {
        fprintf(file, "%ld %s %s\n", count, what, path);
        fclose(file);
    }
}

/* Whether an open with these flags of path (against dirfd) reads a regular
 * file that is there under KILLSHIM_UNDER: counted then, and the error
 * number KILLSHIM_READS gives the open (0: none). With a rule for the reads
 * of the Nth open, arm is set instead, with the path opened; in "log" mode
 * arm is 3 and counted the open's number, so that its first read is logged. */
static int Read(int dirfd, const char *path, int flags, int *arm, char *armed, size_t size, long *counted)
{
    *arm = 0;
    *counted = 0;
    const char *reads = getenv("KILLSHIM_READS");
    const char *under = getenv("KILLSHIM_UNDER");
    if (reads == NULL || *reads == '\0' || under == NULL || *under == '\0' || path == NULL)
        return 0;
    if ((flags & O_ACCMODE) == O_WRONLY || (flags & (O_DIRECTORY | O_PATH | O_TRUNC)) != 0 ||
        ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) || (flags & O_TMPFILE) == O_TMPFILE)
        return 0;
    char full[PATH_MAX * 2];
    Resolve(dirfd, path, full, sizeof full);
    if (strncmp(full, under, strlen(under)) != 0)
        return 0;
    struct stat st;
    if (fstatat(AT_FDCWD, full, &st, (flags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0) != 0 || !S_ISREG(st.st_mode))
        return 0;
    /* The program reads on several threads. */
    const long count = __atomic_add_fetch(&g_reads, 1, __ATOMIC_SEQ_CST);
    long nth = 0;
    int error = 0;
    char how[16] = "";
    const int ruled = strcmp(reads, "log") != 0 && sscanf(reads, "%ld %d %15s", &nth, &error, how) >= 2 && nth == count;
    if (ruled && (strcmp(how, "every") == 0 || strcmp(how, "first") == 0)) {
        *arm = strcmp(how, "first") == 0 ? 2 : 1;
        snprintf(armed, size, "%s", full);
        __atomic_store_n(&g_faultyCount, count, __ATOMIC_SEQ_CST);
        __atomic_store_n(&g_faultyError, error, __ATOMIC_SEQ_CST);
        return 0;
    }
    const int failing = ruled && how[0] == '\0';
    if (failing || strcmp(reads, "log") == 0)
        LogRead(count, failing ? "failed" : "read", full);
    if (strcmp(reads, "log") == 0) {
        *arm = 3;
        *counted = count;
        snprintf(armed, size, "%s", full);
    }
    return failing ? error : 0;
}

/* The descriptor an armed open gave: its reads fail from now on (or, in
 * "log" mode, its first read is logged). */
static void Arm(int arm, int fd, const char *path, long counted)
{
    if (arm == 0 || fd < 0)
        return;
    if (arm == 3) {
        if (fd < WATCHED_FDS)
            __atomic_store_n(&g_watched[fd], counted, __ATOMIC_SEQ_CST);
        return;
    }
    snprintf(g_faultyPath, sizeof g_faultyPath, "%s", path);
    __atomic_store_n(&g_faultyFirst, arm == 2, __ATOMIC_SEQ_CST);
    __atomic_store_n(&g_faultyFailed, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&g_faulty, fd, __ATOMIC_SEQ_CST);
}

/* A descriptor that closes is no longer the armed one: its number is
 * given to the next open. */
static void Disarm(int fd)
{
    int expected = fd;
    if (fd >= 0)
        __atomic_compare_exchange_n(&g_faulty, &expected, -1, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    if (fd >= 0 && fd < WATCHED_FDS)
        __atomic_store_n(&g_watched[fd], 0, __ATOMIC_SEQ_CST);
}

/* The error number a read of fd gets (0: none). */
static int ReadFails(int fd)
{
    if (fd >= 0 && fd < WATCHED_FDS) {
        const long opened = __atomic_exchange_n(&g_watched[fd], 0, __ATOMIC_SEQ_CST);
        char path[PATH_MAX];
        if (opened != 0 && SyncPath(fd, path, sizeof path))
            LogRead(opened, "readfrom", path);
    }
    if (fd < 0 || __atomic_load_n(&g_faulty, __ATOMIC_SEQ_CST) != fd)
        return 0;
    const int failed = __atomic_exchange_n(&g_faultyFailed, 1, __ATOMIC_SEQ_CST);
    if (failed && __atomic_load_n(&g_faultyFirst, __ATOMIC_SEQ_CST))
        return 0;
    if (!failed)
        LogRead(__atomic_load_n(&g_faultyCount, __ATOMIC_SEQ_CST), "failed", g_faultyPath);
    return __atomic_load_n(&g_faultyError, __ATOMIC_SEQ_CST);
}

#define FAIL_IF_READ_SCRIPTED(fd)                                                                                      \
    do {                                                                                                               \
        const int scripted = ReadFails(fd);                                                                            \
        if (scripted != 0) {                                                                                           \
            errno = scripted;                                                                                          \
            return -1;                                                                                                 \
        }                                                                                                              \
    } while (0)

ssize_t read(int fd, void *buffer, size_t size)
{
    FAIL_IF_READ_SCRIPTED(fd);
    return NEXT("read", ssize_t (*)(int, void *, size_t))(fd, buffer, size);
}

ssize_t pread(int fd, void *buffer, size_t size, off_t offset)
{
    FAIL_IF_READ_SCRIPTED(fd);
    return NEXT("pread", ssize_t (*)(int, void *, size_t, off_t))(fd, buffer, size, offset);
}

ssize_t pread64(int fd, void *buffer, size_t size, off64_t offset)
{
    FAIL_IF_READ_SCRIPTED(fd);
    return NEXT("pread64", ssize_t (*)(int, void *, size_t, off64_t))(fd, buffer, size, offset);
}

ssize_t readv(int fd, const struct iovec *vector, int count)
{
    FAIL_IF_READ_SCRIPTED(fd);
    return NEXT("readv", ssize_t (*)(int, const struct iovec *, int))(fd, vector, count);
}

ssize_t preadv(int fd, const struct iovec *vector, int count, off_t offset)
{
    FAIL_IF_READ_SCRIPTED(fd);
    return NEXT("preadv", ssize_t (*)(int, const struct iovec *, int, off_t))(fd, vector, count, offset);
}

ssize_t preadv64(int fd, const struct iovec *vector, int count, off64_t offset)
{
    FAIL_IF_READ_SCRIPTED(fd);
    return NEXT("preadv64", ssize_t (*)(int, const struct iovec *, int, off64_t))(fd, vector, count, offset);
}

/* The C library reads a stream without calling read(): its fread fails
 * here, with the stream's error indicator set as a failed read sets it. */
size_t fread(void *buffer, size_t size, size_t count, FILE *stream)
{
    const int scripted = stream != NULL ? ReadFails(fileno(stream)) : 0;
    if (scripted != 0) {
        errno = scripted;
        stream->_flags |= _IO_ERR_SEEN;
        return 0;
    }
    return NEXT("fread", size_t (*)(void *, size_t, size_t, FILE *))(buffer, size, count, stream);
}

int close(int fd)
{
    Disarm(fd);
    return NEXT("close", int (*)(int))(fd);
}

int fclose(FILE *stream)
{
    if (stream != NULL)
        Disarm(fileno(stream));
    return NEXT("fclose", int (*)(FILE *))(stream);
}

/* Opens are never counted: they fail or are hooked under "openat". */
static int Opened(int dirfd, const char *path)
{
    /* Most opens are of no rule's: they pass without the large frames below. */
    const char *hooks = getenv("KILLSHIM_HOOK");
    const char *fails = getenv("KILLSHIM_FAIL");
    if ((hooks == NULL || *hooks == '\0') && (fails == NULL || *fails == '\0'))
        return 0;
    Hook("openat", dirfd, path, AT_FDCWD, NULL);
    return Failure("openat", dirfd, path, AT_FDCWD, NULL);
}

/* The mode argument of an open that makes a file; 0 otherwise. */
#define MODE_OF(flags)                                                                                                 \
    mode_t mode = 0;                                                                                                   \
    if (((flags) & O_CREAT) != 0 || ((flags) & O_TMPFILE) == O_TMPFILE) {                                              \
        va_list args;                                                                                                  \
        va_start(args, flags);                                                                                         \
        mode = (mode_t)va_arg(args, int);                                                                              \
        va_end(args);                                                                                                  \
    }

/* An open that fails where a rule scripts it; otherwise the open made,
 * and what it gave armed where KILLSHIM_READS fails its reads. */
#define OPEN_UNLESS_SCRIPTED(name, type, dirfd, path, flags, ...)                                                      \
    do {                                                                                                               \
        int arm = 0;                                                                                                   \
        long counted = 0;                                                                                              \
        char armed[PATH_MAX * 2];                                                                                      \
        int scripted = Opened(dirfd, path);                                                                            \
        if (scripted == 0)                                                                                             \
            scripted = Read(dirfd, path, flags, &arm, armed, sizeof armed, &counted);                                  \
        if (scripted != 0) {                                                                                           \
            errno = scripted;                                                                                          \
            return -1;                                                                                                 \
        }                                                                                                              \
        const int fd = NEXT(name, type)(__VA_ARGS__);                                                                  \
        Arm(arm, fd, armed, counted);                                                                                  \
        return fd;                                                                                                     \
    } while (0)

int open(const char *path, int flags, ...)
{
    MODE_OF(flags);
    OPEN_UNLESS_SCRIPTED("open", int (*)(const char *, int, ...), AT_FDCWD, path, flags, path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    MODE_OF(flags);
    OPEN_UNLESS_SCRIPTED("open64", int (*)(const char *, int, ...), AT_FDCWD, path, flags, path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    MODE_OF(flags);
    OPEN_UNLESS_SCRIPTED("openat", int (*)(int, const char *, int, ...), dirfd, path, flags, dirfd, path, flags,
                         mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    MODE_OF(flags);
    OPEN_UNLESS_SCRIPTED("openat64", int (*)(int, const char *, int, ...), dirfd, path, flags, dirfd, path, flags,
                         mode);
}

/* The open flags of an fopen mode. */
static int FlagsOfMode(const char *mode)
{
    if (mode == NULL)
        return O_RDONLY;
    int flags = strchr(mode, '+') != NULL ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (mode[0] == 'w')
        flags |= O_CREAT | O_TRUNC;
    if (mode[0] == 'a')
        flags |= O_CREAT | O_APPEND;
    if (strchr(mode, 'x') != NULL)
        flags |= O_EXCL;
    return flags;
}

/* An fopen as the named one of the C library does it, unless scripted. */
static FILE *Fopen(const char *name, const char *path, const char *mode)
{
    int arm = 0;
    long counted = 0;
    char armed[PATH_MAX * 2];
    int scripted = Opened(AT_FDCWD, path);
    if (scripted == 0)
        scripted = Read(AT_FDCWD, path, FlagsOfMode(mode), &arm, armed, sizeof armed, &counted);
    if (scripted != 0) {
        errno = scripted;
        return NULL;
    }
    FILE *stream = NEXT(name, FILE *(*)(const char *, const char *))(path, mode);
    if (stream != NULL)
        Arm(arm, fileno(stream), armed, counted);
    return stream;
}

FILE *fopen(const char *path, const char *mode)
{
    return Fopen("fopen", path, mode);
}

FILE *fopen64(const char *path, const char *mode)
{
    return Fopen("fopen64", path, mode);
}

/* A listing fails where KILLSHIM_FAIL scripts "readdir" for the folder. */
static int ListingFails(DIR *dir)
{
    const char *fails = getenv("KILLSHIM_FAIL");
    char path[PATH_MAX];
    if (fails == NULL || *fails == '\0' || !SyncPath(dirfd(dir), path, sizeof path))
        return 0;
    return Failure("readdir", AT_FDCWD, path, AT_FDCWD, NULL);
}

struct dirent *readdir(DIR *dir)
{
    const int scripted = ListingFails(dir);
    if (scripted != 0) {
        errno = scripted;
        return NULL;
    }
    return NEXT("readdir", struct dirent *(*)(DIR *))(dir);
}

struct dirent64 *readdir64(DIR *dir)
{
    const int scripted = ListingFails(dir);
    if (scripted != 0) {
        errno = scripted;
        return NULL;
    }
    return NEXT("readdir64", struct dirent64 *(*)(DIR *))(dir);
}
