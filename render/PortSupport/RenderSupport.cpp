/*
 * Gates work on the memory the process uses, tests whether the default desktop can be switched to,
 * and writes formatted diagnostics to the debugger or a file. The functions do not call each
 * other; the one state kept between calls is the set of desktop functions, filled on the first
 * test. Diagnostics are formatted in fixed stack buffers, so a long message is cut, not refused.
 */
#include "PortSupport/RenderSupport.h"

#include "winshim/Debug.h"
#include "winshim/Desktop.h"
#include "winshim/Module.h"
#include "winshim/Process.h"
#include "winshim/Sync.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The range is checked before the cast because converting a double outside the target's range is
// undefined. So 1.9 gives 1, -5 and NaN give 0, and 5e9 gives 4294967295.
uint32_t LimitToU32(double limit)
{
    if (!(limit > 0)) // also NaN
        return 0;
    if (limit >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(limit); // truncates towards zero
}

using OpenDesktopFn = winshim::HDESK (*)(const char *, winshim::DWORD, winshim::BOOL, winshim::DWORD);
using SwitchDesktopFn = winshim::BOOL (*)(winshim::HDESK);
using CloseDesktopFn = winshim::BOOL (*)(winshim::HDESK);

struct DesktopFunctions {
    // The three pointers below lead into this library, so it must stay loaded while they are used.
    winshim::HMODULE user32 = nullptr; // never freed
    OpenDesktopFn open = nullptr;
    SwitchDesktopFn switchTo = nullptr;
    CloseDesktopFn close = nullptr;

    DesktopFunctions()
    {
        user32 = winshim::LoadLibraryA("user32.dll");
        if (!user32)
            return;
        open = reinterpret_cast<OpenDesktopFn>(winshim::GetProcAddress(user32, "OpenDesktopA"));
        close = reinterpret_cast<CloseDesktopFn>(winshim::GetProcAddress(user32, "CloseDesktop"));
        switchTo = reinterpret_cast<SwitchDesktopFn>(winshim::GetProcAddress(user32, "SwitchDesktop"));
    }
};

} // namespace

bool CheckProcessMemory(double limit)
{
    winshim::PROCESS_MEMORY_COUNTERS counters;
    std::memset(&counters, 0, sizeof counters);
    counters.cb = sizeof counters;
    if (!winshim::GetProcessMemoryInfo(winshim::GetCurrentProcess(), &counters, sizeof counters))
        return false;
    const uint64_t max = LimitToU32(limit);
    // Both tests are strict, so a limit of 0 refuses every time.
    return counters.PagefileUsage < max && counters.WorkingSetSize < max;
}

bool IsSecureDesktopActive()
{
    // Looked up once per process, whether or not the lookups succeed.
    static const DesktopFunctions functions;
    if (!functions.user32 || !functions.open || !functions.switchTo || !functions.close)
        return false;
    winshim::HDESK desktop = functions.open("Default", 0, 0, winshim::DESKTOP_SWITCHDESKTOP);
    if (!desktop)
        return false;
    const bool switched = functions.switchTo(desktop) != 0;
    functions.close(desktop);
    return !switched;
}

void DebugPrint(const char *format, ...)
{
    char buffer[512];
    int prefix = std::snprintf(buffer, sizeof buffer, "[SuperThreadID: %06d] ",
                               static_cast<int>(winshim::GetCurrentThreadId()));
    if (prefix < 0)
        return;
    // snprintf returns the length it wanted, not what it stored, so the clamp keeps buffer +
    // prefix inside the array. A six-digit thread id gives a prefix of 24, leaving 488 bytes for
    // the message and its zero.
    if (static_cast<size_t>(prefix) >= sizeof buffer)
        prefix = sizeof buffer - 1;
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer + prefix, sizeof buffer - prefix, format, args);
        va_end(args);
    }
    winshim::OutputDebugStringA(buffer);
}

void AppendLog(const char *path, const char *format, ...)
{
    if (!path || !format)
        return;
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    FILE *file = std::fopen(path, "ab+");
    if (!file)
        return;
    // n may exceed what was stored: a message of 300 characters leaves 255 in the buffer, so the
    // length is measured again.
    std::fwrite(buffer, 1, std::strlen(buffer), file);
    std::fclose(file);
}
