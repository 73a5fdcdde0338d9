/*
 * Answers the upgrade protocol's requests for one connection. HandleText parses a message, passes
 * it to the handler of its command and wraps the outcome in a response. A key exchange leaves a
 * share key and a security id in the session, and device reports are accepted only under these;
 * deletions and update requests need no key. Handlers ask the store for scripted answers and keep
 * there what they accept, so tests can read it back. Key material and decrypted credentials are
 * overwritten once they have been used.
 */
#include "PatchSession.h"

#include <cstring>
#include <memory>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "AesCipher.h"
#include "UpgradeProtocol.h"
#include "callrecorder/CallRecorder.h"
#include "zezoz/Encrypt.h"
#include "zezoz/GuidUtil.h"

namespace patchservice {

namespace {

constexpr const char *kComponent = "PatchService";

// Success is 0 in both fields: Status(0) gives module 0, code 0, while Status(20005) gives module
// 1, code 20005.
fwagent::ResponseStatus Status(int code)
{
    fwagent::ResponseStatus status;
    status.ErrorModule = code == 0 ? 0 : PatchServiceTest::kRefusalModule;
    status.ErrorCode = code;
    return status;
}

// The token of text as the plug-in forms it, compared without an early exit.
bool TokenMatches(const std::string &token, const std::string &text)
{
    std::string expected;
    if (!Zezoz::Encrypt::Sha256AndBase64(text.data(), text.size(), expected))
        return false;
    return token.size() == expected.size() && CRYPTO_memcmp(token.data(), expected.data(), token.size()) == 0;
}

// A credential decrypted with the data key; false when it does not decrypt.
bool DecryptText(fwagent::CAesCipher &cipher, const std::string &base64, std::string &out)
{
    // Base64 text is longer than the bytes it stands for, so its own length is room enough: 24
    // characters hold at most 18 bytes. The extra byte keeps the buffer from being empty when the
    // text is.
    std::vector<char> plain(base64.size() + 1, 0);
    int length = 0;
    const bool ok = cipher.DecryptFromBase64(base64.data(), static_cast<int>(base64.size()), plain.data(),
                                             static_cast<int>(plain.size()), &length) == fwagent::kAesOk;
    // On failure out keeps what it held; AddDevices counts on that when it cleans up.
    if (ok)
        out.assign(plain.data(), static_cast<size_t>(length));
    OPENSSL_cleanse(plain.data(), plain.size());
    return ok;
}

// Overwrites the characters but keeps the length, so the string must not be taken for empty
// afterwards.
void Wipe(std::string &text)
{
    if (!text.empty())
        OPENSSL_cleanse(&text[0], text.size());
}

} // namespace

CPatchSession::CPatchSession(CPatchStore &store) : m_store(store) {}

CPatchSession::~CPatchSession()
{
    ForgetKey();
}

// Returns the session to its state before a key exchange. The destructor uses it too, so the share
// key does not stay in memory after the connection.
void CPatchSession::ForgetKey()
{
    m_keyed = false;
    m_serverSecuSid.clear();
    OPENSSL_cleanse(m_shareKey, sizeof m_shareKey);
}

// Two kinds of failure leave here. A message that does not parse, is no request or has an
// unhandled command sets refused and carries no text; a request that a handler turns down still
// gets a normal response, with the reason as its ResponseStatus.
CPatchSession::Reply CPatchSession::HandleText(const std::string &text)
{
    Reply reply;
    const auto request = fwagent::CUpgradeProtocol::GetInstance()->ParseUpgradeMessage(text);
    if (!request || request->Type != fwagent::kMessageReq) {
        reply.refused = true;
        return reply;
    }
    reply.command = request->Msg.Command;
    reply.sequence = request->Msg.Sequence;

    fwagent::UpgradeMessage answer;
    answer.Type = fwagent::kMessageRsp;
    answer.Command = request->Command;
    // The request's sequence goes back unchanged, which lets the client match the response to it.
    answer.Msg.Sequence = request->Msg.Sequence;
    answer.Msg.Type = fwagent::MessageTypeText(fwagent::kMessageRsp);
    answer.Msg.Command = request->Msg.Command;
    fwagent::ResponseStatus status;
    switch (request->Command) {
    case fwagent::kExchangePublicKey: {
        auto keys = std::make_shared<fwagent::DHShareKeyRsp>();
        status = ExchangeKeys(request->Msg, *keys);
        // Both fields must be 0 for the key body to be sent. A scripted status with code 0 but
        // another module therefore still goes out as a ResponseStatus.
        if (status.ErrorCode == 0 && status.ErrorModule == 0) {
            answer.Msg.Pack = keys;
            reply.text = answer.MessageToXml();
            return reply;
        }
        break;
    }
    case fwagent::kNotifyDeviceAdd:
        status = AddDevices(request->Msg);
        // The scripted drop is taken only when the status code is 0, so a report that is turned
        // down leaves it waiting for the next one.
        reply.drop = status.ErrorCode == 0 && m_store.TakeDropAfterReport();
        break;
    case fwagent::kNotifyDeviceDel:
        status = DelDevices(request->Msg);
        break;
    case fwagent::kSetDeviceUpdate:
        status = SetDeviceUpdate(request->Msg);
        break;
    default:
        reply.refused = true;
        return reply;
    }
    answer.Msg.Pack = std::make_shared<fwagent::ResponseStatus>(status);
    reply.text = answer.MessageToXml();
    return reply;
}

fwagent::ResponseStatus CPatchSession::ExchangeKeys(const fwagent::Message &request, fwagent::DHShareKeyRsp &answer)
{
    // The old key goes first, so an exchange that fails at any step below leaves the session
    // without a key instead of with the former one.
    ForgetKey();
    // Relies on the parser having filled Pack with the body type that belongs to the command; the
    // cast itself checks nothing.
    const auto &body = static_cast<const fwagent::DHShareKeyReq &>(*request.Pack);
    if (!TokenMatches(request.Token, body.SecuSID + body.PublicKey + body.P + body.G))
        return Status(PatchServiceTest::kStatusTokenRefused);
    fwagent::ResponseStatus scripted;
    // Taken after the token check, so a request with a wrong token does not use up the scripted
    // answer.
    if (m_store.TakeKeyAnswer(scripted))
        return scripted;
    if (!fwagent::CDhKeyAgreement::IsGroup(body.P, body.G) || body.AESSupports != kCipherName)
        return Status(PatchServiceTest::kStatusGroupRefused);
    std::string publicKey, privateKey;
    const bool generated = m_dh.GenerateLocalKeyFrom(body.P, body.G, publicKey, privateKey);
    // The text form of the private key is not needed: m_dh computes the shared secret below
    // without being handed it, which is why the generation has to come first.
    Wipe(privateKey);
    if (!generated)
        return Status(PatchServiceTest::kStatusServerFault);
    unsigned char secret[512];
    const int length = m_dh.GenerateShareKey(body.PublicKey, secret, sizeof secret);
    if (length <= 0)
        return Status(PatchServiceTest::kStatusPublicKeyRefused);
    // ShareKey: the first 16 bytes of SHA-256 of the secret, as the plug-in
    // derives it.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    const bool digested =
        EVP_Digest(secret, static_cast<size_t>(length), digest, &digestLength, EVP_sha256(), nullptr) == 1;
    // Wiped before the result is looked at, so success and failure are both covered.
    OPENSSL_cleanse(secret, sizeof secret);
    if (!digested) {
        OPENSSL_cleanse(digest, sizeof digest);
        return Status(PatchServiceTest::kStatusServerFault);
    }
    std::memcpy(m_shareKey, digest, kShareKeyBytes);
    OPENSSL_cleanse(digest, sizeof digest);
    m_serverSecuSid = Zezoz::GuidUtil::CreateGuid();
    // Set only once the key and the security id are in place, as AddDevices trusts this flag for
    // both.
    m_keyed = true;
    m_store.KeepKeyExchange(PatchServiceTest::KeyExchange{body.SecuSID, body.PublicKey, m_serverSecuSid});
    answer.PublicKey = publicKey;
    answer.TimeOut = 0;
    answer.SecuSID = m_serverSecuSid;
    return Status(0);
}

// Takes a report as a whole or not at all. The checks go from cheap to costly: scripted answer,
// key present, security id, token, then decryption. Keys are nested: the share key decrypts the
// data key sent with the message, and the data key decrypts each user name and password.
fwagent::ResponseStatus CPatchSession::AddDevices(const fwagent::Message &request)
{
    fwagent::ResponseStatus scripted;
    if (m_store.TakeReportError(fwagent::kNotifyDeviceAdd, scripted))
        return scripted;
    if (!m_keyed)
        return Status(PatchServiceTest::kStatusNoKey);
    // Sizes are compared first because CRYPTO_memcmp reads the given number of bytes from both
    // sides.
    if (request.SecuID.size() != m_serverSecuSid.size() ||
        CRYPTO_memcmp(request.SecuID.data(), m_serverSecuSid.data(), m_serverSecuSid.size()) != 0)
        return Status(PatchServiceTest::kStatusSecuIdRefused);
    // The token covers the data key in its encrypted Base64 form, so it can be checked before
    // anything is decrypted.
    if (!TokenMatches(request.Token, m_serverSecuSid + request.DataRandomKey))
        return Status(PatchServiceTest::kStatusTokenRefused);

    fwagent::CAesCipher shareCipher(128, fwagent::CAesCipher::kModeECB);
    shareCipher.SetKey(nullptr, 0, m_shareKey, kShareKeyBytes);
    std::string dataKey;
    // The length must be exact, since SetKey below is told to read kShareKeyBytes bytes from this
    // string.
    if (!DecryptText(shareCipher, request.DataRandomKey, dataKey) || dataKey.size() != kShareKeyBytes) {
        Wipe(dataKey);
        return Status(PatchServiceTest::kStatusBadDataKey);
    }
    fwagent::CAesCipher dataCipher(128, fwagent::CAesCipher::kModeECB);
    dataCipher.SetKey(nullptr, 0, reinterpret_cast<const unsigned char *>(dataKey.data()), kShareKeyBytes);
    Wipe(dataKey);

    const auto &body = static_cast<const fwagent::AddDevicesReq &>(*request.Pack);
    std::vector<PatchServiceTest::Device> devices;
    bool ok = true;
    for (const auto &item : body.Items) {
        PatchServiceTest::Device device;
        device.Guid = item->Guid;
        device.Name = item->Name;
        // Only the first network counts; a device without one keeps an empty address and port 0.
        if (!item->Networks.empty()) {
            device.Address = item->Networks[0]->Ip;
            device.Port = item->Networks[0]->Port;
        }
        if (!DecryptText(dataCipher, item->UserName, device.UserName) ||
            !DecryptText(dataCipher, item->Pwd, device.Password)) {
            // This device is not in the vector yet, so the wiping loop at the end would miss it.
            // Its password needs no wiping, as either it was never tried or its decryption failed
            // and wrote nothing.
            Wipe(device.UserName);
            ok = false;
            break;
        }
        devices.push_back(std::move(device));
    }
    // Nothing is stored before every credential has decrypted: if the second of three devices
    // fails, the first is not kept either and the answer is 20007.
    if (ok) {
        PatchServiceTest::DeviceReport report{m_serverSecuSid, {}};
        for (const auto &device : devices) {
            report.Guids.push_back(device.Guid);
            m_store.KeepDevice(device);
            CallRecorder::Record(kComponent, "DeviceAdded",
                                 CallRecorder::Quote(device.Guid) + ", " + CallRecorder::Quote(device.Name) + ", " +
                                     CallRecorder::Quote(device.Address) + ", " + std::to_string(device.Port) +
                                     ", " + CallRecorder::kSecret + ", " + CallRecorder::kSecret);
        }
        // Kept after its devices: a test that sees the report finds them.
        m_store.KeepDeviceReport(report);
    }
    // Runs after a failure as well, for the devices decrypted before the one that failed.
    for (auto &device : devices) {
        Wipe(device.UserName);
        Wipe(device.Password);
    }
    return Status(ok ? 0 : PatchServiceTest::kStatusBadCredential);
}

// Returns true when the request is to be answered with refusal and otherwise left alone. A
// scripted status wins over the token check and stops the request even if its code is 0.
bool CPatchSession::RefuseKeyless(fwagent::CommandType command, const fwagent::Message &request,
                                  fwagent::ResponseStatus &refusal)
{
    if (m_store.TakeReportError(command, refusal))
        return true;
    // These requests carry no secret: their token is the digest of no bytes.
    if (TokenMatches(request.Token, std::string()))
        return false;
    refusal = Status(PatchServiceTest::kStatusTokenRefused);
    return true;
}

fwagent::ResponseStatus CPatchSession::DelDevices(const fwagent::Message &request)
{
    fwagent::ResponseStatus refusal;
    if (RefuseKeyless(fwagent::kNotifyDeviceDel, request, refusal))
        return refusal;
    for (const auto &item : static_cast<const fwagent::DelDevicesReq &>(*request.Pack).Items) {
        m_store.DeleteDevice(item->Guid);
        CallRecorder::Record(kComponent, "DeviceDeleted", CallRecorder::Quote(item->Guid));
    }
    return Status(0);
}

fwagent::ResponseStatus CPatchSession::SetDeviceUpdate(const fwagent::Message &request)
{
    fwagent::ResponseStatus refusal;
    if (RefuseKeyless(fwagent::kSetDeviceUpdate, request, refusal))
        return refusal;
    // Requests are kept as they are: the package path is never opened.
    for (const auto &item : static_cast<const fwagent::SetDevUpdateReqs &>(*request.Pack).Items) {
        m_store.KeepUpdateRequest(*item);
        CallRecorder::Record(kComponent, "DeviceUpdateRequested",
                             CallRecorder::Quote(item->Guid) + ", " + CallRecorder::Quote(item->UpdatePackageName) +
                                 ", " + CallRecorder::Quote(item->UpdatePackagPath) + ", " +
                                 std::to_string(item->StateFeedBack));
    }
    return Status(0);
}

// Uses no session state, so it can run on any caller's thread and without a connection. Each post
// gets a fresh GUID as its sequence, as there is no request to take one from.
std::string CPatchSession::BuildPost(fwagent::CommandType command, const std::shared_ptr<fwagent::IMessageBody> &body)
{
    fwagent::UpgradeMessage post;
    post.Type = fwagent::kMessagePost;
    post.Command = command;
    post.Msg.Sequence = Zezoz::GuidUtil::CreateGuid();
    post.Msg.Type = fwagent::MessageTypeText(fwagent::kMessagePost);
    post.Msg.Command = fwagent::CommandText(command);
    post.Msg.Pack = body;
    return post.MessageToXml();
}

} // namespace patchservice
