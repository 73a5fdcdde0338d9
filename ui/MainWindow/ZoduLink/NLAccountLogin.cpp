/*
 * Keeps the cloud button in step with the account and runs a login from a click to the arrival of
 * the device list. A click opens the account popup when the device manager reports an account
 * name; otherwise it leads to the login, by way of the region popup on a non-Chinese client.
 * Account events arrive through the observer callback, are re-emitted as a signal and end in one
 * slot, which sets the look and the flag that the login's wait polls.
 */
#include "NLAccountLogin.h"

#include <QCoreApplication>
#include <QStyle>
#include <QWidget>

#include "NLAccountWidget.h"
#include "RegionSelectWidget.h"
#include "SkyvaneLogin.h"
#include "viewbroker/InformationMgr.h"
#include "viewbroker/PublicClientController.h"

namespace Talvix {

CNLAccountLogin::CNLAccountLogin(QWidget *pButton, QWidget *pParent)
    : QObject(pParent), m_pNLBtn(pButton), m_pParentWidget(pParent)
{
    // An event emitted on another thread is queued to this object, and Qt can queue only argument
    // types its meta system knows.
    ViewBroker::CSkyvaneAccountEvent::RegisterMetaType();
    std::string name;
    ObserveSkyvaneAccount(this, true, &name);
    SetLoginLook(!name.empty());
    if (m_pNLBtn)
        connect(m_pNLBtn.data(), SIGNAL(clicked()), this, SLOT(OnNLBtnClicked()));
    connect(this, &CNLAccountLogin::SignalSkyvaneAccountEvent, this, &CNLAccountLogin::OnSkyvaneAccountEvent);
}

CNLAccountLogin::~CNLAccountLogin()
{
    // After the plug-ins are released there is no manager: nothing to undo.
    ObserveSkyvaneAccount(this, false);
}

// Touches no widget, as it runs on the account's thread: the parameter is wrapped in an event
// value and the slot does the rest on the GUI thread.
void CNLAccountLogin::UpdateSkyvaneAccountState(const talvix::IAbstractSkyvaneAccountObserver::Param &param)
{
    emit SignalSkyvaneAccountEvent(ViewBroker::CSkyvaneAccountEvent(param));
}

void CNLAccountLogin::OnNLBtnClicked()
{
    talvix::IAbstractDeviceManager *manager = ZoduDeviceManager();
    if (!m_pNLBtn || manager == nullptr)
        return;
    std::string name;
    manager->GetCloudAccountName(name);
    if (!name.empty()) {
        // Created on first use and then reused; the parent widget owns it.
        if (m_pAccountWidget == nullptr)
            m_pAccountWidget = new CNLAccountWidget(m_pParentWidget);
        m_pAccountWidget->setObjectName(QStringLiteral("m_pNLAccountWidget"));
        m_pAccountWidget->SetAccount(name);
        ShowBelowButton(m_pAccountWidget);
        return;
    }
    if (IsChineseClient()) {
        OnNLLogin();
        return;
    }
    if (m_pRegionWidget == nullptr) {
        m_pRegionWidget = new CRegionSelectWidget(m_pParentWidget);
        // Connected only on creation, since a second connection would start two logins for one OK.
        connect(m_pRegionWidget, SIGNAL(SignalOK()), this, SLOT(OnNLLogin()));
    }
    m_pRegionWidget->setObjectName(QStringLiteral("m_pRegionSelectWidget"));
    m_pRegionWidget->LoadRegions();
    ShowBelowButton(m_pRegionWidget);
}

void CNLAccountLogin::OnNLLogin()
{
    // Without a region popup, as on a Chinese client, a null pointer is passed and no area is set.
    QString areaId;
    if (m_pRegionWidget != nullptr)
        areaId = QString::number(m_pRegionWidget->GetSelectedAreaId());
    std::string name;
    if (!RunSkyvaneLogin(m_pRegionWidget != nullptr ? &areaId : nullptr, m_pParentWidget, name))
        return;
    // Cleared before the wait, or the value left by an earlier login would end it at once.
    m_bDeviceListArrived.store(false);
    WaitForDeviceList(m_bDeviceListArrived, m_pParentWidget);
}

void CNLAccountLogin::OnSkyvaneAccountEvent(ViewBroker::CSkyvaneAccountEvent eventAccount)
{
    switch (eventAccount.m_nEventKind) {
    case ViewBroker::CSkyvaneAccountEvent::KIND_DEVICE_LIST_READ:
        m_bDeviceListArrived.store(true);
        SetLoginLook(true);
        break;
    case ViewBroker::CSkyvaneAccountEvent::KIND_DEVICE_LIST_FAILED: {
        // A failure sets the flag too, so the wait ends now instead of running to its limit.
        m_bDeviceListArrived.store(true);
        SetLoginLook(false);
        LogoutSkyvaneAccount();
        ViewBroker::CPublicClientController *controller = ViewBroker::CPublicClientController::Instance();
        const QString error =
            controller ? controller->GetErrorInfoByCode(eventAccount.m_nErrorModule, eventAccount.m_nErrorCode)
                       : QString();
        ViewBroker::CInformationMgr::ShowLastErrorInfo(
            error, QString(), QCoreApplication::translate("QObject", "Getting the device list failed."),
            m_pParentWidget);
        break;
    }
    case ViewBroker::CSkyvaneAccountEvent::KIND_LOGGED_OUT:
        SetLoginLook(false);
        break;
    default:
        break;
    }
}

// The style rules can select by object name, but Qt does not reapply them when the name changes;
// unpolish and polish force that.
void CNLAccountLogin::SetLoginLook(bool bLoggedIn)
{
    if (!m_pNLBtn)
        return;
    m_pNLBtn->setObjectName(bLoggedIn ? QStringLiteral("m_pNLBtn_Login") : QStringLiteral("m_pNLBtn_NotLogin"));
    m_pNLBtn->style()->unpolish(m_pNLBtn);
    m_pNLBtn->style()->polish(m_pNLBtn);
    m_pNLBtn->update();
}

void CNLAccountLogin::ShowBelowButton(QWidget *pPopup)
{
    // Lines up the right edges: with a button 40 wide and 30 high and a popup 200 wide, the popup
    // starts at x = 40 - 200 = -160, y = 30 in button coordinates.
    const QPoint point = m_pNLBtn->mapToGlobal(QPoint(m_pNLBtn->width() - pPopup->width(), m_pNLBtn->height()));
    pPopup->move(point);
    pPopup->show();
}

} // namespace Talvix
