// The gateway frame and the short-connection exchange, against the fake
// gateway on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FakeGateway.h"
#include "LongConnSupport.h"
#include "SgwTestSupport.h"
#include "sgw_client_transmit.h"
#include "sgw_client_transmit_short.h"

using fakes::FakeGateway;
using fakes::GatewayEvent;
using fakes::GatewayFrame;
using fakes::GatewayReply;

namespace {

const std::string kRequest = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<Message><Pack type=\"TGW\"><Command>T</Command></Pack></Message>";

size_t Count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class Transmit : public sgwtest::LibraryFixture
{
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        ASSERT_TRUE(m_gw.Ok());
        // Idle pass every 80 ms; what was handed back is closed after 10 s
        // and sockets are waited for 5 s, as shipped, which no exchange
        // reaches however loaded the machine. The tests of the idle age
        // and of a wait that runs out shorten them.
        sgw::SetTimeScaleForTest(10, 1000, 1000);
        StartWithLogFile();
    }

    int Exchange(char *reply, int size, int *len, const std::string &request = kRequest)
    {
        return TransmitSendWithWaitRsp("127.0.0.1", m_gw.Port(), request.c_str(), static_cast<int>(request.size() + 1),
                                       reply, size, len);
    }

    FakeGateway m_gw;
};

} // namespace

TEST_F(Transmit, FrameSentAndReplyReadBack)
{
    m_gw.Once("T", GatewayReply::Bytes(FakeGateway::Frame("<Reply/>")));
    char reply[64];
    std::memset(reply, 'x', sizeof(reply));
    int len = -1;
    ASSERT_EQ(0, Exchange(reply, sizeof(reply), &len));
    EXPECT_EQ(8, len);
    EXPECT_EQ(std::string("<Reply/>"), std::string(reply, 8));
    EXPECT_EQ(std::string(sizeof(reply) - 8, '\0'), std::string(reply + 8, sizeof(reply) - 8)); // zeroed behind

    std::vector<GatewayFrame> frames = m_gw.Frames();
    ASSERT_EQ(1u, frames.size());
    const GatewayFrame &f = frames[0];
    EXPECT_EQ("NVP$", f.magic);
    EXPECT_EQ(16 + kRequest.size() + 1, f.total);
    EXPECT_EQ(1u, f.sequence);
    EXPECT_EQ(1, f.mark);
    EXPECT_EQ(0, f.reserved);
    EXPECT_EQ(0, f.type);
    EXPECT_EQ(kRequest + std::string(1, '\0'), f.body);
}

TEST_F(Transmit, ArgumentChecks)
{
    char reply[64];
    int len = 0;
    const char *ip = "127.0.0.1";
    const char *req = kRequest.c_str();
    struct Case
    {
        const char *ip;
        uint16_t port;
        const char *send;
        int sendLen;
        char *recv;
        int recvLen;
        int *realLen;
        const char *line;
    } cases[] = {
        {nullptr, m_gw.Port(), req, 4, reply, 64, &len, "ip or port illegal"},
        {ip, 1024, req, 4, reply, 64, &len, "ip or port illegal"},
        {ip, m_gw.Port(), nullptr, 4, reply, 64, &len, "sendBuff or sendLen illegal"},
        {ip, m_gw.Port(), req, 0, reply, 64, &len, "sendBuff or sendLen illegal"},
        {ip, m_gw.Port(), req, 4, nullptr, 64, &len, "recvBuff or recvLen illegal"},
        {ip, m_gw.Port(), req, 4, reply, 16, &len, "recvBuff or recvLen illegal"},
        {ip, m_gw.Port(), req, 4, reply, 64, nullptr, "iRecvRealLen illegal"},
    };
    for (const Case &c : cases) {
        const size_t before = Count(LogText(), c.line);
        EXPECT_EQ(-1, TransmitSendWithWaitRsp(c.ip, c.port, c.send, c.sendLen, c.recv, c.recvLen, c.realLen)) << c.line;
        EXPECT_EQ(before + 1, Count(LogText(), c.line)) << c.line;
    }
    EXPECT_TRUE(m_gw.Frames().empty());

    // 1025 is the lowest port tried: it gets as far as the connect.
    const size_t refused = Count(LogText(), "ip or port illegal");
    TransmitSendWithWaitRsp(ip, 1025, req, 4, reply, 64, &len);
    EXPECT_NE(std::string::npos, LogText().find("connect 127.0.0.1:1025")) << LogText();
    EXPECT_EQ(refused, Count(LogText(), "ip or port illegal"));
}

