/*
 * Packs a view request into a custom Qt event and unpacks it again. The event class is private to
 * this code, so the create and read functions are the only way in and out, and both use the same
 * integer keys.
 */
#include "ViewRequestEvent.h"

#include <QMap>
#include <QVariant>

namespace Talvix {

namespace {

// Until the shared widgets' CCustomEvent (with its CMultiPairData) is here:
// the same keyed values in an event of the same type.
class CViewRequestEvent : public QEvent
{
public:
    CViewRequestEvent() : QEvent(static_cast<QEvent::Type>(kViewRequestEventType)) {}
    // Keys are reduced to int; a second value under the same key replaces the first.
    void InsertPairData(const QVariant &key, const QVariant &value) { m_data.insert(key.toInt(), value); }
    QVariant GetPairData(const QVariant &key) const { return m_data.value(key.toInt()); }

private:
    QMap<int, QVariant> m_data;
};

} // namespace

QEvent *CreateViewRequestEvent(const QString &strFrameID, const QString &strPluginPID, bool bNewFrame)
{
    auto *event = new CViewRequestEvent;
    event->InsertPairData(kViewRequestFrameIDKey, strFrameID);
    event->InsertPairData(kViewRequestPluginPIDKey, strPluginPID);
    // The presence of the key marks the request, not its value: an ordinary request has no such
    // key.
    if (bNewFrame)
        event->InsertPairData(kViewRequestNewFrameKey, QVariant(0u));
    return event;
}

bool ReadViewRequestEvent(const QEvent *pEvent, QString &strFrameID, QString &strPluginPID)
{
    // The cast gives null for a null event and for a foreign class that uses the same type number.
    // Both return false with the caller's strings untouched.
    const auto *event = dynamic_cast<const CViewRequestEvent *>(pEvent);
    if (event == nullptr || static_cast<int>(pEvent->type()) != kViewRequestEventType)
        return false;
    strFrameID = event->GetPairData(kViewRequestFrameIDKey).toString();
    strPluginPID = event->GetPairData(kViewRequestPluginPIDKey).toString();
    return true;
}

} // namespace Talvix
