#pragma once
// The process's DirectDraw display devices, shared by every DirectDraw
// renderer: built on first use, destroyed with the last renderer. One
// process-wide lock guards building and destroying the list (the renderer
// count changes under it) and each clipper-window-and-blit on a shared
// primary surface; it is never held across a draw callback or a scan-line
// wait.
#include "PortSupport/CriticalSection.h"
#include "ddraw/ddraw.h"
#include "winshim/Window.h"

#include <memory>
#include <string>
#include <vector>

// Result codes inside the DirectDraw renderer.
enum DDrawResult : int32_t {
    DDR_OK = 0,
    DDR_MISSING = static_cast<int32_t>(0x80000002),      // missing object or bad state
    DDR_BAD_ARGUMENT = static_cast<int32_t>(0x80000003),
    DDR_OUT_OF_MEMORY = static_cast<int32_t>(0x80000007),
    DDR_NO_COLOUR_KEY = static_cast<int32_t>(0x80000010), // also: a display no surface accepts
    DDR_CALL_FAILED = static_cast<int32_t>(0x80000011),
};

class CDDrawDeviceList
{
public:
    static constexpr int kMaxDevices = 32;
    // Capability word bits.
    static constexpr winshim::DWORD kCapBlt = 0x2, kCapBltFourCC = 0x4, kCapShrinkX = 0x8, kCapShrinkY = 0x10,
                                    kCapStretchX = 0x20, kCapStretchY = 0x40;
    static constexpr winshim::DWORD kFourCCYV12 = 1, kFourCCNV12 = 2;

    struct Device {
        IDirectDraw7 *directDraw = nullptr;
        IDirectDrawSurface7 *primary = nullptr;
        IDirectDrawClipper *clipper = nullptr;
        bool hasGuid = false;
        winshim::GUID guid = {};
        std::string description, driver;
        winshim::HMONITOR monitor = 0;
        bool hasMonitorInfo = false;
        winshim::MONITORINFOEXA monitorInfo = {};
        winshim::DWORD maxVisibleOverlays = 0;
        bool hardwareBlit = false;
        winshim::DWORD capability = 0x181;
        winshim::DWORD fourCC = 0;
    };

    static CCriticalSection &ProcessLock();
    // Counts a renderer in and out; the list goes with the last one.
    static void AddRenderer();
    static void RemoveRenderer();
    // The list, built when there is none (under the process lock). Null
    // with the code when it cannot be built; an empty list means no device.
    static CDDrawDeviceList *Get(int32_t *code);

    ~CDDrawDeviceList();
    int Count() const { return static_cast<int>(m_devices.size()); }
    Device &At(int index) { return m_devices[static_cast<size_t>(index)]; }
    int MonitorInfoCount() const { return m_monitorInfoCount; }

private:
    CDDrawDeviceList() = default;
    int32_t Build();

    std::vector<Device> m_devices;
    int m_monitorInfoCount = 0;
};
