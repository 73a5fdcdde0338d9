#pragma once
// Process memory counters. The working set is the resident size; the
// "pagefile usage" is the memory only this process backs: its anonymous
// resident memory plus what of it is swapped out. The virtual size is never
// used: mapped libraries (EGL alone) make it large without costing memory.
#include "winshim/Types.h"

#include <optional>

namespace winshim {

// Natural 64-bit layout, fields in the Windows order.
struct PROCESS_MEMORY_COUNTERS {
    DWORD cb;
    DWORD PageFaultCount;
    SIZE_T PeakWorkingSetSize;
    SIZE_T WorkingSetSize;
    SIZE_T QuotaPeakPagedPoolUsage;
    SIZE_T QuotaPagedPoolUsage;
    SIZE_T QuotaPeakNonPagedPoolUsage;
    SIZE_T QuotaNonPagedPoolUsage;
    SIZE_T PagefileUsage;
    SIZE_T PeakPagefileUsage;
};
static_assert(sizeof(PROCESS_MEMORY_COUNTERS) == 72, "64-bit counters record");

// Pseudo handle of the calling process; the only process the counters know.
HANDLE GetCurrentProcess();

// Fills the counters of the current process. Fails (0) for another process,
// a null record, a size below the record's, or unreadable /proc files.
BOOL GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS *counters, DWORD cb);

namespace testing {
struct MemoryCounters {
    SIZE_T workingSet;
    SIZE_T pagefileUsage;
};
// Replaces the /proc readings with fixed values; nullopt restores them.
void SetProcessMemory(std::optional<MemoryCounters> counters);
// Makes GetProcessMemoryInfo fail as if /proc could not be read.
void SetProcessMemoryFailure(bool fail);
} // namespace testing

} // namespace winshim
