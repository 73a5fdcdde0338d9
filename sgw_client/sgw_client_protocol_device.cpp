// The protocol's device-side commands: PTZ, device configuration, events
// and GPS, capture, alarm outputs and device time.
#include <cstdio>
#include <cstring>

#include "sgw_client_protocol.h"
#include "sgw_client_protocol_internal.h"
#include "sgw_codec.h"
#include "sgw_log.h"

using namespace sgw_proto;

// ---------------------------------------------------------------- PTZ

namespace {

// "PTZ_CONTROL" up to "Params" and its six common elements.
void PtzCommon(SgwXmlDoc &doc, int command, const char *chanIndexCode, size_t width, int priority, int userId,
               int matrixCameraId, int monitorId)
{
    // The top DevIndexCode goes out empty; the target is named by ChanIndexCode under Params. The
    // cursor stays inside Params, so whatever a caller adds next lands behind the six common
    // elements.
    GatewayEnvelope(doc, kSgwDeclD1, "DevIndexCode", std::string(), "0.1", "1", "PTZ_CONTROL");
    Open(doc, "Params");
    Add(doc, "Command", command);
    Add(doc, "ChanIndexCode", SgwFieldText(chanIndexCode, width));
    Add(doc, "Priority", priority);
    Add(doc, "UserId", userId);
    Add(doc, "MatrixCameraId", matrixCameraId);
    Add(doc, "MonitorId", monitorId);
}

// Both ends count as inside: InRange(6, 2, 6) is true and InRange(7, 2, 6) is false.
bool InRange(int v, int low, int high)
{
    return v >= low && v <= high;
}

} // namespace

// Checks the command number before touching the document, writes the common part, then adds the
// elements that number needs. A number from 1 to 500 that matches no branch, such as 7 or 10, is
// still sent, with the common elements alone.
int CTgwPtzControlReq::FormPtzControlReq(SgwXmlDoc &doc, const SgwPtzCommand &c)
{
    const int n = c.iCommand;
    if (n < 1 || n > 500) {
        SGWLOG(1, "CTgwPtzControlReq::FormPtzControlReq", "Unsupport ptz command:%d!", n);
        return -1;
    }
    PtzCommon(doc, n, c.szChanIndexCode, sizeof(c.szChanIndexCode), c.iPriority, c.iUserId, c.iMatrixCameraId,
              c.iMonitorId);
    if (InRange(n, 2, 6) || InRange(n, 11, 16) || InRange(n, 21, 29)) {
        Add(doc, "Action", c.iAction);
        Add(doc, "Speed", c.iSpeed);
    } else if (n == 8 || n == 9 || n == 39) {
        Add(doc, "PresetIndex", c.iPresetIndex);
    } else if (n == 31 || n == 32 || n == 37 || n == 38) {
        // For the cruise commands iPresetIndex carries the route number, so the same field goes
        // out under a different element name than in the preset branch above.
        Add(doc, "CruiseRoute", c.iPresetIndex);
        Add(doc, "CruisePoint", c.iCruisePoint);
        Add(doc, "Input", c.iInput);
    } else if (n == 99) {
        Add(doc, "StartX", c.iStartX);
        Add(doc, "StartY", c.iStartY);
        Add(doc, "EndX", c.iEndX);
        Add(doc, "EndY", c.iEndY);
    } else if (n == 200) {
        Add(doc, "LockTime", c.iLockTime);
    }
    return 0;
}

// Accepts command 104 alone and returns -1 with the document untouched for any other number. The
// reply is read by ParseGetPtzConfigRsp.
int CTgwPtzControlReq::FormGetPtzConfigReq(SgwXmlDoc &doc, const SgwPtzCommand &q)
{
    if (q.iCommand != 104)
        return -1;
    PtzCommon(doc, q.iCommand, q.szChanIndexCode, sizeof(q.szChanIndexCode), q.iPriority, q.iUserId,
              q.iMatrixCameraId, q.iMonitorId);
    // As in the cruise commands, the route number travels in iPresetIndex.
    Add(doc, "CruiseRoute", q.iPresetIndex);
    return 0;
}

