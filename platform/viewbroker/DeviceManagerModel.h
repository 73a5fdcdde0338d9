#pragma once
// The UI data controller's list of the device plug-in's devices: one row per
// device the device manager keeps (name; ROLE_DEVICE_GUID; ROLE_NODE_TYPE
// NODE_DEVICE), read from the manager's listing at construction and then
// kept in step with its events 0 (added) and 1 (removed) on the GUI thread.
// Each row holds a device handle (FindDevice), given back after the row is
// gone.
//
// Threads: the model lives on the GUI thread. Its device list (the rows'
// GUIDs and device models, under a lock of its own) may be read on any
// thread, also through a CDeviceList kept after the model is gone.
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QList>
#include <QStandardItem>

#include "DeviceManagerInterface.h"
#include "widgetry/StandardItemModel.h"

class QWidget;

namespace ViewBroker {

// A device row's device: its GUID and the handle held for it.
class CIDeviceModel
{
public:
    CIDeviceModel(const talvix::StrGUID &deviceGUID, talvix::IAbstractDevice *pDevice);

    talvix::StrGUID GetDeviceGUID() const { return m_strDeviceGUID; }
    // The device; null once its row is gone. The pointer is the list's
    // handle: use it on the GUI thread, or take a handle of your own.
    talvix::IAbstractDevice *GetDevice() const { return m_pDevice.load(); }

private:
    friend class CDeviceList;
    const talvix::StrGUID m_strDeviceGUID;
    std::atomic<talvix::IAbstractDevice *> m_pDevice;
};

// The rows of a device-manager model as any thread sees them. Device models
// handed out stay allocated as long as the list lives.
class CDeviceList
{
public:
    explicit CDeviceList(talvix::IAbstractDeviceManager *pManager) : m_pManager(pManager) {}

    // The device models in row order.
    QList<CIDeviceModel *> GetDeviceModels() const;
    std::vector<talvix::StrGUID> GetDeviceGUIDs() const;
    CIDeviceModel *FindDeviceModel(const talvix::StrGUID &deviceGUID) const;

    // Calls use with the device manager unless the list is closed (then
    // false, use not called). No lock is held during the call; Close waits
    // until it returns, so use must never wait for the GUI thread.
    bool UseDeviceManager(const std::function<void(talvix::IAbstractDeviceManager *)> &use);
    bool IsClosed() const;

private:
    friend class CIDeviceManagerModel;
    // The model's side, GUI thread.
    void Append(const std::shared_ptr<CIDeviceModel> &row);
    // The device's handle, which the caller gives back; its device model
    // stays. Null for a device not listed.
    talvix::IAbstractDevice *Remove(const talvix::StrGUID &deviceGUID);
    // The same for every device listed, in row order.
    std::vector<talvix::IAbstractDevice *> RemoveAll();
    // No use begins after this; waits for one under way.
    void Close();

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    talvix::IAbstractDeviceManager *m_pManager; // null once closed
    int m_nUses = 0;
    std::vector<std::shared_ptr<CIDeviceModel>> m_rows;
    std::vector<std::shared_ptr<CIDeviceModel>> m_gone; // rows removed; their models stay valid
};

// How a window wants its device-manager model built. The stand-in lists
// the same rows whatever the record holds.
struct ZoduDeviceNodeParam
{
    bool bFlag0 = false;
    QList<int> listValues;
    bool bFlag1 = false;
    int32_t nValues[4] = {};
};

// Whether the device tools (alarm outputs, broadcast, clock) offer the
// device: those whose operation 4 gives 0 or whose operation 5 gives 2. The
// tools reach a device through its device login, which a device added
// through the cloud account (operation 4 gives 100) does not have. The one
// rule for the tools' lists and the model's ROLE_TOOL_DEVICE.
bool IsToolDevice(talvix::IBaseAbstractDevice *pDevice);

class CIDeviceManagerModel : public Widgetry::CStandardItemModel,
                             public talvix::IAbstractDeviceManagerObserver
{
    Q_OBJECT

public:
    // pManager may be null: the model stays empty.
    explicit CIDeviceManagerModel(talvix::IAbstractDeviceManager *pManager, QObject *pParent = nullptr);
    // A window's own model: the record is kept, the widget is not used.
    CIDeviceManagerModel(const ZoduDeviceNodeParam &param, talvix::IAbstractDeviceManager *pManager,
                         QObject *pParent, QWidget *pWidget);
    ~CIDeviceManagerModel() override;

    // Any thread.
    void FindDeviceModels(QList<CIDeviceModel *> &models) const;
    talvix::IAbstractDevice *FindDeviceByDeviceGUID(const talvix::StrGUID &deviceGUID) const;
    CIDeviceModel *FindDeviceModelByDeviceGUID(const talvix::StrGUID &deviceGUID) const;
    // The device list, for a thread that may outlive the model.
    std::shared_ptr<CDeviceList> GetDeviceList() const { return m_list; }

    // GUI thread: stops following the device manager, waits for a use of it
    // under way, removes every row (signalled) and gives back the handles.
    // The model stays empty afterwards. The destructor does the same.
    void ReleaseDevices();

    // The device manager's events, on its threads.
    void UpdateDeviceManagerState(const talvix::IAbstractDeviceManagerObserver::Param &param) override;

    // Tests give device rows data of their own: the hook sees each new row
    // before it is added (GUI thread). An empty hook removes it.
    using RowHook = std::function<void(QStandardItem &row)>;
    static void SetRowHookForTest(const RowHook &hook);

private:
    void AddDevice(const talvix::StrGUID &deviceGUID);
    void RemoveDevice(const talvix::StrGUID &deviceGUID);
    int RowOf(const talvix::StrGUID &deviceGUID) const;

    talvix::IAbstractDeviceManager *m_pManager; // GUI thread; null once released
    const std::shared_ptr<CDeviceList> m_list;
    ZoduDeviceNodeParam m_param; // as the window gave it
};

} // namespace ViewBroker
