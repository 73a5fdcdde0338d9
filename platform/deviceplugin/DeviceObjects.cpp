/*
 * Implements the state and the way back to the manager for the devices and channels that are
 * handed out. Identity and connection data are constant and read without a lock, while names,
 * online state and login ids change under each object's mutex. Requests from a handle, for a
 * capture or a logout, go through the shared link, which drops them once the manager has detached.
 * The manager in turn sets login and online state here, and the getters report what it set last.
 */
#include "DeviceObjects.h"

#include "DeviceManager.h"
#include "callrecorder/CallRecorder.h"

namespace DevicePlugin {

// Waits for a request in progress, and afterwards no request reaches the manager. The manager must
// not call this while holding a lock that its RequestCapture or RequestLogout needs, or the two
// threads could block each other.
void CManagerLink::Detach()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pManager = nullptr;
}

bool CManagerLink::RequestCapture(const talvix::StrGUID &channelGUID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pManager != nullptr && m_pManager->RequestCapture(channelGUID);
}

void CManagerLink::RequestLogout(const talvix::StrGUID &deviceGUID)
{
    // Held while the manager queues the request, so Detach waits for it.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pManager)
        m_pManager->RequestLogout(deviceGUID);
}

CChannel::CChannel(const talvix::StrGUID &guid, int number, const std::string &name, bool enabled,
                   const ChannelDeviceInfo &device, std::shared_ptr<CManagerLink> link)
    : m_guid(guid), m_number(number), m_device(device), m_link(std::move(link)), m_name(name),
      m_enabled(enabled)
{
}

// Empty means that the channel has no picture. A GUID such as "3f2a-01" gives the folder followed
// by "3f2a-01.png"; one such as "../x" has characters outside hex digits and dashes and gives an
// empty path, so the name cannot lead out of the folder.
std::string CChannel::CapturePath() const
{
    // The GUID names a file: only the plug-in's own GUID form is taken.
    const bool plainGUID = !m_guid.empty() && m_guid.find_first_not_of("0123456789abcdefABCDEF-") ==
                                                  std::string::npos;
    if (!m_device.picture || m_device.captureFolder.empty() || !plainGUID)
        return std::string();
    return m_device.captureFolder + m_guid + ".png";
}

// The tests run from left to right, so the manager is asked only for a channel that has a path and
// is online. IsOnline has released the channel's mutex by the time the link takes its own.
bool CChannel::GetChannelFlag33()
{
    CallRecorder::Record("DevicePlugin", "CChannel::GetChannelFlag33", CallRecorder::Quote(m_guid));
    return !CapturePath().empty() && IsOnline() && m_link->RequestCapture(m_guid);
}

// Built from the device's GUID and the channel number, not the display name, so renaming a channel
// leaves it unchanged: channel 3 gives the GUID followed by "/3".
std::string CChannel::GetName()
{
    return m_device.deviceGUID + "/" + std::to_string(m_number);
}

// GetChannelName takes m_mutex itself, so this must not be called with that mutex held.
talvix::ChannelRecord CChannel::GetChannelRecord()
{
    talvix::ChannelRecord record;
    record.value0 = m_number;
    record.text1 = GetChannelName();
    record.value2 = m_device.deviceClass;
    return record;
}

std::string CChannel::GetChannelName()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_name;
}

bool CChannel::IsEnabled()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_enabled;
}

void CChannel::GetSupportedVideoLevels(talvix::SupportedVideoLevels &levels)
{
    // The simulated devices stream every level.
    levels = talvix::SupportedVideoLevels();
    for (bool &level : levels.levels)
        level = true;
}

bool CChannel::AddObserver(talvix::IAbstractChannelObserver *observer)
{
    return m_observers.Add(observer);
}

bool CChannel::RemoveObserver(talvix::IAbstractChannelObserver *observer)
{
    return m_observers.Remove(observer);
}

bool CChannel::RemoveObserverSync(talvix::IAbstractChannelObserver *observer)
{
    return m_observers.RemoveSync(observer);
}

void CChannel::SetName(const std::string &name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_name = name;
}

void CChannel::SetEnabled(bool enabled)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_enabled = enabled;
}

// Both values change under one lock, and going offline discards the id passed in, so an offline
// channel never keeps a stale login id.
void CChannel::SetOnline(bool online, int loginID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_online = online;
    m_loginID = online ? loginID : -1;
}

bool CChannel::IsOnline()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_online;
}

int CChannel::LoginID()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loginID;
}

CDevice::CDevice(const ChannelDeviceInfo &info, const std::string &name, const std::string &user,
                 const std::string &sealedPassword, std::shared_ptr<CManagerLink> link)
    : m_info(info), m_name(name), m_user(user), m_sealedPassword(sealedPassword),
      m_link(std::move(link))
{
}

std::string CDevice::GetDeviceName()
{
    return m_name;
}

int CDevice::GetLoginID()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_loginID;
}

// Only passes the request on; the login id stays in place until the manager acts on it. After
// Detach the call has no effect.
void CDevice::PrepareLogout()
{
    m_link->RequestLogout(m_info.deviceGUID);
}

bool CDevice::AddObserver(talvix::IAbstractDeviceObserver *observer)
{
    return m_observers.Add(observer);
}

bool CDevice::RemoveObserver(talvix::IAbstractDeviceObserver *observer)
{
    return m_observers.Remove(observer);
}

void CDevice::SetLogin(int loginID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_loginID = loginID;
}

// Reading and resetting under one lock is what gives an id to a single caller; a GetLoginID
// followed by SetLogin(-1) could hand the same id to two.
int CDevice::TakeLogin()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int loginID = m_loginID;
    m_loginID = -1;
    return loginID;
}

unsigned int CDevice::LastLoginError()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastLoginError;
}

void CDevice::SetLastLoginError(unsigned int error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastLoginError = error;
}

} // namespace DevicePlugin
