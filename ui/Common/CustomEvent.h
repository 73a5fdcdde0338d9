#pragma once
// The event through which one window asks another, synchronously, to do
// something described by keyed values. It only carries the values; the
// receiver reads them. GUI thread only: sent with QCoreApplication::sendEvent
// from the sender's stack.
#include <QEvent>

#include "widgetry/MultiPairData.h"

namespace Talvix {

class CCustomEvent : public QEvent, public Widgetry::CMultiPairData
{
public:
    // The view request: asks the window that hosts a plug-in's view to show it.
    static constexpr int kViewRequestType = 1102;
    // Its integer keys.
    enum EKey {
        kKeyViewName = 2356,   // the view name (frame ID), text
        kKeyPluginName = 2357, // the plug-in name (plug-in PID), text
        kKeyNewFrame = 2358,   // an unsigned 0, in a request for a new frame only
    };

    // Type QEvent::User (1000).
    CCustomEvent();
    explicit CCustomEvent(QEvent::Type type);
    CCustomEvent(const CCustomEvent &other);
    CCustomEvent &operator=(const CCustomEvent &other) = default;
    ~CCustomEvent() override;
};

} // namespace Talvix
