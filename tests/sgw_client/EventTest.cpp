// Subscriptions, capture, alarm outputs, device time and raw requests
// against the fake gateway.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GatewayFixture.h"

using fakes::FakeGateway;
using fakes::GatewayConfig;
using fakes::GatewayFrame;
using fakes::GatewayReply;
using sgwtest::GatewayFixture;
using sgwtest::SetText;

namespace {

using Names = std::vector<std::string>;

// Checks requests that act on a device through the gateway, both the message sent and the handling
// of the answer. SetUp logs in, and each test then calls an exported function with m_login and
// reads the frame the fake gateway recorded. Gw().Once puts a chosen reply in place for one coming
// request, which is how refusals and malformed answers are produced. OnlyFrame is for a record
// with a single frame, so a test that uses it again calls ClearRecords first.
class Events : public GatewayFixture
{
protected:
    // The base set-up goes first so that a gateway is there to answer the login.
    void SetUp() override
    {
        GatewayFixture::SetUp();
        m_login = Login();
    }

    // Clears the record before filling it, so fields not named here are zero. The three picture
    // settings differ from each other, so a mix-up between them would show in the message text.
    SgwCaptureRequest Capture()
    {
        SgwCaptureRequest r;
        std::memset(&r, 0, sizeof(r));
        SetText(r.szChanIndexCode, "CAM1");
        r.iPicType = 1;
        r.iPicSize = 2;
        r.iPicQuality = 3;
        return r;
    }

    int m_login = -1;
};

} // namespace

// Covers subscribing and unsubscribing for events and GPS. One message is compared in full and the
// other three by command, parameter names and device code.
TEST_F(Events, SubscriptionsNameTheDeviceAndReceiver)
{
    SgwSubscribeInfo info;
    std::memset(&info, 0, sizeof(info));
    SetText(info.szDevIndexCode, "D1");
    SetText(info.szUrl, "http://127.0.0.1:9000/events");
    ASSERT_EQ(0, SGW_SubscribeEvent(m_login, &info));
    // The comparison is byte for byte, so element order, the CRLF after every line and the
    // sequence number are all fixed by it.
    const std::string golden = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
                               "<Message>\r\n"
                               "<Pack type=\"TGW\">\r\n"
                               "<Version>0.1</Version>\r\n"
                               "<Sequence>1</Sequence>\r\n"
                               "<CommandType>REQUEST</CommandType>\r\n"
                               "<Command>EVENT_SUBINFO</Command>\r\n"
                               "<Params>\r\n"
                               "<DevIndexcode>D1</DevIndexcode>\r\n"
                               "<Url>http://127.0.0.1:9000/events</Url>\r\n"
                               "</Params>\r\n"
                               "</Pack>\r\n"
                               "</Message>\r\n";
    EXPECT_EQ(golden, OnlyFrame().Text());

    // Each call takes the same record, but the two unsubscribe functions use only its device code,
    // so their messages must carry no Url.
    struct Case
    {
        const char *command;
        int (*call)(int, const SgwSubscribeInfo &);
        Names params;
    } cases[] = {
        {"GPS_SUBINFO", [](int h, const SgwSubscribeInfo &i) { return SGW_SubscribeGps(h, &i); },
         {"DevIndexcode", "Url"}},
        {"EVENT_DESUBINFO", [](int h, const SgwSubscribeInfo &i) { return SGW_DeSubscribeEvent(h, i.szDevIndexCode); },
         {"DevIndexcode"}},
        {"GPS_DESUBINFO", [](int h, const SgwSubscribeInfo &i) { return SGW_DeSubscribeGps(h, i.szDevIndexCode); },
         {"DevIndexcode"}},
    };
    for (const Case &c : cases) {
        // Drops the frames of the earlier calls, so that OnlyFrame sees just the one sent by this
        // case.
        Gw().ClearRecords();
        ASSERT_EQ(0, c.call(m_login, info)) << c.command;
        const GatewayFrame f = OnlyFrame();
        EXPECT_EQ(c.command, f.command);
        EXPECT_EQ(c.params, f.Children("Params"));
        EXPECT_EQ("D1", f.Value("DevIndexcode"));
        // The same call is repeated against a refusal, and the gateway's 403 must come out
        // unchanged as the last error.
        Gw().Once(c.command, GatewayReply::Body(FakeGateway::TgwReply(c.command, 403, "Forbidden", "", "0.1")));
        EXPECT_EQ(-1, c.call(m_login, info));
        EXPECT_EQ(403, SGW_GetLastError());
    }
}

