/*
 * Exercises CUpgradeProtocol in both directions: requests are built from device data and turned
 * into XML, and server documents are parsed into a message whose Pack points to a body of the
 * fitting type. Many tests close the loop by writing a message and parsing the result again. The
 * protocol object is reached through GetInstance, while the GUID source and the ANSI code set are
 * global settings that some tests replace and the fixtures' TearDown puts back.
 */
#include "ProtocolTestUtil.h"

#include <set>

#include "UpgradeProtocol.h"
#include "zezoz/GuidUtil.h"

using namespace fwagent;
using fwagent_test::ProtocolTest;

namespace {

// The Token expected in update and deletion messages, whose builders are given no token by the
// caller.
constexpr const char *kEmptyDigest = "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=";

class UpgradeProtocolTest : public ProtocolTest
{
protected:
    // Runs even when a test stops at a fatal assertion, so a fixed GUID source cannot leak into a
    // later test that needs distinct sequences. The base TearDown still has to be called, as it
    // detaches the log capture and resets the code set and the text size cap.
    void TearDown() override
    {
        Zezoz::GuidUtil::SetCreateGuidSourceForTest(nullptr);
        ProtocolTest::TearDown();
    }
    CUpgradeProtocol &Protocol() { return *CUpgradeProtocol::GetInstance(); }
};

// A server document of the given header and body text.
std::string Document(const std::string &type, const std::string &command, const std::string &pack)
{
    // The arguments go in without escaping, so pack can hold markup and type or command can be
    // misspelled on purpose; a caller that wants a readable document must pass well-formed text.
    // The literal <Token/> is searched for and replaced by one of the tests, so it has to keep
    // this spelling.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Message version=\"v1.0\">\n  <Sequence>SEQ-1</Sequence>\n"
           "  <Type>" + type + "</Type>\n  <Token/>\n  <Command>" + command +
           "</Command>\n  <DataRandomKey/>\n  <SecuID/>\n  <Pack>" + pack + "</Pack>\n</Message>\n";
}

std::vector<talvix::UpgradeDeviceInfo> Devices(int count)
{
    std::vector<talvix::UpgradeDeviceInfo> devices(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto &d = devices[static_cast<size_t>(i)];
        d.Guid = "G" + std::to_string(i);
        d.Name = "dev" + std::to_string(i);
        d.Login.Address = "192.168.1." + std::to_string(i % 250);
        d.Login.Port = static_cast<unsigned short>(8000 + i);
        d.Login.UserName = "user-cipher";
        d.Login.Password = "pwd-cipher";
    }
    return devices;
}

} // namespace

TEST_F(UpgradeProtocolTest, KeyExchangeRequestIsByteExact)
{
    // The Sequence is taken from the GUID source, so it must be fixed before the message is built
    // for the whole text to be comparable.
    Zezoz::GuidUtil::SetCreateGuidSourceForTest([] { return std::string("0123456789ABCDEF0123456789ABCDEF"); });
    DHShareKeyReq body;
    body.P = "FFFFFFFFFFFFFFFFADF85458";
    body.G = "2";
    body.PublicKey = "1A2B3C";
    body.SecuSID = "FEDCBA98765432100123456789ABCDEF";
    body.AESSupports = "AES128/ECB/NoPadding";
    // The token mixes characters that must pass unchanged (+ / =) with three that must be escaped,
    // so "<&>" is expected as "&lt;&amp;&gt;". The body's SecuSID is a different field from the
    // envelope's SecuID, which stays empty here.
    const auto message = Protocol().BuildExchangePublicKeyMessage(body, "tok+/=<&>");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->Type, kMessageReq);
    EXPECT_EQ(message->Command, kExchangePublicKey);
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<Message version=\"v1.0\">\n"
                                 "  <Sequence>0123456789ABCDEF0123456789ABCDEF</Sequence>\n"
                                 "  <Type>REQ</Type>\n"
                                 "  <Token>tok+/=&lt;&amp;&gt;</Token>\n"
                                 "  <Command>EXCHANGE_PUBLICKEY</Command>\n"
                                 "  <DataRandomKey/>\n"
                                 "  <SecuID/>\n"
                                 "  <Pack>\n"
                                 "    <DHShareKeyReq>\n"
                                 "      <P>FFFFFFFFFFFFFFFFADF85458</P>\n"
                                 "      <G>2</G>\n"
                                 "      <PublicKey>1A2B3C</PublicKey>\n"
                                 "      <SecuSID>FEDCBA98765432100123456789ABCDEF</SecuSID>\n"
                                 "      <AESSupports>AES128/ECB/NoPadding</AESSupports>\n"
                                 "    </DHShareKeyReq>\n"
                                 "  </Pack>\n"
                                 "</Message>\n";
    // The written text ends in a zero byte that counts in the string's length, so it is added
    // explicitly; comparing with the literal alone would fail.
    EXPECT_EQ(message->MessageToXml(), expected + std::string(1, '\0'));
}

