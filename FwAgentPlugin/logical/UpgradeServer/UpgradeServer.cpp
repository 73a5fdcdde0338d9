/*
 * Runs a session's key exchange, device reports and notifications, split between the notify loop
 * and the worker loop. When a connection is established, the notify loop drops the old key and
 * queues an exchange. The worker then sends a fresh public key, and the server's answer comes back
 * as a text that HandleText passes to HandleKeyAnswer. AddDevices blocks on the worker until that
 * answer arrives, the connection changes or the time runs out. The two sides meet in m_key, where
 * KeyConnection and AnswerConnection record which connection a key or an answer belongs to.
 * Whoever changes what a waiting report looks at must call Wake afterwards.
 */
#include "UpgradeServer.h"

#include <chrono>
#include <cstring>
#include <new>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "BoundTask.h"
#include "CryptoCodec.h"
#include "PluginLife.h"
#include "PluginLog.h"
#include "PluginSettings.h"
#include "UpgradeProtocol.h"
#include "UpgradeServerRegistry.h"
#include "UpgradeServerTasks.h"
#include "zezoz/Encrypt.h"
#include "zezoz/GuidUtil.h"
#include "zezoz/MessageLoop.h"
#include "zezoz/Singleton.h"

#define kSource "FwAgentPlugin/logical/UpgradeServer/UpgradeServer.cpp"
// Where the session's lines about received texts come from.
#define kClientStateSignature \
    "void FwAgentPlugin::CUpgradeServer::UpdateWebSocketClientState(const IWebSocketClientObserver::Param &)"

namespace FwAgentPlugin {

namespace {

// The one status code that switches m_exchangeAllowed off; HandleKeyAnswer only logs the others.
constexpr int kRefusedExchange = 10004;
// Must match the ShareKey and DataKey arrays of the key block, which are copied out by the size of
// local arrays this long, and the 128 bits the cipher is constructed with.
constexpr size_t kKeyBytes = 16;

typedef talvix::IAbstractUpgradeServerObserver Observer;

std::string Digest(const std::string &text)
{
    std::string token;
    Zezoz::Encrypt::Sha256AndBase64(text.data(), text.size(), token);
    return token;
}

// How a message is named in log lines: command and sequence, never its body.
std::string Label(const fwagent::UpgradeMessage &message)
{
    // Both fields come from the peer when the message was received, so they pass through Printable
    // before they reach a log line.
    return "Command: " + Printable(message.Msg.Command) + ", Sequence: " + Printable(message.Msg.Sequence);
}

// The items of a post's list body, each made an entry (without its ID);
// none when the body is not of that class.
template <class Body, class Entry, class Item>
std::vector<Entry> Entries(const fwagent::UpgradeMessage &message, Entry (*convert)(const Item &))
{
    std::vector<Entry> entries;
    // The cast gives null for a body of another class, so a mismatch ends as an empty list and not
    // as an error. The items are pointers and are dereferenced unchecked: a body must not hold a
    // null one.
    if (const auto body = std::dynamic_pointer_cast<Body>(message.Msg.Pack))
        for (const auto &item : body->Items)
            entries.push_back(convert(*item));
    return entries;
}

// Flattens the item: the last five fields come from its nested History record, the others from the
// item itself.
talvix::UpdateInfoEntry ToEntry(const fwagent::DeviceUpdateInfo &item)
{
    talvix::UpdateInfoEntry entry;
    entry.Guid = item.Guid;
    entry.Name = item.Name;
    entry.UpdatePackageName = item.UpdatePackageName;
    entry.UpdateDescription = item.UpdateDescription;
    entry.UpdatePackageVersion = item.UpdatePackageVersion;
    entry.Language = item.History.Language;
    entry.ConfigVersion = item.History.ConfigVersion;
    entry.DevTypeName = item.History.DevTypeName;
    entry.FirmwareVersion = item.History.FirmwareVersion;
    entry.BuildNumber = item.History.BuildNumber;
    return entry;
}

talvix::UpdateStateEntry ToEntry(const fwagent::DevUpdateState &item)
{
    talvix::UpdateStateEntry entry;
    entry.Guid = item.Guid;
    entry.Name = item.Name;
    entry.UpdatePackageName = item.UpdatePackageName;
    entry.Progress = item.Progress;
    entry.State = item.State;
    entry.Error = item.Error;
    return entry;
}

} // namespace

fwagent::CDhKeyAgreement &SharedKeyAgreement()
{
    // Built on the first call, which the language makes safe when several threads arrive together;
    // every later call returns the same object.
    static fwagent::CDhKeyAgreement agreement;
    return agreement;
}

CUpgradeServer::CUpgradeServer(const std::string &id, const std::string &name, const talvix::EndpointInfo &endpoint,
                               bool enabled)
    : m_id(id), m_enabled(enabled), m_name(name), m_endpoint(endpoint),
      m_client(std::make_unique<CWebSocketClient>(this)), m_cipher(128, fwagent::CAesCipher::kModeECB), m_self(this)
{
    // Registered in the body, when all fields are built, because an event uses the key block and
    // its lock, which are declared after the client.
    m_client->RegisterObserver(this);
}

CUpgradeServer::~CUpgradeServer()
{
    // No notification task reaches the session from now on; one under way
    // on another thread holds a reference, so none runs.
    Invalidate();
    // The client goes explicitly and first: it is declared before the key block and the cipher, so
    // left to the implicit member destruction it would outlive them and could close its connection
    // while they are already gone.
    m_client->UnregisterObserverSync(this);
    m_client.reset();
    std::lock_guard<std::mutex> lock(m_keyMutex);
    WipeText(m_key.PrivateKey);
    OPENSSL_cleanse(m_key.Digest, sizeof m_key.Digest);
    OPENSSL_cleanse(m_key.ShareKey, sizeof m_key.ShareKey);
    OPENSSL_cleanse(m_key.DataKey, sizeof m_key.DataKey);
}

// ---------------------------------------------------------------- connection

bool CUpgradeServer::Connect()
{
    // The endpoint is copied out so that the client is called without m_infoMutex. True means only
    // that the open request was taken; the outcome comes later as EstablishMsg or ConnectFailMsg.
    // A connection still being opened counts as existing and makes a second call fail.
    std::string address;
    unsigned short port = 0;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        if (!m_enabled) {
            Zezoz::Error::SetLastError(0, kErrorDisabled);
            return false;
        }
        address = m_endpoint.Address;
        port = m_endpoint.Port;
    }
    if (HasConnection()) {
        Zezoz::Error::SetLastError(0, kErrorConnectionExists);
        return false;
    }
    return m_client->ConnectServer(address, port);
}

