// Gateway live streams against the fake gateway, its stream server and the
// run-time library stand-ins.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "StreamFixture.h"
#include "sgwplayer/SgwPlayerTest.h"
#include "tapline/TaplineTest.h"

using fakes::FakeStreamServer;
using fakes::GatewayReply;

using namespace sgwtest;

namespace {

// Adds nothing to StreamFixture; the empty subclass gives these tests their suite name. Login, the
// request builders, the host's sink m_sink and the stream server m_vtdu come from the fixture.
class LiveStream : public StreamFixture
{
};

} // namespace

TEST_F(LiveStream, EndToEndThroughTheGatewayWithWindowAndLocalAddress)
{
    // Must come before the start: the address is handed to the stream client between creating the
    // session and starting the stream, as the recorded calls below show.
    ASSERT_EQ(0, SGW_BindLocalIP("127.0.0.1"));
    const int login = Login();
    // Drops what the login recorded, so the exact lists below begin with the start itself.
    CallRecorder::Clear();
    // 77 is the window; it comes back below in SPLAY_Play(0, 77) and in the port's window field.
    SgwStreamRequest request = Request("CAM1", 77);
    const int handle = SGW_StartStream(login, &request);
    ASSERT_GE(handle, 0) << LogText();
    // Blocks arrive after the start has returned. Four are expected, the header and three
    // payloads; reading the records earlier would race with the delivery.
    ASSERT_TRUE(m_sink.WaitFor(4));

    const Strings tapline = CallsOf("tapline");
    // Asserted, not just expected, because the next lines index the list.
    ASSERT_EQ(3u, tapline.size());
    EXPECT_EQ("Tapline_CreateSession()", tapline[0]);
    EXPECT_EQ("Tapline_BindLocalIP(1, \"127.0.0.1\")", tapline[1]);
    const std::string url = Rtsp() + "sgw://" + Gateway() + ":CAM1:0:MAIN:TCP";
    EXPECT_EQ("Tapline_StartStream(1, \"" + url + "\", 1, \"SgwClient\", :0, a=0 b=0 c=0 d=0 e=0 f=0)", tapline[2]);
    // The play handle is asked for first, and the 40-byte header opens the stream before play
    // begins. Each payload, such as "frame-1", is 7 bytes, so every later input is (0, 7) with no
    // RTP header counted.
    EXPECT_EQ((Strings{"SPLAY_GetPlayHandle(null)", "SPLAY_OpenStream(0, 40, 409600, 0)", "SPLAY_Play(0, 77)",
                       "SPLAY_InputStreamData(0, 7)", "SPLAY_InputStreamData(0, 7)", "SPLAY_InputStreamData(0, 7)"}),
              CallsOf("sgw_player"));

    // The header as sent, the data without their RTP headers.
    const std::vector<HostBlock> got = m_sink.Plain();
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(1, got[0].type);
    EXPECT_EQ(FakeStreamServer::DefaultHeader(), got[0].bytes);
    // Block 0 is the header, so block i carries payload i - 1.
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(2, got[i].type);
        EXPECT_EQ(FakeStreamServer::DefaultPayloads()[i - 1], got[i].bytes);
    }
    StandIn player(Player());
    SplayPortInfo port;
    ASSERT_EQ(0, player.Get<decltype(&SplayTest_GetPort)>("SplayTest_GetPort")(0, &port));
    // The length is given explicitly, so all 40 bytes are compared even if there is a zero among
    // them.
    EXPECT_EQ(FakeStreamServer::DefaultHeader(), std::string(reinterpret_cast<char *>(port.header), 40));
    EXPECT_EQ(409600, port.bufferSize);
    EXPECT_EQ(3, port.blocks);
    // Three payloads of 7 bytes; the header went in with the open and is not counted as input.
    EXPECT_EQ(21, port.bytes);
    EXPECT_EQ(77u, port.window);
    EXPECT_EQ(1, port.playing);
    ASSERT_EQ(1u, m_vtdu.Connections().size());
    EXPECT_EQ("START mode=1 sink=:0 a=0 b=0 c=0 d=0 e=0 f=0 url=" + url, m_vtdu.Connections()[0].firstLine);

    // Video parameters travel third, second, fourth, first.
    const SgwVideoParam set{1, 2, 3, 4};
    // Four different values make any swap visible. After the session number 1 come iValue3 = 3,
    // iValue2 = 2, iValue4 = 4 and iValue1 = 1, hence (1, 3, 2, 4, 1).
    ASSERT_EQ(0, SGW_SetVideoParam(handle, &set));
    EXPECT_EQ("Tapline_SetVideoParam(1, 3, 2, 4, 1)", CallsOf("tapline").back());
    // Starts at zero, so the values compared below can only come from the call, which has to undo
    // the reordering.
    SgwVideoParam read{};
    ASSERT_EQ(0, SGW_GetVideoParam(handle, &read));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), (std::vector<int>{read.iValue1, read.iValue2, read.iValue3, read.iValue4}));

    CallRecorder::Clear();
    ASSERT_EQ(0, SGW_StopStream(login, handle));
    // The order matters: the stream client, which supplies the blocks, is stopped and its session
    // destroyed before the play port that takes them is stopped and freed.
    EXPECT_EQ((Strings{"tapline Tapline_StopStream(1)", "tapline Tapline_DestroySession(1)", "sgw_player SPLAY_Stop(0)",
                       "sgw_player SPLAY_FreePlayHandle(0)"}),
              CallRecorder::Texts());
    // The server sees the end on its own side, so its lines are read only once the connections are
    // closed.
    EXPECT_TRUE(m_vtdu.WaitForAllClosed());
    EXPECT_EQ(Strings{"STOP"}, m_vtdu.Connections()[0].lines);
    EXPECT_NE(std::string::npos, LogText().find("StopStream stream handle:" + std::to_string(handle) + " success!"));
    // The first stop removed the handle, so a second one is an invalid parameter and not a silent
    // success.
    EXPECT_EQ(-1, SGW_StopStream(login, handle));
    EXPECT_EQ(SGW_ERR_PARA_INVALID, SGW_GetLastError());
}

