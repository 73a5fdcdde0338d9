#pragma once
// The process-wide registry of the interfaces the logic layer uses but does
// not own: the device manager and upgrade-server manager of the manager
// plug-ins, and the two hubs of the application. It owns none of them.
//
// Forwarders call the device manager without holding the registry's lock:
// each counts itself in as a user of the manager it read, and
// SetDeviceManager, after storing the new pointer, waits until every call
// into the old manager has returned. So no forwarded call overlaps the
// replacement, and once SetDeviceManager returns the old manager is no longer
// called through the registry, while forwarders never block each other or a
// device manager that calls back into the registry. SetDeviceManager must not
// be called from inside a forwarded call.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "DataHubInterface.h"
#include "DeviceManagerInterface.h"

namespace talvix {

class CInterfaceSet
{
public:
    CInterfaceSet();
    virtual ~CInterfaceSet();

    CInterfaceSet(const CInterfaceSet &) = delete;
    CInterfaceSet &operator=(const CInterfaceSet &) = delete;

    // Null clears. Returns once no forwarded call into the previous manager
    // is running.
    void SetDeviceManager(IAbstractDeviceManager *manager);
    virtual void SetUpgradeServerManager(IAbstractUpgradeServerManager *manager);
    void SetNetworkDataHub(INetworkDataHub *hub);
    void SetObserverDataHub(IObserverDataHub *hub);

    IAbstractDeviceManager *GetDeviceManager() const;
    IAbstractUpgradeServerManager *GetUpgradeServerManager() const;
    INetworkDataHub *GetNetworkDataHub() const;
    IObserverDataHub *GetObserverDataHub() const;
    // Alike to GetDeviceManager.
    IAbstractDeviceManager *GetAbstractDeviceManager() const;

    // The device manager, else the upgrade-server manager, whose module name
    // equals moduleName; null when neither does.
    IBaseAbstractDeviceManager *FindManager(const std::string &moduleName);

    // Forwarders: false or null without a device manager.
    // managerName is not consulted (callers pass an empty text).
    IAbstractChannel *FindChannel(const StrGUID &channelGUID, const std::string &managerName);
    bool ReleaseChannel(IAbstractChannel *channel);
    bool ReleaseDevice(IAbstractDevice *device);
    // On success copies the manager's record into info; else info is untouched.
    bool GetDeviceInfo(AbstractDeviceStruct &info, int loginHandle);
    // Prepares the device for log-out and hands it back, when the device
    // manager's module name is managerName and it knows the device. The
    // integer is not consulted.
    bool DeleteDeviceOfManager(const StrGUID &deviceGUID, int value, const std::string &managerName);
    // As FindChannel, but null unless the module name is managerName.
    IAbstractChannel *FindChannelOfManager(const StrGUID &channelGUID, const std::string &managerName);
    // As GetDeviceInfo, through the manager's GetDeviceInfoEx.
    bool GetDeviceInfoEx(AbstractDeviceStruct &info, int value);
    bool CheckManagerFlag20(int a, int b, int c);
    bool CheckManagerFlag24(int a, int b);
    // False unless the module name is managerName.
    bool CheckManagerFlag23(int a, int b, const std::string &managerName);

private:
    class CDeviceManagerUse;

    std::atomic<IAbstractDeviceManager *> m_pDeviceManager{nullptr};
    std::atomic<IAbstractUpgradeServerManager *> m_pUpgradeServerManager{nullptr};
    std::atomic<INetworkDataHub *> m_pNetworkDataHub{nullptr};
    std::atomic<IObserverDataHub *> m_pObserverDataHub{nullptr};

    std::mutex m_setMutex;  // one SetDeviceManager at a time, held while it waits
    std::mutex m_mutex;     // guards the pointer stores, generation and users
    std::condition_variable m_usersDone;
    unsigned m_generation = 0;      // counts SetDeviceManager calls
    int m_users[2] = {0, 0};        // calls running, by generation parity
};

} // namespace talvix
