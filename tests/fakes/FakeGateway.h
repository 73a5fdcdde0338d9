#pragma once
// A video access gateway for the gateway client's tests and benchmarks. It
// listens on 127.0.0.1 on a port of its own, reads frames ("NVP$", total
// length, sequence, mark, reserved, type, body), records every connection,
// frame and close, and answers each request by the command it names
// ("Command" in "Pack" or in "PPVSPMessage"): first with a reply scripted
// once for that command, then with a handler set for it, then with its
// default reply in the gateway's reply forms. A request without a command is
// passed through: its body comes back as the reply. On long connections it
// answers heartbeats (type 1) and talk requests (type 2) in their own
// types, takes raw audio (types 3 and 4) without an answer, and sends what
// a test pushes at any time.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EventBound.h"

namespace fakes {

class ParsedXml; // a request's XML, parsed once per frame

struct GatewayFrame
{
    int connection = 0;
    std::string magic; // the first four bytes as received
    uint32_t total = 0;
    uint32_t sequence = 0;
    uint8_t mark = 0;
    uint8_t reserved = 0;
    uint16_t type = 0;
    std::string body;    // total - 16 bytes as received (the request's NUL included)
    std::string command; // empty: the request names none

    // The body up to its first zero byte.
    std::string Text() const;
    // Text of the first element of that name in document order; "" when absent.
    std::string Value(const std::string &name) const;
    bool Has(const std::string &name) const;
    // Names of the child elements of the first element of that name.
    std::vector<std::string> Children(const std::string &name) const;
};

struct GatewayEvent
{
    enum Kind { Open, Frame, Close };
    Kind kind;
    int connection;
    bool byServer; // Close: the gateway closed it (scripted), not the client
};

struct GatewayReply
{
    enum Kind { Xml, Raw, Nothing, CloseConnection };
    Kind kind = Nothing;
    std::string bytes;
    bool closeAfter = false;
    uint16_t type = 0; // message type of an XML body's frame

    // An XML body, framed (sequence of the request) with a zero byte after it.
    static GatewayReply Body(const std::string &xml, uint16_t type = 0);
    // Bytes sent as they are (a frame made by the test, or anything else).
    static GatewayReply Bytes(const std::string &raw, bool closeAfter = false);
    static GatewayReply None();
    static GatewayReply Close();
};

struct FakeChannel
{
    int num = 1; // as the gateway numbers them (from 1)
    std::string name;
    std::string indexCode;
    int streamTransform = 0;
    int sgwTransmitStream = 0;
    int streamTransType = 0;
};

struct FakeDevice
{
    std::string indexCode;
    std::string name; // UTF-8
    std::string groupId;
    std::string addr;
    int port = 8000;
    std::string user;
    std::string password; // plain; encrypted in replies of a "Version" above 2.0
    std::string multicast;
    int devId = 1;
    int type = 0;
    int regType = 0;
    int voiceType = 0;
    int network = 1; // what the status queries answer
    bool failInfo = false; // its "GET_DEVICE_INFO" is refused (status 404)
    std::vector<FakeChannel> channels;
};

struct FakeGroup
{
    std::string id;
    std::string name; // UTF-8
};

struct FakeSegment
{
    std::string begin = "2024-03-05T06:07:08.000Z";
    std::string end = "2024-03-05T07:07:08.000Z";
    std::string fileName;
    std::string vodUrl;
    std::string recordType = "1";
    int mediaDataLen = 0;
};

// What "GET_RECORD_CONFIG" answers, day by day.
struct FakeRecordSchedule
{
    int record = 1;
    int postRecordTime = 5;
    int preRecordTime = 10;
    int recorderDuration = 30;
    int redundancyRec = 0;
    int audioRec = 1;
    std::string plans[7];
    int allDayRecord[7] = {};
    std::string allDayRecordType[7];
};

struct GatewayConfig
{
    std::string user = "admin";
    std::string password = "12345";
    std::string vtduIp = "127.0.0.1";
    int vtduPort = 7554;

    std::vector<FakeGroup> groups;
    std::vector<FakeDevice> devices; // in page order
    int totalPage = -1;              // -1: from the devices and the page size asked
    std::string infoVersion = "2.0"; // "Version" of device and camera descriptions
    unsigned char passwordKey[16] = {};
    unsigned char passwordIv[16] = {};

    // Configuration blocks answered by "GETDEVICECONFIG", by "ConfigCmd"
    // (the block's whole XML, e.g. "<MOTIONCFG>...</MOTIONCFG>").
    std::map<std::string, std::string> configBlocks;
    // "GETIMAGEPARAM": Hue, Contrast, Bright, Saturation as the device has them.
    int image[4] = {50, 100, 150, 250};
    // "PTZ_CONTROL" 104: the cruise route read back.
    std::vector<int> cruisePoints; // preset, dwell, speed per point
    std::map<int, int> alarmOut;   // "IoIndex" -> status
    std::string picture = "JPEGDATA";

    // Long connections.
    bool answerHeartbeat = true;     // "HEARTBEAT_RSP" as type 1
    int talkStatus = 200;            // of the talk start answer; -1: no "Status"
    int talkUseRawVoiceData = 0;     // -1: no "UseRawVoiceData"
    std::vector<FakeSegment> segments; // "QUERY_RECORD_FILE": one reply, "EndFlag" true
    FakeRecordSchedule schedule;
};

class FakeGateway
{
public:
    FakeGateway();
    ~FakeGateway();
    FakeGateway(const FakeGateway &) = delete;
    FakeGateway &operator=(const FakeGateway &) = delete;

