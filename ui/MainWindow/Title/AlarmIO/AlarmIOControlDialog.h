#pragma once
// The I/O control dialog: every alarm output of the client's devices in one
// table with its state; a click on an Operation cell switches that output.
// The device list above narrows the table to one device. Modeless; the
// Tools menu makes one and keeps it, calling ShowDialog at each opening.
// GUI thread only.
#include <QPointer>
#include <QSortFilterProxyModel>

namespace Widgetry {
class CScrolledText;
}

#include "ui_AlarmIOControlDialog.h"
#include "viewbroker/DeviceManagerModel.h"
#include "widgetry/BaseDialogWithBottom.h"

class CAlarmControlModel;

namespace Widgetry {
class CComboBoxModel;
}

class CAlarmIOControlDialog : public Widgetry::CBaseDialogWithBottom
{
    Q_OBJECT

public:
    explicit CAlarmIOControlDialog(QWidget *pParent = nullptr);
    ~CAlarmIOControlDialog() override;

    // Follows the device list, refreshes the table and shows the dialog.
    void ShowDialog();
    // Rebuilds every row from the devices' outputs and states.
    void RefreshTable();
    // Numbers the rows the filter shows from 1.
    void RenumberRows();

    // Test aids: the models behind the table.
    QSortFilterProxyModel *GetProxyModelForTest() const { return m_pProxyModel; }
    CAlarmControlModel *GetTableModelForTest() const { return m_pTableModel; }
    ViewBroker::CIDeviceManagerModel *GetDeviceModelForTest() const { return m_pDeviceModel; }

public slots:
    void OnClickAction(const QModelIndex &index);
    void OnFilterChanged(int nIndex);
    void OnCloseBtnClicked();
    void OnAboutToUnintPlugin();

private:
    QSortFilterProxyModel *m_pProxyModel;
    CAlarmControlModel *m_pTableModel;
    Ui::AlarmIOControlDialog ui;
    Widgetry::CComboBoxModel *m_pDeviceListModel;
    QPointer<ViewBroker::CIDeviceManagerModel> m_pDeviceModel; // null once released
    // The rows of m_pDeviceModel that the drop-down offers: the devices the
    // table lists, as its last refresh found them.
    class COfferedDevices;
    COfferedDevices *m_pOffered = nullptr;
    Widgetry::CScrolledText *m_pLeftOut; // names the devices the dialog leaves out, and why
};
