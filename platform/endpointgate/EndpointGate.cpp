/*
 * Answers the access layer's calls from one process-wide state and the simulated device network.
 * Each dal call records itself first; start and clock setting then ask TakeInjected for a planned
 * failure before they do any work. A clock setting turns the login id into a device serial and the
 * serial into a network call. The EndpointGateTest hooks edit the same state under the same mutex,
 * and that mutex is not recursive, so code holding it must not call back into a function that
 * locks it.
 */
#include "endpointgate/EndpointGate.h"
#include "endpointgate/EndpointGateTest.h"

#include <map>
#include <mutex>
#include <string>

#include "callrecorder/CallRecorder.h"
#include "devicesim/DeviceNetwork.h"
#include "devlink/DevlinkSDK.h"
#include "devlink/DevlinkSessions.h"
#include "endpointgate/EndpointGateInternal.h"

namespace {

constexpr const char *kComponent = "EndpointGate";
constexpr const char *kInit = "dal::EndpointGateInit";
constexpr const char *kSyncTime = "dal::DeviceSyncTime::RequestSyncTime";

struct State
{
    std::mutex mutex;
    bool started = false;
    int language = 0;
    struct Injected
    {
        int module = 0;
        int code = 0;
        int times = 0; // < 0: every call
    };
    std::map<std::string, Injected> injected;
    std::map<unsigned int, int> categories; // device type code -> category, when not 0
};

// Allocated once and not destroyed, so a call made while static objects are torn down still finds
// it.
State &TheState()
{
    static State *state = new State;
    return *state;
}

} // namespace

namespace EndpointGateInternal {

// Locks the state itself, so callers ask before taking the mutex. The outputs are written only
// when a failure is found.
bool TakeInjected(const std::string &operation, int *module, int *code)
{
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.injected.find(operation);
    if (it == s.injected.end())
        return false;
    *module = it->second.module;
    *code = it->second.code;
    // A count of 2 goes to 1 and the entry stays; the next call brings it to 0 and erases it. A
    // negative count is not touched, so it keeps failing.
    if (it->second.times > 0 && --it->second.times == 0)
        s.injected.erase(it);
    return true;
}

} // namespace EndpointGateInternal

using EndpointGateInternal::TakeInjected;

namespace dal {

bool EndpointGateInit(const EndpointGateInitParam &param)
{
    CallRecorder::Record(kComponent, kInit, std::to_string(param.language));
    int module = 0, code = 0;
    // An injected failure leaves the started flag and the language as they were.
    if (TakeInjected(kInit, &module, &code))
        return false;
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.started = true;
    s.language = param.language;
    return true;
}

void EndpointGateUnInit()
{
    CallRecorder::Record(kComponent, "dal::EndpointGateUnInit");
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.started = false;
}

void DeviceSyncTime::RequestSyncTime(DeviceSyncTime &result, int loginId)
{
    CallRecorder::Record(kComponent, kSyncTime, std::to_string(loginId));
    int module = 0, code = 0;
    if (TakeInjected(kSyncTime, &module, &code)) {
        result.module = module;
        result.code = code;
        return;
    }
    std::string serial;
    if (!Devlink::GetLoginDevice(loginId, &serial)) {
        result.module = kModuleDevlinkSDK;
        result.code = DLK_ERR_INVALID_USER;
        return;
    }
    DeviceSim::CDeviceNetwork &network = DeviceSim::CDeviceNetwork::Instance();
    // An offline device is not asked to set its clock; both failures give the same code.
    if (!network.IsOnline(serial) || !network.SyncClock(serial)) {
        result.module = kModuleDevlinkSDK;
        result.code = DLK_ERR_CONNECT;
        return;
    }
    result.module = 0;
    result.code = 0;
}

int CDeviceAbilityMgr::BrispDeviceTypeToDeviceCategory(unsigned int dwDeviceType) const
{
    CallRecorder::Record(kComponent, "dal::CDeviceAbilityMgr::BrispDeviceTypeToDeviceCategory",
                         std::to_string(dwDeviceType));
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.categories.find(dwDeviceType);
    return it == s.categories.end() ? 0 : it->second;
}

} // namespace dal

namespace EndpointGateTest {

void Reset()
{
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.started = false;
    s.language = 0;
    s.injected.clear();
    s.categories.clear();
    // Takes the login script's mutex while the state's is held, so code holding the script's mutex
    // must not lock the state.
    EndpointGateInternal::ResetCloudLogins();
}

bool IsStarted()
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return TheState().started;
}

int Language()
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return TheState().language;
}

// A new plan replaces the old one rather than adding to it: 3 over a remaining 2 leaves 3. A count
// of 0 withdraws the plan.
void InjectError(const std::string &operation, int module, int code, int times)
{
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (times == 0)
        s.injected.erase(operation);
    else
        s.injected[operation] = State::Injected{module, code, times};
}

void SetDeviceCategory(unsigned int deviceType, int category)
{
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (category == 0)
        s.categories.erase(deviceType);
    else
        s.categories[deviceType] = category;
}

} // namespace EndpointGateTest
