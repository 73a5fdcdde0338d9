/*
 * Gateway client library: log in to a video access gateway and drive
 * streams, playback, record search, PTZ, configuration, voice talk,
 * subscriptions, picture capture, alarm I/O and device time.
 *
 * Every function returns 0 or -1 (or a handle or -1) and leaves a code in the
 * calling thread's last error, read once with SGW_GetLastError.
 *
 * Records without pointers keep their byte layouts (little-endian, texts are
 * fixed-width NUL-terminated GB2312 arrays). Records that hold pointers,
 * window handles or callback user values use natural 64-bit layouts with
 * their fields in the same order.
 */
#ifndef SGW_CLIENT_H
#define SGW_CLIENT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define SGW_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define SGW_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if defined(SGW_CLIENT_BUILD)
#define SGW_API __attribute__((visibility("default")))
#else
#define SGW_API
#endif

/* ------------------------------------------------------------ error codes */

enum SgwErrorCode {
    SGW_ERR_NOT_INIT = 1000,              /* library not started (SGW_GetLastError only) */
    SGW_ERR_VYR_INIT_FAIL = 1001,         /* the portable runtime could not be started */
    SGW_ERR_ALLOC_FAIL = 1002,            /* memory could not be allocated */
    SGW_ERR_PARA_INVALID = 1003,          /* an argument has an unusable value */
    SGW_ERR_PTR_PARA_NULL = 1004,         /* a required pointer argument is null */
    SGW_ERR_TRANSMIT_FAIL = 1005,         /* the exchange with the gateway failed */
    SGW_ERR_RSP_INVALID = 1006,           /* the reply is missing, ill-formed or incomplete */
    SGW_ERR_GATEWAY_REFUSED = 1007,       /* the gateway refused, or a reply value is unreadable */
    SGW_ERR_CLENT_HANDLE_NOEXIST = 1008,  /* the login handle is unknown */
    SGW_ERR_CLIENT_REGISTER_FAIL = 1009,  /* a new login handle could not be registered */
    SGW_ERR_NOT_SUPPORT = 1010,           /* the operation is not supported (or not available) */
    SGW_ERR_RECORD_TYPE_NOT_SUPPORT = 1011,
    SGW_ERR_PTZ_STATUS_4132 = 1012,
    SGW_ERR_RECORD_NOT_READY = 1013,      /* search signalled but no segment yet: call again */
    SGW_ERR_BUFFER_TOO_SMALL = 1014,
    SGW_ERR_PLUGIN_ENTRY_MISSING = 1015,
    SGW_ERR_DEVICE_PASSWORD_UNREADABLE = 1016, /* an encrypted device password cannot be read (SGW_Init) */
    SGW_ERR_RES_EMPTY = 1101,
    SGW_ERR_RES_END = 1102,
    SGW_ERR_RES_NOT_FOUND = 1103,
    SGW_ERR_RES_NOT_DOWNLOADED = 1104,
    SGW_ERR_PTZ_FORM_FAIL = 1201,
    SGW_ERR_PTZ_STATUS_4097 = 1202,
    SGW_ERR_PTZ_STATUS_4131 = 1203,
    SGW_ERR_PTZ_STATUS_4100 = 1204,
    SGW_ERR_PTZ_STATUS_4098 = 1205,
    SGW_ERR_PTZ_STATUS_4112 = 1206,
    SGW_ERR_STREAM_LIB_MISSING = 1301,
    SGW_ERR_STREAM_START_FAIL = 1302,
    SGW_ERR_STREAM_REQ_REFUSED = 1303,
    SGW_ERR_STREAM_SESSION_FAIL = 1305,
    SGW_ERR_VIDEO_PARAM_GET_FAIL = 1307,
    SGW_ERR_VIDEO_PARAM_SET_FAIL = 1308,
    SGW_ERR_VIDEO_PARAM_HANDLE = 1309,
    SGW_ERR_PLAY_LIB_MISSING = 1312,
    SGW_ERR_CAPTURE_BUFFER_SMALL = 1313,
    SGW_ERR_PLAYBACK_HANDLE_NOEXIST = 1314,
    SGW_ERR_STREAM_REGISTER_FAIL = 1315,
    SGW_ERR_TALK_START_FAIL = 1501,
    SGW_ERR_TALK_HANDLE_NOEXIST = 1502,
    SGW_ERR_TALK_REGISTER_FAIL = 1503,
    SGW_ERR_CONFIG_CMD_UNKNOWN = 1601
};

