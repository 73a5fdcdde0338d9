/*
 * Simulates a device manager with its devices and channels, for tests that change values, fire
 * events and check that the host gives everything back. Lookups hand out raw pointers and count
 * them as handles until they are released. AddDevice, RemoveDevice and the Fire methods queue
 * their notifications, which one worker thread delivers in order; Flush waits for that queue. The
 * device tables and handle counts share m_mutex, the queue has its own mutex, and each channel and
 * device guards its own values.
 */
#include "FakeDeviceManager.h"

#include <algorithm>

namespace talvix {
namespace fakes {

FakeChannel::FakeChannel(const StrGUID &guid, const FakeChannelValues &values)
    : m_guid(guid), m_values(values)
{
}

std::string FakeChannel::GetName()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values.elementName;
}

ChannelRecord FakeChannel::GetChannelRecord()
{
    // Value and Text each lock m_mutex, which is not recursive, so this method must not hold it
    // itself. The two fields are therefore read under separate locks.
    ChannelRecord r;
    r.value0 = Value(8);
    r.text1 = Text(8);
    return r;
}

std::string FakeChannel::GetChannelName()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values.name;
}

bool FakeChannel::IsEnabled()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values.enabled;
}

bool FakeChannel::GetChannelFlag30()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values.flag30;
}

bool FakeChannel::GetChannelFlag33()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counted so that a test can tell through Flag33Calls how often the flag was asked for;
    // reading it through Values does not count.
    ++m_flag33Calls;
    return m_values.flag33;
}

int FakeChannel::Flag33Calls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_flag33Calls;
}

bool FakeChannel::GetChannelFlag34()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values.flag34;
}

void FakeChannel::GetSupportedVideoLevels(SupportedVideoLevels &levels)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    levels = m_values.levels;
}

bool FakeChannel::AddObserver(IAbstractChannelObserver *observer)
{
    return m_observers.Add(observer);
}

bool FakeChannel::RemoveObserver(IAbstractChannelObserver *observer)
{
    return m_observers.Remove(observer);
}

bool FakeChannel::RemoveObserverSync(IAbstractChannelObserver *observer)
{
    return m_observers.RemoveSync(observer);
}

void FakeChannel::SetValues(const FakeChannelValues &values)
{
    // Replaces the whole set, including the enabled flag, but leaves the flag33 call count. No
    // observer is told; a test fires the event itself with FireChannelEvent.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values = values;
}

void FakeChannel::SetEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_values.enabled = enabled;
}

FakeChannelValues FakeChannel::Values()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values;
}

int FakeChannel::Value(int op)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values.values[op];
}

std::string FakeChannel::Text(int op)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_values.texts[op];
}

FakeDevice::FakeDevice(const StrGUID &guid, const std::string &name, int loginID)
    : m_guid(guid), m_loginID(loginID), m_name(name)
{
}

std::string FakeDevice::GetDeviceName()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_name;
}

void FakeDevice::SetName(const std::string &name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_name = name;
}

void FakeDevice::SetIdentity(const Identity &identity)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_identity = identity;
}

FakeDevice::Identity FakeDevice::GetIdentity()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_identity;
}

std::string FakeDevice::GetDeviceSerial()
{
    const std::string serial = GetIdentity().serial;
    // An identity without a serial still gives one that differs between devices: GUID "d1" yields
    // "SERIAL-d1".
    return serial.empty() ? "SERIAL-" + m_guid : serial;
}

std::string FakeDevice::GetDeviceIP()
{
    const std::string ip = GetIdentity().ip;
    return ip.empty() ? "127.0.0.1" : ip;
}

std::string FakeDevice::GetDeviceIPv4()
{
    const std::string ipv4 = GetIdentity().ipv4;
    return ipv4.empty() ? GetDeviceIP() : ipv4;
}

FakeDeviceManager::FakeDeviceManager(const std::string &moduleName)
    : m_moduleName(moduleName), m_thread([this] { Run(); })
{
}

FakeDeviceManager::~FakeDeviceManager()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        // Set under the lock, so the worker can't miss it between testing its condition and going
        // to sleep.
        m_stop = true;
    }
    m_queueCv.notify_all();
    // Queued work uses this object's observers, so the worker must have finished before the
    // members are destroyed.
    m_thread.join();
}

void FakeDeviceManager::Run()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    for (;;) {
        m_queueCv.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // Tested instead of m_stop: work still queued when the destructor runs is delivered before
        // the thread ends.
        if (m_queue.empty())
            return;
        std::function<void()> work = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        // Work runs unlocked, so an observer may call back into the manager or post more work.
        // m_busy covers this gap, in which the queue can be empty although an event is still being
        // delivered.
        lock.unlock();
        work();
        lock.lock();
        m_busy = false;
        // Wakes Flush. The finished work is destroyed at the end of this pass with the lock still
        // held, so the devices it captured are let go before Flush returns; their destructors must
        // not post.
        m_queueCv.notify_all();
    }
}

