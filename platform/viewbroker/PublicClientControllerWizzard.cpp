// The public controller's side of the device wizard: the records the pages
// hand over are added by the device plug-in on the controller's worker.
#include "viewbroker/PublicClientController.h"

#include "DeviceManagerDelegate.h"
#include "EntityInfo.h"
#include "GroupManagerInterface.h"
#include "callrecorder/CallRecorder.h"
#include "viewbroker/DeviceManagerModel.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"
#include "widgetry/QueuedCall.h"

namespace ViewBroker {

namespace {

#define kSource "platform/viewbroker/PublicClientControllerWizzard"

// What a batch's results add up to; the GUI thread's only.
struct BatchOutcome
{
    int failed = 0;
    QList<QPair<QString, int>> failures;
};

// The codes with which the entity model refuses a device's group: the
// database, the group limit, a group of that name.
bool IsGroupFailure(const Zezoz::ErrorCode &error)
{
    return error.module == Zezoz::Error::kModuleProgram &&
           (error.code == 50 || error.code == 200 || error.code == 210);
}

// What the call recorder shows of a record: never its password.
std::string Describe(const tagDeviceLoginParam &param)
{
    return "{" + CallRecorder::Args(param.nAddMode) + ", " + CallRecorder::Quote(param.strAddress.toStdString()) +
           ", " + CallRecorder::Args(param.wPort) + ", " + CallRecorder::Quote(param.strUserName.toStdString()) +
           ", ***, " + CallRecorder::Quote(param.strNickName.toStdString()) + "}";
}

} // namespace

void CPublicClientController::EmitDeviceInfoFromWizzard(QList<tagDeviceLoginParam> listParam)
{
    std::string arguments;
    for (const tagDeviceLoginParam &param : listParam)
        arguments += (arguments.empty() ? "" : ", ") + Describe(param);
    CallRecorder::Record("ViewBroker", "CPublicClientController::EmitDeviceInfoFromWizzard", arguments);
    if (listParam.isEmpty())
        return;
    static const int registered = [] {
        qRegisterMetaType<tagDeviceLoginParam>();
        qRegisterMetaType<QList<QPair<QString, int>>>();
        return 0;
    }();
    (void)registered;
    std::lock_guard<std::mutex> lock(m_wizzardMutex);
    m_wizzardBatches.push_back(std::move(listParam));
    if (!m_wizzardWorker.joinable())
        m_wizzardWorker = std::thread(&CPublicClientController::RunWizzardWorker, this);
    m_wizzardWake.notify_all();
}

void CPublicClientController::WaitForWizzardAddsForTest()
{
    std::unique_lock<std::mutex> lock(m_wizzardMutex);
    m_wizzardIdle.wait(lock, [this] { return m_wizzardBatches.empty() && !m_bWizzardBusy; });
}

void CPublicClientController::StopWizzardWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_wizzardMutex);
        m_bWizzardStop = true;
        m_wizzardWake.notify_all();
    }
    if (m_wizzardWorker.joinable())
        m_wizzardWorker.join();
}

void CPublicClientController::RunWizzardWorker()
{
    for (;;) {
        QList<tagDeviceLoginParam> batch;
        {
            std::unique_lock<std::mutex> lock(m_wizzardMutex);
            m_bWizzardBusy = false;
            m_wizzardIdle.notify_all();
            m_wizzardWake.wait(lock, [this] { return m_bWizzardStop || !m_wizzardBatches.empty(); });
            if (m_bWizzardStop)
                return;
            batch = std::move(m_wizzardBatches.front());
            m_wizzardBatches.pop_front();
            m_bWizzardBusy = true;
        }
        // The results are told on the GUI thread, each after the program
        // has taken (or failed to take) the device's report: a device is
        // added only together with its group.
        auto outcome = std::make_shared<BatchOutcome>();
        for (tagDeviceLoginParam &param : batch) {
            if (param.nAddMode == tagDeviceLoginParam::kZoduHandOver) {
                talvix::StrGUID guid;
                Zezoz::ErrorCode error;
                const bool added = AddZoduDeviceFromWizzard(param, guid, error);
                param.strPassword.fill(QChar(0));
                param.strPassword.clear();
                const QString serial = param.strSerialNo;
                const QString device = NameRefusedDevice(param);
                // Kept or refused, the page that handed it over is told.
                Widgetry::PostQueuedCall(
                    this,
                    [this, added, guid, serial, device, error] {
                        Zezoz::ErrorCode why = error;
                        const bool kept = added && SettleZoduDevice(guid, serial, why);
                        emit SignalZoduHandOverResult(kept, serial, kept ? QString() : TellRefusedAdd(device, why));
                    });
                continue;
            }
            Zezoz::ErrorCode error;
            talvix::StrGUID guid;
            const bool added = AddDeviceFromWizzard(param, error, guid);
            // The worker's copy of the password goes as soon as it is used.
            param.strPassword.fill(QChar(0));
            param.strVerificationCode.fill(QChar(0));
            param.strPassword.clear();
            const QString address = param.strAddress;
            // The operator's name of the device: its serial for a cloud add.
            const QString shown = param.nAddMode == tagDeviceLoginParam::kAddBySerial ? param.strSerialNo : address;
            const QString device = NameRefusedDevice(param);
            Widgetry::PostQueuedCall(
                this,
                [this, outcome, added, error, guid, address, shown, device] {
                    Zezoz::ErrorCode why = error;
                    const bool kept = added && KeepsItsGroup(guid, why);
                    if (!kept) {
                        ++outcome->failed;
                        outcome->failures.append(qMakePair(address, why.code));
                    }
                    const QString reason = kept ? QStringLiteral("Device added.") : TellRefusedAdd(device, why);
                    emit SignalAddDeviceFromWizzardResult(kept, shown + QStringLiteral(": ") + reason, address);
                });
        }
        if (!batch.isEmpty() && batch.front().nAddMode == tagDeviceLoginParam::kAddFromLan) {
            const int total = batch.size();
            Widgetry::PostQueuedCall(
                this,
                [this, outcome, total] { emit SignalWizzardStep4FinalResult(total, outcome->failed, outcome->failures); });
        }
    }
}

