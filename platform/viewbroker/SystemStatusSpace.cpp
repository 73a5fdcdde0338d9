// The system status monitor's free-space checks of the save folders.
#include "viewbroker/SystemStatusMonitor.h"

#include <mutex>

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include "callrecorder/CallRecorder.h"

namespace ViewBroker {

namespace {

// Guards g_freeSpaceHook, which one thread may replace while another is calling it.
std::mutex g_hookMutex;
CSystemStatusMonitor::FreeSpaceHook g_freeSpaceHook;

// Free bytes of the disk the folder is (or would be) on; -1 when unknown.
qint64 FreeBytes(const QString &strPath)
{
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        // The hook runs with the mutex held, so it must not call SetFreeSpaceForTest or one of the
        // space checks itself: std::mutex cannot be locked twice by one thread.
        if (g_freeSpaceHook)
            return g_freeSpaceHook(strPath);
    }
    QString path = QDir::cleanPath(QFileInfo(strPath).absoluteFilePath());
    // Climbs until a folder exists: with only /data present, /data/clips/today is measured at
    // /data. The test for the root ends the loop in any case.
    while (!QFileInfo::exists(path) && path != QDir::rootPath())
        path = QFileInfo(path).absolutePath();
    const QStorageInfo storage(path);
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

bool Enough(const char *operation, const QString &strPath, qint64 needed)
{
    // An unknown size comes back as -1, which is below both limits and so counts as not enough.
    const bool enough = FreeBytes(strPath) >= needed;
    CallRecorder::Record("ViewBroker", operation, CallRecorder::Quote(strPath.toStdString()));
    return enough;
}

} // namespace

bool CSystemStatusMonitor::IsRecordSpaceEnoughForPath(const QString &strPath)
{
    return Enough("CSystemStatusMonitor::IsRecordSpaceEnoughForPath", strPath, kRecordSpaceBytes);
}

bool CSystemStatusMonitor::IsSnapshotSpaceEnoughForPath(const QString &strPath)
{
    return Enough("CSystemStatusMonitor::IsSnapshotSpaceEnoughForPath", strPath, kSnapshotSpaceBytes);
}

bool CSystemStatusMonitor::IsSnapshotSpaceEnough()
{
    return Enough("CSystemStatusMonitor::IsSnapshotSpaceEnough", m_strSnapshotPath, kSnapshotSpaceBytes);
}

void CSystemStatusMonitor::SetFreeSpaceForTest(const FreeSpaceHook &hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_freeSpaceHook = hook;
}

} // namespace ViewBroker