int CTgwPtzControlReq::FormSetPtzConfigReq(SgwXmlDoc &doc, const SgwPtzConfig &c)
{
    // The upper limit on the point count keeps the loop below inside stPoints. Both checks come
    // before the first write, so a refused request leaves the document as it was.
    if ((c.iCommand != 30 && c.iCommand != 33) || c.iCruisePtNum > kMaxCruisePoints)
        return -1;
    PtzCommon(doc, c.iCommand, c.szChanIndexCode, sizeof(c.szChanIndexCode), c.iPriority, c.iUserId,
              c.iMatrixCameraId, c.iMonitorId);
    Add(doc, "CruiseRoute", c.iCruiseRoute);
    Add(doc, "CruisePtNum", c.iCruisePtNum);
    for (int i = 0; i < c.iCruisePtNum; ++i) {
        const SgwCruisePoint &p = c.stPoints[i];
        Open(doc, "PointParam");
        Add(doc, "PresetIndex", p.iPresetIndex);
        Add(doc, "DwellTime", p.iDwellTime);
        Add(doc, "Speed", p.iSpeed);
        // Steps back out to Params so that the next PointParam becomes a sibling of this one
        // instead of its child.
        doc.LeaveElement();
    }
    return 0;
}

// Walks Message, Pack and Params downwards. The lookups run forward from the cursor, so they must
// stay in the order in which the reply lists its elements. The function hands out the status
// without judging it: a return of 0 means that the reply could be read, and the caller still has
// to look at *status. After -1 the outputs may be partly filled.
int CTgwPtzControlReq::ParseGetPtzConfigRsp(SgwXmlDoc &doc, const char *reply, SgwPtzConfig *config, int *status,
                                            std::string *description)
{
    doc.SetText(reply); // read as far as it goes, well formed or not
    if (!StepInto(doc, "Message") || !Find(doc, "Pack") || doc.ElementAttribute("type") != "TGW" ||
        !doc.EnterElement())
        return -1;
    std::string which;
    if (!ReadString(doc, "WhichCommand", &which) || which != "PTZ_CONTROL")
        return -1;
    // Status and Description are optional here: when one is missing, the caller's variable keeps
    // its earlier value, so it should be initialised before the call.
    ReadInt(doc, "Status", status);
    ReadString(doc, "Description", description);
    int count = 0;
    if (!StepInto(doc, "Params") || !ReadText(doc, "ChanIndexCode", config->szChanIndexCode) ||
        !ReadInt(doc, "CruiseRoute", &config->iCruiseRoute) || !ReadInt(doc, "CruisePtNum", &count))
        return -1;
    // The record has room for 256 points.
    count = count < 0 ? 0 : count > kMaxCruisePoints ? kMaxCruisePoints : count;
    // The count is now within bounds for stPoints: an announced -1 has become 0 and 300 has become
    // 256.
    config->iCruisePtNum = count;
    for (int i = 0; i < count; ++i) {
        if (!StepInto(doc, "PointParam"))
            continue; // also after a short point: the reader stayed inside it
        SgwCruisePoint &p = config->stPoints[i];
        if (ReadInt(doc, "PresetIndex", &p.iPresetIndex) && ReadInt(doc, "DwellTime", &p.iDwellTime) &&
            ReadInt(doc, "Speed", &p.iSpeed))
            doc.LeaveElement();
    }
    return 0;
}

// ---------------------------------------------------------------- device configuration

void CTgwDeviceConfigReq::BeginDeviceEnvelope(SgwXmlDoc &doc) const
{
    // Leaves the cursor inside Pack, where both callers append their payload. The declaration,
    // DevId and DevIndexCode come from the request object's own fields, which must be filled in
    // before a request is formed.
    doc.SetText(declaration);
    Open(doc, "Message");
    Add(doc, "DevId", devId);
    Add(doc, "DevIndexCode", devIndexCode);
    doc.AppendElement("Pack");
    // The attribute has to be set while Pack is the current element, before stepping into it. That
    // is why Open, which appends and enters in one go, is not used here.
    doc.SetAttribute("type", "PPVSP");
    doc.EnterElement();
}

