/*
 * Makes the two parts a tool shows its devices with: a filter for the list and a note naming the
 * devices left out. The note's text is built from CDeviceManager's devices, while the filter reads
 * a role of the source model. MakeDevicesLeftOutNote creates the note empty and hidden;
 * ShowDevicesLeftOut fills it, and has to be called again when the devices change, as nothing here
 * follows them.
 */
#include "DeviceToolsNote.h"

#include <vector>

#include <QCoreApplication>
#include <QRegExp>
#include <QStringList>

#include "DeviceManager.h"
#include "ShownRowNumbers.h"
#include "viewbroker/DeviceManagerModel.h"
#include "viewbroker/ModelRoles.h"
#include "widgetry/ScrolledText.h"
#include "widgetry/SortFilterModel.h"
#include "widgetry/TextConvert.h"

namespace Talvix {

namespace {
// The lines of names the note shows at once under a tool's list.
constexpr int kNoteLines = 3;
} // namespace

QString DevicesLeftOutOfToolsText()
{
    std::vector<talvix::IBaseAbstractDevice *> devices;
    CDeviceManager::Instance()->GetAllDevices(devices);
    QStringList names;
    for (talvix::IBaseAbstractDevice *device : devices)
        if (device != nullptr && !ViewBroker::IsToolDevice(device))
            names << Widgetry::ConvertToUnicode(device->GetDeviceName());
    // The empty text is the sign for ShowDevicesLeftOut to hide the note.
    if (names.isEmpty())
        return QString();
    return QCoreApplication::translate("DeviceTools", "Not listed: %1. This tool reaches a device through its "
                                                      "device login, which a device added through the cloud "
                                                      "account does not have.")
        .arg(names.join(QStringLiteral(", ")));
}

Widgetry::CScrolledText *MakeDevicesLeftOutNote(QWidget *pParent)
{
    auto *note = new Widgetry::CScrolledText(QString(), pParent);
    note->setObjectName(QStringLiteral("DevicesLeftOut"));
    // The list above keeps its room; many names scroll.
    note->SetMostLines(kNoteLines);
    note->hide();
    return note;
}

void ShowDevicesLeftOut(Widgetry::CScrolledText *pNote)
{
    const QString text = DevicesLeftOutOfToolsText();
    pNote->SetText(text);
    pNote->setVisible(!text.isEmpty());
}

QSortFilterProxyModel *MakeToolDevicesFilter(QAbstractItemModel *pSource, QObject *pParent)
{
    auto *filter = new CShownRowNumbers<Widgetry::CSecondarySortFilterModel>(pParent);
    filter->SetFilterMode(Widgetry::CSortFilterModel::FILTER_KEEP_MATCHES);
    filter->setFilterRole(ViewBroker::ROLE_TOOL_DEVICE);
    // Anchored at both ends, so only a role text of exactly 1 matches; 10 or 21 does not.
    filter->setFilterRegExp(QRegExp(QStringLiteral("^1$"), Qt::CaseSensitive));
    // Set last, so that mode, role and pattern are in place when the source's rows are first
    // filtered.
    filter->setSourceModel(pSource);
    return filter;
}

} // namespace Talvix
