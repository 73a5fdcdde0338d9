/*
 * Keeps the simulated devices and their cloud accounts in one table in memory and answers lookups,
 * password checks and logins from it. The table is read from a shipped file on first use. What the
 * program activates or readdresses is laid over it from a per-user state file, and SaveState
 * writes such changes back. Everything is shared through one State behind one mutex. Lookups hand
 * out copies, changes are tried on a copy and validated before they count, and the slow work
 * (password hashing, file writes) runs without the mutex, so its result is checked against the
 * live device again afterwards.
 */
#include "devicesim/DeviceNetwork.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "vyr/vyr.h"
#include "zezoz/FileUtil.h"
#include "zezoz/Log.h"

namespace DeviceSim {

namespace {

struct State
{
    // Guards every field below. It is not recursive: a function that takes it must not be called
    // by one that holds it, which is why PasswordMatches, SaveState and LoadDefault run unlocked.
    std::mutex mutex;
    // Also set when LoadDefault fails, so a missing table gives an empty network once instead of a
    // new attempt and warning on each call.
    bool loaded = false;
    std::vector<Device> devices;
    CloudTable cloud;
    std::map<std::string, std::string> tokens; // token -> account
    // The program's own network (LoadDefault) keeps what the program changes
    // on its devices in the per-user state file.
    bool persist = false;
    // The base StatesOf compares with: a device is written to the state only where it differs from
    // its entry here.
    std::vector<Device> shipped; // the table as the file gives it
    std::string statePath;
    // SaveState skips the write when the new text equals this one, so a change that is not part of
    // the state costs no file access.
    std::string stateText; // the state as last read or written
    bool stateBad = false; // the file there did not read: kept aside before a new one
    bool saving = false;   // a thread writes the state; it writes again when
    bool saveAgain = false; // a change came meanwhile
};

// The function-local static is built on first use, and C++ makes that initialisation thread-safe,
// so no order of start-up matters.
State &TheState()
{
    // Never destroyed: stand-in threads may still ask during exit.
    static State *state = new State;
    return *state;
}

// The caller holds s.mutex. The pointer goes into s.devices, so it must not be used after the
// mutex is released or the vector is replaced.
Device *FindLocked(State &s, const std::string &serial)
{
    for (Device &d : s.devices)
        if (d.serial == serial)
            return &d;
    return nullptr;
}

bool SameSecret(const std::string &a, const std::string &b)
{
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides; equal lengths are then compared in constant time.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Folds only A to F and leaves separators and other characters alone, independent of the locale:
// 'B' becomes 'b', ':' stays ':'.
char LowerHex(char c)
{
    return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameMac(const std::string &a, const std::string &b)
{
    // The separators count too: the same digits written with ':' and with '-' do not match.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerHex(a[i]) != LowerHex(b[i]))
            return false;
    return true;
}

// Password locks are measured on this clock and not on the wall clock, so setting the computer's
// time neither shortens nor prolongs them.
int64_t SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The stored form of a device password, as for the client password.
constexpr int kDefaultHashIterations = 600000;
// SetHashIterations keeps to this bound as well; a hash made with more rounds could be written but
// would not be accepted when it is read back.
constexpr int kMaxHashIterations = 10000000; // what IsPasswordHash reads
// Atomic because MakePasswordHash reads it without the State mutex. It applies to new hashes only,
// since each stored hash carries its own count.
std::atomic<int> s_hashIterations{kDefaultHashIterations};
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

std::string EncodeBase64(const unsigned char *bytes, size_t size)
{
    // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock
    // writes. The 16 salt bytes need 4 * 6 + 1 = 25, and the call returns 24, to which the text is
    // then cut.
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&text[0]), bytes, static_cast<int>(size));
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
}

// Exactly size bytes of the Base64 text (IsPasswordHash checked its form).
bool DecodeBase64(const std::string &text, size_t size, unsigned char *out)
{
    // EVP_DecodeBlock counts the bytes that stand for '=' padding as well, so the buffer holds the
    // full groups: 24 characters give 18 bytes, of which the salt is the first 16. That is why the
    // check below asks for at least size bytes, not exactly size.
    std::string raw(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(&raw[0]),
                                  reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()));
    if (n < 0 || static_cast<size_t>(n) < size)
        return false;
    std::memcpy(out, raw.data(), size);
    return true;
}

// salt must hold kSaltBytes and out must have room for kHashBytes; neither length is passed in.
// OpenSSL returns 1 on success.
bool Derive(const std::string &password, const unsigned char *salt, int iterations, unsigned char *out)
{
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(kSaltBytes),
                             iterations, EVP_sha256(), static_cast<int>(kHashBytes), out) == 1;
}

