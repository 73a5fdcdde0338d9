/*
 * Registers the event class with Qt's meta-type system under the name "CCustomEvent&" from each
 * constructor, so the name is known as soon as one event exists.
 */
#include "CustomEvent.h"

#include <QMetaType>

namespace Talvix {

namespace {
void RegisterMetaType()
{
    qRegisterMetaType<CCustomEvent>("CCustomEvent&");
}
} // namespace

CCustomEvent::CCustomEvent() : QEvent(QEvent::User)
{
    RegisterMetaType();
}

CCustomEvent::CCustomEvent(QEvent::Type type) : QEvent(type)
{
    RegisterMetaType();
}

CCustomEvent::CCustomEvent(const CCustomEvent &other) : QEvent(other), Widgetry::CMultiPairData(other)
{
    RegisterMetaType();
}

CCustomEvent::~CCustomEvent() = default;

} // namespace Talvix
