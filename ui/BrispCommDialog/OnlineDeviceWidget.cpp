/*
 * Discovery reports reach the table as events: the library's callback posts one, customEvent()
 * sorts it by kind, and the add, update and remove methods change the record list and the item
 * model together. Model signals then drive the column width, the list of checked rows and the
 * outgoing counts, while a proxy orders the view. Activation takes a copy of the checked inactive
 * rows, hands it to a worker under a mutex and gets item numbers back the same way, so that the
 * model is written on the GUI thread. StartSearch() has to succeed before StopSearch() does
 * anything.
 */
#include "OnlineDeviceWidget.h"

#include <algorithm>
#include <cstring>

#include <QCoreApplication>
#include <QHeaderView>

#include "ActiveDeviceDialog.h"
#include "BrispEvent.h"
#include "BrispUiCommon.h"
#include "DeviceFindCallback.h"
#include "ShortSerialNo.h"
#include "ShownRowNumbers.h"
#include "endpointgate/EndpointGate.h"
#include "ui_OnlineDeviceWidget.h"
#include "viewbroker/DeviceManagerModel.h"
#include "viewbroker/ModelRoles.h"
#include "viewbroker/PublicClientController.h"
#include "vyr/vyr.h"
#include "widgetry/HeaderView.h"
#include "widgetry/IpAddress.h"
#include "widgetry/MutilColumnFilterProxyModel.h"
#include "widgetry/TableView.h"
#include "widgetry/TextConvert.h"
#include "widgetry/UiSingleton.h"
#include "widgetry/WaitWatcher.h"
#include "widgetry/WindowUtil.h"
#include "zezoz/Singleton.h"

