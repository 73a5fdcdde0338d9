// Brisp over the simulated device network.
#include "brisp/Brisp.h"
#include "brisp/BrispTest.h"

#include <arpa/inet.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"
#include "devicesim/DeviceNetwork.h"

namespace {

constexpr const char *kComponent = "Brisp";

using CallRecorder::Args;
using CallRecorder::Quote;
using DeviceSim::CDeviceNetwork;
using DeviceSim::Device;

// Shared by the calling threads and the report thread, and guarded by mutex. requested and
// completed work like ticket numbers: a caller raises requested and waits until completed reaches
// its number, so one scan can answer several callers. If 4 and 5 are asked for while a scan for 3
// runs, the next scan answers both.
struct State
{
    std::mutex mutex;
    std::condition_variable wake;    // the report thread waits on it
    std::condition_variable scanned; // a scan ended, or discovery stopped
    bool running = false;
    bool stopping = false;
    std::thread thread;
    std::thread::id threadId;
    uint64_t run = 0;       // grows with every start and stop
    uint64_t requested = 0; // scans asked for
    uint64_t completed = 0; // the last request a finished scan answered
    uint32_t scanNumber = 0;
    std::set<std::string> forced; // serials to report as changed by the next scan
    std::map<std::string, BrispDiscoveryRecord> known; // serial + MAC -> last report
    // Zero or less turns the periodic scans off; only requested ones run then.
    std::chrono::milliseconds interval = BrispTest::kDefaultScanInterval;
};

// Never destroyed: the report thread may outlive static destruction.
State &TheState()
{
    static State *state = new State;
    return *state;
}

CallRecorder::CInjections &Injections()
{
    static auto *injections = new CallRecorder::CInjections;
    return *injections;
}

// One code per thread. A call that succeeds leaves it alone, so it tells something only right
// after a failure.
thread_local unsigned int t_lastError = BRISP_ERR_NONE;

int Fail(unsigned int code)
{
    t_lastError = code;
    return 0;
}

// The injected failure code of this call, else 0.
unsigned int Injected(const char *function)
{
    long code = 0;
    return Injections().Take(function, &code) ? static_cast<unsigned int>(code) : 0;
}

const char *Present(const void *p, const char *what)
{
    return p ? what : "null";
}

// A text field: the bytes before its first zero; false when it has none.
bool FieldText(const char *field, size_t size, std::string &out)
{
    const void *end = std::memchr(field, '\0', size);
    if (!end)
        return false;
    out.assign(field, static_cast<size_t>(static_cast<const char *>(end) - field));
    return true;
}

// The text into a report field, as much as fits; no terminator when it fills
// the field.
template <size_t N>
void PutText(char (&field)[N], const std::string &text)
{
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

// Identifies a device across scans. Letters A to F are lowered, so MACs that differ only in case
// give one key: serial S1 with 0A:FF becomes S1|0a:ff. A device whose serial or MAC changes counts
// as one gone and one added.
std::string Key(const Device &d)
{
    std::string mac = d.mac;
    for (char &c : mac)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    return d.serial + "|" + mac;
}

BrispDiscoveryRecord MakeRecord(const Device &d)
{
    BrispDiscoveryRecord r;
    // Clears the padding too: DiffLocked compares whole records with memcmp, and stray bytes would
    // look like a change. dwResult and dwScan stay 0 here.
    std::memset(&r, 0, sizeof r);
    r.dwSize = sizeof r;
    PutText(r.szSerialNO, d.serial);
    PutText(r.szMAC, d.mac);
    PutText(r.szIPv4Address, d.address);
    PutText(r.szIPv4SubnetMask, d.mask);
    r.dwDeviceType = d.typeCode;
    r.dwPort = d.port;
    r.dwNumberOfChannels = static_cast<uint32_t>(d.channels.size());
    PutText(r.szSoftwareVersion, d.firmware);
    PutText(r.szBootTime, d.startTime);
    PutText(r.szDevDesc, d.model);
    PutText(r.szIPv4Gateway, d.gateway);
    PutText(r.szIPv6Address, d.ipv6Address);
    PutText(r.szIPv6Gateway, d.ipv6Gateway);
    r.byIPv6MaskLen = static_cast<uint8_t>(d.ipv6Prefix);
    // Value 1 is set for IPv6, 2 for IPv6 settings that can be changed, 4 for DHCP: a device with
    // changeable IPv6 and DHCP gives 1 + 2 + 4 = 7.
    r.bySupport = static_cast<uint8_t>((d.ipv6 != DeviceSim::Ipv6Ability::None ? 1 : 0) |
                                       (d.ipv6 == DeviceSim::Ipv6Ability::Changeable ? 2 : 0) |
                                       (d.dhcpSupport ? 4 : 0));
    r.byDhcpEnabled = d.dhcp ? 1 : 0;
    r.byGatewayValid = d.gateway.empty() ? 0 : 1;
    r.wHttpPort = d.httpPort;
    // Inverted: 0 stands for an activated device.
    r.byActivated = d.activated ? 0 : 1;
    r.bySupport1 = d.lockInfo ? 2 : 0;
    // Here 1 is yes and 2 is no; byCloudEnabled is 0 when the device has no cloud support at all.
    r.bySupportCloud = d.cloudSupport ? 1 : 2;
    r.byCloudEnabled = !d.cloudSupport ? 0 : d.cloud.enabled ? 1 : 2;
    r.byCodeModifiable = d.codeModifiable ? 1 : 0;
    return r;
}

// What a scan reports against what was reported before; updates `known`.
// Called with the lock.
std::vector<BrispDiscoveryRecord> DiffLocked(State &s, const std::vector<Device> &devices,
                                             const std::set<std::string> &forced, uint32_t scan)
{
    // Adds and updates come first, in the order of devices, then the removals. An offline device
    // is skipped like an absent one, so going offline is reported as a removal.
    std::vector<BrispDiscoveryRecord> reports;
    std::set<std::string> present;
    for (const Device &d : devices) {
        if (!d.online)
            continue;
        const std::string key = Key(d);
        present.insert(key);
        BrispDiscoveryRecord r = MakeRecord(d);
        auto it = s.known.find(key);
        if (it == s.known.end()) {
            // Stored before dwResult and dwScan are filled in, so both are 0 in known and the next
            // memcmp sees only the device's own data.
            s.known.emplace(key, r);
            r.dwResult = BRISP_RESULT_ADD;
        } else if (std::memcmp(&it->second, &r, sizeof r) != 0 || forced.count(d.serial)) {
            it->second = r;
            r.dwResult = BRISP_RESULT_UPDATE;
        } else {
            continue;
        }
        r.dwScan = scan;
        reports.push_back(r);
    }
    for (auto it = s.known.begin(); it != s.known.end();) {
        if (present.count(it->first)) {
            ++it;
            continue;
        }
        BrispDiscoveryRecord r = it->second;
        r.dwResult = BRISP_RESULT_DEC;
        r.dwScan = scan;
        reports.push_back(r);
        it = s.known.erase(it);
    }
    return reports;
}

// Body of the report thread. Each round waits for a request or the interval, copies the device
// list, works out the differences under the lock, calls the callback without it, and only then
// marks the requests as answered. It ends once stopping is set.
void Run(BRISP_DEVICE_FIND_CALLBACK callback, void *user)
{
    State &s = TheState();
    std::unique_lock<std::mutex> lock(s.mutex);
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        while (!s.stopping && s.requested <= s.completed) {
            if (s.interval.count() <= 0) {
                s.wake.wait(lock);
                continue;
            }
            // Counted from the end of the last scan's callbacks: with an interval of 1000 ms and a
            // scan that ended at 5000 ms, the next is due at 6000. Worked out anew after each
            // wake, so a changed interval counts at once.
            const auto due = last + s.interval;
            if (std::chrono::steady_clock::now() >= due)
                break;
            s.wake.wait_until(lock, due);
        }
        if (s.stopping)
            break;
        // Read before the devices are: a request made while this scan is under way has a higher
        // number and gets a later scan, which starts after the write behind it.
        const uint64_t covering = s.requested;
        std::set<std::string> forced;
        // Taken under the same lock as covering. RescanAfterWrite adds the serial and raises
        // requested together, so the scan that answers the request also has the serial.
        forced.swap(s.forced);
        const uint32_t scan = ++s.scanNumber;
        lock.unlock();
        const std::vector<Device> devices = CDeviceNetwork::Instance().GetDevices();
        lock.lock();
        if (s.stopping)
            break;
        const std::vector<BrispDiscoveryRecord> reports = DiffLocked(s, devices, forced, scan);
        // The callback may call back into these functions, which take the same mutex; holding it
        // here would deadlock.
        lock.unlock();
        for (const BrispDiscoveryRecord &r : reports) {
            {
                std::lock_guard<std::mutex> check(s.mutex);
                // Drops the reports that are left once a stop is asked for; the outer loop then
                // ends the thread.
                if (s.stopping)
                    break;
            }
            std::string serial(r.szSerialNO, strnlen(r.szSerialNO, sizeof r.szSerialNO));
            CallRecorder::Record(kComponent, "DeviceFindCallBack", Args(r.dwResult, Quote(serial)));
            // The record lives in this round's vector, so the pointer is good only during the
            // call.
            callback(&r, user);
        }
        lock.lock();
        // After the callbacks, so a caller waiting for the scan returns when its reports have been
        // delivered.
        if (s.completed < covering)
            s.completed = covering;
        last = std::chrono::steady_clock::now();
        s.scanned.notify_all();
    }
}

// True inside a callback, where waiting for a scan or joining the thread would wait for itself.
bool OnReportThreadLocked(const State &s)
{
    return s.running && s.threadId == std::this_thread::get_id();
}

// Waits until a scan asked for now has ended; false when discovery stopped
// first. Called with the lock, never on the report thread.
bool WaitForScanLocked(State &s, std::unique_lock<std::mutex> &lock)
{
    const uint64_t mine = ++s.requested;
    // The run number is compared as well, because a stop and a new start may both happen before
    // this thread wakes; the new run's scans could then reach the ticket and pass for an answer.
    const uint64_t run = s.run;
    s.wake.notify_all();
    s.scanned.wait(lock, [&] { return s.run != run || s.stopping || s.completed >= mine; });
    return s.run == run && !s.stopping;
}

// After a write that succeeded: while discovery runs, the device is reported
// again before the write returns.
void RescanAfterWrite(const std::string &serial)
{
    State &s = TheState();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.running || s.stopping)
        return;
    s.forced.insert(serial);
    if (OnReportThreadLocked(s)) {
        // The report thread scans again once this callback returns.
        ++s.requested;
        return;
    }
    WaitForScanLocked(s, lock);
}

