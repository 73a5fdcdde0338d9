// Voice talk against the fake gateway: start and stop, the three voice data
// modes both ways, the limits, and stopping while answers still arrive.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>

#include "GatewayFixture.h"
#include "LongConnSupport.h"
#include "sgw_client_handle.h"
#include "sgw_client_state.h"

using fakes::FakeDevice;
using fakes::FakeGateway;
using fakes::GatewayConfig;
using fakes::GatewayFrame;
using fakes::GatewayReply;
using sgwtest::GatewayFixture;
using sgwtest::SetText;
using sgwtest::WaitUntil;

namespace {

// What the host's talk callback received.
struct Heard
{
    int voiceType;
    // Copied with its length, so zero bytes survive and the text outlives the callback's buffer.
    std::string data;
    uintptr_t user;
};

// Collects what the talk callback delivers on a library thread and lets the test wait for it. One
// mutex guards the list, and the listener must outlive the talk that points to it.
class Listener
{
public:
    // Static, because the library takes a plain function pointer; the user value carries the
    // listener's address back.
    static void Callback(int voiceType, const uint8_t *data, int len, uintptr_t user)
    {
        Listener *self = reinterpret_cast<Listener *>(user);
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_heard.push_back(Heard{voiceType, std::string(reinterpret_cast<const char *>(data), len), user});
        }
        // Signalled after the lock is released, so the woken test does not run straight into a
        // held mutex.
        self->m_cv.notify_all();
    }
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Tests for at least count, so blocks that came before the call are seen too; it gives
        // false when the time runs out.
        return m_cv.wait_for(lock, std::chrono::milliseconds(talvix::test::kEventBoundMs), [&] { return m_heard.size() >= count; });
    }
    // Returns a copy, which the test can read while more blocks arrive.
    std::vector<Heard> Heards()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_heard;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Heard> m_heard;
};

// The expected start or stop message for the device D1 and voice channel 2, the values Request()
// fills in. The two differ in the command and in the Type line, which only a start has.
std::string TalkRequestText(const std::string &command, const std::string &session, bool start)
{
    // The trailing zero belongs to the body. It is added as a one-character string, because a
    // literal holding just a zero would append nothing.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
                       "<Message>\r\n"
                       "<DevId>0</DevId>\r\n"
                       "<DevIndexCode>D1</DevIndexCode>\r\n"
                       "<Pack type=\"PPVSP\">\r\n"
                       "<PPVSPMessage>\r\n"
                       "<Version>0.1</Version>\r\n"
                       "<Sequence>1</Sequence>\r\n"
                       "<CommandType>REQUEST</CommandType>\r\n"
                       "<Command>") +
           command +
           "</Command>\r\n"
           "<Params>\r\n"
           "<SessionID>" +
           session +
           "</SessionID>\r\n"
           "<DeviceID>D1</DeviceID>\r\n" +
           (start ? "<Type>VOICETALK</Type>\r\n" : "") +
           "<VoiceChan>2</VoiceChan>\r\n"
           "</Params>\r\n"
           "</PPVSPMessage>\r\n"
           "</Pack>\r\n"
           "</Message>\r\n" +
           std::string(1, '\0');
}

// Gives each test a gateway with one device that can talk, a login and a listener; the helpers
// start talks, send blocks and pick the gateway's frames by type.
class Talk : public GatewayFixture
{
protected:
    // The base must set up first, as it provides the gateway. The device is added before the
    // login.
    void SetUp() override
    {
        GatewayFixture::SetUp();
        Gw().Configure([](GatewayConfig &c) {
            FakeDevice d;
            d.indexCode = "D1";
            d.voiceType = 3;
            c.devices.push_back(d);
        });
        m_login = Login();
    }

    SgwTalkRequest Request(const std::string &code = "D1")
    {
        SgwTalkRequest r;
        // Clears the whole structure first, so fields not set here are zero and not random stack
        // contents.
        std::memset(&r, 0, sizeof(r));
        SetText(r.szDevIndexCode, code);
        r.iVoiceChannel = 2;
        r.pfnTalkData = &Listener::Callback;
        r.uUser = reinterpret_cast<uintptr_t>(&m_listener);
        return r;
    }