QString CPublicClientController::NameRefusedDevice(const tagDeviceLoginParam &param)
{
    const QString at = param.strAddress + QLatin1Char(':') + QString::number(param.wPort);
    switch (param.nAddMode) {
    case tagDeviceLoginParam::kAddBySerial:
        return QStringLiteral("of cloud serial ") + param.strSerialNo;
    case tagDeviceLoginParam::kZoduHandOver:
        return QStringLiteral("of serial %1 at %2").arg(param.strSerialNo, at);
    default:
        return param.strNickName.isEmpty() ? QStringLiteral("at ") + at
                                           : QStringLiteral("\"%1\" at %2").arg(param.strNickName, at);
    }
}

QString CPublicClientController::TellRefusedAdd(const QString &strDevice, const Zezoz::ErrorCode &error)
{
    const QString reason = GetErrorInfoByCode(error.module, error.code);
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Warn(
        "[ViewBroker]",
        Zezoz::FormatLogText("Failed to add the device %s: %s (error %d/%d).", strDevice.toUtf8().constData(),
                             reason.toUtf8().constData(), error.module, error.code),
        ZEZOZ_LOCATION(kSource, "QString ViewBroker::CPublicClientController::TellRefusedAdd(const QString &,const "
                                "Zezoz::ErrorCode &)"));
    return reason;
}

bool CPublicClientController::KeepsItsGroup(const talvix::StrGUID &deviceGUID, Zezoz::ErrorCode &error)
{
    talvix::IGroupManager *groups = m_pGroupManager;
    if (groups == nullptr)
        return true; // nothing holds groups to check against
    // The entity model's refusal is the last error it left on this thread
    // when it took the device's report just before.
    Zezoz::ErrorCode refusal = Zezoz::Error::GetLastError();
    std::vector<talvix::GroupInfo> infos;
    if (groups->GetGroupInfos(infos))
        for (const talvix::GroupInfo &info : infos)
            if (info.deviceGUID == deviceGUID)
                return true;
    if (!IsGroupFailure(refusal))
        refusal = Zezoz::ErrorCode{Zezoz::Error::kModuleProgram, 50};
    error = refusal;

    // Kept without its group, the device would be nowhere in the program
    // but still in "Device": it goes again, and the add fails. Should that
    // fail too (or the program end before it), the next start makes the
    // group it lacks.
    Zezoz::ErrorCode removal;
    bool removed = false;
    if (std::shared_ptr<CDeviceList> list = GetDeviceMgrModelList())
        list->UseDeviceManager([&](talvix::IAbstractDeviceManager *manager) {
            if (auto *plugin = dynamic_cast<DevicePlugin::CDeviceManagerDelegate *>(manager))
                removed = plugin->RemoveDevice(deviceGUID, removal);
        });
    Zezoz::CLog *log = Zezoz::CSingleton<Zezoz::CLog>::Instance();
    const Zezoz::CLocationInfo where = ZEZOZ_LOCATION(
        kSource, "bool ViewBroker::CPublicClientController::KeepsItsGroup(const talvix::StrGUID &,Zezoz::ErrorCode &)");
    if (removed)
        log->Warn("[ViewBroker]",
                  Zezoz::FormatLogText("The device [%s] was removed again: its group could not be created, error %d/%d.",
                                       deviceGUID.c_str(), refusal.module, refusal.code),
                  where);
    else
        log->Error("[ViewBroker]",
                   Zezoz::FormatLogText("The device [%s] has no group (error %d/%d) and could not be removed again, "
                                        "error %d/%d: the next start makes its group.",
                                        deviceGUID.c_str(), refusal.module, refusal.code, removal.module, removal.code),
                   where);
    return false;
}

bool CPublicClientController::AddDeviceFromWizzard(const tagDeviceLoginParam &param, Zezoz::ErrorCode &error,
                                                   talvix::StrGUID &guid)
{
    error.module = Zezoz::Error::kModuleProgram;
    error.code = DevicePlugin::kErrorNotStarted;
    if (param.nAddMode == tagDeviceLoginParam::kAddBySerial)
        return AddCloudDeviceFromWizzard(param, error, guid);
    // Cloud records are added through the cloud account, not here.
    if (param.nAddMode != tagDeviceLoginParam::kAddByAddress && param.nAddMode != tagDeviceLoginParam::kAddFromLan) {
        error.code = DevicePlugin::kErrorBadArgument;
        return false;
    }
    std::shared_ptr<CDeviceList> list = GetDeviceMgrModelList();
    bool added = false;
    if (list == nullptr)
        return false;
    list->UseDeviceManager([&](talvix::IAbstractDeviceManager *manager) {
        auto *plugin = dynamic_cast<DevicePlugin::CDeviceManagerDelegate *>(manager);
        if (plugin == nullptr)
            return;
        DevicePlugin::DeviceLoginParam login;
        login.address = param.strAddress.toStdString();
        login.port = param.wPort;
        login.user = param.strUserName.toStdString();
        login.password = param.strPassword.toStdString();
        login.nickname = param.strNickName.toStdString();
        added = plugin->AddDevice(login, guid, error);
        std::fill(login.password.begin(), login.password.end(), '\0');
        // The device's report reaches the program (and its group is asked
        // for on the GUI thread) before the result is told.
        if (added)
            plugin->WaitForReports();
    });
    return added;
}

} // namespace ViewBroker
