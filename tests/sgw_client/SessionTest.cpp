// The login session against the fake gateway: login and logout, resource
// download, iteration and lookup.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GatewayFixture.h"
#include "sgw_client_handle.h"
#include "sgw_client_implement.h"
#include "sgw_codec.h"

using fakes::FakeChannel;
using fakes::FakeDevice;
using fakes::FakeGateway;
using fakes::FakeGroup;
using fakes::GatewayConfig;
using fakes::GatewayFrame;
using fakes::GatewayReply;
using sgwtest::Count;
using sgwtest::GatewayFixture;
using sgwtest::ResQuery;
using sgwtest::SetText;

namespace {

// Builds a device whose fields mostly follow from its index code: "D1" becomes "name of D1". The
// password "dev-pass" is fixed because several tests compare the looked-up password with that
// text, so changing it here means changing them too. The channel list is taken by value and moved
// in, so a caller can pass a braced list or nothing.
FakeDevice Device(const std::string &code, const std::string &group, std::vector<FakeChannel> channels = {})
{
    FakeDevice d;
    d.indexCode = code;
    d.name = "name of " + code;
    d.groupId = group;
    d.addr = "10.1.1.1";
    d.user = "admin";
    d.password = "dev-pass";
    d.channels = std::move(channels);
    return d;
}

// The number given here is the gateway's own channel number. A download stores it less one, while
// a lookup sent straight to the gateway returns it unchanged, so Channel("C1", 2) is expected as 1
// in one test and as 2 in another. The stream transport type of 2 serves the same contrast: 0 is
// expected after a download, 2 from a direct lookup.
FakeChannel Channel(const std::string &code, int num)
{
    FakeChannel c;
    c.indexCode = code;
    c.num = num;
    c.name = "cam " + code;
    c.streamTransform = 1;
    c.sgwTransmitStream = 1;
    c.streamTransType = 2;
    return c;
}

class Session : public GatewayFixture
{
protected:
    // Two groups, three devices (the second in two pages of one device each
    // when asked), cameras on two of them.
    void SmallNetwork()
    {
        // Groups, devices and cameras are listed out of order on purpose: G2 before G1, D2 before
        // D1, C3 before C1. If the client kept the order of arrival, the sorted lists expected
        // after a download would not match.
        Gw().Configure([](GatewayConfig &c) {
            c.groups = {FakeGroup{"G2", "second"}, FakeGroup{"G1", "\xE9\x97\xA8\xE5\x8F\xA3"}}; // UTF-8
            c.devices = {Device("D2", "G1", {Channel("C3", 1), Channel("C1", 2)}), Device("D1", "G2"),
                         Device("D3", "G1", {Channel("C2", 4)})};
        });
    }
};

// These are the same sixteen characters as the byte array the password test hands to the client,
// so a gateway set up with them encrypts with the vector the client decrypts with. Change one and
// the other must follow.
const char *const kIvText = "0123456789abcdef";

} // namespace

// ---------------------------------------------------------------- login and logout

