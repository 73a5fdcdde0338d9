#pragma once
// How long a test waits for an event before it gives up and fails. A test
// waits for the event itself; these bounds are only its failure case, far
// beyond what the event takes with the whole suite running beside busy
// loops, or in a sanitizer build: a test that passes never meets them.

namespace talvix {
namespace test {

// An event of another thread of the test's process, or of a peer on the
// loopback (a fake server, a device of the simulated network).
constexpr int kEventBoundMs = 120000;

// An event of another process: the whole program's start, a line in its
// log, its end; a child or tool the test runs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kProcessBoundMs = 1800000;
#else
constexpr int kProcessBoundMs = 600000;
#endif

} // namespace test
} // namespace talvix