    // Starts a talk whose answer carries useRaw; the talk handle.
    int Start(int useRaw = 0)
    {
        // Comes before the start, because the gateway's answer to the start carries this value and
        // so decides how the talk sends its audio.
        Gw().Configure([useRaw](GatewayConfig &c) { c.talkUseRawVoiceData = useRaw; });
        SgwTalkRequest r = Request();
        const int handle = SGW_StartDeviceTalk(m_login, &r);
        // EXPECT and not ASSERT: the fatal form needs a function that returns nothing. A failed
        // start therefore comes back to the caller as a negative handle.
        EXPECT_GE(handle, 0) << LogText();
        EXPECT_EQ(0, SGW_GetLastError());
        return handle;
    }

    // The talk's connection at the gateway: the one its start came on.
    int TalkConnection()
    {
        // Uses the records, so it must run after the start and before they are cleared; without a
        // start it gives 0. With several talks it is the newest one's connection.
        std::vector<GatewayFrame> starts = Gw().Frames("STARTVOICETALKORBROADCAST");
        return starts.empty() ? 0 : starts.back().connection;
    }

    int Send(int handle, const std::string &block)
    {
        SgwTalkData d;
        d.iTalkHandle = handle;
        d.iDataLen = static_cast<int>(block.size());
        // Points into the caller's block, which lives until the call has returned.
        d.pData = reinterpret_cast<const uint8_t *>(block.data());
        return SGW_SendTalkData(m_login, &d);
    }

    // The frames of a type received since the records were cleared.
    std::vector<GatewayFrame> OfType(uint16_t type)
    {
        std::vector<GatewayFrame> out;
        // Goes by the frame's type number rather than by a command, since raw audio frames have no
        // command to look for.
        for (const GatewayFrame &f : Gw().Frames())
            if (f.type == type)
                out.push_back(f);
        return out;
    }

    std::string Log(const std::string &format)
    {
        // Puts the gateway's name as the log writes it in front of the rest of the line.
        return "sgw:127.0.0.1:" + std::to_string(Gw().Port()) + format;
    }

    int m_login = -1;
    Listener m_listener;
};

// Threads of this process now.
int ThreadCount()
{
    int n = 0;
    if (DIR *dir = ::opendir("/proc/self/task")) {
        // Each thread has one entry there; names starting with a dot are the directory's own
        // entries and do not count.
        while (const dirent *e = ::readdir(dir))
            n += e->d_name[0] != '.';
        ::closedir(dir);
    }
    // Stays 0 if the directory could not be opened.
    return n;
}

// A host that ends its talk from inside the talk's data callback.
struct SelfEnding
{
    enum How { Stop, Fini };
    How how;
    int login = -1;
    // Atomic, because the test writes it after the start while the callback reads it on another
    // thread.
    std::atomic<int> talk{-1};
    std::mutex mutex;
    std::condition_variable cv;
    int calls = 0;
    // Starts at 1, which the checks cannot mistake for the 0 of a successful end.
    int result = 1;

    static void Callback(int, const uint8_t *, int, uintptr_t user)
    {
        SelfEnding *self = reinterpret_cast<SelfEnding *>(user);
        // The talk is ended before the lock is taken, so the test can still reach the fields while
        // the stop or the shutdown runs.
        const int result = self->how == Stop ? SGW_StopDeviceTalk(self->login, self->talk.load()) : SGW_Fini();
        std::lock_guard<std::mutex> lock(self->mutex);
        // Counted, so a second block delivered after the end would show as 2.
        ++self->calls;
        self->result = result;
        self->cv.notify_all();
    }
    bool WaitForCall()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(talvix::test::kEventBoundMs), [&] { return calls > 0; });
    }
};

// Bytes 1, 8, 15, 22 and so on, wrapping at 256: neighbours always differ, so lost or shifted
// bytes show in a comparison.
std::string Block(size_t n)
{
    std::string b(n, '\0');
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<char>(i * 7 + 1);
    return b;
}

} // namespace

