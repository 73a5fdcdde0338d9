#pragma once
// The observer hub: device callbacks on the device plug-in's threads ask it
// to change the entity model, and it carries each request to the GUI thread.
// Every interface call emits a signal connected to the hub's own slot with
// the automatic connection type: from another thread the call is queued and
// runs later on the GUI thread, in the order the calling thread made it; on
// the GUI thread it runs at once, inside the call.
#include <string>

#include <QObject>

#include "CommonTypes.h"
#include "DataHubInterface.h"

namespace talvix {

class CObserverDataHub : public QObject, public IObserverDataHub
{
    Q_OBJECT

public:
    // Create on the GUI thread: the slots run on the thread the hub lives on.
    explicit CObserverDataHub(QObject *parent = nullptr);
    ~CObserverDataHub() override;

    void TransactionBegin() override;
    void TransactionCommit() override;
    void SyncGroupName(ID idGroup, const std::string &strGroupName) override;
    void CreateGroup(const StrGUID &strDeviceGUID) override;
    void DeleteGroup(const StrGUID &strDeviceGUID) override;
    void CreateCamera(ID idGroup, const StrGUID &strChannelGUID) override;
    void SyncCameraName(ID idCamera, const std::string &strCameraName) override;
    void DisableCamera(ID idGroup, const StrGUID &strChannelGUID) override;

signals:
    void SignalTransactionBegin();
    void SignalTransactionCommit();
    void SignalSyncGroupName(talvix::ID idGroup, const std::string &strGroupName);
    void SignalCreateGroup(const talvix::StrGUID &strDeviceGUID);
    void SignalDeleteGroup(const talvix::StrGUID &strDeviceGUID);
    void SignalCreateCamera(talvix::ID idGroup, const talvix::StrGUID &strChannelGUID);
    void SignalSyncCameraName(talvix::ID idCamera, const std::string &strCameraName);
    void SignalDisableCamera(talvix::ID idGroup, const talvix::StrGUID &strChannelGUID);

private slots:
    void OnTransactionBegin();
    void OnTransactionCommit();
    void OnSyncGroupName(talvix::ID idGroup, const std::string &strGroupName);
    void OnCreateGroup(const talvix::StrGUID &strDeviceGUID);
    void OnDeleteGroup(const talvix::StrGUID &strDeviceGUID);
    void OnCreateCamera(talvix::ID idGroup, const talvix::StrGUID &strChannelGUID);
    void OnSyncCameraName(talvix::ID idCamera, const std::string &strCameraName);
    void OnDisableCamera(talvix::ID idGroup, const talvix::StrGUID &strChannelGUID);
};

} // namespace talvix
