// Long connections against the fake gateway on 127.0.0.1: heartbeats, the
// receive loop with its resynchronisation, and closing under load.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FakeGateway.h"
#include "LongConnSupport.h"
#include "SgwTestSupport.h"
#include "sgw_client_transmit.h"
#include "sgw_client_transmit_long.h"
#include "vyr/VyrTest.h"

using fakes::FakeGateway;
using fakes::GatewayConfig;
using fakes::GatewayFrame;
using sgwtest::Delivered;
using sgwtest::WaitUntil;

namespace {

const std::string kHeartbeat = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
                               "<Message>\r\n"
                               "<Pack type=\"PPVSP\">\r\n"
                               "<Command>HEARTBEAT_REQ</Command>\r\n"
                               "<SvrIndexCode/>\r\n"
                               "<Cpu>-1</Cpu>\r\n"
                               "<Memory>-1</Memory>\r\n"
                               "</Pack>\r\n"
                               "</Message>\r\n";

class LongConn : public sgwtest::LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        ASSERT_TRUE(m_gw.Ok());
        // Heartbeats every 150 ms; their limit and the socket waits as
        // shipped (60 s, 5 s), which no test of frames reaches, however
        // loaded the machine. The tests of the limit shorten it.
        sgw::SetTimeScaleForTest(10, 1000, 1000);
        StartWithLogFile();
    }

    // The heartbeat's limit of a test that studies it with a gateway that
    // answers: as shipped (60 s), which no answer's lateness reaches on a
    // loaded machine; the tests pass it by moving the library's clock on.
    static void AnsweredLimit() { sgw::SetTimeScaleForTest(10, kAnsweredLimitPermille, 1000); }
    static constexpr int kAnsweredLimitPermille = 1000;
    static constexpr uint32_t kAnsweredLimitMs = 60000 * kAnsweredLimitPermille / 1000;
    // The limit of a test whose gateway is silent: 600 ms, the silence the
    // test makes.
    static void SilentLimit() { sgw::SetTimeScaleForTest(10, 10, 1000); }

    // Connects m_net with the collector as its callback; the fake's id of
    // the connection.
    int Connect()
    {
        m_net.SetRecvCallback(&Delivered::Callback, &m_got);
        EXPECT_EQ(1, m_net.Connect("127.0.0.1", m_gw.Port())) << LogText();
        EXPECT_TRUE(WaitUntil([&] { return m_gw.LastConnection() > m_lastConn; }));
        m_lastConn = m_gw.LastConnection();
        return m_lastConn;
    }

    size_t Heartbeats() { return m_gw.Frames("HEARTBEAT_REQ").size(); }

    bool LogHas(const std::string &line)
    {
        return WaitUntil([&] { return LogText().find(line) != std::string::npos; });
    }

    FakeGateway m_gw;
    Delivered m_got;
    CNetTransmit m_net;
    int m_lastConn = 0;
};

// Puts the tick back when a test that moved it ends.
struct TickOffset
{
    ~TickOffset() { VYR_SetTimeTickOffsetForTest(0); }
};

// Removes the send hook when a test that set one ends.
struct SendHook
{
    ~SendHook() { VYR_SetSendHookForTest(nullptr); }
};

std::string Filler(size_t n)
{
    return std::string(n, 'z');
}

} // namespace

