/*
 * Drives the running patch server over real WebSocket connections and checks both the answers on
 * the wire and what the server's test interface reports as kept. A request is formed by
 * CTestClient or the shared protocol builder, sent with Request, and its answer reduced by Status
 * to a module and code pair that is compared with {0, 0} or Refused. Device reports need a key
 * exchange on the same connection first, while deletions and upgrade requests do not. Keys belong
 * to one connection, but the kept devices are shared by the whole server. The later tests go the
 * other way, with posts and drops started by the server, and then check how bad frames end a
 * connection.
 */
#include "PatchServiceFixture.h"

#include <algorithm>

#include "PatchTestClient.h"

using namespace patch_test;
using PatchServiceTest::Refusal;

namespace {

// The base SetUp must run first, because it picks the free port and writes the configuration that
// StartServer reads. Every test body therefore begins with a listening server, and the fixture's
// TearDown releases it.
class PatchServerProtocolTest : public PatchServiceFixture
{
protected:
    void SetUp() override
    {
        PatchServiceFixture::SetUp();
        ASSERT_TRUE(StartServer());
    }
};

// Address and port are the same for every device, and the first test compares the kept entries
// with these literals. The login is plain text here; AddDevicesRequests encrypts its own copy, so
// the original can still be compared afterwards.
talvix::UpgradeDeviceInfo Device(const std::string &guid, const std::string &name, const std::string &user,
                                 const std::string &password)
{
    talvix::UpgradeDeviceInfo d;
    d.Guid = guid;
    d.Name = name;
    d.Login.Address = "192.168.1.64";
    d.Login.Port = 8000;
    d.Login.UserName = user;
    d.Login.Password = password;
    return d;
}

// Puts the module first and the code second, the order in which CTestClient::Status returns them,
// so the two pairs compare directly.
std::pair<int, int> Refused(int code)
{
    return {PatchServiceTest::kRefusalModule, code};
}

} // namespace

TEST_F(PatchServerProtocolTest, ExchangesKeysAndKeepsReportedDevicesWithTheirCredentials)
{
    CTestClient client;
    ASSERT_TRUE(client.Open(port));
    // Success also fills client.serverSecuSid and client.shareKey, and the report below is built
    // from both.
    ASSERT_EQ(client.ExchangeKeys(), std::make_pair(0, 0));
    // The exchange is kept for tests: the ids of both sides and the client's key.
    const auto exchanges = PatchServiceTest::KeyExchanges();
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].ServerSecuSID, client.serverSecuSid);
    EXPECT_FALSE(exchanges[0].SecuSID.empty());
    EXPECT_FALSE(exchanges[0].PublicKey.empty());
    // The logins cover the edges of the block cipher: an empty password gives no bytes to encrypt,
    // and 200 bytes are 12 blocks of 16 plus 8 left over. The first name is split into two
    // literals because a hex escape takes every hex digit that follows, so the plain "e" would
    // otherwise become part of \xA9.
    const std::vector<talvix::UpgradeDeviceInfo> devices = {
        Device("G1", "Entr\xC3\xA9" "e", "admin", "Secret-1&<x>"),
        Device("G2", "Yard", "operator", ""),
        Device("G3", "Hall", std::string(200, 'u'), "p\xC3\xA4ss"),
    };
    const auto requests = client.AddDevicesRequests(devices, client.serverSecuSid);
    // The builder returns a list of messages. Only the first is sent, so the test depends on all
    // three devices sharing it.
    ASSERT_EQ(requests.size(), 1u);
    const auto answer = client.Request(requests[0]);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->Type, fwagent::kMessageRsp);
    EXPECT_EQ(answer->Command, fwagent::kNotifyDeviceAdd);
    EXPECT_EQ(CTestClient::Status(answer), std::make_pair(0, 0));

    const auto kept = PatchServiceTest::Devices();
    ASSERT_EQ(kept.size(), 3u);
    // Entries are matched by index, so the server has to keep the order of the report. The
    // credentials are compared with the plain text, which shows that they were decrypted with the
    // data key carried by the message.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(kept[i].Guid, devices[i].Guid);
        EXPECT_EQ(kept[i].Name, devices[i].Name);
        EXPECT_EQ(kept[i].Address, "192.168.1.64");
        EXPECT_EQ(kept[i].Port, 8000);
        EXPECT_EQ(kept[i].UserName, devices[i].Login.UserName);
        EXPECT_EQ(kept[i].Password, devices[i].Login.Password);
    }
    // Credentials never reach the recorder.
    const auto texts = CallRecorder::Texts("PatchService");
    ASSERT_EQ(std::count_if(texts.begin(), texts.end(),
                            [](const std::string &t) { return t.find("DeviceAdded") != std::string::npos; }),
              3);
    for (const auto &t : texts) {
        EXPECT_EQ(t.find("Secret-1"), std::string::npos) << t;
        EXPECT_EQ(t.find("admin"), std::string::npos) << t;
    }
    // G2 has a user name but an empty password, and both are recorded as the same ***, so the
    // record does not even tell that a password is missing.
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "PatchService DeviceAdded(\"G2\", \"Yard\", \"192.168.1.64\", 8000, ***, ***)"),
              texts.end());

    // A GUID reported again replaces its entry; a new key per report.
    const auto again = client.AddDevicesRequests({Device("G2", "Yard 2", "op2", "new")}, client.serverSecuSid);
    EXPECT_EQ(CTestClient::Status(client.Request(again[0])), std::make_pair(0, 0));
    const auto now = PatchServiceTest::Devices();
    // The count stays 3 and G2 is still at index 1, so the entry is replaced where it stands and
    // not appended.
    ASSERT_EQ(now.size(), 3u);
    EXPECT_EQ(now[1].Name, "Yard 2");
    EXPECT_EQ(now[1].Password, "new");
}

