// Device-plug-in streams: straight to a device through the "orra" and "ro8"
// plug-in stand-ins over the simulated device network.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "StreamFixture.h"
#include "sgwdevplugins/DevPluginTest.h"
#include "sgwplayer/SgwPlayerTest.h"

using namespace sgwtest;

namespace {

class DeviceStream : public StreamFixture
{
protected:
    // A type-10 record around a header: length at 288 as given.
    static std::vector<unsigned char> Wrapped(const std::string &header, int32_t length, size_t size = 1612)
    {
        // The record starts as zeros, so a header shorter than its field is followed by zero
        // bytes. The header lies at 32 and its length at 288, which leaves 288 - 32 = 256 bytes
        // for it.
        std::vector<unsigned char> record(size, 0);
        std::memcpy(&record[32], header.data(), header.size());
        // The length takes bytes 288 to 291, so a record needs at least 292 bytes to carry one;
        // writing it into a smaller vector would run past the end.
        if (size >= 292)
            std::memcpy(&record[288], &length, sizeof(length));
        return record;
    }
    void Script(const std::string &plugin, const std::vector<std::pair<int, std::vector<unsigned char>>> &blocks)
    {
        // The entries only borrow the bytes held in blocks; nothing here copies them or extends
        // their life beyond the caller's argument.
        std::vector<DevPluginBlock> script;
        for (const auto &b : blocks)
            script.push_back({b.first, b.second.data(), static_cast<int>(b.second.size())});
        StandIn(Plugin(plugin)).Get<decltype(&DevPluginTest_SetScript)>("DevPluginTest_SetScript")(
            script.data(), static_cast<int>(script.size()));
    }
    // The terminating zero is not part of the result: "after" becomes 5 bytes, the count that
    // later shows up in the player's input call.
    static std::vector<unsigned char> Bytes(const std::string &text) { return {text.begin(), text.end()}; }
};

// This text has 43 characters, while the wrapped header in the default script is 40 long, so the
// tests compare with its first 40 only.
const std::string kOrraHeader = "orra-stream-header-0123456789abcdefghijklmn";

} // namespace

// The cases sit on both sides of each limit: 20000 and 29999 must still reach "orra", while their
// neighbours 19999 and 30000 must go to "ro8".
TEST_F(DeviceStream, TheDeviceTypeChoosesThePlugIn)
{
    struct Case
    {
        int type;
        const char *plugin;
        // The player kind is not the plug-in's name: "ro8" streams ask the player for "zodu". The
        // inner quotes are there because the recorded calls show text arguments in quotes.
        const char *kind;
    } cases[] = {{20000, "orra", "\"orra\""}, {29999, "orra", "\"orra\""}, {19999, "ro8", "\"zodu\""},
                 {30000, "ro8", "\"zodu\""}};
    for (const Case &c : cases) {
        CallRecorder::Clear();
        SgwDeviceStreamRequest request = DeviceRequest("10.0.0.5", c.type, 11);
        const int handle = SGW_StartDeviceStream(&request);
        ASSERT_GE(handle, 0) << c.type << LogText();
        // Waiting for the third frame to be fed makes sure the player calls exist before the
        // record is read, since CallsOf("sgw_player")[0] needs at least one entry.
        ASSERT_TRUE(CallRecorder::WaitFor("sgw_player", "SPLAY_InputStreamData", 3)) << c.type;
        EXPECT_EQ((Strings{"DeviceObject_CreateInstance", "DeviceObject_StartStream"}), OperationsOf(c.plugin))
            << c.type;
        EXPECT_EQ("SPLAY_GetPlayHandle(" + std::string(c.kind) + ")", CallsOf("sgw_player")[0]) << c.type;
        EXPECT_EQ(0, SGW_StopDeviceStream(handle)) << c.type;
        // The record was not cleared after the start, so this is the full life of one instance.
        // Stop has to come before destroy.
        EXPECT_EQ((Strings{"DeviceObject_CreateInstance", "DeviceObject_StartStream", "DeviceObject_StopStream",
                           "DeviceObject_DestroyInstance"}),
                  OperationsOf(c.plugin))
            << c.type;
    }
    EXPECT_NE(std::string::npos, LogText().find("StartStream device:10.0.0.5,8000 stream handle:"));
}

