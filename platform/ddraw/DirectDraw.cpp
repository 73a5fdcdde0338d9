// DirectDraw 7 in software: the device table, surfaces in memory, blits
// with stretching and YUV conversion, primary surfaces over the windows.
// One lock guards the whole stand-in (GDI contexts over surfaces take it
// per drawing operation).
#include "ddraw/ddraw.h"

#include "callrecorder/CallRecorder.h"
#include "callrecorder/Injection.h"
#include "gdi/Gdi.h"
#include "winshim/ComObject.h"
#include "winshim/Window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace ddrawimpl {
namespace {

using namespace winshim;
using ddraw::testing::DeviceEntry;

// Not recursive, so code that holds it must not call anything here that takes it again, such as
// Devices() or the last Release() of a Surface. The Surface constructor and the methods ending in
// Locked rely on the caller already holding it.
std::mutex g_mutex; // every object of the stand-in
// An optional holding an empty vector differs from an empty optional: the first reports no
// devices, the second builds the table from the monitors at each call.
std::optional<std::vector<DeviceEntry>> g_devices; // empty optional: one per monitor
int g_scanLineStep = 40;
// Each Surface keeps a copy of this number, and a surface whose copy differs counts as lost.
// Raising it by one therefore loses every existing surface without a list of them.
uint64_t g_lossGeneration = 0;
int g_liveSurfaces = 0;

// Built on first use, which C++ makes thread-safe, so the order in which static objects are
// constructed does not matter.
CallRecorder::CInjections &Injections()
{
    static CallRecorder::CInjections injections;
    return injections;
}

// Asks whether a failure was queued for this operation. `*code` is written only when the result is
// true, so callers may leave it uninitialised.
bool TakeFailure(const char *operation, HRESULT *code)
{
    long value = 0;
    if (!Injections().Take(operation, &value))
        return false;
    *code = static_cast<HRESULT>(value);
    return true;
}

// Returns a copy of the table, so callers can walk it, and run callbacks over it, without holding
// g_mutex.
std::vector<DeviceEntry> Devices()
{
    {
        // The inner block gives the lock up before the monitors are enumerated, so g_mutex is not
        // held during the call into the window layer.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_devices)
            return *g_devices;
    }
    std::vector<HMONITOR> monitors;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR m, HDC, RECT *, LPARAM data) -> BOOL {
            // The callback has no captures, as a plain function pointer requires, so the vector
            // travels through the LPARAM. Returning 1 continues the enumeration.
            reinterpret_cast<std::vector<HMONITOR> *>(data)->push_back(m);
            return 1;
        },
        reinterpret_cast<LPARAM>(&monitors));
    std::vector<DeviceEntry> out;
    for (size_t i = 0; i < monitors.size(); ++i)
        out.push_back(ddraw::testing::MonitorDevice(monitors[i], static_cast<int>(i)));
    return out;
}

bool SameGuid(const GUID &a, const GUID &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

enum class Format { RGB32, RGB24, RGB16, YV12, NV12 };

// How a surface stores its pixels. The mask tells 5-6-5 (0x7E0) from 5-5-5 in RGB16; CreateSurface
// and DisplayFormat set it to 0 for the other formats.
struct PixelFormat {
    Format format;
    DWORD greenMask; // of RGB16
};

// For YV12 and NV12 the result is 1, the size of a sample in the luma plane alone; the chroma that
// follows has to be added separately.
int BytesPerPixel(Format f)
{
    switch (f) {
    case Format::RGB32:
        return 4;
    case Format::RGB24:
        return 3;
    case Format::RGB16:
        return 2;
    default:
        return 1;
    }
}

// Fills the whole record, so fields that do not apply to the format read as zero.
void Describe(const PixelFormat &pf, DDPIXELFORMAT &out)
{
    std::memset(&out, 0, sizeof out);
    out.dwSize = sizeof out;
    switch (pf.format) {
    case Format::YV12:
    case Format::NV12:
        out.dwFlags = DDPF_FOURCC;
        out.dwFourCC = pf.format == Format::YV12 ? FOURCC_YV12 : FOURCC_NV12;
        // Each pixel has 8 bits of luma, and each block of 2 by 2 pixels shares two 8-bit chroma
        // samples: 8 + 16 / 4 = 12.
        out.dwRGBBitCount = 12;
        break;
    case Format::RGB16:
        out.dwFlags = DDPF_RGB;
        out.dwRGBBitCount = 16;
        out.dwGBitMask = pf.greenMask;
        // Red sits directly above green, so the green mask decides it: 0x7E0 leaves five red bits
        // at 0xF800, and a 5-5-5 layout has them at 0x7C00.
        out.dwRBitMask = pf.greenMask == 0x7E0 ? 0xF800 : 0x7C00;
        out.dwBBitMask = 0x1F;
        break;
    default:
        out.dwFlags = DDPF_RGB;
        out.dwRGBBitCount = pf.format == Format::RGB32 ? 32 : 24;
        out.dwRBitMask = 0xFF0000;
        out.dwGBitMask = 0xFF00;
        out.dwBBitMask = 0xFF;
        break;
    }
}

// A colour as 0x00RRGGBB.
using Colour = uint32_t;

// Rounds before clamping, so 254.45 gives 254 and 255.85 gives 255. Without the clamp,
// out-of-range results would not fit the byte.
uint8_t Clamp8(double v)
{
    return static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::round(v))));
}