// Wraps a parameter document in a PPVSPMessage. The params argument is built separately, by the
// static FormGet and FormSet methods below, and is inserted as a fragment right after Command.
int CTgwDeviceConfigReq::FormDeviceConfigReq(SgwXmlDoc &doc, const char *command, const SgwXmlDoc &params) const
{
    BeginDeviceEnvelope(doc);
    Open(doc, "PPVSPMessage");
    Add(doc, "Version", "0.1");
    Add(doc, "Sequence", "1");
    Add(doc, "CommandType", "REQUEST");
    Add(doc, "Command", command);
    doc.AppendFragment(params.Text().c_str());
    return 0;
}

// Places the caller's XML directly under Pack, without the PPVSPMessage header, so the caller has
// to supply everything the device expects at that level. It is handed over as a C string and
// therefore ends at the first zero byte.
int CTgwDeviceConfigReq::FormConfigTransparentReq(SgwXmlDoc &doc, const std::string &xml) const
{
    BeginDeviceEnvelope(doc);
    doc.AppendFragment(xml.c_str());
    return 0;
}

namespace {

// "Params" with "ConfigCmd" and "ConfigParam1", stepped into.
void ConfigParams(SgwXmlDoc &params, const char *configCmd, int configParam1)
{
    // No declaration is passed, because the result is later inserted into another document by
    // FormDeviceConfigReq.
    params.SetText(nullptr);
    Open(params, "Params");
    Add(params, "ConfigCmd", configCmd);
    Add(params, "ConfigParam1", configParam1);
}

// "ConfigXML" holding the block, both stepped into.
void ConfigBlock(SgwXmlDoc &params, const char *block)
{
    Open(params, "ConfigXML");
    Open(params, block);
}

// "Params", "ConfigXML" and the block, in order; 1006 when one is missing.
int EnterBlock(SgwXmlDoc &doc, const char *block, int *error)
{
    // Each step searches forward from the cursor and goes one level down, so the caller must hand
    // over the document positioned at the level that holds Params, and not yet past it.
    if (StepInto(doc, "Params") && StepInto(doc, "ConfigXML") && StepInto(doc, block))
        return 0;
    *error = SGW_ERR_RSP_INVALID;
    return -1;
}

} // namespace

void CTgwDeviceConfigReq::FormGetConfigParams(SgwXmlDoc &params, const char *configCmd, int configParam1)
{
    ConfigParams(params, configCmd, configParam1);
}

// Image settings use a plain Channel element instead of ConfigCmd and ConfigParam1, and have no
// ConfigXML block. The cursor stays inside Params, which FormSetImageParams relies on to append
// the levels.
void CTgwDeviceConfigReq::FormGetImageParams(SgwXmlDoc &params, int channel)
{
    params.SetText(nullptr);
    Open(params, "Params");
    Add(params, "Channel", channel);
}

void CTgwDeviceConfigReq::FormSetImageParams(SgwXmlDoc &params, int channel, const SgwImageParam &image)
{
    FormGetImageParams(params, channel);
    // The four levels are converted from the client's scale to the device's; ParseImageParaRsp
    // converts in the other direction.
    Add(params, "Hue", SgwPictureLevelToDevice(image.iHue));
    Add(params, "Contrast", SgwPictureLevelToDevice(image.iContrast));
    Add(params, "Bright", SgwPictureLevelToDevice(image.iBright));
    Add(params, "Saturation", SgwPictureLevelToDevice(image.iSaturation));
}

void CTgwDeviceConfigReq::FormSetMotionParams(SgwXmlDoc &params, int channel, const SgwMotionParam &motion)
{
    ConfigParams(params, "SetMotionPara", channel);
    ConfigBlock(params, "MOTIONCFG");
    Add(params, "IsUseMotion", motion.iIsUseMotion);
    // The device's value is one lower than the client's: 3 is sent as 2, and ParseMotionParaRsp
    // adds the one back. INT32_MIN is passed unchanged because subtracting from it would overflow.
    Add(params, "Sensitive", motion.iSensitive == INT32_MIN ? INT32_MIN : motion.iSensitive - 1);
}

