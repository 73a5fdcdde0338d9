/*
 * Shows the name of the logged-in cloud account in a small popup and offers the logout. The form
 * class builds the child widgets, and the frame fills in the cloud's name once and the account's
 * name whenever its user calls SetAccount. A confirmed logout goes straight to the account object;
 * nothing here changes the cloud button or hides the popup.
 */
#include "NLAccountWidget.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>

#include "SkyvaneLogin.h"
#include "viewbroker/PublicClientController.h"
#include "widgetry/TextConvert.h"
#include "widgetry/ToolPushButton.h"
#include "widgetry/WarningDlg.h"

// Lays out three rows: title and account name side by side, then the line, then the logout button,
// the last two spanning both columns.
void UiNLAccountWidget::setupUi(QFrame *pWidget)
{
    // Only a frame without a name gets this one, so a name set earlier survives.
    if (pWidget->objectName().isEmpty())
        pWidget->setObjectName(QStringLiteral("UiNLAccountWidget"));
    pWidget->resize(200, 67);
    formLayout = new QFormLayout(pWidget);
    formLayout->setSpacing(6);
    formLayout->setContentsMargins(11, 11, 11, 11);
    formLayout->setObjectName(QStringLiteral("formLayout"));
    m_pLabelAccountTitle = new QLabel(pWidget);
    m_pLabelAccountTitle->setObjectName(QStringLiteral("m_pLabelAccountTitle"));
    formLayout->setWidget(0, QFormLayout::LabelRole, m_pLabelAccountTitle);
    m_pLabelAccount = new QLabel(pWidget);
    m_pLabelAccount->setObjectName(QStringLiteral("m_pLabelAccount"));
    formLayout->setWidget(0, QFormLayout::FieldRole, m_pLabelAccount);
    m_pLabelNLAccountLine = new QLabel(pWidget);
    m_pLabelNLAccountLine->setObjectName(QStringLiteral("m_pLabelNLAccountLine"));
    m_pLabelNLAccountLine->setMinimumSize(0, 1);
    // Minimum and maximum height are both 1, which makes the label a one-pixel rule; the width
    // stays free, as 16777215 is Qt's own upper bound for widget sizes.
    m_pLabelNLAccountLine->setMaximumSize(16777215, 1);
    formLayout->setWidget(1, QFormLayout::SpanningRole, m_pLabelNLAccountLine);
    m_pBtnLogout = new Widgetry::CToolPushButton(pWidget);
    m_pBtnLogout->setObjectName(QStringLiteral("m_pBtnLogout"));
    m_pBtnLogout->setMinimumHeight(22);
    m_pBtnLogout->setIcon(QIcon(QStringLiteral(":/Talvix/Menu/Images/System/Menu/Exit.png")));
    formLayout->setWidget(2, QFormLayout::SpanningRole, m_pBtnLogout);
    retranslateUi(pWidget);
}

// Also empties the account name and puts back the plain title, so after another call both the
// constructor's title and SetAccount's text have to be set again.
void UiNLAccountWidget::retranslateUi(QFrame *pWidget)
{
    pWidget->setWindowTitle(QString());
    m_pLabelAccountTitle->setText(QCoreApplication::translate("UiNLAccountWidget", "Account:"));
    m_pLabelAccount->setText(QString());
    m_pBtnLogout->setText(QCoreApplication::translate("UiNLAccountWidget", "Logout"));
}

namespace Talvix {

// As a Qt::Popup the frame closes on a click outside it. The children belong to the frame; the
// form object holds only plain pointers to them.
CNLAccountWidget::CNLAccountWidget(QWidget *pParent)
    : QFrame(pParent, Qt::Popup | Qt::FramelessWindowHint), m_pUi(new UiNLAccountWidget), m_pParent(pParent)
{
    m_pUi->setupUi(this);
    const ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
    // Without a controller the cloud's name is empty and the title is just the word for the
    // account with its colon.
    const QString cloud = controller ? controller->GetSkyvaneTrans() : QString();
    m_pUi->m_pLabelAccountTitle->setText(tr("%1 Account").arg(cloud) + QStringLiteral(":"));
    connect(m_pUi->m_pBtnLogout, SIGNAL(clicked()), this, SLOT(OnLogoutClicked()));
}

CNLAccountWidget::~CNLAccountWidget() = default;

void CNLAccountWidget::SetAccount(std::string strName)
{
    m_pUi->m_pLabelAccount->setText(Widgetry::ConvertToUnicode(strName));
}

QString CNLAccountWidget::GetAccountText() const
{
    return m_pUi->m_pLabelAccount->text();
}

void CNLAccountWidget::OnLogoutClicked()
{
    // Only the answer 1 goes on to the logout. The question is parented to the popup's parent, not
    // to the popup itself.
    if (Widgetry::CWarningDlg::CheckMessageInfo(tr("Information"), tr("Are you sure you want to logout?"),
                                                m_pParent) != 1)
        return;
    LogoutSkyvaneAccount();
}

} // namespace Talvix
