/*
 * Carries an account notification's kind, error module and error code in a QEvent with its own
 * type number. The event built from a Param copies the three integers and keeps no reference to
 * it, so the Param may go once the constructor returns.
 */
#include "viewbroker/SkyvaneAccountEvent.h"

namespace ViewBroker {

QEvent::Type CSkyvaneAccountEvent::EventType()
{
    // The static makes the registration run once; a second registerEventType call would give a
    // different number and handlers comparing types would miss events.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

int CSkyvaneAccountEvent::RegisterMetaType()
{
    static const int id = qRegisterMetaType<CSkyvaneAccountEvent>("ViewBroker::CSkyvaneAccountEvent");
    return id;
}

CSkyvaneAccountEvent::CSkyvaneAccountEvent() : QEvent(EventType()) {}

CSkyvaneAccountEvent::CSkyvaneAccountEvent(const talvix::IAbstractSkyvaneAccountObserver::Param &param)
    : QEvent(EventType()), m_nEventKind(param.nEventKind), m_nErrorModule(param.nErrorModule),
      m_nErrorCode(param.nErrorCode)
{
}

CSkyvaneAccountEvent::CSkyvaneAccountEvent(const CSkyvaneAccountEvent &other)
    : QEvent(other), m_nEventKind(other.m_nEventKind), m_nErrorModule(other.m_nErrorModule),
      m_nErrorCode(other.m_nErrorCode)
{
}

CSkyvaneAccountEvent &CSkyvaneAccountEvent::operator=(const CSkyvaneAccountEvent &other)
{
    QEvent::operator=(other);
    m_nEventKind = other.m_nEventKind;
    m_nErrorModule = other.m_nErrorModule;
    m_nErrorCode = other.m_nErrorCode;
    return *this;
}

} // namespace ViewBroker
