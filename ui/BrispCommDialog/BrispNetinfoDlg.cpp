/*
 * Edits the network parameters of one device. FillFields carries a device record into the widgets;
 * OnModifyNetInfo goes the other way, checking the widgets, building a parameter record and
 * handing it to the discovery library. m_pRecord is the shared state: it decides which rows are
 * offered, supplies values that are not taken from the widgets and receives the sent ones in
 * Succeeded. The constructor fills once and connects the check boxes, while SetDeviceInfo
 * refreshes without connecting again. Hiding or disabling the IPv6 address field also changes what
 * is sent, so display code here affects saving.
 */
#include "BrispNetinfoDlg.h"

#include <algorithm>
#include <cstring>

#include "BrispUiCommon.h"
#include "ui_BrispNetinfoDlg.h"
#include "widgetry/IntValidator.h"
#include "widgetry/IpAddress.h"
#include "widgetry/PushButton.h"
#include "widgetry/RegExpKinds.h"
#include "widgetry/RegExpValidator.h"
#include "widgetry/TextConvert.h"

namespace BrispCommDialog {

namespace {

// The lower bound is enforced only when saving; the port field's validator starts at 1.
const int kMinPort = 2000;
const int kMaxPort = 65535;
// The prefix bounds serve the tool tip, the tip at a wrong field and the check in PutIPv6Fields,
// so the three stay in step.
const unsigned kMinPrefix = 3;
const unsigned kMaxPrefix = 127;
const int kMaxPasswordLength = 16;

// Capability bits A.
const uint8_t kSupportIPv6 = 0x01;
// Without this bit the IPv6 fields are disabled. A bySupport of 0x05, for example, has the IPv6
// and DHCP bits but not this one: the IPv6 box is offered, its fields cannot be edited, and saving
// sends the record's IPv6 values.
const uint8_t kIPv6Changeable = 0x02;
const uint8_t kSupportDhcp = 0x04;
// Capability bits B.
const uint8_t kLockInformation = 0x02;

// The text before src's first zero (at most M bytes), cut to fit dst with
// its terminator.
template <size_t N, size_t M>
void CopyText(char (&dst)[N], const char (&src)[M])
{
    // strnlen stops at M, so src needs no terminator. With a 16-byte dst and 20 characters in src,
    // 15 bytes are copied and the zero goes to dst[15].
    const size_t n = std::min(strnlen(src, M), N - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

template <size_t N>
void PutText(char (&dst)[N], const QString &text)
{
    const std::string bytes = Widgetry::ConvertFromUnicode(text);
    const size_t n = std::min(bytes.size(), N - 1);
    std::memcpy(dst, bytes.data(), n);
    dst[n] = '\0';
}

} // namespace

CBrispNetinfoDlg::CBrispNetinfoDlg(QWidget *pParent, BRISP_DEVICE_INFO_V20 *pRecord)
    : Widgetry::CBaseDialogWithBottom(pParent), m_pRecord(pRecord), m_pUi(new Ui::CBrispNetinfoDlg)
{
    m_pUi->setupUi(GetSetUpUiWidget());
    ReConnect(GetConfirmBtn(), SIGNAL(clicked()), this, SLOT(OnModifyNetInfo()));

    for (QLineEdit *field : {m_pUi->m_pLineEditIpAddr, m_pUi->m_pLineEditSubnetMask, m_pUi->m_pLineEditGateway})
        field->setValidator(new Widgetry::CRegExpValidator(Widgetry::kRegExpKindIPv4, field));
    // A validator works while the user types, when a port such as 8000 is still "8" or "80"; the
    // real lower limit is therefore left to OnModifyNetInfo. Five characters are enough for 65535.
    m_pUi->m_pLineEditPort->setValidator(new Widgetry::CIntValidator(1, kMaxPort, m_pUi->m_pLineEditPort));
    m_pUi->m_pLineEditPort->setMaxLength(5);
    m_pUi->m_pLineEditPort->setToolTip(tr("Port No. ranges from 2000 to 65535."));
    for (QLineEdit *field : {m_pUi->lineEditIPv6, m_pUi->lineEditIPv6GateWay})
        field->setValidator(new Widgetry::CRegExpValidator(Widgetry::kRegExpKindIPv6, field));
    // Zero is let in here although saving refuses it, and FillFields may itself show 0 for a
    // record without a prefix length.
    m_pUi->lineEditSubnetPrefixLength->setValidator(
        new Widgetry::CIntValidator(0, int(kMaxPrefix), m_pUi->lineEditSubnetPrefixLength));
    m_pUi->lineEditSubnetPrefixLength->setToolTip(
        tr("The length of subnet prefix range %1~%2.").arg(kMinPrefix).arg(kMaxPrefix));
    m_pUi->m_pLineEditPassword_2->setMaxLength(kMaxPasswordLength);

    // Without a record the fields show a temporary default one, which lives only for this call;
    // m_pRecord stays null, and OnModifyNetInfo sends nothing until SetDeviceInfo has run.
    FillFields(m_pRecord ? *m_pRecord : BRISP_DEVICE_INFO_V20(), false);
}

CBrispNetinfoDlg::~CBrispNetinfoDlg()
{
    // The Ui object holds only pointers to the widgets; Qt deletes the widgets themselves through
    // their parents.
    delete m_pUi;
    if (m_byOwnsRecord)
        delete m_pRecord;
}

// When the constructor was given a record, this overwrites the caller's object, not a private
// copy. Only a record allocated here is marked as owned and deleted by the destructor.
void CBrispNetinfoDlg::SetDeviceInfo(const BRISP_DEVICE_INFO_V20 &stDeviceInfo)
{
    if (!m_pRecord) {
        m_pRecord = new BRISP_DEVICE_INFO_V20;
        m_byOwnsRecord = 1;
    }
    // Nothing of the device shown before stays behind its texts; the source
    // may be the dialog's own record.
    const BRISP_DEVICE_INFO_V20 source = stDeviceInfo;
    *m_pRecord = BRISP_DEVICE_INFO_V20();
    m_pRecord->CopyFrom(source);
    RefreshFields();
}

void CBrispNetinfoDlg::RefreshFields()
{
    FillFields(*m_pRecord, true);
}

// Runs once from the constructor with bRefresh false and afterwards only through RefreshFields.
// Since the widgets are reused from device to device, whatever an earlier record hid, checked or
// filled has to be set again here.
void CBrispNetinfoDlg::FillFields(const BRISP_DEVICE_INFO_V20 &stRecord, bool bRefresh)
{
    using Widgetry::ConvertToUnicode;
    m_pUi->m_pLabelSerial->setText(ConvertToUnicode(stRecord.szSerialNO));
    m_pUi->m_pLabelMac->setText(ConvertToUnicode(stRecord.szMAC));
    m_pUi->m_pLabelSoftv->setText(ConvertToUnicode(stRecord.szDeviceSoftwareVersion));
    m_pUi->m_pLineEditIpAddr->setText(ConvertToUnicode(stRecord.szIPv4Address));
    m_pUi->m_pLineEditSubnetMask->setText(ConvertToUnicode(stRecord.szIPv4SubNetMask));
    m_pUi->lineEditIPv6->setText(ConvertToUnicode(stRecord.szIPv6Address));
    m_pUi->lineEditSubnetPrefixLength->setText(QString::number(stRecord.byIPv6MaskLen));
    m_pUi->lineEditIPv6GateWay->setText(ConvertToUnicode(stRecord.szIPv6Gateway));

    // An earlier device may have hidden the DHCP and IPv6 boxes. They come back first, and the
    // support bits below then hide those that this device lacks.
    if (bRefresh) {
        m_pUi->m_pCheckBoxDHCP->show();
        m_pUi->m_pCheckBox_IPv6->show();
        m_pUi->m_pLineEditPassword_2->show();
    }

    // A device without a gateway has none to offer; the field is emptied so
    // that no other device's gateway is sent for it.
    const bool gateway = stRecord.byGatewayValid != 0;
    m_pUi->m_pLineEditGateway->setText(gateway ? ConvertToUnicode(stRecord.szIPv4Gateway) : QString());
    m_pUi->label_11->setVisible(gateway);
    m_pUi->m_pLineEditGateway->setVisible(gateway);

    if (stRecord.bySupport & kSupportDhcp) {
        // Only the value 1 counts as DHCP switched on; other values leave the address fields
        // editable.
        const bool dhcp = stRecord.byDhcpEnabled == 1;
        m_pUi->m_pCheckBoxDHCP->setChecked(dhcp);
        // Called directly because the DHCP box's signal does not do it reliably: it is not yet
        // connected during the first fill, and later setChecked emits nothing when the state stays
        // the same.
        SetIPv4Enabled(!dhcp);
    } else {
        // Hidden, it must not send DHCP for the device shown before.
        m_pUi->m_pCheckBoxDHCP->setChecked(false);
        m_pUi->m_pCheckBoxDHCP->hide();
    }

    // Qt adds another connection for each connect call, so connecting on refresh too would run the
    // slots several times per click: four times after three loaded devices. The IPv4 box is
    // connected before it is checked below, so a change made there already reaches OnEditIPv4.
    if (!bRefresh) {
        connect(m_pUi->m_pCheckBox_IPv4, SIGNAL(stateChanged(int)), this, SLOT(OnEditIPv4(int)));
        connect(m_pUi->m_pCheckBox_IPv6, SIGNAL(stateChanged(int)), this, SLOT(OnEditIPv6(int)));
        SetIPv6Visible(false);
    }

    m_pUi->m_pCheckBox_IPv6->setText(tr("IPv6(Disable)"));
    m_pUi->m_pCheckBox_IPv4->setText(tr("IPv4(Enable)"));

    if (stRecord.bySupport & kSupportIPv6) {
        const bool changeable = (stRecord.bySupport & kIPv6Changeable) != 0;
        for (QWidget *field : {m_pUi->lineEditIPv6, m_pUi->lineEditSubnetPrefixLength, m_pUi->lineEditIPv6GateWay})
            field->setEnabled(changeable);
        // OnModifyNetInfo reads the IPv4 fields only while this box is checked, so each loaded
        // device starts with it on.
        m_pUi->m_pCheckBox_IPv4->setChecked(true);
    } else {
        m_pUi->m_pCheckBox_IPv4->setChecked(true);
        m_pUi->m_pCheckBox_IPv6->hide();
    }

    m_pUi->m_pLineEditPort->setText(QString::number(stRecord.dwPort));

    // Connected last, so that setting the box during the first fill does not call
    // EnableDHCPChanged.
    if (!bRefresh)
        connect(m_pUi->m_pCheckBoxDHCP, SIGNAL(stateChanged(int)), this, SLOT(EnableDHCPChanged(int)));
}

// Greys out the IPv4 rows, gateway included, while DHCP supplies the addresses. The port and
// password stay editable, since they are still sent.
void CBrispNetinfoDlg::SetIPv4Enabled(bool bEnabled)
{
    for (QWidget *w : {static_cast<QWidget *>(m_pUi->label_7), static_cast<QWidget *>(m_pUi->m_pLineEditIpAddr),
                       static_cast<QWidget *>(m_pUi->label_10), static_cast<QWidget *>(m_pUi->m_pLineEditSubnetMask),
                       static_cast<QWidget *>(m_pUi->label_11), static_cast<QWidget *>(m_pUi->m_pLineEditGateway)})
        w->setEnabled(bEnabled);
}

void CBrispNetinfoDlg::SetIPv4Visible(bool bVisible)
{
    for (QWidget *w : {static_cast<QWidget *>(m_pUi->label_7), static_cast<QWidget *>(m_pUi->m_pLineEditIpAddr),
                       static_cast<QWidget *>(m_pUi->label_10), static_cast<QWidget *>(m_pUi->m_pLineEditSubnetMask)})
        w->setVisible(bVisible);
    // The gateway row stays hidden for a device without a gateway.
    const bool gateway = bVisible && m_pRecord && m_pRecord->byGatewayValid != 0;
    m_pUi->label_11->setVisible(gateway);
    m_pUi->m_pLineEditGateway->setVisible(gateway);
}

// Has an effect beyond display: while lineEditIPv6 is hidden, OnModifyNetInfo sends the record's
// IPv6 values instead of the fields'.
void CBrispNetinfoDlg::SetIPv6Visible(bool bVisible)
{
    for (QWidget *w :
         {static_cast<QWidget *>(m_pUi->labelIPv6Address), static_cast<QWidget *>(m_pUi->lineEditIPv6),
          static_cast<QWidget *>(m_pUi->labelSubnetPrefixLength),
          static_cast<QWidget *>(m_pUi->lineEditSubnetPrefixLength),
          static_cast<QWidget *>(m_pUi->labelIPv6GateWay), static_cast<QWidget *>(m_pUi->lineEditIPv6GateWay)})
        w->setVisible(bVisible);
}

void CBrispNetinfoDlg::EnableDHCPChanged(int iState)
{
    SetIPv4Enabled(iState != Qt::Checked);
}

// Unchecking changes the caption and leaves the rows in place; OnModifyNetInfo then takes the IPv4
// values from the record, whatever the fields say.
void CBrispNetinfoDlg::OnEditIPv4(int iState)
{
    if (iState == Qt::Checked) {
        m_pUi->m_pCheckBox_IPv4->setText(tr("IPv4(Enable)"));
        SetIPv4Visible(true);
    } else if (iState == Qt::Unchecked) {
        m_pUi->m_pCheckBox_IPv4->setText(tr("IPv4(Disable)"));
    }
}

void CBrispNetinfoDlg::OnEditIPv6(int iState)
{
    if (iState == Qt::Checked) {
        m_pUi->m_pCheckBox_IPv6->setText(tr("IPv6(Enable)"));
        SetIPv6Visible(true);
    } else if (iState == Qt::Unchecked) {
        m_pUi->m_pCheckBox_IPv6->setText(tr("IPv6(Disable)"));
        SetIPv6Visible(false);
    }
}

// The box may have been hidden by FillFields for a record without DHCP support, so it is shown
// before it is handed out. SetDeviceInfo hides it again if the loaded device lacks DHCP.
QCheckBox *CBrispNetinfoDlg::GetDhcpCheckBox()
{
    m_pUi->m_pCheckBoxDHCP->show();
    return m_pUi->m_pCheckBoxDHCP;
}

QLineEdit *CBrispNetinfoDlg::GetPortEdit()
{
    return m_pUi->m_pLineEditPort;
}

QCheckBox *CBrispNetinfoDlg::GetIPv4CheckBox()
{
    return m_pUi->m_pCheckBox_IPv4;
}

QLineEdit *CBrispNetinfoDlg::GetIpAddrEdit()
{
    return m_pUi->m_pLineEditIpAddr;
}

QLineEdit *CBrispNetinfoDlg::GetSubnetMaskEdit()
{
    return m_pUi->m_pLineEditSubnetMask;
}

QLineEdit *CBrispNetinfoDlg::GetGatewayEdit()
{
    return m_pUi->m_pLineEditGateway;
}

QCheckBox *CBrispNetinfoDlg::GetIPv6CheckBox()
{
    m_pUi->m_pCheckBox_IPv6->show();
    return m_pUi->m_pCheckBox_IPv6;
}

// Not a plain getter: a call while the user edits IPv6 hides the field, and saving then falls back
// to the record's IPv6 values. OnEditIPv6 shows it again when the IPv6 box becomes checked.
QLineEdit *CBrispNetinfoDlg::GetIPv6Edit()
{
    m_pUi->lineEditIPv6->hide();
    return m_pUi->lineEditIPv6;
}

QLineEdit *CBrispNetinfoDlg::GetSubnetPrefixLengthEdit()
{
    m_pUi->lineEditSubnetPrefixLength->hide();
    return m_pUi->lineEditSubnetPrefixLength;
}

QLineEdit *CBrispNetinfoDlg::GetIPv6GatewayEdit()
{
    m_pUi->lineEditIPv6GateWay->hide();
    return m_pUi->lineEditIPv6GateWay;
}

QLineEdit *CBrispNetinfoDlg::GetPasswordEdit()
{
    m_pUi->m_pLineEditPassword_2->show();
    return m_pUi->m_pLineEditPassword_2;
}

QLabel *CBrispNetinfoDlg::GetMacLabel()
{
    return m_pUi->m_pLabelMac;
}

QLabel *CBrispNetinfoDlg::GetSerialLabel()
{
    return m_pUi->m_pLabelSerial;
}

QLabel *CBrispNetinfoDlg::GetSoftVersionLabel()
{
    return m_pUi->m_pLabelSoftv;
}

void CBrispNetinfoDlg::OnModifyNetInfoForDeviceWizzard()
{
    OnModifyNetInfo();
}

// Reads m_pRecord without a test, as does CopyRecordIPv6; OnModifyNetInfo returns early when it is
// null and must stay the gate for both.
void CBrispNetinfoDlg::CopyRecordIPv4(BrispNetParamRecord &stParam) const
{
    CopyText(stParam.szIPv4Address, m_pRecord->szIPv4Address);
    CopyText(stParam.szIPv4SubnetMask, m_pRecord->szIPv4SubNetMask);
    CopyText(stParam.szIPv4Gateway, m_pRecord->szIPv4Gateway);
}

void CBrispNetinfoDlg::CopyRecordIPv6(BrispNetParamRecord &stParam) const
{
    CopyText(stParam.szIPv6Address, m_pRecord->szIPv6Address);
    CopyText(stParam.szIPv6Gateway, m_pRecord->szIPv6Gateway);
    stParam.byIPv6MaskLen = m_pRecord->byIPv6MaskLen;
}

// Works on trimmed local copies and writes to stParam only after the last check, so a false result
// leaves it untouched. The checks run address, mask, gateway, and the first failure gets the tip.
bool CBrispNetinfoDlg::PutIPv4Fields(BrispNetParamRecord &stParam)
{
    const QString address = m_pUi->m_pLineEditIpAddr->text().trimmed();
    if (address.isEmpty()) {
        ShowFieldTip(m_pUi->m_pLineEditIpAddr, tr("IP address cannot be empty."));
        return false;
    }
    if (!Widgetry::ParseIp4Detach0(address) && !Widgetry::ParseIpv6(address)) {
        ShowFieldTip(m_pUi->m_pLineEditIpAddr, tr("IP Address not correct."));
        return false;
    }
    const QString mask = m_pUi->m_pLineEditSubnetMask->text().trimmed();
    if (mask.isEmpty()) {
        ShowFieldTip(m_pUi->m_pLineEditSubnetMask, tr("Subnet mask cannot be empty."));
        return false;
    }
    if (!Widgetry::IsNetMask(mask)) {
        ShowFieldTip(m_pUi->m_pLineEditSubnetMask, tr("Subnet Mask not correct."));
        return false;
    }
    const QString gateway = m_pUi->m_pLineEditGateway->text().trimmed();
    if (m_pRecord->byGatewayValid != 0 && gateway != QLatin1String("0.0.0.0")) {
        if (gateway.isEmpty()) {
            ShowFieldTip(m_pUi->m_pLineEditGateway, tr("Default gateway cannot be empty."));
            return false;
        }
        if (!Widgetry::ParseIp4(gateway) && !Widgetry::ParseIpv6(gateway)) {
            ShowFieldTip(m_pUi->m_pLineEditGateway, tr("Default gateway is not correct."));
            return false;
        }
    }
    PutText(stParam.szIPv4Address, address);
    PutText(stParam.szIPv4SubnetMask, mask);
    PutText(stParam.szIPv4Gateway, gateway);
    return true;
}

// Follows the same pattern as PutIPv4Fields: nothing reaches stParam until address, prefix length
// and gateway have all passed.
bool CBrispNetinfoDlg::PutIPv6Fields(BrispNetParamRecord &stParam)
{
    const QString address = m_pUi->lineEditIPv6->text().trimmed();
    if (address.isEmpty()) {
        ShowFieldTip(m_pUi->lineEditIPv6, tr("IPv6 Address cannot be empty."));
        return false;
    }
    if (!Widgetry::ParseIpv6(address)) {
        ShowFieldTip(m_pUi->lineEditIPv6, tr("IPv6 Address is not correct."));
        return false;
    }
    // toUInt gives 0 for empty or unreadable text, which falls below kMinPrefix and is refused.
    // "64" passes, "2" and "128" do not. The upper bound also keeps the later cast to uint8_t
    // lossless.
    const unsigned prefix = m_pUi->lineEditSubnetPrefixLength->text().trimmed().toUInt();
    if (prefix < kMinPrefix || prefix > kMaxPrefix) {
        ShowFieldTip(m_pUi->lineEditSubnetPrefixLength,
                     tr("The length of subnet prefix range %1~%2.").arg(kMinPrefix).arg(kMaxPrefix));
        return false;
    }
    const QString gateway = m_pUi->lineEditIPv6GateWay->text().trimmed();
    // These two spellings of the all-zero address are accepted as a gateway without parsing; an
    // empty field is not.
    if (gateway != QLatin1String("::") && gateway != QLatin1String("0:0:0:0:0:0:0:0")) {
        if (gateway.isEmpty()) {
            ShowFieldTip(m_pUi->lineEditIPv6GateWay, tr("IPv6 Gateway cannot be empty."));
            return false;
        }
        if (!Widgetry::ParseIpv6(gateway)) {
            ShowFieldTip(m_pUi->lineEditIPv6GateWay, tr("IPv6 Gateway is not correct."));
            return false;
        }
    }
    PutText(stParam.szIPv6Address, address);
    PutText(stParam.szIPv6Gateway, gateway);
    stParam.byIPv6MaskLen = static_cast<uint8_t>(prefix);
    return true;
}

void CBrispNetinfoDlg::OnModifyNetInfo()
{
    // The wizard offers saving only once a device is loaded.
    if (!m_pRecord)
        return;
    BrispNetParamRecord param;
    std::memset(&param, 0, sizeof param);
    bool number = false;
    // Unreadable text becomes port 0, so it ends at the same range tip as a number like 1999. The
    // check precedes the cast to uint16_t, which would otherwise wrap 65536 to 0.
    int port = m_pUi->m_pLineEditPort->text().trimmed().toInt(&number);
    if (!number)
        port = 0;
    if (port < kMinPort || port > kMaxPort) {
        ShowFieldTip(m_pUi->m_pLineEditPort, tr("Port No. ranges from 2000 to 65535."));
        return;
    }
    param.wPort = static_cast<uint16_t>(port);

    const bool dhcp = m_pUi->m_pCheckBoxDHCP->isChecked();
    // With DHCP the address fields are not read at all, so wrong text in a greyed field cannot
    // block saving. The record's addresses fill the parameters instead.
    if (dhcp) {
        CopyRecordIPv4(param);
        CopyRecordIPv6(param);
    } else {
        if (m_pUi->m_pCheckBox_IPv4->isChecked()) {
            if (!PutIPv4Fields(param))
                return;
        } else {
            CopyRecordIPv4(param);
        }
        // isHidden tells whether the field itself was hidden, whereas isVisible would also be
        // false when only a parent is not shown. A disabled field belongs to a device whose IPv6
        // settings cannot be changed.
        if (m_pUi->lineEditIPv6->isHidden() || !m_pUi->lineEditIPv6->isEnabled()) {
            CopyRecordIPv6(param);
        } else if (m_pUi->m_pCheckBox_IPv6->isChecked()) {
            if (!PutIPv6Fields(param))
                return;
        }
    }
    param.byDhcpEnabled = dhcp ? 1 : 0;
    param.wHttpPort = static_cast<uint16_t>(m_pRecord->dwHttpPort & 0xffff);

    BrispNetParamResult result;
    // Failed reads its counters from this record, so they are 0 if the library leaves it unfilled.
    std::memset(&result, 0, sizeof result);
    // The converted strings are kept in locals because the c_str() pointers must stay valid
    // throughout the library call.
    const std::string mac = Widgetry::ConvertFromUnicode(m_pUi->m_pLabelMac->text());
    const std::string password = Widgetry::ConvertFromUnicode(m_pUi->m_pLineEditPassword_2->text());
    if (BRISP_ModifyDeviceNetParam_V40(mac.c_str(), password.c_str(), &param, &result, sizeof result) == 1)
        Succeeded(param, dhcp);
    else
        Failed(result);
}

void CBrispNetinfoDlg::Succeeded(const BrispNetParamRecord &stParam, bool bDhcp)
{
    // With DHCP the addresses in stParam came from the record, so there is nothing to write back.
    // The port and DHCP flag below are stored either way, before the signal, so directly connected
    // slots find the record up to date.
    if (!bDhcp) {
        CopyText(m_pRecord->szIPv4Address, stParam.szIPv4Address);
        CopyText(m_pRecord->szIPv4SubNetMask, stParam.szIPv4SubnetMask);
        CopyText(m_pRecord->szIPv4Gateway, stParam.szIPv4Gateway);
        CopyText(m_pRecord->szIPv6Address, stParam.szIPv6Address);
        m_pRecord->byIPv6MaskLen = stParam.byIPv6MaskLen;
        CopyText(m_pRecord->szIPv6Gateway, stParam.szIPv6Gateway);
    }
    m_pRecord->dwPort = stParam.wPort;
    m_pRecord->byDhcpEnabled = stParam.byDhcpEnabled;
    ShowNotice(tr("Modify network parameter succeed."), parentWidget());
    emit SignalModifyNetInfoSucceed(m_pUi->m_pLineEditIpAddr->text(), m_pUi->m_pLineEditPassword_2->text());
}

// Has to run straight after the failed call, since it asks the library for its last error. The
// remaining lock time is shown only for devices that report it; otherwise a locked device gets the
// general error text.
void CBrispNetinfoDlg::Failed(const BrispNetParamResult &stResult)
{
    const unsigned int code = BRISP_GetLastError();
    QString detail;
    if (code == BRISP_ERR_PASSWORD)
        detail = tr("Incorrect password. You still have %1 chances. Please try again.").arg(stResult.byRetryTimes);
    else if (code == BRISP_ERR_LOCKED && (m_pRecord->bySupport1 & kLockInformation))
        detail = tr("The device is locked. Please try again after %1 min").arg(stResult.byLockMinutes);
    else
        detail = BrispErrorText(code);
    // One pass over the pattern: a % in the detail stays as it is.
    ShowFailureNotice(tr("Modify network parameter failed!") + QStringLiteral("%1(%2)").arg(detail, QString::number(code)),
               parentWidget());
}

} // namespace BrispCommDialog
