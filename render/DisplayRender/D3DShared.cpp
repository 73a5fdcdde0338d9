/*
 * Holds the Direct3D state that the ports share, in one object made on first use. EnsureDirect3D
 * comes first, since devices are made from the object it creates; SetDevice then stores a device
 * under a new generation number, and ports fill their entries by adapter and port.
 * ReleaseUnusedDevices decides by scanning those entries, so a port has to give up its own entry
 * before calling it. The methods that change state take the lock themselves, while the header's
 * inline getters do not.
 */
#include "DisplayRender/D3DShared.h"

#include "DisplayRender/ComHelpers.h"
#include "winshim/Module.h"
#include "winshim/Window.h"

CD3DShared &CD3DShared::Instance()
{
    // Never destroyed: ports still open at unload keep what they hold.
    static CD3DShared *instance = new CD3DShared();
    return *instance;
}

bool CD3DShared::EnsureDirect3D()
{
    CAutoLock lock(&m_lock);
    // A failed lookup leaves m_create null and is repeated on the next call, but LoadLibraryA runs
    // once even when it fails.
    if (!m_create) {
        if (!m_moduleLoaded) {
            m_module = winshim::LoadLibraryA("d3d9.dll");
            m_moduleLoaded = true;
        }
        if (m_module)
            m_create = reinterpret_cast<PFN_Direct3DCreate9Ex>(winshim::GetProcAddress(m_module, "Direct3DCreate9Ex"));
        if (!m_create)
            return false;
    }
    if (!m_d3d && m_create(D3D_SDK_VERSION, &m_d3d) != D3D_OK) {
        m_d3d = nullptr;
        return false;
    }
    return m_d3d != nullptr;
}

void CD3DShared::EnumerateMonitors()
{
    CAutoLock lock(&m_lock);
    // Slot 0 is kept for the primary, so the others start at 1. Reported as secondary, primary,
    // secondary, three monitors land in slots 1, 0 and 2, and the count ends at 3.
    struct Walk {
        CD3DShared *self;
        int next;
    } walk{this, 1};
    m_monitorCount = 0;
    winshim::EnumDisplayMonitors(
        nullptr, nullptr,
        [](winshim::HMONITOR monitor, winshim::HDC, winshim::RECT *, winshim::LPARAM data) -> winshim::BOOL {
            auto *w = reinterpret_cast<Walk *>(data);
            winshim::MONITORINFO info;
            info.cbSize = sizeof info;
            // Returning 1 continues the walk, so an unreadable monitor is skipped.
            if (!winshim::GetMonitorInfoA(monitor, &info))
                return 1;
            if (info.dwFlags & winshim::MONITORINFOF_PRIMARY) {
                w->self->m_monitors[0] = info.rcMonitor;
                if (w->self->m_monitorCount < 1)
                    w->self->m_monitorCount = 1;
            } else if (w->next < kAdapters) {
                // Monitors beyond the sixteenth are left out.
                w->self->m_monitors[w->next++] = info.rcMonitor;
                if (w->self->m_monitorCount < w->next)
                    w->self->m_monitorCount = w->next;
            }
            return 1;
        },
        reinterpret_cast<winshim::LPARAM>(&walk));
}

void CD3DShared::SetDevice(int adapter, IDirect3DDevice9Ex *device)
{
    CAutoLock lock(&m_lock);
    ReleaseAndClear(m_devices[adapter]);
    m_devices[adapter] = device;
    // Generations start at 0 and the first device gets 1, so a zeroed entry does not match it.
    ++m_generations[adapter];
}

void CD3DShared::ReleaseDevice(int adapter)
{
    CAutoLock lock(&m_lock);
    ReleaseAndClear(m_devices[adapter]);
}

void CD3DShared::ReleaseEntry(int adapter, int port)
{
    CAutoLock lock(&m_lock);
    PortEntry &e = m_entries[adapter][port];
    ReleaseAndClear(e.videoSurface);
    ReleaseAndClear(e.swapChain);
    ReleaseAndClear(e.lineBuffer);
}

void CD3DShared::ReleaseUnusedDevices()
{
    CAutoLock lock(&m_lock);
    bool anyDevice = false;
    for (int a = 0; a < kAdapters; ++a) {
        if (!m_devices[a])
            continue;
        // A line buffer in adapter 3's entry keeps device 0 alive, even with no surface or swap
        // chain there.
        bool held = false;
        for (int p = 0; p < kPorts && !held; ++p)
            held = m_entries[a][p].videoSurface || m_entries[a][p].swapChain;
        // Line buffers of every adapter's entries live on adapter 0's device.
        for (int other = 0; other < kAdapters && !held && a == 0; ++other)
            for (int p = 0; p < kPorts && !held; ++p)
                held = m_entries[other][p].lineBuffer != nullptr;
        if (held)
            anyDevice = true;
        else
            ReleaseAndClear(m_devices[a]);
    }
    if (!anyDevice) {
        ReleaseAndClear(m_d3d);
        m_monitorCount = 0;
    }
}

void CD3DShared::ForgetLibraryForTests()
{
    CAutoLock lock(&m_lock);
    for (int a = 0; a < kAdapters; ++a) {
        // ReleaseEntry takes the lock again on this thread, so the lock has to be re-entrant.
        for (int p = 0; p < kPorts; ++p)
            ReleaseEntry(a, p);
        ReleaseAndClear(m_devices[a]);
    }
    ReleaseAndClear(m_d3d);
    m_monitorCount = 0;
    // Unloaded only after the objects whose code lives in the library are released.
    if (m_module)
        winshim::FreeLibrary(m_module);
    m_module = nullptr;
    m_moduleLoaded = false;
    m_create = nullptr;
}