// Follows the default script through the host callback and the player, first in the plain form and
// then in the extended one.
TEST_F(DeviceStream, WrappedHeaderReachesTheHostAsAStreamHeader)
{
    // The default script: a wrapped 40-byte header, then "frame-1" to "frame-3".
    SgwDeviceStreamRequest request = DeviceRequest("10.0.0.5", 20001, 11);
    const int handle = SGW_StartDeviceStream(&request);
    ASSERT_GE(handle, 0) << LogText();
    // Four blocks are due: one header and three frames.
    ASSERT_TRUE(m_sink.WaitFor(4));
    const std::vector<HostBlock> got = m_sink.Plain();
    // The plug-in sends the header as a type-10 record, but the host must get type 1 with the 40
    // header bytes alone, the wrapping removed.
    EXPECT_EQ(1, got[0].type);
    EXPECT_EQ(kOrraHeader.substr(0, 40), got[0].bytes);
    EXPECT_EQ(2, got[1].type);
    EXPECT_EQ("frame-1", got[1].bytes);
    StandIn player(Player());
    SplayPortInfo port;
    ASSERT_EQ(0, player.Get<decltype(&SplayTest_GetPort)>("SplayTest_GetPort")(0, &port));
    EXPECT_EQ(40, port.headerLength);
    EXPECT_EQ(kOrraHeader.substr(0, 40), std::string(reinterpret_cast<char *>(port.header), 40));
    EXPECT_STREQ("orra", port.kind);
    // The window is the third argument given to DeviceRequest above.
    EXPECT_EQ(11u, port.window);
    EXPECT_EQ(0, SGW_StopDeviceStream(handle));
    // The first stop removed the handle, so a second one fails as a bad parameter and does not
    // reach the plug-in session again.
    EXPECT_EQ(-1, SGW_StopDeviceStream(handle));
    EXPECT_EQ(SGW_ERR_PARA_INVALID, SGW_GetLastError());

    // The extended form: the plug-in's value (its instance) comes along.
    HostSink ex;
    // The same request is reused with only the extended callback and the user value changed. That
    // ex.Plain() stays empty shows the plain callback is not used for this user value.
    request.cb.pfnDataEx = HostSink::Ex;
    request.uUser = ex.User();
    const int second = SGW_StartDeviceStreamEx(&request);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(ex.WaitFor(4, true));
    EXPECT_TRUE(ex.Plain().empty());
    EXPECT_EQ(1, ex.Ex()[0].type);
    EXPECT_EQ(2u, ex.Ex()[0].session); // the second instance
    EXPECT_EQ(0, SGW_StopStream(Login(), second)); // any login's stop reaches device streams
    // The gateway-style stop must also destroy the plug-in instance, here number 2, the same value
    // the extended callback received.
    EXPECT_EQ("DeviceObject_DestroyInstance(2)", CallsOf("orra").back());
}

