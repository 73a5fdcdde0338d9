/*
 * Shows the tool devices with a check box each and turns the boxes into links of the broadcast
 * controller. CBroadcastMgr holds the devices taking part: OnUpdate ticks the boxes from it at
 * each showing, OnClickOk compares the boxes with it, and OnProcess retries its entries that are
 * not started. The outcome of a link request comes back through UpdateBroadcastState on another
 * thread, crosses over by a signal, and is written to CBroadcastMgr by OnUpdateBroadcastState.
 */
#include "BroadcastDlg.h"

#include <string>

#include <QHeaderView>

#include "BroadcastMgr.h"
#include "DeviceManager.h"
#include "DeviceToolsNote.h"
#include "DeviceManagerInterface.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/DeviceManagerModel.h"
#include "viewbroker/ModelRoles.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/HeaderView.h"
#include "widgetry/InformationDlg.h"
#include "widgetry/PushButton.h"
#include "widgetry/ScrolledText.h"
#include "widgetry/TextConvert.h"
#include "widgetry/UiSingleton.h"
#include "zezoz/Singleton.h"

Q_DECLARE_METATYPE(talvix::IAbstractDevice *)

namespace {

constexpr int kRetryIntervalMs = 10000;
constexpr int kVoiceChannel = 1;
constexpr int ROLE_DEVICE_VALUE4 = 709;
constexpr int ROLE_VOICE_CHANNEL = 257;
// Qt::AlignLeft (1) together with Qt::AlignVCenter (128), as the plain int that the header data
// takes.
constexpr int kAlignLeftVCenter = 129;

talvix::CBroadcastCtrl *Ctrl()
{
    return Zezoz::CSingleton<talvix::CBroadcastCtrl>::Instance();
}

// Fetched afresh at each call, since devices come and go while the dialog is kept. The pointers
// are not owned.
std::vector<talvix::IBaseAbstractDevice *> AllDevices()
{
    std::vector<talvix::IBaseAbstractDevice *> devices;
    CDeviceManager::Instance()->GetAllDevices(devices);
    return devices;
}

} // namespace

CBroadcastDlg::CBroadcastDlg(QWidget *pParent) : Widgetry::CBaseDialogWithBottom(pParent)
{
    ui.setupUi(GetSetUpUiWidget());
    m_pLeftOut = Talvix::MakeDevicesLeftOutNote(GetSetUpUiWidget());
    ui.gridLayout->addWidget(m_pLeftOut, 1, 0);
    SetCloseBtnVisible(true);
    SetTitle(tr("Broadcast"));
    GetConfirmBtn()->setVisible(true);
    GetCancelBtn()->setVisible(true);
    SetConfirmBtnText(tr("Ok"));
    SetCancelBtnText(tr("Cancel"));
    setFixedSize(500, 400);
    ReConnect(GetConfirmBtn(), SIGNAL(clicked()), this, SLOT(OnClickOk()));

    ui.stackedWidget->setCurrentIndex(0);
    ui.tabWidget->setCurrentIndex(0);
    const bool zodu = Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->GetVersionType() == 0;
    ui.tabWidget->setTabText(0, zodu ? tr("Zodu Device") : tr("Device"));

    m_devices.clear();
    m_pModel = new QStandardItemModel(this);
    // The column must exist before its header is described: QStandardItemModel refuses header data
    // for a section it does not have. OnUpdate later removes rows only, so this header survives
    // each refill.
    m_pModel->insertColumn(0);
    m_pModel->setHeaderData(0, Qt::Horizontal, tr("All"));
    m_pModel->setHeaderData(0, Qt::Horizontal, Qt::Unchecked, Qt::CheckStateRole);
    m_pModel->setHeaderData(0, Qt::Horizontal, true, Widgetry::CHeaderView::kCheckBoxRole);
    m_pModel->setHeaderData(0, Qt::Horizontal, kAlignLeftVCenter, Qt::TextAlignmentRole);
    ui.pEncodeView->setModel(m_pModel);
    // The one column takes the list's width: names stay on one line.
    ui.pEncodeView->horizontalHeader()->setStretchLastSection(true);
    qRegisterMetaType<talvix::IAbstractDevice *>();
    connect(m_pModel, &QAbstractItemModel::dataChanged, this, &CBroadcastDlg::OnDataChanged);
    connect(CDeviceManager::Instance(), &CDeviceManager::SignalRemoveZoduDevice, this,
            &CBroadcastDlg::OnRemoveDevice);

    connect(&m_timer, &QTimer::timeout, this, &CBroadcastDlg::OnProcess);
    // Started here and not on showing, so retries do not depend on the dialog being visible. The
    // first one comes 10 seconds after construction.
    m_timer.start(kRetryIntervalMs);

    Ctrl()->AddObserver(this);
    // A signal emitted on another thread is queued with a copy of its argument, and Qt can copy
    // the record only when its type is registered.
    qRegisterMetaType<talvix::BroadcastStateParam>();
    connect(this, &CBroadcastDlg::SignalUpdateBroadcastState, this, &CBroadcastDlg::OnUpdateBroadcastState);
}

