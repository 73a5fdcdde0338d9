/*
 * Builds the whole list in the constructor: headers, then the key mapping, then a device-manager
 * model as the source of the rows. The source keeps a device's values as roles of its column 0,
 * and the mapping spreads them over the three columns shown. Address and serial are looked up
 * device by device through the GUID and written into the source rows once, during construction.
 */
#include "DeviceListComboModel.h"

#include "DeviceManagerInterface.h"
#include "PluginManager.h"
#include "viewbroker/DeviceManagerModel.h"
#include "viewbroker/ModelRoles.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/HeaderView.h"
#include "widgetry/TextConvert.h"
#include "zezoz/Singleton.h"

namespace {
constexpr int kAlignLeftVCenter = 129;
constexpr int ROLE_IP_ADDRESS = 710;
constexpr int ROLE_SERIAL = 713;
} // namespace

CDeviceListComboModel::CDeviceListComboModel(QObject *pParent) : Widgetry::CCombination_Model(pParent)
{
    SetColumnCount(3);
    const QString headers[] = {tr("Nick Name"), tr("IP Address"), tr("Device Serial No.")};
    for (int column = 0; column < 3; ++column) {
        setHeaderData(column, Qt::Horizontal, headers[column]);
        setHeaderData(column, Qt::Horizontal, kAlignLeftVCenter, Qt::TextAlignmentRole);
    }
    // Only the first header carries a box; it starts unchecked, as the rows do.
    setHeaderData(0, Qt::Horizontal, Qt::Unchecked, Qt::CheckStateRole);
    setHeaderData(0, Qt::Horizontal, true, Widgetry::CHeaderView::kCheckBoxRole);
    Widgetry::CModelKeyMapping &mapping = GetKeyMapping();
    mapping.AddMapping(-1, 361, 0, 361);
    mapping.AddMapping(0, 1, 0, 356);
    // Column 1's display text (role 0) is read from role 710 of source column 0, which the loop
    // below fills.
    mapping.AddMapping(1, 0, 0, ROLE_IP_ADDRESS);
    mapping.AddMapping(2, 0, 0, ROLE_SERIAL);
    mapping.SetCheckStateStore(ViewBroker::ROLE_CHECK_STATE_STORE);

    talvix::IAbstractDeviceManager *manager =
        Zezoz::CSingleton<talvix::CPluginManager>::Instance()->GetDeviceManager();
    // Without a manager no source model is added: the headers stand over an empty list.
    if (manager == nullptr)
        return;
    ViewBroker::ZoduDeviceNodeParam param;
    param.bFlag0 = true;
    param.bFlag1 = true;
    auto *devices = new ViewBroker::CIDeviceManagerModel(param, manager, this, nullptr);
    AddModel(devices);
    ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    // With no controller, no valid GUID or no device found, the row stays listed, only without
    // address and serial.
    for (int row = 0; row < devices->rowCount() && controller != nullptr; ++row) {
        const QModelIndex item = devices->index(row, 0);
        const QVariant guid = item.data(ViewBroker::ROLE_DEVICE_GUID);
        if (!guid.isValid())
            continue;
        talvix::IBaseAbstractDevice *device = controller->GetIDeviceByGUID(Widgetry::ConvertFromUnicode(guid.toString()));
        if (device == nullptr)
            continue;
        devices->setData(item, Widgetry::ConvertToUnicode(device->GetDeviceIP()), ROLE_IP_ADDRESS);
        devices->setData(item, Widgetry::ConvertToUnicode(device->GetDeviceSerial()), ROLE_SERIAL);
    }
    // Every row starts unchecked: a row without a check state shows no box
    // and could never be ticked.
    for (int row = 0; row < devices->rowCount(); ++row)
        devices->setData(devices->index(row, 0), Qt::Unchecked, ViewBroker::ROLE_CHECK_STATE_STORE);
}
