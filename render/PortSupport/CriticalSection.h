#pragma once
// Lock wrappers used by every exported call of the renderer libraries.
#include "winshim/Sync.h"

class CCriticalSection
{
public:
    CCriticalSection();
    ~CCriticalSection();
    CCriticalSection(const CCriticalSection &) = delete;
    CCriticalSection &operator=(const CCriticalSection &) = delete;

    void Lock();
    // True when entered; always for the thread that already holds it.
    bool TryLock();
    void Unlock();

private:
    winshim::CRITICAL_SECTION m_section;
};

// Scoped guard; a null section makes it a no-op.
class CAutoLock
{
public:
    explicit CAutoLock(CCriticalSection *section);
    ~CAutoLock();
    CAutoLock(const CAutoLock &) = delete;
    CAutoLock &operator=(const CAutoLock &) = delete;

private:
    CCriticalSection *m_section;
};

// Static owner of a global critical section: initialises it on
// construction and deletes it on destruction.
class CCriticalSectionOwner
{
public:
    explicit CCriticalSectionOwner(winshim::CRITICAL_SECTION *section);
    ~CCriticalSectionOwner();
    CCriticalSectionOwner(const CCriticalSectionOwner &) = delete;
    CCriticalSectionOwner &operator=(const CCriticalSectionOwner &) = delete;

private:
    winshim::CRITICAL_SECTION *m_section;
};