CBroadcastDlg::~CBroadcastDlg()
{
    // Waits for a notification under way: none reaches a dialog in pieces.
    Ctrl()->RemoveObserverSync(this);
}

void CBroadcastDlg::UpdateBroadcastState(const talvix::BroadcastStateParam &param)
{
    // Emitted rather than calling OnUpdateBroadcastState directly, because that slot shows notices
    // and changes CBroadcastMgr, which both belong to the GUI thread.
    emit SignalUpdateBroadcastState(param);
}

// The rows are rebuilt before the dialog appears, so ticks that were not confirmed with "Ok" at an
// earlier opening are gone and the boxes show the entries of CBroadcastMgr again.
void CBroadcastDlg::showEvent(QShowEvent *pEvent)
{
    OnUpdate();
    OnSetUiStatus();
    Widgetry::CBaseDialogWithBottom::showEvent(pEvent);
}

void CBroadcastDlg::OnSetUiStatus()
{
    for (const char *name : {"pDecodeFrame", "pAlarmHostFrame"}) {
        QWidget *tab = ui.tabWidget->findChild<QWidget *>(QLatin1String(name));
        const int index = tab != nullptr ? ui.tabWidget->indexOf(tab) : -1;
        // This runs at each showing. removeTab takes a page off the tab bar without deleting it,
        // so later the page may still be found, but its index is -1 and nothing more is removed.
        if (index >= 0)
            ui.tabWidget->removeTab(index);
    }
}

void CBroadcastDlg::OnUpdate()
{
    // Filling the model raises dataChanged too. The slot is cut off during the refill and
    // connected again at the end, so a return added in between would leave it disconnected.
    disconnect(m_pModel, &QAbstractItemModel::dataChanged, this, &CBroadcastDlg::OnDataChanged);
    m_pModel->removeRows(0, m_pModel->rowCount());
    m_devices = AllDevices();
    CBroadcastMgr *mgr = CBroadcastMgr::Instance();
    int row = 0;
    for (talvix::IBaseAbstractDevice *base : m_devices) {
        auto *device = dynamic_cast<talvix::IAbstractDevice *>(base);
        if (device == nullptr || !ViewBroker::IsToolDevice(device))
            continue;
        auto *item = new QStandardItem(Widgetry::ConvertToUnicode(device->GetDeviceName()));
        item->setCheckable(true);
        item->setEditable(false);
        // An entry ticks the box whether its link is up or still waiting for a retry.
        item->setCheckState(mgr->ContainsDevice(device, kVoiceChannel) ? Qt::Checked : Qt::Unchecked);
        // The row keeps the GUID and not the pointer: the device may be gone by the time "Ok" is
        // clicked, and OnClickOk looks it up again.
        item->setData(QString::fromStdString(device->GetDeviceGUID()), ViewBroker::ROLE_DEVICE_GUID);
        item->setData(static_cast<unsigned int>(device->GetDeviceValue4()), ROLE_DEVICE_VALUE4);
        item->setData(kVoiceChannel, ROLE_VOICE_CHANNEL);
        // Rows are counted apart from the devices, so skipped ones leave no gap: of three devices
        // with the second skipped, the others get rows 0 and 1.
        m_pModel->setItem(row++, 0, item);
    }
    Talvix::ShowDevicesLeftOut(m_pLeftOut);
    connect(m_pModel, &QAbstractItemModel::dataChanged, this, &CBroadcastDlg::OnDataChanged);
}