// A salted hash of the password; empty when no random bytes could be had.
std::string MakePasswordHash(const std::string &password)
{
    unsigned char salt[kSaltBytes];
    unsigned char hash[kHashBytes];
    const int iterations = s_hashIterations.load();
    // An empty result also covers a failed derivation. StatesOf leaves out an activated device
    // without a hash, so such a failure means that device is not saved in this pass.
    if (RAND_bytes(salt, sizeof salt) != 1 || !Derive(password, salt, iterations, hash))
        return std::string();
    // Four fields parted by '$': scheme, rounds, salt, hash. MatchesPasswordHash cuts the text at
    // these signs, so both must change together. Base64 has no '$' of its own.
    return "pbkdf2-sha256$" + std::to_string(iterations) + "$" + EncodeBase64(salt, sizeof salt) + "$" +
           EncodeBase64(hash, sizeof hash);
}

// Compared in constant time.
bool MatchesPasswordHash(const std::string &password, const std::string &stored)
{
    // Everything below relies on this check: the three '$' are there, the rounds are a number in
    // range, and both Base64 parts have their form.
    if (!IsPasswordHash(stored))
        return false;
    const size_t first = stored.find('$');
    const size_t second = stored.find('$', first + 1);
    const size_t third = stored.find('$', second + 1);
    // The rounds come from the stored text, not from s_hashIterations, so hashes made under
    // another setting still match. With 600000 rounds the three '$' stand at 13, 20 and 45, and
    // the number is the six characters from 14.
    const int iterations = std::atoi(stored.substr(first + 1, second - first - 1).c_str());
    unsigned char salt[kSaltBytes];
    unsigned char expected[kHashBytes];
    unsigned char hash[kHashBytes];
    return DecodeBase64(stored.substr(second + 1, third - second - 1), sizeof salt, salt) &&
           DecodeBase64(stored.substr(third + 1), sizeof expected, expected) &&
           Derive(password, salt, iterations, hash) && CRYPTO_memcmp(hash, expected, sizeof hash) == 0;
}

// The device's administrator password: itself, or for a device restored from
// the state only its hash. A password that matched the hash is held in memory
// from then on (never written): every stream start checks it again, and the
// hash is slow on purpose.
bool PasswordMatches(const Device &d, const std::string &password)
{
    // With the plain password at hand the quick comparison is enough; the hash is used only when
    // it is all there is.
    if (!d.password.empty() || d.passwordHash.empty())
        return SameSecret(password, d.password);
    // Runs before the mutex is taken, as it is slow. The caller must not hold the mutex either,
    // because it is locked below.
    if (!MatchesPasswordHash(password, d.passwordHash))
        return false;
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    Device *live = FindLocked(s, d.serial);
    // d is a copy, and the live device may have changed during the hashing. The password is stored
    // only if the live device still has the very hash it was matched against.
    if (live && live->password.empty() && live->passwordHash == d.passwordHash)
        live->password = password;
    return true;
}

