/*
 * Fills a table with the alarm outputs of the tool devices and switches an output when its cell is
 * clicked. RefreshTable asks the two shared objects of AlarmIOConfig for outputs and states,
 * writes the rows into the source model and passes the GUIDs that got rows to the drop-down's
 * filter. OnFilterChanged refreshes first, then finds the chosen device again, sets the table's
 * filter and renumbers what shows. Clicks arrive with proxy indexes and are mapped back to the
 * source item, which holds the state that decides the direction of the switch.
 */
#include "AlarmIOControlDialog.h"

#include <cstdio>
#include <vector>

#include <QCursor>
#include <QHeaderView>
#include <QSet>

#include "AlarmControlModel.h"
#include "AlarmIOConfig.h"
#include "DeviceManager.h"
#include "DeviceToolsNote.h"
#include "DeviceManagerInterface.h"
#include "ShownRowNumbers.h"
#include "devlink/DevlinkSDK.h"
#include "viewbroker/DeviceManagerModel.h"
#include "viewbroker/ErrorInfo.h"
#include "viewbroker/ModelRoles.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/ComboBoxModel.h"
#include "widgetry/PushButton.h"
#include "widgetry/ScrolledText.h"
#include "widgetry/TextConvert.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace {

constexpr int kFilterColumn = 2;
constexpr int kOperationColumn = 3;
// The value of Qt::AlignCenter as a plain int: AlignHCenter 4 plus AlignVCenter 128.
constexpr int kAlignCenter = 132;

// Gives null without a controller as well as for an object that is no IAbstractDevice, so callers
// need one test only.
talvix::IAbstractDevice *DeviceOfGuid(const std::string &guid)
{
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    if (controller == nullptr)
        return nullptr;
    return dynamic_cast<talvix::IAbstractDevice *>(controller->GetIDeviceByGUID(guid));
}

// Text beyond 63 characters is cut by snprintf. A format with one number ignores b: "A->%d" with 1
// gives "A->1", and "D%d->%d" with 2 and 1 gives "D2->1".
QString Formatted(const char *format, int a, int b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return Widgetry::ConvertToUnicode(text);
}

// A device whose outputs could not be read is left out of both lists; the
// log says which and why.
void LogUnread(talvix::IAbstractDevice *pDevice, unsigned int nCode)
{
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    const int code = static_cast<int>(nCode);
    const QString why = controller != nullptr ? controller->GetErrorInfoByCode(1, code)
                                              : ViewBroker::CErrorInfo::GetErrorInfoByLastError(1, code);
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Warn(
        "Talvix.AlarmIOControlDialog",
        Zezoz::FormatLogText("I/O Control leaves out device [%s] (%s): its alarm outputs could not be read: %s "
                             "(error 1/%d).",
                             pDevice->GetDeviceName().c_str(), pDevice->GetDeviceIP().c_str(),
                             why.toUtf8().constData(), code),
        ZEZOZ_LOCATION("ui/MainWindow/Title/AlarmIO/AlarmIOControlDialog",
                       "void CAlarmIOControlDialog::RefreshTable()"));
}

} // namespace

// The drop-down's rows: the devices the table offers, by the GUIDs the last
// refresh found rows for.
class CAlarmIOControlDialog::COfferedDevices : public Talvix::CShownRowNumbers<QSortFilterProxyModel>
{
public:
    using CShownRowNumbers::CShownRowNumbers;

    void SetOffered(const QSet<QString> &guids)
    {
        // An unchanged set returns before the filter is run again, so the drop-down's rows are not
        // disturbed by a refresh that found the same devices.
        if (guids == m_guids)
            return;
        m_guids = guids;
        invalidateFilter();
    }
    // The row offering that device; -1 when it is not offered.
    int RowOf(const QString &guid) const
    {
        // The row counts offered devices only, not rows of the device model behind; the
        // drop-down's index is one higher.
        for (int row = 0; row < rowCount(); ++row)
            if (index(row, 0).data(ViewBroker::ROLE_DEVICE_GUID).toString() == guid)
                return row;
        return -1;
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        // The set starts empty, so the drop-down offers no device until the first refresh has
        // filled it.
        return m_guids.contains(
            sourceModel()->index(row, 0, parent).data(ViewBroker::ROLE_DEVICE_GUID).toString());
    }

private:
    QSet<QString> m_guids;
};