// Ends the report thread and returns when it is gone, so no callback runs afterwards; 1 also when
// none was running. A callback cannot stop its own thread and gets BRISP_ERR_ORDER.
int StopDiscovery()
{
    State &s = TheState();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.running)
        return 1;
    if (OnReportThreadLocked(s))
        return Fail(BRISP_ERR_ORDER);
    if (s.stopping) {
        // Another stop is joining the thread: done when it is.
        s.scanned.wait(lock, [&] { return !s.running; });
        return 1;
    }
    s.stopping = true;
    // Moved out so that it can be joined without the lock, which Run needs in order to see
    // stopping, as does a callback under way that calls in here.
    std::thread thread = std::move(s.thread);
    s.wake.notify_all();
    s.scanned.notify_all();
    lock.unlock();
    thread.join();
    lock.lock();
    s.running = false;
    s.stopping = false;
    s.threadId = std::thread::id();
    s.known.clear();
    s.forced.clear();
    ++s.run;
    s.scanned.notify_all();
    return 1;
}

// A wrong password or a lock as the device answers it: attempts left, and
// the lock minutes when the device gives lock information.
int PasswordFailure(const DeviceSim::PasswordAttempt &attempt, const Device &device, void *out)
{
    // Needs two bytes of room, which both callers check. Byte 1 is written only for a locked
    // device with lock information; minutes are capped to fit, so 300 is given as 255.
    auto *result = static_cast<uint8_t *>(out);
    switch (attempt.result) {
    case DeviceSim::PasswordAttempt::Wrong:
        result[0] = static_cast<uint8_t>(attempt.attemptsLeft);
        return Fail(BRISP_ERR_PASSWORD);
    case DeviceSim::PasswordAttempt::Locked:
        result[0] = 0;
        if (device.lockInfo)
            result[1] = static_cast<uint8_t>(std::min(attempt.lockMinutes, 255));
        return Fail(BRISP_ERR_LOCKED);
    case DeviceSim::PasswordAttempt::NotActivated:
        return Fail(BRISP_ERR_NOT_ACTIVATED);
    default:
        return Fail(BRISP_ERR_NO_DEVICE);
    }
}

