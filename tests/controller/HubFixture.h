#pragma once
// The entity fixture with the real hubs registered in place of its doubles.
// The test thread is the GUI thread: the hubs live on it, and pumping
// delivers the calls other threads queued for it.
#include <atomic>
#include <memory>
#include <string>

#include "EntityFixture.h"
#include "NetworkDataHub.h"
#include "ObserverDataHub.h"

namespace talvix {
namespace test {

class HubTest : public EntityTest
{
protected:
    HubTest();
    ~HubTest() override;
    void SetUp() override;
    void TearDown() override;

    // Lets the fake device manager's thread finish and delivers the calls
    // queued for the GUI thread, until neither has anything left.
    void Pump();
    // Delivers the queued calls waiting now; answers how many ran.
    int DeliverQueuedCalls();

    // A device whose channels were not enabled when it was reported (its
    // group has no camera yet) and are enabled now, without telling anyone.
    GroupRef AddWaitingDevice(const StrGUID &guid, int channels);
    // Event 14 and one event 15 per channel, on the device manager's thread.
    void BeginBurst(const StrGUID &guid, int channels);
    // The groups loaded, and a burst of a device's first cameras left open.
    GroupRef OpenBurst(const StrGUID &guid, int channels, int burst);

    // What a second connection reads: only committed rows.
    int ReadCommittedInt(const std::string &sql);
    std::string ReadCommittedText(const std::string &sql);
    // Nesting depth of the "Entity" connection's transaction.
    int TransactionDepth();
    // Commits of the "Entity" connection (autocommitted statements each
    // count one) since the last ResetCommitCount.
    int CommitCount() const { return s_commits.load(); }
    void ResetCommitCount() { s_commits = 0; }

    std::unique_ptr<CObserverDataHub> m_observerHub;
    std::unique_ptr<CNetworkDataHub> m_dataHub;

private:
    class CallCounter;
    static int OnCommit(void *);

    std::unique_ptr<CallCounter> m_calls;
    static std::atomic<int> s_commits;
};

} // namespace test
} // namespace talvix
