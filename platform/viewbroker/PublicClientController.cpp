/*
 * Connects the application's system, device, upgrade-server and group managers to the models and
 * getters the UI uses. InitManager stores the managers, registers as their observer and builds the
 * two models; ReleaseManagers undoes this in a fixed order, whether it is reached from
 * UnitManager, from a repeated InitManager or from the destructor. The settings observer has its
 * own pair, InitController and UninitController. Manager pointers are atomics, while models,
 * cameras, sessions and stopped talks sit behind mutexes, because notifications may arrive on
 * other threads.
 */
#include "viewbroker/PublicClientController.h"

#include <string>

#include "GroupManagerInterface.h"
#include "SystemManagerInterface.h"

#include "callrecorder/CallRecorder.h"
#include "viewbroker/DeviceManagerModel.h"
#include "viewbroker/ErrorInfo.h"
#include "viewbroker/LogicModel.h"

ZEZOZ_SHARED_INSTANCE_DEFINE(Widgetry::CObjectSingleton<ViewBroker::CPublicClientController>,
                             ViewBroker::CPublicClientController)

namespace ViewBroker {

namespace {
// Keeps addresses out of the call record: InitController with a system manager and no data manager
// is recorded with the arguments "set, null".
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

// The wizard's worker ends first, because its batches go through the device manager that
// ReleaseManagers gives up. SignalAboutToUnintPlugin is not emitted on this way out, only by
// UnitManager.
CPublicClientController::~CPublicClientController()
{
    StopWizzardWorker();
    // Deleted with its parent rather than through DeleteInstance: forget it.
    Forget(this);
    ReleaseManagers();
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
    // The settings object is kept only when it accepted the observer, so UninitController never
    // removes a registration that was not made.
    if (config != nullptr && config->AddObserver(this))
        m_pSystemConfig = config;
}

void CPublicClientController::InitManager(talvix::IAbstractDeviceManager *pDeviceManager,
                                          talvix::IAbstractUpgradeServerManager *pUpgradeServerManager,
                                          talvix::IGroupManager *pGroupManager)
{
    Record("InitManager", std::string(SetOrNull(pDeviceManager)) + ", " +
                              SetOrNull(pUpgradeServerManager) + ", " + SetOrNull(pGroupManager));
    // A second InitManager without UnitManager starts clean: the old registrations, sessions,
    // models and cameras go before the new pointers are stored.
    ReleaseManagers();
    m_pDeviceManager = pDeviceManager;
    m_pUpgradeServerManager = pUpgradeServerManager;
    m_pGroupManager = pGroupManager;
    if (pUpgradeServerManager != nullptr) {
        // Registering comes before listing, so that no gap is left between the sessions already
        // there and those announced later.
        pUpgradeServerManager->RegisterObserver(this);
        std::vector<talvix::IAbstractUpgradeServer *> handles;
        pUpgradeServerManager->GetAllUpgradeServers(handles);
        for (talvix::IAbstractUpgradeServer *handle : handles)
            TakeSession(handle);
    }
    if (pDeviceManager != nullptr)
        pDeviceManager->AddObserver(this);
    auto *deviceModel = pDeviceManager != nullptr ? new CIDeviceManagerModel(pDeviceManager, this) : nullptr;
    auto *encodeModel =
        pGroupManager != nullptr ? new CEncodeLogicModel(pGroupManager, this, LogicNodeParam()) : nullptr;
    // The models are built before the lock is taken, so their constructors may call the getters
    // here; m_modelMutex is not recursive.
    std::lock_guard<std::mutex> lock(m_modelMutex);
    m_pDeviceModel = deviceModel;
    m_pDeviceList = deviceModel != nullptr ? deviceModel->GetDeviceList() : nullptr;
    m_pEncodeModel = encodeModel;
}

void CPublicClientController::UnitManager()
{
    Record("UnitManager");
    // Directly connected slots run inside this emit, while managers and models are still in place;
    // after the next line they are gone.
    emit SignalAboutToUnintPlugin();
    ReleaseManagers();
}

// May run repeatedly: exchange hands each observed manager out once, so a second pass, such as the
// destructor's after UnitManager, finds null pointers and empty lists and does nothing.
void CPublicClientController::ReleaseManagers()
{
    // Once each removal returns no notification runs: then nobody but this
    // thread holds a session handle, and they go back to the manager here.
    if (talvix::IAbstractDeviceManager *devices = m_pDeviceManager.exchange(nullptr))
        devices->RemoveObserver(this);
    if (talvix::IAbstractUpgradeServerManager *upgrade = m_pUpgradeServerManager.exchange(nullptr))
        upgrade->UnregisterObserverSync(this);
    std::vector<std::pair<std::string, SessionPtr>> sessions;
    {
        // Swapped out so that the unregistering below runs unlocked: it waits for a notification
        // under way, which may itself need m_sessionsMutex.
        std::lock_guard<std::mutex> lock(m_sessionsMutex);
        sessions.swap(m_sessions);
    }
    for (const auto &session : sessions)
        session.second->UnregisterObserverSync(this);
    sessions.clear();
    // The device rows go first, announced while the controller still finds
    // their devices; then nothing can reach the models any more.
    CIDeviceManagerModel *deviceModel = GetDeviceMgrModel();
    if (deviceModel != nullptr)
        deviceModel->ReleaseDevices();
    CEncodeLogicModel *encodeModel;
    std::vector<talvix::ICamera *> cameras;
    {
        // The getters answer null from here on, before the models are deleted. The deletes stay
        // outside the lock, since a destructor that asks the controller for a model would
        // otherwise block on it.
        std::lock_guard<std::mutex> lock(m_modelMutex);
        m_pDeviceModel = nullptr;
        m_pDeviceList = nullptr;
        encodeModel = m_pEncodeModel;
        m_pEncodeModel = nullptr;
        cameras.swap(m_cameras);
    }
    delete deviceModel;
    delete encodeModel;
    // The group manager is forgotten last, unlike the other two, because the cameras have to go
    // back to it.
    if (talvix::IGroupManager *groups = m_pGroupManager.load())
        for (talvix::ICamera *camera : cameras)
            groups->ReleaseCamera(camera);
    m_pGroupManager = nullptr;
}

// The mutex covers reading the pointer, not the model's life: a caller off the GUI thread could be
// left with a deleted model.
CIDeviceManagerModel *CPublicClientController::GetDeviceMgrModel() const
{
    std::lock_guard<std::mutex> lock(m_modelMutex);
    return m_pDeviceModel;
}

std::shared_ptr<CDeviceList> CPublicClientController::GetDeviceMgrModelList() const
{
    std::lock_guard<std::mutex> lock(m_modelMutex);
    return m_pDeviceList;
}

talvix::IBaseAbstractDevice *CPublicClientController::GetIDeviceByGUID(const talvix::StrGUID &deviceGUID) const
{
    CIDeviceManagerModel *model = GetDeviceMgrModel();
    return model != nullptr ? model->FindDeviceByDeviceGUID(deviceGUID) : nullptr;
}

CEncodeLogicModel *CPublicClientController::GetEncodeGroupMgrModel() const
{
    std::lock_guard<std::mutex> lock(m_modelMutex);
    return m_pEncodeModel;
}

// Each successful call adds an entry, even for a camera handed out before: asking for id 7 twice
// leads to two ReleaseCamera calls, one for each GetCamera. An unknown id keeps nothing.
talvix::ICamera *CPublicClientController::GetICameraByID(talvix::ID id)
{
    Record("GetICameraByID", std::to_string(id));
    talvix::IGroupManager *groups = m_pGroupManager.load();
    talvix::ICamera *camera = groups != nullptr ? groups->GetCamera(id) : nullptr;
    if (camera == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_modelMutex);
    m_cameras.push_back(camera);
    return camera;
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

// Appends without merging repeats: login id 5 reported broken twice leaves (5, true) twice, in
// order of arrival.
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
