/*
 * Adds devices by serial number and verification code for a cloud account. Step 1 logs in and
 * lists the account's devices, step 2 sends one serial and code per press, and a third step about
 * domains exists only on non-Chinese clients. The page stack's index and the text on the Next
 * button together decide what a press does, so code that changes one must keep the other in line.
 * Login state and device lists arrive through m_pObserver, and add results through the
 * controller's signal. InitUi has to run before InitConnect, which connects objects made there.
 */
#include "DeviceAddedByZoduLink.h"

#include <QHeaderView>
#include <QRegExpValidator>
#include <QRegularExpression>
#include <QStandardItemModel>

#include "CheckedModel.h"
#include "DeviceManagerDelegate.h"
#include "DeviceWizzard.h"
#include "DeviceWizzardInformationDlg.h"
#include "DeviceWizzardSkyvaneAccountObserver.h"
#include "GuideStepWidget.h"
#include "OnlineDeviceSelectWidget.h"
#include "ui_DeviceWizzard.h"
#include "viewbroker/DeviceLoginParam.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/RegExpKinds.h"
#include "widgetry/RegExpValidator.h"
#include "widgetry/TextConvert.h"
#include "widgetry/ToolTip.h"
#include "widgetry/UiSingleton.h"
#include "widgetry/WaitWatcher.h"
#include "widgetry/WarningDlg.h"
#include "widgetry/WindowUtil.h"

