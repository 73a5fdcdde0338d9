#pragma once
// The two hubs that carry requests from other threads to the GUI thread.
// Operations are declared in slot order.
#include <string>

#include "CommonTypes.h"
#include "DeviceManagerInterface.h"
#include "zezoz/RefCounted.h"

namespace talvix {

// Device-side notifications that change the entity model, raised on the
// device plug-in's threads and acted on by the hub on the GUI thread.
class IObserverDataHub
{
public:
    virtual ~IObserverDataHub() = default;                                          // [0]
    virtual void TransactionBegin() = 0;                                            // [1]
    virtual void TransactionCommit() = 0;                                           // [2]
    virtual void SyncGroupName(ID idGroup, const std::string &strGroupName) = 0;    // [3]
    virtual void CreateGroup(const StrGUID &strDeviceGUID) = 0;                     // [4]
    virtual void DeleteGroup(const StrGUID &strDeviceGUID) = 0;                     // [5]
    virtual void CreateCamera(ID idGroup, const StrGUID &strChannelGUID) = 0;       // [6]
    virtual void SyncCameraName(ID idCamera, const std::string &strCameraName) = 0; // [7]
    virtual void DisableCamera(ID idGroup, const StrGUID &strChannelGUID) = 0;      // [8]
};

// Request records of the network data hub (reference-counted; sender and
// slot share one).
class CDeleteCameraInterrupted;
class CDeleteCameraListInterrupted;
class CCreateCameraInterrupted;
class CModifyCameraInterrupted;
class CModifyCameraIndexInterrupted;
class CDeleteGroupInterrupted;
class CCreateGroupInterrupted;
class CModifyGroupInterrupted;
class CModifyGroupIndexInterrupted;

// Group and camera requests that arise on threads other than the GUI thread.
class INetworkDataHub
{
public:
    virtual ~INetworkDataHub() = default;                                                    // [0]
    virtual void SignalDeleteCamera(const Zezoz::CScopedRefptr<CDeleteCameraInterrupted> &) = 0; // [1]
    virtual void SignalDeleteCamera(ID idGroup, ID idCamera) = 0;                           // [2]
    virtual void SignalDeleteCameraList(const Zezoz::CScopedRefptr<CDeleteCameraListInterrupted> &) = 0; // [3]
    virtual void SignalCreateCamera(const Zezoz::CScopedRefptr<CCreateCameraInterrupted> &) = 0; // [4]
    virtual void SignalModifyCamera(const Zezoz::CScopedRefptr<CModifyCameraInterrupted> &) = 0; // [5]
    virtual void SignalModifyCameraIndex(const Zezoz::CScopedRefptr<CModifyCameraIndexInterrupted> &) = 0; // [6]
    virtual void SignalDeleteGroup(const Zezoz::CScopedRefptr<CDeleteGroupInterrupted> &) = 0;  // [7]
    virtual void SignalCreateGroup(const Zezoz::CScopedRefptr<CCreateGroupInterrupted> &) = 0;  // [8]
    virtual void SignalModifyGroup(const Zezoz::CScopedRefptr<CModifyGroupInterrupted> &) = 0;  // [9]
    virtual void SignalModifyGroupIndex(const Zezoz::CScopedRefptr<CModifyGroupIndexInterrupted> &) = 0; // [10]
    virtual void SignalLogoutDevice(const AbstractDeviceStruct &) = 0;                       // [11]
    virtual void SignalRefreshDeviceOnlineState(const AbstractDeviceStruct &) = 0;           // [12]
};

} // namespace talvix
