/*
 * Keeps one row per device of a device manager and, beside the rows, a locked list of the same
 * devices that other threads can read. Manager events are posted to the GUI thread, where
 * AddDevice and RemoveDevice change the list and the rows together. The model's own manager
 * pointer belongs to the GUI thread; the list holds a second one under its lock and lends it out
 * as a counted use. A handle taken with FindDevice goes back through ReleaseDevice after its row
 * is gone. Release has a fixed order: stop observing, close the list, remove the rows, give back
 * the handles.
 */
#include "DeviceManagerModel.h"

#include <algorithm>

#include <QStandardItem>

#include "viewbroker/ModelRoles.h"
#include "widgetry/TextConvert.h"
#include "widgetry/QueuedCall.h"

namespace ViewBroker {

CIDeviceModel::CIDeviceModel(const talvix::StrGUID &deviceGUID, talvix::IAbstractDevice *pDevice)
    : m_strDeviceGUID(deviceGUID), m_pDevice(pDevice)
{
}

QList<CIDeviceModel *> CDeviceList::GetDeviceModels() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<CIDeviceModel *> models;
    // The lock covers only the copying. The raw pointers stay usable afterwards because removed
    // models move to m_gone, though their GetDevice may by then give null.
    for (const auto &row : m_rows)
        models.append(row.get());
    return models;
}

std::vector<talvix::StrGUID> CDeviceList::GetDeviceGUIDs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<talvix::StrGUID> guids;
    for (const auto &row : m_rows)
        guids.push_back(row->GetDeviceGUID());
    return guids;
}

CIDeviceModel *CDeviceList::FindDeviceModel(const talvix::StrGUID &deviceGUID) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto &row : m_rows)
        if (row->GetDeviceGUID() == deviceGUID)
            return row.get();
    return nullptr;
}

bool CDeviceList::UseDeviceManager(const std::function<void(talvix::IAbstractDeviceManager *)> &use)
{
    talvix::IAbstractDeviceManager *manager;
    {
        // The pointer is read and the use counted under one lock, so Close either sees this use
        // and waits for it, or has already cleared the pointer and the use is refused.
        std::lock_guard<std::mutex> lock(m_mutex);
        manager = m_pManager;
        if (manager == nullptr)
            return false;
        ++m_nUses;
    }
    // A destructor lowers the count, so that this also happens when use throws; otherwise Close
    // would wait for ever.
    struct EndUse
    {
        CDeviceList *list;
        ~EndUse()
        {
            std::lock_guard<std::mutex> lock(list->m_mutex);
            // With two uses under way the count goes from 2 to 1 silently, and the step from 1 to
            // 0 wakes Close.
            if (--list->m_nUses == 0)
                list->m_idle.notify_all();
        }
    } end{this};
    // use must not lead to Close on this thread: the count would still include this very call and
    // the wait could not end.
    use(manager);
    return true;
}

bool CDeviceList::IsClosed() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Once true this stays true, as nothing sets the pointer again. A false answer may be out of
    // date at once, so a caller that needs the manager goes through UseDeviceManager.
    return m_pManager == nullptr;
}

void CDeviceList::Append(const std::shared_ptr<CIDeviceModel> &row)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rows.push_back(row);
}

talvix::IAbstractDevice *CDeviceList::Remove(const talvix::StrGUID &deviceGUID)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find_if(m_rows.begin(), m_rows.end(),
                           [&deviceGUID](const auto &row) { return row->GetDeviceGUID() == deviceGUID; });
    if (it == m_rows.end())
        return nullptr;
    std::shared_ptr<CIDeviceModel> gone = *it;
    m_rows.erase(it);
    // Readers may still hold the raw pointer, so the model is kept. A device added again under the
    // same GUID gets a new model, and this one goes on giving null.
    m_gone.push_back(gone);
    // The exchange empties the model and hands over the pointer in one step, so a handle is
    // returned, and given back, once.
    return gone->m_pDevice.exchange(nullptr);
}

std::vector<talvix::IAbstractDevice *> CDeviceList::RemoveAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<talvix::IAbstractDevice *> devices;
    for (const auto &row : m_rows) {
        devices.push_back(row->m_pDevice.exchange(nullptr));
        m_gone.push_back(row);
    }
    m_rows.clear();
    return devices;
}

void CDeviceList::Close()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Cleared first, so that new uses are turned away and the count can only fall while the wait
    // lets go of the lock.
    m_pManager = nullptr;
    m_idle.wait(lock, [this] { return m_nUses == 0; });
}

namespace {
CIDeviceManagerModel::RowHook &RowHookForTest()
{
    // One hook shared by all models and held without a lock, so it is set on the GUI thread, where
    // AddDevice reads it.
    static CIDeviceManagerModel::RowHook hook;
    return hook;
}
} // namespace

void CIDeviceManagerModel::SetRowHookForTest(const RowHook &hook)
{
    RowHookForTest() = hook;
}

CIDeviceManagerModel::CIDeviceManagerModel(talvix::IAbstractDeviceManager *pManager, QObject *pParent)
    : Widgetry::CStandardItemModel(0, 1, pParent), m_pManager(pManager),
      m_list(std::make_shared<CDeviceList>(pManager))
{
    if (m_pManager == nullptr)
        return;
    // Observe first, then list: a device announced meanwhile is met twice
    // and kept once.
    m_pManager->AddObserver(this);
    std::vector<talvix::StrGUID> guids;
    // If the listing fails, the model starts empty but still follows the events.
    if (m_pManager->GetDeviceGUIDs(guids))
        for (const talvix::StrGUID &guid : guids)
            AddDevice(guid);
}

