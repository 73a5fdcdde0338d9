#pragma once
// The popup under the main window's cloud button while an account is logged
// in: the account's name and the logout.
#include <memory>
#include <string>

#include <QFrame>

class QFormLayout;
class QLabel;

namespace Widgetry {
class CToolPushButton;
}

// The widget's form.
class UiNLAccountWidget
{
public:
    QFormLayout *formLayout = nullptr;
    QLabel *m_pLabelAccountTitle = nullptr;
    QLabel *m_pLabelAccount = nullptr;
    QLabel *m_pLabelNLAccountLine = nullptr;
    Widgetry::CToolPushButton *m_pBtnLogout = nullptr;

    void setupUi(QFrame *pWidget);
    void retranslateUi(QFrame *pWidget);
};

namespace Talvix {

class CNLAccountWidget : public QFrame
{
    Q_OBJECT

public:
    explicit CNLAccountWidget(QWidget *pParent);
    ~CNLAccountWidget() override;

    void SetAccount(std::string strName);
    QString GetAccountText() const;

public slots:
    // Asks, then logs the account out.
    void OnLogoutClicked();

private:
    std::unique_ptr<UiNLAccountWidget> m_pUi;
    QWidget *m_pParent;
};

} // namespace Talvix
