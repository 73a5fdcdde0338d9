#pragma once
// The session work that runs on the plug-in's worker loop, one task at a
// time in posting order. Each task holds what it needs (a counted reference
// to its session and its own copy of the list) and lets it go when the loop
// deletes it.
#include <string>
#include <vector>

#include "UpgradeServer.h"
#include "zezoz/Task.h"

namespace FwAgentPlugin {

// Posts the task to the worker loop; false (and the task deleted) when the
// loop refuses it or the task is null.
bool PostToWorker(Zezoz::CTask *task);

// The group of the shared key agreement.
class CInitDHParamsTask : public Zezoz::CTask
{
public:
    void Run() override;
};

class CExchangeKeyTask : public Zezoz::CTask
{
public:
    explicit CExchangeKeyTask(const UpgradeServerRef &server) : m_server(server) {}
    void Run() override { m_server->RequestExchangePublicKey(); }

private:
    UpgradeServerRef m_server;
};

class CAddDevicesTask : public Zezoz::CTask
{
public:
    CAddDevicesTask(const UpgradeServerRef &server, const std::vector<talvix::UpgradeDeviceInfo> &devices)
        : m_server(server), m_devices(devices)
    {
    }
    // The credentials of the copy are wiped.
    ~CAddDevicesTask() override;
    void Run() override { m_server->AddDevices(m_devices); }

private:
    UpgradeServerRef m_server;
    std::vector<talvix::UpgradeDeviceInfo> m_devices;
};

class CDelDevicesTask : public Zezoz::CTask
{
public:
    CDelDevicesTask(const UpgradeServerRef &server, const std::vector<std::string> &guids)
        : m_server(server), m_guids(guids)
    {
    }
    void Run() override { m_server->DelDevices(m_guids); }

private:
    UpgradeServerRef m_server;
    std::vector<std::string> m_guids;
};

class CSetDeviceUpdateTask : public Zezoz::CTask
{
public:
    CSetDeviceUpdateTask(const UpgradeServerRef &server, const std::vector<talvix::UpgradeRequestInfo> &requests)
        : m_server(server), m_requests(requests)
    {
    }
    void Run() override { m_server->SetDeviceUpdate(m_requests); }

private:
    UpgradeServerRef m_server;
    std::vector<talvix::UpgradeRequestInfo> m_requests;
};

// Wipes a text that held a secret.
void WipeText(std::string &text);

} // namespace FwAgentPlugin
