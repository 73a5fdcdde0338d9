// The system status monitor's free-space answers.
#include <atomic>

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include "callrecorder/CallRecorder.h"
#include "viewbroker/SystemStatusMonitor.h"

namespace ViewBroker {

namespace {
std::atomic<int> g_snapshotSpaceAnswer{-1};
} // namespace

bool CSystemStatusMonitor::IsSnapshotSpaceEnough()
{
    CallRecorder::Record("ViewBroker", "CSystemStatusMonitor::IsSnapshotSpaceEnough");
    const int answer = g_snapshotSpaceAnswer.load();
    if (answer >= 0)
        return answer == 1;
    // The folder may not be made yet: its nearest existing folder holds it.
    QFileInfo folder(m_strSnapshotPath.isEmpty() ? QDir::currentPath() : m_strSnapshotPath);
    while (!folder.exists() && !folder.isRoot() && folder.absolutePath() != folder.absoluteFilePath())
        folder = QFileInfo(folder.absolutePath());
    const QStorageInfo storage(folder.absoluteFilePath());
    return storage.isValid() && static_cast<uint64_t>(storage.bytesAvailable()) >= kMinSnapshotSpace;
}

void CSystemStatusMonitor::SetSnapshotSpaceEnoughForTest(int nAnswer)
{
    g_snapshotSpaceAnswer = nAnswer;
}

} // namespace ViewBroker