// The picture may be copied only when the whole of it fits and the reply is sound. A failed call
// must leave both the buffer and the length as they were.
TEST_F(Events, CaptureCopiesThePictureWhenItFits)
{
    const std::string picture = "0123456789";
    Gw().Configure([&](GatewayConfig &c) { c.picture = picture; });
    SgwCaptureRequest request = Capture();
    // The buffer has exactly the picture's 10 bytes. This must succeed, because picture data is
    // copied without a closing zero.
    std::vector<char> buffer(picture.size(), 'x');
    int length = -1;
    ASSERT_EQ(0, SGW_CaptureImg(m_login, &request, buffer.data(), static_cast<int>(buffer.size()), &length));
    EXPECT_EQ(static_cast<int>(picture.size()), length);
    EXPECT_EQ(picture, std::string(buffer.data(), buffer.size()));
    const std::string golden = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
                               "<Message>\r\n"
                               "<DevIndexCode/>\r\n"
                               "<Pack type=\"NVP\">\r\n"
                               "<Command>CAPTUREPICTURE_REQ</Command>\r\n"
                               "<Params>\r\n"
                               "<ChanIndexCode>CAM1</ChanIndexCode>\r\n"
                               "<PicType>1</PicType>\r\n"
                               "<PicSize>2</PicSize>\r\n"
                               "<PicQuality>3</PicQuality>\r\n"
                               "</Params>\r\n"
                               "</Pack>\r\n"
                               "</Message>\r\n";
    EXPECT_EQ(golden, OnlyFrame().Text());

    // The reply's own size field is not to be relied on: 0xFFFFFFF0 is far above the 10 bytes that
    // follow, and read as a signed 32-bit number it would be -16. A block cut to 40 bytes ends
    // inside its head, and "ab" is too short to be a block at all.
    struct Case
    {
        const char *name;
        std::string block; // empty: the gateway's default
        int size;
        int error;
    } cases[] = {
        {"one byte short", "", 9, SGW_ERR_CAPTURE_BUFFER_SMALL},
        {"size 0", "", 0, SGW_ERR_CAPTURE_BUFFER_SMALL},
        {"status 404", FakeGateway::CaptureBlock(404, 10, picture), 64, 404},
        {"announces more than arrived", FakeGateway::CaptureBlock(200, 0xFFFFFFF0u, picture), 64, SGW_ERR_RSP_INVALID},
        {"shorter than its head", FakeGateway::CaptureBlock(200, 0, "").substr(0, 40), 64, SGW_ERR_RSP_INVALID},
        {"no block", "ab", 64, SGW_ERR_RSP_INVALID},
    };
    for (const Case &c : cases) {
        // Cases without a block get the gateway's normal answer with the 10-byte picture, so there
        // only the buffer size can be the reason for failing.
        if (!c.block.empty())
            Gw().Once("CAPTUREPICTURE_REQ", GatewayReply::Bytes(FakeGateway::Frame(c.block)));
        // The memory is always 64 bytes, even when the call is told 9 or 0. A write past the
        // stated size would therefore change an 'x' and be caught below.
        buffer.assign(64, 'x');
        length = -1;
        EXPECT_EQ(-1, SGW_CaptureImg(m_login, &request, buffer.data(), c.size, &length)) << c.name;
        EXPECT_EQ(c.error, SGW_GetLastError()) << c.name;
        EXPECT_EQ(-1, length) << c.name;
        EXPECT_EQ(std::string(64, 'x'), std::string(buffer.data(), buffer.size())) << c.name;
    }
    // The two numbers come from the first case: a buffer of 9 against a picture of 10.
    EXPECT_NE(std::string::npos, LogText().find("Capture buffer:9 is small than image size:10!"));

    Gw().Configure([](GatewayConfig &c) { c.picture.clear(); });
    // A size of 0 is not an error in itself. It failed above because 10 bytes were waiting, and it
    // succeeds here because the picture is empty.
    ASSERT_EQ(0, SGW_CaptureImg(m_login, &request, buffer.data(), 0, &length)); // nothing to hold
    EXPECT_EQ(0, length);
}

