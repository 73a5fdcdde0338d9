#pragma once
// SkyvaneBridge, the cloud bridge: loading and unloading its libraries.
// Every call is written to the call recorder.
#ifdef __cplusplus
extern "C" {
#endif

// Loads the bridge's libraries from the folder strPath (the program
// folder). Non-zero on success; a null or empty folder fails. A second load
// without an unload succeeds and changes nothing.
int NetSkyvaneLoadLib(const char *strPath);
// Non-zero when the libraries were loaded.
int NetSkyvaneUnloadLib(void);

#ifdef __cplusplus
}
#endif
