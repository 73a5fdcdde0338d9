#pragma once
// DevlinkSDK, the device network SDK: the calls the client makes, against the
// simulated device network. Every call is written to the call recorder.
//
// Results: the functions answering int answer non-zero on success and 0 on
// failure, except DLK_Login_V40 and DLK_AddDVR_V30, which answer a login id
// or broadcast handle (0 and up) and -1 on failure. A failure leaves its code
// in the calling thread's DLK_GetLastError; success leaves it as it was.
// Every call but DLK_Init, DLK_GetLastError and DLK_SetExceptionCallBack_V30
// fails with DLK_ERR_NOT_INITIALISED before DLK_Init.
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Error codes of DLK_GetLastError.
enum {
    DLK_ERR_NONE = 0,
    DLK_ERR_NOT_INITIALISED = 1, // DLK_Init not called, or DLK_Cleanup called since
    DLK_ERR_PARAMETER = 2,       // a null record, an unknown value
    DLK_ERR_ORDER = 3,           // called in the wrong state (audio capture twice, ...)
    DLK_ERR_CONNECT = 4,         // the device cannot be reached
    DLK_ERR_PASSWORD = 5,        // wrong user name or password
    DLK_ERR_NOT_ACTIVATED = 6,   // the device has no password yet
    DLK_ERR_INVALID_USER = 7,    // no login with that id
    DLK_ERR_INVALID_HANDLE = 8,  // no broadcast member with that handle
    DLK_ERR_CHANNEL = 9,         // the device has no such voice channel
    DLK_ERR_VOICE_BUSY = 10,     // that voice channel is already in the broadcast
    DLK_ERR_NOT_SUPPORTED = 11,  // unknown local configuration type
};

// Exception types of the exception callback.
enum {
    DLK_EXCEPTION_EXCHANGE = 0x8000, // the link to a logged-in device broke
    DLK_EXCEPTION_VOICE = 0x8001,    // a voice talk with the device broke
};

// Local configuration types of DLK_SetSDKLocalCfg.
enum { DLK_LOCAL_CFG_CHECK_DEV = 10 };

// How often and how persistently the SDK checks that logged-in devices are
// still there (DLK_LOCAL_CFG_CHECK_DEV).
typedef struct tagDLK_LOCAL_CHECK_DEV
{
    uint32_t dwCheckTime;  // milliseconds between checks
    uint32_t dwCheckCount; // failed checks before a device counts as lost
    uint8_t byRes[256];    // zero
} DLK_LOCAL_CHECK_DEV;

// The login record of DLK_Login_V40. Texts are zero-terminated within their
// fields; every other field zero.
typedef struct tagDLK_USER_LOGIN_INFO
{
    char sDeviceAddress[129]; // address text
    uint8_t byRes1;
    uint16_t wPort;           // service port
    char sUserName[64];
    char sPassword[64];
    uint8_t byRes2[128];
} DLK_USER_LOGIN_INFO;

// What DLK_Login_V40 reports of the device it logged in to.
typedef struct tagDLK_DEVICEINFO_V40
{
    char sSerialNumber[48];      // zero-terminated
    char sMacAddress[20];        // "xx:xx:xx:xx:xx:xx", zero-terminated
    uint16_t wDevType;           // model number of the device
    uint8_t byDeviceClass;       // 1 encoder, 2 recorder
    uint8_t byActivated;         // 1
    uint8_t byChanNum;           // video channels
    uint8_t byStartChan;         // number of the first channel (1)
    uint8_t byAudioChanNum;      // voice channels (numbered from 1)
    uint8_t byAlarmOutPortNum;   // analog alarm outputs
    uint8_t byIPAlarmOutPortNum; // alarm outputs of IP devices
    uint8_t byCloudEnabled;      // 1 when the cloud service is on
    uint8_t byRes1[2];
    uint8_t byRes2[264];
} DLK_DEVICEINFO_V40;

// The exception callback: called on the SDK's own thread, one call at a
// time, never after DLK_SetExceptionCallBack_V30 with another callback (or
// none) has returned.
typedef void (*DLK_EXCEPTION_CALLBACK)(unsigned long dwType, long lUserID, long lHandle, void *pUser);
// Captured microphone audio, on the SDK's own thread.
typedef void (*DLK_VOICEDATA_CALLBACK)(const unsigned char *pData, unsigned int dwSize, void *pUser);

// Loads the simulated network's table unless it is loaded; a second call
// succeeds and changes nothing.
int DLK_Init(void);
// Ends every login, the broadcast and the audio capture, and forgets the
// exception callback; exceptions not yet delivered are dropped.
int DLK_Cleanup(void);
unsigned int DLK_GetLastError(void);

