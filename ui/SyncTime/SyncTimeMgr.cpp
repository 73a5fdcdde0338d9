#include "SyncTimeMgr.h"

#include <chrono>
#include <ctime>

#include <QCoreApplication>
#include <QStringList>

#include "DeviceManager.h"
#include "GuiThread.h"
#include "SystemManager.h"
#include "viewbroker/InformationMgr.h"
#include "widgetry/TextConvert.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

#define kSource "ui/SyncTime/SyncTimeMgr"

namespace {

constexpr int kPauseMs = 1000;
const char kLogger[] = "Talvix.SyncTimeMgr";

std::mutex &SeamMutex()
{
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}
std::function<int64_t()> &Clock()
{
    static std::function<int64_t()> clock;
    return clock;
}
int &Pause()
{
    static int pause = kPauseMs;
    return pause;
}

int64_t NowMs()
{
    std::function<int64_t()> clock;
    {
        std::lock_guard<std::mutex> lock(SeamMutex());
        clock = Clock();
    }
    if (clock)
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int PauseMs()
{
    std::lock_guard<std::mutex> lock(SeamMutex());
    return Pause();
}

// "hh:mm:ss" of the 24-hour clock; false for any other text.
bool ParseTime(const std::string &text, int &h, int &m, int &s)
{
    if (text.size() != 8 || text[2] != ':' || text[5] != ':')
        return false;
    for (size_t i : {0, 1, 3, 4, 6, 7})
        if (text[i] < '0' || text[i] > '9')
            return false;
    h = (text[0] - '0') * 10 + (text[1] - '0');
    m = (text[3] - '0') * 10 + (text[4] - '0');
    s = (text[6] - '0') * 10 + (text[7] - '0');
    return h < 24 && m < 60 && s < 60;
}

// The local time h:m:s of the day of t, days later (negative: earlier).
int64_t LocalTimeOfDay(std::time_t t, int days, int h, int m, int s)
{
    std::tm local;
    if (localtime_r(&t, &local) == nullptr)
        return -1;
    local.tm_mday += days;
    local.tm_hour = h;
    local.tm_min = m;
    local.tm_sec = s;
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local));
}

std::string ConfiguredTime()
{
    talvix::ISystemConfig *config = Zezoz::CSingleton<talvix::CSystemManager>::Instance()->GetSystemConfig();
    return config != nullptr ? config->GetSyncTime() : std::string();
}

} // namespace

CSyncTimeMgr::CSyncTimeMgr()
{
    Talvix::MoveToGuiThread(this);
    connect(this, &CSyncTimeMgr::SignalCheckTimeOver, this, &CSyncTimeMgr::OnCheckResult);
    // The thread reads the settings and the device list: it ends before
    // the shut-down frees them.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &CSyncTimeMgr::StopCheck);
}

CSyncTimeMgr::~CSyncTimeMgr()
{
    StopCheck();
}

void CSyncTimeMgr::SetClockForTest(const std::function<int64_t()> &clock)
{
    std::lock_guard<std::mutex> lock(SeamMutex());
    Clock() = clock;
}

void CSyncTimeMgr::SetPauseForTest(int nMilliseconds)
{
    std::lock_guard<std::mutex> lock(SeamMutex());
    Pause() = nMilliseconds;
}

bool CSyncTimeMgr::StartCheck()
{
    const bool running = isRunning();
    // The start is told, and so is a new time while it runs (the thread
    // takes it at its next pass): a firing to come leaves no other trace
    // before it. Told before the thread starts, so that the log never has
    // a run before it.
    const std::string configured = ConfiguredTime();
    if (!running || configured != m_strToldTime) {
        m_strToldTime = configured;
        Zezoz::CSingleton<Zezoz::CLog>::Instance()->Info(
            kLogger,
            Zezoz::FormatLogText("The daily time synchronization of devices is on: at %s every day.",
                                 configured.c_str()),
            ZEZOZ_LOCATION(kSource, "bool CSyncTimeMgr::StartCheck()"));
    }
    if (!running) {
        QMutexLocker lock(&m_mutex);
        m_bRun = true;
    }
    if (!running)
        start();
    return !running && !isFinished();
}

