#pragma once
// "Batch SyncTime": the operator checks devices and each checked one is
// asked to take the computer's time; the failed ones are named in one
// notice. Run modally by the Tools menu. GUI thread only.
#include "ui_DeviceCheckTimeDialog.h"
#include "widgetry/BaseDialogWithBottom.h"

class CDeviceListComboModel;

class CDeviceCheckTimeDialog : public Widgetry::CBaseDialogWithBottom
{
    Q_OBJECT

public:
    explicit CDeviceCheckTimeDialog(QWidget *pParent = nullptr);

    CDeviceListComboModel *GetModelForTest() const { return m_pModel; }
    QAbstractItemModel *GetViewModelForTest() const { return ui.pDeviceView->model(); }

public slots:
    void OnDeviceCheckTime();

private:
    Ui::DeviceCheckTimeUi ui;
    CDeviceListComboModel *m_pModel;
};
