#include "AlarmControlModel.h"

#include <QBrush>
#include <QColor>
#include <QPixmap>

#include "viewbroker/ModelRoles.h"

const char *const CAlarmControlModel::kOnPicture = ":/Talvix/Status/Images/System/Status/IOOn.png";
const char *const CAlarmControlModel::kOffPicture = ":/Talvix/Status/Images/System/Status/IOOff.png";

namespace {
constexpr int kAlignLeftVCenter = 129;
constexpr int kAlignCenter = 132;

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

void CAlarmControlModel::SetStateLook(QStandardItem *pItem, bool bOff)
{
    pItem->setData(QPixmap(QString::fromLatin1(bOff ? kOffPicture : kOnPicture)), ROLE_ALARM_STATE_PIXMAP);
    pItem->setData(QBrush(bOff ? QColor(255, 0, 0) : QColor(0, 255, 0)), Qt::BackgroundRole);
}

void CAlarmControlModel::ClearRows()
{
    removeRows(0, rowCount());
}

void CAlarmControlModel::AddAlarmOutRow(const AlarmOutRowParam &row)
{
    const QString guid = QString::fromStdString(row.deviceGuid);
    QStandardItem *number = NewItem(QString::number(rowCount() + 1));
    QStandardItem *name = NewItem(row.name);
    QStandardItem *address = NewItem(row.ipAddress);
    address->setData(QStringLiteral("All|") + row.ipAddress + QLatin1Char('|') + guid, ROLE_ALARM_FILTER);
    QStandardItem *operation = NewItem();
    const bool off = row.isOff != 0;
    operation->setData(row.isOff, ROLE_ALARM_IS_OFF);
    operation->setData(row.alarmOutNo, ROLE_ALARM_OUT_NO);
    operation->setData(guid, ViewBroker::ROLE_DEVICE_GUID);
    SetStateLook(operation, off);
    operation->setToolTip(off ? tr("Off") : tr("On"));
    operation->setData(kAlignCenter, Qt::TextAlignmentRole);
    operation->setData(true, ROLE_ALARM_CURSOR);
    appendRow({number, name, address, operation});
}
