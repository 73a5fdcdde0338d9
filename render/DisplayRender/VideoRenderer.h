/*
 * Declares the abstract renderer through which a port draws, and the record it keeps for each
 * display region. A port gets its renderer as a base pointer from CreateVideoRenderer and makes
 * its calls through the virtual table, without knowing whether Direct3D or DirectDraw is behind
 * it. The pure operations must be supplied by both renderers, while the reserved ones have a
 * default body.
 */
#pragma once
// The renderer interface a display port owns and drives. The operations are
// declared in slot order; slots that no export reaches keep their place.
#include "DisplayRender/DisplayRender.h"

struct IDirect3DDevice9;
class CRegionShader;

// One display region of a port (owned by the port).
struct DisplayRegion {
    // The callback is kept together with the user value that belongs to it.
    DR_DRAWCALLBACK callback;
    uintptr_t user;
    int32_t reserved; // always 0
    RegionRect *source;      // null: the whole frame
    RegionRect *destination; // null: the whole window
    int32_t shaderType;
    // CRegionShader::Prepare reports 0 for this object as long as its build step yields nothing.
    CRegionShader *shader;
    DR_HWND window; // of the last DR_ShowRegion
};

// The numbers beside the operations are their positions in declaration order. Inserting, removing
// or moving a virtual shifts all the later ones, so a retired operation has to keep its line.
class CVideoRenderer
{
public:
    // Virtual because the owner holds only a CVideoRenderer pointer; deleting through it must run
    // the destructor of the concrete renderer.
    virtual ~CVideoRenderer() = default;                        // 0
    // 0 failure, 1 success, 2 success without default region shaders
    virtual int32_t Init(uint32_t formatFlags) = 0;             // 1
    // 1 taken, any other value refused
    virtual int32_t InputFrame(const uint8_t *data, int32_t width, int32_t height,
                               const DR_SUBIMAGE *subImages, int32_t *subImageCount,
                               const DR_SOURCE_WINDOW *extra) = 0;          // 2
    virtual int32_t Present(DR_HWND window) = 0;                            // 3
    // The reserved operations are not pure, so a renderer need not override them; unless it does,
    // they answer 0.
    virtual int32_t Reserved4() { return 0; }                               // 4
    virtual int32_t Reserved5() { return 0; }                               // 5
    virtual int32_t SetOption(int32_t value) = 0;                           // 6
    virtual int32_t SetDrawCallback(int32_t mode, DR_DRAWCALLBACK callback,
                                    uintptr_t user) = 0;                    // 7
    virtual int32_t Reserved8() { return 0; }                               // 8
    virtual int32_t InvokeDrawCallback(DisplayRegion *region, int32_t index,
                                       int32_t mode) = 0;                   // 9
    virtual int32_t SetDisplayFlag(int32_t value) = 0;                      // 10
    // Takes an array of pointers to points, not an array of points, in the form
    // CGdiDrawing::DrawPolyline reads. There a closed value of 1 joins the last point to the
    // first, a width of 0 means 2 pixels and a null colour means opaque white.
    virtual int32_t DrawPolyline(const DR_POINTF *const *points, int32_t count, int32_t closed,
                                 const float *colour, int32_t width) = 0;   // 11
    virtual int32_t DrawRect(const RegionRect *rect, const float *colour,
                             int32_t width) = 0;                            // 12
    virtual int32_t DrawReservedA(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d,
                                  uintptr_t e) = 0;                         // 13
    // The rectangle holds fractions of the client area where CGdiDrawing::DrawText handles it:
    // left 0.25 of 640 pixels is pixel 160.
    virtual int32_t DrawText(const RegionRect *rect, const char *text, int32_t fontWidth,
                             int32_t fontHeight, const float *colour,
                             int32_t ignored) = 0;                          // 14
    virtual int32_t Reserved15() { return 0; }                              // 15
    virtual int32_t DrawReservedB(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d,
                                  uintptr_t e) = 0;                         // 16
    virtual int32_t QueryDriverInfo(uint32_t *record) = 0;                  // 17
    virtual int32_t GetD3DDevice(IDirect3DDevice9 **device) = 0;            // 18
    virtual int32_t AttachExternal(IDirect3DDevice9 *device, IDirect3DSurface9 *surface,
                                   DR_HWND window) = 0;                     // 19
    virtual int32_t DrawVideo() = 0;                                        // 20
    virtual int32_t BeginDraw() = 0;                                        // 21
    virtual int32_t EndDraw() = 0;                                          // 22
    virtual int32_t ReleaseResources() = 0;                                 // 23
    // which: 1 source, 0 destination
    virtual int32_t SetRect(const RegionRect *rect, int32_t which) = 0;     // 24
    virtual int32_t Reserved25() { return 0; }                              // 25
    virtual int32_t Reserved26() { return 0; }                              // 26
    virtual int32_t SetTargetWindow(DR_HWND window) = 0;                    // 27
    virtual int32_t SetParam(int32_t code, const void *value) = 0;          // 28
    virtual int32_t GetDeviceState(int32_t *state) = 0;                     // 29
    virtual int32_t DrawLine(const DR_POINTF *const *points, const float *colour) = 0; // 30
};
