/*
 * Answers memory queries about the running process from /proc/self/status and getrusage, or from
 * fixed figures set by a test. GetProcessMemoryInfo fills a local structure and copies it out at
 * the very end, so a failed call leaves the caller's buffer untouched. The test settings are
 * shared under g_mutex, while the peak of pagefile use is an atomic that only grows.
 */
#include "winshim/Process.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace winshim {
namespace {

std::mutex g_mutex;
std::optional<testing::MemoryCounters> g_fixed;
bool g_fail = false;
std::atomic<SIZE_T> g_peakPagefile{0};

// A marker value, not a real object; GetProcessMemoryInfo accepts no other handle.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

struct StatusValues {
    SIZE_T vmRss = 0, vmHwm = 0, rssAnon = 0, vmSwap = 0;
    // These tell a missing line from one that reads 0.
    bool haveRss = false, haveAnon = false;
};

// Values of /proc/self/status are in kB.
bool ReadStatus(StatusValues &values)
{
    FILE *file = std::fopen("/proc/self/status", "re");
    if (!file)
        return false;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        unsigned long long kb = 0;
        // The result is 1 only when the label matched and a number followed; "VmRSS: 2048 kB"
        // becomes 2097152 bytes.
        if (std::sscanf(line, "VmRSS: %llu", &kb) == 1) {
            values.vmRss = static_cast<SIZE_T>(kb) * 1024;
            values.haveRss = true;
        } else if (std::sscanf(line, "VmHWM: %llu", &kb) == 1) {
            values.vmHwm = static_cast<SIZE_T>(kb) * 1024;
        } else if (std::sscanf(line, "RssAnon: %llu", &kb) == 1) {
            values.rssAnon = static_cast<SIZE_T>(kb) * 1024;
            values.haveAnon = true;
        } else if (std::sscanf(line, "VmSwap: %llu", &kb) == 1) {
            values.vmSwap = static_cast<SIZE_T>(kb) * 1024;
        }
    }
    std::fclose(file);
    // The other two values may be missing and then count as 0.
    return values.haveRss && values.haveAnon;
}

void RaisePeak(SIZE_T value)
{
    SIZE_T seen = g_peakPagefile.load();
    // A failed exchange reloads seen, so the loop ends once the value is stored or another thread
    // has stored one at least as high.
    while (value > seen && !g_peakPagefile.compare_exchange_weak(seen, value)) {
    }
}

} // namespace

HANDLE GetCurrentProcess()
{
    return kCurrentProcess;
}

BOOL GetProcessMemoryInfo(HANDLE process, PROCESS_MEMORY_COUNTERS *counters, DWORD cb)
{
    if (process != kCurrentProcess || !counters || cb < sizeof(PROCESS_MEMORY_COUNTERS))
        return 0;
    std::optional<testing::MemoryCounters> fixed;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_fail)
            return 0;
        fixed = g_fixed;
    }
    PROCESS_MEMORY_COUNTERS out;
    std::memset(&out, 0, sizeof out);
    out.cb = sizeof out;
    // Fixed figures serve as their own peaks and leave g_peakPagefile alone, so they do not colour
    // later real answers.
    if (fixed) {
        out.WorkingSetSize = fixed->workingSet;
        out.PeakWorkingSetSize = fixed->workingSet;
        out.PagefileUsage = fixed->pagefileUsage;
        out.PeakPagefileUsage = fixed->pagefileUsage;
    } else {
        StatusValues values;
        if (!ReadStatus(values))
            return 0;
        out.WorkingSetSize = values.vmRss;
        out.PeakWorkingSetSize = std::max(values.vmHwm, values.vmRss);
        out.PagefileUsage = values.rssAnon + values.vmSwap;
        // This peak covers only the moments of the calls: 50 MB at one call and 30 MB at the next
        // still reports 50.
        RaisePeak(out.PagefileUsage);
        out.PeakPagefileUsage = g_peakPagefile.load();
        struct rusage usage;
        if (getrusage(RUSAGE_SELF, &usage) == 0)
            out.PageFaultCount = static_cast<DWORD>(usage.ru_minflt + usage.ru_majflt);
    }
    std::memcpy(counters, &out, sizeof out);
    return 1;
}

namespace testing {
void SetProcessMemory(std::optional<MemoryCounters> counters)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fixed = counters;
}

void SetProcessMemoryFailure(bool fail)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fail = fail;
}
} // namespace testing

} // namespace winshim
