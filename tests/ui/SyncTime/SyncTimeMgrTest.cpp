// The daily synchronisation: when a firing is due on the local clock, and
// the thread on a test clock over fake devices logged in to the simulated
// network.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

#include <log4cxx/logger.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

#include "DeviceLogin.h"
#include "ScreenSize.h"
#include "Common/DeviceManager.h" // the UI-side list, not the plug-in's
#include "FakeDeviceManager.h"
#include "SyncTimeMgr.h"
#include "SystemManager.h"
#include "WindowsLeft.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkTest.h"
#include "endpointgate/EndpointGateTest.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/InformationDlg.h"
#include "zezoz/LogCapture.h"
#include "zezoz/Singleton.h"

namespace {

// Milliseconds of a local time on 2024-03-10 plus days.
int64_t At(int h, int m, int s, int ms = 0, int days = 0)
{
    std::tm t = {};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 10 + days;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t)) * 1000 + ms;
}

// How many firings the passes at these times give (the first pass's
// previous time is one second before it).
int Firings(const std::string &setting, const std::vector<int64_t> &passes)
{
    int fired = 0;
    int64_t previous = passes.front() - 1000;
    for (int64_t now : passes) {
        fired += CSyncTimeMgr::IsDue(setting, previous, now) ? 1 : 0;
        previous = now;
    }
    return fired;
}

TEST(SyncTimeDueTest, EachDayFiresOnceWhateverThePassesSkip)
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    std::vector<int64_t> every400ms;
    for (int64_t t = At(10, 59, 58); t < At(11, 0, 3); t += 400)
        every400ms.push_back(t);
    struct Case
    {
        const char *name;
        std::string setting;
        std::vector<int64_t> passes;
        int fired;
    };
    const Case cases[] = {
        {"skipped second", "11:00:00", {At(10, 59, 59, 600), At(11, 0, 1, 100)}, 1},
        {"every 0.4 s", "11:00:00", every400ms, 1},
        {"exact second", "11:00:00", {At(10, 59, 59), At(11, 0, 0), At(11, 0, 1)}, 1},
        {"next day again", "11:00:00", {At(10, 59, 59), At(11, 0, 1), At(10, 59, 59, 0, 1), At(11, 0, 1, 0, 1)}, 2},
        {"first pass a moment after", "11:00:00", {At(11, 0, 0, 500)}, 1},
        {"first pass later", "11:00:00", {At(11, 0, 2)}, 0},
        {"clock set back", "11:00:00", {At(10, 59, 59), At(11, 0, 1), At(10, 59, 50), At(10, 59, 55)}, 1},
        {"set back then reached again", "11:00:00",
         {At(10, 59, 59), At(11, 0, 1), At(10, 59, 59), At(11, 0, 1)}, 2},
        {"midnight", "00:00:00", {At(23, 59, 59, 900), At(0, 0, 1, 0, 1)}, 1},
        {"not a time", "11:0:00", {At(10, 59, 59), At(11, 0, 1)}, 0},
        {"hour 24", "24:00:00", {At(23, 59, 59), At(0, 0, 1, 0, 1)}, 0},
        {"empty", "", {At(10, 59, 59), At(11, 0, 1)}, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Firings(c.setting, c.passes), c.fired) << c.name;
}

class SyncTimeMgrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EndpointGateTest::Reset();
        Widgetry::CUiSingleton<CDeviceManager>::DestroyInstanceForTest();
        ViewBroker::CInformationMgr::ClearShownNotices();
        DeviceSim::Device d = talvix::test::SimDevice("DAILY0", "02:00:00:00:03:10", "192.0.2.90");
        d.name = "Gate";
        d.clockOffset = 120;
        ASSERT_NO_FATAL_FAILURE(talvix::test::UseSimulatedDevices({d}));
        DLK_DEVICEINFO_V40 info;
        m_devices.AddDevice(m_devices.MakeDevice("g-gate", "Gate", 0, talvix::test::LoginDevice(d, &info)));
        m_devices.AddDevice(m_devices.MakeDevice("g-yard", "Yard", 0, -1));
        // Added through the cloud account: no device login.
        auto cloud = m_devices.MakeDevice("g-front", "Front Gate", 0, -1);
        talvix::fakes::FakeDevice::Identity identity;
        identity.value4 = 100;
        cloud->SetIdentity(identity);
        m_devices.AddDevice(cloud);
        m_devices.Flush();
        m_rootLevel = log4cxx::Logger::getRootLogger()->getLevel();
        log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getAll());
        m_capture = Zezoz::CCaptureAppender::Attach();
        m_controller = ViewBroker::CPublicClientController::CreateInstance();
        m_controller->InitManager(&m_devices, nullptr, nullptr);
        CDeviceManager::Instance();
        Zezoz::CSingleton<talvix::CSystemManager>::Instance()->GetSystemConfig()->SetSyncTime("11:00:00");
        CSyncTimeMgr::SetPauseForTest(1);
        CSyncTimeMgr::SetClockForTest([this] { return NextTime(); });
    }
    void TearDown() override
    {
        m_capture->Detach();
        log4cxx::Logger::getRootLogger()->setLevel(m_rootLevel);
        Widgetry::CUiSingleton<CSyncTimeMgr>::DestroyInstanceForTest();
        CSyncTimeMgr::SetClockForTest({});
        CSyncTimeMgr::SetPauseForTest(1000);
        Widgetry::CUiSingleton<CDeviceManager>::DestroyInstanceForTest();
        m_controller->UnitManager();
        ViewBroker::CPublicClientController::DeleteInstance();
        EndpointGateTest::Reset();
        talvix::test::ResetSimulatedDevices();
        // The notices the synchronisation thread handed over go as their
        // timers would take them; nothing else stays on the screen.
        QCoreApplication::processEvents();
        talvix::test::CloseNotices();
        EXPECT_EQ(talvix::test::WindowsLeft(), QStringList());
    }

    // The scripted times, then the last one again.
    int64_t NextTime()
    {
        std::lock_guard<std::mutex> lock(m_timeMutex);
        ++m_reads;
        if (m_times.size() > 1) {
            const int64_t t = m_times.front();
            m_times.pop_front();
            return t;
        }
        return m_times.empty() ? 0 : m_times.front();
    }
    void Script(const std::vector<int64_t> &times)
    {
        std::lock_guard<std::mutex> lock(m_timeMutex);
        m_times.assign(times.begin(), times.end());
    }
    // Waits until the thread has read the clock past the script.
    void WaitForScript()
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_timeMutex);
                if (m_times.size() <= 1 && m_reads > 0)
                    break;
            }
            std::this_thread::yield();
        }
        const int reads = Reads();
        while (Reads() < reads + 2)
            std::this_thread::yield();
    }
    // The daily synchronisation's log lines, "LEVEL message".
    std::vector<std::string> SyncLines() const
    {
        std::vector<std::string> lines;
        for (const Zezoz::CCapturedLogEvent &event : m_capture->Events())
            if (event.logger == "Talvix.SyncTimeMgr")
                lines.push_back(event.level + " " + event.message);
        return lines;
    }
    int Reads()
    {
        std::lock_guard<std::mutex> lock(m_timeMutex);
        return m_reads;
    }

    talvix::fakes::FakeDeviceManager m_devices;
    ViewBroker::CPublicClientController *m_controller = nullptr;
    std::shared_ptr<Zezoz::CCaptureAppender> m_capture;
    log4cxx::LevelPtr m_rootLevel;
    std::mutex m_timeMutex;
    std::deque<int64_t> m_times;
    int m_reads = 0;
};

TEST_F(SyncTimeMgrTest, FiresOnceAndNamesTheFailedDeviceOnTheGuiThread)
{
    setenv("TZ", "UTC", 1);
    tzset();
    CSyncTimeMgr *mgr = CSyncTimeMgr::Instance();
    std::atomic<int> fired{0};
    QObject::connect(mgr, &CSyncTimeMgr::SignalCheckTimeOver, mgr, [&] { ++fired; }, Qt::DirectConnection);
    Script({At(10, 59, 59, 600), At(10, 59, 59, 600), At(11, 0, 1, 100), At(11, 0, 1, 500)});
    ASSERT_TRUE(mgr->StartCheck());
    EXPECT_FALSE(mgr->StartCheck());
    WaitForScript();
    mgr->StopCheck();
    EXPECT_FALSE(mgr->isRunning());
    EXPECT_EQ(fired.load(), 1);
    int64_t offset = -1;
    DeviceSim::CDeviceNetwork::Instance().GetClockOffset("DAILY0", &offset);
    EXPECT_EQ(offset, 0);

    QCoreApplication::processEvents();
    std::vector<ViewBroker::CInformationMgr::Record> failures;
    for (const auto &r : ViewBroker::CInformationMgr::GetRecords())
        if (r.strKind == "ShowEventInformation" && r.strText.contains("failed"))
            failures.push_back(r);
    // The names apart, each failure with why.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].strText.toStdString(),
              "Yard, Front Gate device synchronization failed.\n"
              "Yard: It is not logged in.\n"
              "Front Gate: It was added through the cloud account and has no device login.");
    EXPECT_EQ(failures[0].thread, std::this_thread::get_id());
    EXPECT_EQ(ViewBroker::CInformationMgr::GetEvents().front(), "Gate set time success.");
    // The per-device notice was raised on the synchronisation thread and is
    // shown by the GUI thread (a widget made elsewhere would not be one of
    // the application's windows).
    QStringList shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *notice = qobject_cast<QLabel *>(w); notice != nullptr && w->objectName() == "ViewBrokerNotice")
            shown << notice->text();
    EXPECT_TRUE(shown.contains("Gate set time success.")) << shown.join('|').toStdString();

    // The log keeps the start (once: the second start changed nothing) and
    // what the notice told: a Warn line for each device that failed, with
    // why, and a line for the run.
    EXPECT_EQ(SyncLines(), (std::vector<std::string>{
                         "INFO The daily time synchronization of devices is on: at 11:00:00 every day.",
                         "WARN The daily time synchronization of device [Yard] failed: It is not logged in.",
                         "WARN The daily time synchronization of device [Front Gate] failed: It was added through "
                         "the cloud account and has no device login.",
                         "INFO The daily time synchronization ran: 1 of 3 devices took the time."}));
}

