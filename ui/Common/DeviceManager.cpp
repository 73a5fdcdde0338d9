/*
 * Follows the controller's device model and passes its row changes on as signals that carry the
 * device. The constructor moves the object to the GUI thread and takes the shared device list at
 * once, then hooks the model there, directly or through a queued call. The Zodu slots lead to
 * SignalRows, which turns rows into GUIDs and GUIDs into devices. Clock synchronisation leaves the
 * model aside and works from the device list, so it does not depend on the GUI thread's rows.
 */
#include "DeviceManager.h"

#include <QThread>

#include "DeviceManagerDelegate.h"
#include "DeviceManagerInterface.h"
#include "GuiThread.h"
#include "SyncDeviceTime.h"
#include "viewbroker/DeviceManagerModel.h"
#include "viewbroker/ErrorInfo.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/ModelRoles.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/TextConvert.h"
#include "zezoz/Error.h"
#include "widgetry/QueuedCall.h"

CDeviceManager::CDeviceManager() : Widgetry::CStandardItemModel(nullptr)
{
    // Qt needs the pointer type registered before a queued connection can carry it.
    qRegisterMetaType<const talvix::IBaseAbstractDevice *>();
    // Comes before the thread comparison below, where thread() must already name the GUI thread.
    Talvix::MoveToGuiThread(this);
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    if (controller == nullptr)
        return;
    // Taken here and not in HookModel, so that SyncAllDevicesTime can use the list even before a
    // queued HookModel has run.
    m_pDeviceList = controller->GetDeviceMgrModelList();
    if (!m_pDeviceList)
        return;
    // The model itself is taken, and followed, on the GUI thread only.
    if (QThread::currentThread() == thread())
        HookModel();
    else
        Widgetry::PostQueuedCall(this, [this] { HookModel(); });
}

void CDeviceManager::HookModel()
{
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    ViewBroker::CIDeviceManagerModel *model = controller != nullptr ? controller->GetDeviceMgrModel() : nullptr;
    // Only the model whose list was taken: one made later is another's.
    if (model == nullptr || model->GetDeviceList() != m_pDeviceList)
        return;
    m_pModel = model;
    connect(model, &QAbstractItemModel::rowsInserted, this, &CDeviceManager::OnZoduDeviceInsert);
    // Hooked before the removal because SignalRows reads the GUID from the row itself.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &CDeviceManager::OnZoduDeviceRemove);
    connect(model, &QAbstractItemModel::dataChanged, this, &CDeviceManager::OnZoduDeviceChanged);
}

CDeviceManager::~CDeviceManager() = default;

void CDeviceManager::SignalRows(const QModelIndex &parent, int first, int last, DeviceSignal signal)
{
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    if (!m_pModel || controller == nullptr)
        return;
    for (int row = first; row <= last; ++row) {
        // A row without a valid GUID is skipped, as is one whose GUID the controller cannot
        // resolve, so a range of three rows may raise fewer than three signals.
        const QVariant guid = m_pModel->index(row, 0, parent).data(ViewBroker::ROLE_DEVICE_GUID);
        if (!guid.isValid())
            continue;
        if (talvix::IBaseAbstractDevice *device = controller->GetIDeviceByGUID(guid.toString().toStdString()))
            emit(this->*signal)(device);
    }
}

void CDeviceManager::OnZoduDeviceInsert(const QModelIndex &parent, int first, int last)
{
    SignalRows(parent, first, last, &CDeviceManager::SignalInsertZoduDevice);
}

void CDeviceManager::OnSkyvaneDeviceInsert(const QModelIndex &, int, int) {}

void CDeviceManager::OnZoduDeviceRemove(const QModelIndex &parent, int first, int last)
{
    SignalRows(parent, first, last, &CDeviceManager::SignalRemoveZoduDevice);
}

void CDeviceManager::OnSkyvaneDeviceRemove(const QModelIndex &, int, int) {}

void CDeviceManager::OnZoduDeviceChanged(const QModelIndex &topLeft, const QModelIndex &)
{
    if (topLeft.isValid())
        SignalRows(topLeft.parent(), topLeft.row(), topLeft.row(), &CDeviceManager::SignalZoduDeviceChanged);
}

