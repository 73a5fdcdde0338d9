#pragma once
// The gateway protocol: the request envelopes, the readers every reply goes
// through first, and one request object per command (CTgw...Req) whose
// Form...Req writes the request into a document and whose Parse...Rsp reads
// the reply. Texts copied into host fields keep at most width - 1 bytes and
// a zero; names for display arrive in UTF-8 and are stored as GB2312.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sgw_client.h"
#include "sgw_xml_doc.h"

// Declarations a request starts from, with the line end that follows each.
extern const char kSgwDeclD1[]; // blank before "?>", CR LF
extern const char kSgwDeclD2[]; // LF
extern const char kSgwDeclD3[]; // no blank before "encoding", nothing after
extern const char kSgwDeclD4[]; // as D1, nothing after

// ---------------------------------------------------------------- host fields and values

// Copies text into a field of width bytes: at most width - 1 bytes, then zeros.
void SgwCopyText(char *field, size_t width, const std::string &text);
// The same after converting UTF-8 to GB2312.
void SgwCopyGbText(char *field, size_t width, const std::string &utf8);
// A host field's text: up to its first zero within the field.
std::string SgwFieldText(const char *field, size_t width);
template <size_t N>
std::string SgwFieldText(const char (&field)[N])
{
    return SgwFieldText(field, N);
}
// A reply's "Version" as a decimal number (0 when absent or not a number).
double SgwVersionNumber(const std::string &version);
// A device password: as sent up to "Version" 2.0, decrypted above it. False
// when it could not be decrypted (the field is then left empty).
bool SgwCopyPassword(char *field, size_t width, const std::string &version, const std::string &text);
// Picture levels: 1..10 for the host, level x 25 on the wire.
int SgwPictureLevelToDevice(int level);
int SgwPictureLevelFromDevice(int value);

// ---------------------------------------------------------------- shared readers

struct TgwCommonRsp
{
    int devId = 0;
    std::string devIndexcode;
    std::string type;
    std::string version;
    std::string whichCommand;
    int status = 0;
    std::string description;
    int priority = 0;
    int cameraNum = 0;
    std::string params;
};

struct PpvspRsp
{
    std::string devIndexcode;
    std::string type;
    std::string content; // of "Pack"
    std::string version;
    std::string whichCommand;
    int status = 0;
    std::string description;
};

struct ResultRsp
{
    int devId = -1;
    std::string devIndexCode;
    std::string command;
    int sessionId = 0;
    int resultId = 0;
    std::string resultText;
};

// Each reads a document already set to the reply and leaves the cursor
// where the command's own reader goes on.
int ParseCommonRsp(SgwXmlDoc &doc, TgwCommonRsp *rsp);
int ParseTgwPackHead(SgwXmlDoc &doc, std::string *devIndexCode);
// 0 when "Status" is absent or holds 200 (white space around it allowed);
// -1 with *error set otherwise: the status, or 1006 when it is no number.
int ParsePpvspStatus(SgwXmlDoc &doc, int *error);
int ParsePpvspRsp(SgwXmlDoc &doc, PpvspRsp *rsp);
// 0 without "Message", else 1.
int ParseResultRsp(SgwXmlDoc &doc, ResultRsp *rsp);

// Gateway envelope of version "3.0", sequence "0", D2, empty "DevIndexcode";
// the cursor is left after "Command" inside "Pack".
int FormCommonReq(SgwXmlDoc &doc, const char *command);

// ---------------------------------------------------------------- login session

class CTgwLoginReq
{
public:
    std::string tgwIp;
    int tgwPort = 0;
    std::string clientIp;
    std::string userName;
    std::string password;
    int loginType = 0;

    int FormLoginReq(SgwXmlDoc &doc) const;
    // After ParseCommonRsp: "VtduIp" and "VtduPort", both required.
    static int ParseLoginRsp(SgwXmlDoc &doc, std::string *vtduIp, int *vtduPort);
};

class CTgwLogoutReq
{
public:
    std::string tgwIp;
    std::string clientIp;
    int FormLogoutReq(SgwXmlDoc &doc) const;
};

class CTgwGetAllGroupReq
{
public:
    std::string tgwIp;
    std::string clientIp;
    int FormGetAllGroupReq(SgwXmlDoc &doc) const;
    // Every "Group", each as a zeroed record; -1 only without a table.
    static int ParseGetAllGroupRsp(SgwXmlDoc &doc, std::vector<SgwGroupInfo> *groups);
};

class CTgwGetGroupInfoReq
{
public:
    std::string tgwIp;
    std::string clientIp;
    std::string groupIndexcode;
    int FormGetGroupInfoReq(SgwXmlDoc &doc) const;
    static int ParseGetGroupInfoRsp(SgwXmlDoc &doc, SgwGroupInfo *group);
};