// Here the gateway stores the picture and answers with its address, which is returned as text and
// so needs room for a closing zero.
TEST_F(Events, CaptureToAServerAnswersItsAddress)
{
    SgwCapturePicSaveRequest request;
    std::memset(&request, 0, sizeof(request));
    request.stCapture = Capture();
    SetText(request.szPicServerUrl, "http://127.0.0.1:8080");
    // The fake gateway answers with the server address from the request followed by "/1.jpg".
    const std::string url = "http://127.0.0.1:8080/1.jpg";
    char out[64];
    ASSERT_EQ(0, SGW_CapturePicSave(m_login, &request, out, sizeof(out)));
    EXPECT_EQ(url, std::string(out));
    const GatewayFrame f = OnlyFrame();
    EXPECT_EQ("CAPTUREPIC_TOSERVER_REQ", f.command);
    EXPECT_EQ((Names{"ChanIndexCode", "PicType", "PicSize", "PicQuality", "PicServerUrl"}), f.Children("Params"));

    // The address has 27 characters, so 28 bytes are just enough; the 27 bytes tried next are one
    // too few.
    std::vector<char> exact(url.size() + 1, 'x');
    ASSERT_EQ(0, SGW_CapturePicSave(m_login, &request, exact.data(), static_cast<int>(exact.size())));
    EXPECT_EQ(url, std::string(exact.data()));
    exact.assign(url.size(), 'x'); // no room for the zero
    EXPECT_EQ(-1, SGW_CapturePicSave(m_login, &request, exact.data(), static_cast<int>(exact.size())));
    EXPECT_EQ(SGW_ERR_BUFFER_TOO_SMALL, SGW_GetLastError());
    // All 27 marks are still there, so a text that does not fit is not copied in part.
    EXPECT_EQ(std::string(url.size(), 'x'), std::string(exact.data(), exact.size()));

    // The first two replies do contain an address but are refused for their status and for their
    // command name. The third has the right status and name but no address.
    struct Case
    {
        std::string reply;
        int error;
    } cases[] = {
        {FakeGateway::MediaReply("CAPTUREPIC_TOSERVER_RSP", 500, "fail", "<Params><PicUrl>u</PicUrl></Params>"), 500},
        {FakeGateway::MediaReply("OTHER_RSP", 200, "OK", "<Params><PicUrl>u</PicUrl></Params>"), SGW_ERR_RSP_INVALID},
        {FakeGateway::MediaReply("CAPTUREPIC_TOSERVER_RSP", 200, "OK", "<Params/>"), SGW_ERR_RSP_INVALID},
    };
    for (const Case &c : cases) {
        Gw().Once("CAPTUREPIC_TOSERVER_REQ", GatewayReply::Body(c.reply));
        EXPECT_EQ(-1, SGW_CapturePicSave(m_login, &request, out, sizeof(out)));
        EXPECT_EQ(c.error, SGW_GetLastError()) << c.reply;
    }
}

// Setting and reading an alarm output. Replies are judged by status, by command name and by
// whether the expected value is present.
TEST_F(Events, AlarmOutputs)
{
    SgwAlarmOutRequest request;
    std::memset(&request, 0, sizeof(request));
    SetText(request.szDevIndexCode, "D1");
    request.iIoIndex = 2;
    request.iStatus = 1;
    request.iDelayTime = 30;
    ASSERT_EQ(0, SGW_SetIOStatus(m_login, &request));
    GatewayFrame f = OnlyFrame();
    EXPECT_EQ("SET_ALARMOUT_REQ", f.command);
    EXPECT_EQ("D1", f.Value("DevIndexCode"));
    // The device code is not in this list, because it travels outside Params.
    EXPECT_EQ((Names{"IoIndex", "Status", "DelayTime"}), f.Children("Params"));
    Gw().Once("SET_ALARMOUT_REQ", GatewayReply::Body(FakeGateway::MediaReply("SET_ALARMOUT_RSP", 400, "bad", "")));
    EXPECT_EQ(-1, SGW_SetIOStatus(m_login, &request));
    EXPECT_EQ(400, SGW_GetLastError());
    // Well-formed XML that is not a reply message counts as an invalid response; it has no status
    // that could be passed on.
    Gw().Once("SET_ALARMOUT_REQ", GatewayReply::Body("<Reply/>"));
    EXPECT_EQ(-1, SGW_SetIOStatus(m_login, &request));
    EXPECT_EQ(SGW_ERR_RSP_INVALID, SGW_GetLastError());

    // Output 2 is the one named by iIoIndex in the request, which is used again here for the
    // reading.
    Gw().Configure([](GatewayConfig &c) { c.alarmOut[2] = 1; });
    // The value -7 is one the replies here never give, so it tells a written result from an
    // untouched one.
    int status = -7;
    ASSERT_EQ(0, SGW_GetIOStatus(m_login, &request, &status));
    EXPECT_EQ(1, status);
    // The first reply has a usable status value but answers the set command, so it must not be
    // taken for the answer to a get.
    struct Case
    {
        std::string reply;
        int error;
    } cases[] = {
        {FakeGateway::MediaReply("SET_ALARMOUT_RSP", 200, "OK", "<Params><Status>1</Status></Params>"),
         SGW_ERR_RSP_INVALID},
        {FakeGateway::MediaReply("GET_ALARMOUT_RSP", 404, "none", "<Params><Status>1</Status></Params>"), 404},
        {FakeGateway::MediaReply("GET_ALARMOUT_RSP", 200, "OK", "<Params/>"), SGW_ERR_RSP_INVALID},
    };
    for (const Case &c : cases) {
        Gw().Once("GET_ALARMOUT_REQ", GatewayReply::Body(c.reply));
        status = -7;
        EXPECT_EQ(-1, SGW_GetIOStatus(m_login, &request, &status));
        EXPECT_EQ(c.error, SGW_GetLastError()) << c.reply;
        EXPECT_EQ(-7, status) << c.reply;
    }
}

