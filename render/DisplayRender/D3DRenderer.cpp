/*
 * Shows one port's video frames in a window through Direct3D 9, on the adapter of each monitor
 * that the window overlaps. Init checks the format, SetTargetWindow marks the adapters in use, and
 * InputFrame makes whatever devices and surfaces are absent and copies the frame into them. A
 * picture is then shown by BeginDraw, DrawVideo, InvokeDrawCallback, EndDraw and Present, in that
 * order. Ports share the devices through CD3DShared, whose lock guards its tables and whose
 * generation numbers tell resources of a replaced device from current ones. In external mode the
 * caller supplies device and picture through AttachExternal, and only a swap chain is made here.
 */
#include "DisplayRender/D3DRenderer.h"

#include "DisplayRender/ComHelpers.h"
#include "DisplayRender/DisplayRenderGlobals.h"
#include "DisplayRender/FrameCopy.h"
#include "PortSupport/RenderSupport.h"
#include "winshim/Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace {

// Ports share a device, and the copying and drawing calls reach it without holding the shared
// lock. Both sets of flags therefore ask Direct3D to serialise its own calls.
constexpr winshim::DWORD kSoftwareBehaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED;
constexpr winshim::DWORD kHardwareBehaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED;
constexpr winshim::UINT kLineBufferBytes = 10240;
// Four floats of position and a 32-bit colour. The line buffer has room for 512 such vertices, of
// which DrawLine fills two.
constexpr winshim::UINT kLineVertexBytes = 20;
constexpr float kCoordinateLimit = 67108864.0f;

// Several input layouts share one kind of surface: I420 frames go into a YV12 surface, and
// CopyFrame puts the chroma planes in that order. An unknown result makes InitLocked refuse the
// format.
D3DFORMAT SurfaceFormatFor(uint32_t flags)
{
    switch (flags) {
    case DR_FORMAT_YV12:
    case DR_FORMAT_I420:
    case DR_FORMAT_I420_B:
    case DR_FORMAT_ROWS2:
        return D3DFMT_YV12;
    case DR_FORMAT_NV12:
        return D3DFMT_NV12;
    case DR_FORMAT_UYVY:
    case DR_FORMAT_UYVY4:
    case DR_FORMAT_RGB24TO32:
    case DR_FORMAT_UYVY_NOCOPY_A:
    case DR_FORMAT_UYVY_NOCOPY_B:
    case DR_FORMAT_UYVY_NOCOPY_C:
        return D3DFMT_UYVY;
    case DR_FORMAT_YUY2_NOCOPY:
        return D3DFMT_YUY2;
    case DR_FORMAT_YV16:
        return D3DFMT_YV16;
    case DR_FORMAT_RGB565:
        return D3DFMT_R5G6B5;
    default:
        return D3DFMT_UNKNOWN;
    }
}

// YV16 passes the format check but gets no surface, so its frames are refused.
bool MakesVideoSurface(uint32_t flags)
{
    return SurfaceFormatFor(flags) != D3DFMT_UNKNOWN && flags != DR_FORMAT_YV16;
}

bool SameRect(const winshim::RECT &a, const winshim::RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A region rectangle against a window's client area (rounded to the nearest
// pixel).
winshim::RECT WindowRect(const RegionRect &r, int width, int height)
{
    // Half a pixel is added before the cut to a whole number: 101 pixels at 0.5 give 50.5, which
    // becomes 51. Two regions with the same edge value get the same pixel, so no gap opens between
    // them.
    auto at = [](int size, float f) { return static_cast<winshim::LONG>(size * static_cast<double>(f) + 0.5); };
    return winshim::RECT{at(width, r.left), at(height, r.top), at(width, r.right), at(height, r.bottom)};
}

// The locked surface, trying a discard lock first and then up to five
// do-not-wait locks, yielding between them.
bool LockSurface(IDirect3DSurface9 *surface, D3DLOCKED_RECT *locked)
{
    if (surface->LockRect(locked, nullptr, D3DLOCK_DISCARD) == D3D_OK)
        return true;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (surface->LockRect(locked, nullptr, D3DLOCK_DONOTWAIT) == D3D_OK)
            return true;
        // Nothing follows the fifth attempt, so it does not yield.
        if (attempt < 4)
            std::this_thread::yield();
    }
    return false;
}

} // namespace

CD3DRenderer::CD3DRenderer(int portIndex, bool externalMode) : m_port(portIndex), m_external(externalMode) {}

CD3DRenderer::~CD3DRenderer()
{
    ReleaseResources();
}

// --- initialisation ---------------------------------------------------------

int32_t CD3DRenderer::Init(uint32_t formatFlags)
{
    // Taking the lock is kept apart from the work because InputFrame and CreateDevice call
    // InitLocked with the lock already held.
    CAutoLock lock(&CD3DShared::Instance().Lock());
    return InitLocked(formatFlags);
}

// Needs the shared lock. The flags are stored before the checks, and InputFrame and CreateDevice
// pass them in again when the shared Direct3D state has to be rebuilt.
int32_t CD3DRenderer::InitLocked(uint32_t formatFlags)
{
    CD3DShared &shared = CD3DShared::Instance();
    m_formatFlags = formatFlags;
    if (!shared.EnsureDirect3D())
        return 0;
    IDirect3D9Ex *d3d = shared.Direct3D();
    // The adapter arrays have kAdapters places, so further adapters are ignored.
    const winshim::UINT adapters = std::min<winshim::UINT>(d3d->GetAdapterCount(), CD3DShared::kAdapters);
    if (adapters == 0)
        return 0;
    if (shared.MonitorCount() == 0)
        shared.EnumerateMonitors();
    m_multiAdapter = true;
    const D3DFORMAT format = SurfaceFormatFor(formatFlags);
    for (winshim::UINT i = 0; i < adapters; ++i) {
        D3DCAPS9 caps;
        if (d3d->GetDeviceCaps(i, D3DDEVTYPE_HAL, &caps) != D3D_OK)
            return 0;
        m_adapters[i].behaviour = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? kHardwareBehaviour : kSoftwareBehaviour;
        D3DDISPLAYMODE mode;
        // The format has to work with the current display mode of every adapter counted above. One
        // that refuses it fails the call, even if the window is not on its monitor, since the
        // window may be moved there later.
        if (d3d->GetAdapterDisplayMode(i, &mode) != D3D_OK || format == D3DFMT_UNKNOWN ||
            d3d->CheckDeviceFormat(i, D3DDEVTYPE_HAL, mode.Format, 0, D3DRTYPE_SURFACE, format) != D3D_OK)
            return 0;
    }
    return 1;
}

