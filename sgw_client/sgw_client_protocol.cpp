// The protocol's shared parts and the commands of the login session.
#include "sgw_client_protocol.h"

#include <cstdint>
#include <cstring>

#include "sgw_client_protocol_internal.h"
#include "sgw_codec.h"

using namespace sgw_proto;

// Builds the XML requests of the login session and the status queries, reads their replies, and
// holds the text, version, password and picture level helpers. A Form method starts an envelope,
// which leaves the cursor inside "Pack", and appends its elements there, so the order of the calls
// is the order in the request. For a reply, a shared reader walks to the command's part first, and
// the command's Parse method goes on from that cursor; the document and its cursor are what the
// two steps share.
const char kSgwDeclD1[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";
const char kSgwDeclD2[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const char kSgwDeclD3[] = "<?xml version=\"1.0\"encoding=\"UTF-8\"?>";
const char kSgwDeclD4[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

// ---------------------------------------------------------------- host fields and values

void SgwCopyText(char *field, size_t width, const std::string &text)
{
    // Also guards width - 1 below, which would wrap to a huge size for 0.
    if (width == 0)
        return;
    std::memset(field, 0, width);
    VYR_Strncpy(field, text.c_str(), width - 1);
}

void SgwCopyGbText(char *field, size_t width, const std::string &utf8)
{
    if (width == 0)
        return;
    std::memset(field, 0, width);
    Utf8ToGb2312(field, static_cast<int>(width), utf8.data(), static_cast<int>(utf8.size()));
}

std::string SgwFieldText(const char *field, size_t width)
{
    return std::string(field, ::strnlen(field, width));
}

// Parsed by hand, so the decimal point does not depend on the locale as it does with strtod.
// Leading white space is skipped and reading stops at the first character that does not fit: "2.5"
// gives 2 + 5 x 0.1 = 2.5, "3.0.1" gives 3 and "-1" gives 0.
double SgwVersionNumber(const std::string &version)
{
    size_t i = 0;
    while (i < version.size() && (version[i] == ' ' || version[i] == '\t' || version[i] == '\r' || version[i] == '\n'))
        ++i;
    double value = 0;
    bool digits = false;
    for (; i < version.size() && version[i] >= '0' && version[i] <= '9'; ++i, digits = true)
        value = value * 10 + (version[i] - '0');
    if (i < version.size() && version[i] == '.') {
        double scale = 0.1;
        for (++i; i < version.size() && version[i] >= '0' && version[i] <= '9'; ++i, scale /= 10, digits = true)
            value += (version[i] - '0') * scale;
    }
    return digits ? value : 0;
}

bool SgwCopyPassword(char *field, size_t width, const std::string &version, const std::string &text)
{
    // A missing or unreadable version counts as 0 and so takes the plain path. "2.0" comes out as
    // exactly 2 (2 + 0 x 0.1) and is still copied as sent; "2.1" is decrypted.
    if (SgwVersionNumber(version) <= 2.0) {
        SgwCopyText(field, width, text);
        return true;
    }
    std::string plain;
    const bool read = DecryptDevicePassword(text.c_str(), &plain) == 0; // a failure leaves it empty
    SgwCopyText(field, width, plain);
    if (!plain.empty())
        std::memset(&plain[0], 0, plain.size());
    return read;
}

int SgwPictureLevelToDevice(int level)
{
    // Level 4 goes out as 100 and 10 as 250; 0 or 11 lies outside the range and becomes 0.
    return level >= 1 && level <= 10 ? level * 25 : 0;
}

int SgwPictureLevelFromDevice(int value)
{
    // Dividing by 26 brings each sent level back: 25 / 26 + 1 = 1, 100 / 26 + 1 = 4, 250 / 26 + 1
    // = 10, where dividing by 25 would give one too many. The cast turns a negative value into a
    // large one, so one test refuses both sides of 0..255. A device value of 0 reads as level 1.
    return static_cast<unsigned int>(value) > 255 ? 0 : value / 26 + 1;
}

bool SgwFormXmlAnswer(const std::string &content, std::string *answer)
{
    SgwXmlDoc check(content.c_str());
    if (!check.IsWellFormed())
        return false;
    SgwXmlDoc out;
    out.SetText(kSgwDeclD2);
    out.AppendFragment(content.c_str());
    *answer = out.Text();
    return true;
}

// ---------------------------------------------------------------- envelopes

namespace sgw_proto {

// Resets the document, so it has to come before any other element. A null topName leaves out the
// element above "Pack"; an empty topValue still writes it, without text.
void BeginEnvelope(SgwXmlDoc &doc, const char *decl, const char *topName, const std::string &topValue,
                   const char *packType)
{
    doc.SetText(decl);
    Open(doc, "Message");
    if (topName)
        Add(doc, topName, topValue);
    doc.AppendElement("Pack");
    doc.SetAttribute("type", packType);
    doc.EnterElement();
}

void GatewayEnvelope(SgwXmlDoc &doc, const char *decl, const char *topName, const std::string &topValue,
                     const char *version, const char *sequence, const char *command)
{
    BeginEnvelope(doc, decl, topName, topValue, "TGW");
    Add(doc, "Version", version);
    Add(doc, "Sequence", sequence);
    Add(doc, "CommandType", "REQUEST");
    Add(doc, "Command", command);
}

void MediaEnvelope(SgwXmlDoc &doc, const char *topName, const std::string &topValue, const char *command)
{
    BeginEnvelope(doc, kSgwDeclD1, topName, topValue, "NVP");
    Add(doc, "Command", command);
}

} // namespace sgw_proto

int FormCommonReq(SgwXmlDoc &doc, const char *command)
{
    // The lower-case "code" matters, as XML names are case-sensitive; the commands that send
    // "DevIndexCode" above "Pack" call GatewayEnvelope themselves.
    GatewayEnvelope(doc, kSgwDeclD2, "DevIndexcode", std::string(), "3.0", "0", command);
    return 0;
}

// ---------------------------------------------------------------- shared readers

int ParseCommonRsp(SgwXmlDoc &doc, TgwCommonRsp *rsp)
{
    // A result of 0 says that the frame was readable, not that the command succeeded: the caller
    // has to look at type and status. -1 means "Message" or "Pack" is missing.
    if (!Find(doc, "Message") || !doc.EnterElement())
        return -1;
    ReadInt(doc, "DevId", &rsp->devId, true);
    ReadString(doc, "DevIndexcode", &rsp->devIndexcode, true);
    if (!Find(doc, "Pack", true))
        return -1;
    rsp->type = doc.ElementAttribute("type");
    if (rsp->type != "TGW" || !doc.EnterElement())
        return 0;
    ReadString(doc, "Version", &rsp->version, true);
    ReadString(doc, "WhichCommand", &rsp->whichCommand, true);
    ReadInt(doc, "Status", &rsp->status, true);
    ReadString(doc, "Description", &rsp->description, true);
    ReadInt(doc, "Priority", &rsp->priority, true);
    ReadInt(doc, "CameraNum", &rsp->cameraNum, true);
    // "Params" is found but not entered, which is why the commands' own readers begin with
    // EnterElement.
    if (Find(doc, "Params", true))
        rsp->params = doc.ElementContent();
    return 0;
}

int ParseTgwPackHead(SgwXmlDoc &doc, std::string *devIndexCode)
{
    if (!Find(doc, "Message") || !doc.EnterElement())
        return -1;
    ReadString(doc, "DevIndexCode", devIndexCode);
    // Stricter than ParseCommonRsp: a pack of another type fails too, and on success the cursor is
    // already inside "Pack".
    if (!Find(doc, "Pack", true) || doc.ElementAttribute("type") != "TGW" || !doc.EnterElement())
        return -1;
    return 0;
}

namespace {

// A status text as a decimal number, with XML white space around it allowed
// (a pretty-printed reply); -1 for any other text.
long StatusNumber(const std::string &text)
{
    const char *space = " \t\r\n";
    const size_t begin = text.find_first_not_of(space);
    if (begin == std::string::npos)
        return -1;
    // One past the last character: a blank, "200" and a line feed scan positions 1 to 3 and give
    // 200. White space between digits still fails.
    const size_t end = text.find_last_not_of(space) + 1;
    long value = 0;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX)
            return -1;
    }
    return value;
}

} // namespace

int ParsePpvspStatus(SgwXmlDoc &doc, int *error)
{
    if (!Find(doc, "Message") || !doc.EnterElement()) {
        *error = SGW_ERR_RSP_INVALID;
        return -1;
    }
    // Both levels are optional: if one is missing, "Status" is looked for from where the cursor
    // then stands.
    if (StepInto(doc, "Pack", true))
        StepInto(doc, "PPVSPMessage", true);
    if (!Find(doc, "Status"))
        return 0;
    // "403" is passed on as error 403; "abc" gives -1 and "0" gives 0, and both end as
    // SGW_ERR_RSP_INVALID. On success *error is not written.
    const long status = StatusNumber(doc.ElementData());
    if (status == 200)
        return 0;
    // A refusal never leaves a success code: an unreadable status is an
    // invalid reply.
    *error = status > 0 ? static_cast<int>(status) : SGW_ERR_RSP_INVALID;
    return -1;
}

int ParsePpvspRsp(SgwXmlDoc &doc, PpvspRsp *rsp)
{
    if (!Find(doc, "Message") || !doc.EnterElement())
        return -1;
    ReadString(doc, "DevIndexcode", &rsp->devIndexcode, true);
    if (!Find(doc, "Pack", true))
        return -1;
    rsp->type = doc.ElementAttribute("type");
    if (rsp->type != "PPVSP")
        return 0;
    // Taken while the cursor is still on "Pack", so the text holds everything inside it, including
    // what the fields below are read from.
    rsp->content = doc.ElementContent();
    if (!doc.EnterElement())
        return 0;
    StepInto(doc, "PPVSPMessage", true);
    ReadString(doc, "Version", &rsp->version, true);
    ReadString(doc, "WhichCommand", &rsp->whichCommand, true);
    ReadInt(doc, "Status", &rsp->status, true);
    ReadString(doc, "Description", &rsp->description, true);
    return 0;
}

// Here 1 is success, unlike the readers that return 0 or -1. A reply without "Pack" or "Result"
// still returns 1, so the caller must judge by resultId and resultText, which then keep the values
// rsp came with.
int ParseResultRsp(SgwXmlDoc &doc, ResultRsp *rsp)
{
    if (!Find(doc, "Message") || !doc.EnterElement())
        return 0;
    ReadInt(doc, "DevId", &rsp->devId, true);
    ReadString(doc, "DevIndexCode", &rsp->devIndexCode, true);
    if (!StepInto(doc, "Pack", true))
        return 1;
    if (StepInto(doc, "PPVSPMessage", true)) {
        ReadString(doc, "Command", &rsp->command, true);
        if (StepInto(doc, "Params", true)) {
            ReadInt(doc, "SessionID", &rsp->sessionId, true);
            // Back out of "Params", because "Result" is looked up beside it.
            doc.LeaveElement();
        }
    } else {
        ReadString(doc, "Command", &rsp->command, true);
    }
    if (Find(doc, "Result", true)) {
        rsp->resultId = Number(doc.ElementAttribute("id"));
        rsp->resultText = doc.ElementData();
    }
    ReadString(doc, "DevIndexCode", &rsp->devIndexCode, true);
    return 1;
}

// ---------------------------------------------------------------- login session

namespace {

// FormCommonReq, "Params" stepped into with "TgwIp" and "ClientIp".
void CommonWithAddresses(SgwXmlDoc &doc, const char *command, const std::string &tgwIp, const std::string &clientIp)
{
    FormCommonReq(doc, command);
    Open(doc, "Params");
    Add(doc, "TgwIp", tgwIp);
    Add(doc, "ClientIp", clientIp);
}

} // namespace

int CTgwLoginReq::FormLoginReq(SgwXmlDoc &doc) const
{
    // Written out here because "TgwPort" stands between the two addresses that CommonWithAddresses
    // writes together.
    FormCommonReq(doc, "CLIENT_LOGIN");
    Open(doc, "Params");
    Add(doc, "TgwIp", tgwIp);
    Add(doc, "TgwPort", tgwPort);
    Add(doc, "ClientIp", clientIp);
    Add(doc, "LoginUserName", userName);
    Add(doc, "LoginPassword", password);
    Add(doc, "LoginType", loginType);
    return 0;
}

int CTgwLoginReq::ParseLoginRsp(SgwXmlDoc &doc, std::string *vtduIp, int *vtduPort)
{
    // The tests run in order and stop at the first miss, so *vtduIp may already be filled when a
    // missing port gives -1.
    if (!doc.EnterElement() || !ReadString(doc, "VtduIp", vtduIp) || !ReadInt(doc, "VtduPort", vtduPort))
        return -1;
    return 0;
}

int CTgwLogoutReq::FormLogoutReq(SgwXmlDoc &doc) const
{
    CommonWithAddresses(doc, "CLIENT_LOGOUT", tgwIp, clientIp);
    return 0;
}

int CTgwGetAllGroupReq::FormGetAllGroupReq(SgwXmlDoc &doc) const
{
    CommonWithAddresses(doc, "GET_ALL_GROUP", tgwIp, clientIp);
    return 0;
}

int CTgwGetAllGroupReq::ParseGetAllGroupRsp(SgwXmlDoc &doc, std::vector<SgwGroupInfo> *groups)
{
    if (!groups)
        return -1;
    // A reply with nothing to enter counts as no groups. Found groups are appended; what the
    // vector held stays.
    if (!doc.EnterElement())
        return 0;
    while (StepInto(doc, "Group")) {
        SgwGroupInfo group;
        std::memset(&group, 0, sizeof(group));
        ReadText(doc, "GroupId", group.szGroupId);
        ReadGb(doc, "GroupName", group.szGroupName);
        groups->push_back(group);
        // Needed to return to the list: the next "Group" is a sibling, not a child.
        doc.LeaveElement();
    }
    return 0;
}

int CTgwGetGroupInfoReq::FormGetGroupInfoReq(SgwXmlDoc &doc) const
{
    CommonWithAddresses(doc, "GET_GROUP_INFO", tgwIp, clientIp);
    Add(doc, "GroupIndexcode", groupIndexcode);
    return 0;
}

int CTgwGetGroupInfoReq::ParseGetGroupInfoRsp(SgwXmlDoc &doc, SgwGroupInfo *group)
{
    // Every element is required, and the record is not cleared here: after -1 it can hold the new
    // id with its old name.
    if (!doc.EnterElement() || !StepInto(doc, "Group", true) || !ReadText(doc, "GroupId", group->szGroupId) ||
        !ReadGb(doc, "GroupName", group->szGroupName))
        return -1;
    return 0;
}

int CTgwGetAllDeviceReq::FormGetAllDeviceReq(SgwXmlDoc &doc) const
{
    CommonWithAddresses(doc, "GET_ALL_DEVICE", tgwIp, clientIp);
    Add(doc, "PageSize", pageSize);
    Add(doc, "ReqPage", reqPage);
    return 0;
}

int CTgwGetAllDeviceReq::ParseGetAllDeviceRsp(SgwXmlDoc &doc, int *totalPage, int *currentPage,
                                              std::vector<std::string> *indexCodes)
{
    if (!doc.EnterElement() || !ReadInt(doc, "TotalPage", totalPage) || !ReadInt(doc, "CurrrentPage", currentPage))
        return -1;
    // Codes are appended, so one vector can collect several pages.
    while (Find(doc, "DevIndexCode"))
        indexCodes->push_back(doc.ElementData());
    return 0;
}

int CTgwGetDeviceInfoReq::FormGetDeviceInfoReq(SgwXmlDoc &doc) const
{
    CommonWithAddresses(doc, "GET_DEVICE_INFO", tgwIp, clientIp);
    Add(doc, "DevIndexCode", devIndexCode);
    return 0;
}

namespace {

// The device elements of "GET_DEVICE_INFO", in order.
void ReadDevice(SgwXmlDoc &doc, const std::string &version, SgwDeviceInfo *d, bool *unreadablePassword)
{
    // Stays true when "PassWord" is absent: a device without one is not reported as unreadable.
    bool read = true;
    Find(doc, "DevId");
    ReadText(doc, "DevIndexCode", d->szDevIndexCode);
    ReadInt(doc, "DevType", &d->iDevType);
    ReadGb(doc, "DevName", d->szDevName);
    ReadText(doc, "DevAddr", d->szDevAddr);
    ReadInt(doc, "DevPort", &d->iDevPort);
    ReadText(doc, "UserName", d->szUserName);
    if (Find(doc, "PassWord"))
        read = SgwCopyPassword(d->szPassWord, sizeof(d->szPassWord), version, doc.ElementData());
    if (unreadablePassword)
        *unreadablePassword = !read;
    ReadText(doc, "GroupId", d->szGroupId);
    ReadInt(doc, "RegType", &d->iRegType);
    ReadInt(doc, "VoiceType", &d->iVoiceType);
    ReadText(doc, "Multicast", d->szMulticast);
}

} // namespace

int CTgwGetDeviceInfoReq::ParseGetDeviceInfoRsp(SgwXmlDoc &doc, const std::string &version, SgwDeviceInfo *device,
                                                bool *unreadablePassword)
{
    // With nothing to enter, device and *unreadablePassword stay as the caller set them although
    // the result is 0, so both need initial values.
    if (doc.EnterElement())
        ReadDevice(doc, version, device, unreadablePassword);
    return 0;
}

int CTgwGetDeviceInfoReq::ParseDownloadDeviceInfoRsp(SgwXmlDoc &doc, const std::string &version,
                                                     SgwDeviceInfo *device, std::vector<SgwCameraInfo> *cameras,
                                                     bool *unreadablePassword)
{
    if (!doc.EnterElement())
        return -1;
    // Comes before the channels, since each camera copies the device and group codes read here.
    ReadDevice(doc, version, device, unreadablePassword);
    while (StepInto(doc, "ChanInfo")) {
        SgwCameraInfo camera;
        std::memset(&camera, 0, sizeof(camera));
        // Channel numbers become zero-based: 1 gives 0, 8 gives 7. The lowest int is kept because
        // subtracting 1 would overflow, and an absent number leaves the 0 from memset.
        if (ReadInt(doc, "ChanNum", &camera.iChanNum))
            camera.iChanNum = camera.iChanNum == INT32_MIN ? INT32_MIN : camera.iChanNum - 1;
        ReadGb(doc, "ChanName", camera.szChanName);
        ReadInt(doc, "StreamTransform", &camera.iStreamTransform);
        ReadInt(doc, "SgwTransmitStream", &camera.iSgwTransmitStream);
        ReadText(doc, "ChanIndexCode", camera.szChanIndexCode);
        std::memcpy(camera.szDevIndexCode, device->szDevIndexCode, sizeof(camera.szDevIndexCode));
        std::memcpy(camera.szGroupId, device->szGroupId, sizeof(camera.szGroupId));
        cameras->push_back(camera);
        doc.LeaveElement();
    }
    return 0;
}

int CTgwGetCameraInfoReq::FormGetCameraInfoReq(SgwXmlDoc &doc) const
{
    CommonWithAddresses(doc, "GET_CAMERA_INFO", tgwIp, clientIp);
    Add(doc, "CamIndexcode", camIndexcode);
    return 0;
}

int CTgwGetCameraInfoReq::ParseGetCameraInfoRsp(SgwXmlDoc &doc, SgwCameraInfo *camera)
{
    if (!doc.EnterElement() || !StepInto(doc, "ChanInfo"))
        return -1;
    // Stored as sent, without the minus 1 of ParseDownloadDeviceInfoRsp.
    ReadInt(doc, "ChanNum", &camera->iChanNum);
    ReadGb(doc, "ChanName", camera->szChanName);
    ReadInt(doc, "StreamTransform", &camera->iStreamTransform);
    ReadInt(doc, "SgwTransmitStream", &camera->iSgwTransmitStream);
    ReadText(doc, "ChanIndexCode", camera->szChanIndexCode);
    ReadText(doc, "DevIndexCode", camera->szDevIndexCode);
    ReadText(doc, "GroupIndexCode", camera->szGroupId);
    return 0;
}

int CTgwGetCameraDeviceInfoReq::FormGetCameraDeviceInfoReq(SgwXmlDoc &doc) const
{
    // FormCommonReq does not fit: this command differs in the declaration, the spelling of
    // "DevIndexCode" and the sequence "1".
    GatewayEnvelope(doc, kSgwDeclD1, "DevIndexCode", std::string(), "3.0", "1", "GET_CAMERA_DEVICE_INFO");
    Open(doc, "Params");
    Add(doc, "TgwIp", tgwIp);
    Add(doc, "ClientIp", clientIp);
    Add(doc, "CamIndexcode", camIndexcode);
    return 0;
}

int CTgwGetCameraDeviceInfoReq::ParseGetCameraDeviceInfoRsp(SgwXmlDoc &doc, const std::string &version,
                                                            SgwCameraDeviceInfo *info, bool *unreadablePassword)
{
    if (!doc.EnterElement())
        return 0;
    // ReadDevice does not fit either, because this reply names the code, user and password
    // "DevIndexcode", "DevUserName" and "DevPassword". Voice type and multicast address are not
    // read, so the caller's values stay.
    SgwDeviceInfo &d = info->stDevice;
    Find(doc, "DevId");
    ReadText(doc, "DevIndexcode", d.szDevIndexCode);
    ReadInt(doc, "DevType", &d.iDevType);
    ReadGb(doc, "DevName", d.szDevName);
    ReadText(doc, "DevAddr", d.szDevAddr);
    ReadInt(doc, "DevPort", &d.iDevPort);
    ReadText(doc, "DevUserName", d.szUserName);
    bool read = true;
    if (Find(doc, "DevPassword"))
        read = SgwCopyPassword(d.szPassWord, sizeof(d.szPassWord), version, doc.ElementData());
    if (unreadablePassword)
        *unreadablePassword = !read;
    ReadText(doc, "GroupId", d.szGroupId);
    ReadInt(doc, "RegType", &d.iRegType);
    // Optional, and entered last, so no step back out is needed.
    if (StepInto(doc, "ChanInfo")) {
        ReadInt(doc, "ChanNum", &info->iChanNum);
        ReadGb(doc, "ChanName", info->szChanName);
        ReadInt(doc, "StreamTransform", &info->iStreamTransform);
        ReadInt(doc, "SgwTransmitStream", &info->iSgwTransmitStream);
        ReadText(doc, "ChanIndexCode", info->szChanIndexCode);
        ReadInt(doc, "StreamTransType", &info->iStreamTransType);
    }
    return 0;
}

// ---------------------------------------------------------------- status and ability

int CTgwQueryResStatusReq::FormQueryResStatusReq(SgwXmlDoc &doc) const
{
    // The flag picks the command here and the matching element name below; the two have to change
    // together.
    FormCommonReq(doc, camera ? "QUERY_CAMERA_STATUS" : "QUERY_DEVICE_STATUS");
    Open(doc, "Params");
    Add(doc, camera ? "CameraIndexCode" : "DevIndexCode", indexCode);
    return 0;
}

int CTgwQueryResStatusReq::ParseQueryResStatusRsp(SgwXmlDoc &doc, int *network)
{
    if (!doc.EnterElement() || !ReadInt(doc, "Network", network))
        return -1;
    return 0;
}

int CTgwQueryDeviceWorkStatusReq::FormQueryDeviceWorkStatusReq(SgwXmlDoc &doc) const
{
    GatewayEnvelope(doc, kSgwDeclD1, "DevIndexCode", devIndexCode, "0.1", "1",
                    extended ? "QUERY_DEVICE_WORK_STATUS_EX" : "QUERY_DEVICE_WORK_STATUS");
    return 0;
}

int CTgwQueryDeviceAbilityReq::FormQueryDeviceAbilityReq(SgwXmlDoc &doc) const
{
    GatewayEnvelope(doc, kSgwDeclD1, nullptr, std::string(), "0.1", "1", "QUERY_DEVICE_ABILITY");
    Add(doc, "Indexcode", indexcode);
    Add(doc, "ResType", resType);
    Open(doc, "Params");
    Add(doc, "Command", command);
    char text[24];
    // Version 3 becomes "3.0". The longest case, "-2147483648.0", takes 13 characters and a zero,
    // well within 24.
    std::snprintf(text, sizeof(text), "%d.0", version);
    Add(doc, "Version", text);
    // Written even when there is nothing to put in; the caller's text goes in as XML elements, not
    // as escaped text.
    doc.AppendElement("ExtParams");
    if (!extParams.empty()) {
        doc.EnterElement();
        doc.AppendFragment(extParams.c_str());
        doc.LeaveElement();
    }
    return 0;
}

int CTgwGetABatchDevStatusReq::FormGetABatchDevStatusReq(SgwXmlDoc &doc) const
{
    BeginEnvelope(doc, kSgwDeclD3, nullptr, std::string(), "NVP");
    Add(doc, "Command", "GET_ABATCH_DEVSTATUS_REQ");
    // Each code is followed by a comma, the last one too: "A" and "B" give "A,B,". No codes give
    // an empty element.
    std::string list;
    for (const std::string &code : devIndexCodes)
        list += code + ",";
    Add(doc, "DevIndexCode", list);
    return 0;
}

int CTgwGetABatchDevStatusReq::ParseGetABatchDevStatusRsp(SgwXmlDoc &doc, SgwResStatus *out, int outCount)
{
    int written = 0;
    while (Find(doc, "Item")) {
        // Tested only once another item is found, so a full array is no error by itself: with
        // outCount 2, two items return 2 and three return -1.
        if (written >= outCount)
            return -1;
        SgwResStatus &entry = out[written++];
        SgwCopyText(entry.szIndexCode, sizeof(entry.szIndexCode), doc.ElementAttribute("indexCode"));
        entry.iStatus = Number(doc.ElementAttribute("status"));
    }
    return written;
}
