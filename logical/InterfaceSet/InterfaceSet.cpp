/*
 * Holds the current device manager, upgrade-server manager and two data hubs as atomic pointers
 * and passes calls on to the device manager. Each forwarder builds a CDeviceManagerUse on its
 * stack, which reads the pointer and counts the call in, and counts it out again when the
 * forwarder returns. SetDeviceManager swaps the pointer, moves new calls to the other of two
 * counters and waits for the old counter to reach zero.
 */
#include "InterfaceSet.h"

namespace talvix {

// A forwarded call's hold on the device manager it read: counted in under
// the registry's lock, which is then released for the call itself.
class CInterfaceSet::CDeviceManagerUse
{
public:
    explicit CDeviceManagerUse(CInterfaceSet &set) : m_set(set)
    {
        // The pointer, the slot and the count are taken under one lock. Otherwise SetDeviceManager
        // could swap and finish waiting between the read and the increment, and the old manager
        // would be called after it returned.
        std::lock_guard<std::mutex> lock(m_set.m_mutex);
        m_manager = m_set.m_pDeviceManager.load();
        m_slot = m_set.m_generation & 1u;
        if (m_manager != nullptr)
            ++m_set.m_users[m_slot];
    }
    ~CDeviceManagerUse()
    {
        // Without a manager nothing was counted in, so nothing may be counted out.
        if (m_manager == nullptr)
            return;
        std::lock_guard<std::mutex> lock(m_set.m_mutex);
        if (--m_set.m_users[m_slot] == 0)
            m_set.m_usersDone.notify_all();
    }
    // A copy would count out a second time for a single count in.
    CDeviceManagerUse(const CDeviceManagerUse &) = delete;
    CDeviceManagerUse &operator=(const CDeviceManagerUse &) = delete;

    IAbstractDeviceManager *Get() const { return m_manager; }
    bool ModuleIs(const std::string &name) const
    {
        // True implies a manager is present, so callers use Get() afterwards without another null
        // check.
        return m_manager != nullptr && m_manager->GetModuleName() == name;
    }

private:
    CInterfaceSet &m_set;
    IAbstractDeviceManager *m_manager = nullptr;
    // Kept from construction, because m_generation may have moved on by the time the call ends.
    unsigned m_slot = 0;
};

CInterfaceSet::CInterfaceSet() = default;

CInterfaceSet::~CInterfaceSet() = default;

void CInterfaceSet::SetDeviceManager(IAbstractDeviceManager *manager)
{
    // m_setMutex is taken before m_mutex and stays held through the wait. With only two slots, a
    // second setter let in early would direct new calls into the slot still being drained. Going
    // from generation 4 to 5 drains slot 0, and generation 6 would count in slot 0 again.
    std::lock_guard<std::mutex> setLock(m_setMutex);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_pDeviceManager.store(manager);
    // Calls that start from now on count in the new generation; the previous
    // setter waited its own predecessor out, so only the last generation can
    // still have calls running.
    const unsigned previous = m_generation & 1u;
    ++m_generation;
    // The wait releases m_mutex, which running calls need in order to count themselves out.
    m_usersDone.wait(lock, [&] { return m_users[previous] == 0; });
}

void CInterfaceSet::SetUpgradeServerManager(IAbstractUpgradeServerManager *manager)
{
    // Returns at once: users are counted for the device manager only.
    m_pUpgradeServerManager.store(manager);
}

void CInterfaceSet::SetNetworkDataHub(INetworkDataHub *hub)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pNetworkDataHub.store(hub);
}

void CInterfaceSet::SetObserverDataHub(IObserverDataHub *hub)
{
    m_pObserverDataHub.store(hub);
}

// The pointer comes without a count, so SetDeviceManager does not wait for work done directly
// through it.
IAbstractDeviceManager *CInterfaceSet::GetDeviceManager() const
{
    return m_pDeviceManager.load();
}

IAbstractUpgradeServerManager *CInterfaceSet::GetUpgradeServerManager() const
{
    return m_pUpgradeServerManager.load();
}

