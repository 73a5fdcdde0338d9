#include "DeviceAddedByAutofind.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>

#include "ActiveDeviceDialog.h"
#include "BrispNetinfoDlg.h"
#include "BrispUiCommon.h"
#include "GuideStepWidget.h"
#include "OnlineDeviceWidget.h"
#include "PicWithTextWidget.h"
#include "WizzardPictures.h"
#include "ui_DeviceWizzard.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/RegExpValidator.h"
#include "zezoz/Log.h"

#define kSource "ui/DeviceWizzard/DeviceAddedByAutofind"

namespace DeviceWizzard {

namespace {

const char kLogger[] = "[DEVICEWIZZARD_AUTOFIND]";
const int kStepCount = 4;
const int kStep1 = 0;
const int kStep2 = 1;
const int kStep3 = 2;
const int kStep4 = 3;
const int kPageNeedActivation = 0;
const int kPageAllActived = 1;
const int kPageAddFailed = 0;
const int kPageAddSucceed = 1;
const int kUserNameRule = Widgetry::CRegExpValidator::kPassword;
const int kStep4PasswordLength = 32;
// The records carry it when the batch goes without the input page.
const char kDefaultUserName[] = "admin";

QStandardItem *ResultLine(const QString &strText, bool bFailed)
{
    auto *item = new QStandardItem(strText);
    item->setEditable(false);
    if (bFailed)
        item->setForeground(QBrush(CDeviceAddedByAutofind::FailureColour()));
    return item;
}

} // namespace

QColor CDeviceAddedByAutofind::FailureColour()
{
    // Pure red reads at 4:1 only.
    return QColor(200, 40, 48);
}

CDeviceAddedByAutofind::CDeviceAddedByAutofind(Ui_DeviceWizzardClass *pUi, CDeviceWizzard *pWizzard)
    : CBaseDeviceWizzard(pUi, pWizzard)
{
    InitUi();
    InitConnect();
}

CDeviceAddedByAutofind::~CDeviceAddedByAutofind()
{
    // Its fields live on the form; the dialog itself has no parent.
    delete m_pNetinfoDlg;
}

void CDeviceAddedByAutofind::Init()
{
    InitUi();
    InitConnect();
}

void CDeviceAddedByAutofind::InitUi()
{
    m_pUi->stackedWidgetContentAutofind->setCurrentIndex(kStep1);
    m_listStepState.clear();
    for (int step = 0; step < kStepCount; ++step) {
        StepButtonState state;
        state.nStepIndex = step;
        m_listStepState.append(state);
    }
    m_pStepWidget = new CGuideStepWidget;
    m_pStepWidget->AddStep({tr("Autofind"), tr("Activate Device"), tr("Modify Net info"), tr("Add To Client")});
    m_pUi->gridLayoutTitle_Autofind->addWidget(m_pStepWidget, 0, 0);
    InitStep1();
    InitStep2();
    InitStep3();
    InitStep4();
}

void CDeviceAddedByAutofind::InitStep1()
{
    // The picture's name has a blank before its extension.
    m_pRefreshTile = new CPicWithTextWidget(WizzardPicture("refresh_nor .png"), tr("Refresh"), nullptr, 3);
    m_pUi->gridLayoutContentAutofindStep1->addWidget(m_pRefreshTile, 0, 3);
    m_pOnlineDeviceWidget = new BrispCommDialog::COnlineDeviceWidget(this, 1);
    m_pUi->gridLayoutContentAutofindStep1->addWidget(m_pOnlineDeviceWidget, 1, 0, 1, 4);
    m_pUi->BtnContentAutofind_Back->hide();
    m_pUi->BtnContentAutofind_Next->setEnabled(true);
    m_pUi->BtnContentAutofind_Next->setText(tr("Exit"));
    m_pUi->labelContentAutofindStep1_information->hide();
    m_pUi->labelContentAutofindStep1_OnlineNum->setText(tr("Online Device Number") + QStringLiteral(":0"));
    m_pUi->lineAutofind->hide();
    m_pUi->labelCommon_TitleAddedDeviceNum->hide();
}

void CDeviceAddedByAutofind::InitStep2()
{
    m_pUi->gridLayoutContentAutofindStep2_Active->addWidget(
        m_pOnlineDeviceWidget->GetActiveDeviceDialog()->CreateContentWidget(), 1, 1);
    m_pUi->labelContentAutofindStep2_allactivatedPic->setPixmap(WizzardPicture("Succeed.png"));
    m_pActivationResultModel = new QStandardItemModel(this);
    m_pUi->listViewContentAutofindStep2->setModel(m_pActivationResultModel);
}

void CDeviceAddedByAutofind::InitStep3()
{
    m_pNetinfoDlg = new BrispCommDialog::CBrispNetinfoDlg;
    QGridLayout *grid = m_pUi->gridLayoutContentAutofindStep3_netinfo;
    grid->addWidget(m_pNetinfoDlg->GetDhcpCheckBox(), 0, 0);
    grid->addWidget(m_pNetinfoDlg->GetPortEdit(), 1, 1);
    grid->addWidget(m_pNetinfoDlg->GetIPv4CheckBox(), 2, 0);
    grid->addWidget(m_pNetinfoDlg->GetIpAddrEdit(), 3, 1);
    grid->addWidget(m_pNetinfoDlg->GetSubnetMaskEdit(), 4, 1);
    grid->addWidget(m_pNetinfoDlg->GetGatewayEdit(), 5, 1);
    grid->addWidget(m_pNetinfoDlg->GetIPv6CheckBox(), 6, 0);
    grid->addWidget(m_pNetinfoDlg->GetIPv6Edit(), 7, 1);
    grid->addWidget(m_pNetinfoDlg->GetSubnetPrefixLengthEdit(), 8, 1);
    grid->addWidget(m_pNetinfoDlg->GetIPv6GatewayEdit(), 9, 1);
    grid->addWidget(m_pNetinfoDlg->GetPasswordEdit(), 10, 1);
    m_pUi->labelIPv6Address->hide();
    m_pUi->labelSubnetPrefixLength->hide();
    m_pUi->labelIPv6GateWay->hide();

    // Each value under its caption: a serial number or a version is as wide
    // as the panel itself.
    QGridLayout *right = m_pUi->gridLayoutContentAutofindStep3_Right;
    right->addWidget(m_pNetinfoDlg->GetMacLabel(), 2, 0);
    right->addWidget(m_pNetinfoDlg->GetSoftVersionLabel(), 4, 0);
    right->addWidget(m_pNetinfoDlg->GetSerialLabel(), 6, 0);
    m_pUi->labelContentAutofindStep3_pic->setPixmap(WizzardPicture("IPDomain.png"));
    m_pUi->labelContentAutofindStep3_pic->setAlignment(Qt::AlignHCenter);

    m_pNetDeviceModel = new QStandardItemModel(this);
    m_pUi->listViewContentAutofindStep3_DeviceSelected->setModel(m_pNetDeviceModel);
    m_pUi->listViewContentAutofindStep3_DeviceSelected->setSelectionMode(QAbstractItemView::SingleSelection);
}

void CDeviceAddedByAutofind::InitStep4()
{
    m_pAddResultModel = new QStandardItemModel(this);
    m_pUi->listViewContentAutofindStep4->setModel(m_pAddResultModel);
    m_pUi->labelContentAutofindStep4_SuccessLogo->setPixmap(WizzardPicture("Succeed.png"));
    m_pUi->lineEditContentAutofindStep4_username->setValidator(
        new Widgetry::CRegExpValidator(kUserNameRule, m_pUi->lineEditContentAutofindStep4_username));
    m_pUi->lineEditContentAutofindStep4_password->setMaxLength(kStep4PasswordLength);
    m_pUi->listViewContentAutofindStep4->hide();
}

void CDeviceAddedByAutofind::InitConnect()
{
    using BrispCommDialog::COnlineDeviceWidget;
    connect(m_pRefreshTile, &CPicWithTextWidget::SignalClicked, m_pOnlineDeviceWidget,
            &COnlineDeviceWidget::OnManualRefresh);
    connect(m_pOnlineDeviceWidget, &COnlineDeviceWidget::SignalDeviceNumChanged, this,
            &CDeviceAddedByAutofind::OnChangeDeviceNum);
    connect(m_pUi->BtnContentAutofind_Next, &QPushButton::clicked, this, &CDeviceAddedByAutofind::OnBtnNext);
    connect(m_pOnlineDeviceWidget, &COnlineDeviceWidget::SignalCheckStateChanged, this,
            &CDeviceAddedByAutofind::OnBtnNextEnable);
    connect(m_pOnlineDeviceWidget, &COnlineDeviceWidget::SignalActiveDeviceFinish, this,
            &CDeviceAddedByAutofind::OnActivationResult);
    connect(m_pOnlineDeviceWidget, &COnlineDeviceWidget::SignalDeviceActivationDone, this,
            &CDeviceAddedByAutofind::OnActivationDone);
    connect(m_pUi->BtnContentAutofind_Back, &QPushButton::clicked, this, &CDeviceAddedByAutofind::OnBtnBack);
    connect(m_pUi->listViewContentAutofindStep3_DeviceSelected->selectionModel(),
            &QItemSelectionModel::selectionChanged, this, &CDeviceAddedByAutofind::OnUpdateDeviceInfoFromIp);
    connect(m_pUi->BtnContentAutofindStep3_Save, &QPushButton::clicked, this, &CDeviceAddedByAutofind::OnSaveNetInfo);
    connect(m_pNetinfoDlg->GetIPv6CheckBox(), &QCheckBox::clicked, this,
            &CDeviceAddedByAutofind::OnIpv6CheckStateChanged);
    connect(m_pNetinfoDlg, &BrispCommDialog::CBrispNetinfoDlg::SignalModifyNetInfoSucceed, this,
            &CDeviceAddedByAutofind::OnModifyNetInfoSucceed);
    if (auto *controller = ViewBroker::CPublicClientController::Instance()) {
        connect(controller, &ViewBroker::CPublicClientController::SignalAddDeviceFromWizzardResult, this,
                &CDeviceAddedByAutofind::OnStep4AddResult);
        connect(controller, &ViewBroker::CPublicClientController::SignalWizzardStep4FinalResult, this,
                &CDeviceAddedByAutofind::OnStep4FinalResult);
    }
}

void CDeviceAddedByAutofind::ResetPage()
{
    m_pUi->StackedWidgetMain->setCurrentIndex(0);
    m_pUi->stackedWidgetContent->setCurrentIndex(0);
    m_pUi->stackedWidgetContentAutofind->setCurrentIndex(kStep1);
    m_pUi->stackedWidgetContentAutofindStep2->setCurrentIndex(kPageNeedActivation);
    m_pUi->stackedWidgetContentAutofindStep4->setCurrentIndex(kPageAddFailed);
    m_pUi->BtnContentAutofind_Next->setText(tr("Exit"));
    m_pUi->BtnContentAutofind_Next->setEnabled(true);
    m_pUi->BtnContentAutofind_Back->hide();
    m_pStepWidget->SetCurrentStep(0);
    m_pAddResultModel->clear();
    m_pUi->listViewContentAutofindStep4->hide();
    m_pUi->lineAutofind->hide();
    m_pActivationResultModel->clear();
}

void CDeviceAddedByAutofind::UpdateStepLayout()
{
    m_pStepWidget->UpdateSpacing();
}

void CDeviceAddedByAutofind::SetFontFamily(QString strFamily)
{
    const QFont font(strFamily);
    m_pStepWidget->SetStepFont(font.family());
    m_pRefreshTile->SetTextFontFamily(font.family());
    m_pOnlineDeviceWidget->setFont(font);
    m_pNetinfoDlg->setFont(font);
}

void CDeviceAddedByAutofind::StartSearch()
{
    m_pOnlineDeviceWidget->StartSearch();
}

void CDeviceAddedByAutofind::StopSearch()
{
    m_pOnlineDeviceWidget->StopSearch();
}

void CDeviceAddedByAutofind::SaveStepState(int nStep)
{
    if (nStep < 0 || nStep >= m_listStepState.size())
        return;
    StepButtonState &state = m_listStepState[nStep];
    state.nStepIndex = m_pUi->stackedWidgetContentAutofind->currentIndex();
    state.nStep2Index = m_pUi->stackedWidgetContentAutofindStep2->currentIndex();
    state.nStep4Index = m_pUi->stackedWidgetContentAutofindStep4->currentIndex();
    state.strNextText = m_pUi->BtnContentAutofind_Next->text();
    state.strBackText = m_pUi->BtnContentAutofind_Back->text();
    state.bNextEnabled = m_pUi->BtnContentAutofind_Next->isEnabled();
    state.bNextVisible = !m_pUi->BtnContentAutofind_Next->isHidden();
    state.bBackEnabled = m_pUi->BtnContentAutofind_Back->isEnabled();
    state.bBackVisible = !m_pUi->BtnContentAutofind_Back->isHidden();
}

void CDeviceAddedByAutofind::RestoreStepState(const StepButtonState &state)
{
    m_pUi->stackedWidgetContentAutofind->setCurrentIndex(state.nStepIndex);
    m_pUi->stackedWidgetContentAutofindStep2->setCurrentIndex(state.nStep2Index);
    m_pUi->stackedWidgetContentAutofindStep4->setCurrentIndex(state.nStep4Index);
    m_pUi->BtnContentAutofind_Back->setText(state.strBackText);
    m_pUi->BtnContentAutofind_Back->setEnabled(state.bBackEnabled);
    m_pUi->BtnContentAutofind_Back->setVisible(state.bBackVisible);
    m_pUi->BtnContentAutofind_Next->setText(state.strNextText);
    m_pUi->BtnContentAutofind_Next->setEnabled(state.bNextEnabled);
    m_pUi->BtnContentAutofind_Next->setVisible(state.bNextVisible);
}

void CDeviceAddedByAutofind::UpdateSeparatorLine()
{
    const bool show = m_pUi->stackedWidgetContentAutofind->currentIndex() != kStep1 &&
                      !m_pUi->listViewContentAutofindStep2->isVisible() &&
                      !m_pUi->listViewContentAutofindStep4->isVisible();
    m_pUi->lineAutofind->setVisible(show);
}

void CDeviceAddedByAutofind::OnBtnNext()
{
    const QString text = m_pUi->BtnContentAutofind_Next->text();
    const int step = m_pUi->stackedWidgetContentAutofind->currentIndex();
    SaveStepState(step);
    switch (step) {
    case kStep1:
        if (text == tr("Exit")) {
            // Home without the wizard's own way home: the search stops here.
            StopSearch();
            ResetPage();
        } else if (text == tr("Next")) {
            m_pUi->stackedWidgetContentAutofind->setCurrentIndex(kStep2);
            EnterActivationStep();
        }
        break;
    case kStep2:
        if (text == tr("Activate")) {
            m_listAddBatch.clear();
            StartActivation();
        } else if (text == tr("Next")) {
            m_pUi->stackedWidgetContentAutofind->setCurrentIndex(kStep3);
            m_pUi->BtnContentAutofind_Next->setText(tr("Next"));
            m_pUi->BtnContentAutofind_Back->setText(tr("Back"));
        }
        break;
    case kStep3:
        if (text == tr("Next"))
            EnterAddStep();
        break;
    case kStep4:
        if (text == tr("Finished")) {
            StopSearch();
            emit SignalWizzardFinshed();
        } else if (text == tr("Add To Client")) {
            RunAddSequence();
        }
        break;
    default:
        break;
    }
    if (text == tr("Next"))
        m_pStepWidget->NextStep();
    UpdateSeparatorLine();
}

void CDeviceAddedByAutofind::OnBtnBack()
{
    const int step = m_pUi->stackedWidgetContentAutofind->currentIndex();
    const QString text = m_pUi->BtnContentAutofind_Back->text();
    if (step == kStep2 && text == tr("Reactivate"))
        StartActivation();
    if (step == kStep4 && text == tr("ReAdd"))
        RunAddSequence();
    if (text == tr("Back")) {
        if (step == kStep1)
            return;
        const StepButtonState state = m_listStepState.value(step - 1);
        RestoreStepState(state);
        m_pStepWidget->PreviousStep();
    }
    UpdateSeparatorLine();
}

void CDeviceAddedByAutofind::StartActivation()
{
    m_nActivationFailed = 0;
    m_nActivationReported = 0;
    if (m_pOnlineDeviceWidget->GetActiveDeviceDialog()->CheckPassword())
        m_pOnlineDeviceWidget->OnActivate();
}

void CDeviceAddedByAutofind::OnChangeDeviceNum(int nCount)
{
    if (nCount < 0)
        return;
    m_pUi->labelContentAutofindStep1_OnlineNum->setText(tr("Online Device Number") + QStringLiteral(":") +
                                                         QString::number(nCount));
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Info(
        kLogger, Zezoz::FormatLogText("ONLINE DEVICE NUM:%d", nCount),
        ZEZOZ_LOCATION(kSource, "void DeviceWizzard::CDeviceAddedByAutofind::OnChangeDeviceNum(int)"));
    UpdateOnlineCount(nCount);
}

void CDeviceAddedByAutofind::UpdateOnlineCount(int nCount)
{
    // The buttons are step 1's: on a later step they read "Activate", "Add
    // To Client", ... and a device coming or going must not change them.
    if (m_pUi->stackedWidgetContentAutofind->currentIndex() == kStep1) {
        if (nCount == 0) {
            m_pUi->BtnContentAutofind_Next->setText(tr("Exit"));
            m_pUi->BtnContentAutofind_Next->setEnabled(true);
            m_pUi->labelContentAutofindStep1_information->hide();
        } else if (nCount != m_nLastOnlineCount) {
            m_pUi->BtnContentAutofind_Next->setText(tr("Next"));
            m_pUi->BtnContentAutofind_Next->setEnabled(false);
            m_pUi->labelContentAutofindStep1_information->show();
        }
    }
    m_nLastOnlineCount = nCount;
}

void CDeviceAddedByAutofind::OnBtnNextEnable(int nChecked)
{
    m_nCheckedCount = nChecked;
    if (m_pUi->stackedWidgetContentAutofind->currentIndex() != kStep1)
        return;
    m_pUi->BtnContentAutofind_Next->setEnabled(nChecked > 0);
    m_pUi->labelContentAutofindStep1_information->setVisible(nChecked <= 0);
}

void CDeviceAddedByAutofind::EnterActivationStep()
{
    int checked = 0;
    int notActivated = 0;
    m_pOnlineDeviceWidget->CountCheckedDevices(checked, notActivated);
    const QList<QPair<QString, int>> activated = m_pOnlineDeviceWidget->GetCheckedActiveDevices();
    m_mapPassword.clear();
    for (const QPair<QString, int> &device : activated)
        m_mapPassword.insert(device.first, QString());
    m_mapRow.clear();
    const QMap<QString, int> rows = m_pOnlineDeviceWidget->GetActivatedRowMap();
    QAbstractItemModel *model = m_pOnlineDeviceWidget->GetModel();
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        m_mapRow.insert(it.key(), QPersistentModelIndex(model->index(it.value(), 0)));

    if (notActivated > 0) {
        m_pUi->stackedWidgetContentAutofindStep2->setCurrentIndex(kPageNeedActivation);
        m_pUi->labelContentAutofindStep2_Totalnum->setText(tr("Device Number") + QStringLiteral(":") +
                                                            QString::number(checked));
        m_pUi->labelContentAutofindStep2_Nonactivednum->setText(tr("NonActived Device Number") +
                                                                 QStringLiteral(":") + QString::number(notActivated));
        m_pUi->listViewContentAutofindStep2->hide();
        m_pUi->BtnContentAutofind_Next->setText(tr("Activate"));
    } else {
        m_pUi->stackedWidgetContentAutofindStep2->setCurrentIndex(kPageAllActived);
        FillNetDeviceList();
        UpdateNetDeviceCountLabel();
    }
    m_pUi->BtnContentAutofind_Back->setText(tr("Back"));
    m_pUi->BtnContentAutofind_Back->show();
    m_pUi->BtnContentAutofind_Back->setEnabled(true);
}

void CDeviceAddedByAutofind::OnActivationResult(QString strAddress, bool bFailed, int nErrorCode,
                                                QString strPassword)
{
    if (bFailed) {
        ++m_nActivationFailed;
        const QString text = QStringLiteral("Device '%1' activate failed! Error code:%2")
                                 .arg(strAddress, BrispCommDialog::BrispErrorText(static_cast<unsigned>(nErrorCode)));
        m_pActivationResultModel->insertRow(0, ResultLine(text, true));
        m_pUi->listViewContentAutofindStep2->show();
        ++m_nActivationReported;
        return;
    }
    if (strAddress == m_strEmpty)
        return;
    // Below the failure lines, so that every line is shown.
    m_pActivationResultModel->insertRow(
        m_nActivationFailed, ResultLine(QStringLiteral("Device '%1' activate succeeded!").arg(strAddress), false));
    const int row = m_pOnlineDeviceWidget->FindActivatedRow(strAddress);
    m_mapRow.insert(strAddress, row < 0 ? QPersistentModelIndex()
                                        : QPersistentModelIndex(m_pOnlineDeviceWidget->GetModel()->index(row, 0)));
    m_mapPassword.insert(strAddress, strPassword);
    ++m_nActivationReported;
}

void CDeviceAddedByAutofind::OnActivationDone()
{
    if (m_nActivationFailed == 0) {
        m_pUi->BtnContentAutofind_Next->setText(tr("Next"));
        m_pUi->BtnContentAutofind_Back->setText(tr("Back"));
        m_pUi->BtnContentAutofind_Next->setEnabled(true);
        m_pStepWidget->NextStep();
        m_pUi->stackedWidgetContentAutofind->setCurrentIndex(kStep3);
    } else {
        m_pUi->BtnContentAutofind_Next->setText(tr("Next"));
        m_pUi->BtnContentAutofind_Back->setText(tr("Reactivate"));
        m_pUi->BtnContentAutofind_Back->show();
        // A new batch with a success after one with only failures enables
        // it again.
        m_pUi->BtnContentAutofind_Next->setEnabled(m_nActivationFailed < m_nActivationReported);
    }
    FillNetDeviceList();
    UpdateNetDeviceCountLabel();
    UpdateSeparatorLine();
}

void CDeviceAddedByAutofind::UpdateNetDeviceCountLabel()
{
    m_pUi->labelContentAutofindStep3_DeviceNum->setText(tr("DeviceNum:") + QString::number(m_mapRow.size()));
}

void CDeviceAddedByAutofind::FillNetDeviceList()
{
    m_pNetDeviceModel->clear();
    for (auto it = m_mapRow.cbegin(); it != m_mapRow.cend(); ++it) {
        auto *item = new QStandardItem(it.key());
        item->setEditable(false);
        m_pNetDeviceModel->appendRow(item);
    }
    QListView *list = m_pUi->listViewContentAutofindStep3_DeviceSelected;
    if (m_mapRow.size() < 2) {
        list->hide();
        m_pUi->labelContentAutofindStep3_DeviceNum->hide();
        ShowSelectedDeviceInfo();
        return;
    }
    list->show();
    m_pUi->labelContentAutofindStep3_DeviceNum->show();
    list->setCurrentIndex(m_pNetDeviceModel->index(0, 0));
    ShowDeviceInfo(m_pNetDeviceModel->index(0, 0).data().toString());
}

void CDeviceAddedByAutofind::ShowDeviceInfo(const QString &strAddress)
{
    // A device whose row went shows an empty record: saving reaches no
    // device then.
    BrispCommDialog::BRISP_DEVICE_INFO_V20 record = BrispCommDialog::BRISP_DEVICE_INFO_V20();
    const QPersistentModelIndex row = m_mapRow.value(strAddress);
    if (row.isValid())
        m_pOnlineDeviceWidget->GetDeviceInfo(record, row.row());
    m_pNetinfoDlg->SetDeviceInfo(record);
}

QString CDeviceAddedByAutofind::ShownAddress() const
{
    if (m_pNetDeviceModel->rowCount() == 1)
        return m_pNetDeviceModel->index(0, 0).data().toString();
    return m_pUi->listViewContentAutofindStep3_DeviceSelected->currentIndex().data().toString();
}

void CDeviceAddedByAutofind::ShowSelectedDeviceInfo()
{
    if (m_pNetDeviceModel->rowCount() == 0)
        return;
    ShowDeviceInfo(ShownAddress());
}

void CDeviceAddedByAutofind::OnUpdateDeviceInfoFromIp(const QItemSelection &selected, const QItemSelection &)
{
    const QModelIndexList indexes = selected.indexes();
    if (indexes.size() == 1)
        ShowDeviceInfo(indexes.first().data().toString());
}

void CDeviceAddedByAutofind::OnSaveNetInfo()
{
    m_pNetinfoDlg->OnModifyNetInfoForDeviceWizzard();
}

void CDeviceAddedByAutofind::OnIpv6CheckStateChanged()
{
    m_bIpv6Shown = !m_bIpv6Shown;
    for (QWidget *widget : {static_cast<QWidget *>(m_pNetinfoDlg->GetIPv6Edit()),
                            static_cast<QWidget *>(m_pNetinfoDlg->GetSubnetPrefixLengthEdit()),
                            static_cast<QWidget *>(m_pNetinfoDlg->GetIPv6GatewayEdit()),
                            static_cast<QWidget *>(m_pUi->labelIPv6Address),
                            static_cast<QWidget *>(m_pUi->labelSubnetPrefixLength),
                            static_cast<QWidget *>(m_pUi->labelIPv6GateWay)})
        widget->setVisible(m_bIpv6Shown);
}

void CDeviceAddedByAutofind::OnModifyNetInfoSucceed(QString strNewIp, QString strPassword)
{
    const QString address = ShownAddress();
    if (!m_mapPassword.contains(address))
        return;
    m_mapPassword.remove(address);
    m_mapPassword.insert(strNewIp, strPassword);
}

bool CDeviceAddedByAutofind::NoPasswordKnown() const
{
    for (const QString &password : m_mapPassword)
        if (!password.isEmpty())
            return false;
    return true;
}

void CDeviceAddedByAutofind::ShowAddInputPage(const QString &strTotal)
{
    m_pUi->stackedWidgetContentAutofind->setCurrentIndex(kStep4);
    m_pUi->stackedWidgetContentAutofindStep4->setCurrentIndex(kPageAddFailed);
    m_pUi->BtnContentAutofind_Next->setText(tr("Add To Client"));
    m_pUi->BtnContentAutofind_Back->setText(tr("Back"));
    m_pUi->labelContentAutofindStep4_TotalNum->setText(strTotal);
}

void CDeviceAddedByAutofind::EnterAddStep()
{
    m_pUi->lineEditContentAutofindStep4_username->clear();
    m_pUi->lineEditContentAutofindStep4_password->clear();
    m_pUi->lineEditContentAutofindStep4_Nickname->clear();
    const QString total = tr("Total Device Num") + QStringLiteral(":") + QString::number(m_mapPassword.size());
    ClearAddResults();
    if (m_nCheckedCount == 1) {
        m_pUi->labelContentAutofindStep4_Nickname->show();
        m_pUi->lineEditContentAutofindStep4_Nickname->show();
        ShowAddInputPage(total);
        if (!NoPasswordKnown()) {
            m_pUi->lineEditContentAutofindStep4_username->setText(QString::fromLatin1(kDefaultUserName));
            m_pUi->lineEditContentAutofindStep4_password->setText(m_mapPassword.first());
        }
        return;
    }
    m_pUi->labelContentAutofindStep4_Nickname->hide();
    m_pUi->lineEditContentAutofindStep4_Nickname->hide();
    if (NoPasswordKnown())
        ShowAddInputPage(total);
    else
        AddDevicesToClient(QString());
}

bool CDeviceAddedByAutofind::CheckAddInput()
{
    const QString nickname = m_pUi->lineEditContentAutofindStep4_Nickname->text().trimmed();
    const QString userName = m_pUi->lineEditContentAutofindStep4_username->text().trimmed();
    if (m_nCheckedCount == 1 && nickname.isEmpty()) {
        BrispCommDialog::ShowFieldTip(m_pUi->lineEditContentAutofindStep4_Nickname, tr("Nick name cannot be empty."));
        return false;
    }
    if (userName.isEmpty()) {
        BrispCommDialog::ShowFieldTip(m_pUi->lineEditContentAutofindStep4_username, tr("User name cannot be empty."));
        return false;
    }
    return true;
}

void CDeviceAddedByAutofind::ApplyPasswordToAll()
{
    const QString password = m_pUi->lineEditContentAutofindStep4_password->text();
    for (QString &entry : m_mapPassword)
        entry = password;
}

void CDeviceAddedByAutofind::ClearAddResults()
{
    // Counted from here on (a second try counts its own devices); results
    // of the batch sent next arrive later.
    m_nAddResultCount = 0;
    m_nAddFailedCount = 0;
    m_pAddResultModel->clear();
    m_pUi->listViewContentAutofindStep4->hide();
}

void CDeviceAddedByAutofind::RunAddSequence()
{
    if (!CheckAddInput())
        return;
    ClearAddResults();
    ApplyPasswordToAll();
    AddDevicesToClient(m_pUi->lineEditContentAutofindStep4_Nickname->text().trimmed());
}

void CDeviceAddedByAutofind::AddDevicesToClient(QString strNickName)
{
    m_listAddBatch.clear();
    // The typed user name; empty only when the batch goes without the input
    // page.
    QString userName = m_pUi->lineEditContentAutofindStep4_username->text().trimmed();
    if (userName.isEmpty())
        userName = QString::fromLatin1(kDefaultUserName);
    const QList<QPair<QString, int>> devices = m_pOnlineDeviceWidget->GetCheckedActiveDevices();
    tagDeviceLoginParam record;
    for (const QPair<QString, int> &device : devices) {
        const auto password = m_mapPassword.constFind(device.first);
        if (password == m_mapPassword.cend())
            continue;
        record.nAddMode = tagDeviceLoginParam::kAddFromLan;
        record.strNickName = devices.size() == 1 ? strNickName : device.first;
        record.strAddress = device.first;
        record.wPort = static_cast<quint16>(device.second);
        record.strUserName = userName;
        record.strPassword = password.value();
        m_listAddBatch.append(record);
    }
    if (auto *controller = ViewBroker::CPublicClientController::Instance())
        controller->EmitDeviceInfoFromWizzard(m_listAddBatch);
}

void CDeviceAddedByAutofind::OnStep4AddResult(bool bState, QString strResult, QString strIp)
{
    ++m_nAddResultCount;
    const QString count = tr("Device Num") + QStringLiteral(":") + QString::number(m_nAddResultCount);
    if (bState) {
        m_pAddResultModel->insertRow(m_nAddFailedCount, ResultLine(strResult, false));
        m_mapPassword.remove(strIp);
    } else {
        ++m_nAddFailedCount;
        m_pAddResultModel->insertRow(0, ResultLine(strResult, true));
        m_pUi->listViewContentAutofindStep4->show();
    }
    m_pUi->labelContentAutofindStep4_TotalNum->setText(count);
}

void CDeviceAddedByAutofind::OnStep4FinalResult(int nTotal, int nFailed, QList<QPair<QString, int>>)
{
    m_pUi->stackedWidgetContentAutofind->setCurrentIndex(kStep4);
    if (nFailed == 0) {
        m_pUi->BtnContentAutofind_Back->setText(tr("Back"));
        m_pUi->BtnContentAutofind_Next->setText(tr("Finished"));
        m_pUi->BtnContentAutofind_Next->setEnabled(true);
        m_pUi->stackedWidgetContentAutofindStep4->setCurrentIndex(kPageAddSucceed);
    } else {
        m_pUi->BtnContentAutofind_Next->setText(tr("Finished"));
        m_pUi->BtnContentAutofind_Back->setText(tr("ReAdd"));
        // Some device added: finishing is open again after a batch that
        // added none.
        m_pUi->BtnContentAutofind_Next->setEnabled(nFailed < nTotal);
        m_pUi->BtnContentAutofind_Back->show();
        m_pUi->stackedWidgetContentAutofindStep4->setCurrentIndex(kPageAddFailed);
        m_listAddBatch.clear();
    }
    m_pStepWidget->NextStep();
    UpdateSeparatorLine();
}

} // namespace DeviceWizzard
