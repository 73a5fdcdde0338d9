#pragma once
// The network data hub: group and camera requests that arise on threads
// other than the GUI thread (a channel that is gone, a device to log out
// after an exchange exception, the request records). Its interface
// operations are its own signals, each connected to a slot of the hub with
// the automatic connection type: from another thread the request is queued
// and runs on the GUI thread, in the calling thread's order; on the GUI
// thread it runs at once, inside the call. SignalRefreshDeviceOnlineState
// has no slot.
#include <QObject>

#include "CommonTypes.h"
#include "DataHubInterface.h"
#include "DeviceManagerInterface.h"
#include "NetworkDataHubRecords.h"
#include "zezoz/RefCounted.h"

namespace talvix {

class CNetworkDataHub : public QObject, public INetworkDataHub
{
    Q_OBJECT

public:
    // Create on the GUI thread: the slots run on the thread the hub lives on.
    explicit CNetworkDataHub(QObject *parent = nullptr);
    ~CNetworkDataHub() override;

signals:
    void SignalDeleteCamera(talvix::ID idGroup, talvix::ID idCamera) override;
    void SignalLogoutDevice(const talvix::AbstractDeviceStruct &struDeviceStruct) override;
    void SignalRefreshDeviceOnlineState(const talvix::AbstractDeviceStruct &struDeviceStruct) override;
    void SignalDeleteCamera(
        const Zezoz::CScopedRefptr<talvix::CDeleteCameraInterrupted> &srInterrupted) override;
    void SignalDeleteCameraList(
        const Zezoz::CScopedRefptr<talvix::CDeleteCameraListInterrupted> &srInterrupted) override;
    void SignalCreateCamera(
        const Zezoz::CScopedRefptr<talvix::CCreateCameraInterrupted> &srInterrupted) override;
    void SignalModifyCamera(
        const Zezoz::CScopedRefptr<talvix::CModifyCameraInterrupted> &srInterrupted) override;
    void SignalModifyCameraIndex(
        const Zezoz::CScopedRefptr<talvix::CModifyCameraIndexInterrupted> &srInterrupted) override;
    void SignalDeleteGroup(
        const Zezoz::CScopedRefptr<talvix::CDeleteGroupInterrupted> &srInterrupted) override;
    void SignalCreateGroup(
        const Zezoz::CScopedRefptr<talvix::CCreateGroupInterrupted> &srInterrupted) override;
    void SignalModifyGroup(
        const Zezoz::CScopedRefptr<talvix::CModifyGroupInterrupted> &srInterrupted) override;
    void SignalModifyGroupIndex(
        const Zezoz::CScopedRefptr<talvix::CModifyGroupIndexInterrupted> &srInterrupted) override;

private slots:
    void OnDeleteCamera(talvix::ID idGroup, talvix::ID idCamera);
    void OnLogoutDevice(const talvix::AbstractDeviceStruct &struDeviceStruct);
    void OnDeleteCamera(const Zezoz::CScopedRefptr<talvix::CDeleteCameraInterrupted> &srInterrupted);
    void OnDeleteCameraList(
        const Zezoz::CScopedRefptr<talvix::CDeleteCameraListInterrupted> &srInterrupted);
    void OnCreateCamera(const Zezoz::CScopedRefptr<talvix::CCreateCameraInterrupted> &srInterrupted);
    void OnModifyCamera(const Zezoz::CScopedRefptr<talvix::CModifyCameraInterrupted> &srInterrupted);
    void OnModifyCameraIndex(
        const Zezoz::CScopedRefptr<talvix::CModifyCameraIndexInterrupted> &srInterrupted);
    void OnDeleteGroup(const Zezoz::CScopedRefptr<talvix::CDeleteGroupInterrupted> &srInterrupted);
    void OnCreateGroup(const Zezoz::CScopedRefptr<talvix::CCreateGroupInterrupted> &srInterrupted);
    void OnModifyGroup(const Zezoz::CScopedRefptr<talvix::CModifyGroupInterrupted> &srInterrupted);
    void OnModifyGroupIndex(
        const Zezoz::CScopedRefptr<talvix::CModifyGroupIndexInterrupted> &srInterrupted);
};

} // namespace talvix