void CBroadcastDlg::ShowNotice(const QString &text)
{
    Widgetry::CInformationDlg::ShowInformationAtScreenRightBottom(text, this, false, false, false);
}

void CBroadcastDlg::ShowFailure(const QString &text)
{
    Widgetry::CInformationDlg::ShowFailureAtScreenRightBottom(text, this);
}

// Brings the broadcast in line with the boxes. An unticked device loses its entry and link, a
// ticked one that has an entry is left as it is, and a ticked one without an entry gets a link
// request. A request that is accepted makes no entry yet; OnUpdateBroadcastState adds it when the
// result comes.
void CBroadcastDlg::OnClickOk()
{
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    CBroadcastMgr *mgr = CBroadcastMgr::Instance();
    bool anyChecked = false;
    for (int row = 0; row < m_pModel->rowCount(); ++row) {
        const QModelIndex index = m_pModel->index(row, 0);
        // Without a controller each row is skipped, so anyChecked stays false and the broadcast is
        // stopped below.
        if (!index.isValid() || controller == nullptr)
            continue;
        const int channel = index.data(ROLE_VOICE_CHANNEL).toInt();
        const std::string guid = Widgetry::ConvertFromUnicode(index.data(ViewBroker::ROLE_DEVICE_GUID).toString());
        talvix::IBaseAbstractDevice *device = controller->GetIDeviceByGUID(guid);
        if (device == nullptr)
            continue;
        const bool selected = index.data(Qt::CheckStateRole).toInt() != Qt::Unchecked;
        if (!selected) {
            mgr->RemoveDevice(device, channel);
            continue;
        }
        // Set before the check for an existing entry: a device that already takes part must keep
        // the broadcast running even when nothing new is ticked.
        anyChecked = true;
        if (mgr->ContainsDevice(device, channel))
            continue;
        // The order matters: a running broadcast is not started again, and no device is added when
        // the start failed.
        const bool started = (Ctrl()->IsStarted() || Ctrl()->StartBroadcast()) &&
                             Ctrl()->AddDevice(device->GetLoginID(), channel);
        if (!started) {
            ShowFailure(index.data().toString() + QLatin1Char(' ') + tr("Broadcast failed.") +
                       controller->GetErrorInfo());
            // The entry without a link makes OnProcess try again and keeps the box ticked at the
            // next showing.
            mgr->SetDeviceState(device, channel, false, -1);
        }
    }
    if (anyChecked)
        Ctrl()->StartBroadcast();
    else
        Ctrl()->StopBroadcast();
    // The dialog closes even after failures; those were shown as notices and are retried by the
    // timer.
    accept();
}

