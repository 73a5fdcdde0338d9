#pragma once
// One instance per class for the whole UI: made on first use under a mutex
// (checked again inside it) and deleted at process exit. A class may derive
// from CUiSingleton<itself> or be reached through it without deriving.
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace Widgetry {

template <class T>
class CUiSingleton
{
public:
    static T *Instance()
    {
        T *p = Pointer().load(std::memory_order_acquire);
        if (p == nullptr) {
            std::lock_guard<std::mutex> lock(Mutex());
            p = Pointer().load(std::memory_order_relaxed);
            if (p == nullptr) {
                p = new T;
                Pointer().store(p, std::memory_order_release);
                static bool registered = (std::atexit(&Destroy), true);
                (void)registered;
            }
        }
        return p;
    }

    // Test aid: the next Instance() makes a fresh object.
    static void DestroyInstanceForTest() { Destroy(); }

    virtual ~CUiSingleton() = default;

protected:
    CUiSingleton() = default;
    CUiSingleton(const CUiSingleton &) = delete;
    CUiSingleton &operator=(const CUiSingleton &) = delete;

private:
    static std::atomic<T *> &Pointer()
    {
        static std::atomic<T *> instance{nullptr};
        return instance;
    }
    static std::mutex &Mutex()
    {
        static std::mutex *mutex = new std::mutex; // outlives every exit handler
        return *mutex;
    }
    static void Destroy()
    {
        T *p;
        {
            std::lock_guard<std::mutex> lock(Mutex());
            p = Pointer().exchange(nullptr, std::memory_order_acq_rel);
        }
        delete p;
    }
};

} // namespace Widgetry
