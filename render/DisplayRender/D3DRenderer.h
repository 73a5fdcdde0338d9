#pragma once
// The Direct3D 9Ex renderer: each frame is copied into an off-screen plain
// surface in its own layout, stretched with conversion onto the back buffer
// of a swap chain per window and adapter, drawn on through the region's
// callback and presented. Windows over several monitors use one device per
// adapter. In external mode it draws a caller's surface on the caller's
// device instead.
//
// Used under its port's slot lock; drawing (BeginDraw to EndDraw) under the
// library's draw lock, which the port takes.
#include "DisplayRender/D3DShared.h"
#include "DisplayRender/GdiDrawing.h"
#include "DisplayRender/SubImages.h"
#include "DisplayRender/VideoRenderer.h"

#include <vector>

class CD3DRenderer final : public CVideoRenderer
{
public:
    static constexpr int kMaxSubImages = CSubImages::kMax;

    CD3DRenderer(int portIndex, bool externalMode);
    ~CD3DRenderer() override;

    int32_t Init(uint32_t formatFlags) override;
    int32_t InputFrame(const uint8_t *data, int32_t width, int32_t height, const DR_SUBIMAGE *subImages,
                       int32_t *subImageCount, const DR_SOURCE_WINDOW *extra) override;
    int32_t Present(DR_HWND window) override;
    int32_t SetOption(int32_t) override { return 1; }
    int32_t SetDrawCallback(int32_t, DR_DRAWCALLBACK, uintptr_t) override { return 1; }
    int32_t InvokeDrawCallback(DisplayRegion *region, int32_t index, int32_t mode) override;
    int32_t SetDisplayFlag(int32_t value) override;
    int32_t DrawPolyline(const DR_POINTF *const *points, int32_t count, int32_t closed, const float *colour,
                         int32_t width) override;
    int32_t DrawRect(const RegionRect *rect, const float *colour, int32_t width) override;
    int32_t DrawReservedA(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) override { return 1; }
    int32_t DrawText(const RegionRect *rect, const char *text, int32_t fontWidth, int32_t fontHeight,
                     const float *colour, int32_t ignored) override;
    int32_t DrawReservedB(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) override { return 1; }
    int32_t QueryDriverInfo(uint32_t *record) override;
    int32_t GetD3DDevice(IDirect3DDevice9 **device) override;
    int32_t AttachExternal(IDirect3DDevice9 *device, IDirect3DSurface9 *surface, DR_HWND window) override;
    int32_t DrawVideo() override;
    int32_t BeginDraw() override;
    int32_t EndDraw() override;
    int32_t ReleaseResources() override;
    int32_t SetRect(const RegionRect *rect, int32_t which) override;
    int32_t SetTargetWindow(DR_HWND window) override;
    int32_t SetParam(int32_t code, const void *value) override;
    int32_t GetDeviceState(int32_t *state) override;
    int32_t DrawLine(const DR_POINTF *const *points, const float *colour) override;

private:
    // What this port holds on one adapter besides its shared entries.
    struct Adapter {
        bool inUse = false, wasInUse = false;
        winshim::DWORD behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED;
        int frameWidth = 0, frameHeight = 0;
        int overlayWidth = 0, overlayHeight = 0;
        IDirect3DDevice9Ex *device = nullptr; // referenced: the device of this port's resources
        uint32_t generation = 0;
        IDirect3DSurface9 *backBuffer = nullptr; // BeginDraw to EndDraw
        IDirect3DSurface9 *savedTarget = nullptr;
        IDirect3DSwapChain9 *drawChain = nullptr; // the swap chain BeginDraw found
        bool targetSet = false;
        bool sceneBegun = false;
        bool presentationDirty = false;
        IDirect3DSurface9 *overlay = nullptr;
        IDirect3DSurface9 *subImages[kMaxSubImages] = {};
        int subWidth[kMaxSubImages] = {}, subHeight[kMaxSubImages] = {};
        IDirect3DSurface9 *composite = nullptr;
        int compositeWidth = 0, compositeHeight = 0;
    };

    int32_t InitLocked(uint32_t formatFlags);
    bool PrepareAdapter(int adapter, int width, int height);
    bool CreateDevice(int adapter);
    bool CreateResources(int adapter, int width, int height);
    void ReleaseAdapter(int adapter);
    // Ends what BeginDraw began on every adapter: scenes, render targets.
    void EndScenes();
    bool CopyFrame(IDirect3DSurface9 *surface, const uint8_t *data, int width, int height, uint32_t flags,
                   const DR_SOURCE_WINDOW *crop);
    winshim::RECT SourceRect(int width, int height) const;
    bool ClientSize(int *width, int *height) const;
    // The composite's size and where each sub-image goes in it.
    void LayOutComposite(int frameWidth, int frameHeight, std::vector<winshim::RECT> *places, int *width,
                         int *height) const;
    void ReleaseExternal();

    int32_t ExternalBeginDraw();
    int32_t ExternalDrawVideo();
    int32_t ExternalPresent(DR_HWND window);

    const int m_port;
    bool m_external;
    bool m_multiAdapter = false;
    bool m_multiPicture = false;
    uint32_t m_formatFlags = 0;
    RegionRect m_source = {0, 1, 0, 1};
    RegionRect m_destination = {0, 1, 0, 1};
    DR_HWND m_window = 0;
    int m_clientWidth = -1, m_clientHeight = -1; // at the last frame's check
    bool m_haveScreenRect = false;
    winshim::RECT m_screenRect = {}, m_previousScreenRect = {};
    Adapter m_adapters[CD3DShared::kAdapters];
    int32_t m_displayFlag = 1;

    // Draw callback in progress.
    winshim::HDC m_callbackDC = nullptr;
    int m_callbackAdapter = 0;
    CGdiDrawing m_drawing;
    std::vector<uint8_t> m_lineStaging;

    // Sub-images: the overlay, or in multi-picture mode up to 16 pictures.
    CSubImages m_subs;

    // External mode: the caller's device and surface (not owned) and our
    // own swap chain on that device.
    IDirect3DDevice9 *m_extDevice = nullptr;
    IDirect3DSurface9 *m_extSurface = nullptr;
    int m_extWidth = 0, m_extHeight = 0;
    IDirect3DSwapChain9 *m_extChain = nullptr;
    bool m_extDirty = true;
    IDirect3DSurface9 *m_extBack = nullptr, *m_extSaved = nullptr;
    bool m_extScene = false;
};
