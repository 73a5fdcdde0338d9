/*
 * Shows frames through DirectDraw, or through GDI when the device list is empty. InputFrame writes
 * the picture, overlay and sub-images into surfaces of each served device; Present works out which
 * monitors the window touches, and ShowOnDevice composes a back surface there and blits it to the
 * shared primary. Init must come first, as it builds one record per device, matched to the list by
 * index. Present also decides which devices the next InputFrame serves. Surfaces and records are
 * guarded by m_lock, and the process lock is taken inside it, not the other way round.
 */
#include "DisplayRender/DDrawRenderer.h"

#include "DisplayRender/ComHelpers.h"
#include "DisplayRender/FrameCopy.h"
#include "ImageProc/ImageProc.h"
#include "winshim/SysInfo.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// Chooses the depth of overlay surfaces in CreateSurface. If the version cannot be read the answer
// is false, which gives 16 bits.
bool SystemAfterTen()
{
    winshim::OSVERSIONINFOEXA info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    return winshim::GetVersionExA(&info) && info.dwMajorVersion > 10;
}

// An RGB format of that depth (16 bits: R5G6B5), or with a code a YUV one.
DDPIXELFORMAT Format(winshim::DWORD bits, winshim::DWORD fourCC = 0)
{
    DDPIXELFORMAT f;
    std::memset(&f, 0, sizeof f);
    f.dwSize = sizeof f;
    // A YUV format is named by its code alone, so its colour masks stay zero. 24 and 32 bits share
    // the same byte masks, while 16 bits splits into 5, 6 and 5.
    f.dwFlags = fourCC ? DDPF_FOURCC : DDPF_RGB;
    f.dwFourCC = fourCC;
    f.dwRGBBitCount = bits;
    if (!fourCC) {
        f.dwRBitMask = bits == 16 ? 0xF800 : 0xFF0000;
        f.dwGBitMask = bits == 16 ? 0x7E0 : 0xFF00;
        f.dwBBitMask = bits == 16 ? 0x1F : 0xFF;
    }
    return f;
}

// A region rectangle against a size, edges truncated.
winshim::RECT Scaled(const RegionRect &r, int width, int height)
{
    // The product is taken in double and cut towards zero: 0.5 of a width of 353 is 176.5, which
    // gives 176.
    auto at = [](int size, float f) { return static_cast<winshim::LONG>(size * static_cast<double>(f)); };
    return winshim::RECT{at(width, r.left), at(height, r.top), at(width, r.right), at(height, r.bottom)};
}

} // namespace

CDDrawRenderer::CDDrawRenderer(int /*portIndex*/)
{
    // Counted in before the first Get, so the list cannot be deleted while this renderer exists.
    CDDrawDeviceList::AddRenderer();
}

CDDrawRenderer::~CDDrawRenderer()
{
    // The surfaces go first, because RemoveRenderer may destroy the devices they were made on.
    ReleaseResources();
    CDDrawDeviceList::RemoveRenderer();
}

int32_t CDDrawRenderer::Init(uint32_t formatFlags)
{
    // Stored before OpenDevices, which picks the surface types from it.
    m_formatFlags = formatFlags;
    return OpenDevices() == DDR_OK ? 1 : 0;
}

