#include "HubTransaction.h"

#include <algorithm>

#include "BaseDBConn.h"
#include "EntityDB.h"
#include "GroupManager.h"
#include "UnsavedCameras.h"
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
    TableStore::CSQlite3Error error(0, std::string());
    if (Conn()->Commit(&error))
        return true;
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Error(
        kLogger,
        Zezoz::FormatLogText("Failed to commit a device's camera changes to database Entity: they are not "
                             "saved (%s).",
                             error.GetErrorMessage()),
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

// At exit, on the thread that opened it (the main thread). The model goes
// too and nobody is left to tell: a failure is only logged.
CHubTransaction::~CHubTransaction()
{
    bool commitOpen = false;
    std::vector<Written> written;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        commitOpen = TakeOwnOpenLocked(written);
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

bool CHubTransaction::TakeOwnOpenLocked(std::vector<Written> &written)
{
    if (!m_open || m_owner != std::this_thread::get_id())
        return false;
    m_open = false;
    written.swap(m_written);
    m_written.clear();
    return true;
}

template <class Locked, class InTurn>
bool CHubTransaction::CloseOwnOpen(const Zezoz::CLocationInfo &where, Locked locked, InTurn inTurn)
{
    std::vector<Written> lost;
    bool saved = true;
    {
        CTurn turn(*this);
        bool commitOpen = false;
        std::vector<Written> written;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!locked())
                return true;
            commitOpen = TakeOwnOpenLocked(written);
        }
        // Never a commit without our begin: it would end a pair that is not ours.
        if (commitOpen && !CommitBurst(where)) {
            saved = false;
            lost.swap(written);
        }
        inTurn();
    }
    Settle(lost);
    EndHold();
    return saved;
}

void CHubTransaction::Begin()
{
    bool open = true;
    bool burst = true;
    const auto take = [this, &open, &burst] {
        // A begin that nobody noted (a direct call) opens all the same.
        if (!m_requests.empty()) {
            open = !m_requests.front().cancelled;
            m_requests.pop_front();
        }
        burst = open;
        // Another thread's transaction is still open: it stays the one.
        if (m_open && m_owner != std::this_thread::get_id())
            open = false;
        return true;
    };
    // The new burst opens also when the one before did not reach the file:
    // its rows do not depend on those. A failed BEGIN leaves nothing of ours
    // to commit; the burst's rows are then written one by one, and each that
    // is refused is told at its end.
    const auto openNew = [this, &open] {
        if (open && Conn()->Begin()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
            m_owner = std::this_thread::get_id();
        }
    };
    // What the burst before left is told before this one holds the telling.
    CloseOwnOpen(ZEZOZ_LOCATION(kSource, "void talvix::CHubTransaction::Begin()"), take, openNew);
    if (!burst)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holding = true;
    m_holder = std::this_thread::get_id();
}

bool CHubTransaction::Commit()
{
    return CloseOwnOpen(ZEZOZ_LOCATION(kSource, "bool talvix::CHubTransaction::Commit()"), [] { return true; },
                        [] {});
}

void CHubTransaction::CloseForGroup(ID group)
{
    CloseOwnOpen(ZEZOZ_LOCATION(kSource, "void talvix::CHubTransaction::CloseForGroup(talvix::ID)"),
                 [this, group] {
                     auto it = m_outstanding.find(group);
                     if (it == m_outstanding.end())
                         return false;
                     m_outstanding.erase(it);
                     // Its commit will never come: begins still on their way open nothing.
                     for (Request &request : m_requests)
                         if (request.group == group)
                             request.cancelled = true;
                     return true;
                 },
                 [] {});
}

void CHubTransaction::CloseAll()
{
    CloseOwnOpen(ZEZOZ_LOCATION(kSource, "void talvix::CHubTransaction::CloseAll()"),
                 [this] {
                     for (Request &request : m_requests)
                         request.cancelled = true;
                     m_outstanding.clear();
                     return true;
                 },
                 [] {});
}

void CHubTransaction::NoteCameraWritten(ID group, ID camera)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_open && m_owner == std::this_thread::get_id())
        m_written.push_back(Written{group, camera});
}

void CHubTransaction::NoteUnsaved(ID group)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::find(m_unsaved.begin(), m_unsaved.end(), group) == m_unsaved.end())
            m_unsaved.push_back(group);
        if (m_holding && m_holder == std::this_thread::get_id())
            return;
    }
    TellUnsaved();
}

void CHubTransaction::Settle(const std::vector<Written> &lost)
{
    std::map<ID, std::vector<ID>> byGroup;
    for (const Written &w : lost)
        byGroup[w.group].push_back(w.camera);
    for (auto &entry : byGroup) {
        // What the file holds decides: a burst that gave way to another
        // thread's write had its rows until then committed. A file that
        // cannot be read keeps nothing in memory that may not be saved.
        std::vector<CameraRecord> rows;
        const bool read = CameraTable::SelectByGroup(rows, static_cast<int>(entry.first));
        std::vector<ID> gone;
        for (ID camera : entry.second)
            if (!read || std::none_of(rows.begin(), rows.end(), [camera](const CameraRecord &row) {
                    return static_cast<ID>(row.ID) == camera;
                }))
                gone.push_back(camera);
        if (gone.empty())
            continue;
        if (GroupRef group = Zezoz::CSingleton<CGroupManager>::Instance()->FindGroup(entry.first))
            group->ForgetCameras(gone);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (std::find(m_unsaved.begin(), m_unsaved.end(), entry.first) == m_unsaved.end())
            m_unsaved.push_back(entry.first);
    }
}

void CHubTransaction::EndHold()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_holding && m_holder == std::this_thread::get_id())
            m_holding = false;
    }
    TellUnsaved();
}

void CHubTransaction::TellUnsaved()
{
    std::vector<ID> groups;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Another thread's burst holds it: told at its end.
        if (m_holding && m_holder != std::this_thread::get_id())
            return;
        groups.swap(m_unsaved);
    }
    if (groups.empty())
        return;
    // A group deleted meanwhile took its cameras along: nobody waits for them.
    std::vector<std::string> names;
    for (ID id : groups)
        if (GroupRef group = Zezoz::CSingleton<CGroupManager>::Instance()->FindGroup(id))
            names.push_back(group->GetName());
    if (!names.empty())
        UnsavedCameras::Tell(names, UnsavedCameras::What::kNewCameras);
}

bool CHubTransaction::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

CHubTransaction *HubTransaction() { return Zezoz::CSingleton<CHubTransaction>::Instance(); }

} // namespace talvix
