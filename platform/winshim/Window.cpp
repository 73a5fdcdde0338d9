/*
 * Keeps windows and monitors in memory behind one mutex and answers window, monitor and metrics
 * queries from those tables. The testing functions fill the tables; the queries look a window up
 * by id and treat the desktop as a special id without an entry. A window shares ownership of its
 * pixel buffer with whoever asks for it, so GetDC and ReadWindowPixels use the buffer after the
 * table lock is released. g_mutex is not recursive: functions that take it must not call one
 * another while holding it.
 */
#include "winshim/Window.h"

#include "gdi/Gdi.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace winshim {
namespace {

struct Window {
    RECT client;
    bool visible;
    std::shared_ptr<WindowPixels> pixels;
};

// A client area with no width or height gets a 0 x 0 buffer without pixels, not a null pointer;
// GetDC tells it by those sizes. For {10, 20, 110, 70} the result is 100 x 50 with 5000 zeroed
// entries.
std::shared_ptr<WindowPixels> NewPixels(const RECT &client)
{
    auto p = std::make_shared<WindowPixels>();
    const long width = client.right - client.left, height = client.bottom - client.top;
    if (width > 0 && height > 0) {
        p->width = static_cast<int>(width);
        p->height = static_cast<int>(height);
        p->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0u);
    }
    return p;
}

struct Monitor {
    HMONITOR id;
    RECT bounds;
    bool primary;
};

std::mutex g_mutex;
std::map<HWND, Window> g_windows;
// Counts up and is not set back by ResetWindows, so the id of a destroyed window stays unknown
// instead of naming a later one.
HWND g_nextWindow = 0x10000;
std::vector<Monitor> g_monitors{{1, {0, 0, 1920, 1080}, true}};
HMONITOR g_nextMonitor = 2;

// Primary first, then the others in the order they were added.
std::vector<Monitor> OrderedMonitors()
{
    // The caller holds g_mutex.
    std::vector<Monitor> out;
    for (const Monitor &m : g_monitors)
        if (m.primary)
            out.push_back(m);
    for (const Monitor &m : g_monitors)
        if (!m.primary)
            out.push_back(m);
    return out;
}

constexpr HWND kDesktopWindow = 0xFFFF; // below the ids of made windows

// The primary monitor's bounds; the caller holds g_mutex.
RECT PrimaryBounds()
{
    for (const Monitor &m : g_monitors)
        if (m.primary)
            return m.bounds;
    return RECT{0, 0, 0, 0};
}

// Edges that only touch do not count: {0, 0, 1920, 1080} and {1920, 0, 3840, 1080} fail at 1920 <
// 1920.
bool Intersects(const RECT &a, const RECT &b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

HWND GetDesktopWindow()
{
    return kDesktopWindow;
}

BOOL IsWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return window == kDesktopWindow || g_windows.count(window) ? 1 : 0;
}

BOOL IsWindowVisible(HWND window)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (window == kDesktopWindow)
        return 1;
    auto it = g_windows.find(window);
    return it != g_windows.end() && it->second.visible ? 1 : 0;
}

BOOL GetClientRect(HWND window, RECT *rect)
{
    if (!rect)
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_windows.find(window);
    if (it == g_windows.end() && window != kDesktopWindow)
        return 0;
    // The desktop has no table entry, so the iterator is at the end and may be read only for other
    // windows.
    const RECT c = window == kDesktopWindow ? PrimaryBounds() : it->second.client;
    *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    return 1;
}

BOOL ClientToScreen(HWND window, POINT *point)
{
    if (!point)
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_windows.find(window);
    if (it == g_windows.end() && window != kDesktopWindow)
        return 0;
    const RECT c = window == kDesktopWindow ? PrimaryBounds() : it->second.client;
    // With the client area at (100, 50), point (3, 4) becomes (103, 54).
    point->x += c.left;
    point->y += c.top;
    return 1;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL /*repaint*/)
{
    if (width < 0 || height < 0)
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_windows.find(window);
    if (it == g_windows.end())
        return 0;
    const RECT before = it->second.client;
    it->second.client = RECT{x, y, x + width, y + height};
    // A pure move keeps the buffer and what was drawn in it; going from 100 x 50 to 100 x 60 swaps
    // in a zeroed one.
    if (before.right - before.left != width || before.bottom - before.top != height)
        it->second.pixels = NewPixels(it->second.client);
    return 1;
}

// A result of 0 stands for a window that was hidden and for an unknown one alike.
BOOL ShowWindow(HWND window, int command)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_windows.find(window);
    if (it == g_windows.end())
        return 0;
    const bool was = it->second.visible;
    it->second.visible = command != SW_HIDE;
    return was ? 1 : 0;
}