namespace {

// The URL a started stream gave the stream client, from its record.
std::string StartedUrl()
{
    // Takes the first start in the record, so callers clear the recorder before the start they
    // mean.
    for (const CallRecorder::Call &c : CallRecorder::Calls("tapline")) {
        if (c.operation != "Tapline_StartStream")
            continue;
        // The URL is the first quoted argument, after the session number; the client name is
        // quoted too but comes later.
        const size_t open = c.arguments.find('"');
        // The length leaves out both quotes. For the arguments 1, "ab", 1 the quotes stand at 3
        // and 6, so 6 - 3 - 1 = 2 characters are taken from position 4.
        return c.arguments.substr(open + 1, c.arguments.find('"', open + 1) - open - 1);
    }
    // No start was recorded; the empty text then fails a comparison with any expected URL.
    return std::string();
}

} // namespace

// Changes one thing per case and checks both the URL and the route. By its own setting CAM1 goes
// through the gateway and CAM2 straight to the device. Bit 31 of iTransmitOverride puts the
// override in force and bit 30 then chooses: 0x80000000 is direct, 0xC0000000 is the gateway, and
// 0x40000000 leaves the camera's setting in charge.
TEST_F(LiveStream, UrlsAndTheTransmissionDecision)
{
    const int login = Login();
    struct Case
    {
        const char *name;
        const char *camera;
        // Applied to a fresh request for the camera, so no case inherits another's fields.
        std::function<void(SgwStreamRequest &)> change;
        std::string tail; // after "sgw://<gateway>:"; empty: a device stream
    } cases[] = {
        {"main stream", "CAM1", [](SgwStreamRequest &) {}, "CAM1:0:MAIN:TCP"},
        {"stream type 1", "CAM1", [](SgwStreamRequest &r) { r.iStreamType = 1; }, "CAM1:0:SUB:TCP"},
        {"stream type 5", "CAM1", [](SgwStreamRequest &r) { r.iStreamType = 5; }, "CAM1:0:SUB5:TCP"},
        {"transport 1 is TCP too", "CAM1", [](SgwStreamRequest &r) { r.iTransType = 1; }, "CAM1:0:MAIN:TCP"},
        {"extension", "CAM1", [](SgwStreamRequest &r) { SetText(r.szUrlExt, "ext:a=1"); }, "CAM1:0:MAIN:TCP?a=1"},
        {"override: direct", "CAM1", [](SgwStreamRequest &r) { r.iTransmitOverride = int32_t(0x80000000u); }, ""},
        {"override: through the gateway", "CAM2",
         [](SgwStreamRequest &r) { r.iTransmitOverride = int32_t(0xC0000000u); }, "CAM2:0:MAIN:TCP"},
        {"camera's own setting: direct", "CAM2", [](SgwStreamRequest &) {}, ""},
        {"bit 30 alone does not count", "CAM2",
         [](SgwStreamRequest &r) { r.iTransmitOverride = int32_t(0x40000000u); }, ""},
    };
    for (const Case &c : cases) {
        // Needed each round, since StartedUrl() returns the first start it finds and the direct
        // cases expect an empty record.
        CallRecorder::Clear();
        SgwStreamRequest request = Request(c.camera);
        c.change(request);
        const int handle = SGW_StartStream(login, &request);
        ASSERT_GE(handle, 0) << c.name << LogText();
        // An empty tail means the device library must have been used and the stream client left
        // alone; SequenceOf gives 0 for a call that was not made.
        if (c.tail.empty()) {
            EXPECT_TRUE(CallsOf("tapline").empty()) << c.name;
            EXPECT_NE(0u, sgwtest::SequenceOf("orra", "DeviceObject_StartStream")) << c.name;
        } else {
            EXPECT_EQ(Rtsp() + "sgw://" + Gateway() + ":" + c.tail, StartedUrl()) << c.name;
            EXPECT_EQ(0u, sgwtest::SequenceOf("orra", "DeviceObject_StartStream")) << c.name;
        }
        // Ends the stream before the next case, so a late call of this one cannot land in the next
        // record.
        EXPECT_EQ(0, SGW_StopStream(login, handle)) << c.name;
    }
}