void CTgwDeviceConfigReq::FormSetHideAlarmParams(SgwXmlDoc &params, int channel, const SgwHideAlarmParam &hide)
{
    ConfigParams(params, "SetHideAlarmPara", channel);
    ConfigBlock(params, "HIDEALARMCFG");
    // The block has no separate enable flag; a sensitivity of 0 stands for off. With iEnable 0 and
    // iSensitive 4, 0 is sent, so the 4 cannot be read back from the device later.
    Add(params, "Sensitive", hide.iEnable ? hide.iSensitive : 0);
}

void CTgwDeviceConfigReq::FormSetVILostParams(SgwXmlDoc &params, int channel, const SgwVideoLostParam &lost)
{
    ConfigParams(params, "SetVILostPara", channel);
    ConfigBlock(params, "VILOSTCFG");
    Add(params, "IsUseVILost", lost.iIsUseVILost);
}

void CTgwDeviceConfigReq::FormSetAlarmInParams(SgwXmlDoc &params, int alarmIn, const SgwAlarmInParam &alarm)
{
    ConfigParams(params, "SetAlarmInPara", alarmIn);
    // Has to be added before ConfigBlock, which moves the cursor down into ConfigXML; after that
    // call the element would end up inside ALARMININFO.
    Add(params, "ConfigParam2", 1);
    ConfigBlock(params, "ALARMININFO");
    Add(params, "AlarmInName", SgwFieldText(alarm.szAlarmInName));
    Add(params, "AlarmInType", alarm.iAlarmInType);
    Add(params, "IsUseAlarmIn", alarm.iIsUseAlarmIn);
    // The linkage and the schedule below are fixed and do not come from the alarm record, so
    // setting an alarm input also sends upload on and a full week of 00:00 to 24:00.
    Open(params, "LINKAGETYPE");
    Add(params, "Upload", 1);
    params.LeaveElement();
    Open(params, "ALARMTIME");
    for (const char *day : {"MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"}) {
        Open(params, day);
        Open(params, "TIME");
        Add(params, "StartTime", "00:00");
        Add(params, "StopTime", "24:00");
        // Two steps out, first from TIME and then from the day, so that the next day is added
        // beside this one under ALARMTIME.
        params.LeaveElement();
        params.LeaveElement();
    }
}

void CTgwDeviceConfigReq::FormSetShowStringParams(SgwXmlDoc &params, int channel, const SgwOsdParam &osd)
{
    ConfigParams(params, "SetShowStringPara", channel);
    ConfigBlock(params, "SHOWSTRINGINFO");
    // Keeps the index inside stStrings: -3 gives 0 entries and 20 gives 16.
    const int count = osd.iStringNum < 0 ? 0 : osd.iStringNum > 16 ? 16 : osd.iStringNum;
    for (int i = 0; i < count; ++i) {
        const SgwOsdString &s = osd.stStrings[i];
        Open(params, "STRINGINFO");
        const std::string text = SgwFieldText(s.szString);
        std::string utf8;
        if (!text.empty()) {
            // Each GB2312 character becomes at most three bytes of UTF-8.
            std::vector<char> out(text.size() * 3 + 1);
            // The buffer starts zero-filled and has one byte beyond the largest result, which ends
            // the text for the assignment below. Two Chinese characters take 4 bytes in GB2312 and
            // at most 6 in UTF-8, while the buffer has 13.
            Gb2312ToUtf8(out.data(), static_cast<int>(out.size()), text.data(), static_cast<int>(text.size()));
            utf8 = out.data();
        }
        // An empty text still gets its String element, so the entry keeps its flag and position.
        Add(params, "String", utf8);
        Add(params, "IsShowString", s.iIsShowString);
        Add(params, "XPos", s.iXPos);
        Add(params, "YPos", s.iYPos);
        params.LeaveElement();
    }
}

int CTgwDeviceConfigReq::ParseAlarmInParaRsp(SgwXmlDoc &doc, SgwAlarmInParam *alarm, int *error)
{
    if (EnterBlock(doc, "ALARMININFO", error) != 0)
        return -1;
    // Fields missing from the block are not an error: they keep the caller's values and the result
    // is still 0. The same holds for the motion, hide alarm and video lost readers below.
    ReadGb(doc, "AlarmInName", alarm->szAlarmInName);
    ReadInt(doc, "AlarmInType", &alarm->iAlarmInType);
    ReadInt(doc, "IsUseAlarmIn", &alarm->iIsUseAlarmIn);
    return 0;
}

