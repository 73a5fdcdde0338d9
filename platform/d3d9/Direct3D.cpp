// The Direct3D object, its adapters (the monitors), the EGL display and the
// stand-in's settings.
#include "d3d9/D3D9Internal.h"

#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"
#include "winshim/Window.h"

#include <EGL/eglext.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace d3d9impl {
namespace {

// Guards the settings below and the device set. It is not recursive, so code that runs with it
// held must not call PitchAlignment, TakeBusyLock, RegisterDevice or any other function here that
// locks it.
std::mutex g_mutex;
bool g_hardwareTnL = true;
bool g_yv16 = false;
winshim::DWORD g_whql = 1;
int g_pitchAlignment = 64;
int g_busyLocks = 0;
// Raw pointers, entered and removed through RegisterDevice and UnregisterDevice. The set doesn't
// own the devices, so each one has to be removed before it is destroyed, or SetDeviceState would
// call through a dangling pointer.
std::set<Device *> g_devices;

// Built on first use, so it is ready even if another static initialiser asks for it. Callers reach
// it without holding g_mutex.
CallRecorder::CInjections &Injections()
{
    static CallRecorder::CInjections injections;
    return injections;
}

// The position of a rectangle in the result is the adapter number used throughout, so the
// enumeration order decides which monitor is adapter 0.
std::vector<winshim::RECT> Monitors()
{
    std::vector<winshim::RECT> out;
    // The lambda captures nothing, which lets it convert to a plain callback pointer; the vector
    // travels through the LPARAM instead. Returning 1 keeps the enumeration going.
    winshim::EnumDisplayMonitors(
        nullptr, nullptr,
        [](winshim::HMONITOR, winshim::HDC, winshim::RECT *r, winshim::LPARAM data) -> winshim::BOOL {
            reinterpret_cast<std::vector<winshim::RECT> *>(data)->push_back(*r);
            return 1;
        },
        reinterpret_cast<winshim::LPARAM>(&out));
    return out;
}

// YV16 is the one format whose support can be switched at run time, so it is answered from the
// setting under the lock; the rest go to the fixed list.
bool FormatSupported(D3DFORMAT format)
{
    if (format == D3DFMT_YV16) {
        std::lock_guard<std::mutex> lock(g_mutex);
        return g_yv16;
    }
    return PlainFormat(format);
}

class Direct3D final : public RefCounted<IDirect3D9Ex>
{
public:
    winshim::UINT GetAdapterCount() override { return AdapterCount(); }

    HRESULT GetAdapterIdentifier(winshim::UINT adapter, winshim::DWORD, D3DADAPTER_IDENTIFIER9 *id) override
    {
        if (!id || adapter >= AdapterCount())
            return D3DERR_INVALIDCALL;
        std::memset(id, 0, sizeof *id);
        std::strcpy(id->Driver, "d3d9-standin");
        std::strcpy(id->Description, "Stand-in display adapter (EGL)");
        // Device names count from 1 while adapters count from 0, so adapter 0 becomes
        // \\.\DISPLAY1.
        std::snprintf(id->DeviceName, sizeof id->DeviceName, "\\\\.\\DISPLAY%u", adapter + 1);
        std::lock_guard<std::mutex> lock(g_mutex);
        id->WHQLLevel = g_whql;
        return D3D_OK;
    }

    HRESULT GetAdapterDisplayMode(winshim::UINT adapter, D3DDISPLAYMODE *mode) override
    {
        winshim::RECT bounds;
        if (!mode || !AdapterMonitor(adapter, &bounds))
            return D3DERR_INVALIDCALL;
        // The right and bottom edges are exclusive, so a monitor spanning 1920 to 3840 is 1920
        // wide with no correction of one.
        mode->Width = static_cast<winshim::UINT>(bounds.right - bounds.left);
        mode->Height = static_cast<winshim::UINT>(bounds.bottom - bounds.top);
        mode->RefreshRate = 60;
        mode->Format = D3DFMT_X8R8G8B8;
        return D3D_OK;
    }

