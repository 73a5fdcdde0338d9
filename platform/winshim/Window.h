#pragma once
// Windows and monitors held in memory. A window is a client rectangle in
// screen coordinates with a visible flag and the pixels of its client area;
// monitors are rectangles, one of them primary. Tests create, size, show
// and read them back; the callers see them through the usual queries and
// draw into them through GDI contexts and the display stand-ins.
#include "winshim/Types.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace winshim {

constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CMONITORS = 80;
constexpr DWORD MONITORINFOF_PRIMARY = 1;

struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
static_assert(sizeof(MONITORINFO) == 40, "MONITORINFO keeps its Windows size");

struct MONITORINFOEXA : MONITORINFO {
    char szDevice[32];
};
static_assert(sizeof(MONITORINFOEXA) == 72, "MONITORINFOEXA keeps its Windows size");

using MONITORENUMPROC = BOOL (*)(HMONITOR monitor, HDC dc, RECT *rect, LPARAM data);

// The desktop: a window whose client area is the primary monitor, always
// there and visible; it has no pixels of its own and cannot be moved,
// shown, hidden or destroyed.
HWND GetDesktopWindow();

BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
// Client rectangle at the origin: (0, 0, width, height).
BOOL GetClientRect(HWND window, RECT *rect);
BOOL ClientToScreen(HWND window, POINT *point);
// Places the client area at (x, y) in screen coordinates with that size.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
// SW_HIDE hides, any other command shows; returns whether it was visible.
BOOL ShowWindow(HWND window, int command);
BOOL DestroyWindow(HWND window);

// Calls the procedure for each monitor, primary first, until it returns 0.
BOOL EnumDisplayMonitors(HDC dc, const RECT *clip, MONITORENUMPROC procedure, LPARAM data);
// Fills the 40-byte record, and the device name too when cbSize is 72.
BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO *info);
int GetSystemMetrics(int index);

// A GDI context over the window's client pixels (null for an unknown window
// or an empty client area); ReleaseDC ends it.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

// The client area's pixels: 32 bits each (blue, green, red, fourth byte),
// rows top-down, exactly the client size. Zeroed when the window is made
// and whenever its client size changes (a new buffer; holders of the old
// one write into it harmlessly). Writers hold the mutex.
struct WindowPixels {
    std::mutex mutex;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
// Null for an unknown window.
std::shared_ptr<WindowPixels> GetWindowPixels(HWND window);

namespace testing {
// A new window whose client area is the rectangle (screen coordinates).
HWND CreateVirtualWindow(const RECT &client, bool visible);
// Replaces the monitors by one primary monitor of the given size at the
// origin (1920 x 1080 by default).
void ResetMonitors(int width = 1920, int height = 1080);
// Adds a monitor; a primary one replaces the primary role of the others.
HMONITOR AddMonitor(const RECT &bounds, bool primary);
// Destroys every window.
void ResetWindows();
// A copy of the window's pixels (empty for an unknown window), with the
// size they have.
std::vector<uint32_t> ReadWindowPixels(HWND window, int *width = nullptr, int *height = nullptr);
} // namespace testing

} // namespace winshim
