#include "devicesim/DeviceNetwork.h"

#include <chrono>
#include <fstream>
#include <mutex>

#include <map>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "zezoz/FileUtil.h"
#include "zezoz/Log.h"

namespace DeviceSim {

namespace {

struct State
{
    std::mutex mutex;
    bool loaded = false;
    std::vector<Device> devices;
    CloudTable cloud;
    std::map<std::string, std::string> tokens; // token -> account
};

State &TheState()
{
    // Never destroyed: stand-in threads may still ask during exit.
    static State *state = new State;
    return *state;
}

Device *FindLocked(State &s, const std::string &serial)
{
    for (Device &d : s.devices)
        if (d.serial == serial)
            return &d;
    return nullptr;
}

bool SameSecret(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

char LowerHex(char c)
{
    return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameMac(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerHex(a[i]) != LowerHex(b[i]))
            return false;
    return true;
}

int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CDeviceNetwork &CDeviceNetwork::Instance()
{
    static CDeviceNetwork *network = new CDeviceNetwork;
    return *network;
}

bool CDeviceNetwork::LoadFile(const std::string &path, std::string *error)
{
    std::string text;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            if (error)
                *error = "cannot open the file";
            return false;
        }
        char buffer[4096];
        while (in) {
            in.read(buffer, sizeof buffer);
            text.append(buffer, static_cast<size_t>(in.gcount()));
            if (text.size() > kMaxFileBytes) {
                if (error)
                    *error = "file too large";
                return false;
            }
        }
    }
    std::vector<Device> devices;
    CloudTable cloud;
    size_t dropped = 0;
    if (!ParseDeviceTable(text.data(), text.size(), devices, error, &cloud, &dropped))
        return false;
    if (dropped > 0)
        Zezoz::CSingleton<Zezoz::CLog>::Instance()->Warn(
            "[DeviceSim]",
            "The simulated device network keeps the first " + std::to_string(devices.size()) + " devices of " +
                path + "; " + std::to_string(dropped) + " more are left out.",
            ZEZOZ_LOCATION("platform/devicesim/DeviceNetwork",
                           "bool DeviceSim::CDeviceNetwork::LoadFile(const std::string &, std::string *)"));
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.devices = std::move(devices);
    s.cloud = std::move(cloud);
    s.tokens.clear();
    s.loaded = true;
    return true;
}

bool CDeviceNetwork::LoadDefault()
{
    const std::string path = Zezoz::FileUtil::GetCurExeDir() + kFileName;
    std::string error;
    if (LoadFile(path, &error))
        return true;
    {
        State &s = TheState();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.devices.clear();
        s.cloud = CloudTable();
        s.loaded = true;
    }
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Warn(
        "[DeviceSim]", std::string("The simulated device network is empty: ") + kFileName + ": " + error,
        ZEZOZ_LOCATION("platform/devicesim/DeviceNetwork", "bool DeviceSim::CDeviceNetwork::LoadDefault()"));
    return false;
}

bool CDeviceNetwork::SetDevices(const std::vector<Device> &devices, std::string *error, const CloudTable *cloud)
{
    if (!ValidateTable(devices, error))
        return false;
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!ValidateCloud(cloud ? *cloud : s.cloud, devices, error))
        return false;
    if (cloud) {
        s.cloud = *cloud;
        s.tokens.clear();
    }
    s.devices = devices;
    s.loaded = true;
    return true;
}

void CDeviceNetwork::ResetForTest()
{
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.devices.clear();
    s.cloud = CloudTable();
    s.tokens.clear();
    s.loaded = false;
}

void CDeviceNetwork::EnsureLoaded() const
{
    State &s = TheState();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.loaded)
            return;
    }
    const_cast<CDeviceNetwork *>(this)->LoadDefault();
}

std::vector<Device> CDeviceNetwork::GetDevices() const
{
    EnsureLoaded();
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.devices;
}

bool CDeviceNetwork::FindBySerial(const std::string &serial, Device *out) const
{
    EnsureLoaded();
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    const Device *d = FindLocked(s, serial);
    if (d && out)
        *out = *d;
    return d != nullptr;
}