// Finds the client area in screen coordinates and marks the adapters whose monitors it overlaps.
// The monitors must have been enumerated before, which Init does. InputFrame, BeginDraw, DrawVideo
// and Present skip adapters without the mark.
int32_t CD3DRenderer::SetTargetWindow(DR_HWND window)
{
    CD3DShared &shared = CD3DShared::Instance();
    winshim::RECT monitors[CD3DShared::kAdapters];
    int count = 0;
    {
        // The rectangles are copied out so that the window calls below run without the lock.
        CAutoLock lock(&shared.Lock());
        count = std::min(shared.MonitorCount(), CD3DShared::kAdapters);
        for (int i = 0; i < count; ++i)
            monitors[i] = shared.Monitor(i);
    }
    if (count == 0 || !window || !winshim::IsWindow(window) || !winshim::IsWindowVisible(window))
        return 0;
    m_window = window;
    winshim::RECT client;
    winshim::POINT origin{0, 0};
    if (!winshim::GetClientRect(window, &client) || !winshim::ClientToScreen(window, &origin))
        return 0;
    winshim::RECT r{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    // On a primary screen 1920 wide, a window from 0 to 1921 is cut to 1920. Otherwise it would
    // overlap a neighbouring monitor that starts at 1920 by one pixel, and that monitor's adapter
    // would be put to use too.
    const int sw = winshim::GetSystemMetrics(winshim::SM_CXSCREEN), sh = winshim::GetSystemMetrics(winshim::SM_CYSCREEN);
    // A window maximised on the primary screen reaches one pixel past it.
    if (SameRect(r, winshim::RECT{-1, -1, sw + 1, sh + 1}))
        r = winshim::RECT{0, 0, sw, sh};
    else if (r.left == 0 && r.right == sw + 1)
        r.right -= 1;
    // An unmoved window keeps the marks it has.
    if (m_haveScreenRect && SameRect(r, m_screenRect))
        return 1;
    for (int i = 0; i < count; ++i) {
        // An adapter that the window has left only loses its mark. Its surfaces stay until
        // ReleaseAdapter runs.
        m_adapters[i].wasInUse = m_adapters[i].inUse;
        m_adapters[i].inUse = Overlap(r, monitors[i]);
    }
    m_previousScreenRect = m_screenRect;
    m_screenRect = r;
    m_haveScreenRect = true;
    return 1;
}

// A client rectangle starts at (0, 0), so its right and bottom edges are the size. Without a
// window the size is 0 by 0 and the result false; both outputs are written either way.
bool CD3DRenderer::ClientSize(int *width, int *height) const
{
    winshim::RECT client{0, 0, 0, 0};
    const bool ok = m_window && winshim::GetClientRect(m_window, &client);
    *width = client.right;
    *height = client.bottom;
    return ok;
}

// --- frames -----------------------------------------------------------------

int32_t CD3DRenderer::InputFrame(const uint8_t *data, int32_t width, int32_t height, const DR_SUBIMAGE *subImages,
                                 int32_t *subImageCount, const DR_SOURCE_WINDOW *extra)
{
    // Prepares each adapter in use and copies the frame into its surfaces. A failure ends the call
    // at once, so adapters handled before it already hold the new frame while later ones keep the
    // old. With no adapter in use nothing is copied and the result is still 1.
    if (!data || width < 1 || height < 1)
        return 0;
    // This has to come before PrepareAdapter, which sizes the overlay, the sub-image surfaces and
    // the composite from what is read here.
    if (!m_subs.Read(m_multiPicture, subImages, subImageCount))
        return 0;
    // Only YV12 frames can be cropped on input; for other formats the window is ignored rather
    // than refused.
    const DR_SOURCE_WINDOW *crop = m_formatFlags == DR_FORMAT_YV12 ? extra : nullptr;
    if (crop && !CropWindowFits(*crop, width, height))
        return 0;
    CD3DShared &shared = CD3DShared::Instance();
    int count = 0;
    {
        CAutoLock lock(&shared.Lock());
        // After the last device went, the monitors are gone too: start again.
        if (shared.MonitorCount() == 0 && !InitLocked(m_formatFlags))
            return 0;
        count = std::min(shared.MonitorCount(), CD3DShared::kAdapters);
    }
    for (int i = 0; i < count; ++i) {
        Adapter &a = m_adapters[i];
        if (!a.inUse)
            continue;
        IDirect3DSurface9 *video = nullptr;
        {
            // The lock covers the making of resources and the table lookup, not the copy that
            // follows, so a long copy does not hold up the other ports.
            CAutoLock lock(&shared.Lock());
            if (!PrepareAdapter(i, width, height))
                return 0;
            video = shared.Entry(i, m_port).videoSurface;
        }
        if (!CopyFrame(video, data, width, height, m_formatFlags, crop))
            return 0;
        // The overlay is RGB565 whatever the format of the video, as is the surface
        // CreateResources makes for it.
        if (m_subs.overlayEnabled && m_subs.overlayData &&
            !CopyFrame(a.overlay, m_subs.overlayData, m_subs.overlayWidth, m_subs.overlayHeight, DR_FORMAT_RGB565,
                       nullptr))
            return 0;
        if (m_multiPicture)
            for (int k = 0; k < m_subs.count; ++k) {
                const CSubImages::Picture &p = m_subs.pictures[k];
                // Sub-images carry the same format as the main frame but have their own sizes.
                if (!CopyFrame(a.subImages[k], p.data, p.width, p.height, m_formatFlags, nullptr))
                    return 0;
            }
    }
    // Reached only when every adapter in use has taken the frame and its extras.
    m_subs.FrameDone();
    return 1;
}

// Brings adapter i to the point where its device works and its surfaces fit the frame. The caller
// holds the shared lock. False means that this frame is dropped; the next one tries again from
// whatever state is left.
bool CD3DRenderer::PrepareAdapter(int i, int width, int height)
{
    CD3DShared &shared = CD3DShared::Instance();
    Adapter &a = m_adapters[i];
    IDirect3DDevice9Ex *device = shared.Device(i);
    if (!device) {
        if (!CreateDevice(i))
            return false;
        device = shared.Device(i);
    }
    const HRESULT state = device->TestCooperativeLevel();
    if (state == D3DERR_DEVICELOST) {
        // The frame is dropped; this port lets go of what it has there.
        ReleaseAdapter(i);
        return false;
    }
    if (state == D3DERR_DEVICENOTRESET) {
        // The first port to find it replaces the device; the others find
        // their entries stale and make them again.
        ReleaseAdapter(i);
        // This port's surfaces and its own device reference are let go before the shared device,
        // because they belong to the device being replaced.
        shared.ReleaseDevice(i);
        if (!CreateDevice(i))
            return false;
        device = shared.Device(i);
    } else if (state != D3D_OK) {
        return false;
    }
    // Another port may have replaced the device in the meantime. Surfaces work only with the
    // device that made them, so the stale ones go before CreateResources fills the gaps.
    if (a.device && (a.device != device || a.generation != shared.Generation(i)))
        ReleaseAdapter(i);
    return CreateResources(i, width, height);
}

// Makes the device that the ports share on adapter i. It is bound to the window of the port that
// happens to need it first; each port presents through its own swap chain instead.
bool CD3DRenderer::CreateDevice(int i)
{
    CD3DShared &shared = CD3DShared::Instance();
    if (!shared.Direct3D() && !InitLocked(m_formatFlags))
        return false;
    // The behaviour flags are read only after the possible InitLocked above, which sets them.
    Adapter &a = m_adapters[i];
    if ((a.behaviour & D3DCREATE_SOFTWARE_VERTEXPROCESSING) && IsSecureDesktopActive())
        return false;
    if (!m_window || !CheckProcessMemory(kDeviceResourceMemoryLimit))
        return false;
    D3DPRESENT_PARAMETERS params;
    std::memset(&params, 0, sizeof params);
    // The zeros left in the structure let Direct3D take the back buffer's size from the window and
    // its format from the desktop.
    params.Windowed = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.PresentationInterval = m_displayFlag ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9Ex *device = nullptr;
    if (shared.Direct3D()->CreateDeviceEx(static_cast<winshim::UINT>(i), D3DDEVTYPE_HAL, m_window, a.behaviour,
                                          &params, nullptr, &device) != D3D_OK ||
        !device)
        return false;
    // A new device culls counter-clockwise faces and has lighting on. Both are switched off once
    // here, and the setting holds for the ports that share the device.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    shared.SetDevice(i, device);
    return true;
}

// CreateResources uses this to size the composite and DrawVideo to fill it, so both must get the
// same places. Take a 1920 x 1080 frame, a 1920 x 200 strip with top 0.8 and left 0, then a 300 x
// 1080 strip with top 0 and left 0.9. The first goes to y 1080 to 1280, the second to x 1920 to
// 2220, and the composite is 2220 x 1280. Equal top and left count as a right strip.
void CD3DRenderer::LayOutComposite(int frameWidth, int frameHeight, std::vector<winshim::RECT> *places, int *width,
                                   int *height) const
{
    // The frame at the origin; a sub-image whose destination lies lower
    // than it lies right (a bottom strip) goes below what is there, any
    // other (a right strip) to its right.
    int w = frameWidth, h = frameHeight;
    places->clear();
    for (int k = 0; k < m_subs.count; ++k) {
        const CSubImages::Picture &s = m_subs.pictures[k];
        if (s.destination.top > s.destination.left) {
            places->push_back(winshim::RECT{0, h, s.width, h + s.height});
            h += s.height;
            w = std::max(w, s.width);
        } else {
            places->push_back(winshim::RECT{w, 0, w + s.width, s.height});
            w += s.width;
            h = std::max(h, s.height);
        }
    }
    *width = w;
    *height = h;
}

// Works in two steps: whatever no longer fits is released and set to null, then whatever is null
// is made. After a failure the parts already made stay, and the next frame goes on from there. The
// caller holds the shared lock and has made sure of the device.
bool CD3DRenderer::CreateResources(int i, int width, int height)
{
    CD3DShared &shared = CD3DShared::Instance();
    Adapter &a = m_adapters[i];
    CD3DShared::PortEntry &entry = shared.Entry(i, m_port);
    IDirect3DDevice9Ex *device = shared.Device(i);
    if (width != a.frameWidth || height != a.frameHeight) {
        a.frameWidth = width;
        a.frameHeight = height;
        ReleaseAndClear(entry.videoSurface);
        for (IDirect3DSurface9 *&s : a.subImages)
            ReleaseAndClear(s);
        ReleaseAndClear(a.composite);
    }
    if (m_subs.overlayWidth != a.overlayWidth || m_subs.overlayHeight != a.overlayHeight) {
        a.overlayWidth = m_subs.overlayWidth;
        a.overlayHeight = m_subs.overlayHeight;
        ReleaseAndClear(a.overlay);
    }
    int clientWidth = 0, clientHeight = 0;
    ClientSize(&clientWidth, &clientHeight);
    if (clientWidth != m_clientWidth || clientHeight != m_clientHeight) {
        // A swap chain of size 0 took the old client size.
        m_clientWidth = clientWidth;
        m_clientHeight = clientHeight;
        // The client size is kept once for the whole port, so the change is seen only at the first
        // adapter handled. The chains of the other adapters have to go now too, or they would keep
        // the old size.
        for (int j = 0; j < CD3DShared::kAdapters; ++j) {
            ReleaseAndClear(shared.Entry(j, m_port).swapChain);
            ReleaseAndClear(shared.Entry(j, m_port).lineBuffer);
        }
    }
    // SetDisplayFlag raises this mark, because the presentation interval is fixed when a chain is
    // made.
    if (a.presentationDirty) {
        ReleaseAndClear(entry.swapChain);
        a.presentationDirty = false;
    }
    if (!a.device) {
        a.device = device;
        // The port holds its own reference to the device, which ReleaseAdapter gives back. It
        // keeps the old device object alive until this port has let go of its surfaces.
        a.device->AddRef();
        a.generation = shared.Generation(i);
    }
    // BeginDraw and Present use the entry only while its number, the adapter's and the shared one
    // agree.
    entry.generation = a.generation;
    if (!entry.swapChain) {
        D3DDISPLAYMODE mode;
        if (!CheckProcessMemory(kDeviceResourceMemoryLimit) ||
            shared.Direct3D()->GetAdapterDisplayMode(static_cast<winshim::UINT>(i), &mode) != D3D_OK)
            return false;
        D3DPRESENT_PARAMETERS params;
        std::memset(&params, 0, sizeof params);
        params.BackBufferFormat = mode.Format;
        // Direct3D takes a destination rectangle in Present only for chains with the copy effect,
        // and Present passes one to place the picture in the window.
        params.SwapEffect = D3DSWAPEFFECT_COPY;
        params.hDeviceWindow = m_window;
        params.Windowed = 1;
        // GetDC works on a back buffer only if it is lockable, and the draw callback is handed
        // such a device context.
        params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        params.PresentationInterval = m_displayFlag ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
        if (device->CreateAdditionalSwapChain(&params, &entry.swapChain) != D3D_OK) {
            // After a failure the pointer is null, so the next frame tries again and the release
            // code skips it.
            entry.swapChain = nullptr;
            return false;
        }
    }
    const D3DFORMAT format = SurfaceFormatFor(m_formatFlags);
    if (MakesVideoSurface(m_formatFlags) && !entry.videoSurface) {
        if (!CheckProcessMemory(kDeviceResourceMemoryLimit) ||
            device->CreateOffscreenPlainSurface(static_cast<winshim::UINT>(width), static_cast<winshim::UINT>(height),
                                                format, D3DPOOL_DEFAULT, &entry.videoSurface, nullptr) != D3D_OK) {
            entry.videoSurface = nullptr;
            return false;
        }
    }
    // The overlay surface is made only once an overlay with a real size has been read; until then
    // DrawVideo finds none and leaves that step out.
    if (m_subs.overlayEnabled && m_subs.overlayWidth > 0 && m_subs.overlayHeight > 0 && !a.overlay &&
        device->CreateOffscreenPlainSurface(static_cast<winshim::UINT>(m_subs.overlayWidth),
                                            static_cast<winshim::UINT>(m_subs.overlayHeight), D3DFMT_R5G6B5,
                                            D3DPOOL_DEFAULT, &a.overlay, nullptr) != D3D_OK) {
        a.overlay = nullptr;
        return false;
    }
    if (m_multiPicture && m_subs.count > 0) {
        for (int k = 0; k < m_subs.count; ++k) {
            const CSubImages::Picture &s = m_subs.pictures[k];
            // Sizes are compared per place in the list, so a sub-image that changes its size does
            // not disturb the surfaces of the others.
            if (a.subImages[k] && (a.subWidth[k] != s.width || a.subHeight[k] != s.height))
                ReleaseAndClear(a.subImages[k]);
            if (!a.subImages[k]) {
                if (device->CreateOffscreenPlainSurface(static_cast<winshim::UINT>(s.width),
                                                        static_cast<winshim::UINT>(s.height), format, D3DPOOL_DEFAULT,
                                                        &a.subImages[k], nullptr) != D3D_OK) {
                    a.subImages[k] = nullptr;
                    return false;
                }
                a.subWidth[k] = s.width;
                a.subHeight[k] = s.height;
            }
        }
        std::vector<winshim::RECT> places;
        int cw = 0, ch = 0;
        LayOutComposite(width, height, &places, &cw, &ch);
        if (a.composite && (cw != a.compositeWidth || ch != a.compositeHeight))
            ReleaseAndClear(a.composite);
        if (!a.composite) {
            // The parts are scaled and converted to RGB by StretchRect, which needs a render
            // target to write to.
            if (device->CreateRenderTarget(static_cast<winshim::UINT>(cw), static_cast<winshim::UINT>(ch),
                                           D3DFMT_X8R8G8B8, 0, 0, 0, &a.composite, nullptr) != D3D_OK) {
                a.composite = nullptr;
                return false;
            }
            a.compositeWidth = cw;
            a.compositeHeight = ch;
        }
    }
    return true;
}

// Checks the picture against the surface, locks it, checks the row length and then writes in the
// layout that the flags name. A surface may be larger than the picture but not smaller. A format
// without a copy case leaves the surface unchanged and still counts as success.
bool CD3DRenderer::CopyFrame(IDirect3DSurface9 *surface, const uint8_t *data, int width, int height, uint32_t flags,
                             const DR_SOURCE_WINDOW *crop)
{
    if (!surface || !data || width < 1 || height < 1)
        return false;
    D3DSURFACE_DESC desc;
    if (surface->GetDesc(&desc) != D3D_OK || desc.Width < static_cast<winshim::UINT>(width) ||
        desc.Height < static_cast<winshim::UINT>(height))
        return false;
    D3DLOCKED_RECT locked;
    if (!LockSurface(surface, &locked))
        return false;
    // A pitch that is not positive becomes 0 and then fails the check of each format that needs
    // room.
    const size_t pitch = locked.Pitch > 0 ? static_cast<size_t>(locked.Pitch) : 0;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    size_t need = 0; // the smallest pitch the copy may take
    switch (flags) {
    case DR_FORMAT_YV12:
    case DR_FORMAT_NV12:
    case DR_FORMAT_I420:
    case DR_FORMAT_I420_B:
    case DR_FORMAT_ROWS2:
        // An odd width is rounded up, as two chroma samples have to fit under each pair of
        // columns: 101 pixels need 102 bytes, of which a chroma row takes 51.
        need = w + (w & 1); // the chroma rows take half of it
        break;
    case DR_FORMAT_UYVY:
    case DR_FORMAT_RGB565:
        need = 2 * w;
        break;
    case DR_FORMAT_UYVY4:
    case DR_FORMAT_RGB24TO32:
        need = 4 * w;
        break;
    default:
        break;
    }
    auto *bits = static_cast<uint8_t *>(locked.pBits);
    // The test comes before the first write, so a surface with too short rows is refused
    // untouched.
    bool ok = pitch >= need && bits;
    if (ok) {
        switch (flags) {
        case DR_FORMAT_YV12:
            // The chroma planes start after the surface's own number of rows, not the picture's,
            // so the surface height is passed along with the pitch.
            WriteYv12(bits, pitch, desc.Height, ReadPlanar(data, width, height, true, crop), width, height);
            break;
        case DR_FORMAT_I420:
        case DR_FORMAT_I420_B:
            // I420 stores U before V and YV12 the reverse. The false tells the reader which order
            // the data has.
            WriteYv12(bits, pitch, desc.Height, ReadPlanar(data, width, height, false, nullptr), width, height);
            break;
        case DR_FORMAT_NV12:
            WriteNv12(bits, pitch, desc.Height, ReadNv12(data, width, height, nullptr), width, height);
            break;
        case DR_FORMAT_ROWS2:
            // Rows of 2W bytes at a pitch that may be shorter: refused when
            // the last one would run past the planar surface (its planes
            // take height x pitch x 3/2 bytes).
            ok = (h - 1) * pitch + 2 * w <= pitch * desc.Height * 3 / 2;
            // For a 640 x 480 picture on a surface of pitch 640 and height 480, the last row ends
            // at 479 x 640 + 1280 = 307840 bytes, within the 460800 that the planes take.
            for (size_t r = 0; ok && r < h; ++r)
                std::memcpy(bits + r * pitch, data + r * 2 * w, 2 * w);
            break;
        case DR_FORMAT_UYVY:
        case DR_FORMAT_RGB565:
            // Without padding at the row ends the picture is one block and goes over in a single
            // copy.
            if (pitch == 2 * w)
                std::memcpy(bits, data, 2 * w * h);
            else
                for (size_t r = 0; r < h; ++r)
                    std::memcpy(bits + r * pitch, data + r * 2 * w, 2 * w);
            break;
        case DR_FORMAT_UYVY4:
            for (size_t r = 0; r < h; ++r)
                std::memcpy(bits + r * pitch, data + r * 4 * w, 4 * w);
            break;
        case DR_FORMAT_RGB24TO32:
            for (size_t r = 0; r < h; ++r) {
                const uint8_t *s = data + r * 3 * w;
                uint8_t *d = bits + r * pitch;
                for (size_t x = 0; x < w; ++x) {
                    d[4 * x] = s[3 * x];
                    d[4 * x + 1] = s[3 * x + 1];
                    d[4 * x + 2] = s[3 * x + 2];
                    d[4 * x + 3] = 255;
                }
            }
            break;
        default: // the surface keeps what it had
            break;
        }
    }
    // The surface is unlocked after a refused copy too, since StretchRect cannot read a locked
    // one.
    const bool unlocked = surface->UnlockRect() == D3D_OK;
    return ok && unlocked;
}

// Lets go of everything this port holds on adapter i. Pointers are cleared as they are released,
// so a second call does no harm, and frames can be taken again afterwards because PrepareAdapter
// rebuilds the rest.
void CD3DRenderer::ReleaseAdapter(int i)
{
    CD3DShared &shared = CD3DShared::Instance();
    // PrepareAdapter calls this while its caller holds the same lock, so the lock has to be one
    // that its own thread can take again.
    CAutoLock lock(&shared.Lock());
    Adapter &a = m_adapters[i];
    shared.ReleaseEntry(i, m_port);
    ReleaseAndClear(a.backBuffer);
    ReleaseAndClear(a.savedTarget);
    // This pointer is borrowed from the shared entry and has no reference of its own, so it is
    // only forgotten.
    a.drawChain = nullptr;
    a.sceneBegun = a.targetSet = false;
    ReleaseAndClear(a.overlay);
    for (IDirect3DSurface9 *&s : a.subImages)
        ReleaseAndClear(s);
    ReleaseAndClear(a.composite);
    ReleaseAndClear(a.device);
    a.generation = 0;
}

// --- drawing ----------------------------------------------------------------

void CD3DRenderer::EndScenes()
{
    // Undoes BeginDraw on each adapter as far as it got: the scene is ended, the former render
    // target put back, then the references are dropped. The flags are cleared at the end, so a
    // repeated call finds nothing to undo.
    for (Adapter &a : m_adapters) {
        if (!a.device)
            continue;
        if (a.sceneBegun)
            a.device->EndScene();
        if (a.targetSet && a.savedTarget)
            a.device->SetRenderTarget(0, a.savedTarget);
        ReleaseAndClear(a.backBuffer);
        ReleaseAndClear(a.savedTarget);
        a.drawChain = nullptr;
        a.sceneBegun = a.targetSet = false;
    }
}

// Makes each used adapter's back buffer the render target and opens a scene there. Either they are
// all ready or the ones already begun are undone and the result is 0.
int32_t CD3DRenderer::BeginDraw()
{
    if (m_external)
        return ExternalBeginDraw();
    // Closes what an earlier BeginDraw without an EndDraw has left open; Direct3D refuses a second
    // BeginScene inside a scene.
    EndScenes();
    CD3DShared &shared = CD3DShared::Instance();
    int count = 0;
    IDirect3DSwapChain9 *chains[CD3DShared::kAdapters] = {};
    {
        // The chains are picked out under the lock, and the device calls follow without it.
        CAutoLock lock(&shared.Lock());
        count = std::min(shared.MonitorCount(), CD3DShared::kAdapters);
        for (int i = 0; i < count; ++i) {
            const Adapter &a = m_adapters[i];
            const CD3DShared::PortEntry &e = shared.Entry(i, m_port);
            // Resources of a replaced device are never drawn with.
            if (a.device && a.generation == shared.Generation(i) && e.generation == a.generation)
                chains[i] = e.swapChain;
        }
    }
    for (int i = 0; i < count; ++i) {
        Adapter &a = m_adapters[i];
        if (!a.inUse)
            continue;
        // A chain is only picked when the adapter has a device, so testing it first also protects
        // the calls through a.device.
        bool ok = chains[i] && a.device->TestCooperativeLevel() == D3D_OK &&
                  chains[i]->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &a.backBuffer) == D3D_OK &&
                  a.device->GetRenderTarget(0, &a.savedTarget) == D3D_OK;
        // The two flags record how far the sequence came, and EndScenes undoes only the steps they
        // mark.
        ok = ok && (a.targetSet = a.device->SetRenderTarget(0, a.backBuffer) == D3D_OK);
        ok = ok && (a.sceneBegun = a.device->BeginScene() == D3D_OK);
        if (!ok) {
            EndScenes();
            return 0;
        }
        // Set only after the scene has begun; InvokeDrawCallback takes it as the sign that the
        // adapter can be drawn on.
        a.drawChain = chains[i];
    }
    return 1;
}