namespace DeviceWizzard {

namespace {
const char kLoginPicture[] = ":/Skyvane/Images/Skyvane/DuzedE2R.png";
const char kLoadingPicture[] = ":/Talvix/Dialog/Images/Public/Control/Dialog/Loading.gif";
// Serves both as the typing limit of the serial field and as the exact length CheckSerialAndCode
// demands.
const int kSerialLength = 9;
// The tool tip, the failure text and the pattern in CheckSerialAndCode are all built from these
// two limits, so a change here reaches them together.
const int kMinCode = 6;
const int kMaxCode = 12;
const int kCodeKind = 12;
const int kPopupWidth = 242;
const int kPopupHeight = 200;
// Index of this page in the wizard's content stack; OnAddResult compares against it to tell its
// own results from those of other pages.
const int kCloudPageIndex = 2;
} // namespace

CDeviceAddedByZoduLink::CDeviceAddedByZoduLink(Ui_DeviceWizzardClass *pUi, CDeviceWizzard *pWizzard)
    : CBaseDeviceWizzard(pUi, pWizzard)
{
    InitUi();
    InitConnect();
}

CDeviceAddedByZoduLink::~CDeviceAddedByZoduLink()
{
    // The observer goes first, so that it can no longer signal a page whose models and widgets are
    // being taken down.
    delete m_pObserver;
    delete m_pOnlineDevicePopup;
    delete m_pSteps;
    // The views may still point at the models: detach them first.
    m_pUi->tableViewContentNorvlinkStep1->setModel(nullptr);
    m_pUi->tableViewContentNorvlink_Step3->setModel(nullptr);
    delete m_pAccountModel;
    delete m_pDomainModel;
    std::fill(m_run.strPassword.begin(), m_run.strPassword.end(), '\0');
}

void CDeviceAddedByZoduLink::ResetPage()
{
    // The first sub-page is the starting point only; ResetStep1 below switches to the device list
    // when an account is still logged in.
    m_pUi->stackedWidgetContentNorvlink->setCurrentIndex(0);
    m_pUi->stackedWidgetContentNorrvlink_Step1->setCurrentIndex(0);
    m_pUi->stackedWidgetContentNorvlkStep3->setCurrentIndex(0);
    m_pUi->BtnContentNorvlkNextBreakOrDone->setEnabled(false);
    m_pUi->BtnContentNorvlkNextBreakOrDone->setText(tr("Next"));
    m_pUi->m_pEditNLPassword->clear();
    m_nAddedCount = 0;
    ResetStep1();
    m_pSteps->SetCurrentStep(0);
    // ResetStep1 may just have filled this table. The rows return when the page opens, as
    // OnPageOpened runs ResetStep1 again.
    m_pAccountModel->removeRows(0, m_pAccountModel->rowCount());
    m_pDomainModel->removeRows(0, m_pDomainModel->rowCount());
}

void CDeviceAddedByZoduLink::UpdateStepLayout()
{
    m_pSteps->UpdateSpacing();
}

void CDeviceAddedByZoduLink::SetFontFamily(QString strFamily)
{
    m_pSteps->SetStepFont(strFamily);
}

void CDeviceAddedByZoduLink::Init()
{
    InitUi();
    InitConnect();
}

void CDeviceAddedByZoduLink::InitUi()
{
    m_pUi->labelCommon_TitleAddedDeviceNum->hide();
    const ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    m_pUi->m_pLabelNLLogo->setText(tr("Welcome to %1").arg(controller ? controller->GetSkyvaneTrans() : QString()));
    // Comes before InitUiStep1: it may hide the region box, and LoadRegions, called from there,
    // skips a hidden box.
    InitSteps();
    InitUiStep1();
    InitUiStep2();
    InitUiStep3();
}

void CDeviceAddedByZoduLink::InitConnect()
{
    ConnectStep1();
    ConnectStep2();
    ConnectStep3();
    connect(m_pUi->BtnContentNorvlkNextBreakOrDone, SIGNAL(clicked()), this, SLOT(OnBtnNextClicked()));
    connect(m_pUi->BtnContentNorvlkBack, SIGNAL(clicked()), this, SLOT(OnBtnBackClicked()));
}

void CDeviceAddedByZoduLink::OnPageOpened()
{
    // The account may have changed while the page was away, so the login state is read again. The
    // regions are tried again only as long as no earlier load has succeeded.
    ResetStep1();
    if (!m_bRegionsLoaded)
        LoadRegions();
}

void CDeviceAddedByZoduLink::InitSteps()
{
    // The flag set here has to agree with the number of steps added: with two steps, Next on the
    // second page must finish, as there is no third step to move to.
    m_pSteps = new CGuideStepWidget;
    if (Talvix::IsChineseClient()) {
        m_pUi->m_pLabelNLRegion->hide();
        m_pUi->m_pComboBoxRegion->hide();
        m_pSteps->AddStep({tr("Login DuzedE2R"), tr("Add New Device")});
        m_bNoDomainStep = true;
    } else {
        m_pSteps->AddStep({tr("Login DuzedE2R"), tr("Add New Device"), tr("Domain Decode")});
        m_bNoDomainStep = false;
    }
    m_pUi->gridLayoutTitle_Norvlink->addWidget(m_pSteps, 0, 1);
}

void CDeviceAddedByZoduLink::InitUiStep1()
{
    m_pUi->stackedWidgetContentNorvlink->setCurrentIndex(0);
    m_pUi->labelContentNorvlStep1_loginpic->setPixmap(QPixmap(QString::fromLatin1(kLoginPicture)));
    qDebug("initUiStep1");
    LoadRegions();
    m_pUi->stackedWidgetContentNorrvlink_Step1->setCurrentWidget(m_pUi->pageNorvlinkStep1_Login);
    m_pUi->BtnContentNorvlkNextBreakOrDone->setEnabled(false);
    m_pAccountModel = new QStandardItemModel;
    QTableView *view = m_pUi->tableViewContentNorvlinkStep1;
    view->setModel(m_pAccountModel);
    m_pAccountModel->setHorizontalHeaderLabels({tr("Device Name"), tr("Device Serial")});
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->setColumnWidth(0, 400);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Needs m_pAccountModel, because with an account already logged in it fills the table at once.
    ResetStep1();
    m_pObserver = new CDeviceWizzardSkyvaneAccountObserver;
}

void CDeviceAddedByZoduLink::InitUiStep2()
{
    // The validator keeps out everything but digits and the length limit stops at nine, yet a
    // shorter serial can still stand in the field. CheckSerialAndCode catches that when the button
    // is pressed.
    m_pUi->m_pLineEditNLSN->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("^[0-9]+$"), Qt::CaseSensitive), this));
    m_pUi->m_pLineEditNLSN->setToolTip(tr("Serail number consists of 9 characters."));
    m_pUi->m_pLineEditNLSN->setMaxLength(kSerialLength);
    m_pUi->m_pEditNLCode->setValidator(new Widgetry::CRegExpValidator(kCodeKind, this));
    m_pUi->m_pEditNLCode->setToolTip(tr("%1 to %2 letters or numbers.").arg(kMinCode).arg(kMaxCode));
}

