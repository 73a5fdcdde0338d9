#pragma once
// DevlinkUtils, the network utilities beside the device SDK: the calls the
// client makes. Non-zero on success; every call but DLKU_Init fails before
// DLKU_Init. Every call is written to the call recorder.
#ifdef __cplusplus
extern "C" {
#endif

int DLKU_Init(void);
int DLKU_Fini(void);
// Where the utilities load their helper libraries from (type 9: the program's).
int DLKU_SetDllLoadPath(int nType, const char *strPath);
int DLKU_SetLogToFile(int nLogLevel, const char *strLogDir, int bAutoDel);

#ifdef __cplusplus
}
#endif