// Builds the chain of models behind the table and the drop-down and connects the buttons. The
// table model gets no parent, so the destructor has to delete it. The drop-down's change signal is
// left to ShowDialog, so nothing here starts a refresh.
CAlarmIOControlDialog::CAlarmIOControlDialog(QWidget *pParent)
    : Widgetry::CBaseDialogWithBottom(pParent), m_pProxyModel(new Talvix::CShownRowNumbers<QSortFilterProxyModel>(this)),
      m_pTableModel(new CAlarmControlModel(nullptr))
{
    QWidget *form = GetSetUpUiWidget();
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("AlarmIOControlDialog"));
    ui.setupUi(form);
    m_pLeftOut = Talvix::MakeDevicesLeftOutNote(form);
    ui.gridLayout_2->addWidget(m_pLeftOut, 1, 0);
    SetTitle(tr("I/O Control"));
    // The confirm button serves as the close button, which is why the cancel button is hidden.
    SetConfirmBtnText(tr("Close"));
    SetCloseBtnVisible(true);
    GetCancelBtn()->setVisible(false);
    setFixedSize(437, 327);

    m_pProxyModel->setSourceModel(m_pTableModel);
    m_pProxyModel->setFilterKeyColumn(kFilterColumn);
    // The filter looks for its text anywhere in column 2's "All|<address>|<GUID>". "All" therefore
    // finds the rows of every device, and an address with its GUID finds those of one.
    m_pProxyModel->setFilterRole(ROLE_ALARM_FILTER);
    ui.m_pTreeView->setModel(m_pProxyModel);
    ui.m_pTreeView->setColumnWidth(0, 50);
    ui.m_pTreeView->setColumnWidth(1, 120);
    ui.m_pTreeView->setColumnWidth(2, 120);
    ui.m_pTreeView->horizontalHeader()->setSectionResizeMode(kOperationColumn, QHeaderView::ResizeToContents);
    ui.m_pTreeView->setSelectionMode(QAbstractItemView::NoSelection);

    m_pDeviceListModel = new Widgetry::CComboBoxModel(this);
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    ViewBroker::ZoduDeviceNodeParam param;
    param.bFlag0 = true;
    param.listValues << 0;
    param.bFlag1 = true;
    m_pDeviceModel = new ViewBroker::CIDeviceManagerModel(
        param, controller != nullptr ? controller->GetZoduDeviceManager() : nullptr, this, nullptr);
    // The table's rule: a device the table leaves out is not offered.
    m_pOffered = new COfferedDevices(this);
    m_pOffered->setSourceModel(m_pDeviceModel);
    // Index 0 of the drop-down stands for all devices, and offered row n is index n + 1.
    // OnFilterChanged and RowOf's result rely on this shift.
    m_pDeviceListModel->AddComboBoxModel(m_pOffered);
    ui.pComboDevice->setModel(m_pDeviceListModel);

    connect(ui.m_pTreeView, &Widgetry::CTableView::SignalClicked, this, &CAlarmIOControlDialog::OnClickAction);
    // Both buttons end in the same slot, so either way of closing also drops the drop-down's
    // connection.
    ReConnect(GetConfirmBtn(), SIGNAL(clicked()), this, SLOT(OnCloseBtnClicked()));
    ReConnect(GetCloseBtn(), SIGNAL(clicked()), this, SLOT(OnCloseBtnClicked()));
    // Runs no handler of this dialog, as OnFilterChanged is not connected yet.
    ui.pComboDevice->setCurrentIndex(0);
    if (controller != nullptr)
        connect(controller, &ViewBroker::CPublicClientController::SignalAboutToUnintPlugin, this,
                &CAlarmIOControlDialog::OnAboutToUnintPlugin);
}

CAlarmIOControlDialog::~CAlarmIOControlDialog()
{
    // The proxy is a child of the dialog and outlives this body, so it must let go of the table
    // model before that is deleted.
    m_pProxyModel->setSourceModel(nullptr);
    delete m_pTableModel;
}

void CAlarmIOControlDialog::ShowDialog()
{
    // Once only: a dialog closed by Esc never ran OnCloseBtnClicked.
    connect(ui.pComboDevice, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CAlarmIOControlDialog::OnFilterChanged, Qt::UniqueConnection);
    // Called directly, because an unchanged index sends no signal; each opening thus reads the
    // devices again and applies the filter.
    OnFilterChanged(ui.pComboDevice->currentIndex());
    show();
}