// Where the state of the program's network lives: beside the program's own
// settings, in the user's configuration folder. Empty without a home.
std::string StateFolderBase()
{
    // Only an absolute path is taken; a relative one would depend on the current folder, so it is
    // passed over and HOME is tried next.
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return config;
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config";
    return std::string();
}
constexpr const char *kStateFolder = "TalvixPCNVR";

std::string StatePath()
{
    const std::string base = StateFolderBase();
    // An empty path makes LoadDefault switch persist off: the network then works in memory only.
    return base.empty() ? std::string() : base + "/" + kStateFolder + "/" + CDeviceNetwork::kStateFileName;
}

const Device *FindIn(const std::vector<Device> &devices, const std::string &serial)
{
    for (const Device &d : devices)
        if (d.serial == serial)
            return &d;
    return nullptr;
}

// The network parameters a device and its kept state share, by name.
template <class A, class B> bool SameNetwork(const A &a, const B &b)
{
    // CopyNetwork must list the same fields. One missing here would be a change that is never
    // noticed; one missing there would be noticed but saved without its new value.
    return a.address == b.address && a.mask == b.mask && a.gateway == b.gateway && a.port == b.port &&
           a.httpPort == b.httpPort && a.dhcp == b.dhcp && a.ipv6Address == b.ipv6Address &&
           a.ipv6Gateway == b.ipv6Gateway && a.ipv6Prefix == b.ipv6Prefix;
}

// Used both ways: from a device to its state when saving, and from the state to the device when
// loading.
template <class From, class To> void CopyNetwork(const From &from, To &to)
{
    to.address = from.address;
    to.mask = from.mask;
    to.gateway = from.gateway;
    to.port = from.port;
    to.httpPort = from.httpPort;
    to.dhcp = from.dhcp;
    to.ipv6Address = from.ipv6Address;
    to.ipv6Gateway = from.ipv6Gateway;
    to.ipv6Prefix = from.ipv6Prefix;
}

// Whether the program activated the device (the table has it inactive).
bool ActivatedByProgram(const Device &d, const std::vector<Device> &shipped)
{
    const Device *was = FindIn(shipped, d.serial);
    // A device that the table ships active, or that the table does not have, gives false; its
    // password is then neither hashed nor saved.
    return d.activated && was && !was->activated;
}

// What the program changed on the devices against the shipped table: an
// activation (with the hash of its password), changed network parameters.
// A device it activated whose hash is not made yet is left out.
std::vector<DeviceState> StatesOf(const std::vector<Device> &devices, const std::vector<Device> &shipped)
{
    std::vector<DeviceState> states;
    for (const Device &d : devices) {
        // Serials tie the two tables together; a device without a shipped entry has nothing to be
        // compared with and is skipped.
        const Device *was = FindIn(shipped, d.serial);
        if (!was)
            continue;
        DeviceState state;
        state.serial = d.serial;
        if (ActivatedByProgram(d, shipped)) {
            // This skips the whole device, changed network parameters included. SaveState makes
            // the missing hashes first, so this happens when a hash could not be made.
            if (d.passwordHash.empty())
                continue;
            state.activated = true;
            state.user = d.user;
            state.passwordHash = d.passwordHash;
        }
        // Compared with the shipped values, so a device set back to them drops out of the state
        // again.
        state.network = !SameNetwork(d, *was);
        if (state.network)
            CopyNetwork(d, state);
        // Fields such as online or the clock offset do not lead to an entry, so they last only as
        // long as the process.
        if (state.activated || state.network)
            states.push_back(std::move(state));
    }
    return states;
}

// The device as the state has it.
void ApplyState(const DeviceState &state, Device &d)
{
    if (state.activated) {
        d.activated = true;
        d.user = state.user;
        // The plain password has to go: PasswordMatches looks at the hash only when the password
        // is empty.
        d.password.clear();
        d.passwordHash = state.passwordHash;
    }
    if (state.network)
        CopyNetwork(state, d);
}

enum class StateRead {
    Read,
    Missing,
    Bad,       // it holds what is not a state: kept aside before the next
    Unopened,  // it cannot be opened (permissions, I/O): left as it is
};