// Checks that a request is judged before any library is touched: after each refusal neither the
// stream client nor the device library has a recorded call.
TEST_F(LiveStream, RefusedStartsStartNothing)
{
    const int login = Login();
    struct Case
    {
        const char *name;
        std::function<void(SgwStreamRequest &)> change;
        // The last error expected next to the -1. Stream mode 2 is refused with 0, so callers
        // cannot rely on the error code alone to notice a refusal.
        int error;
        const char *logLine; // null: none looked for
    } cases[] = {
        {"stream mode 2", [](SgwStreamRequest &r) { r.iStreamMode = 2; }, 0, nullptr},
        {"unknown camera", [](SgwStreamRequest &r) { SetText(r.szCameraIndexCode, "NOPE"); },
         SGW_ERR_STREAM_REQ_REFUSED, "StartStream cam indexcode:NOPE fail!"},
        {"transport 2", [](SgwStreamRequest &r) { r.iTransType = 2; }, SGW_ERR_STREAM_REQ_REFUSED,
         "Unsupport trans type:2!"},
        {"extension without ext:", [](SgwStreamRequest &r) { SetText(r.szUrlExt, "abc"); },
         SGW_ERR_STREAM_REQ_REFUSED, "parse UrlExt head error, UrlExt = abc!"},
        {"URL past 255 characters",
         [](SgwStreamRequest &r) { SetText(r.szUrlExt, "ext:" + std::string(120, 'x')); }, SGW_ERR_PARA_INVALID,
         "StartStream cam indexcode:" /* the camera's long code follows */},
    };
    // A camera whose code makes the URL long.
    const std::string longCode(120, 'L');
    // Added after the login and still found by the starts below, so the camera list is not fixed
    // at login time.
    Gw().Configure([&](fakes::GatewayConfig &c) { c.devices[0].channels.push_back(GwChannel(longCode, 3, 1)); });
    for (const Case &c : cases) {
        CallRecorder::Clear();
        SgwStreamRequest request = Request(std::string(c.name).find("URL") == 0 ? longCode : "CAM1");
        c.change(request);
        EXPECT_EQ(-1, SGW_StartStream(login, &request)) << c.name;
        EXPECT_EQ(c.error, SGW_GetLastError()) << c.name;
        EXPECT_TRUE(CallsOf("tapline").empty()) << c.name;
        EXPECT_TRUE(CallsOf("orra").empty()) << c.name;
        // LogText() is searched as a whole, so each case needs a line that no earlier case writes.
        if (c.logLine) {
            EXPECT_NE(std::string::npos, LogText().find(c.logLine)) << c.name;
        }
    }
    // 255 characters still go.
    SgwStreamRequest fits = Request(longCode);
    // Everything in the URL before the extension's own text, including the question mark that the
    // extension brings with it.
    const std::string base = Rtsp() + "sgw://" + Gateway() + ":" + longCode + ":0:MAIN:TCP?";
    // Fills the URL to exactly 255. The "ext:" prefix is cut off before the text is appended and
    // so does not count. The base must not exceed 255 characters, or the unsigned subtraction
    // wraps.
    SetText(fits.szUrlExt, "ext:" + std::string(255 - base.size(), 'y'));
    const int handle = SGW_StartStream(login, &fits);
    ASSERT_GE(handle, 0) << LogText();
    // Proves that the limit is inclusive and that the URL was passed on without being cut.
    EXPECT_EQ(255u, StartedUrl().size());
    EXPECT_EQ(0, SGW_StopStream(login, handle));
}

// Without a window the host only wants the data, so the play library must stay untouched through
// start, delivery and stop.
TEST_F(LiveStream, WithoutWindowNoPlayPortAndNoDeviceLookup)
{
    const int login = Login();
    CallRecorder::Clear();
    SgwStreamRequest request = Request("CAM1");
    const int handle = SGW_StartStream(login, &request);
    ASSERT_GE(handle, 0) << LogText();
    // Waits for the whole delivery first; an empty player record before any block had come would
    // prove nothing.
    ASSERT_TRUE(m_sink.WaitFor(4));
    EXPECT_TRUE(CallsOf("sgw_player").empty());
    // The gateway's frames were not cleared after the login, so this one question is the total for
    // login and start together.
    EXPECT_EQ(1u, Gw().Frames("GET_CAMERA_INFO").size());
    EXPECT_TRUE(Gw().Frames("GET_DEVICE_INFO").empty());
    EXPECT_EQ(0, SGW_StopStream(login, handle));
    EXPECT_TRUE(CallsOf("sgw_player").empty());
}

