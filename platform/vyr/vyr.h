#pragma once
// Portable runtime "vyr" over POSIX and the C++ standard library: locks,
// semaphores, threads, timers, sockets, files, dynamic loading and a few
// string helpers. Results follow the runtime's convention: 0 for success,
// non-zero (usually -1) for failure; VYR_GetLastError tells why.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include <netinet/in.h>

// ---------------------------------------------------------------- start, stop

// Starts the runtime (counted); 0 on success.
int VYR_Init();
// Ends one VYR_Init; the last one also kills every timer still set.
void VYR_Fini();

// ---------------------------------------------------------------- locks

// Blocking exclusive lock. The owning thread may lock it again (each Lock
// needs its Unlock), as callers written for critical sections expect.
class VYR_Mutex
{
public:
    VYR_Mutex() = default;
    VYR_Mutex(const VYR_Mutex &) = delete;
    VYR_Mutex &operator=(const VYR_Mutex &) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    bool TryLock() { return m_mutex.try_lock(); }

    // BasicLockable, so std::lock_guard and std::unique_lock work too.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Scope lock: locks in the constructor, unlocks in the destructor.
class VYR_Guard
{
public:
    explicit VYR_Guard(VYR_Mutex &mutex) : m_mutex(&mutex) { m_mutex->Lock(); }
    explicit VYR_Guard(VYR_Mutex *mutex) : m_mutex(mutex)
    {
        if (m_mutex)
            m_mutex->Lock();
    }
    ~VYR_Guard()
    {
        if (m_mutex)
            m_mutex->Unlock();
    }
    VYR_Guard(const VYR_Guard &) = delete;
    VYR_Guard &operator=(const VYR_Guard &) = delete;

private:
    VYR_Mutex *m_mutex;
};

// ---------------------------------------------------------------- semaphores

struct VyrSem;
typedef VyrSem *VYR_SEM;

// Makes a counting semaphore with the initial count; 0 on success.
int VYR_SemCreate(VYR_SEM *sem, unsigned int initialCount);
// Adds one to the count; 0 on success, -1 for a null semaphore.
int VYR_SemPost(VYR_SEM sem);
// Waits until the count is positive and takes one. 0 when signalled,
// non-zero on time-out or for a null semaphore. A negative wait waits without
// limit. Time is measured on the monotonic clock.
int VYR_SemTimedWait(VYR_SEM sem, int timeoutMs);
// Destroys the semaphore and sets the handle to null; 0 on success.
int VYR_SemDestroy(VYR_SEM *sem);

// ---------------------------------------------------------------- threads

struct VyrThread;
typedef VyrThread *VYR_THREAD;
typedef void *(*VYR_THREAD_FUNC)(void *arg);

// Starts a thread running fn(arg); 0 when no thread was made.
VYR_THREAD VYR_Thread_Create(VYR_THREAD_FUNC fn, void *arg);
// Joins the thread and frees its handle; 0 on success. A thread may not wait
// for itself (-1).
int VYR_Thread_Wait(VYR_THREAD thread);
// Lets the thread run to its end unjoined and frees its handle; 0 on
// success. The way for a thread to give up its own handle.
int VYR_Thread_Detach(VYR_THREAD thread);

// ---------------------------------------------------------------- timers

typedef void (*VYR_TIMER_FUNC)(void *arg);

// Runs fn(arg) every periodMs milliseconds (at least 1) on a runtime thread
// until the timer is killed; the id goes to *timerId. 0 on success.
int VYR_SetTimer(VYR_TIMER_FUNC fn, void *arg, unsigned int periodMs, int *timerId);
// Stops the timer. When its callback is running on another thread, waits for
// it to return; from inside the callback itself it returns at once and the
// callback is not called again. 0 on success, -1 for an unknown id.
int VYR_KillTimer(int timerId);

// ---------------------------------------------------------------- time, random

void VYR_Sleep(unsigned int ms);
// Milliseconds since an arbitrary start; 32 bits, wrapping.
uint32_t VYR_GetTimeTick();
// A non-negative pseudo-random int (never -1); safe from any thread.
int VYR_Rand();

// ---------------------------------------------------------------- sockets

typedef int VYR_SOCKET;
#define VYR_INVALID_SOCKET (-1)
#define VYR_AF_INET 2
#define VYR_SOCK_STREAM 1
// Or'ed into the type of VYR_CreateSocket: the socket starts non-blocking.
#define VYR_SOCK_NONBLOCK 0x100

typedef struct sockaddr_in VYR_ADDR;

// Fills an IPv4 address from dotted text and port; 0 on success, -1 for a
// family other than 2 or a text that is not a dotted IPv4 address.
int VYR_MakeAddrByString(int family, const char *ip, unsigned short port, VYR_ADDR *addr);
// (2, 1, 0) makes an IPv4 stream socket, (2, 1 | VYR_SOCK_NONBLOCK, 0) a
// non-blocking one; VYR_INVALID_SOCKET on failure.
VYR_SOCKET VYR_CreateSocket(int family, int type, int protocol);
int VYR_SetReuseAddr(VYR_SOCKET s, int on);
int VYR_SetNonBlock(VYR_SOCKET s, int on);
// 0 when connected within timeoutMs; the socket's blocking mode is kept.
int VYR_ConnectWithTimeOut(VYR_SOCKET s, const VYR_ADDR *addr, int timeoutMs);
// The same for a socket its owner made non-blocking, without asking for its
// mode (a blocking socket's connect would not keep to timeoutMs).
int VYR_ConnectNonBlocking(VYR_SOCKET s, const VYR_ADDR *addr, int timeoutMs);
// Move len bytes, looping over partial transfers, within timeoutMs in all.
// Answer the count moved: len unless the time ran out, the peer closed or an
// error occurred; 0 when nothing moved in time or the peer closed, -1 on an
// error before anything moved. Sending never raises SIGPIPE.
int VYR_Sendn(VYR_SOCKET s, const void *buf, int len, int timeoutMs);
int VYR_Recvn(VYR_SOCKET s, void *buf, int len, int timeoutMs);
// Sendn of headLen bytes of head followed by bodyLen bytes of body, handed
// to the socket together (no copy into one buffer, no packet per part).
int VYR_Sendn2(VYR_SOCKET s, const void *head, int headLen, const void *body, int bodyLen, int timeoutMs);
// What has arrived, up to len bytes, waiting up to timeoutMs for the first
// byte: the count, 0 when nothing came in time or the peer closed, -1 on an
// error.
int VYR_RecvSome(VYR_SOCKET s, void *buf, int len, int timeoutMs);
// RecvSome of the answer to what was just sent: waits before the first
// read, which could only find nothing.
int VYR_RecvSomeReply(VYR_SOCKET s, void *buf, int len, int timeoutMs);
void VYR_CloseSocket(VYR_SOCKET s);

uint32_t VYR_Htonl(uint32_t v);
uint16_t VYR_Htons(uint16_t v);
uint32_t VYR_Ntohl(uint32_t v);
uint16_t VYR_Ntohs(uint16_t v);

// ---------------------------------------------------------------- errors

// The system error (errno value) of the calling thread's last failed runtime
// call; 0 when none failed yet. Both names answer the same value.
int VYR_GetLastError();
int VYR_GetSystemLastError();

// ---------------------------------------------------------------- dynamic loading

typedef void *VYR_DSO;
// 0 when the library cannot be loaded or the entry is not found.
VYR_DSO VYR_LoadDSo(const char *path);
void *VYR_GetDsoSym(VYR_DSO dso, const char *name);
void VYR_UnloadDSo(VYR_DSO dso);

// ---------------------------------------------------------------- files

// Open flags; 22 (write, create, truncate) is what picture writers pass.
enum {
    VYR_FILE_READ = 0x01,
    VYR_FILE_WRITE = 0x02,
    VYR_FILE_CREATE = 0x04,
    VYR_FILE_APPEND = 0x08,
    VYR_FILE_TRUNCATE = 0x10,
    VYR_FILE_EXCL = 0x20,
};
// Mode: permission bits in the low 9 bits (0 means 0644); higher bits are
// file attributes of other systems and are ignored.
// Answers a file handle, or -1.
int VYR_OpenFile(const char *path, int flags, int mode);
// Writes all size bytes (looping over partial writes); the count written goes
// to *written when it is not null. 0 on success, -1 on failure.
int VYR_WriteFile(int file, const void *data, unsigned int size, unsigned int *written);
// Reads size bytes (looping over partial reads); fewer only when the file
// ends first. The count read goes to *read when it is not null. 0 on success
// (also at the end of the file), -1 on failure.
int VYR_ReadFile(int file, void *data, unsigned int size, unsigned int *read);
int VYR_CloseFile(int file);
int VYR_DeleteFile(const char *path);
// 0 when the path exists (mode 0) or is accessible as asked (4 read, 2 write).
int VYR_AccessFile(const char *path, int mode);
// 0 when the folder is there afterwards (made now or before); -1 otherwise.
int VYR_MakeDir(const char *path);
// Copies source to target byte for byte; with failIfExists an existing
// target is refused. Copying a file onto itself is refused. 0 or negative.
int VYR_CopyFile(const char *source, const char *target, int failIfExists);
// Renames (moves) source to target; 0 or negative.
int VYR_RenameFile(const char *source, const char *target);
// Private files, for secrets and configuration: the contents go to a
// temporary file (mode 0600) beside path, are flushed to disk, and the file
// is renamed into place before the folder is flushed. Path is thus either the
// old file or the complete new one, never readable by others, and a link at
// path is replaced, never followed. On failure nothing is left behind, but
// for one case: when the folder cannot be flushed after the rename, the new
// file is in place and the call fails all the same (with the flush's error),
// since the save may not survive a power cut. A
// kill while it writes leaves the temporary, named "<path>" followed by
// VYR_PRIVATE_TEMP_MARK and six letters or digits, so that the owner of the
// folder can recognise and remove it at its next start.
#define VYR_PRIVATE_TEMP_MARK ".vyr-temp-"
enum {
    // Keep an existing path: the call then fails with last error EEXIST.
    VYR_PRIVATE_NO_REPLACE = 0x01,
    // VYR_CopyFilePrivately: a link at source is refused (last error ELOOP).
    VYR_PRIVATE_SOURCE_NO_FOLLOW = 0x02,
    // A link at path (a working file the operator linked elsewhere) is
    // followed, to the end of its chain: the file it points to is written
    // (the temporary beside it), and the link stays a link. A link that
    // points nowhere yet makes the file it names.
    VYR_PRIVATE_THROUGH_LINK = 0x04,
};
// Writes the bytes as the file at path; 0 or -1.
int VYR_WritePrivateFile(const char *path, const void *data, size_t size, int flags);
// The same writer for the file name (no '/' in it) in the open folder
// folder: its temporary is made there, renamed over name there, and that
// very folder is flushed, wherever it is moved meanwhile. 0 or -1.
int VYR_WritePrivateFileAt(int folder, const char *name, const void *data, size_t size);
// A new temporary of the writer's name and mode beside name in the open
// folder, for a caller that fills, flushes and renames it itself (or removes
// it): its descriptor, open for writing, and its name in *temp; or -1.
int VYR_OpenPrivateTemporaryAt(int folder, const char *name, std::string *temp);
// The first half of the writer, for a caller that must act between the
// writing and the rename: the bytes go to a new temporary beside path (no
// link is followed: path names the file itself), of the writer's name and
// mode, flushed. Its name goes to *temp, for the caller to rename over
// path or remove; 0, or -1 with nothing left behind.
int VYR_WritePrivateTemporary(const char *path, const void *data, size_t size, std::string *temp);
// Copies the regular file source as the file at target; 0 or -1. Anything
// else at source (a folder, a FIFO, a device) is refused without waiting on
// it (last error EINVAL).
int VYR_CopyFilePrivately(const char *source, const char *target, int flags);
// The same copy into the file name (no '/' in it) of the open folder
// folder, written there as VYR_WritePrivateFileAt writes (a link at name is
// replaced, never followed). 0 or -1.
int VYR_CopyFilePrivatelyAt(const char *source, int folder, const char *name, int flags);

// The path that a link at path finally points to, following a chain of
// links (a relative one from the folder of the link); path itself when it
// is no link, or missing. 0, or -1 (ELOOP: more than 40 links; an error of
// reading one). Only the last step is followed: folders on the way are
// taken as the system takes them.
int VYR_FollowLinks(const char *path, std::string *target);

// Keeps a file that cannot be read aside, for whoever wants to see what was
// there, before a fresh one takes its place: the entry at path (a link is
// moved, not followed) is renamed to "<path>.bad", or to "<path>.bad.1",
// "<path>.bad.2", ... when earlier ones are there; an earlier one is never
// replaced. The name taken goes to *kept when it is not null. 0, or -1 with
// the entry left where it was (missing, no free name, the rename failed, or
// the rename could not be flushed to disk and was undone). When the rename
// could be neither flushed nor undone, -1 too (the flush's error), and the
// entry is under the new name for now, which goes to *kept.
int VYR_KeepAsBad(const char *path, std::string *kept);
// Flushes the open folder, so that what was renamed, linked or removed in
// it is on the disk: 0, or -1 (a file system that cannot sync a folder at
// all has nothing more to give: 0). The one rule for every folder's flush.
int VYR_FlushFolder(int folder);
// The same for the folder that holds path (reached as the system reaches
// it, through links): 0 or -1.
int VYR_SyncFolderOf(const char *path);
// The same as VYR_KeepAsBad, but by a second name (a hard link): the file stays at path as
// well, for the caller to replace by a rename, so that something stays at
// path at every step. A name that already is this very file (a keep-aside
// that a kill cut off) is taken as it is. *made is 1 when the name was made
// now. Not flushed: the caller flushes the folder once it replaced the
// file. 0, or -1 (EPERM, EXDEV, ENOTSUP: the file system makes no hard
// links there).
int VYR_LinkAsBad(const char *path, std::string *kept, int *made);
// The same with another suffix (".bad" above): "<path><suffix>", then
// "<path><suffix>.1", ... The entry may be a folder.
int VYR_KeepAside(const char *path, const char *suffix, std::string *kept);

// ---------------------------------------------------------------- debug output

// Writes the text to the debug output (standard error unless a test has set
// a sink). A null text writes nothing.
void VYR_OutputDebug(const char *text);

// ---------------------------------------------------------------- strings

// As the C library's strncpy, strcmp and strncmp (null texts count as "").
char *VYR_Strncpy(char *dst, const char *src, size_t n);
int VYR_Strcmp(const char *a, const char *b);
int VYR_Strncmp(const char *a, const char *b, size_t n);
// Reads an optionally signed decimal number after leading white space; stops
// at the first other character; clamps to the 32-bit range; 0 for null.
int32_t VYR_Atoi32(const char *text);
void VYR_ZeroMemory(void *p, size_t n);