TEST_F(LongConn, HeartbeatIsExactAndAnAnsweringGatewayKeepsTheConnection)
{
    AnsweredLimit();
    Connect();
    // A run of heartbeats, each answered (the limit passed while they are
    // answered is the next test's).
    ASSERT_TRUE(WaitUntil([&] { return Heartbeats() >= 8; }));
    EXPECT_TRUE(m_net.IsRunning());
    std::vector<GatewayFrame> beats = m_gw.Frames("HEARTBEAT_REQ");
    for (size_t i = 0; i < beats.size(); ++i) {
        const GatewayFrame &f = beats[i];
        EXPECT_EQ("NVP$", f.magic);
        EXPECT_EQ(1, f.type);
        EXPECT_EQ(1, f.mark);
        EXPECT_EQ(kHeartbeat, f.body); // without a terminating zero
        EXPECT_EQ(16 + kHeartbeat.size(), f.total);
        EXPECT_EQ(i + 1, f.sequence);
    }
    EXPECT_EQ(std::string::npos, LogText().find("Heartbeat timeout"));

    // The owner's frames share the sequence and go out whole.
    const std::string xml = "<Message/>";
    EXPECT_EQ(1, m_net.Send(xml.c_str(), static_cast<int>(xml.size() + 1), 2));
    ASSERT_TRUE(WaitUntil([&] {
        for (const GatewayFrame &f : m_gw.Frames())
            if (f.type == 2)
                return true;
        return false;
    }));
    for (const GatewayFrame &f : m_gw.Frames()) {
        if (f.type == 2) {
            EXPECT_EQ(xml + std::string(1, '\0'), f.body);
            EXPECT_GT(f.sequence, beats.size());
        }
    }
    EXPECT_EQ(1, m_net.Close());
    EXPECT_TRUE(m_gw.WaitForClose(m_lastConn));
}

TEST_F(LongConn, AHeartbeatThatGoesOutLateIsNotCountedAgainstAnAnsweringGateway)
{
    TickOffset restore;
    AnsweredLimit();
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return Heartbeats() >= 2; }));
    // Just after a reply, with no heartbeat unanswered, the clock jumps by
    // twice the limit: the next heartbeat goes out that late, as from a
    // process that stalled or got no processor.
    const uint64_t reply = m_net.LastHeartbeatReplyTick();
    ASSERT_TRUE(WaitUntil([&] { return m_net.LastHeartbeatReplyTick() != reply; }));
    VYR_SetTimeTickOffsetForTest(2 * kAnsweredLimitMs);
    size_t before = Heartbeats();
    ASSERT_TRUE(WaitUntil([&] { return Heartbeats() >= before + 3; })) << LogText();
    EXPECT_TRUE(m_net.IsRunning());

    // The same stall while a heartbeat waits for its reply, and the gateway
    // leaving that one and the next unanswered: the next two go out with the
    // previous one unanswered, the gateway silent for less than the limit
    // once the stall is left out.
    auto held = std::make_shared<std::atomic<int>>(0);
    m_gw.On("HEARTBEAT_REQ", [held](const GatewayFrame &) {
        if (held->load() < 2) {
            ++*held;
            return fakes::GatewayReply::None();
        }
        return fakes::GatewayReply::Body(FakeGateway::HeartbeatReply(), 1);
    });
    ASSERT_TRUE(WaitUntil([&] { return held->load() >= 1; }));
    VYR_SetTimeTickOffsetForTest(4 * kAnsweredLimitMs);
    before = Heartbeats();
    ASSERT_TRUE(WaitUntil([&] { return Heartbeats() >= before + 3; })) << LogText();
    EXPECT_TRUE(m_net.IsRunning());
    EXPECT_EQ(std::string::npos, LogText().find("Heartbeat timeout"));
    EXPECT_EQ(1, m_net.Close());
}

