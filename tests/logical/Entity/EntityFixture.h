#pragma once
// A program folder of its own with a fresh "Entity" database, the notify
// loop running, a fake device manager registered, and test doubles of the
// two hubs: calls from any thread are queued and run, in order, when the test
// thread (standing for the GUI thread) pumps them.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DataHubInterface.h"
#include "FakeDeviceManager.h"
#include "GroupManager.h"
#include "ProgramFolder.h"

namespace talvix {
namespace test {

class QueuedCalls
{
public:
    void Push(std::function<void()> call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    // Runs queued calls until none is left; answers how many ran.
    int Run()
    {
        int n = 0;
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_calls.empty())
                    return n;
                call = std::move(m_calls.front());
                m_calls.pop_front();
            }
            call();
            ++n;
        }
    }

private:
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls;
};

// Follows the observer hub's slot steps.
class FakeObserverHub : public IObserverDataHub
{
public:
    explicit FakeObserverHub(QueuedCalls &queue) : m_queue(queue) {}
    void TransactionBegin() override;
    void TransactionCommit() override;
    void SyncGroupName(ID idGroup, const std::string &strGroupName) override;
    void CreateGroup(const StrGUID &strDeviceGUID) override;
    void DeleteGroup(const StrGUID &strDeviceGUID) override;
    void CreateCamera(ID idGroup, const StrGUID &strChannelGUID) override;
    void SyncCameraName(ID idCamera, const std::string &strCameraName) override;
    void DisableCamera(ID idGroup, const StrGUID &strChannelGUID) override;

    std::vector<std::string> calls; // names of the calls made, in order (test thread only)

private:
    void Queue(const std::string &name, std::function<void()> slot);
    QueuedCalls &m_queue;
};

// Carries camera removals the way the network data hub does.
class FakeNetworkHub : public INetworkDataHub
{
public:
    explicit FakeNetworkHub(QueuedCalls &queue) : m_queue(queue) {}
    void SignalDeleteCamera(const Zezoz::CScopedRefptr<CDeleteCameraInterrupted> &) override {}
    void SignalDeleteCamera(ID idGroup, ID idCamera) override;
    void SignalDeleteCameraList(const Zezoz::CScopedRefptr<CDeleteCameraListInterrupted> &) override {}
    void SignalCreateCamera(const Zezoz::CScopedRefptr<CCreateCameraInterrupted> &) override {}
    void SignalModifyCamera(const Zezoz::CScopedRefptr<CModifyCameraInterrupted> &) override {}
    void SignalModifyCameraIndex(const Zezoz::CScopedRefptr<CModifyCameraIndexInterrupted> &) override {}
    void SignalDeleteGroup(const Zezoz::CScopedRefptr<CDeleteGroupInterrupted> &) override {}
    void SignalCreateGroup(const Zezoz::CScopedRefptr<CCreateGroupInterrupted> &) override {}
    void SignalModifyGroup(const Zezoz::CScopedRefptr<CModifyGroupInterrupted> &) override {}
    void SignalModifyGroupIndex(const Zezoz::CScopedRefptr<CModifyGroupIndexInterrupted> &) override {}
    void SignalLogoutDevice(const AbstractDeviceStruct &) override {}
    void SignalRefreshDeviceOnlineState(const AbstractDeviceStruct &) override {}

private:
    QueuedCalls &m_queue;
};

class EntityTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    CGroupManager *Manager();
    // Lets the fake device manager's thread finish, runs the queued hub
    // calls, and repeats until nothing is left.
    void Pump();
    // Waits until every notification posted so far has run.
    void FlushNotifications();
    int ReadInt(const std::string &sql);
    std::string ReadText(const std::string &sql);
    void Exec(const std::string &sql);
    // Makes every insert into and update of the table fail until AllowWrites.
    void RefuseWrites(const std::string &table);
    void AllowWrites(const std::string &table);

    ProgramFolder m_folder;
    std::string m_root;
    std::string m_dir;
    QueuedCalls m_queue;
    std::unique_ptr<fakes::FakeDeviceManager> m_devices;
    std::unique_ptr<FakeObserverHub> m_hub;
    std::unique_ptr<FakeNetworkHub> m_networkHub;
};

} // namespace test
} // namespace talvix