TEST_F(Session, LoginSendsOneGoldenFrameAndAnswersTheStreamServer)
{
    // The password holds characters that XML reserves, so the expected message must carry it as
    // p&lt;w&gt;&amp;d, while the gateway compares the decoded text.
    Gw().Configure([](GatewayConfig &c) {
        c.password = "p<w>&d";
        c.vtduIp = "127.0.0.1";
        c.vtduPort = 7554;
    });
    SgwLoginInfo info = LoginInfo("admin", "p<w>&d");
    SgwLoginResult result;
    // Filling the result with 'x' first means that a field the login leaves unwritten shows up as
    // wrong text instead of passing by chance as zero.
    std::memset(&result, 'x', sizeof(result));
    const int handle = SGW_Login(&info, &result);
    ASSERT_GE(handle, 0) << LogText();
    EXPECT_EQ(0, SGW_GetLastError());

    const std::string port = std::to_string(Gw().Port());
    // The request is compared byte by byte, including line ends: the XML declaration ends in a
    // bare \n, every later line in \r\n. The Sequence element in the text is 0 although the frame
    // header carries sequence 1; the two are separate numbers.
    const std::string golden = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<Message>\r\n"
                               "<DevIndexcode/>\r\n"
                               "<Pack type=\"TGW\">\r\n"
                               "<Version>3.0</Version>\r\n"
                               "<Sequence>0</Sequence>\r\n"
                               "<CommandType>REQUEST</CommandType>\r\n"
                               "<Command>CLIENT_LOGIN</Command>\r\n"
                               "<Params>\r\n"
                               "<TgwIp>127.0.0.1</TgwIp>\r\n"
                               "<TgwPort>" + port + "</TgwPort>\r\n"
                               "<ClientIp/>\r\n"
                               "<LoginUserName>admin</LoginUserName>\r\n"
                               "<LoginPassword>p&lt;w&gt;&amp;d</LoginPassword>\r\n"
                               "<LoginType>1</LoginType>\r\n"
                               "</Params>\r\n"
                               "</Pack>\r\n"
                               "</Message>\r\n";
    const GatewayFrame f = OnlyFrame();
    EXPECT_EQ("NVP$", f.magic);
    // The length in the header counts the 16 bytes ahead of the body, the text, and the zero byte
    // that ends it. The body comparison below expects that same zero byte.
    EXPECT_EQ(16 + golden.size() + 1, f.total);
    EXPECT_EQ(1u, f.sequence);
    EXPECT_EQ(1, f.mark);
    EXPECT_EQ(0, f.reserved);
    EXPECT_EQ(0, f.type);
    EXPECT_EQ(golden + std::string(1, '\0'), f.body);

    // The gateway's own loopback as stream server is the gateway's address.
    EXPECT_EQ(std::string("127.0.0.1"), std::string(result.szVtduIp));
    EXPECT_EQ(7554, result.iVtduPort);
    // The lookup gives a shared pointer, so the session stays alive while its addresses are
    // compared. The assertion must come first, since an unknown handle would leave nothing to
    // dereference.
    std::shared_ptr<CSgwClient> session = CSgwClientHandle::Instance()->FindClient(handle);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->TgwIp(), session->VtduIp());
    EXPECT_NE(std::string::npos, LogText().find("Sgw client login:127.0.0.1:" + port + " iHandle:" +
                                                std::to_string(handle) + " success!"));
    EXPECT_EQ(std::string::npos, LogText().find("p<w>&d")); // no password in the log
}

TEST_F(Session, LoginActivatesAStagedLocalAddress)
{
    char active[sgw::kLocalIpLen];
    // Binding only stages the address. It becomes the active one when a login succeeds, which is
    // why the active address is asked for three times: after staging, after a refused login and
    // after an accepted one.
    ASSERT_EQ(0, SGW_BindLocalIP("10.9.8.7"));
    EXPECT_FALSE(sgw::GetActiveLocalIP(active));
    SgwLoginInfo info = LoginInfo("admin", "wrong");
    EXPECT_EQ(-1, SGW_Login(&info, nullptr));
    EXPECT_FALSE(sgw::GetActiveLocalIP(active)); // only a login that succeeds
    info = LoginInfo();
    ASSERT_GE(SGW_Login(&info, nullptr), 0);
    // The buffer is not initialised above, so it may be read only once this call has reported an
    // address.
    ASSERT_TRUE(sgw::GetActiveLocalIP(active));
    EXPECT_EQ(std::string("10.9.8.7"), std::string(active));
}

TEST_F(Session, StreamServerAddressIsCutToItsField)
{
    struct Case
    {
        const char *vtduIp;
        const char *stored;
    } cases[] = {{"12345678901234567890", "123456789012345"}, {"10.20.30.40", "10.20.30.40"}};
    for (const Case &c : cases) {
        Gw().Configure([&](GatewayConfig &g) { g.vtduIp = c.vtduIp; });
        SgwLoginInfo info = LoginInfo();
        SgwLoginResult result;
        std::memset(&result, 'x', sizeof(result));
        ASSERT_GE(SGW_Login(&info, &result), 0);
        // strnlen stops at the field's 16 bytes, so a missing terminator gives a failed comparison
        // instead of a read past the field.
        EXPECT_EQ(std::string(c.stored), std::string(result.szVtduIp, ::strnlen(result.szVtduIp, 16)));
        EXPECT_EQ('\0', result.szVtduIp[15]);
    }
    SgwLoginInfo info = LoginInfo();
    EXPECT_GE(SGW_Login(&info, nullptr), 0); // no result wanted
}

