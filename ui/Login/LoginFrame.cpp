#include "LoginFrame.h"

#include <algorithm>

#include <QCoreApplication>
#include <QLayout>
#include <QMouseEvent>

#include "ClientPropertyMgr.h"
#include "InView.h"
#include "LoginTip.h"
#include "PasswordChecks.h"
#include "SystemManager.h"
#include "viewbroker/ClientConfigManager.h"
#include "viewbroker/InformationMgr.h"
#include "widgetry/File.h"
#include "widgetry/KeyRules.h"
#include "widgetry/RegExpValidator.h"
#include "widgetry/UiSingleton.h"
#include "zezoz/Log.h"
#include "zezoz/Singleton.h"

namespace Talvix {

namespace {

const char kLogger[] = "Talvix.LoginFrame";
#define kSource "ui/Login/LoginFrame"

const char kLogo[] = ":/Talvix/Login/Images/System/Login/LoginIcon.png";
const char kFlagFolder[] = ":/Talvix/Menu/Images/System/Menu/";
const char kQssFolder[] = ":/Talvix/Qss/Qss/Talvix/";
const int kChinese = 1;

// The combo's entries in index order: language type and flag picture.
// Chinese (1) and the types 12, 13 and 30 have none.
const struct
{
    int type;
    const char *picture;
} kLanguages[] = {
    {0, "English"},    {2, "Greek"},     {3, "Dutch"},      {4, "Czech"},
    {5, "Slovak"},     {6, "French"},    {7, "Italian"},    {8, "Russian"},
    {9, "Korean"},     {10, "Thai"},     {11, "Traditional_Chinese"},
    {14, "Bulgarian"}, {15, "Portuguese"}, {16, "Spainish"}, {17, "Polish"},
    {18, "Hungarian"}, {19, "German"},   {20, "Croatian"},  {21, "Finnish"},
    {22, "Vietnamese"}, {23, "Japanese"}, {24, "Turkish"},  {25, "Dansk"},
    {26, "Norwegian"}, {27, "Roman"},    {28, "Slovenian"}, {29, "Serbian"},
    {31, "Swedish"},   {32, "Lithunnian"},
};
const int kLanguageCount = static_cast<int>(sizeof kLanguages / sizeof kLanguages[0]);

int CurrentLanguageType()
{
    return CClientPropertyMgr::Instance()->GetLanguageType();
}

talvix::CSystemConfig *Settings()
{
    return Zezoz::CSingleton<talvix::CSystemManager>::Instance()->GetSystemConfig();
}

// Kinds of characters counted per UTF-16 unit: digits, upper-case and
// lower-case ASCII letters, everything else.
int CountKinds(const QString &text)
{
    bool digit = false, upper = false, lower = false, other = false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            digit = true;
        else if (u >= 'A' && u <= 'Z')
            upper = true;
        else if (u >= 'a' && u <= 'z')
            lower = true;
        else
            other = true;
    }
    return int(digit) + int(upper) + int(lower) + int(other);
}

} // namespace

CLoginFrame::CLoginFrame(QWidget *pParent) : QDialog(pParent)
{
    ui.setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setStyleSheet(Widgetry::CFile::ReadAll({QStringLiteral("Talvix.qss"), QStringLiteral("ControlPanel.qss")},
                                           QLatin1String(kQssFolder)));

    ui.m_WelcomeLabel->setText(tr("Welcome to"));
    ui.m_pPwdLabel->setText(tr("Password:"));
    ui.pVerPasswordLabel->setText(tr("Verification:"));
    ui.m_pChkAutoLogin->setText(tr("Automatic Login"));
    ui.m_LoginOkBtn->setText(tr("Login"));
    setWindowTitle(GetWindowTitle());
    ui.m_LoginLabel->setPixmap(QPixmap(QLatin1String(kLogo)));
    CClientPasswordStore::ShowPasswordLevel(0, ui.m_pLabelLevel1, ui.m_pLabelLevel2, ui.m_pLabelLevel3);
    for (QLineEdit *field : {static_cast<QLineEdit *>(ui.pPassword), static_cast<QLineEdit *>(ui.pVerPassword)}) {
        field->setPlaceholderText(QString());
        field->setValidator(new Widgetry::CRegExpValidator(Widgetry::CRegExpValidator::kPassword, field));
    }
    // The window's buttons draw no edge of their own: one laid over them
    // shows the focus.
    Widgetry::TakeFocusAsAButton(ui.m_MiniBtn);
    Widgetry::TakeFocusAsAButton(ui.m_CloseBtn);
    // The language is chosen by keys as any drop-down is (Space or Alt+Down
    // opens it, the arrows change it); its sheet draws no focus, the edge
    // does.
    Widgetry::TakeFocusAsAButton(ui.pLanguageComboBox);

    FillLanguageComboBox();
    SelectCurrentLanguage();

    connect(ui.m_MiniBtn, SIGNAL(clicked()), this, SLOT(OnMiniBtnClicked()));
    connect(ui.m_CloseBtn, SIGNAL(clicked()), this, SLOT(OnCloseBtnClicked()));
    connect(ui.pPassword, SIGNAL(textChanged(const QString &)), this, SLOT(OnPasswordTextChanged(const QString &)));
    connect(ui.m_LoginOkBtn, SIGNAL(clicked()), this, SLOT(OnLoginBtnOkClicked()));

    m_store.Open();
    setFixedSize(768, 432);
    // The settings are left as they are: opening the window changes none of
    // them, and a start killed at any point must find automatic login as it
    // was.
}

