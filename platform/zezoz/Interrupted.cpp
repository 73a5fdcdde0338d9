/*
 * A flag under a mutex with a condition variable; nothing clears the flag once it is set.
 */
#include "zezoz/Interrupted.h"

namespace Zezoz {

void CInterrupted::Wakeup()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_woken = true;
    m_cond.notify_all();
}

void CInterrupted::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate handles an earlier wake-up as well as a spurious one.
    m_cond.wait(lock, [this] { return m_woken; });
}

bool CInterrupted::Wait(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cond.wait_for(lock, timeout, [this] { return m_woken; });
}

bool CInterrupted::IsWokenUp() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_woken;
}

} // namespace Zezoz
