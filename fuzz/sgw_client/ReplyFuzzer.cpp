// Reads outside reply texts with every reader of the gateway protocol, each
// into zeroed host records with guard bytes around them: every text field
// must stay terminated within its width and nothing outside the record may
// change.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sgw_client_protocol.h"
#include "sgw_client_protocol_long.h"
#include "sgw_codec.h"
#include "sgw_log.h"
#include "tgw_client_device_talk.h"

namespace {

void Require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

// The field is taken as a reference to an array, so N is its declared width and the search for the
// zero stops at the field's end.
template <size_t N>
void Terminated(const char (&field)[N], const char *what)
{
    Require(std::memchr(field, 0, N) != nullptr, what);
}

// A record between two guards, all zero but the guards.
template <typename Record>
struct Guarded
{
    unsigned char before[32];
    Record r;
    unsigned char after[32];

    Guarded()
    {
        // Clearing the whole object also clears the guards, so they are filled afterwards. The
        // record has to be plain data, because its bytes are overwritten without regard to any
        // constructor.
        std::memset(this, 0, sizeof(*this));
        std::memset(before, 0xA5, sizeof(before));
        std::memset(after, 0xA5, sizeof(after));
    }
    // Both guards are 32 bytes long, so one index walks them together. A stray write is noticed
    // only if it changes a byte from 0xA5.
    void Check() const
    {
        for (size_t i = 0; i < sizeof(before); ++i)
            Require(before[i] == 0xA5 && after[i] == 0xA5, "write outside the record");
    }
};

// Holds for a record the reader filled only in part or not at all, since the callers start from
// zeroed memory and an untouched field is an empty text.
void CheckDevice(const SgwDeviceInfo &d)
{
    Terminated(d.szDevIndexCode, "device index code");
    Terminated(d.szDevName, "device name");
    Terminated(d.szGroupId, "device group");
    Terminated(d.szDevAddr, "device address");
    Terminated(d.szUserName, "device user");
    Terminated(d.szPassWord, "device password");
    Terminated(d.szMulticast, "device multicast");
}

void CheckCamera(const SgwCameraInfo &c)
{
    Terminated(c.szChanIndexCode, "camera index code");
    Terminated(c.szChanName, "camera name");
    Terminated(c.szDevIndexCode, "camera device");
    Terminated(c.szGroupId, "camera group");
}

// The reply set into a fresh document, positioned as the flows leave it
// for the command's own reader.
enum Head { NONE, COMMON, PPVSP_STATUS, RESULT };

// The results of the head readers are dropped on purpose of the test: the command's reader runs
// even after a head that failed to parse, so it has to cope with whatever position that leaves.
// With NONE the document stays as SetText left it.
void Position(SgwXmlDoc &doc, const std::string &text, Head head)
{
    // Passed as a C string, the reply ends at its first zero byte, whatever follows it in the
    // input.
    doc.SetText(text.c_str());
    if (head == COMMON) {
        TgwCommonRsp rsp;
        ParseCommonRsp(doc, &rsp);
    } else if (head == PPVSP_STATUS) {
        int error = 0;
        ParsePpvspStatus(doc, &error);
    } else if (head == RESULT) {
        ResultRsp rsp;
        ParseResultRsp(doc, &rsp);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static SgwLogFileRecord quiet{"/dev/null", 2, 0};
    SgwLogOpen(SGW_LOG_SINK_FILE, &quiet);
    const unsigned char iv[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    // The IV is set once, before the first input, so the readers that meet a device password run
    // with the same 16 bytes each time and a failing input can be repeated.
    SgwSetDevicePasswordIv(iv, 16);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The provider takes numbers from the end of the input and the remaining bytes from its front.
    // The reply text therefore comes first in an input file, and the last three bytes choose the
    // reader, the version and the count. An empty input gives reader 0, version "2.0", count -1
    // and an empty text.
    FuzzedDataProvider in(data, size);
    // The byte is reduced modulo 26, so a last byte of 33 picks reader 7. The number 22 has no
    // case of its own and goes to the default branch.
    const int reader = in.ConsumeIntegralInRange<int>(0, 25);
    const std::string version = in.ConsumeBool() ? "3.0" : "2.0";
    const int count = in.ConsumeIntegralInRange<int>(-1, 20);
    const std::string text = in.ConsumeRemainingBytesAsString();
    SgwXmlDoc doc;

    switch (reader) {
    case 0: {
        Position(doc, text, NONE);
        TgwCommonRsp rsp;
        ParseCommonRsp(doc, &rsp);
        break;
    }
    case 1: {
        Position(doc, text, NONE);
        std::string code;
        ParseTgwPackHead(doc, &code);
        break;
    }
    case 2: {
        Position(doc, text, NONE);
        PpvspRsp rsp;
        ParsePpvspRsp(doc, &rsp);
        break;
    }
    case 3: {
        Position(doc, text, COMMON);
        std::string ip;
        int port = 0;
        CTgwLoginReq::ParseLoginRsp(doc, &ip, &port);
        break;
    }
    case 4: {
        Position(doc, text, COMMON);
        std::vector<SgwGroupInfo> groups;
        CTgwGetAllGroupReq::ParseGetAllGroupRsp(doc, &groups);
        for (const SgwGroupInfo &g : groups) {
            Terminated(g.szGroupId, "group id");
            Terminated(g.szGroupName, "group name");
        }
        break;
    }
    case 5: {
        Position(doc, text, COMMON);
        Guarded<SgwGroupInfo> g;
        CTgwGetGroupInfoReq::ParseGetGroupInfoRsp(doc, &g.r);
        g.Check();
        Terminated(g.r.szGroupId, "group id");
        Terminated(g.r.szGroupName, "group name");
        break;
    }
    case 6: {
        Position(doc, text, COMMON);
        int total = 0;
        int current = 0;
        std::vector<std::string> codes;
        CTgwGetAllDeviceReq::ParseGetAllDeviceRsp(doc, &total, &current, &codes);
        break;
    }
    case 7: {
        Position(doc, text, COMMON);
        Guarded<SgwDeviceInfo> d;
        CTgwGetDeviceInfoReq::ParseGetDeviceInfoRsp(doc, version, &d.r);
        d.Check();
        CheckDevice(d.r);
        break;
    }
    case 8: {
        Position(doc, text, COMMON);
        Guarded<SgwDeviceInfo> d;
        std::vector<SgwCameraInfo> cameras;
        CTgwGetDeviceInfoReq::ParseDownloadDeviceInfoRsp(doc, version, &d.r, &cameras);
        d.Check();
        CheckDevice(d.r);
        // The cameras live in a vector that the reader fills, so they have no guards; only their
        // texts are checked.
        for (const SgwCameraInfo &c : cameras)
            CheckCamera(c);
        break;
    }
    case 9: {
        Position(doc, text, COMMON);
        Guarded<SgwCameraInfo> c;
        CTgwGetCameraInfoReq::ParseGetCameraInfoRsp(doc, &c.r);
        c.Check();
        CheckCamera(c.r);
        break;
    }
    case 10: {
        Position(doc, text, COMMON);
        Guarded<SgwCameraDeviceInfo> c;
        CTgwGetCameraDeviceInfoReq::ParseGetCameraDeviceInfoRsp(doc, version, &c.r);
        c.Check();
        Terminated(c.r.szChanIndexCode, "camera index code");
        Terminated(c.r.szChanName, "camera name");
        // The device is nested in the camera record, so the guards around the outer record cover
        // it too.
        CheckDevice(c.r.stDevice);
        break;
    }
    case 11: {
        Position(doc, text, COMMON);
        int network = 0;
        CTgwQueryResStatusReq::ParseQueryResStatusRsp(doc, &network);
        break;
    }
    case 12: {
        Position(doc, text, RESULT);
        // A count of -1 becomes 0, so having no room at all is tried as well as 1 to 20 entries.
        const int room = count < 0 ? 0 : count;
        // A contiguous array between the first and the last guard.
        struct Array
        {
            unsigned char before[32];
            // One entry more than the largest room of 20, so at least one entry behind the room is
            // always there to be checked.
            SgwResStatus entries[21];
            unsigned char after[32];
        } a;
        std::memset(&a, 0, sizeof(a));
        std::memset(a.before, 0xA5, sizeof(a.before));
        std::memset(a.after, 0xA5, sizeof(a.after));
        const int written = CTgwGetABatchDevStatusReq::ParseGetABatchDevStatusRsp(doc, a.entries, room);
        // Only the upper bound is checked, so a negative result is accepted.
        Require(written <= room, "more entries than room");
        // With a room of 5, entries 5 to 20 must still be zero. A write there would stay inside
        // the array and never reach the rear guard.
        for (int i = room; i < 21; ++i)
            Require(a.entries[i].szIndexCode[0] == 0 && a.entries[i].iStatus == 0, "entry past the room");
        for (int i = 0; i < room; ++i)
            Terminated(a.entries[i].szIndexCode, "status index code");
        for (size_t i = 0; i < 32; ++i)
            Require(a.before[i] == 0xA5 && a.after[i] == 0xA5, "write outside the array");
        break;
    }
    case 13: {
        std::string answer;
        SgwFormXmlAnswer(text, &answer);
        break;
    }
    case 14: {
        Guarded<SgwPtzConfig> c;
        int status = 0;
        std::string description;
        // This reader is given the reply text itself, so the document is handed over without a
        // call to Position.
        CTgwPtzControlReq::ParseGetPtzConfigRsp(doc, text.c_str(), &c.r, &status, &description);
        c.Check();
        Require(c.r.iCruisePtNum >= 0 && c.r.iCruisePtNum <= 256, "point count out of range");
        Terminated(c.r.szChanIndexCode, "cruise channel");
        break;
    }
    case 15: {
        Position(doc, text, PPVSP_STATUS);
        Guarded<SgwAlarmInParam> a;
        int error = 0;
        CTgwDeviceConfigReq::ParseAlarmInParaRsp(doc, &a.r, &error);
        a.Check();
        Terminated(a.r.szAlarmInName, "alarm input name");
        break;
    }
    case 16: {
        Position(doc, text, PPVSP_STATUS);
        Guarded<SgwMotionParam> m;
        int error = 0;
        CTgwDeviceConfigReq::ParseMotionParaRsp(doc, &m.r, &error);
        m.Check();
        Guarded<SgwHideAlarmParam> h;
        // The document is set again before each of the three readers, so that each starts right
        // after the status head and not where the one before it stopped.
        Position(doc, text, PPVSP_STATUS);
        CTgwDeviceConfigReq::ParseHideAlarmParaRsp(doc, &h.r, &error);
        h.Check();
        Guarded<SgwVideoLostParam> l;
        Position(doc, text, PPVSP_STATUS);
        CTgwDeviceConfigReq::ParseVILostParaRsp(doc, &l.r, &error);
        l.Check();
        break;
    }
    case 17: {
        Position(doc, text, PPVSP_STATUS);
        Guarded<SgwOsdParam> o;
        int error = 0;
        CTgwDeviceConfigReq::ParseShowStringParaRsp(doc, &o.r, &error);
        o.Check();
        Require(o.r.iStringNum >= 0 && o.r.iStringNum <= 16, "text count out of range");
        // All the record's texts are checked, not just the first iStringNum, so a text written
        // beyond the reported count is covered too.
        for (const SgwOsdString &s : o.r.stStrings)
            Terminated(s.szString, "on-screen text");
        break;
    }
    case 18: {
        Position(doc, text, PPVSP_STATUS);
        Guarded<SgwImageParam> i;
        int error = 0;
        CTgwDeviceConfigReq::ParseImageParaRsp(doc, &i.r, &error);
        i.Check();
        // Zero lies within the range, so a reply that gives no levels passes with the cleared
        // record.
        for (int v : {i.r.iHue, i.r.iContrast, i.r.iBright, i.r.iSaturation})
            Require(v >= 0 && v <= 10, "picture level out of range");
        break;
    }
    case 19: {
        uint32_t status = 0;
        const char *picture = nullptr;
        uint32_t length = 0;
        // The reply goes in with its size and not as a C string, so zero bytes do not cut it
        // short. The picture pointer is checked only after a return of 0 with status 200;
        // otherwise it may still be null.
        if (CTgwCapImgReq::ParseCapImgRsp(text.data(), static_cast<int>(text.size()), &status, &picture, &length) ==
                0 &&
            status == 200)
            Require(picture >= text.data() && picture + length <= text.data() + text.size(), "picture out of reply");
        break;
    }
    case 20: {
        Position(doc, text, NONE);
        const int room = count < 0 ? 0 : count;
        // The 64 extra bytes act as a guard behind the room the reader is told of. With a room of
        // 20, bytes 20 to 83 must keep their fill value.
        std::vector<char> url(static_cast<size_t>(room) + 64, '\x5A');
        int error = 0;
        // With a room of 0 there is no byte to hold the terminator, the search finds nothing, and
        // so a return of 0 would stop the run: the reader has to report failure there.
        if (CTgwCapturePicSaveReq::ParseCapturePicSaveRsp(doc, url.data(), room, &error) == 0)
            Require(std::memchr(url.data(), 0, static_cast<size_t>(room)) != nullptr, "address not terminated");
        for (size_t i = static_cast<size_t>(room); i < url.size(); ++i)
            Require(url[i] == '\x5A', "address written past its buffer");
        break;
    }
    case 21: {
        Position(doc, text, NONE);
        int status = -1;
        int error = 0;
        CTgwGetAlarmOutReq::ParseGetAlarmOutRsp(doc, &status, &error);
        break;
    }
    case 23: {
        TgwTalkMsg msg;
        int error = 0;
        if (ParseTalkMsg(doc, text.c_str(), &msg, &error) != 0)
            Require(error == SGW_ERR_RSP_INVALID, "talk message error");
        // The talk's own handling: Base64 audio into its block, raw blocks.
        static CDeviceTalk talk;
        // OnRecvData takes a writable buffer, hence the copy. The three types share it, so a
        // change made while handling one is seen by the next. The talk object is static as well,
        // so any state it keeps carries over from one input to later ones.
        std::string body = text;
        for (int type = 2; type <= 4; ++type)
            talk.OnRecvData(type, &body[0], static_cast<int>(text.size()));
        break;
    }
    case 24: {
        SgwSegmentStore segments;
        bool ended = false;
        int error = 0;
        // A failed read must not report 200, which would look like success to a caller that goes
        // by the error value.
        if (CTgwFindRecordFileReq::ParseFindRecordFileRsp(doc, text.c_str(), &segments, &ended, &error) != 0)
            Require(error != 200, "search reply error"); // a status that is no number reads as 0
        for (const auto &entry : segments) {
            const SgwRecordSegment &seg = entry.second;
            Terminated(seg.szFileName, "file name");
            Terminated(seg.szVodUrl, "address");
            Require(seg.iRecordType >= 0 && seg.iRecordType <= 17, "record type out of range"); // 0: none given
            Require(seg.stBeginTime.iReserved == 0 && seg.stEndTime.iReserved == 0, "time's seventh value");
            for (unsigned char b : seg.byReserved)
                Require(b == 0, "segment tail written");
        }
        break;
    }
    case 25: {
        // Only the asked day's plan changes; a full plan keeps its 48 characters.
        Guarded<SgwRecordConfig> c;
        // The remainder keeps the sign of count: -1 gives day -2, 0 gives -1, 8 gives 7, and 9
        // starts again at -1. Days outside 0 to 6 match no plan, so the loop below then demands
        // that all seven are still zero.
        const int day = count % 9 - 1; // -1 .. 7
        int status = 0;
        std::string description;
        CTgwGetRecordConfigReq::ParseGetRecordConfigRsp(doc, text.c_str(), day, &c.r, &status, &description);
        c.Check();
        for (int d = 0; d < 7; ++d) {
            if (d == day)
                continue;
            // The record started out zeroed, so any character other than zero in this row was
            // written by the reader.
            for (char ch : c.r.szPlan[d])
                Require(ch == 0, "another day's plan written");
            Require(c.r.stDays[d].iAllDayRecord == 0 && c.r.stDays[d].cAllDayRecordType == 0, "another day written");
        }
        for (unsigned char b : c.r.byReserved)
            Require(b == 0, "configuration tail written");
        break;
    }
    default: {
        Position(doc, text, NONE);
        ResultRsp rsp;
        ParseResultRsp(doc, &rsp);
        int error = 0;
        // The first reader has already used the document, so the text is set again for the second.
        Position(doc, text, NONE);
        ParsePpvspStatus(doc, &error);
        break;
    }
    }
    return 0;
}
