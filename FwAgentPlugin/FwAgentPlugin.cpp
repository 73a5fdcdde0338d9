/*
 * Builds and tears down the plug-in's shared services as the host calls in, and hands out the
 * device manager. Init opens the waiting gate before it starts the worker loop and the registry;
 * Uninit deletes the manager first, then closes the gate and stops both. Start and Stop handle the
 * timer and the settings hub separately.
 */
#include "FwAgentPlugin.h"

#include <new>

#include "GlobalTimer.h"
#include "ObserverDataHub.h"
#include "PluginHostContext.h"
#include "PluginLife.h"
#include "UpgradeServerManager.h"
#include "UpgradeServerRegistry.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

namespace FwAgentPlugin {

namespace {
Zezoz::CPluginMessageLoop *WorkerLoop()
{
    return Zezoz::CSingleton<Zezoz::CPluginMessageLoop>::Instance();
}
} // namespace

CFwAgentPlugin::CFwAgentPlugin() = default;

CFwAgentPlugin::~CFwAgentPlugin()
{
    // Covers a host that skipped Stop or Uninit; after those calls the pointers are null and
    // delete does nothing.
    delete m_pTimer;
    delete m_pHub;
    delete m_pManager;
}

void CFwAgentPlugin::SetSystemManager(talvix::ISystemManager *manager)
{
    m_pSystemManager = manager;
    CPluginHostContext::Instance()->SetSystemManager(manager);
}

void CFwAgentPlugin::SetLocalDataManager(talvix::ILocalDataManager *manager)
{
    m_pLocalDataManager = manager;
    CPluginHostContext::Instance()->SetLocalDataManager(manager);
}

bool CFwAgentPlugin::Init()
{
    CPluginLife::Instance().Begin();
    WorkerLoop()->Start();
    CUpgradeServerRegistry::Instance()->Start();
    if (m_pManager == nullptr)
        m_pManager = new (std::nothrow) CUpgradeServerManager;
    return true;
}

void CFwAgentPlugin::Uninit()
{
    delete m_pManager;
    m_pManager = nullptr;
    // A report waiting for a key returns now, and the tasks the loop still
    // runs while it stops do not wait.
    CPluginLife::Instance().End();
    WorkerLoop()->Stop();
    CUpgradeServerRegistry::Instance()->Stop();
    // Comes last, so the host's settings can still be read while the loop and the registry stop.
    CPluginHostContext::Instance()->Reset();
}

talvix::IBaseAbstractDeviceManager *CFwAgentPlugin::GetDeviceManager()
{
    // Null before Init, after Uninit, and when the allocation in Init failed.
    return m_pManager;
}

void CFwAgentPlugin::Start()
{
    if (m_pTimer == nullptr) {
        m_pTimer = new (std::nothrow) CGlobalTimer;
        if (m_pTimer != nullptr)
            m_pTimer->Start();
    }
    if (m_pHub == nullptr)
        m_pHub = new (std::nothrow) CObserverDataHub;
}

void CFwAgentPlugin::Stop()
{
    delete m_pTimer;
    // Null again, so that a later Start makes a new timer.
    m_pTimer = nullptr;
    delete m_pHub;
    m_pHub = nullptr;
}

} // namespace FwAgentPlugin
