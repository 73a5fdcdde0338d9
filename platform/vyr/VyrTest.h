#pragma once
// Test controls of the portable runtime: injected results and observation.
// Production code never calls these.
#include <cstdint>
#include <functional>
#include <string>

// The next VYR_Init calls answer this result (0 restores normal starts).
void VYR_SetInitResultForTest(int result);
// Number of VYR_Init calls not yet matched by VYR_Fini.
int VYR_InitCountForTest();

// Receives every VYR_OutputDebug text in place of standard error; an empty
// function restores standard error. The sink is called without any runtime
// lock held.
void VYR_SetDebugOutputSinkForTest(std::function<void(const std::string &)> sink);

// Values that VYR_Rand answers (each masked to 0..INT_MAX), one per call, in
// place of the pseudo-random source; an empty function restores it.
void VYR_SetRandSourceForTest(std::function<int()> source);

// Added to every VYR_GetTimeTick, so that tests can place the tick just
// before its 32-bit wrap.
void VYR_SetTimeTickOffsetForTest(uint32_t offset);

// Called on the sending thread by every VYR_Sendn and VYR_Sendn2 before it
// sends, with the bytes it is about to send (head and body as one text), so
// that a test can hold a sender or move the tick while a send is under way;
// an empty function removes it. It is called without any runtime lock held.
void VYR_SetSendHookForTest(std::function<void(const std::string &)> hook);

// Number of timers that are set and not killed.
int VYR_ActiveTimerCountForTest();