class CTgwGetAllDeviceReq
{
public:
    std::string tgwIp;
    std::string clientIp;
    int pageSize = 500;
    int reqPage = 0;
    int FormGetAllDeviceReq(SgwXmlDoc &doc) const;
    // "TotalPage" and "CurrrentPage" (required), then every "DevIndexCode".
    static int ParseGetAllDeviceRsp(SgwXmlDoc &doc, int *totalPage, int *currentPage,
                                    std::vector<std::string> *indexCodes);
};

class CTgwGetDeviceInfoReq
{
public:
    std::string tgwIp;
    std::string clientIp;
    std::string devIndexCode;
    int FormGetDeviceInfoReq(SgwXmlDoc &doc) const;
    // One device into the caller's record; always 0. *unreadablePassword
    // (when given): whether the device's password could not be decrypted.
    static int ParseGetDeviceInfoRsp(SgwXmlDoc &doc, const std::string &version, SgwDeviceInfo *device,
                                     bool *unreadablePassword = nullptr);
    // One device and its channels as cameras (channel number minus 1).
    static int ParseDownloadDeviceInfoRsp(SgwXmlDoc &doc, const std::string &version, SgwDeviceInfo *device,
                                          std::vector<SgwCameraInfo> *cameras, bool *unreadablePassword = nullptr);
};

class CTgwGetCameraInfoReq
{
public:
    std::string tgwIp;
    std::string clientIp;
    std::string camIndexcode;
    int FormGetCameraInfoReq(SgwXmlDoc &doc) const;
    static int ParseGetCameraInfoRsp(SgwXmlDoc &doc, SgwCameraInfo *camera);
};

class CTgwGetCameraDeviceInfoReq
{
public:
    std::string tgwIp;
    std::string clientIp;
    std::string camIndexcode;
    int FormGetCameraDeviceInfoReq(SgwXmlDoc &doc) const;
    // Always 0.
    static int ParseGetCameraDeviceInfoRsp(SgwXmlDoc &doc, const std::string &version, SgwCameraDeviceInfo *info,
                                           bool *unreadablePassword = nullptr);
};

// ---------------------------------------------------------------- status and ability

class CTgwQueryResStatusReq
{
public:
    bool camera = false; // "QUERY_CAMERA_STATUS", else "QUERY_DEVICE_STATUS"
    std::string indexCode;
    int FormQueryResStatusReq(SgwXmlDoc &doc) const;
    // "Network", required.
    static int ParseQueryResStatusRsp(SgwXmlDoc &doc, int *network);
};

class CTgwQueryDeviceWorkStatusReq
{
public:
    bool extended = false; // "QUERY_DEVICE_WORK_STATUS_EX"
    std::string devIndexCode;
    int FormQueryDeviceWorkStatusReq(SgwXmlDoc &doc) const;
};

class CTgwQueryDeviceAbilityReq
{
public:
    std::string indexcode;
    int resType = 0;
    std::string command;
    int version = 0;
    std::string extParams; // XML elements, or empty
    int FormQueryDeviceAbilityReq(SgwXmlDoc &doc) const;
};

class CTgwGetABatchDevStatusReq
{
public:
    std::vector<std::string> devIndexCodes;
    int FormGetABatchDevStatusReq(SgwXmlDoc &doc) const;
    // Every "Item" from the cursor on into out[0..outCount); the number
    // written, or -1 when an item is left over (the written ones stay).
    static int ParseGetABatchDevStatusRsp(SgwXmlDoc &doc, SgwResStatus *out, int outCount);
};

// The XML answer of the work-status, ability and pass-through reads: the
// content of a reply element as a standalone text. False when that content
// is not well formed.
bool SgwFormXmlAnswer(const std::string &content, std::string *answer);

// ---------------------------------------------------------------- PTZ

class CTgwPtzControlReq
{
public:
    static constexpr int kMaxCruisePoints = 256;

    // -1 (logged) for a command number outside 1..500.
    static int FormPtzControlReq(SgwXmlDoc &doc, const SgwPtzCommand &command);
    // Cruise read: command 104 only.
    static int FormGetPtzConfigReq(SgwXmlDoc &doc, const SgwPtzCommand &query);
    // Cruise write: command 30 or 33 and at most 256 points.
    static int FormSetPtzConfigReq(SgwXmlDoc &doc, const SgwPtzConfig &config);
    // Sets the reply text itself. 0 once the point count was read (at most
    // 256 points are stored); -1 when a required element is missing.
    static int ParseGetPtzConfigRsp(SgwXmlDoc &doc, const char *reply, SgwPtzConfig *config, int *status,
                                    std::string *description);
};

// ---------------------------------------------------------------- device configuration

// The device envelope: "DevId", "DevIndexCode", "Pack" of type "PPVSP".
class CTgwDeviceConfigReq
{
public:
    std::string devIndexCode;
    int devId = -1;
    const char *declaration = kSgwDeclD1;
    // With "PPVSPMessage" and "Command", then the params document's
    // "Params" as a fragment.
    int FormDeviceConfigReq(SgwXmlDoc &doc, const char *command, const SgwXmlDoc &params) const;
    // The host's XML directly inside "Pack" (pass-through).
    int FormConfigTransparentReq(SgwXmlDoc &doc, const std::string &xml) const;