void CDeviceAddedByZoduLink::ConnectStep1()
{
    // The observer must exist by now; InitUiStep1 creates it.
    connect(m_pUi->m_pBtnNLLogin, SIGNAL(clicked()), this, SLOT(OnNLLogin()));
    connect(m_pObserver, &CDeviceWizzardSkyvaneAccountObserver::SignalSkyvaneAccountLoginState, this,
            &CDeviceAddedByZoduLink::OnNlLoginDone);
    connect(m_pObserver, &CDeviceWizzardSkyvaneAccountObserver::SignalSkyvaneAccountEvent, this,
            &CDeviceAddedByZoduLink::OnNLSkyvaneAccountEvent);
    connect(m_pUi->m_pLabelSwitchAccount, SIGNAL(SignalMouseClicked()), this, SLOT(OnSwitchAccountClicked()));
}

void CDeviceAddedByZoduLink::ConnectStep2()
{
    connect(m_pUi->BtnContentNorvlkStep2_AddandContinue, SIGNAL(clicked()), this, SLOT(OnBtnAddAndContinue()));
    connect(m_pUi->m_pBtnNLOnlineDevice, SIGNAL(clicked()), this, SLOT(OnNLOnlineDeviceBtnClicked()));
    // The signal's third argument is dropped, as this page needs only the outcome and its text.
    // Passing this as context ends the connection when the page is destroyed.
    if (ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance())
        connect(controller, &ViewBroker::CPublicClientController::SignalAddDeviceFromWizzardResult, this,
                [this](bool bState, QString strResult, QString) { OnAddResult(bState, strResult); });
}

void CDeviceAddedByZoduLink::LoadRegions()
{
    // isHidden is true for a box hidden explicitly, not for one whose window has yet to be shown,
    // so the test also works while the wizard is being built. Areas already present are not loaded
    // twice.
    if (m_pUi->m_pComboBoxRegion->isHidden() || !m_areaList.areas.empty())
        return;
    if (m_areaList.Load(m_pUi->m_pComboBoxRegion, this))
        m_bRegionsLoaded = true;
}

// May return null, so the callers test the pointer before using it.
talvix::IAbstractDeviceManager *CDeviceAddedByZoduLink::DeviceManager() const
{
    return Talvix::ZoduDeviceManager();
}

bool CDeviceAddedByZoduLink::ReadCloudDevices(
    std::vector<talvix::IAbstractDeviceManager::ChannelRecord> &devices) const
{
    talvix::IAbstractDeviceManager *manager = DeviceManager();
    // A missing manager counts as a failed read, so callers have one result to test.
    return manager != nullptr && manager->GetCloudDevices(devices);
}