TEST_F(Session, LoginFailures)
{
    // The frames column tells how far each login got. A wrong password reaches the gateway, and
    // its status 401 becomes the last error. The three-part address is turned down before anything
    // is sent, and with port 1024 the fake gateway sees nothing either.
    struct Case
    {
        const char *name;
        std::string ip;
        int port;
        std::string password;
        int error;
        const char *line;
        size_t frames;
    } cases[] = {
        {"refused", "127.0.0.1", Gw().Port(), "wrong", 401, nullptr, 1},
        {"three parts", "127.0.0", Gw().Port(), "12345", SGW_ERR_PARA_INVALID, "Sgw ip invalid!", 0},
        {"port 1024", "127.0.0.1", 1024, "12345", SGW_ERR_TRANSMIT_FAIL, "Transmit with Sgw failed!", 0},
    };
    for (const Case &c : cases) {
        // Frames are counted per case, so the records of the case before have to go first.
        Gw().ClearRecords();
        SgwLoginInfo info = LoginInfo("admin", c.password);
        SetText(info.szTgwIp, c.ip);
        info.iTgwPort = c.port;
        EXPECT_EQ(-1, SGW_Login(&info, nullptr)) << c.name;
        EXPECT_EQ(c.error, SGW_GetLastError()) << c.name;
        // A refusal by the gateway has no log line of its own to look for; the general failure
        // line below is expected in every case.
        if (c.line) {
            EXPECT_NE(std::string::npos, LogText().find(c.line)) << c.name;
        }
        EXPECT_NE(std::string::npos,
                  LogText().find("Sgw client login:" + c.ip + ":" + std::to_string(c.port) + " iHandle:-1 fail!"))
            << c.name;
        EXPECT_EQ(c.frames, Gw().Frames().size()) << c.name;
    }
    // A reply without the stream server.
    Gw().Once("CLIENT_LOGIN", GatewayReply::Body(FakeGateway::TgwReply("CLIENT_LOGIN", 200, "OK", "<VtduPort>1</VtduPort>")));
    SgwLoginInfo info = LoginInfo();
    EXPECT_EQ(-1, SGW_Login(&info, nullptr));
    // The status is 200, yet the login fails because the reply gives a stream server port and no
    // address. A login needs more than a good status.
    EXPECT_EQ(SGW_ERR_RSP_INVALID, SGW_GetLastError());
    // Another "Pack" type reads as status 0: a refusal.
    Gw().Once("CLIENT_LOGIN", GatewayReply::Body("<Message><Pack type=\"NVP\"><Status>200</Status></Pack></Message>"));
    EXPECT_EQ(-1, SGW_Login(&info, nullptr));
    // The last error is 0 although the login failed, because the status read from the reply is
    // what gets reported. Callers have to judge a login by its return value, not by the error
    // code.
    EXPECT_EQ(0, SGW_GetLastError());
}

TEST_F(Session, LogoutRemovesTheHandleBeforeTheGatewayAnswers)
{
    int handle = Login();
    ASSERT_EQ(0, SGW_Logout(handle));
    EXPECT_EQ(0, SGW_GetLastError());
    EXPECT_EQ(1u, Gw().Frames("CLIENT_LOGOUT").size());
    EXPECT_NE(std::string::npos, LogText().find("Sgw client logout iHandle:" + std::to_string(handle) + " success!"));

    handle = Login();
    m_gw.reset(); // the gateway is gone
    // With no gateway to answer, the logout reports a transmit failure, but the handle is given up
    // all the same. The second logout then finds no such handle, so a failed logout can't be
    // retried.
    EXPECT_EQ(-1, SGW_Logout(handle));
    EXPECT_EQ(SGW_ERR_TRANSMIT_FAIL, SGW_GetLastError());
    EXPECT_EQ(-1, SGW_Logout(handle));
    EXPECT_EQ(SGW_ERR_CLENT_HANDLE_NOEXIST, SGW_GetLastError());
}

// ---------------------------------------------------------------- download

