#pragma once
// Test controls of the gateway client's device plug-in stand-ins ("orra" and
// "ro8", one library each). The plug-ins are loaded at run time, so tests
// look these up by name in the loaded file of the plug-in they script.
//
// A started stream or playback logs in to the device of the simulated
// device network at the given address and port, then delivers the script's
// blocks one after another on a thread of its own and waits for its stop.
// The default script: a type-10 block (a 1612-byte record with a 40-byte
// stream header at offset 32 and its length at offset 288), then three
// type-2 blocks "frame-1" to "frame-3".
#include <cstdint>

extern "C" {

// The plug-in's last errors.
enum {
    DEVPLUGIN_ERR_PASSWORD = 1,       // user name or password refused
    DEVPLUGIN_ERR_CONNECT = 7,        // no device there, or it is offline
    DEVPLUGIN_ERR_PARAM = 17,         // a missing record or unknown instance
    DEVPLUGIN_ERR_NOT_ACTIVATED = 250 // the device has no password yet
};

struct DevPluginBlock
{
    int type;
    const unsigned char *data;
    int length;
};

// Default script, nothing injected, last error 0.
void DevPluginTest_Reset();
// The next `times` calls of function ("DeviceObject_StartStream", ...) fail:
// the last error becomes code and the call answers -1 (CreateInstance 0);
// times < 0: every call until Reset.
void DevPluginTest_InjectError(const char *function, int code, int times);
// The blocks every later stream delivers (copied; each block is handed over
// in a buffer of exactly its length).
void DevPluginTest_SetScript(const DevPluginBlock *blocks, int count);
// Instances made and not yet destroyed; of those, streams running.
int DevPluginTest_InstanceCount();
int DevPluginTest_RunningCount();

} // extern "C"