void CBroadcastDlg::OnProcess()
{
    CBroadcastMgr *mgr = CBroadcastMgr::Instance();
    // Removing a device from the client deletes its entry but does not stop the broadcast; when
    // that was the last entry, the next tick stops it here.
    if (mgr->GetDevices().isEmpty() || ViewBroker::CPublicClientController::Instance() == nullptr) {
        Ctrl()->StopBroadcast();
        return;
    }
    const std::vector<talvix::IBaseAbstractDevice *> listed = AllDevices();
    // GetDevices returns a copy, so RemoveDevice inside the loop does not disturb the iteration.
    for (const BroadcastEntry &entry : mgr->GetDevices()) {
        auto *device = dynamic_cast<talvix::IAbstractDevice *>(entry.device);
        if (device == nullptr || entry.started)
            continue;
        bool stillListed = false;
        // Compared by address and value 4, not by pointer, so a device that was listed again as a
        // new object still counts.
        for (talvix::IBaseAbstractDevice *other : listed)
            stillListed = stillListed || CBroadcastMgr::IsSameDevice(other, device);
        if (!stillListed) {
            mgr->RemoveDevice(device, entry.channel);
            continue;
        }
        // The return value is not needed: the entry stays not started until a success is reported,
        // so the next tick asks again.
        if (Ctrl()->IsStarted() || Ctrl()->StartBroadcast())
            Ctrl()->AddDevice(device->GetLoginID(), entry.channel);
    }
}

void CBroadcastDlg::OnUpdateBroadcastState(const talvix::BroadcastStateParam &param)
{
    CBroadcastMgr *mgr = CBroadcastMgr::Instance();
    using P = talvix::BroadcastStateParam;
    // A drop's result names no login: its device is known by the handle.
    if (param.state == P::STATE_DEVICE_REMOVED || param.state == P::STATE_DEL_DEVICE_FAILED) {
        // Taken after a successful drop as well, so that the name does not stay behind in the map.
        const std::string name = mgr->TakeDroppedName(param.handle);
        if (param.state == P::STATE_DEL_DEVICE_FAILED && !name.empty())
            ShowFailure(Widgetry::ConvertToUnicode(name) + QLatin1Char(' ') + tr("Stop Broadcast failed."));
        return;
    }
    if (param.state != P::STATE_DEVICE_ADDED && param.state != P::STATE_ADD_DEVICE_FAILED)
        return;
    // Results carry a login id only. When no listed device has that id any more, the result is
    // ignored.
    talvix::IBaseAbstractDevice *device = nullptr;
    for (talvix::IBaseAbstractDevice *candidate : AllDevices())
        if (candidate != nullptr && candidate->GetLoginID() == param.loginId) {
            device = candidate;
            break;
        }
    if (device == nullptr)
        return;
    const QString name = Widgetry::ConvertToUnicode(device->GetDeviceName()) + QLatin1Char(' ');
    if (param.state == P::STATE_DEVICE_ADDED) {
        ShowNotice(name + tr("Broadcast succeed."));
        // A link that the entry already holds under another handle is dropped by this call.
        mgr->SetDeviceState(device, param.channel, true, param.handle);
        return;
    }
    BroadcastEntry entry;
    // Only a first failure is shown. It leaves an entry behind, so the failures of the retries
    // every 10 seconds find that entry and stay silent.
    if (!mgr->FindDevice(device, param.channel, &entry)) {
        ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
        const QString error =
            controller != nullptr ? controller->GetErrorInfoByCode(param.errorModule, param.errorCode) : QString();
        ShowFailure(name + tr("Broadcast failed.") + error);
    } else if (entry.started) {
        // A second start of a running link failed: the link stays, and so
        // does its entry, which unchecking ends.
        return;
    }
    // Kept with no link rather than removed, which is what makes OnProcess retry it.
    mgr->SetDeviceState(device, param.channel, false, -1);
}

// Ends the retries only; the dialog stays an observer of the controller until it is destroyed.
void CBroadcastDlg::OnCloseApp()
{
    m_timer.stop();
}

void CBroadcastDlg::OnDataChanged(const QModelIndex &, const QModelIndex &) {}

// Entries hold device pointers they do not own, so the entry must go when the client removes the
// device. The cast is there because RemoveDevice takes a non-const pointer.
void CBroadcastDlg::OnRemoveDevice(const talvix::IBaseAbstractDevice *device)
{
    CBroadcastMgr::Instance()->RemoveDevice(const_cast<talvix::IBaseAbstractDevice *>(device), kVoiceChannel);
}
