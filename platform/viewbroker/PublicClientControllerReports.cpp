// The controller as the client side of the device reports and of the
// upgrade-server settings.
#include <openssl/crypto.h>

#include "DeviceManagerDelegate.h"
#include "viewbroker/PublicClientController.h"

namespace ViewBroker {

namespace {
// Overwrites the characters before dropping them, because clear alone only resets the length and
// leaves the old text in the buffer. OPENSSL_cleanse is used since a plain fill of memory about to
// be dropped may be optimised away.
void Wipe(std::string &text)
{
    if (!text.empty())
        OPENSSL_cleanse(&text[0], text.size());
    text.clear();
}
} // namespace

void CPublicClientController::UpdateSystemConfig(const talvix::ISystemConfigObserver::Param &param)
{
    // Kind 4: the upgrade-server enable flag or port.
    if (param.type == 4)
        emit SignalUpgradeServerConfigChanged();
}

void CPublicClientController::UpdateUpgradeServerManagerState(
    const talvix::IAbstractUpgradeServerManagerObserver::Param &param)
{
    // Only a new server matters here; its handle goes straight to TakeSession, which sees to
    // giving it back.
    if (param.Code != talvix::IAbstractUpgradeServerManagerObserver::ServerAdded)
        return;
    if (talvix::IAbstractUpgradeServerManager *manager = m_pUpgradeServerManager.load())
        TakeSession(manager->GetUpgradeServer(param.ServerId));
}

void CPublicClientController::UpdateUpgradeServerState(const talvix::IAbstractUpgradeServerObserver::Param &param)
{
    switch (param.Code) {
    case talvix::IAbstractUpgradeServerObserver::KeyExchanged:
        // The session gets the full list of kept devices at this point. An id that TakeSession has
        // not stored yet finds nothing and is skipped.
        if (const SessionPtr session = FindSession(param.ServerId))
            Report(session, KeptDevices());
        break;
    case talvix::IAbstractUpgradeServerObserver::UpdateInfosReceived: {
        // Entries are appended to those of earlier events, under the mutex that the reading side
        // takes too.
        std::lock_guard<std::mutex> lock(m_receivedMutex);
        m_updateInfos.insert(m_updateInfos.end(), param.UpdateInfos.begin(), param.UpdateInfos.end());
        break;
    }
    case talvix::IAbstractUpgradeServerObserver::UpdateStatesReceived: {
        std::lock_guard<std::mutex> lock(m_receivedMutex);
        m_updateStates.insert(m_updateStates.end(), param.UpdateStates.begin(), param.UpdateStates.end());
        break;
    }
    default:
        break;
    }
}

void CPublicClientController::UpdateDeviceManagerState(const talvix::IAbstractDeviceManagerObserver::Param &param)
{
    if (param.type == 0) {
        std::vector<talvix::UpgradeDeviceInfo> added = KeptDevices(param.deviceGUID);
        if (added.empty())
            return;
        // Report takes its list by value and wipes that copy, so each session still receives the
        // passwords. The list held here is wiped only after the last session has been served.
        for (const SessionPtr &session : Sessions())
            Report(session, added);
        for (talvix::UpgradeDeviceInfo &device : added)
            Wipe(device.Login.Password);
    } else if (param.type == 1) {
        for (const SessionPtr &session : Sessions()) {
            // Built anew for each session, so nothing a call does to its list can reach the next
            // one.
            std::vector<std::string> guids{param.deviceGUID};
            session->PostDelDevices(guids);
        }
    }
}

// Takes over a handle from the manager, stores it under its id, and reports the kept devices if it
// is connected already. The order is store, register, then check the connection.
void CPublicClientController::TakeSession(talvix::IAbstractUpgradeServer *handle)
{
    talvix::IAbstractUpgradeServerManager *manager = m_pUpgradeServerManager.load();
    if (handle == nullptr || manager == nullptr)
        return;
    // The deleter hands the handle back to the manager instead of deleting it. It holds the raw
    // manager pointer, so that manager must outlive every copy of the session.
    SessionPtr session(handle, [manager](talvix::IAbstractUpgradeServer *h) { manager->ReleaseUpgradeServer(h); });
    const std::string id = session->GetId();
    {
        // The inner block ends the lock before the observer is registered, since a callback may
        // enter FindSession, which takes the same mutex. On the early return too, the lock goes
        // before the session does, so ReleaseUpgradeServer runs without it.
        std::lock_guard<std::mutex> lock(m_sessionsMutex);
        for (const auto &held : m_sessions)
            if (held.first == id)
                return; // a second handle of a session held already: given back on the way out
        m_sessions.emplace_back(id, session);
    }
    // Registered only once the session is in the list, so that an event arriving at once can find
    // it by id.
    session->RegisterObserver(this);
    // A session that connected before the registration may have sent its event with nobody
    // listening, so its devices are reported here.
    if (session->IsConnected())
        Report(session, KeptDevices());
}

// Returns a shared copy, which keeps the handle alive for the caller after the lock is gone; null
// for an unknown id.
CPublicClientController::SessionPtr CPublicClientController::FindSession(const std::string &id) const
{
    std::lock_guard<std::mutex> lock(m_sessionsMutex);
    for (const auto &held : m_sessions)
        if (held.first == id)
            return held.second;
    return nullptr;
}

// A snapshot: callers can talk to the sessions without holding the mutex, and a session taken
// meanwhile is simply not in it.
std::vector<CPublicClientController::SessionPtr> CPublicClientController::Sessions() const
{
    std::vector<SessionPtr> sessions;
    std::lock_guard<std::mutex> lock(m_sessionsMutex);
    for (const auto &held : m_sessions)
        sessions.push_back(held.second);
    return sessions;
}

// Collects the logins the device plug-in keeps, as upgrade records with their passwords in plain
// text, so the caller has to wipe what it gets. The list is empty when the manager is null or of
// another type.
std::vector<talvix::UpgradeDeviceInfo> CPublicClientController::KeptDevices(const std::string &guid)
{
    std::vector<talvix::UpgradeDeviceInfo> devices;
    auto *manager = dynamic_cast<DevicePlugin::CDeviceManagerDelegate *>(m_pDeviceManager.load());
    if (manager == nullptr)
        return devices;
    std::vector<DevicePlugin::KeptDeviceLogin> logins;
    manager->GetKeptDeviceLogins(logins);
    for (DevicePlugin::KeptDeviceLogin &login : logins) {
        // An empty guid selects every login, which is how a session gets the full list; otherwise
        // only the device with that guid is taken.
        if (guid.empty() || login.guid == guid) {
            talvix::UpgradeDeviceInfo device;
            device.Guid = login.guid;
            device.Name = login.name;
            device.Login.Address = login.address;
            device.Login.Port = login.port;
            device.Login.UserName = login.user;
            device.Login.Password = login.password;
            devices.push_back(device);
        }
        // Done for logins that were passed over as well, since GetKeptDeviceLogins fills in a
        // password for them too. It must come after the copy into the record.
        Wipe(login.password);
    }
    return devices;
}

// Works on its own copy of the list and wipes the passwords in it after the post, not before, or
// the session would be sent blanks. An empty list posts nothing.
void CPublicClientController::Report(const SessionPtr &session, std::vector<talvix::UpgradeDeviceInfo> devices)
{
    if (!devices.empty())
        session->PostAddDevices(devices);
    for (talvix::UpgradeDeviceInfo &device : devices)
        Wipe(device.Login.Password);
}

std::vector<talvix::UpdateInfoEntry> CPublicClientController::GetUpdateInfosForTest() const
{
    // The copy is made under the lock, so a test never sees the list while an event is adding to
    // it.
    std::lock_guard<std::mutex> lock(m_receivedMutex);
    return m_updateInfos;
}

std::vector<talvix::UpdateStateEntry> CPublicClientController::GetUpdateStatesForTest() const
{
    std::lock_guard<std::mutex> lock(m_receivedMutex);
    return m_updateStates;
}

std::vector<std::string> CPublicClientController::GetSessionIdsForTest() const
{
    std::vector<std::string> ids;
    std::lock_guard<std::mutex> lock(m_sessionsMutex);
    for (const auto &held : m_sessions)
        ids.push_back(held.first);
    return ids;
}

} // namespace ViewBroker
