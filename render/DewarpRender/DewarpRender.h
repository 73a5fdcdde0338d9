#ifndef DEWARPRENDER_DEWARPRENDER_H
#define DEWARPRENDER_DEWARPRENDER_H
/* DewarpRender: shows dewarped views of fisheye pictures in windows over a
 * table of 500 ports, up to 32 regions a port. Every function returns 1
 * (or a handle) for success and 0 for failure unless it says otherwise;
 * nothing is logged on a refusal.
 *
 * A port handle is an opaque nonzero 32-bit token. Window handles are
 * stand-in window ids; callback user values and device contexts are
 * pointer-sized. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DWR_API __attribute__((visibility("default")))

typedef uint32_t DWR_PORT;
typedef uintptr_t DWR_HWND;

struct IDirect3DSurface9;

/* A point in pixels of the region's back buffer. */
typedef struct DWR_POINTF {
    float x;
    float y;
} DWR_POINTF;

typedef struct DWR_RECT {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
} DWR_RECT;

/* The alpha byte is not used: lines are opaque. */
typedef struct DWR_COLOR {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t alpha;
} DWR_COLOR;

/* The frame as a window of a larger picture (input format 1 only): the
 * luma plane's full width (its row stride) and height, and the window's
 * left and top offsets. The window must lie inside the picture. */
typedef struct DWR_CROP {
    int32_t fullWidth;
    int32_t fullHeight;
    int32_t reserved0;
    int32_t left;
    int32_t reserved1;
    int32_t top;
} DWR_CROP;

/* A region's view: the crop of the fisheye circle (fractions 0..1 of the
 * picture), the panorama angle, the zoom setting and the view centre. */
typedef struct DWR_DEWARP_PARAMS {
    float cropLeft;
    float cropRight;
    float cropTop;
    float cropBottom;
    float angle;
    float zoom;
    float centerX;
    float centerY;
} DWR_DEWARP_PARAMS;

/* Draw callback of a region: (user, region index, tag, device context of
 * the back buffer, client width, client height). Its result is ignored.
 * Inside it, the calls that would free or replace what the running draw
 * uses return 0: DWR_DestroyPort, DWR_InitPort, DWR_InputFrame,
 * DWR_InputFrameEx, DWR_InputSurface, DWR_SetParam, DWR_ShowRegion and
 * DWR_DeleteRegion of the region being drawn. Every other call, the
 * drawing ones included, works there. */
typedef int32_t (*DWR_DRAWCALLBACK)(uintptr_t user, int32_t region, int32_t tag, void *dc, int32_t width,
                                    int32_t height);

/* The library's static information record (DWR_GetInfoBlock returns its
 * ninth word, the version as major * 256 + minor). */
typedef struct DWR_INFO_BLOCK {
    uint32_t size;
    uint32_t versionMajor;
    uint32_t versionMinor;
    uint32_t versionPatch;
    uint32_t portCount;
    uint32_t regionCount;
    uint32_t exportCount;
    uint32_t displayModeCount;
    uint32_t version;
} DWR_INFO_BLOCK;

/* Input formats (DWR_InitPort): 1 planar Y, V, U (a crop record is
 * honoured); 3 and 9 planar Y, U, V; 2 Y and interleaved U, V; 4 UYVY;
 * 6 R5G6B5; 12 blue, green, red, alpha bytes; 13 blue, green, red with rows
 * bottom-up; 14 and 15 A4R4G4B4. The planar formats hold the Y plane of
 * W x H bytes, then two chroma planes of W/2 x H/2 bytes (format 2: W/2 x
 * H/2 pairs); a picture of these formats narrower or lower than 2 has no
 * chroma and is refused.
 * Display modes (DWR_AddRegion): 0 the fisheye circle; 1, 2 and 3 views of
 * a part of it; 4 to 8 panoramas (one main region of mode 0 or 4 to 8);
 * 9 a hemisphere seen by a camera. */

/* DWR_SetParam codes: the first byte of the value counts. */
#define DWR_PARAM_EXTERNAL 2        /* 1: pictures come from DWR_InputSurface */
#define DWR_PARAM_RELEASE_DEVICE 3  /* 1: release the device resources */

/* DWR_SetViewParam and DWR_GetViewParam (hemisphere regions). */
#define DWR_VIEW_PITCH 1
#define DWR_VIEW_YAW 2
#define DWR_VIEW_DISTANCE 3

