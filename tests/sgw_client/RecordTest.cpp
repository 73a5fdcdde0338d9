// Record search and record configuration against the fake gateway.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "GatewayFixture.h"
#include "LongConnSupport.h"

using fakes::FakeGateway;
using fakes::FakeSegment;
using fakes::GatewayConfig;
using fakes::GatewayFrame;
using fakes::GatewayReply;
using sgwtest::GatewayFixture;
using sgwtest::SetText;
using sgwtest::WaitUntil;

namespace {

// Start of each request text compared in these tests, up to the command. The sequence stays 1 even
// for the set that follows seven gets on the same login, so it can be a fixed part of the text.
// The constants below are built from this one, so it has to be defined before them.
const std::string kGatewayHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
                                 "<Message>\r\n"
                                 "<Pack type=\"TGW\">\r\n"
                                 "<Version>0.1</Version>\r\n"
                                 "<Sequence>1</Sequence>\r\n"
                                 "<CommandType>REQUEST</CommandType>\r\n";
// The body on the wire includes a closing zero byte. It is added as a string of length one,
// because a zero written inside the literal would end the text there and be lost.
const std::string kGatewayTail = "</Params>\r\n</Pack>\r\n</Message>\r\n" + std::string(1, '\0');

// Belongs to the camera and times that Condition and Smart fill in; a change there has to be made
// here too.
const std::string kSearchHead = kGatewayHead + "<Command>QUERY_RECORD_FILE</Command>\r\n"
                                               "<Params>\r\n"
                                               "<ChanIndexCode>CAM1</ChanIndexCode>\r\n"
                                               "<BeginTime>2024-03-05T06:07:08.000Z</BeginTime>\r\n"
                                               "<EndTime>2024-03-06T00:00:09.000Z</EndTime>\r\n";

// The seventh field is set to 99 so that it would show if it reached a request. The expected texts
// have .000 as milliseconds, so it must not be sent.
SgwTime Time(int y, int mo, int d, int h, int mi, int s)
{
    return SgwTime{y, mo, d, h, mi, s, 99};
}

// All segments share one end time and size; only begin, name and type vary between calls. Tests
// that look at the end time expect hour 23 from here.
FakeSegment Segment(const std::string &begin, const std::string &name, const std::string &type = "1")
{
    FakeSegment s;
    s.begin = begin;
    s.end = "2024-03-05T23:00:00.000Z";
    s.fileName = name;
    s.vodUrl = "rtsp://127.0.0.1/" + name;
    s.recordType = type;
    s.mediaDataLen = 1000;
    return s;
}

class Record : public GatewayFixture
{
protected:
    void SetUp() override
    {
        GatewayFixture::SetUp();
        m_login = Login();
    }

    // Month, day, hour, minute and second of the begin are single digits, so the request only
    // matches if each is padded with a zero, as in 2024-03-05T06:07:08.
    SgwFindCondition Condition(int type = 1)
    {
        SgwFindCondition c;
        std::memset(&c, 0, sizeof(c));
        SetText(c.szCameraIndexCode, "CAM1");
        c.iRecordType = type;
        c.stBeginTime = Time(2024, 3, 5, 6, 7, 8);
        c.stEndTime = Time(2024, 3, 6, 0, 0, 9);
        return c;
    }

    // Uses the same camera and times as Condition, so both kinds of search share one expected
    // head. The area stays zero; a test fills in the part its type needs.
    SgwSmartFindCondition Smart(int type)
    {
        SgwSmartFindCondition c;
        std::memset(&c, 0, sizeof(c));
        SetText(c.szCameraIndexCode, "CAM1");
        c.iConditionType = type;
        c.stBeginTime = Time(2024, 3, 5, 6, 7, 8);
        c.stEndTime = Time(2024, 3, 6, 0, 0, 9);
        c.iSensitivity = 4;
        return c;
    }

    int Find(int type = 1)
    {
        SgwFindCondition c = Condition(type);
        return SGW_FindRecordFiles(m_login, &c);
    }

    // Pushes a reply frame (type 0) on the search's connection.
    void PushReply(const std::string &xml, const std::string &before = std::string())
    {
        // The reply has to go out on the connection of the latest search request, as each search
        // has its own. The text in "before" is put on the wire as it is, ahead of the frame, which
        // lets a test send bytes that are no frame.
        Gw().Push(Gw().Frames("QUERY_RECORD_FILE").back().connection,
                  before + FakeGateway::Frame(xml + '\0', 0, "NVP$", 1, 0));
    }