/* ------------------------------------------------------------ callbacks */

typedef struct SgwDataBlock {
    const uint8_t *pData;
    int32_t iLength;
} SgwDataBlock;

/* Plain stream data: (block type, data, length, user value). */
typedef void (*SGW_STREAM_DATA_CB)(int iBlockType, const uint8_t *pData, int iLength, uintptr_t uUser);
/* Extended stream data: (session, block type, block, user value). */
typedef void (*SGW_STREAM_DATA_EX_CB)(uintptr_t uSession, int iBlockType, const SgwDataBlock *pBlock,
                                      uintptr_t uUser);
/* Stream message: (session, message, user value). */
typedef void (*SGW_STREAM_MSG_CB)(uintptr_t uSession, int iMessage, uintptr_t uUser);
/* Talk audio from the device: (voice type, data, length, user value). */
typedef void (*SGW_TALK_DATA_CB)(int iVoiceType, const uint8_t *pData, int iLength, uintptr_t uUser);

/* ------------------------------------------------------------ shared records */

typedef struct SgwTime {
    int32_t iYear;
    int32_t iMonth;
    int32_t iDay;
    int32_t iHour;
    int32_t iMinute;
    int32_t iSecond;
    int32_t iReserved; /* not read; record search writes 0 */
} SgwTime;
SGW_STATIC_ASSERT(sizeof(SgwTime) == 28, "SgwTime");

#define SGW_INIT_TEXT_LEN 256
typedef struct SgwInitParam {
    uint16_t uValue1; /* stream library start values, defaults 35000, 2000, 35000, 2000 */
    uint16_t uValue2;
    uint16_t uValue3;
    uint16_t uValue4;
    char szText[SGW_INIT_TEXT_LEN]; /* start text, read up to its NUL within the field */
} SgwInitParam;
SGW_STATIC_ASSERT(offsetof(SgwInitParam, szText) == 8, "SgwInitParam");

/* ------------------------------------------------------------ login and resources */

typedef struct SgwLoginInfo {
    char szTgwIp[16];
    char szUserName[64];
    char szPassword[64];
    int32_t iTgwPort;
    int32_t iLoginType;
    int32_t iReserved1;
    int32_t iReserved2;
} SgwLoginInfo;
SGW_STATIC_ASSERT(sizeof(SgwLoginInfo) == 160, "SgwLoginInfo");
SGW_STATIC_ASSERT(offsetof(SgwLoginInfo, iTgwPort) == 144, "SgwLoginInfo");

typedef struct SgwLoginResult {
    char szVtduIp[16];
    int32_t iVtduPort;
} SgwLoginResult;
SGW_STATIC_ASSERT(sizeof(SgwLoginResult) == 20, "SgwLoginResult");

/* Resource kinds */
enum { SGW_RES_GROUP = 1, SGW_RES_DEVICE = 2, SGW_RES_CAMERA = 3, SGW_RES_CAMERA_DEVICE = 4 };

typedef struct SgwResQuery {
    char szIndexCode[128];
    uint8_t byReserved1[4];
    int32_t iResType;
    uint8_t byReserved2[144];
} SgwResQuery;
SGW_STATIC_ASSERT(sizeof(SgwResQuery) == 280, "SgwResQuery");
SGW_STATIC_ASSERT(offsetof(SgwResQuery, iResType) == 132, "SgwResQuery");

typedef struct SgwGroupInfo {
    char szGroupId[128];
    char szGroupName[128];
    uint8_t byReserved[272];
} SgwGroupInfo;
SGW_STATIC_ASSERT(sizeof(SgwGroupInfo) == 528, "SgwGroupInfo");

typedef struct SgwDeviceInfo {
    char szDevIndexCode[128];
    char szDevName[128];
    char szGroupId[128];
    char szDevAddr[16];
    char szUserName[64];
    char szPassWord[64];
    char szMulticast[16];
    int32_t iDevPort;
    int32_t iDevType;
    int32_t iRegType;
    int32_t iVoiceType;
    uint8_t byReserved[144];
} SgwDeviceInfo;
SGW_STATIC_ASSERT(sizeof(SgwDeviceInfo) == 704, "SgwDeviceInfo");
SGW_STATIC_ASSERT(offsetof(SgwDeviceInfo, szMulticast) == 528, "SgwDeviceInfo");
SGW_STATIC_ASSERT(offsetof(SgwDeviceInfo, iVoiceType) == 556, "SgwDeviceInfo");

