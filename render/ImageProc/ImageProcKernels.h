#pragma once
// Row kernels behind the picture routines, one table per instruction set.
// A vector kernel handles whole groups and leaves the rest of the row to
// the plain kernel, which takes the column to start from.
#include <cstdint>

namespace ImageProc {
namespace detail {

struct Kernels {
    // out = clamp((9 (b + c) - a - d + 8) >> 4)
    void (*upscaleRow)(const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d,
                       uint8_t *out, int width);
    // out[i] = (r0[2i] + r0[2i+1] + r1[2i] + r1[2i+1] + 2) >> 2
    void (*halveRow)(const uint8_t *r0, const uint8_t *r1, uint8_t *out, int outWidth);
    // out = (a + b + 1) >> 1
    void (*averageRows)(const uint8_t *a, const uint8_t *b, uint8_t *out, int width);
    // Two luma rows sharing one chroma row; y1 and d1 null for a last odd row.
    void (*yuvToRgb32Rows)(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                           const uint8_t *v, uint8_t *d0, uint8_t *d1, int width);
    // The same with non-temporal stores, for pictures larger than the
    // cache; d0 and d1 16-byte aligned. Null when the set has none; the
    // caller fences after the last row.
    void (*yuvToRgb32RowsStream)(const uint8_t *y0, const uint8_t *y1, const uint8_t *u,
                                 const uint8_t *v, uint8_t *d0, uint8_t *d1, int width);
    void (*yuvToRgb24Row)(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *dst,
                          int width);
    void (*packed422Row)(const uint8_t *y, const uint8_t *c1, const uint8_t *c2, uint8_t *dst,
                         int width);
    void (*rgb32ToRgb24Row)(const uint8_t *src, uint8_t *dst, int width);
    // As above with non-temporal stores; dst 16-byte aligned; may be null.
    void (*rgb32ToRgb24RowStream)(const uint8_t *src, uint8_t *dst, int width);
    // row: the picture row, for the dither pattern (ignored without dither)
    void (*rgb32To565Row)(const uint8_t *src, uint8_t *dst, int width, int row);
    void (*rgb32To555Row)(const uint8_t *src, uint8_t *dst, int width, int row);
    void (*rgb32To565DitherRow)(const uint8_t *src, uint8_t *dst, int width, int row);
    void (*rgb32To555DitherRow)(const uint8_t *src, uint8_t *dst, int width, int row);
    // One row of the horizontal pass: x from 0 by step, source width sw.
    void (*scaleRowH)(const uint8_t *src, int sw, uint8_t *out, int dw, uint32_t step);
    // out = clamp(v + (((n - v) g) >> 7)) over count bytes
    void (*blendRows)(const uint8_t *v, const uint8_t *n, uint8_t *out, int count, int g);
    // Rotates one plane (w x h, tightly packed) into dst (h x w); null when
    // the set has no block form, and only called for multiples of 8.
    void (*rotatePlaneBlocks)(const uint8_t *src, uint8_t *dst, int w, int h, bool clockwise);
};

const Kernels &PlainKernels();
const Kernels &Sse2Kernels();
const Kernels &Avx2Kernels();

namespace plain {
void UpscaleRow(const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d,
                uint8_t *out, int from, int width);
void HalveRow(const uint8_t *r0, const uint8_t *r1, uint8_t *out, int from, int outWidth);
void AverageRows(const uint8_t *a, const uint8_t *b, uint8_t *out, int from, int width);
void YuvToRgb32Rows(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                    uint8_t *d0, uint8_t *d1, int from, int width);
void YuvToRgb24Row(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *dst, int from,
                   int width);
void Packed422Row(const uint8_t *y, const uint8_t *c1, const uint8_t *c2, uint8_t *dst,
                  int from, int width);
void Rgb32ToRgb24Row(const uint8_t *src, uint8_t *dst, int from, int width);
void Rgb32To565Row(const uint8_t *src, uint8_t *dst, int from, int width, int row, bool dither);
void Rgb32To555Row(const uint8_t *src, uint8_t *dst, int from, int width, int row, bool dither);
void ScaleRowH(const uint8_t *src, int sw, uint8_t *out, int from, int dw, uint32_t step);
void BlendRows(const uint8_t *v, const uint8_t *n, uint8_t *out, int from, int count, int g);

// The 4 x 4 ordered-dither matrix (values 0..15); a 5-bit channel adds
// m >> 1, the 6-bit green of RGB565 adds m >> 2, saturating at 255.
extern const uint8_t kBayer4[4][4];
} // namespace plain

} // namespace detail
} // namespace ImageProc
