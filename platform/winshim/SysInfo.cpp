/*
 * Answers version queries from settings kept in memory, 10.0 build 19045 at first, which the
 * testing functions change under the same mutex the query takes, so a query never sees half of a
 * change.
 */
#include "winshim/SysInfo.h"

#include <cstring>
#include <mutex>

namespace winshim {
namespace {
std::mutex g_mutex;
DWORD g_major = 10, g_minor = 0, g_build = 19045;
bool g_fail = false;
} // namespace

BOOL GetVersionExA(OSVERSIONINFOEXA *info)
{
    if (!info)
        return 0;
    const DWORD size = info->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOEXA) && size != kBaseVersionInfoSize)
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_fail)
        return 0;
    OSVERSIONINFOEXA out;
    std::memset(&out, 0, sizeof out);
    out.dwOSVersionInfoSize = size;
    out.dwMajorVersion = g_major;
    out.dwMinorVersion = g_minor;
    out.dwBuildNumber = g_build;
    out.dwPlatformId = VER_PLATFORM_WIN32_NT;
    out.wProductType = 1; // workstation
    // Copies only as much as the caller declared: with 148, the last 8 bytes, wProductType among
    // them, stay untouched, since the caller's record may end there.
    std::memcpy(info, &out, size);
    return 1;
}

namespace testing {
void SetSystemVersion(DWORD major, DWORD minor, DWORD build)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_major = major;
    g_minor = minor;
    g_build = build;
}

void SetVersionQueryFails(bool fail)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_fail = fail;
}

void ResetSystemVersion()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_major = 10;
    g_minor = 0;
    g_build = 19045;
    g_fail = false;
}
} // namespace testing

} // namespace winshim