typedef struct SgwCameraInfo {
    char szChanIndexCode[128];
    char szChanName[128];
    int32_t iStreamTransform;
    int32_t iSgwTransmitStream;
    char szDevIndexCode[128];
    char szGroupId[128];
    int32_t iChanNum;
    uint8_t byReserved[144];
} SgwCameraInfo;
SGW_STATIC_ASSERT(sizeof(SgwCameraInfo) == 668, "SgwCameraInfo");
SGW_STATIC_ASSERT(offsetof(SgwCameraInfo, iChanNum) == 520, "SgwCameraInfo");

typedef struct SgwCameraDeviceInfo {
    char szChanIndexCode[128];
    char szChanName[128];
    int32_t iStreamTransform;
    int32_t iSgwTransmitStream;
    int32_t iChanNum;
    int32_t iStreamTransType;
    SgwDeviceInfo stDevice;
    uint8_t byReserved[144];
} SgwCameraDeviceInfo;
SGW_STATIC_ASSERT(sizeof(SgwCameraDeviceInfo) == 1120, "SgwCameraDeviceInfo");
SGW_STATIC_ASSERT(offsetof(SgwCameraDeviceInfo, stDevice) == 272, "SgwCameraDeviceInfo");

/* ------------------------------------------------------------ status and ability */

typedef struct SgwResStatus {
    char szIndexCode[128];
    int32_t iStatus;
    uint8_t byReserved[144];
} SgwResStatus;
SGW_STATIC_ASSERT(sizeof(SgwResStatus) == 276, "SgwResStatus");

typedef struct SgwAbilityQuery {
    int32_t iResType;
    char szIndexcode[128];
    char szCommand[64];
    int32_t iVersion;          /* sent as "%d.0" */
    const char *pExtParams;    /* extension XML text or null */
    int32_t iExtParamsLen;     /* used only when the pointer is set and this is above 0 */
} SgwAbilityQuery;
SGW_STATIC_ASSERT(offsetof(SgwAbilityQuery, iVersion) == 196, "SgwAbilityQuery");

/* ------------------------------------------------------------ live streams */

typedef struct SgwStreamRequest {
    char szCameraIndexCode[128];
    char szClientName[128];    /* empty: "SgwClient" */
    int32_t iStreamMode;       /* 0 initiative, 1 passive */
    uintptr_t hPlayWnd;        /* play window; 0: not played by the library */
    union {
        SGW_STREAM_DATA_CB pfnData;       /* SGW_StartStream */
        SGW_STREAM_DATA_EX_CB pfnDataEx;  /* SGW_StartStreamEx */
    } cb;
    SGW_STREAM_MSG_CB pfnMessage;
    uintptr_t uUser;
    int32_t iTransType;        /* 0 or 1: TCP */
    int32_t iStreamType;       /* 0 main, 1 sub, n >= 2 sub-stream n */
    char szSinkIp[16];         /* passive streams */
    int32_t iSinkPort;
    int32_t iSinkLinkType;     /* 1 TCP, else UDP */
    uint8_t byReserved1[144];
    char szUrlExt[128];        /* empty, or "ext:..." */
    int32_t iTransmitOverride; /* bit 31: override; bit 30: through the gateway */
    int32_t iReserved2[3];
} SgwStreamRequest;

typedef struct SgwVideoParam {
    int32_t iValue1;
    int32_t iValue2;
    int32_t iValue3;
    int32_t iValue4;
} SgwVideoParam;
SGW_STATIC_ASSERT(sizeof(SgwVideoParam) == 16, "SgwVideoParam");

