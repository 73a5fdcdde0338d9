/*
 * Stands in for the cloud with one process-wide State behind a single mutex, while the accounts,
 * devices and areas come from the simulated device network. Most entry points record the call
 * first, then let an injected failure cut it short, then resolve the token set last to an account
 * and look only among that account's devices. DDNS changes are kept as an overlay by full serial,
 * so the network's own table is never written and a reset restores it. A token must therefore be
 * set before any DDNS device call.
 */
#include "skyvane/SkyvaneBridge.h"
#include "skyvane/SkyvaneTest.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>

#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"
#include "devicesim/DeviceNetwork.h"
#include "zezoz/Error.h"

namespace {

constexpr const char *kComponent = "SkyvaneBridge";

struct State
{
    std::mutex mutex;
    // Read by load, unload and IsLoaded only; the other calls work the same whether it is set or
    // not.
    bool loaded = false;
    std::string path;
    std::map<int, std::string> params;
    std::string platform;
    std::string token;
    // Shared by all CSkyvaneDDNS objects, since each is made for one use and keeps nothing itself.
    bool areaListHeld = false;
    // What the setters wrote to the DDNS, by full serial; the network's own
    // domain and mapping until then.
    std::map<std::string, DeviceSim::CloudState> ddns;
};

State &TheState()
{
    // Never deleted, so a call made while static objects are being destroyed at exit still finds a
    // live mutex.
    static State *state = new State;
    return *state;
}

CallRecorder::CInjections &Injections()
{
    static auto *injections = new CallRecorder::CInjections;
    return *injections;
}

// Returns false so that a caller can set the error and leave in one statement.
bool Fail(int code)
{
    Zezoz::Error::SetLastError(kModuleSkyvane, code);
    return false;
}

// The DDNS's view of a device: what was written, else the network's.
DeviceSim::CloudState DdnsOf(State &s, const DeviceSim::Device &d)
{
    // The caller must hold the mutex, as this reads the map without locking. The result is a copy;
    // changing it has no effect until it is stored back.
    const auto it = s.ddns.find(d.serial);
    return it == s.ddns.end() ? d.cloud : it->second;
}

// The account of the token set last; false with the last error set.
bool TokenAccount(std::string &account)
{
    std::string token;
    {
        // The token is copied out and the lock dropped before the network is asked, so State's
        // mutex is not held during that lookup.
        std::lock_guard<std::mutex> lock(TheState().mutex);
        token = TheState().token;
    }
    if (!DeviceSim::CDeviceNetwork::Instance().CloudAccountOfToken(token, &account))
        return Fail(SKYVANE_ERR_NOT_LOGGED_IN);
    return true;
}

bool IsDomain(const std::string &domain)
{
    // One to 32 lower-case letters, digits or hyphens: "cam-01" passes, "Cam-01" fails on its
    // capital.
    if (domain.empty() || domain.size() > 32)
        return false;
    return std::all_of(domain.begin(), domain.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// Runs change on the DDNS entry of the account's device of that serial.
bool ChangeDdns(const char *operation, const std::string &serial, const std::string &arguments,
                const std::function<bool(State &, const DeviceSim::Device &, DeviceSim::CloudState &)> &change)
{
    // The checks run in a fixed order: injected failure, token, device, then change. A bad value
    // that change would refuse is thus reported as a missing device when the serial is unknown.
    CallRecorder::Record(kComponent, operation, arguments);
    long code = 0;
    if (Injections().Take(operation, &code))
        return Fail(static_cast<int>(code));
    std::string account;
    if (!TokenAccount(account))
        return false;
    for (const DeviceSim::Device &d : DeviceSim::CDeviceNetwork::Instance().CloudDevicesOf(account)) {
        // An empty serial matches no device. Both the full and the cloud serial are accepted, but
        // the entry is stored under the full one, so either spelling reaches the same entry.
        if (serial.empty() || (d.serial != serial && DeviceSim::CloudSerialOf(d.serial) != serial))
            continue;
        State &s = TheState();
        // Held while change runs, so the lookup and the store are one step. The mutex is not
        // recursive: change must use the State it is given and call nothing that locks it again.
        std::lock_guard<std::mutex> lock(s.mutex);
        DeviceSim::CloudState entry = DdnsOf(s, d);
        // change works on a copy and sets the last error itself when it refuses; nothing is stored
        // then.
        if (!change(s, d, entry))
            return false;
        s.ddns[d.serial] = entry;
        return true;
    }
    return Fail(SKYVANE_ERR_NO_DEVICE);
}

} // namespace

extern "C" {

int NetSkyvaneLoadLib(const char *strPath)
{
    CallRecorder::Record(kComponent, "NetSkyvaneLoadLib", CallRecorder::Quote(strPath));
    // The injected failure is taken before the path is looked at, and either case gives a plain 0
    // without setting the last error.
    if (Injections().Take("NetSkyvaneLoadLib", nullptr) || !strPath || !*strPath)
        return 0;
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.loaded) {
        s.loaded = true;
        s.path = strPath;
    }
    return 1;
}

int NetSkyvaneUnloadLib(void)
{
    CallRecorder::Record(kComponent, "NetSkyvaneUnloadLib");
    if (Injections().Take("NetSkyvaneUnloadLib", nullptr))
        return 0;
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.loaded)
        return 0;
    // Only the load is undone. Login parameters, token, area list flag and DDNS changes outlive an
    // unload.
    s.loaded = false;
    s.path.clear();
    return 1;
}

} // extern "C"