// The heartbeat thread held in its own send past the limit (the tick moves
// on while the heartbeat is being sent, as when the send blocks or the
// process gets no processor) after the gateway answered the previous
// heartbeat: nothing it was asked is unanswered, so it is not silent.
TEST_F(LongConn, AHeartbeatHeldInItsSendPastTheLimitKeepsAnAnsweringGateway)
{
    TickOffset restore;
    SendHook unhook;
    struct Held
    {
        std::atomic<bool> seen{false};     // a heartbeat went out before
        std::atomic<uint32_t> previous{0}; // the tick as it went
        std::atomic<int> state{0};         // 1 held past the limit, -1 its predecessor unanswered
    };
    auto held = std::make_shared<Held>();
    CNetTransmit *net = &m_net;
    AnsweredLimit();
    VYR_SetSendHookForTest([held, net](const std::string &bytes) {
        if (held->state.load() != 0 || bytes.find("HEARTBEAT_REQ") == std::string::npos)
            return;
        if (!held->seen.load()) {
            held->previous.store(VYR_GetTimeTick());
            held->seen.store(true);
            return;
        }
        // The previous heartbeat's reply came after it went out.
        const bool answered = WaitUntil([&] {
            const uint32_t reply = static_cast<uint32_t>(net->LastHeartbeatReplyTick());
            return static_cast<int32_t>(reply - held->previous.load()) >= 0;
        });
        // Twice the limit passes during this send.
        VYR_SetTimeTickOffsetForTest(2 * kAnsweredLimitMs);
        held->state.store(answered ? 1 : -1);
    });
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return held->state.load() != 0; })) << LogText();
    ASSERT_EQ(1, held->state.load()) << "the heartbeat before the held one was not answered";
    const size_t before = Heartbeats();
    ASSERT_TRUE(WaitUntil([&] { return Heartbeats() >= before + 3 || !m_net.IsRunning(); })) << LogText();
    EXPECT_TRUE(m_net.IsRunning());
    EXPECT_EQ(std::string::npos, LogText().find("Heartbeat timeout")) << LogText();
    EXPECT_EQ(1, m_net.Close());
}

TEST_F(LongConn, SilentGatewayIsDroppedByAHeartbeatAndSendThenSendsNothing)
{
    SilentLimit();
    m_gw.Configure([](GatewayConfig &c) { c.answerHeartbeat = false; });
    const int conn = Connect();
    ASSERT_TRUE(WaitUntil([&] { return !m_net.IsRunning(); }));
    EXPECT_TRUE(LogHas("Heartbeat timeout, disconnect with sgw!"));
    ASSERT_TRUE(WaitUntil([&] { return Heartbeats() >= 1; })); // dropped at a heartbeat

    const std::string xml = "<Message/>";
    EXPECT_EQ(0, m_net.Send(xml.c_str(), static_cast<int>(xml.size() + 1), 2));
    // The socket stays open until the owner closes it; the owner's frame
    // never arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const GatewayFrame &f : m_gw.Frames())
        EXPECT_EQ(1, f.type);
    const size_t frames = m_gw.Frames().size();
    for (const fakes::GatewayEvent &e : m_gw.Events())
        EXPECT_FALSE(e.kind == fakes::GatewayEvent::Close && e.connection == conn);
    EXPECT_EQ(1, m_net.Close());
    EXPECT_TRUE(m_gw.WaitForClose(conn));

    // The same object connects again; its sequence goes on.
    sgw::SetTimeScaleForTest(10, 1000, 1000);
    m_gw.Configure([](GatewayConfig &c) { c.answerHeartbeat = true; });
    Connect();
    EXPECT_EQ(1, m_net.Send(xml.c_str(), static_cast<int>(xml.size() + 1), 2));
    ASSERT_TRUE(WaitUntil([&] { return m_gw.Frames().size() > frames; }));
    EXPECT_GT(m_gw.Frames().back().sequence, m_gw.Frames(std::string("HEARTBEAT_REQ")).front().sequence);
}

TEST_F(LongConn, ASilentGatewayIsDroppedWhenTheTickWrapsMeanwhile)
{
    TickOffset restore;
    VYR_SetTimeTickOffsetForTest(0);
    // The 32-bit tick wraps about 200 ms after the connection, between its
    // first heartbeats.
    VYR_SetTimeTickOffsetForTest(0xFFFFFFFFu - VYR_GetTimeTick() - 200);
    SilentLimit();
    m_gw.Configure([](GatewayConfig &c) { c.answerHeartbeat = false; });
    Connect();
    ASSERT_TRUE(WaitUntil([&] { return !m_net.IsRunning(); })) << LogText();
    EXPECT_TRUE(LogHas("Heartbeat timeout, disconnect with sgw!"));
    EXPECT_EQ(1, m_net.Close());
}

