#pragma once
// The main window's cloud-account login: the cloud button's look (logged in
// or not), what a click on it opens (the account, or the region choice
// before a login) and the account's events, which it observes itself.
#include <atomic>

#include <QObject>
#include <QPointer>

#include "DeviceManagerInterface.h"
#include "viewbroker/SkyvaneAccountEvent.h"

class QWidget;

namespace Talvix {

class CRegionSelectWidget;
class CNLAccountWidget;

class CNLAccountLogin : public QObject, public talvix::IAbstractSkyvaneAccountObserver
{
    Q_OBJECT

public:
    // pButton: the cloud button (may be null); pParent: the main window, the
    // parent of the popups, the wait dialog and of this object.
    CNLAccountLogin(QWidget *pButton, QWidget *pParent);
    ~CNLAccountLogin() override;

    // Account thread.
    void UpdateSkyvaneAccountState(const talvix::IAbstractSkyvaneAccountObserver::Param &param) override;

    CRegionSelectWidget *RegionWidget() const { return m_pRegionWidget; }
    CNLAccountWidget *AccountWidget() const { return m_pAccountWidget; }

signals:
    void SignalSkyvaneAccountEvent(ViewBroker::CSkyvaneAccountEvent eventAccount);

public slots:
    void OnNLBtnClicked();
    void OnNLLogin();
    void OnSkyvaneAccountEvent(ViewBroker::CSkyvaneAccountEvent eventAccount);

private:
    void SetLoginLook(bool bLoggedIn);
    // Moves the popup so that its top-left corner lies below the button's
    // right edge, and shows it.
    void ShowBelowButton(QWidget *pPopup);

    QPointer<QWidget> m_pNLBtn;
    QWidget *m_pParentWidget;
    CRegionSelectWidget *m_pRegionWidget = nullptr;
    CNLAccountWidget *m_pAccountWidget = nullptr;
    std::atomic<bool> m_bDeviceListArrived{false};
};

} // namespace Talvix
