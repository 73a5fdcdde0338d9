/*
 * Runs the unlocking in two steps. The lock bar hides its contents and runs the unlock bar modally
 * in their place; an Accepted result there is passed on as its own, and a rejected one brings the
 * contents back. The unlock bar checks the password against a store it holds open for its whole
 * life. Each bar handles Escape and the confirm keys itself before QDialog can act on them.
 */
#include "LockWidget.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "MainWindowManager.h"
#include "widgetry/File.h"
#include "widgetry/InformationDlg.h"
#include "widgetry/RegExpValidator.h"

namespace Talvix {

namespace {

const char kLockPicture[] = ":/Talvix/Menu/Images/System/Menu/LockUser.png";

QWidget *MainWindow()
{
    return CMainWindowManager::Instance()->GetMainWindow();
}

// What both bars share: a frameless translucent window on the main window
// with the program's style, in the dark look of their panel (the buttons'
// focus edge white, as in a dark box).
void SetUpBar(QDialog *pBar)
{
    pBar->setAttribute(Qt::WA_TranslucentBackground);
    pBar->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Set before the style sheet, because Qt does not restyle a widget by itself when a property
    // that selectors test changes later.
    pBar->setProperty("look", QStringLiteral("dark"));
    pBar->setStyleSheet(Widgetry::CFile::ReadAll({QStringLiteral("Talvix.qss"), QStringLiteral("ControlPanel.qss")},
                                                 QStringLiteral(":/Talvix/Qss/Qss/Talvix/")));
}

bool IsConfirmKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

} // namespace

CLockWidget::CLockWidget(QWidget *) : QDialog(MainWindow())
{
    ui.setupUi(this);
    SetUpBar(this);
    ui.m_LockIcon_2->setPixmap(QPixmap(QLatin1String(kLockPicture)));
    ui.m_EnterPasswordTip->setText(tr("You are currently locking the software."));
    ui.m_DeclockBtn->setText(tr("unClock"));
    // The form's sizes (a 50-pixel button on a 350-pixel bar), or larger
    // where the texts need it in the fonts the program has: smaller ones
    // cut the button's text.
    ensurePolished();
    // A hint of 72 makes the button 72 wide, while one of 40 leaves it at 50. This comes before
    // the bar is measured, since the bar's hint counts the button's width.
    ui.m_DeclockBtn->setFixedWidth(qMax(50, ui.m_DeclockBtn->sizeHint().width()));
    setFixedSize(qMax(350, sizeHint().width()), 33);
    connect(ui.m_DeclockBtn, SIGNAL(clicked()), this, SLOT(OnUnlockBtnClicked()));
}

void CLockWidget::SetDefaultFocus()
{
    ui.m_DeclockBtn->setFocus();
}

void CLockWidget::SetLockedShown(bool bShown)
{
    ui.m_LockIcon_2->setVisible(bShown);
    ui.m_EnterPasswordTip->setVisible(bShown);
    ui.m_DeclockBtn->setVisible(bShown);
}

void CLockWidget::OnUnlockBtnClicked()
{
    // The unlock bar is translucent, so the contents beneath are hidden first. The lock bar itself
    // stays open, as it gives the position below.
    SetLockedShown(false);
    CunLockWidget unlock(this);
    // pos() is relative to the frame's parent, so this mapping relies on m_LockFrame being a
    // direct child of the bar.
    unlock.move(mapToGlobal(ui.m_LockFrame->pos()));
    unlock.GetPasswordLineEdit()->setFocus();
    // exec() blocks here in its own event loop until the unlock bar accepts or rejects.
    if (unlock.exec() == QDialog::Accepted) {
        accept();
        return;
    }
    SetLockedShown(true);
    ui.m_DeclockBtn->setFocus();
}

void CLockWidget::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject on Escape and so end the lock without a password.
    if (event->key() == Qt::Key_Escape)
        return;
    // Taken before QDialog, which would look for a default button to click.
    if (IsConfirmKey(event->key())) {
        OnUnlockBtnClicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CLockWidget::closeEvent(QCloseEvent *event)
{
    // An ignored close event makes close() leave the window open.
    event->ignore();
}

CunLockWidget::CunLockWidget(QWidget *) : QDialog(MainWindow())
{
    ui.setupUi(this);
    SetUpBar(this);
    setFixedSize(350, 33);
    ui.m_password->setText(tr("Password"));
    ui.m_SpaceLabel->setText(QStringLiteral(":"));
    ui.m_unConfirmBtn->setText(tr("unlock"));
    ui.m_unCancelBtn->setText(tr("cancel"));
    // setValidator does not take ownership; the field as parent deletes the validator.
    ui.m_PasswordLineEdit->setValidator(
        new Widgetry::CRegExpValidator(Widgetry::CRegExpValidator::kPassword, ui.m_PasswordLineEdit));
    connect(ui.m_unConfirmBtn, SIGNAL(clicked()), this, SLOT(OnPasswordConfimBtn()));
    connect(ui.m_unCancelBtn, SIGNAL(clicked()), this, SLOT(OnCancel()));
    // Stays open across repeated tries; the destructor closes it.
    m_store.Open();
}

CunLockWidget::~CunLockWidget()
{
    m_store.Close();
}

QLineEdit *CunLockWidget::GetPasswordLineEdit() const
{
    return ui.m_PasswordLineEdit;
}

bool CunLockWidget::CheckUnlockPassword(const QString &strText)
{
    // An empty entry is answered without asking the store, and the bar stays open.
    if (strText.isEmpty()) {
        Widgetry::CInformationDlg::ShowInformationAtScreenRightBottom(tr("Password cannot be empty!"), this, false,
                                                                      false, false);
        return false;
    }
    const bool right = m_store.VerifyPassword(strText);
    // Cleared straight after the check, so the typed password stays in the field neither on
    // success nor on failure.
    ui.m_PasswordLineEdit->clear();
    if (!right) {
        ui.m_PasswordLineEdit->setFocus();
        Widgetry::CInformationDlg::ShowInformationAtScreenRightBottom(tr("Password is unMatch."), this, false, false,
                                                                      false);
        return false;
    }
    // Ends the exec() in OnUnlockBtnClicked, which then accepts the lock bar too.
    accept();
    return true;
}

void CunLockWidget::OnPasswordConfimBtn()
{
    CheckUnlockPassword(ui.m_PasswordLineEdit->text());
}

void CunLockWidget::OnCancel()
{
    // exec() returns Rejected, and the lock bar shows its contents again.
    reject();
}

void CunLockWidget::keyPressEvent(QKeyEvent *event)
{
    // As its Cancel: back to the lock bar, the software still locked.
    if (event->key() == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    // Return in the password field takes the same path as the confirm button.
    if (IsConfirmKey(event->key())) {
        CheckUnlockPassword(ui.m_PasswordLineEdit->text());
        return;
    }
    QDialog::keyPressEvent(event);
}

void CunLockWidget::closeEvent(QCloseEvent *event)
{
    // As in the lock bar, the way out is through accept() or reject().
    event->ignore();
}

} // namespace Talvix
