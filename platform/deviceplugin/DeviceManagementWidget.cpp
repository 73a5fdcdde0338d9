/*
 * Builds a table with a refresh button under it and fills it from the manager. RefreshDevices() is
 * the one place that makes rows: the constructor, the button and showEvent() all call it, and it
 * rebuilds the whole list, so a selection does not survive it.
 */
#include "DeviceManagementWidget.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "DeviceManager.h"

namespace DevicePlugin {

namespace {
// The context is spelled out because a free function has no tr() of the class; it must match the
// class name for the translations to be found.
QString Tr(const char *text)
{
    return QCoreApplication::translate("DevicePlugin::CDeviceManagementWidget", text);
}
} // namespace

CDeviceManagementWidget::CDeviceManagementWidget(CDeviceManager &manager, QWidget *pParent)
    : QWidget(pParent), m_manager(manager)
{
    setObjectName(QStringLiteral("DeviceManagementWidget"));
    auto *layout = new QVBoxLayout(this);
    m_pDeviceList = new QTreeWidget(this);
    m_pDeviceList->setObjectName(QStringLiteral("DeviceList"));
    m_pDeviceList->setRootIsDecorated(false);
    // The order of the labels fixes the column numbers 0 to 4 that RefreshDevices() writes to.
    m_pDeviceList->setHeaderLabels({Tr("Name"), Tr("Address"), Tr("Port"), Tr("Serial"), Tr("State")});
    layout->addWidget(m_pDeviceList);
    auto *refresh = new QPushButton(Tr("Refresh"), this);
    refresh->setObjectName(QStringLiteral("RefreshButton"));
    layout->addWidget(refresh, 0, Qt::AlignRight);
    connect(refresh, &QPushButton::clicked, this, &CDeviceManagementWidget::RefreshDevices);
    RefreshDevices();
}

void CDeviceManagementWidget::RefreshDevices()
{
    m_pDeviceList->clear();
    for (const std::shared_ptr<CDevice> &device : m_manager.ListKeptDevices()) {
        // The tree given as parent takes the row and owns it; clear() above deletes the rows of
        // the last call.
        auto *row = new QTreeWidgetItem(m_pDeviceList);
        row->setText(0, QString::fromStdString(device->GetDeviceName()));
        row->setText(1, QString::fromStdString(device->GetDeviceIP()));
        row->setText(2, QString::number(device->GetDevicePort()));
        row->setText(3, QString::fromStdString(device->GetDeviceSerial()));
        row->setText(4, m_manager.IsDeviceOnline(device) ? Tr("Online") : Tr("Offline"));
    }
    // Names and serial numbers whole: a column widens to its widest entry
    // and never narrows under the operator; the last one takes the rest.
    for (int column = 0; column + 1 < m_pDeviceList->columnCount(); ++column) {
        // QTreeView declares sizeHintForColumn() protected; through the base class it is public.
        const int widest = static_cast<const QAbstractItemView *>(m_pDeviceList)->sizeHintForColumn(column);
        if (widest > m_pDeviceList->columnWidth(column))
            m_pDeviceList->setColumnWidth(column, widest);
    }
}

void CDeviceManagementWidget::showEvent(QShowEvent *event)
{
    RefreshDevices();
    QWidget::showEvent(event);
}

} // namespace DevicePlugin
