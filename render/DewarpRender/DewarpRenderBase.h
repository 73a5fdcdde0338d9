/*
 * Declares the calls that a dewarp renderer answers, as pure virtual methods with a result of 1
 * for success and 0 for failure. A format has to be set with Init before pictures can be taken.
 * Regions are then added, a picture comes in through InputFrame or InputSurface, and Show draws
 * one region into its window. Release gives up what the renderer holds.
 */
#pragma once
// The renderer interface behind a dewarp port, in slot order.
#include "DewarpRender/DewarpRender.h"

#include <cstdint>

struct IDirect3DSurface9;

// The declaration order fixes the slot order, so a method put in the middle moves every slot after
// it.
class CDewarpRenderBase
{
public:
    // Virtual, so that deleting through a base pointer also runs the derived destructor.
    virtual ~CDewarpRenderBase() = default;
    virtual int32_t Init(int32_t format) = 0;
    virtual int32_t Release() = 0;
    virtual int32_t InputFrame(const uint8_t *data, uint32_t width, uint32_t height, const DWR_CROP *crop) = 0;
    virtual int32_t Show(uint32_t index, DWR_HWND window) = 0;
    virtual int32_t SetRegionDrawCallback(uint32_t index, int32_t tag, DWR_DRAWCALLBACK callback,
                                          uintptr_t user) = 0;
    // The three drawing calls are meant for the time a region's draw callback runs.
    virtual int32_t DrawLine(const DWR_POINTF *first, const DWR_POINTF *second, const DWR_COLOR *colour,
                             int32_t width) = 0;
    virtual int32_t DrawRect(const DWR_RECT *rect, const DWR_COLOR *colour, int32_t width) = 0;
    virtual int32_t DrawEllipse(const DWR_POINTF *centre, int32_t radiusX, int32_t radiusY, const DWR_COLOR *colour,
                                int32_t width) = 0;
    virtual int32_t SetRegionRects(uint32_t index, const DWR_RECT *source, const DWR_RECT *destination) = 0;
    virtual int32_t AddRegion(uint32_t index, DWR_HWND window, int32_t mode) = 0;
    virtual int32_t DeleteRegion(uint32_t index) = 0;
    virtual int32_t Capture(uint32_t index, const char *path, int32_t flag) = 0;
    virtual int32_t ReservedA(int32_t value) = 0;
    virtual int32_t ReservedB(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) = 0;
    virtual int32_t HitTest(float x, float y, int32_t *index) = 0;
    virtual int32_t Select(uint32_t index) = 0;
    virtual int32_t SetColor(uint32_t index, const DWR_COLOR *colour) = 0;
    virtual int32_t SetGlobalOption(int32_t value) = 0;
    virtual int32_t SetParam(int32_t code, const void *value) = 0;
    virtual int32_t InputSurface(IDirect3DSurface9 *surface) = 0;
    virtual int32_t SetDewarpParams(uint32_t index, const DWR_DEWARP_PARAMS *params) = 0;
    virtual int32_t GetDewarpParams(uint32_t index, DWR_DEWARP_PARAMS *params) = 0;
    virtual int32_t SetViewParam(uint32_t index, int32_t which, float value) = 0;
    virtual int32_t GetViewParam(uint32_t index, int32_t which, float *value) = 0;
};