typedef struct SgwDeviceStreamRequest {
    char szDevIp[16];
    int32_t iDevPort;
    int32_t iChannel;
    char szUserName[64];
    char szPassword[64];
    char szDevIndexCode[128];
    int32_t iDevType;          /* 20000..29999: plug-in "orra", else "ro8" */
    uintptr_t hPlayWnd;
    union {
        SGW_STREAM_DATA_CB pfnData;       /* SGW_StartDeviceStream */
        SGW_STREAM_DATA_EX_CB pfnDataEx;  /* SGW_StartDeviceStreamEx */
    } cb;
    uintptr_t uUser;
    int32_t iTransType;        /* 0: TCP */
    int32_t iStreamType;
    uint8_t byReserved1[128];
    int32_t iReserved2[4];
} SgwDeviceStreamRequest;

/* ------------------------------------------------------------ playback */

typedef struct SgwPlayBackRequest {
    char szCameraIndexCode[128];
    char szPlayBackText[256];  /* first field of a device plug-in's playback record */
    uint8_t byReserved1[128];
    int32_t iPlayMode;         /* 0 initiative, 1 passive */
    uintptr_t hPlayWnd;
    SGW_STREAM_DATA_EX_CB pfnDataEx;
    SGW_STREAM_MSG_CB pfnMessage;
    uintptr_t uUser;
    uint8_t byReserved2[4];
    uint8_t byOptionA;
    uint8_t byOptionB;
    int32_t iValueC;
    int32_t iValueD;
    uint8_t byReserved3[4];
    SgwTime stBeginTime;
    SgwTime stEndTime;
    uint8_t byOptionE;
    double dValueF;
    uint8_t byReserved4[128];
    int32_t iTransType;        /* 0 or 1: TCP */
    int32_t iStreamType;       /* 1 "SUB", else "MAIN" */
    char szSinkIp[16];
    int32_t iSinkPort;
    uint8_t byReserved5[148];
    char szUrlExt[128];
    int32_t iTransmitOverride;
    uint8_t byReserved6[12];
} SgwPlayBackRequest;

/* ------------------------------------------------------------ record search */

typedef struct SgwFindCondition {
    char szCameraIndexCode[128];
    int32_t iRecordType;       /* 1..17 or 255 */
    SgwTime stBeginTime;
    SgwTime stEndTime;
} SgwFindCondition;
SGW_STATIC_ASSERT(sizeof(SgwFindCondition) == 188, "SgwFindCondition");

typedef struct SgwLineCross {
    float fStartX;
    float fStartY;
    float fEndX;
    float fEndY;
    int32_t iCrossDirection;
    int32_t iSensitivity;
    int32_t iPlaneHeight;
    uint8_t byReserved[144];
} SgwLineCross;
SGW_STATIC_ASSERT(sizeof(SgwLineCross) == 172, "SgwLineCross");

typedef struct SgwIntrusionRegion {
    int32_t iPointNum;
    struct {
        float fX;
        float fY;
    } stPoints[10];
    int32_t iDuration;
    int32_t iSensitivity;
    int32_t iRate;
    uint8_t byReserved[16];
} SgwIntrusionRegion;
SGW_STATIC_ASSERT(sizeof(SgwIntrusionRegion) == 112, "SgwIntrusionRegion");

typedef struct SgwSmartFindCondition {
    char szCameraIndexCode[128];
    int32_t iConditionType;    /* 0 motion, 1 line crossing, 2 intrusion */
    SgwTime stBeginTime;
    SgwTime stEndTime;
    union {
        char szMotionRows[64][96];
        struct {
            SgwLineCross stLines[8];
            int32_t iPreTime;
            int32_t iDelayTime;
        } stLineCross;
        struct {
            SgwIntrusionRegion stRegions[8];
            int32_t iPreTime;
            int32_t iDelayTime;
        } stIntrusion;
        uint8_t byArea[6144];
    } area;
    int32_t iSensitivity;
} SgwSmartFindCondition;
SGW_STATIC_ASSERT(sizeof(SgwSmartFindCondition) == 6336, "SgwSmartFindCondition");
SGW_STATIC_ASSERT(offsetof(SgwSmartFindCondition, area) == 188, "SgwSmartFindCondition");
SGW_STATIC_ASSERT(offsetof(SgwSmartFindCondition, area.stLineCross.iPreTime) == 1564, "SgwSmartFindCondition");
SGW_STATIC_ASSERT(offsetof(SgwSmartFindCondition, area.stIntrusion.iPreTime) == 1084, "SgwSmartFindCondition");
SGW_STATIC_ASSERT(offsetof(SgwSmartFindCondition, iSensitivity) == 6332, "SgwSmartFindCondition");