// BT.601 video range, as the Direct3D stand-in converts on the GPU.
Colour YuvToColour(int Y, int U, int V)
{
    // Luma loses its offset of 16/256 and is stretched to full range; chroma is centred on zero.
    // For example Y=235, U=V=128 gives red 255.85, green 254.45 and blue 256.06 before clamping,
    // so the colour is 0xFFFEFF.
    const double y = 1.1643 * (Y / 255.0 - 0.0625), u = U / 255.0 - 0.5, v = V / 255.0 - 0.5;
    return (static_cast<Colour>(Clamp8(255 * (y + 1.5958 * v))) << 16) |
           (static_cast<Colour>(Clamp8(255 * (y - 0.39173 * u - 0.81290 * v))) << 8) |
           Clamp8(255 * (y + 2.017 * u));
}


// Only carries a window handle from SetHWnd to Surface::Blt. Until a window is set the handle is
// 0, and a blit to a primary surface then succeeds without drawing.
class Clipper final : public RefCounted<IDirectDrawClipper>
{
public:
    HRESULT SetHWnd(DWORD, HWND window) override
    {
        m_window.store(window);
        return DD_OK;
    }
    HWND Window() const { return m_window.load(); }

private:
    // Atomic because SetHWnd writes it without g_mutex while a blit on another thread may be
    // reading it.
    std::atomic<HWND> m_window{0};
};

// What a surface of a device knows of the device.
struct DeviceInfo {
    RECT monitor;
};

