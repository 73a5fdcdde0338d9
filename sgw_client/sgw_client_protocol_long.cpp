// The messages of the long connections and of the record configuration.
#include "sgw_client_protocol_long.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sgw_client_protocol.h"
#include "sgw_client_protocol_internal.h"

using namespace sgw_proto;

namespace {

// Buffer size shared by TimeText and AddFloat. The widest float "%f" can print takes 47 characters
// (sign, 39 digits, point, 6 decimals), so it fits with its zero; snprintf would cut anything
// longer rather than write past the end.
const int kTimeTextLen = 64;

// A record search's text of the caller's time (its seventh value unused).
std::string TimeText(const SgwTime &t)
{
    char text[kTimeTextLen];
    // The fields go out as the caller gave them, with no range check and no time zone conversion;
    // the "Z" is fixed text. 2024, 3, 5, 7, 8, 9 becomes "2024-03-05T07:08:09.000Z". The year is
    // padded with spaces, not zeros.
    std::snprintf(text, sizeof(text), "%4d-%02d-%02dT%02d:%02d:%02d.000Z", t.iYear, t.iMonth, t.iDay, t.iHour,
                  t.iMinute, t.iSecond);
    return text;
}

void AddFloat(SgwXmlDoc &doc, const char *name, float value)
{
    char text[kTimeTextLen];
    // "%f" gives six decimals, so 0.5 is written as "0.500000".
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    Add(doc, name, std::string(text));
}

// "fX" and "fY" inside an element of their own.
void AddPoint(SgwXmlDoc &doc, const char *name, float x, float y)
{
    Open(doc, name);
    AddFloat(doc, "fX", x);
    AddFloat(doc, "fY", y);
    doc.LeaveElement();
}

// A smart-search condition of eight items: the condition element holding the
// list (each item written by addItem into an element it opens) and then
// "PreTime" and "DelayTime".
template <typename Item, size_t N, typename AddItem>
void AddConditionList(SgwXmlDoc &doc, const char *condition, const char *list, const Item (&items)[N], int preTime,
                      int delayTime, AddItem addItem)
{
    Open(doc, condition);
    Open(doc, list);
    // The whole array is written, unused entries included, because no count of filled items is
    // passed in.
    for (const Item &item : items) {
        addItem(item);
        // Closes the element addItem opened. An addItem must therefore return with exactly one
        // element open: with none or two, the following items and both times would land at the
        // wrong depth.
        doc.LeaveElement();
    }
    doc.LeaveElement();
    Add(doc, "PreTime", preTime);
    Add(doc, "DelayTime", delayTime);
    doc.LeaveElement();
}

// Begins the separate document that the voice talk requests fill and then hand to
// FormDeviceConfigReq; what the caller adds next goes inside "Params".
void StartParams(SgwXmlDoc &params)
{
    params.SetText(nullptr);
    Open(params, "Params");
}

// The gateway envelope of the record commands, "Params" stepped into.
void RecordEnvelope(SgwXmlDoc &doc, const char *command, const std::string &chanIndexCode)
{
    GatewayEnvelope(doc, kSgwDeclD1, nullptr, std::string(), "0.1", "1", command);
    // "Params" is left open on purpose: SearchBase and the record configuration requests go on
    // adding their own fields next to "ChanIndexCode".
    Open(doc, "Params");
    Add(doc, "ChanIndexCode", chanIndexCode);
}

// The part common to the plain and the smart search. It writes to the document at once, so callers
// check their condition before calling it.
void SearchBase(SgwXmlDoc &doc, const char *code, const SgwTime &begin, const SgwTime &end)
{
    RecordEnvelope(doc, "QUERY_RECORD_FILE", SgwFieldText(code, 128));
    Add(doc, "BeginTime", TimeText(begin));
    Add(doc, "EndTime", TimeText(end));
}

// "2".."9" give 2..9, "A".."H" 10..17, anything else 1.
int RecordTypeOf(const std::string &text)
{
    // Only the first character counts, and an empty text takes the fallback too. "C" gives 'C' -
    // 'A' + 10 = 12, which RecordTypeCode turns back into "C"; the two agree for 1 to 17.
    const char c = text.empty() ? '\0' : text[0];
    if (c >= '2' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'H')
        return c - 'A' + 10;
    return 1;
}

void ReadSegmentTime(const std::string &text, SgwTime *time)
{
    // sscanf stops at the first mismatch and leaves the remaining fields alone, so they must be
    // zero beforehand: "2024-03" gives year 2024, month 3 and zeros for the rest.
    std::memset(time, 0, sizeof(*time));
    // What follows the seconds is not checked, so ".000Z" is read as well.
    std::sscanf(text.c_str(), "%04d-%02d-%02dT%02d:%02d:%02d:000Z", &time->iYear, &time->iMonth, &time->iDay,
                &time->iHour, &time->iMinute, &time->iSecond);
}

// Lets a reader store its error code and leave with -1 in a single return statement.
int Fail(int *error, int code)
{
    *error = code;
    return -1;
}

} // namespace