    bool Ok() const { return m_listen >= 0; }
    uint16_t Port() const { return m_port; }

    // Changes the configuration under the gateway's lock.
    void Configure(const std::function<void(GatewayConfig &)> &change);
    void Once(const std::string &command, GatewayReply reply);
    void On(const std::string &command, std::function<GatewayReply(const GatewayFrame &)> handler);

    std::vector<GatewayFrame> Frames();
    std::vector<GatewayFrame> Frames(const std::string &command);
    std::vector<GatewayEvent> Events();
    void ClearRecords();
    // Waits until pred holds for the events (checked at every new event).
    bool WaitForEvents(const std::function<bool(const std::vector<GatewayEvent> &)> &pred,
                       int timeoutMs = talvix::test::kEventBoundMs);
    bool WaitForClose(int connection, int timeoutMs = talvix::test::kEventBoundMs);

    // Reply texts in the gateway's forms, each element on a line of its own.
    // params: the inner text of "Params".
    static std::string TgwReply(const std::string &command, int status, const std::string &description,
                                const std::string &params, const std::string &version = "3.0");
    static std::string PpvspReply(const std::string &command, int status, const std::string &description,
                                  const std::string &params);
    // inner: what follows "Result" inside "Pack".
    static std::string MediaReply(const std::string &command, int resultId, const std::string &description,
                                  const std::string &inner);
    // A frame: head with the given magic and total (0: 16 + body size).
    static std::string Frame(const std::string &body, uint32_t total = 0, const std::string &magic = "NVP$",
                             uint32_t sequence = 1, uint16_t type = 0);
    // The binary reply of "CAPTUREPICTURE_REQ": status and announced length
    // big-endian in a 72-byte head, then the picture.
    static std::string CaptureBlock(uint32_t status, uint32_t announced, const std::string &picture);
    // "PassWord" as a gateway above "Version" 2.0 sends it.
    static std::string EncryptPassword(const std::string &plain, const unsigned char key[16],
                                       const unsigned char iv[16]);

    // Long connections: bytes sent on a connection from the gateway's thread
    // (after what it is sending now); dropped when the connection is gone.
    void Push(int connection, const std::string &bytes);
    // The same without a copy: the bytes are shared until they are sent.
    void Push(int connection, std::shared_ptr<const std::string> bytes);
    // The last connection opened (0: none yet).
    int LastConnection();
    // A message of a talk connection ("Pack" / "PPVSPMessage" with
    // "Version", "CommandType", "WhichCommand", then inner).
    static std::string TalkMessage(const std::string &name, const std::string &inner,
                                   const std::string &commandType = "RESPONSE");
    // A talk start or stop answer; -1 leaves out "Status" or "UseRawVoiceData".
    static std::string TalkAnswer(const std::string &command, int status, int useRawVoiceData);
    // "VOICEDATA" from the device, with its Base64 text.
    static std::string VoiceData(const std::string &base64);
    static std::string HeartbeatReply(const std::string &command = "HEARTBEAT_RSP");
    // A "QUERY_RECORD_FILE" reply with the segments and "EndFlag".
    static std::string RecordReply(const std::vector<FakeSegment> &segments, bool endFlag, int status = 200,
                                   const std::string &description = "OK");

private:
    struct Conn
    {
        int id;
        std::string in;
    };

    enum Outcome { Open, ClientClosed, ServerCloses };

    void Run();
    void Accept();
    Outcome Serve(int fd, Conn &conn);
    GatewayReply Answer(const GatewayFrame &frame, const ParsedXml &request);
    GatewayReply Default(const GatewayFrame &frame, const ParsedXml &request, const GatewayConfig &config);
    // The long connections' commands; false for any other.
    static bool LongConnectionDefault(const GatewayFrame &frame, const GatewayConfig &config, GatewayReply *reply);
    void SendPushes();
    void Record(const GatewayEvent &event, const GatewayFrame *frame = nullptr);
    void CloseConn(int fd, bool byServer);

    int m_listen = -1;
    uint16_t m_port = 0;
    int m_wake[2] = {-1, -1};
    // Readiness of the listener, the wake pipe and every connection: one
    // wait costs the same however many connections the client leaves open
    // until its idle pass closes them.
    int m_epoll = -1;
    std::thread m_thread;
    std::map<int, Conn> m_conns; // server thread only
    int m_nextId = 1;

    std::mutex m_mutex;
    std::condition_variable m_cv;
    // Replaced whole by Configure: a request reads the one it finds without
    // a copy.
    std::shared_ptr<const GatewayConfig> m_config = std::make_shared<GatewayConfig>();
    std::map<std::string, std::deque<GatewayReply>> m_once;
    std::map<std::string, std::function<GatewayReply(const GatewayFrame &)>> m_handlers;
    std::vector<GatewayFrame> m_frames;
    std::vector<GatewayEvent> m_events;
    std::vector<std::pair<int, std::shared_ptr<const std::string>>> m_pushes;
};

} // namespace fakes
