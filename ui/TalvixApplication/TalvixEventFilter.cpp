/*
 * Hands Windows messages to the connected slot and returns its answer to Qt as the filter's.
 */
#include "TalvixEventFilter.h"

namespace Talvix {

bool CTalvixEventFilter::nativeEventFilter(const QByteArray &eventType, void *pMessage, long *pResult)
{
    if (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG")
        return false;
    return emit SignalEventFilter(pMessage, pResult);
}

} // namespace Talvix
