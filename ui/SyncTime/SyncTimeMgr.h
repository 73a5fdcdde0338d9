#pragma once
// The daily clock synchronisation: a thread that, once a second, compares
// the configured synchronisation time with the local clock and, when it is
// due, asks every device to take the computer's time, then reports the
// devices that failed as one event notice on the GUI thread, their names
// apart and each with why. Each run is logged: a line for the run and a
// Warn line for each device that failed, with why.
//
// A firing is due when the latest occurrence of the configured time lies in
// (previous pass, now]: a pass that skips the configured second still fires
// once, and nothing fires twice. A clock set back fires nothing until the
// window reaches the time again; a setting that is not "hh:mm:ss" never
// fires. The thread stops when the application is about to quit.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QMutex>
#include <QString>
#include <QThread>

#include "widgetry/UiSingleton.h"

class CSyncTimeMgr : public QThread, public Widgetry::CUiSingleton<CSyncTimeMgr>
{
    Q_OBJECT

public:
    CSyncTimeMgr();
    ~CSyncTimeMgr() override;

    // False when the thread runs already (it goes on; a time other than the
    // one last logged is logged as the time it now keeps).
    bool StartCheck();
    // Ends the thread and waits for it: at most the pass under way.
    void StopCheck();

    // Whether a firing is due for the configured time text between the two
    // times (milliseconds since 1970, local time of day): Algorithm above.
    static bool IsDue(const std::string &strSyncTime, int64_t nPreviousMs, int64_t nNowMs);

    // Test seams: the clock the thread reads (milliseconds since 1970; the
    // system clock by default) and its pause between passes (1000 ms).
    static void SetClockForTest(const std::function<int64_t()> &clock);
    static void SetPauseForTest(int nMilliseconds);

signals:
    void SignalCheckTimeOver();

public slots:
    void OnCheckResult();

protected:
    void run() override;

private:
    // The log lines of a run (any thread).
    static void LogRun(const std::vector<std::string> &succeeded, const std::vector<std::string> &failed,
                       const std::vector<QString> &reasons);

private:
    QMutex m_mutex;                    // guards the two lists and the writes of the run flag
    std::atomic<bool> m_bRun{false};
    std::vector<std::string> m_succeeded; // names of the last firing
    std::vector<std::string> m_failed;
    std::vector<QString> m_reasons;    // why each of m_failed failed
    std::mutex m_pauseMutex;           // the pause ends early when the flag is cleared
    std::condition_variable m_pauseCv;
    std::string m_strToldTime;         // the time the log last gave (StartCheck's thread)
};