TEST_F(Transmit, ReplyMustLeaveRoomForItsZero)
{
    struct Case
    {
        int size;
        size_t body;
        int result;
    } cases[] = {{17, 0, 0}, {17, 16, 0}, {17, 17, -1}, {64, 63, 0}, {64, 64, -1}};
    for (const Case &c : cases) {
        m_gw.Once("T", GatewayReply::Bytes(FakeGateway::Frame(std::string(c.body, 'b'))));
        std::vector<char> reply(static_cast<size_t>(c.size), 'x');
        int len = -1;
        EXPECT_EQ(c.result, Exchange(reply.data(), c.size, &len)) << c.size << "/" << c.body;
        if (c.result == 0) {
            EXPECT_EQ(static_cast<int>(c.body), len);
            EXPECT_EQ(std::string(c.body, 'b') + std::string(static_cast<size_t>(c.size) - c.body, '\0'),
                      std::string(reply.data(), reply.size()));
        }
    }
    EXPECT_NE(std::string::npos, LogText().find("the recv buff is too small, recv length: 33, buff len:17"));
    EXPECT_NE(std::string::npos, LogText().find("the recv buff is too small, recv length: 80, buff len:64"));
}

// However the reply comes in pieces, and however much longer than the first
// read takes it is, it arrives whole and zeroed behind.
TEST_F(Transmit, RepliesInPiecesAndLongerThanTheFirstReadArriveWhole)
{
    std::string body(10000, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>('a' + i % 26);
    const std::string frame = FakeGateway::Frame(body);
    const std::vector<std::vector<size_t>> cuts = {{}, {10}, {16}, {16, 4100}, {3, 9, 5000}};
    for (const std::vector<size_t> &cut : cuts) {
        SCOPED_TRACE(cut.size());
        m_gw.Once("T", GatewayReply::None());
        const size_t framesBefore = m_gw.Frames().size();
        std::thread gateway([&] {
            // Sent piece by piece once the request is in.
            ASSERT_TRUE(m_gw.WaitForEvents(
                [&](const std::vector<GatewayEvent> &events) {
                    size_t frames = 0;
                    for (const GatewayEvent &e : events)
                        frames += e.kind == GatewayEvent::Frame;
                    return frames > framesBefore;
                }));
            size_t at = 0;
            for (size_t end : cut) {
                m_gw.Push(m_gw.LastConnection(), frame.substr(at, end - at));
                at = end;
            }
            m_gw.Push(m_gw.LastConnection(), frame.substr(at));
        });
        std::vector<char> reply(16384, 'x');
        int len = -1;
        EXPECT_EQ(0, Exchange(reply.data(), static_cast<int>(reply.size()), &len));
        gateway.join();
        EXPECT_EQ(static_cast<int>(body.size()), len);
        EXPECT_EQ(body + std::string(reply.size() - body.size(), '\0'), std::string(reply.data(), reply.size()));
    }
}

TEST_F(Transmit, BadHeadsAndShortBodiesFail)
{
    // Socket waits of 1 s, which a short body and a missing reply wait out.
    sgw::SetTimeScaleForTest(10, 1000, 200);
    struct Case
    {
        std::string bytes;
        const char *line;
    } cases[] = {
        {FakeGateway::Frame("<a/>", 0, "NVQ$"), "check head fail"},
        {FakeGateway::Frame("", 15), "the recv buff is too small, recv length: 15, buff len:64"},
        {FakeGateway::Frame("", 0xFFFFFFF0u), "the recv buff is too small, recv length: -16, buff len:64"},
        {FakeGateway::Frame("0123456789", 40), "recv data fail"},
        {std::string("NVP$\0\0", 6), "recv head fail"},
    };
    for (const Case &c : cases) {
        m_gw.Once("T", GatewayReply::Bytes(c.bytes, true));
        char reply[64];
        int len = 0;
        EXPECT_EQ(-1, Exchange(reply, sizeof(reply), &len)) << c.line;
        EXPECT_NE(std::string::npos, LogText().find(c.line)) << c.line;
    }
    // Nothing at all comes back: the wait for the head ends.
    m_gw.Once("T", GatewayReply::None());
    char reply[64];
    int len = 0;
    EXPECT_EQ(-1, Exchange(reply, sizeof(reply), &len));
    EXPECT_EQ(2u, Count(LogText(), "recv head fail"));
}

TEST_F(Transmit, EachExchangeHasItsOwnConnectionClosedByTheIdlePass)
{
    // What was handed back 100 ms ago goes at the next idle pass.
    sgw::SetTimeScaleForTest(10, 10, 1000);
    char reply[256];
    int len = 0;
    ASSERT_EQ(0, Exchange(reply, sizeof(reply), &len));
    ASSERT_EQ(0, Exchange(reply, sizeof(reply), &len));
    std::vector<GatewayFrame> frames = m_gw.Frames();
    ASSERT_EQ(2u, frames.size());
    EXPECT_NE(frames[0].connection, frames[1].connection);
    EXPECT_EQ(1u, frames[0].sequence); // two fresh slots
    EXPECT_EQ(1u, frames[1].sequence);
    EXPECT_EQ(2u, Count(LogText(), "connect 127.0.0.1:" + std::to_string(m_gw.Port()) + " success"));

    ASSERT_TRUE(m_gw.WaitForClose(frames[0].connection));
    ASSERT_TRUE(m_gw.WaitForClose(frames[1].connection));
    for (const GatewayEvent &e : m_gw.Events())
        EXPECT_FALSE(e.kind == GatewayEvent::Close && e.byServer);
    // The slots go back to the pool at the idle pass.
    std::shared_ptr<CLetterMgr> mgr = CurrentLetterMgr();
    ASSERT_TRUE(mgr);
    EXPECT_TRUE(sgwtest::WaitUntil([&] { return mgr->EntryCount() == 0; }));
    EXPECT_EQ(size_t(CLetterMgr::kPoolCapacity), mgr->FreeCount());
}

// Without reuse a connection is closed when its exchange ends, not at the
// next idle pass (a pass would close thousands at once on a busy host while
// the gateway waits for their ends); its slot still waits for the pass.
TEST_F(Transmit, WithoutReuseTheConnectionIsClosedAtHandBack)
{
    SGW_Fini();
    sgw::SetTimeScaleForTest(1000, 1000, 1000); // no idle pass within the test
    StartWithLogFile();
    char reply[256];
    int len = 0;
    ASSERT_EQ(0, Exchange(reply, sizeof(reply), &len));
    ASSERT_EQ(1u, m_gw.Frames().size());
    EXPECT_TRUE(m_gw.WaitForClose(m_gw.Frames()[0].connection));
    std::shared_ptr<CLetterMgr> mgr = CurrentLetterMgr();
    ASSERT_TRUE(mgr);
    EXPECT_EQ(1u, mgr->EntryCount());

    // Reuse switched on before the pass: the closed entry connects anew
    // rather than waiting for a socket that is gone.
    TransmitSetLetterReuse(1);
    ASSERT_EQ(0, Exchange(reply, sizeof(reply), &len));
    ASSERT_EQ(0, Exchange(reply, sizeof(reply), &len));
    std::vector<GatewayFrame> frames = m_gw.Frames();
    ASSERT_EQ(3u, frames.size());
    EXPECT_NE(frames[0].connection, frames[1].connection);
    EXPECT_EQ(frames[1].connection, frames[2].connection); // then kept for reuse
    EXPECT_EQ(2u, frames[1].sequence);                     // the slot's counter goes on
    EXPECT_EQ(3u, frames[2].sequence);
    EXPECT_EQ(1u, mgr->EntryCount());
}

TEST_F(Transmit, AReusedSlotContinuesItsSequence)
{
    TransmitSetLetterReuse(1);
    char reply[256];
    int len = 0;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(0, Exchange(reply, sizeof(reply), &len));
    std::vector<GatewayFrame> frames = m_gw.Frames();
    ASSERT_EQ(3u, frames.size());
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[0].connection, frames[i].connection);
        EXPECT_EQ(i + 1, frames[i].sequence);
    }
}

