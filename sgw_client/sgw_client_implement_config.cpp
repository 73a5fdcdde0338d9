// PTZ control, cruise routes and device configuration of a login session.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "sgw_client_exchange.h"
#include "sgw_client_frame.h"
#include "sgw_client_implement.h"
#include "sgw_log.h"

using sgw::SetLastError;

namespace {

// Shared by the two places that ask sgw::NewReplyBuffer for a heap reply buffer, ConfigExchange
// and GetConfigTransparent.
const char kMallocRcvBuf[] = "Malloc memory szRcvBuf failed!";

// A PTZ refusal as the host's last error; a cruise read keeps 4097 and 4131.
int PtzError(int status, bool cruiseRead)
{
    // Only 4097 and 4131 depend on cruiseRead: 4097 becomes SGW_ERR_PTZ_STATUS_4097 for a control
    // or a write but stays 4097 for a cruise read, while 4098 maps the same way for both.
    switch (status) {
    case 4097: return cruiseRead ? 4097 : SGW_ERR_PTZ_STATUS_4097;
    case 4098: return SGW_ERR_PTZ_STATUS_4098;
    case 4100: return SGW_ERR_PTZ_STATUS_4100;
    case 4131: return cruiseRead ? 4131 : SGW_ERR_PTZ_STATUS_4131;
    case 4112: return SGW_ERR_PTZ_STATUS_4112;
    case 4132: return SGW_ERR_PTZ_STATUS_4132;
    // A status without a case passes through unchanged, which is how the 401 preset in
    // GetPtzConfig can reach the host.
    default: return status;
    }
}

// Sends a PTZ request; 0 when the reply's head reads and its "Description"
// is "OK", else -1 with the mapped status.
int PtzExchange(const CSgwClient &client, const char *method, const SgwXmlDoc &request)
{
    char buffer[1024];
    int len = 0;
    // A failed exchange adds no error of its own here; the last error stays as Exchange left it.
    if (sgw::Exchange(client.TgwIp(), client.TgwPort(), method, request, buffer, sizeof(buffer), &len, true) != 0)
        return -1;
    SgwXmlDoc reply;
    if (!reply.SetText(buffer)) {
        SetLastError(SGW_ERR_RSP_INVALID);
        return -1;
    }
    TgwCommonRsp head;
    // Kept in a variable because head.status is consulted below only when the head was parsed.
    const bool read = ParseCommonRsp(reply, &head) == 0;
    // The text decides, not the number: a reply whose description is anything but exactly "OK"
    // counts as refused, whatever its status says.
    if (read && head.description == "OK")
        return 0;
    SetLastError(PtzError(read ? head.status : 0, false));
    return -1;
}

// A PTZ request as its builder left it (formed: the builder's result;
// formError when it failed); done() writes the success line.
template <typename Done>
int SendPtz(const CSgwClient &client, const char *method, const SgwXmlDoc &request, int formed, int formError,
            Done done)
{
    // By the time this body runs the builder has already filled request: callers write the builder
    // call as an argument, and request is a reference to the document it fills. A failed build
    // stops here, before anything is sent.
    if (formed != 0) {
        SetLastError(formError);
        return -1;
    }
    if (PtzExchange(client, method, request) != 0)
        return -1;
    // Runs only after the gateway has accepted the request. The last error is cleared after it, so
    // the clear is the final step of a successful call.
    done();
    SetLastError(0);
    return 0;
}

// One configuration command id.
struct ConfigKind
{
    // Matched together with write, so a read id handed to the setter is not found: 1201 exists
    // only as a read, 1202 only as a write.
    int id;
    bool write;
    const char *method;
    // The smallest host buffer accepted for this command, and for a read also the byte count
    // reported through returned.
    size_t recordSize;
    const char *command;
    const char *configCmd; // null: image parameters ("Channel")
    // Without heap the reply goes into the 16384-byte stack array of ConfigExchange, so such a row
    // must not ask for more; 1314 uses exactly that much.
    int replySize;
    // True makes ConfigExchange allocate replySize bytes for the reply instead of using its stack
    // array.
    bool heap;
};

// A new row also needs its own case in ConfigRead or ConfigWrite. Their default branches treat the
// record as an SgwOsdParam, so an id without a case would have its record cast to the wrong type.
const ConfigKind kConfigKinds[] = {
    {1201, false, "CSgwClient::GetVideoImagePara", sizeof(SgwImageParam), "GETIMAGEPARAM", nullptr, 2048, false},
    {1202, true, "CSgwClient::SetVideoImagePara", sizeof(SgwImageParam), "SETIMAGEPARAM", nullptr, 2048, false},
    {1301, false, "CSgwClient::GetMotionDetectPara", sizeof(SgwMotionParam), "GETDEVICECONFIG", "GetMotionPara", 2048,
     false},
    {1302, true, "CSgwClient::SetMotionDetectPara", sizeof(SgwMotionParam), "SETDEVICECONFIG", "SetMotionPara", 2048,
     false},
    {1305, false, "CSgwClient::GetHideAlarmPara", sizeof(SgwHideAlarmParam), "GETDEVICECONFIG", "GetHideAlarmPara",
     2048, false},
    {1306, true, "CSgwClient::SetHideAlarmPara", sizeof(SgwHideAlarmParam), "SETDEVICECONFIG", "SetHideAlarmPara",
     2048, false},
    {1309, false, "CSgwClient::GetVideoLostPara", sizeof(SgwVideoLostParam), "GETDEVICECONFIG", "GetVILostPara", 2048,
     false},
    {1310, true, "CSgwClient::SetVideoLostPara", sizeof(SgwVideoLostParam), "SETDEVICECONFIG", "SetVILostPara", 2048,
     false},
    {1311, false, "CSgwClient::GetAlarminPara", sizeof(SgwAlarmInParam), "GETDEVICECONFIG", "GetAlarmInPara", 10240,
     true},
    {1312, true, "CSgwClient::SetAlarminPara", sizeof(SgwAlarmInParam), "SETDEVICECONFIG", "SetAlarmInPara", 2048,
     false},
    {1313, false, "CSgwClient::GetChanOsdPara", sizeof(SgwOsdParam), "GETDEVICECONFIG", "GetShowStringPara", 10240,
     true},
    {1314, true, "CSgwClient::SetChanOsdPara", sizeof(SgwOsdParam), "SETDEVICECONFIG", "SetShowStringPara", 16384,
     false},
};

// The pointer refers into the static table, so it stays valid and is not to be freed. Null means
// the id is unknown or belongs to the other direction.
const ConfigKind *FindKind(int id, bool write)
{
    for (const ConfigKind &k : kConfigKinds) {
        if (k.id == id && k.write == write)
            return &k;
    }
    return nullptr;
}

// Sends the kind's command with params to the device with the kind's reply
// buffer and checks the device's status; the reply is left in reply for the
// reader.
int ConfigExchange(const CSgwClient &client, const ConfigKind &kind, const std::string &device,
                   const SgwXmlDoc &params, SgwXmlDoc &reply)
{
    CTgwDeviceConfigReq req;
    req.devIndexCode = device;
    SgwXmlDoc request;
    req.FormDeviceConfigReq(request, kind.command, params);
    // Declared outside the if so that the allocation outlives it: buffer points into it until the
    // reply has been copied into the document and checked.
    std::unique_ptr<char[]> heap;
    char stack[16384];
    char *buffer = stack;
    if (kind.heap) {
        heap = sgw::NewReplyBuffer(static_cast<size_t>(kind.replySize), kind.method, kMallocRcvBuf);
        if (!heap)
            return -1;
        buffer = heap.get();
    }
    int len = 0;
    if (sgw::Exchange(client.TgwIp(), client.TgwPort(), kind.method, request, buffer, kind.replySize, &len) != 0)
        return -1;
    int error = 0;
    // Two failures are kept apart: text that the document rejects gives SGW_ERR_RSP_INVALID, while
    // a reply that fails the status check gives the error ParsePpvspStatus filled in. On success
    // the last error is not touched; the caller clears it once its own parsing is done.
    if (!reply.SetText(buffer)) {
        SetLastError(SGW_ERR_RSP_INVALID);
        return -1;
    }
    if (ParsePpvspStatus(reply, &error) != 0) {
        SetLastError(error);
        return -1;
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------- PTZ

int CSgwClient::ControlPtz(const SgwPtzCommand *command)
{
    SgwXmlDoc request;
    // The lambda captures by reference, which is sound because SendPtz calls it before returning
    // and does not keep it.
    return SendPtz(*this, "CSgwClient::ControlPtz", request, CTgwPtzControlReq::FormPtzControlReq(request, *command),
                   SGW_ERR_PTZ_FORM_FAIL, [&] {
                       SGWLOG(1, "CSgwClient::ControlPtz",
                              "ControlPtz cam indexcode:%s ptz command:%d action:%d success!",
                              SgwFieldText(command->szChanIndexCode).c_str(), command->iCommand, command->iAction);
                   });
}

// Takes the same route as ControlPtz, but a request that cannot be built is reported as
// SGW_ERR_TRANSMIT_FAIL, as in GetPtzConfig, not as SGW_ERR_PTZ_FORM_FAIL.
int CSgwClient::SetPtzConfig(const SgwPtzConfig *config)
{
    SgwXmlDoc request;
    return SendPtz(*this, "CSgwClient::SetPtzConfig", request, CTgwPtzControlReq::FormSetPtzConfigReq(request, *config),
                   SGW_ERR_TRANSMIT_FAIL, [&] {
                       SGWLOG(1, "CSgwClient::SetPtzConfig", "ControlPtz cam indexcode:%s ptz command:%d success!",
                              SgwFieldText(config->szChanIndexCode).c_str(), config->iCommand);
                   });
}

// Does its own exchange instead of using SendPtz, because the reply carries a record to parse and
// gets 16384 bytes where PtzExchange has 1024.
int CSgwClient::GetPtzConfig(const SgwPtzCommand *query, SgwPtzConfig *config)
{
    // Cleared before the first step that can fail, so a request that cannot be built or sent
    // leaves the host a zeroed record.
    std::memset(config, 0, sizeof(*config));
    // These presets describe a refusal. If the parser fails without setting them, PtzError(401,
    // true) returns 401 and that becomes the last error.
    std::string description = "fail";
    int status = 401;
    SgwXmlDoc request;
    if (CTgwPtzControlReq::FormGetPtzConfigReq(request, *query) != 0) {
        SetLastError(SGW_ERR_TRANSMIT_FAIL);
        return -1;
    }
    char buffer[16384];
    int len = 0;
    if (sgw::Exchange(m_tgwIp, m_tgwPort, "CSgwClient::GetPtzConfig", request, buffer, sizeof(buffer), &len, true) !=
        0)
        return -1;
    SgwXmlDoc reply;
    // Both conditions are needed: a reply can parse well and still carry a refusal in its
    // description.
    if (CTgwPtzControlReq::ParseGetPtzConfigRsp(reply, buffer, config, &status, &description) != 0 ||
        description != "OK") {
        SetLastError(PtzError(status, true));
        return -1;
    }
    SGWLOG(1, "CSgwClient::GetPtzConfig", "ControlPtz cam indexcode:%s ptz command:%d success!",
           SgwFieldText(config->szChanIndexCode).c_str(), config->iCommand);
    SetLastError(0);
    return 0;
}

// ---------------------------------------------------------------- device configuration

int CSgwClient::FindConfigDevice(const SgwConfigQuery *query, std::string *devIndexCode, int *channel)
{
    // The alarm inputs name their device and input themselves.
    if (query->iCmdId == 1311 || query->iCmdId == 1312) {
        *devIndexCode = SgwFieldText(query->szDevIndexCode);
        *channel = query->iAlarmInNo;
        // The input number is passed on as given: iAlarmInNo 3 yields 3, whereas a camera with
        // iChanNum 3 yields 4.
        return 0;
    }
    SgwResQuery camera;
    std::memset(&camera, 0, sizeof(camera));
    // Copies the whole fixed-size field, sized by the destination, so the source field must be at
    // least as long.
    std::memcpy(camera.szIndexCode, query->szCameraIndexCode, sizeof(camera.szIndexCode));
    camera.iResType = SGW_RES_CAMERA_DEVICE;
    SgwCameraDeviceInfo info;
    // The lookup supplies both the device code and iChanNum. Channel 0 becomes 1; INT_MAX is kept
    // as it is, because adding one would overflow a signed int.
    if (QueryResVal(&camera, &info) != 0)
        return -1;
    *devIndexCode = SgwFieldText(info.stDevice.szDevIndexCode);
    *channel = info.iChanNum == INT_MAX ? INT_MAX : info.iChanNum + 1;
    return 0;
}

// Checks the command and the buffer size, then leaves the work to ConfigRead. Those checks come
// first because ConfigRead relies on them.
int CSgwClient::GetDevConfigParam(const SgwConfigQuery *query, void *out, int size, int *returned)
{
    const ConfigKind *kind = FindKind(query->iCmdId, false);
    if (!kind) {
        SetLastError(SGW_ERR_CONFIG_CMD_UNKNOWN);
        return -1;
    }
    // The record is written whole: a smaller host buffer takes nothing.
    if (static_cast<size_t>(size) < kind->recordSize) {
        SetLastError(SGW_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    // Clears just the record's bytes; the rest of a larger host buffer is left alone.
    std::memset(out, 0, kind->recordSize);
    *returned = 0;
    if (ConfigRead(query->iCmdId, query, out, returned) == 0)
        return 0;
    // A parser may have filled part of the record before failing, so it is cleared again and the
    // host does not see half an answer.
    std::memset(out, 0, kind->recordSize);
    *returned = 0;
    return -1;
}

// The id must be a read row of kConfigKinds, since the lookup result is dereferenced unchecked,
// and out must hold the record type belonging to that id.
int CSgwClient::ConfigRead(int id, const SgwConfigQuery *query, void *out, int *returned)
{
    const ConfigKind &kind = *FindKind(id, false);
    std::string device;
    int param = 0;
    if (FindConfigDevice(query, &device, &param) != 0)
        return -1;
    SgwXmlDoc params;
    if (kind.configCmd)
        CTgwDeviceConfigReq::FormGetConfigParams(params, kind.configCmd, param);
    else
        CTgwDeviceConfigReq::FormGetImageParams(params, param);
    SgwXmlDoc reply;
    if (ConfigExchange(*this, kind, device, params, reply) != 0)
        return -1;
    int error = 0;
    int rc = -1;
    // Each parser writes straight into the host's buffer; the cast is right only because the id
    // fixes the record type.
    switch (id) {
    case 1201: rc = CTgwDeviceConfigReq::ParseImageParaRsp(reply, static_cast<SgwImageParam *>(out), &error); break;
    case 1301: rc = CTgwDeviceConfigReq::ParseMotionParaRsp(reply, static_cast<SgwMotionParam *>(out), &error); break;
    case 1305:
        rc = CTgwDeviceConfigReq::ParseHideAlarmParaRsp(reply, static_cast<SgwHideAlarmParam *>(out), &error);
        break;
    case 1309:
        rc = CTgwDeviceConfigReq::ParseVILostParaRsp(reply, static_cast<SgwVideoLostParam *>(out), &error);
        break;
    case 1311:
        rc = CTgwDeviceConfigReq::ParseAlarmInParaRsp(reply, static_cast<SgwAlarmInParam *>(out), &error);
        break;
    // Reached by 1313, the one read id without a case.
    default: rc = CTgwDeviceConfigReq::ParseShowStringParaRsp(reply, static_cast<SgwOsdParam *>(out), &error); break;
    }
    if (rc != 0) {
        SetLastError(error);
        return -1;
    }
    *returned = static_cast<int>(kind.recordSize);
    SetLastError(0);
    return 0;
}

int CSgwClient::SetDevConfigParam(const SgwConfigQuery *query, void *record, int size)
{
    const ConfigKind *kind = FindKind(query->iCmdId, true);
    if (!kind) {
        SetLastError(SGW_ERR_CONFIG_CMD_UNKNOWN);
        return -1;
    }
    // The record is read whole: a smaller host buffer sends nothing; so does
    // an OSD record with more texts than it has room for.
    if (static_cast<size_t>(size) < kind->recordSize ||
        (kind->id == 1314 && static_cast<const SgwOsdParam *>(record)->iStringNum > 16)) {
        // A count of 16 texts still passes and 17 is refused. A short buffer gives this error too,
        // unlike the read side, which answers SGW_ERR_BUFFER_TOO_SMALL.
        SetLastError(SGW_ERR_PARA_INVALID);
        return -1;
    }
    return ConfigWrite(kind->id, query, record);
}

// Has the same precondition as ConfigRead, for write ids. The record is not const because the
// alarm input case may write into it.
int CSgwClient::ConfigWrite(int id, const SgwConfigQuery *query, void *record)
{
    const ConfigKind &kind = *FindKind(id, true);
    std::string device;
    int param = 0;
    if (FindConfigDevice(query, &device, &param) != 0)
        return -1;
    SgwXmlDoc params;
    switch (id) {
    case 1202: CTgwDeviceConfigReq::FormSetImageParams(params, param, *static_cast<SgwImageParam *>(record)); break;
    case 1302: CTgwDeviceConfigReq::FormSetMotionParams(params, param, *static_cast<SgwMotionParam *>(record)); break;
    case 1306:
        CTgwDeviceConfigReq::FormSetHideAlarmParams(params, param, *static_cast<SgwHideAlarmParam *>(record));
        break;
    case 1310:
        CTgwDeviceConfigReq::FormSetVILostParams(params, param, *static_cast<SgwVideoLostParam *>(record));
        break;
    case 1312: {
        SgwAlarmInParam *alarm = static_cast<SgwAlarmInParam *>(record);
        // An empty name is filled in within the host's own record, so the caller sees it
        // afterwards. For 1312 param is iAlarmInNo, so input 5 becomes "AlarmIn5".
        if (alarm->szAlarmInName[0] == '\0')
            std::snprintf(alarm->szAlarmInName, sizeof(alarm->szAlarmInName), "AlarmIn%d", param);
        CTgwDeviceConfigReq::FormSetAlarmInParams(params, param, *alarm);
        break;
    }
    // Reached by 1314, whose text count SetDevConfigParam has already limited.
    default: CTgwDeviceConfigReq::FormSetShowStringParams(params, param, *static_cast<SgwOsdParam *>(record)); break;
    }
    SgwXmlDoc reply;
    // A write needs no more from the reply than the status that ConfigExchange checks, so its body
    // is not parsed.
    if (ConfigExchange(*this, kind, device, params, reply) != 0)
        return -1;
    SetLastError(0);
    return 0;
}

// ---------------------------------------------------------------- pass-through

namespace {

// The pass-through request for the target's device; 1003 when the host's
// XML is not well formed.
int FormTransparent(const SgwConfigQuery *target, const char *xml, SgwXmlDoc &request)
{
    // The temporary document serves only this check; the request is built from the host's original
    // text.
    if (!SgwXmlDoc(xml).IsWellFormed()) {
        SetLastError(SGW_ERR_PARA_INVALID);
        return -1;
    }
    CTgwDeviceConfigReq req;
    // The device comes directly from the target, with no camera lookup as in FindConfigDevice, and
    // the target's command id is not read.
    req.devIndexCode = SgwFieldText(target->szDevIndexCode);
    req.FormConfigTransparentReq(request, xml);
    return 0;
}

// The device's reply: 0 with its head read and "Status" 200.
int ReadTransparent(const char *buffer, SgwXmlDoc &reply, PpvspRsp &head)
{
    // The head is parsed only once the text has been accepted; either failure gives the same
    // error.
    if (!reply.SetText(buffer) || ParsePpvspRsp(reply, &head) != 0) {
        SetLastError(SGW_ERR_RSP_INVALID);
        return -1;
    }
    // The device's status becomes the last error unmapped: a reply with status 500 leaves 500.
    if (head.status != 200) {
        SetLastError(head.status);
        return -1;
    }
    return 0;
}

} // namespace

// The unnamed parameter is the request's length, which is not used: the text is passed on as a
// plain pointer and must be null-terminated.
int CSgwClient::SetConfigTransparent(const SgwConfigQuery *target, const char *request, int)
{
    SgwXmlDoc doc;
    if (FormTransparent(target, request, doc) != 0)
        return -1;
    char buffer[16384];
    int len = 0;
    if (sgw::Exchange(m_tgwIp, m_tgwPort, "CSgwClient::SetConfigTransparent", doc, buffer, sizeof(buffer), &len) != 0)
        return -1;
    SgwXmlDoc reply;
    PpvspRsp head;
    if (ReadTransparent(buffer, reply, head) != 0)
        return -1;
    SetLastError(0);
    return 0;
}

int CSgwClient::GetConfigTransparent(const SgwConfigQuery *target, const char *request, int, char *out, int outSize,
                                     int *returned)
{
    const char *func = "CSgwClient::GetConfigTransparent";
    SgwXmlDoc doc;
    if (FormTransparent(target, request, doc) != 0)
        return -1;
    // Comes after the request check, so XML that is not well formed leaves the host's buffer
    // untouched, while a later failure finds it already zeroed.
    std::memset(out, 0, static_cast<size_t>(outSize));
    *returned = 0;
    // At 65536 bytes this is four times the buffer of SetConfigTransparent, and it is taken from
    // the heap rather than the stack.
    std::unique_ptr<char[]> buffer = sgw::NewReplyBuffer(65536, func, kMallocRcvBuf);
    if (!buffer)
        return -1;
    int len = 0;
    if (sgw::Exchange(m_tgwIp, m_tgwPort, func, doc, buffer.get(), 65536, &len) != 0)
        return -1;
    SgwXmlDoc reply;
    PpvspRsp head;
    if (ReadTransparent(buffer.get(), reply, head) != 0)
        return -1;
    // Hands over only the content taken from the reply's head, not the whole reply. The result of
    // GiveXmlAnswer is returned as it is, and this function does not clear the last error itself.
    return sgw::GiveXmlAnswer(head.content, SGW_ERR_RSP_INVALID, out, outSize);
}
