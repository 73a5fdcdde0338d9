#pragma once
// The UI data controller's system status monitor: watches the folders where
// pictures and clips are saved. Its owner makes it with CreateInstance (with
// or without a parent; a second call answers the object already made) and
// ends it with DeleteInstance. The stand-in records its calls.
#include <chrono>
#include <cstdint>
#include <functional>

#include <QObject>
#include <QString>

#include "widgetry/ObjectSingleton.h"

namespace ViewBroker {

class CSystemStatusMonitor : public QObject, public Widgetry::CObjectSingleton<CSystemStatusMonitor>
{
public:
    explicit CSystemStatusMonitor(QObject *pParent = nullptr);
    ~CSystemStatusMonitor() override;

    void SetSnapshotPath(const QString &strPath);
    void SetRecordPath(const QString &strPath);
    void BeginWatch();
    void EndWatch();

    QString GetSnapshotPath() const { return m_strSnapshotPath; }
    QString GetRecordPath() const { return m_strRecordPath; }
    bool IsWatching() const { return m_bWatching; }

    // Whole percentages in use now, read from /proc (GUI thread): the
    // processor since the previous call (since start-up at the first), the
    // memory not available, and the network's bytes over every interface
    // but the loopback since the previous call against their link speeds
    // (1 Gbit/s where none is told; 0 at the first call). -1 when the
    // figure cannot be read. Tests may set the answers instead.
    int GetNetUsage();
    int GetCpuUsage();
    int GetMemUsage();
    static void SetUsagesForTest(int nNet, int nCpu, int nMem);
    static void ClearUsagesForTest();

    // Whether the disk of the folder (or of its nearest existing parent) has
    // room: kRecordSpaceBytes free for recordings, kSnapshotSpaceBytes for
    // pictures. Recorded; tests may answer the free bytes of a folder.
    static constexpr qint64 kRecordSpaceBytes = 1024LL * 1024 * 1024;
    static constexpr qint64 kSnapshotSpaceBytes = 100LL * 1024 * 1024;
    bool IsRecordSpaceEnoughForPath(const QString &strPath);
    bool IsSnapshotSpaceEnoughForPath(const QString &strPath);
    bool IsSnapshotSpaceEnough();
    using FreeSpaceHook = std::function<qint64(const QString &strPath)>;
    static void SetFreeSpaceForTest(const FreeSpaceHook &hook);

private:
    uint64_t m_cpuTotal = 0;
    uint64_t m_cpuIdle = 0;
    uint64_t m_netBits = 0;
    std::chrono::steady_clock::time_point m_netTime;
    bool m_bNetSampled = false;

    QString m_strSnapshotPath;
    QString m_strRecordPath;
    bool m_bWatching = false;
};

} // namespace ViewBroker
