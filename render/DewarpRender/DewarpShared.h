#pragma once
// Process-wide state of the dewarp renderer library: the memory limits, the
// render lock and the one Direct3D 9Ex device all ports share.
//
// Device loss is handled per port: the shared device has a generation. The
// first port that finds the device not reset replaces it (a new
// generation) under the render lock; the other ports find their resources
// stale at their next frame and make them again on the new device, never
// drawing with the old ones.
#include "PortSupport/CriticalSection.h"
#include "d3d9/d3d9.h"

#include <cstdint>

constexpr double kDewarpPortMemoryLimit = 1289748480.0;   // 1230 MiB, a new port
constexpr double kDewarpDeviceMemoryLimit = 1342177280.0; // 1280 MiB, device resources

class CDewarpShared
{
public:
    static constexpr int kPorts = 500;

    static CDewarpShared &Instance();
    // Held while a port creates, joins or releases the device, and while a
    // region is shown, captured or copied from a caller's surface.
    CCriticalSection &RenderLock() { return m_renderLock; }

    // Under the render lock: the shared device (made, or made again when it
    // was not reset) with a reference for the caller, and its generation.
    // Null when it cannot be made.
    IDirect3DDevice9Ex *Join(int port, uint32_t *generation);
    // Under the render lock: the port holds nothing on the device any more;
    // with no port left the device and the Direct3D object go.
    void Leave(int port);
    // Under the render lock.
    uint32_t Generation() const { return m_generation; }
    bool Using(int port) const { return port >= 0 && port < kPorts && m_users[port]; }

private:
    CDewarpShared() = default;

    CCriticalSection m_renderLock;
    IDirect3D9Ex *m_d3d = nullptr;
    IDirect3DDevice9Ex *m_device = nullptr;
    uint32_t m_generation = 0;
    int32_t m_users[kPorts] = {};
};
