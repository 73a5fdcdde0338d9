/*
 * Plays the client's side of the upgrade protocol over a QWebSocket and collects whatever the
 * server sends. ExchangeKeys has to succeed first: it derives the share key and stores the
 * server's id, and AddDevicesRequests uses both to encrypt credentials and form the token. Request
 * sends one text and takes the next text received as its answer. Signals are handled while
 * WaitUntil waits, so the received lists and the closed flag change during those waits.
 */
#pragma once
// A WebSocket client of the upgrade-server protocol for the server's tests,
// built on the plug-in's own helpers the way its session uses them, and the
// event-loop waits the tests need.
#include <QAbstractSocket>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>
#include <QWebSocket>

#include <openssl/evp.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AesCipher.h"
#include "QtWait.h"
#include "DhKeyAgreement.h"
#include "UpgradeProtocol.h"
#include "zezoz/Encrypt.h"
#include "zezoz/GuidUtil.h"

namespace patch_test {

using talvix::test::WaitUntil;

inline std::string Digest(const std::string &text)
{
    std::string out;
    Zezoz::Encrypt::Sha256AndBase64(text.data(), text.size(), out);
    return out;
}

class CTestClient
{
public:
    // An empty origin is the default; a test passes one to look like a browser. The handlers keep
    // a pointer to this object, so it has to stay where it was built.
    explicit CTestClient(const QString &origin = QString()) : m_socket(origin)
    {
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const QByteArray bytes = text.toUtf8();
            texts.emplace_back(bytes.constData(), static_cast<size_t>(bytes.size()));
        });
        QObject::connect(&m_socket, &QWebSocket::binaryMessageReceived,
                         [this](const QByteArray &bytes) { binaries.emplace_back(bytes.constData(), bytes.size()); });
        QObject::connect(&m_socket, &QWebSocket::disconnected, [this] { closed = true; });
    }

    // Connects to 127.0.0.1:port; false when the handshake fails.
    bool Open(quint16 port)
    {
        m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        // A failed handshake ends the wait through closed, and a timeout ends it with neither
        // condition met, so the state is checked again below. Nothing sets closed back to false,
        // so use a new client after a disconnect.
        WaitUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState || closed; });
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }
    bool WaitClosed() { return WaitUntil([this] { return closed; }); }
    int CloseCode() const { return m_socket.closeCode(); }

    void SendText(const std::string &text)
    {
        m_socket.sendTextMessage(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    }
    void SendBinary(const std::string &bytes)
    {
        m_socket.sendBinaryMessage(QByteArray(bytes.data(), static_cast<int>(bytes.size())));
    }

    // Sends text and waits for the next text message; null when none came.
    std::shared_ptr<fwagent::UpgradeMessage> Request(const std::string &text)
    {
        // The answer is whatever text arrives next at this index. A post from the server arriving
        // in between would be taken for it, so do not mix the two.
        const size_t before = texts.size();
        SendText(text);
        // Closing also ends the wait, so the count is checked again: an answer that came just
        // before the close is still returned.
        if (!WaitUntil([&] { return texts.size() > before || closed; }) || texts.size() == before)
            return nullptr;
        return fwagent::CUpgradeProtocol::GetInstance()->ParseUpgradeMessage(texts[before]);
    }

    // The ResponseStatus of an answer; {-1, -1} when there is none.
    static std::pair<int, int> Status(const std::shared_ptr<fwagent::UpgradeMessage> &answer)
    {
        // An answer with another kind of body, such as a successful key answer, gives {-1, -1}
        // too.
        const auto status = answer ? std::dynamic_pointer_cast<fwagent::ResponseStatus>(answer->Msg.Pack) : nullptr;
        return status ? std::make_pair(status->ErrorModule, status->ErrorCode) : std::make_pair(-1, -1);
    }

    // The key request as the plug-in's session forms it; tokenSalt spoils
    // the token when not empty.
    std::string KeyRequest(const std::string &tokenSalt = std::string())
    {
        m_dh.SetGroupParameters();
        fwagent::DHShareKeyReq body;
        // Only fills the parameter. ExchangeKeys passes just the peer's key to m_dh, so the
        // private half has to stay in there between the two calls.
        std::string priv;
        m_dh.GenerateLocalKey(body.P, body.G, body.PublicKey, priv);
        body.SecuSID = Zezoz::GuidUtil::CreateGuid();
        body.AESSupports = "AES128/ECB/NoPadding";
        return KeyRequest(body, tokenSalt);
    }
    static std::string KeyRequest(const fwagent::DHShareKeyReq &body, const std::string &tokenSalt = std::string())
    {
        // The order of the fields is part of the protocol, and the server must digest them in the
        // same one.
        const std::string token = Digest(body.SecuSID + body.PublicKey + body.P + body.G + tokenSalt);
        return fwagent::CUpgradeProtocol::GetInstance()->BuildExchangePublicKeyMessage(body, token)->MessageToXml();
    }

    // Exchanges keys; the answer's ResponseStatus when the server refused.
    std::pair<int, int> ExchangeKeys()
    {
        const auto answer = Request(KeyRequest());
        const auto keys = answer ? std::dynamic_pointer_cast<fwagent::DHShareKeyRsp>(answer->Msg.Pack) : nullptr;
        // Covers both no answer and a refusal, and Status tells them apart. The earlier share key
        // and server id stay as they were.
        if (!keys)
            return Status(answer);
        // Room for a secret of up to 512 * 8 = 4096 bits.
        unsigned char secret[512];
        const int length = m_dh.GenerateShareKey(keys->PublicKey, secret, sizeof secret);
        // {-2, -2} marks a failure on the client's own side, distinct from the {-1, -1} of Status.
        if (length <= 0)
            return {-2, -2};
        unsigned char digest[32];
        unsigned int digestLength = 0;
        EVP_Digest(secret, static_cast<size_t>(length), digest, &digestLength, EVP_sha256(), nullptr);
        // AES-128 takes 16 bytes, so only the first half of the 32-byte digest becomes the share
        // key.
        std::memcpy(shareKey, digest, sizeof shareKey);
        serverSecuSid = keys->SecuSID;
        return {0, 0};
    }

    // NOTIFY_DEVICE_ADD messages with credentials encrypted under a new data
    // key, as the session sends them.
    std::vector<std::string> AddDevicesRequests(std::vector<talvix::UpgradeDeviceInfo> devices,
                                                const std::string &secuId, const std::string &tokenSalt = std::string())
    {
        // Two layers: the share key encrypts this random data key, and the data key encrypts the
        // credentials.
        unsigned char dataKey[16];
        fwagent::CDhKeyAgreement::GenerateRandomKey(dataKey, sizeof dataKey);
        fwagent::CAesCipher shareCipher(128, fwagent::CAesCipher::kModeECB);
        shareCipher.SetKey(nullptr, 0, shareKey, sizeof shareKey);
        std::string dataRandomKey;
        shareCipher.EncryptToBase64(reinterpret_cast<const char *>(dataKey), sizeof dataKey, dataRandomKey);
        fwagent::CAesCipher dataCipher(128, fwagent::CAesCipher::kModeECB);
        dataCipher.SetKey(nullptr, 0, dataKey, sizeof dataKey);
        // The devices were passed by value, so the caller's list keeps its plain logins.
        for (auto &d : devices) {
            std::string user, pwd;
            dataCipher.EncryptToBase64(d.Login.UserName.data(), static_cast<int>(d.Login.UserName.size()), user);
            dataCipher.EncryptToBase64(d.Login.Password.data(), static_cast<int>(d.Login.Password.size()), pwd);
            d.Login.UserName = user;
            d.Login.Password = pwd;
        }
        // Uses the stored server id and not secuId, so a test can name a wrong id under a token
        // that still fits. All messages of one call share this token and data key.
        const std::string token = Digest(serverSecuSid + dataRandomKey + tokenSalt);
        std::vector<std::string> texts;
        for (const auto &m :
             fwagent::CUpgradeProtocol::GetInstance()->BuildAddDevicesMessages(devices, token, dataRandomKey, secuId))
            texts.push_back(m->MessageToXml());
        return texts;
    }

    std::vector<std::string> texts;
    std::vector<std::string> binaries;
    bool closed = false;
    unsigned char shareKey[16] = {0};
    std::string serverSecuSid;

private:
    // Declared after the lists and the flag and so destroyed before them: a socket still connected
    // signals its disconnect while being destroyed, and the handler then writes to closed.
    QWebSocket m_socket;
    fwagent::CDhKeyAgreement m_dh;
};

} // namespace patch_test
