// The controller's side of the main window and the status monitor's usage
// figures.
#include <gtest/gtest.h>

#include <QWidget>

#include "callrecorder/CallRecorder.h"
#include "viewbroker/PublicClientController.h"
#include "viewbroker/SystemStatusMonitor.h"

using ViewBroker::CPublicClientController;
using ViewBroker::CSystemStatusMonitor;

TEST(ControllerMainWindowTest, KeepsTheWindowGuardedAndRecordsTheAlarmListenerStop)
{
    CallRecorder::Clear();
    CPublicClientController *controller = CPublicClientController::CreateInstance();
    {
        QWidget window;
        controller->SetMainWindowPtr(&window);
        EXPECT_EQ(&window, controller->GetMainWindowPtr());
    }
    EXPECT_EQ(nullptr, controller->GetMainWindowPtr()) << "a window gone is forgotten";
    controller->UninitAlarmListener();
    EXPECT_EQ((std::vector<std::string>{"ViewBroker CPublicClientController::SetMainWindowPtr(set)",
                                        "ViewBroker CPublicClientController::UninitAlarmListener()"}),
              CallRecorder::Texts("ViewBroker"));
    CPublicClientController::DeleteInstance();
}

TEST(SystemStatusMonitorTest, UsagesComeFromProcUnlessATestSetsThem)
{
    CSystemStatusMonitor *monitor = CSystemStatusMonitor::CreateInstance();
    monitor->GetCpuUsage();
    monitor->GetNetUsage();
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
    CSystemStatusMonitor::SetUsagesForTest(150, -1, 37);
    EXPECT_EQ(150, monitor->GetNetUsage());
    EXPECT_EQ(-1, monitor->GetCpuUsage());
    EXPECT_EQ(37, monitor->GetMemUsage());
    CSystemStatusMonitor::ClearUsagesForTest();
    EXPECT_LE(monitor->GetMemUsage(), 100);
    CSystemStatusMonitor::DeleteInstance();
}