// An off-screen surface owns its pixels; a primary surface has none and only leads Blt to window
// pixels. Pixel access is exclusive: while a surface is locked or has a device context out, Lock,
// GetDC and Blt answer DDERR_SURFACEBUSY. g_mutex protects the state, but is not held between Lock
// and Unlock.
class Surface final : public IDirectDrawSurface7
{
public:
    // Must run under g_mutex, as it reads the loss generation and changes the live count. A new
    // surface takes the current generation and so starts out not lost.
    Surface(std::shared_ptr<DeviceInfo> device, bool primary, DWORD width, DWORD height, PixelFormat pf, DWORD caps)
        : m_device(std::move(device)), m_primary(primary), m_width(width), m_height(height), m_format(pf),
          m_caps(caps), m_generation(g_lossGeneration)
    {
        ++g_liveSurfaces;
        if (!m_primary) {
            const DWORD row = (pf.format == Format::YV12 || pf.format == Format::NV12) ? width
                                                                                        : width * BytesPerPixel(pf.format);
            // Rounds the row up to a multiple of 64: 100 pixels of RGB32 need 400 bytes and get
            // 448. The pitch is thus even, so halving it for the YV12 chroma rows is exact.
            m_pitch = (row + 63) / 64 * 64;
            // Chroma heights round up so that an odd last row still has its samples. A 320 by 240
            // YV12 surface takes 320 * 240 = 76800 bytes of luma and two planes of 160 * 120 =
            // 19200, together 115200.
            size_t bytes = static_cast<size_t>(m_pitch) * height;
            if (pf.format == Format::YV12)
                bytes += 2 * static_cast<size_t>(m_pitch / 2) * ((height + 1) / 2);
            else if (pf.format == Format::NV12)
                bytes += static_cast<size_t>(m_pitch) * ((height + 1) / 2);
            m_memory.assign(bytes, 0);
        }
    }

    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0) {
            // The destructor changes the live count and drops the clipper, so it needs the lock.
            // The caller must not hold g_mutex when giving up the last reference. The mutex is
            // global, so unlocking it after the delete is valid.
            std::lock_guard<std::mutex> lock(g_mutex);
            delete this;
        }
        return left;
    }

    HRESULT Blt(RECT *destRect, IDirectDrawSurface7 *source, RECT *sourceRect, DWORD, DDBLTFX *) override;

    HRESULT GetDC(HDC *dc) override
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A device context can only be had over 24-bit and 32-bit memory; a primary surface has no
        // memory to offer.
        if (!dc || m_primary || (m_format.format != Format::RGB32 && m_format.format != Format::RGB24))
            return DDERR_UNSUPPORTED;
        if (LostLocked())
            return DDERR_SURFACELOST;
        if (m_locked || m_dc)
            return DDERR_SURFACEBUSY;
        // The context draws straight into m_memory, which keeps its size and address after
        // construction. It receives g_mutex to take for each drawing operation, so it does not run
        // alongside a blit. If creation fails, m_dc stays null and the surface is not left busy.
        m_dc = gdi::CreateSurfaceDC(gdi::PixelSurface{m_memory.data(), static_cast<int>(m_width),
                                                      static_cast<int>(m_height), static_cast<int>(m_pitch),
                                                      BytesPerPixel(m_format.format) * 8},
                                    nullptr, &g_mutex);
        *dc = m_dc;
        return m_dc ? DD_OK : DDERR_GENERIC;
    }

    HRESULT ReleaseDC(HDC dc) override
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Only the context handed out by GetDC is accepted. There is no test for loss here, so a
        // context can be given back after the surface was lost.
        if (!m_dc || dc != m_dc)
            return DDERR_INVALIDPARAMS;
        gdi::DeleteSurfaceDC(m_dc);
        m_dc = nullptr;
        return DD_OK;
    }

    HRESULT GetSurfaceDesc(DDSURFACEDESC2 *desc) override
    {
        if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2))
            return DDERR_INVALIDPARAMS;
        std::lock_guard<std::mutex> lock(g_mutex);
        // No address is given out here; the caller gets one only through Lock, which also marks
        // the surface busy.
        FillDesc(*desc, nullptr);
        return DD_OK;
    }

    HRESULT IsLost() override
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        return LostLocked() ? DDERR_SURFACELOST : DD_OK;
    }

    HRESULT Lock(RECT *rect, DDSURFACEDESC2 *desc, DWORD, HANDLE) override
    {
        // Only the whole surface can be locked, so a rectangle is refused. The size field must be
        // filled in by the caller beforehand, as a check that both sides mean the same record.
        if (rect || !desc || desc->dwSize != sizeof(DDSURFACEDESC2))
            return DDERR_INVALIDPARAMS;
        std::lock_guard<std::mutex> lock(g_mutex);
        if (m_primary)
            return DDERR_UNSUPPORTED;
        if (LostLocked())
            return DDERR_SURFACELOST;
        if (m_locked || m_dc)
            return DDERR_SURFACEBUSY;
        // The flag outlives this call's hold on g_mutex and keeps blits and device contexts away
        // until Unlock. The address in the description points at the top left pixel.
        m_locked = true;
        FillDesc(*desc, m_memory.data());
        return DD_OK;
    }

    HRESULT Restore() override
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A surface that is not lost keeps its content. A lost one comes back with zero bytes,
        // which is black in the RGB formats but green, 0x008700, when YV12 or NV12 is converted.
        if (LostLocked()) {
            std::fill(m_memory.begin(), m_memory.end(), 0);
            m_generation = g_lossGeneration;
        }
        return DD_OK;
    }

    HRESULT SetClipper(IDirectDrawClipper *clipper) override
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // The new reference is taken before the old one is dropped, so setting the same clipper
        // again cannot destroy it in between. Null removes the clipper.
        if (clipper)
            clipper->AddRef();
        if (m_clipper)
            m_clipper->Release();
        m_clipper = static_cast<Clipper *>(clipper);
        return DD_OK;
    }

    HRESULT Unlock(RECT *) override
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!m_locked)
            return DDERR_NOTLOCKED;
        m_locked = false;
        return DD_OK;
    }

