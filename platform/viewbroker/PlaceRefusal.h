#pragma once
// A manager plug-in's refusal of a place of the program folder (the one
// place rule, ProgramPlace.h, tells why), noted for the start's message box.
#include <QString>

namespace ViewBroker {

// A manager plug-in that refuses to start for a place of the program folder
// notes why, on the thread that runs its Init; the plug-in host takes it
// right after, so that the start names the place rather than a damaged
// database. Empty when none was noted.
void NotePluginRefusal(const QString &strWhy);
QString TakePluginRefusal();

} // namespace ViewBroker