bool CUpgradeServer::Disconnect()
{
    // Having nothing to close is a success. That includes a connection the peer closed, whose
    // handle is already gone and which the client's close task releases.
    if (!HasConnection())
        return true;
    return m_client->CloseServer();
}

void CUpgradeServer::SetEnable(bool enable)
{
    {
        // The flag is stored first because Connect reads it and refuses while it is false. The
        // lock ends with this block because Connect takes the same mutex, which is not recursive.
        std::lock_guard<std::mutex> lock(m_infoMutex);
        m_enabled = enable;
    }
    if (enable && !HasConnection())
        Connect();
    else if (!enable && HasConnection())
        Disconnect();
}

// The endpoint is checked before anything is stored, so a refused endpoint leaves the name
// unchanged too. A new port alone counts as a move: 7000 to 7001 at the same address is checked
// against the other sessions. A standing connection is left as it is; the new endpoint is used by
// the next Connect.
bool CUpgradeServer::UpdateInfo(const std::string &name, const talvix::EndpointInfo &endpoint)
{
    bool moved = false;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        moved = endpoint.Address != m_endpoint.Address || endpoint.Port != m_endpoint.Port;
    }
    // The registry reads every session's endpoint: asked with no lock held.
    if (moved && CUpgradeServerRegistry::Instance()->IsEndpointUsed(endpoint, m_id)) {
        Zezoz::Error::SetLastError(0, kErrorEndpointUsed);
        return false;
    }
    bool renamed = false;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        if (moved)
            m_endpoint = endpoint;
        renamed = name != m_name;
        if (renamed)
            m_name = name;
    }
    // Posted after the lock is released, and only for what really changed. A call that changes
    // both posts two records, the endpoint first; a call that changes nothing posts none and still
    // returns true.
    if (moved) {
        Observer::Param param;
        param.Code = Observer::EndpointChanged;
        param.Endpoint = endpoint;
        PostNotification(param);
    }
    if (renamed) {
        Observer::Param param;
        param.Code = Observer::NameChanged;
        param.Name = name;
        PostNotification(param);
    }
    return true;
}