private:
    // Runs from Release with g_mutex held. A context that was never released is deleted here,
    // because it points into the memory about to go.
    ~Surface()
    {
        --g_liveSurfaces;
        if (m_dc)
            gdi::DeleteSurfaceDC(m_dc);
        if (m_clipper)
            m_clipper->Release();
    }

    // The caller holds g_mutex, which guards the global generation.
    bool LostLocked() const { return m_generation != g_lossGeneration; }

    void FillDesc(DDSURFACEDESC2 &desc, void *bits) const
    {
        std::memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
        desc.dwWidth = m_width;
        desc.dwHeight = m_height;
        desc.lPitch = static_cast<LONG>(m_pitch);
        desc.lpSurface = bits;
        desc.ddsCaps.dwCaps = m_caps;
        Describe(m_format, desc.ddpfPixelFormat);
    }

    // Fetches one pixel as 0x00RRGGBB whatever the storage format. Coordinates are not checked;
    // Blt validates its source rectangle first. Not for a primary surface, whose memory is empty.
    Colour Read(DWORD x, DWORD y) const
    {
        const uint8_t *base = m_memory.data();
        switch (m_format.format) {
        case Format::YV12: {
            // The V plane comes first after the luma, then U, each with rows of half the pitch. In
            // a 320 by 240 surface V starts at 76800 and U at 96000; pixel (5, 3) uses sample 2 of
            // chroma row 1, at offset 162 in both planes.
            const size_t ch = (m_height + 1) / 2, half = m_pitch / 2;
            const uint8_t *v = base + static_cast<size_t>(m_pitch) * m_height;
            const uint8_t *u = v + half * ch;
            return YuvToColour(base[y * m_pitch + x], u[(y / 2) * half + x / 2], v[(y / 2) * half + x / 2]);
        }
        case Format::NV12: {
            // Chroma rows have the full pitch and hold U and V side by side, so x is rounded down
            // to even: pixels 4 and 5 both use bytes 4 and 5 of the row.
            const uint8_t *uv = base + static_cast<size_t>(m_pitch) * m_height + (y / 2) * m_pitch + (x / 2) * 2;
            return YuvToColour(base[y * m_pitch + x], uv[0], uv[1]);
        }
        case Format::RGB16: {
            const uint8_t *p = base + y * m_pitch + x * 2;
            const unsigned v = p[0] | (p[1] << 8);
            const bool g6 = m_format.greenMask == 0x7E0;
            const unsigned r = g6 ? (v >> 11) & 0x1F : (v >> 10) & 0x1F, g = g6 ? (v >> 5) & 0x3F : (v >> 5) & 0x1F,
                           b = v & 0x1F;
            // Scales each field to the full 0 to 255 instead of shifting, so the largest value, 31
            // or 63, becomes exactly 255. A red of 16 becomes 16 * 255 / 31 = 131.
            return ((r * 255 / 31) << 16) | ((g * 255 / (g6 ? 63 : 31)) << 8) | (b * 255 / 31);
        }
        default: {
            const uint8_t *p = base + y * m_pitch + x * BytesPerPixel(m_format.format);
            return (static_cast<Colour>(p[2]) << 16) | (p[1] << 8) | p[0];
        }
        }
    }

    // Stores one colour in an RGB format. Blt turns away YV12 and NV12 targets beforehand, so
    // there is no case for them here.
    void Write(DWORD x, DWORD y, Colour c)
    {
        uint8_t *p = m_memory.data() + y * m_pitch + x * BytesPerPixel(m_format.format);
        const unsigned r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        switch (m_format.format) {
        case Format::RGB16: {
            const bool g6 = m_format.greenMask == 0x7E0;
            // Drops the low bits of each channel: red 131 becomes 131 >> 3 = 16, the same field
            // value that Read expands to 131.
            const unsigned v = g6 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3) : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
            p[0] = static_cast<uint8_t>(v);
            p[1] = static_cast<uint8_t>(v >> 8);
            break;
        }
        case Format::RGB32:
            p[3] = 0;
            [[fallthrough]];
        default:
            p[0] = static_cast<uint8_t>(b);
            p[1] = static_cast<uint8_t>(g);
            p[2] = static_cast<uint8_t>(r);
            break;
        }
    }

    // Starts at 1, the reference that CreateSurface hands to its caller.
    std::atomic<ULONG> m_refs{1};
    std::shared_ptr<DeviceInfo> m_device;
    bool m_primary;
    DWORD m_width, m_height;
    PixelFormat m_format;
    DWORD m_caps;
    DWORD m_pitch = 0;
    std::vector<uint8_t> m_memory;
    uint64_t m_generation;
    bool m_locked = false;
    HDC m_dc = nullptr;
    // Holds a reference of its own, dropped when the clipper is replaced or the surface destroyed.
    Clipper *m_clipper = nullptr;
};

