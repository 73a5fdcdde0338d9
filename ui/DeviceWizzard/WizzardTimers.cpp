/*
 * Scales timer intervals by one process-wide divisor, which is 1 unless a test sets another.
 */
#include "WizzardTimers.h"

#include <atomic>

namespace DeviceWizzard {

namespace {
std::atomic<int> g_divisor{1};
} // namespace

int WizzardInterval(int nMs)
{
    return nMs / g_divisor.load();
}

void SetWizzardTimeDivisorForTest(int nDivisor)
{
    // Zero or a negative value becomes 1, so WizzardInterval never divides by zero.
    g_divisor = nDivisor > 0 ? nDivisor : 1;
}

} // namespace DeviceWizzard
