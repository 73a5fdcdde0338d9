#pragma once
// The device plug-in's cloud account: the logged-in account's name and
// access token (in memory only, never logged or stored) and its observers,
// notified on the plug-in's reporting thread.
#include <mutex>
#include <string>
#include <vector>

#include "DeviceManagerInterface.h"
#include "ObserverSet.h"
#include "ReportThread.h"
#include "zezoz/Error.h"

namespace DevicePlugin {

class CCloudAccount final : public talvix::IAbstractSkyvaneAccount
{
public:
    typedef talvix::IAbstractDeviceManager::ChannelRecord ChannelRecord;
    typedef talvix::IAbstractSkyvaneAccountObserver Observer;

    explicit CCloudAccount(CReportThread &reports) : m_reports(reports) {}
    CCloudAccount(const CCloudAccount &) = delete;
    CCloudAccount &operator=(const CCloudAccount &) = delete;

    // Forgets the account; the observers receive the logged-out event.
    bool Logout() override;
    std::string GetAccountName() override;
    bool AddObserver(Observer *observer) override;
    bool RemoveObserver(Observer *observer) override;

    // Takes the account and returns at once; the reporting thread then
    // notifies State 0, reads the account's devices and notifies State 1
    // with kind 1 (read) or 2 (failed, with module and code). False when the
    // record lacks a name or token or the reporting thread does not run.
    bool SetAccount(const talvix::CloudAccountRecord &record);
    // The account's devices as the cloud lists them now.
    bool ReadDevices(std::vector<ChannelRecord> &devices, Zezoz::ErrorCode &error);
    // The access token; empty while logged out. Never logged.
    std::string Token();
    // Forgets the account without a notification (the plug-in closes).
    void Forget();

private:
    void Notify(const Observer::Param &param);

    CReportThread &m_reports;
    std::mutex m_mutex; // guards the texts below
    std::string m_name;
    std::string m_token;
    std::string m_platform;
    CObserverSet<Observer> m_observers;
};

} // namespace DevicePlugin
