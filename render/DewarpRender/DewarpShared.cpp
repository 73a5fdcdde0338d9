/*
 * Hands one Direct3D 9Ex device to up to 500 ports and counts how often it was made. Join creates
 * the device on demand, marks the port as a user and returns the device with a reference; Leave
 * clears the mark, and when no port is marked the device and the Direct3D object are released.
 * Neither takes the render lock, so callers must hold it.
 */
#include "DewarpRender/DewarpShared.h"

#include "PortSupport/RenderSupport.h"
#include "winshim/Window.h"

#include <cstring>

CDewarpShared &CDewarpShared::Instance()
{
    static CDewarpShared shared;
    return shared;
}

IDirect3DDevice9Ex *CDewarpShared::Join(int port, uint32_t *generation)
{
    if (port < 0 || port >= kPorts || !CheckProcessMemory(kDewarpDeviceMemoryLimit))
        return nullptr;
    if (!m_d3d && Direct3DCreate9Ex(D3D_SDK_VERSION, &m_d3d) != D3D_OK)
        return nullptr;
    if (m_device && m_device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET) {
        // Replaced once: the ports still on it find a new generation.
        DebugPrint("DewarpRender: shared device not reset, making a new one\n");
        // Drops this object's reference only; a port that joined earlier has its own, which keeps
        // the old device alive until released.
        m_device->Release();
        m_device = nullptr;
    }
    if (!m_device) {
        D3DPRESENT_PARAMETERS params;
        std::memset(&params, 0, sizeof params);
        params.Windowed = 1;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.BackBufferFormat = D3DFMT_UNKNOWN;
        params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER | D3DPRESENTFLAG_VIDEO;
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        params.EnableAutoDepthStencil = 1;
        params.AutoDepthStencilFormat = D3DFMT_D16;
        if (m_d3d->CreateDeviceEx(0, D3DDEVTYPE_HAL, winshim::GetDesktopWindow(),
                                  D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &params, nullptr,
                                  &m_device) != D3D_OK) {
            m_device = nullptr;
            bool anyone = false;
            // Ports can still be marked here when a replacement failed; the Direct3D object then
            // stays.
            for (int32_t user : m_users)
                anyone = anyone || user;
            if (!anyone) {
                m_d3d->Release();
                m_d3d = nullptr;
            }
            return nullptr;
        }
        ++m_generation;
    }
    // A mark, not a count: one Leave undoes several Joins, though each Join adds a device
    // reference.
    m_users[port] = 1;
    m_device->AddRef();
    *generation = m_generation;
    return m_device;
}

void CDewarpShared::Leave(int port)
{
    if (port < 0 || port >= kPorts)
        return;
    m_users[port] = 0;
    for (int32_t user : m_users)
        if (user)
            return;
    if (m_device) {
        m_device->Release();
        m_device = nullptr;
    }
    if (m_d3d) {
        m_d3d->Release();
        m_d3d = nullptr;
    }
}
