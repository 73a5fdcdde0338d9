#pragma once
// Start and stop of the logic layer: the outside device libraries, the
// entity limits, the system settings, the local file index, the views and
// the device SDK's exception handler. Both run on the GUI thread, once per
// run: before any plug-in is loaded and after the plug-ins are released.

namespace talvix {

// -1 for a limit keeps its default; clientName may be null or empty (the
// name stays). True when this call started the layer: false when it was
// already started (nothing changes) or the device SDK did not start. Other
// failures do not stop the start-up.
bool InitLogical(int language, unsigned int maxGroups, unsigned int maxCameras,
                 unsigned int maxGroupCameras, const char *clientName);
// True when it stopped a started layer; false, calling nothing, otherwise.
bool UninitLogical();

// Device-SDK connect time-out and network environment of a network
// performance of 0, 1 or 2; false for any other value (nothing is set).
// A refused SDK call leaves {1, SDK code} as the last error and skips the
// call after it.
bool ApplyNetworkPerformance(int performance);
// How often and how persistently the device SDK checks logged-in devices.
// False with {1, SDK code} as the last error when the SDK refuses.
bool SetSDKCheckDeviceConfig();

} // namespace talvix
