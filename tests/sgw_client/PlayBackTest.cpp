// Playback through the gateway and through device plug-ins, and its
// controls.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "StreamFixture.h"
#include "sgw_codec.h"
#include "sgwplayer/SgwPlayerTest.h"
#include "tapline/TaplineTest.h"

using namespace sgwtest;

namespace {

// Starts recorded playback, forward or in reverse, and compares what reached the stream client
// ("tapline"), the device plug-in ("orra") and the play library with expected call records, last
// errors and log lines. PlayRequest() builds the request a test then alters, Url() the expected
// address, and Started() takes the address the stream client was given. The call record, the log
// and the sink build up over a test, so a test clears the record before the start it studies and
// counts on from what the sink already holds. PlayBackWith runs the same fixture on a library
// folder of links, in which one library can be exchanged.
class PlayBack : public StreamFixture
{
protected:
    SgwPlayBackRequest PlayRequest(const std::string &camera, uintptr_t window = 0)
    {
        // Zeroed as a whole, so that what a test leaves alone is 0: play mode, stream type,
        // transport, override, sink and options. The expected texts rely on it, such as "a=0 b=0
        // c=0 d=0 e=0 f=0" in the passive test.
        SgwPlayBackRequest r;
        std::memset(&r, 0, sizeof(r));
        SetText(r.szCameraIndexCode, camera);
        SetText(r.szPlayBackText, "text for the plug-in");
        r.hPlayWnd = window;
        r.pfnDataEx = HostSink::Ex;
        r.pfnMessage = HostSink::Message;
        r.uUser = m_sink.User();
        // The seventh value, 99, shows up neither in the expected URLs nor in the plug-in's
        // recorded times.
        r.stBeginTime = SgwTime{2024, 3, 5, 6, 7, 8, 99};
        r.stEndTime = SgwTime{2024, 3, 5, 7, 0, 0, 99};
        return r;
    }
    std::string Url(const std::string &scheme, const std::string &camera, const std::string &rest) const
    {
        return Rtsp() + scheme + "://" + Gateway() + ":" + camera + rest;
    }
    // The recorded start of the stream client: (url, the rest).
    static std::pair<std::string, std::string> Started()
    {
        // Takes the first start in the record, so a record left from an earlier start would give
        // that one's URL.
        for (const CallRecorder::Call &c : CallRecorder::Calls("tapline")) {
            if (c.operation != "Tapline_StartStream")
                continue;
            // The URL is the first quoted argument. From `1, "u", 2` the quotes are at 3 and 5:
            // the URL is "u", and close + 3 skips the quote, the comma and the space, leaving "2".
            const size_t open = c.arguments.find('"');
            const size_t close = c.arguments.find('"', open + 1);
            return {c.arguments.substr(open + 1, close - open - 1), c.arguments.substr(close + 3)};
        }
        // Two empty strings when no stream was started, so the caller's comparison fails with a
        // readable difference.
        return {};
    }
};

// The same with a library folder laid out of links: the stream client and
// play library given, the plug-ins and their configuration beside them.
class PlayBackWith : public PlayBack
{
protected:
    // gtest constructs the fixture before it calls SetUp, so the links are in place by then;
    // m_folder, a member, already exists when this body runs.
    PlayBackWith(const std::string &tapline, const std::string &player)
    {
        Link(tapline, kTaplineFile);
        Link(player, kPlayLibFile);
        Link(sgwtest::LibDir() + "plugins", "plugins");
        Link(sgwtest::LibDir() + kDevicePluginsFile, kDevicePluginsFile);
    }
    // Ends with a slash as LibDir() does, to which file names are appended without a separator.
    std::string Folder() const override { return m_folder.path() + "/"; }

private:
    // A link resolves a relative target from the folder it lies in, not from the working
    // directory, so targets have to be absolute. A link that fails is reported by name and the
    // others are still made.
    void Link(const std::string &target, const std::string &name)
    {
        EXPECT_EQ(0, ::symlink(target.c_str(), (m_folder / name).c_str())) << name;
    }
    sgwtest::TempDir m_folder;
};

// Exchanges the stream client and keeps the regular play library, so a control that behaves
// differently here does so because of the stream client.
class PlayBackWithoutPause : public PlayBackWith
{
protected:
    PlayBackWithoutPause()
        : PlayBackWith(SGW_VARIANTS_DIR "/without_pause/libtapline.so", sgwtest::LibDir() + kPlayLibFile)
    {
    }
};

// The reverse of the class above: the regular stream client with another play library.
class PlayBackWithoutOpenStream : public PlayBackWith
{
protected:
    PlayBackWithoutOpenStream()
        : PlayBackWith(sgwtest::LibDir() + kTaplineFile, SGW_VARIANTS_DIR "/without_open_stream/libsgw_player.so")
    {
    }
};

} // namespace