    // The receive thread works in order: once a reply that cannot be read
    // was logged, everything pushed before it was filed.
    void PushMarkerAndWait()
    {
        // The log may already hold this line from an earlier step, so the wait is for the count to
        // grow and not for the line to appear. The count must be taken before the push, or a quick
        // receive thread could log the line first and the wait would never end in success.
        const size_t before = sgwtest::Count(LogText(), "ParseFindRecordFileRsp failed!");
        PushReply("<NotAReply/>");
        // A failed ASSERT in a helper leaves only the helper; the test that called it goes on with
        // its remaining checks.
        ASSERT_TRUE(WaitUntil([&] { return sgwtest::Count(LogText(), "ParseFindRecordFileRsp failed!") > before; }));
    }

    int m_login = -1;
};

} // namespace

// ---------------------------------------------------------------- search

TEST_F(Record, SegmentsComeOutOnceInBeginOrderWhateverTheReplies)
{
    // The first reply lists 12:00 before 08:00 and does not end the search, so the order has to
    // come from the begin times and more segments may follow.
    Gw().Once("QUERY_RECORD_FILE",
              GatewayReply::Body(FakeGateway::RecordReply({Segment("2024-03-05T12:00:00.000Z", "c.mp4", "H"),
                                                           Segment("2024-03-05T08:00:00.000Z", "a.mp4", "2")},
                                                          false)));
    const int find = Find();
    ASSERT_GE(find, 0) << LogText();
    EXPECT_EQ(0, SGW_GetLastError());
    const GatewayFrame request = Gw().Frames("QUERY_RECORD_FILE").back();
    // Requests travel as frame type 2, while the replies pushed by PushReply have type 0.
    EXPECT_EQ(2, request.type);
    EXPECT_EQ(kSearchHead + "<RecType>1</RecType>\r\n" + kGatewayTail, request.body);
    EXPECT_NE(std::string::npos,
              LogText().find("FindRecordFiles chan:CAM1 file handle:" + std::to_string(find) + " success!"));

    // A later reply repeats a segment and brings an earlier one; garbage and
    // a broken head stand between the frames.
    PushReply(FakeGateway::RecordReply({Segment("2024-03-05T08:00:00.000Z", "a.mp4", "2"),
                                        Segment("2024-03-05T10:00:00.000Z", "b.mp4", "Z")},
                                       true),
              "garbage" + FakeGateway::Frame("broken", 0, "NVQ$"));
    // Reading must not start before the second reply is filed. Otherwise a and c, already there
    // from the first one, could be handed out before b arrives, and b at 10:00 would come after c
    // at 12:00.
    PushMarkerAndWait();

    std::vector<std::string> names;
    SgwRecordSegment s;
    // The loop stops at the first call that does not return 0. That happens at the end of the
    // search and on an error alike, so only the last error, checked next, tells them apart.
    while (SGW_FindNextRecordFile(find, &s) == 0)
        names.push_back(s.szFileName);
    EXPECT_EQ(0, SGW_GetLastError()); // the search ended
    EXPECT_EQ((std::vector<std::string>{"a.mp4", "b.mp4", "c.mp4"}), names);
    EXPECT_EQ(0, SGW_CloseFindRecord(find));
}

