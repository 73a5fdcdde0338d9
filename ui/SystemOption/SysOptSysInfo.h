#pragma once
// The "General" section: automatic login, network performance, how the main
// window maximises, the daily time synchronisation of devices, the firmware
// check with the local upgrade server's port, and the warning about default
// device passwords. The only page whose check can refuse.
#include "BaseSysOpt.h"

namespace Widgetry {
class CIntValidator;
}

class CSystemOptionWidget;

namespace Talvix {

class CSysOptSysInfo : public CBaseSysOpt
{
    Q_OBJECT

public:
    CSysOptSysInfo(Ui::CSysOptWidget *pForm, CSystemOptionWidget *pOwner);

    bool LoadConfig() override;
    bool IsModified() override;
    bool SaveConfig(SysOptSaveResult &result) override;
    bool CheckValid() override;

    // The check box and the settings in memory; nothing is saved.
    void SetAutoLogin(bool bEnable);

private slots:
    void OnEnableSyncTimeChanged();
    void OnEnableDeviceAutoUpgradeCheckStateChanged(int nState);

private:
    // The port field's value; 0 when it holds no number from 0 to 65535.
    unsigned short PortFieldValue() const;
    // The stored network performance of the selected segment; -1 for none.
    int SelectedNetworkPerformance() const;

    CSystemOptionWidget *m_pWindow;
    Widgetry::CIntValidator *m_pPortValidator;
};

} // namespace Talvix
