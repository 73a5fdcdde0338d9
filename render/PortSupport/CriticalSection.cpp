/*
 * Forwards lock calls to the winshim critical section functions, and ties entering and leaving, or
 * initialising and deleting, to the lifetimes of two helper classes.
 */
#include "PortSupport/CriticalSection.h"

CCriticalSection::CCriticalSection()
{
    winshim::InitializeCriticalSection(&m_section);
}

CCriticalSection::~CCriticalSection()
{
    winshim::DeleteCriticalSection(&m_section);
}

void CCriticalSection::Lock()
{
    winshim::EnterCriticalSection(&m_section);
}

bool CCriticalSection::TryLock()
{
    return winshim::TryEnterCriticalSection(&m_section) != 0;
}

void CCriticalSection::Unlock()
{
    winshim::LeaveCriticalSection(&m_section);
}

CAutoLock::CAutoLock(CCriticalSection *section) : m_section(section)
{
    if (m_section)
        m_section->Lock();
}

CAutoLock::~CAutoLock()
{
    if (m_section)
        m_section->Unlock();
    m_section = nullptr;
}

// The section belongs to the caller and must outlive this object; nothing may enter it before this
// constructor or after the destructor has run.
CCriticalSectionOwner::CCriticalSectionOwner(winshim::CRITICAL_SECTION *section) : m_section(section)
{
    if (m_section)
        winshim::InitializeCriticalSection(m_section);
}

CCriticalSectionOwner::~CCriticalSectionOwner()
{
    if (m_section)
        winshim::DeleteCriticalSection(m_section);
}