TEST_F(PlayBack, ThroughTheGatewayTheUrlCarriesTheTimes)
{
    // With a local address set, the active starts below have Tapline_BindLocalIP between creating
    // the session and starting the stream.
    ASSERT_EQ(0, SGW_BindLocalIP("127.0.0.1"));
    const int login = Login();
    struct Case
    {
        const char *name;
        bool reverse;
        std::function<void(SgwPlayBackRequest &)> change;
        std::string url;
    } cases[] = {
        {"forward", false, [](SgwPlayBackRequest &) {},
         Url("sgw_vod", "CAM1", ":0:MAIN:TCP?beginTime=20240305T060708Z&endTime=20240305T070000Z")},
        {"reverse", true, [](SgwPlayBackRequest &) {},
         Url("sgw_reverse", "CAM1", ":0:MAIN:TCP?beginTime=20240305T060708Z&endTime=20240305T070000Z")},
        {"sub-stream, year 987, extension", false,
         [](SgwPlayBackRequest &r) {
             r.iStreamType = 1;
             // The year fills four columns with a space, not a zero: 987 becomes " 987", hence
             // "beginTime= 9870305T060708Z". The "ext:" of the next line is a prefix that is cut
             // off; what follows it is appended after "&".
             r.stBeginTime.iYear = 987;
             SetText(r.szUrlExt, "ext:a=1");
         },
         Url("sgw_vod", "CAM1", ":0:SUB:TCP?beginTime= 9870305T060708Z&endTime=20240305T070000Z&a=1")},
        {"stream type 2 is the main stream, transport 1", false,
         [](SgwPlayBackRequest &r) {
             // Stream type 1 gives SUB, while 2 gives MAIN just as 0 does. Transport 1 leaves
             // "TCP" in the URL.
             r.iStreamType = 2;
             r.iTransType = 1;
         },
         Url("sgw_vod", "CAM1", ":0:MAIN:TCP?beginTime=20240305T060708Z&endTime=20240305T070000Z")},
        {"override: through the gateway", false,
         [](SgwPlayBackRequest &r) {
             SetText(r.szCameraIndexCode, "CAM2");
             // Without an override CAM2 is played through its device plug-in; this word sends it
             // through the gateway. The constant does not fit a signed 32-bit number, so the cast
             // carries its bits over as a negative value.
             r.iTransmitOverride = int32_t(0xC0000000u);
         },
         Url("sgw_vod", "CAM2", ":0:MAIN:TCP?beginTime=20240305T060708Z&endTime=20240305T070000Z")},
    };
    for (const Case &c : cases) {
        CallRecorder::Clear();
        SgwPlayBackRequest request = PlayRequest("CAM1");
        // Different values throughout, so that two options exchanged on their way to the stream
        // client show up in the recorded text.
        request.byOptionA = 1;
        request.byOptionB = 2;
        request.iValueC = 3;
        request.iValueD = 4;
        request.byOptionE = 5;
        request.dValueF = 1.5;
        c.change(request);
        const int handle = c.reverse ? SGW_StartPlayBackByReverse(login, &request) : SGW_StartPlayBackEx(login, &request);
        ASSERT_GE(handle, 0) << c.name << LogText();
        EXPECT_EQ((Strings{"Tapline_CreateSession", "Tapline_BindLocalIP", "Tapline_StartStream"}),
                  OperationsOf("tapline"))
            << c.name;
        EXPECT_EQ(c.url, Started().first) << c.name;
        // ":0" is the sink, an empty address and port 0, since these requests are active. The
        // passive test expects its own sink there and a leading 0 in place of this 2.
        EXPECT_EQ("2, \"SgwClient\", :0, a=1 b=2 c=3 d=4 e=5 f=1.5", Started().second) << c.name;
        EXPECT_EQ(0, SGW_StopPlayBack(handle)) << c.name;
    }
    EXPECT_NE(std::string::npos, LogText().find("StartInitiativePlayBack cam indexcode:CAM1 play handle:"));
    EXPECT_NE(std::string::npos, LogText().find("StopPlayBack play handle:"));
}

