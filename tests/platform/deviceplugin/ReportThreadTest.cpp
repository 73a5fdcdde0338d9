// The plug-in's report thread stopped or destroyed from its own work: an
// observer that unloads the plug-in while a report is delivered.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

#include "ReportThread.h"

using DevicePlugin::CReportThread;

namespace {

// Holds the first report until the test has queued the rest behind it.
class Gate
{
public:
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [this] { return m_open; });
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_cond.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_open = false;
};

TEST(ReportThread, OwnerDestroyedFromItsOwnWorkRunsWhatIsQueuedAndEnds)
{
    auto owner = std::make_unique<CReportThread>();
    ASSERT_TRUE(owner->Start(nullptr, 0));
    Gate gate;
    std::atomic<bool> laterRan{false};
    std::promise<bool> destroyed;
    ASSERT_TRUE(owner->Post([&gate] { gate.Wait(); }));
    ASSERT_TRUE(owner->Post([&owner, &laterRan, &destroyed] {
        owner.reset();
        destroyed.set_value(laterRan.load());
    }));
    ASSERT_TRUE(owner->Post([&laterRan] { laterRan = true; }));
    gate.Open();
    // The report queued behind the destroying one ran inside the destruction.
    EXPECT_TRUE(destroyed.get_future().get());
    EXPECT_EQ(nullptr, owner);
}

TEST(ReportThread, StoppedFromItsOwnWorkRefusesPostsAndStartsAgain)
{
    CReportThread reports;
    ASSERT_TRUE(reports.Start(nullptr, 0));
    std::promise<bool> stopped;
    ASSERT_TRUE(reports.Post([&reports, &stopped] {
        reports.Stop();
        reports.Flush(); // on the thread itself: returns at once
        stopped.set_value(!reports.IsRunning() && !reports.Post([] {}));
    }));
    EXPECT_TRUE(stopped.get_future().get());

    std::atomic<bool> ran{false};
    ASSERT_TRUE(reports.Start(nullptr, 0));
    ASSERT_TRUE(reports.Post([&ran] { ran = true; }));
    reports.Flush();
    EXPECT_TRUE(ran.load());
    reports.Stop();
    EXPECT_FALSE(reports.IsRunning());
}

} // namespace
