/*
 * Takes one device's address and login from the wizard's form, checks them and hands the record to
 * the controller, which answers later through a signal. m_pParam is the working record: InitUi
 * creates it and shows its default values, CheckInput overwrites it from the fields, and
 * OnAddAndContinue copies it into the list that is sent. OnAddResult counts the successes, and the
 * finish button appears with the first of them.
 */
#include "DeviceAddedByIp.h"

#include "DeviceWizzardInformationDlg.h"
#include "ui_DeviceWizzard.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/IntValidator.h"
#include "widgetry/RegExpKinds.h"
#include "widgetry/RegExpValidator.h"
#include "widgetry/ToolTip.h"

namespace DeviceWizzard {

namespace {
const int kNameKind = Widgetry::kRegExpKindName;
const int kAddressKind = Widgetry::kRegExpKindAddress;
const int kPasswordLength = 16;
// CheckInput enforces this bound; the port field's validator starts at 1.
const quint16 kLowestPort = 2000;

// Gives the field the toolkit's rule of that kind in place of the one it
// made before.
void SetRule(QLineEdit *pField, int nKind)
{
    // QLineEdit::setValidator does not delete the validator it replaces, so without this the field
    // would gather another child at each ResetPage. The parent test spares a validator owned by
    // something else.
    const QValidator *old = pField->validator();
    pField->setValidator(new Widgetry::CRegExpValidator(nKind, pField));
    if (old != nullptr && old->parent() == pField)
        delete old;
}
} // namespace

CDeviceAddedByIp::CDeviceAddedByIp(Ui_DeviceWizzardClass *pUi, CDeviceWizzard *pWizzard)
    : CBaseDeviceWizzard(pUi, pWizzard)
{
    // Must precede the connections: CheckInput writes through m_pParam, which InitUi allocates.
    InitUi();
    SetValidators();
    InitConnect();
}

CDeviceAddedByIp::~CDeviceAddedByIp()
{
    delete m_pParam;
}

void CDeviceAddedByIp::Init()
{
    InitUi();
    SetValidators();
    InitConnect();
}

void CDeviceAddedByIp::InitUi()
{
    m_pParam = new tagDeviceLoginParam;
    m_pUi->m_pLineEditDevName->setText(m_pParam->strNickName);
    m_pUi->m_pIpLEdit->setText(m_pParam->strAddress);
    m_pUi->m_pPortLEdit->setText(QString::number(m_pParam->wPort));
    m_pUi->m_pUserNameLEdit->setText(m_pParam->strUserName);
    m_pUi->m_pPasswordLEdit->setText(m_pParam->strPassword);
    SetRule(m_pUi->m_pUserNameLEdit, kNameKind);
    m_pUi->m_pPasswordLEdit->setMaxLength(kPasswordLength);
    m_pUi->labelCommon_TitleAddedDeviceNum->hide();
    m_pUi->BtnContentIp_ExitOrFinished->setText(tr("Finished"));
    m_pUi->BtnContentIp_ExitOrFinished->hide();
    m_pUi->m_pLineEditDevName->setFocus();
}

void CDeviceAddedByIp::SetValidators()
{
    m_pUi->m_pPortLEdit->setValidator(new Widgetry::CIntValidator(1, 65535, m_pUi->m_pPortLEdit));
    m_pUi->m_pPortLEdit->setToolTip(tr("Port No. ranges from 2000 to 65535."));
    SetRule(m_pUi->m_pIpLEdit, kAddressKind);
    for (QLineEdit *field : {static_cast<QLineEdit *>(m_pUi->m_pLineEditDevName),
                             static_cast<QLineEdit *>(m_pUi->m_pUserNameLEdit),
                             static_cast<QLineEdit *>(m_pUi->m_pPasswordLEdit)})
        SetRule(field, kNameKind);
    m_pUi->m_pPasswordLEdit->setMaxLength(kPasswordLength);
}

void CDeviceAddedByIp::InitConnect()
{
    connect(m_pUi->BtnIp_AddAndContinue, &QPushButton::clicked, this, &CDeviceAddedByIp::OnAddAndContinue);
    connect(m_pUi->BtnContentIp_ExitOrFinished, &QPushButton::clicked, this, &CDeviceAddedByIp::OnBtnFinshed);
    if (auto *controller = ViewBroker::CPublicClientController::Instance())
        connect(controller, &ViewBroker::CPublicClientController::SignalAddDeviceFromWizzardResult, this,
                &CDeviceAddedByIp::OnAddResult);
}

void CDeviceAddedByIp::Refuse(QWidget *pField, const QString &strText)
{
    pField->setFocus();
    Widgetry::CToolTip::ShowText(pField->mapToGlobal(QPoint(0, 0)), strText, pField);
}

bool CDeviceAddedByIp::CheckInput()
{
    m_pParam->strNickName = m_pUi->m_pLineEditDevName->text().trimmed();
    m_pParam->strAddress = m_pUi->m_pIpLEdit->text().trimmed();
    bool isNumber = false;
    const ushort port = m_pUi->m_pPortLEdit->text().trimmed().toUShort(&isNumber, 10);
    // toUShort fails on blank text and on values over 65535, so 70000 becomes port 0 and is
    // refused below as under 2000.
    m_pParam->wPort = isNumber ? port : 0;
    m_pParam->strUserName = m_pUi->m_pUserNameLEdit->text().trimmed();
    // Not trimmed like the other fields, so spaces at either end count as part of the password. An
    // empty password is accepted.
    m_pParam->strPassword = m_pUi->m_pPasswordLEdit->text();
    if (m_pParam->strNickName.isEmpty()) {
        Refuse(m_pUi->m_pLineEditDevName, tr("Nick name cannot be empty."));
        return false;
    }
    if (m_pParam->strAddress.isEmpty()) {
        Refuse(m_pUi->m_pIpLEdit, tr("Address cannot be empty."));
        return false;
    }
    if (m_pParam->wPort < kLowestPort) {
        Refuse(m_pUi->m_pPortLEdit, tr("Port No. ranges from 2000 to 65535."));
        return false;
    }
    if (m_pParam->strUserName.isEmpty()) {
        Refuse(m_pUi->m_pUserNameLEdit, tr("User name cannot be empty."));
        return false;
    }
    return true;
}

void CDeviceAddedByIp::OnAddAndContinue()
{
    if (CheckInput()) {
        // Emptied first, so that a press sends one device and not the earlier ones again.
        m_listParam.clear();
        m_listParam.append(*m_pParam);
        if (m_pUi->labelCommon_TitleAddedDeviceNum->isHidden())
            m_pUi->labelCommon_TitleAddedDeviceNum->show();
        if (auto *controller = ViewBroker::CPublicClientController::Instance())
            controller->EmitDeviceInfoFromWizzard(m_listParam);
    }
    if (m_listParam.size() == 1)
        m_pUi->BtnContentIp_ExitOrFinished->setText(tr("Finished"));
}

void CDeviceAddedByIp::OnAddResult(bool bState, QString strResult, QString)
{
    // Another wizard page listens to the same controller signal. A result that arrives while the
    // content stack shows a page other than 1 is not counted here.
    if (m_pUi->stackedWidgetContent->currentIndex() != 1)
        return;
    // Name and address are cleared after a refusal too; port, user name and password stay for the
    // next device.
    m_pUi->m_pLineEditDevName->clear();
    m_pUi->m_pIpLEdit->clear();
    if (bState) {
        ++m_nAddedCount;
        m_pUi->labelCommon_TitleAddedDeviceNum->setText(tr("Device Added Num:%1").arg(m_nAddedCount));
        m_pUi->labelCommon_TitleAddedDeviceNum->show();
        if (m_nAddedCount == 1)
            m_pUi->BtnContentIp_ExitOrFinished->show();
    } else {
        // Only the label goes; the count is kept. After two successes and a refusal, the next
        // success shows 3.
        m_pUi->labelCommon_TitleAddedDeviceNum->hide();
    }
    // A refusal is told with its reason (the address, then why).
    CDeviceWizzardInformationDlg::ShowAddResult(bState, bState ? QString() : strResult, m_pUi->WizzardWidget);
}

void CDeviceAddedByIp::OnBtnFinshed()
{
    // Copied before anything changes: on "Exit", ResetPage sets the button to "Finished" through
    // InitUi, and a fresh read at the second test would then end the wizard as well.
    const QString text = m_pUi->BtnContentIp_ExitOrFinished->text();
    if (text == tr("Exit")) {
        m_pUi->StackedWidgetMain->setCurrentIndex(0);
        ResetPage();
    }
    if (text == tr("Finished"))
        emit SignalWizzardFinshed();
}

void CDeviceAddedByIp::ResetPage()
{
    // InitUi allocates a new record without freeing the old one, so that has to happen here first.
    // The connections are left as they are.
    delete m_pParam;
    m_pParam = nullptr;
    InitUi();
    m_listParam.clear();
    m_nAddedCount = 0;
    m_pUi->BtnContentIp_ExitOrFinished->hide();
}

} // namespace DeviceWizzard