TEST_F(Record, SegmentFieldsAreRead)
{
    // Each value here tests one conversion: times with and without milliseconds, two texts longer
    // than their fields, and a type given as a letter.
    FakeSegment seg = Segment("2024-03-05T08:09:10.000Z", "a.mp4", "C");
    seg.end = "2024-03-05T09:10:11Z";
    seg.fileName = std::string(200, 'f');
    seg.vodUrl = std::string(300, 'u');
    seg.mediaDataLen = 123456;
    Gw().Once("QUERY_RECORD_FILE", GatewayReply::Body(FakeGateway::RecordReply({seg}, true)));
    const int find = Find();
    ASSERT_GE(find, 0);
    SgwRecordSegment s;
    // The fill shows which bytes the call writes itself. The reserved bytes and the seventh time
    // field must come back as zero, so they cannot simply be left alone.
    std::memset(&s, 0x5A, sizeof(s));
    ASSERT_EQ(0, SGW_FindNextRecordFile(find, &s));
    // Of 200 characters 127 are kept and of 300 characters 255, each followed by a zero.
    EXPECT_EQ(std::string(127, 'f'), std::string(s.szFileName));
    EXPECT_EQ(std::string(255, 'u'), std::string(s.szVodUrl));
    EXPECT_EQ(123456, s.iMediaDataLen);
    // Letters go on after the digits, with A as 10, so C is 12.
    EXPECT_EQ(12, s.iRecordType); // "C"
    // Comparing seven ints in one go covers the order of the time's fields as well as their
    // values. The end time had no milliseconds in the reply and still gets 0 as its last field.
    const int begin[7] = {2024, 3, 5, 8, 9, 10, 0};
    const int end[7] = {2024, 3, 5, 9, 10, 11, 0};
    EXPECT_EQ(0, std::memcmp(begin, &s.stBeginTime, sizeof(begin)));
    EXPECT_EQ(0, std::memcmp(end, &s.stEndTime, sizeof(end)));
    EXPECT_EQ(std::string(400, '\0'), std::string(reinterpret_cast<const char *>(s.byReserved), 400));
    EXPECT_EQ(-1, SGW_FindNextRecordFile(find, &s));
    EXPECT_EQ(0, SGW_GetLastError());
    // The handle came from the plain search but is closed with the smart one's function: handles
    // of both kinds are interchangeable here.
    EXPECT_EQ(0, SGW_CloseSmartSearchRecord(find));
}

// No segments is a result and not a failure: the search still gets a handle, and the first call
// for a segment reports the end with -1 and error 0. The smart variant gives the same answer for
// this handle.
TEST_F(Record, EndedSearchWithoutSegmentsStartsAndEnds)
{
    Gw().Once("QUERY_RECORD_FILE", GatewayReply::Body(FakeGateway::RecordReply({}, true)));
    const int find = Find();
    ASSERT_GE(find, 0);
    EXPECT_EQ(0, SGW_GetLastError());
    SgwRecordSegment s;
    EXPECT_EQ(-1, SGW_FindNextRecordFile(find, &s));
    EXPECT_EQ(0, SGW_GetLastError());
    SgwSmartRecordSegment smart;
    EXPECT_EQ(-1, SGW_SmartSearchNextRecordFile(find, &smart));
    EXPECT_EQ(0, SGW_GetLastError());
    // The connection number is taken before the close, to check afterwards that closing the search
    // also closes its connection.
    const int conn = Gw().Frames("QUERY_RECORD_FILE").back().connection;
    EXPECT_EQ(0, SGW_CloseFindRecord(find));
    EXPECT_TRUE(Gw().WaitForClose(conn));
    // Once closed, the handle is unknown. Reading from it and closing it again both give
    // SGW_ERR_PARA_INVALID, unlike the end of a search, which leaves the error at 0.
    EXPECT_EQ(-1, SGW_FindNextRecordFile(find, &s));
    EXPECT_EQ(SGW_ERR_PARA_INVALID, SGW_GetLastError());
    EXPECT_EQ(-1, SGW_CloseFindRecord(find));
    EXPECT_EQ(SGW_ERR_PARA_INVALID, SGW_GetLastError());
}

TEST_F(Record, NextWaitsForAReplyThenTimesOut)
{
    // The reply brings one segment without ending the search, so after that segment the next call
    // has to wait and cannot report the end.
    Gw().Once("QUERY_RECORD_FILE",
              GatewayReply::Body(FakeGateway::RecordReply({Segment("2024-03-05T08:00:00.000Z", "a.mp4")}, false)));
    const int find = Find();
    ASSERT_GE(find, 0);
    SgwRecordSegment s;
    ASSERT_EQ(0, SGW_FindNextRecordFile(find, &s));
    // A reply without new segments arrives around the wait: call again.
    PushReply(FakeGateway::RecordReply({}, false));
    // A reply that brings nothing new still ends the wait. SGW_ERR_RECORD_NOT_READY means that the
    // search goes on, in contrast to error 0 for its end.
    EXPECT_EQ(-1, SGW_FindNextRecordFile(find, &s));
    EXPECT_EQ(SGW_ERR_RECORD_NOT_READY, SGW_GetLastError());
    // Nothing more within the (scaled) 9 s: 900 ms.
    sgw::SetTimeScaleForTest(10, 1000, 100);
    EXPECT_EQ(-1, SGW_FindNextRecordFile(find, &s));
    EXPECT_EQ(SGW_ERR_TRANSMIT_FAIL, SGW_GetLastError());
    EXPECT_NE(std::string::npos, LogText().find("FindNextRecordFile failed, timeout!"));
    // A timeout does not end the search: the handle stays valid and still has to be closed by the
    // caller.
    EXPECT_EQ(0, SGW_CloseFindRecord(find));
}