TEST_F(PlayBack, RefusedStarts)
{
    const int login = Login();
    // The length sits right on the edge, one past the 255 allowed, so code and extension can only
    // be changed together: a character less in one needs one more in the other. The "ext:" prefix
    // does not count, as it is cut off.
    const std::string longCode(40, 'L'); // with 123 more characters of extension, 256 in all
    struct Case
    {
        const char *name;
        std::function<void(SgwPlayBackRequest &)> change;
        // The first case expects 0: mode 2 is refused with -1 but without an error code or a log
        // line of its own. It stands first, before another case has left an error behind.
        int error;
        const char *logLine;
    } cases[] = {
        {"mode 2", [](SgwPlayBackRequest &r) { r.iPlayMode = 2; }, 0, nullptr},
        {"unknown camera", [](SgwPlayBackRequest &r) { SetText(r.szCameraIndexCode, "NOPE"); },
         SGW_ERR_STREAM_REQ_REFUSED, "StartInitiativePlayBack cam indexcode:NOPE fail!"},
        {"transport 3", [](SgwPlayBackRequest &r) { r.iTransType = 3; }, SGW_ERR_STREAM_REQ_REFUSED,
         "Unsupport trans type:3!"},
        {"extension abc", [](SgwPlayBackRequest &r) { SetText(r.szUrlExt, "abc"); }, SGW_ERR_STREAM_REQ_REFUSED,
         "parse UrlExt head error, UrlExt = abc!"},
        {"URL past 255 characters",
         [&](SgwPlayBackRequest &r) {
             SetText(r.szCameraIndexCode, longCode);
             SetText(r.szUrlExt, "ext:" + std::string(123, 'x'));
         },
         SGW_ERR_PARA_INVALID, "fail!"},
    };
    // Makes the long code a camera the gateway knows. Otherwise the last case would be refused as
    // an unknown camera, with SGW_ERR_STREAM_REQ_REFUSED, before its length mattered.
    Gw().Configure([&](fakes::GatewayConfig &c) { c.devices[0].channels.push_back(GwChannel(longCode, 3, 1)); });
    for (const Case &c : cases) {
        CallRecorder::Clear();
        SgwPlayBackRequest request = PlayRequest("CAM1");
        c.change(request);
        EXPECT_EQ(-1, SGW_StartPlayBackEx(login, &request)) << c.name;
        EXPECT_EQ(c.error, SGW_GetLastError()) << c.name;
        // A refused start leaves no trace in the stream client, not even a session created and
        // destroyed again.
        EXPECT_TRUE(CallsOf("tapline").empty()) << c.name;
        if (c.logLine) {
            EXPECT_NE(std::string::npos, LogText().find(c.logLine)) << c.name;
        }
    }
}

