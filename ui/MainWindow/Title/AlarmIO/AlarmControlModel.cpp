/*
 * Builds the table of alarm outputs, one row of four cells for each output or offline device. What
 * a view or click handler needs travels in the cells' data roles: the address cell carries the
 * filter text, the operation cell the state, output number and device GUID. Rows are only appended
 * or all cleared.
 */
#include "AlarmControlModel.h"

#include <QBrush>
#include <QColor>
#include <QPixmap>

#include "viewbroker/ModelRoles.h"

const char *const CAlarmControlModel::kOnPicture = ":/Talvix/Status/Images/System/Status/IOOn.png";
const char *const CAlarmControlModel::kOffPicture = ":/Talvix/Status/Images/System/Status/IOOff.png";

namespace {
// Qt's alignment flags as plain integers for setData: 1 (left) + 128 (vertical centre) = 129, and
// 4 (horizontal centre) + 128 = 132.
constexpr int kAlignLeftVCenter = 129;
constexpr int kAlignCenter = 132;

// The caller owns the item until appendRow gives it to the model.
QStandardItem *NewItem(const QString &text = QString())
{
    auto *item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}
} // namespace

CAlarmControlModel::CAlarmControlModel(QObject *pParent) : QStandardItemModel(0, 4, pParent)
{
    setHorizontalHeaderLabels({tr("Index"), tr("Device I/O"), tr("IP Address"), tr("Operation")});
    setHeaderData(3, Qt::Horizontal, kAlignLeftVCenter, Qt::TextAlignmentRole);
}

// Changes the picture and colour only; the stored state and the tooltip are the caller's to set
// with it.
void CAlarmControlModel::SetStateLook(QStandardItem *pItem, bool bOff)
{
    pItem->setData(QPixmap(QString::fromLatin1(bOff ? kOffPicture : kOnPicture)), ROLE_ALARM_STATE_PIXMAP);
    pItem->setData(QBrush(bOff ? QColor(255, 0, 0) : QColor(0, 255, 0)), Qt::BackgroundRole);
}

void CAlarmControlModel::ClearRows()
{
    // Removes the rows but keeps the headers, which clear() would drop as well.
    removeRows(0, rowCount());
}

namespace {
// The address cell, with the text the device list's filter looks for.
QStandardItem *AddressItem(const QString &ipAddress, const QString &guid)
{
    QStandardItem *address = NewItem(ipAddress);
    address->setData(QStringLiteral("All|") + ipAddress + QLatin1Char('|') + guid, ROLE_ALARM_FILTER);
    return address;
}
} // namespace

void CAlarmControlModel::AddAlarmOutRow(const AlarmOutRowParam &row)
{
    const QString guid = QString::fromStdString(row.deviceGuid);
    // Counted before the row is appended: the first row in an empty table gets 1.
    QStandardItem *number = NewItem(QString::number(rowCount() + 1));
    QStandardItem *name = NewItem(row.name);
    QStandardItem *address = AddressItem(row.ipAddress, guid);
    QStandardItem *operation = NewItem();
    const bool off = row.isOff != 0;
    // Keeps the number as given; any value but 0 counts as off.
    operation->setData(row.isOff, ROLE_ALARM_IS_OFF);
    operation->setData(row.alarmOutNo, ROLE_ALARM_OUT_NO);
    operation->setData(guid, ViewBroker::ROLE_DEVICE_GUID);
    SetStateLook(operation, off);
    operation->setToolTip(off ? tr("Off") : tr("On"));
    operation->setData(kAlignCenter, Qt::TextAlignmentRole);
    operation->setData(true, ROLE_ALARM_CURSOR);
    appendRow({number, name, address, operation});
}

void CAlarmControlModel::AddOfflineDeviceRow(const QString &name, const QString &ipAddress,
                                             const std::string &deviceGuid)
{
    QStandardItem *number = NewItem(QString::number(rowCount() + 1));
    QStandardItem *device = NewItem(name);
    QStandardItem *address = AddressItem(ipAddress, QString::fromStdString(deviceGuid));
    // No state, output number or GUID: a click on it finds nothing to switch.
    QStandardItem *operation = NewItem(tr("Offline"));
    operation->setData(kAlignCenter, Qt::TextAlignmentRole);
    const QString why = tr("The device is offline.");
    // Set on all four cells, so the reason shows wherever the mouse rests on the row.
    for (QStandardItem *item : {number, device, address, operation})
        item->setToolTip(why);
    appendRow({number, device, address, operation});
}