// Seven blocks are scripted and three may arrive. The first record is one byte under 1612, the
// next two give lengths outside 0 to 256, and the fourth has only 292 bytes; all four must vanish
// without ending the stream.
TEST_F(DeviceStream, ShortAndLyingWrappedHeadersAreDropped)
{
    Script("ro8", {{10, Wrapped("short", 5, 1611)},
                   {10, Wrapped("too long", 257)},
                   {10, Wrapped("negative", -1)},
                   {10, Wrapped("", 0, 292)},
                   {2, Bytes("\x80\x60 kept as it is")},
                   {10, Wrapped("full", 256)},
                   {2, Bytes("after")}});
    SgwDeviceStreamRequest request = DeviceRequest("10.0.0.6", 100, 11);
    CallRecorder::Clear();
    const int handle = SGW_StartDeviceStream(&request);
    ASSERT_GE(handle, 0) << LogText();
    ASSERT_TRUE(m_sink.WaitFor(3));
    const std::vector<HostBlock> got = m_sink.Plain();
    // "after" is the last scripted block, so once it has arrived any wrongly kept record before it
    // would already be counted here.
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(2, got[0].type);
    EXPECT_EQ("\x80\x60 kept as it is", got[0].bytes); // no RTP removal on this path
    EXPECT_EQ(1, got[1].type);
    // A length of 256 fills the field exactly and is accepted. The text "full" is 4 bytes, and the
    // other 252 are the zeros from Wrapped.
    EXPECT_EQ(256u, got[1].bytes.size());
    EXPECT_EQ("full", got[1].bytes.substr(0, 4));
    EXPECT_EQ("after", got[2].bytes);
    // The first header played is the full one; the block before it was not fed.
    EXPECT_EQ((Strings{"SPLAY_GetPlayHandle(\"zodu\")", "SPLAY_OpenStream(0, 256, 409600, 0)", "SPLAY_Play(0, 11)",
                       "SPLAY_InputStreamData(0, 5)"}),
              CallsOf("sgw_player"));
    EXPECT_EQ(0, SGW_StopDeviceStream(handle));
}

// Checks how the request is turned into plug-in arguments. Transport 0 becomes the TCP flag 1, and
// both 1 and 2 become 0.
TEST_F(DeviceStream, RequestFieldsReachThePlugIn)
{
    struct Case
    {
        int transport;
        const char *tcp;
    } cases[] = {{0, "1"}, {1, "0"}, {2, "0"}};
    for (const Case &c : cases) {
        CallRecorder::Clear();
        SgwDeviceStreamRequest request = DeviceRequest("10.0.0.5", 100);
        request.iTransType = c.transport;
        request.iChannel = 3;
        request.iStreamType = 1;
        request.iDevPort = 0x10000 + 8000; // the low 16 bits
        const int handle = SGW_StartDeviceStream(&request);
        ASSERT_GE(handle, 0) << c.transport << LogText();
        // Entry 0 is the instance creation, so entry 1 is the start. AfterInstance drops the
        // leading instance number, which the expected text leaves out. The password appears as
        // "***" in the record.
        EXPECT_EQ("\"10.0.0.5\", 8000, 3, 1, " + std::string(c.tcp) + ", \"admin\", \"***\", \"DEV-10.0.0.5\")",
                  AfterInstance(CallsOf("ro8")[1]))
            << c.transport;
        EXPECT_EQ(0, SGW_StopDeviceStream(handle));
    }
}

TEST_F(DeviceStream, TextsAreCutToTheirFields)
{
    // Every text field full to its last byte, with no zero in it.
    SgwDeviceStreamRequest request = DeviceRequest("10.0.0.5", 100);
    std::memset(request.szDevIp, '1', sizeof(request.szDevIp));
    std::memset(request.szUserName, 'u', sizeof(request.szUserName));
    std::memset(request.szDevIndexCode, 'c', sizeof(request.szDevIndexCode));
    // Both start functions have the same signature and must cut the texts alike.
    for (auto start : {SGW_StartDeviceStream, SGW_StartDeviceStreamEx}) {
        CallRecorder::Clear();
        EXPECT_EQ(-1, start(&request));
        EXPECT_EQ(DEVPLUGIN_ERR_CONNECT, SGW_GetLastError()); // no device at that address
        // The expected 15, 63 and 127 characters show that a text without a zero ends at its own
        // limit instead of running on into the next field.
        EXPECT_EQ("\"" + std::string(15, '1') + "\", 8000, 1, 0, 1, \"" + std::string(63, 'u') + "\", \"***\", \"" +
                      std::string(127, 'c') + "\")",
                  AfterInstance(CallsOf("ro8")[1]));
        EXPECT_EQ((Strings{"DeviceObject_CreateInstance", "DeviceObject_StartStream", "DeviceObject_DestroyInstance"}),
                  OperationsOf("ro8"));
    }
}

