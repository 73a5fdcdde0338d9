#pragma once
// Test hooks of the Brisp stand-in.
#include <chrono>
#include <string>

namespace BrispTest {

constexpr std::chrono::milliseconds kDefaultScanInterval{3000};

// Back to the state at load: discovery stopped (as BRISP_Stop), nothing
// known or injected, the default scan interval, the calling thread's last
// error 0. Not from a callback.
void Reset();

// The next `times` calls of function (its C name, "BRISP_ActivateDevice",
// ...) fail with code; times < 0: every call until Reset.
void InjectError(const std::string &function, unsigned int code, int times = 1);

// Time between the periodic scans of a running discovery; 0 turns them off.
// Takes effect from the next wait of the report thread.
void SetScanInterval(std::chrono::milliseconds interval);

// Runs a scan now and waits until its reports have been delivered. False
// when discovery does not run (or stopped meanwhile), or when called from
// the report thread.
bool Scan();

bool IsRunning();

} // namespace BrispTest