TEST_F(LongConn, OnlyAHeartbeatReplyRefreshesTheReplyTime)
{
    sgw::SetTimeScaleForTest(1000, 1000, 1000); // no heartbeat within the test; the limit far away
    m_gw.Configure([](GatewayConfig &c) { c.answerHeartbeat = false; });
    const int conn = Connect();
    ASSERT_TRUE(WaitUntil([&] { return m_net.LastHeartbeatReplyTick() != 0; }));
    const uint64_t start = m_net.LastHeartbeatReplyTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    // Type-1 frames that are not "HEARTBEAT_RSP", then a marker for the owner.
    m_gw.Push(conn, FakeGateway::Frame(FakeGateway::HeartbeatReply("HEARTBEAT_REQ") + '\0', 0, "NVP$", 1, 1) +
                        FakeGateway::Frame("HEARTBEAT_RSP", 0, "NVP$", 1, 1) +
                        FakeGateway::Frame("<Message><Command>HEARTBEAT_RSP</Command></Message>", 0, "NVP$", 1, 1) +
                        FakeGateway::Frame("m1", 0, "NVP$", 1, 0));
    ASSERT_TRUE(m_got.WaitFor(1));
    EXPECT_EQ(start, m_net.LastHeartbeatReplyTick());

    m_gw.Push(conn, FakeGateway::Frame(FakeGateway::HeartbeatReply() + '\0', 0, "NVP$", 1, 1) +
                        FakeGateway::Frame("m2", 0, "NVP$", 1, 0));
    ASSERT_TRUE(m_got.WaitFor(2));
    EXPECT_GT(m_net.LastHeartbeatReplyTick(), start);
    // Heartbeat frames never reach the owner.
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{0, "m1"}, {0, "m2"}}), m_got.Frames());
}

TEST_F(LongConn, BrokenInputIsFollowedByTheNextGoodFrame)
{
    struct Case
    {
        const char *name;
        std::string bytes;
        std::string log;
        std::vector<std::pair<int, std::string>> expected;
    } cases[] = {
        {"garbage before a head", "xyz12" + FakeGateway::Frame("A"), "check head fail", {{0, "A"}}},
        {"wrong magic mid-stream",
         FakeGateway::Frame("A") + FakeGateway::Frame("BB", 0, "NVQ$") + FakeGateway::Frame("C"),
         "check head fail",
         {{0, "A"}, {0, "C"}}},
        {"magic across two reads of the window", std::string(16, 'g') + "uvwxyz" + FakeGateway::Frame("D"),
         "check head fail",
         {{0, "D"}}},
        {"total below 16", FakeGateway::Frame("", 15) + FakeGateway::Frame("E"), "check head fail, length: 15",
         {{0, "E"}}},
        {"total 262144", FakeGateway::Frame(Filler(262128)) + FakeGateway::Frame("F"),
         "check head fail, length: 262144",
         {{0, "F"}}},
        {"type above 4", FakeGateway::Frame("T5", 0, "NVP$", 1, 5) + FakeGateway::Frame("G", 0, "NVP$", 1, 4),
         "illegal Msg head type.",
         {{4, "G"}}},
    };
    // The resynchronisation reads the quarter megabyte of the oversize case
    // a few bytes at a time, and a heartbeat's answer waits behind it: no
    // heartbeat falls within the test.
    sgw::SetTimeScaleForTest(1000, 1000, 1000);
    const int conn = Connect();
    for (const Case &c : cases) {
        m_got.Clear();
        m_gw.Push(conn, c.bytes);
        ASSERT_TRUE(m_got.WaitFor(c.expected.size())) << c.name << "\n" << LogText();
        EXPECT_EQ(c.expected, m_got.Frames()) << c.name;
        EXPECT_TRUE(LogHas(c.log)) << c.name;
    }
    EXPECT_TRUE(m_net.IsRunning());
}