TEST_F(Talk, StartAndStopSendExactTextsAndEndTheConnection)
{
    const int handle = Start();
    const std::vector<GatewayFrame> starts = Gw().Frames("STARTVOICETALKORBROADCAST");
    // The frame is indexed next, so a missing start must end the test here.
    ASSERT_EQ(1u, starts.size());
    const GatewayFrame start = starts[0];
    EXPECT_EQ(2, start.type);
    // Taken from the message itself, since the session number is chosen by the client; the same
    // one must return in the stop.
    const std::string session = start.Value("SessionID");
    EXPECT_FALSE(session.empty());
    EXPECT_EQ(TalkRequestText("STARTVOICETALKORBROADCAST", session, true), start.body);
    // Reads the client's own table of talks, where a started talk occupies one place.
    EXPECT_EQ(1u, CSgwClientHandle::Instance()->TalkCount());

    EXPECT_EQ(0, SGW_StopDeviceTalk(m_login, handle));
    EXPECT_EQ(0, SGW_GetLastError());
    // The gateway takes what came before the close, then records the close.
    EXPECT_TRUE(Gw().WaitForClose(start.connection));
    const std::vector<GatewayFrame> stops = Gw().Frames("STOPVOICETALKORBROADCAST");
    ASSERT_EQ(1u, stops.size());
    EXPECT_EQ(2, stops[0].type);
    // The stop has to use the talk's own connection, not the login's.
    EXPECT_EQ(start.connection, stops[0].connection);
    EXPECT_EQ(TalkRequestText("STOPVOICETALKORBROADCAST", session, false), stops[0].body);

    // After the stop the handle is unknown, for sending as well as for a second stop.
    EXPECT_EQ(-1, Send(handle, "abc"));
    EXPECT_EQ(SGW_ERR_TALK_HANDLE_NOEXIST, SGW_GetLastError());
    EXPECT_EQ(-1, SGW_StopDeviceTalk(m_login, handle));
    EXPECT_EQ(SGW_ERR_TALK_HANDLE_NOEXIST, SGW_GetLastError());

    SgwTalkRequest unknown = Request("NO_SUCH_DEVICE");
    // An unknown device is refused with a different error from that of a talk the gateway turns
    // down.
    EXPECT_EQ(-1, SGW_StartDeviceTalk(m_login, &unknown));
    EXPECT_EQ(SGW_ERR_STREAM_REQ_REFUSED, SGW_GetLastError());
}

// Both cases return the same error, so only the log tells a refusal from a missing answer; the
// wrong line is therefore checked to be absent as well.
TEST_F(Talk, RefusedOrIncompleteAnswersFailTheStart)
{
    struct Case
    {
        int status;
        const char *line;
        const char *notLine;
    } cases[] = {
        {401, "Recv start talk rsp from %s failed!", "timeout!"},
        {-1, "Recv start talk rsp from %s timeout!", "failed!"}, // no "Status": waits out the (scaled) 5 s
    };
    for (const Case &c : cases) {
        // The answer that comes is waited for as shipped; the one that
        // never comes, 500 ms.
        sgw::SetTimeScaleForTest(10, 1000, c.status == -1 ? 100 : 1000);
        Gw().ClearRecords();
        Gw().Configure([&c](GatewayConfig &g) { g.talkStatus = c.status; });
        // The log keeps growing, so only the part written from here on belongs to this case.
        const size_t logBefore = LogText().size();
        SgwTalkRequest r = Request();
        EXPECT_EQ(-1, SGW_StartDeviceTalk(m_login, &r)) << c.status;
        EXPECT_EQ(SGW_ERR_TRANSMIT_FAIL, SGW_GetLastError()) << c.status;
        const std::string log = LogText().substr(logBefore);
        char expected[256];
        std::snprintf(expected, sizeof(expected), c.line, ("sgw:127.0.0.1:" + std::to_string(Gw().Port())).c_str());
        EXPECT_NE(std::string::npos, log.find(expected)) << log;
        EXPECT_EQ(std::string::npos, log.find(c.notLine)) << log;
        // A start that fails must also close the connection it opened and leave no talk in the
        // table.
        EXPECT_TRUE(Gw().WaitForClose(TalkConnection()));
        EXPECT_EQ(0u, CSgwClientHandle::Instance()->TalkCount());
    }
}