TEST_F(Session, IterationNeedsADownloadAndAFullKind)
{
    const int login = Login();
    SgwGroupInfo group;
    // Three errors must stay apart here: not downloaded before any download, empty when the
    // download brought no records of that kind, and end when no iteration is running or it has run
    // out.
    EXPECT_EQ(-1, SGW_QueryResource(login, SGW_RES_GROUP));
    EXPECT_EQ(SGW_ERR_RES_NOT_DOWNLOADED, SGW_GetLastError());
    EXPECT_EQ(-1, SGW_NextResource(login, SGW_RES_GROUP, &group));
    EXPECT_EQ(SGW_ERR_RES_NOT_DOWNLOADED, SGW_GetLastError());

    Gw().Configure([](GatewayConfig &c) { c.devices = {Device("D1", "G1")}; });
    ASSERT_EQ(0, SGW_DownloadResource(login)) << LogText();
    EXPECT_NE(std::string::npos, LogText().find("DownloadResource success!"));
    EXPECT_EQ(-1, SGW_QueryResource(login, SGW_RES_GROUP)); // no groups
    EXPECT_EQ(SGW_ERR_RES_EMPTY, SGW_GetLastError());
    // D1 was downloaded, but without a preceding SGW_QueryResource there is no position to read
    // from. Passing a group record for a device kind works only because nothing is written on this
    // path.
    EXPECT_EQ(-1, SGW_NextResource(login, SGW_RES_DEVICE, &group)); // never started
    EXPECT_EQ(SGW_ERR_RES_END, SGW_GetLastError());

    // Kinds without a map change nothing and write nothing.
    for (int kind : {4, 7}) {
        EXPECT_EQ(0, SGW_QueryResource(login, kind));
        // The marker bytes must survive the call. For such kinds a return of 0 does not mean that
        // a record was delivered, so a caller can't rely on the return value alone.
        std::memset(&group, 'x', sizeof(group));
        EXPECT_EQ(0, SGW_NextResource(login, kind, &group));
        EXPECT_EQ('x', group.szGroupId[0]);
    }
}

TEST_F(Session, DeviceListIsFetchedPageByPage)
{
    // A total of 0 pages still costs one request, because the first page has to be asked for
    // before the total is known. With 3 pages the requests carry ReqPage 0, 1 and 2.
    struct Case
    {
        int totalPage;
        size_t requests;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}};
    const int login = Login();
    for (const Case &c : cases) {
        Gw().ClearRecords();
        Gw().Configure([&](GatewayConfig &g) {
            g.devices = {Device("D1", "G1")};
            g.totalPage = c.totalPage;
        });
        ASSERT_EQ(0, SGW_DownloadResource(login));
        std::vector<GatewayFrame> pages = Gw().Frames("GET_ALL_DEVICE");
        ASSERT_EQ(c.requests, pages.size()) << c.totalPage;
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ("500", pages[i].Value("PageSize"));
            EXPECT_EQ(std::to_string(i), pages[i].Value("ReqPage"));
        }
    }
}

