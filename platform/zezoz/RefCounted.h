#pragma once
// Thread-safe intrusive reference counting.
#include <atomic>
#include <cstddef>
#include <utility>

namespace Zezoz {

class CRefCountedThreadSafeBase
{
public:
    // Takes one reference.
    void AddRef() const;
    // Takes one reference unless the count has reached zero (the object is
    // being destroyed); answers whether it took one.
    bool AddRefIfNotZero() const;
    // Gives one reference back; true when the count reached zero, in which
    // case the caller deletes the object.
    bool Release() const;
    // True when exactly one reference is held.
    bool HasOneRef() const;
    // The current count (a snapshot; other threads may change it at once).
    int GetRefCount() const;

protected:
    CRefCountedThreadSafeBase() = default; // count zero
    ~CRefCountedThreadSafeBase() = default;

    CRefCountedThreadSafeBase(const CRefCountedThreadSafeBase &) = delete;
    CRefCountedThreadSafeBase &operator=(const CRefCountedThreadSafeBase &) = delete;

private:
    mutable std::atomic<int> m_refCount{0};
};

// T derives from CRefCountedThreadSafe<T>. The last Release deletes the
// object as a T, so a T with subclasses needs a virtual destructor.
template <class T>
class CRefCountedThreadSafe : public CRefCountedThreadSafeBase
{
public:
    void AddRef() const { CRefCountedThreadSafeBase::AddRef(); }
    void Release() const
    {
        if (CRefCountedThreadSafeBase::Release())
            delete static_cast<const T *>(this);
    }

protected:
    CRefCountedThreadSafe() = default;
    ~CRefCountedThreadSafe() = default;
};

// Holds one reference to a counted object (or nothing).
template <class T>
class CScopedRefptr
{
public:
    typedef T element_type;

    CScopedRefptr() = default;
    CScopedRefptr(std::nullptr_t) {}
    CScopedRefptr(T *p) : m_ptr(p)
    {
        if (m_ptr)
            m_ptr->AddRef();
    }
    CScopedRefptr(const CScopedRefptr &other) : CScopedRefptr(other.m_ptr) {}
    template <class U>
    CScopedRefptr(const CScopedRefptr<U> &other) : CScopedRefptr(other.get())
    {
    }
    CScopedRefptr(CScopedRefptr &&other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    ~CScopedRefptr()
    {
        if (m_ptr)
            m_ptr->Release();
    }

    CScopedRefptr &operator=(T *p)
    {
        CScopedRefptr(p).swap(*this);
        return *this;
    }
    CScopedRefptr &operator=(const CScopedRefptr &other)
    {
        CScopedRefptr(other).swap(*this);
        return *this;
    }
    CScopedRefptr &operator=(CScopedRefptr &&other) noexcept
    {
        CScopedRefptr(std::move(other)).swap(*this);
        return *this;
    }

    T *get() const { return m_ptr; }
    T *operator->() const { return m_ptr; }
    T &operator*() const { return *m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

    // Drops the held reference (and holds p instead).
    void reset(T *p = nullptr) { *this = p; }
    void swap(CScopedRefptr &other) noexcept { std::swap(m_ptr, other.m_ptr); }

private:
    T *m_ptr = nullptr;
};

template <class T, class U>
bool operator==(const CScopedRefptr<T> &a, const CScopedRefptr<U> &b)
{
    return a.get() == b.get();
}
template <class T, class U>
bool operator!=(const CScopedRefptr<T> &a, const CScopedRefptr<U> &b)
{
    return a.get() != b.get();
}
template <class T>
bool operator==(const CScopedRefptr<T> &a, std::nullptr_t)
{
    return a.get() == nullptr;
}
template <class T>
bool operator!=(const CScopedRefptr<T> &a, std::nullptr_t)
{
    return a.get() != nullptr;
}

} // namespace Zezoz
