#pragma once
// One session with one upgrade server: it owns a WebSocket client and
// observes it, agrees a Diffie-Hellman key with the server whenever the
// connection stands, reports devices with encrypted credentials, asks for
// upgrades, and turns the server's posts into notifications for its
// observers (posted to the notify loop, never made inside the call that
// caused them).
//
// Shared by counted references; the last one destroys it. Fields that
// handles read from any thread are guarded (info lock) or atomic and read as
// copies. The key block has a lock of its own; credentials go out only
// under a key agreed on the connection that stands.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AesCipher.h"
#include "DhKeyAgreement.h"
#include "PluginObserverList.h"
#include "UpgradeServerInterface.h"
#include "WebSocketClient.h"
#include "zezoz/Error.h"
#include "zezoz/RefCounted.h"
#include "zezoz/WeakReference.h"

namespace fwagent {
struct UpgradeMessage;
}

namespace FwAgentPlugin {

class CUpgradeServer : public Zezoz::CRefCountedThreadSafe<CUpgradeServer>,
                       public IWebSocketClientObserver,
                       public IWebSocketClientOwner,
                       public Zezoz::CWeakReferenceOwner
{
public:
    // Last errors of module 0.
    enum { kErrorConnectionExists = 2, kErrorEndpointUsed = 108, kErrorDisabled = 123 };
    static constexpr int kShareKeyBuffer = 10240;
    static constexpr int kDataKeyBuffer = 256;
    static constexpr int kCredentialBuffer = 1024;

    CUpgradeServer(const std::string &id, const std::string &name, const talvix::EndpointInfo &endpoint,
                   bool enabled);
    virtual ~CUpgradeServer();

    // The GUI thread's operations (timer and settings hub).
    bool Connect();
    bool Disconnect();
    void SetEnable(bool enable);
    bool UpdateInfo(const std::string &name, const talvix::EndpointInfo &endpoint);

    std::string GetId() const { return m_id; }
    std::string GetName() const;
    std::string GetAddress() const;
    unsigned short GetPort() const;
    bool IsEnabled() const;
    bool IsConnected() const { return m_client->IsConnected(); }
    // A connection is being opened or is open.
    bool HasConnection() const { return !m_client->IsClosed(); }
    bool IsExchangeAllowed() const { return m_exchangeAllowed.load(); }
    Zezoz::ErrorCode GetLastConnectError() const;
    talvix::UpgradeServerInfo GetInfo() const;

    // The worker loop's tasks.
    void AddDevices(const std::vector<talvix::UpgradeDeviceInfo> &devices);
    void DelDevices(const std::vector<std::string> &guids);
    void SetDeviceUpdate(const std::vector<talvix::UpgradeRequestInfo> &requests);
    void RequestExchangePublicKey();
    // A new data key encrypted with the share key, as Base64; empty on failure.
    std::string GenerateDataKey();
    // The text encrypted with the data key, as Base64; empty on failure.
    std::string EncryptData(const std::string &text);

    // The client's events, on the notify loop.
    void UpdateWebSocketClientState(const Param &param) override;

    bool RegisterObserver(talvix::IAbstractUpgradeServerObserver *observer) { return m_observers.Register(observer); }
    bool UnregisterObserver(talvix::IAbstractUpgradeServerObserver *observer)
    {
        return m_observers.Unregister(observer);
    }
    bool UnregisterObserverSync(talvix::IAbstractUpgradeServerObserver *observer)
    {
        return m_observers.UnregisterSync(observer);
    }

    void PostNotification(const talvix::IAbstractUpgradeServerObserver::Param &param);
    void NotifyObservers(const talvix::IAbstractUpgradeServerObserver::Param &param);

    // IWebSocketClientOwner; notifications hold the session the same way.
    bool HoldOwner() override { return AddRefIfNotZero(); }
    void ReleaseOwner() override { Release(); }
    void OnConnectionChanged() override;
    bool HoldForTask() { return HoldOwner(); }
    void ReleaseAfterTask() { ReleaseOwner(); }

private:
    struct KeyBlock
    {
        std::string P;
        std::string G;
        std::string ServerPublicKey;
        std::string PrivateKey;
        std::string PublicKey;
        std::string SecuSID;
        std::string ServerSecuSID;
        std::string AESSupports = "AES128/ECB/NoPadding";
        unsigned char Digest[32] = {0};
        unsigned char ShareKey[16] = {0};
        unsigned char Iv[16] = {0}; // unused: the cipher runs in ECB mode
        unsigned char DataKey[16] = {0};
        uint64_t KeyConnection = 0;    // the connection the ShareKey was agreed on
        uint64_t AnswerConnection = 0; // the connection whose key answer came
    };

    void Post(int code);
    void HandleText(const Param &param);
    void HandleKeyAnswer(const fwagent::UpgradeMessage &message, uint64_t connection);
    // Forgets the key; the connection closed, failed or stands anew.
    void ForgetKey();
    // Encrypts with key (16 bytes) into an output of at most outSize bytes.
    std::string EncryptWith(const unsigned char *key, const char *data, size_t length, int outSize);
    // Whether the key answer for connection came, or the connection went.
    bool KeyWaitOver(uint64_t connection);
    bool Send(const fwagent::UpgradeMessage &message, uint64_t connection);

    const std::string m_id;
    CObserverList<talvix::IAbstractUpgradeServerObserver> m_observers;
    mutable std::mutex m_infoMutex; // guards the four fields below
    bool m_enabled;
    std::string m_name;
    talvix::EndpointInfo m_endpoint;
    Zezoz::ErrorCode m_lastConnectError;
    std::atomic<bool> m_exchangeAllowed{true};
    std::unique_ptr<CWebSocketClient> m_client;
    mutable std::mutex m_keyMutex; // guards the key block
    KeyBlock m_key;
    fwagent::CDhKeyAgreement m_dh; // this session's own key pair (guarded by itself)
    std::mutex m_cipherMutex;      // guards the cipher; never held with m_keyMutex
    fwagent::CAesCipher m_cipher;
    CUpgradeServer *const m_self;
};

typedef Zezoz::CScopedRefptr<CUpgradeServer> UpgradeServerRef;

// The one Diffie-Hellman object whose group every session's key pairs use;
// its parameters are set by the registry's start task.
fwagent::CDhKeyAgreement &SharedKeyAgreement();

} // namespace FwAgentPlugin