winshim::RECT CD3DRenderer::SourceRect(int width, int height) const
{
    // Even edges: left and top rounded down, right and bottom up (within
    // the picture).
    auto down = [](int size, float f) { return static_cast<winshim::LONG>(size * static_cast<double>(f)) & ~1; };
    // For a width of 1920, a left edge of 0.1003 gives 192.58 and becomes 192, and a right edge of
    // 0.5005 gives 960.96, rounds up to 961 and becomes 962. With an odd width of 101 the full
    // right edge would become 102 and is held at 101.
    auto up = [](int size, float f) {
        const auto v = static_cast<winshim::LONG>(std::ceil(size * static_cast<double>(f)));
        return std::min<winshim::LONG>(v + (v & 1), size);
    };
    return winshim::RECT{down(width, m_source.left), down(height, m_source.top), up(width, m_source.right),
                         up(height, m_source.bottom)};
}

// Stretches the current picture over each used adapter's back buffer. It needs a successful
// BeginDraw and a frame from InputFrame; without either the result is 0.
int32_t CD3DRenderer::DrawVideo()
{
    if (m_external)
        return ExternalDrawVideo();
    CD3DShared &shared = CD3DShared::Instance();
    for (int i = 0; i < CD3DShared::kAdapters; ++i) {
        Adapter &a = m_adapters[i];
        if (!a.inUse)
            continue;
        if (!a.sceneBegun || a.device->TestCooperativeLevel() < 0)
            return 0;
        IDirect3DSurface9 *video = nullptr;
        {
            CAutoLock lock(&shared.Lock());
            video = shared.Entry(i, m_port).videoSurface;
        }
        if (!video)
            return 0;
        // With sub-images, the frame and its strips are first put side by side at their own sizes.
        // The source rectangle then cuts from the whole composite, not from the frame alone.
        if (m_multiPicture && m_subs.count > 0 && a.composite) {
            std::vector<winshim::RECT> places;
            int cw = 0, ch = 0;
            LayOutComposite(a.frameWidth, a.frameHeight, &places, &cw, &ch);
            const winshim::RECT frame{0, 0, a.frameWidth, a.frameHeight};
            if (a.device->StretchRect(video, nullptr, a.composite, &frame, D3DTEXF_LINEAR) != D3D_OK)
                return 0;
            for (int k = 0; k < m_subs.count && k < static_cast<int>(places.size()); ++k)
                if (!a.subImages[k] ||
                    a.device->StretchRect(a.subImages[k], nullptr, a.composite, &places[k], D3DTEXF_LINEAR) != D3D_OK)
                    return 0;
            const winshim::RECT source = SourceRect(a.compositeWidth, a.compositeHeight);
            if (a.device->StretchRect(a.composite, &source, a.backBuffer, nullptr, D3DTEXF_LINEAR) != D3D_OK)
                return 0;
        } else {
            // The picture fills the whole back buffer. Its place in the window is applied later,
            // when Present stretches the buffer into the destination rectangle.
            const winshim::RECT source = SourceRect(a.frameWidth, a.frameHeight);
            if (a.device->StretchRect(video, &source, a.backBuffer, nullptr, D3DTEXF_LINEAR) != D3D_OK)
                return 0;
        }
        // The overlay goes on after the picture, or the picture would cover it. Its place is a
        // fraction of the back buffer, so it moves and scales with the picture on presenting.
        if (m_subs.overlayEnabled && m_subs.overlayHasDestination && a.overlay) {
            D3DSURFACE_DESC back;
            if (a.backBuffer->GetDesc(&back) != D3D_OK)
                return 0;
            const winshim::RECT into =
                WindowRect(m_subs.overlayDestination, static_cast<int>(back.Width), static_cast<int>(back.Height));
            if (a.device->StretchRect(a.overlay, nullptr, a.backBuffer, &into, D3DTEXF_LINEAR) != D3D_OK)
                return 0;
        }
    }
    return 1;
}