// Reads the state file; error tells why it did not read, never a value.
StateRead ReadStateFile(const std::string &path, std::vector<DeviceState> &states, std::string &error)
{
    // O_NONBLOCK keeps the open from hanging when the path is a FIFO without a writer; the
    // regular-file check below then turns it away. O_CLOEXEC keeps the descriptor out of programs
    // started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return StateRead::Missing;
        error = std::strerror(errno);
        return StateRead::Unopened;
    }
    std::string text;
    StateRead read = StateRead::Read;
    struct stat st;
    // From here on failures set read instead of returning, so every path passes the close below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "not a regular file";
        read = StateRead::Unopened;
    }
    char buffer[4096];
    while (read == StateRead::Read) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came; nothing is lost by trying again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = std::strerror(errno);
            read = StateRead::Unopened;
        } else if (n == 0) {
            // End of file leaves read at Read, the only value with which the text is parsed.
            break;
        } else if (text.size() + static_cast<size_t>(n) > kMaxFileBytes) {
            // Checked before appending, so text never grows beyond kMaxFileBytes. This counts as
            // Bad and not Unopened: the file was readable, so it may be moved aside and replaced.
            error = "file too large";
            read = StateRead::Bad;
        } else {
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    if (read == StateRead::Read && !ParseDeviceState(text.data(), text.size(), states, &error))
        read = StateRead::Bad;
    return read;
}

void LogStateWarning(const std::string &text)
{
    Zezoz::CSingleton<Zezoz::CLog>::Instance()->Warn(
        "[DeviceSim]", text, ZEZOZ_LOCATION("platform/devicesim/DeviceNetwork", "void DeviceSim::CDeviceNetwork::SaveState()"));
}

// Writes the state text as the file at path, making its folders (private to
// the user) when they are missing; a file there that did not read is kept
// aside first.
bool WriteStateFile(const std::string &path, const std::string &text, bool keepBadAside)
{
    // Walks the folders from the top: for /a/b/file it makes /a, then /a/b. The search starts at 1
    // to skip the root's slash, and the part after the last slash is the file itself. EEXIST is
    // the normal case.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            LogStateWarning("The simulated devices' state cannot be kept: " + folder + ": " + std::strerror(errno));
            return false;
        }
    }
    // The file is moved aside only now, when there is a new state to write. If that fails for
    // another reason than a missing file, nothing is written, so the unreadable content is not
    // overwritten.
    if (keepBadAside) {
        std::string kept;
        if (VYR_KeepAsBad(path.c_str(), &kept) == 0) {
            LogStateWarning("The simulated devices' state " + path + " did not read; it is kept as " + kept + ".");
        } else if (VYR_GetLastError() != ENOENT) { // gone meanwhile: nothing to keep aside
            LogStateWarning("The simulated devices' state cannot be kept: " + path +
                            " does not read and cannot be kept aside.");
            return false;
        }
    }
    // On failure SaveState leaves stateText as it was, so the next change tries the write again.
    if (VYR_WritePrivateFile(path.c_str(), text.data(), text.size(), 0) != 0) {
        LogStateWarning("The simulated devices' state cannot be written: " + path + ": " +
                        std::strerror(VYR_GetLastError()));
        return false;
    }
    return true;
}

} // namespace

CDeviceNetwork &CDeviceNetwork::Instance()
{
    // Never destroyed, for the same reason as the State it works on.
    static CDeviceNetwork *network = new CDeviceNetwork;
    return *network;
}

bool CDeviceNetwork::LoadFile(const std::string &path, std::string *error)
{
    std::vector<Device> devices;
    CloudTable cloud;
    // The file is read into locals before the mutex is taken: a file that does not parse leaves
    // the present network untouched, and other threads do not wait for the disk.
    if (!ReadTable(path, devices, cloud, error))
        return false;
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.devices = std::move(devices);
    s.cloud = std::move(cloud);
    // Tokens name accounts of the table just replaced, so they end with it.
    s.tokens.clear();
    s.loaded = true;
    // A network loaded by path must not write into the user's state file, which belongs to the
    // default table.
    s.persist = false;
    return true;
}

