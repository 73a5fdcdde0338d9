#pragma once
// The toolkit's wait: keeps the event loop running for a while.
namespace Widgetry {

// Processes events for ms milliseconds, then returns. Each wait is written
// to the call recorder with its length.
void qWait(int ms);

// Test aid: waits return after one round of events instead of waiting (the
// length is still recorded). Production keeps the real waits.
void SetShortWaitsForTest(bool bShort);

} // namespace Widgetry