TEST_F(PlayBack, ControlsReachTheStreamServer)
{
    const int login = Login();
    SgwPlayBackRequest request = PlayRequest("CAM1", 3);
    const int handle = SGW_StartPlayBackEx(login, &request);
    ASSERT_GE(handle, 0) << LogText();
    // The first item comes ahead of the frames, so "frame-1" is at index 1 and four items reach up
    // to "frame-3".
    ASSERT_TRUE(m_sink.WaitFor(4, true));
    EXPECT_EQ("frame-1", m_sink.Ex()[1].bytes);

    ASSERT_EQ(-1, SGW_BindLocalIP(nullptr)); // leaves 1004, which the controls do not clear
    EXPECT_EQ(0, SGW_PausePlayBack(handle));
    EXPECT_EQ(0, SGW_ResumePlayBack(handle));
    EXPECT_EQ(0, SGW_SetPlayBackScale(handle, 2.5));
    EXPECT_EQ(0, SGW_SeekPlayBackByRelTime(handle, 5, -6));
    const SgwTime begin{2024, 1, 2, 3, 4, 5, 0};
    const SgwTime end{2024, 1, 2, 4, 0, 0, 0};
    EXPECT_EQ(0, SGW_SeekPlayBackByAbsTime(handle, &begin, &end));
    // Five controls have succeeded since the bind with a null address, and its error is still the
    // last one: success does not reset it.
    EXPECT_EQ(SGW_ERR_PTR_PARA_NULL, SGW_GetLastError());
    // The server receives the lines on its own time. This one was sent last, so once it is there
    // the ones before it on the connection are too, and the whole list can be compared.
    ASSERT_TRUE(m_vtdu.WaitForLine("SEEKABS 20240102T030405Z 20240102T040000Z"));
    EXPECT_EQ((Strings{"PAUSE", "RESUME", "SCALE 2.5", "SEEKREL 5 -6", "SEEKABS 20240102T030405Z 20240102T040000Z"}),
              m_vtdu.Connections()[0].lines);

    EXPECT_EQ(-1, SGW_SeekPlayBackByAbsTime(handle, &begin, nullptr));
    EXPECT_EQ(SGW_ERR_PTR_PARA_NULL, SGW_GetLastError());

    StandIn tapline(Tapline());
    auto inject = tapline.Get<decltype(&TaplineTest_InjectError)>("TaplineTest_InjectError");
    // A plain -1 from the stream client is turned into SGW_ERR_STREAM_START_FAIL, whereas a code
    // such as the 6006 below is passed on as the last error unchanged.
    inject("Tapline_Pause", -1, 1);
    EXPECT_EQ(-1, SGW_PausePlayBack(handle));
    EXPECT_EQ(SGW_ERR_STREAM_START_FAIL, SGW_GetLastError());
    inject("Tapline_SetScale", 6006, 1);
    EXPECT_EQ(-1, SGW_SetPlayBackScale(handle, 4));
    EXPECT_EQ(6006, SGW_GetLastError());

    CallRecorder::Clear();
    EXPECT_EQ(0, SGW_StopPlayBackByReverse(handle)); // gateway sessions stop the same way under both
    // The order across both libraries matters: the stream ends before the play handle is freed, so
    // no data can arrive for a handle that is gone.
    EXPECT_EQ((Strings{"tapline Tapline_StopStream(1)", "tapline Tapline_DestroySession(1)",
                       "sgw_player SPLAY_Stop(0)", "sgw_player SPLAY_FreePlayHandle(0)"}),
              CallRecorder::Texts());
    // The unary plus turns each lambda into a plain function pointer. Without it the four have
    // different types and the list has no common one to loop over.
    for (auto control : {+[](int h) { return SGW_PausePlayBack(h); }, +[](int h) { return SGW_StopPlayBack(h); },
                         +[](int h) { return SGW_StopPlayBackByReverse(h); },
                         +[](int h) { return SGW_SetPlayBackScale(h, 1); }}) {
        EXPECT_EQ(-1, control(handle));
        EXPECT_EQ(SGW_ERR_PLAYBACK_HANDLE_NOEXIST, SGW_GetLastError());
    }
}

TEST_F(PlayBack, ControlsOfALiveStreamLeaveTheLastError)
{
    const int login = Login();
    SgwStreamRequest live = Request("CAM1");
    const int handle = SGW_StartStream(login, &live);
    ASSERT_GE(handle, 0);
    CallRecorder::Clear();
    // Leaves a known error, so that the controls refused below can be seen to return -1 without
    // setting one themselves.
    ASSERT_EQ(-1, SGW_BindLocalIP(nullptr)); // 1004
    EXPECT_EQ(-1, SGW_PausePlayBack(handle));
    EXPECT_EQ(-1, SGW_ResumePlayBack(handle));
    EXPECT_EQ(-1, SGW_SeekPlayBackByAbsTime(handle, nullptr, nullptr));
    EXPECT_EQ(SGW_ERR_PTR_PARA_NULL, SGW_GetLastError());
    EXPECT_TRUE(CallsOf("tapline").empty());
    // The stop exports stop a live stream as SGW_StopStream does.
    EXPECT_EQ(0, SGW_StopPlayBack(handle));
    EXPECT_EQ((Strings{"Tapline_StopStream", "Tapline_DestroySession"}), OperationsOf("tapline"));
    // The playback stop has already taken the live stream's handle away, so the stream's own stop
    // finds nothing.
    EXPECT_EQ(-1, SGW_StopStream(login, handle));
}

