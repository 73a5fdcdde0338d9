#include "DeviceToolsNote.h"

#include <vector>

#include <QCoreApplication>
#include <QLabel>
#include <QRegExp>
#include <QStringList>

#include "DeviceManager.h"
#include "ShownRowNumbers.h"
#include "viewbroker/DeviceManagerModel.h"
#include "viewbroker/ModelRoles.h"
#include "widgetry/SortFilterModel.h"
#include "widgetry/TextConvert.h"

namespace Talvix {

QString DevicesLeftOutOfToolsText()
{
    std::vector<talvix::IBaseAbstractDevice *> devices;
    CDeviceManager::Instance()->GetAllDevices(devices);
    QStringList names;
    for (talvix::IBaseAbstractDevice *device : devices)
        if (device != nullptr && !ViewBroker::IsToolDevice(device))
            names << Widgetry::ConvertToUnicode(device->GetDeviceName());
    if (names.isEmpty())
        return QString();
    return QCoreApplication::translate("DeviceTools", "Not listed: %1. This tool reaches a device through its "
                                                      "device login, which a device added through the cloud "
                                                      "account does not have.")
        .arg(names.join(QStringLiteral(", ")));
}

QLabel *MakeDevicesLeftOutLabel(QWidget *pParent)
{
    auto *label = new QLabel(pParent);
    label->setObjectName(QStringLiteral("DevicesLeftOut"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

void ShowDevicesLeftOut(QLabel *pLabel)
{
    const QString text = DevicesLeftOutOfToolsText();
    pLabel->setText(text);
    pLabel->setVisible(!text.isEmpty());
}

QSortFilterProxyModel *MakeToolDevicesFilter(QAbstractItemModel *pSource, QObject *pParent)
{
    auto *filter = new CShownRowNumbers<Widgetry::CSecondarySortFilterModel>(pParent);
    filter->SetFilterMode(Widgetry::CSortFilterModel::FILTER_KEEP_MATCHES);
    filter->setFilterRole(ViewBroker::ROLE_TOOL_DEVICE);
    filter->setFilterRegExp(QRegExp(QStringLiteral("^1$"), Qt::CaseSensitive));
    filter->setSourceModel(pSource);
    return filter;
}

} // namespace Talvix