namespace BrispCommDialog {

namespace {

// A device plug-in's device answers this from its slot 4 when it is known
// by its short serial.
const int kDeviceKnownByShortSerial = 100;

// The packet capture library, loaded once for the life of the process.
VYR_DSO PacketLibrary()
{
    // The static is set by the first call, whatever the result: a load that failed is remembered
    // as null and not tried again.
    static const VYR_DSO handle = VYR_LoadDSo("libpcap.so.0.8");
    return handle;
}

QString Text(const char *szText)
{
    return Widgetry::ConvertToUnicode(szText);
}

template <size_t N>
bool SameText(const char (&a)[N], const char (&b)[N])
{
    return std::strncmp(a, b, N) == 0;
}

// Clears the whole field before copying, so that a shorter new text leaves no tail of the old one.
// At most N - 1 bytes are copied and the last stays zero: with N = 8, an unterminated "abcdefgh"
// becomes "abcdefg". Both arrays must have the same size, or the call does not compile.
template <size_t N>
void ReplaceText(char (&dst)[N], const char (&src)[N])
{
    std::memset(dst, 0, N);
    std::memcpy(dst, src, strnlen(src, N - 1));
}

} // namespace

COnlineDeviceWidget::COnlineDeviceWidget(QWidget *pParent, int iMode)
    : QWidget(pParent), m_pUi(new Ui::UiOnlineDeviceWidget), m_iMode(iMode)
{
    m_pUi->setupUi(this);
    // The form gets the address of the member itself, the same object from which OnActivate()
    // takes the password and cloud choice. In mode 0 the pointer stays null.
    if (m_iMode == 1)
        m_pActiveDeviceDialog = new CActiveDeviceDialog(this, &m_stActivateTemplate);

    m_pModel = new CCheckedModel(this);
    // The columns must exist before the headings: QStandardItemModel refuses header data for a
    // section it does not have.
    m_pModel->insertColumns(0, COL_COUNT);
    const char *headers[COL_COUNT] = {
        "",
        QT_TR_NOOP("IP"),
        QT_TR_NOOP("Device Type"),
        QT_TR_NOOP("Firmware Version"),
        QT_TR_NOOP("Safe Status"),
        QT_TR_NOOP("Server Port"),
        QT_TR_NOOP("Device Serial No."),
        QT_TR_NOOP("Start time"),
        QT_TR_NOOP("Be Added"),
        QT_TR_NOOP("Support Zodu-Link"),
        QT_TR_NOOP("Zodu-Link Status"),
        "",
    };
    for (int column = 0; column < COL_COUNT; ++column) {
        // The empty headings of the check and label columns skip tr(), as there is nothing to
        // translate.
        m_pModel->setHeaderData(column, Qt::Horizontal, *headers[column] ? tr(headers[column]) : QString());
        if (column >= COL_IP)
            m_pModel->setHeaderData(column, Qt::Horizontal, int(Qt::AlignLeft | Qt::AlignVCenter),
                                    Qt::TextAlignmentRole);
    }
    m_pModel->setHeaderData(COL_CHECK, Qt::Horizontal, Qt::Unchecked, Qt::CheckStateRole);
    m_pModel->setHeaderData(COL_CHECK, Qt::Horizontal, 1, ViewBroker::ROLE_HEADER_CHECKABLE);

    Widgetry::CTableView *table = m_pUi->m_pTableViewBrisp;
    if (auto *header = qobject_cast<Widgetry::CHeaderView *>(table->horizontalHeader())) {
        header->setModel(m_pModel);
        header->SetAutoChangeCheckbox(true);
    }

    // Rows numbered as they show, sorted by address or not.
    m_pProxy = new Talvix::CShownRowNumbers<Widgetry::CMutilColumnFilterProxyModel>(this);
    // The proxy gets its source before the slots below are connected to the model. Qt calls slots
    // in the order of connection, so the proxy knows of an inserted or removed row by the time
    // those slots ask it for its row count or a mapped index.
    m_pProxy->setSourceModel(m_pModel);
    table->setModel(m_pProxy);
    table->setSortingEnabled(true);
    table->sortByColumn(COL_IP, Qt::AscendingOrder);
    const struct
    {
        int column, width;
    } widths[] = {{COL_CHECK, 18},   {COL_IP, 100},          {COL_DEVICE_TYPE, 150}, {COL_FIRMWARE, 150},
                  {COL_PORT, 80},    {COL_START_TIME, 150},  {COL_ADDED, 80},        {COL_CLOUD_SUPPORT, 80},
                  {COL_CLOUD_STATUS, 80}};
    // The check column is narrower than a header section is by default.
    table->horizontalHeader()->setMinimumSectionSize(widths[0].width);
    for (const auto &w : widths)
        table->setColumnWidth(w.column, w.width);
    // Still filled for each row, because the selector pop-up shows this column of the same model.
    table->setColumnHidden(COL_LABEL, true);

    connect(table->horizontalHeader(), SIGNAL(sectionClicked(int)), this, SLOT(OnSortBrispTable(int)));
    connect(table, SIGNAL(SignalClicked(const QModelIndex &)), this, SLOT(OnClickedBrisp(const QModelIndex &)));
    // Rows are chosen by their check boxes, which OnClickedBrisp() toggles, so a view selection
    // would be a second, conflicting mark.
    table->setSelectionMode(QAbstractItemView::NoSelection);

    connect(m_pModel, SIGNAL(dataChanged(const QModelIndex &, const QModelIndex &)), this,
            SLOT(OnSlotDataChangedOnline(const QModelIndex &, const QModelIndex &)));
    connect(m_pModel, SIGNAL(rowsInserted(const QModelIndex &, int, int)), this,
            SLOT(OnRowInsertedBrisp(const QModelIndex &, int, int)));
    connect(m_pModel, SIGNAL(rowsRemoved(const QModelIndex &, int, int)), this,
            SLOT(OnRowRemovedBrisp(const QModelIndex &, int, int)));
    // The count goes out when cell data changes, which filling a new row does. Removing rows
    // changes no cell, hence the explicit 0 in OnManualRefresh().
    connect(
        m_pModel, &QAbstractItemModel::dataChanged, this,
        [this] { emit SignalDeviceNumChanged(m_pModel->rowCount()); }, Qt::DirectConnection);

    // The worker emits this signal from a pool thread. The automatic connection sees that the
    // widget lives on another thread and queues the call, so the notices open on the GUI thread.
    // The slot takes three arguments and leaves the password out.
    connect(this, SIGNAL(SignalActiveDeviceFinish(QString, bool, int, QString)), this,
            SLOT(OnSignalActiveDeviceFinish(QString, bool, int)));

    if (PacketLibrary())
        table->setCurrentIndex(table->model()->index(0, 0));
}

COnlineDeviceWidget::~COnlineDeviceWidget()
{
    // Must come before the form is deleted: clearing the rows runs OnRowRemovedBrisp(), which
    // still uses the table view.
    StopSearch();
    delete m_pUi;
}

void COnlineDeviceWidget::DeviceFindCallback(const BrispDiscoveryRecord *pDeviceInfo, void *pUser)
{
    // The name is qualified because the plain one would find this static member again and recurse
    // without end.
    BrispCommDialog::DeviceFindCallback(pDeviceInfo, pUser);
}

void COnlineDeviceWidget::StartSearch()
{
    if (m_bSearching)
        return;
    // A void pointer keeps no type, so the widget is passed as exactly the QObject pointer that
    // the callback expects to read back. A start that fails leaves the flag false, and the next
    // call tries again.
    m_bSearching = BRISP_Start_V30(&COnlineDeviceWidget::DeviceFindCallback, 1, static_cast<QObject *>(this)) == 1;
}

void COnlineDeviceWidget::StopSearch()
{
    // Makes repeated calls do nothing: the pop-up stops the search when it hides and again in its
    // destructor, and this widget's destructor stops it once more.
    if (!m_bSearching)
        return;
    BRISP_Stop();
    // No callback runs any more: what the last ones posted is dropped with
    // the rows, so that a stopped table stays empty.
    QCoreApplication::removePostedEvents(this, CBrispEvent::kType);
    ClearRows();
    m_bSearching = false;
}

// Empties model and records together, keeping row i and record i in step. Persistent indexes into
// the removed rows turn invalid instead of pointing at other devices, which is why their users
// test isValid().
void COnlineDeviceWidget::ClearRows()
{
    m_pModel->removeRows(0, m_pModel->rowCount());
    m_lstDeviceInfo.clear();
}

void COnlineDeviceWidget::OnManualRefresh()
{
    // The library's own list goes first, then the table, and the inquiry is sent last, so that the
    // answers fill an empty table.
    BRISP_Clearup();
    ClearRows();
    if (m_iMode == 1)
        emit SignalDeviceNumChanged(0);
    BRISP_SendInquiry();
}

// Category 0 is the one shown. Adds and updates are filtered by it, removals are not: a device
// that was filtered out has no record, so its removal finds nothing to do.
bool COnlineDeviceWidget::IsListedCategory(const BRISP_DEVICE_INFO_V20 &stInfo) const
{
    return Zezoz::CSingleton<dal::CDeviceAbilityMgr>::Instance()->BrispDeviceTypeToDeviceCategory(
               stInfo.dwDeviceType) == 0;
}

void COnlineDeviceWidget::customEvent(QEvent *pEvent)
{
    // Type 1000 is the first user type: another class may post it too.
    const auto *posted = dynamic_cast<const CBrispEvent *>(pEvent);
    // The cast tells by class, not by event number, whether the event is one of ours; a foreign
    // one is ignored.
    if (!posted)
        return;
    const CBrispEvent *event = &posted->Received();
    BRISP_DEVICE_INFO_V20 info;
    std::memset(static_cast<void *>(&info), 0, sizeof info);
    info.CopyFrom(event->m_stDeviceInfo);
    switch (event->m_iKind) {
    // Kind 4 is handled exactly like an add. A device already listed is caught in AddDeviceRow(),
    // so a repeated report makes no second row.
    case kBrispEventAdd:
    case 4:
        if (IsListedCategory(info))
            AddDeviceRow(info);
        break;
    case kBrispEventUpdate:
        if (IsListedCategory(info))
            UpdateDeviceRow(info);
        break;
    case kBrispEventRemove:
        RemoveDeviceRow(QString::fromUtf8(info.szSerialNO), QString::fromUtf8(info.szMAC));
        break;
    default:
        break;
    }
}

// A device is its serial and MAC address together: the same serial under two MAC addresses makes
// two records. The index returned is also the device's row in the item model; -1 means not listed.
int COnlineDeviceWidget::FindRecord(const char *szSerial, const char *szMac) const
{
    for (int i = 0; i < m_lstDeviceInfo.size(); ++i) {
        const BRISP_DEVICE_INFO_V20 &record = m_lstDeviceInfo[i];
        if (std::strcmp(record.szSerialNO, szSerial) == 0 && std::strcmp(record.szMAC, szMac) == 0)
            return i;
    }
    return -1;
}

void COnlineDeviceWidget::AddDeviceRow(const BRISP_DEVICE_INFO_V20 &stInfo)
{
    // A repeated add is dropped whole and refreshes nothing; new values come in through
    // UpdateDeviceRow().
    if (FindRecord(stInfo.szSerialNO, stInfo.szMAC) >= 0)
        return;
    // The record goes in before its row, so slots that run during appendRow() already find a
    // record for it. With 3 devices listed, the new one becomes record 3 and row 3.
    m_lstDeviceInfo.append(stInfo);
    const int row = m_pModel->rowCount();
    QList<QStandardItem *> items;
    // Every column gets an item, even if it stays blank, because SetRowData() uses the item of
    // each column without a null check. The model takes ownership of them.
    for (int column = 0; column < COL_COUNT; ++column)
        items.append(new QStandardItem);
    // The insertion signal fires here, while the cells are still blank. The serial column
    // therefore gets its real width from the data changes that SetRowData() causes.
    m_pModel->appendRow(items);
    SetRowData(row, stInfo);
}

void COnlineDeviceWidget::UpdateDeviceRow(const BRISP_DEVICE_INFO_V20 &stInfo)
{
    // An update for a device that was never added finds neither record nor row and changes
    // nothing; it does not add the device.
    const int index = FindRecord(stInfo.szSerialNO, stInfo.szMAC);
    if (index >= 0) {
        // The device's identity, model, capabilities and cloud bytes keep the
        // values of its first report.
        BRISP_DEVICE_INFO_V20 &record = m_lstDeviceInfo[index];
        ReplaceText(record.szIPv4Address, stInfo.szIPv4Address);
        ReplaceText(record.szIPv4SubNetMask, stInfo.szIPv4SubNetMask);
        ReplaceText(record.szBootTime, stInfo.szBootTime);
        ReplaceText(record.szIPv4Gateway, stInfo.szIPv4Gateway);
        ReplaceText(record.szDeviceSoftwareVersion, stInfo.szDeviceSoftwareVersion);
        ReplaceText(record.szIPv6Address, stInfo.szIPv6Address);
        ReplaceText(record.szIPv6Gateway, stInfo.szIPv6Gateway);
        record.byIPv6MaskLen = stInfo.byIPv6MaskLen;
        record.dwPort = stInfo.dwPort;
        record.dwReserved1 = stInfo.dwReserved1;
        record.byDhcpEnabled = stInfo.byDhcpEnabled;
        record.dwHttpPort = stInfo.dwHttpPort;
        record.byActivated = stInfo.byActivated;
    }
    const std::string serial = stInfo.szSerialNO;
    const std::string mac = stInfo.szMAC;
    // The row is found by the serial and MAC that SetRowData() stored in its IP cell. It is filled
    // from the report itself, not from the merged record.
    for (int row = 0; row < m_pModel->rowCount(); ++row) {
        const QModelIndex ip = m_pModel->index(row, COL_IP);
        if (Widgetry::ConvertFromUnicode(ip.data(ROLE_SERIAL).toString()) == serial &&
            Widgetry::ConvertFromUnicode(ip.data(ROLE_MAC).toString()) == mac) {
            SetRowData(row, stInfo);
            return;
        }
    }
}

void COnlineDeviceWidget::RemoveDeviceRow(const QString &strSerial, const QString &strMac)
{
    // Row and record go together, so that row i stays the device of record i.
    const int index = FindRecord(strSerial.toStdString().c_str(), strMac.toStdString().c_str());
    if (index < 0)
        return;
    // The record goes before the row, so that slots run by removeRow() see both lists already at
    // the same length.
    m_lstDeviceInfo.removeAt(index);
    m_pModel->removeRow(index);
}

void COnlineDeviceWidget::SetRowData(int iRow, const BRISP_DEVICE_INFO_V20 &stInfo)
{
    // A report without an IPv4 address leaves the row's cells as they were.
    if (stInfo.szIPv4Address[0] == '\0' || !m_pModel)
        return;
    const QString ip = Text(stInfo.szIPv4Address);
    const QString serial = Text(stInfo.szSerialNO);
    const QString deviceType = Text(stInfo.szDevDesc);
    const int port = static_cast<int>(stInfo.dwPort);
    // Writes by item-model row, so the proxy may reorder the view between two calls without the
    // values landing on another device. A changed value emits dataChanged and so runs the slots
    // connected in the constructor. Addresses and ports get a separate sort key: as text, port
    // 10000 would come before 8000, as numbers it comes after.
    auto set = [this, iRow](int column, const QVariant &value, int role = Qt::DisplayRole) {
        m_pModel->setData(m_pModel->index(iRow, column), value, role);
    };

    set(COL_DEVICE_TYPE, deviceType);
    set(COL_CHECK, ip, ROLE_IPV4);
    set(COL_CHECK, port, ROLE_PORT);
    set(COL_IP, ip);
    set(COL_IP, Widgetry::ParseIp4(ip) ? Widgetry::IPToFullString(ip) : ip, ROLE_SORT_KEY);
    set(COL_PORT, QString::number(stInfo.dwPort));
    set(COL_PORT, port, ROLE_SORT_KEY);
    set(COL_FIRMWARE, Text(stInfo.szDeviceSoftwareVersion));
    set(COL_START_TIME, Text(stInfo.szBootTime));
    set(COL_IP, serial, ROLE_SERIAL);
    set(COL_IP, Text(stInfo.szMAC), ROLE_MAC);
    set(COL_SERIAL, serial);
    set(COL_LABEL, deviceType + "(" + Text(GetShortSerialNo(stInfo.szSerialNO).c_str()) + ")");

    // The byte counts the other way round from its name: 0 means activated, anything else
    // inactive.
    const bool activated = stInfo.byActivated == 0;
    set(COL_SAFE_STATUS, activated ? tr("Active") : tr("Inactive"));
    set(COL_CHECK, activated, ROLE_ACTIVATED);

    // Three states: 1 is yes, 2 is no and any other value is unknown, shown as N/A. The sort key
    // is true for 1 alone, and OnActivate() reads that key to decide whether a device gets the
    // cloud step.
    const QString cloudSupport = stInfo.bySupportCloud == 1   ? tr("Yes")
                                 : stInfo.bySupportCloud == 2 ? tr("No")
                                                              : QStringLiteral("N/A");
    set(COL_CLOUD_SUPPORT, cloudSupport);
    set(COL_CLOUD_SUPPORT, stInfo.bySupportCloud == 1, ROLE_SORT_KEY);
    set(COL_CLOUD_SUPPORT, int(stInfo.byCodeModifiable), ROLE_CODE_MODIFIABLE);
    const QString cloudState = stInfo.byCloudEnabled == 1   ? tr("ON")
                               : stInfo.byCloudEnabled == 2 ? tr("OFF")
                                                            : QStringLiteral("N/A");
    set(COL_CLOUD_STATUS, cloudState);
    set(COL_CLOUD_STATUS, stInfo.byCloudEnabled == 1, ROLE_SORT_KEY);

    // Asked when the row is filled, so the cell shows the client's device list as it was at the
    // latest report.
    const bool added = IsDeviceAdded(ip, port, serial, Text(stInfo.szMAC));
    set(COL_ADDED, added ? tr("Yes") : tr("No"));
    set(COL_FIRMWARE, added, ROLE_ADDED);

    for (int column = 0; column < COL_COUNT; ++column) {
        QStandardItem *item = m_pModel->item(iRow, column);
        if (column == COL_CHECK)
            item->setCheckable(true);
        // Standard items are editable by default; without this a double click could overwrite a
        // discovered value.
        item->setEditable(false);
    }
}

bool COnlineDeviceWidget::IsDeviceAdded(const QString &strIP, int iPort, const QString &strSerial,
                                        const QString &) const
{
    const ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    ViewBroker::CIDeviceManagerModel *devices = controller ? controller->GetDeviceMgrModel() : nullptr;
    if (!devices)
        return false;
    QList<ViewBroker::CIDeviceModel *> models;
    devices->FindDeviceModels(models);
    const std::string ip = Widgetry::ConvertFromUnicode(strIP);
    const std::string serial = Widgetry::ConvertFromUnicode(strSerial);
    const std::string shortSerial = GetShortSerialNo(serial);
    for (const ViewBroker::CIDeviceModel *model : models) {
        talvix::IAbstractDevice *device = model ? model->GetDevice() : nullptr;
        if (!device)
            continue;
        if (device->GetDeviceValue4() == kDeviceKnownByShortSerial) {
            if (device->GetDeviceShortSerial() == shortSerial)
                return true;
        } else if (device->GetDevicePort() == iPort && device->GetDeviceSerial() == serial &&
                   device->GetDeviceIPv4() == ip) {
            return true;
        }
    }
    return false;
}

void COnlineDeviceWidget::OnSortBrispTable(int iColumn)
{
    QHeaderView *header = m_pUi->m_pTableViewBrisp->horizontalHeader();
    if (iColumn == COL_CHECK) {
        // The check column keeps the order as it is.
        m_pProxy->setSortRole(ROLE_SORT_NONE);
        // With dynamic sorting off, ticking boxes or incoming reports do not move rows under the
        // pointer.
        m_pProxy->setDynamicSortFilter(false);
        header->setSortIndicatorShown(false);
        return;
    }
    // Address and port sort by their stored keys, the other columns by the text shown. The next
    // two calls undo what a click on the check column switched off.
    m_pProxy->setSortRole(iColumn == COL_IP || iColumn == COL_PORT ? int(ROLE_SORT_KEY) : int(Qt::DisplayRole));
    m_pProxy->setDynamicSortFilter(true);
    header->setSortIndicatorShown(true);
}

void COnlineDeviceWidget::OnClickedBrisp(const QModelIndex &miIndex)
{
    // The view reports proxy rows. After sorting, row 0 on screen may be row 4 of the model, so
    // the index is mapped before it is used.
    const QModelIndex index = m_pProxy->mapToSource(miIndex);
    // The box of the check column toggles itself.
    if (!index.isValid() || index.column() == COL_CHECK)
        return;
    const QModelIndex check = m_pModel->index(index.row(), COL_CHECK);
    const bool checked = check.data(Qt::CheckStateRole).toUInt() == Qt::Checked;
    m_pModel->setData(check, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

// Keeps the checked rows as persistent indexes, which follow their rows: if row 5 is checked and
// row 2 goes, the entry then points at row 4.
void COnlineDeviceWidget::RefreshCheckedRows()
{
    m_lstCheckedRows.clear();
    for (const QModelIndex &index : m_pModel->GetCheckedIndexes())
        m_lstCheckedRows.append(index);
}

void COnlineDeviceWidget::OnSlotDataChangedOnline(const QModelIndex &miIndexBegin, const QModelIndex &miIndexEnd)
{
    // The signal covers a range of columns; the width matters only if the serial column lies
    // within it.
    if (miIndexBegin.column() <= COL_SERIAL && COL_SERIAL <= miIndexEnd.column())
        WidenSerialColumn(miIndexBegin.row(), miIndexEnd.row());
    const int checked = m_pModel->GetCheckedIndexes().size();
    // Must be compared before RefreshCheckedRows() replaces the old list. Only a different number
    // is announced, so the many data changes of one row fill do not each send a signal.
    const bool changed = checked != m_lstCheckedRows.size();
    RefreshCheckedRows();
    if (changed)
        emit SignalCheckStateChanged(checked);
}

void COnlineDeviceWidget::OnRowInsertedBrisp(const QModelIndex &, int iStart, int iEnd)
{
    WidenSerialColumn(iStart, iEnd);
    m_pUi->m_pTableViewBrisp->setCurrentIndex(m_pProxy->index(m_pProxy->rowCount() - 1, 0));
}

// Takes item-model rows and measures them through the proxy; a row the proxy does not show is
// skipped. The grid line adds a pixel: a text needing 133 gives a column of 134, unless it is
// wider already.
void COnlineDeviceWidget::WidenSerialColumn(int first, int last)
{
    Widgetry::CTableView *table = m_pUi->m_pTableViewBrisp;
    int width = table->columnWidth(COL_SERIAL);
    for (int row = first; row <= last; ++row) {
        const QModelIndex shown = m_pProxy->mapFromSource(m_pModel->index(row, COL_SERIAL));
        if (shown.isValid())
            width = qMax(width, table->sizeHintForIndex(shown).width() + (table->showGrid() ? 1 : 0));
    }
    if (width > table->columnWidth(COL_SERIAL))
        table->setColumnWidth(COL_SERIAL, width);
}

void COnlineDeviceWidget::OnRowRemovedBrisp(const QModelIndex &, int, int)
{
    // Moves to the last row shown. With none left, the row asked for is -1, whose index is
    // invalid, and the view then has no current cell.
    m_pUi->m_pTableViewBrisp->setCurrentIndex(m_pProxy->index(m_pProxy->rowCount() - 1, 0));
}

void COnlineDeviceWidget::CountCheckedDevices(int &iChecked, int &iNotActivated)
{
    RefreshCheckedRows();
    iChecked = m_lstCheckedRows.size();
    // Returns before the map is cleared: with nothing checked, the address map keeps its earlier
    // content.
    if (iChecked == 0) {
        iNotActivated = 0;
        return;
    }
    m_mapIpToRow.clear();
    int activated = 0;
    // Going backwards, insert() replaces what a later entry put in, so of two activated rows with
    // one address the earlier in the list wins. With 5 rows checked and 3 of them activated,
    // iNotActivated becomes 2.
    for (int i = m_lstCheckedRows.size() - 1; i >= 0; --i) {
        const QPersistentModelIndex &row = m_lstCheckedRows[i];
        if (!row.data(ROLE_ACTIVATED).toBool())
            continue;
        ++activated;
        m_mapIpToRow.insert(m_pModel->index(row.row(), COL_IP).data().toString(), row);
    }
    iNotActivated = iChecked - activated;
}

QList<QPair<QString, int>> COnlineDeviceWidget::GetCheckedActiveDevices()
{
    QList<QPair<QString, int>> devices;
    for (const QModelIndex &index : m_pModel->GetCheckedIndexes()) {
        if (index.row() >= m_lstDeviceInfo.size())
            continue;
        const BRISP_DEVICE_INFO_V20 &record = m_lstDeviceInfo[index.row()];
        // Reads the record, not the cell. MarkActivatedRows() writes cells alone, so a device just
        // activated appears here once an update report has changed its record.
        if (record.byActivated == 0)
            devices.append(qMakePair(QString::fromUtf8(record.szIPv4Address), static_cast<int>(record.dwPort)));
    }
    return devices;
}

QMap<QString, int> COnlineDeviceWidget::GetActivatedRowMap() const
{
    QMap<QString, int> rows;
    // Addresses whose row has gone are left out; the others give the row's present position, not
    // the one it had when mapped.
    for (auto it = m_mapIpToRow.cbegin(); it != m_mapIpToRow.cend(); ++it)
        if (it.value().isValid())
            rows.insert(it.key(), it.value().row());
    return rows;
}

int COnlineDeviceWidget::FindActivatedRow(const QString &strIP) const
{
    const auto it = m_mapIpToRow.constFind(strIP);
    return it != m_mapIpToRow.cend() && it.value().isValid() ? it.value().row() : -1;
}

void COnlineDeviceWidget::GetDeviceInfo(BRISP_DEVICE_INFO_V20 &stDeviceInfo, int iRow) const
{
    // The row is one of the item model, which equals the record's index; a row taken from the
    // sorted view must be mapped first.
    stDeviceInfo = iRow >= 0 && iRow < m_lstDeviceInfo.size() ? m_lstDeviceInfo[iRow] : BRISP_DEVICE_INFO_V20();
}

Widgetry::CTableView *COnlineDeviceWidget::GetTableView() const
{
    return m_pUi->m_pTableViewBrisp;
}

CCheckedModel *COnlineDeviceWidget::GetModel() const
{
    return m_pModel;
}

CActiveDeviceDialog *COnlineDeviceWidget::GetActiveDeviceDialog() const
{
    return m_pActiveDeviceDialog;
}

void COnlineDeviceWidget::OnActivate()
{
    m_lstActivateItems.clear();
    m_lstActivateRows.clear();
    m_mapIpToRow.clear();
    // Items and rows are appended in pairs, so item i of the batch belongs to entry i of
    // m_lstActivateRows; the worker reports its progress by that number. Rows that went or are
    // already active are skipped. The address map is rebuilt for the rows of this batch.
    for (int i = m_lstCheckedRows.size() - 1; i >= 0; --i) {
        const QPersistentModelIndex &row = m_lstCheckedRows[i];
        if (!row.isValid() || row.data(ROLE_ACTIVATED).toBool())
            continue;
        const QModelIndex ip = m_pModel->index(row.row(), COL_IP);
        tagBrispActivateItem item;
        item.strIP = ip.data().toString();
        item.strSerial = ip.data(ROLE_SERIAL).toString();
        item.strPassword = m_stActivateTemplate.strPassword;
        item.bCloudSupported = m_pModel->index(row.row(), COL_CLOUD_SUPPORT).data(ROLE_SORT_KEY).toInt() == 1;
        item.bEnableCloud = m_stActivateTemplate.bEnableCloud;
        m_lstActivateItems.append(item);
        m_lstActivateRows.append(row);
        m_mapIpToRow.insert(item.strIP, row);
    }
    {
        // The worker reads its own copy of the batch. Item numbers left from an earlier batch are
        // dropped, since they would now mark the wrong rows.
        std::lock_guard<std::mutex> lock(m_batchMutex);
        m_lstBatchItems = m_lstActivateItems;
        m_lstActivatedItems.clear();
    }
    Widgetry::CUiSingleton<Widgetry::CWaitWatcher>::Instance()->WaitWithChaseDialog(
        this, &COnlineDeviceWidget::ActivateDevicesWorker, Widgetry::GetIndependentWindow(this),
        QStringLiteral(":/Talvix/Dialog/Images/Public/Control/Dialog/Loading.gif"), tr("Processing..."));
}

// Runs on a pool thread and so touches neither model nor widgets; results leave through signals
// and a queued call. One device's failure does not end the batch.
void COnlineDeviceWidget::ActivateDevicesWorker()
{
    QList<tagBrispActivateItem> items;
    {
        // Copied out under the lock, which is then released, so that the GUI thread never waits
        // for it during a slow network call.
        std::lock_guard<std::mutex> lock(m_batchMutex);
        items = m_lstBatchItems;
    }
    for (int i = 0; i < items.size(); ++i) {
        const tagBrispActivateItem &item = items[i];
        const QByteArray serial = item.strSerial.toUtf8();
        const QByteArray password = item.strPassword.toUtf8();
        // Any result but 1 is a failure: the error is read at once, before another library call
        // can replace it, and the cloud step is skipped.
        if (BRISP_ActivateDevice(serial.constData(), password.constData()) != 1) {
            emit SignalActiveDeviceFinish(item.strIP, true, static_cast<int>(BRISP_GetLastError()), QString());
            continue;
        }
        // A failed cloud switch is reported with the password, but the device is activated by
        // then, so its row is still marked and the success report follows.
        if (item.bCloudSupported) {
            BrispCloudEnableRecord record;
            std::memset(&record, 0, sizeof record);
            record.dwSize = sizeof record;
            // The same code as in the reports: 1 is on, 2 is off.
            record.byEnable = item.bEnableCloud ? 1 : 2;
            // Every byte of the password; the record keeps its terminator.
            std::memcpy(record.szPassword, password.constData(),
                        std::min(static_cast<size_t>(password.size()), sizeof record.szPassword - 1));
            char output[128] = {};
            if (BRISP_SetDeviceConfig(serial.constData(), BRISP_CMD_SET_CLOUD_ENABLE, &record, sizeof record, output,
                                      sizeof output) != 1)
                emit SignalActiveDeviceFinish(item.strIP, true, static_cast<int>(BRISP_GetLastError()),
                                              item.strPassword);
        }
        // Queued before the report: the row reads "Active" by the time the
        // report and the batch's end are handled. The item goes through the
        // lock, the call carries nothing.
        {
            std::lock_guard<std::mutex> lock(m_batchMutex);
            m_lstActivatedItems.append(i);
        }
        QMetaObject::invokeMethod(this, "MarkActivatedRows", Qt::QueuedConnection);
        emit SignalActiveDeviceFinish(item.strIP, false, 0, QString());
    }
    // Sent even if devices failed or the batch was empty, so that a listener can rely on it as the
    // end.
    emit SignalDeviceActivationDone();
}

void COnlineDeviceWidget::MarkActivatedRows()
{
    QList<int> activated;
    {
        std::lock_guard<std::mutex> lock(m_batchMutex);
        // Takes over all waiting numbers at once. If two calls are queued before the first runs,
        // the first marks both rows and the second finds an empty list.
        activated.swap(m_lstActivatedItems);
    }
    for (int item : activated) {
        // The row may have been removed while the device was being activated; its persistent index
        // is then invalid.
        if (item >= m_lstActivateRows.size() || !m_lstActivateRows[item].isValid())
            continue;
        const int row = m_lstActivateRows[item].row();
        // Text and flag change together, as in SetRowData(): the flag is what
        // CountCheckedDevices() and OnActivate() read.
        m_pModel->setData(m_pModel->index(row, COL_SAFE_STATUS), tr("Active"));
        m_pModel->setData(m_pModel->index(row, COL_CHECK), true, ROLE_ACTIVATED);
    }
}

void COnlineDeviceWidget::OnSignalActiveDeviceFinish(QString strDeviceName, bool bFailed, int iErrorCode)
{
    if (bFailed) {
        // The code travelled through the signal as an int and is turned back into the library's
        // unsigned form. An error without a text leaves the general failure message alone, with no
        // trailing blank.
        const QString error = BrispErrorText(static_cast<unsigned int>(iErrorCode));
        ShowFailureNotice(strDeviceName + QStringLiteral(": ") + tr("Operate failed!") +
                       (error.isEmpty() ? QString() : QLatin1Char(' ') + error),
                   this);
        return;
    }
    ShowNotice(strDeviceName + QStringLiteral(": ") + tr("Your device is now actived, write down your password."),
               this);
    RefreshCheckedRows();
}

} // namespace BrispCommDialog