// The steps run from no key, through refused key requests, to a good exchange and then refused
// reports. One connection carries them all up to the second client, so a refusal here must be
// answered with a status and leave the connection open.
TEST_F(PatchServerProtocolTest, WrongTokensSecurityIdsGroupsAndKeysAreRefused)
{
    CTestClient client;
    ASSERT_TRUE(client.Open(port));
    // Devices before any key.
    EXPECT_EQ(CTestClient::Status(client.Request(client.AddDevicesRequests({Device("G", "n", "u", "p")}, "")[0])),
              Refused(PatchServiceTest::kStatusNoKey));
    // The salt goes into the digest only, so the body is well formed and just the token fails to
    // match it.
    EXPECT_EQ(CTestClient::Status(client.Request(client.KeyRequest("spoilt"))),
              Refused(PatchServiceTest::kStatusTokenRefused));

    // A valid request body is made once by hand so that each case below can spoil a single field
    // of it.
    fwagent::DHShareKeyReq body;
    fwagent::CDhKeyAgreement dh;
    ASSERT_TRUE(dh.SetGroupParameters());
    std::string priv;
    ASSERT_TRUE(dh.GenerateLocalKey(body.P, body.G, body.PublicKey, priv));
    body.SecuSID = "S";
    body.AESSupports = "AES128/ECB/NoPadding";
    // The prime case changes the last hex digit to another odd one, F to D and anything else to F,
    // so the text keeps its length and stays valid hex. For p-1 it is enough to lower the last
    // character: an odd p ends in an odd digit, so F becomes E or B becomes A with no borrow. The
    // keys 1 and p-1 matter because their powers are only 1 or p-1, which would make the shared
    // secret guessable.
    const struct
    {
        const char *what;
        std::function<void(fwagent::DHShareKeyReq &)> spoil;
        int code;
    } cases[] = {
        {"another prime", [](fwagent::DHShareKeyReq &b) { b.P[b.P.size() - 1] = b.P.back() == 'F' ? 'D' : 'F'; },
         PatchServiceTest::kStatusGroupRefused},
        {"another generator", [](fwagent::DHShareKeyReq &b) { b.G = "05"; }, PatchServiceTest::kStatusGroupRefused},
        {"another cipher", [](fwagent::DHShareKeyReq &b) { b.AESSupports = "AES256/CBC"; },
         PatchServiceTest::kStatusGroupRefused},
        {"key 1", [](fwagent::DHShareKeyReq &b) { b.PublicKey = "01"; }, PatchServiceTest::kStatusPublicKeyRefused},
        {"key p-1", [](fwagent::DHShareKeyReq &b) { b.PublicKey = b.P; b.PublicKey.back() -= 1; },
         PatchServiceTest::kStatusPublicKeyRefused},
        {"key not hex", [](fwagent::DHShareKeyReq &b) { b.PublicKey = "xyz"; }, PatchServiceTest::kStatusPublicKeyRefused},
    };
    for (const auto &c : cases) {
        // A fresh copy for each case keeps the changes from adding up. KeyRequest digests the copy
        // after it is spoilt, so the token fits and the refusal comes from the field itself.
        fwagent::DHShareKeyReq spoilt = body;
        c.spoil(spoilt);
        EXPECT_EQ(CTestClient::Status(client.Request(CTestClient::KeyRequest(spoilt))), Refused(c.code)) << c.what;
    }

    ASSERT_EQ(client.ExchangeKeys(), std::make_pair(0, 0));
    // The token is digested from client.serverSecuSid and not from the id passed in, so it is
    // correct here and only the named id is wrong. The next request is the reverse, with the right
    // id and a spoilt token.
    EXPECT_EQ(CTestClient::Status(client.Request(client.AddDevicesRequests({Device("G", "n", "u", "p")}, "other")[0])),
              Refused(PatchServiceTest::kStatusSecuIdRefused));
    EXPECT_EQ(CTestClient::Status(client.Request(
                  client.AddDevicesRequests({Device("G", "n", "u", "p")}, client.serverSecuSid, "spoilt")[0])),
              Refused(PatchServiceTest::kStatusTokenRefused));
    // A data key under another share key does not decrypt to 16 bytes (or
    // gives garbage credentials): refused either way, nothing kept.
    client.shareKey[0] ^= 0xFF;
    // The token digests the server's id and the encrypted data key as sent, so it still matches,
    // and the request fails only when the server decrypts. The data key is random, so either of
    // the two codes may come.
    const auto wrongKey = CTestClient::Status(
        client.Request(client.AddDevicesRequests({Device("G", "n", "u", "p")}, client.serverSecuSid)[0]));
    EXPECT_TRUE(wrongKey == Refused(PatchServiceTest::kStatusBadDataKey) ||
                wrongKey == Refused(PatchServiceTest::kStatusBadCredential))
        << wrongKey.second;
    EXPECT_TRUE(PatchServiceTest::Devices().empty());

    // Key state is per connection: another client's security id is not ours.
    CTestClient other;
    ASSERT_TRUE(other.Open(port));
    ASSERT_EQ(other.ExchangeKeys(), std::make_pair(0, 0));
    // With the share key copied as well, the encryption fits the other connection's id, and the
    // request is still refused because that id was given to someone else.
    std::memcpy(client.shareKey, other.shareKey, sizeof client.shareKey);
    EXPECT_EQ(CTestClient::Status(
                  client.Request(client.AddDevicesRequests({Device("G", "n", "u", "p")}, other.serverSecuSid)[0])),
              Refused(PatchServiceTest::kStatusSecuIdRefused));
}