TEST_F(LongConn, LargestBodyAndEveryOwnerTypeAreDelivered)
{
    const int conn = Connect();
    const std::string largest = Filler(262127); // total 262143
    std::string bytes;
    for (int type : {0, 2, 3, 4})
        bytes += FakeGateway::Frame("t" + std::to_string(type), 0, "NVP$", 1, static_cast<uint16_t>(type));
    m_gw.Push(conn, FakeGateway::Frame(largest) + FakeGateway::Frame("") + bytes);
    ASSERT_TRUE(m_got.WaitFor(6));
    std::vector<std::pair<int, std::string>> expected = {{0, largest}, {0, ""}, {0, "t0"},
                                                         {2, "t2"},    {3, "t3"}, {4, "t4"}};
    EXPECT_EQ(expected, m_got.Frames());
    EXPECT_FALSE(m_got.Unterminated());
    EXPECT_EQ(std::string::npos, LogText().find("check head fail"));
}

TEST_F(LongConn, ShortBodyIsFollowedByTheNextGoodFrame)
{
    // Nothing but the test's bytes on the way in while the body is awaited
    // (no heartbeat within the test, its limit far away); the socket's wait
    // of 1 s runs out.
    sgw::SetTimeScaleForTest(1000, 1000, 200);
    m_gw.Configure([](GatewayConfig &c) { c.answerHeartbeat = false; });
    const int conn = Connect();
    m_gw.Push(conn, FakeGateway::Frame("only part", 16 + 100));
    ASSERT_TRUE(LogHas("recv data fail, errno:"));
    m_gw.Push(conn, FakeGateway::Frame("H"));
    ASSERT_TRUE(m_got.WaitFor(1));
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{0, "H"}}), m_got.Frames());
}

TEST_F(LongConn, AHeadInTwoPiecesFurtherApartThanTheWaitIsKept)
{
    // Nothing but the test's bytes on the way in while the head is awaited
    // (no heartbeat within the test, its limit far away); the socket's wait
    // of 1 s runs out.
    sgw::SetTimeScaleForTest(1000, 1000, 200);
    m_gw.Configure([](GatewayConfig &c) { c.answerHeartbeat = false; });
    const int conn = Connect();
    const std::string frame = FakeGateway::Frame("late");
    m_gw.Push(conn, frame.substr(0, 6));
    ASSERT_TRUE(LogHas("recv head fail, errno:"));
    m_gw.Push(conn, frame.substr(6));
    ASSERT_TRUE(m_got.WaitFor(1)) << LogText();
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{0, "late"}}), m_got.Frames());
}

TEST_F(LongConn, FramesOfManySizesBeyondOneBufferArriveWholeAndInOrder)
{
    const int conn = Connect();
    const size_t sizes[] = {1000, 262127, 7, 100000, 0, 65536, 262000};
    std::string bytes;
    std::vector<std::pair<int, std::string>> expected;
    for (int i = 0; i < 30; ++i) {
        const std::string body(sizes[i % 7], static_cast<char>('a' + i % 26));
        bytes += FakeGateway::Frame(body, 0, "NVP$", 1, static_cast<uint16_t>(i % 2 ? 2 : 3));
        expected.emplace_back(i % 2 ? 2 : 3, body);
    }
    ASSERT_GT(bytes.size(), size_t(2 * kNetRecvBlockLen));
    m_gw.Push(conn, bytes);
    ASSERT_TRUE(m_got.WaitFor(expected.size())) << LogText();
    EXPECT_TRUE(m_got.Frames() == expected);
    EXPECT_FALSE(m_got.Unterminated());
    EXPECT_EQ(std::string::npos, LogText().find("head fail"));
    EXPECT_EQ(std::string::npos, LogText().find("data fail"));
}