int NetSkyvaneSetLoginParams(int key, const std::string &text)
{
    CallRecorder::Record(kComponent, "NetSkyvaneSetLoginParams", CallRecorder::Args(key) + ", " + CallRecorder::Quote(text));
    if (key != SKYVANE_PARAM_AREA && key != SKYVANE_PARAM_FLAVOUR)
        return 0;
    std::lock_guard<std::mutex> lock(TheState().mutex);
    TheState().params[key] = text;
    return 1;
}

std::string NetSkyvaneGetLoginRspParams(int key)
{
    CallRecorder::Record(kComponent, "NetSkyvaneGetLoginRspParams", CallRecorder::Args(key));
    // The key is tested first, so a call with another key does not use up an injected failure.
    if (key != SKYVANE_RSP_PLATFORM || Injections().Take("NetSkyvaneGetLoginRspParams", nullptr))
        return std::string();
    const std::string areaText = SkyvaneShared::LoginParam(SKYVANE_PARAM_AREA);
    const DeviceSim::CloudTable cloud = DeviceSim::CDeviceNetwork::Instance().GetCloud();
    if (areaText.empty())
        return cloud.areas.empty() ? std::string() : cloud.areas.front().platform;
    for (const DeviceSim::CloudArea &a : cloud.areas)
        if (std::to_string(a.id) == areaText)
            return a.platform;
    return std::string();
}

int NetSkyvaneSetPlatformAddr(const std::string &address)
{
    CallRecorder::Record(kComponent, "NetSkyvaneSetPlatformAddr", CallRecorder::Quote(address));
    std::lock_guard<std::mutex> lock(TheState().mutex);
    TheState().platform = address;
    return 1;
}

int NetSkyvaneSetAccessToken(const std::string &token)
{
    CallRecorder::Record(kComponent, "NetSkyvaneSetAccessToken", CallRecorder::Quote(CallRecorder::kSecret));
    std::lock_guard<std::mutex> lock(TheState().mutex);
    // Stored unchecked; a token the cloud does not know shows up only at the next call that needs
    // the account.
    TheState().token = token;
    return 1;
}

bool CSkyvaneDDNS::AreaListGeted()
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return TheState().areaListHeld;
}

bool CSkyvaneDDNS::GetAreaList(std::vector<tagAreaInfo> &areas)
{
    CallRecorder::Record(kComponent, "CSkyvaneDDNS::GetAreaList");
    // Cleared before anything can fail, so a failed call leaves no stale areas with the caller.
    areas.clear();
    long code = 0;
    if (Injections().Take("CSkyvaneDDNS::GetAreaList", &code))
        return Fail(static_cast<int>(code));
    for (const DeviceSim::CloudArea &a : DeviceSim::CDeviceNetwork::Instance().GetCloud().areas)
        areas.push_back(tagAreaInfo{a.id, a.name, a.platform});
    // A cloud without areas counts as unreachable, and the held flag is left as it was. Once set,
    // the flag survives later failures until Reset.
    if (areas.empty())
        return Fail(SKYVANE_ERR_NETWORK);
    std::lock_guard<std::mutex> lock(TheState().mutex);
    TheState().areaListHeld = true;
    return true;
}

bool CSkyvaneDDNS::GetDeviceInfo(tagDeviceInfo &info, const std::string &domain, const std::string &serial)
{
    CallRecorder::Record(kComponent, "CSkyvaneDDNS::GetDeviceInfo",
                         CallRecorder::Quote(domain) + ", " + CallRecorder::Quote(serial));
    long code = 0;
    if (Injections().Take("CSkyvaneDDNS::GetDeviceInfo", &code))
        return Fail(static_cast<int>(code));
    // Exactly one of the two must be given: both empty and both filled are refused alike.
    if (domain.empty() == serial.empty())
        return Fail(SKYVANE_ERR_PARAMETER);
    std::string account;
    if (!TokenAccount(account))
        return false;
    for (const DeviceSim::Device &d : DeviceSim::CDeviceNetwork::Instance().CloudDevicesOf(account)) {
        DeviceSim::CloudState entry;
        {
            // Locked for each device just long enough to copy its entry; matching and filling then
            // work on that copy.
            std::lock_guard<std::mutex> lock(TheState().mutex);
            entry = DdnsOf(TheState(), d);
        }
        const std::string cloudSerial = DeviceSim::CloudSerialOf(d.serial);
        const bool match = domain.empty() ? (serial == d.serial || serial == cloudSerial) : entry.domain == domain;
        if (!match)
            continue;
        // info is written only once a device matches, so on failure it keeps what the caller had
        // in it. The fresh value clears fields that are not filled below.
        info = tagDeviceInfo();
        info.nManualMapping = entry.manualMapping ? 1 : 0;
        info.nMappingPort = entry.mappingPort;
        info.strAddress = d.online ? d.address : std::string();
        // With a device port of 8000 and a manual mapping to 9000 this gives 9000. After a return
        // to automatic mapping it gives 8000, though nMappingPort still reports 9000. The port is
        // filled for an offline device too; only the address is blank.
        info.wPort = entry.manualMapping ? entry.mappingPort : d.port;
        info.strName = d.name;
        info.strSerial = cloudSerial;
        info.strModel = d.model;
        info.strDomain = entry.domain;
        return true;
    }
    return Fail(SKYVANE_ERR_NO_DEVICE);
}