std::string CUpgradeServer::GetName() const
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    return m_name;
}

std::string CUpgradeServer::GetAddress() const
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    return m_endpoint.Address;
}

unsigned short CUpgradeServer::GetPort() const
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    return m_endpoint.Port;
}

bool CUpgradeServer::IsEnabled() const
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    return m_enabled;
}

// Holds the most recent failure even after a later attempt succeeds, since only ConnectFailMsg
// writes it.
Zezoz::ErrorCode CUpgradeServer::GetLastConnectError() const
{
    std::lock_guard<std::mutex> lock(m_infoMutex);
    return m_lastConnectError;
}

talvix::UpgradeServerInfo CUpgradeServer::GetInfo() const
{
    talvix::UpgradeServerInfo info;
    info.Id = m_id;
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        info.Name = m_name;
        info.Address = m_endpoint.Address;
        info.Port = m_endpoint.Port;
    }
    // Read from the client outside the lock, so it may be slightly newer than the fields above. It
    // is true only for an established connection, not for one still being opened.
    info.Connected = IsConnected();
    return info;
}

// ---------------------------------------------------------------- client events

void CUpgradeServer::UpdateWebSocketClientState(const Param &param)
{
    switch (param.State) {
    case EstablishMsg: {
        // The key belongs to an earlier connection and has to go before the new exchange is
        // queued; forgetting it later could erase the new answer.
        ForgetKey();
        Post(Observer::Connected);
        // The counted reference given to the task is for keeping the session alive until the
        // exchange has run on the worker loop.
        UpgradeServerRef self(m_self);
        PostToWorker(new (std::nothrow) CExchangeKeyTask(self));
        break;
    }
    case ConnectFailMsg: {
        ForgetKey();
        {
            // Stored as well as posted, so that GetLastConnectError can answer callers that do not
            // observe the session.
            std::lock_guard<std::mutex> lock(m_infoMutex);
            m_lastConnectError = param.Error;
        }
        Observer::Param record;
        record.Code = Observer::ConnectFailed;
        record.ErrorModule = param.Error.module;
        record.ErrorCode = param.Error.code;
        PostNotification(record);
        break;
    }
    case CloseMsg:
        ForgetKey();
        Post(Observer::Closed);
        break;
    case TextMsg:
        HandleText(param);
        break;
    default:
        break;
    }
}

void CUpgradeServer::HandleText(const Param &param)
{
    // The log line gives command, sequence and size but never the text itself, because a body can
    // carry key material.
    const auto message = fwagent::CUpgradeProtocol::GetInstance()->ParseUpgradeMessage(param.Text);
    const std::string described = message ? Label(*message) + Zezoz::FormatLogText(", %zu bytes", param.Text.size())
                                          : Zezoz::FormatLogText("%zu bytes", param.Text.size());
    Log()->Trace(kWebSocketLogger,
                 Zezoz::FormatLogText("IWebSocketClientObserver::TextMsg : [ %s ].", described.c_str()),
                 ZEZOZ_LOCATION(kSource, kClientStateSignature));
    if (!message)
        return; // unreadable, or a pair the protocol does not have
    if (message->Command == fwagent::kExchangePublicKey && message->Type == fwagent::kMessageRsp) {
        HandleKeyAnswer(*message, param.ConnectionId);
        return;
    }
    if (message->Command == fwagent::kNotifyDeviceNeedUpdate && message->Type == fwagent::kMessagePost) {
        // After a refused exchange these posts are dropped, until a later answer that carries keys
        // sets the flag again. The status posts below do not depend on it.
        if (!m_exchangeAllowed.load())
            return;
        Observer::Param record;
        record.Code = Observer::UpdateInfosReceived;
        // Naming the entry type as a template argument also selects the ToEntry overload; the bare
        // name would be ambiguous.
        record.UpdateInfos = Entries<fwagent::DeviceUpdateInfosPost, talvix::UpdateInfoEntry>(*message, &ToEntry);
        if (!record.UpdateInfos.empty())
            PostNotification(record);
        return;
    }
    if (message->Command == fwagent::kNotifyDeviceUpdateStatus && message->Type == fwagent::kMessagePost) {
        Observer::Param record;
        record.Code = Observer::UpdateStatesReceived;
        record.UpdateStates = Entries<fwagent::NotifyDevUpdateStates, talvix::UpdateStateEntry>(*message, &ToEntry);
        if (!record.UpdateStates.empty())
            PostNotification(record);
    }
    // Every other pair is ignored.
}