// Silence, a refusal and a closed connection all look the same to the caller: the start fails with
// SGW_ERR_TRANSMIT_FAIL and the timeout is logged. The gateway's 404 is not passed on as the last
// error.
TEST_F(Record, FirstReplyFailures)
{
    struct Case
    {
        const char *name;
        GatewayReply reply;
        std::string line;
    } cases[] = {
        {"no reply", GatewayReply::None(), "Recv record files info rsp from sgw:127.0.0.1:%d timeout!"},
        {"refused", GatewayReply::Body(FakeGateway::RecordReply({}, true, 404, "Not Found")),
         "Recv record files info rsp from sgw:127.0.0.1:%d timeout!"},
        {"closed", GatewayReply::Close(), "Recv record files info rsp from sgw:127.0.0.1:%d timeout!"},
    };
    // Each waits out the first reply's (scaled) 7 s: 700 ms.
    sgw::SetTimeScaleForTest(10, 1000, 100);
    for (const Case &c : cases) {
        Gw().Once("QUERY_RECORD_FILE", c.reply);
        EXPECT_EQ(-1, Find()) << c.name;
        EXPECT_EQ(SGW_ERR_TRANSMIT_FAIL, SGW_GetLastError()) << c.name;
        char line[128];
        // The log line contains the fake gateway's port, which is known only at run time, so it is
        // put into the pattern here.
        std::snprintf(line, sizeof(line), c.line.c_str(), Gw().Port());
        EXPECT_NE(std::string::npos, LogText().find(line)) << c.name;
        // A failed start gives the caller no handle to close, so the connection has to be closed
        // without its help.
        EXPECT_TRUE(Gw().WaitForClose(Gw().Frames("QUERY_RECORD_FILE").back().connection)) << c.name;
    }
    // Only the refused case sends a body, so this line comes from there: a refusal counts as a
    // reply that cannot be read.
    EXPECT_NE(std::string::npos, LogText().find("ParseFindRecordFileRsp failed!"));
}

// Types are sent as one character, 9 as "9", 10 as "A" and 17 as "H"; 255 stands apart and becomes
// "FF". The values without a code lie just outside: 0 and 18 around the accepted run and 254 next
// to 255.
TEST_F(Record, RecordTypesAndTheirCodes)
{
    struct Case
    {
        int type;
        const char *code;
    } cases[] = {{1, "1"}, {9, "9"}, {10, "A"}, {17, "H"}, {255, "FF"}, {0, nullptr}, {18, nullptr}, {254, nullptr}};
    for (const Case &c : cases) {
        // Forgetting the earlier frames lets the check for a refused type show that nothing was
        // sent for it.
        Gw().ClearRecords();
        const int find = Find(c.type);
        if (!c.code) {
            EXPECT_EQ(-1, find) << c.type;
            EXPECT_EQ(SGW_ERR_RECORD_TYPE_NOT_SUPPORT, SGW_GetLastError()) << c.type;
            EXPECT_NE(std::string::npos,
                      LogText().find("FormFindRecordFileReq rec type:" + std::to_string(c.type) + " not support!"));
            EXPECT_TRUE(Gw().Frames().empty()) << c.type;
            continue;
        }
        ASSERT_GE(find, 0) << c.type;
        EXPECT_EQ(c.code, Gw().Frames("QUERY_RECORD_FILE").back().Value("RecType")) << c.type;
        EXPECT_EQ(0, SGW_CloseFindRecord(find));
    }
    // The smart search knows the condition types 0, 1 and 2. Type 3 is refused with the same
    // error, and the log line shows the condition type as the "rec type".
    SgwSmartFindCondition smart = Smart(3);
    EXPECT_EQ(-1, SGW_SmartSearchRecordFiles(m_login, &smart));
    EXPECT_EQ(SGW_ERR_RECORD_TYPE_NOT_SUPPORT, SGW_GetLastError());
    EXPECT_NE(std::string::npos, LogText().find("FormFindRecordFileReq rec type:3 not support!"));
}

