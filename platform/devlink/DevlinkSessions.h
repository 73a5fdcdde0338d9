#pragma once
// What the SDK knows of its logins, for the components built on it (the
// device access layer).
#include <string>

namespace Devlink {

// The serial of the device that login id lUserID is logged in to.
bool GetLoginDevice(int lUserID, std::string *serial);

} // namespace Devlink