bool CSkyvaneDDNS::SetDeviceDomain(const std::string &serial, const std::string &domain)
{
    // Recorded here because ChangeDdns, which records the other calls, is not reached. Each call
    // thus appears once, and a malformed domain leaves an injected failure unused.
    if (!IsDomain(domain)) {
        CallRecorder::Record(kComponent, "CSkyvaneDDNS::SetDeviceDomain",
                             CallRecorder::Quote(serial) + ", " + CallRecorder::Quote(domain));
        return Fail(SKYVANE_ERR_PARAMETER);
    }
    // All devices, not just the account's, since a domain is unique across accounts. Fetched here
    // because the check below runs under the mutex.
    const std::vector<DeviceSim::Device> all = DeviceSim::CDeviceNetwork::Instance().GetDevices();
    return ChangeDdns("CSkyvaneDDNS::SetDeviceDomain", serial,
                      CallRecorder::Quote(serial) + ", " + CallRecorder::Quote(domain),
                      [&](State &s, const DeviceSim::Device &device, DeviceSim::CloudState &entry) {
                          // The device itself is skipped, so setting its present domain again
                          // succeeds. Others are compared by their overlaid entry: once a device
                          // has moved from "a" to "b", "a" is free and "b" is taken.
                          for (const DeviceSim::Device &other : all)
                              if (other.serial != device.serial && DdnsOf(s, other).domain == domain)
                                  return Fail(SKYVANE_ERR_DOMAIN_USED);
                          entry.domain = domain;
                          return true;
                      });
}

bool CSkyvaneDDNS::SetDeviceAutoMapping(const std::string &serial)
{
    return ChangeDdns("CSkyvaneDDNS::SetDeviceAutoMapping", serial, CallRecorder::Quote(serial),
                      [](State &, const DeviceSim::Device &, DeviceSim::CloudState &entry) {
                          // The mapping port is kept; it just no longer decides the resolved port.
                          entry.manualMapping = false;
                          return true;
                      });
}

bool CSkyvaneDDNS::SetDeviceManualMapping(const std::string &serial, int port, int secondPort)
{
    return ChangeDdns("CSkyvaneDDNS::SetDeviceManualMapping", serial,
                      CallRecorder::Quote(serial) + ", " + CallRecorder::Args(port, secondPort),
                      [port](State &, const DeviceSim::Device &, DeviceSim::CloudState &entry) {
                          // Checked before the cast, which would turn 65536 into 0.
                          if (port < 1 || port > 65535)
                              return Fail(SKYVANE_ERR_PARAMETER);
                          entry.manualMapping = true;
                          entry.mappingPort = static_cast<uint16_t>(port);
                          return true;
                      });
}

namespace SkyvaneShared {

std::string LoginParam(int key)
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    const auto it = TheState().params.find(key);
    return it == TheState().params.end() ? std::string() : it->second;
}

std::string AccessToken()
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return TheState().token;
}

bool AccountDevices(const std::string &token, std::vector<DeviceSim::Device> &devices)
{
    devices.clear();
    long code = 0;
    if (Injections().Take("SkyvaneShared::AccountDevices", &code))
        return Fail(static_cast<int>(code));
    std::string account;
    DeviceSim::CDeviceNetwork &network = DeviceSim::CDeviceNetwork::Instance();
    if (!network.CloudAccountOfToken(token, &account))
        return Fail(SKYVANE_ERR_NOT_LOGGED_IN);
    // These are the network's own records: domains and mappings written through CSkyvaneDDNS are
    // not merged in. The token is the caller's, not the one stored in State.
    devices = network.CloudDevicesOf(account);
    return true;
}

} // namespace SkyvaneShared

namespace SkyvaneTest {

void Reset()
{
    // A field added to State must be cleared here as well, or it leaks from one test into the
    // next.
    Injections().Clear();
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.loaded = false;
    s.path.clear();
    s.params.clear();
    s.platform.clear();
    s.token.clear();
    s.areaListHeld = false;
    s.ddns.clear();
}

std::string PlatformAddr()
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return TheState().platform;
}

bool IsLoaded()
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return TheState().loaded;
}

std::string LoadPath()
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return TheState().path;
}

void InjectFailure(const std::string &function, int times)
{
    // The name must equal the text passed to Take, class prefix included, as in
    // "CSkyvaneDDNS::GetAreaList". Functions that never call Take, such as
    // NetSkyvaneSetAccessToken, are unaffected.
    Injections().Inject(function, SKYVANE_ERR_NETWORK, times);
}

} // namespace SkyvaneTest