// ---------------------------------------------------------------- heartbeat

int CTgwHeartBeatReq::FormHeartBeatReq(SgwXmlDoc &doc)
{
    BeginEnvelope(doc, kSgwDeclD1, nullptr, std::string(), "PPVSP");
    Add(doc, "Command", "HEARTBEAT_REQ");
    Add(doc, "SvrIndexCode", std::string());
    // No load is measured here: both figures are the constant -1 in each heartbeat.
    Add(doc, "Cpu", -1);
    Add(doc, "Memory", -1);
    return 0;
}

bool CTgwHeartBeatReq::IsHeartBeatRsp(const char *text)
{
    // A document of its own, so the test does not disturb one the caller is working with. Each
    // step searches inside the element the previous one entered, and the first that is missing
    // makes the answer false.
    SgwXmlDoc doc;
    doc.SetText(text);
    std::string command;
    return StepInto(doc, "Message") && StepInto(doc, "Pack") && ReadString(doc, "Command", &command) &&
           command == "HEARTBEAT_RSP";
}

// ---------------------------------------------------------------- voice talk

namespace {

// Builds the envelope for a single request; the callers use it as a temporary. Only the
// declaration differs between them: kSgwDeclD1 for start and stop, kSgwDeclD4 for voice data.
CTgwDeviceConfigReq TalkEnvelope(const std::string &devIndexCode, const char *declaration)
{
    CTgwDeviceConfigReq envelope;
    envelope.devId = 0;
    envelope.devIndexCode = devIndexCode;
    envelope.declaration = declaration;
    return envelope;
}

} // namespace

int CTgwVoiceTalkReq::FormStartVoiceTalkReq(SgwXmlDoc &doc) const
{
    SgwXmlDoc params;
    StartParams(params);
    // The cast keeps the 32 bits but shows them signed: session 3000000000 is written as
    // -1294967296. All three talk requests do the same, so the gateway sees one spelling of a
    // session.
    Add(params, "SessionID", static_cast<int>(sessionId));
    Add(params, "DeviceID", devIndexCode);
    Add(params, "Type", "VOICETALK");
    Add(params, "VoiceChan", voiceChan);
    return TalkEnvelope(devIndexCode, kSgwDeclD1).FormDeviceConfigReq(doc, "STARTVOICETALKORBROADCAST", params);
}

int CTgwVoiceTalkReq::FormStopVoiceTalkReq(SgwXmlDoc &doc) const
{
    // Names the same session, device and channel as the start request, but carries no "Type".
    SgwXmlDoc params;
    StartParams(params);
    Add(params, "SessionID", static_cast<int>(sessionId));
    Add(params, "DeviceID", devIndexCode);
    Add(params, "VoiceChan", voiceChan);
    return TalkEnvelope(devIndexCode, kSgwDeclD1).FormDeviceConfigReq(doc, "STOPVOICETALKORBROADCAST", params);
}