int32_t CDDrawRenderer::OpenDevices()
{
    CAutoLock own(&m_lock);
    // The records and their types last until CloseDevices clears m_opened.
    if (m_opened)
        return DDR_OK;
    int32_t code = DDR_OK;
    CDDrawDeviceList *list = CDDrawDeviceList::Get(&code);
    if (!list)
        return DDR_CALL_FAILED;
    m_records.clear();
    m_desktop = winshim::RECT{0, 0, 0, 0};
    bool anyMonitor = false;
    for (int i = 0; i < list->Count(); ++i) {
        CDDrawDeviceList::Device &device = list->At(i);
        auto record = std::make_unique<DeviceRecord>();
        DDSURFACEDESC2 mode;
        std::memset(&mode, 0, sizeof mode);
        mode.dwSize = sizeof mode;
        // If the display mode cannot be read, bits stays 0 and the display type becomes kTypeNone.
        winshim::DWORD bits = 0, green = 0;
        if (device.directDraw->GetDisplayMode(&mode) == DD_OK) {
            record->displayWidth = static_cast<int>(mode.dwWidth);
            record->displayHeight = static_cast<int>(mode.dwHeight);
            bits = mode.ddpfPixelFormat.dwRGBBitCount;
            green = mode.ddpfPixelFormat.dwGBitMask;
        }
        // YUV surfaces when the device blits, converts and scales both ways.
        const winshim::DWORD all = CDDrawDeviceList::kCapBlt | CDDrawDeviceList::kCapBltFourCC |
                                   CDDrawDeviceList::kCapShrinkX | CDDrawDeviceList::kCapShrinkY |
                                   CDDrawDeviceList::kCapStretchX | CDDrawDeviceList::kCapStretchY;
        // Capability bits alone do not prove that a YUV surface can be made, so a small one is
        // created in video memory and released at once. Failure falls back to the display's own
        // RGB type.
        if ((device.capability & all) == all && (m_formatFlags == DR_FORMAT_YV12 || m_formatFlags == DR_FORMAT_NV12)) {
            IDirectDrawSurface7 *probe = nullptr;
            if (CreateSurface(device, m_formatFlags == DR_FORMAT_YV12 ? kTypeYv12 : kTypeNv12, true, 352, 288, &probe) ==
                DDR_OK) {
                probe->Release();
                record->hardwareYuv = true;
            }
        }
        // A 16-bit display counts only with the green mask 0x7E0, that is 5-6-5; a 5-5-5 mode
        // gives kTypeNone.
        record->displayType = bits == 16 ? (green == 0x7E0 ? kType565 : kTypeNone)
                              : bits == 24 ? kTypeRgb24
                              : bits == 32 ? kTypeRgb32
                                           : kTypeNone;
        // type is the format of the frame and sub-image surfaces, displayType that of the back
        // surface. On a 16-bit display without YUV support type is kType565, which WriteFrameTo
        // refuses.
        record->type = record->hardwareYuv ? (m_formatFlags == DR_FORMAT_YV12 ? kTypeYv12 : kTypeNv12)
                                           : record->displayType;
        record->initialType = record->type;
        if (device.hasMonitorInfo) {
            winshim::RECT m;
            {
                // Another port's Present refreshes the shared record under this lock.
                CAutoLock process(&CDDrawDeviceList::ProcessLock());
                m = device.monitorInfo.rcMonitor;
            }
            if (!anyMonitor)
                m_desktop = m;
            // The first monitor replaces the zero rectangle, so the point (0, 0) is not drawn into
            // the union by itself. Monitors spanning 0 to 1920 and 1920 to 3200 give a desktop
            // from 0 to 3200.
            m_desktop = winshim::RECT{std::min(m_desktop.left, m.left), std::min(m_desktop.top, m.top),
                                      std::max(m_desktop.right, m.right), std::max(m_desktop.bottom, m.bottom)};
            anyMonitor = true;
        }
        m_records.push_back(std::move(record));
    }
    // With one device or none, the primary screen's size is used instead of the monitor record.
    if (list->Count() <= 1)
        m_desktop = winshim::RECT{0, 0, winshim::GetSystemMetrics(winshim::SM_CXSCREEN),
                                  winshim::GetSystemMetrics(winshim::SM_CYSCREEN)};
    m_opened = true;
    return DDR_OK;
}

void CDDrawRenderer::CloseDevices()
{
    // InputFrame calls this with m_lock already held, so the lock has to be re-entrant. The
    // surfaces are released before the records that hold their pointers are dropped; the devices
    // belong to the shared list and stay.
    CAutoLock own(&m_lock);
    for (std::unique_ptr<DeviceRecord> &r : m_records) {
        ReleaseAndClear(r->frame);
        ReleaseAndClear(r->back);
        ReleaseAndClear(r->overlay);
        for (IDirectDrawSurface7 *&s : r->subImages)
            ReleaseAndClear(s);
    }
    m_records.clear();
    m_opened = false;
}

int32_t CDDrawRenderer::ReleaseResources()
{
    // Once closed, InputFrame and Present return 0 on DirectDraw devices until Init opens the
    // records again.
    CloseDevices();
    m_drawing.Release();
    return 1;
}