int CTgwDeviceConfigReq::ParseMotionParaRsp(SgwXmlDoc &doc, SgwMotionParam *motion, int *error)
{
    if (EnterBlock(doc, "MOTIONCFG", error) != 0)
        return -1;
    ReadInt(doc, "IsUseMotion", &motion->iIsUseMotion);
    // Undoes the shift made in FormSetMotionParams: a received 2 becomes 3. INT32_MAX is left
    // alone because the increment would overflow, and a missing element leaves the field as it
    // was.
    if (ReadInt(doc, "Sensitive", &motion->iSensitive) && motion->iSensitive != INT32_MAX)
        ++motion->iSensitive;
    return 0;
}

int CTgwDeviceConfigReq::ParseHideAlarmParaRsp(SgwXmlDoc &doc, SgwHideAlarmParam *hide, int *error)
{
    if (EnterBlock(doc, "HIDEALARMCFG", error) != 0)
        return -1;
    // The enable flag is derived from the sensitivity, matching FormSetHideAlarmParams: 0 reads as
    // disabled, anything else as enabled. Without the element neither field changes.
    if (ReadInt(doc, "Sensitive", &hide->iSensitive))
        hide->iEnable = hide->iSensitive != 0 ? 1 : 0;
    return 0;
}

int CTgwDeviceConfigReq::ParseVILostParaRsp(SgwXmlDoc &doc, SgwVideoLostParam *lost, int *error)
{
    if (EnterBlock(doc, "VILOSTCFG", error) != 0)
        return -1;
    ReadInt(doc, "IsUseVILost", &lost->iIsUseVILost);
    return 0;
}

int CTgwDeviceConfigReq::ParseShowStringParaRsp(SgwXmlDoc &doc, SgwOsdParam *osd, int *error)
{
    if (EnterBlock(doc, "SHOWSTRINGINFO", error) != 0)
        return -1;
    int count = 0;
    // The record holds 16 texts: further entries are not read.
    while (count < 16 && StepInto(doc, "STRINGINFO")) {
        // The count goes up as the slot is taken, so after the loop it equals the number of
        // entries entered.
        SgwOsdString &s = osd->stStrings[count++];
        ReadGb(doc, "String", s.szString);
        ReadInt(doc, "IsShowString", &s.iIsShowString);
        ReadInt(doc, "XPos", &s.iXPos);
        ReadInt(doc, "YPos", &s.iYPos);
        // Returns to the block level, from where the loop condition looks for the next STRINGINFO.
        doc.LeaveElement();
    }
    // A block without any STRINGINFO is a valid reply and gives a count of 0.
    osd->iStringNum = count;
    return 0;
}

int CTgwDeviceConfigReq::ParseImageParaRsp(SgwXmlDoc &doc, SgwImageParam *image, int *error)
{
    if (!StepInto(doc, "Params")) {
        *error = SGW_ERR_RSP_INVALID;
        return -1;
    }
    // The two arrays are matched by index, so an entry must be moved in both together. Their order
    // also matters for reading, since ReadInt searches forward from the cursor.
    int *levels[4] = {&image->iHue, &image->iContrast, &image->iBright, &image->iSaturation};
    const char *names[4] = {"Hue", "Contrast", "Bright", "Saturation"};
    for (int i = 0; i < 4; ++i) {
        // Converts in place, and only what was just read; a level missing from the reply must not
        // be converted, as it still holds the caller's value.
        if (ReadInt(doc, names[i], levels[i]))
            *levels[i] = SgwPictureLevelFromDevice(*levels[i]);
    }
    return 0;
}

// ---------------------------------------------------------------- events and GPS

CTgwSubscribeReq::CTgwSubscribeReq(const char *command, std::string devIndexcode, std::string url, bool withUrl)
    : m_command(command), m_devIndexcode(std::move(devIndexcode)), m_url(std::move(url)), m_withUrl(withUrl)
{
}