typedef struct SgwRecordSegment {
    char szFileName[128];
    char szVodUrl[256];
    int32_t iMediaDataLen;
    int32_t iRecordType;
    SgwTime stBeginTime;
    SgwTime stEndTime;
    uint8_t byReserved[400];
} SgwRecordSegment;
SGW_STATIC_ASSERT(sizeof(SgwRecordSegment) == 848, "SgwRecordSegment");
SGW_STATIC_ASSERT(offsetof(SgwRecordSegment, stBeginTime) == 392, "SgwRecordSegment");
SGW_STATIC_ASSERT(offsetof(SgwRecordSegment, stEndTime) == 420, "SgwRecordSegment");

/* What SGW_SmartSearchNextRecordFile returns: the segment's two times. */
typedef struct SgwSmartRecordSegment {
    SgwTime stBeginTime;
    SgwTime stEndTime;
} SgwSmartRecordSegment;
SGW_STATIC_ASSERT(sizeof(SgwSmartRecordSegment) == 56, "SgwSmartRecordSegment");

typedef struct SgwRecordDay {
    int32_t iAllDayRecord;
    char cAllDayRecordType;
    uint8_t byReserved[147];
} SgwRecordDay;
SGW_STATIC_ASSERT(sizeof(SgwRecordDay) == 152, "SgwRecordDay");

typedef struct SgwRecordConfig {
    int32_t iRecord;
    int32_t iPostRecordTime;
    int32_t iPreRecordTime;
    int32_t iRecorderDuration;
    int32_t iRedundancyRec;
    int32_t iAudioRec;
    SgwRecordDay stDays[7];
    char szPlan[7][48];        /* not NUL-terminated when full */
    uint8_t byReserved[400];
} SgwRecordConfig;
SGW_STATIC_ASSERT(sizeof(SgwRecordConfig) == 1824, "SgwRecordConfig");
SGW_STATIC_ASSERT(offsetof(SgwRecordConfig, szPlan) == 1088, "SgwRecordConfig");

/* ------------------------------------------------------------ PTZ and configuration */

typedef struct SgwPtzCommand {
    char szChanIndexCode[128];
    int32_t iCommand;          /* 1..500 */
    int32_t iAction;
    int32_t iPresetIndex;      /* or the cruise route */
    int32_t iSpeed;
    int32_t iPriority;
    int32_t iUserId;
    int32_t iMatrixCameraId;
    int32_t iMonitorId;
    int32_t iLockTime;
    int32_t iCruisePoint;
    int32_t iInput;
    int32_t iStartX;
    int32_t iStartY;
    int32_t iEndX;
    int32_t iEndY;
} SgwPtzCommand;
SGW_STATIC_ASSERT(sizeof(SgwPtzCommand) == 188, "SgwPtzCommand");

typedef struct SgwCruisePoint {
    int32_t iPresetIndex;
    int32_t iDwellTime;
    int32_t iSpeed;
    uint8_t byReserved[144];
} SgwCruisePoint;
SGW_STATIC_ASSERT(sizeof(SgwCruisePoint) == 156, "SgwCruisePoint");

typedef struct SgwPtzConfig {
    int32_t iCruisePtNum;      /* at most 256 */
    char szChanIndexCode[128];
    int32_t iCommand;          /* 30 or 33 for a write */
    int32_t iReserved1;
    int32_t iCruiseRoute;
    int32_t iReserved2;
    int32_t iPriority;
    int32_t iUserId;
    int32_t iMatrixCameraId;
    int32_t iMonitorId;
    uint8_t byReserved3[156];
    SgwCruisePoint stPoints[256];
} SgwPtzConfig;
SGW_STATIC_ASSERT(sizeof(SgwPtzConfig) == 40256, "SgwPtzConfig");
SGW_STATIC_ASSERT(offsetof(SgwPtzConfig, stPoints) == 320, "SgwPtzConfig");

typedef struct SgwConfigQuery {
    int32_t iCmdId;
    char szDevIndexCode[128];
    char szCameraIndexCode[128];
    int32_t iAlarmInNo;
} SgwConfigQuery;
SGW_STATIC_ASSERT(sizeof(SgwConfigQuery) == 264, "SgwConfigQuery");