// The request carries both callbacks here, and SGW_StartStreamEx must choose the extended one for
// the header as well as for the data.
TEST_F(LiveStream, ExStreamReportsThroughTheExtendedCallbackOnly)
{
    const int login = Login();
    SgwStreamRequest request = Request("CAM1");
    request.cb.pfnDataEx = HostSink::Ex;
    const int handle = SGW_StartStreamEx(login, &request);
    ASSERT_GE(handle, 0) << LogText();
    // The second argument makes the sink wait for blocks of the extended callback instead of the
    // plain one.
    ASSERT_TRUE(m_sink.WaitFor(4, true));
    // Stopping before the lists are read keeps further blocks from arriving between the two
    // checks.
    EXPECT_EQ(0, SGW_StopStream(login, handle));
    EXPECT_TRUE(m_sink.Plain().empty());
    const std::vector<HostBlock> got = m_sink.Ex();
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(1u, got[0].session); // the stream client's session
    EXPECT_EQ(FakeStreamServer::DefaultHeader(), got[0].bytes);
    EXPECT_EQ("frame-3", got[3].bytes);
}

TEST_F(LiveStream, RtpHeadersComeOffOnlyWhereTheCameraPacksThem)
{
    // The server's data blocks as they are sent; the camera's "StreamTransform"
    // decides what the host gets.
    m_vtdu.SetBlocks({{1, "H"},
                      {2, FakeStreamServer::RtpPack("csrc", 2)},
                      {2, FakeStreamServer::RtpPack("ext", 0, 2)},
                      {2, FakeStreamServer::RtpPack("pad", 0, -1, 3)},
                      {2, std::string(12, '\x80')},
                      {7, FakeStreamServer::RtpPack("other type")}});
    const int login = Login();
    // A setting of 4 means the header is taken off; 1 stands for a camera whose blocks must arrive
    // exactly as sent.
    for (int transform : {4, 1}) {
        // Changed between starts on the same login, so the setting has to be read for each start
        // and not kept from an earlier one.
        Gw().Configure([transform](fakes::GatewayConfig &c) { c.devices[0].channels[0].streamTransform = transform; });
        // A sink of its own for each round, so WaitFor(6) cannot be satisfied by blocks of the
        // round before. uUser leads the callbacks to it.
        HostSink sink;
        SgwStreamRequest request = Request("CAM1");
        request.uUser = sink.User();
        const int handle = SGW_StartStream(login, &request);
        ASSERT_GE(handle, 0) << LogText();
        ASSERT_TRUE(sink.WaitFor(6));
        EXPECT_EQ(0, SGW_StopStream(login, handle));
        const std::vector<HostBlock> got = sink.Plain();
        // The sent blocks hold "csrc" behind 12 + 2 * 4 = 20 header bytes, "ext" behind 12 + 4 + 2
        // * 4 = 24, and "pad" between 12 header bytes and 3 padding bytes. Only the text may
        // remain.
        if (transform == 4) {
            EXPECT_EQ("csrc", got[1].bytes);
            EXPECT_EQ("ext", got[2].bytes);
            EXPECT_EQ("pad", got[3].bytes);
        } else {
            EXPECT_EQ(FakeStreamServer::RtpPack("csrc", 2), got[1].bytes);
        }
        // Twelve bytes are just a fixed RTP header with no payload behind it, so the block stays
        // whole in both rounds.
        EXPECT_EQ(std::string(12, '\x80'), got[4].bytes);
        EXPECT_EQ(FakeStreamServer::RtpPack("other type"), got[5].bytes); // only type 2 is packed
    }
}