// Shrinks `a` to the part shared with `b` and tells whether anything is left. When it returns
// false, `a` may be inverted and must not be used.
bool Intersect(RECT &a, const RECT &b)
{
    a.left = std::max(a.left, b.left);
    a.top = std::max(a.top, b.top);
    a.right = std::min(a.right, b.right);
    a.bottom = std::min(a.bottom, b.bottom);
    return a.left < a.right && a.top < a.bottom;
}

HRESULT Surface::Blt(RECT *destRect, IDirectDrawSurface7 *sourceSurface, RECT *sourceRect, DWORD, DDBLTFX *)
{
    // The cast relies on the source being a Surface of this implementation. A primary source is
    // refused because it has no pixels to read, and a surface cannot be copied onto itself.
    auto *src = static_cast<Surface *>(sourceSurface);
    if (!src || src == this || src->m_primary)
        return DDERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (LostLocked() || src->LostLocked())
        return DDERR_SURFACELOST;
    if (m_locked || m_dc || src->m_locked || src->m_dc)
        return DDERR_SURFACEBUSY;
    if (!m_primary && (m_format.format == Format::YV12 || m_format.format == Format::NV12))
        return DDERR_UNSUPPORTED;
    const RECT s = sourceRect ? *sourceRect : RECT{0, 0, static_cast<LONG>(src->m_width), static_cast<LONG>(src->m_height)};
    const RECT d = destRect ? *destRect : RECT{0, 0, static_cast<LONG>(m_width), static_cast<LONG>(m_height)};
    // The source rectangle must lie inside its surface, as Read does no checking. The target only
    // has to be non-empty here: off-screen targets get a bounds test below, and primary ones are
    // clipped.
    if (s.left < 0 || s.top < 0 || s.left >= s.right || s.top >= s.bottom ||
        s.right > static_cast<LONG>(src->m_width) || s.bottom > static_cast<LONG>(src->m_height) || d.left >= d.right ||
        d.top >= d.bottom)
        return DDERR_INVALIDRECT;
    const int64_t sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
    // Maps the centre of a target pixel to the source, in 64-bit whole numbers. Shrinking 4 pixels
    // to 2 picks 1 and 3; widening 2 to 4 picks 0, 0, 1, 1. The largest offset is (2 * dw - 1) *
    // sw / (2 * dw), which is below sw, so reads stay inside the source rectangle.
    auto sourceX = [&](int64_t x) { return static_cast<DWORD>(s.left + (2 * (x - d.left) + 1) * sw / (2 * dw)); };
    auto sourceY = [&](int64_t y) { return static_cast<DWORD>(s.top + (2 * (y - d.top) + 1) * sh / (2 * dh)); };

    if (!m_primary) {
        if (d.left < 0 || d.top < 0 || d.right > static_cast<LONG>(m_width) || d.bottom > static_cast<LONG>(m_height))
            return DDERR_INVALIDRECT;
        for (int64_t y = d.top; y < d.bottom; ++y)
            for (int64_t x = d.left; x < d.right; ++x)
                Write(static_cast<DWORD>(x), static_cast<DWORD>(y), src->Read(sourceX(x), sourceY(y)));
        return DD_OK;
    }
    // The primary surface: its device's monitor, seen through the clipper's window.
    const HWND window = m_clipper ? m_clipper->Window() : 0;
    std::shared_ptr<WindowPixels> pixels = window ? GetWindowPixels(window) : nullptr;
    POINT origin{0, 0};
    if (!pixels || !ClientToScreen(window, &origin))
        return DD_OK; // nothing of ours on the screen to draw into
    const RECT &monitor = m_device->monitor;
    // The target rectangle counts from the monitor's corner and is moved to desktop coordinates
    // here. On a monitor whose left edge is 1920, a target left of 100 becomes 2020; in a window
    // with its client area at 2000 that is column 20.
    RECT clip{d.left + monitor.left, d.top + monitor.top, d.right + monitor.left, d.bottom + monitor.top};
    // Taken while g_mutex is already held, so code needing both locks must take them in this order
    // to avoid a deadlock.
    std::lock_guard<std::mutex> pixelLock(pixels->mutex);
    if (!Intersect(clip, monitor) ||
        !Intersect(clip, RECT{origin.x, origin.y, origin.x + pixels->width, origin.y + pixels->height}))
        return DD_OK;
    for (int64_t y = clip.top; y < clip.bottom; ++y) {
        uint32_t *row = pixels->pixels.data() + (y - origin.y) * pixels->width;
        // The source position is computed from the unclipped target rectangle, so a partly hidden
        // picture is cut off and not squeezed into the visible part.
        for (int64_t x = clip.left; x < clip.right; ++x)
            row[x - origin.x] = src->Read(sourceX(x - monitor.left), sourceY(y - monitor.top));
    }
    return DD_OK;
}