TEST_F(UpgradeProtocolTest, ServerAnswersAreReadIntoTheBodyOfTheirPair)
{
    const std::string status = "<ResponseStatus><ErrorModule>3</ErrorModule><ErrorCode>10004</ErrorCode></ResponseStatus>";
    {
        const auto m = Protocol().ParseUpgradeMessage(Document(
            "RSP", "EXCHANGE_PUBLICKEY",
            "<DHShareKeyRsp><PublicKey>ABCDEF</PublicKey><TimeOut>30</TimeOut><SecuSID>SRV</SecuSID>"
            "<AESParam>p</AESParam></DHShareKeyRsp>"));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Type, kMessageRsp);
        EXPECT_EQ(m->Command, kExchangePublicKey);
        EXPECT_EQ(m->Msg.Sequence, "SEQ-1");
        // Pack is held through a base pointer, so the dynamic cast is what proves which body type
        // the parser created; a wrong type gives null here.
        const auto body = std::dynamic_pointer_cast<DHShareKeyRsp>(m->Msg.Pack);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->PublicKey, "ABCDEF");
        EXPECT_EQ(body->TimeOut, 30);
        EXPECT_EQ(body->SecuSID, "SRV");
        EXPECT_EQ(body->AESParam, "p");
    }
    // The key exchange command appears here again with a status body, although the block above got
    // a DHShareKeyRsp for the same type and command. For this pair the content of Pack has to
    // decide, while the other three commands are tried with the status alone.
    for (const char *command : {"EXCHANGE_PUBLICKEY", "NOTIFY_DEVICE_ADD", "NOTIFY_DEVICE_DEL", "SET_DEVICE_UPDATE"}) {
        const auto m = Protocol().ParseUpgradeMessage(Document("RSP", command, status));
        ASSERT_NE(m, nullptr) << command;
        EXPECT_EQ(m->Command, CommandTypeFromText(command));
        const auto body = std::dynamic_pointer_cast<ResponseStatus>(m->Msg.Pack);
        ASSERT_NE(body, nullptr) << command;
        EXPECT_EQ(body->ErrorModule, 3);
        EXPECT_EQ(body->ErrorCode, 10004);
    }
    {
        // The second item carries a Guid and nothing else: absent elements do not make the item or
        // the message fail, and the items keep their document order.
        const auto m = Protocol().ParseUpgradeMessage(Document(
            "POST", "NOTIFY_DEVICE_NEEDUPDATE",
            "<DeviceUpdateInfosPost><DeviceUpdateInfo><Name>cam</Name><Guid>G1</Guid><ID>4</ID>"
            "<UpdatePackageName>fw</UpdatePackageName><UpdateDescription>d</UpdateDescription>"
            "<UpdatePackageVersion>V5</UpdatePackageVersion><History><Language>1</Language>"
            "<ConfigVersion>c</ConfigVersion><DevTypeName>t</DevTypeName><FirmwareVersion>f</FirmwareVersion>"
            "<BuildNumber>b</BuildNumber></History></DeviceUpdateInfo><DeviceUpdateInfo><Guid>G2</Guid>"
            "</DeviceUpdateInfo></DeviceUpdateInfosPost>"));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Type, kMessagePost);
        const auto body = std::dynamic_pointer_cast<DeviceUpdateInfosPost>(m->Msg.Pack);
        ASSERT_NE(body, nullptr);
        ASSERT_EQ(body->Items.size(), 2u);
        const DeviceUpdateInfo &first = *body->Items[0];
        EXPECT_EQ(first.Name, "cam");
        EXPECT_EQ(first.ID, 4);
        EXPECT_EQ(first.UpdatePackageVersion, "V5");
        EXPECT_EQ(first.History.Language, 1);
        EXPECT_EQ(first.History.FirmwareVersion, "f");
        EXPECT_EQ(first.History.BuildNumber, "b");
        EXPECT_EQ(body->Items[1]->Guid, "G2");
    }
    {
        const auto m = Protocol().ParseUpgradeMessage(
            Document("POST", "NOTIFY_DEVICE_UPDATE_STATUS",
                     "<NotifyDevUpdateStates><DevUpdateState><Guid>G1</Guid><Progress>75</Progress>"
                     "</DevUpdateState></NotifyDevUpdateStates>"));
        ASSERT_NE(m, nullptr);
        const auto body = std::dynamic_pointer_cast<NotifyDevUpdateStates>(m->Msg.Pack);
        ASSERT_NE(body, nullptr);
        ASSERT_EQ(body->Items.size(), 1u);
        EXPECT_EQ(body->Items[0]->Progress, 75);
    }
}

