#pragma once
// Software picture routines of the display renderer: planar YUV 4:2:0
// frames (a Y plane of W x H bytes, then U and V planes of W/2 x H/2 bytes
// each, unless a routine takes the planes separately) and 32-bit RGB
// pictures (blue, green, red, fourth byte).
//
// Odd sizes are defined: the last column of an odd width and the last row
// of an odd height take the chroma beside them (column W/2 - 1, row
// H/2 - 1), and no routine reads or writes outside the planes. A frame
// narrower or lower than 2 has no chroma and is refused by the frame
// routines. The vector forms give exactly the pixels of the plain forms.
//
// Every routine returns 1 when it ran and 0, writing nothing, when its
// arguments are refused (null planes, sizes below 1, strides too small, or
// a rule of the routine).
#include <cstdint>

namespace ImageProc {

enum class SimdPath { Plain = 0, SSE2 = 1, AVX2 = 2 };

// The best path this processor offers (detected once).
SimdPath DetectedSimdPath();
// The path the routines use now.
SimdPath ActiveSimdPath();
// Makes the routines use the path, or the best offered one below it when
// the processor lacks it; returns the path now in use. For tests and
// benchmarks.
SimdPath ForceSimdPath(SimdPath path);
const char *SimdPathName(SimdPath path);

// One plane, vertically doubled: destination rows 0, 1 and the last four
// are copies; the middle odd rows come from the taps -1, 9, 9, -1.
int UpscalePlaneVertical2x(const uint8_t *src, uint8_t *dst, int width, int height,
                           int srcStride, int dstStride);
// An I420 frame W x H into an I420 frame W x 2H.
int UpscaleFrameVertical2x(const uint8_t *src, uint8_t *dst, int width, int height);

// An I420 frame W x H into a contiguous I420 frame W/2 x H/2, each output
// byte the rounded mean of a 2 x 2 block. W must be a multiple of 16 and
// H at least 4 (so that the output has chroma).
int DownscaleFrame2x(const uint8_t *src, uint8_t *dst, int width, int height);

// An I420 frame of W x H/2 into one of W x H: even rows are copies, odd
// rows the rounded mean of their neighbours, the last source row fills the
// rows below it. W must be a multiple of 16 and H at least 4.
int DoubleFrameLines(const uint8_t *src, uint8_t *dst, int width, int height);

// BT.601 video range to 32-bit RGB (blue, green, red, green again). Luma
// stride W, chroma stride W/2. |dstStride| must be at least 4W.
int I420ToRGB32(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *dst,
                int dstStride, int width, int height);
// As above; the first source row goes to the last destination row.
int I420ToRGB32BottomUp(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *dst,
                        int dstStride, int width, int height);
// The same for planes inside a larger picture: luma rows yStride bytes
// apart, chroma rows cStride apart (a window of a picture is read one
// picture row on, row by row).
int I420ToRGB32Strided(const uint8_t *y, int yStride, const uint8_t *u, const uint8_t *v, int cStride,
                       uint8_t *dst, int dstStride, int width, int height);
// Y plane and interleaved chroma (U then V in each pair; W bytes a row,
// H/2 rows). The caller's chroma is left as it is. W must be a multiple
// of 16.
int NV12ToRGB32(const uint8_t *y, const uint8_t *uv, uint8_t *dst, int dstStride, int width,
                int height);
// The same for any width, with luma rows yStride and chroma rows uvStride
// bytes apart (W/2 pairs a row).
int NV12ToRGB32Strided(const uint8_t *y, int yStride, const uint8_t *uv, int uvStride, uint8_t *dst,
                       int dstStride, int width, int height);

// Full-range YUV to 24-bit RGB (blue, green, red), bottom-up.
int I420ToRGB24BottomUp(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *dst,
                        int dstStride, int width, int height);

// Packed 4:2:2 in the byte order first chroma, Y, second chroma, Y; each
// chroma row (W/2 bytes) serves two luma rows. An odd last pixel writes
// its first chroma and Y only, so a row is exactly 2W bytes.
int I420ToPacked422(const uint8_t *y, const uint8_t *c1, const uint8_t *c2, int yStride,
                    int cStride, uint8_t *dst, int dstStride, int width, int height);

// 32-bit RGB packers. Two 16-bit pixels make a 32-bit word, the first in its
// low half (little-endian); an odd last pixel is two bytes.
int RGB32ToRGB24(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int width,
                 int height);
int RGB32ToRGB565(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int width,
                  int height);
int RGB32ToRGB555(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int width,
                  int height);
// Ordered 4 x 4 dither before the truncation.
int RGB32ToRGB565Dither(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride,
                        int width, int height);
int RGB32ToRGB555Dither(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride,
                        int width, int height);

// Bilinear scaling of a tightly packed 32-bit picture with 16.16 positions
// and 7-bit fractions.
int ScaleRGB32Bilinear(uint8_t *dst, int dstWidth, int dstHeight, const uint8_t *src,
                       int srcWidth, int srcHeight);

// Rotation of an I420 frame into tightly packed planes: type 0 turns 90
// degrees counter-clockwise, 1 clockwise, 2 half a turn; any other type
// copies the frame.
int RotateFrame(uint8_t *dst, const uint8_t *src, int width, int height, int type);

// Bytes of an I420 frame of that size with the chroma rules above.
inline int64_t I420FrameSize(int width, int height)
{
    const int64_t cw = width / 2;
    const int64_t ch = height / 2;
    return static_cast<int64_t>(width) * height + 2 * cw * ch;
}

} // namespace ImageProc