// Puts step 1 in the state that the account calls for. A non-empty name shows the device list and
// enables Next; an empty one shows the login page and disables it. When there is no manager or the
// name cannot be read, sub-page and enabled state stay as they were, while the buttons' look is
// still reset.
void CDeviceAddedByZoduLink::ResetStep1()
{
    if (talvix::IAbstractDeviceManager *manager = DeviceManager()) {
        std::string name;
        if (manager->GetCloudAccountName(name)) {
            if (name.empty()) {
                m_pUi->stackedWidgetContentNorrvlink_Step1->setCurrentWidget(m_pUi->pageNorvlinkStep1_Login);
                m_pUi->BtnContentNorvlkNextBreakOrDone->setEnabled(false);
            } else {
                m_bLoggedIn = true;
                m_strAccountName = name;
                LoadAccountDevices();
                m_pUi->stackedWidgetContentNorrvlink_Step1->setCurrentWidget(m_pUi->pageNorvlinkStep1_DeviceList);
                m_pUi->BtnContentNorvlkNextBreakOrDone->setEnabled(true);
            }
        }
    }
    m_pUi->BtnContentNorvlkBack->hide();
    // Step 2 may have changed the text to "Finished", which OnBtnNextClicked takes as the end of
    // the wizard on any page.
    m_pUi->BtnContentNorvlkNextBreakOrDone->setText(tr("Next"));
    m_pUi->labelCommon_TitleAddedDeviceNum->hide();
    UpdateLine();
}

void CDeviceAddedByZoduLink::LoadAccountDevices()
{
    talvix::IAbstractDeviceManager *manager = DeviceManager();
    if (manager == nullptr)
        return;
    std::vector<talvix::IAbstractDeviceManager::ChannelRecord> devices;
    // The old rows go only after a successful read, so a failed one leaves the previous list on
    // show.
    if (manager->GetCloudDevices(devices)) {
        m_pAccountModel->removeRows(0, m_pAccountModel->rowCount());
        for (const auto &record : devices) {
            // Records in any other state are left out of the table, though they are part of the
            // account's list.
            if (record.nState != 100)
                continue;
            // Both choices are strings inside the record, so the reference stays valid for this
            // pass of the loop. A record with an empty strSerial is listed under
            // strFallbackSerial.
            const std::string &serial = record.strSerial.empty() ? record.strFallbackSerial : record.strSerial;
            m_pAccountModel->appendRow({new QStandardItem(Widgetry::ConvertToUnicode(record.strName)),
                                        new QStandardItem(Widgetry::ConvertToUnicode(serial))});
        }
    }
    std::string name;
    if (dynamic_cast<DevicePlugin::CDeviceManagerDelegate *>(manager) != nullptr && manager->GetCloudAccountName(name))
        m_pUi->labelContentNorvlStep1_username->setText(tr("User:%1").arg(Widgetry::ConvertToUnicode(name)));
}

void CDeviceAddedByZoduLink::UpdateLine()
{
    // isVisible also depends on the parents, so the answer is right only after the page switch.
    // That is why the callers switch pages first and call this last.
    m_pUi->lineNorvlink->setVisible(!m_pUi->tableViewContentNorvlinkStep1->isVisible());
}

// Runs the login, then waits for the account's devices. A login that does not succeed returns
// before any state changes. The wait is given m_bDeviceListArrived, which OnNLSkyvaneAccountEvent
// sets when the list has been read and also when reading it failed.
void CDeviceAddedByZoduLink::OnNLLogin()
{
    const QString areaId = m_pUi->m_pComboBoxRegion->currentData().toString();
    std::string name;
    if (!Talvix::RunSkyvaneLogin(&areaId, this, name))
        return;
    m_bLoggedIn = true;
    m_strAccountName = name;
    // An earlier login leaves the flag true, so it is cleared before each wait.
    m_bDeviceListArrived.store(false);
    Talvix::WaitForDeviceList(m_bDeviceListArrived, Widgetry::GetIndependentWindow(this));
}

void CDeviceAddedByZoduLink::OnNlLoginDone(talvix::IAbstractSkyvaneAccountObserver::State state)
{
    // Other states, such as a logout, change nothing here; OnSwitchAccountClicked resets the page
    // itself.
    if (state != talvix::IAbstractSkyvaneAccountObserver::STATE_LOGGED_IN)
        return;
    LoadAccountDevices();
    m_pUi->stackedWidgetContentNorrvlink_Step1->setCurrentWidget(m_pUi->pageNorvlinkStep1_DeviceList);
    m_pUi->BtnContentNorvlkNextBreakOrDone->setEnabled(true);
    UpdateLine();
}

