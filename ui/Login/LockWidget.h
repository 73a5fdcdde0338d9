#pragma once
// The software lock: a slim bar over part of the window that locks, saying
// the software is locked and offering an unlock button, which opens the
// unlock bar. The lock bar ends Accepted only after the client password;
// Escape and close events leave it locked (Escape in the unlock bar is its
// Cancel: back to the lock bar). Both bars sit on the main window
// whatever parent they are given. GUI thread only.
#include <QDialog>

#include "ClientPasswordStore.h"
#include "ui_LockWidget.h"
#include "ui_unLockWidget.h"

namespace Talvix {

class CLockWidget : public QDialog
{
    Q_OBJECT

public:
    explicit CLockWidget(QWidget *pParent = nullptr);

    // The focus on the unlock button.
    void SetDefaultFocus();

private slots:
    void OnUnlockBtnClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // A close would leave the covered window hidden with no way to unlock.
    void closeEvent(QCloseEvent *event) override;

private:
    void SetLockedShown(bool bShown);

    Ui::LockWidget ui;
};

class CunLockWidget : public QDialog
{
    Q_OBJECT

public:
    explicit CunLockWidget(QWidget *pParent = nullptr);
    ~CunLockWidget() override;

    // Accepts the bar when text is the client password; otherwise shows why
    // not and answers false. The field is emptied either way.
    bool CheckUnlockPassword(const QString &strText);
    // The password field, for the lock bar to focus.
    QLineEdit *GetPasswordLineEdit() const;

private slots:
    void OnPasswordConfimBtn();
    void OnCancel();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    Ui::unLockWidget ui;
    CClientPasswordStore m_store;
};

} // namespace Talvix