// Lends the region's callback a device context of the back buffer. The callback runs once for each
// adapter being drawn on, so it may be called several times for one picture. The drawing methods
// reach the same context through m_callbackDC, which is set only while the callback runs.
int32_t CD3DRenderer::InvokeDrawCallback(DisplayRegion *region, int32_t index, int32_t /*mode*/)
{
    if (!region || !region->callback)
        return 0;
    if (m_external) {
        if (!m_extBack)
            return 0;
        winshim::HDC dc = nullptr;
        if (m_extBack->GetDC(&dc) != D3D_OK)
            return 0;
        int cw = 0, ch = 0;
        ClientSize(&cw, &ch);
        m_callbackDC = dc;
        region->callback(region->user, index, 0, dc, cw, ch);
        m_callbackDC = nullptr;
        m_extBack->ReleaseDC(dc);
        return 1;
    }
    for (int i = 0; i < CD3DShared::kAdapters; ++i) {
        Adapter &a = m_adapters[i];
        if (!a.inUse || !a.drawChain)
            continue;
        // Trouble with a device ends the loop and skips the remaining callbacks, but the result
        // stays 1.
        if (a.device->TestCooperativeLevel() != D3D_OK)
            break;
        IDirect3DSurface9 *back = nullptr;
        winshim::HDC dc = nullptr;
        if (a.drawChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK)
            break;
        if (back->GetDC(&dc) != D3D_OK) {
            back->Release();
            break;
        }
        D3DPRESENT_PARAMETERS params;
        std::memset(&params, 0, sizeof params);
        // The chain was made with a size of 0, and this returns the size that Direct3D chose for
        // it.
        a.drawChain->GetPresentParameters(&params);
        m_callbackDC = dc;
        // DrawLine picks the entry for its vertex buffer by this number.
        m_callbackAdapter = i;
        region->callback(region->user, index, 0, dc, static_cast<int32_t>(params.BackBufferWidth),
                         static_cast<int32_t>(params.BackBufferHeight));
        m_callbackDC = nullptr;
        // The context has to be given back before Direct3D can draw to or present this buffer
        // again, and GetBackBuffer added a reference that must be released as well.
        back->ReleaseDC(dc);
        back->Release();
    }
    return 1;
}