// Every request is made here, one after the other, on the calling thread. A device with four
// analog outputs and no IP table costs six: one for the states, one for the device configuration
// and four for the outputs.
void CAlarmIOControlDialog::RefreshTable()
{
    std::vector<talvix::IBaseAbstractDevice *> all;
    CDeviceManager::Instance()->GetAllDevices(all);
    std::vector<talvix::IBaseAbstractDevice *> kept;
    for (talvix::IBaseAbstractDevice *device : all)
        if (ViewBroker::IsToolDevice(device))
            kept.push_back(device);

    m_pTableModel->ClearRows();
    // One rule for the table's "All" and the drop-down: a device is offered
    // when it has rows.
    QSet<QString> offered;
    Talvix::CAlarmOutControllor *reader = Talvix::CAlarmOutControllor::Instance();
    Talvix::CAlarmOutControlState *state = Talvix::CAlarmOutControlState::Instance();
    for (talvix::IBaseAbstractDevice *base : kept) {
        auto *device = dynamic_cast<talvix::IAbstractDevice *>(base);
        if (device == nullptr)
            continue;
        // Each refusal's code, read before the next call asks the device.
        const bool attached = state->AttachDevice(device);
        const unsigned int attachError = attached ? 0 : DLK_GetLastError();
        std::vector<AlarmOutConfigParam> outputs;
        const bool read = reader->GetDeviceAlarmOut(device, outputs);
        const unsigned int readError = read ? 0 : DLK_GetLastError();
        // A device that is not logged in has nothing to read: it is named
        // as offline rather than left out without a word.
        if (device->GetLoginID() < 0) {
            m_pTableModel->AddOfflineDeviceRow(Widgetry::ConvertToUnicode(device->GetDeviceName()),
                                               Widgetry::ConvertToUnicode(device->GetDeviceIP()),
                                               device->GetDeviceGUID());
            // The offline row counts as a row, so the device can also be chosen in the drop-down.
            offered.insert(QString::fromStdString(device->GetDeviceGUID()));
            continue;
        }
        if (!attached || !read) {
            // When both calls failed, the error of the attach is logged, as it came first.
            LogUnread(device, attached ? readError : attachError);
            continue;
        }
        // Without outputs there is nothing to switch.
        if (outputs.empty())
            continue;
        offered.insert(QString::fromStdString(device->GetDeviceGUID()));
        for (size_t j = 0; j < outputs.size(); ++j) {
            const AlarmOutConfigParam &output = outputs[j];
            AlarmOutRowParam row;
            // Analog outputs come first in the list, so their place plus 1 is the number shown:
            // index 0 becomes "A->1". An IP output with ipDeviceIndex 1 and ipAlarmOutNo 1 becomes
            // "D2->1".
            row.name = output.isIp != 0 ? Formatted("D%d->%d", output.ipDeviceIndex + 1, output.ipAlarmOutNo)
                                        : Formatted("A->%d", static_cast<int>(j) + 1);
            row.ipAddress = Widgetry::ConvertToUnicode(device->GetDeviceIP());
            row.alarmOutNo = output.index;
            row.deviceGuid = device->GetDeviceGUID();
            // The row stores the reverse of the device's value: state 0 gives isOff 1, any other
            // state gives 0. The shared object holds the states of one device at a time, so they
            // must be read before the loop attaches the next.
            row.isOff = state->GetAlarmOutState(static_cast<unsigned int>(output.index)) == 0 ? 1 : 0;
            m_pTableModel->AddAlarmOutRow(row);
        }
    }
    Talvix::ShowDevicesLeftOut(m_pLeftOut);
    // The entry chosen stays chosen where it is still offered; the caller
    // decides what shows when it is not.
    const QSignalBlocker quiet(ui.pComboDevice);
    // Without the blocker, losing the current entry could change the drop-down's index, call
    // OnFilterChanged and start a second refresh inside this one.
    m_pOffered->SetOffered(offered);
}

void CAlarmIOControlDialog::RenumberRows()
{
    // Counts by place in the proxy, so a device whose rows stand fifth to seventh in the table
    // model shows 1 to 3. It must run after the filter is set.
    for (int row = 0; row < m_pProxyModel->rowCount(); ++row)
        m_pProxyModel->setData(m_pProxyModel->index(row, 0), QString::number(row + 1));
}

