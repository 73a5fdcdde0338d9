#pragma once
// Memory gate, secure-desktop test and diagnostics of the renderer libraries.

// True only when both the working set and the pagefile usage of the
// process are below the limit. The limit is taken as an unsigned 32-bit
// number of bytes (truncated; negative gives 0, too large the largest).
// Counters that cannot be read refuse.
bool CheckProcessMemory(double limit);

// True when the input desktop is a secure one (a lock screen or an
// elevation prompt) that the process cannot switch away from. The desktop
// functions are looked up once per process; when any is missing: false.
bool IsSecureDesktopActive();

// "[SuperThreadID: %06d] " and the message, cut to 512 bytes with the
// terminating zero, sent to the debugger output.
void DebugPrint(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Appends the message (cut to 256 bytes with its zero, written without it)
// to the file, creating it when missing; a file that cannot be opened is
// skipped silently.
void AppendLog(const char *path, const char *format, ...) __attribute__((format(printf, 2, 3)));
