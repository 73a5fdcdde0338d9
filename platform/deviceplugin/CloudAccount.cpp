/*
 * Holds the logged-in cloud account under one mutex and tells observers of its changes.
 * SetAccount() and Logout() change the texts under the lock and then post a job to the reporting
 * thread, so no observer is called with the lock held. ReadDevices() works on a copy of the token
 * from Token(), which keeps the cloud request outside the lock as well.
 */
#include "CloudAccount.h"

#include <algorithm>

#include "devicesim/DeviceNetwork.h"
#include "skyvane/SkyvaneBridge.h"

namespace DevicePlugin {

namespace {

// clear() only sets the length to zero, so the characters are overwritten first.
void Wipe(std::string &text)
{
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

} // namespace

bool CCloudAccount::Logout()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_name.clear();
        Wipe(m_token);
        m_platform.clear();
    }
    Observer::Param param;
    param.state = Observer::STATE_LOGGED_OUT;
    param.nEventKind = Observer::EVENT_LOGGED_OUT;
    m_reports.Post([this, param] { Notify(param); });
    return true;
}

std::string CCloudAccount::GetAccountName()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_name;
}

bool CCloudAccount::AddObserver(Observer *observer)
{
    return m_observers.Add(observer);
}

bool CCloudAccount::RemoveObserver(Observer *observer)
{
    return m_observers.Remove(observer);
}

bool CCloudAccount::SetAccount(const talvix::CloudAccountRecord &record)
{
    // Checked before the fields change: a refused record leaves the former account in place.
    if (record.strUserName.empty() || record.strAccessToken.empty() || !m_reports.IsRunning())
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_name = record.strUserName;
        // The old token is overwritten before the assignment, which may move to a larger buffer
        // and leave the old one as it was.
        Wipe(m_token);
        m_token = record.strAccessToken;
        m_platform = record.strPlatformAddr;
    }
    // The job reads the token when it runs, not when it is posted: after two quick calls both jobs
    // may list the devices of the second account.
    return m_reports.Post([this] {
        Observer::Param param;
        param.state = Observer::STATE_LOGGED_IN;
        Notify(param);
        std::vector<ChannelRecord> devices;
        Zezoz::ErrorCode error;
        param.state = Observer::STATE_DEVICE_LIST;
        if (ReadDevices(devices, error)) {
            param.nEventKind = Observer::EVENT_DEVICE_LIST_READ;
        } else {
            param.nEventKind = Observer::EVENT_DEVICE_LIST_FAILED;
            param.nErrorModule = error.module;
            param.nErrorCode = error.code;
        }
        Notify(param);
    });
}

bool CCloudAccount::ReadDevices(std::vector<ChannelRecord> &devices, Zezoz::ErrorCode &error)
{
    devices.clear();
    std::string token = Token();
    std::vector<DeviceSim::Device> listed;
    const bool read = SkyvaneShared::AccountDevices(token, listed);
    Wipe(token);
    if (!read) {
        error = Zezoz::Error::GetLastError();
        return false;
    }
    for (const DeviceSim::Device &d : listed) {
        ChannelRecord record;
        record.strKey = d.serial;
        record.strName = d.name;
        // 100 needs both: a device that is online but has cloud.enabled false gets 0.
        record.nState = d.online && d.cloud.enabled ? 100 : 0;
        record.strSerial = DeviceSim::CloudSerialOf(d.serial);
        record.strFallbackSerial = d.serial;
        devices.push_back(std::move(record));
    }
    return true;
}

std::string CCloudAccount::Token()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_token;
}

void CCloudAccount::Forget()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_name.clear();
    Wipe(m_token);
    m_platform.clear();
}

void CCloudAccount::Notify(const Observer::Param &param)
{
    m_observers.Notify([&param](Observer *observer) { observer->UpdateSkyvaneAccountState(param); });
}

} // namespace DevicePlugin
