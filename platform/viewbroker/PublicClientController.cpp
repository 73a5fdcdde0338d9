#include "viewbroker/PublicClientController.h"

#include <string>

#include "SystemManagerInterface.h"

#include "callrecorder/CallRecorder.h"
#include "viewbroker/ErrorInfo.h"

namespace ViewBroker {

namespace {
const char *SetOrNull(const void *p)
{
    return p != nullptr ? "set" : "null";
}
void Record(const char *operation, const std::string &arguments = std::string())
{
    CallRecorder::Record("ViewBroker", std::string("CPublicClientController::") + operation, arguments);
}
} // namespace

CPublicClientController::CPublicClientController(QObject *pParent) : QObject(pParent)
{
}

CPublicClientController::~CPublicClientController()
{
    // Deleted with its parent rather than through DeleteInstance: forget it.
    Forget(this);
}

void CPublicClientController::MWExitFullScreen()
{
    Record("MWExitFullScreen");
}

void CPublicClientController::InitController(talvix::ISystemManager *pSystemManager,
                                             talvix::ILocalDataManager *pLocalDataManager)
{
    Record("InitController", std::string(SetOrNull(pSystemManager)) + ", " + SetOrNull(pLocalDataManager));
    m_pSystemManager = pSystemManager;
    m_pLocalDataManager = pLocalDataManager;
    talvix::ISystemConfig *config = pSystemManager != nullptr ? pSystemManager->GetSystemConfig() : nullptr;
    if (config != nullptr && config->AddObserver(this))
        m_pSystemConfig = config;
}

void CPublicClientController::InitManager(talvix::IAbstractDeviceManager *pDeviceManager,
                                          talvix::IAbstractUpgradeServerManager *pUpgradeServerManager,
                                          talvix::IGroupManager *pGroupManager)
{
    Record("InitManager", std::string(SetOrNull(pDeviceManager)) + ", " +
                              SetOrNull(pUpgradeServerManager) + ", " + SetOrNull(pGroupManager));
    m_pDeviceManager = pDeviceManager;
    m_pUpgradeServerManager = pUpgradeServerManager;
    m_pGroupManager = pGroupManager;
    if (pUpgradeServerManager != nullptr) {
        pUpgradeServerManager->RegisterObserver(this);
        std::vector<talvix::IAbstractUpgradeServer *> handles;
        pUpgradeServerManager->GetAllUpgradeServers(handles);
        for (talvix::IAbstractUpgradeServer *handle : handles)
            TakeSession(handle);
    }
    if (pDeviceManager != nullptr)
        pDeviceManager->AddObserver(this);
}

void CPublicClientController::UnitManager()
{
    Record("UnitManager");
    // Once each removal returns no notification runs: then nobody but this
    // thread holds a session handle, and they go back to the manager here.
    if (talvix::IAbstractDeviceManager *devices = m_pDeviceManager.exchange(nullptr))
        devices->RemoveObserver(this);
    if (talvix::IAbstractUpgradeServerManager *upgrade = m_pUpgradeServerManager.exchange(nullptr))
        upgrade->UnregisterObserverSync(this);
    std::vector<std::pair<std::string, SessionPtr>> sessions;
    {
        std::lock_guard<std::mutex> lock(m_sessionsMutex);
        sessions.swap(m_sessions);
    }
    for (const auto &session : sessions)
        session.second->UnregisterObserverSync(this);
    sessions.clear();
    m_pGroupManager = nullptr;
}

void CPublicClientController::UninitController()
{
    Record("UninitController");
    if (talvix::ISystemConfig *config = m_pSystemConfig.exchange(nullptr))
        config->RemoveObserverSync(this);
    m_pSystemManager = nullptr;
    m_pLocalDataManager = nullptr;
}

void CPublicClientController::InitRemoteConfig(int nValue)
{
    Record("InitRemoteConfig", std::to_string(nValue));
}

void CPublicClientController::UninitRemoteConfig()
{
    Record("UninitRemoteConfig");
}

QString CPublicClientController::GetErrorInfoByCode(int nModule, int nCode) const
{
    return CErrorInfo::GetErrorInfoByLastError(nModule, nCode);
}

QString CPublicClientController::GetErrorInfo() const
{
    return CErrorInfo::GetErrorInfo();
}

void CPublicClientController::StopVoiceTalkByUserID(long lUserID, bool bException)
{
    Record("StopVoiceTalkByUserID", std::to_string(lUserID) + (bException ? ", true" : ", false"));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped.emplace_back(lUserID, bException);
}

std::vector<std::pair<long, bool>> CPublicClientController::GetStoppedVoiceTalks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped;
}

} // namespace ViewBroker
