#pragma once
// Run-time libraries: the play library, the stream client library and the
// device plug-ins, loaded from the library's folder at start.
#include <cstdint>

// Loads the play library, the device plug-ins and the stream client library.
void LoadRunTimeLibraries();

// Guards of the start and stop entries: a missing library or entry sets the
// last error (1301 stream client, 1312 play library) and returns -1.
int Tapline_InitLib(const uint16_t values[4]);
int Tapline_FiniLib();
int SPLAY_Init();
int SPLAY_Fini();

class CPlaySDKMgr
{
public:
    // Calls each plug-in's finish entry and unloads every library.
    static void UnloadAll();
    // Deletes the manager (the end of the last SGW_Fini).
    static void Destroy();
};
