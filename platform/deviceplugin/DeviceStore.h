#pragma once
// The plug-in's database "Device" in the program folder: the devices of the
// client and their channels. Made from the shipped schema when missing
// (mode 0600). Every statement binds its values. One writer at a time: each
// change runs in a transaction of its own under the store's lock.
#include <mutex>
#include <string>
#include <vector>

#include "FileNotRead.h"
#include "tablestore/SQRuda3.h"

namespace DevicePlugin {

struct ChannelRow
{
    std::string guid;
    std::string deviceGUID;
    int number = 0;
    std::string name;
    bool enabled = true;
};

struct DeviceRow
{
    std::string guid;
    std::string name;
    std::string address;
    int port = 0;
    std::string user;
    std::string sealedPassword;
    std::string serial;
    std::string mac;
    int deviceClass = 1;
    int typeCode = 0;
    int cloudMode = 0;      // kCloudBySerial, kCloudHandedOver or 0
    std::string domain;     // the cloud domain of a device handed over
};

// How a device came through the cloud account.
enum { kCloudHandedOver = 1, kCloudBySerial = 3 };

// Limits of what is kept: the SDK's fields and the client's own columns.
constexpr size_t kMaxGUIDBytes = 64;
constexpr size_t kMaxNameBytes = 128;
constexpr size_t kMaxAddressBytes = 128;
constexpr size_t kMaxUserBytes = 63;
constexpr size_t kMaxPasswordBytes = 63;
constexpr size_t kMaxSealedBytes = 512;
constexpr size_t kMaxSerialBytes = 47;
constexpr size_t kMaxMacBytes = 19;
constexpr size_t kMaxDomainBytes = 32;
constexpr int kMaxChannelNumber = 255;
constexpr size_t kMaxDevices = 256;
constexpr size_t kMaxChannels = 64 * kMaxDevices;

class CDeviceStore
{
public:
    static constexpr const char *kDBName = "Device";
    static constexpr const char *kSchemaPath = "schema/Device.sql";

    CDeviceStore() = default;
    CDeviceStore(const CDeviceStore &) = delete;
    CDeviceStore &operator=(const CDeviceStore &) = delete;

    // Opens programDir + "Device", made from programDir + kSchemaPath first
    // when there is none. False with a reason in error; notRead says so
    // when the file there could not be read at all.
    bool Open(const std::string &programDir, std::string *error, FileNotRead *notRead = nullptr);
    void Close();
    bool IsOpen();

    // Every row in the order it was added. Rows that break the limits above
    // are left out and counted in skipped.
    bool Load(std::vector<DeviceRow> &devices, std::vector<ChannelRow> &channels, int *skipped,
              std::string *error);

    // False with the reason in error, as below.
    bool InsertDevice(const DeviceRow &device, const std::vector<ChannelRow> &channels,
                      std::string *error);
    bool DeleteDevice(const std::string &deviceGUID, std::string *error);
    // One device's channel changes in one transaction. False with the
    // reason in error (a lock that refused it names its process).
    bool ApplyChannelChanges(const std::vector<ChannelRow> &inserted,
                             const std::vector<ChannelRow> &updated,
                             const std::vector<std::string> &deleted, std::string *error);

    static bool IsValid(const DeviceRow &row);
    static bool IsValid(const ChannelRow &row);

private:
    // Runs body inside a transaction; rolled back when body fails or throws.
    // False with the reason in error (when given).
    template <class Body>
    bool InTransaction(Body body, std::string *error);

    std::mutex m_mutex; // one transaction at a time; guards the connection's state
    TableStore::CSQRuda3Conn m_conn;
};

} // namespace DevicePlugin
