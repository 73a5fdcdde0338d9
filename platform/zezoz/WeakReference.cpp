#include "zezoz/WeakReference.h"

#include <utility>
#include <vector>

namespace Zezoz {

namespace {
// The calls the current thread has under way, per flag (nested calls count
// each), so that an invalidation on this thread leaves them out of its wait.
thread_local std::vector<std::pair<const CWeakReference::Flag *, int>> t_callsInFlight;

int &ThreadCalls(const CWeakReference::Flag *flag)
{
    for (auto &entry : t_callsInFlight)
        if (entry.first == flag)
            return entry.second;
    t_callsInFlight.emplace_back(flag, 0);
    return t_callsInFlight.back().second;
}

int ThreadCallsOf(const CWeakReference::Flag *flag)
{
    for (const auto &entry : t_callsInFlight)
        if (entry.first == flag)
            return entry.second;
    return 0;
}

void ForgetThreadCall(const CWeakReference::Flag *flag)
{
    for (auto it = t_callsInFlight.begin(); it != t_callsInFlight.end(); ++it)
        if (it->first == flag) {
            if (--it->second == 0)
                t_callsInFlight.erase(it);
            return;
        }
}
} // namespace

// The count goes up before the flag is read, and the flag goes down before
// the count is read (both sequentially consistent): either the call sees the
// invalidation, or the invalidation sees the call.
bool CWeakReference::Flag::BeginCall() const
{
    m_calls.fetch_add(1);
    if (!IsValid()) {
        EndCounting();
        return false;
    }
    ++ThreadCalls(this);
    return true;
}

void CWeakReference::Flag::EndCall() const
{
    ForgetThreadCall(this);
    EndCounting();
}

void CWeakReference::Flag::EndCounting() const
{
    m_calls.fetch_sub(1);
    if (!IsValid()) {
        // An invalidation may be waiting: wake it under its mutex, so the
        // wake-up cannot fall between its test and its wait.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callsEnded.notify_all();
    }
}

void CWeakReference::Flag::Invalidate()
{
    m_valid.store(false);
    const int own = ThreadCallsOf(this);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_callsEnded.wait(lock, [this, own] { return m_calls.load() <= own; });
}

CWeakReferenceOwner::~CWeakReferenceOwner()
{
    Invalidate();
}

CWeakReference CWeakReferenceOwner::GetRef() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_flag)
        m_flag = new CWeakReference::Flag;
    return CWeakReference(m_flag.get());
}

void CWeakReferenceOwner::Invalidate()
{
    CScopedRefptr<CWeakReference::Flag> flag;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        flag.swap(m_flag);
    }
    if (flag)
        flag->Invalidate();
}

bool CWeakReferenceOwner::HasRefs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_flag && !m_flag->HasOneRef();
}

} // namespace Zezoz
