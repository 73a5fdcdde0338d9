/*
 * What the gateway client passes to the libraries it loads at run time and
 * what it relies on in return: the stream client library (entries
 * Tapline_*), the play library (SPLAY_*) and the device plug-ins
 * (DeviceObject_*). The libraries compile against this header; the client
 * resolves their entries by name and calls them through these types.
 *
 * Records without pointers keep fixed layouts (pinned below); records with
 * pointers use natural 64-bit layouts with their fields in order. Fields a
 * record does not name are zero.
 */
#ifndef PLAY_SDK_INTERFACE_H
#define PLAY_SDK_INTERFACE_H

#include <stddef.h>
#include <stdint.h>

#include "sgw_client.h" /* SgwDataBlock */

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------ shared */

/* Block types of stream data. */
enum {
    SGW_BLOCK_HEADER = 1,         /* stream header: opens the play stream */
    SGW_BLOCK_DATA = 2,           /* stream data (RTP-packed on some cameras) */
    SGW_BLOCK_WRAPPED_HEADER = 10 /* device plug-ins: a header inside a 1612-byte record */
};

/* The record around a device plug-in's stream header (block type 10). */
enum {
    SGW_WRAPPED_HEADER_SIZE = 1612,
    SGW_WRAPPED_HEADER_DATA = 32,   /* offset of the header bytes */
    SGW_WRAPPED_HEADER_LENGTH = 288, /* offset of the int32 header length */
    SGW_WRAPPED_HEADER_MAX = 256    /* room for the header bytes */
};

/* A time as the libraries take it: year to second. */
typedef struct SgwAbsTime {
    int32_t iYear;
    int32_t iMonth;
    int32_t iDay;
    int32_t iHour;
    int32_t iMinute;
    int32_t iSecond;
} SgwAbsTime;
SGW_STATIC_ASSERT(sizeof(SgwAbsTime) == 24, "SgwAbsTime");

/* The login's local address for stream sessions (the 160-byte field). */
#define SGW_LOCAL_ADDRESS_LEN 160
typedef struct SgwLocalAddress {
    char szLocalIp[SGW_LOCAL_ADDRESS_LEN];
} SgwLocalAddress;
SGW_STATIC_ASSERT(sizeof(SgwLocalAddress) == 160, "SgwLocalAddress");

/* ------------------------------------------------------------ stream client library */

/* Stream data and messages, on the library's own threads. The user value is
 * the one given in the stream record. */
typedef int (*TAPLINE_DATA_CB)(uintptr_t uSession, int iBlockType, SgwDataBlock *pBlock, void *pUser);
typedef int (*TAPLINE_MSG_CB)(uintptr_t uSession, int iMessage, void *pUser);
typedef void (*TAPLINE_LOG_CB)(int iLevel, const char *szText);

/* Modes of a stream session. */
enum { TAPLINE_MODE_PASSIVE = 0, TAPLINE_MODE_LIVE = 1, TAPLINE_MODE_PLAYBACK = 2 };

/* Message a session reports when its server ends the stream. */
enum { TAPLINE_MSG_STREAM_END = 1 };

typedef struct TaplineStreamParam {
    const char *pszUrl;
    const char *pszReserved1;   /* "" */
    const char *pszReserved2;   /* "" */
    const char *pszClientName;
    int32_t iReserved3;         /* 0 */
    int32_t iMode;              /* TAPLINE_MODE_... */
    const char *pszSinkIp;      /* passive sessions: where the gateway pushes */
    uint16_t uSinkPort;
    TAPLINE_MSG_CB pfnMessage;
    TAPLINE_DATA_CB pfnData;
    void *pUser;
    int32_t iReserved4;
    int32_t iOptionA;           /* playback fields */
    int32_t iOptionB;
    int32_t iValueC;
    int32_t iValueD;
    uint8_t byReserved5[52];
    int32_t iOptionE;
    double dValueF;
    uint8_t byReserved6[256];
} TaplineStreamParam;

