#pragma once
// The fisheye dewarp renderer behind a port: the last picture in textures on
// the device all ports share, shown in up to 32 regions (a window and a
// display mode each), with outlines of the views on the main region,
// drawing inside draw callbacks, capture to files and device loss.
#include "DewarpRender/DewarpRenderBase.h"
#include "DewarpRender/HemisphereScene.h"
#include "d3d9/d3dx9.h"

#include <array>
#include <cstdint>
#include <vector>

class CDewarpShader;

// One region (AddRegion to DeleteRegion).
struct DewarpRegion {
    bool shaderReady = false;
    float hCos = 1, hSin = 0, vCos = 1, vSin = 0; // view direction
    float angle = 0;                              // panorama rotation
    float zoom = 1.035f;
    float crop[4] = {0, 1, 0, 1}; // left, right, top, bottom
    uint32_t clientWidth = 0, clientHeight = 0;
    DWR_DRAWCALLBACK callback = nullptr;
    uintptr_t user = 0;
    int32_t tag = 0;
    uint32_t *source = nullptr; // {left, top, right, bottom}, stored only
    uint32_t *destination = nullptr;
    int32_t mode = 0;
    CDewarpShader *shader = nullptr;
    DWR_HWND window = 0;
    float centreX = 0.5f, centreY = 0.5f; // view centre
};

class CDewarpRender final : public CDewarpRenderBase
{
public:
    static constexpr uint32_t kRegions = 32;
    static constexpr size_t kMaxOutlinePoints = 1024;
    // The regions' quads: pre-transformed vertices with a diffuse colour and
    // one texture coordinate.
    static constexpr winshim::DWORD kQuadFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    static constexpr winshim::UINT kQuadStride = 28;

    explicit CDewarpRender(int portIndex);
    ~CDewarpRender() override;
    CDewarpRender(const CDewarpRender &) = delete;
    CDewarpRender &operator=(const CDewarpRender &) = delete;

    int32_t Init(int32_t format) override;
    int32_t Release() override;
    int32_t InputFrame(const uint8_t *data, uint32_t width, uint32_t height, const DWR_CROP *crop) override;
    int32_t Show(uint32_t index, DWR_HWND window) override;
    int32_t SetRegionDrawCallback(uint32_t index, int32_t tag, DWR_DRAWCALLBACK callback, uintptr_t user) override;
    int32_t DrawLine(const DWR_POINTF *first, const DWR_POINTF *second, const DWR_COLOR *colour,
                     int32_t width) override;
    int32_t DrawRect(const DWR_RECT *rect, const DWR_COLOR *colour, int32_t width) override;
    int32_t DrawEllipse(const DWR_POINTF *centre, int32_t radiusX, int32_t radiusY, const DWR_COLOR *colour,
                        int32_t width) override;
    int32_t SetRegionRects(uint32_t index, const DWR_RECT *source, const DWR_RECT *destination) override;
    int32_t AddRegion(uint32_t index, DWR_HWND window, int32_t mode) override;
    int32_t DeleteRegion(uint32_t index) override;
    int32_t Capture(uint32_t index, const char *path, int32_t flag) override;
    int32_t ReservedA(int32_t) override { return 1; }
    int32_t ReservedB(uintptr_t, uintptr_t, uintptr_t, uintptr_t) override { return 0; }
    int32_t HitTest(float x, float y, int32_t *index) override;
    int32_t Select(uint32_t index) override;
    int32_t SetColor(uint32_t index, const DWR_COLOR *colour) override;
    int32_t SetGlobalOption(int32_t value) override;
    int32_t SetParam(int32_t code, const void *value) override;
    int32_t InputSurface(IDirect3DSurface9 *surface) override;
    int32_t SetDewarpParams(uint32_t index, const DWR_DEWARP_PARAMS *params) override;
    int32_t GetDewarpParams(uint32_t index, DWR_DEWARP_PARAMS *params) override;
    int32_t SetViewParam(uint32_t index, int32_t which, float value) override;
    int32_t GetViewParam(uint32_t index, int32_t which, float *value) override;

    // True while a draw callback of this renderer runs (on the thread that
    // shows): the only time the drawing operations draw.
    bool InCallback() const { return m_callbackRegion >= 0; }
    // The region whose draw callback runs, -1 when none does.
    int CallbackRegion() const { return m_callbackRegion; }