void CDeviceAddedByZoduLink::OnNLSkyvaneAccountEvent(ViewBroker::CSkyvaneAccountEvent eventAccount)
{
    if (eventAccount.m_nEventKind == ViewBroker::CSkyvaneAccountEvent::KIND_DEVICE_LIST_READ) {
        // The table is filled before the flag is set, so whoever waits on the flag finds the rows
        // in place.
        LoadAccountDevices();
        m_bDeviceListArrived.store(true);
        m_pUi->stackedWidgetContentNorrvlink_Step1->setCurrentWidget(m_pUi->pageNorvlinkStep1_DeviceList);
        m_pUi->BtnContentNorvlkNextBreakOrDone->setEnabled(true);
    } else if (eventAccount.m_nEventKind == ViewBroker::CSkyvaneAccountEvent::KIND_DEVICE_LIST_FAILED) {
        // Set on failure too, and ahead of the message, so that the wait in OnNLLogin is not left
        // without an answer. Next is not enabled, and the account is logged out.
        m_bDeviceListArrived.store(true);
        Talvix::LogoutSkyvaneAccount();
        ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
        // The reason is looked up from the codes carried by the event, so the logout just before
        // does not affect it. Without a controller the reason is empty and only the general text
        // remains.
        ViewBroker::CInformationMgr::ShowLastErrorInfo(
            controller ? controller->GetErrorInfoByCode(eventAccount.m_nErrorModule, eventAccount.m_nErrorCode)
                       : QString(),
            QString(), tr("Getting the device list failed."), Widgetry::GetIndependentWindow(this));
    }
}

void CDeviceAddedByZoduLink::OnSwitchAccountClicked()
{
    // Over the wizard, so that it takes the wizard's light look (the page
    // itself is never shown and has no window).
    if (Widgetry::CWarningDlg::CheckMessageInfo(tr("Information"), tr("Are you sure you want to switch account?"),
                                                m_pWizzard) != 1)
        return;
    // Reached only when the question was answered with 1; any other answer leaves account and page
    // untouched.
    Talvix::LogoutSkyvaneAccount();
    m_bLoggedIn = false;
    m_strAccountName.clear();
    m_pUi->stackedWidgetContentNorrvlink_Step1->setCurrentIndex(0);
    m_pUi->stackedWidgetContentNorvlink->setCurrentIndex(0);
    // One step back on the bar matches the jump from page 1 to page 0 just made.
    m_pSteps->PreviousStep();
    m_pAccountModel->removeRows(0, m_pAccountModel->rowCount());
    m_pUi->BtnContentNorvlkBack->hide();
    m_pUi->BtnContentNorvlkNextBreakOrDone->setEnabled(false);
}

void CDeviceAddedByZoduLink::OnBtnNextClicked()
{
    // Text and index are both read before any branch runs, because EnterStep2 may change the text.
    // On a Chinese client the first press moves to page 1 and turns the button to "Finished", so
    // the second press falls to the last branch and finishes. Elsewhere the text stays "Next" and
    // the second press opens page 2.
    const QString text = m_pUi->BtnContentNorvlkNextBreakOrDone->text();
    const int index = m_pUi->stackedWidgetContentNorvlink->currentIndex();
    if (text == tr("Next") && index == 0) {
        EnterStep2();
        m_pSteps->NextStep();
        m_pUi->stackedWidgetContentNorvlink->setCurrentIndex(1);
    } else if (text == tr("Next") && index == 1) {
        if (m_bNoDomainStep) {
            Finish();
        } else {
            EnterStep3();
            m_pSteps->NextStep();
            m_pUi->stackedWidgetContentNorvlink->setCurrentIndex(2);
        }
    } else if ((text == tr("Next") && index == 2) || text == tr("Finished")) {
        Finish();
    }
    UpdateLine();
}

void CDeviceAddedByZoduLink::Finish()
{
    emit SignalWizzardFinshed();
}