/* Four picture values in the library's order. */
typedef struct TaplineVideoParam {
    int32_t iValue[4];
} TaplineVideoParam;
SGW_STATIC_ASSERT(sizeof(TaplineVideoParam) == 16, "TaplineVideoParam");

typedef int (*PFN_Tapline_SetLogCB)(TAPLINE_LOG_CB pfnLog);
/* Four 16-bit start values. */
typedef int (*PFN_Tapline_InitLib)(const uint16_t *pValues);
typedef int (*PFN_Tapline_FiniLib)(void);
/* The new session, 0 on failure. */
typedef uintptr_t (*PFN_Tapline_CreateSession)(void);
typedef int (*PFN_Tapline_DestroySession)(uintptr_t uSession);
/* 0 success, -1 failure, any other value an error code of the library. */
typedef int (*PFN_Tapline_StartStream)(uintptr_t uSession, const TaplineStreamParam *pParam);
typedef int (*PFN_Tapline_StopStream)(uintptr_t uSession);
typedef int (*PFN_Tapline_GetVideoParam)(uintptr_t uSession, TaplineVideoParam *pParam);
typedef int (*PFN_Tapline_SetVideoParam)(uintptr_t uSession, const TaplineVideoParam *pParam);
typedef int (*PFN_Tapline_BindLocalIP)(uintptr_t uSession, const SgwLocalAddress *pAddress);
typedef int (*PFN_Tapline_Pause)(uintptr_t uSession);
typedef int (*PFN_Tapline_Resume)(uintptr_t uSession);
typedef int (*PFN_Tapline_SeekByAbsTime)(uintptr_t uSession, const SgwAbsTime *pBegin, const SgwAbsTime *pEnd);
typedef int (*PFN_Tapline_SeekByRelTime)(uintptr_t uSession, int32_t iFirst, int32_t iSecond);
typedef int (*PFN_Tapline_SetScale)(uintptr_t uSession, double dScale);

/* ------------------------------------------------------------ play library */

/* Stream buffer the client asks for when it opens a play stream. */
#define SPLAY_STREAM_BUFFER_SIZE 409600

typedef int (*PFN_SPLAY_Init)(void);
typedef int (*PFN_SPLAY_Fini)(void);
/* A play port, -1 for none; kind: null, "orra" or "zodu". */
typedef int (*PFN_SPLAY_GetPlayHandle)(const char *szKind);
typedef int (*PFN_SPLAY_FreePlayHandle)(int iPort);
typedef int (*PFN_SPLAY_OpenStream)(int iPort, const uint8_t *pHeader, int iHeaderLen, int iBufferSize,
                                    int iReserved);
typedef int (*PFN_SPLAY_InputStreamData)(int iPort, const uint8_t *pData, int64_t iLength);
typedef int (*PFN_SPLAY_Play)(int iPort, uintptr_t hWnd);
typedef int (*PFN_SPLAY_Stop)(int iPort);

/* ------------------------------------------------------------ device plug-ins */

/* Log lines of a plug-in: a number and two texts. */
typedef void (*DEVICE_SDK_LOG_CB)(int iValue, const char *szText1, const char *szText2);
/* Stream data of an instance, on the plug-in's own threads. */
typedef int (*DEVICE_DATA_CB)(uintptr_t uValue, int iBlockType, SgwDataBlock *pBlock, void *pUser);

/* DeviceObject_Init's record: all zero. */
typedef struct DeviceInitParam {
    int32_t iReserved[6];
} DeviceInitParam;
SGW_STATIC_ASSERT(sizeof(DeviceInitParam) == 24, "DeviceInitParam");

/* DeviceObject_SetLocalIP's record: the address (at most 15 characters and a
 * zero), 1, then zeros. */
typedef struct DeviceLocalAddress {
    char szLocalIp[16];
    int32_t iEnable;
    uint8_t byReserved[72];
} DeviceLocalAddress;
SGW_STATIC_ASSERT(sizeof(DeviceLocalAddress) == 92, "DeviceLocalAddress");
SGW_STATIC_ASSERT(offsetof(DeviceLocalAddress, iEnable) == 16, "DeviceLocalAddress");

