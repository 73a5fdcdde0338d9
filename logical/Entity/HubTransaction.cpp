#include "HubTransaction.h"

#include "BaseDBConn.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace talvix {

namespace {
const char kLogger[] = "talvix.Entity";
#define kSource "logical/Entity/HubTransaction"

CEntityDBConn *Conn() { return Zezoz::CSingleton<CEntityDBConn>::Instance(); }

// Commits the open burst. One that fails is rolled back by the connection:
// its rows are not in the file. Most ways of closing a burst have no caller
// to report to, so the failure is logged here, once for every way.
bool CommitBurst(const Zezoz::CLocationInfo &where)
{
    if (Conn()->Commit())
        return true;
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Error(
        kLogger,
        "Failed to commit a device's camera changes to database Entity: they are not saved.",
        where);
    return false;
}
} // namespace

class CHubTransaction::CTurn
{
public:
    explicit CTurn(CHubTransaction &owner) : m_owner(owner)
    {
        std::unique_lock<std::mutex> lock(m_owner.m_mutex);
        m_owner.m_turnFree.wait(lock, [this] { return !m_owner.m_busy; });
        m_owner.m_busy = true;
    }
    ~CTurn()
    {
        {
            std::lock_guard<std::mutex> lock(m_owner.m_mutex);
            m_owner.m_busy = false;
        }
        m_owner.m_turnFree.notify_one();
    }
    CTurn(const CTurn &) = delete;
    CTurn &operator=(const CTurn &) = delete;

private:
    CHubTransaction &m_owner;
};

// The connection is made first so that it is destroyed after this object at
// exit and a transaction still open can be committed here.
CHubTransaction::CHubTransaction() { Conn(); }

// At exit, on the thread that opened it (the main thread).
CHubTransaction::~CHubTransaction()
{
    bool commitOpen = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        commitOpen = TakeOwnOpenLocked();
    }
    if (commitOpen)
        CommitBurst(ZEZOZ_LOCATION(kSource, "talvix::CHubTransaction::~CHubTransaction()"));
}

void CHubTransaction::NoteBeginRequest(ID group)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(Request{group, false});
    ++m_outstanding[group];
}

void CHubTransaction::NoteCommitRequest(ID group)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_outstanding.find(group);
    if (it != m_outstanding.end() && --it->second <= 0)
        m_outstanding.erase(it);
}

bool CHubTransaction::TakeOwnOpenLocked()
{
    if (!m_open || m_owner != std::this_thread::get_id())
        return false;
    m_open = false;
    return true;
}

void CHubTransaction::Begin()
{
    CTurn turn(*this);
    bool commitOpen = false;
    bool open = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        commitOpen = TakeOwnOpenLocked();
        // A begin that nobody noted (a direct call) opens all the same.
        if (!m_requests.empty()) {
            open = !m_requests.front().cancelled;
            m_requests.pop_front();
        }
        // Another thread's transaction is still open: it stays the one.
        if (m_open)
            open = false;
    }
    // The new burst opens also when the one before did not reach the file:
    // its rows do not depend on those.
    if (commitOpen)
        CommitBurst(ZEZOZ_LOCATION(kSource, "void talvix::CHubTransaction::Begin()"));
    // A failed BEGIN leaves nothing of ours to commit.
    if (!open || !Conn()->Begin())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_owner = std::this_thread::get_id();
}

bool CHubTransaction::Commit()
{
    CTurn turn(*this);
    bool commitOpen = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        commitOpen = TakeOwnOpenLocked();
    }
    // Never a commit without our begin: it would end a pair that is not ours.
    return !commitOpen ||
           CommitBurst(ZEZOZ_LOCATION(kSource, "bool talvix::CHubTransaction::Commit()"));
}

void CHubTransaction::CloseForGroup(ID group)
{
    CTurn turn(*this);
    bool commitOpen = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_outstanding.find(group);
        if (it == m_outstanding.end())
            return;
        m_outstanding.erase(it);
        // Its commit will never come: begins still on their way open nothing.
        for (Request &request : m_requests)
            if (request.group == group)
                request.cancelled = true;
        commitOpen = TakeOwnOpenLocked();
    }
    if (commitOpen)
        CommitBurst(
            ZEZOZ_LOCATION(kSource, "void talvix::CHubTransaction::CloseForGroup(talvix::ID)"));
}

void CHubTransaction::CloseAll()
{
    CTurn turn(*this);
    bool commitOpen = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Request &request : m_requests)
            request.cancelled = true;
        m_outstanding.clear();
        commitOpen = TakeOwnOpenLocked();
    }
    if (commitOpen)
        CommitBurst(ZEZOZ_LOCATION(kSource, "void talvix::CHubTransaction::CloseAll()"));
}

bool CHubTransaction::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

CHubTransaction *HubTransaction() { return Zezoz::CSingleton<CHubTransaction>::Instance(); }

} // namespace talvix
