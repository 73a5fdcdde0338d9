#pragma once
// A one-shot latch: one thread waits until another wakes it. A wake-up that
// comes before the wait is kept, so the wait then returns at once.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "zezoz/Noncopyable.h"

namespace Zezoz {

class CInterrupted : public CNoncopyable
{
public:
    void Wakeup();
    // Blocks until Wakeup has been called (before or during the wait).
    void Wait();
    // Like Wait; false when the time ran out first.
    bool Wait(std::chrono::milliseconds timeout);
    bool IsWokenUp() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_woken = false;
};

} // namespace Zezoz
