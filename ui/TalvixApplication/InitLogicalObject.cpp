/*
 * Brings the logic layer, the live core, the plug-in host and the replay core up and down, with
 * one flag for the logic layer and one for the plug-ins. The three manager delegates sit in
 * file-level pointers shared by all instances: InitLogical makes them, the cores receive them, and
 * UnititLogical deletes them after stopping the live core. InitPlugin passes two of them on, so it
 * has to come after InitLogical.
 */
#include "InitLogicalObject.h"

#include <string>

#include "GroupManagerDelegate.h"
#include "IdentifyRecord.h"
#include "InitLogical.h"
#include "LocalDataManagerDelegate.h"
#include "PluginManager.h"
#include "StartUpLog.h"
#include "SystemManagerDelegate.h"
#include "TimePrint.h"
#include "livecore/LiveCore.h"
#include "replaycore/ReplayCore.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/CustomConfigMgr.h"
#include "widgetry/UiSingleton.h"
#include "zezoz/Singleton.h"

namespace Talvix {

namespace {

// Keys of the customisation.
const int kKeyClientName = 4;
const int kKeyMaxGroups = 8;
const int kKeyMaxGroupCameras = 9;
const int kKeyMaxCameras = 10;

talvix::ISystemManager *g_pSystemManager = nullptr;
talvix::ILocalDataManager *g_pLocalDataManager = nullptr;
talvix::IGroupManager *g_pGroupManager = nullptr;

// Gives -1 for a missing value, which InitLogical casts to unsigned: 4294967295 with a 32-bit int.
// A value that is present but not a number becomes 0 through QVariant::toInt and is passed on as
// 0, not as missing.
int CustomInt(int key)
{
    const QVariant value = Zezoz::CSingleton<ViewBroker::CCustomConfigMgr>::Instance()->GetCustomValue(key);
    return value.isNull() ? -1 : value.toInt();
}

std::string CustomText(int key)
{
    const QVariant value = Zezoz::CSingleton<ViewBroker::CCustomConfigMgr>::Instance()->GetCustomValue(key);
    return value.isNull() ? std::string() : value.toString().toUtf8().toStdString();
}

talvix::CPluginManager *PluginManager()
{
    return Zezoz::CSingleton<talvix::CPluginManager>::Instance();
}

// The three manager delegates the logic start made.
void DeleteDelegates()
{
    // Setting each pointer to null makes a second call harmless, and the static getters then
    // return null instead of a deleted object.
    delete g_pSystemManager;
    g_pSystemManager = nullptr;
    delete g_pLocalDataManager;
    g_pLocalDataManager = nullptr;
    delete g_pGroupManager;
    g_pGroupManager = nullptr;
}

} // namespace

CInitLogicalObject::CInitLogicalObject(QObject *pParent) : QObject(pParent) {}

CInitLogicalObject::~CInitLogicalObject()
{
    // The plug-in host goes first, while the delegates still exist; the next call deletes them.
    UnintPlugin();
    UnititLogical();
}

bool CInitLogicalObject::InitLogical()
{
    comm_method::CTimePrint timer("Talvix::CInitLogicalObject::InitLogical", "", kStepThreshold);
    // After a successful start a repeated call ends here, before new delegates could replace and
    // leak the existing ones.
    if (m_bLogicStarted)
        return true;

    CIdentifyLibGuard *guard = Zezoz::CSingleton<CIdentifyLibGuard>::Instance();
    // Only the code for a missing record leads to a new one. Any other answer, success or error,
    // goes straight on to the logic start.
    if (guard->Init() == Zezoz::IdentifyUtil::kErrNoIdentifyInfo) {
        // First run: make the record, then start again (its answer shows in
        // the utility's next one).
        CreateIdentifyRecord();
        guard->Init();
    }

    const int maxGroups = CustomInt(kKeyMaxGroups);
    const int maxCameras = CustomInt(kKeyMaxCameras);
    const int maxGroupCameras = CustomInt(kKeyMaxGroupCameras);
    // Kept in a local so that the c_str() pointer below stays valid for the whole start call.
    const std::string clientName = CustomText(kKeyClientName);
    const int language = Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->GetClientLanguage();
    // -1 is all ones: the limit keeps its default.
    m_bLogicStarted = talvix::InitLogical(language, static_cast<unsigned int>(maxGroups),
                                          static_cast<unsigned int>(maxCameras),
                                          static_cast<unsigned int>(maxGroupCameras), clientName.c_str());

    // Made and handed to the live core even when the logic start failed; UnititLogical has a
    // branch of its own for that case.
    g_pGroupManager = new talvix::CGroupManagerDeletage;
    g_pSystemManager = new talvix::CSystemManagerDelegate;
    g_pLocalDataManager = new talvix::CLocalDataManagerDelegate;
    LiveCore::InitLiveCore(g_pSystemManager, g_pLocalDataManager);
    return m_bLogicStarted;
}

bool CInitLogicalObject::UnititLogical()
{
    comm_method::CTimePrint timer("Talvix::CInitLogicalObject::UnititLogical", "", kStepThreshold);
    if (!m_bLogicStarted) {
        // A failed start still made the delegates and gave them to the live
        // core: they go, the logic layer has nothing to stop.
        if (g_pSystemManager != nullptr || g_pLocalDataManager != nullptr || g_pGroupManager != nullptr)
            LiveCore::UninitLiveCore();
        // The pointers are null afterwards, so a further call skips the live core and just returns
        // true.
        DeleteDelegates();
        return true;
    }
    Zezoz::CSingleton<CIdentifyLibGuard>::Instance()->Release();
    LiveCore::UninitLiveCore();
    ReplayCore::UninitReplayCore();
    DeleteDelegates();
    // On a refusal the flag stays set, so a retry passes through the steps above again;
    // DeleteDelegates then meets null pointers and does nothing.
    if (!talvix::UninitLogical())
        return false;
    m_bLogicStarted = false;
    return true;
}

void CInitLogicalObject::InitPlugin()
{
    comm_method::CTimePrint timer("Talvix::CInitLogicalObject::InitPlugin", "", kStepThreshold);
    if (m_bPluginStarted)
        return;
    // The host is initialised before its device manager is fetched for the replay core below.
    PluginManager()->Init();
    m_bPluginStarted = true;
    ReplayCore::InitReplayCore(PluginManager()->GetDeviceManager(), g_pSystemManager, g_pGroupManager);
}

void CInitLogicalObject::UnintPlugin()
{
    comm_method::CTimePrint timer("Talvix::CInitLogicalObject::UnintPlugin", "", kStepThreshold);
    if (!m_bPluginStarted)
        return;
    // The replay core that InitPlugin started is not stopped here but in UnititLogical, which
    // therefore has to follow.
    PluginManager()->Uninit();
    m_bPluginStarted = false;
}

talvix::ISystemManager *CInitLogicalObject::GetSystemManagerDelegate() { return g_pSystemManager; }
talvix::ILocalDataManager *CInitLogicalObject::GetLocalDataManagerDelegate() { return g_pLocalDataManager; }
talvix::IGroupManager *CInitLogicalObject::GetGroupManagerDelegate() { return g_pGroupManager; }

} // namespace Talvix
