// Semaphores, threads and timers.
#include "vyr/vyr.h"
#include "vyr/VyrTest.h"
#include "VyrInternal.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

// ---------------------------------------------------------------- semaphores

struct VyrSem
{
    std::mutex mutex;
    std::condition_variable cond;
    // Guarded by mutex; the number of waits that can still succeed without blocking.
    unsigned long count = 0;
};

int VYR_SemCreate(VYR_SEM *sem, unsigned int initialCount)
{
    if (!sem) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    VyrSem *s = new (std::nothrow) VyrSem;
    if (!s) {
        vyr_internal::SetLastError(ENOMEM);
        return -1;
    }
    s->count = initialCount;
    *sem = s;
    return 0;
}

int VYR_SemPost(VYR_SEM sem)
{
    if (!sem) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(sem->mutex);
        ++sem->count;
    }
    sem->cond.notify_one();
    return 0;
}

int VYR_SemTimedWait(VYR_SEM sem, int timeoutMs)
{
    if (!sem) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    std::unique_lock<std::mutex> lock(sem->mutex);
    // Checked before sleeping and after each wake-up, so an earlier post is not missed and a
    // spurious wake-up takes nothing.
    auto ready = [sem] { return sem->count > 0; };
    if (timeoutMs < 0) {
        sem->cond.wait(lock, ready);
    } else if (!sem->cond.wait_until(lock,
                                     std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs),
                                     ready)) {
        // The count is untouched here. A timeout of 0 therefore polls: it takes a unit that is
        // there, or answers 1 without sleeping.
        vyr_internal::SetLastError(ETIMEDOUT);
        return 1;
    }
    // The wait returned with the lock held, so two waiters cannot take the same unit.
    --sem->count;
    return 0;
}

int VYR_SemDestroy(VYR_SEM *sem)
{
    if (!sem || !*sem) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    // No thread may still be waiting on the semaphore or posting to it, since its mutex and
    // condition variable go with it.
    delete *sem;
    *sem = nullptr;
    return 0;
}

// ---------------------------------------------------------------- threads

struct VyrThread
{
    std::thread thread;
};

VYR_THREAD VYR_Thread_Create(VYR_THREAD_FUNC fn, void *arg)
{
    if (!fn) {
        vyr_internal::SetLastError(EINVAL);
        return nullptr;
    }
    VyrThread *t = new (std::nothrow) VyrThread;
    if (!t) {
        vyr_internal::SetLastError(ENOMEM);
        return nullptr;
    }
    try {
        // The result of fn is dropped; VYR_Thread_Wait reports only that the thread ended.
        t->thread = std::thread([fn, arg] { fn(arg); });
    } catch (const std::system_error &e) {
        vyr_internal::SetLastError(e.code().value());
        delete t;
        return nullptr;
    }
    return t;
}

int VYR_Thread_Wait(VYR_THREAD thread)
{
    // A thread joining itself would never finish. On refusal the handle is not freed.
    if (!thread || !thread->thread.joinable() || thread->thread.get_id() == std::this_thread::get_id()) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    // Must come before the delete: destroying a std::thread that is still joinable terminates the
    // program.
    thread->thread.join();
    delete thread;
    return 0;
}

int VYR_Thread_Detach(VYR_THREAD thread)
{
    if (!thread || !thread->thread.joinable()) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    thread->thread.detach();
    delete thread;
    return 0;
}

// ---------------------------------------------------------------- timers