void FakeDeviceManager::Post(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(std::move(work));
    }
    // Worker and Flush wait on the same condition variable, so waking just one thread could pick a
    // Flush caller and leave the work lying.
    m_queueCv.notify_all();
}

// Returns once the queue is empty and no work is running. It must not be called from an observer
// or other posted work: m_busy stays true until that work returns, so the wait would never end.
void FakeDeviceManager::Flush()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_queueCv.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

bool FakeDeviceManager::GetDeviceInfo(AbstractDeviceStruct &info, int loginHandle)
{
    std::shared_ptr<FakeDevice> found;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto &entry : m_devices)
            if (entry.second->GetLoginID() == loginHandle && loginHandle >= 0)
                found = entry.second;
    }
    if (!found)
        return false;
    info.moduleName = m_moduleName;
    info.deviceGUID = found->GetDeviceGUID();
    info.nUserID = loginHandle;
    return true;
}

IAbstractDevice *FakeDeviceManager::FindDevice(const StrGUID &deviceGUID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(deviceGUID);
    if (it == m_devices.end())
        return nullptr;
    // Each successful call counts one handle: after two calls for the same device the count is 2,
    // two releases remove the entry, and a third release returns false.
    ++m_deviceHandles[it->second.get()];
    return it->second.get();
}

bool FakeDeviceManager::ReleaseDevice(IAbstractDevice *device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Looked up by pointer and not by GUID, so a handle can still be released after RemoveDevice.
    auto it = m_deviceHandles.find(device);
    if (it == m_deviceHandles.end())
        return false;
    if (--it->second == 0)
        m_deviceHandles.erase(it);
    return true;
}

// The caller must hold m_mutex. Only devices still present are searched, so the channels of a
// removed device are not found.
std::shared_ptr<FakeChannel> FakeDeviceManager::FindChannelLocked(const StrGUID &guid)
{
    for (const auto &entry : m_devices)
        for (const auto &channel : entry.second->channels)
            if (channel->GetChannelGUID() == guid)
                return channel;
    return nullptr;
}

IAbstractChannel *FakeDeviceManager::FindChannel(const StrGUID &channelGUID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::shared_ptr<FakeChannel> channel = FindChannelLocked(channelGUID);
    if (!channel)
        return nullptr;
    ++m_channelHandles[channel.get()];
    return channel.get();
}

bool FakeDeviceManager::GetChannels(std::vector<IAbstractChannel *> &channels,
                                    const StrGUID &deviceGUID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_devices.find(deviceGUID);
    if (it == m_devices.end())
        return false;
    for (const auto &channel : it->second->channels) {
        ++m_channelHandles[channel.get()];
        // Appends without clearing the vector. The caller owes one ReleaseChannel for each pointer
        // added, even for channels it already holds.
        channels.push_back(channel.get());
    }
    return true;
}

bool FakeDeviceManager::ReleaseChannel(IAbstractChannel *channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_channelHandles.find(channel);
    if (it == m_channelHandles.end())
        return false;
    if (--it->second == 0)
        m_channelHandles.erase(it);
    return true;
}

// Builds a device but does not add it; AddDevice does that. Channel numbers start at 1: guid "d1",
// name "Lobby" and a count of 2 give "Lobby Camera 1" with element name "d1/1" and GUID "d1-ch1",
// then the same with 2. A count of 0 gives no channels.
std::shared_ptr<FakeDevice> FakeDeviceManager::MakeDevice(const StrGUID &guid,
                                                          const std::string &name,
                                                          int channelCount, int loginID)
{
    auto device = std::make_shared<FakeDevice>(guid, name, loginID);
    for (int i = 0; i < channelCount; ++i) {
        FakeChannelValues values;
        values.name = name + " Camera " + std::to_string(i + 1);
        values.elementName = guid + "/" + std::to_string(i + 1);
        device->channels.push_back(
            std::make_shared<FakeChannel>(guid + "-ch" + std::to_string(i + 1), values));
    }
    return device;
}