typedef struct SgwImageParam {
    int32_t iHue;
    int32_t iContrast;
    int32_t iBright;
    int32_t iSaturation;
    uint8_t byReserved[144];
} SgwImageParam;
SGW_STATIC_ASSERT(sizeof(SgwImageParam) == 160, "SgwImageParam");

typedef struct SgwMotionParam {
    int32_t iIsUseMotion;
    int32_t iSensitive;
    uint8_t byReserved[144];
} SgwMotionParam;
SGW_STATIC_ASSERT(sizeof(SgwMotionParam) == 152, "SgwMotionParam");

typedef struct SgwHideAlarmParam {
    int32_t iEnable;
    int32_t iSensitive;
    uint8_t byReserved[144];
} SgwHideAlarmParam;
SGW_STATIC_ASSERT(sizeof(SgwHideAlarmParam) == 152, "SgwHideAlarmParam");

typedef struct SgwVideoLostParam {
    int32_t iIsUseVILost;
    uint8_t byReserved[144];
} SgwVideoLostParam;
SGW_STATIC_ASSERT(sizeof(SgwVideoLostParam) == 148, "SgwVideoLostParam");

typedef struct SgwAlarmInParam {
    int32_t iIsUseAlarmIn;
    int32_t iAlarmInType;
    char szAlarmInName[128];
    uint8_t byReserved[144];
} SgwAlarmInParam;
SGW_STATIC_ASSERT(sizeof(SgwAlarmInParam) == 280, "SgwAlarmInParam");

typedef struct SgwOsdString {
    char szString[128];
    int32_t iIsShowString;
    int32_t iXPos;
    int32_t iYPos;
    uint8_t byReserved[144];
} SgwOsdString;
SGW_STATIC_ASSERT(sizeof(SgwOsdString) == 284, "SgwOsdString");

typedef struct SgwOsdParam {
    int32_t iStringNum;
    SgwOsdString stStrings[16];
    uint8_t byReserved[144];
} SgwOsdParam;
SGW_STATIC_ASSERT(sizeof(SgwOsdParam) == 4692, "SgwOsdParam");

/* ------------------------------------------------------------ voice talk */

typedef struct SgwTalkRequest {
    char szDevIndexCode[128];
    int32_t iVoiceChannel;
    SGW_TALK_DATA_CB pfnTalkData;
    uintptr_t uUser;
    uint8_t byReserved[144];
} SgwTalkRequest;

typedef struct SgwTalkData {
    int32_t iTalkHandle;
    int32_t iDataLen;
    const uint8_t *pData;
} SgwTalkData;

/* ------------------------------------------------------------ events, capture, alarm I/O, time */

#define SGW_URL_LEN 256
typedef struct SgwSubscribeInfo {
    char szDevIndexCode[128];
    char szUrl[SGW_URL_LEN];   /* receiver URL, read up to its NUL within the field */
} SgwSubscribeInfo;
SGW_STATIC_ASSERT(offsetof(SgwSubscribeInfo, szUrl) == 128, "SgwSubscribeInfo");

typedef struct SgwCaptureRequest {
    char szChanIndexCode[128];
    int32_t iPicType;
    int32_t iPicSize;
    int32_t iPicQuality;
    uint8_t byReserved[144];
} SgwCaptureRequest;
SGW_STATIC_ASSERT(sizeof(SgwCaptureRequest) == 284, "SgwCaptureRequest");

typedef struct SgwCapturePicSaveRequest {
    SgwCaptureRequest stCapture;
    char szPicServerUrl[SGW_URL_LEN]; /* read up to its NUL within the field */
} SgwCapturePicSaveRequest;
SGW_STATIC_ASSERT(offsetof(SgwCapturePicSaveRequest, szPicServerUrl) == 284, "SgwCapturePicSaveRequest");

typedef struct SgwAlarmOutRequest {
    char szDevIndexCode[128];
    int32_t iIoIndex;
    int32_t iStatus;
    int32_t iDelayTime;
} SgwAlarmOutRequest;
SGW_STATIC_ASSERT(sizeof(SgwAlarmOutRequest) == 140, "SgwAlarmOutRequest");

typedef struct SgwTimeTarget {
    char szDevIndexCode[128];
    int32_t iTimeZone;
} SgwTimeTarget;
SGW_STATIC_ASSERT(sizeof(SgwTimeTarget) == 132, "SgwTimeTarget");