DWR_API DWR_PORT DWR_CreatePort(void);
DWR_API int32_t DWR_InitPort(DWR_PORT port, int32_t format, int32_t rendererType);
/* flag 1: a BMP file; any other value: a JPG file. */
DWR_API int32_t DWR_CaptureRegion(DWR_PORT port, uint32_t region, const char *path, int32_t flag);
DWR_API int32_t DWR_ShowRegion(DWR_PORT port, uint32_t region, DWR_HWND window);
DWR_API int32_t DWR_InputSurface(DWR_PORT port, struct IDirect3DSurface9 *surface);
DWR_API int32_t DWR_InputFrame(DWR_PORT port, const uint8_t *data, uint32_t width, uint32_t height);
DWR_API int32_t DWR_InputFrameEx(DWR_PORT port, const uint8_t *data, uint32_t width, uint32_t height,
                                 const DWR_CROP *crop);
DWR_API int32_t DWR_ReservedPort(DWR_PORT port);
DWR_API int32_t DWR_SetParam(DWR_PORT port, int32_t code, const void *value);
DWR_API int32_t DWR_DestroyPort(DWR_PORT port);
DWR_API int32_t DWR_SetRegionRects(DWR_PORT port, uint32_t region, const DWR_RECT *source,
                                   const DWR_RECT *destination);
DWR_API int32_t DWR_SetRegionDrawCallback(DWR_PORT port, uint32_t region, int32_t tag, DWR_DRAWCALLBACK callback,
                                          uintptr_t user);
DWR_API int32_t DWR_ReservedRegion(DWR_PORT port, int32_t value);

/* Drawing: only inside a draw callback of the same port (on the thread that
 * runs it); 0 at any other time. A null colour draws white; width 0 is 2. */
DWR_API int32_t DWR_DrawLine(DWR_PORT port, const DWR_POINTF *first, const DWR_POINTF *second,
                             const DWR_COLOR *colour, int32_t width);
DWR_API int32_t DWR_DrawRect(DWR_PORT port, const DWR_RECT *rect, const DWR_COLOR *colour, int32_t width);
DWR_API int32_t DWR_Reserved6(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
DWR_API int32_t DWR_DrawEllipse(DWR_PORT port, const DWR_POINTF *centre, int32_t radiusX, int32_t radiusY,
                                const DWR_COLOR *colour, int32_t width);

DWR_API int32_t DWR_AddRegion(DWR_PORT port, DWR_HWND window, uint32_t region, int32_t mode);
DWR_API int32_t DWR_DeleteRegion(DWR_PORT port, uint32_t region);
DWR_API int32_t DWR_Reserved5(DWR_PORT port, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);
/* x and y are fractions 0..1 of the main region's window. */
DWR_API int32_t DWR_HitTestRegion(DWR_PORT port, float x, float y, int32_t *region);
DWR_API int32_t DWR_SelectRegion(DWR_PORT port, uint32_t region);
DWR_API int32_t DWR_SetRegionColor(DWR_PORT port, uint32_t region, const DWR_COLOR *colour);
/* The outline style: 0 none, 1 box, 2 polygon. */
DWR_API int32_t DWR_SetGlobalOption(DWR_PORT port, int32_t value);
/* Stores the record's address in *out when out is not null; returns the
 * record's ninth word. */
DWR_API int32_t DWR_GetInfoBlock(const DWR_INFO_BLOCK **out);
DWR_API int32_t DWR_Reserved1(int32_t a);
DWR_API int32_t DWR_Reserved0(void);
DWR_API int32_t DWR_SetDewarpParams(DWR_PORT port, uint32_t region, const DWR_DEWARP_PARAMS *params);
DWR_API int32_t DWR_GetDewarpParams(DWR_PORT port, uint32_t region, DWR_DEWARP_PARAMS *params);
DWR_API int32_t DWR_SetViewParam(DWR_PORT port, uint32_t region, int32_t which, float value);
DWR_API int32_t DWR_GetViewParam(DWR_PORT port, uint32_t region, int32_t which, float *value);
DWR_API int32_t DWR_Reserved3(int32_t a, int32_t b, int32_t c);

#ifdef __cplusplus
}
#endif

#endif
