#pragma once
// The system version reported to callers. It is a setting of the stand-in
// (10.0 by default) so that tests can play older and newer systems.
#include "winshim/Types.h"

namespace winshim {

// No pointers: the record keeps its Windows size and offsets.
struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXA) == 156, "extended version record is 156 bytes");

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr DWORD kBaseVersionInfoSize = 148; // the record without the extended tail

// Fills the record whose size field is 148 (base) or 156 (extended); any
// other size, a null record or an injected fault fails (0).
BOOL GetVersionExA(OSVERSIONINFOEXA *info);

namespace testing {
void SetSystemVersion(DWORD major, DWORD minor, DWORD build = 0);
void SetVersionQueryFails(bool fail);
// Restores 10.0 and clears the fault.
void ResetSystemVersion();
} // namespace testing

} // namespace winshim
