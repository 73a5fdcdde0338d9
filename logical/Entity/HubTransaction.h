#pragma once
// The transaction a device's burst of changes runs in. A device raises event
// 14 before a run of camera creations and event 16 after it; the observer
// hub opens and closes one transaction of the "Entity" connection for them on
// the GUI thread. A device that goes away between the two must not leave the
// transaction open for the rest of the session, and a transaction left open
// would be rolled back when the connection is destroyed at exit. So the
// transaction is closed by its commit, by the next begin (which commits the
// open one first), when a group that asked for a begin without its commit is
// unbound from its device, when the plug-ins unload and at logic shut-down.
// A commit that fails leaves the burst's rows out of the file (the connection
// rolls it back); every way of closing logs it as a failed save (Error), and
// Commit also answers false to its caller. The cameras the burst made are
// then taken back out of memory (those whose rows the file does not hold),
// and the user is told once the burst is over (UnsavedCameras), as of a
// camera whose row was refused on its own: the burst may run on after a
// failure, and one notice tells it all. At exit only the log tells it.
//
// How a begin is tied to its device: the begin itself carries nothing, but
// the group that raised event 14 is known on the device's thread. The group
// notes itself (NoteBeginRequest) right before it calls the hub, and again
// (NoteCommitRequest) before the commit. The hub's begin on the GUI thread
// takes the oldest noted request. A group unbound while it has a begin
// without its commit closes the open transaction, and its begins still on
// their way to the GUI thread open nothing when they arrive (the device is
// gone and its commit will never come). Requests noted on two device threads
// at the same moment may be taken in the other's order; the only effect is
// that a transaction is committed earlier than asked, never that one stays
// open past the plug-ins' unload.
//
// Commits are always commits: the transaction joins (and never rolls back)
// the nested begin/commit pairs of its own thread. It belongs to the thread
// that opened it (the GUI thread, where the hub's slots run): other threads'
// statements never join it; their writes make it give way (commit what it
// holds so far) rather than wait for it. Only its own thread ends it; an end
// asked on another thread cancels the begins still on their way and leaves
// it to its thread's next begin or commit, or to the exit.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "CommonTypes.h"

namespace Zezoz {
class CLocationInfo;
}

namespace talvix {

class CHubTransaction
{
public:
    CHubTransaction();
    // Commits a transaction that is still open.
    ~CHubTransaction();
    CHubTransaction(const CHubTransaction &) = delete;
    CHubTransaction &operator=(const CHubTransaction &) = delete;

    // Any thread (device threads): the group is about to ask the hub for a
    // begin, or for a commit.
    void NoteBeginRequest(ID group);
    void NoteCommitRequest(ID group);

    // The hub's begin: commits the open transaction, then opens a new one
    // unless the request it answers was cancelled.
    void Begin();
    // The hub's commit: commits the open transaction; nothing when none is
    // open, or when it belongs to another thread. False when what it held did
    // not reach the file (it is rolled back then).
    bool Commit();
    // The group was unbound from its device.
    void CloseForGroup(ID group);
    // The plug-ins unload or the logic stops: commits the open transaction
    // and cancels every request still on its way.
    void CloseAll();

    // A camera row written on the calling thread; kept while it joined the
    // open transaction, so that a failed commit takes the camera back out.
    void NoteCameraWritten(ID group, ID camera);
    // A camera of the group whose row did not reach the file. Told at the
    // end of the burst under way on the calling thread, else at once.
    void NoteUnsaved(ID group);

    bool IsOpen() const;

private:
    struct Request
    {
        ID group;
        bool cancelled;
    };
    // Only one caller at a time changes the transaction; the mutex is not
    // held while the connection runs the statement.
    class CTurn;
    struct Written
    {
        ID group;
        ID camera;
    };
    // With m_mutex held: true, and the transaction marked closed, when one is
    // open and belongs to the calling thread, which is then to commit it;
    // written gets the camera rows it holds.
    bool TakeOwnOpenLocked(std::vector<Written> &written);
    // Every way of closing: under the turn, locked runs with m_mutex held
    // (false: nothing is to be done, and nothing is), the calling thread's
    // open transaction is committed, then inTurn runs; out of the turn, a
    // failed commit's cameras are settled and what waits is told. False
    // when the commit failed.
    template <class Locked, class InTurn>
    bool CloseOwnOpen(const Zezoz::CLocationInfo &where, Locked locked, InTurn inTurn);
    // After a commit that failed, out of the turn: the cameras whose rows
    // are not in the file leave memory, and their groups wait to be told.
    void Settle(const std::vector<Written> &lost);
    // The calling thread's burst is over: what waits is told.
    void EndHold();
    void TellUnsaved();

    mutable std::mutex m_mutex;
    std::condition_variable m_turnFree;
    bool m_busy = false;
    bool m_open = false;
    std::thread::id m_owner;            // the thread whose transaction is open
    std::deque<Request> m_requests;     // noted begins not yet taken, oldest first
    std::map<ID, int> m_outstanding;    // per group: begins noted without their commit
    std::vector<Written> m_written;     // camera rows in the open transaction
    std::vector<ID> m_unsaved;          // groups with cameras not saved, not yet told
    bool m_holding = false;             // a burst under way: telling waits for its end
    std::thread::id m_holder;           // the thread whose burst it is
};

// The process-wide instance.
CHubTransaction *HubTransaction();

} // namespace talvix