INetworkDataHub *CInterfaceSet::GetNetworkDataHub() const
{
    return m_pNetworkDataHub.load();
}

IObserverDataHub *CInterfaceSet::GetObserverDataHub() const
{
    return m_pObserverDataHub.load();
}

IAbstractDeviceManager *CInterfaceSet::GetAbstractDeviceManager() const
{
    return m_pDeviceManager.load();
}

IBaseAbstractDeviceManager *CInterfaceSet::FindManager(const std::string &moduleName)
{
    {
        // The inner block ends the hold before the upgrade-server manager is asked. The device
        // manager wins if both have the name.
        CDeviceManagerUse use(*this);
        if (use.ModuleIs(moduleName))
            return use.Get();
    }
    IAbstractUpgradeServerManager *upgrade = m_pUpgradeServerManager.load();
    if (upgrade != nullptr && upgrade->GetModuleName() == moduleName)
        return upgrade;
    return nullptr;
}

IAbstractChannel *CInterfaceSet::FindChannel(const StrGUID &channelGUID, const std::string &)
{
    CDeviceManagerUse use(*this);
    return use.Get() ? use.Get()->FindChannel(channelGUID) : nullptr;
}

bool CInterfaceSet::ReleaseChannel(IAbstractChannel *channel)
{
    CDeviceManagerUse use(*this);
    return use.Get() ? use.Get()->ReleaseChannel(channel) : false;
}

bool CInterfaceSet::ReleaseDevice(IAbstractDevice *device)
{
    CDeviceManagerUse use(*this);
    return use.Get() ? use.Get()->ReleaseDevice(device) : false;
}

bool CInterfaceSet::GetDeviceInfo(AbstractDeviceStruct &info, int loginHandle)
{
    CDeviceManagerUse use(*this);
    if (!use.Get())
        return false;
    // Filled separately so that a call that fails halfway leaves the caller's record as it was.
    AbstractDeviceStruct filled;
    if (!use.Get()->GetDeviceInfo(filled, loginHandle))
        return false;
    info = filled;
    return true;
}

bool CInterfaceSet::DeleteDeviceOfManager(const StrGUID &deviceGUID, int, const std::string &managerName)
{
    // One hold spans the find, the log-out and the release, so all three reach the same manager.
    CDeviceManagerUse use(*this);
    if (!use.ModuleIs(managerName))
        return false;
    IAbstractDevice *device = use.Get()->FindDevice(deviceGUID);
    if (device == nullptr)
        return false;
    // Must come before ReleaseDevice, after which the device pointer is no longer used here.
    device->PrepareLogout();
    use.Get()->ReleaseDevice(device);
    return true;
}

IAbstractChannel *CInterfaceSet::FindChannelOfManager(const StrGUID &channelGUID,
                                                      const std::string &managerName)
{
    CDeviceManagerUse use(*this);
    return use.ModuleIs(managerName) ? use.Get()->FindChannel(channelGUID) : nullptr;
}

bool CInterfaceSet::GetDeviceInfoEx(AbstractDeviceStruct &info, int value)
{
    CDeviceManagerUse use(*this);
    if (!use.Get())
        return false;
    AbstractDeviceStruct filled;
    if (!use.Get()->GetDeviceInfoEx(filled, value))
        return false;
    info = filled;
    return true;
}

bool CInterfaceSet::CheckManagerFlag20(int a, int b, int c)
{
    CDeviceManagerUse use(*this);
    return use.Get() ? use.Get()->CheckManagerFlag20(a, b, c) : false;
}

bool CInterfaceSet::CheckManagerFlag24(int a, int b)
{
    CDeviceManagerUse use(*this);
    return use.Get() ? use.Get()->CheckManagerFlag24(a, b) : false;
}

bool CInterfaceSet::CheckManagerFlag23(int a, int b, const std::string &managerName)
{
    CDeviceManagerUse use(*this);
    return use.ModuleIs(managerName) ? use.Get()->CheckManagerFlag23(a, b) : false;
}

} // namespace talvix
