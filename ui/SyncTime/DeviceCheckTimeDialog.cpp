#include "DeviceCheckTimeDialog.h"

#include <vector>

#include <QHeaderView>
#include <QSortFilterProxyModel>

#include "DeviceListComboModel.h"
#include "DeviceManager.h"
#include "DeviceToolsNote.h"
#include "DeviceManagerInterface.h"
#include "SyncDeviceTime.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/ModelRoles.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/PushButton.h"
#include "widgetry/ScrolledText.h"
#include "widgetry/TextConvert.h"
#include "widgetry/WarningDlg.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

CDeviceCheckTimeDialog::CDeviceCheckTimeDialog(QWidget *pParent)
    : Widgetry::CBaseDialogWithBottom(pParent)
{
    ui.setupUi(GetSetUpUiWidget());
    Widgetry::CScrolledText *leftOut = Talvix::MakeDevicesLeftOutNote(GetSetUpUiWidget());
    ui.gridLayout->addWidget(leftOut, 1, 0);
    Talvix::ShowDevicesLeftOut(leftOut);
    SetTitle(tr("Batch SyncTime"));
    setFixedSize(600, 500);
    setAttribute(Qt::WA_QuitOnClose, false);
    m_pModel = new CDeviceListComboModel(this);
    // Only the devices the tools offer.
    ui.pDeviceView->setModel(Talvix::MakeToolDevicesFilter(m_pModel, this));
    // The names (after their boxes) and the addresses show whole; the serial
    // numbers take the room the first columns leave.
    ui.pDeviceView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ui.pDeviceView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    ui.pDeviceView->horizontalHeader()->setStretchLastSection(true);
    // The header's box checks and clears every offered row and shows whether
    // all of them are checked. A click on the header selects no column: rows
    // coloured as selected would look chosen, while OK takes the checked ones.
    if (auto *header = qobject_cast<Widgetry::CHeaderView *>(ui.pDeviceView->horizontalHeader())) {
        header->SetAutoChangeCheckbox(true);
        header->setSectionsClickable(false);
    }
    SetCloseBtnVisible(true);
    ReConnect(GetConfirmBtn(), SIGNAL(clicked()), this, SLOT(OnDeviceCheckTime()));
}

void CDeviceCheckTimeDialog::OnDeviceCheckTime()
{
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    const QModelIndexList checked =
        m_pModel->match(m_pModel->index(0, 0), Qt::CheckStateRole, Qt::Checked, -1, Qt::MatchExactly);
    std::vector<talvix::IBaseAbstractDevice *> devices;
    for (const QModelIndex &index : checked) {
        const QVariant guid = index.data(ViewBroker::ROLE_DEVICE_GUID);
        const QVariant kind = index.data(ViewBroker::ROLE_NODE_TYPE);
        if (!guid.isValid() || !kind.isValid() || controller == nullptr)
            continue;
        if (kind.toUInt() != ViewBroker::NODE_DEVICE)
            continue;
        if (talvix::IBaseAbstractDevice *device =
                controller->GetIDeviceByGUID(Widgetry::ConvertFromUnicode(guid.toString())))
            devices.push_back(device);
    }
    if (devices.empty()) {
        // The dialog stays open for the choice.
        Widgetry::CWarningDlg::ShowMessageInfo(tr("Information"), tr("Please select at least one device."), this);
        return;
    }
    QStringList failed;
    for (talvix::IBaseAbstractDevice *base : devices) {
        auto *device = dynamic_cast<talvix::IAbstractDevice *>(base);
        if (device == nullptr || RequestDeviceSyncTime(device->GetLoginID()))
            continue;
        failed << Widgetry::ConvertToUnicode(device->GetDeviceName());
        // The notice names the devices; the log keeps why each failed.
        const QString why = CDeviceManager::SyncFailureReason(device, controller->GetZoduDeviceManager());
        Zezoz::CSingleton<Zezoz::CLog>::Instance()->Warn(
            "Talvix.DeviceCheckTimeDialog",
            Zezoz::FormatLogText("The time synchronization of device [%s] failed: %s",
                                 device->GetDeviceName().c_str(), why.toUtf8().constData()),
            ZEZOZ_LOCATION("ui/SyncTime/DeviceCheckTimeDialog", "void CDeviceCheckTimeDialog::OnDeviceCheckTime(void)"));
    }
    const QString text = failed.isEmpty()
                             ? tr("Device synchronization success.")
                             : failed.join(QStringLiteral(", ")) + QLatin1Char(' ') +
                                   tr("device synchronization failed.");
    ViewBroker::CInformationMgr::ShowInfoAtRightBottomANDAddEvent(text, parentWidget());
    accept();
}
