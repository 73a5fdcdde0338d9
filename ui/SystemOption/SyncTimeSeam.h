#pragma once
// How the options start and stop the daily time synchronisation of the
// devices: through the synchroniser (CSyncTimeMgr) unless a test connects
// operations of its own. GUI thread.
namespace Talvix {
namespace SyncTimeSeam {

typedef void (*Operation)();

// Test aid: these operations from now on; null ones return to the
// synchroniser.
void Connect(Operation startCheck, Operation stopCheck);
void StartCheck();
void StopCheck();

} // namespace SyncTimeSeam
} // namespace Talvix
