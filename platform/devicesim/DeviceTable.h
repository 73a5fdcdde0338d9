#pragma once
// The simulated device network's table: what each simulated device is and
// holds, and its file form ("DeviceSim.ini" in the program folder).
//
// File form: UTF-8 text, one setting per line, "key = value"; blank lines and
// lines starting with '#' or ';' are skipped. "[device]" starts a device; the
// settings after it belong to it. Keys (each at most once per device, except
// the list keys channel, alarmout and ipalarmout):
//   name, model, firmware          texts, at most 63 bytes
//   serial                         required; letters, digits, '-', '_'; at most 47
//   mac                            required; "xx:xx:xx:xx:xx:xx", hex digits
//   address                        required; letters, digits, '.', ':', '-', '_'; at most 128
//   mask, gateway                  the same characters; at most 45
//   port                           required; 1-65535 (the SDK service port)
//   httpport                       1-65535, default 80
//   type                           required; encoder | recorder
//   typecode                       0-65535, default 0 (the device's model number)
//   activated                      required; yes | no
//   user, password                 at most 63 bytes each; an activated device needs
//                                  both, an inactive one has no password yet
//   voicechannels                  0-2, default 0 (channels that can join a broadcast)
//   channel = number, on|off, name number 1-64 (unique), at most 64 per device
//   alarmout = number, on|off      analog alarm output 1-32 (unique) and its state
//   ipalarmout = ipdevice, output, on|off
//                                  alarm output `output` (1-255) of the IP device
//                                  `ipdevice` (1-255), at most 64 per device
//   clockoffset                    seconds the device clock runs ahead of the host
//                                  (negative: behind), at most ten years either way
//   online                         yes | no, default yes (no: unreachable)
//   cloud, cloudbound              yes | no, default no: cloud service switched on;
//                                  device bound to a cloud account
//   domain                         cloud domain: 'a'-'z', '0'-'9', '-'; at most 32
//   mapping                        auto | manual, default auto (cloud port mapping)
//   mappingport                    0-65535, default 0
//   cloudsupport                   yes | no, default yes: the device has the cloud
//                                  service at all (cloud = yes needs it)
//   codemodifiable                 yes | no, default no: the cloud verification code
//                                  may be changed
//   dhcp, dhcpsupport              yes | no, defaults no and yes: DHCP on; the device
//                                  can take its address by DHCP (dhcp = yes needs it)
//   ipv6address, ipv6gateway       like mask and gateway; default empty
//   ipv6prefix                     0-128, default 0
//   ipv6                           none | fixed | changeable, default none: the
//                                  device speaks IPv6; its IPv6 parameters can be set
//   lockinfo                       yes | no, default yes: the device tells how many
//                                  password attempts are left and how long it locks
//   passwordattempts               1-99, default 4: wrong passwords in a row that lock
//                                  the device
//   lockminutes                    1-1440, default 30: how long it stays locked
//   starttime                      the device's start time text, at most 23 bytes
//   account                        the cloud account the device is bound to (an
//                                  [account]'s name); needs cloudbound = yes
//   code                           the device's cloud verification code: 6-12
//                                  letters or digits
//   picture                        yes | no, default yes: the device's channels capture
//                                  pictures; no: they do not, and answer 1 at channel
//                                  operation 6 (the compact camera layout)
// The simulated cloud: "[area]" starts a cloud area (keys id 1-4294967294,
// name (at most 63 bytes), platform (the area's platform address, letters,
// digits, '.', ':', '-', '_', at most 128)); "[account]" a cloud account
// (keys name, password (at most 63 bytes each), area (an area's id)). Ids,
// area names and account names are each used once; at most 16 areas and 16
// accounts.
// Booleans also take on/off, true/false and 1/0. Values are trimmed of
// spaces and tabs at both ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DeviceSim {

enum class DeviceType { Encoder = 1, Recorder = 2 };

// What a device can do with IPv6.
enum class Ipv6Ability { None = 0, Fixed = 1, Changeable = 2 };

struct Channel
{
    int number = 0;
    bool enabled = true;
    std::string name;
};

struct AlarmOutput
{
    int number = 0;
    bool on = false;
};

struct IpAlarmOutput
{
    int ipDevice = 0; // 1-based number of the IP device on the recorder
    int output = 0;   // alarm output number on that IP device
    bool on = false;
};

struct CloudState
{
    bool enabled = false;
    bool bound = false;
    std::string domain;
    bool manualMapping = false;
    uint16_t mappingPort = 0;
    std::string account; // bound to this cloud account; empty: none
    std::string code;    // verification code; never logged
};

struct CloudArea
{
    uint32_t id = 0;
    std::string name;
    std::string platform; // the area's platform address
};

struct CloudAccount
{
    std::string name;
    std::string password; // never logged
    uint32_t area = 0;
};

struct CloudTable
{
    std::vector<CloudArea> areas;
    std::vector<CloudAccount> accounts;
};