TEST_F(Session, DownloadFillsTheMapsInByteOrder)
{
    SmallNetwork();
    // D9 is added to the network already configured. It appears in the device list, but its own
    // info request is refused; the download must still succeed and simply go without it.
    Gw().Configure([](GatewayConfig &c) { c.devices.push_back(Device("D9", "G1")); c.devices.back().failInfo = true; });
    const int login = Login();
    ASSERT_EQ(0, SGW_DownloadResource(login)) << LogText();
    EXPECT_EQ(1u, Gw().Frames("GET_ALL_GROUP").size());
    EXPECT_EQ(4u, Gw().Frames("GET_DEVICE_INFO").size()); // D9 asked, refused, skipped

    // Walks one kind from start to end and collects a text from each record. The loop stops at any
    // failure, so the error is checked afterwards to tell a regular end from a broken iteration.
    auto codes = [&](int kind, auto field) {
        std::vector<std::string> out;
        EXPECT_EQ(0, SGW_QueryResource(login, kind));
        // One buffer serves all three record types, so it must be at least as large and as
        // strictly aligned as the largest of them.
        alignas(8) unsigned char record[2048];
        while (SGW_NextResource(login, kind, record) == 0)
            out.push_back(field(record));
        EXPECT_EQ(SGW_ERR_RES_END, SGW_GetLastError());
        return out;
    };
    // Reads the start of the record as a C string, which works only while the index code is the
    // first member of the group, device and camera records.
    auto first = [](const unsigned char *r) { return std::string(reinterpret_cast<const char *>(r)); };
    EXPECT_EQ((std::vector<std::string>{"G1", "G2"}), codes(SGW_RES_GROUP, first));
    EXPECT_EQ((std::vector<std::string>{"D1", "D2", "D3"}), codes(SGW_RES_DEVICE, first));
    EXPECT_EQ((std::vector<std::string>{"C1", "C2", "C3"}), codes(SGW_RES_CAMERA, first));

    SgwGroupInfo group;
    SgwResQuery q = ResQuery("G1", SGW_RES_GROUP);
    ASSERT_EQ(0, SGW_QueryResVal(login, &q, &group));
    EXPECT_EQ(std::string("\xC3\xC5\xBF\xDA"), std::string(group.szGroupName)); // GB2312

    SgwCameraInfo camera;
    q = ResQuery("C3", SGW_RES_CAMERA);
    ASSERT_EQ(0, SGW_QueryResVal(login, &q, &camera));
    EXPECT_EQ(0, camera.iChanNum); // "ChanNum" 1, counted from 0
    EXPECT_EQ(std::string("D2"), std::string(camera.szDevIndexCode));
    EXPECT_EQ(std::string("G1"), std::string(camera.szGroupId));
    EXPECT_EQ(std::string("cam C3"), std::string(camera.szChanName));

    SgwCameraDeviceInfo both;
    q = ResQuery("C1", SGW_RES_CAMERA_DEVICE);
    ASSERT_EQ(0, SGW_QueryResVal(login, &q, &both));
    EXPECT_EQ(1, both.iChanNum);
    // The gateway was set up with 2 here, but the downloaded record gives 0. The direct lookup in
    // a later test does return the 2.
    EXPECT_EQ(0, both.iStreamTransType);
    EXPECT_EQ(std::string("D2"), std::string(both.stDevice.szDevIndexCode));
    EXPECT_EQ(std::string("dev-pass"), std::string(both.stDevice.szPassWord)); // "Version" 2.0: as sent

    // Not brought by the download: no question to the gateway.
    Gw().ClearRecords();
    for (int kind : {1, 2, 3, 4, 9}) {
        q = ResQuery("D9", kind);
        EXPECT_EQ(-1, SGW_QueryResVal(login, &q, &both)) << kind;
        EXPECT_EQ(SGW_ERR_RES_NOT_FOUND, SGW_GetLastError()) << kind;
    }
    EXPECT_TRUE(Gw().Frames().empty());
}

TEST_F(Session, LaterRecordOfAnIndexCodeWins)
{
    Gw().Configure([](GatewayConfig &c) {
        // Both devices list C1. D2 comes second, so its record replaces the one from D1, and its
        // channel 7 is stored as 6.
        c.devices = {Device("D1", "G1", {Channel("C1", 1)}), Device("D2", "G1", {Channel("C1", 7)})};
    });
    const int login = Login();
    ASSERT_EQ(0, SGW_DownloadResource(login));
    SgwCameraInfo camera;
    SgwResQuery q = ResQuery("C1", SGW_RES_CAMERA);
    ASSERT_EQ(0, SGW_QueryResVal(login, &q, &camera));
    EXPECT_EQ(std::string("D2"), std::string(camera.szDevIndexCode));
    EXPECT_EQ(6, camera.iChanNum);
}

TEST_F(Session, ANewDownloadEndsAnIterationUnderWay)
{
    SmallNetwork();
    const int login = Login();
    ASSERT_EQ(0, SGW_DownloadResource(login));
    ASSERT_EQ(0, SGW_QueryResource(login, SGW_RES_CAMERA));
    SgwCameraInfo camera;
    // One record is taken first so that the iteration is truly in progress when the second
    // download replaces the maps.
    ASSERT_EQ(0, SGW_NextResource(login, SGW_RES_CAMERA, &camera));
    ASSERT_EQ(0, SGW_DownloadResource(login)); // the records iterated are freed
    EXPECT_EQ(-1, SGW_NextResource(login, SGW_RES_CAMERA, &camera));
    EXPECT_EQ(SGW_ERR_RES_END, SGW_GetLastError());
    // Starting again is required after a download; the old position is never carried over to the
    // new records.
    ASSERT_EQ(0, SGW_QueryResource(login, SGW_RES_CAMERA));
    EXPECT_EQ(0, SGW_NextResource(login, SGW_RES_CAMERA, &camera));
}

