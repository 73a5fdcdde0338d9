/*
 * Converts, scales and rotates video pictures with row kernels picked for the processor. An image
 * function checks its pointers, sizes and strides first and returns 0 before writing anything if
 * they do not fit; then it takes one kernel table from K() and walks the picture by rows,
 * returning 1. The plain kernels serve as the fallback table and also finish the last odd column
 * for the other tables. The only state shared between calls is the active path, an atomic that
 * ForceSimdPath can change, and a few values computed once.
 */
#include "ImageProc/ImageProc.h"

#include "ImageProc/ImageProcKernels.h"

#include <unistd.h>
#include <xmmintrin.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ImageProc {
using std::ptrdiff_t;
namespace detail {
namespace plain {

namespace {
// The kernels work in int and narrow here, so an overshoot saturates instead of wrapping: 276
// becomes 255 and -5 becomes 0.
inline uint8_t Clamp255(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Writes the low byte first through single bytes, so the target needs no 2-byte alignment.
inline void StoreU16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
} // namespace

// Ordered dither thresholds, each of 0..15 once. The RGB packers index it by row and column modulo
// 4, so the pattern repeats every four pixels both ways.
const uint8_t kBayer4[4][4] = {
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
};

// Interpolates the row halfway between b and c with weights -1, 9, 9, -1 over 16. Four equal rows
// of 100 give (1800 - 200 + 8) >> 4 = 100. The outer rows can push the result out of range, so it
// is clamped: b = c = 255 with a = d = 0 would give 287.
void UpscaleRow(const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d,
                uint8_t *out, int from, int width)
{
    for (int i = from; i < width; ++i)
        out[i] = Clamp255((9 * (b[i] + c[i]) - a[i] - d[i] + 8) >> 4);
}

// Each output pixel is the rounded mean of a 2 x 2 block: 10, 11, 12 and 13 sum to 46, and (46 +
// 2) >> 2 = 12. The mean cannot exceed 255, so no clamp is needed. Both source rows must hold 2 *
// outWidth bytes.
void HalveRow(const uint8_t *r0, const uint8_t *r1, uint8_t *out, int from, int outWidth)
{
    for (int i = from; i < outWidth; ++i)
        out[i] = static_cast<uint8_t>((r0[2 * i] + r0[2 * i + 1] + r1[2 * i] + r1[2 * i + 1] + 2) >> 2);
}

// The added 1 rounds halves up: 10 and 13 give 12.
void AverageRows(const uint8_t *a, const uint8_t *b, uint8_t *out, int from, int width)
{
    for (int i = from; i < width; ++i)
        out[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
}

namespace {
// Finishes one pixel in fixed point with 6 fraction bits. Luma 16 is black, and 74 / 64 stretches
// 235 to 253. The chroma terms arrive multiplied, because up to four pixels share them.
inline void YuvPixel32(int y, int ub, int g, int vr, uint8_t *out)
{
    const int yy = 74 * (y - 16);
    const uint8_t green = Clamp255((yy - g) >> 6);
    out[0] = Clamp255((yy + ub) >> 6);
    out[1] = green;
    out[2] = Clamp255((yy + vr) >> 6);
    // The fourth byte repeats green; it is not a constant alpha.
    out[3] = green;
}
} // namespace

// Converts one or two luma rows that share a chroma row, in the byte order blue, green, red. For
// example, y = 126, u = 128, v = 228 gives yy = 8140, g = 5200 and vr = 10200, hence blue 127,
// green 45 and red 286, clamped to 255.
void YuvToRgb32Rows(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                    uint8_t *d0, uint8_t *d1, int from, int width)
{
    for (int x = from; x < width; ++x) {
        const int uu = u[x >> 1] - 128;
        const int vv = v[x >> 1] - 128;
        const int ub = 129 * uu;
        const int g = 25 * uu + 52 * vv;
        const int vr = 102 * vv;
        YuvPixel32(y0[x], ub, g, vr, d0 + 4 * x);
        // A null y1 marks the unpaired last row of an odd height; d1 is then not touched.
        if (y1)
            YuvPixel32(y1[x], ub, g, vr, d1 + 4 * x);
    }
}

// Unlike the 32-bit kernel this takes luma as full range, with no offset of 16 and no stretch, so
// y = 100 with neutral chroma gives 100 in all three bytes. With u = 228 blue is 100 + 100 + 77,
// clamped to 255, and green is 100 - 34 = 66.
void YuvToRgb24Row(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *dst, int from,
                   int width)
{
    for (int x = from; x < width; ++x) {
        const int uu = u[x >> 1] - 128;
        const int vv = v[x >> 1] - 128;
        const int yy = y[x];
        dst[3 * x + 0] = Clamp255(yy + uu + ((198 * uu) >> 8));
        dst[3 * x + 1] = Clamp255(yy - ((183 * vv) >> 8) - ((88 * uu) >> 8));
        dst[3 * x + 2] = Clamp255(yy + vv + ((103 * vv) >> 8));
    }
}

// Writes two pixels as c1, y, c2, y. The caller sets the packed format by the order of the chroma
// planes: U first gives UYVY, V first gives VYUY.
void Packed422Row(const uint8_t *y, const uint8_t *c1, const uint8_t *c2, uint8_t *dst,
                  int from, int width)
{
    int x = from;
    for (; x + 1 < width; x += 2) {
        dst[2 * x + 0] = c1[x >> 1];
        dst[2 * x + 1] = y[x];
        dst[2 * x + 2] = c2[x >> 1];
        dst[2 * x + 3] = y[x + 1];
    }
    // A single remaining pixel has room for two bytes only, so it gets c1 and its luma but no c2.
    // I420ToPacked422 uses this branch for its last odd column, with from = 1 and width = 2.
    if (x < width) {
        dst[2 * x + 0] = c1[x >> 1];
        dst[2 * x + 1] = y[x];
    }
}

// Drops the fourth byte of each pixel and keeps the order of the other three.
void Rgb32ToRgb24Row(const uint8_t *src, uint8_t *dst, int from, int width)
{
    for (int x = from; x < width; ++x) {
        dst[3 * x + 0] = src[4 * x + 0];
        dst[3 * x + 1] = src[4 * x + 1];
        dst[3 * x + 2] = src[4 * x + 2];
    }
}

namespace {
// Stops at 255, since a dithered bright pixel would otherwise carry into the neighbouring field of
// the packed value.
inline int AddSat(int c, int d)
{
    const int s = c + d;
    return s > 255 ? 255 : s;
}
} // namespace

// Packs blue into the low 5 bits, green into the next 6 and red into the top 5. The row number is
// used only to pick the dither line.
void Rgb32To565Row(const uint8_t *src, uint8_t *dst, int from, int width, int row, bool dither)
{
    for (int x = from; x < width; ++x) {
        int b = src[4 * x + 0], g = src[4 * x + 1], r = src[4 * x + 2];
        if (dither) {
            // The threshold is scaled to what the shift discards: 0..7 for the 5-bit fields and
            // 0..3 for 6-bit green. In row 0, column 3 it is 10, so blue 4 becomes 9 and packs as
            // 1; without dither it would pack as 0.
            const int m = kBayer4[row & 3][x & 3];
            b = AddSat(b, m >> 1);
            g = AddSat(g, m >> 2);
            r = AddSat(r, m >> 1);
        }
        StoreU16(dst + 2 * x, static_cast<uint16_t>((b >> 3) | ((g >> 2) << 5) | ((r >> 3) << 11)));
    }
}

void Rgb32To555Row(const uint8_t *src, uint8_t *dst, int from, int width, int row, bool dither)
{
    for (int x = from; x < width; ++x) {
        int b = src[4 * x + 0], g = src[4 * x + 1], r = src[4 * x + 2];
        if (dither) {
            // All three fields lose 3 bits here, so one offset of 0..7 serves them all; bit 15 of
            // the result stays 0.
            const int m = kBayer4[row & 3][x & 3] >> 1;
            b = AddSat(b, m);
            g = AddSat(g, m);
            r = AddSat(r, m);
        }
        StoreU16(dst + 2 * x, static_cast<uint16_t>((b >> 3) | ((g >> 3) << 5) | ((r >> 3) << 10)));
    }
}

// Steps through the source in 16.16 fixed point and blends two neighbouring pixels with a 7-bit
// weight. For sw = 2 and dw = 4 the step is 0x8000: output 1 lies at 0.5, so f = 64 and both
// pixels count half; output 3 lies at 1.5, where the right neighbour would be pixel 2 and pixel 1
// is used twice.
void ScaleRowH(const uint8_t *src, int sw, uint8_t *out, int from, int dw, uint32_t step)
{
    uint32_t x = step * static_cast<uint32_t>(from);
    for (int i = from; i < dw; ++i, x += step) {
        const int f = static_cast<int>((x & 0xFFFF) >> 9);
        const int i0 = static_cast<int>(x >> 16);
        const int i1 = i0 + 1 < sw ? i0 + 1 : sw - 1; // the right edge repeats
        const uint8_t *p0 = src + 4 * i0;
        const uint8_t *p1 = src + 4 * i1;
        for (int c = 0; c < 4; ++c)
            out[4 * i + c] = static_cast<uint8_t>((p0[c] * (128 - f) + p1[c] * f) >> 7);
    }
}

// Moves v towards n by g / 128: v = 100, n = 200 and g = 64 give 150. ScaleRGB32Bilinear passes
// the same buffer as v and out, so a kernel must read each byte of v before it overwrites it.
void BlendRows(const uint8_t *v, const uint8_t *n, uint8_t *out, int from, int count, int g)
{
    for (int i = from; i < count; ++i)
        out[i] = Clamp255(v[i] + (((n[i] - v[i]) * g) >> 7));
}

} // namespace plain

namespace {
// These wrappers give the plain kernels the signatures of the table: a whole row from column 0,
// with the dither choice fixed by the function instead of passed as an argument.
void UpscaleRowP(const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d,
                 uint8_t *out, int width)
{
    plain::UpscaleRow(a, b, c, d, out, 0, width);
}
void HalveRowP(const uint8_t *r0, const uint8_t *r1, uint8_t *out, int outWidth)
{
    plain::HalveRow(r0, r1, out, 0, outWidth);
}
void AverageRowsP(const uint8_t *a, const uint8_t *b, uint8_t *out, int width)
{
    plain::AverageRows(a, b, out, 0, width);
}
void YuvToRgb32RowsP(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                     uint8_t *d0, uint8_t *d1, int width)
{
    plain::YuvToRgb32Rows(y0, y1, u, v, d0, d1, 0, width);
}
void YuvToRgb24RowP(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *dst, int width)
{
    plain::YuvToRgb24Row(y, u, v, dst, 0, width);
}
void Packed422RowP(const uint8_t *y, const uint8_t *c1, const uint8_t *c2, uint8_t *dst, int width)
{
    plain::Packed422Row(y, c1, c2, dst, 0, width);
}
void Rgb32ToRgb24RowP(const uint8_t *src, uint8_t *dst, int width)
{
    plain::Rgb32ToRgb24Row(src, dst, 0, width);
}
void Rgb565P(const uint8_t *s, uint8_t *d, int w, int row)
{
    plain::Rgb32To565Row(s, d, 0, w, row, false);
}
void Rgb555P(const uint8_t *s, uint8_t *d, int w, int row)
{
    plain::Rgb32To555Row(s, d, 0, w, row, false);
}
void Rgb565DP(const uint8_t *s, uint8_t *d, int w, int row)
{
    plain::Rgb32To565Row(s, d, 0, w, row, true);
}
void Rgb555DP(const uint8_t *s, uint8_t *d, int w, int row)
{
    plain::Rgb32To555Row(s, d, 0, w, row, true);
}
void ScaleRowHP(const uint8_t *src, int sw, uint8_t *out, int dw, uint32_t step)
{
    plain::ScaleRowH(src, sw, out, 0, dw, step);
}
void BlendRowsP(const uint8_t *v, const uint8_t *n, uint8_t *out, int count, int g)
{
    plain::BlendRows(v, n, out, 0, count, g);
}
} // namespace

const Kernels &PlainKernels()
{
    // Filled by position, so the order must follow the members of Kernels. The null entries are
    // the streaming and block rotation kernels, which have no plain form; callers test those for
    // null before using them.
    static const Kernels k = {
        UpscaleRowP,   HalveRowP,        AverageRowsP, YuvToRgb32RowsP, nullptr,  YuvToRgb24RowP,
        Packed422RowP, Rgb32ToRgb24RowP, nullptr,      Rgb565P,         Rgb555P,  Rgb565DP,
        Rgb555DP,      ScaleRowHP,       BlendRowsP,   nullptr,
    };
    return k;
}

} // namespace detail

namespace {

using detail::Kernels;

// Asks for the widest set first, as a processor with AVX2 also reports SSE2.
SimdPath Detect()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return SimdPath::AVX2;
    if (__builtin_cpu_supports("sse2"))
        return SimdPath::SSE2;
    return SimdPath::Plain;
}

// A function-local static, so it is initialised on first use and starts at the detected path,
// whichever caller comes first.
std::atomic<int> &ActiveSlot()
{
    static std::atomic<int> active{static_cast<int>(DetectedSimdPath())};
    return active;
}

// The image functions fetch the table once per call and keep the reference, so a path forced
// meanwhile takes effect with the next call and one picture is not split between two sets. Relaxed
// order is enough, since the number guards no other data.
const Kernels &K()
{
    switch (static_cast<SimdPath>(ActiveSlot().load(std::memory_order_relaxed))) {
    case SimdPath::AVX2:
        return detail::Avx2Kernels();
    case SimdPath::SSE2:
        return detail::Sse2Kernels();
    default:
        return detail::PlainKernels();
    }
}

// Writes the 2h rows of a doubled plane, or the first maxRows of them.
void UpscalePlane(const Kernels &k, const uint8_t *src, uint8_t *dst, int width, int height,
                  ptrdiff_t srcStride, ptrdiff_t dstStride, int maxRows)
{
    auto s = [&](int r) { return src + r * srcStride; };
    auto copy = [&](int d, int r) {
        if (d < maxRows)
            std::memcpy(dst + d * dstStride, s(r), static_cast<size_t>(width));
    };
    // The interpolation needs a row above and two below, so the gaps at the edges are filled by
    // repeating a row. With height 4 the output rows come from source rows 0, 0, 1, a blend of 0
    // to 3, 2, 2, 3, 3.
    copy(0, 0);
    copy(1, 0);
    for (int k2 = 1; k2 <= height - 3; ++k2) {
        copy(2 * k2, k2);
        if (2 * k2 + 1 < maxRows)
            k.upscaleRow(s(k2 - 1), s(k2), s(k2 + 1), s(k2 + 2), dst + (2 * k2 + 1) * dstStride, width);
    }
    // Skipped for a single row, where height - 2 would point before the plane. For height 2 it
    // writes rows 0 and 1 a second time with the same content.
    if (height >= 2) {
        copy(2 * height - 4, height - 2);
        copy(2 * height - 3, height - 2);
        copy(2 * height - 2, height - 1);
        copy(2 * height - 1, height - 1);
    }
}

// Both planes are packed, with no padding between rows. When outRows is srcRows / 2 the second row
// of each pair exists; the clamp only matters if more rows are asked for.
void HalvePlane(const Kernels &k, const uint8_t *src, int srcWidth, int srcRows, uint8_t *dst,
                int outWidth, int outRows)
{
    for (int r = 0; r < outRows; ++r) {
        const int r0 = 2 * r;
        const int r1 = 2 * r + 1 < srcRows ? 2 * r + 1 : srcRows - 1;
        k.halveRow(src + static_cast<ptrdiff_t>(r0) * srcWidth, src + static_cast<ptrdiff_t>(r1) * srcWidth,
                   dst + static_cast<ptrdiff_t>(r) * outWidth, outWidth);
    }
}

// Even output rows copy a source row and odd ones average it with the next. With 2 source rows and
// 5 output rows the result is row 0, the average of 0 and 1, row 1, then row 1 twice more, as
// there is nothing left to average with.
void DoublePlane(const Kernels &k, const uint8_t *src, int srcRows, uint8_t *dst, int dstRows,
                 int width)
{
    for (int r = 0; r < dstRows; ++r) {
        uint8_t *out = dst + static_cast<ptrdiff_t>(r) * width;
        const int a = r / 2 < srcRows ? r / 2 : srcRows - 1; // rows past the doubled ones repeat the last
        if (r % 2 == 0 || a + 1 >= srcRows)
            std::memcpy(out, src + static_cast<ptrdiff_t>(a) * width, static_cast<size_t>(width));
        else
            k.averageRows(src + static_cast<ptrdiff_t>(a) * width,
                          src + static_cast<ptrdiff_t>(a + 1) * width, out, width);
    }
}

// Pictures whose output is larger than the last-level cache are written
// with non-temporal stores: they could not stay cached anyway, and such
// stores skip reading each line before overwriting it. A smaller output
// stays cached for whoever reads it next, which measured faster than
// streaming it. Virtual machines may report the cache of all core
// complexes together, where one core sees at most about 32 MiB.
long long StreamBytes()
{
    static const long long bytes = [] {
        // sysconf gives 0 or -1 for a size it does not know; then the second level is tried, and
        // after that 8 MiB is assumed. The result is capped at 32 MiB and computed once per
        // process.
        const long l3 = sysconf(_SC_LEVEL3_CACHE_SIZE), l2 = sysconf(_SC_LEVEL2_CACHE_SIZE);
        const long long reported = l3 > 0 ? l3 : (l2 > 0 ? l2 : 8LL << 20);
        return reported < (32LL << 20) ? reported : 32LL << 20;
    }();
    return bytes;
}

bool Aligned16(const void *p)
{
    return (reinterpret_cast<uintptr_t>(p) & 15) == 0;
}

// Frames narrower or lower than 2 have no chroma in the 4:2:0 layout.
bool HasChroma(int width, int height)
{
    return width >= 2 && height >= 2;
}

// The chroma row of a luma row: the last row of an odd height takes the
// row beside it.
ptrdiff_t ChromaRow(int lumaRow, int height)
{
    // For height 5 there are two chroma rows, and luma rows 0 to 4 use 0, 0, 1, 1, 1. The height
    // must be at least 2, or the result would be -1.
    const int r = lumaRow / 2;
    return r < height / 2 ? r : height / 2 - 1;
}

// The rows of a kernel that reads chroma at x >> 1, over a whole row: the
// set's kernel takes the even columns; a last odd column takes the chroma
// pair beside it, through the plain kernel on pointers moved so that it is
// column 1 of a two-column row whose chroma is that pair.
// With stream set, rows whose output is 16-byte aligned are written past
// the cache; returns whether they were.
bool YuvRowsToRgb32(const Kernels &k, const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                    uint8_t *d0, uint8_t *d1, int width, bool stream)
{
    const int even = width & ~1;
    // Streaming needs the kernel to exist and the start of both output rows to be aligned. This is
    // decided for each pair of rows, because a stride that is not a multiple of 16 changes the
    // alignment from row to row.
    stream = stream && k.yuvToRgb32RowsStream && Aligned16(d0) && (!d1 || Aligned16(d1));
    (stream ? k.yuvToRgb32RowsStream : k.yuvToRgb32Rows)(y0, y1, u, v, d0, d1, even);
    if (even != width) {
        // For width 5, even is 4, so x = 3 and c = 1: the plain kernel starts at its column 1,
        // which is luma column 4, and reads chroma pair 1.
        const int x = even - 1, c = even / 2 - 1; // moved origin: luma column x, chroma pair c
        detail::plain::YuvToRgb32Rows(y0 + x, y1 ? y1 + x : nullptr, u + c, v + c, d0 + 4 * x,
                                      d1 ? d1 + 4 * x : nullptr, 1, 2);
    }
    return stream;
}

// Common path of the planar 32-bit conversions. It handles two luma rows at a time because they
// share a chroma row, and bottomUp only changes which output row each one goes to.
int YuvToRgb32(const uint8_t *y, ptrdiff_t yStride, const uint8_t *u, const uint8_t *v, ptrdiff_t cStride,
               uint8_t *dst, int dstStride, int width, int height, bool bottomUp)
{
    if (!y || !u || !v || !dst || !HasChroma(width, height) || yStride < width || cStride < width / 2)
        return 0;
    // The magnitude is compared, so a negative stride is accepted; dst must then point at the row
    // that comes first, with the others below it in memory.
    if (std::llabs(static_cast<long long>(dstStride)) < 4LL * width)
        return 0;
    const Kernels &k = K();
    auto row = [&](int r) {
        const int d = bottomUp ? height - 1 - r : r;
        return dst + static_cast<ptrdiff_t>(d) * dstStride;
    };
    // Computed in 64 bits. With the assumed 8 MiB a 1920 x 1080 picture, 8294400 bytes, still goes
    // through the cache.
    const bool big = 4LL * width * height > StreamBytes();
    bool streamed = false;
    // Rows in pairs over one chroma row; each luma row one source row on.
    for (int r = 0; r < height; r += 2) {
        const bool pair = r + 1 < height;
        const ptrdiff_t c = ChromaRow(r, height) * cStride;
        streamed |= YuvRowsToRgb32(k, y + r * yStride, pair ? y + (r + 1) * yStride : nullptr, u + c, v + c,
                                   row(r), pair ? row(r + 1) : nullptr, width, big);
    }
    // Non-temporal stores are weakly ordered. The fence makes them visible before any later store,
    // such as a flag that tells another thread the picture is ready.
    if (streamed)
        _mm_sfence();
    return 1;
}

using PackRow = void (*)(const uint8_t *, uint8_t *, int, int);

// Shared loop of the four 16-bit conversions, which differ only in the kernel they pass.
int PackRgb16(PackRow pack, uint8_t *dst, int dstStride, const uint8_t *src, int srcStride,
              int width, int height)
{
    if (!dst || !src || width < 1 || height < 1 || dstStride < 2 * width || srcStride < 4 * width)
        return 0;
    // The row index goes along so that the dither pattern continues down the picture instead of
    // repeating the same line.
    for (int r = 0; r < height; ++r)
        pack(src + static_cast<ptrdiff_t>(r) * srcStride, dst + static_cast<ptrdiff_t>(r) * dstStride, width, r);
    return 1;
}

// Turns one packed plane by 90 degrees, pixel by pixel. For a 3 x 2 plane with rows a b c and d e
// f, type 0 gives c f, b e, a d (counterclockwise), and the other branch gives d a, e b, f c
// (clockwise).
void RotatePlanePixels(const uint8_t *src, uint8_t *dst, int w, int h, int type)
{
    // Output is h wide and w tall.
    for (int i = 0; i < w; ++i) {
        uint8_t *out = dst + static_cast<ptrdiff_t>(i) * h;
        if (type == 0) {
            const uint8_t *col = src + (w - 1 - i);
            for (int k = 0; k < h; ++k)
                out[k] = col[static_cast<ptrdiff_t>(k) * w];
        } else {
            const uint8_t *col = src + i;
            for (int k = 0; k < h; ++k)
                out[k] = col[static_cast<ptrdiff_t>(h - 1 - k) * w];
        }
    }
}

void RotatePlane(const Kernels &k, const uint8_t *src, uint8_t *dst, int w, int h, int type,
                 bool blocks)
{
    if (type == 2) {
        // Reading the plane backwards from its last byte is a half turn; width and height keep
        // their places. It cannot work in place, since the first half would be overwritten before
        // it is read.
        const ptrdiff_t n = static_cast<ptrdiff_t>(w) * h;
        for (ptrdiff_t i = 0; i < n; ++i)
            dst[i] = src[n - 1 - i];
        return;
    }
    // The block kernel is used only if the table has one and the caller vouches for the sizes; its
    // last argument tells clockwise from counterclockwise.
    if (blocks && k.rotatePlaneBlocks)
        k.rotatePlaneBlocks(src, dst, w, h, type == 1);
    else
        RotatePlanePixels(src, dst, w, h, type);
}

} // namespace

// The processor is asked once, and the answer is also the upper limit for ForceSimdPath.
SimdPath DetectedSimdPath()
{
    static const SimdPath detected = Detect();
    return detected;
}

SimdPath ActiveSimdPath()
{
    return static_cast<SimdPath>(ActiveSlot().load());
}

// Limits the request to what the processor can run and returns the path really set: asking for
// AVX2 on a machine with only SSE2 gives SSE2. This compares the numbers of the paths, so they
// have to rise with the instruction set and start with the plain one at 0.
SimdPath ForceSimdPath(SimdPath path)
{
    int wanted = static_cast<int>(path);
    const int best = static_cast<int>(DetectedSimdPath());
    if (wanted > best)
        wanted = best;
    if (wanted < 0)
        wanted = 0;
    ActiveSlot().store(wanted);
    return static_cast<SimdPath>(wanted);
}

const char *SimdPathName(SimdPath path)
{
    switch (path) {
    case SimdPath::AVX2:
        return "AVX2";
    case SimdPath::SSE2:
        return "SSE2";
    default:
        return "plain";
    }
}

// Doubles one plane in height only. The output needs 2 * height rows at dstStride, and must not
// overlap the source, which is read again for later rows.
int UpscalePlaneVertical2x(const uint8_t *src, uint8_t *dst, int width, int height,
                           int srcStride, int dstStride)
{
    if (!src || !dst || width < 1 || height < 1 || srcStride < width || dstStride < width)
        return 0;
    UpscalePlane(K(), src, dst, width, height, srcStride, dstStride, 2 * height);
    return 1;
}

// Doubles a packed 4:2:0 frame to W x 2H, plane by plane and in the order it comes in, so it does
// not matter which chroma plane is first.
int UpscaleFrameVertical2x(const uint8_t *src, uint8_t *dst, int width, int height)
{
    if (!src || !dst || !HasChroma(width, height))
        return 0;
    const Kernels &k = K();
    const int cw = width / 2, ch = height / 2;
    // For a 4 x 5 frame each chroma plane goes from 2 rows to 5. Doubling gives only 4, and the
    // copy below fills the fifth.
    const int outCh = height; // chroma rows of a W x 2H frame
    const ptrdiff_t ySize = static_cast<ptrdiff_t>(width) * height;
    const ptrdiff_t cSize = static_cast<ptrdiff_t>(cw) * ch;
    const ptrdiff_t outYSize = 2 * ySize;
    const ptrdiff_t outCSize = static_cast<ptrdiff_t>(cw) * outCh;
    UpscalePlane(k, src, dst, width, height, width, width, 2 * height);
    for (int plane = 0; plane < 2; ++plane) {
        uint8_t *out = dst + outYSize + plane * outCSize;
        UpscalePlane(k, src + ySize + plane * cSize, out, cw, ch, cw, cw, outCh);
        // An odd height leaves one output row more than the doubled rows:
        // it takes the row beside it.
        if (outCh > 2 * ch)
            std::memcpy(out + static_cast<ptrdiff_t>(outCh - 1) * cw, out + static_cast<ptrdiff_t>(outCh - 2) * cw,
                        static_cast<size_t>(cw));
    }
    return 1;
}

int DownscaleFrame2x(const uint8_t *src, uint8_t *dst, int width, int height)
{
    // The output, W/2 x H/2, must have chroma of its own.
    if (!src || !dst || width < 16 || width % 16 != 0 || height < 4)
        return 0;
    const Kernels &k = K();
    // A 16 x 6 frame has luma 16 x 6 and chroma 8 x 3, and becomes luma 8 x 3 and chroma 4 x 1.
    // The third source row of chroma has no partner and is left out.
    const int ow = width / 2, oh = height / 2;
    const int cw = width / 2, ch = height / 2;
    const int ocw = ow / 2, och = oh / 2;
    const ptrdiff_t ySize = static_cast<ptrdiff_t>(width) * height;
    const ptrdiff_t cSize = static_cast<ptrdiff_t>(cw) * ch;
    const ptrdiff_t oYSize = static_cast<ptrdiff_t>(ow) * oh;
    const ptrdiff_t oCSize = static_cast<ptrdiff_t>(ocw) * och;
    HalvePlane(k, src, width, height, dst, ow, oh);
    HalvePlane(k, src + ySize, cw, ch, dst + oYSize, ocw, och);
    HalvePlane(k, src + ySize + cSize, cw, ch, dst + oYSize + oCSize, ocw, och);
    return 1;
}

// Here height is that of the output; the source holds half as many lines. It turns a single field,
// for instance, into a full frame by averaging neighbouring lines.
int DoubleFrameLines(const uint8_t *src, uint8_t *dst, int width, int height)
{
    // The source frame, W x H/2, must have chroma.
    if (!src || !dst || width < 16 || width % 16 != 0 || height < 4)
        return 0;
    const Kernels &k = K();
    const int srcRows = height / 2;
    const int cw = width / 2;
    // With height 10 the source has 5 luma rows and 2 chroma rows, while the output needs 5 chroma
    // rows; DoublePlane repeats the last one to make up the difference.
    const int srcCRows = srcRows / 2, dstCRows = height / 2;
    const ptrdiff_t srcY = static_cast<ptrdiff_t>(width) * srcRows;
    const ptrdiff_t srcC = static_cast<ptrdiff_t>(cw) * srcCRows;
    const ptrdiff_t dstY = static_cast<ptrdiff_t>(width) * height;
    const ptrdiff_t dstC = static_cast<ptrdiff_t>(cw) * dstCRows;
    DoublePlane(k, src, srcRows, dst, height, width);
    DoublePlane(k, src + srcY, srcCRows, dst + dstY, dstCRows, cw);
    DoublePlane(k, src + srcY + srcC, srcCRows, dst + dstY + dstC, dstCRows, cw);
    return 1;
}

// Takes packed planes: luma rows are width bytes apart and chroma rows width / 2, rounded down for
// an odd width.
int I420ToRGB32(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *dst,
                int dstStride, int width, int height)
{
    return YuvToRgb32(y, width, u, v, width / 2, dst, dstStride, width, height, false);
}

// Writes the top source row into the last output row, the order of a bitmap with positive height.
int I420ToRGB32BottomUp(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *dst,
                        int dstStride, int width, int height)
{
    return YuvToRgb32(y, width, u, v, width / 2, dst, dstStride, width, height, true);
}

int I420ToRGB32Strided(const uint8_t *y, int yStride, const uint8_t *u, const uint8_t *v, int cStride,
                       uint8_t *dst, int dstStride, int width, int height)
{
    return YuvToRgb32(y, yStride, u, v, cStride, dst, dstStride, width, height, false);
}

// Splits the interleaved chroma into two short rows and then uses the same kernels as the planar
// conversion. Unlike that one it refuses a negative output stride. For an odd width only 2 *
// (width / 2) chroma bytes a row are required, so width 5 needs 4.
int NV12ToRGB32Strided(const uint8_t *y, int yStride, const uint8_t *uv, int uvStride, uint8_t *dst,
                       int dstStride, int width, int height)
{
    const int cw = width / 2;
    if (!y || !uv || !dst || !HasChroma(width, height) || yStride < width || uvStride < 2 * cw ||
        dstStride < 4 * width)
        return 0;
    const Kernels &k = K();
    const bool big = 4LL * width * height > StreamBytes();
    bool streamed = false;
    // The chroma pairs are split row by row into scratch of our own, so the
    // caller's buffer is only read.
    std::vector<uint8_t> scratch(static_cast<size_t>(2 * cw));
    // One allocation holds both halves, U first and V after it, and is reused for each chroma row.
    uint8_t *u = scratch.data(), *v = scratch.data() + cw;
    for (int r = 0; r < height; r += 2) {
        const uint8_t *c = uv + ChromaRow(r, height) * uvStride;
        for (int i = 0; i < cw; ++i) {
            u[i] = c[2 * i];
            v[i] = c[2 * i + 1];
        }
        const bool pair = r + 1 < height;
        streamed |= YuvRowsToRgb32(k, y + static_cast<ptrdiff_t>(r) * yStride,
                                   pair ? y + static_cast<ptrdiff_t>(r + 1) * yStride : nullptr, u, v,
                                   dst + static_cast<ptrdiff_t>(r) * dstStride,
                                   pair ? dst + static_cast<ptrdiff_t>(r + 1) * dstStride : nullptr, width, big);
    }
    if (streamed)
        _mm_sfence();
    return 1;
}

// The packed form takes only widths that are a multiple of 16; other widths have to go through the
// strided function.
int NV12ToRGB32(const uint8_t *y, const uint8_t *uv, uint8_t *dst, int dstStride, int width,
                int height)
{
    if (width % 16 != 0)
        return 0;
    return NV12ToRGB32Strided(y, width, uv, width, dst, dstStride, width, height);
}

// Works one luma row at a time, as its kernel takes a single row, so each chroma row is read for
// two of them.
int I420ToRGB24BottomUp(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *dst,
                        int dstStride, int width, int height)
{
    if (!y || !u || !v || !dst || !HasChroma(width, height) || dstStride < 3 * width)
        return 0;
    const Kernels &k = K();
    const ptrdiff_t cw = width / 2;
    const int even = width & ~1;
    for (int r = 0; r < height; ++r) {
        const uint8_t *yr = y + static_cast<ptrdiff_t>(r) * width;
        const uint8_t *ur = u + ChromaRow(r, height) * cw, *vr = v + ChromaRow(r, height) * cw;
        uint8_t *out = dst + static_cast<ptrdiff_t>(height - 1 - r) * dstStride;
        k.yuvToRgb24Row(yr, ur, vr, out, even);
        if (even != width) // the last odd column, as in YuvRowsToRgb32
            detail::plain::YuvToRgb24Row(yr + even - 1, ur + cw - 1, vr + cw - 1, out + 3 * (even - 1), 1, 2);
    }
    return 1;
}

// Repeats each chroma row for two luma rows, since the packed format has chroma in every line.
int I420ToPacked422(const uint8_t *y, const uint8_t *c1, const uint8_t *c2, int yStride,
                    int cStride, uint8_t *dst, int dstStride, int width, int height)
{
    if (!y || !c1 || !c2 || !dst || !HasChroma(width, height) || yStride < width || cStride < width / 2 ||
        dstStride < 2 * width)
        return 0;
    const Kernels &k = K();
    // c is the index of the last chroma sample, the one that an odd last column shares with the
    // two columns before it.
    const int even = width & ~1, c = width / 2 - 1;
    for (int r = 0; r < height; ++r) {
        const uint8_t *yr = y + static_cast<ptrdiff_t>(r) * yStride;
        const uint8_t *c1r = c1 + ChromaRow(r, height) * cStride, *c2r = c2 + ChromaRow(r, height) * cStride;
        uint8_t *out = dst + static_cast<ptrdiff_t>(r) * dstStride;
        k.packed422Row(yr, c1r, c2r, out, even);
        if (even != width) // the last odd pixel, as in YuvRowsToRgb32
            detail::plain::Packed422Row(yr + even - 1, c1r + c, c2r + c, out + 2 * (even - 1), 1, 2);
    }
    return 1;
}

// Rows of three-byte pixels rarely keep their alignment, so streaming is decided for each row;
// aligned and unaligned rows can mix within a picture.
int RGB32ToRGB24(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int width,
                 int height)
{
    if (!dst || !src || width < 1 || height < 1 || dstStride < 3 * width || srcStride < 4 * width)
        return 0;
    const Kernels &k = K();
    const bool big = 3LL * width * height > StreamBytes() && k.rgb32ToRgb24RowStream;
    bool streamed = false;
    for (int r = 0; r < height; ++r) {
        uint8_t *out = dst + static_cast<ptrdiff_t>(r) * dstStride;
        const bool stream = big && Aligned16(out);
        (stream ? k.rgb32ToRgb24RowStream : k.rgb32ToRgb24Row)(src + static_cast<ptrdiff_t>(r) * srcStride, out,
                                                              width);
        streamed |= stream;
    }
    if (streamed)
        _mm_sfence();
    return 1;
}

// The RGB packers take the destination first, unlike the YUV conversions.
int RGB32ToRGB565(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int width,
                  int height)
{
    return PackRgb16(K().rgb32To565Row, dst, dstStride, src, srcStride, width, height);
}

int RGB32ToRGB555(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride, int width,
                  int height)
{
    return PackRgb16(K().rgb32To555Row, dst, dstStride, src, srcStride, width, height);
}

int RGB32ToRGB565Dither(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride,
                        int width, int height)
{
    return PackRgb16(K().rgb32To565DitherRow, dst, dstStride, src, srcStride, width, height);
}

int RGB32ToRGB555Dither(uint8_t *dst, int dstStride, const uint8_t *src, int srcStride,
                        int width, int height)
{
    return PackRgb16(K().rgb32To555DitherRow, dst, dstStride, src, srcStride, width, height);
}

// Scales in two passes for each output row: the two source rows around it are scaled horizontally,
// one into the output and one into scratch, and then blended. Source and destination are both
// packed at 4 bytes a pixel.
int ScaleRGB32Bilinear(uint8_t *dst, int dstWidth, int dstHeight, const uint8_t *src,
                       int srcWidth, int srcHeight)
{
    if (!dst || !src || dstWidth < 1 || dstHeight < 1 || srcWidth < 1 || srcHeight < 1 ||
        srcWidth > 32767 || srcHeight > 32767)
        return 0;
    const Kernels &k = K();
    // Source pixels per output pixel in 16.16 fixed point: 640 to 320 gives 131072, exactly 2. The
    // shift is done in 64 bits, and the limit of 32767 keeps every position below 2^31. The
    // division rounds down, so the position cannot run past the source.
    const uint32_t sx = static_cast<uint32_t>((static_cast<uint64_t>(srcWidth) << 16) / dstWidth);
    const uint32_t sy = static_cast<uint32_t>((static_cast<uint64_t>(srcHeight) << 16) / dstHeight);
    const ptrdiff_t srcRow = static_cast<ptrdiff_t>(srcWidth) * 4;
    const ptrdiff_t dstRow = static_cast<ptrdiff_t>(dstWidth) * 4;
    std::vector<uint8_t> next(static_cast<size_t>(dstRow));
    uint32_t y = 0;
    for (int j = 0; j < dstHeight; ++j, y += sy) {
        const int row = static_cast<int>(y >> 16);
        // The top 7 fraction bits. Going from 480 to 720 rows, sy is 43690, so output row 1 takes
        // source row 0 with g = 85. When g is 0 the second pass would change nothing and is
        // skipped.
        const int g = static_cast<int>((y >> 9) & 127);
        uint8_t *out = dst + j * dstRow;
        k.scaleRowH(src + row * srcRow, srcWidth, out, dstWidth, sx);
        if (g != 0) {
            // The next row, or the same one when it would be the last or beyond.
            const int nrow = row + 1 >= srcHeight - 1 ? row : row + 1;
            k.scaleRowH(src + nrow * srcRow, srcWidth, next.data(), dstWidth, sx);
            k.blendRows(out, next.data(), out, static_cast<int>(dstRow), g);
        }
        if (dstWidth >= 3) {
            std::memcpy(out + 4 * (dstWidth - 2), out + 4 * (dstWidth - 3), 4);
            std::memcpy(out + 4 * (dstWidth - 1), out + 4 * (dstWidth - 3), 4);
        }
    }
    return 1;
}

// Rotates a packed 4:2:0 frame: 0 is counterclockwise, 1 clockwise and 2 a half turn. For 0 and 1
// the output is height wide and width tall, and fills the same number of bytes.
int RotateFrame(uint8_t *dst, const uint8_t *src, int width, int height, int type)
{
    if (!dst || !src || !HasChroma(width, height))
        return 0;
    const int cw = width / 2, ch = height / 2;
    const ptrdiff_t ySize = static_cast<ptrdiff_t>(width) * height;
    const ptrdiff_t cSize = static_cast<ptrdiff_t>(cw) * ch;
    // An unknown type is not an error: the frame is copied as it is and the call succeeds.
    if (type < 0 || type > 2) {
        std::memcpy(dst, src, static_cast<size_t>(ySize + 2 * cSize));
        return 1;
    }
    const Kernels &k = K();
    // Judged on the luma size, which makes both sides of the chroma planes multiples of 8.
    const bool blocks = width % 16 == 0 && height % 16 == 0;
    RotatePlane(k, src, dst, width, height, type, blocks);
    RotatePlane(k, src + ySize, dst + ySize, cw, ch, type, blocks);
    RotatePlane(k, src + ySize + cSize, dst + ySize + cSize, cw, ch, type, blocks);
    return 1;
}

} // namespace ImageProc