TEST_F(Record, SmartSearchTexts)
{
    // A smart search sends record type 0 whatever its condition; "SearchCondType" says which area
    // follows. The sensitivity comes after the area in all three texts.
    const std::string smartHead = kSearchHead + "<RecType>0</RecType>\r\n";
    const std::string tail = "<Sensitivity>4</Sensitivity>\r\n" + kGatewayTail;

    // Motion: the grid as one text up to its first zero.
    SgwSmartFindCondition motion = Smart(0);
    // The two rows fill their 96 characters completely and have no zero between them, so they run
    // on as one text. The third row is still zero, which ends it after 192 characters.
    std::memset(motion.area.szMotionRows[0], '1', 96);
    std::memset(motion.area.szMotionRows[1], '0', 96);
    const std::string motionText = std::string(96, '1') + std::string(96, '0');
    const std::string motionGolden = smartHead + "<SearchCondType>0</SearchCondType>\r\n<MotionScopeSearchCond>" +
                                     motionText + "</MotionScopeSearchCond>\r\n" + tail;

    // Line crossing: exactly eight planes.
    SgwSmartFindCondition lines = Smart(1);
    std::string planes;
    for (int i = 0; i < 8; ++i) {
        SgwLineCross &l = lines.area.stLineCross.stLines[i];
        // Multiples of 0.125 are exact in float and in double, so the text printed from the double
        // below matches the one the library makes from the float: i = 3 gives 0.375000 both ways.
        l.fStartX = 0.125f * i;
        l.fStartY = 0.5f;
        l.fEndX = 1.0f;
        l.fEndY = -0.25f;
        // The directions run 0, 1, 2 and start again, and the start differs per line, so planes
        // sent in the wrong order would show.
        l.iCrossDirection = i % 3;
        l.iSensitivity = 50;
        l.iPlaneHeight = 7;
        char x[32];
        std::snprintf(x, sizeof(x), "%f", 0.125 * i);
        planes += std::string("<VcaTraversePlane>\r\n<PlaneBottom>\r\n<StartPos>\r\n<fX>") + x +
                  "</fX>\r\n<fY>0.500000</fY>\r\n</StartPos>\r\n<EndPos>\r\n<fX>1.000000</fX>\r\n"
                  "<fY>-0.250000</fY>\r\n</EndPos>\r\n</PlaneBottom>\r\n<CrossDirection>" +
                  std::to_string(i % 3) + "</CrossDirection>\r\n<Sensitivity>50</Sensitivity>\r\n"
                                          "<PlaneHeight>7</PlaneHeight>\r\n</VcaTraversePlane>\r\n";
    }
    lines.area.stLineCross.iPreTime = 5;
    lines.area.stLineCross.iDelayTime = 6;
    const std::string linesGolden = smartHead +
                                    "<SearchCondType>1</SearchCondType>\r\n<TraversePlaneSearchCond>\r\n"
                                    "<VcaTraversePlanes>\r\n" +
                                    planes +
                                    "</VcaTraversePlanes>\r\n<PreTime>5</PreTime>\r\n<DelayTime>6</DelayTime>\r\n"
                                    "</TraversePlaneSearchCond>\r\n" +
                                    tail;

    // Intrusion: exactly eight regions of exactly ten points.
    SgwSmartFindCondition regions = Smart(2);
    std::string intrusions;
    for (int i = 0; i < 8; ++i) {
        SgwIntrusionRegion &r = regions.area.stIntrusion.stRegions[i];
        // The point number is sent as given but does not limit the list: with 3 in the first
        // region and 0 in the others, ten points are still written for each.
        r.iPointNum = i == 0 ? 3 : 0;
        std::string points;
        for (int p = 0; p < 10; ++p) {
            // Only the second point has another x, which pins down the order of the points.
            r.stPoints[p].fX = p == 1 ? 0.75f : 0.0f;
            r.stPoints[p].fY = 1.5f;
            points += std::string("<Point>\r\n<fX>") + (p == 1 ? "0.750000" : "0.000000") +
                      "</fX>\r\n<fY>1.500000</fY>\r\n</Point>\r\n";
        }
        r.iDuration = 2;
        r.iSensitivity = 3;
        r.iRate = 4;
        intrusions += "<VcaIntrusion>\r\n<Region>\r\n<PointNum>" + std::to_string(r.iPointNum) +
                      "</PointNum>\r\n<Points>\r\n" + points +
                      "</Points>\r\n</Region>\r\n<Duration>2</Duration>\r\n<Sensitivity>3</Sensitivity>\r\n"
                      "<Rate>4</Rate>\r\n</VcaIntrusion>\r\n";
    }
    regions.area.stIntrusion.iPreTime = 8;
    regions.area.stIntrusion.iDelayTime = 9;
    const std::string regionsGolden = smartHead +
                                      "<SearchCondType>2</SearchCondType>\r\n<IntrusionSearchCond>\r\n"
                                      "<VcaIntrusions>\r\n" +
                                      intrusions +
                                      "</VcaIntrusions>\r\n<PreTime>8</PreTime>\r\n<DelayTime>9</DelayTime>\r\n"
                                      "</IntrusionSearchCond>\r\n" +
                                      tail;

    struct Case
    {
        SgwSmartFindCondition *condition;
        const std::string *golden;
    } cases[] = {{&motion, &motionGolden}, {&lines, &linesGolden}, {&regions, &regionsGolden}};
    // The three conditions go through one path: request compared as a whole, one segment read
    // back, handle closed.
    for (const Case &c : cases) {
        Gw().Once("QUERY_RECORD_FILE",
                  GatewayReply::Body(FakeGateway::RecordReply({Segment("2024-03-05T08:00:00.000Z", "s.mp4")}, true)));
        const int find = SGW_SmartSearchRecordFiles(m_login, c.condition);
        ASSERT_GE(find, 0) << c.condition->iConditionType;
        EXPECT_EQ(*c.golden, Gw().Frames("QUERY_RECORD_FILE").back().body) << c.condition->iConditionType;
        SgwSmartRecordSegment s;
        std::memset(&s, 0x5A, sizeof(s));
        ASSERT_EQ(0, SGW_SmartSearchNextRecordFile(find, &s));
        // Begin 08:00 and end 23:00 come from Segment. The record was filled with 0x5A, so the
        // zero in the reserved field was written by the call.
        EXPECT_EQ(8, s.stBeginTime.iHour);
        EXPECT_EQ(23, s.stEndTime.iHour);
        EXPECT_EQ(0, s.stEndTime.iReserved);
        EXPECT_EQ(0, SGW_CloseSmartSearchRecord(find));
    }
}

