#pragma once
// How the user hears of a device's cameras whose rows did not reach "Entity"
// (a device's burst whose commit failed, a camera whose row a locked or
// failing file refused, the start's making of the cameras missing). The
// entity model shows nothing itself: the observer hub sets the notice while
// it lives. The failure is logged where it happens; the notice names the
// cameras' groups. Such a camera is made at the next start, when the plug-in
// host finds an enabled channel without one.
#include <functional>
#include <string>
#include <vector>

namespace talvix {
namespace UnsavedCameras {

typedef std::function<void(const std::vector<std::string> &groupNames)> Notice;

// An empty notice tells nothing (no hub, or at exit).
void SetNotice(Notice notice);
void Tell(const std::vector<std::string> &groupNames);

} // namespace UnsavedCameras
} // namespace talvix