// Undoes one step of OnBtnNextClicked and on page 0 does nothing. Going back to page 0 reads the
// account again through ResetStep1, which also hides Back; going back to page 1 uses EnterStep2 to
// restore the button text for that page.
void CDeviceAddedByZoduLink::OnBtnBackClicked()
{
    const int index = m_pUi->stackedWidgetContentNorvlink->currentIndex();
    if (index == 1) {
        m_pUi->stackedWidgetContentNorvlink->setCurrentIndex(0);
        ResetStep1();
        m_pSteps->PreviousStep();
    } else if (index == 2) {
        m_pUi->stackedWidgetContentNorvlink->setCurrentIndex(1);
        EnterStep2();
        m_pSteps->PreviousStep();
    }
    UpdateLine();
}

// Prepares the buttons and the account name for step 2, whether entered by Next or by Back. The
// serial and code fields are not touched, so what was typed before is still there. Switching the
// page and moving the step bar are left to the caller.
void CDeviceAddedByZoduLink::EnterStep2()
{
    m_pUi->m_pLabelNLAccount->setText(QString::fromStdString(m_strAccountName));
    m_pUi->BtnContentNorvlkBack->show();
    m_pUi->BtnContentNorvlkNextBreakOrDone->setText(Talvix::IsChineseClient() ? tr("Finished") : tr("Next"));
    m_pUi->m_pLineEditNLSN->setFocus();
}

void CDeviceAddedByZoduLink::OnBtnAddAndContinue()
{
    tagDeviceLoginParam param;
    // Marks the record as one identified by its serial; the address and login fields keep their
    // defaults.
    param.nAddMode = tagDeviceLoginParam::kAddBySerial;
    param.strSerialNo = m_pUi->m_pLineEditNLSN->text().trimmed();
    param.strVerificationCode = m_pUi->m_pEditNLCode->text();
    QList<tagDeviceLoginParam> list{param};
    if (!CheckSerialAndCode())
        return;
    // The fields are emptied once the device is added: after a refusal (a
    // wrong code, say) the operator corrects them rather than types again.
    if (ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance())
        controller->EmitDeviceInfoFromWizzard(list);
}

void CDeviceAddedByZoduLink::ShowCheckFailure(QWidget *pField, const QString &strText)
{
    pField->setFocus();
    Widgetry::CToolTip::ShowText(pField->mapToGlobal(QPoint(0, 0)), strText, pField);
}

// Checks the serial first, then the code, and stops at the first failure, which is shown at its
// field. A hidden field is not checked. The serial "12345678" is refused because it has 8
// characters instead of 9.
bool CDeviceAddedByZoduLink::CheckSerialAndCode()
{
    QLineEdit *serialField = m_pUi->m_pLineEditNLSN;
    QLineEdit *codeField = m_pUi->m_pEditNLCode;
    const QString serial = serialField->text().trimmed();
    // Not trimmed, so a space before or after the code makes the pattern below refuse it.
    const QString code = codeField->text();
    if (!serialField->isHidden()) {
        if (serial.isEmpty()) {
            ShowCheckFailure(serialField, tr("The Serial No. cannot be empty."));
            return false;
        }
        if (serial.size() != kSerialLength) {
            ShowCheckFailure(serialField, tr("The Serial No. is not correct."));
            return false;
        }
    }
    if (!codeField->isHidden()) {
        if (code.isEmpty()) {
            ShowCheckFailure(codeField, tr("The verification code cannot be empty."));
            return false;
        }
        // With the limits filled in, the pattern is ^[0-9A-Za-z]{6,12}$: "abc12" fails with five
        // characters and "abc123" passes.
        const QRegularExpression rule(
            QStringLiteral("^[0-9A-Za-z]{%1,%2}$").arg(kMinCode).arg(kMaxCode));
        if (!rule.match(code).hasMatch()) {
            ShowCheckFailure(codeField, tr("%1 to %2 letters or numbers.").arg(kMinCode).arg(kMaxCode));
            return false;
        }
    }
    return true;
}