// Calls the function directly, without a gateway or a stream, to try blocks whose length fields
// promise more bytes than there are.
TEST(RtpHeader, RemovedOnlyWhenTheBlockHoldsItAndAPayload)
{
    // The damaged blocks, with numbers: first byte 0x8F claims 15 CSRC entries, so 12 + 60 = 72
    // bytes in a block of 15. An extension needs its 4-byte word at offset 12, but that block ends
    // at 14. Length 9 at offset 15 asks for 12 + 4 + 36 = 52 bytes of 19. A last byte of 0xFF
    // claims 255 bytes of padding in a block of 15.
    struct Case
    {
        const char *name;
        std::string block;
        std::string payload; // empty: the block stays as it is
    } cases[] = {
        {"12 bytes", std::string("\x80\x60", 2) + std::string(10, 'h'), ""},
        {"fixed header", FakeStreamServer::RtpPack("abc"), "abc"},
        {"CSRC list", FakeStreamServer::RtpPack("abc", 15), "abc"},
        {"extension", FakeStreamServer::RtpPack("abc", 1, 3), "abc"},
        {"padding", FakeStreamServer::RtpPack("abc", 0, -1, 4), "abc"},
        {"CSRC list longer than the block", FakeStreamServer::RtpPack("abc").replace(0, 1, "\x8F"), ""},
        {"extension word outside the block", std::string("\x90\x60", 2) + std::string(12, 'h'), ""},
        {"extension longer than the block", FakeStreamServer::RtpPack("abc", 0, 0).replace(15, 1, "\x09"), ""},
        {"padding longer than the block", FakeStreamServer::RtpPack("ab", 0, -1, 1).replace(14, 1, "\xFF"), ""},
        {"nothing after the header", FakeStreamServer::RtpPack(""), ""},
    };
    for (const Case &c : cases) {
        // A buffer of exactly the block's bytes, so reading past it is caught.
        std::vector<uint8_t> bytes(c.block.begin(), c.block.end());
        // Points into the vector, so the block must not be used after the vector goes at the end
        // of the round.
        SgwDataBlock block{bytes.data(), static_cast<int32_t>(bytes.size())};
        const bool moved = SgwRemoveRtpHeader(&block);
        // The return value tells whether a header came off; callers need it because an unchanged
        // block is not an error.
        EXPECT_EQ(!c.payload.empty(), moved) << c.name;
        if (moved)
            EXPECT_EQ(c.payload, std::string(reinterpret_cast<const char *>(block.pData), block.iLength)) << c.name;
        else
            EXPECT_TRUE(block.pData == bytes.data() && block.iLength == static_cast<int32_t>(bytes.size())) << c.name;
    }
}

// Makes the stream client fail at each step and checks the reported error, that no session is left
// behind and that no play port was opened.
TEST_F(LiveStream, StreamClientFailures)
{
    const int login = Login();
    StandIn tapline(Tapline());
    // Arguments are the function, the value it shall return and how many calls it holds for; the
    // calls after that succeed again.
    auto inject = tapline.Get<decltype(&TaplineTest_InjectError)>("TaplineTest_InjectError");
    auto sessions = tapline.Get<decltype(&TaplineTest_SessionCount)>("TaplineTest_SessionCount");
    // A code of -1 is turned into the general start error, while a positive one such as 7005 is
    // passed to the host as it is. A session number of 0 counts as a failed creation.
    struct Case
    {
        const char *function;
        long code;
        int error;
    } cases[] = {
        {"Tapline_CreateSession", 0, SGW_ERR_STREAM_SESSION_FAIL},
        {"Tapline_StartStream", -1, SGW_ERR_STREAM_START_FAIL},
        {"Tapline_StartStream", 7005, 7005},
    };
    for (const Case &c : cases) {
        CallRecorder::Clear();
        inject(c.function, c.code, 1);
        // A window is given on purpose: the play library must still stay unused, because the
        // stream never started.
        SgwStreamRequest request = Request("CAM1", 5);
        EXPECT_EQ(-1, SGW_StartStream(login, &request)) << c.function;
        EXPECT_EQ(c.error, SGW_GetLastError()) << c.function;
        EXPECT_EQ(0, sessions()) << c.function; // a made session is destroyed again
        EXPECT_TRUE(CallsOf("sgw_player").empty()) << c.function;
    }
    // The recorder was cleared each round, so this is the last case alone. The session is
    // destroyed without a Tapline_StopStream, since no stream had started.
    EXPECT_EQ((Strings{"Tapline_CreateSession", "Tapline_StartStream", "Tapline_DestroySession"}),
              OperationsOf("tapline"));

}

TEST_F(LiveStream, MessagesOfTheStreamReachTheHost)
{
    m_vtdu.SetBlocks({{1, "H"}}, true); // the server ends the stream after its header
    const int login = Login();
    SgwStreamRequest request = Request("CAM1");
    const int handle = SGW_StartStream(login, &request);
    ASSERT_GE(handle, 0);
    // The end is reported from another thread some time after the start has returned.
    ASSERT_TRUE(m_sink.WaitForMessage());
    // Exactly one message, carrying the stream client's session number 1 and not the handle the
    // host holds.
    EXPECT_EQ((std::vector<std::pair<uintptr_t, int>>{{1u, TAPLINE_MSG_STREAM_END}}), m_sink.Messages());
    // The end message does not release the stream; the host still owns the handle and its stop
    // succeeds.
    EXPECT_EQ(0, SGW_StopStream(login, handle));
}

