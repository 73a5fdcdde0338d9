#pragma once
// What the start tells of a working file of the program folder that it
// does not use, beyond what the one place rule (ProgramPlace.h) says: a link
// of the operator's that leads nowhere (a disk that is not mounted), where
// a fresh file made behind it would hide what the disk holds; and a manager
// plug-in's refusal of a place, noted for the start's message box.
#include <string>

#include <QString>

namespace ViewBroker {

// The place relative of the program folder program is a link whose chain
// ends at nothing: true, with the path it leads to in target.
bool IsLinkToNowhere(const std::string &program, const std::string &relative, std::string &target);

// ""<relative>" in the program folder is a link to <target>, which is not
// there". No closing full stop: callers go on after it.
QString LinkToNowhereText(const std::string &relative, const std::string &target);

// A manager plug-in that refuses to start for a place of the program folder
// notes why, on the thread that runs its Init; the plug-in host takes it
// right after, so that the start names the place rather than a damaged
// database. Empty when none was noted.
void NotePluginRefusal(const QString &strWhy);
QString TakePluginRefusal();

} // namespace ViewBroker
