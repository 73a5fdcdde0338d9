#pragma once
// Reading decoded frames and writing them into surface memory, shared by
// the Direct3D and DirectDraw renderers.
//
// Planar frames have chroma planes of W/2 x H/2 (NV12: H/2 rows of W
// bytes, W/2 pairs a row); the last column of an odd width and the last row
// of an odd height take the chroma beside them. A 4:2:0 frame narrower or
// lower than 2 has no chroma and is refused. A crop record makes the frame
// a window of a larger picture laid out the same way: the picture's rows
// are rowLength apart (chroma rows rowLength/2), its planes height rows
// high, and the window starts at (left, top) (chroma at half of them).
//
// Surface memory: planar surfaces hold the Y plane (surface height rows at
// the pitch), then for YV12 the V and the U plane ((height+1)/2 rows at
// half the pitch each), for NV12 (height+1)/2 rows of interleaved U and V
// at the pitch; their odd last column and row repeat the chroma beside
// them.
#include "DisplayRender/DisplayRender.h"

#include <cstddef>
#include <cstdint>

// Format flags of DR_InitPort: the layout of the frames.
enum DisplayFormatFlag : uint32_t {
    DR_FORMAT_YV12 = 0x1,           // Y, V, U
    DR_FORMAT_NV12 = 0x2,           // Y, interleaved U and V
    DR_FORMAT_I420 = 0x4,           // Y, U, V
    DR_FORMAT_UYVY = 0x8,           // packed, two bytes a pixel
    DR_FORMAT_YV16 = 0x10,          // refused
    DR_FORMAT_RGB565 = 0x20,        // two bytes a pixel
    DR_FORMAT_I420_B = 0x100,       // as 0x4
    DR_FORMAT_YUY2_NOCOPY = 0x800,  // the surface keeps what it had
    DR_FORMAT_UYVY4 = 0x1000,       // four bytes a pixel into a UYVY surface
    DR_FORMAT_RGB24TO32 = 0x2000,   // three-byte pixels widened to four
    DR_FORMAT_UYVY_NOCOPY_A = 0x4000,
    DR_FORMAT_UYVY_NOCOPY_B = 0x8000,
    DR_FORMAT_UYVY_NOCOPY_C = 0x20000,
    DR_FORMAT_ROWS2 = 0x40000,      // rows of two bytes a pixel into a YV12 surface
};

// Planes of a 4:2:0 frame ready to read: W/2 x H/2 chroma samples.
struct PlanarFrame {
    const uint8_t *y;
    const uint8_t *u;
    const uint8_t *v;
    size_t yStride;
    size_t cStride;
};

struct Nv12Frame {
    const uint8_t *y;
    const uint8_t *uv;
    size_t yStride;
    size_t uvStride;
};

// Whether the format flags name a 4:2:0 layout (YV12, NV12, I420).
bool IsYuv420(uint32_t flags);

// The frame sizes a port takes for its format flags: 1..9999, and at
// least 2 for the 4:2:0 layouts.
bool FrameSizeFits(uint32_t flags, int width, int height);

// False when the window leaves its picture (or the record is absurd).
bool CropWindowFits(const DR_SOURCE_WINDOW &crop, int width, int height);

// The planes of a planar frame: Y, V, U for YV12 (0x1), Y, U, V otherwise;
// with a crop record (already checked) the window's planes.
PlanarFrame ReadPlanar(const uint8_t *data, int width, int height, bool vFirst, const DR_SOURCE_WINDOW *crop);
Nv12Frame ReadNv12(const uint8_t *data, int width, int height, const DR_SOURCE_WINDOW *crop);

// 32-bit RGB of a frame by its format flags (YV12, I420 or NV12, crop
// record honoured) at 4W bytes a row; other formats are not converted and
// leave the picture as it is. False when the conversion refused the frame.
bool ConvertToRgb32(uint32_t flags, const uint8_t *data, int width, int height, const DR_SOURCE_WINDOW *crop,
                    uint8_t *rgb);

// Writes the frame into surface memory of the layout above.
void WriteYv12(uint8_t *bits, size_t pitch, size_t surfaceHeight, const PlanarFrame &frame, int width, int height);
void WriteNv12(uint8_t *bits, size_t pitch, size_t surfaceHeight, const Nv12Frame &frame, int width, int height);