void CUpgradeServer::HandleKeyAnswer(const fwagent::UpgradeMessage &message, uint64_t connection)
{
        // The same command is answered either by a status, which brings no key, or by the server's
        // keys. A status still sets AnswerConnection, so a waiting AddDevices stops at once and
        // does not sit out its full time, while KeyConnection stays as it was.
        if (const auto status = std::dynamic_pointer_cast<fwagent::ResponseStatus>(message.Msg.Pack)) {
        {
            std::lock_guard<std::mutex> lock(m_keyMutex);
            m_key.AnswerConnection = connection;
        }
        // Woken after the lock is released, because the waiter's check, KeyWaitOver, takes
        // m_keyMutex itself.
        CPluginLife::Instance().Wake();
        if (status->ErrorCode == kRefusedExchange) {
            m_exchangeAllowed = false;
            Post(Observer::ExchangeRefused);
        } else {
            Log()->Error(kLogger,
                         Zezoz::FormatLogText("Failt to EXCHANGE_PUBLICKEY. Error Code: [%d].", status->ErrorCode),
                         ZEZOZ_LOCATION(kSource, kClientStateSignature));
        }
        return;
    }
    const auto keys = std::dynamic_pointer_cast<fwagent::DHShareKeyRsp>(message.Msg.Pack);
    if (!keys)
        return;
    bool agreed = false;
    {
        std::lock_guard<std::mutex> lock(m_keyMutex);
        m_key.ServerSecuSID = keys->SecuSID;
        m_key.ServerPublicKey = keys->PublicKey;
        std::unique_ptr<unsigned char[]> secret(new (std::nothrow) unsigned char[kShareKeyBuffer]);
        // Uses the private key that RequestExchangePublicKey generated inside m_dh. A failed
        // allocation gives -1, which the length test below treats like a failed agreement.
        const int length = secret ? m_dh.GenerateShareKey(m_key.ServerPublicKey, secret.get(), kShareKeyBuffer) : -1;
        unsigned int digestLength = 0;
        agreed = length > 0 && EVP_Digest(secret.get(), static_cast<size_t>(length), m_key.Digest, &digestLength,
                                          EVP_sha256(), nullptr) == 1;
        if (secret)
            OPENSSL_cleanse(secret.get(), kShareKeyBuffer);
        // The share key is the first 16 of the 32 bytes of the secret's SHA-256 digest. On failure
        // it is cleared, so that no older key stays behind.
        if (agreed)
            std::memcpy(m_key.ShareKey, m_key.Digest, sizeof m_key.ShareKey);
        else
            OPENSSL_cleanse(m_key.ShareKey, sizeof m_key.ShareKey);
        OPENSSL_cleanse(m_key.Digest, sizeof m_key.Digest);
        // Success on connection 7 sets both numbers to 7. A failed agreement leaves 0 and 7: the
        // wait ends, but AddDevices finds no key and reports nothing.
        m_key.KeyConnection = agreed ? connection : 0;
        m_key.AnswerConnection = connection;
    }
    // Set even when no key could be computed, since the server did not refuse the exchange.
    m_exchangeAllowed = true;
    CPluginLife::Instance().Wake();
    if (!agreed) {
        // No key: nothing is reported under it.
        Log()->Error(kLogger, "Failed to GenerateShareKey.", ZEZOZ_LOCATION(kSource, kClientStateSignature));
        return;
    }
    Post(Observer::KeyExchanged);
}

