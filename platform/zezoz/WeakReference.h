#pragma once
// Weak references: an owner hands out references that all turn invalid when
// the owner is invalidated or destroyed. Any thread may test a reference.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "zezoz/Noncopyable.h"
#include "zezoz/RefCounted.h"

namespace Zezoz {

class CWeakReference
{
public:
    // The flag shared by an owner and the references it gave out.
    // Invalidating waits for the calls made through a reference that are
    // under way on other threads, so an object that invalidates its owner as
    // the first step of its destruction is never used by such a call
    // afterwards; a thread that invalidates from inside its own call (nested
    // calls included) does not wait for itself. Calls are only counted: calls
    // through references to one object run at the same time.
    //
    // Invalidation holds no lock while it waits, and must be made with no
    // lock held: a call under way on another thread may need that lock to
    // finish.
    class Flag : public CRefCountedThreadSafe<Flag>
    {
    public:
        void Invalidate();
        bool IsValid() const { return m_valid.load(); }
        // Starts a call when valid; answers false, counting nothing, when not.
        bool BeginCall() const;
        void EndCall() const;

    private:
        void EndCounting() const;

        std::atomic<bool> m_valid{true};
        mutable std::atomic<int> m_calls{0}; // calls under way, on every thread
        mutable std::mutex m_mutex;          // only for waking an invalidation
        mutable std::condition_variable m_callsEnded;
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
