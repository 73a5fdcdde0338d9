// DevlinkSDK's alarm outputs over the simulated device network: the
// configuration records that describe them, their states and the switch.
#include <algorithm>
#include <cstring>
#include <string>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkInternal.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkSessions.h"
#include "devlink/DevlinkTest.h"

using Devlink::details::Fail;
using Devlink::details::Precheck;

namespace {

// Answers the alarm-output calls from a fresh copy of the device behind a login. A configuration
// request is checked, then filled either from an answer scripted by a test or from a record built
// out of the device's tables. The state call reads the on flags of the same tables, and the switch
// call changes them in the simulated network, so later state calls see the change. The scripts
// have a mutex of their own, separate from the session state, and DevlinkTest::Reset clears them
// through ResetAlarmScripts.
constexpr const char *kSdk = "DevlinkSDK";
// Where the name of an output lies in its 280-byte record.
constexpr size_t kAlarmOutNameOffset = 4;
// Includes the terminating zero, so a name has at most 31 characters.
constexpr size_t kAlarmOutNameSize = 32;

// A prepared answer that takes the place of the device's own record for one command and channel.
struct Script
{
    // May be of any length; DLK_GetDVRConfig cuts it or pads it with zeros to the record's size.
    std::vector<unsigned char> bytes;
    // Answers left to give; zero or a negative number means without limit.
    int times = -1;
};

struct Scripts
{
    std::mutex mutex;
    std::map<std::pair<unsigned int, int>, Script> answers; // command, channel
};

Scripts &TheScripts()
{
    static Scripts *scripts = new Scripts; // outlives every caller at exit
    return *scripts;
}

// Copies the answer out under the lock and uses up one of its turns. False leaves bytes as they
// were.
bool TakeScript(unsigned int command, int channel, std::vector<unsigned char> &bytes)
{
    Scripts &s = TheScripts();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.answers.find({command, channel});
    if (it == s.answers.end())
        return false;
    bytes = it->second.bytes;
    // With times 2, the first call leaves 1 and the second reaches 0 and removes the script, so a
    // third gets the device's own record. A count that starts at 0 or below is not decremented.
    if (it->second.times > 0 && --it->second.times == 0)
        s.answers.erase(it);
    return true;
}

// Lowest byte first, whatever the byte order of the machine: 280 (0x118) becomes 18 01 00 00.
void PutUint32(unsigned char *at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Also the test for a known command: 0 means unknown, and DLK_GetDVRConfig refuses it.
unsigned int RecordSize(unsigned int command)
{
    switch (command) {
    case DLK_GET_DEVICECFG_V40:
        return DLK_DEVICECFG_V40_SIZE;
    case DLK_GET_ALARMOUTCFG_V30:
        return DLK_ALARMOUTCFG_V30_SIZE;
    case DLK_GET_IPALARMOUTCFG:
        return DLK_IPALARMOUTCFG_SIZE;
    default:
        return 0;
    }
}

// Whether the device has output number n: analog 0..count-1, IP 32 + k.
bool HasOutput(const DeviceSim::Device &device, int n)
{
    if (n >= 0 && n < static_cast<int>(device.alarmOutputs.size()))
        return true;
    // With 4 analog and 2 IP outputs, 0 to 3 and 32 to 33 exist. Number 4 gives k = -28 and 34
    // gives k = 2, and both are refused.
    const int k = n - 32;
    return k >= 0 && k < static_cast<int>(device.ipAlarmOutputs.size());
}

// The device's record of that command; false when it has no such output.
bool DeviceRecord(const DeviceSim::Device &device, unsigned int command, int channel,
                  std::vector<unsigned char> &record)
{
    // Everything starts at zero, so the cases below write only the bytes that carry something.
    record.assign(RecordSize(command), 0);
    switch (command) {
    case DLK_GET_DEVICECFG_V40:
        PutUint32(record.data(), DLK_DEVICECFG_V40_SIZE);
        record[DLK_DEVICECFG_ALARMOUT_NUM] = static_cast<unsigned char>(device.alarmOutputs.size());
        record[DLK_DEVICECFG_IPALARMOUT_FLAG] = device.ipAlarmOutputs.empty() ? 0 : 1;
        return true;
    case DLK_GET_ALARMOUTCFG_V30: {
        if (!HasOutput(device, channel))
            return false;
        PutUint32(record.data(), DLK_ALARMOUTCFG_V30_SIZE);
        const std::string name = "Alarm output " + std::to_string(channel);
        // The copy stops at 31 bytes, and the zero fill supplies the terminator. "Alarm output 32"
        // takes 15 bytes from offset 4.
        std::memcpy(record.data() + kAlarmOutNameOffset, name.data(),
                    std::min(name.size(), kAlarmOutNameSize - 1));
        return true;
    }
    case DLK_GET_IPALARMOUTCFG: {
        PutUint32(record.data(), static_cast<uint32_t>(device.ipAlarmOutputs.size()));
        for (size_t k = 0; k < device.ipAlarmOutputs.size() && k < DLK_MAX_IP_ALARMOUT; ++k) {
            // Entry 2 starts at 4 + 20 * 2 = 44. The last one, 63, starts at 1264 and ends exactly
            // at the record's 1284 bytes, so the loop's limit keeps the writes inside.
            unsigned char *entry = record.data() + DLK_IPALARMOUT_HEAD + DLK_IPALARMOUT_ENTRY * k;
            entry[0] = static_cast<unsigned char>(device.ipAlarmOutputs[k].ipDevice);
            entry[1] = static_cast<unsigned char>(device.ipAlarmOutputs[k].output);
        }
        return true;
    }
    default:
        return false;
    }
}

// The device of a login, online; 0, or the code to fail with.
unsigned int LoginDevice(int lUserID, DeviceSim::Device *device)
{
    // The login holds only a serial, so the device is looked up anew for each call and its current
    // state is seen. A device that has gone offline since the login gives DLK_ERR_CONNECT.
    std::string serial;
    if (!Devlink::GetLoginDevice(lUserID, &serial))
        return DLK_ERR_INVALID_USER;
    if (!DeviceSim::CDeviceNetwork::Instance().FindBySerial(serial, device) || !device->online)
        return DLK_ERR_CONNECT;
    return DLK_ERR_NONE;
}

} // namespace

extern "C" {

int DLK_GetDVRConfig(int lUserID, unsigned int dwCommand, int lChannel, void *lpOutBuffer,
                     unsigned int dwOutBufferSize, unsigned int *lpBytesReturned)
{
    CallRecorder::Record(kSdk, "DLK_GetDVRConfig", CallRecorder::Args(lUserID, dwCommand, lChannel, dwOutBufferSize));
    if (const unsigned int code = Precheck("DLK_GetDVRConfig"))
        return Fail(code);
    unsigned int injected = 0;
    // A second chance to inject, after the one by function name alone: the key "DLK_GetDVRConfig
    // 1026 3" fails only that command on that channel.
    if (Devlink::details::TakeInjection(
            "DLK_GetDVRConfig " + std::to_string(dwCommand) + " " + std::to_string(lChannel), &injected))
        return Fail(injected);
    const unsigned int size = RecordSize(dwCommand);
    // Checked before the login and the script, so a refused buffer does not use up a scripted
    // answer. A larger buffer is fine; only the record's size is written.
    if (size == 0 || lpOutBuffer == nullptr || dwOutBufferSize < size)
        return Fail(DLK_ERR_PARAMETER);
    DeviceSim::Device device;
    if (const unsigned int code = LoginDevice(lUserID, &device))
        return Fail(code);
    std::vector<unsigned char> record;
    // A script goes before the device's tables, so it can also answer for an output the device
    // does not have. The login must still be valid and the device online.
    if (TakeScript(dwCommand, lChannel, record))
        record.resize(size, 0);
    else if (!DeviceRecord(device, dwCommand, lChannel, record))
        return Fail(DLK_ERR_CHANNEL);
    std::memset(lpOutBuffer, 0, size);
    std::memcpy(lpOutBuffer, record.data(), size);
    // Reached on success only; after a failure neither the buffer nor the count has been changed.
    if (lpBytesReturned != nullptr)
        *lpBytesReturned = size;
    return 1;
}

int DLK_GetAlarmOut_V30(int lUserID, DLK_ALARMOUTSTATUS_V30 *lpAlarmOutState)
{
    CallRecorder::Record(kSdk, "DLK_GetAlarmOut_V30", CallRecorder::Args(lUserID, lpAlarmOutState ? "state" : "null"));
    if (const unsigned int code = Precheck("DLK_GetAlarmOut_V30"))
        return Fail(code);
    if (lpAlarmOutState == nullptr)
        return Fail(DLK_ERR_PARAMETER);
    DeviceSim::Device device;
    if (const unsigned int code = LoginDevice(lUserID, &device))
        return Fail(code);
    DLK_ALARMOUTSTATUS_V30 state;
    std::memset(&state, 0, sizeof state);
    // Analog outputs fill bytes 0 to 31 at most, which keeps them clear of the IP outputs from
    // byte 32 on.
    for (size_t i = 0; i < device.alarmOutputs.size() && i < 32; ++i)
        state.Output[i] = device.alarmOutputs[i].on ? 1 : 0;
    // The limit of 64 makes 32 + 63 = 95 the last byte written, the end of the array. Bytes of
    // outputs that do not exist stay 0, the same as outputs that are off.
    for (size_t k = 0; k < device.ipAlarmOutputs.size() && k < DLK_MAX_IP_ALARMOUT; ++k)
        state.Output[32 + k] = device.ipAlarmOutputs[k].on ? 1 : 0;
    std::memcpy(lpAlarmOutState, &state, sizeof state);
    return 1;
}

int DLK_SetAlarmOut(int lUserID, int lAlarmOutPort, int lAlarmOutStatic)
{
    CallRecorder::Record(kSdk, "DLK_SetAlarmOut", CallRecorder::Args(lUserID, lAlarmOutPort, lAlarmOutStatic));
    if (const unsigned int code = Precheck("DLK_SetAlarmOut"))
        return Fail(code);
    // Other values are refused before the login is looked at, so a bad value with a bad login
    // gives DLK_ERR_PARAMETER.
    if (lAlarmOutStatic != 0 && lAlarmOutStatic != 1)
        return Fail(DLK_ERR_PARAMETER);
    DeviceSim::Device device;
    if (const unsigned int code = LoginDevice(lUserID, &device))
        return Fail(code);
    if (!HasOutput(device, lAlarmOutPort))
        return Fail(DLK_ERR_CHANNEL);
    const bool on = lAlarmOutStatic == 1;
    // device is a copy, so the switch has to be made on the network's own entry. The bounds are
    // tested again there, because the tables may have changed since the copy was taken.
    const bool changed = DeviceSim::CDeviceNetwork::Instance().Update(device.serial, [&](DeviceSim::Device &d) {
        if (lAlarmOutPort < 32 && lAlarmOutPort < static_cast<int>(d.alarmOutputs.size()))
            d.alarmOutputs[static_cast<size_t>(lAlarmOutPort)].on = on;
        else if (lAlarmOutPort >= 32 && lAlarmOutPort - 32 < static_cast<int>(d.ipAlarmOutputs.size()))
            d.ipAlarmOutputs[static_cast<size_t>(lAlarmOutPort - 32)].on = on;
    });
    // Update answers false when the change could not be made, which is reported like a device that
    // cannot be reached.
    return changed ? 1 : Fail(DLK_ERR_CONNECT);
}

} // extern "C"

namespace Devlink {
namespace details {

void ResetAlarmScripts()
{
    Scripts &s = TheScripts();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.answers.clear();
}

} // namespace details
} // namespace Devlink

namespace DevlinkTest {

void ScriptConfig(unsigned int command, int channel, const std::vector<unsigned char> &bytes, int times)
{
    Scripts &s = TheScripts();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Replaces an earlier script for the same command and channel together with its remaining
    // count. The channel must equal the one the client will pass, for example -1 for the device
    // configuration.
    s.answers[{command, channel}] = Script{bytes, times};
}

} // namespace DevlinkTest
