#pragma once
// The network parameters of one device found on the network: DHCP, server
// port, IPv4 address, mask and gateway, IPv6 address, prefix length and
// gateway, changed with the device's administrator password through the
// discovery library. The device wizard builds one without parent and record,
// never shows it, places its fields on its own page through the getters,
// loads the chosen device with SetDeviceInfo and saves with
// OnModifyNetInfoForDeviceWizzard. After a successful change the dialog's
// record carries the values sent.
#include "BrispDeviceInfo.h"
#include "brisp/Brisp.h"
#include "widgetry/BaseDialogWithBottom.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace Ui {
class CBrispNetinfoDlg;
}

namespace BrispCommDialog {

class CBrispNetinfoDlg : public Widgetry::CBaseDialogWithBottom
{
    Q_OBJECT

public:
    // pRecord: the device edited, the caller's (null: none yet; the fields
    // show a default record).
    explicit CBrispNetinfoDlg(QWidget *pParent = nullptr, BRISP_DEVICE_INFO_V20 *pRecord = nullptr);
    ~CBrispNetinfoDlg() override;

    // Keeps a copy of the record (in a record of its own when it has none)
    // and fills the fields from it.
    void SetDeviceInfo(const BRISP_DEVICE_INFO_V20 &stDeviceInfo);

    QCheckBox *GetDhcpCheckBox();          // shows it
    QLineEdit *GetPortEdit();
    QCheckBox *GetIPv4CheckBox();
    QLineEdit *GetIpAddrEdit();
    QLineEdit *GetSubnetMaskEdit();
    QLineEdit *GetGatewayEdit();
    QCheckBox *GetIPv6CheckBox();          // shows it
    QLineEdit *GetIPv6Edit();              // hides it
    QLineEdit *GetSubnetPrefixLengthEdit(); // hides it
    QLineEdit *GetIPv6GatewayEdit();       // hides it
    QLineEdit *GetPasswordEdit();          // shows it
    QLabel *GetMacLabel();
    QLabel *GetSerialLabel();
    QLabel *GetSoftVersionLabel();

signals:
    // After a successful change: the IPv4 field's text and the password.
    void SignalModifyNetInfoSucceed(QString ip, QString strPwd);

public slots:
    void OnModifyNetInfoForDeviceWizzard();
    // Checks the fields (a tool tip at the first that is wrong; nothing is
    // sent then), sends the parameters and tells the outcome at the lower
    // right of the screen. Without a record nothing is sent.
    void OnModifyNetInfo();

private slots:
    void EnableDHCPChanged(int iState);
    void OnEditIPv4(int iState);
    void OnEditIPv6(int iState);

private:
    void FillFields(const BRISP_DEVICE_INFO_V20 &stRecord, bool bRefresh);
    void RefreshFields();
    void SetIPv4Enabled(bool bEnabled);
    void SetIPv4Visible(bool bVisible);
    void SetIPv6Visible(bool bVisible);
    // The parts of the parameter record; false after a tip at a wrong field.
    bool PutIPv4Fields(BrispNetParamRecord &stParam);
    bool PutIPv6Fields(BrispNetParamRecord &stParam);
    void CopyRecordIPv4(BrispNetParamRecord &stParam) const;
    void CopyRecordIPv6(BrispNetParamRecord &stParam) const;
    void Succeeded(const BrispNetParamRecord &stParam, bool bDhcp);
    void Failed(const BrispNetParamResult &stResult);

    BRISP_DEVICE_INFO_V20 *m_pRecord;
    Ui::CBrispNetinfoDlg *m_pUi;
    uint8_t m_byOwnsRecord = 0;
};

} // namespace BrispCommDialog