// Works from its own copy of the table entry, so later changes to the device table do not affect a
// device that already exists.
class DirectDraw final : public RefCounted<IDirectDraw7>
{
public:
    explicit DirectDraw(const DeviceEntry &entry) : m_entry(entry), m_info(std::make_shared<DeviceInfo>())
    {
        // The primary screen serves as fallback when the entry names no monitor or the query
        // fails. The rectangle is read once, at creation.
        m_info->monitor = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        MONITORINFO mi;
        mi.cbSize = sizeof mi;
        if (entry.monitor && GetMonitorInfoA(entry.monitor, &mi))
            m_info->monitor = mi.rcMonitor;
    }

    HRESULT CreateClipper(DWORD, IDirectDrawClipper **clipper, void *) override
    {
        if (!clipper)
            return DDERR_INVALIDPARAMS;
        *clipper = new Clipper();
        return DD_OK;
    }

    HRESULT CreateSurface(DDSURFACEDESC2 *desc, IDirectDrawSurface7 **out, void *) override
    {
        if (!desc || !out || desc->dwSize != sizeof(DDSURFACEDESC2) || !(desc->dwFlags & DDSD_CAPS))
            return DDERR_INVALIDPARAMS;
        *out = nullptr;
        HRESULT code;
        // Asked before g_mutex is taken and before the description is examined further, so a
        // queued failure is used up even by a request that would have been refused anyway.
        if (TakeFailure("CreateSurface", &code))
            return code;
        std::lock_guard<std::mutex> lock(g_mutex);
        const DWORD caps = desc->ddsCaps.dwCaps;
        if (caps & DDSCAPS_PRIMARYSURFACE) {
            *out = new Surface(m_info, true, static_cast<DWORD>(m_info->monitor.right - m_info->monitor.left),
                               static_cast<DWORD>(m_info->monitor.bottom - m_info->monitor.top), DisplayFormat(), caps);
            return DD_OK;
        }
        // The size limit also keeps offsets within 32 bits: 16384 rows of 16384 * 4 = 65536 bytes
        // are 1 GiB, so the DWORD sums in Read and Write cannot wrap.
        if (!(caps & DDSCAPS_OFFSCREENPLAIN) || !(desc->dwFlags & DDSD_WIDTH) || !(desc->dwFlags & DDSD_HEIGHT) ||
            desc->dwWidth == 0 || desc->dwHeight == 0 || desc->dwWidth > 16384 || desc->dwHeight > 16384)
            return DDERR_INVALIDPARAMS;
        // Without a pixel format in the description, the surface takes that of the display.
        PixelFormat pf = DisplayFormat();
        if (desc->dwFlags & DDSD_PIXELFORMAT) {
            const DDPIXELFORMAT &f = desc->ddpfPixelFormat;
            if (f.dwFlags & DDPF_FOURCC) {
                // The code must be in this device's list and also be one that Surface can store,
                // so listing some other code in the table does not make it creatable.
                const bool listed = std::find(m_entry.fourCCs.begin(), m_entry.fourCCs.end(), f.dwFourCC) != m_entry.fourCCs.end();
                if (!listed || (f.dwFourCC != FOURCC_YV12 && f.dwFourCC != FOURCC_NV12))
                    return DDERR_INVALIDPIXELFORMAT;
                pf = PixelFormat{f.dwFourCC == FOURCC_YV12 ? Format::YV12 : Format::NV12, 0};
            } else if (f.dwFlags & DDPF_RGB) {
                // The bit count and, for 16 bits, the green mask decide; the red and blue masks
                // are not looked at.
                if (f.dwRGBBitCount == 32)
                    pf = PixelFormat{Format::RGB32, 0};
                else if (f.dwRGBBitCount == 24)
                    pf = PixelFormat{Format::RGB24, 0};
                else if (f.dwRGBBitCount == 16 && (f.dwGBitMask == 0x7E0 || f.dwGBitMask == 0x3E0))
                    pf = PixelFormat{Format::RGB16, f.dwGBitMask};
                else
                    return DDERR_INVALIDPIXELFORMAT;
            } else {
                return DDERR_INVALIDPIXELFORMAT;
            }
        }
        *out = new Surface(m_info, false, desc->dwWidth, desc->dwHeight, pf, caps);
        return DD_OK;
    }