TEST_F(LiveStream, VideoParametersOfUnknownAndPushedStreams)
{
    SgwVideoParam param{1, 2, 3, 4};
    // No stream has the handle 4242. This gets its own error, different from that of a known
    // stream whose parameters cannot be reached.
    EXPECT_EQ(-1, SGW_GetVideoParam(4242, &param));
    EXPECT_EQ(SGW_ERR_VIDEO_PARAM_HANDLE, SGW_GetLastError());
    EXPECT_EQ(-1, SGW_SetVideoParam(4242, &param));
    EXPECT_EQ(SGW_ERR_VIDEO_PARAM_HANDLE, SGW_GetLastError());

    // A stream the gateway pushes elsewhere has no stream client session.
    const int login = Login();
    SgwStreamRequest request = Request("CAM2");
    // Mode 1 is the passive mode; with CAM2, which does not go through the gateway's stream path,
    // it becomes a push requested from the gateway.
    request.iStreamMode = 1;
    const int handle = SGW_StartStream(login, &request);
    ASSERT_GE(handle, 0) << LogText();
    EXPECT_EQ(-1, SGW_GetVideoParam(handle, &param));
    EXPECT_EQ(SGW_ERR_VIDEO_PARAM_GET_FAIL, SGW_GetLastError());
    EXPECT_EQ(-1, SGW_SetVideoParam(handle, &param));
    EXPECT_EQ(SGW_ERR_VIDEO_PARAM_SET_FAIL, SGW_GetLastError());
    // The failed parameter calls must leave the stream as it was, so it can still be stopped.
    EXPECT_EQ(0, SGW_StopStream(login, handle));
}

// ---------------------------------------------------------------- passive streams

TEST_F(LiveStream, PassivePushAsksTheGatewayAndTellsItToStop)
{
    const int login = Login();
    CallRecorder::Clear();
    // The window 9 has no effect on a push, as the empty player record below shows.
    SgwStreamRequest request = Request("CAM2", 9);
    request.iStreamMode = 1;
    request.iStreamType = 1;
    request.iTransType = 1;
    SetText(request.szSinkIp, "10.0.0.9");
    request.iSinkPort = 9000;
    request.iSinkLinkType = 1;
    const int handle = SGW_StartStream(login, &request);
    ASSERT_GE(handle, 0) << LogText();
    ASSERT_EQ(1u, Gw().Frames("PLAY_STREAM_REQ").size());
    // Copied because its connection number is needed again for the stop message.
    const fakes::GatewayFrame play = Gw().Frames("PLAY_STREAM_REQ")[0];
    // Compared as a whole, line ends included. The camera code CAM2 does not appear: the gateway
    // is told the device D1 and its channel 2, while SUB comes from stream type 1.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
              "<Message>\r\n"
              "<Pack type=\"NVP\">\r\n"
              "<Command>PLAY_STREAM_REQ</Command>\r\n"
              "<DevIndexCode>D1</DevIndexCode>\r\n"
              "<Channel>2</Channel>\r\n"
              "<LinkType>TCP</LinkType>\r\n"
              "<ChannelType>SUB</ChannelType>\r\n"
              "<SinkIP>10.0.0.9</SinkIP>\r\n"
              "<SinkPort>9000</SinkPort>\r\n"
              "<RegDevType>1</RegDevType>\r\n"
              "</Pack>\r\n"
              "</Message>\r\n",
              play.Text());
    EXPECT_EQ(play.Text().size() + 1, play.body.size()); // sent with its zero
    // Nothing of the stream reaches this process: no stream client, no port.
    EXPECT_TRUE(CallsOf("tapline").empty());
    // Checked before the stop, while the push is still running.
    EXPECT_TRUE(CallsOf("sgw_player").empty());

    ASSERT_EQ(0, SGW_StopStream(login, handle));
    ASSERT_EQ(1u, Gw().Frames("STOP_STREAM_REQ").size());
    // This text differs from the request in its first line: no blank before the closing question
    // mark, and a bare line feed after it. The session is the number of the connection on which
    // the play request came.
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Message>\r\n"
              "<Pack type=\"NVP\">\r\n"
              "<Command>STOP_STREAM_REQ</Command>\r\n"
              "<DevIndexCode>D1</DevIndexCode>\r\n"
              "<LinkType>TCP</LinkType>\r\n"
              "<Session>" +
                  std::to_string(play.connection) +
                  "</Session>\r\n"
                  "<RegDevType>1</RegDevType>\r\n"
                  "</Pack>\r\n"
                  "</Message>\r\n",
              Gw().Frames("STOP_STREAM_REQ")[0].Text());
}

