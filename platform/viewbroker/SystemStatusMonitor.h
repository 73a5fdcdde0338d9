#pragma once
// The UI data controller's system status monitor: watches the folders where
// pictures and clips are saved. Its owner makes it with CreateInstance (with
// or without a parent; a second call answers the object already made) and
// ends it with DeleteInstance. The stand-in records its calls.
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

private:
    QString m_strSnapshotPath;
    QString m_strRecordPath;
    bool m_bWatching = false;
};

} // namespace ViewBroker