// Closes what BeginDraw opened. It may also run after a failed or absent BeginDraw, since each
// step is taken only if its flag or pointer is set.
int32_t CD3DRenderer::EndDraw()
{
    if (m_external) {
        if (m_extScene && m_extDevice)
            m_extDevice->EndScene();
        if (m_extSaved && m_extDevice)
            m_extDevice->SetRenderTarget(0, m_extSaved);
        ReleaseAndClear(m_extBack);
        ReleaseAndClear(m_extSaved);
        m_extScene = false;
        return 1;
    }
    EndScenes();
    return 1;
}

// Shows the back buffers in the given window, whose client size is used here rather than that of
// the stored window. It comes after EndDraw, as Direct3D does not present within an open scene.
int32_t CD3DRenderer::Present(DR_HWND window)
{
    if (m_external)
        return ExternalPresent(window);
    CD3DShared &shared = CD3DShared::Instance();
    int clientWidth = 0, clientHeight = 0;
    if (!winshim::IsWindow(window))
        return 0;
    winshim::RECT client;
    winshim::GetClientRect(window, &client);
    clientWidth = client.right;
    clientHeight = client.bottom;
    for (int i = 0; i < CD3DShared::kAdapters; ++i) {
        Adapter &a = m_adapters[i];
        if (!a.inUse)
            continue;
        IDirect3DSwapChain9 *chain = nullptr;
        {
            CAutoLock lock(&shared.Lock());
            const CD3DShared::PortEntry &e = shared.Entry(i, m_port);
            // The same test as in BeginDraw: a device replaced since the drawing leaves no chain
            // to present, and the result is 0.
            if (a.device && a.generation == shared.Generation(i) && e.generation == a.generation)
                chain = e.swapChain;
        }
        if (!chain || a.device->TestCooperativeLevel() != D3D_OK)
            return 0;
        // In a client area 800 wide, a destination from 0.5 to 1 covers pixels 400 to 800, and the
        // whole back buffer is scaled into it. In multi-picture mode the rectangle is left out and
        // the picture fills the client area.
        const winshim::RECT into = WindowRect(m_destination, clientWidth, clientHeight);
        if (chain->Present(nullptr, m_multiPicture ? nullptr : &into, window, nullptr, 0) != D3D_OK)
            return 0;
    }
    return 1;
}