typedef struct SgwZonedTime {
    SgwTime stTime;
    int32_t iTimeZone;
} SgwZonedTime;
SGW_STATIC_ASSERT(sizeof(SgwZonedTime) == 32, "SgwZonedTime");

/* ------------------------------------------------------------ exported functions */

/*
 * SGW_Init and SGW_InitEx make the host program's folder the current folder
 * and, at the first start (and every start after a full stop), read there:
 *   log_config.xml       the log settings;
 *   device_password.xml  how device passwords are read that a gateway sends
 *                        encrypted (device descriptions of "Version" above
 *                        2.0), as AES-128-CFB with a key and IV agreed with
 *                        the gateway:
 *                          <DevicePassword>
 *                            <Key>16 characters</Key>
 *                            <Iv>16 characters</Iv>
 *                          </DevicePassword>
 *                        Key is optional (the library's built-in key is the
 *                        gateway's default); Iv has no default. Without it
 *                        such passwords cannot be read: their resource
 *                        records give them empty, and a stream or playback
 *                        that goes straight to the device fails with
 *                        SGW_ERR_DEVICE_PASSWORD_UNREADABLE and a log line
 *                        naming the file. The file holds secrets: keep it
 *                        readable by the host alone.
 */
SGW_API int SGW_Init(void);
SGW_API int SGW_InitEx(const SgwInitParam *pParam);
SGW_API int SGW_Fini(void);
SGW_API int SGW_GetLastError(void);
SGW_API int SGW_BindLocalIP(const char *szLocalIp);

SGW_API int SGW_Login(const SgwLoginInfo *pLogin, SgwLoginResult *pResult);
SGW_API int SGW_Logout(int iLoginHandle);
SGW_API int SGW_DownloadResource(int iLoginHandle);
SGW_API int SGW_QueryResource(int iLoginHandle, int iResType);
SGW_API int SGW_NextResource(int iLoginHandle, int iResType, void *pRecord);
SGW_API int SGW_QueryResVal(int iLoginHandle, const SgwResQuery *pQuery, void *pRecord);

SGW_API int SGW_QueryResStatus(int iLoginHandle, const SgwResQuery *pQuery, int *pStatus);
SGW_API int SGW_QueryResStatusBatch(int iLoginHandle, const SgwResQuery *pDevices, int iCount,
                                    SgwResStatus *pStatus, int iStatusCount);
SGW_API int SGW_QueryDeviceWorkStatus(int iLoginHandle, const char *szDevIndexCode, char *pOut, int iSize);
SGW_API int SGW_QueryDeviceWorkStatusEx(int iLoginHandle, const char *szDevIndexCode, char *pOut, int iSize);
SGW_API int SGW_GetDeviceAbility(int iLoginHandle, const SgwAbilityQuery *pQuery, char *pOut, int iSize);

SGW_API int SGW_StartStream(int iLoginHandle, const SgwStreamRequest *pRequest);
SGW_API int SGW_StartStreamEx(int iLoginHandle, const SgwStreamRequest *pRequest);
SGW_API int SGW_StopStream(int iLoginHandle, int iStreamHandle);
SGW_API int SGW_GetVideoParam(int iStreamHandle, SgwVideoParam *pParam);
SGW_API int SGW_SetVideoParam(int iStreamHandle, const SgwVideoParam *pParam);

SGW_API int SGW_StartDeviceStream(const SgwDeviceStreamRequest *pRequest);
SGW_API int SGW_StartDeviceStreamEx(const SgwDeviceStreamRequest *pRequest);
SGW_API int SGW_StopDeviceStream(int iStreamHandle);

SGW_API int SGW_StartPlayBackEx(int iLoginHandle, const SgwPlayBackRequest *pRequest);
SGW_API int SGW_StopPlayBack(int iStreamHandle);
SGW_API int SGW_PausePlayBack(int iStreamHandle);
SGW_API int SGW_ResumePlayBack(int iStreamHandle);
SGW_API int SGW_SetPlayBackScale(int iStreamHandle, double dScale);
SGW_API int SGW_SeekPlayBackByRelTime(int iStreamHandle, int iValue1, int iValue2);
SGW_API int SGW_SeekPlayBackByAbsTime(int iStreamHandle, const SgwTime *pBegin, const SgwTime *pEnd);
SGW_API int SGW_StartPlayBackByReverse(int iLoginHandle, const SgwPlayBackRequest *pRequest);
SGW_API int SGW_StopPlayBackByReverse(int iStreamHandle);

