#pragma once
// The device plug-in's device management widget: the kept devices, one row
// each (name, address, port, serial, online or offline), listed again
// whenever the widget is shown or its "Refresh" button is pressed. GUI
// thread only.
#include <QWidget>

class QTreeWidget;

namespace DevicePlugin {

class CDeviceManager;

class CDeviceManagementWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CDeviceManagementWidget(CDeviceManager &manager, QWidget *pParent = nullptr);

    void RefreshDevices();

protected:
    void showEvent(QShowEvent *event) override;

private:
    CDeviceManager &m_manager;
    QTreeWidget *m_pDeviceList;
};

} // namespace DevicePlugin