/* One stream of one device. The texts are the caller's and valid during the
 * call only. */
typedef struct DeviceStreamParam {
    int32_t iReserved1;         /* 0 */
    const char *pszDevIp;
    uint16_t uPort;
    int32_t iChannel;
    int32_t iStreamType;
    int32_t iTcp;               /* 1 when the transport is TCP (0), else 0 */
    const char *pszUserName;
    const char *pszPassword;
    const char *pszDevIndexCode;
    uint8_t byReserved2[12];
} DeviceStreamParam;

/* A recorded stream between two times. */
typedef struct DevicePlayBackParam {
    const DeviceStreamParam *pStream;
    const SgwAbsTime *pBegin;
    const SgwAbsTime *pEnd;
    int32_t iOptionA;
} DevicePlayBackParam;

typedef int (*PFN_DeviceObject_SetLogCB)(DEVICE_SDK_LOG_CB pfnLog);
typedef int (*PFN_DeviceObject_Init)(const DeviceInitParam *pParam);
typedef int (*PFN_DeviceObject_Fini)(void);
typedef int (*PFN_DeviceObject_SetLocalIP)(uintptr_t uInstance, const DeviceLocalAddress *pAddress);
/* The new instance, 0 on failure. */
typedef uintptr_t (*PFN_DeviceObject_CreateInstance)(void);
typedef int (*PFN_DeviceObject_DestroyInstance)(uintptr_t uInstance);
typedef int (*PFN_DeviceObject_StartStream)(uintptr_t uInstance, const DeviceStreamParam *pParam,
                                            DEVICE_DATA_CB pfnData, void *pUser);
typedef int (*PFN_DeviceObject_StopStream)(uintptr_t uInstance);
typedef int (*PFN_DeviceObject_GetVideoParam)(uintptr_t uInstance, int32_t *pValue1, int32_t *pValue2,
                                              int32_t *pValue3, int32_t *pValue4);
typedef int (*PFN_DeviceObject_SetVideoParam)(uintptr_t uInstance, int32_t iValue1, int32_t iValue2,
                                              int32_t iValue3, int32_t iValue4);
/* Resolved and kept; the client does not call it. */
typedef int (*PFN_DeviceObject_PTZControl)(uintptr_t uInstance, int32_t iCommand, int32_t iAction,
                                           int32_t iSpeed);
typedef int (*PFN_DeviceObject_StartPlayBack)(uintptr_t uInstance, const DevicePlayBackParam *pParam,
                                              DEVICE_DATA_CB pfnData, void *pUser);
typedef int (*PFN_DeviceObject_StopPlayBack)(uintptr_t uInstance);
typedef int (*PFN_DeviceObject_PauseStream)(uintptr_t uInstance);
typedef int (*PFN_DeviceObject_ResumeStream)(uintptr_t uInstance);
typedef int (*PFN_DeviceObject_SetStreamScale)(uintptr_t uInstance, double dScale);
typedef int (*PFN_DeviceObject_SeekStreamByRelTime)(uintptr_t uInstance, int32_t iFirst, int32_t iSecond);
typedef int (*PFN_DeviceObject_SeekStreamByAbsTime)(uintptr_t uInstance, const SgwAbsTime *pBegin,
                                                    const SgwAbsTime *pEnd);
typedef int (*PFN_DeviceObject_StartPlayBackByReverse)(uintptr_t uInstance, const DevicePlayBackParam *pParam,
                                                       DEVICE_DATA_CB pfnData, void *pUser);
typedef int (*PFN_DeviceObject_StopPlayBackByReverse)(uintptr_t uInstance);
typedef int (*PFN_DeviceObject_GetLastError)(void);

#ifdef __cplusplus
}
#endif

#endif /* PLAY_SDK_INTERFACE_H */