// Clears the server's half and both connection numbers. The session's own key pair stays until the
// next exchange replaces it.
void CUpgradeServer::ForgetKey()
{
    {
        std::lock_guard<std::mutex> lock(m_keyMutex);
        OPENSSL_cleanse(m_key.ShareKey, sizeof m_key.ShareKey);
        m_key.ServerSecuSID.clear();
        m_key.ServerPublicKey.clear();
        m_key.KeyConnection = 0;
        m_key.AnswerConnection = 0;
    }
    CPluginLife::Instance().Wake();
}

void CUpgradeServer::OnConnectionChanged()
{
    // A report waiting for the key looks at the connection again.
    CPluginLife::Instance().Wake();
}

// ---------------------------------------------------------------- worker tasks

void CUpgradeServer::RequestExchangePublicKey()
{
    // Taken before the key generation, which takes time. If the connection is replaced meanwhile,
    // the send at the end fails, and the new connection's own EstablishMsg starts another
    // exchange.
    const uint64_t connection = m_client->GetConnectionId();
    // A fresh key pair on the shared group, for this session only.
    std::string p, g, publicKey, privateKey;
    const bool generated =
        m_dh.CopyParametersFrom(SharedKeyAgreement()) && m_dh.GenerateLocalKey(p, g, publicKey, privateKey);
    if (!generated)
        Log()->Error(kLogger, "Failt to GenerateLocalKeyC.",
                     ZEZOZ_LOCATION(kSource, "void FwAgentPlugin::CUpgradeServer::RequestExchangePublicKey()"));
    fwagent::DHShareKeyReq body;
    {
        std::lock_guard<std::mutex> lock(m_keyMutex);
        if (generated) {
            m_key.P = p;
            m_key.G = g;
            m_key.PublicKey = publicKey;
            // The old key is wiped before the swap, because the swap moves its buffer into the
            // local string.
            WipeText(m_key.PrivateKey);
            m_key.PrivateKey.swap(privateKey);
        }
        // This reset has to come before the request is sent: the answer is handled on another loop
        // and could otherwise be erased just after it was stored.
        m_key.ServerPublicKey.clear();
        m_key.ServerSecuSID.clear();
        OPENSSL_cleanse(m_key.ShareKey, sizeof m_key.ShareKey);
        m_key.KeyConnection = 0;
        m_key.AnswerConnection = 0;
        m_key.SecuSID = Zezoz::GuidUtil::CreateGuid();
        // The body is filled under the lock, so the token, the message and the send below can work
        // without it.
        body.P = m_key.P;
        body.G = m_key.G;
        body.PublicKey = m_key.PublicKey;
        body.SecuSID = m_key.SecuSID;
        body.AESSupports = m_key.AESSupports;
    }
    // Covers a key that was not swapped into the block; after a swap the string holds only what
    // was wiped above.
    WipeText(privateKey);
    // The fields are joined without separators, so their order is part of the token: SecuSID,
    // PublicKey, P, G.
    const std::string token = Digest(body.SecuSID + body.PublicKey + body.P + body.G);
    const auto message = fwagent::CUpgradeProtocol::GetInstance()->BuildExchangePublicKeyMessage(body, token);
    Send(*message, connection);
}

// True means only that waiting is pointless, not that a key exists. For connection 7 it is true
// once the client reports 0 or 8, or once an answer came on 7, even a refusal. The caller has to
// check KeyConnection afterwards.
bool CUpgradeServer::KeyWaitOver(uint64_t connection)
{
    if (m_client->GetConnectionId() != connection)
        return true;
    std::lock_guard<std::mutex> lock(m_keyMutex);
    return m_key.AnswerConnection == connection;
}

