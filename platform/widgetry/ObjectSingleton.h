#pragma once
// A process-wide object that its owner creates and deletes explicitly; others
// reach it through Instance, which is null before CreateInstance and after
// DeleteInstance.
#include <atomic>
#include <mutex>
#include <utility>

namespace Widgetry {

template <class T>
class CObjectSingleton
{
public:
    // Makes the object with these constructor arguments unless it exists;
    // answers it either way.
    template <class... A>
    static T *CreateInstance(A &&...args)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        T *p = Pointer().load(std::memory_order_acquire);
        if (p == nullptr) {
            p = new T(std::forward<A>(args)...);
            Pointer().store(p, std::memory_order_release);
        }
        return p;
    }

    static T *Instance() { return Pointer().load(std::memory_order_acquire); }

    // Deletes the object. Nobody may still be using it: callers on other
    // threads must be stopped first.
    static void DeleteInstance()
    {
        T *p;
        {
            std::lock_guard<std::mutex> lock(Mutex());
            p = Pointer().exchange(nullptr, std::memory_order_acq_rel);
        }
        delete p; // outside the lock: a destructor may use other singletons
    }

protected:
    CObjectSingleton() = default;
    virtual ~CObjectSingleton() = default;

    // For a destructor: when p is the instance (deleted some other way than
    // through DeleteInstance, e.g. with its Qt parent), Instance answers null
    // from now on.
    static void Forget(T *p)
    {
        T *expected = p;
        Pointer().compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }

private:
    static std::atomic<T *> &Pointer()
    {
        static std::atomic<T *> instance{nullptr};
        return instance;
    }
    static std::mutex &Mutex()
    {
        static std::mutex *mutex = new std::mutex;
        return *mutex;
    }
};

} // namespace Widgetry
