/*
 * Checks that a scoped timer reports its elapsed time on destruction, to the log and to the debug
 * output, and only above its threshold. A fake clock makes the elapsed time exact; clock and sink
 * are global hooks, set first and reset at the end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "TimePrint.h"
#include "vyr/VyrTest.h"
#include "zezoz/LogCapture.h"

using comm_method::CTimePrint;

namespace {
std::atomic<int64_t> g_now{1000};
int64_t FakeClock() { return g_now.load(); }
} // namespace

TEST(TimePrint, LogsOnlyStrictlyAboveItsThreshold)
{
    CTimePrint::SetClockForTest(&FakeClock);
    auto capture = Zezoz::CCaptureAppender::Attach();
    std::vector<std::string> debugOutput;
    VYR_SetDebugOutputSinkForTest([&](const std::string &text) { debugOutput.push_back(text); });

    struct Case
    {
        int elapsed;
        bool logs;
    };
    for (const Case c : {Case{5, false}, Case{6, true}, Case{0, false}}) {
        capture->Clear();
        debugOutput.clear();
        {
            CTimePrint timer("talvix::CPluginManager::InitPrivate", "tag", 5);
            // Advanced while the timer lives: the first case goes from 1000 to 1005, and 5 is not
            // above 5; the second adds 6 and logs.
            g_now += c.elapsed;
        }
        const auto events = capture->Events();
        ASSERT_EQ(events.size(), c.logs ? 1u : 0u) << c.elapsed;
        if (!c.logs)
            continue;
        const std::string text = "Exit function:talvix::CPluginManager::InitPrivate, Spend Time: " +
                                 std::to_string(c.elapsed);
        EXPECT_EQ(events[0].message, text);
        EXPECT_EQ(events[0].level, "DEBUG");
        EXPECT_EQ(events[0].logger, "talvix::CPluginManager::InitPrivate");
        EXPECT_EQ(events[0].file, "logical/Common/TimePrint");
        EXPECT_EQ(events[0].function, "comm_method::CTimePrint::~CTimePrint(void)");
        EXPECT_EQ(debugOutput, std::vector<std::string>{text});
    }

    capture->Clear();
    {
        CTimePrint timer("f", "", 0);
        // With threshold 0 and 100 elapsed it would log, so the silence comes from this call.
        timer.SetEnable(false);
        g_now += 100;
    }
    EXPECT_TRUE(capture->Events().empty());

    // The sink refers to the local debugOutput and must not outlive it.
    VYR_SetDebugOutputSinkForTest(nullptr);
    capture->Detach();
    CTimePrint::SetClockForTest(nullptr);
}