TEST_F(PlayBack, PassiveNeedsTheCameraOwnGatewayTransmission)
{
    const int login = Login();
    SgwPlayBackRequest request = PlayRequest("CAM2");
    request.iPlayMode = 1;
    SetText(request.szSinkIp, "10.0.0.9");
    request.iSinkPort = 7000;
    // No override, one to the gateway and one to the device: all three are refused, because the
    // camera's own setting decides for a passive start and CAM2 is not set to go through the
    // gateway.
    for (uint32_t word : {0x00000000u, 0xC0000000u, 0x80000000u}) {
        CallRecorder::Clear();
        request.iTransmitOverride = int32_t(word);
        EXPECT_EQ(-1, SGW_StartPlayBackEx(login, &request)) << word;
        EXPECT_EQ(SGW_ERR_NOT_SUPPORT, SGW_GetLastError()) << word;
        EXPECT_TRUE(CallsOf("tapline").empty()) << word;
    }
    EXPECT_NE(std::string::npos, LogText().find("Start playback, bSgwTransmit is false!"));
    EXPECT_NE(std::string::npos, LogText().find("StartPassivePlayBack cam indexcode:CAM2 fail!"));

    // A camera through the gateway: the sink goes to the stream client,
    // nothing is bound, even when the override asks for a direct stream.
    ASSERT_EQ(0, SGW_BindLocalIP("127.0.0.1"));
    const int second = Login();
    CallRecorder::Clear();
    // The request is reused, so passive mode and the sink stay as set above and the camera is what
    // makes the difference.
    SetText(request.szCameraIndexCode, "CAM1");
    request.iTransmitOverride = int32_t(0x80000000u);
    const int handle = SGW_StartPlayBackByReverse(second, &request);
    ASSERT_GE(handle, 0) << LogText();
    // No Tapline_BindLocalIP here although a local address is set; an active start with one has
    // that call in between.
    EXPECT_EQ((Strings{"Tapline_CreateSession", "Tapline_StartStream"}), OperationsOf("tapline"));
    EXPECT_EQ(Url("sgw_reverse", "CAM1", ":0:MAIN:TCP?beginTime=20240305T060708Z&endTime=20240305T070000Z"),
              Started().first);
    EXPECT_EQ("0, \"SgwClient\", 10.0.0.9:7000, a=0 b=0 c=0 d=0 e=0 f=0", Started().second);
    EXPECT_NE(std::string::npos, LogText().find("StartPassivePlayBack cam indexcode:CAM1 stream handle:"));
    EXPECT_EQ(0, SGW_PausePlayBack(handle));
    EXPECT_EQ(0, SGW_StopPlayBack(handle));
    EXPECT_EQ(-1, SGW_StopPlayBack(handle));
    EXPECT_EQ(SGW_ERR_PLAYBACK_HANDLE_NOEXIST, SGW_GetLastError());
}