// The value in the gateway's answer selects how audio is sent: 0 gives XML messages of type 2, 1
// gives type 3 with a 16-byte header, and other values, here 7 and -1, give bare blocks of type 4.
TEST_F(Talk, AnswerSelectsTheModeOfSentAudio)
{
    const std::string block = Block(20);
    struct Case
    {
        int useRaw;
        uint16_t type;
    } cases[] = {{0, 2}, {1, 3}, {7, 4}, {-1, 4}};
    for (const Case &c : cases) {
        const int handle = Start(c.useRaw);
        // Read before the records are cleared, because clearing also drops the start message that
        // holds it.
        const std::string session = Gw().Frames("STARTVOICETALKORBROADCAST").back().Value("SessionID");
        Gw().ClearRecords();
        ASSERT_EQ(0, Send(handle, block)) << c.useRaw;
        // A successful send only means that the block was handed over; the gateway records it a
        // moment later.
        ASSERT_TRUE(WaitUntil([&] { return !OfType(c.type).empty(); })) << c.useRaw;
        const GatewayFrame f = OfType(c.type)[0];
        if (c.type == 2) {
            // Here the declaration is followed directly by the message, without the line end of
            // the start text. The 20 bytes make six groups of three and a rest of two, so the
            // Base64 text has 28 characters and ends in one equals sign.
            const std::string golden = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><Message>\r\n"
                                       "<DevId>0</DevId>\r\n"
                                       "<DevIndexCode>D1</DevIndexCode>\r\n"
                                       "<Pack type=\"PPVSP\">\r\n"
                                       "<PPVSPMessage>\r\n"
                                       "<Version>0.1</Version>\r\n"
                                       "<Sequence>1</Sequence>\r\n"
                                       "<CommandType>REQUEST</CommandType>\r\n"
                                       "<Command>VOICEDATA</Command>\r\n"
                                       "<Params>\r\n"
                                       "<SessionID>" +
                                       session +
                                       "</SessionID>\r\n"
                                       "<Chan>2</Chan>\r\n"
                                       "<FrameNum>1</FrameNum>\r\n"
                                       "<Data>AQgPFh0kKzI5QEdOVVxjanF4f4Y=</Data>\r\n"
                                       "</Params>\r\n"
                                       "</PPVSPMessage>\r\n"
                                       "</Pack>\r\n"
                                       "</Message>\r\n" +
                                       std::string(1, '\0');
            EXPECT_EQ(golden, f.body);
        } else if (c.type == 3) {
            const uint32_t s = static_cast<uint32_t>(std::stoll(session));
            // Bytes 8 to 11 hold the session number, highest byte first: session 258 would be 00
            // 00 01 02.
            const unsigned char head[16] = {0x41, 0x00, 0x00, 0x10, 0, 0, 0, 0, static_cast<unsigned char>(s >> 24),
                                            static_cast<unsigned char>(s >> 16), static_cast<unsigned char>(s >> 8),
                                            static_cast<unsigned char>(s), 0x00, 0x02, 0, 0};
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(head), 16) + block, f.body);
        } else {
            EXPECT_EQ(block, f.body) << c.useRaw;
        }
        EXPECT_EQ(0, SGW_StopDeviceTalk(m_login, handle));
    }
}

