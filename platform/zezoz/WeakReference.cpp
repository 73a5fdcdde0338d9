#include "zezoz/WeakReference.h"

namespace Zezoz {

CWeakReferenceOwner::~CWeakReferenceOwner()
{
    Invalidate();
}

CWeakReference CWeakReferenceOwner::GetRef() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_flag)
        m_flag = new CWeakReference::Flag;
    return CWeakReference(m_flag.get());
}

void CWeakReferenceOwner::Invalidate()
{
    CScopedRefptr<CWeakReference::Flag> flag;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        flag.swap(m_flag);
    }
    if (flag)
        flag->Invalidate();
}

bool CWeakReferenceOwner::HasRefs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_flag && !m_flag->HasOneRef();
}

} // namespace Zezoz