BOOL DestroyWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_windows.erase(window) ? 1 : 0;
}

BOOL EnumDisplayMonitors(HDC dc, const RECT *clip, MONITORENUMPROC procedure, LPARAM data)
{
    if (!procedure)
        return 0;
    std::vector<Monitor> monitors;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A snapshot: monitors added or reset by the procedure do not change the round under way.
        monitors = OrderedMonitors();
    }
    // The procedure runs outside the lock: it may query the monitors.
    for (Monitor &m : monitors) {
        if (clip && !Intersects(*clip, m.bounds))
            continue;
        RECT r = m.bounds;
        if (!procedure(m.id, dc, &r, data))
            break;
    }
    return 1;
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO *info)
{
    if (!info || info->cbSize < sizeof(MONITORINFO))
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::vector<Monitor> ordered = OrderedMonitors();
    for (size_t i = 0; i < ordered.size(); ++i) {
        const Monitor &m = ordered[i];
        if (m.id != monitor)
            continue;
        info->rcMonitor = m.bounds;
        info->rcWork = m.bounds;
        info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
        if (info->cbSize >= sizeof(MONITORINFOEXA)) {
            auto *ex = static_cast<MONITORINFOEXA *>(info);
            // The number is the position in the primary-first order, not the id: when a second
            // monitor is added as primary, it is DISPLAY1 and the first becomes DISPLAY2.
            std::snprintf(ex->szDevice, sizeof ex->szDevice, "\\\\.\\DISPLAY%zu", i + 1);
        }
        return 1;
    }
    return 0;
}

HDC GetDC(HWND window)
{
    std::shared_ptr<WindowPixels> p = GetWindowPixels(window);
    if (!p || p->width <= 0 || p->height <= 0)
        return nullptr;
    gdi::PixelSurface surface{reinterpret_cast<BYTE *>(p->pixels.data()), p->width, p->height, p->width * 4, 32};
    // Read before the call, because std::move(p) in the argument list may empty p before another
    // argument is evaluated.
    std::mutex *lock = &p->mutex;
    return gdi::CreateSurfaceDC(surface, std::move(p), lock);
}

int ReleaseDC(HWND /*window*/, HDC dc)
{
    return gdi::DeleteSurfaceDC(dc) ? 1 : 0;
}

std::shared_ptr<WindowPixels> GetWindowPixels(HWND window)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_windows.find(window);
    return it == g_windows.end() ? nullptr : it->second.pixels;
}

int GetSystemMetrics(int index)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (index == SM_CMONITORS)
        return static_cast<int>(g_monitors.size());
    for (const Monitor &m : g_monitors) {
        if (!m.primary)
            continue;
        if (index == SM_CXSCREEN)
            return m.bounds.right - m.bounds.left;
        if (index == SM_CYSCREEN)
            return m.bounds.bottom - m.bounds.top;
    }
    return 0;
}

namespace testing {
HWND CreateVirtualWindow(const RECT &client, bool visible)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const HWND id = g_nextWindow++;
    g_windows[id] = Window{client, visible, NewPixels(client)};
    return id;
}

void ResetMonitors(int width, int height)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_monitors.clear();
    // A new id each time, so monitor ids from before the reset are no longer found.
    g_monitors.push_back(Monitor{g_nextMonitor++, RECT{0, 0, width, height}, true});
}

HMONITOR AddMonitor(const RECT &bounds, bool primary)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // The old primary is demoted before the new one is added, which keeps exactly one primary in
    // the list; PrimaryBounds and GetSystemMetrics stop at the first they meet.
    if (primary)
        for (Monitor &m : g_monitors)
            m.primary = false;
    const HMONITOR id = g_nextMonitor++;
    g_monitors.push_back(Monitor{id, bounds, primary});
    return id;
}

void ResetWindows()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_windows.clear();
}

std::vector<uint32_t> ReadWindowPixels(HWND window, int *width, int *height)
{
    std::shared_ptr<WindowPixels> p = GetWindowPixels(window);
    if (width)
        *width = p ? p->width : 0;
    if (height)
        *height = p ? p->height : 0;
    if (!p)
        return {};
    // Only the buffer's mutex is held during the copy, as GetWindowPixels has released g_mutex. A
    // window destroyed meanwhile does not free the buffer, since p shares ownership.
    std::lock_guard<std::mutex> lock(p->mutex);
    return p->pixels;
}
} // namespace testing

} // namespace winshim