// Pushes good and bad frames in a row. What a talk accepts does not depend on its sending mode:
// this one sends type 3 but also hears types 2 and 4.
TEST_F(Talk, ReceivedAudioReachesTheCallback)
{
    Start(1); // raw blocks with the header
    const int conn = TalkConnection();
    auto frame = [](const std::string &body, uint16_t type) { return FakeGateway::Frame(body, 0, "NVP$", 1, type); };
    // The length 16 is given because the header contains zeros, at which a plain literal would
    // end.
    const std::string head("\x41\x00\x00\x10\0\0\0\0\0\0\0\0\0\x02\0\0", 16);
    const std::string audio320(320, 'Q'); // decodes to 240 bytes of 0x41 0x04 0x10
    // Of these seven frames three must be dropped: the one whose header begins with 0x42, the one
    // shorter than a header, and the one with 321 characters of audio. The final "end" shows that
    // the bad ones were passed over without ending the talk.
    std::string bytes = frame(head + "raw3", 3) + frame("\x42" + head.substr(1) + "bad3", 3) +
                        frame("\x41", 3) /* shorter than a header */ + frame("raw4", 4) +
                        frame(FakeGateway::VoiceData(audio320) + '\0', 2) +
                        frame(FakeGateway::VoiceData(audio320 + "Q") + '\0', 2) + frame("end", 4);
    // Sent as one run of bytes, so the receiver has to find the frame borders itself.
    Gw().Push(conn, bytes);
    ASSERT_TRUE(m_listener.WaitFor(4));
    const std::vector<Heard> heard = m_listener.Heards();
    ASSERT_EQ(4u, heard.size());
    EXPECT_EQ("raw3", heard[0].data);
    EXPECT_EQ("raw4", heard[1].data);
    // Four characters carry three bytes, so 320 become 320 / 4 * 3 = 240.
    EXPECT_EQ(240u, heard[2].data.size());
    EXPECT_EQ(std::string("\x41\x04\x10", 3), heard[2].data.substr(0, 3));
    EXPECT_EQ("end", heard[3].data);
    for (const Heard &h : heard) {
        EXPECT_EQ(3, h.voiceType); // the device's voice type
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&m_listener), h.user);
    }
}

// Too large, negative and null blocks must all fail before anything is sent, and the talk must
// still take a good block afterwards.
TEST_F(Talk, BlocksTheModeCannotCarryGive1003AndSendNothing)
{
    struct Case
    {
        // In mode 1 the 16-byte header counts: 1008 + 16 = 1024 fits and 1009 + 16 does not. Bare
        // blocks may use all 1024. In mode 0 a block of 1024 bytes alone grows to 1368 Base64
        // characters.
        int useRaw;
        size_t largest; // accepted
        size_t refused;
    } cases[] = {{1, 1008, 1009}, {7, 1024, 1025}, {0, 100, 1024}};
    for (const Case &c : cases) {
        const int handle = Start(c.useRaw);
        Gw().ClearRecords();
        EXPECT_EQ(-1, Send(handle, Block(c.refused))) << c.useRaw;
        EXPECT_EQ(SGW_ERR_PARA_INVALID, SGW_GetLastError());
        // A negative length with a valid pointer; the next one is the opposite, a valid length
        // with no data.
        SgwTalkData bad{handle, -1, reinterpret_cast<const uint8_t *>("x")};
        EXPECT_EQ(-1, SGW_SendTalkData(m_login, &bad));
        EXPECT_EQ(SGW_ERR_PARA_INVALID, SGW_GetLastError());
        SgwTalkData null{handle, 4, nullptr};
        EXPECT_EQ(-1, SGW_SendTalkData(m_login, &null));
        EXPECT_EQ(SGW_ERR_PARA_INVALID, SGW_GetLastError());
        EXPECT_EQ(0, Send(handle, Block(c.largest))) << c.useRaw;
        ASSERT_TRUE(WaitUntil([&] { return !OfType(c.useRaw == 0 ? 2 : c.useRaw == 1 ? 3 : 4).empty(); }));
        // Exactly one frame: the three refused blocks would have been recorded here as well.
        EXPECT_EQ(1u, OfType(c.useRaw == 0 ? 2 : c.useRaw == 1 ? 3 : 4).size()); // only the accepted block
        EXPECT_EQ(0, SGW_StopDeviceTalk(m_login, handle));
    }
    // The largest block of mode 0 whose message fits with its zero.
    const int handle = Start(0);
    Gw().ClearRecords();
    size_t largest = 0;
    // Tries every size in the range; largest ends as the last one accepted, without the test
    // having to know the exact limit.
    for (size_t n = 300; n < 800; ++n) {
        if (Send(handle, Block(n)) == 0)
            largest = n;
    }
    ASSERT_TRUE(WaitUntil([&] { return !OfType(2).empty(); }));
    // The body includes the closing zero, so message and zero together must stay within 1024.
    for (const GatewayFrame &f : OfType(2))
        EXPECT_LE(f.body.size(), 1024u);
    EXPECT_GT(largest, 300u);
    EXPECT_LT(largest, 800u);
}

