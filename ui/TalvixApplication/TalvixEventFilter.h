#pragma once
// The application's native event filter. It knows only the Windows message
// types; on X11 no such message arrives, so it answers false for every
// message and the program's key rules (Alt+F4, Ctrl+Print Screen) are kept
// on Qt key events in CTalvixApplication::notify.
#include <QAbstractNativeEventFilter>
#include <QObject>

namespace Talvix {

class CTalvixEventFilter : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    using QObject::QObject;

    // True swallows the message.
    bool nativeEventFilter(const QByteArray &eventType, void *pMessage, long *pResult) override;

signals:
    // A Windows message for the application to judge; its answer swallows it.
    bool SignalEventFilter(void *pMessage, long *pResult);
};

} // namespace Talvix