TEST_F(Session, DownloadFailures)
{
    SmallNetwork();
    const int login = Login();
    // Each row breaks one step: a refusal whose status is passed on, XML that is cut short, a good
    // status without a device list, and a closed connection. Even when only the device list fails,
    // the groups stay unavailable, as a download counts as a whole or not at all.
    struct Case
    {
        const char *command;
        GatewayReply reply;
        int error;
    } cases[] = {
        {"GET_ALL_GROUP", GatewayReply::Body(FakeGateway::TgwReply("GET_ALL_GROUP", 403, "Forbidden", "")), 403},
        {"GET_ALL_GROUP", GatewayReply::Body("<Message><Pack"), SGW_ERR_RSP_INVALID},
        {"GET_ALL_DEVICE",
         GatewayReply::Body(FakeGateway::TgwReply("GET_ALL_DEVICE", 200, "OK",
                                                  "<TotalPage>1</TotalPage><CurrentPage>0</CurrentPage>")),
         SGW_ERR_RSP_INVALID},
        {"GET_ALL_DEVICE", GatewayReply::Close(), SGW_ERR_TRANSMIT_FAIL},
    };
    for (Case &c : cases) {
        // The prepared reply replaces a single answer, so the next case meets a gateway that
        // answers normally up to the step it breaks.
        Gw().Once(c.command, c.reply);
        EXPECT_EQ(-1, SGW_DownloadResource(login)) << c.command;
        EXPECT_EQ(c.error, SGW_GetLastError()) << c.command;
        EXPECT_EQ(-1, SGW_QueryResource(login, SGW_RES_GROUP)); // still not downloaded
        EXPECT_EQ(SGW_ERR_RES_NOT_DOWNLOADED, SGW_GetLastError());
    }
}

