// The public controller's side of the device wizard: the records the pages
// hand over are added by the device plug-in on the controller's worker.
#include "viewbroker/PublicClientController.h"

#include "DeviceManagerDelegate.h"
#include "callrecorder/CallRecorder.h"
#include "viewbroker/DeviceManagerModel.h"

namespace ViewBroker {

namespace {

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
        int failed = 0;
        QList<QPair<QString, int>> failures;
        for (tagDeviceLoginParam &param : batch) {
            if (param.nAddMode == tagDeviceLoginParam::kZoduHandOver) {
                AddZoduDeviceFromWizzard(param);
                param.strPassword.fill(QChar(0));
                param.strPassword.clear();
                continue;
            }
            Zezoz::ErrorCode error;
            const bool added = AddDeviceFromWizzard(param, error);
            // The worker's copy of the password goes as soon as it is used.
            param.strPassword.fill(QChar(0));
            param.strVerificationCode.fill(QChar(0));
            param.strPassword.clear();
            const QString reason = added ? QStringLiteral("Device added.") : GetErrorInfoByCode(error.module, error.code);
            if (!added) {
                ++failed;
                failures.append(qMakePair(param.strAddress, error.code));
            }
            emit SignalAddDeviceFromWizzardResult(added, param.strAddress + QStringLiteral(": ") + reason,
                                                  param.strAddress);
        }
        if (!batch.isEmpty() && batch.front().nAddMode == tagDeviceLoginParam::kAddFromLan)
            emit SignalWizzardStep4FinalResult(batch.size(), failed, failures);
    }
}

bool CPublicClientController::AddDeviceFromWizzard(const tagDeviceLoginParam &param, Zezoz::ErrorCode &error)
{
    error.module = Zezoz::Error::kModuleProgram;
    error.code = DevicePlugin::kErrorNotStarted;
    if (param.nAddMode == tagDeviceLoginParam::kAddBySerial)
        return AddCloudDeviceFromWizzard(param, error);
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
        talvix::StrGUID guid;
        added = plugin->AddDevice(login, guid, error);
        std::fill(login.password.begin(), login.password.end(), '\0');
    });
    return added;
}

} // namespace ViewBroker
