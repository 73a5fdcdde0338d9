// The controller's side of the main window and the status monitor's usage
// figures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include <QWidget>

#include "callrecorder/CallRecorder.h"
#include "viewbroker/PublicClientController.h"
#include "viewbroker/SystemStatusMonitor.h"

using ViewBroker::CPublicClientController;
using ViewBroker::CSystemStatusMonitor;

namespace {

// This process's processor time so far, in clock ticks.
long long OwnTicks()
{
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or a closing parenthesis,
    // so counting starts after the last one. Skipping two characters lands on field 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    // Fields 14 and 15 are the user and system time; the earlier ones are read only to get past
    // them.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::stoll(field);
    return ticks;
}

// Memory in use in whole percent, as /proc/meminfo tells it.
int MemoryInUse()
{
    std::ifstream in("/proc/meminfo");
    std::string key;
    double kb = 0, total = 0, available = 0;
    while (in >> key >> kb) {
        if (key == "MemTotal:")
            total = kb;
        else if (key == "MemAvailable:")
            available = kb;
        // Drops the rest of the line, such as the "kB" unit, which would otherwise be read as the
        // next key.
        in.ignore(1 << 10, '\n');
    }
    // Adding 0.5 before the cast rounds to the nearest percent: 74.6 becomes 75.1 and is cut to
    // 75.
    return static_cast<int>((total - available) * 100.0 / total + 0.5);
}

} // namespace

TEST(ControllerMainWindowTest, KeepsTheWindowGuardedAndRecordsTheAlarmListenerStop)
{
    CallRecorder::Clear();
    CPublicClientController *controller = CPublicClientController::CreateInstance();
    {
        // The inner scope destroys the window while the controller still has it set.
        QWidget window;
        controller->SetMainWindowPtr(&window);
        EXPECT_EQ(&window, controller->GetMainWindowPtr());
    }
    EXPECT_EQ(nullptr, controller->GetMainWindowPtr()) << "a window gone is forgotten";
    controller->UninitAlarmListener();
    // The whole list is compared, so neither reading the window back nor its destruction may add
    // an entry. This is why the recorder is cleared at the start.
    EXPECT_EQ((std::vector<std::string>{"ViewBroker CPublicClientController::SetMainWindowPtr(set)",
                                        "ViewBroker CPublicClientController::UninitAlarmListener()"}),
              CallRecorder::Texts("ViewBroker"));
    CPublicClientController::DeleteInstance();
}

TEST(SystemStatusMonitorTest, UsagesComeFromProcUnlessATestSetsThem)
{
    CSystemStatusMonitor *monitor = CSystemStatusMonitor::CreateInstance();
    // The results are dropped: these calls only give the later ones an earlier reading to measure
    // from.
    monitor->GetCpuUsage();
    monitor->GetNetUsage();
    // The second round follows almost at once, so the figures must stay in range even over a very
    // short interval.
    for (int round = 0; round < 2; ++round) {
        const int cpu = monitor->GetCpuUsage();
        const int mem = monitor->GetMemUsage();
        const int net = monitor->GetNetUsage();
        EXPECT_GE(cpu, 0);
        EXPECT_LE(cpu, 100);
        EXPECT_GT(mem, 0) << "a running system uses memory";
        EXPECT_LE(mem, 100);
        EXPECT_GE(net, 0);
    }
    // A processor busy since the last call shows; the memory figure is
    // what /proc/meminfo says.
    monitor->GetCpuUsage();
    // Being volatile keeps the compiler from removing the loop that burns the time.
    volatile unsigned long spin = 0;
    // Waits for processor time, not wall time, so the load is real even on a busy machine. At the
    // usual 100 ticks a second, 5 ticks are 50 ms.
    for (const long long start = OwnTicks(); OwnTicks() < start + 5;)
        for (int i = 0; i < 100000; ++i)
            spin = spin + 1;
    EXPECT_GT(monitor->GetCpuUsage(), 0);
    // The two readings are taken at different moments, hence the tolerance of 2.
    EXPECT_NEAR(MemoryInUse(), monitor->GetMemUsage(), 2);
    // The order is network, processor, memory. The values come back unclamped, even 150 and -1.
    CSystemStatusMonitor::SetUsagesForTest(150, -1, 37);
    EXPECT_EQ(150, monitor->GetNetUsage());
    EXPECT_EQ(-1, monitor->GetCpuUsage());
    EXPECT_EQ(37, monitor->GetMemUsage());
    CSystemStatusMonitor::ClearUsagesForTest();
    EXPECT_LE(monitor->GetMemUsage(), 100);
    CSystemStatusMonitor::DeleteInstance();
}
