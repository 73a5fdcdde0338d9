#pragma once
// Test hooks of the PatchService stand-in: what the server received and
// keeps, scripted answers and posts, raw frames and dropped connections.
#include <cstddef>
#include <string>
#include <vector>

#include "MessageBody.h"

namespace PatchServiceTest {

// ErrorModule and ErrorCode of the server's own refusals, answered as a
// ResponseStatus to the request that caused them. Never 10004 (the code
// with which a server turns key exchanges down on purpose).
enum {
    kRefusalModule = 1,
    kStatusTokenRefused = 20001,     // the Token is not the digest of the request's fields
    kStatusSecuIdRefused = 20002,    // SecuID is not the one the key exchange gave
    kStatusGroupRefused = 20003,     // P and G are not ffdhe2048, or the cipher is not ours
    kStatusPublicKeyRefused = 20004, // the public key is not in 1 < y < p-1 (or the subgroup)
    kStatusNoKey = 20005,            // devices reported before a key exchange
    kStatusBadDataKey = 20006,       // the data key does not decrypt to 16 bytes
    kStatusBadCredential = 20007,    // a user name or password does not decrypt
    kStatusServerFault = 20008,      // the server's own key generation failed
};

// A device as the server keeps it: credentials decrypted.
struct Device
{
    std::string Guid;
    std::string Name;
    std::string Address;
    int Port = 0;
    std::string UserName;
    std::string Password;
};

// One key exchange the server agreed to: the client's security id and
// public key, and the security id the server gave (all sent in the clear).
struct KeyExchange
{
    std::string SecuSID;
    std::string PublicKey;
    std::string ServerSecuSID;
};

// One NOTIFY_DEVICE_ADD the server took: the security id it gave in the key
// exchange the report came under (KeyExchange::ServerSecuSID) and the GUIDs
// of its devices in message order.
struct DeviceReport
{
    std::string ServerSecuSID;
    std::vector<std::string> Guids;
};

// Why a connection or frame was refused.
enum class Refusal { Origin, Binary, Oversized, Malformed };

// The default cap on incoming messages.
constexpr size_t kDefaultMaxMessageSize = 4 * 1024 * 1024;

// Nothing received, scripted or injected; the default message cap.
void Reset();
// The next `times` calls of operation ("PS_Init" or "PS_Start") answer code
// (and set the last error to it) without doing anything; times < 0: every
// call until Reset.
void InjectResult(const std::string &operation, int code, int times = 1);

// Reported devices in order of first report (a GUID reported again replaces
// its entry), deleted GUIDs and upgrade requests in order of arrival.
std::vector<Device> Devices();
std::vector<std::string> DeletedGuids();
std::vector<fwagent::DevUpdateReq> UpdateRequests();
std::vector<Refusal> Refusals();
// The device reports taken, in order of arrival.
std::vector<DeviceReport> DeviceReports();
// The key exchanges agreed, oldest first.
std::vector<KeyExchange> KeyExchanges();
// Open connections (after their handshake).
int ConnectionCount();
// The port the last successful PS_Init read; 0 after PS_Release.
unsigned short ConfiguredPort();
// The port the server listens on; 0 when it does not run.
unsigned short ListeningPort();

// The next key request is answered with this ResponseStatus (10004 or any
// other code) and leaves the connection without a key.
void ScriptKeyAnswer(int errorModule, int errorCode);
// The next request of command ("NOTIFY_DEVICE_ADD", "NOTIFY_DEVICE_DEL" or
// "SET_DEVICE_UPDATE") is answered with this ResponseStatus and kept nowhere.
void ScriptReportError(const std::string &command, int errorModule, int errorCode);

// The connection that takes the next NOTIFY_DEVICE_ADD is aborted right
// after it, unanswered, as a network that fails in the middle of a report.
void ScriptDropAfterReport();

// Sends a NOTIFY_DEVICE_NEEDUPDATE or NOTIFY_DEVICE_UPDATE_STATUS post to
// every open connection; the number of connections it went to.
int PostDeviceNeedUpdate(const fwagent::DeviceUpdateInfosPost &body);
int PostUpdateStatus(const fwagent::NotifyDevUpdateStates &body);
// Sends text (a text frame) or bytes (a binary frame) as they are to every
// open connection; the number of connections.
int SendRawText(const std::string &text);
int SendRawBinary(const std::string &bytes);
// Aborts every open connection without a closing handshake; their number.
int DropConnections();

// Messages above size are refused (new connections take it).
void SetMaxMessageSize(size_t size);

} // namespace PatchServiceTest