TEST_F(Record, CloseWhileAnotherThreadWaitsIsClean)
{
    // The pause before the close grows from 0 to 20 ms over the rounds, so the close meets the
    // other thread at different points: before its call, or while it waits.
    for (int round = 0; round < 5; ++round) {
        // An empty reply that does not end the search leaves the waiter with no segment to return
        // and no end to report.
        Gw().Once("QUERY_RECORD_FILE", GatewayReply::Body(FakeGateway::RecordReply({}, false)));
        const int find = Find();
        ASSERT_GE(find, 0);
        std::atomic<int> result{0};
        std::atomic<int> code{0};
        std::thread waiter([&] {
            SgwRecordSegment s;
            result = SGW_FindNextRecordFile(find, &s);
            code = SGW_GetLastError();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 5));
        EXPECT_EQ(0, SGW_CloseFindRecord(find));
        // The join comes before the checks, since the thread writes both results and uses
        // variables of this round.
        waiter.join();
        EXPECT_EQ(-1, result.load());
        // Woken by the close, or too late to find the handle.
        EXPECT_TRUE(code == SGW_ERR_RECORD_NOT_READY || code == SGW_ERR_PARA_INVALID) << code;
    }
}

// ---------------------------------------------------------------- configuration

TEST_F(Record, GetRecordConfigAsksSevenDays)
{
    // Half an hour per character would not matter here; only the length does: 24 ones and 24 zeros
    // make the 48 characters of a full day.
    const std::string full = "111111111111111111111111000000000000000000000000";
    Gw().Configure([&](GatewayConfig &c) {
        for (int d = 0; d < 7; ++d) {
            // Each day gets the plan turned by d characters, so day 1 has 23 ones, 24 zeros and a
            // one. No two plans are alike and a mixed-up day shows. Day 6 gets just 10 characters,
            // to test a plan shorter than its field.
            c.schedule.plans[d] = d == 6 ? std::string(10, '1') : full.substr(static_cast<size_t>(d)) + full.substr(0, d);
            c.schedule.allDayRecord[d] = d % 2;
            // The type has four characters in the reply, "axyz" for day 0, and only the first has
            // room in the record.
            c.schedule.allDayRecordType[d] = std::string(1, static_cast<char>('a' + d)) + "xyz";
        }
    });
    SgwRecordConfig config;
    // The fill makes sure that the zeros expected behind the short plan and in the reserved bytes
    // are written by the get.
    std::memset(&config, 0x5A, sizeof(config));
    ASSERT_EQ(0, SGW_GetRecordConfig(m_login, "CAM1", &config)) << LogText();
    EXPECT_EQ(0, SGW_GetLastError());
    // One get becomes seven requests, one per weekday, sent in the order 0 to 6.
    const std::vector<GatewayFrame> asks = Gw().Frames("GET_RECORD_CONFIG");
    ASSERT_EQ(7u, asks.size());
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ(std::to_string(d), asks[static_cast<size_t>(d)].Value("WeekDay"));
    EXPECT_EQ(kGatewayHead + "<Command>GET_RECORD_CONFIG</Command>\r\n<Params>\r\n"
                             "<ChanIndexCode>CAM1</ChanIndexCode>\r\n<WeekDay>0</WeekDay>\r\n" +
                  kGatewayTail,
              asks[0].body);
    EXPECT_EQ(1, config.iRecord);
    EXPECT_EQ(5, config.iPostRecordTime);
    EXPECT_EQ(10, config.iPreRecordTime);
    EXPECT_EQ(30, config.iRecorderDuration);
    EXPECT_EQ(0, config.iRedundancyRec);
    EXPECT_EQ(1, config.iAudioRec);
    for (int d = 0; d < 6; ++d) // full plans keep all 48 characters
        EXPECT_EQ(full.substr(static_cast<size_t>(d)) + full.substr(0, d), std::string(config.szPlan[d], 48)) << d;
    // The 38 characters behind the short plan must be zero, because the set below uses them to
    // find its end.
    EXPECT_EQ(std::string(10, '1') + std::string(38, '\0'), std::string(config.szPlan[6], 48));
    for (int d = 0; d < 7; ++d) {
        EXPECT_EQ(d % 2, config.stDays[d].iAllDayRecord);
        EXPECT_EQ('a' + d, config.stDays[d].cAllDayRecordType);
    }
    EXPECT_EQ(std::string(400, '\0'), std::string(reinterpret_cast<const char *>(config.byReserved), 400));

    // A set after the get sends the seven full plans and stops after the short one.
    Gw().ClearRecords();
    ASSERT_EQ(0, SGW_SetRecordConfig(m_login, "CAM1", &config));
    // Six plans of 48 characters and one of 10 make 298, with nothing between them.
    std::string joined;
    for (int d = 0; d < 6; ++d)
        joined += full.substr(static_cast<size_t>(d)) + full.substr(0, d);
    joined += std::string(10, '1');
    const GatewayFrame set = OnlyFrame();
    // The values per day are joined in the same way, one character for each: the flags d % 2 give
    // 0101010 and the types abcdefg.
    EXPECT_EQ(kGatewayHead + "<Command>SET_RECORD_CONFIG</Command>\r\n<Params>\r\n"
                             "<ChanIndexCode>CAM1</ChanIndexCode>\r\n<Record>1</Record>\r\n<Plan>" +
                  joined +
                  "</Plan>\r\n<PostRecordTime>5</PostRecordTime>\r\n<PreRecordTime>10</PreRecordTime>\r\n"
                  "<RecorderDuration>30</RecorderDuration>\r\n<RedundancyRec>0</RedundancyRec>\r\n"
                  "<AllDayRecord>0101010</AllDayRecord>\r\n<AllDayRecordType>abcdefg</AllDayRecordType>\r\n"
                  "<AudioRec>1</AudioRec>\r\n" +
                  kGatewayTail,
              set.body);
}

