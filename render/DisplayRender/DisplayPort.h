/*
 * Declares the state and the operations behind one port handle; the exports in DisplayRender.cpp
 * resolve the handle and then call the method of the same purpose. InitPort takes the format
 * flags, InputFrame takes pictures, and the two show methods put a region into a window. The Draw
 * methods are reached from the exports only while IsDrawing holds, that is, from inside a show
 * call.
 */
#pragma once
// One open display port: its renderer, its 32 regions and, after a
// hand-over, the sibling library that serves it. Every operation runs under
// the port's slot lock.
#include "DisplayRender/SiblingRender.h"
#include "DisplayRender/VideoRenderer.h"
#include "winshim/Types.h"

class CDisplayPort
{
public:
    // Sizes m_regions and is the exclusive limit for a region index, so 0..31 are valid. The info
    // block reports it to callers as well.
    static constexpr uint32_t kRegionCount = 32;

    explicit CDisplayPort(int portIndex);
    ~CDisplayPort();
    // The port holds raw pointers to its renderer and regions, so a memberwise copy would leave
    // two objects sharing them.
    CDisplayPort(const CDisplayPort &) = delete;
    CDisplayPort &operator=(const CDisplayPort &) = delete;

    int32_t InitPort(uint32_t formatFlags, int32_t rendererType, int32_t extra);
    // The narrower input exports pass null for subImages and extra, so both must be accepted as
    // null; data is already known to be non-null.
    int32_t InputFrame(const uint8_t *data, int32_t width, int32_t height, const DR_SUBIMAGE *subImages,
                       int32_t *subImageCount, const DR_SOURCE_WINDOW *extra);
    int32_t ShowRegion(uint32_t index, DR_HWND window);
    int32_t ShowRegionOnSurface(uint32_t index, DR_HWND window, IDirect3DSurface9 *surface);

    int32_t CreateRegion(uint32_t index, int32_t shaderType);
    int32_t DeleteRegion(uint32_t index);
    int32_t SetRegionRects(uint32_t index, const RegionRect *source, const RegionRect *destination);
    int32_t SetRegionDrawCallback(uint32_t index, int32_t mode, DR_DRAWCALLBACK callback, uintptr_t user);
    int32_t SetRegionOption(uint32_t index, int32_t value);

    int32_t SetDisplayFlag(int32_t value);
    int32_t QueryDriverInfo(uint32_t *record);
    int32_t SetParam(int32_t code, const void *value);
    int32_t GetDeviceState(int32_t *state);
    int32_t ExtCallA(uintptr_t a, uintptr_t b, uintptr_t c);
    int32_t ExtCallB(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);
    int32_t ExtCallC(uintptr_t a, uintptr_t b);
    int32_t ExtCallD(uintptr_t a, uintptr_t b, uintptr_t c);

    // True while a show call of this port runs its renderer: the time in
    // which draw callbacks happen.
    bool IsDrawing() const { return m_drawing > 0; }
    int32_t DrawPolyline(const DR_POINTF *const *points, int32_t count, int32_t closed,
                         const float *colour, int32_t width);
    int32_t DrawRect(const RegionRect *rect, const float *colour, int32_t width);
    int32_t DrawReservedA(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e);
    int32_t DrawText(const RegionRect *rect, const char *text, int32_t fontWidth, int32_t fontHeight,
                     const float *colour, int32_t ignored);
    int32_t DrawReservedB(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e);

private:
    friend struct CDisplayPortTestPeer;

    int32_t InitRenderer(uint32_t formatFlags, int32_t rendererType);
    bool ChooseAutomatically(uint32_t formatFlags);
    int32_t DrawDirect3D(DisplayRegion *region, uint32_t index, DR_HWND window);
    int32_t DrawDirectDraw(DisplayRegion *region, DR_HWND window);
    void DestroyRendererNow();
    void FreeRegion(uint32_t index);
    bool BindSibling();
    void UnbindSibling();
    // Relies on port handles being nonzero, which leaves 0 free to mean that there is no sibling
    // port.
    bool SiblingReady() const { return m_siblingPort != 0; }

    CVideoRenderer *m_renderer = nullptr;
    int32_t m_regionShaderRule = 1;
    DisplayRegion *m_regions[kRegionCount] = {};
    int32_t m_rendererType = 1;
    uint32_t m_formatFlags = 1;
    int32_t m_frameWidth = 0;
    int32_t m_frameHeight = 0;
    int32_t m_drawCallbackMode = 0;
    int32_t m_autoChoice = 0; // 0 undecided, 1 DirectDraw, 2 Direct3D first
    uint8_t m_externalDevice = 0;
    // Zero-based slot number; the port's entry in the delegation table is one above it. It has no
    // initialiser here, so the constructor must set it.
    int32_t m_portIndex;
    uint8_t m_lastInputFailed = 0;
    uint8_t m_textFlag = 0;
    SiblingEntries m_sibling = {};
    winshim::HMODULE m_siblingModule = nullptr;
    uint8_t m_delegated = 0;
    uint32_t m_siblingPort = 0;
    // Every increment needs its decrement on each way out of a show call: a count left at 1 would
    // make DR_DestroyPort refuse the port from then on.
    int m_drawing = 0;
};