TEST_F(Session, DevicePasswordsByReplyVersion)
{
    const unsigned char iv[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    ASSERT_EQ(0, SgwSetDevicePasswordIv(iv, 16));
    // Version 2.0 passwords arrive as plain text, so the vector does not matter. With 3.0 they are
    // encrypted, and the text is readable only if both sides use the same vector, which the last
    // row prevents.
    struct Case
    {
        const char *version;
        const char *gatewayIv; // what the gateway encrypts with above 2.0
        bool readable;
    } cases[] = {{"2.0", kIvText, true}, {"3.0", kIvText, true}, {"3.0", "fedcba9876543210", false}};
    const int login = Login();
    for (const Case &c : cases) {
        Gw().Configure([&](GatewayConfig &g) {
            g.devices = {Device("D1", "G1", {Channel("C1", 1)})};
            g.infoVersion = c.version;
            // The key is the client's default in every case, so a difference in the outcome can
            // come only from the version or the vector.
            std::memcpy(g.passwordKey, kSgwDevicePasswordDefaultKey, 16);
            std::memcpy(g.passwordIv, c.gatewayIv, 16);
        });
        ASSERT_EQ(0, SGW_DownloadResource(login));
        SgwDeviceInfo device;
        SgwResQuery q = ResQuery("D1", SGW_RES_DEVICE);
        ASSERT_EQ(0, SGW_QueryResVal(login, &q, &device));
        // A wrong vector makes neither the download nor the lookup fail. The only sign is a
        // password that differs from "dev-pass".
        EXPECT_EQ(c.readable, std::string("dev-pass") == device.szPassWord) << c.version << " " << c.gatewayIv;
    }
}

TEST_F(Session, LookupBeforeADownloadAsksTheGateway)
{
    SmallNetwork();
    const int login = Login();
    SgwGroupInfo group;
    SgwResQuery q = ResQuery("G2", SGW_RES_GROUP);
    // Without downloaded maps the lookup becomes a request to the gateway. After a download the
    // maps alone decide, and a miss there sends nothing.
    ASSERT_EQ(0, SGW_QueryResVal(login, &q, &group));
    EXPECT_EQ(std::string("second"), std::string(group.szGroupName));
    EXPECT_EQ("G2", OnlyFrame().Value("GroupIndexcode"));

    Gw().ClearRecords();
    SgwCameraInfo camera;
    q = ResQuery("C1", SGW_RES_CAMERA);
    ASSERT_EQ(0, SGW_QueryResVal(login, &q, &camera));
    EXPECT_EQ(2, camera.iChanNum); // as received
    EXPECT_EQ(std::string("D2"), std::string(camera.szDevIndexCode));
    EXPECT_EQ(std::string("G1"), std::string(camera.szGroupId));
    EXPECT_EQ("GET_CAMERA_INFO", OnlyFrame().command);

    Gw().ClearRecords();
    SgwCameraDeviceInfo both;
    q = ResQuery("C2", SGW_RES_CAMERA_DEVICE);
    ASSERT_EQ(0, SGW_QueryResVal(login, &q, &both));
    EXPECT_EQ(4, both.iChanNum);
    EXPECT_EQ(2, both.iStreamTransType);
    EXPECT_EQ(std::string("D3"), std::string(both.stDevice.szDevIndexCode));
    EXPECT_EQ(std::string("dev-pass"), std::string(both.stDevice.szPassWord));
    // This text is not the login's with another command: the declaration has a space before its
    // end and closes with \r\n, the element is spelled DevIndexCode, and there is no TgwPort. The
    // Sequence is 1 even though two lookups went before.
    const std::string golden = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
                               "<Message>\r\n"
                               "<DevIndexCode/>\r\n"
                               "<Pack type=\"TGW\">\r\n"
                               "<Version>3.0</Version>\r\n"
                               "<Sequence>1</Sequence>\r\n"
                               "<CommandType>REQUEST</CommandType>\r\n"
                               "<Command>GET_CAMERA_DEVICE_INFO</Command>\r\n"
                               "<Params>\r\n"
                               "<TgwIp>127.0.0.1</TgwIp>\r\n"
                               "<ClientIp/>\r\n"
                               "<CamIndexcode>C2</CamIndexcode>\r\n"
                               "</Params>\r\n"
                               "</Pack>\r\n"
                               "</Message>\r\n";
    EXPECT_EQ(golden, OnlyFrame().Text());

    // Unknown to the gateway: its status; a kind without a query: 1103.
    q = ResQuery("C9", SGW_RES_CAMERA);
    EXPECT_EQ(-1, SGW_QueryResVal(login, &q, &camera));
    // The gateway's own status is passed on here, whereas the same miss after a download gives
    // SGW_ERR_RES_NOT_FOUND.
    EXPECT_EQ(404, SGW_GetLastError());
    q = ResQuery("C1", 5);
    EXPECT_EQ(-1, SGW_QueryResVal(login, &q, &camera));
    EXPECT_EQ(SGW_ERR_RES_NOT_FOUND, SGW_GetLastError());
}

TEST_F(Session, DeviceFieldsAreReadInOrder)
{
    const int login = Login();
    // "DevAddr" stands before "DevName": the address is missed, what follows
    // the name is read.
    Gw().Once("GET_DEVICE_INFO",
              GatewayReply::Body(FakeGateway::TgwReply("GET_DEVICE_INFO", 200, "OK",
                                                       "<DevId>1</DevId><DevIndexCode>D1</DevIndexCode>"
                                                       "<DevType>3</DevType><DevAddr>10.0.0.9</DevAddr>"
                                                       "<DevName>front</DevName><DevPort>8000</DevPort>"
                                                       "<UserName>u</UserName><VoiceType>2</VoiceType>",
                                                       "2.0")));
    SgwDeviceInfo device;
    // With the record filled beforehand, the empty address checked below shows that a missed field
    // is cleared, not left as it was.
    std::memset(&device, 'x', sizeof(device));
    SgwResQuery q = ResQuery("D1", SGW_RES_DEVICE);
    ASSERT_EQ(0, SGW_QueryResVal(login, &q, &device));
    EXPECT_EQ(std::string("D1"), std::string(device.szDevIndexCode));
    EXPECT_EQ(std::string("front"), std::string(device.szDevName));
    EXPECT_EQ(std::string(), std::string(device.szDevAddr));
    // DevPort is still found after the search for DevAddr came up empty, so a missing element does
    // not use up the rest of the reply.
    EXPECT_EQ(8000, device.iDevPort);
    EXPECT_EQ(std::string("u"), std::string(device.szUserName));
    EXPECT_EQ(2, device.iVoiceType);
    EXPECT_EQ(3, device.iDevType);
    // The reserved bytes must come back as zeros too, which the earlier fill would otherwise
    // reveal.
    EXPECT_EQ(std::string(144, '\0'), std::string(reinterpret_cast<char *>(device.byReserved), 144));
}