// Touches no shared state, so it runs without the mutex. error may be null.
bool CDeviceNetwork::ReadTable(const std::string &path, std::vector<Device> &devices, CloudTable &cloud,
                               std::string *error)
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
            // The last read usually falls short and sets the fail bit, but gcount still tells what
            // arrived: a file of 5000 bytes comes as 4096 and then 904, after which the loop ends.
            text.append(buffer, static_cast<size_t>(in.gcount()));
            if (text.size() > kMaxFileBytes) {
                if (error)
                    *error = "file too large";
                return false;
            }
        }
    }
    size_t dropped = 0;
    // The parser may cut the table to a limit and still succeed; dropped then counts the devices
    // left out, which only leads to a warning.
    if (!ParseDeviceTable(text.data(), text.size(), devices, error, &cloud, &dropped))
        return false;
    if (dropped > 0)
        Zezoz::CSingleton<Zezoz::CLog>::Instance()->Warn(
            "[DeviceSim]",
            "The simulated device network keeps the first " + std::to_string(devices.size()) + " devices of " +
                path + "; " + std::to_string(dropped) + " more are left out.",
            ZEZOZ_LOCATION("platform/devicesim/DeviceNetwork",
                           "bool DeviceSim::CDeviceNetwork::LoadFile(const std::string &, std::string *)"));
    return true;
}

