#pragma once
// The table of devices found on the local network. It starts and stops the
// discovery library, turns its reports (CBrispEvent) into rows, lets the
// user check, sort and click rows, tells whether a device is already in the
// client's device list, and activates the checked inactive devices in one
// batch.
//
// Mode 1 is embedded in the device wizard, which starts, stops and refreshes
// discovery and shows the embedded activation form; mode 0 is the hidden
// table of the online device selector, used for its discovery and its model.
//
// Rows of the item model and records of the record list stay in step: row i
// is the device of record i. The proxy only orders what the view shows; every
// operation below works on item-model rows. Reports keep arriving while the
// activation's wait dialog runs, so the checked rows, the rows of a batch and
// the address-to-row map follow their rows as they move (a row that went is
// skipped).
#include <mutex>

#include <QList>
#include <QMap>
#include <QPair>
#include <QPersistentModelIndex>
#include <QWidget>

#include "BrispActivateItem.h"
#include "BrispDeviceInfo.h"
#include "CheckedModel.h"
#include "brisp/Brisp.h"

namespace Ui {
class UiOnlineDeviceWidget;
}

namespace Widgetry {
class CMutilColumnFilterProxyModel;
class CTableView;
} // namespace Widgetry

namespace BrispCommDialog {

class CActiveDeviceDialog;

class COnlineDeviceWidget : public QWidget
{
    Q_OBJECT

public:
    // Columns of the table.
    enum {
        COL_CHECK = 0,
        COL_IP = 1,
        COL_DEVICE_TYPE = 2,
        COL_FIRMWARE = 3,
        COL_SAFE_STATUS = 4,
        COL_PORT = 5,
        COL_SERIAL = 6,
        COL_START_TIME = 7,
        COL_ADDED = 8,
        COL_CLOUD_SUPPORT = 9,
        COL_CLOUD_STATUS = 10,
        COL_LABEL = 11, // device type and short serial; hidden
        COL_COUNT = 12,
    };
    // Item data roles of the rows.
    enum {
        ROLE_ADDED = 256,           // COL_FIRMWARE: in the client's device list (bool)
        ROLE_SORT_NONE = 356,       // the check column's sort role: no row sets it
        ROLE_SORT_KEY = 396,        // COL_IP, COL_PORT, COL_CLOUD_*: what the column sorts by
        ROLE_ACTIVATED = 797,       // COL_CHECK (bool)
        ROLE_IPV4 = 1256,           // COL_CHECK
        ROLE_PORT = 1257,           // COL_CHECK (int)
        ROLE_SERIAL = 1258,         // COL_IP
        ROLE_MAC = 1259,            // COL_IP
        ROLE_CODE_MODIFIABLE = 1260 // COL_CLOUD_SUPPORT (int)
    };

    COnlineDeviceWidget(QWidget *pParent, int iMode);
    // Stops discovery first: no report reaches a widget that is going.
    ~COnlineDeviceWidget() override;

    // The discovery library's callback with the widget as user pointer.
    static void DeviceFindCallback(const BrispDiscoveryRecord *pDeviceInfo, void *pUser);

    // Starts discovery unless it runs; it runs only when the library said so.
    void StartSearch();
    // Stops discovery and empties the table (reports not yet handled go
    // too); nothing when it does not run.
    void StopSearch();

    // Refreshes the checked rows; iChecked their number, iNotActivated those
    // not activated. With rows checked, the address-to-row map becomes the
    // checked activated rows'.
    void CountCheckedDevices(int &iChecked, int &iNotActivated);
    // (IPv4 address, server port) of every checked row whose record shows
    // the device activated, in row order.
    QList<QPair<QString, int>> GetCheckedActiveDevices();
    // The address-to-row map with the rows as they are now.
    QMap<QString, int> GetActivatedRowMap() const;
    // -1 for an address not mapped or whose row went.
    int FindActivatedRow(const QString &strIP) const;
    // The record of that row; a default record for a row outside the list.
    void GetDeviceInfo(BRISP_DEVICE_INFO_V20 &stDeviceInfo, int iRow) const;
    Widgetry::CTableView *GetTableView() const;
    CCheckedModel *GetModel() const;
    // Mode 1 only; null in mode 0.
    CActiveDeviceDialog *GetActiveDeviceDialog() const;
    // Whether the client's device list holds that device.
    bool IsDeviceAdded(const QString &strIP, int iPort, const QString &strSerial, const QString &strMac) const;

signals:
    // One or more per device of a batch; strPwd only with a failed cloud
    // switch.
    void SignalActiveDeviceFinish(QString strDeviceName, bool bFailed, int iErrorCode, QString strPwd = QString());
    void SignalDeviceNumChanged(int iCount);
    // Once per batch, after its last device.
    void SignalDeviceActivationDone();
    void SignalCheckStateChanged(int iCheckedCount);

public slots:
    // Forgets what was discovered, empties the table and asks the network
    // again; discovery keeps running.
    void OnManualRefresh();
    // Activates the checked inactive rows (last row first) with the password
    // and cloud choice of the activation form, on Qt's global thread pool
    // under the wait dialog; returns when the batch is done.
    void OnActivate();

private slots:
    void OnSlotDataChangedOnline(const QModelIndex &miIndexBegin, const QModelIndex &miIndexEnd);
    void OnSortBrispTable(int iColumn);
    void OnSignalActiveDeviceFinish(QString strDeviceName, bool bFailed, int iErrorCode);
    void OnRowInsertedBrisp(const QModelIndex &miParent, int iStart, int iEnd);
    void OnRowRemovedBrisp(const QModelIndex &miParent, int iStart, int iEnd);
    void OnClickedBrisp(const QModelIndex &miIndex);

protected:
    void customEvent(QEvent *pEvent) override;

private:
    // Serial numbers tell like devices apart: the column widens to the
    // widest of these rows, and never narrows under the operator.
    void WidenSerialColumn(int first, int last);
    void ActivateDevicesWorker();
    // GUI thread, queued from the worker: marks the rows of the items the
    // worker has activated since the last call.
    Q_INVOKABLE void MarkActivatedRows();
    void AddDeviceRow(const BRISP_DEVICE_INFO_V20 &stInfo);
    void UpdateDeviceRow(const BRISP_DEVICE_INFO_V20 &stInfo);
    void RemoveDeviceRow(const QString &strSerial, const QString &strMac);
    void SetRowData(int iRow, const BRISP_DEVICE_INFO_V20 &stInfo);
    void RefreshCheckedRows();
    void ClearRows();
    int FindRecord(const char *szSerial, const char *szMac) const;
    bool IsListedCategory(const BRISP_DEVICE_INFO_V20 &stInfo) const;

    Ui::UiOnlineDeviceWidget *m_pUi;
    QList<QPersistentModelIndex> m_lstCheckedRows;
    bool m_bSearching = false;
    CCheckedModel *m_pModel;
    Widgetry::CMutilColumnFilterProxyModel *m_pProxy;
    QList<BRISP_DEVICE_INFO_V20> m_lstDeviceInfo;
    QList<tagBrispActivateItem> m_lstActivateItems;
    QList<QPersistentModelIndex> m_lstActivateRows;
    CActiveDeviceDialog *m_pActiveDeviceDialog = nullptr;
    tagBrispActivateItem m_stActivateTemplate;
    QMap<QString, QPersistentModelIndex> m_mapIpToRow;
    int m_iMode;

    // Hand the batch to the pool thread, and the items it activated back.
    std::mutex m_batchMutex;
    QList<tagBrispActivateItem> m_lstBatchItems;
    QList<int> m_lstActivatedItems;
};

} // namespace BrispCommDialog
