// AVX2 forms of the kernels where the wider registers pay: the YUV to RGB32
// conversion, the RGB24 packing, the 2:1 downscale and the plane rotation.
// The other kernels stay SSE2. Built with -mavx2; only called when the
// processor offers AVX2. Keep this file free of library templates (see the
// SSE2 file).
#include "ImageProc/ImageProcKernels.h"

#include <immintrin.h>

#include <cstddef>

namespace ImageProc {
using std::ptrdiff_t;
namespace detail {
namespace {

// A constant the compiler may not look into: multiplications by it stay
// single multiplies rather than becoming chains of shifts and adds.
inline __m256i Opaque(__m256i v)
{
    __asm__("" : "+x"(v));
    return v;
}

inline __m256i Load32(const uint8_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

inline __m128i Load16(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

inline void Store32(uint8_t *p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}

inline void Store16(uint8_t *p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

inline void Stream16(uint8_t *p, __m128i v)
{
    _mm_stream_si128(reinterpret_cast<__m128i *>(p), v);
}

// The two 16-byte halves of v at p and p + 16, past the cache or not.
template <bool kStream>
inline void StoreHalves(uint8_t *p, __m256i v)
{
    if (kStream) {
        Stream16(p, _mm256_castsi256_si128(v));
        Stream16(p + 16, _mm256_extracti128_si256(v, 1));
    } else {
        Store32(p, v);
    }
}

// The dword order that puts pixels 0-3, 8-11, 16-19, 24-27 of 32 in the
// low lane and the others in the high lane: the in-lane unpacks and packs
// below then leave whole runs of eight pixels in each register, and no
// lane crossing is needed at the stores.
inline __m256i LaneOrder()
{
    return _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
}

template <bool kStream>
inline void StorePixels(uint8_t *d, __m256i v)
{
    if (kStream)
        StoreHalves<true>(d, v);
    else
        Store32(d, v);
}

// 32 pixels of one row. y74 of 74 y is folded into the chroma terms (each
// holds its own -74 x 16); the chroma words are in the lane order above,
// each repeated for its two pixels.
template <bool kStream>
inline void YuvRow32(const uint8_t *y, uint8_t *d, __m256i k74, const __m256i ub[2], const __m256i g[2],
                     const __m256i vr[2])
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i vy = _mm256_permutevar8x32_epi32(Load32(y), LaneOrder());
    __m256i b[2], gg[2], r[2];
    for (int h = 0; h < 2; ++h) {
        const __m256i yw = h ? _mm256_unpackhi_epi8(vy, zero) : _mm256_unpacklo_epi8(vy, zero);
        const __m256i yy = _mm256_mullo_epi16(yw, k74);
        // 74 y + 129 u - 1184 can pass 32767; saturating there still
        // clamps to 255. The other sums stay within 16 bits.
        b[h] = _mm256_srai_epi16(_mm256_adds_epi16(yy, ub[h]), 6);
        gg[h] = _mm256_srai_epi16(_mm256_sub_epi16(yy, g[h]), 6);
        r[h] = _mm256_srai_epi16(_mm256_add_epi16(yy, vr[h]), 6);
    }
    const __m256i B = _mm256_packus_epi16(b[0], b[1]);
    const __m256i G = _mm256_packus_epi16(gg[0], gg[1]);
    const __m256i R = _mm256_packus_epi16(r[0], r[1]);
    const __m256i bgLo = _mm256_unpacklo_epi8(B, G), bgHi = _mm256_unpackhi_epi8(B, G);
    const __m256i rgLo = _mm256_unpacklo_epi8(R, G), rgHi = _mm256_unpackhi_epi8(R, G);
    StorePixels<kStream>(d + 0, _mm256_unpacklo_epi16(bgLo, rgLo));   // pixels 0-3 | 4-7
    StorePixels<kStream>(d + 32, _mm256_unpackhi_epi16(bgLo, rgLo));  // 8-11 | 12-15
    StorePixels<kStream>(d + 64, _mm256_unpacklo_epi16(bgHi, rgHi));  // 16-19 | 20-23
    StorePixels<kStream>(d + 96, _mm256_unpackhi_epi16(bgHi, rgHi));  // 24-27 | 28-31
}

// Both luma rows of a chroma row in one pass, so the chroma terms are
// worked out once for the two.
template <bool kStream>
void YuvToRgb32RowsT(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                     uint8_t *d0, uint8_t *d1, int width)
{
    const __m256i k128 = _mm256_set1_epi16(128);
    const __m256i k1184 = _mm256_set1_epi16(74 * 16);
    const __m256i k129 = Opaque(_mm256_set1_epi16(129)), k25 = Opaque(_mm256_set1_epi16(25));
    const __m256i k52 = Opaque(_mm256_set1_epi16(52)), k102 = Opaque(_mm256_set1_epi16(102));
    const __m256i k74 = Opaque(_mm256_set1_epi16(74));
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        // Chroma words of sample pairs (0,1), (4,5), (8,9), (12,13) low,
        // the others high: the pairs of the luma lane order.
        const __m256i uu = _mm256_permutevar8x32_epi32(
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(Load16(u + x / 2)), k128), LaneOrder());
        const __m256i vv = _mm256_permutevar8x32_epi32(
            _mm256_sub_epi16(_mm256_cvtepu8_epi16(Load16(v + x / 2)), k128), LaneOrder());
        const __m256i ub = _mm256_sub_epi16(_mm256_mullo_epi16(uu, k129), k1184);
        const __m256i g = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(uu, k25),
                                                            _mm256_mullo_epi16(vv, k52)),
                                           k1184);
        const __m256i vr = _mm256_sub_epi16(_mm256_mullo_epi16(vv, k102), k1184);
        const __m256i ubd[2] = {_mm256_unpacklo_epi16(ub, ub), _mm256_unpackhi_epi16(ub, ub)};
        const __m256i gd[2] = {_mm256_unpacklo_epi16(g, g), _mm256_unpackhi_epi16(g, g)};
        const __m256i vrd[2] = {_mm256_unpacklo_epi16(vr, vr), _mm256_unpackhi_epi16(vr, vr)};
        YuvRow32<kStream>(y0 + x, d0 + 4 * x, k74, ubd, gd, vrd);
        if (y1)
            YuvRow32<kStream>(y1 + x, d1 + 4 * x, k74, ubd, gd, vrd);
    }
    // The rest, fewer than 32 columns, through the SSE2 kernel.
    if (x < width)
        Sse2Kernels().yuvToRgb32Rows(y0 + x, y1 ? y1 + x : nullptr, u + x / 2, v + x / 2, d0 + 4 * x,
                                     d1 ? d1 + 4 * x : nullptr, width - x);
}

// Each lane keeps the low three bytes of its four pixels (twelve bytes);
// the dword permute then closes the gap between the lanes, leaving 24
// bytes at the bottom of the register.
inline __m256i Bgr8(const uint8_t *src)
{
    const __m256i shuffle = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                             0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i order = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(Load32(src), shuffle), order);
}

