#pragma once
// The intervals of the wizard popups' timers (3 s, 1 s, 5 s). Tests divide
// them so that the popups close quickly; the shipped values stay.

namespace DeviceWizzard {

// The interval to use for a timer of nMs milliseconds.
int WizzardInterval(int nMs);
// Test aid: divides every later interval by nDivisor (1: the shipped values).
void SetWizzardTimeDivisorForTest(int nDivisor);

} // namespace DeviceWizzard