TEST_F(PlayBack, ThroughADevicePlugIn)
{
    const int login = Login();
    for (bool reverse : {false, true}) {
        CallRecorder::Clear();
        SgwPlayBackRequest request = PlayRequest("CAM2", 4);
        request.byOptionA = 9;
        request.iTransType = 1;
        const int handle = reverse ? SGW_StartPlayBackByReverse(login, &request) : SGW_StartPlayBackEx(login, &request);
        ASSERT_GE(handle, 0) << reverse << LogText();
        EXPECT_TRUE(CallsOf("tapline").empty());
        const std::string start = reverse ? "DeviceObject_StartPlayBackByReverse" : "DeviceObject_StartPlayBack";
        EXPECT_EQ((Strings{"DeviceObject_CreateInstance", start}), OperationsOf("orra"));
        const std::string call = CallsOf("orra")[1];
        // Everything up to the first ", " is dropped, that is the operation's name and its first
        // argument, so one text fits both the forward and the reverse start. The 9 at the end is
        // byOptionA, and the password appears masked in the record.
        EXPECT_EQ("\"10.0.0.5\", 8000, 2, 0, 0, \"admin\", \"***\", \"D1\", 2024-3-5 6:7:8, 2024-3-5 7:0:0, 9)",
                  call.substr(call.find(", ") + 2));
        // The sink is not emptied between the two rounds: four items from the forward start, then
        // four more from the reverse one make eight.
        ASSERT_TRUE(m_sink.WaitFor(reverse ? 8 : 4, true));
        EXPECT_NE(std::string::npos, LogText().find("StartPlayBack device:10.0.0.5,8000 stream handle:"));

        EXPECT_EQ(0, SGW_SetPlayBackScale(handle, 0.5));
        EXPECT_EQ(0, SGW_SeekPlayBackByRelTime(handle, 1, 2));
        EXPECT_EQ("DeviceObject_SeekStreamByRelTime", OperationsOf("orra").back());
        EXPECT_EQ(-1, SGW_SeekPlayBackByAbsTime(handle, nullptr, &request.stEndTime));
        EXPECT_EQ(SGW_ERR_PTR_PARA_NULL, SGW_GetLastError());

        // The plain stop uses the forward stop entry, also after a reverse start.
        CallRecorder::Clear();
        EXPECT_EQ(0, SGW_StopPlayBack(handle));
        EXPECT_EQ((Strings{"DeviceObject_StopPlayBack", "DeviceObject_DestroyInstance"}), OperationsOf("orra"));
        EXPECT_EQ((Strings{"SPLAY_Stop", "SPLAY_FreePlayHandle"}), OperationsOf("sgw_player"));
        EXPECT_EQ(-1, SGW_PausePlayBack(handle));
        EXPECT_EQ(SGW_ERR_PLAYBACK_HANDLE_NOEXIST, SGW_GetLastError());
    }
    SgwPlayBackRequest request = PlayRequest("CAM2");
    const int handle = SGW_StartPlayBackEx(login, &request);
    ASSERT_GE(handle, 0);
    CallRecorder::Clear();
    // The other way round from the loop: a forward start ended by the reverse stop. The plug-in's
    // stop entry follows the stop function called, not the way the playback was started.
    EXPECT_EQ(0, SGW_StopPlayBackByReverse(handle));
    EXPECT_EQ((Strings{"DeviceObject_StopPlayBackByReverse", "DeviceObject_DestroyInstance"}), OperationsOf("orra"));
}

TEST_F(PlayBackWithoutPause, PauseFailsAndTheRestWorks)
{
    const int login = Login();
    SgwPlayBackRequest request = PlayRequest("CAM1");
    const int handle = SGW_StartPlayBackEx(login, &request);
    ASSERT_GE(handle, 0) << LogText();
    ASSERT_TRUE(m_sink.WaitFor(4, true));
    EXPECT_EQ(-1, SGW_PausePlayBack(handle));
    // The same code as when the stream client's pause answers -1, so the host cannot tell the two
    // apart.
    EXPECT_EQ(SGW_ERR_STREAM_START_FAIL, SGW_GetLastError());
    EXPECT_EQ(0, SGW_ResumePlayBack(handle));
    EXPECT_EQ(0, SGW_SeekPlayBackByRelTime(handle, 1, 1));
    ASSERT_TRUE(m_vtdu.WaitForLine("SEEKREL 1 1"));
    // The failed pause sent nothing to the server, and the resume goes out although no pause came
    // before it.
    EXPECT_EQ((Strings{"RESUME", "SEEKREL 1 1"}), m_vtdu.Connections()[0].lines);
    EXPECT_EQ(0, SGW_StopPlayBack(handle));
}