CLoginFrame::~CLoginFrame()
{
    m_store.Close();
}

void CLoginFrame::FillLanguageComboBox()
{
    if (CurrentLanguageType() == kChinese) {
        ui.pLanguageComboBox->hide();
        return;
    }
    ui.pLanguageComboBox->setIconSize(QSize(59, 22));
    for (const auto &language : kLanguages)
        ui.pLanguageComboBox->addItem(
            QIcon(QLatin1String(kFlagFolder) + QLatin1String(language.picture) + QLatin1String(".png")), QString());
    connect(ui.pLanguageComboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(OnSetLauguageType(int)));
}

void CLoginFrame::SelectCurrentLanguage()
{
    m_nLanguageAtOpen = CurrentLanguageType();
    if (m_nLanguageAtOpen == kChinese) {
        m_nChosenLanguage = kChinese;
        return;
    }
    int index = 0;
    for (int i = 0; i < kLanguageCount; ++i)
        if (kLanguages[i].type == m_nLanguageAtOpen)
            index = i;
    ui.pLanguageComboBox->setCurrentIndex(index);
}

void CLoginFrame::SetLoginMode(int nMode)
{
    for (QLabel *space : {ui.m_Space1, ui.m_Space2, ui.m_Space3, ui.m_Space4, ui.m_Space5, ui.m_Space6})
        space->setText(QString());

    if (nMode == kFirstStart) {
        for (QWidget *w : std::initializer_list<QWidget *>{ui.m_pLabelLevel1, ui.m_pLabelLevel2, ui.m_pLabelLevel3,
                                                           ui.pVerPasswordLabel, ui.pVerPassword})
            w->show();
        m_nMode = kFirstStart;
        ui.m_Space1->setFixedHeight(18);
        ui.m_Space2->setFixedHeight(23);
        ui.m_Space3->setFixedHeight(53);
        ui.m_Space4->setFixedHeight(23);
        ui.m_Space5->setFixedHeight(3);
        ui.m_Space6->setFixedHeight(50);
        if (m_pTip == nullptr)
            m_pTip = new CLoginTip(this);
        PlaceLoginTip();
        m_pTip->show();
        m_pTip->raise();
        connect(ui.pPassword, SIGNAL(SignalFocusIn()), this, SLOT(OnShowLoginTip()), Qt::UniqueConnection);
        connect(ui.pPassword, SIGNAL(SignalFocusOut()), this, SLOT(OnHideLoginTip()), Qt::UniqueConnection);
        // No field has the focus, so the rules stay hidden until the
        // operator enters the password field.
        ui.m_MiniBtn->setFocus();
        ui.m_LoginOkBtn->setEnabled(false);
    } else if (nMode == kLogin) {
        for (QWidget *w : std::initializer_list<QWidget *>{ui.m_pLabelLevel1, ui.m_pLabelLevel2, ui.m_pLabelLevel3,
                                                           ui.pVerPasswordLabel, ui.pVerPassword, ui.m_Space4,
                                                           ui.m_Space5})
            w->hide();
        m_nMode = kLogin;
        ui.m_Space1->setFixedHeight(37);
        ui.m_Space2->setFixedHeight(34);
        ui.m_Space3->setFixedHeight(100);
        ui.m_Space6->setFixedHeight(40);
        ui.pPassword->setFocus();
    }
    // Tab goes through the window as it is read (its buttons and language
    // at the top, then the fields, the box and Login), as it is laid out for
    // the mode.
    if (layout() != nullptr)
        layout()->activate();
    OrderTabsAsRead(this);
}

void CLoginFrame::OnShowLoginTip()
{
    if (m_pTip == nullptr)
        return;
    PlaceLoginTip();
    m_pTip->show();
    m_pTip->raise();
}