void CSyncTimeMgr::StopCheck()
{
    {
        QMutexLocker lock(&m_mutex);
        std::lock_guard<std::mutex> pause(m_pauseMutex);
        m_bRun = false;
    }
    m_pauseCv.notify_all();
    // Not under the mutex: a firing under way finishes.
    wait();
}

bool CSyncTimeMgr::IsDue(const std::string &strSyncTime, int64_t nPreviousMs, int64_t nNowMs)
{
    int h = 0, m = 0, s = 0;
    if (!ParseTime(strSyncTime, h, m, s) || nNowMs <= nPreviousMs)
        return false;
    const std::time_t now = static_cast<std::time_t>(nNowMs / 1000 - (nNowMs % 1000 < 0 ? 1 : 0));
    // The latest occurrence at or before now: today's, else yesterday's.
    int64_t latest = LocalTimeOfDay(now, 0, h, m, s);
    if (latest < 0)
        return false;
    if (latest * 1000 > nNowMs)
        latest = LocalTimeOfDay(now, -1, h, m, s);
    return latest >= 0 && latest * 1000 > nPreviousMs && latest * 1000 <= nNowMs;
}

void CSyncTimeMgr::run()
{
    int64_t previous = NowMs() - 1000;
    while (m_bRun.load()) {
        const std::string configured = ConfiguredTime();
        const int64_t now = NowMs();
        if (IsDue(configured, previous, now)) {
            // Asked without the lock held; the lists change under it.
            std::vector<std::string> succeeded, failed;
            std::vector<QString> reasons;
            CDeviceManager::Instance()->SyncAllDevicesTime(succeeded, failed, reasons);
            LogRun(succeeded, failed, reasons);
            {
                QMutexLocker lock(&m_mutex);
                m_succeeded.swap(succeeded);
                m_failed.swap(failed);
                m_reasons.swap(reasons);
            }
            emit SignalCheckTimeOver();
        }
        // A clock set back gives an empty window once; the next window
        // starts where the clock is now.
        previous = now;
        std::unique_lock<std::mutex> pause(m_pauseMutex);
        m_pauseCv.wait_for(pause, std::chrono::milliseconds(PauseMs()), [this] { return !m_bRun.load(); });
    }
}

void CSyncTimeMgr::LogRun(const std::vector<std::string> &succeeded, const std::vector<std::string> &failed,
                          const std::vector<QString> &reasons)
{
    Zezoz::CLog *log = Zezoz::CSingleton<Zezoz::CLog>::Instance();
    const Zezoz::CLocationInfo where = ZEZOZ_LOCATION(kSource, "void CSyncTimeMgr::run()");
    for (size_t i = 0; i < failed.size(); ++i)
        log->Warn(kLogger,
                  Zezoz::FormatLogText("The daily time synchronization of device [%s] failed: %s", failed[i].c_str(),
                                       (i < reasons.size() ? reasons[i] : QString()).toUtf8().constData()),
                  where);
    log->Info(kLogger,
              Zezoz::FormatLogText("The daily time synchronization ran: %zu of %zu devices took the time.",
                                   succeeded.size(), succeeded.size() + failed.size()),
              where);
}

void CSyncTimeMgr::OnCheckResult()
{
    std::vector<std::string> failed;
    std::vector<QString> reasons;
    {
        QMutexLocker lock(&m_mutex);
        failed = m_failed;
        reasons = m_reasons;
    }
    if (failed.empty())
        return;
    // The names apart, as Batch SyncTime joins them; then why, a line each.
    QStringList names;
    QString why;
    for (size_t i = 0; i < failed.size(); ++i) {
        const QString name = Widgetry::ConvertToUnicode(failed[i]);
        names << name;
        if (i < reasons.size() && !reasons[i].isEmpty())
            why += QLatin1Char('\n') + name + QStringLiteral(": ") + reasons[i];
    }
    ViewBroker::CInformationMgr::ShowEventInformation(names.join(QStringLiteral(", ")) + QLatin1Char(' ') +
                                                      tr("device synchronization failed.") + why);
}
