#pragma once
// How the user hears of a device's cameras and groups whose rows did not
// reach "Entity" (a device's burst whose commit failed, a camera whose row a
// locked or failing file refused, the start's making of the cameras
// missing), or did not leave it (the start's removal of the cameras of a
// channel, or the group of a device, that is gone). The entity model shows
// nothing itself: the observer hub sets the notice while it lives. The
// failure is logged where it happens; the notice names the groups. The next
// start repairs each: the plug-in host makes a group for a device without
// one and a camera for an enabled channel without one, and removes again
// what its device no longer has.
#include <functional>
#include <string>
#include <vector>

namespace talvix {
namespace UnsavedCameras {

// What did not reach the file.
enum class What {
    kNewCameras,         // cameras made for a device's channels
    kGoneChannelCameras, // the removal of cameras whose channels are gone
    kGoneDeviceGroup,    // the removal of a group whose device is gone
    kMissingDeviceGroup, // the group of a device that has none (named by the device)
};

typedef std::function<void(const std::vector<std::string> &groupNames, What what)> Notice;

// An empty notice tells nothing (no hub, or at exit).
void SetNotice(Notice notice);
void Tell(const std::vector<std::string> &groupNames, What what);

} // namespace UnsavedCameras
} // namespace talvix
