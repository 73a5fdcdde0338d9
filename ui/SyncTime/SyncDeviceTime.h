#pragma once
// Sets the clock of a logged-in device to the computer's time, on the
// caller's thread (the device is asked and answers before this returns).

// False at once for login id -1 (the last error untouched). Otherwise true
// when the device took the time, else false with the access layer's
// {module, code} as the calling thread's last error.
bool RequestDeviceSyncTime(int nLoginID);

namespace Talvix {

// The same, under the name the device list knows it by.
inline bool SyncDeviceTime(int loginHandle)
{
    return RequestDeviceSyncTime(loginHandle);
}

} // namespace Talvix