#define kAddDevicesSignature "void FwAgentPlugin::CUpgradeServer::AddDevices(const std::vector<UpgradeDeviceInfo> &)"
void CUpgradeServer::AddDevices(const std::vector<talvix::UpgradeDeviceInfo> &devices)
{
        if (devices.empty())
        return;
    // Only while the connection stands is a key answer to be had.
    const uint64_t connection = m_client->GetConnectionId();
    // Blocks the worker loop for at most keyWaitMs. The answer can still arrive meanwhile because
    // it is handled on the notify loop.
    if (connection != 0)
        CPluginLife::Instance().WaitFor(std::chrono::milliseconds(GetPluginSettings().keyWaitMs),
                                        [&] { return KeyWaitOver(connection); });
    std::string serverSecuSid;
    bool keyed = false;
    {
        std::lock_guard<std::mutex> lock(m_keyMutex);
        // The test against 0 is needed: without a connection and without a key both numbers are 0
        // and would compare equal. The server's SecuSID is copied under the same lock, so it
        // belongs to the key just checked.
        keyed = connection != 0 && m_key.KeyConnection == connection;
        if (keyed)
            serverSecuSid = m_key.ServerSecuSID;
    }
    // The connection is asked for again because it may have been lost or replaced since the wait,
    // and a key agreed on connection 7 must not serve connection 8.
    if (!keyed || m_client->GetConnectionId() != connection) {
        Log()->Error(kLogger,
                     Zezoz::FormatLogText("No key agreed with the upgrade server: %zu devices not reported.",
                                          devices.size()),
                     ZEZOZ_LOCATION(kSource, kAddDevicesSignature));
        return;
    }
    // Has to run before the EncryptData calls below, which use the data key it leaves in the key
    // block. What it returns is that key encrypted with the share key, the form that goes to the
    // server.
    const std::string dataRandomKey = GenerateDataKey();
    if (dataRandomKey.empty())
        return; // logged; nothing goes out without a data key
    const std::string token = Digest(serverSecuSid + dataRandomKey);
    // Works on a copy, as the caller's list is const. In the copy the plain texts are wiped before
    // the encrypted ones are assigned, since an assignment need not overwrite the old bytes.
    std::vector<talvix::UpgradeDeviceInfo> sealed(devices);
    for (talvix::UpgradeDeviceInfo &device : sealed) {
        const std::string user = EncryptData(device.Login.UserName);
        const std::string password = EncryptData(device.Login.Password);
        WipeText(device.Login.UserName);
        WipeText(device.Login.Password);
        device.Login.UserName = user;
        device.Login.Password = password;
    }
    {
        // The data key serves this one report. It can go now because the credentials are sealed
        // and the messages carry only its encrypted form.
        std::lock_guard<std::mutex> lock(m_keyMutex);
        OPENSSL_cleanse(m_key.DataKey, sizeof m_key.DataKey);
    }
    // One report can become several messages. Each is bound to the connection the key was agreed
    // on, so once that connection is gone the remaining sends fail and do not go out on another.
    for (const auto &message :
         fwagent::CUpgradeProtocol::GetInstance()->BuildAddDevicesMessages(sealed, token, dataRandomKey, serverSecuSid))
        Send(*message, connection);
}

void CUpgradeServer::DelDevices(const std::vector<std::string> &guids)
{
    // The builder can return null, and then nothing is sent. The 0 ties the message to no
    // particular connection, as it does not depend on an agreed key.
    if (const auto message = fwagent::CUpgradeProtocol::GetInstance()->BuildDelDevicesMessage(guids))
        Send(*message, 0);
}

void CUpgradeServer::SetDeviceUpdate(const std::vector<talvix::UpgradeRequestInfo> &requests)
{
    for (const auto &message : fwagent::CUpgradeProtocol::GetInstance()->BuildSetDeviceUpdateMessages(requests))
        Send(*message, 0);
}

bool CUpgradeServer::Send(const fwagent::UpgradeMessage &message, uint64_t connection)
{
    // An empty text means there is nothing to send and counts as a failure. The label lets the
    // client's log lines name the message without its body.
    const std::string text = message.MessageToXml();
    if (text.empty())
        return false;
    return m_client->SendMsgToServer(text, Label(message), connection);
}

std::string CUpgradeServer::GenerateDataKey()
{
    unsigned char shareKey[kKeyBytes];
    unsigned char dataKey[kKeyBytes];
    bool random = false;
    {
        // Both keys are copied out under m_keyMutex, so that EncryptWith can take the cipher's
        // lock with this one released; the two locks are never held together.
        std::lock_guard<std::mutex> lock(m_keyMutex);
        std::memset(m_key.DataKey, 0, sizeof m_key.DataKey);
        // Anything but the full 16 bytes counts as a failure, and the result then stays empty.
        random = fwagent::CDhKeyAgreement::GenerateRandomKey(m_key.DataKey, sizeof m_key.DataKey) ==
                 static_cast<int>(sizeof m_key.DataKey);
        std::memcpy(shareKey, m_key.ShareKey, sizeof shareKey);
        std::memcpy(dataKey, m_key.DataKey, sizeof dataKey);
    }
    std::string result;
    if (random)
        result = EncryptWith(shareKey, reinterpret_cast<const char *>(dataKey), sizeof dataKey, kDataKeyBuffer);
    else
        Log()->Error(kLogger, "Failt to generate the data key.",
                     ZEZOZ_LOCATION(kSource, "std::string FwAgentPlugin::CUpgradeServer::GenerateDataKey()"));
    OPENSSL_cleanse(shareKey, sizeof shareKey);
    OPENSSL_cleanse(dataKey, sizeof dataKey);
    return result;
}

