/*
 * Keeps a single flag, mutex and condition variable on which session tasks sleep until their own
 * condition holds or the plug-in ends.
 */
#include "PluginLife.h"

namespace FwAgentPlugin {

CPluginLife &CPluginLife::Instance()
{
    static CPluginLife life;
    return life;
}

void CPluginLife::Begin()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ending = false;
}

void CPluginLife::End()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
    }
    m_changed.notify_all();
}

bool CPluginLife::IsEnding()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ending;
}

bool CPluginLife::WaitFor(std::chrono::milliseconds limit, const std::function<bool()> &done)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait_for(lock, limit, [&] { return m_ending || done(); });
    // Asked again under the lock, because the wait may have ended through m_ending or the time
    // limit with the condition still false.
    return done();
}

void CPluginLife::Wake()
{
    // Taking the lock orders the wake after the change the waiter tests.
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_changed.notify_all();
}

} // namespace FwAgentPlugin