// Each case makes one push fail in its own way and checks the error, the log line and whether the
// gateway was asked at all. The last part covers a stop that is refused.
TEST_F(LiveStream, PassivePushRefusals)
{
    const int login = Login();
    SgwStreamRequest request = Request("CAM2");
    request.iStreamMode = 1;
    struct Case
    {
        const char *name;
        std::function<void()> script;
        int error;
        const char *logLine;
        // Defaults to true; the first row alone sets it to false, because an unregistered device
        // is turned down without asking the gateway.
        bool asked = true;
    } cases[] = {
        {"device not registered with the gateway",
         [this] { Gw().Configure([](fakes::GatewayConfig &c) { c.devices[0].regType = 0; }); }, 0, nullptr, false},
        {"refused",
         [this] {
             // Replaces the answer to one request only, so the next case meets the gateway's
             // normal behaviour again.
             Gw().Once("PLAY_STREAM_REQ",
                       GatewayReply::Body(fakes::FakeGateway::MediaReply("PLAY_STREAM_RSP", 503, "busy", "")));
         },
         SGW_ERR_GATEWAY_REFUSED, "StartPassiveStream sgw return Fail, Description:busy"},
        {"no session number",
         [this] {
             // Status 200 is not enough: without a session number the push could not be stopped
             // later, so the start counts as refused.
             Gw().Once("PLAY_STREAM_REQ",
                       GatewayReply::Body(fakes::FakeGateway::MediaReply("PLAY_STREAM_RSP", 200, "OK", "")));
         },
         SGW_ERR_GATEWAY_REFUSED, nullptr},
        {"gateway gone", [this] { Gw().Once("PLAY_STREAM_REQ", GatewayReply::Close()); }, SGW_ERR_TRANSMIT_FAIL,
         "StartPassiveStream Fail, TransmitSendWithWaitRsp Fail, retVal:-1"},
    };
    for (const Case &c : cases) {
        // Undoes the first case, which sets regType to 0. It has to run before the script, or it
        // would cancel that case's own change.
        Gw().Configure([](fakes::GatewayConfig &g) { g.devices[0].regType = 1; });
        c.script();
        // Lets the counts below cover this start alone.
        Gw().ClearRecords();
        EXPECT_EQ(-1, SGW_StartStream(login, &request)) << c.name;
        EXPECT_EQ(c.error, SGW_GetLastError()) << c.name;
        if (c.logLine) {
            EXPECT_NE(std::string::npos, LogText().find(c.logLine)) << c.name;
        }
        EXPECT_EQ(c.asked ? 1u : 0u, Gw().Frames("PLAY_STREAM_REQ").size()) << c.name;
        // A push that did not start must not be stopped at the gateway either.
        EXPECT_TRUE(Gw().Frames("STOP_STREAM_REQ").empty()) << c.name;
    }

    // A push whose stop the gateway refuses is still gone.
    const int handle = SGW_StartStream(login, &request);
    ASSERT_GE(handle, 0);
    Gw().Once("STOP_STREAM_REQ",
              GatewayReply::Body(fakes::FakeGateway::MediaReply("STOP_STREAM_RSP", 500, "no", "")));
    // The host gets success although the gateway answered 500, since the handle is given up in any
    // case. The log's retVal:0 marks an exchange that worked but was refused, unlike the -1 of a
    // lost connection above.
    EXPECT_EQ(0, SGW_StopStream(login, handle));
    EXPECT_NE(std::string::npos, LogText().find("StopPassiveStream Fail, TransmitSendWithWaitRsp Fail, retVal:0"));
    EXPECT_EQ(-1, SGW_StopStream(login, handle));
    EXPECT_EQ(SGW_ERR_PARA_INVALID, SGW_GetLastError());
}

// CAM1's own setting leads through the gateway's stream path, so here passive mode uses a stream
// client session and the host receives data.
TEST_F(LiveStream, PassiveThroughTheGatewayGivesTheSinkAndBindsNothing)
{
    // Set so that its absence means something: the call list below has no Tapline_BindLocalIP.
    ASSERT_EQ(0, SGW_BindLocalIP("127.0.0.1"));
    const int login = Login();
    CallRecorder::Clear();
    SgwStreamRequest request = Request("CAM1");
    request.iStreamMode = 1;
    SetText(request.szSinkIp, "10.0.0.9");
    // 0x12345 is 74565; its low 16 bits are 0x2345, which is the 9029 in the sink below.
    request.iSinkPort = 0x12345; // the low 16 bits
    const int handle = SGW_StartStream(login, &request);
    ASSERT_GE(handle, 0) << LogText();
    ASSERT_TRUE(m_sink.WaitFor(4));
    EXPECT_EQ((Strings{"Tapline_CreateSession", "Tapline_StartStream"}), OperationsOf("tapline"));
    EXPECT_EQ("START mode=0 sink=10.0.0.9:9029 a=0 b=0 c=0 d=0 e=0 f=0 url=" + Rtsp() + "sgw://" + Gateway() +
                  ":CAM1:0:MAIN:TCP",
              m_vtdu.Connections()[0].firstLine);
    EXPECT_EQ("frame-1", m_sink.Plain()[1].bytes);
    EXPECT_TRUE(Gw().Frames("PLAY_STREAM_REQ").empty());
    SgwVideoParam param{};
    // Works here, unlike for a pushed stream, because there is a session to ask.
    EXPECT_EQ(0, SGW_GetVideoParam(handle, &param));
    CallRecorder::Clear();
    EXPECT_EQ(0, SGW_StopStream(login, handle));
    EXPECT_EQ((Strings{"Tapline_StopStream", "Tapline_DestroySession"}), OperationsOf("tapline"));
}