TEST_F(UpgradeProtocolTest, KeyAnswerBodyFollowsTheElementInPack)
{
    const std::string status = "<ResponseStatus><ErrorCode>10004</ErrorCode></ResponseStatus>";
    // The name DHShareKeyRsp also turns up in a comment and in the Token, where it must not count.
    // A plain search of the text for that name would pick the key body for the second and third
    // rows, whose real body is a ResponseStatus.
    const struct
    {
        const char *token;
        std::string pack;
        bool keyAnswer;
    } cases[] = {
        {"", "<DHShareKeyRsp><PublicKey>AB</PublicKey></DHShareKeyRsp>", true},
        {"", "<!-- DHShareKeyRsp -->" + status, false},
        {"DHShareKeyRsp", status, false},
        // Spelled with a character reference: written back, the text names
        // it plainly, and must still read as the same body.
        {"DHShareKey&#82;sp", status, false},
    };
    for (const auto &c : cases) {
        std::string text = Document("RSP", "EXCHANGE_PUBLICKEY", c.pack);
        // 8 is the length of "<Token/>". The search has to succeed, because replace throws when
        // given npos as its position.
        text.replace(text.find("<Token/>"), 8, std::string("<Token>") + c.token + "</Token>");
        const auto m = Protocol().ParseUpgradeMessage(text);
        ASSERT_NE(m, nullptr) << text;
        // The body is cast to both candidates, and the row's keyAnswer says which of the two must
        // be non-null.
        const auto key = std::dynamic_pointer_cast<DHShareKeyRsp>(m->Msg.Pack);
        const auto answer = std::dynamic_pointer_cast<ResponseStatus>(m->Msg.Pack);
        if (c.keyAnswer) {
            ASSERT_NE(key, nullptr) << text;
            EXPECT_EQ(key->PublicKey, "AB");
        } else {
            ASSERT_NE(answer, nullptr) << text;
            EXPECT_EQ(answer->ErrorCode, 10004) << text;
        }
        // Reading the message's own output must lead to the same body type. In the last row the
        // reference &#82; is the letter R, so only this second pass meets the plain name in the
        // text.
        const auto back = Protocol().ParseUpgradeMessage(m->MessageToXml());
        ASSERT_NE(back, nullptr) << text;
        EXPECT_EQ(back->Msg.Pack->GetName(), m->Msg.Pack->GetName()) << text;
    }
}

