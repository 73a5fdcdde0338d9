#pragma once
// The wizard's page for adding a device by IP address or domain name. The
// fields are checked in the order nickname, address, port, user name; a
// record that passes goes to the UI data controller, whose result comes
// back later: a count of the devices added and a popup per result.
#include <QList>

#include "BaseDeviceWizzard.h"
#include "viewbroker/DeviceLoginParam.h"

namespace DeviceWizzard {

class CDeviceAddedByIp : public CBaseDeviceWizzard
{
    Q_OBJECT

public:
    CDeviceAddedByIp(Ui_DeviceWizzardClass *pUi, CDeviceWizzard *pWizzard);
    ~CDeviceAddedByIp() override;

    void ResetPage() override;
    void UpdateStepLayout() override {}
    void SetFontFamily(QString) override {}
    void Init() override;
    void InitUi() override;
    void InitConnect() override;

    // Copies the fields into the pending record and checks them; the first
    // failure is shown as a tool tip at its field, which takes the focus.
    bool CheckInput();

    int GetAddedCount() const { return m_nAddedCount; }

public slots:
    void OnAddAndContinue();
    void OnBtnFinshed();
    void OnAddResult(bool bState, QString strResult, QString strIp);

private:
    void SetValidators();
    // Shows the failure at the top-left corner of the field and focuses it.
    void Refuse(QWidget *pField, const QString &strText);

    tagDeviceLoginParam *m_pParam = nullptr;
    QList<tagDeviceLoginParam> m_listParam;
    int m_nAddedCount = 0;
};

} // namespace DeviceWizzard
