#pragma once
// Process-wide instances made on first use and deleted at exit, in reverse
// order of creation.
#include <atomic>
#include <mutex>

namespace Zezoz {

namespace details {
// Adds destroy to the exit list; the list runs last-in first-out at exit.
void RegisterSingletonDestroyer(void (*destroy)());
// Removes destroy from the exit list.
void UnregisterSingletonDestroyer(void (*destroy)());
} // namespace details

template <class T>
class CSingleton
{
public:
    static T *Instance()
    {
        std::atomic<T *> &instance = Pointer();
        T *p = instance.load(std::memory_order_acquire);
        if (p == nullptr) {
            std::lock_guard<std::mutex> lock(Mutex());
            p = instance.load(std::memory_order_relaxed);
            if (p == nullptr) {
                p = new T;
                instance.store(p, std::memory_order_release);
                details::RegisterSingletonDestroyer(&Destroy);
            }
        }
        return p;
    }

    // Test aid: deletes the instance now so that the next Instance() makes a
    // fresh one. No other thread may be using the instance.
    static void DestroyInstanceForTest()
    {
        details::UnregisterSingletonDestroyer(&Destroy);
        Destroy();
    }

    CSingleton() = delete;

private:
    static std::atomic<T *> &Pointer()
    {
        static std::atomic<T *> instance{nullptr};
        return instance;
    }
    static std::mutex &Mutex()
    {
        // Never destroyed: the exit list may run after static destructors.
        static std::mutex *mutex = new std::mutex;
        return *mutex;
    }
    static void Destroy()
    {
        T *p;
        {
            std::lock_guard<std::mutex> lock(Mutex());
            p = Pointer().exchange(nullptr, std::memory_order_acq_rel);
        }
        delete p; // outside the lock: a destructor may use other singletons
    }
};

} // namespace Zezoz

// For a class whose one instance the whole process shares (a loop, the
// logger): declared at global scope beside the class, defined in one source
// file of the shared library that owns the class. Every program and
// plug-in then reaches the library's instance through its exports, also a
// plug-in that exports nothing of its own. Holder is CSingleton<T>, or
// another holder of T with the same private Pointer and Mutex.
#define ZEZOZ_SHARED_INSTANCE(Holder, T)                                 \
    template <>                                                          \
    std::atomic<T *> &Holder::Pointer();                                 \
    template <>                                                          \
    std::mutex &Holder::Mutex();
#define ZEZOZ_SHARED_INSTANCE_DEFINE(Holder, T)                          \
    template <>                                                          \
    std::atomic<T *> &Holder::Pointer()                                  \
    {                                                                    \
        static std::atomic<T *> instance{nullptr};                       \
        return instance;                                                 \
    }                                                                    \
    template <>                                                          \
    std::mutex &Holder::Mutex()                                          \
    {                                                                    \
        static std::mutex *mutex = new std::mutex;                       \
        return *mutex;                                                   \
    }
#define ZEZOZ_SHARED_SINGLETON(T) ZEZOZ_SHARED_INSTANCE(Zezoz::CSingleton<T>, T)
#define ZEZOZ_SHARED_SINGLETON_DEFINE(T) ZEZOZ_SHARED_INSTANCE_DEFINE(Zezoz::CSingleton<T>, T)