std::vector<talvix::IAbstractDevice *> CDeviceManager::Devices() const
{
    std::vector<talvix::IAbstractDevice *> devices;
    if (!m_pModel)
        return devices;
    QList<ViewBroker::CIDeviceModel *> models;
    m_pModel->FindDeviceModels(models);
    // A device model whose GUID does not resolve is left out, so the result can be shorter than
    // models.
    for (ViewBroker::CIDeviceModel *model : models)
        if (talvix::IAbstractDevice *device = m_pModel->FindDeviceByDeviceGUID(model->GetDeviceGUID()))
            devices.push_back(device);
    return devices;
}

void CDeviceManager::GetAllDevices(std::vector<talvix::IBaseAbstractDevice *> &devices)
{
    devices.clear();
    for (talvix::IAbstractDevice *device : Devices())
        devices.push_back(device);
}

void CDeviceManager::GetAllDeviceGUIDs(std::vector<std::string> &guids)
{
    guids.clear();
    for (talvix::IAbstractDevice *device : Devices())
        guids.push_back(device->GetDeviceGUID());
}

void CDeviceManager::SyncAllDevicesTime(std::vector<std::string> &succeeded, std::vector<std::string> &failed)
{
    std::vector<QString> reasons;
    SyncAllDevicesTime(succeeded, failed, reasons);
}

QString CDeviceManager::SyncFailureReason(talvix::IAbstractDevice *pDevice,
                                         talvix::IAbstractDeviceManager *pManager)
{
    // Tested before the login, because such a device has none either and would otherwise be told
    // as merely not logged in.
    if (!ViewBroker::IsToolDevice(pDevice))
        return tr("It was added through the cloud account and has no device login.");
    if (pDevice->GetLoginID() == -1) {
        // A device that refused the log-in is told with its refusal, not as
        // one that is merely offline.
        auto *plugin = dynamic_cast<DevicePlugin::CDeviceManagerDelegate *>(pManager);
        Zezoz::ErrorCode refused;
        // A manager of another type makes the cast null; the general text below then answers, as
        // it does when no refusal is kept.
        if (plugin != nullptr && plugin->GetLoginFailure(pDevice->GetDeviceGUID(), refused))
            return ViewBroker::CErrorInfo::GetErrorInfoByLastError(refused.module, refused.code);
        return tr("It is not logged in.");
    }
    // Read before SyncAllDevicesTime releases the device, so the release cannot replace the error
    // of the time request.
    const Zezoz::ErrorCode error = Zezoz::Error::GetLastError();
    return ViewBroker::CErrorInfo::GetErrorInfoByLastError(error.module, error.code);
}

void CDeviceManager::SyncAllDevicesTime(std::vector<std::string> &succeeded, std::vector<std::string> &failed,
                                        std::vector<QString> &reasons)
{
    succeeded.clear();
    failed.clear();
    reasons.clear();
    if (!m_pDeviceList)
        return;
    // The rows as they are now; each device is then found anew, and held,
    // while it is asked. UnitManager waits for a device under way.
    for (const talvix::StrGUID &guid : m_pDeviceList->GetDeviceGUIDs()) {
        bool found = false;
        bool synced = false;
        std::string name;
        QString reason;
        // The lambda writes to the locals by reference and they are read straight after the call,
        // so it has to run before UseDeviceManager returns.
        m_pDeviceList->UseDeviceManager([&](talvix::IAbstractDeviceManager *manager) {
            talvix::IAbstractDevice *device = manager->FindDevice(guid);
            if (device == nullptr)
                return;
            found = true;
            name = device->GetDeviceName();
            synced = RequestDeviceSyncTime(device->GetLoginID());
            if (!synced)
                reason = SyncFailureReason(device, manager);
            // Pairs with FindDevice; name and reason are filled before it because both need the
            // device.
            manager->ReleaseDevice(device);
        });
        if (!found)
            continue;
        // Each failure adds to both lists, so failed[i] belongs to reasons[i]. If A takes the
        // time, B refuses and C is gone, succeeded holds A, failed holds B and reasons has one
        // entry.
        if (!synced) {
            failed.push_back(name);
            reasons.push_back(reason);
            continue;
        }
        succeeded.push_back(name);
        ViewBroker::CInformationMgr::ShowEventInformation(Widgetry::ConvertToUnicode(name) + QLatin1Char(' ') +
                                                          tr("set time success."));
    }
}