// Lane masks of the 32-pixel step below: output lane j (16 bytes) takes
// its pixels from two neighbouring 16-byte source chunks, the first
// through mask a, the second through mask b (-1 gives a zero byte). The
// pattern repeats every three lanes.
#define RGB24_LANE0_A 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1
#define RGB24_LANE0_B -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, 4
#define RGB24_LANE1_A 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1, -1
#define RGB24_LANE1_B -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9
#define RGB24_LANE2_A 10, 12, 13, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1
#define RGB24_LANE2_B -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14

template <bool kStream>
void Rgb32ToRgb24RowT(const uint8_t *src, uint8_t *dst, int width)
{
    const __m256i a01 = _mm256_setr_epi8(RGB24_LANE0_A, RGB24_LANE1_A), b01 = _mm256_setr_epi8(RGB24_LANE0_B, RGB24_LANE1_B);
    const __m256i a20 = _mm256_setr_epi8(RGB24_LANE2_A, RGB24_LANE0_A), b20 = _mm256_setr_epi8(RGB24_LANE2_B, RGB24_LANE0_B);
    const __m256i a12 = _mm256_setr_epi8(RGB24_LANE1_A, RGB24_LANE2_A), b12 = _mm256_setr_epi8(RGB24_LANE1_B, RGB24_LANE2_B);
    auto pick = [](__m256i first, __m256i second, __m256i ma, __m256i mb) {
        return _mm256_or_si256(_mm256_shuffle_epi8(first, ma), _mm256_shuffle_epi8(second, mb));
    };
    int x = 0;
    // 32 pixels (source chunks S0..S7 of four pixels) make three registers
    // of 24-bit pixels, lanes L0..L5: L0 from S0 and S1, L1 from S1 and S2,
    // L2 from S2 and S3, L3 from S4 and S5, L4 from S5 and S6, L5 from S6
    // and S7. Loads at the right offsets put each pair in place, so only
    // in-lane shuffles are needed.
    for (; x + 32 <= width; x += 32) {
        const uint8_t *s = src + 4 * x;
        const __m256i s24 = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(s + 32)), Load16(s + 64), 1);
        const __m256i s35 = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(s + 48)), Load16(s + 80), 1);
        uint8_t *o = dst + 3 * x;
        StoreHalves<kStream>(o, pick(Load32(s), Load32(s + 16), a01, b01));
        StoreHalves<kStream>(o + 32, pick(s24, s35, a20, b20));
        StoreHalves<kStream>(o + 64, pick(Load32(s + 80), Load32(s + 96), a12, b12));
    }