    HRESULT CheckDeviceFormat(winshim::UINT adapter, winshim::DWORD deviceType, D3DFORMAT adapterFormat,
                              winshim::DWORD, winshim::DWORD resourceType, D3DFORMAT checkFormat) override
    {
        // A malformed query gives D3DERR_INVALIDCALL, while a valid query for an unsupported
        // format gives D3DERR_NOTAVAILABLE. The adapter format accepted here is the one
        // GetAdapterDisplayMode reports.
        if (adapter >= AdapterCount() || deviceType != D3DDEVTYPE_HAL || adapterFormat != D3DFMT_X8R8G8B8 ||
            resourceType != D3DRTYPE_SURFACE)
            return D3DERR_INVALIDCALL;
        return FormatSupported(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT GetDeviceCaps(winshim::UINT adapter, winshim::DWORD deviceType, D3DCAPS9 *caps) override
    {
        if (!caps || adapter >= AdapterCount() || deviceType != D3DDEVTYPE_HAL)
            return D3DERR_INVALIDCALL;
        std::memset(caps, 0, sizeof *caps);
        caps->DeviceType = deviceType;
        caps->AdapterOrdinal = adapter;
        std::lock_guard<std::mutex> lock(g_mutex);
        caps->DevCaps = g_hardwareTnL ? D3DDEVCAPS_HWTRANSFORMANDLIGHT : 0;
        return D3D_OK;
    }

    // The call is recorded before any check, so rejected calls show up too. A queued failure is
    // taken only once the arguments pass, so a bad call doesn't use one up.
    HRESULT CreateDeviceEx(winshim::UINT adapter, winshim::DWORD deviceType, winshim::HWND focusWindow,
                           winshim::DWORD, D3DPRESENT_PARAMETERS *params, D3DDISPLAYMODEEX *,
                           IDirect3DDevice9Ex **out) override
    {
        CallRecorder::Record("Direct3D9", "CreateDeviceEx", std::to_string(adapter));
        if (!out || !params || adapter >= AdapterCount() || deviceType != D3DDEVTYPE_HAL || !params->Windowed)
            return D3DERR_INVALIDCALL;
        *out = nullptr;
        HRESULT code;
        if (TakeFailure("CreateDeviceEx", &code))
            return code;
        // Works on a copy, so the caller's parameters change only on success, when they come back
        // with the device window filled in.
        D3DPRESENT_PARAMETERS p = *params;
        if (!p.hDeviceWindow)
            p.hDeviceWindow = focusWindow;
        if (!winshim::IsWindow(p.hDeviceWindow))
            return D3DERR_INVALIDCALL;
        EGLDisplay display = Display();
        if (display == EGL_NO_DISPLAY)
            return D3DERR_NOTAVAILABLE;
        // The context targets OpenGL ES 2 and is created without a config, so it isn't tied to one
        // surface format.
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context == EGL_NO_CONTEXT)
            return D3DERR_NOTAVAILABLE;
        auto *device = new Device(adapter, context, p);
        *params = p;
        *out = device;
        return D3D_OK;
    }
};

} // namespace

// The initialiser runs once, even with several threads calling. Its result is kept either way:
// after a failure, each later call returns EGL_NO_DISPLAY without trying again.
EGLDisplay Display()
{
    static EGLDisplay display = [] {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay)
            return EGL_NO_DISPLAY;
        // The surfaceless platform needs no window system behind the display.
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor) || !eglBindAPI(EGL_OPENGL_ES_API))
            return EGL_NO_DISPLAY;
        return d;
    }();
    return display;
}

bool PlainFormat(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_YV12:
    case D3DFMT_NV12:
    case D3DFMT_UYVY:
    case D3DFMT_YUY2:
    case D3DFMT_R5G6B5:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
        return true;
    default:
        return false;
    }
}