// The device a write goes to, reachable and activated; else the code.
unsigned int WritableDevice(bool found, const Device &d)
{
    // The order decides the code: an offline device that is not activated answers
    // BRISP_ERR_OFFLINE. d is not looked at unless found is true.
    if (!found)
        return BRISP_ERR_NO_DEVICE;
    if (!d.online)
        return BRISP_ERR_OFFLINE;
    if (!d.activated)
        return BRISP_ERR_NOT_ACTIVATED;
    return BRISP_ERR_NONE;
}

bool IsIpv4(const std::string &text)
{
    in_addr a;
    return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

bool IsIpv6(const std::string &text)
{
    in6_addr a;
    return inet_pton(AF_INET6, text.c_str(), &a) == 1;
}

// A dotted IPv4 mask: ones, then zeros.
bool IsMask(const std::string &text)
{
    in_addr a;
    if (inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    const uint32_t m = ntohl(a.s_addr);
    return m != 0 && (~m & (~m + 1)) == 0;
}

struct NetParams
{
    std::string address, mask, gateway, ipv6Address, ipv6Gateway;
};

// The texts of the record; false when one is not terminated in its field.
bool ReadNetParams(const BrispNetParamRecord &r, NetParams &p)
{
    return FieldText(r.szIPv4Address, sizeof r.szIPv4Address, p.address) &&
           FieldText(r.szIPv4SubnetMask, sizeof r.szIPv4SubnetMask, p.mask) &&
           FieldText(r.szIPv4Gateway, sizeof r.szIPv4Gateway, p.gateway) &&
           FieldText(r.szIPv6Address, sizeof r.szIPv6Address, p.ipv6Address) &&
           FieldText(r.szIPv6Gateway, sizeof r.szIPv6Gateway, p.ipv6Gateway);
}

std::string NetParamText(const BrispNetParamRecord &r)
{
    auto text = [](const char *field, size_t size) { return Quote(std::string(field, strnlen(field, size))); };
    return "{" +
           Args(text(r.szIPv4Address, sizeof r.szIPv4Address), text(r.szIPv4SubnetMask, sizeof r.szIPv4SubnetMask),
                text(r.szIPv4Gateway, sizeof r.szIPv4Gateway), text(r.szIPv6Address, sizeof r.szIPv6Address),
                text(r.szIPv6Gateway, sizeof r.szIPv6Gateway), r.wPort, unsigned(r.byIPv6MaskLen),
                unsigned(r.byDhcpEnabled), r.wHttpPort) +
           "}";
}

// The device with the record's parameters applied; the code when the record
// or the device refuses them.
unsigned int ApplyNetParams(const BrispNetParamRecord &r, const NetParams &p, Device &d)
{
    // Errors can come after some fields of d are set, so d must be a copy that the caller drops on
    // failure.
    if (r.wPort == 0 || r.byDhcpEnabled > 1)
        return BRISP_ERR_PARAMETER;
    if (r.byDhcpEnabled == 1 && !d.dhcpSupport)
        return BRISP_ERR_NOT_SUPPORTED;
    d.port = r.wPort;
    if (r.wHttpPort != 0)
        d.httpPort = r.wHttpPort;
    d.dhcp = r.byDhcpEnabled == 1;
    // With DHCP on, the record's addresses are neither checked nor applied; the device keeps those
    // it has.
    if (d.dhcp)
        return BRISP_ERR_NONE;
    if (!IsIpv4(p.address) || !IsMask(p.mask) || (!p.gateway.empty() && !IsIpv4(p.gateway)))
        return BRISP_ERR_PARAMETER;
    d.address = p.address;
    d.mask = p.mask;
    d.gateway = p.gateway;
    // No IPv6 address means leave IPv6 alone: its gateway and prefix in the record are ignored.
    if (p.ipv6Address.empty())
        return BRISP_ERR_NONE;
    if (!IsIpv6(p.ipv6Address) || (!p.ipv6Gateway.empty() && !IsIpv6(p.ipv6Gateway)) || r.byIPv6MaskLen > 128)
        return BRISP_ERR_PARAMETER;
    // Lets a caller send back the IPv6 values a device already has, even if that device cannot
    // change them.
    const bool same = p.ipv6Address == d.ipv6Address && p.ipv6Gateway == d.ipv6Gateway &&
                      r.byIPv6MaskLen == d.ipv6Prefix;
    if (!same && d.ipv6 != DeviceSim::Ipv6Ability::Changeable)
        return BRISP_ERR_NOT_SUPPORTED;
    d.ipv6Address = p.ipv6Address;
    d.ipv6Gateway = p.ipv6Gateway;
    d.ipv6Prefix = r.byIPv6MaskLen;
    return BRISP_ERR_NONE;
}

// A conflict needs both address and port to match: one address with ports 8000 and 8001 is
// allowed. Offline devices count, and the device itself is left out by serial, or keeping its
// address would be a conflict.
bool AddressTaken(const Device &changed)
{
    for (const Device &other : CDeviceNetwork::Instance().GetDevices())
        if (other.serial != changed.serial && other.address == changed.address && other.port == changed.port)
            return true;
    return false;
}

} // namespace

extern "C" {

int BRISP_Start_V30(BRISP_DEVICE_FIND_CALLBACK fnCallback, unsigned int dwMode, void *pUserData)
{
    CallRecorder::Record(kComponent, "BRISP_Start_V30",
                         Args(Present(reinterpret_cast<const void *>(fnCallback), "callback"), dwMode,
                              Present(pUserData, "user")));
    if (const unsigned int code = Injected("BRISP_Start_V30"))
        return Fail(code);
    if (!fnCallback || dwMode != 1)
        return Fail(BRISP_ERR_PARAMETER);
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.running)
        return Fail(BRISP_ERR_ORDER);
    s.known.clear();
    s.forced.clear();
    ++s.requested; // the first scan
    ++s.run;
    try {
        // The new thread blocks on the mutex held here until threadId and running are set.
        s.thread = std::thread(Run, fnCallback, pUserData);
    } catch (const std::system_error &) {
        return Fail(BRISP_ERR_NOT_STARTED);
    }
    s.threadId = s.thread.get_id();
    s.running = true;
    return 1;
}

int BRISP_Stop(void)
{
    CallRecorder::Record(kComponent, "BRISP_Stop");
    if (const unsigned int code = Injected("BRISP_Stop"))
        return Fail(code);
    return StopDiscovery();
}

int BRISP_Clearup(void)
{
    CallRecorder::Record(kComponent, "BRISP_Clearup");
    if (const unsigned int code = Injected("BRISP_Clearup"))
        return Fail(code);
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Discovery goes on if it runs, and its next scan reports the online devices as added again.
    s.known.clear();
    return 1;
}

int BRISP_SendInquiry(void)
{
    CallRecorder::Record(kComponent, "BRISP_SendInquiry");
    if (const unsigned int code = Injected("BRISP_SendInquiry"))
        return Fail(code);
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.running || s.stopping)
        return Fail(BRISP_ERR_NOT_STARTED);
    // Only asks: the call returns before the scan, and inquiries made before the thread gets to it
    // share one scan. known is kept, so unchanged devices are not reported.
    ++s.requested;
    s.wake.notify_all();
    return 1;
}

