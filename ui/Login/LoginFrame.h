#pragma once
// The login window between start-up and the main window: on the first
// start (no client password yet) it takes a new password twice and shows
// its strength and the rules it meets; later it asks for the password. In
// both modes the operator may choose automatic login and the language.
// GUI thread only.
#include <QDialog>
#include <QPoint>

#include "ClientPasswordStore.h"
#include "TALVIXString.h"
#include "ui_LoginFrame.h"

namespace Talvix {

class CLoginTip;

class CLoginFrame : public QDialog, public CTALVIXString
{
    Q_OBJECT

public:
    enum ELoginMode {
        kFirstStart = 0,
        kLogin = 1,
    };

    explicit CLoginFrame(QWidget *pParent = nullptr);
    ~CLoginFrame() override;

    // 0 first start, 1 login; any other value only empties the spacer
    // labels. Set once, before the window is shown.
    void SetLoginMode(int nMode);
    int GetLoginMode() const { return m_nMode; }

signals:
    void SignalLauguageUpdate();

public slots:
    void OnShowLoginTip();
    void OnHideLoginTip();
    void OnMiniBtnClicked();
    // Rejects the window, then asks the application to quit.
    void OnCloseBtnClicked();
    void OnLoginBtnOkClicked();
    void OnPasswordTextChanged(const QString &strText);
    // The language type of that combo index.
    void OnSetLauguageType(int nIndex);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void FillLanguageComboBox();
    void SelectCurrentLanguage();
    void LoginFirstStart();
    void Login(const QString &strPassword);
    // What both modes do once the password is stored or checked.
    void FinishLogin(bool bAutoLogin);
    void SaveLanguage();
    // Puts the password rules' tip beside the password field, clear of the
    // form.
    void PlaceLoginTip();

    Ui::LoginFrame ui;
    CClientPasswordStore m_store;
    int m_nMode = kFirstStart;
    QPoint m_dragOffset;
    int m_nLanguageAtOpen = 0;
    int m_nChosenLanguage = 0;
    CLoginTip *m_pTip = nullptr;
};

} // namespace Talvix