int CTgwSubscribeReq::FormSubscribeReq(SgwXmlDoc &doc) const
{
    // The null name leaves out the top index code, so the device is identified inside Params
    // instead. m_command is kept as a plain pointer, so the text given to the constructor has to
    // outlive this object.
    GatewayEnvelope(doc, kSgwDeclD1, nullptr, std::string(), "0.1", "1", m_command);
    Open(doc, "Params");
    Add(doc, "DevIndexcode", m_devIndexcode);
    // The flag decides, not the text: with the flag set, an empty address is still sent as an
    // empty Url element.
    if (m_withUrl)
        Add(doc, "Url", m_url);
    return 0;
}

// ---------------------------------------------------------------- device time

std::string CTgwSetDevTimeReq::FormatTime(const SgwTime &t)
{
    char text[64];
    // The fields are printed as given, with no range check or time zone shift; the milliseconds
    // and the Z are fixed text. 5 March 2024, 7:08:09 gives 2024-03-05T07:08:09.000Z. Oversized
    // values are cut off at the buffer's end.
    std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.000Z", t.iYear, t.iMonth, t.iDay, t.iHour,
                  t.iMinute, t.iSecond);
    return text;
}

int CTgwSetDevTimeReq::FormSetDevTimeReq(SgwXmlDoc &doc) const
{
    GatewayEnvelope(doc, kSgwDeclD1, "DevIndexCode", devIndexCode, "0.1", "1", "SET_DEVTIME_REQ");
    doc.AppendElement("Params");
    // Without a time, Params is sent as an empty element. It is therefore appended first and
    // entered only when there is something to put in it.
    if (hasTime) {
        doc.EnterElement();
        Add(doc, "TimeZone", timeZone);
        Add(doc, "Time", time);
    }
    return 0;
}

// ---------------------------------------------------------------- capture

CTgwCapImgReq::CTgwCapImgReq(const SgwCaptureRequest &r)
    : m_indexCode(SgwFieldText(r.szChanIndexCode)), m_picType(r.iPicType), m_picSize(r.iPicSize),
      m_picQuality(r.iPicQuality)
{
}

CTgwCapImgReq::~CTgwCapImgReq() = default;

// Shared by both capture requests, which differ in the command name. The cursor is left inside
// Params so that FormCapturePicSaveReq can add PicServerUrl after the common elements.
void CTgwCapImgReq::FormCapture(SgwXmlDoc &doc, const char *command) const
{
    MediaEnvelope(doc, "DevIndexCode", std::string(), command);
    Open(doc, "Params");
    Add(doc, "ChanIndexCode", m_indexCode);
    Add(doc, "PicType", m_picType);
    Add(doc, "PicSize", m_picSize);
    Add(doc, "PicQuality", m_picQuality);
}

int CTgwCapImgReq::FormCapImgReq(SgwXmlDoc &doc) const
{
    FormCapture(doc, "CAPTUREPICTURE_REQ");
    return 0;
}

namespace {

uint32_t BigEndian32(const char *p)
{
    uint32_t v;
    // Copied byte by byte because the position in the reply need not be aligned for a 32-bit read.
    std::memcpy(&v, p, 4);
    return VYR_Ntohl(v);
}

} // namespace

// Reads a binary reply: the status in the first 4 bytes, the picture length at offset 68 and the
// picture from offset 72, both numbers in network byte order. The picture is not copied; *picture
// points into the reply and is valid only as long as that buffer is.
int CTgwCapImgReq::ParseCapImgRsp(const char *reply, int replyLen, uint32_t *status, const char **picture,
                                  uint32_t *pictureLen)
{
    const int kHead = 72;
    if (replyLen < 4)
        return -1;
    *status = BigEndian32(reply);
    // A refusal may be shorter than the full header, so it is reported before the header size is
    // checked. The return is 0 with *picture and *pictureLen untouched; callers must test *status
    // before using them.
    if (*status != 200)
        return 0;
    if (replyLen < kHead)
        return -1;
    const uint32_t length = BigEndian32(reply + 68);
    // The subtraction cannot go negative, since at least 72 bytes are known to be there. A reply
    // of 100 bytes allows a length of up to 28; surplus bytes after the picture are ignored.
    if (length > static_cast<uint32_t>(replyLen - kHead))
        return -1; // announces more than arrived
    *picture = reply + kHead;
    *pictureLen = length;
    return 0;
}