void CLoginFrame::PlaceLoginTip()
{
    // Over the picture panel, beside the caption and the field, its foot
    // level with the field's: the operator types with the caption, the dots
    // and the strength bars in sight, every control of the form stays free
    // to click and as little of the picture as can be is covered.
    for (QWidget *w : {static_cast<QWidget *>(this), ui.rightWidget})
        if (QLayout *l = w->layout())
            l->activate();
    const QRect field(ui.pPassword->mapTo(this, QPoint(0, 0)), ui.pPassword->size());
    const int form = ui.rightWidget->mapTo(this, QPoint(0, 0)).x();
    const int x = std::max(0, form - m_pTip->width());
    const int y = std::max(0, std::min(field.bottom() + 1 - m_pTip->height(), height() - m_pTip->height()));
    m_pTip->move(x, y);
}

void CLoginFrame::OnHideLoginTip()
{
    if (m_pTip != nullptr)
        m_pTip->hide();
}

void CLoginFrame::OnMiniBtnClicked()
{
    showMinimized();
}

void CLoginFrame::OnCloseBtnClicked()
{
    reject();
    QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
}

void CLoginFrame::OnPasswordTextChanged(const QString &strText)
{
    const int level = CClientPasswordStore::GetPasswordLevel(strText);
    CClientPasswordStore::ShowPasswordLevel(level, ui.m_pLabelLevel1, ui.m_pLabelLevel2, ui.m_pLabelLevel3);
    if (m_nMode != kFirstStart || m_pTip == nullptr)
        return;
    m_pTip->SetKindsMet(CountKinds(strText) >= 2);
    m_pTip->SetRangeMet(strText.size() >= 8);
    ui.m_LoginOkBtn->setEnabled(level > 0);
}

void CLoginFrame::OnSetLauguageType(int nIndex)
{
    m_nChosenLanguage = nIndex >= 0 && nIndex < kLanguageCount ? kLanguages[nIndex].type : 0;
}

void CLoginFrame::OnLoginBtnOkClicked()
{
    if (m_nMode == kFirstStart)
        LoginFirstStart();
    else
        Login(ui.pPassword->text());
}

void CLoginFrame::LoginFirstStart()
{
    const CNewPasswordTexts texts = {
        tr("Password cannot be empty."),
        tr("Valid password range [8-16]. You can use a combination of numbers, lowercase, uppercase and special "
           "character for your password with at least two kinds of them contained."),
        tr("Verify Password cannot be empty."),
        tr("Password you typed do not match."),
    };
    if (!CheckNewPassword(ui.pPassword, ui.pVerPassword, texts))
        return;
    const bool autoLogin = ui.m_pChkAutoLogin->checkState() == Qt::Checked;
    // A first password that was not stored would leave the next start
    // without one: the window stays open.
    if (!m_store.CreatePassword(ui.pPassword->text(), autoLogin)) {
        ShowFieldTip(ui.pPassword, tr("Failed to save the password."));
        return;
    }
    FinishLogin(autoLogin);
}

void CLoginFrame::Login(const QString &strPassword)
{
    if (strPassword.isEmpty()) {
        ui.pPassword->setFocus();
        ShowFieldTip(ui.pPassword, tr("Password cannot be empty."));
        return;
    }
    if (!m_store.VerifyPassword(strPassword)) {
        ui.pPassword->clear();
        ui.pPassword->setFocus();
        ShowFieldTip(ui.pPassword, tr("Password is incorrect."));
        return;
    }
    const bool autoLogin = ui.m_pChkAutoLogin->checkState() == Qt::Checked;
    // The password was right: the login goes on even when the row keeps
    // its old flags.
    if (!m_store.RecordLogin(strPassword, autoLogin))
        Zezoz::CSingleton<Zezoz::CLog>::Instance()->Error(
            kLogger, "Failed to record the login in the client password table.",
            ZEZOZ_LOCATION(kSource, "void Talvix::CLoginFrame::Login(const QString &)"));
    FinishLogin(autoLogin);
}

void CLoginFrame::FinishLogin(bool bAutoLogin)
{
    SaveLanguage();
    if (talvix::CSystemConfig *settings = Settings()) {
        settings->SetEnableAutoLogin(bAutoLogin);
        settings->Save();
    }
    accept();
}

void CLoginFrame::SaveLanguage()
{
    if (m_nChosenLanguage == m_nLanguageAtOpen)
        return;
    if (Widgetry::CUiSingleton<ViewBroker::CClientConfigManager>::Instance()->SaveConfigXml(
            ViewBroker::CClientConfigManager::kKeyLanguage, QString::number(m_nChosenLanguage), false))
        emit SignalLauguageUpdate();
    else
        ViewBroker::CInformationMgr::ShowFailureAndAddEvent(tr("Switch Language failed!"), nullptr);
}

void CLoginFrame::mousePressEvent(QMouseEvent *event)
{
    m_dragOffset = pos() - event->globalPos();
}

void CLoginFrame::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::LeftButton)
        move(event->globalPos() + m_dragOffset);
}

} // namespace Talvix