bool FakeDeviceManager::GetDeviceGUIDs(std::vector<StrGUID> &deviceGUIDs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    deviceGUIDs.clear();
    // m_everyDevice supplies the order of adding, m_devices tells what is present. Comparing the
    // pointers skips a device replaced by another with the same GUID, and the search in the result
    // skips one added again: adding A and B, then removing and re-adding A, lists A, B.
    for (const auto &d : m_everyDevice) {
        const StrGUID guid = d->GetDeviceGUID();
        auto it = m_devices.find(guid);
        if (it != m_devices.end() && it->second == d &&
            std::find(deviceGUIDs.begin(), deviceGUIDs.end(), guid) == deviceGUIDs.end())
            deviceGUIDs.push_back(guid);
    }
    return true;
}

void FakeDeviceManager::AddDevice(const std::shared_ptr<FakeDevice> &device)
{
    const StrGUID guid = device->GetDeviceGUID();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices[guid] = device;
        // Kept after RemoveDevice as well, so raw pointers given out earlier stay valid and a
        // removed device can still fire events.
        m_everyDevice.push_back(device);
    }
    // Posted after the table has changed and the lock is released, so an observer that calls
    // FindDevice sees the new device and doesn't deadlock.
    Post([this, guid] {
        const IAbstractDeviceManagerObserver::Param param(0, guid);
        m_observers.Walk([&](IAbstractDeviceManagerObserver *o) { o->UpdateDeviceManagerState(param); });
    });
}

void FakeDeviceManager::RemoveDevice(const StrGUID &guid)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices.erase(guid);
    }
    // Posted even if no device had this GUID, so a test can send a removal for an unknown device.
    Post([this, guid] {
        const IAbstractDeviceManagerObserver::Param param(1, guid);
        m_observers.Walk([&](IAbstractDeviceManagerObserver *o) { o->UpdateDeviceManagerState(param); });
    });
}

void FakeDeviceManager::FireDeviceEvent(const StrGUID &deviceGUID,
                                        const IAbstractDeviceObserver::Param &param)
{
    std::shared_ptr<FakeDevice> device;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Searches removed devices too, and runs on without a break so that the device added last
        // wins when several had the same GUID.
        for (const auto &d : m_everyDevice)
            if (d->GetDeviceGUID() == deviceGUID)
                device = d;
    }
    if (!device)
        return;
    // The captured shared pointer keeps the device alive until the event is delivered. The
    // observers are walked at delivery, not at the time of this call.
    Post([device, param] {
        device->Observers().Walk([&](IAbstractDeviceObserver *o) { o->UpdateDeviceState(param); });
    });
}

void FakeDeviceManager::FireChannelEvent(const StrGUID &channelGUID,
                                         const IAbstractChannelObserver::Param &param)
{
    std::shared_ptr<FakeChannel> channel;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // As for device events, channels of removed devices count and the last match wins. An
        // unknown GUID posts nothing.
        for (const auto &d : m_everyDevice)
            for (const auto &c : d->channels)
                if (c->GetChannelGUID() == channelGUID)
                    channel = c;
    }
    if (!channel)
        return;
    Post([channel, param] {
        channel->Observers().Walk([&](IAbstractChannelObserver *o) { o->UpdateChannelState(param); });
    });
}

int FakeDeviceManager::OutstandingDeviceHandles()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const auto &entry : m_deviceHandles)
        n += entry.second;
    return n;
}

int FakeDeviceManager::OutstandingChannelHandles()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const auto &entry : m_channelHandles)
        n += entry.second;
    return n;
}

// Describes what the host has not given back, or returns an empty string if nothing is left, for
// example "device handles: 2; channel handles: 1; ". Handles and refused calls cover the whole
// manager, observers only the given device and its channels. It takes m_mutex through the methods
// it calls, so the caller must not hold it, and it does not wait for queued events.
std::string FakeDeviceManager::Leftovers(const std::shared_ptr<FakeDevice> &device)
{
    std::string left;
    const auto count = [&left](const std::string &what, long long n) {
        if (n != 0)
            left += what + ": " + std::to_string(n) + "; ";
    };
    count("device handles", OutstandingDeviceHandles());
    count("channel handles", OutstandingChannelHandles());
    count("observers of " + device->GetDeviceGUID(), static_cast<long long>(device->Observers().Count()));
    for (const auto &channel : device->channels)
        count("observers of " + channel->GetChannelGUID(), static_cast<long long>(channel->Observers().Count()));
    count("refused observer calls", ObserverViolations());
    return left;
}

int FakeDeviceManager::ObserverViolations()
{
    std::vector<std::shared_ptr<FakeDevice>> devices;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Copied so that the observer lists are asked without m_mutex held; removed devices are
        // included.
        devices = m_everyDevice;
    }
    int n = m_observers.Violations();
    for (const auto &d : devices) {
        n += d->Observers().Violations();
        for (const auto &c : d->channels)
            n += c->Observers().Violations();
    }
    return n;
}

} // namespace fakes
} // namespace talvix