int BRISP_ActivateDevice(const char *szSerialNO, const char *szPassword)
{
    CallRecorder::Record(kComponent, "BRISP_ActivateDevice",
                         Args(Quote(szSerialNO), Present(szPassword, CallRecorder::kSecret)));
    if (const unsigned int code = Injected("BRISP_ActivateDevice"))
        return Fail(code);
    if (!szSerialNO || !szPassword)
        return Fail(BRISP_ERR_PARAMETER);
    CDeviceNetwork &network = CDeviceNetwork::Instance();
    Device device;
    if (!network.FindBySerial(szSerialNO, &device))
        return Fail(BRISP_ERR_NO_DEVICE);
    const auto activate = [szPassword](Device &d) {
        d.activated = true;
        d.user = "admin";
        d.password = szPassword;
        d.wrongPasswords = 0;
        d.lockedUntilMs = 0;
    };
    // Tried on a copy first, so a password that ValidateDevice refuses never reaches the network.
    // This comes before the state checks: for an offline device too, such a password gives
    // BRISP_ERR_PASSWORD_RULE.
    Device activated = device;
    activate(activated);
    if (!DeviceSim::ValidateDevice(activated))
        return Fail(BRISP_ERR_PASSWORD_RULE);
    unsigned int refused = BRISP_ERR_NONE;
    const bool changed = network.Update(szSerialNO, [&](Device &d) {
        // Judged on the device as it is inside the update, since it may have changed after it was
        // copied above.
        refused = !d.online ? BRISP_ERR_OFFLINE : d.activated ? BRISP_ERR_ACTIVATED : BRISP_ERR_NONE;
        if (refused == BRISP_ERR_NONE)
            activate(d);
    });
    if (!changed)
        return Fail(BRISP_ERR_NO_DEVICE);
    if (refused != BRISP_ERR_NONE)
        return Fail(refused);
    RescanAfterWrite(szSerialNO);
    return 1;
}