CTgwCapturePicSaveReq::CTgwCapturePicSaveReq(const SgwCapturePicSaveRequest &r)
    : CTgwCapImgReq(r.stCapture), m_url(SgwFieldText(r.szPicServerUrl))
{
}

CTgwCapturePicSaveReq::~CTgwCapturePicSaveReq() = default;

int CTgwCapturePicSaveReq::FormCapturePicSaveReq(SgwXmlDoc &doc) const
{
    FormCapture(doc, "CAPTUREPIC_TOSERVER_REQ");
    Add(doc, "PicServerUrl", m_url);
    return 0;
}

namespace {

// "Message", "Pack", "Command" equal to the reply's name, "Result" with id
// 200, then "Params" stepped into; -1 with *error the id or 1006.
int EnterMediaParams(SgwXmlDoc &doc, const char *command, int *error)
{
    *error = SGW_ERR_RSP_INVALID;
    std::string name;
    // Pack and Command may stand anywhere among their siblings, but Result has to follow Command.
    // A failure here leaves *error at the value set on entry.
    if (!StepInto(doc, "Message") || !StepInto(doc, "Pack", true) || !ReadString(doc, "Command", &name, true) ||
        name != command || !Find(doc, "Result"))
        return -1;
    // The id must be read while Result is the current element, before the search for Params moves
    // on.
    const int id = Number(doc.ElementAttribute("id"));
    if (id != 200) {
        *error = id;
        return -1;
    }
    if (!StepInto(doc, "Params"))
        return -1;
    return 0;
}

} // namespace

int CTgwCapturePicSaveReq::ParseCapturePicSaveRsp(SgwXmlDoc &doc, char *url, int size, int *error)
{
    if (EnterMediaParams(doc, "CAPTUREPIC_TOSERVER_RSP", error) != 0)
        return -1;
    std::string picUrl;
    if (!ReadString(doc, "PicUrl", &picUrl, true)) {
        *error = SGW_ERR_RSP_INVALID;
        return -1;
    }
    // The limit leaves room for the terminating zero: a size of 16 takes at most 15 characters.
    // The sign is tested first because a negative size would turn into a huge number in the cast.
    // On failure the caller's buffer is not written.
    if (size <= 0 || picUrl.size() >= static_cast<size_t>(size)) {
        *error = SGW_ERR_BUFFER_TOO_SMALL;
        return -1;
    }
    SgwCopyText(url, static_cast<size_t>(size), picUrl);
    return 0;
}

// ---------------------------------------------------------------- alarm outputs

int CTgwSetAlarmOutReq::FormSetAlarmOutReq(SgwXmlDoc &doc) const
{
    // Here the top DevIndexCode carries the device's code, whereas the capture requests leave it
    // empty; Params then names the output by its IoIndex.
    MediaEnvelope(doc, "DevIndexCode", devIndexCode, "SET_ALARMOUT_REQ");
    Open(doc, "Params");
    Add(doc, "IoIndex", ioIndex);
    Add(doc, "Status", status);
    Add(doc, "DelayTime", delayTime);
    return 0;
}

int CTgwGetAlarmOutReq::FormGetAlarmOutReq(SgwXmlDoc &doc) const
{
    MediaEnvelope(doc, "DevIndexCode", devIndexCode, "GET_ALARMOUT_REQ");
    Open(doc, "Params");
    Add(doc, "IoIndex", ioIndex);
    return 0;
}

int CTgwGetAlarmOutReq::ParseGetAlarmOutRsp(SgwXmlDoc &doc, int *status, int *error)
{
    if (EnterMediaParams(doc, "GET_ALARMOUT_RSP", error) != 0)
        return -1;
    // Read into a local first, so that *status changes only when the whole reply was accepted.
    int value = -1;
    if (!ReadInt(doc, "Status", &value, true)) {
        *error = SGW_ERR_RSP_INVALID;
        return -1;
    }
    *status = value;
    return 0;
}