// Encrypts with whatever data key the block holds, so GenerateDataKey must have succeeded before.
// A text longer than kCredentialBuffer, 1024 bytes, comes back empty.
std::string CUpgradeServer::EncryptData(const std::string &text)
{
    unsigned char key[kKeyBytes];
    {
        std::lock_guard<std::mutex> lock(m_keyMutex);
        std::memcpy(key, m_key.DataKey, sizeof key);
    }
    std::string result = EncryptWith(key, text.data(), text.size(), kCredentialBuffer);
    OPENSSL_cleanse(key, sizeof key);
    return result;
}

#define kEncryptSignature "std::string FwAgentPlugin::CUpgradeServer::EncryptData(const std::string &)"
std::string CUpgradeServer::EncryptWith(const unsigned char *key, const char *data, size_t length, int outSize)
{
        std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[static_cast<size_t>(outSize)]());
    int written = 0;
    // Stands as the result when the buffer could not be allocated, as neither branch below then
    // runs.
    int result = fwagent::kAesNoMemory;
    // Input longer than the output buffer is rejected before the cipher sees it: with an outSize
    // of 1024, 1025 bytes end as kAesOutputTooSmall and an empty string. The check also keeps the
    // cast of length to int in range.
    if (out && length <= static_cast<size_t>(outSize)) {
        // The lock spans both calls because the cipher object keeps the key between them; another
        // caller's SetKey in the middle would encrypt this data with the wrong key.
        std::lock_guard<std::mutex> lock(m_cipherMutex);
        result = m_cipher.SetKey(nullptr, 0, key, static_cast<int>(kKeyBytes));
        if (result == fwagent::kAesOk)
            result = m_cipher.Encrypt(data, static_cast<int>(length), out.get(), outSize, &written);
    } else if (out) {
        result = fwagent::kAesOutputTooSmall;
    }
    if (result != fwagent::kAesOk) {
        Log()->Error(kLogger, "Failt to encrtpt datakey.", ZEZOZ_LOCATION(kSource, kEncryptSignature));
        return std::string();
    }
    char *text = nullptr;
    const int encoded = fwagent::Base64Encode(out.get(), written, &text);
    OPENSSL_cleanse(out.get(), static_cast<size_t>(outSize));
    if (encoded < 0 || text == nullptr) {
        Log()->Error(kLogger, "Failt to base64_encode.", ZEZOZ_LOCATION(kSource, kEncryptSignature));
        return std::string();
    }
    // Built from the returned length, not up to a terminator. The encoder's buffer is the caller's
    // to free, with delete[].
    std::string base64(text, static_cast<size_t>(encoded));
    delete[] text;
    return base64;
}

// ---------------------------------------------------------------- notifications

void CUpgradeServer::Post(int code)
{
    Observer::Param param;
    param.Code = code;
    PostNotification(param);
}

void CUpgradeServer::PostNotification(const talvix::IAbstractUpgradeServerObserver::Param &param)
{
    // Copied so that the session's ID can be added here, in one place; the code that fills the
    // records leaves ServerId alone.
    Observer::Param record(param);
    record.ServerId = m_id;
    PostBoundNotification(GetRef(), m_self, &CUpgradeServer::NotifyObservers, record);
}

// The work of the posted notification, run while the session is held, so an observer that drops
// its own reference does not destroy the session during the call.
void CUpgradeServer::NotifyObservers(const talvix::IAbstractUpgradeServerObserver::Param &param)
{
    m_observers.Notify(&talvix::IAbstractUpgradeServerObserver::UpdateUpgradeServerState, param);
}

} // namespace FwAgentPlugin