namespace {

// A host that stops its stream from inside its data callback, at the first
// block, once it knows the handle.
struct StoppingHost
{
    // Guards handle, blocks and stopped, which the callback's thread and the test's thread share.
    std::mutex mutex;
    std::condition_variable cv;
    // Also selects the kind of stop: left at -1, the stream is a device stream and is stopped
    // without a login.
    int login = -1;
    int handle = -1;
    int blocks = 0;
    // Starts at 1, which neither a successful stop (0) nor a failed one (-1) returns, so it means
    // "not stopped yet".
    int stopped = 1; // the stop's result

    static void OnData(int, const uint8_t *, int, uintptr_t user)
    {
        StoppingHost *h = reinterpret_cast<StoppingHost *>(user);
        std::unique_lock<std::mutex> lock(h->mutex);
        // Only the first block stops the stream; a later one returns at once instead of stopping a
        // handle that is gone.
        if (h->blocks++ > 0)
            return;
        // The first block may come before the start has returned its handle to the host. Waiting
        // releases the mutex so that Started() can store it, and the time bound keeps a failed
        // start from hanging the callback.
        h->cv.wait_for(lock, std::chrono::milliseconds(talvix::test::kEventBoundMs), [&] { return h->handle != -1; });
        // Called on the library's own callback thread, the situation under test: a stop that
        // waited there for that thread to end would wait for itself.
        h->stopped = h->login >= 0 ? SGW_StopStream(h->login, h->handle) : SGW_StopDeviceStream(h->handle);
        h->cv.notify_all();
    }
    void Started(int h)
    {
        // The handle is set under the lock, so OnData cannot miss the change between testing it
        // and going to sleep.
        std::lock_guard<std::mutex> lock(mutex);
        handle = h;
        cv.notify_all();
    }
    bool WaitStopped()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(talvix::test::kEventBoundMs), [&] { return stopped != 1; });
    }
};

} // namespace

TEST_F(LiveStream, HostMayStopFromItsOwnCallback)
{
    StoppingHost gateway;
    // Set before the start, because the callback may read it as soon as the first block arrives.
    gateway.login = Login();
    CallRecorder::Clear();
    SgwStreamRequest request = Request("CAM1", 3);
    request.cb.pfnData = StoppingHost::OnData;
    request.uUser = reinterpret_cast<uintptr_t>(&gateway);
    // The start's result goes straight to Started(), since the callback may already be waiting for
    // it.
    gateway.Started(SGW_StartStream(gateway.login, &request));
    ASSERT_GE(gateway.handle, 0);
    // Comes before reading the result, which is written on the callback's thread.
    ASSERT_TRUE(gateway.WaitStopped());
    EXPECT_EQ(0, gateway.stopped);

    // Its login stays -1, which makes OnData call SGW_StopDeviceStream.
    StoppingHost device;
    SgwDeviceStreamRequest direct = DeviceRequest("10.0.0.5", 20001, 3);
    direct.cb.pfnData = StoppingHost::OnData;
    direct.uUser = reinterpret_cast<uintptr_t>(&device);
    device.Started(SGW_StartDeviceStream(&direct));
    ASSERT_GE(device.handle, 0);
    ASSERT_TRUE(device.WaitStopped());
    EXPECT_EQ(0, device.stopped);

    // Both sessions are gone; their threads end and are joined by the
    // libraries' next calls from elsewhere.
    EXPECT_EQ(-1, SGW_StopStream(gateway.login, gateway.handle));
    EXPECT_EQ(-1, SGW_StopDeviceStream(device.handle));
    EXPECT_EQ(0, StandIn(Tapline()).Get<decltype(&TaplineTest_SessionCount)>("TaplineTest_SessionCount")());
    // One full life of the device object, in order: the stop came from inside its own data
    // callback and still led to its destruction.
    EXPECT_EQ((Strings{"DeviceObject_CreateInstance", "DeviceObject_StartStream", "DeviceObject_StopStream",
                       "DeviceObject_DestroyInstance"}),
              OperationsOf("orra"));
}