// The plug-in's own code must come back unchanged as the last error, and a refused start must
// leave neither an instance nor a player port behind.
TEST_F(DeviceStream, RefusedLoginsGiveThePlugInsError)
{
    struct Case
    {
        const char *name;
        std::string address;
        std::string password;
        int error;
    } cases[] = {{"wrong password", "10.0.0.5", "54321", DEVPLUGIN_ERR_PASSWORD},
                 {"no such device", "10.0.0.77", "12345", DEVPLUGIN_ERR_CONNECT}};
    for (const Case &c : cases) {
        CallRecorder::Clear();
        SgwDeviceStreamRequest request = DeviceRequest(c.address, 20001, 11);
        SetText(request.szPassword, c.password);
        EXPECT_EQ(-1, SGW_StartDeviceStream(&request)) << c.name;
        EXPECT_EQ(c.error, SGW_GetLastError()) << c.name;
        // There is no stop call in this list: the stream never started, so only the instance is
        // taken down.
        EXPECT_EQ((Strings{"DeviceObject_CreateInstance", "DeviceObject_StartStream", "DeviceObject_DestroyInstance"}),
                  OperationsOf("orra"))
            << c.name;
        EXPECT_TRUE(CallsOf("sgw_player").empty()) << c.name;
    }
    EXPECT_EQ(0, StandIn(Plugin("orra")).Get<decltype(&DevPluginTest_InstanceCount)>("DevPluginTest_InstanceCount")());
}

TEST_F(DeviceStream, VideoParametersAndControls)
{
    SgwDeviceStreamRequest request = DeviceRequest("10.0.0.5", 20001);
    const int handle = SGW_StartDeviceStream(&request);
    ASSERT_GE(handle, 0);
    const SgwVideoParam set{1, 2, 3, 4};
    ASSERT_EQ(0, SGW_SetVideoParam(handle, &set));
    // The first 1 is the instance. The values 1, 2, 3, 4 then leave in the order 3, 2, 4, 1, and
    // the read below has to put them back into their own fields.
    EXPECT_EQ("DeviceObject_SetVideoParam(1, 3, 2, 4, 1)", CallsOf("orra").back());
    SgwVideoParam read{};
    ASSERT_EQ(0, SGW_GetVideoParam(handle, &read));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), (std::vector<int>{read.iValue1, read.iValue2, read.iValue3, read.iValue4}));

    // A failing plug-in entry gives the plug-in's last error.
    StandIn orra(Plugin("orra"));
    auto inject = orra.Get<decltype(&DevPluginTest_InjectError)>("DevPluginTest_InjectError");
    inject("DeviceObject_GetVideoParam", 4321, 1);
    EXPECT_EQ(-1, SGW_GetVideoParam(handle, &read));
    EXPECT_EQ(4321, SGW_GetLastError());
    inject("DeviceObject_PauseStream", 77, 1);
    EXPECT_EQ(-1, SGW_PausePlayBack(handle));
    EXPECT_EQ(77, SGW_GetLastError());
    EXPECT_EQ(0, SGW_ResumePlayBack(handle));
    EXPECT_EQ(0, SGW_StopDeviceStream(handle));

    // A session without a plug-in object.
    const int bare = CSgwClientHandle::Instance()->AddDevicePreview(std::make_shared<CDevicePreview>());
    // The unary plus turns each lambda into a plain function pointer. Without it every lambda
    // would have a type of its own and the list could not be deduced.
    for (auto control : {+[](int h) { return SGW_PausePlayBack(h); }, +[](int h) { return SGW_ResumePlayBack(h); },
                         +[](int h) { return SGW_SetPlayBackScale(h, 2.0); },
                         +[](int h) { return SGW_SeekPlayBackByRelTime(h, 1, 2); },
                         +[](int h) {
                             SgwTime t{};
                             return SGW_SeekPlayBackByAbsTime(h, &t, &t);
                         },
                         +[](int h) {
                             SgwVideoParam p{};
                             return SGW_GetVideoParam(h, &p);
                         }}) {
        EXPECT_EQ(-1, control(bare));
        EXPECT_EQ(SGW_ERR_PLUGIN_ENTRY_MISSING, SGW_GetLastError());
    }
}
