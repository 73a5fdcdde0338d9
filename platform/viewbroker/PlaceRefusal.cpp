/*
 * Passes a refusal text between calls on one thread; the latest note wins.
 */
#include "viewbroker/PlaceRefusal.h"

namespace ViewBroker {

namespace {
thread_local QString t_pluginRefusal;
} // namespace

void NotePluginRefusal(const QString &strWhy) { t_pluginRefusal = strWhy; }

QString TakePluginRefusal()
{
    QString why;
    // Swapping empties the slot, so no later take repeats it.
    why.swap(t_pluginRefusal);
    return why;
}

} // namespace ViewBroker
