#pragma once
// The user interface's view of the device plug-in's devices. It keeps no
// list of its own: it holds the UI data controller's device-manager model
// (taken once, when it is made; null when the controller has none, and
// null again once the controller deletes it), turns that model's row
// signals into signals that carry the device, and lists and synchronises
// the clocks of all devices.
//
// Lives on the GUI thread whichever thread makes it first (made on another
// thread, it takes the model once the GUI thread gets to it). The row slots
// and GetAllDevices belong to the GUI thread; SyncAllDevicesTime may run on
// any thread (the time-sync thread calls it).
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>

#include "DeviceManagerInterface.h"
#include "widgetry/StandardItemModel.h"
#include "widgetry/UiSingleton.h"

namespace ViewBroker {
class CDeviceList;
class CIDeviceManagerModel;
} // namespace ViewBroker

class CDeviceManager : public Widgetry::CStandardItemModel, public Widgetry::CUiSingleton<CDeviceManager>
{
    Q_OBJECT

public:
    CDeviceManager();
    ~CDeviceManager() override;

    // The devices of the model's device rows, in row order. Not owned.
    void GetAllDevices(std::vector<talvix::IBaseAbstractDevice *> &devices);
    // The device GUID of each of them, in the same order.
    void GetAllDeviceGUIDs(std::vector<std::string> &guids);
    // Sets the clock of every device to the computer's time, in row order:
    // the name of each device that took it goes to succeeded (and an event
    // notice "<name> set time success." is shown), of each that did not to
    // failed. Each device is held by a handle of its own while it is asked;
    // one removed meanwhile is left out of both lists.
    void SyncAllDevicesTime(std::vector<std::string> &succeeded, std::vector<std::string> &failed);
    // The same; reasons gets why each device of failed did not take the
    // time, in the same order (SyncFailureReason).
    void SyncAllDevicesTime(std::vector<std::string> &succeeded, std::vector<std::string> &failed,
                            std::vector<QString> &reasons);
    // Why the device did not take the time, on the thread that asked it
    // (its last error is read): one added through the cloud account has no
    // device login; one without a login has the refusal of its last log-in
    // (as the device plug-in, the manager given, keeps it), else is not
    // logged in; else the device access layer's refusal.
    static QString SyncFailureReason(talvix::IAbstractDevice *pDevice,
                                     talvix::IAbstractDeviceManager *pManager);

signals:
    void SignalInsertZoduDevice(const talvix::IBaseAbstractDevice *device);
    void SignalRemoveZoduDevice(const talvix::IBaseAbstractDevice *device);
    void SignalZoduDeviceChanged(const talvix::IBaseAbstractDevice *device);

public slots:
    // Each row of the range whose device the controller knows is signalled,
    // in order; a removal while the rows are still there.
    void OnZoduDeviceInsert(const QModelIndex &parent, int first, int last);
    void OnSkyvaneDeviceInsert(const QModelIndex &parent, int first, int last);
    void OnZoduDeviceRemove(const QModelIndex &parent, int first, int last);
    void OnSkyvaneDeviceRemove(const QModelIndex &parent, int first, int last);
    // The top-left row's device.
    void OnZoduDeviceChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);

private:
    using DeviceSignal = void (CDeviceManager::*)(const talvix::IBaseAbstractDevice *);
    // GUI thread: takes the controller's model and follows its rows.
    void HookModel();
    void SignalRows(const QModelIndex &parent, int first, int last, DeviceSignal signal);
    // The devices the model holds, in row order.
    std::vector<talvix::IAbstractDevice *> Devices() const;

    QPointer<ViewBroker::CIDeviceManagerModel> m_pModel;
    // The model's device list: set once in the constructor, read on any thread.
    std::shared_ptr<ViewBroker::CDeviceList> m_pDeviceList;
};

Q_DECLARE_METATYPE(const talvix::IBaseAbstractDevice *)