TEST_F(UpgradeProtocolTest, PairsOutsideTheCommandTableGiveNothing)
{
    // Most rows join a known type with a known command that do not belong together, such as POST
    // with NOTIFY_DEVICE_ADD. The others show that names are compared exactly: lower case or a
    // trailing blank, as in "RSP ", is enough to be refused.
    const struct
    {
        const char *type;
        const char *command;
    } refused[] = {
        {"POST", "NOTIFY_DEVICE_ADD"},     {"RSP", "NOTIFY_DEVICE_NEEDUPDATE"},  {"REQ", "NOTIFY_DEVICE_NEEDUPDATE"},
        {"RSP", "notify_device_add"},      {"rsp", "NOTIFY_DEVICE_ADD"},         {"RSP ", "NOTIFY_DEVICE_ADD"},
        {"REQ", "NOTIFY_DEVICE_UPDATE_STATUS"}, {"POST", "EXCHANGE_PUBLICKEY"}, {"", ""},
    };
    for (const auto &c : refused) {
        const std::string text = Document(c.type, c.command, "<ResponseStatus/>");
        EXPECT_EQ(Protocol().ParseUpgradeMessage(text), nullptr) << c.type << " " << c.command;
    }
    // The two calls report failure differently: ParseMessageMeta returns the pair of unknown
    // values, ParseUpgradeMessage returns null.
    EXPECT_EQ(Protocol().ParseMessageMeta("no xml"), std::make_pair(kMessageUnknown, kCommandUnknown));
    EXPECT_EQ(Protocol().ParseUpgradeMessage("no xml"), nullptr);
    // The same table serves requests.
    const auto req = Protocol().ParseUpgradeMessage(Document("REQ", "NOTIFY_DEVICE_DEL", "<DelDevicesReq/>"));
    ASSERT_NE(req, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<DelDevicesReq>(req->Msg.Pack), nullptr);
}

TEST_F(UpgradeProtocolTest, EnvelopeIsReadOnceByElementNameInAnyOrder)
{
    // The second row puts Pack before the Type and Command that decide how it is read, and leaves
    // out Sequence, which then reads as empty. The third has an unknown element and no Pack at
    // all, yet the loop calls GetName on its body, so a message of a known pair must still come
    // with a body object.
    const struct
    {
        std::string text;
        MessageType type;
        CommandType command;
        const char *sequence;
    } cases[] = {
        {"<Message><Type>RSP</Type><Sequence>S</Sequence><Command>NOTIFY_DEVICE_DEL</Command>"
         "<Pack><ResponseStatus><ErrorCode>1</ErrorCode></ResponseStatus></Pack></Message>",
         kMessageRsp, kNotifyDeviceDel, "S"},
        {"<Message><Pack><ResponseStatus/></Pack><Command>SET_DEVICE_UPDATE</Command><Type>RSP</Type></Message>",
         kMessageRsp, kSetDeviceUpdate, ""},
        // A Token after the Command, with stray text between: once read as a
        // message of no command that wrote back naming none.
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Message version=\"v1.0\">\n  <Sequence>S1</Sequence>\n"
         "  <Type>POST</Type>\n  <Tokeo/>\n  <Command>NOTIFY_DEVICE_NEEDUPDATE</Command>\n>\n  <Token/>ack>\n"
         "</Message>\n" + std::string(1, '\0'),
         kMessagePost, kNotifyDeviceNeedUpdate, "S1"},
    };
    for (const auto &c : cases) {
        // ParseMessageMeta and ParseUpgradeMessage have to agree on the pair for the same text.
        EXPECT_EQ(Protocol().ParseMessageMeta(c.text), std::make_pair(c.type, c.command)) << c.text;
        const auto m = Protocol().ParseUpgradeMessage(c.text);
        ASSERT_NE(m, nullptr) << c.text;
        EXPECT_EQ(m->Type, c.type);
        EXPECT_EQ(m->Command, c.command);
        // The pair is stored twice, as enum values on the message and as text in Msg; both must
        // match, since the written Command is checked against the same text.
        EXPECT_EQ(m->Msg.Type, MessageTypeText(c.type));
        EXPECT_EQ(m->Msg.Command, CommandText(c.command));
        EXPECT_EQ(m->Msg.Sequence, c.sequence);
        // What is written back names the same pair and reads to the same body.
        const std::string written = m->MessageToXml();
        EXPECT_NE(written.find(std::string("<Command>") + CommandText(c.command) + "</Command>"), std::string::npos)
            << written;
        const auto back = Protocol().ParseUpgradeMessage(written);
        ASSERT_NE(back, nullptr) << written;
        EXPECT_EQ(back->Type, c.type);
        EXPECT_EQ(back->Command, c.command);
        EXPECT_EQ(back->Msg.Pack->GetName(), m->Msg.Pack->GetName());
    }
    // The loop compares body names only, so the content of a body that follows its envelope fields
    // is checked here for the first row.
    const auto first = Protocol().ParseUpgradeMessage(cases[0].text);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::static_pointer_cast<ResponseStatus>(first->Msg.Pack)->ErrorCode, 1);
}

