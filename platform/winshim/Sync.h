#pragma once
// Critical sections and thread ids. A critical section is recursive: the
// thread that holds it may enter it again and must leave it as often.
#include "winshim/Types.h"

#include <pthread.h>

namespace winshim {

struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};

void InitializeCriticalSection(CRITICAL_SECTION *section);
void DeleteCriticalSection(CRITICAL_SECTION *section);
void EnterCriticalSection(CRITICAL_SECTION *section);
// Nonzero when the section was entered (always for its owner).
BOOL TryEnterCriticalSection(CRITICAL_SECTION *section);
void LeaveCriticalSection(CRITICAL_SECTION *section);

// The kernel's id of the calling thread.
DWORD GetCurrentThreadId();

} // namespace winshim
