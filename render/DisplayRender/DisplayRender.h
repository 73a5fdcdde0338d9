#ifndef DISPLAYRENDER_DISPLAYRENDER_H
#define DISPLAYRENDER_DISPLAYRENDER_H
/* DisplayRender: shows decoded pictures in windows over a table of 500
 * ports. Every function returns 1 (or a handle) for success and 0 for
 * failure; nothing is logged on a refusal.
 *
 * A port handle is an opaque nonzero 32-bit token. Window handles are
 * stand-in window ids; callback user values and device contexts are
 * pointer-sized. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DR_API __attribute__((visibility("default")))

typedef uint32_t DR_PORT;
typedef uintptr_t DR_HWND;

struct IDirect3DSurface9;

/* Fractions 0..1 of the frame (source) or of the window's client area
 * (destination). */
typedef struct RegionRect {
    float top;
    float bottom;
    float left;
    float right;
} RegionRect;

/* A point in back-buffer pixels. */
typedef struct DR_POINTF {
    float x;
    float y;
} DR_POINTF;

/* Draw callback of a region: (user, region index, 0, device context,
 * width, height). Its result is ignored. */
typedef int32_t (*DR_DRAWCALLBACK)(uintptr_t user, int32_t region, int32_t reserved, void *dc,
                                   int32_t width, int32_t height);

/* One sub-image handed with a frame. */
typedef struct DR_SUBIMAGE {
    int32_t enable;
    const RegionRect *destination;
    const uint8_t *data;
    int32_t width;
    int32_t height;
} DR_SUBIMAGE;

/* Frames (DR_InputFrame and its wider forms) are laid out by the format
 * flags of DR_InitPort. The 4:2:0 layouts: YV12 (0x1) is the Y plane
 * (W x H bytes), then the V and the U plane of W/2 x H/2 bytes each; I420
 * (0x4, 0x100) the same with U before V; NV12 (0x2) the Y plane, then H/2
 * rows of W bytes holding W/2 pairs of U and V. The last column of an odd
 * width and the last row of an odd height take the chroma beside them. A
 * 4:2:0 frame narrower or lower than 2 has no chroma and is refused; other
 * frames take widths and heights of 1..9999. A buffer of exactly this size
 * is all that is read. */

/* The frame as a window of a larger picture of the same layout: the
 * picture's row length and height, and the window's left and top (chroma
 * at half of them). */
typedef struct DR_SOURCE_WINDOW {
    int32_t rowLength;
    int32_t height;
    int32_t reserved0;
    int32_t left;
    int32_t reserved1;
    int32_t top;
} DR_SOURCE_WINDOW;

/* The library's static information record (DR_GetInfoBlock). */
typedef struct DR_INFO_BLOCK {
    uint32_t size;
    uint32_t versionMajor;
    uint32_t versionMinor;
    uint32_t versionPatch;
    uint32_t portCount;
    uint32_t regionCount;
    uint32_t exportCount;
    uint32_t reserved[2];
} DR_INFO_BLOCK;

/* DR_SetParam codes handled by the port itself. */
#define DR_PARAM_EXTERNAL_DEVICE 0x400
#define DR_PARAM_HAND_OVER 0x402

DR_API DR_PORT DR_CreatePort(void);
DR_API int32_t DR_InitPort(DR_PORT port, uint32_t formatFlags, int32_t rendererType, int32_t extra);
DR_API int32_t DR_InputFrame(DR_PORT port, const uint8_t *data, int32_t width, int32_t height,
                             int32_t *subImageCount);
DR_API int32_t DR_InputFrameEx(DR_PORT port, const uint8_t *data, int32_t width, int32_t height,
                               const DR_SUBIMAGE *subImages, int32_t *subImageCount);
DR_API int32_t DR_InputFrameEx2(DR_PORT port, const uint8_t *data, int32_t width, int32_t height,
                                const DR_SUBIMAGE *subImages, int32_t *subImageCount,
                                const DR_SOURCE_WINDOW *extra);
DR_API int32_t DR_CreateRegion(DR_PORT port, uint32_t index, int32_t shaderType);
DR_API int32_t DR_DeleteRegion(DR_PORT port, uint32_t index);
DR_API int32_t DR_ShowRegion(DR_PORT port, uint32_t index, DR_HWND window);
DR_API int32_t DR_ShowRegionOnSurface(DR_PORT port, uint32_t index, DR_HWND window,
                                      struct IDirect3DSurface9 *surface);
DR_API int32_t DR_SetRegionRects(DR_PORT port, uint32_t index, const RegionRect *source,
                                 const RegionRect *destination);
DR_API int32_t DR_Reserved7(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g);
DR_API int32_t DR_SetRegionOption(DR_PORT port, uint32_t index, int32_t value);
DR_API int32_t DR_SetRegionDrawCallback(DR_PORT port, uint32_t index, int32_t mode,
                                        DR_DRAWCALLBACK callback, uintptr_t user);
DR_API int32_t DR_Reserved3(int32_t a, int32_t b, int32_t c);
DR_API int32_t DR_DestroyPort(DR_PORT port);
DR_API int32_t DR_SetDisplayFlag(DR_PORT port, uint32_t index, int32_t value);

/* Drawing: only inside a draw callback of the same port (on the thread that
 * runs it); 0 at any other time. */
DR_API int32_t DR_DrawPolyline(DR_PORT port, const DR_POINTF *const *points, int32_t count,
                               int32_t closed, const float *colour, int32_t width);
DR_API int32_t DR_DrawRect(DR_PORT port, const RegionRect *rect, const float *colour, int32_t width);
DR_API int32_t DR_DrawReservedA(DR_PORT port, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d,
                                uintptr_t e);
DR_API int32_t DR_DrawText(DR_PORT port, const RegionRect *rect, const char *text, int32_t fontWidth,
                           int32_t fontHeight, const float *colour, int32_t ignored);
DR_API int32_t DR_ReservedDraw(DR_PORT port, int32_t a, float b, float c, int32_t d, int32_t e);
DR_API int32_t DR_DrawReservedB(DR_PORT port, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d,
                                uintptr_t e);

DR_API int32_t DR_QueryDriverInfo(DR_PORT port, uint32_t *record);
DR_API int32_t DR_SetParam(DR_PORT port, int32_t code, const void *value);
DR_API int32_t DR_GetInfoBlock(const DR_INFO_BLOCK **out);
DR_API int32_t DR_GetDeviceState(DR_PORT port, int32_t ignored, int32_t *out);
DR_API int32_t DR_Reserved2(int32_t a, int32_t b);
DR_API int32_t DR_ExtCallA(DR_PORT port, uintptr_t a, uintptr_t b, uintptr_t c);
DR_API int32_t DR_ExtCallB(DR_PORT port, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);
DR_API int32_t DR_ExtCallC(DR_PORT port, uintptr_t a, uintptr_t b);
DR_API int32_t DR_ExtCallD(DR_PORT port, uintptr_t a, uintptr_t b, uintptr_t c);

#ifdef __cplusplus
}
#endif

#endif