namespace {

// Held by shared_ptr both in g_timers and in its own thread, so it outlives its removal from the
// map until RunTimer returns. The callback, argument and period are set before the thread starts
// and only read afterwards; stop is guarded by mutex.
struct Timer
{
    VYR_TIMER_FUNC fn = nullptr;
    void *arg = nullptr;
    std::chrono::milliseconds period{1};
    std::mutex mutex;
    std::condition_variable cond;
    bool stop = false;
    std::thread thread;
};

// Guards g_timers and g_nextTimerId. It is released before StopTimer, whose join may wait for a
// callback that sets or kills timers itself and so needs this lock.
std::mutex g_timersMutex;
std::map<int, std::shared_ptr<Timer>> g_timers;
int g_nextTimerId = 1;

void RunTimer(std::shared_ptr<Timer> timer)
{
    std::unique_lock<std::mutex> lock(timer->mutex);
    auto next = std::chrono::steady_clock::now() + timer->period;
    for (;;) {
        if (timer->cond.wait_until(lock, next, [&timer] { return timer->stop; }))
            return;
        // The callback runs unlocked so that StopTimer can set stop meanwhile, even from this same
        // thread, which could not lock the mutex twice.
        lock.unlock();
        timer->fn(timer->arg);
        lock.lock();
        // Counting from the planned time avoids drift. With a period of 10 and a call due at 100,
        // a callback ending at 105 gives 110; one ending at 135 finds 110 already past and gives
        // 145.
        next += timer->period;
        auto now = std::chrono::steady_clock::now();
        if (next < now) // a slow callback: skip the missed periods
            next = now + timer->period;
    }
}

void StopTimer(const std::shared_ptr<Timer> &timer)
{
    {
        std::lock_guard<std::mutex> lock(timer->mutex);
        timer->stop = true;
    }
    timer->cond.notify_all();
    // A thread cannot join itself, so a callback that kills its own timer detaches it, and
    // RunTimer sees stop once the callback returns.
    if (timer->thread.get_id() == std::this_thread::get_id())
        timer->thread.detach(); // killed from its own callback: it ends when the callback returns
    else if (timer->thread.joinable())
        timer->thread.join();
}

} // namespace

namespace vyr_internal {

void KillAllTimers()
{
    std::map<int, std::shared_ptr<Timer>> timers;
    {
        std::lock_guard<std::mutex> lock(g_timersMutex);
        // Emptying the map in one step lets the joins below run without the lock.
        timers.swap(g_timers);
    }
    for (auto &entry : timers)
        StopTimer(entry.second);
}

} // namespace vyr_internal

int VYR_SetTimer(VYR_TIMER_FUNC fn, void *arg, unsigned int periodMs, int *timerId)
{
    if (!fn || !timerId) {
        vyr_internal::SetLastError(EINVAL);
        return -1;
    }
    auto timer = std::make_shared<Timer>();
    timer->fn = fn;
    timer->arg = arg;
    timer->period = std::chrono::milliseconds(periodMs == 0 ? 1 : periodMs);
    int id;
    {
        // Held from the choice of the id to the insertion, so no two timers share an id and no
        // kill finds the timer before its thread member is set.
        std::lock_guard<std::mutex> lock(g_timersMutex);
        do {
            id = g_nextTimerId++;
            if (g_nextTimerId <= 0)
                g_nextTimerId = 1;
        } while (g_timers.count(id));
        try {
            timer->thread = std::thread(RunTimer, timer);
        } catch (const std::system_error &e) {
            vyr_internal::SetLastError(e.code().value());
            return -1;
        }
        g_timers[id] = timer;
    }
    *timerId = id;
    return 0;
}

int VYR_KillTimer(int timerId)
{
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard<std::mutex> lock(g_timersMutex);
        auto it = g_timers.find(timerId);
        if (it == g_timers.end()) {
            vyr_internal::SetLastError(EINVAL);
            return -1;
        }
        timer = it->second;
        // Erased before stopping, so a second kill of the same id gets EINVAL instead of joining
        // the thread twice.
        g_timers.erase(it);
    }
    StopTimer(timer);
    return 0;
}

// Counts map entries, so a killed timer is left out even while its last callback is still running.
int VYR_ActiveTimerCountForTest()
{
    std::lock_guard<std::mutex> lock(g_timersMutex);
    return static_cast<int>(g_timers.size());
}