SGW_API int SGW_FindRecordFiles(int iLoginHandle, const SgwFindCondition *pCondition);
SGW_API int SGW_SmartSearchRecordFiles(int iLoginHandle, const SgwSmartFindCondition *pCondition);
SGW_API int SGW_FindNextRecordFile(int iFindHandle, SgwRecordSegment *pSegment);
SGW_API int SGW_SmartSearchNextRecordFile(int iFindHandle, SgwSmartRecordSegment *pSegment);
SGW_API int SGW_CloseFindRecord(int iFindHandle);
SGW_API int SGW_CloseSmartSearchRecord(int iFindHandle); /* the very function SGW_CloseFindRecord */
SGW_API int SGW_GetRecordConfig(int iLoginHandle, const char *szIndexCode, SgwRecordConfig *pConfig);
SGW_API int SGW_SetRecordConfig(int iLoginHandle, const char *szIndexCode, SgwRecordConfig *pConfig);

SGW_API int SGW_ControlPtz(int iLoginHandle, const SgwPtzCommand *pCommand);
SGW_API int SGW_GetPtzConfig(int iLoginHandle, const SgwPtzCommand *pQuery, SgwPtzConfig *pConfig);
SGW_API int SGW_SetPtzConfig(int iLoginHandle, const SgwPtzConfig *pConfig);
SGW_API int SGW_GetDevConfigParam(int iLoginHandle, const SgwConfigQuery *pQuery, void *pOut, int iSize,
                                  int *pReturned);
/* Not const: an alarm-input write with an empty name fills in the name it sends. */
SGW_API int SGW_SetDevConfigParam(int iLoginHandle, const SgwConfigQuery *pQuery, void *pRecord, int iSize);
SGW_API int SGW_GetConfigTransparent(int iLoginHandle, const SgwConfigQuery *pTarget, const char *szRequest,
                                     int iRequestSize, char *pOut, int iOutSize, int *pReturned);
SGW_API int SGW_SetConfigTransparent(int iLoginHandle, const SgwConfigQuery *pTarget, const char *szRequest,
                                     int iRequestSize);

SGW_API int SGW_StartDeviceTalk(int iLoginHandle, const SgwTalkRequest *pRequest);
SGW_API int SGW_StopDeviceTalk(int iLoginHandle, int iTalkHandle);
SGW_API int SGW_SendTalkData(int iLoginHandle, const SgwTalkData *pData);

SGW_API int SGW_SubscribeEvent(int iLoginHandle, const SgwSubscribeInfo *pInfo);
SGW_API int SGW_DeSubscribeEvent(int iLoginHandle, const char *szDevIndexCode);
SGW_API int SGW_SubscribeGps(int iLoginHandle, const SgwSubscribeInfo *pInfo);
SGW_API int SGW_DeSubscribeGps(int iLoginHandle, const char *szDevIndexCode);
SGW_API int SGW_CaptureImg(int iLoginHandle, const SgwCaptureRequest *pRequest, char *pBuffer, int iSize,
                           int *pImageLen);
SGW_API int SGW_CapturePicSave(int iLoginHandle, const SgwCapturePicSaveRequest *pRequest, char *pUrl, int iSize);
SGW_API int SGW_SetIOStatus(int iLoginHandle, const SgwAlarmOutRequest *pRequest);
SGW_API int SGW_GetIOStatus(int iLoginHandle, const SgwAlarmOutRequest *pRequest, int *pStatus);
SGW_API int SGW_SetDeviceTime(int iLoginHandle, const SgwTimeTarget *pTarget, const SgwTime *pTime);
SGW_API int SGW_SetDeviceTimeEx(int iLoginHandle, const char *szDevIndexCode, const SgwZonedTime *pTime);
SGW_API int SGW_SendWithWaitRSP(int iLoginHandle, const void *pInBuffer, int iInBufferSize, void *pOutBuffer,
                                int iOutBufferSize, int *pRecvRealLen);

#ifdef __cplusplus
}
#endif

#endif /* SGW_CLIENT_H */
