#include "DeviceWizzardSkyvaneAccountObserver.h"

#include "SkyvaneLogin.h"

namespace DeviceWizzard {


CDeviceWizzardSkyvaneAccountObserver::CDeviceWizzardSkyvaneAccountObserver(QObject *pParent) : QObject(pParent)
{
    ViewBroker::CSkyvaneAccountEvent::RegisterMetaType();
    // Registered too, so that a State emitted on the account's thread can be
    // queued; the page's wait still ends on the event.
    qRegisterMetaType<talvix::IAbstractSkyvaneAccountObserver::State>(
        "talvix::IAbstractSkyvaneAccountObserver::State");
    Talvix::ObserveSkyvaneAccount(this, true);
}

CDeviceWizzardSkyvaneAccountObserver::~CDeviceWizzardSkyvaneAccountObserver()
{
    Talvix::ObserveSkyvaneAccount(this, false);
}

void CDeviceWizzardSkyvaneAccountObserver::UpdateSkyvaneAccountState(
    const talvix::IAbstractSkyvaneAccountObserver::Param &param)
{
    if (param.state == STATE_LOGGED_OUT)
        return;
    emit SignalSkyvaneAccountLoginState(param.state);
    const ViewBroker::CSkyvaneAccountEvent event(param);
    emit SignalSkyvaneAccountEvent(event);
}

} // namespace DeviceWizzard
