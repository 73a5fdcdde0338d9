#pragma once
// The DirectDraw 7 renderer: frames go into an off-screen surface of each
// display device (YUV surfaces when the device converts, 32- or 24-bit RGB
// converted in software otherwise), are blitted through a window-sized back
// surface (where the draw callback draws) onto the primary surface, clipped
// to the window. With no display device at all, frames are converted to
// 32-bit RGB and painted with GDI.
//
// Slot operations answer 1 or 0; the result codes stay inside.
#include "DisplayRender/DDrawDeviceList.h"
#include "DisplayRender/GdiDrawing.h"
#include "DisplayRender/SubImages.h"
#include "DisplayRender/VideoRenderer.h"

#include <memory>
#include <vector>

class CDDrawRenderer final : public CVideoRenderer
{
public:
    explicit CDDrawRenderer(int portIndex);
    ~CDDrawRenderer() override;

    int32_t Init(uint32_t formatFlags) override;
    int32_t InputFrame(const uint8_t *data, int32_t width, int32_t height, const DR_SUBIMAGE *subImages,
                       int32_t *subImageCount, const DR_SOURCE_WINDOW *extra) override;
    int32_t Present(DR_HWND window) override;
    int32_t SetOption(int32_t) override { return 1; }
    int32_t SetDrawCallback(int32_t mode, DR_DRAWCALLBACK callback, uintptr_t user) override;
    int32_t InvokeDrawCallback(DisplayRegion *, int32_t, int32_t) override { return 0; }
    int32_t SetDisplayFlag(int32_t value) override;
    int32_t DrawPolyline(const DR_POINTF *const *points, int32_t count, int32_t closed, const float *colour,
                         int32_t width) override;
    int32_t DrawRect(const RegionRect *, const float *, int32_t) override { return 1; }
    int32_t DrawReservedA(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) override { return 1; }
    int32_t DrawText(const RegionRect *rect, const char *text, int32_t fontWidth, int32_t fontHeight,
                     const float *colour, int32_t ignored) override;
    int32_t DrawReservedB(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) override { return 1; }
    int32_t QueryDriverInfo(uint32_t *record) override;
    // Direct3D's operations: nothing to do here.
    int32_t GetD3DDevice(IDirect3DDevice9 **) override { return 0; }
    int32_t AttachExternal(IDirect3DDevice9 *, IDirect3DSurface9 *, DR_HWND) override { return 0; }
    int32_t DrawVideo() override { return 0; }
    int32_t BeginDraw() override { return 0; }
    int32_t EndDraw() override { return 1; }
    int32_t ReleaseResources() override;
    int32_t SetRect(const RegionRect *rect, int32_t which) override;
    int32_t SetTargetWindow(DR_HWND window) override;
    int32_t SetParam(int32_t code, const void *value) override;
    int32_t GetDeviceState(int32_t *state) override;
    // Lines are drawn by Direct3D only: nothing is drawn, 1.
    int32_t DrawLine(const DR_POINTF *const *, const float *) override { return 1; }

private:
    // Surface types (the pixel format each device's surfaces take).
    enum SurfaceType : int {
        kTypeNone = 0,
        kType565 = 1,
        kTypeYv12 = 3,
        kTypeOverlay = 5,
        kTypeRgb32 = 6,
        kTypeRgb24 = 7,
        kTypeNv12 = 8,
    };
    struct DeviceRecord {
        IDirectDrawSurface7 *frame = nullptr;
        int frameWidth = 0, frameHeight = 0;
        IDirectDrawSurface7 *back = nullptr;
        int backWidth = 0, backHeight = 0;
        IDirectDrawSurface7 *overlay = nullptr;
        int overlayWidth = 0, overlayHeight = 0;
        IDirectDrawSurface7 *subImages[CSubImages::kMax] = {};
        int subWidth[CSubImages::kMax] = {}, subHeight[CSubImages::kMax] = {};
        bool inUse = false;
        winshim::RECT destination = {}; // in the device's coordinates
        int displayWidth = 0, displayHeight = 0;
        bool hardwareYuv = false;
        int initialType = kTypeNone, type = kTypeNone;
        int displayType = kTypeNone; // the display's own RGB type, for the back surface
    };

    int32_t OpenDevices();
    void CloseDevices();
    bool Served(CDDrawDeviceList &list, int index) const;
    int32_t WriteFrameTo(CDDrawDeviceList::Device &device, DeviceRecord &record, const uint8_t *data, int width,
                         int height, const DR_SOURCE_WINDOW *crop, IDirectDrawSurface7 *&surface, int &surfaceWidth,
                         int &surfaceHeight);
    int32_t CreateSurface(CDDrawDeviceList::Device &device, int type, bool videoMemory, int width, int height,
                          IDirectDrawSurface7 **surface);
    const uint8_t *Converted(int type, const uint8_t *data, int width, int height, const DR_SOURCE_WINDOW *crop,
                             int32_t *code);
    int32_t WriteSurface(IDirectDrawSurface7 *surface, int type, const uint8_t *data, int width, int height,
                         const DR_SOURCE_WINDOW *crop);
    int32_t ShowOnDevice(CDDrawDeviceList::Device &device, DeviceRecord &record, DR_HWND window, int clientWidth,
                         int clientHeight);
    void RestoreAll(CDDrawDeviceList::Device &device, DeviceRecord &record);
    int32_t GdiInput(const uint8_t *data, int width, int height, const DR_SOURCE_WINDOW *crop);
    int32_t GdiPaint(DR_HWND window);

    CCriticalSection m_lock; // this renderer's DirectDraw lock
    bool m_opened = false;
    std::vector<std::unique_ptr<DeviceRecord>> m_records;
    winshim::RECT m_desktop = {};
    DR_HWND m_window = 0;
    int m_clientWidth = 0, m_clientHeight = 0;
    winshim::RECT m_destinationScreen = {};
    RegionRect m_source = {0, 1, 0, 1};
    RegionRect m_destination = {0, 1, 0, 1};
    bool m_scanLineWait = true;
    DR_DRAWCALLBACK m_callback = nullptr;
    uintptr_t m_user = 0;
    winshim::HDC m_callbackDC = nullptr;
    CGdiDrawing m_drawing;
    int m_frameWidth = 0, m_frameHeight = 0;
    uint32_t m_formatFlags = 1;
    bool m_multiPicture = false;
    CSubImages m_subs;
    // Software conversions: 32-bit RGB, and 24-bit packed from it.
    std::vector<uint8_t> m_rgb32, m_rgb24;
    // The GDI fallback's picture.
    std::vector<uint8_t> m_gdiPicture;
    int m_gdiWidth = 0, m_gdiHeight = 0;
};
