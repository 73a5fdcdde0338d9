#pragma once
// Weak references: an owner hands out references that all turn invalid when
// the owner is invalidated or destroyed. Any thread may test a reference.
#include <atomic>
#include <mutex>

#include "zezoz/Noncopyable.h"
#include "zezoz/RefCounted.h"

namespace Zezoz {

class CWeakReference
{
public:
    // The flag shared by an owner and the references it gave out.
    // Invalidating waits for a call made through a reference that is under
    // way on another thread, so an object that invalidates its owner as the
    // first step of its destruction is never used by such a call afterwards.
    class Flag : public CRefCountedThreadSafe<Flag>
    {
    public:
        void Invalidate()
        {
            std::lock_guard<std::recursive_mutex> call(m_callMutex);
            m_valid.store(false, std::memory_order_release);
        }
        bool IsValid() const { return m_valid.load(std::memory_order_acquire); }
        // Starts a call when valid (answers false, holding nothing, when not).
        bool BeginCall() const
        {
            m_callMutex.lock();
            if (IsValid())
                return true;
            m_callMutex.unlock();
            return false;
        }
        void EndCall() const { m_callMutex.unlock(); }

    private:
        std::atomic<bool> m_valid{true};
        mutable std::recursive_mutex m_callMutex;
    };

    CWeakReference() = default; // empty: never valid
    explicit CWeakReference(const Flag *flag) : m_flag(flag) {}

    bool IsValid() const { return m_flag && m_flag->IsValid(); }
    bool BeginCall() const { return m_flag && m_flag->BeginCall(); }
    void EndCall() const { m_flag->EndCall(); }

private:
    CScopedRefptr<const Flag> m_flag;
};

class CWeakReferenceOwner : public CNoncopyable
{
public:
    CWeakReferenceOwner() = default;
    ~CWeakReferenceOwner(); // invalidates

    // A reference that stays valid until the next Invalidate.
    CWeakReference GetRef() const;
    // Every reference given so far turns invalid; later GetRef calls give
    // fresh valid references.
    void Invalidate();
    // True while references given since the last Invalidate are held.
    bool HasRefs() const;

private:
    mutable std::mutex m_mutex;
    mutable CScopedRefptr<CWeakReference::Flag> m_flag;
};

// A weak reference plus the object pointer it guards.
template <class T>
class CWeakPtrBase
{
public:
    CWeakPtrBase() = default;
    CWeakPtrBase(const CWeakReference &ref, T *ptr) : m_ref(ref), m_ptr(ptr) {}

    bool IsValid() const { return m_ref.IsValid(); }
    // The object while the reference is valid, otherwise null.
    T *get() const { return m_ref.IsValid() ? m_ptr : nullptr; }
    // The object, held against invalidation until EndCall; null when invalid.
    T *BeginCall() const { return m_ptr && m_ref.BeginCall() ? m_ptr : nullptr; }
    void EndCall() const { m_ref.EndCall(); }

    void reset()
    {
        m_ref = CWeakReference();
        m_ptr = nullptr;
    }

private:
    CWeakReference m_ref;
    T *m_ptr = nullptr;
};

} // namespace Zezoz