    HRESULT GetCaps(DDCAPS *driver, DDCAPS *) override
    {
        if (!driver || driver->dwSize != sizeof(DDCAPS))
            return DDERR_INVALIDPARAMS;
        std::memset(driver, 0, sizeof *driver);
        driver->dwSize = sizeof *driver;
        driver->dwCaps = m_entry.caps;
        driver->dwFXCaps = m_entry.fxCaps;
        driver->dwMaxVisibleOverlays = 1;
        driver->dwNumFourCCCodes = static_cast<DWORD>(m_entry.fourCCs.size());
        return DD_OK;
    }

    HRESULT GetDisplayMode(DDSURFACEDESC2 *desc) override
    {
        if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2))
            return DDERR_INVALIDPARAMS;
        std::memset(desc, 0, sizeof *desc);
        desc->dwSize = sizeof *desc;
        desc->dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        desc->dwWidth = static_cast<DWORD>(m_info->monitor.right - m_info->monitor.left);
        desc->dwHeight = static_cast<DWORD>(m_info->monitor.bottom - m_info->monitor.top);
        desc->dwRefreshRate = 60;
        Describe(DisplayFormat(), desc->ddpfPixelFormat);
        return DD_OK;
    }

    HRESULT GetFourCCCodes(DWORD *count, DWORD *codes) override
    {
        if (!count)
            return DDERR_INVALIDPARAMS;
        // The count returned is the full number even if fewer codes were copied: with two codes
        // and room for one, one is written and the count becomes 2. Passing null for the codes
        // asks for the number alone.
        const DWORD n = static_cast<DWORD>(m_entry.fourCCs.size());
        if (codes)
            std::copy_n(m_entry.fourCCs.begin(), std::min(*count, n), codes);
        *count = n;
        return DD_OK;
    }

    // The beam moves a fixed number of lines per call; below the display it
    // is in the vertical blank for a while, then starts again at the top.
    HRESULT GetScanLine(DWORD *line) override
    {
        if (!line)
            return DDERR_INVALIDPARAMS;
        std::lock_guard<std::mutex> lock(g_mutex);
        const DWORD height = static_cast<DWORD>(m_info->monitor.bottom - m_info->monitor.top);
        m_scanLine += static_cast<DWORD>(g_scanLineStep);
        if (m_scanLine >= height + 45)
            m_scanLine %= height + 45;
        if (m_scanLine >= height)
            return DDERR_VERTICALBLANKINPROGRESS;
        *line = m_scanLine;
        return DD_OK;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD flags) override { return (flags & DDSCL_NORMAL) ? DD_OK : DDERR_INVALIDPARAMS; }

    HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER2 *id, DWORD) override
    {
        if (!id)
            return DDERR_INVALIDPARAMS;
        std::memset(id, 0, sizeof *id);
        // Names too long for the fixed arrays are cut off, and the result still ends in a zero.
        std::snprintf(id->szDriver, sizeof id->szDriver, "%s", m_entry.driver.c_str());
        std::snprintf(id->szDescription, sizeof id->szDescription, "%s", m_entry.description.c_str());
        id->guidDeviceIdentifier = m_entry.guid;
        id->dwWHQLLevel = m_entry.whqlLevel;
        return DD_OK;
    }