TEST_F(UpgradeProtocolTest, DeviceReportsArePagedBy500WithSharedKeysAndOwnSequences)
{
    // 1001 devices split into 500 + 500 + 1, and exactly 500 must not produce an empty second
    // page. No devices give no messages, rather than one message with an empty list.
    const struct
    {
        int devices;
        std::vector<size_t> pages;
    } cases[] = {{1001, {500, 500, 1}}, {500, {500}}, {1, {1}}, {0, {}}};
    for (const auto &c : cases) {
        const auto messages = Protocol().BuildAddDevicesMessages(Devices(c.devices), "TOKEN", "DATAKEY", "SECU");
        ASSERT_EQ(messages.size(), c.pages.size()) << c.devices;
        std::set<std::string> sequences;
        // Index of the device that should open the page: 0, 500 and 1000 for the first row.
        // Together with the page sizes this shows that no page starts with a skipped or repeated
        // device.
        int next = 0;
        for (size_t i = 0; i < messages.size(); ++i) {
            const Message &msg = messages[i]->Msg;
            EXPECT_EQ(messages[i]->Command, kNotifyDeviceAdd);
            EXPECT_EQ(msg.Type, "REQ");
            EXPECT_EQ(msg.Command, "NOTIFY_DEVICE_ADD");
            EXPECT_EQ(msg.Token, "TOKEN");
            EXPECT_EQ(msg.DataRandomKey, "DATAKEY");
            EXPECT_EQ(msg.SecuID, "SECU");
            // The set drops duplicates, so its size equals the number of messages only when each
            // page has its own Sequence. The token and keys, in contrast, are the same on each
            // page.
            sequences.insert(msg.Sequence);
            const auto body = std::static_pointer_cast<AddDevicesReq>(msg.Pack);
            ASSERT_EQ(body->Items.size(), c.pages[i]);
            EXPECT_EQ(body->Items.front()->Guid, "G" + std::to_string(next));
            next += static_cast<int>(body->Items.size());
        }
        EXPECT_EQ(sequences.size(), messages.size());
    }
    // What the server reads back is what was reported.
    const auto one = Protocol().BuildAddDevicesMessages(Devices(2), "T", "", "S");
    // The data key is empty here, which must be written as a self-closing element and not left
    // out.
    ASSERT_EQ(one.size(), 1u);
    const std::string text = one[0]->MessageToXml();
    EXPECT_NE(text.find("<DataRandomKey/>"), std::string::npos);
    const auto back = Protocol().ParseUpgradeMessage(text);
    ASSERT_NE(back, nullptr);
    const auto body = std::static_pointer_cast<AddDevicesReq>(back->Msg.Pack);
    ASSERT_EQ(body->Items.size(), 2u);
    const AddDevicesReq::Device &d = *body->Items[1];
    EXPECT_EQ(d.Name, "dev1");
    EXPECT_EQ(d.UserName, "user-cipher");
    EXPECT_EQ(d.Pwd, "pwd-cipher");
    ASSERT_EQ(d.Networks.size(), 1u);
    EXPECT_EQ(d.Networks[0]->Ip, "192.168.1.1");
    EXPECT_EQ(d.Networks[0]->Port, 8001);
}

