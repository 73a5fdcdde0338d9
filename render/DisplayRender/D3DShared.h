#pragma once
// Direct3D state that all ports of the library share: the system's Direct3D
// library and object, the monitor table, one device per adapter and the
// per-(adapter, port) resources. Everything here is read and written under
// the Direct3D lock only (the innermost lock of the library).
//
// Device loss is handled per port: each adapter's device has a generation,
// and each (adapter, port) entry records the generation of the device its
// resources belong to. A port that finds its device not reset replaces it
// (a new generation); the other ports find their entries stale at their
// next frame and make them again, never drawing with them.
#include "PortSupport/CriticalSection.h"
#include "d3d9/d3d9.h"
#include "winshim/Types.h"

#include <cstdint>

class CD3DShared
{
public:
    static constexpr int kAdapters = 16;
    static constexpr int kPorts = 500;

    struct PortEntry {
        IDirect3DSurface9 *videoSurface;
        IDirect3DSwapChain9 *swapChain;
        uint32_t generation; // of the device the two above belong to
        IDirect3DVertexBuffer9 *lineBuffer; // on adapter 0's device
        uint32_t lineGeneration;
    };

    static CD3DShared &Instance();
    CCriticalSection &Lock() { return m_lock; }

    // Loads the system's Direct3D 9 library once, looks Direct3DCreate9Ex up
    // until it is found, and makes the Direct3D object when there is none.
    bool EnsureDirect3D();
    IDirect3D9Ex *Direct3D() const { return m_d3d; }

    int MonitorCount() const { return m_monitorCount; }
    const winshim::RECT &Monitor(int index) const { return m_monitors[index]; }
    // The primary monitor in entry 0, the others from 1 upwards (at most 16).
    void EnumerateMonitors();

    IDirect3DDevice9Ex *Device(int adapter) const { return m_devices[adapter]; }
    uint32_t Generation(int adapter) const { return m_generations[adapter]; }
    // Takes over the reference of a new device of the adapter.
    void SetDevice(int adapter, IDirect3DDevice9Ex *device);
    void ReleaseDevice(int adapter);

    PortEntry &Entry(int adapter, int port) { return m_entries[adapter][port]; }
    void ReleaseEntry(int adapter, int port);
    // Releases the devices no port holds anything on; with no device left,
    // the Direct3D object goes too and the monitors are enumerated again
    // by the next Init.
    void ReleaseUnusedDevices();

    // For tests: forgets the Direct3D library, as a new process would.
    void ForgetLibraryForTests();

private:
    CD3DShared() = default;

    CCriticalSection m_lock;
    winshim::HMODULE m_module = nullptr;
    bool m_moduleLoaded = false;
    PFN_Direct3DCreate9Ex m_create = nullptr;
    IDirect3D9Ex *m_d3d = nullptr;
    winshim::RECT m_monitors[kAdapters] = {};
    int m_monitorCount = 0;
    IDirect3DDevice9Ex *m_devices[kAdapters] = {};
    uint32_t m_generations[kAdapters] = {};
    PortEntry m_entries[kAdapters][kPorts] = {};
};