int CTgwVoiceTalkReq::FormVoiceDataReq(SgwXmlDoc &doc, const std::string &data) const
{
    SgwXmlDoc params;
    StartParams(params);
    Add(params, "SessionID", static_cast<int>(sessionId));
    // The channel is called "Chan" here, not "VoiceChan" as in start and stop, and the device is
    // named only by the envelope. "FrameNum" is fixed at 1 and does not count up from message to
    // message.
    Add(params, "Chan", voiceChan);
    Add(params, "FrameNum", 1);
    Add(params, "Data", data);
    return TalkEnvelope(devIndexCode, kSgwDeclD4).FormDeviceConfigReq(doc, "VOICEDATA", params);
}

int ParseTalkMsg(SgwXmlDoc &doc, const char *text, TgwTalkMsg *msg, int *error)
{
    // *msg is filled step by step, so after -1 it may already hold the name or other parts;
    // callers should go by the return value.
    doc.SetText(text);
    std::string commandType;
    if (!StepInto(doc, "Message") || !StepInto(doc, "Pack") || !StepInto(doc, "PPVSPMessage") ||
        !ReadString(doc, "CommandType", &commandType))
        return Fail(error, SGW_ERR_RSP_INVALID);
    if (commandType != "RESPONSE" && commandType != "REQUEST")
        return Fail(error, SGW_ERR_RSP_INVALID);
    // "Command" is tried only when "WhichCommand" is missing; a message with neither is refused.
    if (!ReadString(doc, "WhichCommand", &msg->name) && !ReadString(doc, "Command", &msg->name))
        return Fail(error, SGW_ERR_RSP_INVALID);
    const std::string &name = msg->name;
    if (name == "VOICEDATA") {
        if (!StepInto(doc, "Params") || !ReadString(doc, "Data", &msg->data))
            return Fail(error, SGW_ERR_RSP_INVALID);
    } else if (name == "STARTVOICETALKORBROADCAST" || name == "STARTVOICETALK") {
        // "Status" is looked up at the current level, beside "Params", so it has to be read before
        // the step into "Params" below. Its value is not judged: a reply with status 500 still
        // returns 0, and the caller must look at msg->status.
        if (!ReadInt(doc, "Status", &msg->status))
            return Fail(error, SGW_ERR_RSP_INVALID);
        msg->hasStatus = true;
        // Both "Params" and the flag are optional here; without them hasUseRawVoiceData stays
        // false and the message is still accepted.
        if (StepInto(doc, "Params"))
            msg->hasUseRawVoiceData = ReadInt(doc, "UseRawVoiceData", &msg->useRawVoiceData);
    }
    // Any other command name also ends here with 0, and only the name is filled in.
    return 0;
}

// ---------------------------------------------------------------- record search

std::string CTgwFindRecordFileReq::RecordTypeCode(int recordType)
{
    // Examples: 7 gives "7", 12 gives 'A' + 2 = "C", 17 gives "H". 0 and 18 give the empty text,
    // which makes FormFindRecordFileReq refuse the search.
    if (recordType >= 1 && recordType <= 9)
        return std::string(1, static_cast<char>('0' + recordType));
    if (recordType >= 10 && recordType <= 17)
        return std::string(1, static_cast<char>('A' + recordType - 10));
    if (recordType == 255)
        return "FF";
    return std::string();
}

std::string CTgwFindRecordFileReq::FormatTime(const SgwTime &time)
{
    return TimeText(time);
}

int CTgwFindRecordFileReq::FormFindRecordFileReq(SgwXmlDoc &doc, const SgwFindCondition &condition)
{
    // The code is worked out before SearchBase starts writing, so a refused type leaves the
    // document untouched.
    const std::string code = RecordTypeCode(condition.iRecordType);
    if (code.empty())
        return -1;
    SearchBase(doc, condition.szCameraIndexCode, condition.stBeginTime, condition.stEndTime);
    Add(doc, "RecType", code);
    return 0;
}