bool CDeviceNetwork::FindByAddress(const std::string &address, uint16_t port, Device *out) const
{
    EnsureLoaded();
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const Device &d : s.devices) {
        const bool mapped = d.cloud.manualMapping && d.cloud.mappingPort != 0 && d.cloud.mappingPort == port;
        if (d.address == address && (d.port == port || mapped)) {
            if (out)
                *out = d;
            return true;
        }
    }
    return false;
}

std::string CloudSerialOf(const std::string &serial)
{
    constexpr size_t kCloudSerialLength = 9;
    size_t end = serial.size();
    while (end > 0 && (serial[end - 1] < '0' || serial[end - 1] > '9'))
        --end;
    return end < kCloudSerialLength ? serial : serial.substr(end - kCloudSerialLength, kCloudSerialLength);
}

CloudTable CDeviceNetwork::GetCloud() const
{
    EnsureLoaded();
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.cloud;
}

bool CDeviceNetwork::SetCloud(const CloudTable &cloud, std::string *error)
{
    EnsureLoaded();
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!ValidateCloud(cloud, s.devices, error))
        return false;
    s.cloud = cloud;
    s.tokens.clear();
    return true;
}

bool CDeviceNetwork::FindArea(uint32_t id, CloudArea *out) const
{
    EnsureLoaded();
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const CloudArea &a : s.cloud.areas) {
        if (a.id == id) {
            if (out)
                *out = a;
            return true;
        }
    }
    return false;
}

bool CDeviceNetwork::CheckCloudAccount(const std::string &name, const std::string &password, uint32_t area) const
{
    EnsureLoaded();
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    bool found = false;
    for (const CloudAccount &a : s.cloud.accounts) {
        const bool passwordOk = SameSecret(password, a.password);
        if (a.name == name && passwordOk && (area == 0 || a.area == area))
            found = true;
    }
    return found;
}

std::string CDeviceNetwork::IssueCloudToken(const std::string &account)
{
    EnsureLoaded();
    unsigned char bytes[24];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const CloudAccount &a : s.cloud.accounts) {
        if (a.name == account) {
            s.tokens[token] = account;
            return token;
        }
    }
    return std::string();
}

bool CDeviceNetwork::CloudAccountOfToken(const std::string &token, std::string *account) const
{
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto it = token.empty() ? s.tokens.end() : s.tokens.find(token);
    if (it == s.tokens.end())
        return false;
    if (account)
        *account = it->second;
    return true;
}

std::vector<Device> CDeviceNetwork::CloudDevicesOf(const std::string &account) const
{
    EnsureLoaded();
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<Device> out;
    for (const Device &d : s.devices)
        if (!account.empty() && d.cloud.bound && d.cloud.account == account)
            out.push_back(d);
    return out;
}

bool CDeviceNetwork::FindByCloudSerial(const std::string &cloudSerial, Device *out) const
{
    EnsureLoaded();
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const Device &d : s.devices) {
        if (d.cloud.enabled && !cloudSerial.empty() && CloudSerialOf(d.serial) == cloudSerial) {
            if (out)
                *out = d;
            return true;
        }
    }
    return false;
}

CloudBind CDeviceNetwork::BindCloudDevice(const std::string &cloudSerial, const std::string &code,
                                          const std::string &account, Device *out)
{
    EnsureLoaded();
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (Device &d : s.devices) {
        if (!d.cloud.enabled || cloudSerial.empty() || CloudSerialOf(d.serial) != cloudSerial)
            continue;
        if (!d.online)
            return CloudBind::Offline;
        if (d.cloud.code.empty() || !SameSecret(code, d.cloud.code))
            return CloudBind::WrongCode;
        if (d.cloud.bound && d.cloud.account != account)
            return CloudBind::BoundElsewhere;
        d.cloud.bound = true;
        d.cloud.account = account;
        if (out)
            *out = d;
        return CloudBind::Ok;
    }
    return CloudBind::NoDevice;
}