CIDeviceManagerModel::CIDeviceManagerModel(const ZoduDeviceNodeParam &param,
                                           talvix::IAbstractDeviceManager *pManager, QObject *pParent, QWidget *)
    : CIDeviceManagerModel(pManager, pParent)
{
    m_param = param;
}

CIDeviceManagerModel::~CIDeviceManagerModel()
{
    // Done while the item model beneath still exists to remove the rows. After an earlier
    // ReleaseDevices it does nothing.
    ReleaseDevices();
}

void CIDeviceManagerModel::ReleaseDevices()
{
    // The member is cleared halfway, so this copy is what the handles are given back to at the
    // end.
    talvix::IAbstractDeviceManager *manager = m_pManager;
    if (manager == nullptr)
        return;
    // After RemoveObserver no event reaches the model; one already handed to
    // the GUI thread finds no manager.
    manager->RemoveObserver(this);
    m_list->Close();
    // Null before the rows go: a slot on the removal signals that calls ReleaseDevices again
    // returns at the top.
    m_pManager = nullptr;
    // One removal of every row, announced while the devices are still known.
    if (rowCount() > 0)
        removeRows(0, rowCount());
    for (talvix::IAbstractDevice *device : m_list->RemoveAll())
        if (device != nullptr)
            manager->ReleaseDevice(device);
}

void CIDeviceManagerModel::FindDeviceModels(QList<CIDeviceModel *> &models) const
{
    models = m_list->GetDeviceModels();
}

talvix::IAbstractDevice *CIDeviceManagerModel::FindDeviceByDeviceGUID(const talvix::StrGUID &deviceGUID) const
{
    // The list's lock is already released when the device is read, so a row removed in between
    // gives null, as an unknown GUID does.
    CIDeviceModel *model = m_list->FindDeviceModel(deviceGUID);
    return model != nullptr ? model->GetDevice() : nullptr;
}

CIDeviceModel *CIDeviceManagerModel::FindDeviceModelByDeviceGUID(const talvix::StrGUID &deviceGUID) const
{
    return m_list->FindDeviceModel(deviceGUID);
}

void CIDeviceManagerModel::UpdateDeviceManagerState(const talvix::IAbstractDeviceManagerObserver::Param &param)
{
    // Copied, because the posted call runs after this one may have returned. Types other than 0
    // and 1 are ignored.
    const talvix::StrGUID guid = param.deviceGUID;
    if (param.type == 0)
        Widgetry::PostQueuedCall(this, [this, guid] { AddDevice(guid); });
    else if (param.type == 1)
        Widgetry::PostQueuedCall(this, [this, guid] { RemoveDevice(guid); });
}

int CIDeviceManagerModel::RowOf(const talvix::StrGUID &deviceGUID) const
{
    const QString guid = QString::fromStdString(deviceGUID);
    for (int row = 0; row < rowCount(); ++row)
        if (item(row)->data(ROLE_DEVICE_GUID).toString() == guid)
            return row;
    return -1;
}

void CIDeviceManagerModel::AddDevice(const talvix::StrGUID &deviceGUID)
{
    if (m_pManager == nullptr || RowOf(deviceGUID) >= 0)
        return;
    talvix::IAbstractDevice *device = m_pManager->FindDevice(deviceGUID);
    if (device == nullptr)
        return; // gone again meanwhile
    auto *row = new QStandardItem(Widgetry::ConvertToUnicode(device->GetDeviceName()));
    row->setData(QString::fromStdString(deviceGUID), ROLE_DEVICE_GUID);
    row->setData(static_cast<int>(NODE_DEVICE), ROLE_NODE_TYPE);
    row->setData(IsToolDevice(device) ? QStringLiteral("1") : QStringLiteral("0"), ROLE_TOOL_DEVICE);
    // Replaces the flags a QStandardItem starts with, which would also let the user edit and drag
    // the row.
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (RowHookForTest())
        RowHookForTest()(*row);
    // Into the list first: whoever hears of the new row can find its device.
    m_list->Append(std::make_shared<CIDeviceModel>(deviceGUID, device));
    appendRow(row);
}

bool IsToolDevice(talvix::IBaseAbstractDevice *pDevice)
{
    // A first value of 0 decides at once; 100 with a second value of 2 also passes, while 100 with
    // 1 does not.
    return pDevice != nullptr && (pDevice->GetDeviceValue4() == 0 || pDevice->GetDeviceValue5() == 2);
}

void CIDeviceManagerModel::RemoveDevice(const talvix::StrGUID &deviceGUID)
{
    const int row = RowOf(deviceGUID);
    // Ends here for an event posted before the release, and for a device that AddDevice could not
    // find and so never listed.
    if (m_pManager == nullptr || row < 0)
        return;
    // The device stays known while the removal is announced.
    removeRow(row);
    if (talvix::IAbstractDevice *device = m_list->Remove(deviceGUID))
        m_pManager->ReleaseDevice(device);
}

} // namespace ViewBroker
