#include "winshim/Window.h"

#include <map>
#include <mutex>
#include <vector>

namespace winshim {
namespace {

struct Window {
    RECT client;
    bool visible;
};

struct Monitor {
    HMONITOR id;
    RECT bounds;
    bool primary;
};

std::mutex g_mutex;
std::map<HWND, Window> g_windows;
HWND g_nextWindow = 0x10000;
std::vector<Monitor> g_monitors{{1, {0, 0, 1920, 1080}, true}};
HMONITOR g_nextMonitor = 2;

// Primary first, then the others in the order they were added.
std::vector<Monitor> OrderedMonitors()
{
    std::vector<Monitor> out;
    for (const Monitor &m : g_monitors)
        if (m.primary)
            out.push_back(m);
    for (const Monitor &m : g_monitors)
        if (!m.primary)
            out.push_back(m);
    return out;
}

bool Intersects(const RECT &a, const RECT &b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

BOOL IsWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_windows.count(window) ? 1 : 0;
}

BOOL IsWindowVisible(HWND window)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_windows.find(window);
    return it != g_windows.end() && it->second.visible ? 1 : 0;
}

BOOL GetClientRect(HWND window, RECT *rect)
{
    if (!rect)
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_windows.find(window);
    if (it == g_windows.end())
        return 0;
    const RECT &c = it->second.client;
    *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
    return 1;
}

BOOL ClientToScreen(HWND window, POINT *point)
{
    if (!point)
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_windows.find(window);
    if (it == g_windows.end())
        return 0;
    point->x += it->second.client.left;
    point->y += it->second.client.top;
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
    it->second.client = RECT{x, y, x + width, y + height};
    return 1;
}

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
    for (const Monitor &m : g_monitors) {
        if (m.id != monitor)
            continue;
        info->rcMonitor = m.bounds;
        info->rcWork = m.bounds;
        info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
        return 1;
    }
    return 0;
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
    g_windows[id] = Window{client, visible};
    return id;
}

void ResetMonitors(int width, int height)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_monitors.clear();
    g_monitors.push_back(Monitor{g_nextMonitor++, RECT{0, 0, width, height}, true});
}

HMONITOR AddMonitor(const RECT &bounds, bool primary)
{
    std::lock_guard<std::mutex> lock(g_mutex);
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
} // namespace testing

} // namespace winshim
