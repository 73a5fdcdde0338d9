// AVX2 forms of the kernels where the wider registers pay: the YUV to RGB32
// conversion and the RGB24 packing. The other kernels stay SSE2. Built with
// -mavx2; only called when the processor offers AVX2. Keep this file free
// of library templates (see the SSE2 file).
#include "ImageProc/ImageProcKernels.h"

#include <immintrin.h>

namespace ImageProc {
namespace detail {
namespace {

inline __m256i Load32(const uint8_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

inline void Store32(uint8_t *p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}

// 32 pixels of one row. The chroma words are laid out as the in-lane
// unpacks of the luma give them: [pixels 0-7 | 16-23] and [8-15 | 24-31].
inline void YuvRow32(const uint8_t *y, uint8_t *d, const __m256i ub[2], const __m256i g[2],
                     const __m256i vr[2])
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k16 = _mm256_set1_epi16(16);
    const __m256i k74 = _mm256_set1_epi16(74);
    const __m256i vy = Load32(y);
    __m256i b[2], gg[2], r[2];
    for (int h = 0; h < 2; ++h) {
        const __m256i yw = h ? _mm256_unpackhi_epi8(vy, zero) : _mm256_unpacklo_epi8(vy, zero);
        const __m256i yy = _mm256_mullo_epi16(_mm256_sub_epi16(yw, k16), k74);
        // 74 y + 129 u can pass 32767; saturating there still clamps to 255.
        b[h] = _mm256_srai_epi16(_mm256_adds_epi16(yy, ub[h]), 6);
        gg[h] = _mm256_srai_epi16(_mm256_sub_epi16(yy, g[h]), 6);
        r[h] = _mm256_srai_epi16(_mm256_add_epi16(yy, vr[h]), 6);
    }
    // The packs undo the unpack layout: bytes come out in pixel order.
    const __m256i B = _mm256_packus_epi16(b[0], b[1]);
    const __m256i G = _mm256_packus_epi16(gg[0], gg[1]);
    const __m256i R = _mm256_packus_epi16(r[0], r[1]);
    const __m256i bgLo = _mm256_unpacklo_epi8(B, G), bgHi = _mm256_unpackhi_epi8(B, G);
    const __m256i rgLo = _mm256_unpacklo_epi8(R, G), rgHi = _mm256_unpackhi_epi8(R, G);
    const __m256i p0 = _mm256_unpacklo_epi16(bgLo, rgLo); // pixels 0-3 | 16-19
    const __m256i p1 = _mm256_unpackhi_epi16(bgLo, rgLo); // 4-7 | 20-23
    const __m256i p2 = _mm256_unpacklo_epi16(bgHi, rgHi); // 8-11 | 24-27
    const __m256i p3 = _mm256_unpackhi_epi16(bgHi, rgHi); // 12-15 | 28-31
    Store32(d + 0, _mm256_permute2x128_si256(p0, p1, 0x20));
    Store32(d + 32, _mm256_permute2x128_si256(p2, p3, 0x20));
    Store32(d + 64, _mm256_permute2x128_si256(p0, p1, 0x31));
    Store32(d + 96, _mm256_permute2x128_si256(p2, p3, 0x31));
}

void YuvToRgb32Rows(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                    uint8_t *d0, uint8_t *d1, int width)
{
    const __m256i k128 = _mm256_set1_epi16(128);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i uu = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(u + x / 2))), k128);
        const __m256i vv = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(v + x / 2))), k128);
        const __m256i ub = _mm256_mullo_epi16(uu, _mm256_set1_epi16(129));
        const __m256i g = _mm256_add_epi16(_mm256_mullo_epi16(uu, _mm256_set1_epi16(25)),
                                           _mm256_mullo_epi16(vv, _mm256_set1_epi16(52)));
        const __m256i vr = _mm256_mullo_epi16(vv, _mm256_set1_epi16(102));
        const __m256i ubd[2] = {_mm256_unpacklo_epi16(ub, ub), _mm256_unpackhi_epi16(ub, ub)};
        const __m256i gd[2] = {_mm256_unpacklo_epi16(g, g), _mm256_unpackhi_epi16(g, g)};
        const __m256i vrd[2] = {_mm256_unpacklo_epi16(vr, vr), _mm256_unpackhi_epi16(vr, vr)};
        YuvRow32(y0 + x, d0 + 4 * x, ubd, gd, vrd);
        if (y1)
            YuvRow32(y1 + x, d1 + 4 * x, ubd, gd, vrd);
    }
    // The rest, fewer than 32 columns, through the SSE2 kernel.
    if (x < width)
        Sse2Kernels().yuvToRgb32Rows(y0 + x, y1 ? y1 + x : nullptr, u + x / 2, v + x / 2, d0 + 4 * x,
                                     d1 ? d1 + 4 * x : nullptr, width - x);
}

void Rgb32ToRgb24Row(const uint8_t *src, uint8_t *dst, int width)
{
    // Each lane keeps the low three bytes of its four pixels (twelve bytes);
    // the dword permute then closes the gap between the lanes.
    const __m256i shuffle = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                             0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i order = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(Load32(src + 4 * x), shuffle), order);
        uint8_t *d = dst + 3 * x;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d + 16), _mm256_extracti128_si256(packed, 1));
    }
    plain::Rgb32ToRgb24Row(src, dst, x, width);
}

} // namespace

const Kernels &Avx2Kernels()
{
    static const Kernels k = [] {
        Kernels t = Sse2Kernels();
        t.yuvToRgb32Rows = YuvToRgb32Rows;
        t.rgb32ToRgb24Row = Rgb32ToRgb24Row;
        return t;
    }();
    return k;
}

} // namespace detail
} // namespace ImageProc