    // For tests.
    const DewarpRegion *Region(uint32_t index) const { return index < kRegions ? m_regions[index] : nullptr; }
    CHemisphereScene *Scene(uint32_t index) const { return index < kRegions ? m_scenes[index] : nullptr; }
    const std::vector<float> &OutlinePoints(uint32_t index) const { return m_outlines[index].points; }
    bool OutlineBox(uint32_t index, float corners[8]) const;
    bool Selected(uint32_t index) const { return index < kRegions && m_outlines[index].selected; }
    int32_t MainIndex() const { return m_mainIndex; }
    bool Coexisting() const { return m_coexist; }
    const float *TextureRect(uint32_t index) const { return m_texRects[index].data(); }
    void CircleValues(float *centreX, float *centreY, float *radiusX, float *radiusY) const;
    IDirect3DTexture9 *CaptureTarget(uint32_t index) const { return m_captureTargets[index]; }
    bool DeviceReady() const { return m_deviceReady; }

private:
    struct Outline {
        std::vector<float> points; // x, y pairs in main-window pixels
        bool hasBox = false;
        std::array<float, 8> box{};
        bool selected = false;
    };

    // Device and textures.
    bool CheckDevice();
    bool JoinDevice();
    bool CreateInputTextures();
    void ReleaseInputTextures();
    void ReleaseLostResources();
    void ReleaseDeviceResources();
    void ReleaseAllShaders();
    void ClearShaderReady();
    bool StaleDevice() const;
    bool Upload(const uint8_t *data, uint32_t width, uint32_t height, const DWR_CROP *crop);
    bool UploadPlane(int texture, const uint8_t *source, uint32_t rows, uint32_t rowBytes, uint32_t stride);

    // Regions and drawing.
    void FreeRegion(uint32_t index);
    bool ReadClientSize(uint32_t index);
    bool WriteVertexBuffer(uint32_t index, uint32_t width, uint32_t height);
    // Binds a hemisphere region's scene again when the device, the crop or
    // the window's size changed.
    bool RefreshScene(uint32_t index);
    bool PrepareShader(uint32_t index);
    bool BindForDraw(uint32_t index);
    void SetConstants(uint32_t index);
    void SetLinearFilters();
    bool DrawRegion(uint32_t index);
    bool DrawPolyline(const D3DXVECTOR2 *points, size_t count, D3DCOLOR colour, int32_t width);
    void DrawOutlines();
    bool RenderCapture(uint32_t index, IDirect3DTexture9 *target, uint32_t width, uint32_t height);

    // Views (the view parameters, crop and outlines).
    bool SetViewCentre(uint32_t index, float x, float y);
    bool SetZoom(uint32_t index, float setting);
    void ApplyCrop(float left, float right, float top, float bottom);
    void RecomputeOutlines();
    void RecomputeOutline(uint32_t index);
    bool BoxCentre(float x, float y, float *X, float *Y) const;
    bool ToMainPixels(float u, float v, float *x, float *y) const;
    D3DCOLOR OutlineColour(uint32_t index) const;
    int MainMode() const;

    int m_portIndex;
    int m_captureFormat = D3DXIFF_JPG;
    int m_textureCount = 1;
    DewarpRegion *m_regions[kRegions] = {};
    int32_t m_format = 0;
    bool m_initialised = false;
    uint32_t m_width = 0, m_height = 0;
    IDirect3DDevice9 *m_device = nullptr; // referenced
    uint32_t m_deviceGeneration = 0;
    ID3DXLine *m_line = nullptr;
    IDirect3DVertexBuffer9 *m_vertexBuffers[kRegions] = {};
    IDirect3DTexture9 *m_textures[16] = {};
    std::vector<uint8_t> m_conversion;
    std::array<float, 8> m_texRects[kRegions];
    bool m_secureSeen = false;
    bool m_deviceReady = false;
    Outline m_outlines[kRegions];
    IDirect3DTexture9 *m_captureTargets[kRegions] = {};
    uint32_t m_captureSizes[kRegions][2] = {};
    uint8_t m_defaultColours[kRegions][4] = {};
    uint8_t (*m_userColours)[4] = nullptr; // 32 entries, made by the first SetColor
    int32_t m_outlineStyle = 0;
    uint32_t m_mainWidth = 0, m_mainHeight = 0;
    std::vector<D3DXVECTOR2> m_polyline; // up to 1024 points, made on first use
    bool m_external = false;
    IDirect3DTexture9 *m_externalTarget = nullptr;
    uint32_t m_externalSize[2] = {};
    IDirect3DSwapChain9 *m_swapChains[kRegions] = {};
    bool m_coexist = false;
    float m_centreX = 0.5f, m_centreY = 0.5f, m_ratio = 0.0f, m_radiusX = 0.0f, m_radiusY = 0.5f;
    bool m_needsRebuild[kRegions];
    DWR_DEWARP_PARAMS *m_params[kRegions] = {};
    int32_t m_mainIndex = -1;
    float m_crop[4] = {0, 1, 0, 1};
    CHemisphereScene *m_scenes[kRegions] = {};
    bool m_is3D[kRegions] = {};
    bool m_sceneRefresh[kRegions] = {};
    bool m_mode8 = false;
    int m_callbackRegion = -1;
};
