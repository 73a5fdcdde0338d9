/*
 * Keeps an atomic count inside the object, starting at zero; the release that takes it from 1 to 0
 * answers true, and that caller then deletes the object.
 */
#include "zezoz/RefCounted.h"

namespace Zezoz {

void CRefCountedThreadSafeBase::AddRef() const
{
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

bool CRefCountedThreadSafeBase::AddRefIfNotZero() const
{
    int count = m_refCount.load(std::memory_order_relaxed);
    // A failed exchange reloads count, so each retry tests the fresh value and the loop ends once
    // it reads zero.
    while (count != 0)
        if (m_refCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel, std::memory_order_relaxed))
            return true;
    return false;
}

bool CRefCountedThreadSafeBase::Release() const
{
    // acq_rel: the deleting thread sees every write made before other releases.
    return m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

bool CRefCountedThreadSafeBase::HasOneRef() const
{
    return m_refCount.load(std::memory_order_acquire) == 1;
}

int CRefCountedThreadSafeBase::GetRefCount() const
{
    return m_refCount.load(std::memory_order_acquire);
}

} // namespace Zezoz