void CDeviceAddedByZoduLink::OnAddResult(bool bState, QString strResult)
{
    // The address page is connected to the same signal, so both slots run for each result and each
    // must drop those that arrive while another page is showing.
    if (m_pUi->stackedWidgetContent->currentIndex() != kCloudPageIndex)
        return;
    QString text;
    if (bState) {
        ++m_nAddedCount;
        if (m_pUi->labelCommon_TitleAddedDeviceNum->isHidden())
            m_pUi->labelCommon_TitleAddedDeviceNum->show();
        m_pUi->m_pLineEditNLSN->clear();
        m_pUi->m_pEditNLCode->clear();
        text = tr("Add Succeed.");
    }
    // Set after a refusal as well, with the count unchanged. If the very first device is refused,
    // the text says 0 but the label stays hidden until a success shows it.
    m_pUi->labelCommon_TitleAddedDeviceNum->setText(tr("Device Added Num: %1").arg(m_nAddedCount));
    // Over the wizard, in its look, as the address page shows its result: a
    // refusal with its reason (the serial, then why).
    CDeviceWizzardInformationDlg::ShowAddResult(bState, bState ? text : strResult, m_pUi->WizzardWidget);
}

void CDeviceAddedByZoduLink::OnNLOnlineDeviceBtnClicked()
{
    QPushButton *button = m_pUi->m_pBtnNLOnlineDevice;
    if (m_pOnlineDevicePopup == nullptr) {
        // A pop-up window of the wizard's frame: it takes the wizard's light
        // look, as the page's own lists do.
        m_pOnlineDevicePopup = new BrispCommDialog::COnlineDeviceSelectWidget(m_pUi->WizzardWidget);
        // Connected once, on creation; the popup is kept and reused by later presses, so one
        // choice calls the slot once.
        connect(m_pOnlineDevicePopup, &BrispCommDialog::COnlineDeviceSelectWidget::SignalSelectOnlieDevice, this,
                &CDeviceAddedByZoduLink::OnSelectOnlieDevice);
        // The fixed size also makes width() below correct before the popup has ever been shown.
        m_pOnlineDevicePopup->setFixedSize(kPopupWidth, kPopupHeight);
    }
    // Its top-right corner under the button's bottom-right one, on the screen.
    const int width = m_pOnlineDevicePopup->width();
    // The left edge lies at button width minus popup width, relative to the button: for a button
    // 92 wide and a popup of 242 that is -150, which lines up the right edges. The rectangle is
    // then passed through GetAvailableGeometry, and only its top-left corner is used because the
    // size is fixed.
    const QRect place(button->mapToGlobal(QPoint(button->width() - width, button->height())),
                      m_pOnlineDevicePopup->size());
    m_pOnlineDevicePopup->move(Widgetry::GetAvailableGeometry(place, button).topLeft());
    m_pOnlineDevicePopup->show();
}

void CDeviceAddedByZoduLink::OnSelectOnlieDevice(std::string strSerial)
{
    // An empty serial leaves the field and the last picked serial as they were.
    if (strSerial.empty())
        return;
    m_strPickedSerial = strSerial;
    // The field's length limit applies to setText too, so a serial of more than nine characters
    // would be cut. The choice only fills the field; sending still takes a press of the add
    // button.
    m_pUi->m_pLineEditNLSN->setText(QString::fromStdString(strSerial));
}

// The task takes no arguments and returns nothing, so it has to find its input in the page's
// members and leave its results there.
void CDeviceAddedByZoduLink::WaitFor(void (CDeviceAddedByZoduLink::*pTask)())
{
    Widgetry::CUiSingleton<Widgetry::CWaitWatcher>::Instance()->WaitWithChaseDialog(
        this, pTask, Widgetry::GetIndependentWindow(this), QString::fromLatin1(kLoadingPicture),
        tr("Processing..."));
}

} // namespace DeviceWizzard