// A full plan leaves no zero before the next one, so each must be read by its length of 48. A
// reader that looked for a zero would run from one day into the next, and past the last one.
TEST_F(Record, SevenFullPlansSurviveAGetThenASet)
{
    std::string joined;
    Gw().Configure([&](GatewayConfig &c) {
        for (int d = 0; d < 7; ++d) {
            // Day d consists of its own digit only, so a lost or repeated character at a border
            // between days changes the joined text.
            c.schedule.plans[d] = std::string(48, static_cast<char>('0' + d));
            joined += c.schedule.plans[d];
        }
    });
    SgwRecordConfig config;
    ASSERT_EQ(0, SGW_GetRecordConfig(m_login, "CAM1", &config));
    Gw().ClearRecords();
    ASSERT_EQ(0, SGW_SetRecordConfig(m_login, "CAM1", &config));
    EXPECT_EQ(336u, joined.size());
    EXPECT_EQ(joined, OnlyFrame().Value("Plan"));
}

TEST_F(Record, RecordConfigFailures)
{
    // Day 3 is refused: days 0 to 3 are asked, then the get stops.
    const std::string params = "<Record>1</Record><Plan>1</Plan><PostRecordTime>1</PostRecordTime>"
                               "<PreRecordTime>1</PreRecordTime>";
    // Builds a handler that answers by weekday. It captures by value, because it is called long
    // after the parameters of this function are gone.
    auto refuseDay3 = [params](const std::string &description, const std::string &day3Params) {
        return [=](const GatewayFrame &f) {
            const bool day3 = f.Value("WeekDay") == "3";
            return GatewayReply::Body(FakeGateway::TgwReply("GET_RECORD_CONFIG", day3 ? 503 : 200,
                                                            day3 ? description : "OK", day3 ? day3Params : params,
                                                            "0.1"));
        };
    };
    // Day 3 has status 503 in both cases; the description and the params differ. With "Busy" the
    // 503 becomes the last error, though the params are complete. With "OK" the missing record
    // times decide, and the error is SGW_ERR_GATEWAY_REFUSED.
    struct Case
    {
        const char *name;
        std::function<GatewayReply(const GatewayFrame &)> handler;
        int code;
    } cases[] = {
        {"refused", refuseDay3("Busy", params), 503},
        {"unreadable", refuseDay3("OK", "<Record>1</Record><Plan>1</Plan>"), SGW_ERR_GATEWAY_REFUSED},
    };
    SgwRecordConfig config;
    for (const Case &c : cases) {
        Gw().ClearRecords();
        // On answers each request of this command, unlike Once, as one get asks several times. The
        // second case puts its handler in place of the first.
        Gw().On("GET_RECORD_CONFIG", c.handler);
        EXPECT_EQ(-1, SGW_GetRecordConfig(m_login, "CAM1", &config)) << c.name;
        EXPECT_EQ(c.code, SGW_GetLastError()) << c.name;
        EXPECT_EQ(4u, Gw().Frames("GET_RECORD_CONFIG").size()) << c.name;
    }

    // Nothing read by the failed gets above is to be sent, so the sets start from a zeroed record.
    std::memset(&config, 0, sizeof(config));
    Gw().Once("SET_RECORD_CONFIG", GatewayReply::Body(FakeGateway::TgwReply("SET_RECORD_CONFIG", 403, "Denied", "")));
    EXPECT_EQ(-1, SGW_SetRecordConfig(m_login, "CAM1", &config));
    EXPECT_EQ(403, SGW_GetLastError());
    // Three ways for a set to fail: a readable refusal passes on its 403, a reply cut off in the
    // middle gives SGW_ERR_GATEWAY_REFUSED, and a connection closed without a reply gives
    // SGW_ERR_TRANSMIT_FAIL with a log line.
    Gw().Once("SET_RECORD_CONFIG", GatewayReply::Body("<Message><Pack"));
    EXPECT_EQ(-1, SGW_SetRecordConfig(m_login, "CAM1", &config));
    EXPECT_EQ(SGW_ERR_GATEWAY_REFUSED, SGW_GetLastError());
    Gw().Once("SET_RECORD_CONFIG", GatewayReply::Close());
    EXPECT_EQ(-1, SGW_SetRecordConfig(m_login, "CAM1", &config));
    EXPECT_EQ(SGW_ERR_TRANSMIT_FAIL, SGW_GetLastError());
    EXPECT_NE(std::string::npos, LogText().find("Transmit with Sgw failed!"));
}
