/*
 * Keeps the entries of the voice broadcast and the names of links being ended. SetDeviceState and
 * RemoveDevice pass an open handle to DropLink before its entry goes, and TakeDroppedName hands
 * out the name when the controller reports the result.
 */
#include "BroadcastMgr.h"

#include "BroadcastCtrl.h"
#include "DeviceManagerInterface.h"
#include "zezoz/Singleton.h"

CBroadcastMgr::CBroadcastMgr() = default;

bool CBroadcastMgr::IsSameDevice(talvix::IBaseAbstractDevice *a, talvix::IBaseAbstractDevice *b)
{
    // A null matches nothing, not even another null.
    if (a == nullptr || b == nullptr)
        return false;
    return a->GetDeviceIP() == b->GetDeviceIP() && a->GetDeviceValue4() == b->GetDeviceValue4();
}

void CBroadcastMgr::DropLink(talvix::IBaseAbstractDevice *device, int handle)
{
    // Noted before the request, because the entry that names the device is removed right after and
    // the result carries only the handle.
    m_dropped[handle] = device != nullptr ? device->GetDeviceName() : std::string();
    Zezoz::CSingleton<talvix::CBroadcastCtrl>::Instance()->DelDevice(handle);
}

void CBroadcastMgr::SetDeviceState(talvix::IBaseAbstractDevice *device, int channel, bool started, int handle)
{
    // Walked backwards, so removing an element shifts only those already visited.
    for (int i = m_devices.size() - 1; i >= 0; --i) {
        const BroadcastEntry old = m_devices[i];
        if (old.channel != channel || !IsSameDevice(old.device, device))
            continue;
        // With old handle 5, a new handle 8 or -1 drops link 5, while a new 5 keeps it.
        if (old.handle != -1 && old.handle != handle)
            DropLink(old.device, old.handle);
        m_devices.remove(i);
    }
    m_devices.append(BroadcastEntry{device, channel, started, handle});
}

void CBroadcastMgr::RemoveDevice(talvix::IBaseAbstractDevice *device, int channel)
{
    for (int i = m_devices.size() - 1; i >= 0; --i) {
        // A copy, since the element itself is removed below.
        const BroadcastEntry old = m_devices[i];
        if (old.channel != channel || !IsSameDevice(old.device, device))
            continue;
        if (old.handle != -1)
            DropLink(old.device, old.handle);
        m_devices.remove(i);
    }
}

bool CBroadcastMgr::ContainsDevice(talvix::IBaseAbstractDevice *device, int channel) const
{
    return FindDevice(device, channel, nullptr);
}

bool CBroadcastMgr::FindDevice(talvix::IBaseAbstractDevice *device, int channel, BroadcastEntry *entry) const
{
    for (const BroadcastEntry &e : m_devices)
        if (e.channel == channel && IsSameDevice(e.device, device)) {
            if (entry != nullptr)
                *entry = e;
            return true;
        }
    return false;
}

std::string CBroadcastMgr::TakeDroppedName(int handle)
{
    auto it = m_dropped.find(handle);
    if (it == m_dropped.end())
        return std::string();
    const std::string name = it->second;
    m_dropped.erase(it);
    return name;
}