TEST_F(PatchServerProtocolTest, ScriptedAnswersReachTheClientAndKeepNothing)
{
    CTestClient client;
    ASSERT_TRUE(client.Open(port));
    // The module is 0 but the code is not, so the code alone has to mark this as a refusal. It
    // must also leave no key behind, which the device report after it shows by getting
    // kStatusNoKey.
    PatchServiceTest::ScriptKeyAnswer(0, 10004);
    EXPECT_EQ(client.ExchangeKeys(), std::make_pair(0, 10004));
    EXPECT_EQ(CTestClient::Status(client.Request(client.AddDevicesRequests({Device("G", "n", "u", "p")}, "")[0])),
              Refused(PatchServiceTest::kStatusNoKey));
    PatchServiceTest::ScriptKeyAnswer(3, 10003);
    EXPECT_EQ(client.ExchangeKeys(), std::make_pair(3, 10003));
    // A scripted key answer is used up by one exchange, so this one is handled normally and gives
    // the key for the report below.
    ASSERT_EQ(client.ExchangeKeys(), std::make_pair(0, 0));

    // Report errors are scripted by command name. All three are set before the first request, and
    // the codes 55, 56 and 57 show that each comes back for its own command.
    PatchServiceTest::ScriptReportError("NOTIFY_DEVICE_ADD", 2, 55);
    PatchServiceTest::ScriptReportError("NOTIFY_DEVICE_DEL", 2, 56);
    PatchServiceTest::ScriptReportError("SET_DEVICE_UPDATE", 2, 57);
    EXPECT_EQ(CTestClient::Status(
                  client.Request(client.AddDevicesRequests({Device("G", "n", "u", "p")}, client.serverSecuSid)[0])),
              std::make_pair(2, 55));
    auto *protocol = fwagent::CUpgradeProtocol::GetInstance();
    EXPECT_EQ(CTestClient::Status(client.Request(protocol->BuildDelDevicesMessage({"G"})->MessageToXml())),
              std::make_pair(2, 56));
    talvix::UpgradeRequestInfo request;
    request.Guid = "G";
    EXPECT_EQ(CTestClient::Status(
                  client.Request(protocol->BuildSetDeviceUpdateMessages({request})[0]->MessageToXml())),
              std::make_pair(2, 57));
    // Each request was well formed and reached the server, yet a scripted error has to stop it
    // before anything is stored.
    EXPECT_TRUE(PatchServiceTest::Devices().empty());
    EXPECT_TRUE(PatchServiceTest::DeletedGuids().empty());
    EXPECT_TRUE(PatchServiceTest::UpdateRequests().empty());
}

