#pragma once
// Test hooks of the DevlinkSDK and DevlinkUtils stand-ins.
#include <string>
#include <vector>

namespace DevlinkTest {

// Back to the state at load: not initialised, no logins, no broadcast, no
// callbacks, nothing injected, no log folder; undelivered exceptions dropped.
// Waits for a callback under way. Must not be called from a callback.
void Reset();

// The next `times` calls of function (its C name, "DLK_SetConnectTime",
// "DLKU_Init", ...) fail with code (DevlinkUtils has no error code: only the
// failure counts); times < 0: every call until Reset.
void InjectError(const std::string &function, unsigned int code, int times = 1);

// DLK_GetDVRConfig: the next call with that command and channel (times
// < 0: every one until Reset) answers these bytes, on any login, in place of
// the device's record (cut or zero-filled to the record's size). The
// record of one output fails alone when "DLK_GetDVRConfig <command>
// <channel>" is given to InjectError.
void ScriptConfig(unsigned int command, int channel, const std::vector<unsigned char> &bytes, int times = -1);

// Calls the exception callback with these values on the SDK's callback
// thread, after every exception raised before. Dropped when no callback is
// set when its turn comes.
void RaiseException(unsigned long type, long userId, long handle);
// Waits until everything raised or sent before has been delivered.
void WaitForCallbacks();

// Device loss: the device goes offline in the simulated network and every
// login to it gets DLK_EXCEPTION_EXCHANGE (login id, handle -1). False when
// the network has no such device.
bool LoseDevice(const std::string &serial);

// Sends captured audio to every device in the broadcast and to the data
// callback of DLK_ClientAudioStart_V30 (on the callback thread). Answers
// the number of devices that got it: 0 when the capture is not running.
int SendCapturedAudio(const std::vector<unsigned char> &data);

struct BroadcastMember
{
    int handle = -1;
    int userId = -1;
    unsigned int voiceChannel = 0;
    std::string serial;
    unsigned long long bytesSent = 0;
};

bool IsInitialised();
bool IsUtilsInitialised();
bool IsAudioCaptureRunning();
std::vector<int> LoginIds();
std::vector<BroadcastMember> Broadcast();
// DLK_SetLogToFile's and DLKU_SetLogToFile's folders, empty until set.
std::string LogDir();
std::string UtilsLogDir();

} // namespace DevlinkTest
