#pragma once
// The cloud page's observer of the cloud account: turns the account's
// notifications (on the account's thread) into signals that reach the page
// on the GUI thread. A logged-out notification (State 2) is not passed on.
#include <QObject>

#include "DeviceManagerInterface.h"
#include "viewbroker/SkyvaneAccountEvent.h"

namespace DeviceWizzard {

class CDeviceWizzardSkyvaneAccountObserver : public QObject, public talvix::IAbstractSkyvaneAccountObserver
{
    Q_OBJECT

public:
    // Registers with the account object when the device manager hands one
    // out; otherwise never.
    explicit CDeviceWizzardSkyvaneAccountObserver(QObject *pParent = nullptr);
    ~CDeviceWizzardSkyvaneAccountObserver() override;

    void UpdateSkyvaneAccountState(const talvix::IAbstractSkyvaneAccountObserver::Param &param) override;

signals:
    void SignalSkyvaneAccountLoginState(const talvix::IAbstractSkyvaneAccountObserver::State &state);
    void SignalSkyvaneAccountEvent(const ViewBroker::CSkyvaneAccountEvent &eventAccount);
};

} // namespace DeviceWizzard

Q_DECLARE_METATYPE(talvix::IAbstractSkyvaneAccountObserver::State)
