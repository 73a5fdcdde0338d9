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

// Number of timers that are set and not killed.
int VYR_ActiveTimerCountForTest();
