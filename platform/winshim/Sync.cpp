/*
 * Builds critical sections on recursive pthread mutexes and reads the thread id straight from the
 * kernel; InitializeCriticalSection must come before the other calls on a section,
 * DeleteCriticalSection after the last of them.
 */
#include "winshim/Sync.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

namespace winshim {

void InitializeCriticalSection(CRITICAL_SECTION *section)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Without this type, a second Enter by the owner could block for good.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (pthread_mutex_init(&section->mutex, &attr) != 0)
        std::abort(); // as on Windows, a section that cannot exist is fatal
    pthread_mutexattr_destroy(&attr);
}

void DeleteCriticalSection(CRITICAL_SECTION *section)
{
    pthread_mutex_destroy(&section->mutex);
}

void EnterCriticalSection(CRITICAL_SECTION *section)
{
    pthread_mutex_lock(&section->mutex);
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION *section)
{
    return pthread_mutex_trylock(&section->mutex) == 0 ? 1 : 0;
}

void LeaveCriticalSection(CRITICAL_SECTION *section)
{
    pthread_mutex_unlock(&section->mutex);
}

DWORD GetCurrentThreadId()
{
    return static_cast<DWORD>(::syscall(SYS_gettid));
}

} // namespace winshim