// --- external mode ----------------------------------------------------------

int32_t CD3DRenderer::AttachExternal(IDirect3DDevice9 *device, IDirect3DSurface9 *surface, DR_HWND window)
{
    // A swap chain belongs to the device that made it, so another device marks the chain to be
    // made again. A new client size does the same below.
    if (device != m_extDevice)
        m_extDirty = true;
    // Device and surface are kept without a reference of their own, so the caller has to keep them
    // alive while drawing goes on.
    m_extDevice = device;
    m_extSurface = surface;
    m_window = window;
    int cw = 0, ch = 0;
    ClientSize(&cw, &ch);
    if (cw != m_clientWidth || ch != m_clientHeight) {
        m_clientWidth = cw;
        m_clientHeight = ch;
        m_extDirty = true;
    }
    D3DSURFACE_DESC desc;
    if (!surface || surface->GetDesc(&desc) != D3D_OK)
        return 0;
    // Decoders pad pictures to whole blocks; these heights and widths are
    // the padded forms of the common sizes.
    auto unpad = [](winshim::UINT v) -> int {
        switch (v) {
        case 128:
            return 120;
        case 368:
            return 360;
        case 1088:
            return 1080;
        case 1808:
            return 1800;
        default:
            return static_cast<int>(v);
        }
    };
    // A 1920 x 1088 surface counts as 1920 x 1080, so SourceRect leaves the eight padding rows out
    // of the picture.
    m_extWidth = unpad(desc.Width);
    m_extHeight = unpad(desc.Height);
    return 1;
}