int CTgwFindRecordFileReq::FormSmartFindRecordFileReq(SgwXmlDoc &doc, const SgwSmartFindCondition &condition)
{
    // The type also decides which member of condition.area is read: byArea for 0, stLineCross for
    // 1, stIntrusion for 2. The check comes first because the last branch below takes whatever is
    // not 0 or 1.
    const int type = condition.iConditionType;
    if (type < 0 || type > 2)
        return -1;
    SearchBase(doc, condition.szCameraIndexCode, condition.stBeginTime, condition.stEndTime);
    // A smart search sends a fixed 0 here, a value RecordTypeCode never gives.
    Add(doc, "RecType", 0);
    Add(doc, "SearchCondType", type);
    if (type == 0) {
        // The grid as one text, up to its first zero within the area.
        Add(doc, "MotionScopeSearchCond",
            SgwFieldText(reinterpret_cast<const char *>(condition.area.byArea), sizeof(condition.area.byArea)));
    } else if (type == 1) {
        const auto &lines = condition.area.stLineCross;
        AddConditionList(doc, "TraversePlaneSearchCond", "VcaTraversePlanes", lines.stLines, lines.iPreTime,
                         lines.iDelayTime, [&](const SgwLineCross &line) {
                             // Stays open when the lambda returns; AddConditionList closes it. The
                             // LeaveElement below closes only "PlaneBottom", so that direction,
                             // sensitivity and height belong to the plane itself.
                             Open(doc, "VcaTraversePlane");
                             Open(doc, "PlaneBottom");
                             AddPoint(doc, "StartPos", line.fStartX, line.fStartY);
                             AddPoint(doc, "EndPos", line.fEndX, line.fEndY);
                             doc.LeaveElement();
                             Add(doc, "CrossDirection", line.iCrossDirection);
                             Add(doc, "Sensitivity", line.iSensitivity);
                             Add(doc, "PlaneHeight", line.iPlaneHeight);
                         });
    } else {
        const auto &regions = condition.area.stIntrusion;
        AddConditionList(doc, "IntrusionSearchCond", "VcaIntrusions", regions.stRegions, regions.iPreTime,
                         regions.iDelayTime, [&](const SgwIntrusionRegion &region) {
                             // Left open for AddConditionList to close, as with the planes above.
                             Open(doc, "VcaIntrusion");
                             Open(doc, "Region");
                             Add(doc, "PointNum", region.iPointNum);
                             Open(doc, "Points");
                             // All entries of stPoints are written, whatever iPointNum says;
                             // "PointNum" goes out separately as the caller set it.
                             for (const auto &point : region.stPoints)
                                 AddPoint(doc, "Point", point.fX, point.fY);
                             // The first call leaves "Points", the second "Region"; "Duration" and
                             // the fields after it then belong to "VcaIntrusion".
                             doc.LeaveElement();
                             doc.LeaveElement();
                             Add(doc, "Duration", region.iDuration);
                             Add(doc, "Sensitivity", region.iSensitivity);
                             Add(doc, "Rate", region.iRate);
                         });
    }
    // By now the condition element is closed, so this is the search's own sensitivity at the level
    // of "Params", apart from those of the single lines and regions. It is written for all three
    // types.
    Add(doc, "Sensitivity", condition.iSensitivity);
    return 0;
}

