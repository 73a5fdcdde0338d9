// Gateway live streams against the fake gateway, its stream server and the
// run-time library stand-ins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "StreamFixture.h"
#include "platform/sgwplayer/SgwPlayerTest.h"
#include "platform/tapline/TaplineTest.h"

using fakes::FakeStreamServer;
using fakes::GatewayReply;
using sgwtest::CallsOf;
using sgwtest::HostBlock;
using sgwtest::HostSink;
using sgwtest::OperationsOf;
using sgwtest::SetText;
using sgwtest::StandIn;
using sgwtest::StreamFixture;

namespace {

using Strings = std::vector<std::string>;

class LiveStream : public StreamFixture
{
};

} // namespace

TEST_F(LiveStream, EndToEndThroughTheGatewayWithWindowAndLocalAddress)
{
    ASSERT_EQ(0, SGW_BindLocalIP("127.0.0.1"));
    const int login = Login();
    CallRecorder::Clear();
    SgwStreamRequest request = Request("CAM1", 77);
    const int handle = SGW_StartStream(login, &request);
    ASSERT_GE(handle, 0) << LogText();
    ASSERT_TRUE(m_sink.WaitFor(4));

    const Strings tapline = CallsOf("tapline");
    ASSERT_EQ(3u, tapline.size());
    EXPECT_EQ("Tapline_CreateSession()", tapline[0]);
    EXPECT_EQ("Tapline_BindLocalIP(1, \"127.0.0.1\")", tapline[1]);
    const std::string url = Rtsp() + "sgw://" + Gateway() + ":CAM1:0:MAIN:TCP";
    EXPECT_EQ("Tapline_StartStream(1, \"" + url + "\", 1, \"SgwClient\", :0, a=0 b=0 c=0 d=0 e=0 f=0)", tapline[2]);
    EXPECT_EQ((Strings{"SPLAY_GetPlayHandle(null)", "SPLAY_OpenStream(0, 40, 409600, 0)", "SPLAY_Play(0, 77)",
                       "SPLAY_InputStreamData(0, 7)", "SPLAY_InputStreamData(0, 7)", "SPLAY_InputStreamData(0, 7)"}),
              CallsOf("sgw_player"));

    // The header as sent, the data without their RTP headers.
    const std::vector<HostBlock> got = m_sink.Plain();
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(1, got[0].type);
    EXPECT_EQ(FakeStreamServer::DefaultHeader(), got[0].bytes);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(2, got[i].type);
        EXPECT_EQ(FakeStreamServer::DefaultPayloads()[i - 1], got[i].bytes);
    }
    StandIn player(Player());
    SplayPortInfo port;
    ASSERT_EQ(0, player.Get<decltype(&SplayTest_GetPort)>("SplayTest_GetPort")(0, &port));
    EXPECT_EQ(FakeStreamServer::DefaultHeader(), std::string(reinterpret_cast<char *>(port.header), 40));
    EXPECT_EQ(409600, port.bufferSize);
    EXPECT_EQ(3, port.blocks);
    EXPECT_EQ(21, port.bytes);
    EXPECT_EQ(77u, port.window);
    EXPECT_EQ(1, port.playing);
    ASSERT_EQ(1u, m_vtdu.Connections().size());
    EXPECT_EQ("START mode=1 sink=:0 a=0 b=0 c=0 d=0 e=0 f=0 url=" + url, m_vtdu.Connections()[0].firstLine);

    // Video parameters travel third, second, fourth, first.
    const SgwVideoParam set{1, 2, 3, 4};
    ASSERT_EQ(0, SGW_SetVideoParam(handle, &set));
    EXPECT_EQ("Tapline_SetVideoParam(1, 3, 2, 4, 1)", CallsOf("tapline").back());
    SgwVideoParam read{};
    ASSERT_EQ(0, SGW_GetVideoParam(handle, &read));
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), (std::vector<int>{read.iValue1, read.iValue2, read.iValue3, read.iValue4}));

    CallRecorder::Clear();
    ASSERT_EQ(0, SGW_StopStream(login, handle));
    EXPECT_EQ((Strings{"tapline Tapline_StopStream(1)", "tapline Tapline_DestroySession(1)", "sgw_player SPLAY_Stop(0)",
                       "sgw_player SPLAY_FreePlayHandle(0)"}),
              CallRecorder::Texts());
    EXPECT_TRUE(m_vtdu.WaitForAllClosed());
    EXPECT_EQ(Strings{"STOP"}, m_vtdu.Connections()[0].lines);
    EXPECT_NE(std::string::npos, LogText().find("StopStream stream handle:" + std::to_string(handle) + " success!"));
    EXPECT_EQ(-1, SGW_StopStream(login, handle));
    EXPECT_EQ(SGW_ERR_PARA_INVALID, SGW_GetLastError());
}