void CD3DRenderer::ReleaseExternal()
{
    // The drawing is closed first, while the old render target can still be put back, and then the
    // chain goes.
    EndDraw();
    ReleaseAndClear(m_extChain);
    m_extDirty = true;
}

// The external counterpart of BeginDraw, with one device and one chain. The chain is made on first
// use and again after the device or the client size has changed.
int32_t CD3DRenderer::ExternalBeginDraw()
{
    if (!m_extDevice || !m_extSurface || m_extDevice->TestCooperativeLevel() != D3D_OK)
        return 0;
    ReleaseAndClear(m_extBack);
    ReleaseAndClear(m_extSaved);
    if (!m_extChain || m_extDirty) {
        ReleaseAndClear(m_extChain);
        if (!CheckProcessMemory(kDeviceResourceMemoryLimit))
            return 0;
        D3DPRESENT_PARAMETERS params;
        std::memset(&params, 0, sizeof params);
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = m_window;
        params.Windowed = 1;
        params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (m_extDevice->CreateAdditionalSwapChain(&params, &m_extChain) != D3D_OK) {
            m_extChain = nullptr;
            return 0;
        }
        // Cleared only after success, so a failed attempt is repeated at the next call.
        m_extDirty = false;
    }
    if (m_extChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &m_extBack) != D3D_OK ||
        m_extDevice->GetRenderTarget(0, &m_extSaved) != D3D_OK ||
        m_extDevice->SetRenderTarget(0, m_extBack) != D3D_OK || m_extDevice->BeginScene() != D3D_OK) {
        // The scene flag is still false here, so EndDraw only puts the former target back, if one
        // was saved, and drops the references.
        EndDraw();
        return 0;
    }
    m_extScene = true;
    return 1;
}

int32_t CD3DRenderer::ExternalDrawVideo()
{
    if (!m_extScene || m_extDevice->TestCooperativeLevel() < 0)
        return 0;
    int cw = 0, ch = 0;
    ClientSize(&cw, &ch);
    D3DSURFACE_DESC back;
    if (m_extBack->GetDesc(&back) != D3D_OK)
        return 0;
    // The source rectangle is taken from the size without padding. The destination is the client
    // area, held within the back buffer, and the destination set through SetRect plays no part.
    const winshim::RECT source = SourceRect(m_extWidth, m_extHeight);
    const winshim::RECT into{0, 0, std::min<winshim::LONG>(cw, static_cast<winshim::LONG>(back.Width)),
                             std::min<winshim::LONG>(ch, static_cast<winshim::LONG>(back.Height))};
    return m_extDevice->StretchRect(m_extSurface, &source, m_extBack, &into, D3DTEXF_LINEAR) == D3D_OK ? 1 : 0;
}

int32_t CD3DRenderer::ExternalPresent(DR_HWND window)
{
    if (!m_extChain || !m_extDevice || m_extDevice->TestCooperativeLevel() != D3D_OK)
        return 0;
    winshim::RECT client;
    if (!winshim::GetClientRect(window, &client))
        return 0;
    return m_extChain->Present(&client, &client, window, nullptr, 0) == D3D_OK ? 1 : 0;
}

// --- settings and queries ----------------------------------------------------

int32_t CD3DRenderer::SetDisplayFlag(int32_t value)
{
    // The chains are not touched here. CreateResources replaces each one at the next frame, so the
    // new interval takes effect only then.
    if (value != m_displayFlag) {
        m_displayFlag = value;
        for (Adapter &a : m_adapters)
            a.presentationDirty = true;
    }
    return 1;
}

int32_t CD3DRenderer::SetRect(const RegionRect *rect, int32_t which)
{
    // The fields run top, bottom, left, right, so this is the whole picture. A null rectangle
    // restores it.
    RegionRect value{0, 1, 0, 1};
    if (rect) {
        if (!RegionRectUsable(rect))
            return 0;
        // The edges are held between 0 and 1 before they are stored, so the pixel rectangles
        // computed from them stay within the picture and the window.
        auto clamp = [](float v) { return std::min(1.0f, std::max(0.0f, v)); };
        value = RegionRect{clamp(rect->top), clamp(rect->bottom), clamp(rect->left), clamp(rect->right)};
    }
    (which == 1 ? m_source : m_destination) = value;
    return 1;
}

// Reads just the first byte of the value, whatever the code. An unknown code or a null value gives
// 0.
int32_t CD3DRenderer::SetParam(int32_t code, const void *value)
{
    if (!value)
        return 0;
    const uint8_t byte = *static_cast<const uint8_t *>(value);
    switch (code) {
    case 0x400:
        m_external = byte != 0;
        return 1;
    case 0x401:
        // Other byte values are accepted without effect. The window, the format and the adapter
        // marks outlast the release, so the next InputFrame can build everything again.
        if (byte == 1)
            ReleaseResources();
        return 1;
    case 0x410:
        return 1;
    case 0x411:
        m_multiPicture = byte != 0;
        return 1;
    default:
        return 0;
    }
}