int CTgwFindRecordFileReq::ParseFindRecordFileRsp(SgwXmlDoc &doc, const char *reply, SgwSegmentStore *segments,
                                                  bool *endFlag, int *error)
{
    doc.SetText(reply);
    std::string devIndexCode;
    if (ParseTgwPackHead(doc, &devIndexCode) != 0)
        return Fail(error, SGW_ERR_RSP_INVALID);
    int status = 0;
    // The status is judged before the rest of the reply, so that a refusal reaches the caller as
    // the gateway's own number instead of the general invalid-reply code.
    if (!ReadInt(doc, "Status", &status, true))
        return Fail(error, SGW_ERR_RSP_INVALID);
    if (status != 200)
        return Fail(error, status);
    std::string description;
    std::string whichCommand;
    // Find stops at "SegmentList" without entering it, which is what lets the "EndFlag" attribute
    // be read from it below; only then is the list entered.
    if (!ReadString(doc, "Description", &description, true) || description != "OK" ||
        !ReadString(doc, "WhichCommand", &whichCommand, true) || whichCommand != "QUERY_RECORD_FILE" ||
        !StepInto(doc, "Params", true) || !Find(doc, "SegmentList", true))
        return Fail(error, SGW_ERR_RSP_INVALID);
    *endFlag = doc.ElementAttribute("EndFlag") == "true";
    // A list that cannot be entered counts as a result without segments, not as an error; *endFlag
    // is already set by then.
    if (!doc.EnterElement())
        return 0;
    // Each round moves on to the next "RecordSegment". This relies on the LeaveElement at the end
    // of the body, without which the next search would run inside the segment just read.
    while (StepInto(doc, "RecordSegment")) {
        SgwRecordSegment segment;
        // Every field of a segment is optional, and a missing one stays zero. A missing
        // "RecordType" thus gives 0, while an unknown one gives 1 through RecordTypeOf.
        std::memset(&segment, 0, sizeof(segment));
        std::string begin;
        std::string end;
        std::string fileName;
        std::string recordType;
        if (ReadString(doc, "BeginTime", &begin, true))
            ReadSegmentTime(begin, &segment.stBeginTime);
        if (ReadString(doc, "EndTime", &end, true))
            ReadSegmentTime(end, &segment.stEndTime);
        if (ReadString(doc, "RecordType", &recordType, true))
            segment.iRecordType = RecordTypeOf(recordType);
        ReadInt(doc, "MediaDataLen", &segment.iMediaDataLen, true);
        if (ReadString(doc, "FileName", &fileName, true))
            SgwCopyText(segment.szFileName, sizeof(segment.szFileName), fileName);
        ReadText(doc, "VodUrl", segment.szVodUrl, true);
        // The key uses the texts as received, not the parsed times, and a missing text adds
        // nothing to it. As the begin text comes first and the map is sorted, times in the fixed
        // format are listed in time order.
        segments->emplace(begin + end + fileName, segment); // a key already there keeps its segment
        doc.LeaveElement();
    }
    return 0;
}

// ---------------------------------------------------------------- record configuration

int CTgwGetRecordConfigReq::FormGetRecordConfigReq(SgwXmlDoc &doc) const
{
    RecordEnvelope(doc, "GET_RECORD_CONFIG", chanIndexCode);
    // The day goes out unchecked. The parser does not read a day from the reply, so its caller
    // must pass it this same weekDay, or the plan is stored under another day.
    Add(doc, "WeekDay", weekDay);
    return 0;
}