bool CDeviceNetwork::LoadDefault()
{
    const std::string path = Zezoz::FileUtil::GetCurExeDir() + kFileName;
    std::string error;
    std::vector<Device> devices;
    CloudTable cloud;
    if (ReadTable(path, devices, cloud, &error)) {
        // What the program changed on the devices before (a real device keeps
        // it across a restart of the client), over the shipped table.
        const std::string statePath = StatePath();
        std::vector<DeviceState> states;
        std::string stateError;
        // Without a home folder this counts as Missing, which gives no warning; the empty path
        // itself turns persist off below.
        const StateRead read = statePath.empty() ? StateRead::Missing : ReadStateFile(statePath, states, stateError);
        if (read == StateRead::Bad || read == StateRead::Unopened)
            Zezoz::CSingleton<Zezoz::CLog>::Instance()->Warn(
                "[DeviceSim]",
                "The simulated devices' state " + statePath + " does not read (" + stateError +
                    "); the devices are as " + kFileName + " gives them" +
                    (read == StateRead::Unopened ? "; the file is left as it is and changes are not kept" : "") +
                    ".",
                ZEZOZ_LOCATION("platform/devicesim/DeviceNetwork", "bool DeviceSim::CDeviceNetwork::LoadDefault()"));
        // Two tables from here on: devices stays as shipped and becomes the base for later
        // comparisons, table takes the saved changes.
        std::vector<Device> table = devices;
        for (const DeviceState &state : states) {
            // A device no longer in the table is dropped; a state that no
            // longer fits the table (an address taken since) is left out.
            for (size_t i = 0; i < table.size(); ++i) {
                if (table[i].serial != state.serial)
                    continue;
                // Each entry is tried on a copy of the whole table, since uniqueness can only be
                // judged there. An entry that fails is left out alone, and those applied before it
                // stay.
                std::vector<Device> changed = table;
                ApplyState(state, changed[i]);
                if (ValidateTable(changed))
                    table = std::move(changed);
            }
        }
        State &s = TheState();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Formatted from the merged table rather than taken from the file, so SaveState compares
        // texts made the same way and does not write until something really changes.
        s.stateText = FormatDeviceState(StatesOf(table, devices));
        s.shipped = std::move(devices);
        s.devices = std::move(table);
        s.cloud = std::move(cloud);
        s.tokens.clear();
        s.loaded = true;
        // A file that could not be opened may hold a good state, so it is never written over. A
        // Bad one allows saving, with stateBad asking for it to be kept aside first.
        s.persist = !statePath.empty() && read != StateRead::Unopened;
        s.statePath = statePath;
        s.stateBad = read == StateRead::Bad;
        return true;
    }
    {
        State &s = TheState();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.devices.clear();
        s.cloud = CloudTable();
        // An empty network counts as loaded; otherwise EnsureLoaded would come back here on each
        // call.
        s.loaded = true;
        s.persist = false;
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
    // Without a new cloud table the present one stays and must fit the new devices. The mutex is
    // already held here because s.cloud is read.
    if (!ValidateCloud(cloud ? *cloud : s.cloud, devices, error))
        return false;
    if (cloud) {
        // Tokens are cleared only with a new cloud table; when the old one stays, its accounts and
        // their tokens stay valid.
        s.cloud = *cloud;
        s.tokens.clear();
    }
    s.devices = devices;
    s.loaded = true;
    s.persist = false;
    return true;
}

void CDeviceNetwork::ResetForTest()
{
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.devices.clear();
    s.cloud = CloudTable();
    s.tokens.clear();
    // The next call that needs the table loads the default one again.
    s.loaded = false;
    s.persist = false;
    s.shipped.clear();
    s.statePath.clear();
    s.stateText.clear();
    s.stateBad = false;
}

bool CDeviceNetwork::SetHashIterations(int iterations)
{
    // Zero and negative counts are refused as well: PBKDF2 needs at least one round.
    if (iterations < 1 || iterations > kMaxHashIterations)
        return false;
    s_hashIterations.store(iterations);
    return true;
}

int CDeviceNetwork::HashIterations()
{
    return s_hashIterations.load();
}

// Must be called without the mutex. It may return before the change is on disk: when another
// thread is already writing, that thread is told to go round once more and takes the change along.
void CDeviceNetwork::SaveState()
{
    State &s = TheState();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.persist)
            return;
        // One thread writes at a time, and again while changes come.
        s.saveAgain = true;
        if (s.saving)
            return;
        s.saving = true;
    }
    for (;;) {
        std::vector<Device> devices;
        std::vector<Device> shipped;
        std::string path;
        bool keepBadAside = false;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            // saving is cleared under the same lock that finds saveAgain unset. A change that
            // comes later therefore sees saving as false and writes itself, so none falls between
            // the two threads.
            if (!s.saveAgain || !s.persist) {
                s.saving = false;
                return;
            }
            s.saveAgain = false;
            // A snapshot: hashing and writing work on these copies while the live table stays
            // usable. A change made meanwhile sets saveAgain and gets its own pass.
            devices = s.devices;
            shipped = s.shipped;
            path = s.statePath;
            keepBadAside = s.stateBad;
        }
        // The hash of a password the program gave is made once, without the
        // lock: it is slow on purpose.
        for (Device &d : devices) {
            // Only devices the program activated need a hash, and one made in an earlier pass is
            // used again.
            if (!ActivatedByProgram(d, shipped) || !d.passwordHash.empty() || d.password.empty())
                continue;
            d.passwordHash = MakePasswordHash(d.password);
            std::lock_guard<std::mutex> lock(s.mutex);
            Device *live = FindLocked(s, d.serial);
            // The password may have changed while the hash was made. It is stored only for the
            // password it belongs to; for a changed one, the next pass makes a new hash.
            if (live && live->activated && live->passwordHash.empty() && SameSecret(live->password, d.password))
                live->passwordHash = d.passwordHash;
        }
        const std::string text = FormatDeviceState(StatesOf(devices, shipped));
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            // Nothing new to write, or the network was loaded or reset to another path meanwhile.
            // The loop goes back to the top, which either takes up a newer change or clears
            // saving.
            if (text.empty() || text == s.stateText || path != s.statePath)
                continue;
        }
        if (WriteStateFile(path, text, keepBadAside)) {
            std::lock_guard<std::mutex> lock(s.mutex);
            // Checked again because the write ran unlocked: after a reset the result must not be
            // noted for another state file.
            if (path == s.statePath) {
                s.stateText = text;
                s.stateBad = false;
            }
        }
    }
}