int DLK_SetLogToFile(int nLogLevel, const char *strLogDir, int bAutoDel);
int DLK_SetConnectTime(unsigned int dwWaitTime, unsigned int dwTryTimes);
int DLK_SetNetworkEnvironment(unsigned int dwEnvironmentLevel);
int DLK_SetSDKLocalCfg(int enumType, void *lpInBuff);
// nMessage and hWnd are not used and are recorded only.
int DLK_SetExceptionCallBack_V30(unsigned int nMessage, void *hWnd, DLK_EXCEPTION_CALLBACK fExceptionCallBack,
                                 void *pUser);

int DLK_Login_V40(DLK_USER_LOGIN_INFO *pLoginInfo, DLK_DEVICEINFO_V40 *lpDeviceInfo);
int DLK_Logout(int lUserID);

// Voice broadcast: one microphone capture, sent to every device added.
int DLK_ClientAudioStart_V30(DLK_VOICEDATA_CALLBACK fVoiceDataCallBack, void *pUser);
int DLK_ClientAudioStop(void);
int DLK_AddDVR_V30(int lUserID, unsigned int dwVoiceChan);
int DLK_DelDVR_V30(int lVoiceHandle);

// Alarm outputs. Output numbers: the device's own (analog) outputs from 0
// in the order of its table, the alarm outputs of its IP devices 32 + their
// place in its IP alarm-output table.

// Configuration commands of DLK_GetDVRConfig and the sizes of their records.
enum {
    DLK_GET_DEVICECFG_V40 = 1100,   // channel -1; DLK_DEVICECFG_V40_SIZE bytes
    DLK_GET_ALARMOUTCFG_V30 = 1026, // channel = output number; DLK_ALARMOUTCFG_V30_SIZE bytes
    DLK_GET_IPALARMOUTCFG = 1052,   // channel 0; DLK_IPALARMOUTCFG_SIZE bytes
};
enum {
    DLK_DEVICECFG_V40_SIZE = 180,
    DLK_ALARMOUTCFG_V30_SIZE = 280,
    DLK_IPALARMOUTCFG_SIZE = 1284,
    DLK_MAX_ALARMOUT_V30 = 96, // output numbers 0 to 95
    DLK_MAX_IP_ALARMOUT = 64,
};
// Offsets in the device configuration: the number of analog outputs, and a
// byte that is non-zero when the device has IP alarm outputs.
enum {
    DLK_DEVICECFG_ALARMOUT_NUM = 117,
    DLK_DEVICECFG_IPALARMOUT_FLAG = 131,
};
// The IP alarm-output table: a 4-byte head (the number of entries), then
// DLK_MAX_IP_ALARMOUT entries of 20 bytes; entry k: byte 0 the IP device
// (from 1; 0 ends the table), byte 1 its output number.
enum { DLK_IPALARMOUT_HEAD = 4, DLK_IPALARMOUT_ENTRY = 20 };

// Fills the output buffer with the record of that command (zero-filled
// first) and writes its length to lpBytesReturned (when not null). Fails
// with DLK_ERR_PARAMETER for an unknown command, a null or short buffer, and
// DLK_ERR_CHANNEL for an output the device does not have.
int DLK_GetDVRConfig(int lUserID, unsigned int dwCommand, int lChannel, void *lpOutBuffer,
                     unsigned int dwOutBufferSize, unsigned int *lpBytesReturned);

// The state of every output: byte n non-zero when output n is on.
typedef struct tagDLK_ALARMOUTSTATUS_V30
{
    uint8_t Output[96];
} DLK_ALARMOUTSTATUS_V30;
int DLK_GetAlarmOut_V30(int lUserID, DLK_ALARMOUTSTATUS_V30 *lpAlarmOutState);
// Switches output lAlarmOutPort on (1) or off (0); DLK_ERR_CHANNEL for an
// output the device does not have, DLK_ERR_PARAMETER for another value.
int DLK_SetAlarmOut(int lUserID, int lAlarmOutPort, int lAlarmOutStatic);

#ifdef __cplusplus
}

static_assert(sizeof(DLK_ALARMOUTSTATUS_V30) == 96, "alarm-output state keeps its size");

static_assert(sizeof(DLK_LOCAL_CHECK_DEV) == 264, "check-device record keeps its size");
static_assert(sizeof(DLK_USER_LOGIN_INFO) == 388, "login record keeps its size");
static_assert(offsetof(DLK_USER_LOGIN_INFO, wPort) == 130 && offsetof(DLK_USER_LOGIN_INFO, sUserName) == 132 &&
                  offsetof(DLK_USER_LOGIN_INFO, sPassword) == 196,
              "login record keeps its offsets");
static_assert(sizeof(DLK_DEVICEINFO_V40) == 344, "device information keeps its size");
#endif