TEST_F(Talk, SeventeenthTalkGives1501)
{
    std::vector<int> handles;
    // Sixteen talks fill every place there is.
    for (int i = 0; i < 16; ++i)
        handles.push_back(Start());
    // Forgets the sixteen starts, so the empty list below proves that the seventeenth was refused
    // without asking the gateway.
    Gw().ClearRecords();
    SgwTalkRequest r = Request();
    EXPECT_EQ(-1, SGW_StartDeviceTalk(m_login, &r));
    EXPECT_EQ(SGW_ERR_TALK_START_FAIL, SGW_GetLastError());
    EXPECT_TRUE(Gw().Frames("STARTVOICETALKORBROADCAST").empty());
    for (int h : handles)
        EXPECT_EQ(0, SGW_StopDeviceTalk(m_login, h));
    EXPECT_GE(Start(), 0); // room again
}

// More refused starts than there are places: each gives its place back, so
// the later ones still reach the gateway and all sixteen talks start after.
TEST_F(Talk, RefusedStartsGiveTheirPlacesBack)
{
    Gw().Configure([](GatewayConfig &c) { c.talkStatus = 401; });
    for (int i = 0; i < 17; ++i) {
        SgwTalkRequest r = Request();
        // If a refused start kept its place, the seventeenth, i = 16, would find none free and
        // fail with SGW_ERR_TALK_START_FAIL instead of the transmit error.
        ASSERT_EQ(-1, SGW_StartDeviceTalk(m_login, &r)) << "start " << i;
        ASSERT_EQ(SGW_ERR_TRANSMIT_FAIL, SGW_GetLastError()) << "start " << i;
    }
    EXPECT_EQ(17u, Gw().Frames("STARTVOICETALKORBROADCAST").size());
    EXPECT_EQ(0u, CSgwClientHandle::Instance()->TalkCount());

    Gw().Configure([](GatewayConfig &c) { c.talkStatus = 200; });
    std::vector<int> handles;
    // All sixteen places must be usable after the refusals, not just one.
    for (int i = 0; i < 16; ++i)
        handles.push_back(Start());
    for (int h : handles)
        EXPECT_EQ(0, SGW_StopDeviceTalk(m_login, h));
}

TEST_F(Talk, StopWhoseMessageCannotBeSentReturnsZeroWith1005)
{
    const int handle = Start();
    // Silent from now on, and dropped after 600 ms of that silence.
    sgw::SetTimeScaleForTest(10, 10, 1000);
    Gw().Configure([](GatewayConfig &c) { c.answerHeartbeat = false; });
    // Waits until the client itself has noticed the silence and dropped the connection; before
    // that a send could still succeed.
    ASSERT_TRUE(WaitUntil([&] { return LogText().find("Heartbeat timeout, disconnect with sgw!") != std::string::npos; }));
    EXPECT_EQ(-1, Send(handle, "abc"));
    EXPECT_EQ(SGW_ERR_TRANSMIT_FAIL, SGW_GetLastError());
    // The return value tells that the talk is gone, the last error that the gateway was not told.
    // The handle is used up either way.
    EXPECT_EQ(0, SGW_StopDeviceTalk(m_login, handle));
    EXPECT_EQ(SGW_ERR_TRANSMIT_FAIL, SGW_GetLastError());
    EXPECT_NE(std::string::npos, LogText().find("Send stop talk msg to " + Log(" failed!")));
    EXPECT_TRUE(Gw().Frames("STOPVOICETALKORBROADCAST").empty());
    EXPECT_EQ(0u, CSgwClientHandle::Instance()->TalkCount());
}