int32_t CDDrawRenderer::CreateSurface(CDDrawDeviceList::Device &device, int type, bool videoMemory, int width,
                                      int height, IDirectDrawSurface7 **surface)
{
    // Makes an off-screen surface in the pixel format of the given type. Callers ask for video
    // memory only for YUV surfaces; RGB frames, overlays and the back surface are in system
    // memory.
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<winshim::DWORD>(width);
    desc.dwHeight = static_cast<winshim::DWORD>(height);
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | (videoMemory ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
    switch (type) {
    case kType565:
        desc.ddpfPixelFormat = Format(16);
        break;
    case kTypeYv12:
        desc.ddpfPixelFormat = Format(12, FOURCC_YV12);
        break;
    case kTypeOverlay:
        // WriteSurface reads the depth back from the locked surface, so it follows whichever
        // choice is made here.
        desc.ddpfPixelFormat = Format(SystemAfterTen() ? 24 : 16);
        break;
    case kTypeRgb32:
        desc.ddpfPixelFormat = Format(32);
        break;
    case kTypeRgb24:
        desc.ddpfPixelFormat = Format(24);
        break;
    case kTypeNv12:
        desc.ddpfPixelFormat = Format(12, FOURCC_NV12);
        break;
    // kTypeNone ends here, before DirectDraw is called.
    default:
        return DDR_BAD_ARGUMENT;
    }
    *surface = nullptr;
    if (device.directDraw->CreateSurface(&desc, surface, nullptr) != DD_OK) {
        *surface = nullptr;
        return DDR_CALL_FAILED;
    }
    return DDR_OK;
}

void CDDrawRenderer::RestoreAll(CDDrawDeviceList::Device &device, DeviceRecord &record)
{
    // Restore gives a lost surface its memory back but not its pixels, so callers fail the current
    // call and wait for a new frame. The renderer's own surfaces rely on the caller holding
    // m_lock; the primary is shared and needs the process lock.
    for (IDirectDrawSurface7 *s : {record.frame, record.back, record.overlay})
        if (s)
            s->Restore();
    for (IDirectDrawSurface7 *s : record.subImages)
        if (s)
            s->Restore();
    CAutoLock process(&CDDrawDeviceList::ProcessLock());
    if (device.primary)
        device.primary->Restore();
}

// --- frames -----------------------------------------------------------------

bool CDDrawRenderer::Served(CDDrawDeviceList &list, int index) const
{
    // The inUse flags come from the last Present. When a window has moved to another monitor, that
    // device gets its first frame only after a Present has marked it.
    bool any = false;
    for (const std::unique_ptr<DeviceRecord> &r : m_records)
        any = any || r->inUse;
    if (any)
        return m_records[static_cast<size_t>(index)]->inUse;
    // None in use yet: every device, but one without monitor information
    // only when it is the only one.
    return list.At(index).hasMonitorInfo || list.Count() == 1;
}

const uint8_t *CDDrawRenderer::Converted(int type, const uint8_t *data, int width, int height,
                                         const DR_SOURCE_WINDOW *crop, int32_t *code)
{
    *code = DDR_OK;
    // The result points into m_rgb32 or m_rgb24 and holds until the next call, which reuses the
    // buffers.
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    m_rgb32.assign(pixels * 4, 0); // formats that are not converted show black
    if (!ConvertToRgb32(m_formatFlags, data, width, height, crop, m_rgb32.data())) {
        *code = DDR_BAD_ARGUMENT;
        return nullptr;
    }
    if (type != kTypeRgb24)
        return m_rgb32.data();
    // 24-bit output is made from the 32-bit picture in a second step. Its rows are packed without
    // padding, so a width of 353 takes 1059 bytes, and WriteSurface steps through them the same
    // way.
    m_rgb24.resize(pixels * 3);
    if (!ImageProc::RGB32ToRGB24(m_rgb24.data(), width * 3, m_rgb32.data(), width * 4, width, height)) {
        *code = DDR_BAD_ARGUMENT;
        return nullptr;
    }
    return m_rgb24.data();
}

int32_t CDDrawRenderer::WriteSurface(IDirectDrawSurface7 *surface, int type, const uint8_t *data, int width,
                                     int height, const DR_SOURCE_WINDOW *crop)
{
    // Convert first: the surface stays locked only for the copy.
    int32_t code = DDR_OK;
    // Stays null for YUV and overlay types, which are read straight from data.
    const uint8_t *rgb = nullptr;
    if (type == kTypeRgb32 || type == kTypeRgb24) {
        rgb = Converted(type, data, width, height, crop, &code);
        if (!rgb)
            return code;
    }
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    const HRESULT hr = surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    // Passed on unchanged, because InputFrame looks for this very code to restore the surfaces.
    if (hr == DDERR_SURFACELOST)
        return DDERR_SURFACELOST;
    if (hr != DD_OK)
        return DDR_CALL_FAILED;
    const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
    // A negative pitch becomes 0 and so fails the size check below.
    const size_t pitch = desc.lPitch > 0 ? static_cast<size_t>(desc.lPitch) : 0;
    auto *bits = static_cast<uint8_t *>(desc.lpSurface);
    // The bytes a row must hold. YUV rows round an odd width up to even, so 353 needs 354, room
    // for two chroma rows of 177 side by side. A 24-bit overlay needs three bytes per pixel
    // although its source has two.
    const size_t bytes = type == kTypeRgb32 ? 4 : type == kTypeRgb24 ? 3 : type == kTypeOverlay ? 2 : 1;
    const bool overlay24 = type == kTypeOverlay && desc.ddpfPixelFormat.dwRGBBitCount == 24;
    const size_t need = overlay24 ? 3 * w : (bytes == 1 ? w + (w & 1) : bytes * w);
    // A larger surface passes, as rows are placed by its own pitch. Anything smaller would be
    // written past its end.
    if (!bits || desc.dwWidth < w || desc.dwHeight < h || pitch < need) {
        surface->Unlock(nullptr);
        return DDR_BAD_ARGUMENT;
    }
    switch (type) {
    case kTypeYv12:
        // The surface's height goes along with the picture's, because the chroma planes start
        // after the surface's full count of luma rows.
        WriteYv12(bits, pitch, desc.dwHeight, ReadPlanar(data, width, height, true, crop), width, height);
        break;
    case kTypeNv12:
        WriteNv12(bits, pitch, desc.dwHeight, ReadNv12(data, width, height, crop), width, height);
        break;
    case kTypeOverlay:
        for (size_t r = 0; r < h; ++r) {
            const uint8_t *src = data + r * 2 * w;
            if (!overlay24) {
                std::memcpy(bits + r * pitch, src, 2 * w);
                continue;
            }
            for (size_t x = 0; x < w; ++x) { // R5G6B5 widened to 24 bits
                // The low byte comes first in the source, and the output order is blue, green,
                // red. Scaling by 255/31 keeps the ends exact: 31 becomes 255, and 16 becomes 131.
                const unsigned v = src[2 * x] | (src[2 * x + 1] << 8);
                uint8_t *d = bits + r * pitch + 3 * x;
                d[0] = static_cast<uint8_t>((v & 0x1F) * 255 / 31);
                d[1] = static_cast<uint8_t>(((v >> 5) & 0x3F) * 255 / 63);
                d[2] = static_cast<uint8_t>(((v >> 11) & 0x1F) * 255 / 31);
            }
        }
        break;
    default: // 32- or 24-bit rows of the converted picture
        for (size_t r = 0; r < h; ++r)
            std::memcpy(bits + r * pitch, rgb + r * bytes * w, bytes * w);
        break;
    }
    surface->Unlock(nullptr);
    return DDR_OK;
}

int32_t CDDrawRenderer::WriteFrameTo(CDDrawDeviceList::Device &device, DeviceRecord &record, const uint8_t *data,
                                     int width, int height, const DR_SOURCE_WINDOW *crop,
                                     IDirectDrawSurface7 *&surface, int &surfaceWidth, int &surfaceHeight)
{
    // Serves both the main frame and the sub-images. The surface and its size are the caller's own
    // fields, passed by reference, so a surface is kept while the size stays the same.
    const int type = record.type;
    if (type != kTypeYv12 && type != kTypeNv12 && type != kTypeRgb32 && type != kTypeRgb24)
        return DDR_NO_COLOUR_KEY; // a display no surface of ours accepts
    if (!surface || surfaceWidth != width || surfaceHeight != height) {
        ReleaseAndClear(surface);
        // On failure the surface is left null and the old size stays, so the next frame tries
        // again.
        const int32_t code = CreateSurface(device, type, record.hardwareYuv, width, height, &surface);
        if (code != DDR_OK)
            return code;
        surfaceWidth = width;
        surfaceHeight = height;
    }
    return WriteSurface(surface, type, data, width, height, crop);
}

int32_t CDDrawRenderer::InputFrame(const uint8_t *data, int32_t width, int32_t height, const DR_SUBIMAGE *subImages,
                                   int32_t *subImageCount, const DR_SOURCE_WINDOW *extra)
{
    if (!data || width < 1 || height < 1)
        return 0;
    if (extra && !CropWindowFits(*extra, width, height))
        return 0;
    // Present and SetRect take a non-zero width as the sign that a frame has arrived.
    m_frameWidth = width;
    m_frameHeight = height;
    if (!m_subs.Read(m_multiPicture, subImages, subImageCount))
        return 0;
    CAutoLock own(&m_lock);
    int32_t code = DDR_OK;
    CDDrawDeviceList *list = CDDrawDeviceList::Get(&code);
    if (!list)
        return 0;
    // The GDI path takes the main picture only, without overlay or sub-images.
    if (list->Count() == 0)
        return GdiInput(data, width, height, extra) == DDR_OK ? 1 : 0;
    // Records and devices are paired by index, so their counts have to agree.
    if (!m_opened || static_cast<int>(m_records.size()) != list->Count())
        return 0;
    // The crop record reads a window of a larger picture, on YUV surfaces
    // and in the software conversion alike.
    for (int i = 0; i < list->Count(); ++i) {
        if (!Served(*list, i))
            continue;
        CDDrawDeviceList::Device &device = list->At(i);
        DeviceRecord &r = *m_records[static_cast<size_t>(i)];
        code = WriteFrameTo(device, r, data, width, height, extra, r.frame, r.frameWidth, r.frameHeight);
        // A null frame tells a failed creation from a failed lock, which returns the same code but
        // leaves the surface in place.
        if (code == DDR_CALL_FAILED && !r.frame) {
            // A frame surface that cannot be made: start again from Init.
            CloseDevices();
            OpenDevices();
            return 0;
        }
        // The overlay has its own size and type, and is made again only when that size changes.
        if (code == DDR_OK && m_subs.overlayEnabled && m_subs.overlayData) {
            if (r.overlay && (r.overlayWidth != m_subs.overlayWidth || r.overlayHeight != m_subs.overlayHeight))
                ReleaseAndClear(r.overlay);
            if (!r.overlay) {
                code = CreateSurface(device, kTypeOverlay, false, m_subs.overlayWidth, m_subs.overlayHeight, &r.overlay);
                r.overlayWidth = m_subs.overlayWidth;
                r.overlayHeight = m_subs.overlayHeight;
            }
            if (code == DDR_OK)
                code = WriteSurface(r.overlay, kTypeOverlay, m_subs.overlayData, r.overlayWidth, r.overlayHeight,
                                    nullptr);
        }
        // The loop tests code, so the first picture that fails stops it and the checks below
        // handle the error.
        for (int k = 0; code == DDR_OK && m_multiPicture && k < m_subs.count; ++k) {
            const CSubImages::Picture &p = m_subs.pictures[k];
            code = WriteFrameTo(device, r, p.data, p.width, p.height, nullptr, r.subImages[k], r.subWidth[k],
                                r.subHeight[k]);
        }
        if (code == DDERR_SURFACELOST) {
            // Restored; this frame is refused and the next one is drawn.
            RestoreAll(device, r);
            return 0;
        }
        if (code != DDR_OK)
            return 0;
    }
    // Reached only when each served device has taken the whole frame.
    m_subs.FrameDone();
    return 1;
}

// --- showing ----------------------------------------------------------------

int32_t CDDrawRenderer::Present(DR_HWND window)
{
    if (!window || m_frameWidth == 0)
        return 0;
    m_window = window;
    CAutoLock own(&m_lock);
    int32_t code = DDR_OK;
    CDDrawDeviceList *list = CDDrawDeviceList::Get(&code);
    if (!list)
        return 0;
    if (list->Count() == 0)
        return GdiPaint(window) == DDR_OK ? 1 : 0;
    if (!m_opened || static_cast<int>(m_records.size()) != list->Count())
        return 0;
    if (!winshim::IsWindow(window) || !winshim::IsWindowVisible(window))
        return 0;
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height. The
    // destination is scaled to that size and then moved to screen coordinates.
    winshim::RECT client;
    winshim::POINT origin{0, 0};
    if (!winshim::GetClientRect(window, &client) || !winshim::ClientToScreen(window, &origin))
        return 0;
    m_clientWidth = client.right;
    m_clientHeight = client.bottom;
    winshim::RECT r = Scaled(m_destination, m_clientWidth, m_clientHeight);
    r = winshim::RECT{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
    // Too small to show anything.
    if (r.right - r.left < 10 || r.bottom - r.top < 10)
        return 0;
    // A destination one pixel over the screen on all sides is pulled back to it: on 1920 by 1080,
    // (-1, -1, 1921, 1081) becomes (0, 0, 1920, 1080). The second case trims just the extra right
    // column.
    const int sw = winshim::GetSystemMetrics(winshim::SM_CXSCREEN), sh = winshim::GetSystemMetrics(winshim::SM_CYSCREEN);
    if (r.left == -1 && r.top == -1 && r.right == sw + 1 && r.bottom == sh + 1)
        r = winshim::RECT{0, 0, sw, sh};
    else if (r.left == 0 && r.right == sw + 1)
        r.right -= 1;
    m_destinationScreen = r;

    for (int i = 0; i < list->Count(); ++i) {
        CDDrawDeviceList::Device &device = list->At(i);
        DeviceRecord &record = *m_records[static_cast<size_t>(i)];
        // Worked out afresh on each Present, since the window may have moved to other monitors.
        record.inUse = false;
        if (device.hasMonitorInfo) {
            winshim::RECT m;
            {
                // The list is shared: its monitor records change under its lock.
                CAutoLock process(&CDDrawDeviceList::ProcessLock());
                // The monitor is asked again each time, so a changed display layout is followed.
                // The size field must be set before the call.
                device.monitorInfo.cbSize = sizeof device.monitorInfo;
                winshim::GetMonitorInfoA(device.monitor, &device.monitorInfo);
                m = device.monitorInfo.rcMonitor;
            }
            if (Overlap(r, m)) {
                record.inUse = true;
                // A device's primary surface has its origin at its monitor's corner. On a monitor
                // that starts at x = 1920, a screen position of 2000 becomes 80.
                record.destination = winshim::RECT{r.left - m.left, r.top - m.top, r.right - m.left, r.bottom - m.top};
            }
        } else if (list->Count() == 1) {
            // Without monitor information there is no offset to take away, so screen coordinates
            // are used as they are.
            record.inUse = true;
            record.destination = r;
        }
    }
    // One device's failure does not stop the others, but it makes the whole call return 0. If the
    // window touches no monitor, nothing is drawn and the call returns 1.
    int32_t result = DDR_OK;
    for (int i = 0; i < list->Count(); ++i) {
        DeviceRecord &record = *m_records[static_cast<size_t>(i)];
        if (!record.inUse)
            continue;
        const int32_t shown = ShowOnDevice(list->At(i), record, window, m_clientWidth, m_clientHeight);
        if (shown != DDR_OK)
            result = shown;
    }
    return result == DDR_OK ? 1 : 0;
}

int32_t CDDrawRenderer::ShowOnDevice(CDDrawDeviceList::Device &device, DeviceRecord &record, DR_HWND window,
                                     int clientWidth, int clientHeight)
{
    // A device that Present has just begun to use has no frame until the next InputFrame.
    if (!record.frame)
        return DDR_MISSING;
    // The source rectangle in frame pixels, within the frame.
    winshim::RECT source = Scaled(m_source, record.frameWidth, record.frameHeight);
    // Clamped because a blit fails when its source rectangle leaves the surface. A source of 0.25
    // to 0.75 on a 704-pixel frame reads columns 176 to 528.
    source.left = std::max<winshim::LONG>(source.left, 0);
    source.top = std::max<winshim::LONG>(source.top, 0);
    source.right = std::min<winshim::LONG>(source.right, record.frameWidth);
    source.bottom = std::min<winshim::LONG>(source.bottom, record.frameHeight);
    if (source.left >= source.right || source.top >= source.bottom)
        return DDR_BAD_ARGUMENT;
    // The back surface follows the client size. The sub-image surfaces go with it and are skipped
    // below until the next InputFrame makes them again.
    if (record.back && (record.backWidth != clientWidth || record.backHeight != clientHeight)) {
        ReleaseAndClear(record.back);
        for (IDirectDrawSurface7 *&s : record.subImages)
            ReleaseAndClear(s);
    }
    if (!record.back) {
        const int32_t code = CreateSurface(device, record.displayType, false, clientWidth, clientHeight, &record.back);
        if (code != DDR_OK)
            return code;
        record.backWidth = clientWidth;
        record.backHeight = clientHeight;
    }
    // Fills the whole back surface from the source rectangle, and this blit also does the YUV to
    // RGB conversion and the scaling. The destination region is applied only by the last blit to
    // the primary.
    HRESULT hr = record.back->Blt(nullptr, record.frame, &source, DDBLT_WAIT, nullptr);
    if (hr == DDERR_SURFACELOST) {
        RestoreAll(device, record);
        return DDR_CALL_FAILED;
    }
    if (hr != DD_OK)
        return DDR_CALL_FAILED;
    if (m_callback) {
        // m_callbackDC is what DrawPolyline and DrawText draw on, so it is set only while the
        // callback runs. The callback runs with m_lock held but not the process lock. If no DC can
        // be had, the callback is skipped and the frame is still shown.
        winshim::HDC dc = nullptr;
        if (record.back->GetDC(&dc) == DD_OK) {
            m_callbackDC = dc;
            m_callback(m_user, 0, 0, dc, 0, 0);
            m_callbackDC = nullptr;
            // Released before the next blit, as a surface stays locked while its DC is out.
            record.back->ReleaseDC(dc);
        }
    }
    // Drawn after the callback, so the overlay covers what the callback drew, and the sub-images
    // cover both. A failed blit here does not stop the frame.
    if (m_subs.overlayEnabled && m_subs.overlayHasDestination && record.overlay) {
        winshim::RECT into = Scaled(m_subs.overlayDestination, clientWidth, clientHeight);
        record.back->Blt(&into, record.overlay, nullptr, DDBLT_WAIT, nullptr);
    }
    for (int k = 0; m_multiPicture && k < m_subs.count; ++k) {
        if (!record.subImages[k])
            continue;
        winshim::RECT into = Scaled(m_subs.pictures[k].destination, clientWidth, clientHeight);
        record.back->Blt(&into, record.subImages[k], nullptr, DDBLT_WAIT, nullptr);
    }
    // Not while the beam crosses the destination.
    if (m_scanLineWait) {
        winshim::DWORD line = 0;
        while (device.directDraw->GetScanLine(&line) == DD_OK &&
               static_cast<long>(line) > record.destination.top - 20 &&
               static_cast<long>(line) < record.destination.bottom - 50)
            std::this_thread::yield();
    }
    {
        // The clipper's window and the blit go together: the primary
        // surface is shared by every renderer on the device.
        CAutoLock process(&CDDrawDeviceList::ProcessLock());
        // The clipper limits the blit to the visible part of this window. Another renderer may
        // have set its own window since the last frame, so it is set each time.
        device.clipper->SetHWnd(0, window);
        hr = device.primary->Blt(&record.destination, record.back, nullptr, DDBLT_WAIT, nullptr);
    }
    // The process lock has been let go by here; RestoreAll takes it again itself.
    if (hr == DDERR_SURFACELOST) {
        RestoreAll(device, record);
        return DDR_CALL_FAILED;
    }
    return hr == DD_OK ? DDR_OK : DDR_CALL_FAILED;
}

// --- the GDI fallback ---------------------------------------------------------

int32_t CDDrawRenderer::GdiInput(const uint8_t *data, int width, int height, const DR_SOURCE_WINDOW *crop)
{
    if (!data)
        return DDR_BAD_ARGUMENT;
    // Four bytes per pixel. The buffer is kept between frames and cleared only when its size
    // changes or the format is not YUV 4:2:0.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // The planes are read by the frame's format, as on the DirectDraw
    // surfaces; formats that are not converted show black.
    if (m_gdiPicture.size() != bytes || !IsYuv420(m_formatFlags))
        m_gdiPicture.assign(bytes, 0);
    if (!ConvertToRgb32(m_formatFlags, data, width, height, crop, m_gdiPicture.data()))
        return DDR_BAD_ARGUMENT;
    m_gdiWidth = width;
    m_gdiHeight = height;
    return DDR_OK;
}

int32_t CDDrawRenderer::GdiPaint(DR_HWND window)
{
    // An empty picture means that no frame has come in yet.
    if (!winshim::IsWindow(window) || !winshim::IsWindowVisible(window) || m_gdiPicture.empty())
        return DDR_MISSING;
    winshim::RECT client;
    winshim::GetClientRect(window, &client);
    winshim::HDC dc = winshim::GetDC(window);
    if (!dc)
        return DDR_MISSING;
    gdi::BITMAPINFO info;
    std::memset(&info, 0, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = m_gdiWidth;
    info.bmiHeader.biHeight = -m_gdiHeight; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = gdi::BI_RGB;
    // Stretches the whole picture over the whole client area; the source and destination regions
    // are not used here. Rows of 32-bit pixels need no padding, so the buffer goes in as it is.
    const int rows = gdi::StretchDIBits(dc, 0, 0, client.right, client.bottom, 0, 0, m_gdiWidth, m_gdiHeight,
                                        m_gdiPicture.data(), &info, gdi::DIB_RGB_COLORS, gdi::SRCCOPY);
    winshim::ReleaseDC(window, dc);
    return rows == gdi::GDI_ERROR ? DDR_CALL_FAILED : DDR_OK;
}

// --- settings -----------------------------------------------------------------

int32_t CDDrawRenderer::SetDrawCallback(int32_t, DR_DRAWCALLBACK callback, uintptr_t user)
{
    // A null callback turns drawing off, as ShowOnDevice tests it for each frame.
    m_callback = callback;
    m_user = user;
    return 1;
}

int32_t CDDrawRenderer::SetDisplayFlag(int32_t value)
{
    // Only the value 1 turns the scan-line wait on; other values turn it off.
    m_scanLineWait = value == 1;
    return 1;
}

int32_t CDDrawRenderer::SetRect(const RegionRect *rect, int32_t which)
{
    if (!RegionRectUsable(rect))
        return 0;
    // Selector 1 sets the part of the frame to show, and any other value sets the place in the
    // window.
    if (which == 1) {
        // Reports success, but the rectangle is not kept, so the source has to be set again after
        // a frame has arrived.
        if (m_frameWidth == 0)
            return 1; // nothing before the first frame
        m_source = *rect;
    } else {
        m_destination = *rect;
    }
    return 1;
}

int32_t CDDrawRenderer::SetTargetWindow(DR_HWND window)
{
    m_window = window;
    return 1;
}

int32_t CDDrawRenderer::SetParam(int32_t code, const void *value)
{
    if (!value)
        return 0;
    switch (code) {
    case 0x411:
        // Only the first byte of the value is read. The mode takes effect at the next InputFrame,
        // which passes it to m_subs.Read.
        m_multiPicture = *static_cast<const uint8_t *>(value) != 0;
        return 1;
    // These codes are accepted and change nothing.
    case 0x400:
    case 0x401:
    case 0x410:
        return 1;
    default:
        return 0;
    }
}

int32_t CDDrawRenderer::GetDeviceState(int32_t *state)
{
    // The state is reported as 1 without asking a device; lost surfaces are dealt with while
    // frames are written and shown.
    if (!state)
        return 0;
    *state = 1;
    return 1;
}

int32_t CDDrawRenderer::QueryDriverInfo(uint32_t *record)
{
    if (!record)
        return 0;
    // Bit 0 of the first word asks for the driver level. Without it the call succeeds and leaves
    // the record alone. The answer goes into record[6], so the caller's array needs at least seven
    // entries.
    if (!(record[0] & 1))
        return 1;
    int32_t code = DDR_OK;
    CDDrawDeviceList *list = CDDrawDeviceList::Get(&code);
    for (int i = 0; list && i < list->Count(); ++i) {
        DDDEVICEIDENTIFIER2 id;
        // The first device that answers is enough. No list, an empty one or no answer gives 0.
        if (list->At(i).directDraw->GetDeviceIdentifier(&id, 0) == DD_OK) {
            record[6] = id.dwWHQLLevel;
            return 1;
        }
    }
    return 0;
}

// --- drawing inside the callback ---------------------------------------------

int32_t CDDrawRenderer::DrawPolyline(const DR_POINTF *const *points, int32_t count, int32_t closed,
                                     const float *colour, int32_t width)
{
    // The DC is null outside the callback, and the client size is the one the last Present
    // measured.
    return m_drawing.DrawPolyline(m_callbackDC, winshim::IsWindow(m_window) != 0, m_clientWidth, m_clientHeight,
                                  points, count, closed, colour, width);
}

int32_t CDDrawRenderer::DrawText(const RegionRect *rect, const char *text, int32_t fontWidth, int32_t fontHeight,
                                 const float *colour, int32_t)
{
    // Uses the same DC and client size as DrawPolyline, and the last parameter is ignored.
    return m_drawing.DrawText(m_callbackDC, m_clientWidth, m_clientHeight, rect, text, fontWidth, fontHeight, colour);
}