int BRISP_SetDeviceConfig(const char *szSerialNO, unsigned int dwCommand, const void *lpInBuffer,
                          unsigned int dwInBuffSize, void *lpOutBuffer, unsigned int dwOutBuffSize)
{
    BrispCloudEnableRecord record;
    std::memset(&record, 0, sizeof record);
    // The input is read only when command and size both match; memcpy then works at any alignment
    // of the caller's buffer.
    const bool cloudRecord = lpInBuffer && dwCommand == BRISP_CMD_SET_CLOUD_ENABLE && dwInBuffSize == sizeof record;
    if (cloudRecord)
        std::memcpy(&record, lpInBuffer, sizeof record);
    const std::string input =
        !lpInBuffer   ? std::string("null")
        : cloudRecord ? "{" + Args(record.dwSize, unsigned(record.byEnable), CallRecorder::kSecret) + "}"
                      : std::string("record");
    CallRecorder::Record(kComponent, "BRISP_SetDeviceConfig",
                         Args(Quote(szSerialNO), dwCommand, input, dwInBuffSize, Present(lpOutBuffer, "output"),
                              dwOutBuffSize));
    if (const unsigned int code = Injected("BRISP_SetDeviceConfig"))
        return Fail(code);
    // The output buffer is required even though only a password failure writes to it. Any other
    // command, or another record size, ends here.
    if (!szSerialNO || !lpOutBuffer || dwOutBuffSize < 2 || !cloudRecord)
        return Fail(BRISP_ERR_PARAMETER);
    std::string password;
    // byEnable is 1 for on and 2 for off; 0 is refused, so a field left unset switches nothing.
    if (record.dwSize != sizeof record || (record.byEnable != 1 && record.byEnable != 2) ||
        record.byRes1[0] || record.byRes1[1] || record.byRes1[2] ||
        !FieldText(record.szPassword, sizeof record.szPassword, password))
        return Fail(BRISP_ERR_PARAMETER);

    CDeviceNetwork &network = CDeviceNetwork::Instance();
    Device device;
    const bool found = network.FindBySerial(szSerialNO, &device);
    if (const unsigned int code = WritableDevice(found, device))
        return Fail(code);
    if (!device.cloudSupport)
        return Fail(BRISP_ERR_NOT_SUPPORTED);
    const DeviceSim::PasswordAttempt attempt = network.CheckPassword(szSerialNO, password);
    if (attempt.result != DeviceSim::PasswordAttempt::Ok)
        return PasswordFailure(attempt, device, lpOutBuffer);
    const bool enable = record.byEnable == 1;
    if (!network.Update(szSerialNO, [enable](Device &d) { d.cloud.enabled = enable; }))
        return Fail(BRISP_ERR_NO_DEVICE);
    RescanAfterWrite(szSerialNO);
    return 1;
}