void CDeviceNetwork::EnsureLoaded() const
{
    State &s = TheState();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.loaded)
            return;
    }
    // Called after the mutex is released, since LoadDefault locks it itself. The cast is needed
    // because the const lookups load on demand.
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
    // out may be null when only the existence matters; it is left unchanged when nothing is found.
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
        // A device with manual mapping answers on its mapping port too: with port 8000 and mapping
        // port 9000 both find it. Mapping port 0 means none, so a query for port 0 does not match
        // through it.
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
    // Drops what follows the last digit, then takes the nine characters that end there:
    // X1234567890Z gives 234567890. A serial with fewer than nine characters up to its last digit
    // is returned whole.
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
    // Checked against the present devices before anything is replaced, so a refused table leaves
    // the old accounts and their tokens in place.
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
        // The password is compared for each account before the name is looked at, and the loop
        // does not stop at a match, so the work does not tell which account fitted. Area 0 accepts
        // an account of any area.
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
    // Without random bytes no token is given; the empty string is the failure value, and
    // CloudAccountOfToken refuses it.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return std::string();
    static const char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // Two hex digits for each byte, high half first: 0xA7 adds "a7". The 24 bytes make a token
        // of 48 characters.
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The token is kept only for an account in the table. It is checked here under the lock, so
    // the account cannot go between the check and the entry.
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
    // No EnsureLoaded here: a token exists only after IssueCloudToken has loaded the table, and
    // with none issued the answer is false anyway.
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
        // A device with its cloud service off is not found here, though FindBySerial still finds
        // it.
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
        // The order sets the answer when several things are wrong: an offline device is reported
        // as such before its code is looked at, and another account's binding shows only to a
        // caller with the right code.
        if (!d.online)
            return CloudBind::Offline;
        // A device without a code cannot be bound at all, not even with an empty one.
        if (d.cloud.code.empty() || !SameSecret(code, d.cloud.code))
            return CloudBind::WrongCode;
        // Binding again to the same account passes and returns Ok. The binding stays in memory,
        // since StatesOf records only activation and network parameters.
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

// Works in two locked steps with the slow password check between them. The device is judged anew
// in the second step, because it may have been removed or locked by another thread meanwhile.
PasswordAttempt CDeviceNetwork::CheckPassword(const std::string &serial, const std::string &password)
{
    EnsureLoaded();
    State &s = TheState();
    const auto minutesUntil = [](int64_t until, int64_t now) {
        // Rounded up, so a lock still running never shows as 0 minutes: 1 ms left gives 1, 60000
        // ms gives 1, 60001 ms gives 2.
        return static_cast<int>((until - now + 59999) / 60000);
    };
    // The device, when it takes a password now; else what it answers.
    const auto ready = [&](PasswordAttempt &attempt, int64_t now) -> Device * {
        // The caller holds the mutex, and the pointer is good only until it is released; hence the
        // copy in the first step and the second lookup later.
        Device *d = FindLocked(s, serial);
        if (!d) {
            attempt.result = PasswordAttempt::NoDevice;
            return nullptr;
        }
        if (!d->activated) {
            attempt.result = PasswordAttempt::NotActivated;
            return nullptr;
        }
        if (d->lockedUntilMs > now) {
            attempt.result = PasswordAttempt::Locked;
            attempt.lockMinutes = minutesUntil(d->lockedUntilMs, now);
            return nullptr;
        }
        // The lock has run out or there was none; 0 stands for not locked.
        d->lockedUntilMs = 0;
        return d;
    };
    PasswordAttempt attempt;
    Device device;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const Device *d = ready(attempt, SteadyMs());
        if (!d)
            return attempt;
        device = *d;
    }
    // Without the lock: a hashed password is slow to check on purpose.
    const bool right = PasswordMatches(device, password);
    std::lock_guard<std::mutex> lock(s.mutex);
    const int64_t now = SteadyMs();
    Device *d = ready(attempt, now);
    if (!d)
        return attempt;
    if (right) {
        // A right password clears the earlier failures, so only wrong ones in a row lead to a
        // lock.
        d->wrongPasswords = 0;
        attempt.result = PasswordAttempt::Ok;
        return attempt;
    }
    // With 5 attempts allowed, the first wrong password leaves 4 and the fifth locks the device.
    // The count starts again at 0, so after the lock all 5 are available. A lock of 30 minutes is
    // 1800000 ms.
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
    // SaveState runs after ApplyUpdate has released the mutex, which it takes itself. True means
    // the change holds in memory; a failed write is only logged.
    if (!ApplyUpdate(serial, change))
        return false;
    SaveState();
    return true;
}

