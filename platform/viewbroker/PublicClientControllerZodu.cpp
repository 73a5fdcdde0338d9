// The public controller's side of the cloud account: the cloud's name, and
// the cloud devices the wizard hands to the device plug-in.
#include "viewbroker/PublicClientController.h"

#include <algorithm>

#include "DeviceManagerDelegate.h"
#include "callrecorder/CallRecorder.h"
#include "viewbroker/DeviceManagerModel.h"
#include "viewbroker/InformationMgr.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace ViewBroker {

namespace {

// Runs use with the device plug-in's manager; false without one.
template <class Use>
bool WithDevicePlugin(const std::shared_ptr<CDeviceList> &list, Use use)
{
    // Set through a reference from inside the lambda, so this relies on UseDeviceManager running
    // the lambda before it returns.
    bool found = false;
    if (list == nullptr)
        return false;
    list->UseDeviceManager([&](talvix::IAbstractDeviceManager *manager) {
        // The cast gives null both for no manager and for a manager of another type, and use is
        // not run in either case.
        if (auto *plugin = dynamic_cast<DevicePlugin::CDeviceManagerDelegate *>(manager)) {
            found = true;
            use(plugin);
        }
    });
    // True says only that use ran, not that what it tried succeeded; callers carry that result out
    // in their own variables.
    return found;
}

} // namespace

QString CPublicClientController::GetSkyvaneTrans() const
{
    return tr("Zodu-Link");
}

// Packs the values into one wizard record and queues it, so it returns before the device is added.
// The outcome comes later through SignalZoduHandOverResult.
void CPublicClientController::EmitZoduInfoFromWizzardToDevicePlugin(const std::string &strKey,
                                                                    const QString &strAddress, int nPort,
                                                                    bool bAutoMapping, const std::string &strDomain,
                                                                    const std::string &strUserName,
                                                                    const std::string &strPassword)
{
    // The password's place is taken by a fixed marker, so the record shows that one was passed but
    // not its text.
    CallRecorder::Record("ViewBroker", "CPublicClientController::EmitZoduInfoFromWizzardToDevicePlugin",
                         CallRecorder::Quote(strKey) + ", " + CallRecorder::Quote(strAddress.toStdString()) + ", " +
                             CallRecorder::Args(nPort, bAutoMapping ? 1 : 0) + ", " + CallRecorder::Quote(strDomain) +
                             ", " + CallRecorder::Quote(strUserName) + ", " + CallRecorder::Quote(CallRecorder::kSecret));
    tagDeviceLoginParam param;
    // This mode makes RunWizzardWorker take its hand-over branch, which calls
    // AddZoduDeviceFromWizzard.
    param.nAddMode = tagDeviceLoginParam::kZoduHandOver;
    param.strSerialNo = QString::fromStdString(strKey);
    param.strAddress = strAddress;
    // Clamped before the cast, which would otherwise wrap: 70000 becomes 65535 rather than 4464,
    // and -1 becomes 0 rather than 65535.
    param.wPort = static_cast<quint16>(std::max(0, std::min(nPort, 65535)));
    param.nExtra1 = bAutoMapping ? 1 : 0;
    param.strExtraNarrow = strDomain;
    param.strUserName = QString::fromStdString(strUserName);
    param.strPassword = QString::fromStdString(strPassword);
    EmitDeviceInfoFromWizzard({param});
}

// Does not set error when there is no device plug-in: AddDeviceFromWizzard has put the not-started
// code there beforehand, and that is what gets reported.
bool CPublicClientController::AddCloudDeviceFromWizzard(const tagDeviceLoginParam &param, Zezoz::ErrorCode &error,
                                                        talvix::StrGUID &guid)
{
    bool added = false;
    WithDevicePlugin(GetDeviceMgrModelList(), [&](DevicePlugin::CDeviceManagerDelegate *plugin) {
        // A named copy rather than a temporary, so that it can be overwritten after the call.
        std::string code = param.strVerificationCode.toStdString();
        added = plugin->AddCloudDevice(param.strSerialNo.toStdString(), code, guid, error);
        std::fill(code.begin(), code.end(), '\0');
        // The device's report has to be through before the worker posts the result, because
        // KeepsItsGroup then looks for the group that the report brings about.
        if (added)
            plugin->WaitForReports();
    });
    return added;
}

// Called from the worker's queued call on the GUI thread, and only for a device that was added.
// When the group is missing, KeepsItsGroup tries to remove the device again and puts the group's
// error in place of the old one, so the message below gives that reason.
bool CPublicClientController::SettleZoduDevice(const talvix::StrGUID &guid, const QString &strSerial,
                                              Zezoz::ErrorCode &error)
{
    if (KeepsItsGroup(guid, error))
        return true;
    // Also told where the wizard may be closed by now.
    CInformationMgr::ShowFailureAndAddEvent(
        tr("The cloud device %1 was not added: %2").arg(strSerial, GetErrorInfoByCode(error.module, error.code)),
        m_pMainWindow.data());
    return false;
}

bool CPublicClientController::AddZoduDeviceFromWizzard(const tagDeviceLoginParam &param, talvix::StrGUID &guid,
                                                       Zezoz::ErrorCode &error)
{
    bool added = false;
    // Without the device plug-in nothing keeps the device.
    error = Zezoz::ErrorCode{Zezoz::Error::kModuleProgram, DevicePlugin::kErrorNotStarted};
    WithDevicePlugin(GetDeviceMgrModelList(), [&](DevicePlugin::CDeviceManagerDelegate *plugin) {
        DevicePlugin::DeviceLoginParam login;
        login.address = param.strAddress.toStdString();
        login.port = param.wPort;
        login.user = param.strUserName.toStdString();
        login.password = param.strPassword.toStdString();
        login.domain = param.strExtraNarrow;
        // The plug-in is there, so the not-started code set above no longer applies and AddDevice
        // begins with code 0.
        error = Zezoz::ErrorCode{Zezoz::Error::kModuleProgram, 0};
        added = plugin->AddDevice(login, guid, error);
        // Waits inside the lambda, where the plug-in pointer is available, so that the group check
        // queued afterwards comes after the report.
        if (added)
            plugin->WaitForReports();
        // Runs whether or not the add worked. It covers this copy only; RunWizzardWorker
        // overwrites the one in the record.
        std::fill(login.password.begin(), login.password.end(), '\0');
    });
    return added;
}

} // namespace ViewBroker
