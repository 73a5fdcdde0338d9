#pragma once
// The per-thread last error.

namespace Zezoz {

struct ErrorCode
{
    int module = 0; // 0: the program's own codes; 1: device-SDK codes
    int code = 0;
};

inline bool operator==(const ErrorCode &a, const ErrorCode &b)
{
    return a.module == b.module && a.code == b.code;
}
inline bool operator!=(const ErrorCode &a, const ErrorCode &b)
{
    return !(a == b);
}

namespace Error {
enum { kModuleProgram = 0, kModuleDevlinkSDK = 1 };

// Stores the error for the calling thread only.
void SetLastError(const ErrorCode &error);
void SetLastError(int module, int code);
// The calling thread's last error; {0, 0} when none was set.
ErrorCode GetLastError();
// A number of the calling thread's last error that changes with every
// SetLastError, the same code set again included (0 before the first): what
// was kept along with one last error is stale once this has changed.
unsigned long long GetLastErrorSerial();
} // namespace Error

} // namespace Zezoz