bool CDeviceNetwork::ApplyUpdate(const std::string &serial, const std::function<void(Device &)> &change)
{
    EnsureLoaded();
    State &s = TheState();
    std::lock_guard<std::mutex> lock(s.mutex);
    Device *d = FindLocked(s, serial);
    if (!d)
        return false;
    Device changed = *d;
    // change works on a copy with the mutex held: it must not call back into the network, which
    // would block, and a refused change leaves the live device as it was.
    change(changed);
    // A hash made for the password before does not hold a new one.
    if (changed.password != d->password && changed.passwordHash == d->passwordHash)
        changed.passwordHash.clear();
    // The serial, MAC and address stay unique: check the changed table.
    std::vector<Device> table = s.devices;
    // The changed copy takes the place of the live device, found by its offset in the vector.
    // Cloud accounts are checked too, since a change may touch the binding.
    table[static_cast<size_t>(d - s.devices.data())] = changed;
    if (!ValidateTable(table) || !ValidateCloud(s.cloud, table))
        return false;
    *d = std::move(changed);
    return true;
}

bool CDeviceNetwork::SetOnline(const std::string &serial, bool online)
{
    // The online flag is not part of the saved state, so the save that follows finds the same text
    // and writes nothing unless another change is waiting.
    return Update(serial, [online](Device &d) { d.online = online; });
}

bool CDeviceNetwork::IsOnline(const std::string &serial) const
{
    Device d;
    // A serial that is not in the table counts as offline.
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
    // The offset is added to the computer's time, so the device's clock runs on by itself: an
    // offset of 3600 shows it an hour ahead.
    if (deviceTime)
        *deviceTime = std::time(nullptr) + static_cast<std::time_t>(offset);
    return true;
}

bool CDeviceNetwork::SyncClock(const std::string &serial)
{
    // Offset 0 means the device shows the computer's time.
    return SetClockOffset(serial, 0);
}

LoginCheck CDeviceNetwork::CheckLogin(const std::string &address, uint16_t port, const std::string &user,
                                      const std::string &password, Device *out) const
{
    Device d;
    // An unknown address and a device that is switched off get the same answer, as a network would
    // give it.
    if (!FindByAddress(address, port, &d) || !d.online)
        return LoginCheck::Unreachable;
    if (!d.activated)
        return LoginCheck::NotActivated;
    // Both compared whole, whatever the first differs in.
    const bool userOk = SameSecret(user, d.user);
    // Works on the copy d with no lock held, as PasswordMatches requires. It runs even when the
    // user name is wrong, so the answer does not tell which of the two failed.
    const bool passwordOk = PasswordMatches(d, password);
    if (!userOk || !passwordOk)
        return LoginCheck::WrongPassword;
    if (out)
        *out = std::move(d);
    return LoginCheck::Ok;
}

} // namespace DeviceSim