TEST_F(PlayBackWithoutOpenStream, DataStillReachTheHost)
{
    const int login = Login();
    CallRecorder::Clear();
    SgwPlayBackRequest request = PlayRequest("CAM1", 6);
    const int handle = SGW_StartPlayBackEx(login, &request);
    ASSERT_GE(handle, 0) << LogText();
    ASSERT_TRUE(m_sink.WaitFor(4, true));
    // Waited for separately from the sink, since the data reaching the host does not show that the
    // play library has had its share yet. It gets three inputs where the sink gets four items.
    ASSERT_TRUE(CallRecorder::WaitFor("sgw_player", "SPLAY_InputStreamData", 3));
    EXPECT_EQ("frame-3", m_sink.Ex()[3].bytes);
    SplayPortInfo port;
    ASSERT_EQ(0, StandIn(Player()).Get<decltype(&SplayTest_GetPort)>("SplayTest_GetPort")(0, &port));
    // The port is neither opened nor playing and did not get window 6, yet the start succeeded,
    // SPLAY_Play was called and the data is still handed in.
    EXPECT_EQ(0, port.opened);
    EXPECT_EQ(0, port.playing);
    EXPECT_EQ(0u, port.window);
    EXPECT_EQ((Strings{"SPLAY_GetPlayHandle", "SPLAY_Play", "SPLAY_InputStreamData", "SPLAY_InputStreamData",
                       "SPLAY_InputStreamData"}),
              OperationsOf("sgw_player"));
    EXPECT_EQ(0, SGW_StopPlayBack(handle));
}

// A gateway above "Version" 2.0 sends device passwords encrypted: without
// the IV in "device_password.xml" a start that logs in to the device itself
// fails and says so, instead of logging in with an empty password.
TEST_F(PlayBack, DirectStartsNeedTheDevicePasswordIv)
{
    // Sixteen characters and a terminating zero: the gateway's copy takes just the 16 bytes, while
    // the file below needs the text with its end.
    const char iv[] = "0123456789abcdef";
    Gw().Configure([&](fakes::GatewayConfig &c) {
        c.infoVersion = "3.0";
        std::memcpy(c.passwordKey, kSgwDevicePasswordDefaultKey, 16);
        std::memcpy(c.passwordIv, iv, 16);
    });
    const std::string file = m_host / "device_password.xml";
    // The round without the file has to come first, because once written it stays for the rest of
    // the test.
    for (bool withIv : {false, true}) {
        if (withIv) {
            WriteAll(file, std::string("<DevicePassword><Iv>") + iv + "</Iv></DevicePassword>");
            ASSERT_EQ(0, SGW_Fini());
            ASSERT_EQ(0, SGW_Init()); // read at the start
        }
        // Logged in anew in each round, since the library is shut down and started again before
        // the second one and the earlier login does not carry over.
        const int login = Login();
        // The same login goes through both passes, first without and then with its resources
        // downloaded; the outcome must not depend on where the device's data came from.
        for (bool downloaded : {false, true}) {
            if (downloaded) {
                ASSERT_EQ(0, SGW_DownloadResource(login));
            }
            for (bool playBack : {false, true}) {
                SCOPED_TRACE(std::string(withIv ? "with" : "without") + " IV, " +
                             (downloaded ? "downloaded, " : "") + (playBack ? "playback" : "stream"));
                CallRecorder::Clear();
                // Four starts fail with the same message, so the search begins where the log ended
                // before this start; an earlier one's line would otherwise satisfy it.
                const size_t logBefore = LogText().size();
                SgwStreamRequest stream = Request("CAM2", 4); // straight to the device
                SgwPlayBackRequest play = PlayRequest("CAM2", 4);
                const int handle = playBack ? SGW_StartPlayBackEx(login, &play) : SGW_StartStream(login, &stream);
                if (withIv) {
                    // The device took the decrypted password.
                    ASSERT_GE(handle, 0) << LogText();
                    EXPECT_EQ(0, playBack ? SGW_StopPlayBack(handle) : SGW_StopStream(login, handle));
                    continue;
                }
                EXPECT_EQ(-1, handle);
                EXPECT_EQ(SGW_ERR_DEVICE_PASSWORD_UNREADABLE, SGW_GetLastError());
                EXPECT_NE(std::string::npos,
                          LogText().find("Device D1 password cannot be decrypted: no Iv given in " + file + "!",
                                         logBefore))
                    << LogText().substr(logBefore);
                EXPECT_TRUE(CallsOf("orra").empty()); // no login with an empty password
            }
        }
    }
}
