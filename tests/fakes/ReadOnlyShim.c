/* A folder on a read-only mount, as a process sees it, without mounting
 * anything. Loaded with LD_PRELOAD:
 *   READONLYSHIM_UNDER  a path prefix: what writes under it fails with EROFS
 *                       (opens for writing or creating, write-access
 *                       checks, new names, renames and removals); reading
 *                       goes on as before. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Whether the path, made absolute against dirfd, lies under the prefix. */
static int Under(int dirfd, const char *path)
{
    /* Read anew on each call. Unset or empty switches the refusals off, and ruling out the empty
       string also keeps under[length - 1] below within bounds. A null path goes on to the real
       function, which reports it in its own way. */
    const char *under = getenv("READONLYSHIM_UNDER");
    if (under == NULL || *under == '\0' || path == NULL)
        return 0;
    char full[PATH_MAX * 2];
    /* An absolute path ignores dirfd, as the *at calls themselves do. Either way full begins with
       '/', so the prefix has to be absolute to match. */
    if (path[0] == '/') {
        snprintf(full, sizeof full, "%s", path);
    } else {
        char base[PATH_MAX] = "";
        if (dirfd == AT_FDCWD) {
            if (getcwd(base, sizeof base) == NULL)
                base[0] = '\0';
        } else {
            char link[64];
            snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
            /* The kernel shows an open descriptor as a link to its path. readlink adds no
               terminator, hence the byte held back and the one written at n; a failure leaves base
               empty. */
            const ssize_t n = readlink(link, base, sizeof base - 1);
            base[n > 0 ? n : 0] = '\0';
        }
        snprintf(full, sizeof full, "%s/%s", base, path);
    }
    const size_t length = strlen(under);
    /* The prefix names the folder itself too, with or without its '/'. */
    if (strncmp(full, under, length) == 0)
        return 1;
    /* For a prefix ending in '/', the folder named without it: "/t/ro/" has length 6, and "/t/ro"
       matches with its 5 characters. Keeping the '/' in the prefix leaves a neighbour such as
       "/t/rox" out. */
    return under[length - 1] == '/' && strlen(full) == length - 1 && strncmp(full, under, length - 1) == 0;
}

/* Gives a wrapper the result of a failed system call, -1 with errno set, without the real function
   being called. */
static int Refused(void)
{
    errno = EROFS;
    return -1;
}

/* The access mode is a field of values, not separate bits, so it is masked before comparing.
   O_RDONLY with O_CREAT or O_TRUNC counts as writing too, since it can make or empty a file. */
static int Writes(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
}

/* Looks up the next definition after this library, normally the C library's. Calling the function
   by its plain name would enter the wrapper again without end. */
#define NEXT(name, type) ((type)dlsym(RTLD_NEXT, name))

/* The mode argument is there only with O_CREAT or O_TMPFILE. */
#define MODE(flags, mode)                                                                                              \
    do {                                                                                                               \
        if ((flags) & (O_CREAT | __O_TMPFILE)) {                                                                       \
            va_list args;                                                                                              \
            va_start(args, flags);                                                                                     \
            mode = va_arg(args, mode_t);                                                                               \
            va_end(args);                                                                                              \
        }                                                                                                              \
    } while (0)

/* The pattern of the open family: fetch the mode if there is one, refuse a write under the prefix,
   else pass the call on unchanged. Without a mode argument a 0 is handed on, which the real
   function does not use. */
int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    MODE(flags, mode);
    if (Writes(flags) && Under(AT_FDCWD, path))
        return Refused();
    return NEXT("open", int (*)(const char *, int, ...))(path, flags, mode);
}

/* A symbol of its own, which programs built for 64-bit file offsets call instead of open; wrapping
   open alone would miss them. */
int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    MODE(flags, mode);
    if (Writes(flags) && Under(AT_FDCWD, path))
        return Refused();
    return NEXT("open64", int (*)(const char *, int, ...))(path, flags, mode);
}

/* A relative path is judged against dirfd, so a file reached through an open folder is refused
   like one named in full. */
int openat(int dirfd, const char *path, int flags, ...)
{
    mode_t mode = 0;
    MODE(flags, mode);
    if (Writes(flags) && Under(dirfd, path))
        return Refused();
    return NEXT("openat", int (*)(int, const char *, int, ...))(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    mode_t mode = 0;
    MODE(flags, mode);
    if (Writes(flags) && Under(dirfd, path))
        return Refused();
    return NEXT("openat64", int (*)(int, const char *, int, ...))(dirfd, path, flags, mode);
}

/* creat opens for writing and truncates by definition, so there are no flags to test. */
int creat(const char *path, mode_t mode)
{
    if (Under(AT_FDCWD, path))
        return Refused();
    return NEXT("creat", int (*)(const char *, mode_t))(path, mode);
}

/* Only a question that includes W_OK is refused; R_OK, X_OK and F_OK get the real answer. This
   lets a program that checks before it writes see the same state as one that just tries. */
int access(const char *path, int how)
{
    if ((how & W_OK) && Under(AT_FDCWD, path))
        return Refused();
    return NEXT("access", int (*)(const char *, int))(path, how);
}

int faccessat(int dirfd, const char *path, int how, int flags)
{
    if ((how & W_OK) && Under(dirfd, path))
        return Refused();
    return NEXT("faccessat", int (*)(int, const char *, int, int))(dirfd, path, how, flags);
}

/* Refused by path alone, before looking whether the folder exists, so the error is EROFS even
   where it does. */
int mkdir(const char *path, mode_t mode)
{
    if (Under(AT_FDCWD, path))
        return Refused();
    return NEXT("mkdir", int (*)(const char *, mode_t))(path, mode);
}

/* A rename takes a name from one folder and adds one to another, so either end under the prefix is
   enough to refuse it. */
int rename(const char *from, const char *to)
{
    if (Under(AT_FDCWD, from) || Under(AT_FDCWD, to))
        return Refused();
    return NEXT("rename", int (*)(const char *, const char *))(from, to);
}

/* Each path goes with its own descriptor; the two may be relative to different folders. */
int renameat(int fromfd, const char *from, int tofd, const char *to)
{
    if (Under(fromfd, from) || Under(tofd, to))
        return Refused();
    return NEXT("renameat", int (*)(int, const char *, int, const char *))(fromfd, from, tofd, to);
}

/* Only the new name counts: unlike a rename, a link leaves the old name in place. */
int link(const char *from, const char *to)
{
    if (Under(AT_FDCWD, to))
        return Refused();
    return NEXT("link", int (*)(const char *, const char *))(from, to);
}

int unlink(const char *path)
{
    if (Under(AT_FDCWD, path))
        return Refused();
    return NEXT("unlink", int (*)(const char *))(path);
}

/* The flags decide between removing a file and removing a folder; both change the parent folder,
   so they play no part in the refusal. */
int unlinkat(int dirfd, const char *path, int flags)
{
    if (Under(dirfd, path))
        return Refused();
    return NEXT("unlinkat", int (*)(int, const char *, int))(dirfd, path, flags);
}

int rmdir(const char *path)
{
    if (Under(AT_FDCWD, path))
        return Refused();
    return NEXT("rmdir", int (*)(const char *))(path);
}
