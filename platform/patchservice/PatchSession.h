#pragma once
// One connection's side of the upgrade-server protocol: checks each request,
// keeps what it carries and forms the answer. Holds the connection's key
// state; runs on one thread at a time.
#include <string>

#include "DhKeyAgreement.h"
#include "Message.h"
#include "PatchStore.h"

namespace patchservice {

class CPatchSession
{
public:
    // The cipher the plug-in names and the server speaks: AES-128-ECB with
    // PKCS#7 padding, whatever the name says.
    static constexpr const char *kCipherName = "AES128/ECB/NoPadding";
    static constexpr int kShareKeyBytes = 16;

    struct Reply
    {
        bool refused = false;       // not a request the server takes: the connection is closed
        bool drop = false;          // scripted: the connection is aborted, the answer not sent
        std::string text;           // the answer document, when there is one
        std::string command;        // for the log: command, sequence and length only
        std::string sequence;
    };

    explicit CPatchSession(CPatchStore &store);
    ~CPatchSession();
    CPatchSession(const CPatchSession &) = delete;
    CPatchSession &operator=(const CPatchSession &) = delete;

    Reply HandleText(const std::string &text);

    // Builds a POST of body to send to a client.
    static std::string BuildPost(fwagent::CommandType command, const std::shared_ptr<fwagent::IMessageBody> &body);

private:
    fwagent::ResponseStatus ExchangeKeys(const fwagent::Message &request, fwagent::DHShareKeyRsp &answer);
    fwagent::ResponseStatus AddDevices(const fwagent::Message &request);
    fwagent::ResponseStatus DelDevices(const fwagent::Message &request);
    fwagent::ResponseStatus SetDeviceUpdate(const fwagent::Message &request);
    // The scripted answer of command, or the refusal of a token that is not
    // the digest of no bytes: true with refusal filled.
    bool RefuseKeyless(fwagent::CommandType command, const fwagent::Message &request, fwagent::ResponseStatus &refusal);
    void ForgetKey();

    CPatchStore &m_store;
    fwagent::CDhKeyAgreement m_dh;
    bool m_keyed = false;
    std::string m_serverSecuSid;
    unsigned char m_shareKey[kShareKeyBytes] = {0};
};

} // namespace patchservice
