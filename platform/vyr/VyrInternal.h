#pragma once
// Shared inside the runtime only.
#include <atomic>
#include <functional>

namespace vyr_internal {

// The calling thread's runtime error (what VYR_GetLastError answers).
void SetLastError(int code);
// Takes errno (EIO when errno is 0).
void SetLastErrorFromErrno();

// Kills every timer still set (the last VYR_Fini).
void KillAllTimers();

} // namespace vyr_internal
