/*
 * Changes the client password in a fixed order: the old password is verified, the new pair is
 * checked, and only then is the change stored. A failure at any step returns with the dialog still
 * open, and accept() follows only a stored change. The constructor does the setup that does not
 * depend on the mode and opens the store, which stays open until the destructor. SetLogMode has to
 * run before the dialog is shown, as it supplies the title, the button texts and the size.
 */
#include "LogWidget.h"

#include <QHBoxLayout>
#include <QLabel>

#include "PasswordChecks.h"
#include "widgetry/InformationDlg.h"
#include "widgetry/PushButton.h"
#include "widgetry/RegExpValidator.h"

namespace Talvix {

namespace {
const char kUserPicture[] = ":/Talvix/Icon/Images/Public/Icon/UserOnline.png";
} // namespace

CLogWidget::CLogWidget(QWidget *pParent) : CBaseDialogWithBottom(pParent)
{
    // The form is built inside the widget the base class provides, not on the dialog itself, which
    // also carries the title and the confirm and cancel buttons.
    ui.setupUi(GetSetUpUiWidget());
    setObjectName(QStringLiteral("CLogWidget"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("TalvixRuda"));

    m_pTitleWidget = new QWidget(this);
    auto *titleLayout = new QHBoxLayout(m_pTitleWidget);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    // Expanding spacers on both sides of the label hold the title near the middle.
    titleLayout->addSpacerItem(new QSpacerItem(185, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pTitleLabel = new QLabel(m_pTitleWidget);
    m_pTitleLabel->setStyleSheet(QStringLiteral("QLabel{ color: white;}"));
    m_pTitleLabel->setAlignment(Qt::AlignCenter);
    titleLayout->addWidget(m_pTitleLabel);
    titleLayout->addSpacerItem(new QSpacerItem(175, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    AddTitleWidget(m_pTitleWidget);

    QFont font = ui.m_pLabelTip->font();
    font.setPointSize(10);
    ui.m_pLabelTip->setFont(font);
    // The casts give the braced list a single element type, which the loop needs, whatever edit
    // classes the form uses.
    for (QLineEdit *field : {static_cast<QLineEdit *>(ui.m_pOldPasswordEdit), static_cast<QLineEdit *>(ui.pPassword),
                             static_cast<QLineEdit *>(ui.pVerPassword)}) {
        field->setPlaceholderText(QString());
        // The field is the validator's parent and deletes it; setValidator alone would not take
        // ownership.
        field->setValidator(new Widgetry::CRegExpValidator(Widgetry::CRegExpValidator::kPassword, field));
    }
    ReConnect(GetConfirmBtn(), SIGNAL(clicked()), this, SLOT(OnLoginBtnClicked()));
    ReConnect(GetCancelBtn(), SIGNAL(clicked()), this, SLOT(OnCloseBtnClicked()));
    // Typing and clearing by code both emit textChanged, so the strength bars follow either.
    connect(ui.pPassword, SIGNAL(textChanged(const QString &)), this, SLOT(OnPasswordTextChanged(const QString &)));

    // The user is always "admin": no name to choose.
    ui.m_pLabelName->setPixmap(QPixmap(QLatin1String(kUserPicture)));
    ui.m_pLabelName->hide();
    ui.pUserComboBox->hide();
    // No text has changed yet, so the bars are put at level 0 by hand.
    CClientPasswordStore::ShowPasswordLevel(0, ui.m_pLabelLevel1, ui.m_pLabelLevel2, ui.m_pLabelLevel3);
    ui.pPassword->setFocus();
    // Opened once for all the tries made in this dialog; the destructor closes it.
    m_store.Open();
}

CLogWidget::~CLogWidget()
{
    m_store.Close();
}

void CLogWidget::SetLogMode(int nMode)
{
    if (nMode != kModifyPassword)
        return;
    m_pTitleLabel->setText(tr("Modify Password"));
    ui.m_pOldPassword->setText(tr("Old Password:"));
    ui.m_pOldPassword->show();
    ui.m_pOldPasswordEdit->show();
    ui.m_pLabelTip->setText(tr("Please modify a password for login."));
    // The list's type is spelled out because labels and edits have no common pointer type that
    // could be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{ui.m_pLabelLevel1, ui.m_pLabelLevel2, ui.m_pLabelLevel3,
                                                       ui.m_pPwdLabel, ui.pPassword})
        w->show();
    ui.m_pPwdLabel->setText(tr("New Password:"));
    // Replaces the constructor's focus on the new password, since the old one is checked first.
    ui.m_pOldPasswordEdit->setFocus();
    SetConfirmBtnText(tr("modify"));
    SetCancelBtnText(tr("Cancel"));
    setFixedSize(380, 250);
    // Until this line has run once, GetLogMode answers 0.
    m_nMode = kModifyPassword;
    ui.pVerPasswordLabel->setText(tr("Verification:"));
    ui.m_pChkAutoLogin->setText(tr("Automatic Login"));
    // Automatic login is no part of a password change, so the box is hidden.
    ui.m_pChkAutoLogin->hide();
    // If the field held text, this emits textChanged, and OnPasswordTextChanged sets the bars for
    // an empty password.
    ui.pPassword->clear();
    ui.pVerPassword->clear();
    ui.m_pOldPasswordEdit->clear();
}

void CLogWidget::OnPasswordTextChanged(const QString &strText)
{
    // Runs at each edit and only shows the strength; whether the password is acceptable is decided
    // on confirming.
    CClientPasswordStore::ShowPasswordLevel(CClientPasswordStore::GetPasswordLevel(strText), ui.m_pLabelLevel1,
                                            ui.m_pLabelLevel2, ui.m_pLabelLevel3);
}

void CLogWidget::OnLoginBtnClicked()
{
    const QString oldPassword = ui.m_pOldPasswordEdit->text();
    // An empty entry gets its own message and never reaches the store.
    if (oldPassword.isEmpty()) {
        ui.m_pOldPasswordEdit->setFocus();
        ShowFieldTip(ui.m_pOldPasswordEdit, tr("The old password cannot be empty."));
        return;
    }
    if (!m_store.VerifyPassword(oldPassword)) {
        // Only the old password is emptied, so the new one and its repetition need not be typed
        // again.
        ui.m_pOldPasswordEdit->clear();
        ui.m_pOldPasswordEdit->setFocus();
        ShowFieldTip(ui.m_pOldPasswordEdit, tr("Incorrect old password."));
        return;
    }
    // The texts fill the struct by position: empty, out of range or too few kinds, empty
    // repetition, no match. Swapping two would show the wrong message for a failure.
    const CNewPasswordTexts texts = {
        tr("New Password cannot be empty."),
        tr("Valid password range [8-16]. You can use a combination of numbers, lowercase, uppercase and special "
           "character for your password with at least two kinds of them contained."),
        tr("Verify Password cannot be empty."),
        tr("Password you typed do not match."),
    };
    // Comes after the old password was verified, so nothing is said about the new one before that.
    if (!CheckNewPassword(ui.pPassword, ui.pVerPassword, texts))
        return;
    // A change that was not stored leaves the old password in force: the
    // operator is told so and the dialog stays open.
    if (!m_store.ChangePassword(ui.pPassword->text())) {
        Widgetry::CInformationDlg::ShowFailureAtScreenRightBottom(tr("Modifying Password failed."), this);
        return;
    }
    Widgetry::CInformationDlg::ShowInformationAtScreenRightBottom(tr("Modifying Password succeed."), this, false,
                                                                  false, false);
    // Reached only when the store has taken the new password, so an Accepted result means it is in
    // force.
    accept();
}

void CLogWidget::OnCloseBtnClicked()
{
    // Nothing has been stored at this point, so the old password stays in force.
    reject();
}

} // namespace Talvix
