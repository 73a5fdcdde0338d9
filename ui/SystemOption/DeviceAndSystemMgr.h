#pragma once
// The main window's management page: the device plug-in's device page and
// the system options side by side, one shown at a time, with a narrow
// column of "Device" and "System" buttons on the left. Leaving the system
// page asks the options window first; entering it reloads the options.
// The device page stays the plug-in's: it is handed back when the page
// goes. GUI thread only.
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

class CSystemOptionWidget;

namespace Ui {

class DeviceAndSystemMgr
{
public:
    void setupUi(QWidget *pForm);

    QWidget *m_leftwidget = nullptr;
    QPushButton *m_MgrLabel = nullptr;
    QWidget *m_GuidWidget = nullptr;
    QPushButton *m_DeviceMgrWidgetBtnIcon = nullptr;
    QPushButton *m_DevBtnSpace1 = nullptr;
    QPushButton *m_DeviceMgrWidgetBtn = nullptr;
    QPushButton *m_SystemMgrWidgetBtnIcon = nullptr;
    QPushButton *m_DevBtnSpace2 = nullptr;
    QPushButton *m_SystemMgrWidgetBtn = nullptr;
    QWidget *m_LayoutWidget = nullptr;
    QWidget *m_Devwidget = nullptr;
    QWidget *m_Systemwidget = nullptr;
};

} // namespace Ui

namespace Talvix {

class CDeviceAndSystemMgr : public QWidget
{
    Q_OBJECT

public:
    CDeviceAndSystemMgr(QWidget *pDeviceWidget, CSystemOptionWidget *pSystemWidget, QWidget *pParent = nullptr);
    ~CDeviceAndSystemMgr() override;

    // 2 while the device page shows, 3 otherwise.
    int GetCurrentPage() const;
    // 2 the device page; any other value the system page.
    void ShowPage(int nPage);

    Ui::DeviceAndSystemMgr &GetForm() { return ui; }

signals:
    void SysOptReload();

public slots:
    void OnShowDeviceWidget();
    void OnShowSystemWidget();
    void OnShowOrHidenGuid();

private:
    void SetButtonColours(bool bDevicePage);

    Ui::DeviceAndSystemMgr ui;
    QPointer<QWidget> m_pDeviceWidget;
    QPointer<CSystemOptionWidget> m_pSystemWidget;
};

} // namespace Talvix