#undef RGB24_LANE0_A
#undef RGB24_LANE0_B
#undef RGB24_LANE1_A
#undef RGB24_LANE1_B
#undef RGB24_LANE2_A
#undef RGB24_LANE2_B
    for (; x + 8 <= width; x += 8) {
        const __m256i packed = Bgr8(src + 4 * x);
        uint8_t *d = dst + 3 * x;
        Store16(d, _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d + 16), _mm256_extracti128_si256(packed, 1));
    }
    plain::Rgb32ToRgb24Row(src, dst, x, width);
}

void HalveRow(const uint8_t *r0, const uint8_t *r1, uint8_t *out, int outWidth)
{
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i two = _mm256_set1_epi16(2);
    int i = 0;
    // The same columns two row pairs on are asked for ahead: the processor
    // follows two rows read side by side only late (measured). Addresses,
    // not pointers, as they may lie past the picture; a prefetch never
    // faults.
    const uintptr_t ahead = static_cast<uintptr_t>(4 * (r1 - r0));
    auto prefetch = [](const uint8_t *p, uintptr_t by) {
        _mm_prefetch(reinterpret_cast<const char *>(reinterpret_cast<uintptr_t>(p) + by), _MM_HINT_T0);
    };
    for (; i + 32 <= outWidth; i += 32) {
        prefetch(r0 + 2 * i, ahead);
        prefetch(r1 + 2 * i, ahead);
        prefetch(r0 + 2 * i, ahead + 32);
        prefetch(r1 + 2 * i, ahead + 32);
        // Horizontal pairs summed into words (at most 510), the two rows
        // added, rounded and divided by four.
        __m256i s[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i a = _mm256_maddubs_epi16(Load32(r0 + 2 * i + 32 * h), ones);
            const __m256i b = _mm256_maddubs_epi16(Load32(r1 + 2 * i + 32 * h), ones);
            s[h] = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(a, b), two), 2);
        }
        // The in-lane pack interleaves the halves' lanes: put them back.
        Store32(out + i, _mm256_permute4x64_epi64(_mm256_packus_epi16(s[0], s[1]), 0xD8));
    }
    if (i < outWidth)
        Sse2Kernels().halveRow(r0 + 2 * i, r1 + 2 * i, out + i, outWidth - i);
}

// Transposes two 16 x 16 byte blocks side by side: a[k] holds row k of the
// left block in its low lane and of the right block in its high lane; c[j]
// comes out holding column j of each block, rows 0..15 in order. The loops
// are unrolled so that the blocks stay in registers.
inline void Transpose16x16Lanes(const __m256i a[16], __m256i c[16])
{
    __m256i s1[16], s2[16], s3[16];
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) { // columns 0-7 / 8-15 of rows 2k, 2k + 1
        s1[k] = _mm256_unpacklo_epi8(a[2 * k], a[2 * k + 1]);
        s1[k + 8] = _mm256_unpackhi_epi8(a[2 * k], a[2 * k + 1]);
    }
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) // s2[4g + k]: columns 4g..4g+3 of rows 4k..4k+3
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            s2[4 * (2 * half) + k] = _mm256_unpacklo_epi16(s1[8 * half + 2 * k], s1[8 * half + 2 * k + 1]);
            s2[4 * (2 * half + 1) + k] = _mm256_unpackhi_epi16(s1[8 * half + 2 * k], s1[8 * half + 2 * k + 1]);
        }
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g) // s3[4g + 2p + m]: columns 4g+2p, 4g+2p+1 of rows 8m..8m+7
#pragma GCC unroll 2
        for (int m = 0; m < 2; ++m) {
            s3[4 * g + m] = _mm256_unpacklo_epi32(s2[4 * g + 2 * m], s2[4 * g + 2 * m + 1]);
            s3[4 * g + 2 + m] = _mm256_unpackhi_epi32(s2[4 * g + 2 * m], s2[4 * g + 2 * m + 1]);
        }
