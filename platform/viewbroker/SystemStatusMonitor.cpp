/*
 * Holds the snapshot folder, the recording folder and a watching flag, and notes construction and
 * each change with CallRecorder before the member is set. The destructor clears the singleton's
 * reference.
 */
#include "viewbroker/SystemStatusMonitor.h"

#include "callrecorder/CallRecorder.h"

namespace ViewBroker {

CSystemStatusMonitor::CSystemStatusMonitor(QObject *pParent) : QObject(pParent)
{
    // Recorded under CreateInstance although it runs for any construction, with the parent noted
    // only as present or null.
    CallRecorder::Record("ViewBroker", "CSystemStatusMonitor::CreateInstance",
                         pParent != nullptr ? "parent" : "null");
}

CSystemStatusMonitor::~CSystemStatusMonitor()
{
    // Deleted with its parent rather than through DeleteInstance: forget it.
    Forget(this);
}

void CSystemStatusMonitor::SetSnapshotPath(const QString &strPath)
{
    CallRecorder::Record("ViewBroker", "CSystemStatusMonitor::SetSnapshotPath",
                         CallRecorder::Quote(strPath.toStdString()));
    m_strSnapshotPath = strPath;
}

void CSystemStatusMonitor::SetRecordPath(const QString &strPath)
{
    CallRecorder::Record("ViewBroker", "CSystemStatusMonitor::SetRecordPath",
                         CallRecorder::Quote(strPath.toStdString()));
    m_strRecordPath = strPath;
}

void CSystemStatusMonitor::BeginWatch()
{
    CallRecorder::Record("ViewBroker", "CSystemStatusMonitor::BeginWatch");
    // Only the flag changes: neither folder is looked at here, so the paths may be set before or
    // after.
    m_bWatching = true;
}

void CSystemStatusMonitor::EndWatch()
{
    CallRecorder::Record("ViewBroker", "CSystemStatusMonitor::EndWatch");
    m_bWatching = false;
}

} // namespace ViewBroker