// A daily synchronisation of 40 devices that are not logged in, on a real
// screen of 800x600, 1024x768 and 1280x1024: its notice shows its first
// lines whole and how many more there are, within the screen; its whole
// text is in the log once.
TEST_F(SyncTimeMgrTest, FortyFailedDevicesShowTheirStartAndHowManyMoreWithinTheScreen)
{
    setenv("TZ", "UTC", 1);
    tzset();
    for (int i = 1; i <= 40; ++i)
        m_devices.AddDevice(m_devices.MakeDevice("g-cam" + std::to_string(i), "Camera " + std::to_string(i), 0, -1));
    m_devices.Flush();
    QCoreApplication::processEvents();
    const talvix::test::CNoticesKeptOpen keptOpen;
    talvix::test::CScreenSizeBack back;
    CSyncTimeMgr *mgr = CSyncTimeMgr::Instance();
    for (const QSize size : {QSize(800, 600), QSize(1024, 768), QSize(1280, 1024)}) {
        SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        talvix::test::SetScreen(QRect(QPoint(0, 0), size));
        ViewBroker::CInformationMgr::ClearShownNotices();
        m_capture->Clear();
        Script({At(10, 59, 59, 600), At(10, 59, 59, 600), At(11, 0, 1, 100), At(11, 0, 1, 500)});
        ASSERT_TRUE(mgr->StartCheck());
        WaitForScript();
        mgr->StopCheck();
        QCoreApplication::processEvents();

        QString whole;
        for (const auto &r : ViewBroker::CInformationMgr::GetRecords())
            if (r.strKind == "ShowEventInformation" && r.strText.contains("synchronization failed"))
                whole = r.strText;
        const QStringList lines = whole.split('\n');
        ASSERT_EQ(lines.size(), 43) << whole.toStdString(); // the names, then 42 reasons
        // This run's notice, the only one of its kind on the screen.
        std::vector<QLabel *> notices;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *label = qobject_cast<QLabel *>(w);
                label != nullptr && label->isVisible() && label->text().contains("synchronization failed"))
                notices.push_back(label);
        ASSERT_EQ(notices.size(), 1u) << talvix::test::WindowsLeft().join('\n').toStdString();
        QLabel *notice = notices.front();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(area.contains(notice->frameGeometry()))
            << notice->x() << "," << notice->y() << " " << notice->width() << "x" << notice->height();
        EXPECT_LE(notice->heightForWidth(notice->width()), notice->height()) << "the text shown is cut";
        const QStringList shown = notice->text().split('\n');
        ASSERT_GE(shown.size(), 2);
        EXPECT_EQ(lines.mid(0, shown.size() - 1), shown.mid(0, shown.size() - 1));
        EXPECT_EQ(shown.back(), QString("... and %1 more").arg(lines.size() - (shown.size() - 1)));
        int logged = 0;
        for (const Zezoz::CCapturedLogEvent &event : m_capture->Events())
            logged += event.message.find(whole.toStdString()) != std::string::npos ? 1 : 0;
        EXPECT_EQ(logged, 1) << "the whole text in the log once";
        talvix::test::CloseNotices();
    }
}

// A new time while the synchronisation is on is logged as the time it now
// keeps; saving the same time again logs nothing.
TEST_F(SyncTimeMgrTest, ANewTimeWhileItIsOnIsLogged)
{
    Script({At(10, 0, 0)});
    CSyncTimeMgr *mgr = CSyncTimeMgr::Instance();
    ASSERT_TRUE(mgr->StartCheck());
    Zezoz::CSingleton<talvix::CSystemManager>::Instance()->GetSystemConfig()->SetSyncTime("12:30:00");
    EXPECT_FALSE(mgr->StartCheck());
    EXPECT_FALSE(mgr->StartCheck());
    EXPECT_TRUE(mgr->isRunning());
    mgr->StopCheck();
    EXPECT_EQ(SyncLines(), (std::vector<std::string>{
                         "INFO The daily time synchronization of devices is on: at 11:00:00 every day.",
                         "INFO The daily time synchronization of devices is on: at 12:30:00 every day."}));
}

TEST_F(SyncTimeMgrTest, StopsWithinAPassAndWhenTheApplicationQuits)
{
    CSyncTimeMgr::SetPauseForTest(60 * 60 * 1000); // a pause that only a stop ends
    Script({At(10, 0, 0)});
    CSyncTimeMgr *mgr = CSyncTimeMgr::Instance();
    ASSERT_TRUE(mgr->StartCheck());
    while (Reads() < 2)
        std::this_thread::yield();
    mgr->StopCheck();
    EXPECT_FALSE(mgr->isRunning());

    // Quitting stops it before the event loop returns.
    ASSERT_TRUE(mgr->StartCheck());
    bool runningAfterQuit = true;
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    runningAfterQuit = mgr->isRunning();
    EXPECT_FALSE(runningAfterQuit);
}

} // namespace
