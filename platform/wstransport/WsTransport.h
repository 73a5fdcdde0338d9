/* The WebSocket transport: client connections to "ws://" URLs, each reached
 * through a handle, with events passed to a callback on the transport's own
 * thread. Every call is written to the call recorder (message texts never:
 * only their lengths). */
#ifndef WSTRANSPORT_H
#define WSTRANSPORT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Event kinds passed to the callback. Others (2: a binary message) may be
 * passed too; a caller that does not know a kind ignores it. */
enum {
    WST_EVENT_NO_TYPE = -1,       /* the open failed, or an open link was lost */
    WST_EVENT_TEXT = 1,           /* a text message: the payload */
    WST_EVENT_BINARY = 2,         /* a binary message: the payload */
    WST_EVENT_CLOSE = 8,          /* the peer closed the connection; nothing follows */
    WST_EVENT_ESTABLISHED = 11,   /* the handshake that WST_Start began succeeded */
    WST_EVENT_RECONN_START = 13,  /* a reconnection began after WST_EVENT_NO_TYPE */
    WST_EVENT_RECONN_SUCC = 14    /* the server can be reached again: call WST_Start */
};

/* Codes of WST_GetLastError. */
enum {
    WST_OK = 0,
    WST_ERR_INVALID_PARAM = 1,    /* a null record, callback or text, a length out of range */
    WST_ERR_BAD_URL = 2,          /* not "ws://host:port" */
    WST_ERR_NO_APPLICATION = 3,   /* no Qt application object in the process */
    WST_ERR_NO_HANDLE = 4,        /* no open connection has that handle */
    WST_ERR_BAD_STATE = 5,        /* WST_Start while a handshake runs or the link stands */
    WST_ERR_NOT_CONNECTED = 6,    /* WST_Send while the connection is not established */
    WST_ERR_TOO_MANY = 7          /* the handle numbers ran out */
};

/* handle, a WST_EVENT record (valid during the call only), the user value. */
typedef void (*WST_EVENT_CALLBACK)(int handle, void *event, void *user);

/* What WST_Open takes. The four numbers, in milliseconds:
 *   handshake time-out: an open that has not completed the handshake by then
 *     fails (WST_EVENT_NO_TYPE);
 *   reconnection interval: the wait before each reconnection attempt;
 *   ping interval: how often an established link is pinged;
 *   pong time-out: a link whose last pong is older than this when the next
 *     ping is due is lost (WST_EVENT_NO_TYPE).
 * 0 takes the default: 30000, 2000, 3000 and 5000. */
typedef struct WST_CONNECT_PARAM {
    const char *pUrl;
    uint32_t dwUrlLength;
    /* 1: after WST_EVENT_NO_TYPE the transport reconnects by itself
     * (WST_EVENT_RECONN_START, then WST_EVENT_RECONN_SUCC once the server
     * can be reached); 0: WST_EVENT_CLOSE follows at once. */
    uint8_t byAutoReconnect;
    uint8_t byRes[15];
    uint32_t dwHandshakeTimeout;
    uint32_t dwReconnectInterval;
    uint32_t dwPingInterval;
    uint32_t dwPongTimeout;
    WST_EVENT_CALLBACK fnCallback;
    void *pUser;
} WST_CONNECT_PARAM;

/* What the callback receives. */
typedef struct WST_EVENT {
    uint32_t dwRes1;
    uint32_t dwRes2;
    uint32_t dwLength;     /* payload length in bytes */
    int32_t iKind;         /* WST_EVENT_... */
    uint32_t dwRes3;
    const char *pPayload;  /* the message bytes, not zero-terminated; null without payload */
} WST_EVENT;

/* A new connection for the URL; nothing happens until WST_Start. A handle,
 * or -1 (see WST_GetLastError). */
int WST_Open(const WST_CONNECT_PARAM *pParam);
/* Begins the handshake (also after WST_EVENT_RECONN_SUCC): 0, or -1. */
int WST_Start(int iHandle);
/* Queues one message: iOpcode 1 text or 2 binary, iFin 1 (one frame).
 * 1 when the message was accepted; -1 otherwise. */
int WST_Send(int iHandle, int iOpcode, int iFin, const char *pData, int iLength);
/* Releases the connection: once it returns, no callback for the handle
 * runs (one under way on the transport's thread is waited for, unless the
 * caller is that thread). 0, or -1 for an unknown handle. */
int WST_Close(int iHandle);
/* The calling thread's code of its last failed call. */
int WST_GetLastError(void);

#ifdef __cplusplus
}

static_assert(offsetof(WST_CONNECT_PARAM, dwUrlLength) == 8, "natural 64-bit layout");
static_assert(offsetof(WST_CONNECT_PARAM, byAutoReconnect) == 12, "natural 64-bit layout");
static_assert(offsetof(WST_CONNECT_PARAM, dwHandshakeTimeout) == 28, "natural 64-bit layout");
static_assert(offsetof(WST_CONNECT_PARAM, dwPongTimeout) == 40, "natural 64-bit layout");
static_assert(offsetof(WST_CONNECT_PARAM, fnCallback) == 48, "natural 64-bit layout");
static_assert(offsetof(WST_CONNECT_PARAM, pUser) == 56, "natural 64-bit layout");
static_assert(sizeof(WST_CONNECT_PARAM) == 64, "natural 64-bit layout");
static_assert(offsetof(WST_EVENT, dwLength) == 8, "natural 64-bit layout");
static_assert(offsetof(WST_EVENT, iKind) == 12, "natural 64-bit layout");
static_assert(offsetof(WST_EVENT, pPayload) == 24, "natural 64-bit layout");
static_assert(sizeof(WST_EVENT) == 32, "natural 64-bit layout");
#endif

#endif /* WSTRANSPORT_H */
