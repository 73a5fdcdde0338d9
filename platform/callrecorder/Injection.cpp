/*
 * Hands out injected failure codes by operation name and runs a replaceable callback, each guarded
 * by a mutex.
 */
#include "callrecorder/Injection.h"

namespace CallRecorder {

void CInjections::Inject(const std::string &operation, long code, int times, int skip)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (times == 0)
        m_entries.erase(operation);
    else
        m_entries[operation] = Entry{code, times, skip > 0 ? skip : 0};
}

bool CInjections::Take(const std::string &operation, long *code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(operation);
    if (it == m_entries.end())
        return false;
    // With times 2 and skip 1, the first call passes, the next two fail and the fourth passes.
    if (it->second.skip > 0) {
        --it->second.skip;
        return false;
    }
    if (code)
        *code = it->second.code;
    // A negative times is not counted down, so the entry lasts until replaced or cleared.
    if (it->second.times > 0 && --it->second.times == 0)
        m_entries.erase(it);
    return true;
}

void CInjections::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

void CHook::Set(const std::function<void()> &hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = hook;
}

void CHook::Run()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied so that the hook runs unlocked and can call Set without deadlock.
        hook = m_hook;
    }
    if (hook)
        hook();
}

} // namespace CallRecorder