int32_t CD3DRenderer::QueryDriverInfo(uint32_t *record)
{
    if (!record)
        return 0;
    // Bit 0 of the first word asks for the driver's WHQL level, which goes into the seventh, so
    // the record needs at least seven words. If the adapter cannot be asked, that word keeps its
    // value and the result is still 1.
    if (record[0] & 1) {
        CD3DShared &shared = CD3DShared::Instance();
        CAutoLock lock(&shared.Lock());
        D3DADAPTER_IDENTIFIER9 id;
        if (shared.EnsureDirect3D() && shared.Direct3D()->GetAdapterIdentifier(0, 0, &id) == D3D_OK)
            record[6] = id.WHQLLevel;
    }
    return 1;
}

int32_t CD3DRenderer::GetD3DDevice(IDirect3DDevice9 **device)
{
    if (!device)
        return 0;
    CD3DShared &shared = CD3DShared::Instance();
    CAutoLock lock(&shared.Lock());
    // The device of adapter 0 is handed out without a reference being added here, and there is
    // none before the first frame has made it.
    if (!shared.Device(0))
        return 0;
    *device = shared.Device(0);
    return 1;
}

int32_t CD3DRenderer::GetDeviceState(int32_t *state)
{
    if (!state)
        return 0;
    *state = 1;
    return 1;
}

int32_t CD3DRenderer::ReleaseResources()
{
    // The order matters: open scenes are closed while their devices and saved targets still exist,
    // then each adapter's resources go, and unused devices are dropped last, once this port no
    // longer holds them.
    ReleaseExternal();
    m_drawing.Release();
    // Swapping with an empty vector gives the memory back, which clear would not promise.
    std::vector<uint8_t>().swap(m_lineStaging);
    EndScenes();
    CD3DShared &shared = CD3DShared::Instance();
    CAutoLock lock(&shared.Lock());
    for (int i = 0; i < CD3DShared::kAdapters; ++i)
        ReleaseAdapter(i);
    shared.ReleaseUnusedDevices();
    return 1;
}

// --- drawing inside the callback ---------------------------------------------

int32_t CD3DRenderer::DrawPolyline(const DR_POINTF *const *points, int32_t count, int32_t closed,
                                   const float *colour, int32_t width)
{
    int cw = 0, ch = 0;
    const bool window = ClientSize(&cw, &ch);
    // Outside a draw callback the device context is null, so this belongs inside one.
    return m_drawing.DrawPolyline(m_callbackDC, window, cw, ch, points, count, closed, colour, width);
}

int32_t CD3DRenderer::DrawRect(const RegionRect *rect, const float *, int32_t)
{
    // The edge bands go to a polygon fill that draws nothing.
    return RegionRectUsable(rect) ? 1 : 0;
}

int32_t CD3DRenderer::DrawText(const RegionRect *rect, const char *text, int32_t fontWidth, int32_t fontHeight,
                               const float *colour, int32_t)
{
    int cw = 0, ch = 0;
    ClientSize(&cw, &ch);
    return m_drawing.DrawText(m_callbackDC, cw, ch, rect, text, fontWidth, fontHeight, colour);
}

// Draws one line segment with Direct3D on the device of adapter 0, unlike the polyline and the
// text, which go through the callback's device context. A fully transparent colour gives 0.
int32_t CD3DRenderer::DrawLine(const DR_POINTF *const *points, const float *colour)
{
    if (!points || !points[0] || !points[1])
        return 0;
    const DrawColour c = ReadColour(colour);
    if (c.alpha <= 0.0f)
        return 0;
    // Finite points only, kept within what a coordinate can be.
    float xy[4];
    for (int k = 0; k < 2; ++k) {
        const float v[2] = {points[k]->x, points[k]->y};
        for (int j = 0; j < 2; ++j) {
            if (!std::isfinite(v[j]))
                return 0;
            xy[2 * k + j] = std::min(kCoordinateLimit, std::max(-kCoordinateLimit, v[j]));
        }
    }
    CD3DShared &shared = CD3DShared::Instance();
    CAutoLock lock(&shared.Lock());
    IDirect3DDevice9Ex *device = shared.Device(0);
    if (!device)
        return 0;
    CD3DShared::PortEntry &entry = shared.Entry(m_callbackAdapter, m_port);
    // The buffer is made on adapter 0's device even when the entry is another adapter's, so its
    // age is measured against generation 0.
    if (entry.lineBuffer && entry.lineGeneration != shared.Generation(0)) {
        entry.lineBuffer->Release();
        entry.lineBuffer = nullptr;
    }
    if (!entry.lineBuffer) {
        // Vertices of this kind are already in pixels of the render target and pass through no
        // matrix.
        if (device->CreateVertexBuffer(kLineBufferBytes, D3DUSAGE_WRITEONLY, D3DFVF_XYZRHW | D3DFVF_DIFFUSE,
                                       D3DPOOL_DEFAULT, &entry.lineBuffer, nullptr) != D3D_OK) {
            entry.lineBuffer = nullptr;
            return 0;
        }
        entry.lineGeneration = shared.Generation(0);
    }
    m_lineStaging.resize(kLineBufferBytes);
    // An alpha of 0.5 gives 127.5, which rounds to 128; with red 255 and no green or blue the
    // packed colour is 0x80FF0000.
    const auto alpha = static_cast<uint32_t>(std::lround(c.alpha * 255.0f));
    const uint32_t argb = (alpha << 24) | (static_cast<uint32_t>(c.red) << 16) |
                          (static_cast<uint32_t>(c.green) << 8) | static_cast<uint32_t>(c.blue);
    for (int k = 0; k < 2; ++k) {
        const float vertex[4] = {xy[2 * k], xy[2 * k + 1], 1.0f, 1.0f};
        // The second vertex starts at byte 20, with its colour at bytes 36 to 39.
        std::memcpy(&m_lineStaging[k * kLineVertexBytes], vertex, sizeof vertex);
        std::memcpy(&m_lineStaging[k * kLineVertexBytes + 16], &argb, sizeof argb);
    }
    void *target = nullptr;
    if (entry.lineBuffer->Lock(0, 2 * kLineVertexBytes, &target, D3DLOCK_DISCARD) == D3D_OK) {
        std::memcpy(target, m_lineStaging.data(), 2 * kLineVertexBytes);
        entry.lineBuffer->Unlock();
    }
    device->SetRenderState(D3DRS_MULTISAMPLEANTIALIAS, 1);
    if (c.alpha < 1.0f) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    } else {
        // Render states stay on the shared device, so blending left on by an earlier translucent
        // line has to be switched off for an opaque one.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }
    device->SetStreamSource(0, entry.lineBuffer, 0, kLineVertexBytes);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->DrawPrimitive(D3DPT_LINELIST, 0, 1);
    return 1;
}