#pragma GCC unroll 4
    for (int g = 0; g < 4; ++g)
#pragma GCC unroll 2
        for (int p = 0; p < 2; ++p) {
            c[4 * g + 2 * p] = _mm256_unpacklo_epi64(s3[4 * g + 2 * p], s3[4 * g + 2 * p + 1]);
            c[4 * g + 2 * p + 1] = _mm256_unpackhi_epi64(s3[4 * g + 2 * p], s3[4 * g + 2 * p + 1]);
        }
}

// Rotates the 16 source rows from r and the 16 x kLanes source columns from
// col into their output rows.
template <int kLanes, bool kClockwise>
inline void RotateStrip16(const uint8_t *src, uint8_t *dst, ptrdiff_t w, ptrdiff_t h, int r, int col)
{
    __m256i a[16], c[16];
    // Clockwise, the rows are read bottom-up, so each transposed column
    // comes out in output order.
    const uint8_t *first = src + (kClockwise ? r + 15 : r) * w + col;
    const ptrdiff_t step = kClockwise ? -w : w;
#pragma GCC unroll 16
    for (int m = 0; m < 16; ++m)
        a[m] = kLanes == 2 ? Load32(first + m * step) : _mm256_castsi128_si256(Load16(first + m * step));
    Transpose16x16Lanes(a, c);
    // Output row of source column col + j: col + j clockwise, w - 1 -
    // (col + j) counter-clockwise; the output column is where the rows go.
    const ptrdiff_t outCol = kClockwise ? h - 16 - r : r;
    uint8_t *out = dst + (kClockwise ? col : w - 1 - col) * h + outCol;
    const ptrdiff_t next = kClockwise ? h : -h;
#pragma GCC unroll 16
    for (int j = 0; j < 16; ++j)
        Store16(out + j * next, _mm256_castsi256_si128(c[j]));
    if (kLanes == 2) {
#pragma GCC unroll 16
        for (int j = 0; j < 16; ++j)
            Store16(out + (16 + j) * next, _mm256_extracti128_si256(c[j], 1));
    }
}

// Counter-clockwise, out(i, k) = in(k, w - 1 - i); clockwise,
// out(i, k) = in(h - 1 - k, i). The plane is walked in square tiles small
// enough that a tile's source lines and its output lines stay in the first
// cache until the tile is done; each output line is written whole within
// its tile.
template <bool kClockwise>
void RotateTiles(const uint8_t *src, uint8_t *dst, int w, int h)
{
    constexpr int kTile = 64;
    for (int r0 = 0; r0 < h; r0 += kTile) {
        const int r1 = r0 + kTile < h ? r0 + kTile : h;
        for (int c0 = 0; c0 < w; c0 += kTile) {
            const int c1 = c0 + kTile < w ? c0 + kTile : w;
            for (int r = r0; r < r1; r += 16) {
                int col = c0;
                for (; col + 32 <= c1; col += 32)
                    RotateStrip16<2, kClockwise>(src, dst, w, h, r, col);
                if (col < c1)
                    RotateStrip16<1, kClockwise>(src, dst, w, h, r, col);
            }
        }
    }
}

void RotatePlaneBlocks(const uint8_t *src, uint8_t *dst, int w, int h, bool clockwise)
{
    if (w % 16 != 0 || h % 16 != 0)
        Sse2Kernels().rotatePlaneBlocks(src, dst, w, h, clockwise);
    else if (clockwise)
        RotateTiles<true>(src, dst, w, h);
    else
        RotateTiles<false>(src, dst, w, h);
}

} // namespace

const Kernels &Avx2Kernels()
{
    static const Kernels k = [] {
        Kernels t = Sse2Kernels();
        t.yuvToRgb32Rows = YuvToRgb32RowsT<false>;
        t.yuvToRgb32RowsStream = YuvToRgb32RowsT<true>;
        t.rgb32ToRgb24Row = Rgb32ToRgb24RowT<false>;
        t.rgb32ToRgb24RowStream = Rgb32ToRgb24RowT<true>;
        t.halveRow = HalveRow;
        t.rotatePlaneBlocks = RotatePlaneBlocks;
        return t;
    }();
    return k;
}

} // namespace detail
} // namespace ImageProc