namespace {

// Hands out its pieces one read each; an empty piece is a wait that ran
// out. The loop ends at its first pause after the last piece.
class ScriptedSource : public INetRecvSource
{
public:
    explicit ScriptedSource(std::vector<std::string> pieces) : m_pieces(std::move(pieces)) {}
    int Recv(void *buf, int len, int) override
    {
        if (m_next == m_pieces.size())
            return 0;
        std::string &piece = m_pieces[m_next];
        const size_t n = std::min(piece.size(), static_cast<size_t>(len));
        std::memcpy(buf, piece.data(), n);
        piece.erase(0, n);
        if (piece.empty())
            ++m_next;
        return static_cast<int>(n);
    }
    bool Running() override { return m_running; }
    void Pause() override { m_running = m_next < m_pieces.size(); }

private:
    std::vector<std::string> m_pieces;
    size_t m_next = 0;
    bool m_running = true;
};

} // namespace

TEST(LongConnReceive, AWaitThatBringsNothingLosesOnlyTheFrameWhoseBodyWasUnderWay)
{
    // Garbage, then frames; the bytes come in two pieces with a wait that
    // brings nothing between them, cut at every position. Cut inside the
    // garbage or a head (the magic too), nothing is lost; cut after a whole
    // head and before its frame's end, that frame is given up.
    const std::vector<std::string> bodies = {"first", "second", "third"};
    std::string bytes = "xyz12";
    std::vector<size_t> starts;
    for (const std::string &body : bodies) {
        starts.push_back(bytes.size());
        bytes += FakeGateway::Frame(body);
    }
    std::unique_ptr<char[]> buffer(new char[kNetRecvBlockLen]);
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
        ScriptedSource source({bytes.substr(0, cut), "", bytes.substr(cut)});
        std::vector<std::string> got;
        NetRecvLoop(
            source, buffer.get(),
            [](void *context, int, char *body, int len) {
                static_cast<std::vector<std::string> *>(context)->emplace_back(body, static_cast<size_t>(len));
            },
            &got);
        std::vector<std::string> expected;
        for (size_t i = 0; i < bodies.size(); ++i) {
            const size_t headEnd = starts[i] + kSgwFrameHeadLen;
            if (cut < headEnd || cut >= headEnd + bodies[i].size())
                expected.push_back(bodies[i]);
        }
        EXPECT_EQ(expected, got) << "cut at " << cut;
    }
}

TEST_F(LongConn, CloseWhileReceivingAndSendingIsClean)
{
    const std::string xml(2000, 'x');
    for (int round = 0; round < 20; ++round) {
        Connect();
        std::atomic<bool> stop{false};
        std::atomic<int> sent{0};
        std::thread sender([&] {
            while (!stop.load())
                sent += m_net.Send(xml.c_str(), static_cast<int>(xml.size()), 2);
        });
        WaitUntil([&] { return sent.load() > 2; });
        EXPECT_EQ(1, m_net.Close()); // the receive thread is blocked in its wait
        stop = true;
        sender.join();
        EXPECT_FALSE(m_net.IsRunning());
        EXPECT_EQ(0, m_net.Send(xml.c_str(), static_cast<int>(xml.size()), 2));
    }
}

TEST_F(LongConn, ConnectFailuresLeaveItClosed)
{
    // A port of ours that is bound but not listening refuses the connection.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(0, ::bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));
    ASSERT_EQ(0, ::getsockname(s, reinterpret_cast<sockaddr *>(&addr), &len));
    const int port = ntohs(addr.sin_port);
    EXPECT_EQ(0, m_net.Connect("127.0.0.1", static_cast<uint16_t>(port)));
    ::close(s);
    EXPECT_NE(std::string::npos, LogText().find("connect 127.0.0.1:" + std::to_string(port) + " timeout"));
    EXPECT_EQ(0, m_net.Connect("127.0.0", m_gw.Port()));
    EXPECT_NE(std::string::npos, LogText().find("creat socket fail, 127.0.0:" + std::to_string(m_gw.Port())));
    EXPECT_FALSE(m_net.IsRunning());
    EXPECT_EQ(0, m_net.Send("x", 1, 2));
    EXPECT_TRUE(m_gw.Frames().empty());
}