struct Device
{
    std::string name;
    std::string model;
    std::string firmware;
    std::string serial;
    std::string mac;
    std::string address;
    std::string mask;
    std::string gateway;
    uint16_t port = 0;
    uint16_t httpPort = 80;
    DeviceType type = DeviceType::Encoder;
    uint16_t typeCode = 0;
    bool activated = false;
    std::string user;
    std::string password;
    int voiceChannels = 0;
    std::vector<Channel> channels;
    std::vector<AlarmOutput> alarmOutputs;
    std::vector<IpAlarmOutput> ipAlarmOutputs;
    int64_t clockOffset = 0;
    bool online = true;
    CloudState cloud;
    bool cloudSupport = true;
    bool codeModifiable = false;
    bool dhcp = false;
    bool dhcpSupport = true;
    std::string ipv6Address;
    std::string ipv6Gateway;
    int ipv6Prefix = 0;
    Ipv6Ability ipv6 = Ipv6Ability::None;
    bool lockInfo = true;
    int passwordAttempts = 4;
    int lockMinutes = 30;
    std::string startTime;
    bool picture = true;
    // Not in the file: the salted hash of the administrator password (see
    // IsPasswordHash) of a device activated by the program and kept in the
    // per-user state (DeviceState). A device restored from that state has
    // only the hash; password is then empty.
    std::string passwordHash;
    // State, not in the file: wrong passwords in a row, and while the device
    // is locked the steady-clock millisecond at which it opens again (0: not
    // locked).
    int wrongPasswords = 0;
    int64_t lockedUntilMs = 0;
};

bool operator==(const Channel &a, const Channel &b);
bool operator==(const AlarmOutput &a, const AlarmOutput &b);
bool operator==(const IpAlarmOutput &a, const IpAlarmOutput &b);
bool operator==(const CloudState &a, const CloudState &b);
bool operator==(const CloudArea &a, const CloudArea &b);
bool operator==(const CloudAccount &a, const CloudAccount &b);
bool operator==(const CloudTable &a, const CloudTable &b);
bool operator==(const Device &a, const Device &b);
inline bool operator!=(const Device &a, const Device &b) { return !(a == b); }

// What the program changed on a device, as the per-user state of the
// program's own network keeps it (see CDeviceNetwork::LoadDefault), matched
// to the table's device by serial.
struct DeviceState
{
    std::string serial;
    // Activated by the program: the user and the hash of the password given.
    bool activated = false;
    std::string user;
    std::string passwordHash;
    // Network parameters changed by the program: these replace the table's.
    bool network = false;
    std::string address;
    std::string mask;
    std::string gateway;
    uint16_t port = 0;
    uint16_t httpPort = 0;
    bool dhcp = false;
    std::string ipv6Address;
    std::string ipv6Gateway;
    int ipv6Prefix = 0;
};

bool operator==(const DeviceState &a, const DeviceState &b);

// Limits of the file form.
constexpr size_t kMaxFileBytes = 1024 * 1024;
constexpr size_t kMaxLineBytes = 512;
// As many devices as the device plug-in keeps.
constexpr size_t kMaxDevices = 256;
constexpr size_t kMaxChannels = 64;
constexpr size_t kMaxAlarmOutputs = 32;
constexpr size_t kMaxIpAlarmOutputs = 64;
constexpr int kMaxVoiceChannels = 2;
constexpr int64_t kMaxClockOffset = 10LL * 366 * 24 * 3600;
constexpr int kMaxPasswordAttempts = 99;
constexpr int kMaxLockMinutes = 24 * 60;
constexpr size_t kMaxCloudAreas = 16;
constexpr size_t kMaxCloudAccounts = 16;

// Reads a whole table. On failure out (and cloud) is left empty and error
// (when given) tells the line and the reason; it never repeats a value of the
// file. The cloud sections go to cloud when given. Of more than kMaxDevices
// devices the first kMaxDevices are kept; the others are read and checked
// like them, then left out, and their count goes to dropped when given.
bool ParseDeviceTable(const char *data, size_t size, std::vector<Device> &out,
                      std::string *error = nullptr, CloudTable *cloud = nullptr, size_t *dropped = nullptr);
// Checks the cloud against the file form's rules and the devices' accounts
// against it.
bool ValidateCloud(const CloudTable &cloud, const std::vector<Device> &devices,
                   std::string *error = nullptr);
// Checks one device against the rules of the file form (for tables built in
// memory). error as above, without a line.
bool ValidateDevice(const Device &device, std::string *error = nullptr);
// Checks every device and that serials, MACs and address with port are each
// used once, at most kMaxDevices devices.
bool ValidateTable(const std::vector<Device> &devices, std::string *error = nullptr);
// The file form of a table that ValidateDevice accepts device by device;
// empty when it does not, or when an activated device has only the hash of
// its password (the file form holds the password itself).
std::string FormatDeviceTable(const std::vector<Device> &devices, const CloudTable &cloud = CloudTable());

// A password's stored form: "pbkdf2-sha256$<iterations>$<salt>$<hash>",
// PBKDF2-HMAC-SHA256 with 1 to 10,000,000 iterations, Base64 of a 16-byte
// salt and of the 32-byte result. True when text has that form.
bool IsPasswordHash(const std::string &text);

// The state's file form, like the table's: "[device]" sections of
//   serial                         required
//   activated = yes, user, passwordhash
//                                  all three or none: activated by the program
//                                  (the hash as IsPasswordHash; never a password)
//   address, mask, gateway, port, httpport, dhcp, ipv6address, ipv6gateway,
//   ipv6prefix                     all or none: the network parameters; the mask,
//                                  the gateways and the IPv6 address may be empty
// A serial is used once; at most kMaxDevices sections. On failure out is left
// empty and error (when given) tells the line and the reason, never a value.
bool ParseDeviceState(const char *data, size_t size, std::vector<DeviceState> &out, std::string *error = nullptr);
// The file form of the states; empty when one breaks the rules above.
std::string FormatDeviceState(const std::vector<DeviceState> &states);

} // namespace DeviceSim