TEST_F(UpgradeProtocolTest, UpgradeRequestsArePagedBy100AndDeletionsGoInOneMessage)
{
    std::vector<talvix::UpgradeRequestInfo> requests(250);
    // The path carries the index, so the first item of page i must show i * 100: /pkg/0, /pkg/100
    // and /pkg/200.
    for (size_t i = 0; i < requests.size(); ++i) {
        requests[i].Guid = "G" + std::to_string(i);
        requests[i].UpdatePackagPath = "/pkg/" + std::to_string(i);
        requests[i].StateFeedBack = 1;
    }
    const auto messages = Protocol().BuildSetDeviceUpdateMessages(requests);
    ASSERT_EQ(messages.size(), 3u);
    const size_t sizes[] = {100, 100, 50};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(messages[i]->Msg.Token, kEmptyDigest);
        const auto body = std::static_pointer_cast<SetDevUpdateReqs>(messages[i]->Msg.Pack);
        ASSERT_EQ(body->Items.size(), sizes[i]);
        EXPECT_EQ(body->Items[0]->ID, 0);
        EXPECT_EQ(body->Items[0]->UpdatePackagPath, "/pkg/" + std::to_string(i * 100));
    }
    // With nothing to send, the paged builder returns an empty list, while the single-message
    // builder for deletions returns null, which a caller has to check.
    EXPECT_TRUE(Protocol().BuildSetDeviceUpdateMessages({}).empty());

    EXPECT_EQ(Protocol().BuildDelDevicesMessage({}), nullptr);
    // 700 is above both page sizes, 100 and 500, so one message holding all the items shows that
    // deletions are not paged.
    std::vector<std::string> guids;
    for (int i = 0; i < 700; ++i)
        guids.push_back("G" + std::to_string(i));
    const auto del = Protocol().BuildDelDevicesMessage(guids);
    ASSERT_NE(del, nullptr);
    EXPECT_EQ(del->Command, kNotifyDeviceDel);
    EXPECT_EQ(del->Msg.Token, kEmptyDigest);
    EXPECT_EQ(del->Msg.SecuID, "");
    const auto body = std::static_pointer_cast<DelDevicesReq>(del->Msg.Pack);
    ASSERT_EQ(body->Items.size(), 700u);
    EXPECT_EQ(body->Items[699]->Guid, "G699");
    // The caller supplies GUIDs only, so the name of a deleted device stays empty.
    EXPECT_EQ(body->Items[699]->Name, "");
}

TEST_F(UpgradeProtocolTest, AnsiNamesTravelAsUtf8AndComeBackUnchanged)
{
    // Must come before the build and stay in force for the parse, because the names are converted
    // from this code set on the way out and back to it on the way in.
    ASSERT_TRUE(SetAnsiCodeSet("ISO-8859-1"));
    auto devices = Devices(1);
    // The literal is split before the last "e" because a hex escape takes in all hex digits that
    // follow; unsplit, it would be read as \xE9e.
    devices[0].Name = "Cam\xE9ra \xC0 l'entr\xE9" "e";
    const auto messages = Protocol().BuildAddDevicesMessages(devices, "T", "K", "S");
    ASSERT_EQ(messages.size(), 1u);
    const std::string text = messages[0]->MessageToXml();
    // Each Latin-1 letter becomes two UTF-8 bytes, E9 turning into C3 A9, and the apostrophe is
    // expected unescaped in the written name.
    EXPECT_NE(text.find("<Name>Cam\xC3\xA9ra \xC3\x80 l'entr\xC3\xA9" "e</Name>"), std::string::npos) << text;
    const auto back = Protocol().ParseUpgradeMessage(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::static_pointer_cast<AddDevicesReq>(back->Msg.Pack)->Items[0]->Name, devices[0].Name);
}