private:
    ~DirectDraw() override = default;

    PixelFormat DisplayFormat() const
    {
        // A depth other than 16 or 24 is treated as 32 bits.
        switch (m_entry.bitsPerPixel) {
        case 16:
            return PixelFormat{Format::RGB16, m_entry.greenMask};
        case 24:
            return PixelFormat{Format::RGB24, 0};
        default:
            return PixelFormat{Format::RGB32, 0};
        }
    }

    DeviceEntry m_entry;
    std::shared_ptr<DeviceInfo> m_info;
    // Guarded by g_mutex, together with the global step.
    DWORD m_scanLine = 0;
};

} // namespace
} // namespace ddrawimpl

using namespace ddrawimpl;

extern "C" HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void *context, winshim::DWORD)
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    // The loop runs over a copy with no lock held, so the callback may itself create a device. The
    // pointers it receives are valid only during the enumeration. A callback returning 0 ends it
    // early, and the result is still DD_OK.
    for (DeviceEntry &d : Devices()) {
        if (!callback(d.hasGuid ? &d.guid : nullptr, &d.description[0], &d.driver[0], context, d.monitor))
            break;
    }
    return DD_OK;
}

extern "C" HRESULT DirectDrawCreateEx(winshim::GUID *guid, void **out, const winshim::GUID *iid, void *)
{
    if (!out || !iid || !SameGuid(*iid, IID_IDirectDraw7))
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    const std::vector<DeviceEntry> devices = Devices();
    // The table size stands for "not found". The first match wins: an entry with the same GUID,
    // or, for a null GUID, the first entry that has none.
    size_t place = devices.size();
    for (size_t i = 0; i < devices.size() && place == devices.size(); ++i)
        if (guid ? devices[i].hasGuid && SameGuid(devices[i].guid, *guid) : !devices[i].hasGuid)
            place = i;
    if (!guid && place == devices.size() && !devices.empty())
        place = 0; // the primary display driver is the first device
    // Recorded before any failure is decided, so failed attempts appear too; an unknown GUID is
    // recorded with the table size as its place.
    CallRecorder::Record("DirectDraw", "DirectDrawCreateEx", std::to_string(place));
    HRESULT code;
    if (TakeFailure("DirectDrawCreateEx", &code))
        return code;
    if (place == devices.size() || devices[place].failsCreation)
        return DDERR_INVALIDPARAMS;
    *out = static_cast<IDirectDraw7 *>(new DirectDraw(devices[place]));
    return DD_OK;
}

namespace ddraw {
namespace testing {
void SetDevices(const std::vector<DeviceEntry> &devices)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_devices = devices;
}

void UseMonitorDevices()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_devices.reset();
}

DeviceEntry MonitorDevice(winshim::HMONITOR monitor, int place)
{
    DeviceEntry entry;
    // The first monitor gets 0x51A7D001, the second 0x51A7D002. The entry keeps hasGuid set, so in
    // the default table a null GUID finds no match and DirectDrawCreateEx falls back to the first
    // device.
    entry.guid = winshim::GUID{0x51A7D000u + static_cast<winshim::DWORD>(place) + 1, 0x7a1d, 0x4e11, {0, 0, 0, 0, 0, 0, 0, 1}};
    entry.description = "Stand-in display " + std::to_string(place + 1);
    entry.monitor = monitor;
    return entry;
}

void LoseSurfaces()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Surfaces notice at their next check; a lock or device context already out stays out and can
    // still be given back.
    ++g_lossGeneration;
}

void SetScanLineStep(int lines)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // At least 1, so the beam keeps moving; a negative step would turn into a huge number when
    // cast to DWORD.
    g_scanLineStep = std::max(lines, 1);
}

void FailNext(const std::string &operation, HRESULT code, int times)
{
    // The name must match the one passed to TakeFailure exactly.
    Injections().Inject(operation, code, times);
}

int LiveSurfaces()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_liveSurfaces;
}

// Restores the table and the step and drops queued failures. The loss generation and the live
// count carry on, as they describe surfaces that may still exist.
void Reset()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_devices.reset();
        g_scanLineStep = 40;
    }
    Injections().Clear();
}
} // namespace testing
} // namespace ddraw
