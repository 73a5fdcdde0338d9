#pragma once
// The simulated device network that the device-facing stand-ins share: the
// devices of the table, their reachability, credentials and clocks. The
// process has one; it loads "DeviceSim.ini" from the program folder on first
// use unless a table was given before. Tests give their own tables.
//
// Like real devices, those of the program's own network (LoadDefault) keep
// what the program changed on them across a restart: an activation, with a
// salted hash of its password (never the password), and changed network
// parameters go to the per-user state file kStateFileName in the folder
// "TalvixPCNVR" of $XDG_CONFIG_HOME (else $HOME/.config). Tables given by
// LoadFile or SetDevices stay in memory only.
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "devicesim/DeviceTable.h"

namespace DeviceSim {

enum class LoginCheck {
    Ok,
    Unreachable,   // no device at that address and port, or it is offline
    NotActivated,  // the device has no password yet
    WrongPassword, // user name or password differ
};

// What a device answers to its administrator password in a write: the
// password is right, wrong (attemptsLeft more before it locks), or the
// device is locked (now or by this attempt) for lockMinutes more. An
// inactive device has no password to check.
// What binding a device to a cloud account by its cloud serial meets.
enum class CloudBind {
    Ok,
    NoDevice,       // no device of that cloud serial, or its cloud service is off
    Offline,        // the device is not reachable
    WrongCode,      // the verification code differs
    BoundElsewhere, // bound to another account
};

// A device's cloud serial: the nine characters that end with its serial's
// last digit (the whole serial when it has fewer).
std::string CloudSerialOf(const std::string &serial);

struct PasswordAttempt
{
    enum Result { Ok, NoDevice, NotActivated, Wrong, Locked } result = NoDevice;
    int attemptsLeft = 0;
    int lockMinutes = 0; // whole minutes, rounded up
};

class CDeviceNetwork
{
public:
    static constexpr const char *kFileName = "DeviceSim.ini";
    static constexpr const char *kStateFileName = "DeviceSimState.ini";

    static CDeviceNetwork &Instance();

    // Replaces the table by the file's; a file that does not read keeps the
    // table as it was. error as ParseDeviceTable gives it. Devices past
    // kMaxDevices are left out with a warning that tells how many.
    bool LoadFile(const std::string &path, std::string *error = nullptr);
    // LoadFile of kFileName in the program folder, with the per-user state
    // over it (what the program changed; devices matched by serial, those no
    // longer in the table dropped). A missing or bad file leaves an empty
    // network and logs why (never a value of the file). A state file that
    // does not read is logged by its name and left out: one that is not a
    // state is kept aside as "<name>.bad" before the next state is written,
    // one that cannot be opened is left as it is and nothing is kept.
    bool LoadDefault();
    // Replaces the table (and the cloud when given); false (nothing changed)
    // when a device, the table or the cloud breaks the rules of the file form.
    bool SetDevices(const std::vector<Device> &devices, std::string *error = nullptr,
                    const CloudTable *cloud = nullptr);
    // Test aid: forgets the table, so that the next use loads the default.
    void ResetForTest();
    // PBKDF2 iterations of the password hashes made from now on: 600,000
    // unless a test sets fewer (1 to 10,000,000; false and no change
    // otherwise). A hash is always checked with the count it names.
    static bool SetHashIterations(int iterations);
    static int HashIterations();

    std::vector<Device> GetDevices() const;
    bool FindBySerial(const std::string &serial, Device *out = nullptr) const;
    bool FindByAddress(const std::string &address, uint16_t port, Device *out = nullptr) const;
    // MACs compare without regard to case.
    bool FindByMac(const std::string &mac, Device *out = nullptr) const;

    // Checks the administrator password of the device of that serial and
    // counts wrong ones: passwordAttempts wrong passwords in a row lock it
    // for lockMinutes; a right one resets the count. A locked device refuses
    // every password until the time is over.
    PasswordAttempt CheckPassword(const std::string &serial, const std::string &password);

    // Runs change on the device of that serial under the network's lock; it
    // must not call back into the network. False when there is no such
    // device or the changed device breaks the rules (then nothing changes).
    // The program's own network then keeps its state (see above).
    bool Update(const std::string &serial, const std::function<void(Device &)> &change);

    // The simulated cloud, loaded with the table.
    CloudTable GetCloud() const;
    bool SetCloud(const CloudTable &cloud, std::string *error = nullptr);
    // The area of that id; false when there is none.
    bool FindArea(uint32_t id, CloudArea *out = nullptr) const;
    // True when an account of that name and password exists, in the area of
    // that id unless area is 0. Compared in constant time.
    bool CheckCloudAccount(const std::string &name, const std::string &password, uint32_t area) const;
    // A fresh random token for the account (empty when it does not exist);
    // the account's earlier tokens stay valid.
    std::string IssueCloudToken(const std::string &account);
    // The account a token was issued for; false for an unknown token.
    bool CloudAccountOfToken(const std::string &token, std::string *account) const;
    // The devices bound to the account, in table order.
    std::vector<Device> CloudDevicesOf(const std::string &account) const;
    // The device whose cloud serial is cloudSerial and whose cloud service is on.
    bool FindByCloudSerial(const std::string &cloudSerial, Device *out = nullptr) const;
    // Binds the device of that cloud serial to the account when the code is
    // its verification code (compared in constant time), it is online and not
    // bound to another account; the device is copied to out on Ok.
    CloudBind BindCloudDevice(const std::string &cloudSerial, const std::string &code,
                              const std::string &account, Device *out = nullptr);

    // Device loss and return.
    bool SetOnline(const std::string &serial, bool online);
    bool IsOnline(const std::string &serial) const;

    // The device clock is the host clock plus the device's offset.
    bool SetClockOffset(const std::string &serial, int64_t seconds);
    bool GetClockOffset(const std::string &serial, int64_t *seconds) const;
    bool GetClock(const std::string &serial, std::time_t *deviceTime) const;
    // Sets the device clock to the host clock.
    bool SyncClock(const std::string &serial);

    // What a login with these credentials at that address meets; the device
    // is copied to out on Ok. A device with manual cloud mapping is also
    // reached at its mapping port (its router forwards that port).
    LoginCheck CheckLogin(const std::string &address, uint16_t port, const std::string &user,
                          const std::string &password, Device *out = nullptr) const;

private:
    CDeviceNetwork() = default;
    void EnsureLoaded() const;
    // Reads and parses a table file; error as LoadFile gives it.
    static bool ReadTable(const std::string &path, std::vector<Device> &devices, CloudTable &cloud,
                          std::string *error);
    bool ApplyUpdate(const std::string &serial, const std::function<void(Device &)> &change);
    // Writes what the program changed to the state file, when it changed.
    void SaveState();
};

} // namespace DeviceSim