bool CDeviceNetwork::FindByMac(const std::string &mac, Device *out) const
{
    EnsureLoaded();
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const Device &d : s.devices) {
        if (SameMac(d.mac, mac)) {
            if (out)
                *out = d;
            return true;
        }
    }
    return false;
}

PasswordAttempt CDeviceNetwork::CheckPassword(const std::string &serial, const std::string &password)
{
    EnsureLoaded();
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    PasswordAttempt attempt;
    Device *d = FindLocked(s, serial);
    if (!d)
        return attempt;
    if (!d->activated) {
        attempt.result = PasswordAttempt::NotActivated;
        return attempt;
    }
    const int64_t now = SteadyMs();
    const auto minutesUntil = [now](int64_t until) {
        return static_cast<int>((until - now + 59999) / 60000);
    };
    if (d->lockedUntilMs > now) {
        attempt.result = PasswordAttempt::Locked;
        attempt.lockMinutes = minutesUntil(d->lockedUntilMs);
        return attempt;
    }
    d->lockedUntilMs = 0;
    if (SameSecret(password, d->password)) {
        d->wrongPasswords = 0;
        attempt.result = PasswordAttempt::Ok;
        return attempt;
    }
    if (++d->wrongPasswords >= d->passwordAttempts) {
        d->wrongPasswords = 0;
        d->lockedUntilMs = now + static_cast<int64_t>(d->lockMinutes) * 60000;
        attempt.result = PasswordAttempt::Locked;
        attempt.lockMinutes = d->lockMinutes;
        return attempt;
    }
    attempt.result = PasswordAttempt::Wrong;
    attempt.attemptsLeft = d->passwordAttempts - d->wrongPasswords;
    return attempt;
}

bool CDeviceNetwork::Update(const std::string &serial, const std::function<void(Device &)> &change)
{
    EnsureLoaded();
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    Device *d = FindLocked(s, serial);
    if (!d)
        return false;
    Device changed = *d;
    change(changed);
    // The serial, MAC and address stay unique: check the changed table.
    std::vector<Device> table = s.devices;
    table[static_cast<size_t>(d - s.devices.data())] = changed;
    if (!ValidateTable(table) || !ValidateCloud(s.cloud, table))
        return false;
    *d = std::move(changed);
    return true;
}

bool CDeviceNetwork::SetOnline(const std::string &serial, bool online)
{
    return Update(serial, [online](Device &d) { d.online = online; });
}

bool CDeviceNetwork::IsOnline(const std::string &serial) const
{
    Device d;
    return FindBySerial(serial, &d) && d.online;
}

bool CDeviceNetwork::SetClockOffset(const std::string &serial, int64_t seconds)
{
    return Update(serial, [seconds](Device &d) { d.clockOffset = seconds; });
}

bool CDeviceNetwork::GetClockOffset(const std::string &serial, int64_t *seconds) const
{
    Device d;
    if (!FindBySerial(serial, &d))
        return false;
    if (seconds)
        *seconds = d.clockOffset;
    return true;
}

bool CDeviceNetwork::GetClock(const std::string &serial, std::time_t *deviceTime) const
{
    int64_t offset = 0;
    if (!GetClockOffset(serial, &offset))
        return false;
    if (deviceTime)
        *deviceTime = std::time(nullptr) + static_cast<std::time_t>(offset);
    return true;
}

bool CDeviceNetwork::SyncClock(const std::string &serial)
{
    return SetClockOffset(serial, 0);
}

LoginCheck CDeviceNetwork::CheckLogin(const std::string &address, uint16_t port, const std::string &user,
                                      const std::string &password, Device *out) const
{
    Device d;
    if (!FindByAddress(address, port, &d) || !d.online)
        return LoginCheck::Unreachable;
    if (!d.activated)
        return LoginCheck::NotActivated;
    // Both compared whole, whatever the first differs in.
    const bool userOk = SameSecret(user, d.user);
    const bool passwordOk = SameSecret(password, d.password);
    if (!userOk || !passwordOk)
        return LoginCheck::WrongPassword;
    if (out)
        *out = std::move(d);
    return LoginCheck::Ok;
}

} // namespace DeviceSim
