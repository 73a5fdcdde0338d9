/* PatchService, the local device-upgrade server the program runs inside its
 * own process: a WebSocket server on 127.0.0.1 that speaks the upgrade-server
 * protocol from the server side. Its port is the WebSocketPort child of the
 * root of "ServerConfg.xml" in the program folder. Every call is written to
 * the call recorder. */
#ifndef PATCHSERVICE_H
#define PATCHSERVICE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Results of PS_Init and PS_Start, and what PS_GetLastError answers. */
enum {
    PS_OK = 0,
    PS_ERR_CONFIG_FILE = 1,      /* "ServerConfg.xml" missing, unreadable, above 64 KiB or not XML */
    PS_ERR_CONFIG_PORT = 2,      /* no WebSocketPort child holding a port from 1 to 65535 */
    PS_ERR_NOT_INITIALISED = 3,  /* PS_Start before a successful PS_Init */
    PS_ERR_ALREADY_RUNNING = 4,  /* PS_Start while the server runs */
    PS_ERR_LISTEN = 5,           /* the port could not be listened on (taken) */
    PS_ERR_NO_APPLICATION = 6    /* no Qt application object in the process */
};

/* Reads the port from "ServerConfg.xml". */
int PS_Init(void);
/* Stops the server when it runs and forgets the configuration; always 0. */
int PS_Release(void);
/* Listens on 127.0.0.1 at the port on a thread of its own; returns once it
 * listens or has failed (then nothing listens). */
int PS_Start(void);
/* Closes every connection and the listener, then ends the thread; always 0,
 * also when nothing runs. */
int PS_Stop(void);
/* The result of the last PS_Init or PS_Start. */
int PS_GetLastError(void);

#ifdef __cplusplus
}
#endif

#endif /* PATCHSERVICE_H */
