#pragma once
// Shared between the plug-in tests and the test plug-ins (one shared library
// in the process): the calls the plug-ins receive, in order across plug-ins,
// and objects handed between the test and the plug-ins by name.
#include <functional>
#include <string>
#include <vector>

namespace talvix {
namespace plugintest {

// Calls are recorded as "<plug-in name>:<operation>".
void Record(const std::string &call);
std::vector<std::string> Calls();
void ClearCalls();

// Called after each record on the recording thread, outside the hub's lock,
// so that a test can look at the host's state at the moment of a call.
void SetHook(const std::function<void(const std::string &)> &hook);

// The test hands plug-ins objects (a device manager is stored as an
// IBaseAbstractDeviceManager pointer); plug-ins store every pointer they are
// given under "<plug-in name>:<operation>".
void SetObject(const std::string &key, void *object);
void *GetObject(const std::string &key);

// Forgets calls, hook and objects.
void Reset();

} // namespace plugintest
} // namespace talvix