int CTgwGetRecordConfigReq::ParseGetRecordConfigRsp(SgwXmlDoc &doc, const char *reply, int weekDay,
                                                    SgwRecordConfig *config, int *status, std::string *description)
{
    doc.SetText(reply);
    std::string devIndexCode;
    // The day is checked first because it indexes both stDays and szPlan below. With 7 the
    // function leaves before touching *status or *description.
    if (weekDay < 0 || weekDay > 6 || ParseTgwPackHead(doc, &devIndexCode) != 0)
        return -1;
    // Looked up anywhere, so reading these two first changes no outcome and
    // tells the flow what the reply said even when an earlier one is missing.
    const bool hasStatus = ReadInt(doc, "Status", status, true);
    const bool hasDescription = ReadString(doc, "Description", description, true);
    std::string whichCommand;
    // Only the presence of the status is required; success is decided by the description being
    // "OK". hasDescription is tested before *description is compared.
    if (!ReadString(doc, "WhichCommand", &whichCommand, true) || whichCommand != "GET_RECORD_CONFIG" || !hasStatus ||
        !hasDescription || *description != "OK" || !StepInto(doc, "Params", true))
        return -1;
    SgwRecordDay &day = config->stDays[weekDay];
    std::string plan;
    // Both are required. On -1 from here on *config may be partly changed: iRecord, for example,
    // may be set although "Plan" is missing.
    if (!ReadInt(doc, "Record", &config->iRecord, true) || !ReadString(doc, "Plan", &plan, true))
        return -1;
    // A full plan fills its 48 characters without a zero.
    char *planField = config->szPlan[weekDay];
    // Clearing first removes the rest of a longer earlier plan: a new plan of 30 characters is
    // followed by 18 zeros. One of 60 characters is cut to 48.
    std::memset(planField, 0, sizeof(config->szPlan[weekDay]));
    std::memcpy(planField, plan.data(), std::min(plan.size(), sizeof(config->szPlan[weekDay])));
    if (!ReadInt(doc, "PostRecordTime", &config->iPostRecordTime, true) ||
        !ReadInt(doc, "PreRecordTime", &config->iPreRecordTime, true))
        return -1;
    // From here on the fields are optional; a missing one keeps the value *config had before the
    // call.
    ReadInt(doc, "RecorderDuration", &config->iRecorderDuration, true);
    ReadInt(doc, "RedundancyRec", &config->iRedundancyRec, true);
    ReadInt(doc, "AllDayRecord", &day.iAllDayRecord, true);
    std::string type;
    // Only the first character is kept. An empty text stores a zero, which FormSetRecordConfigReq
    // later takes as the end of its type text.
    if (ReadString(doc, "AllDayRecordType", &type, true))
        day.cAllDayRecordType = type.empty() ? '\0' : type[0];
    ReadInt(doc, "AudioRec", &config->iAudioRec, true);
    return 0;
}

std::string CTgwSetRecordConfigReq::JoinPlans(const SgwRecordConfig &config)
{
    std::string plans;
    for (const char(&plan)[48] : config.szPlan) {
        // The bound is needed because a full plan has no zero; a plain strlen would run on into
        // the next day.
        const size_t len = ::strnlen(plan, sizeof(plan));
        plans.append(plan, len);
        // The joined text has no separators, so a day's plan starts at 48 times its index only
        // while the days before it are full. With lengths 48, 20 and 48 the result has 68
        // characters and the third day is left out.
        if (len < sizeof(plan))
            break;
    }
    return plans;
}

int CTgwSetRecordConfigReq::FormSetRecordConfigReq(SgwXmlDoc &doc, const SgwRecordConfig &config) const
{
    std::string allDay;
    std::string types;
    // Builds one character per day in day order, so a day's position in the text is its index. Any
    // non-zero all-day flag becomes '1'. A day without a type puts a zero character into the
    // string, which a std::string can hold.
    for (const SgwRecordDay &day : config.stDays) {
        allDay += day.iAllDayRecord ? '1' : '0';
        types += day.cAllDayRecordType;
    }
    RecordEnvelope(doc, "SET_RECORD_CONFIG", chanIndexCode);
    Add(doc, "Record", config.iRecord);
    Add(doc, "Plan", JoinPlans(config));
    Add(doc, "PostRecordTime", config.iPostRecordTime);
    Add(doc, "PreRecordTime", config.iPreRecordTime);
    Add(doc, "RecorderDuration", config.iRecorderDuration);
    Add(doc, "RedundancyRec", config.iRedundancyRec);
    Add(doc, "AllDayRecord", allDay);
    // Types 'A', 'B', zero, 'C' are sent as "AB". When no zero is found, find gives npos and
    // substr keeps the whole text.
    Add(doc, "AllDayRecordType", types.substr(0, types.find('\0'))); // the type text ends at a day without one
    Add(doc, "AudioRec", config.iAudioRec);
    return 0;
}