void CAlarmIOControlDialog::OnFilterChanged(int nIndex)
{
    // The device chosen, by its GUID: the refresh may move or drop its entry.
    const QModelIndex chosen = nIndex > 0 ? m_pOffered->index(nIndex - 1, 0) : QModelIndex();
    // An invalid index gives an empty string, so the GUID is empty for "all devices" and for no
    // entry (-1).
    const QString guid = chosen.data(ViewBroker::ROLE_DEVICE_GUID).toString();
    RefreshTable();
    // After the refresh, chosen is asked only whether it was valid; its row may be out of date, so
    // the device is looked up by GUID.
    const int row = guid.isEmpty() ? -1 : m_pOffered->RowOf(guid);
    if (nIndex > 0 && m_pDeviceModel && chosen.isValid() && row < 0) {
        // No longer offered (its outputs are gone or unreadable now): all
        // devices show, and the drop-down says so.
        const QSignalBlocker quiet(ui.pComboDevice);
        // The blocker keeps this from calling the slot again. Setting nIndex to 0 then leads into
        // the branch for all devices below.
        ui.pComboDevice->setCurrentIndex(0);
        nIndex = 0;
    } else if (row >= 0 && ui.pComboDevice->currentIndex() != row + 1) {
        // When an earlier device drops out, the chosen one can move from offered row 2 to row 1,
        // and the drop-down then belongs on index 2.
        const QSignalBlocker quiet(ui.pComboDevice);
        ui.pComboDevice->setCurrentIndex(row + 1);
    }
    if (nIndex == 0) {
        m_pProxyModel->setFilterCaseSensitivity(Qt::CaseSensitive);
        m_pProxyModel->setFilterFixedString(QStringLiteral("All"));
    } else {
        // A released device model lists nothing: the filter stays.
        if (!m_pDeviceModel || !chosen.isValid())
            return;
        talvix::IAbstractDevice *device = DeviceOfGuid(guid.toStdString());
        if (device == nullptr)
            return;
        m_pProxyModel->setFilterCaseSensitivity(Qt::CaseSensitive);
        // The GUID keeps devices with the same address apart.
        m_pProxyModel->setFilterFixedString(Widgetry::ConvertToUnicode(device->GetDeviceIP()) + QLatin1Char('|') +
                                            guid);
    }
    RenumberRows();
}

void CAlarmIOControlDialog::OnClickAction(const QModelIndex &index)
{
    const int isOff = index.data(ROLE_ALARM_IS_OFF).toInt();
    const int number = index.data(ROLE_ALARM_OUT_NO).toInt();
    const std::string guid = index.data(ViewBroker::ROLE_DEVICE_GUID).toString().toStdString();
    talvix::IAbstractDevice *device = DeviceOfGuid(guid);
    Talvix::CAlarmOutControlState *state = Talvix::CAlarmOutControlState::Instance();
    // Attached anew at each click, because the shared object still points at the device attached
    // last, which after a refresh is the last one of its loop. A device that is still logged out
    // is refused here, so its offline row switches nothing.
    if (device == nullptr || !state->AttachDevice(device))
        return;
    // The item belongs to the source model, so the proxy index has to be mapped. This is settled
    // before the switch, so no output changes without a cell to show it.
    QStandardItem *item = m_pTableModel->itemFromIndex(m_pProxyModel->mapToSource(index));
    if (item == nullptr)
        return;
    bool nowOff;
    // The direction follows the cell the operator saw, not the states just read: 1 switches on and
    // stores 0, 0 switches off and stores 1. After a refusal the cell stays as it was, and
    // SetAlarmOut has shown the notice.
    if (isOff == 1) {
        if (!state->OpenAlarmOut(number))
            return;
        nowOff = false;
    } else if (isOff == 0) {
        if (!state->CloseAlarmOut(number))
            return;
        nowOff = true;
    } else {
        return;
    }
    // Picture and colour both follow the switch: a cell still red after a
    // switch on would invite a second click that switches it back.
    item->setData(nowOff ? 1 : 0, ROLE_ALARM_IS_OFF);
    item->setData(number, ROLE_ALARM_OUT_NO);
    CAlarmControlModel::SetStateLook(item, nowOff);
    item->setToolTip(nowOff ? tr("Off") : tr("On"));
    item->setData(QCursor(Qt::PointingHandCursor), ROLE_ALARM_CURSOR);
    item->setData(kAlignCenter, Qt::TextAlignmentRole);
    item->setEditable(false);
}

void CAlarmIOControlDialog::OnCloseBtnClicked()
{
    // Stops changes of the drop-down from reading devices while the dialog is closed; ShowDialog
    // connects it again.
    disconnect(ui.pComboDevice, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
               &CAlarmIOControlDialog::OnFilterChanged);
    close();
}

void CAlarmIOControlDialog::OnAboutToUnintPlugin()
{
    // The device-list model drops it as it goes.
    delete m_pDeviceModel.data();
}
