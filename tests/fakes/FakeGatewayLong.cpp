// The fake gateway's side of long connections: heartbeats, voice talk,
// record search, and the record schedule.
#include <cstdlib>

#include "FakeGateway.h"
#include "FakeGatewayText.h"

namespace fakes {

// Puts inner in as it stands, right after WhichCommand, so callers pass finished elements.
// TalkAnswer and VoiceData both build on this.
std::string FakeGateway::TalkMessage(const std::string &name, const std::string &inner, const std::string &commandType)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Message>\r\n<Pack type=\"PPVSP\">\r\n<PPVSPMessage>\r\n" +
           El("Version", "0.1") + El("CommandType", commandType) + El("WhichCommand", name) + inner +
           "</PPVSPMessage>\r\n</Pack>\r\n</Message>\r\n";
}

std::string FakeGateway::TalkAnswer(const std::string &command, int status, int useRawVoiceData)
{
    // Status and Description go together: 200 gives "OK", 404 or any other non-negative value
    // gives "Fail", and a negative status leaves out both.
    std::string inner = status >= 0 ? El("Status", status) + El("Description", status == 200 ? "OK" : "Fail") : "";
    // 0 is a value to send; only a negative one drops the element, and the whole Params block with
    // it.
    if (useRawVoiceData >= 0)
        inner += "<Params>\r\n" + El("UseRawVoiceData", useRawVoiceData) + "</Params>\r\n";
    return TalkMessage(command, inner);
}

std::string FakeGateway::VoiceData(const std::string &base64)
{
    // Overrides the default "RESPONSE", since the device sends voice data unasked.
    return TalkMessage("VOICEDATA", "<Params>\r\n" + El("Data", base64) + "</Params>\r\n", "REQUEST");
}

std::string FakeGateway::HeartbeatReply(const std::string &command)
{
    // Command sits directly under Pack here, without a PPVSPMessage, so TalkMessage can't build
    // this one.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Message>\r\n<Pack type=\"PPVSP\">\r\n" +
           El("Command", command) + "</Pack>\r\n</Message>\r\n";
}

std::string FakeGateway::RecordReply(const std::vector<FakeSegment> &segments, bool endFlag, int status,
                                     const std::string &description)
{
    // The flag is an attribute of the list itself, so a reply without segments still carries it.
    std::string list = std::string("<SegmentList EndFlag=\"") + (endFlag ? "true" : "false") + "\">\r\n";
    for (const FakeSegment &s : segments) {
        list += "<RecordSegment>\r\n" + El("BeginTime", s.begin) + El("EndTime", s.end) +
                El("RecordType", s.recordType) + El("MediaDataLen", s.mediaDataLen) + El("FileName", s.fileName) +
                El("VodUrl", s.vodUrl) + "</RecordSegment>\r\n";
    }
    return TgwReply("QUERY_RECORD_FILE", status, description, list + "</SegmentList>\r\n", "0.1");
}

// Fills *reply and returns true for a command it knows; otherwise returns false and leaves *reply
// untouched. The number given to Body is the frame type: 1 for heartbeats, 2 for talk, 0 for
// record queries.
bool FakeGateway::LongConnectionDefault(const GatewayFrame &frame, const GatewayConfig &c, GatewayReply *reply)
{
    const std::string &cmd = frame.command;
    if (cmd == "HEARTBEAT_REQ") {
        *reply = c.answerHeartbeat ? GatewayReply::Body(HeartbeatReply(), 1) : GatewayReply::None();
    } else if (cmd == "STARTVOICETALKORBROADCAST") {
        *reply = GatewayReply::Body(TalkAnswer(cmd, c.talkStatus, c.talkUseRawVoiceData), 2);
    } else if (cmd == "STOPVOICETALKORBROADCAST") {
        *reply = GatewayReply::Body(TalkAnswer(cmd, 200, -1), 2);
    } else if (cmd == "VOICEDATA") {
        *reply = GatewayReply::None();
    } else if (cmd == "QUERY_RECORD_FILE") {
        *reply = GatewayReply::Body(RecordReply(c.segments, true), 0);
    } else if (cmd == "GET_RECORD_CONFIG") {
        // A missing or non-numeric WeekDay reads as 0 and gets the first day's schedule; "7" is
        // refused with 400.
        const int day = std::atoi(frame.Value("WeekDay").c_str());
        // day indexes the schedule's seven-element arrays below, so this check must come first.
        if (day < 0 || day > 6) {
            *reply = GatewayReply::Body(TgwReply(cmd, 400, "Bad WeekDay", "", "0.1"));
            // A refusal is still an answer, hence true.
            return true;
        }
        // Only Plan, AllDayRecord and AllDayRecordType differ by day; the other values are shared
        // by the week.
        const FakeRecordSchedule &s = c.schedule;
        *reply = GatewayReply::Body(TgwReply(
            cmd, 200, "OK",
            El("Record", s.record) + El("Plan", s.plans[day]) + El("PostRecordTime", s.postRecordTime) +
                El("PreRecordTime", s.preRecordTime) + El("RecorderDuration", s.recorderDuration) +
                El("RedundancyRec", s.redundancyRec) + El("AllDayRecord", s.allDayRecord[day]) +
                El("AllDayRecordType", s.allDayRecordType[day]) + El("AudioRec", s.audioRec),
            "0.1"));
    } else if (cmd == "SET_RECORD_CONFIG") {
        *reply = GatewayReply::Body(TgwReply(cmd, 200, "OK", "", "0.1"));
    } else {
        return false;
    }
    return true;
}

} // namespace fakes