TEST_F(Talk, StopOrFailedStartWhileAnswersArriveIsClean)
{
    // Answers and audio keep coming while the talk stops.
    for (int round = 0; round < 5; ++round) {
        // Mode 2 sends bare blocks; the incoming frames below are of types 2 and 4 all the same.
        const int handle = Start(2);
        const int conn = TalkConnection();
        std::atomic<bool> stop{false};
        std::thread pusher([&] {
            // Another start answer, which nobody waits for any more, then audio in XML form and a
            // bare block, so that each kind of arrival can meet the stop.
            const std::string bytes =
                FakeGateway::Frame(FakeGateway::TalkAnswer("STARTVOICETALKORBROADCAST", 200, 1) + '\0', 0, "NVP$", 1,
                                   2) +
                FakeGateway::Frame(FakeGateway::VoiceData("AAAA") + '\0', 0, "NVP$", 1, 2) +
                FakeGateway::Frame("late", 0, "NVP$", 1, 4);
            while (!stop.load()) {
                Gw().Push(conn, bytes);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        // Lets audio flow before the stop. The listener keeps its blocks over the rounds, so the
        // number wanted grows: 1, 3, 5, 7, 9.
        m_listener.WaitFor(static_cast<size_t>(round) * 2 + 1);
        // The pusher is still running here; stopping it first would remove the overlap this test
        // is about.
        EXPECT_EQ(0, SGW_StopDeviceTalk(m_login, handle));
        stop = true;
        // Joined within the round, because the thread uses the flag and the connection number of
        // this round.
        pusher.join();
    }

    // The start gives up while the answer is on its way.
    Gw().On("STARTVOICETALKORBROADCAST", [](const GatewayFrame &) { return GatewayReply::None(); });
    // Forgets the earlier starts, or the thread below would take an old connection for the new
    // one.
    Gw().ClearRecords();
    std::atomic<bool> done{false};
    std::thread late([&] {
        // The connection is known only once the gateway has received the start, while the main
        // thread is blocked waiting for the answer.
        WaitUntil([&] { return !Gw().Frames("STARTVOICETALKORBROADCAST").empty(); });
        const int conn = TalkConnection();
        while (!done.load()) {
            // Repeated until the start has returned, so that some answer falls close to the moment
            // at which it gives up.
            Gw().Push(conn, FakeGateway::Frame(FakeGateway::TalkAnswer("STARTVOICETALKORBROADCAST", 200, 0) + '\0', 0,
                                               "NVP$", 1, 2));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    SgwTalkRequest r = Request();
    const int handle = SGW_StartDeviceTalk(m_login, &r); // either outcome is fine; nothing may break
    done = true;
    late.join();
    // If an answer came in time there is a talk, which must then be stopped like any other.
    if (handle >= 0) {
        EXPECT_EQ(0, SGW_StopDeviceTalk(m_login, handle));
    }
}

// A host may end a talk from the talk's own data callback: with a stop, or
// by stopping the whole library. The talk's receive loop must not outlive
// the talk (AddressSanitizer saw it read the freed talk) and its threads go.
TEST_F(Talk, EndedFromItsOwnCallback)
{
    for (SelfEnding::How how : {SelfEnding::Stop, SelfEnding::Fini}) {
        SCOPED_TRACE(how == SelfEnding::Stop ? "stop" : "fini");
        // A round that shut the library down leaves no login behind, so the next one has to begin
        // anew; this keeps the rounds independent of their order.
        if (!sgw::IsInited()) {
            ASSERT_EQ(0, SGW_Init());
            m_login = Login();
        }
        Gw().ClearRecords();
        // Taken with the login in place and before the talk starts, so threads added by the talk
        // show up as a difference.
        const int threadsBefore = ThreadCount();
        SelfEnding host;
        host.how = how;
        host.login = m_login;
        SgwTalkRequest r = Request();
        r.pfnTalkData = &SelfEnding::Callback;
        r.uUser = reinterpret_cast<uintptr_t>(&host);
        Gw().Configure([](GatewayConfig &c) { c.talkUseRawVoiceData = 2; });
        // Stored before any audio is pushed, so the callback finds a valid handle.
        host.talk = SGW_StartDeviceTalk(m_login, &r);
        ASSERT_GE(host.talk.load(), 0) << LogText();
        const int conn = TalkConnection();
        // Two blocks: the second arrives after the callback ended the talk
        // and must reach nobody.
        const std::string block = FakeGateway::Frame("voice", 0, "NVP$", 1, 4);
        // Sent together, so the second block may already be in the receive buffer when the
        // callback for the first one ends the talk.
        Gw().Push(conn, block + block);

        ASSERT_TRUE(host.WaitForCall());
        EXPECT_TRUE(Gw().WaitForClose(conn));
        // The thread that ran the callback cannot join itself, so its end is waited for. Fewer
        // threads than before are fine, as a shutdown may end others too.
        EXPECT_TRUE(WaitUntil([&] { return ThreadCount() <= threadsBefore; }))
            << ThreadCount() << " threads, " << threadsBefore << " before";
        // The callback writes these fields on another thread, so they are read under the same
        // mutex.
        std::lock_guard<std::mutex> lock(host.mutex);
        EXPECT_EQ(1, host.calls);
        EXPECT_EQ(0, host.result);
        if (how == SelfEnding::Stop) {
            // Ending the talk from the callback must still tell the gateway, just like a stop from
            // outside.
            EXPECT_EQ(1u, Gw().Frames("STOPVOICETALKORBROADCAST").size());
            EXPECT_EQ(0u, CSgwClientHandle::Instance()->TalkCount());
            EXPECT_EQ(-1, SGW_StopDeviceTalk(m_login, host.talk.load()));
            EXPECT_EQ(SGW_ERR_TALK_HANDLE_NOEXIST, SGW_GetLastError());
        } else {
            // The shutdown has to be complete even though it was called from one of the library's
            // own threads.
            EXPECT_FALSE(sgw::IsInited());
            EXPECT_FALSE(CSgwClientHandle::Exists()); // no talk left anywhere
        }
    }
}

// Starts at the same moment share the limit of 16 talks.
TEST_F(Talk, TwentyStartsAtOnceGiveAtMostSixteenTalks)
{
    // Mutex, condition and flag form a gate that holds all starters back until every thread
    // exists, so their starts really overlap.
    std::mutex mutex;
    std::condition_variable cv;
    bool go = false;
    // Each thread writes only the element with its own index, and the test reads after the joins,
    // so no lock is needed.
    std::vector<int> handles(20, -1);
    std::vector<int> errors(20, 0);
    std::vector<std::thread> starters;
    for (size_t i = 0; i < handles.size(); ++i) {
        // The index is captured by value; by reference all threads would share the changing loop
        // variable.
        starters.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lock(mutex);
                cv.wait(lock, [&] { return go; });
            }
            SgwTalkRequest r = Request();
            handles[i] = SGW_StartDeviceTalk(m_login, &r);
            // Read on the thread that made the start; the checks below rely on each thread seeing
            // the error of its own call.
            errors[i] = SGW_GetLastError();
        });
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the lock, so a starter cannot test the flag and then sleep through the signal.
        go = true;
    }
    cv.notify_all();
    for (std::thread &t : starters)
        t.join();
    int started = 0;
    for (size_t i = 0; i < handles.size(); ++i) {
        if (handles[i] >= 0) {
            ++started;
            EXPECT_EQ(0, errors[i]);
        } else {
            // The four left over must fail for lack of a place, not through a connection problem.
            EXPECT_EQ(SGW_ERR_TALK_START_FAIL, errors[i]);
        }
    }
    // Exactly sixteen: more would break the limit, fewer would mean that starts running at once
    // took places they did not use.
    EXPECT_EQ(16, started);
    EXPECT_EQ(16u, CSgwClientHandle::Instance()->TalkCount());
    EXPECT_EQ(16u, Gw().Frames("STARTVOICETALKORBROADCAST").size()); // the others never reached the gateway
    for (int h : handles) {
        if (h >= 0) {
            EXPECT_EQ(0, SGW_StopDeviceTalk(m_login, h));
        }
    }
    // Succeeds only if places were given back, since all sixteen were taken before the stops.
    EXPECT_GE(Start(), 0); // every place came back
}