int BRISP_ModifyDeviceNetParam_V40(const char *szMAC, const char *szPassword, const BrispNetParamRecord *lpNetParam,
                                   void *lpOutBuffer, unsigned int dwOutBuffSize)
{
    CallRecorder::Record(kComponent, "BRISP_ModifyDeviceNetParam_V40",
                         Args(Quote(szMAC), Present(szPassword, CallRecorder::kSecret),
                              lpNetParam ? NetParamText(*lpNetParam) : std::string("null"),
                              Present(lpOutBuffer, "output"), dwOutBuffSize));
    if (const unsigned int code = Injected("BRISP_ModifyDeviceNetParam_V40"))
        return Fail(code);
    NetParams params;
    if (!szMAC || !szPassword || !lpNetParam || !lpOutBuffer || dwOutBuffSize < 2 ||
        !ReadNetParams(*lpNetParam, params))
        return Fail(BRISP_ERR_PARAMETER);

    CDeviceNetwork &network = CDeviceNetwork::Instance();
    Device device;
    const bool found = network.FindByMac(szMAC, &device);
    if (const unsigned int code = WritableDevice(found, device))
        return Fail(code);
    const DeviceSim::PasswordAttempt attempt = network.CheckPassword(device.serial, szPassword);
    if (attempt.result != DeviceSim::PasswordAttempt::Ok)
        return PasswordFailure(attempt, device, lpOutBuffer);

    Device changed = device;
    if (const unsigned int code = ApplyNetParams(*lpNetParam, params, changed))
        return Fail(code);
    if (AddressTaken(changed))
        return Fail(BRISP_ERR_ADDRESS_CONFLICT);
    // Copies only the network fields, so whatever else changed on the device since the lookup is
    // not overwritten by the older copy.
    const bool updated = network.Update(device.serial, [&changed](Device &d) {
        d.address = changed.address;
        d.mask = changed.mask;
        d.gateway = changed.gateway;
        d.port = changed.port;
        d.httpPort = changed.httpPort;
        d.dhcp = changed.dhcp;
        d.ipv6Address = changed.ipv6Address;
        d.ipv6Gateway = changed.ipv6Gateway;
        d.ipv6Prefix = changed.ipv6Prefix;
    });
    if (!updated) {
        // Another device took the address meanwhile, or the device left.
        return Fail(AddressTaken(changed) ? BRISP_ERR_ADDRESS_CONFLICT
                    : network.FindBySerial(device.serial) ? BRISP_ERR_PARAMETER
                                                          : BRISP_ERR_NO_DEVICE);
    }
    RescanAfterWrite(device.serial);
    return 1;
}

unsigned int BRISP_GetLastError(void)
{
    CallRecorder::Record(kComponent, "BRISP_GetLastError");
    return t_lastError;
}

} // extern "C"

namespace BrispTest {

void Reset()
{
    // Also forgets the known devices. requested, completed and run are not reset; only the scan
    // numbers start again at 1.
    StopDiscovery();
    Injections().Clear();
    State &s = TheState();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.interval = kDefaultScanInterval;
        s.scanNumber = 0;
    }
    t_lastError = BRISP_ERR_NONE;
}

void InjectError(const std::string &function, unsigned int code, int times)
{
    Injections().Inject(function, static_cast<long>(code), times);
}

void SetScanInterval(std::chrono::milliseconds interval)
{
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.interval = interval;
    // Has Run work out its due time again: with 300 ms gone since the last scan, a new interval of
    // 100 ms starts one at once.
    s.wake.notify_all();
}

bool Scan()
{
    State &s = TheState();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.running || s.stopping || OnReportThreadLocked(s))
        return false;
    return WaitForScanLocked(s, lock);
}

bool IsRunning()
{
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.running;
}

} // namespace BrispTest