TEST_F(PatchServerProtocolTest, DeletionsAndUpgradeRequestsAreKeptWithoutAKey)
{
    CTestClient client;
    ASSERT_TRUE(client.Open(port));
    ASSERT_EQ(client.ExchangeKeys(), std::make_pair(0, 0));
    ASSERT_EQ(CTestClient::Status(client.Request(client.AddDevicesRequests(
                  {Device("G1", "a", "u", "p"), Device("G2", "b", "u", "p")}, client.serverSecuSid)[0])),
              std::make_pair(0, 0));

    CTestClient fresh; // no key exchange: these requests carry no secret
    ASSERT_TRUE(fresh.Open(port));
    auto *protocol = fwagent::CUpgradeProtocol::GetInstance();
    // G9 was never reported, but the deletion still succeeds and both GUIDs are noted in the order
    // of the request. G1 was reported over the other connection, so devices do not belong to the
    // connection that added them.
    EXPECT_EQ(CTestClient::Status(fresh.Request(protocol->BuildDelDevicesMessage({"G1", "G9"})->MessageToXml())),
              std::make_pair(0, 0));
    EXPECT_EQ(PatchServiceTest::DeletedGuids(), (std::vector<std::string>{"G1", "G9"}));
    ASSERT_EQ(PatchServiceTest::Devices().size(), 1u);
    EXPECT_EQ(PatchServiceTest::Devices()[0].Guid, "G2");

    talvix::UpgradeRequestInfo request;
    request.Guid = "G2";
    request.Name = "b";
    request.UpdatePackageName = "fw.bin";
    // The path is only compared as text: the server has to keep it exactly as sent, with its ".."
    // parts unresolved.
    request.UpdatePackagPath = "/nonexistent/../../etc/shadow";
    request.StateFeedBack = 1;
    EXPECT_EQ(CTestClient::Status(fresh.Request(protocol->BuildSetDeviceUpdateMessages({request})[0]->MessageToXml())),
              std::make_pair(0, 0));
    const auto kept = PatchServiceTest::UpdateRequests();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].UpdatePackagPath, request.UpdatePackagPath);
    EXPECT_EQ(kept[0].StateFeedBack, 1);

    // Their token is the digest of no bytes.
    auto spoilt = protocol->BuildDelDevicesMessage({"G2"});
    spoilt->Msg.Token = "x";
    EXPECT_EQ(CTestClient::Status(fresh.Request(spoilt->MessageToXml())),
              Refused(PatchServiceTest::kStatusTokenRefused));
    // G2 is still there, so the token is checked before the deletion takes effect.
    EXPECT_EQ(PatchServiceTest::Devices().size(), 1u);
}

TEST_F(PatchServerProtocolTest, PostsRawFramesAndDropsReachEveryConnection)
{
    CTestClient a, b;
    ASSERT_TRUE(a.Open(port));
    ASSERT_TRUE(b.Open(port));
    // Open returns when the client's side of the handshake is done, and the server may count the
    // connection a little later. Without this wait a post could go to fewer than two clients.
    ASSERT_TRUE(WaitUntil([] { return PatchServiceTest::ConnectionCount() == 2; }));

    fwagent::DeviceUpdateInfosPost offers;
    offers.Items.push_back(std::make_shared<fwagent::DeviceUpdateInfo>());
    offers.Items[0]->Guid = "G1";
    offers.Items[0]->UpdatePackageVersion = "V5.7";
    offers.Items[0]->History.FirmwareVersion = "V5.5";
    // The post and raw send calls return the number of connections they went to, here a and b.
    EXPECT_EQ(PatchServiceTest::PostDeviceNeedUpdate(offers), 2);
    fwagent::NotifyDevUpdateStates states;
    states.Items.push_back(std::make_shared<fwagent::DevUpdateState>());
    states.Items[0]->Guid = "G1";
    states.Items[0]->Progress = 40;
    EXPECT_EQ(PatchServiceTest::PostUpdateStatus(states), 2);
    EXPECT_EQ(PatchServiceTest::SendRawText("<broken"), 2);
    // The length is given because the first byte is zero; built from the literal alone, the string
    // would be empty.
    EXPECT_EQ(PatchServiceTest::SendRawBinary(std::string("\x00\x01", 2)), 2);
    for (CTestClient *c : {&a, &b}) {
        // Texts are kept in order of arrival, so index 0 is the offer, 1 the state and 2 the
        // broken text. The binary frame goes to a list of its own, and its place among the texts
        // is not checked.
        ASSERT_TRUE(WaitUntil([c] { return c->texts.size() == 3 && c->binaries.size() == 1; }));
        auto *protocol = fwagent::CUpgradeProtocol::GetInstance();
        const auto offer = protocol->ParseUpgradeMessage(c->texts[0]);
        ASSERT_NE(offer, nullptr);
        EXPECT_EQ(offer->Type, fwagent::kMessagePost);
        EXPECT_EQ(offer->Command, fwagent::kNotifyDeviceNeedUpdate);
        const auto body = std::dynamic_pointer_cast<fwagent::DeviceUpdateInfosPost>(offer->Msg.Pack);
        ASSERT_NE(body, nullptr);
        ASSERT_EQ(body->Items.size(), 1u);
        EXPECT_EQ(body->Items[0]->UpdatePackageVersion, "V5.7");
        EXPECT_EQ(body->Items[0]->History.FirmwareVersion, "V5.5");
        const auto state = protocol->ParseUpgradeMessage(c->texts[1]);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(std::static_pointer_cast<fwagent::NotifyDevUpdateStates>(state->Msg.Pack)->Items[0]->Progress, 40);
        EXPECT_EQ(c->texts[2], "<broken");
        EXPECT_EQ(c->binaries[0], std::string("\x00\x01", 2));
    }
    EXPECT_EQ(PatchServiceTest::DropConnections(), 2);
    EXPECT_TRUE(a.WaitClosed());
    EXPECT_TRUE(b.WaitClosed());
    EXPECT_EQ(PatchServiceTest::ConnectionCount(), 0);
}