TEST_F(Transmit, StopClosesTheConnectionsAndRefusesLaterExchanges)
{
    TransmitSetLetterReuse(1); // keeps the connection open after the exchange
    char reply[256];
    int len = 0;
    ASSERT_EQ(0, Exchange(reply, sizeof(reply), &len));
    const int connection = m_gw.Frames().at(0).connection;
    EXPECT_EQ(0, TransmitFini());
    EXPECT_TRUE(m_gw.WaitForClose(connection));
    EXPECT_EQ(-1, Exchange(reply, sizeof(reply), &len));
    EXPECT_NE(std::string::npos, LogText().find("get letter fail"));
    EXPECT_EQ(-1, TransmitFini()); // nothing left to stop
    EXPECT_EQ(0, TransmitInit()); // what the library's stop expects to find
}

TEST(LetterPool, SlotsComeFromTheFrontAndGoBackToTheEnd)
{
    CLetterPool pool;
    ASSERT_EQ(0, pool.Init(0));
    EXPECT_EQ(4096, pool.Capacity());
    CLetter *first = pool.Take();
    CLetter *second = pool.Take();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(1, first->m_index);
    EXPECT_EQ(2, second->m_index);
    pool.Put(first);
    for (int i = 3; i <= 4096; ++i)
        ASSERT_EQ(i, pool.Take()->m_index);
    EXPECT_EQ(first, pool.Take()); // handed back last, taken last
    EXPECT_EQ(nullptr, pool.Take());
    EXPECT_EQ(nullptr, pool.At(0));
    EXPECT_EQ(nullptr, pool.At(4097));
}

TEST(LetterMgr, AllSlotsTakenRefusesTheNext)
{
    CLetterMgr mgr;
    mgr.SetReuse(0);
    ASSERT_EQ(0, mgr.StartLetterSvr());
    int isNew = 0;
    for (int i = 0; i < CLetterMgr::kPoolCapacity; ++i)
        ASSERT_NE(nullptr, mgr.GetLetter("127.0.0.1", 2000, &isNew));
    EXPECT_EQ(1, isNew);
    EXPECT_EQ(nullptr, mgr.GetLetter("127.0.0.1", 2000, &isNew));
    mgr.StopLetterSvr();
}

TEST(IsValidIPv4, DottedAddresses)
{
    struct Case
    {
        const char *text;
        bool valid;
    } cases[] = {
        {"192.168.1.20", true},  {"192.168.1.20 ", true}, {" 10.0.0.1", true},   {"0.0.0.0", true},
        {"255.255.255.255", true}, {"192.168.1.256", false}, {"192.168.1.2a", false}, {"192.168.1", false},
        {"1921.168.1.2", false}, {"192.168.1.2000", false}, {"", false},          {nullptr, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.valid, IsValidIPv4(c.text)) << (c.text ? c.text : "(null)");
}
