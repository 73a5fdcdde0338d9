#pragma once
// How the options start and stop the daily time synchronisation of the
// devices: the synchroniser connects its two operations here when it is
// set up; until then both do nothing. GUI thread.
namespace Talvix {
namespace SyncTimeSeam {

typedef void (*Operation)();

// Null operations do nothing.
void Connect(Operation startCheck, Operation stopCheck);
void StartCheck();
void StopCheck();

} // namespace SyncTimeSeam
} // namespace Talvix