// Separate from PlainFormat, and neither list contains the other: L8 is accepted only here, YV12
// only there, and UYVY in both.
bool TextureFormat(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_L8:
    case D3DFMT_A8L8:
    case D3DFMT_UYVY:
    case D3DFMT_R5G6B5:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A4R4G4B4:
        return true;
    default:
        return false;
    }
}

int PitchAlignment()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_pitchAlignment;
}

// Tests and decrements under one lock, so two threads can't take the same count. After
// SetBusyLocks(2) the results are true, true, then false.
bool TakeBusyLock()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_busyLocks <= 0)
        return false;
    --g_busyLocks;
    return true;
}

// Writes the code only when it returns true, which is why callers may pass an uninitialised
// variable and must not read it otherwise.
bool TakeFailure(const char *operation, HRESULT *code)
{
    long value = 0;
    if (!Injections().Take(operation, &value))
        return false;
    *code = static_cast<HRESULT>(value);
    return true;
}

void RegisterDevice(Device *device)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_devices.insert(device);
}

void UnregisterDevice(Device *device)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_devices.erase(device);
}

// Enumerates the monitors afresh on each call, so an adapter number is valid only for the current
// set. Bounds may be null when only the existence check matters, and is left untouched on failure.
bool AdapterMonitor(winshim::UINT adapter, winshim::RECT *bounds)
{
    const std::vector<winshim::RECT> monitors = Monitors();
    if (adapter >= monitors.size())
        return false;
    if (bounds)
        *bounds = monitors[adapter];
    return true;
}

winshim::UINT AdapterCount()
{
    return static_cast<winshim::UINT>(Monitors().size());
}

} // namespace d3d9impl

extern "C" HRESULT Direct3DCreate9Ex(winshim::UINT sdkVersion, IDirect3D9Ex **out)
{
    CallRecorder::Record("Direct3D9", "Direct3DCreate9Ex");
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Checked before TakeFailure, so a call with the wrong SDK version leaves a queued failure in
    // place for the next one.
    if (sdkVersion != D3D_SDK_VERSION)
        return D3DERR_INVALIDCALL;
    HRESULT code;
    if (d3d9impl::TakeFailure("Direct3DCreate9Ex", &code))
        return code;
    if (d3d9impl::Display() == EGL_NO_DISPLAY)
        return D3DERR_NOTAVAILABLE;
    *out = new d3d9impl::Direct3D();
    return D3D_OK;
}

namespace d3d9 {
namespace testing {
using namespace d3d9impl;

void SetHardwareTransformAndLighting(bool on)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hardwareTnL = on;
}

void SetYV16Supported(bool on)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_yv16 = on;
}

void SetWhqlLevel(winshim::DWORD level)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_whql = level;
}

void SetPitchAlignment(int bytes)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Clamped to at least 1: passing 0 or -8 stores 1, so PitchAlignment never returns zero or a
    // negative value.
    g_pitchAlignment = std::max(bytes, 1);
}

void SetBusyLocks(int n)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_busyLocks = n;
}

// The operation must match the text given to TakeFailure, such as "CreateDeviceEx" or
// "Direct3DCreate9Ex".
void FailNext(const std::string &operation, HRESULT code, int times)
{
    Injections().Inject(operation, code, times);
}

// Reaches each device currently registered on the adapter; one created later is unaffected.
// SetState runs with g_mutex held, so it must not call back into functions that lock it.
void SetDeviceState(winshim::UINT adapter, DeviceState state)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Device *d : g_devices)
        if (d->Adapter() == adapter)
            d->SetState(state);
}

int LiveDevices()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<int>(g_devices.size());
}

// Restores the same values the variables start with, so a changed default must be changed in both
// places. Registered devices stay in the set and still count in LiveDevices.
void Reset()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_hardwareTnL = true;
        g_yv16 = false;
        g_whql = 1;
        g_pitchAlignment = 64;
        g_busyLocks = 0;
    }
    Injections().Clear();
}
} // namespace testing
} // namespace d3d9