    // "Params" documents (root "Params") of the reads and writes.
    static void FormGetConfigParams(SgwXmlDoc &params, const char *configCmd, int configParam1);
    static void FormGetImageParams(SgwXmlDoc &params, int channel);
    static void FormSetImageParams(SgwXmlDoc &params, int channel, const SgwImageParam &image);
    static void FormSetMotionParams(SgwXmlDoc &params, int channel, const SgwMotionParam &motion);
    static void FormSetHideAlarmParams(SgwXmlDoc &params, int channel, const SgwHideAlarmParam &hide);
    static void FormSetVILostParams(SgwXmlDoc &params, int channel, const SgwVideoLostParam &lost);
    static void FormSetAlarmInParams(SgwXmlDoc &params, int alarmIn, const SgwAlarmInParam &alarm);
    // At most 16 texts (the caller refuses more).
    static void FormSetShowStringParams(SgwXmlDoc &params, int channel, const SgwOsdParam &osd);

    // After ParsePpvspStatus: "Params", "ConfigXML" and the block; 0, or -1
    // with *error 1006 when one is missing. Values fill the zeroed record.
    static int ParseAlarmInParaRsp(SgwXmlDoc &doc, SgwAlarmInParam *alarm, int *error);
    static int ParseMotionParaRsp(SgwXmlDoc &doc, SgwMotionParam *motion, int *error);
    static int ParseHideAlarmParaRsp(SgwXmlDoc &doc, SgwHideAlarmParam *hide, int *error);
    static int ParseVILostParaRsp(SgwXmlDoc &doc, SgwVideoLostParam *lost, int *error);
    // At most 16 texts are stored.
    static int ParseShowStringParaRsp(SgwXmlDoc &doc, SgwOsdParam *osd, int *error);
    // "Params" required; the four levels optional.
    static int ParseImageParaRsp(SgwXmlDoc &doc, SgwImageParam *image, int *error);

private:
    // Up to "Pack", stepped into.
    void BeginDeviceEnvelope(SgwXmlDoc &doc) const;
};

// ---------------------------------------------------------------- events, capture, alarm I/O, time

class CTgwSubscribeReq
{
public:
    CTgwSubscribeReq(const char *command, std::string devIndexcode, std::string url, bool withUrl);
    int FormSubscribeReq(SgwXmlDoc &doc) const;

private:
    const char *m_command;
    std::string m_devIndexcode;
    std::string m_url;
    bool m_withUrl;
};

class CTgwSetDevTimeReq
{
public:
    std::string devIndexCode;
    bool hasTime = false;
    int timeZone = 0;
    std::string time; // "%04d-%02d-%02dT%02d:%02d:%02d.000Z"
    int FormSetDevTimeReq(SgwXmlDoc &doc) const;
    static std::string FormatTime(const SgwTime &time);
};

class CTgwCapImgReq
{
public:
    CTgwCapImgReq(const SgwCaptureRequest &request);
    virtual ~CTgwCapImgReq();
    int FormCapImgReq(SgwXmlDoc &doc) const;

    // The binary reply: 0 with the status, or (status 200) the picture and
    // its length; -1 (1006) for a block shorter than its head, or one that
    // announces more picture than it holds.
    static int ParseCapImgRsp(const char *reply, int replyLen, uint32_t *status, const char **picture,
                              uint32_t *pictureLen);

protected:
    // The media envelope and "Params" with the four capture values.
    void FormCapture(SgwXmlDoc &doc, const char *command) const;

    std::string m_indexCode;
    int m_picType;
    int m_picSize;
    int m_picQuality;
};

class CTgwCapturePicSaveReq : public CTgwCapImgReq
{
public:
    CTgwCapturePicSaveReq(const SgwCapturePicSaveRequest &request);
    ~CTgwCapturePicSaveReq() override;
    int FormCapturePicSaveReq(SgwXmlDoc &doc) const;
    // "PicUrl" into url (size bytes, always terminated): 0, or -1 with
    // *error the "Result" id, 1006 for a missing element or 1014 when the
    // address does not fit with its zero.
    static int ParseCapturePicSaveRsp(SgwXmlDoc &doc, char *url, int size, int *error);

private:
    std::string m_url;
};

class CTgwSetAlarmOutReq
{
public:
    std::string devIndexCode;
    int ioIndex = 0;
    int status = 0;
    int delayTime = 0;
    int FormSetAlarmOutReq(SgwXmlDoc &doc) const;
};

class CTgwGetAlarmOutReq
{
public:
    std::string devIndexCode;
    int ioIndex = 0;
    int FormGetAlarmOutReq(SgwXmlDoc &doc) const;
    // "Status" into *status only on success; -1 with *error the "Result" id or 1006.
    static int ParseGetAlarmOutRsp(SgwXmlDoc &doc, int *status, int *error);
};
