#pragma once
// A cloud account notification as a Qt event, so that it can be queued from
// the account's thread to the GUI thread: its kind (1 device list read, 2
// device list failed, 3 logged out), error module and error code.
#include <QEvent>
#include <QMetaType>

#include "DeviceManagerInterface.h"

namespace ViewBroker {

class CSkyvaneAccountEvent : public QEvent
{
public:
    enum { KIND_DEVICE_LIST_READ = 1, KIND_DEVICE_LIST_FAILED = 2, KIND_LOGGED_OUT = 3 };

    CSkyvaneAccountEvent();
    explicit CSkyvaneAccountEvent(const talvix::IAbstractSkyvaneAccountObserver::Param &param);
    CSkyvaneAccountEvent(const CSkyvaneAccountEvent &other);
    CSkyvaneAccountEvent &operator=(const CSkyvaneAccountEvent &other);
    ~CSkyvaneAccountEvent() override = default;

    static QEvent::Type EventType();
    // Registers the type under "ViewBroker::CSkyvaneAccountEvent" for queued
    // connections; safe to call more than once.
    static int RegisterMetaType();

    int m_nEventKind = 0;
    int m_nErrorModule = 0;
    int m_nErrorCode = 0;
};

} // namespace ViewBroker

Q_DECLARE_METATYPE(ViewBroker::CSkyvaneAccountEvent)