// Sends a device's time in both call forms, with and without a time record.
TEST_F(Events, DeviceTime)
{
    SgwTimeTarget target;
    std::memset(&target, 0, sizeof(target));
    SetText(target.szDevIndexCode, "D1");
    target.iTimeZone = 8;
    // The last field, 99, must not reach the message: the expected text ends in .000.
    SgwTime time = {2024, 3, 5, 6, 7, 8, 99};
    ASSERT_EQ(0, SGW_SetDeviceTime(m_login, &target, &time));
    GatewayFrame f = OnlyFrame();
    EXPECT_EQ("SET_DEVTIME_REQ", f.command);
    EXPECT_EQ("D1", f.Value("DevIndexCode"));
    EXPECT_EQ("2024-03-05T06:07:08.000Z", f.Value("Time"));
    // The zone is sent beside the time and not applied to it; the hour stays 06 although the zone
    // is 8.
    EXPECT_EQ("8", f.Value("TimeZone"));

    Gw().ClearRecords();
    // In the extended form the zone comes with the time instead of with the target, and a negative
    // zone must keep its sign.
    SgwZonedTime zoned = {time, -5};
    ASSERT_EQ(0, SGW_SetDeviceTimeEx(m_login, "D2", &zoned));
    f = OnlyFrame();
    EXPECT_EQ("D2", f.Value("DevIndexCode"));
    EXPECT_EQ("-5", f.Value("TimeZone"));

    Gw().ClearRecords();
    // A null time is allowed and sends an empty Params element, unlike a null target, which the
    // common checks refuse.
    ASSERT_EQ(0, SGW_SetDeviceTime(m_login, &target, nullptr));
    EXPECT_NE(std::string::npos, OnlyFrame().Text().find("<Params/>\r\n"));

    Gw().Once("SET_DEVTIME_REQ", GatewayReply::Body(FakeGateway::TgwReply("SET_DEVTIME_REQ", 500, "x", "", "0.1")));
    EXPECT_EQ(-1, SGW_SetDeviceTimeEx(m_login, "D1", nullptr));
    EXPECT_EQ(500, SGW_GetLastError());
}

// A raw request is sent as given plus one zero byte, and the size limit applies to the reply.
TEST_F(Events, RawRequestsTravelWithAZeroOfTheirOwn)
{
    const char request[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}; // no zero of its own
    char reply[32];
    int received = -1;
    ASSERT_EQ(0, SGW_SendWithWaitRSP(m_login, request, 10, reply, 17, &received));
    const GatewayFrame f = OnlyFrame();
    // The body is 10 request bytes and the added zero, 11 in all, and the frame is 16 bytes longer
    // than its body: 27.
    EXPECT_EQ(16u + 11u, f.total);
    EXPECT_EQ(std::string("0123456789", 10) + std::string(1, '\0'), f.body);
    EXPECT_EQ(11, received); // passed through, with the gateway's zero
    EXPECT_EQ(std::string("0123456789"), std::string(reply));

    // A reply of the whole buffer's size is refused by the transport; one
    // byte less fits.
    Gw().Once("", GatewayReply::Bytes(FakeGateway::Frame(std::string(17, 'r'))));
    // The reply has 17 bytes for a buffer of 17, which leaves no byte for a closing zero.
    EXPECT_EQ(-1, SGW_SendWithWaitRSP(m_login, request, 10, reply, 17, &received));
    EXPECT_EQ(SGW_ERR_TRANSMIT_FAIL, SGW_GetLastError());
    EXPECT_NE(std::string::npos, LogText().find("Transmit with Sgw failed!"));
    Gw().Once("", GatewayReply::Bytes(FakeGateway::Frame(std::string(16, 'r'))));
    ASSERT_EQ(0, SGW_SendWithWaitRSP(m_login, request, 10, reply, 17, &received));
    // The count is 16, without the zero that closes the text. Reading reply as a string on the
    // next line depends on that zero being in the 17th byte.
    EXPECT_EQ(16, received);
    EXPECT_EQ(std::string(16, 'r'), std::string(reply));
}
