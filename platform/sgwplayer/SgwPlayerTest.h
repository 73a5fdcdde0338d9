#pragma once
// Test controls of the play library stand-in (libsgw_player.so). The library
// is loaded at run time, so tests look these up by name in the loaded file.
#include <cstdint>

extern "C" {

// What one play port received.
struct SplayPortInfo
{
    char kind[16];               // the kind asked for ("" for none)
    int opened;                  // SPLAY_OpenStream succeeded
    int playing;                 // SPLAY_Play succeeded (and no SPLAY_Stop since)
    unsigned char header[1024];  // the first bytes of the stream header
    int headerLength;            // the header length given
    int bufferSize;
    int64_t blocks;              // SPLAY_InputStreamData calls
    int64_t bytes;               // and their bytes
    uintptr_t window;
};

// Drops every scripted failure.
void SplayTest_Reset();
// The next `times` calls of function ("SPLAY_GetPlayHandle", ...) answer code
// (-1 for SPLAY_GetPlayHandle); times < 0: every call until Reset.
void SplayTest_InjectError(const char *function, long code, int times);
// 0 and the port's record while the port is taken, else -1.
int SplayTest_GetPort(int port, SplayPortInfo *info);
// Ports taken and not yet freed.
int SplayTest_PortCount();

} // extern "C"