TEST_F(PatchServerProtocolTest, OriginHandshakesAndBadFramesAreRefusedWhileAnotherConnectionGoesOn)
{
    CTestClient browser(QStringLiteral("http://example.com"));
    EXPECT_FALSE(browser.Open(port));

    // Set before the clients below connect. The oversized case sends 100 * 1024 = 102400 bytes
    // against this limit of 65536.
    PatchServiceTest::SetMaxMessageSize(64 * 1024);
    CTestClient good;
    ASSERT_TRUE(good.Open(port));
    ASSERT_EQ(good.ExchangeKeys(), std::make_pair(0, 0));

    // Each case pairs the close code seen by the client with the reason noted by the server. An
    // answer sent as a request is readable XML but still counts as malformed.
    const struct
    {
        const char *what;
        std::function<void(CTestClient &)> send;
        int closeCode;
        Refusal refusal;
    } cases[] = {
        {"not XML", [](CTestClient &c) { c.SendText("hello"); }, 1008, Refusal::Malformed},
        {"an answer, not a request",
         [](CTestClient &c) {
             c.SendText("<Message><Type>RSP</Type><Command>NOTIFY_DEVICE_ADD</Command><Pack/></Message>");
         },
         1008, Refusal::Malformed},
        {"binary", [](CTestClient &c) { c.SendBinary("<Message/>"); }, 1003, Refusal::Binary},
        {"oversized", [](CTestClient &c) { c.SendText(std::string(100 * 1024, 'x')); }, 1009, Refusal::Oversized},
    };
    for (const auto &c : cases) {
        // Every case needs its own client, since the server closes the connection it refuses.
        CTestClient bad;
        ASSERT_TRUE(bad.Open(port)) << c.what;
        c.send(bad);
        ASSERT_TRUE(bad.WaitClosed()) << c.what;
        EXPECT_EQ(bad.CloseCode(), c.closeCode) << c.what;
        // A bad frame gets no status message, only the close.
        EXPECT_TRUE(bad.texts.empty()) << c.what;
        // The server notes a refusal once its side of the connection is
        // gone, which may come after the client saw the close.
        EXPECT_TRUE(WaitUntil([&] {
            const auto refusals = PatchServiceTest::Refusals();
            return !refusals.empty() && refusals.back() == c.refusal;
        })) << c.what;
    }
    // The browser's handshake was the first refusal of this test, so it stands at the front of the
    // list.
    EXPECT_EQ(PatchServiceTest::Refusals().front(), Refusal::Origin);
    EXPECT_FALSE(good.closed);
    EXPECT_EQ(CTestClient::Status(
                  good.Request(good.AddDevicesRequests({Device("G", "n", "u", "p")}, good.serverSecuSid)[0])),
              std::make_pair(0, 0));
    EXPECT_EQ(PatchServiceTest::Devices().size(), 1u);
    // Only the good connection is left: the refused ones are no longer counted, and the key it
    // exchanged before them still works.
    EXPECT_EQ(PatchServiceTest::ConnectionCount(), 1);
}
