// SSE2 forms of the row kernels. Built with -msse2; only called when the
// processor offers SSE2. Keep this file free of library templates: their
// instances could be shared with code built without the flag.
#include "ImageProc/ImageProcKernels.h"

#include <emmintrin.h>

#include <cstddef>

namespace ImageProc {
using std::ptrdiff_t;
namespace detail {
namespace {

// A constant the compiler may not look into: multiplications by it stay
// single multiplies rather than becoming chains of shifts and adds.
inline __m128i Opaque(__m128i v)
{
    // The empty statement emits no instruction, but the "+x" operand tells the compiler that v is
    // read and rewritten in an SSE register, so it can no longer treat the value as known.
    __asm__("" : "+x"(v));
    return v;
}

inline __m128i Load16(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// Reads exactly eight bytes and zeroes the upper half, so a chroma row or an 8-wide block can be
// loaded without touching bytes beyond it.
inline __m128i Load8(const uint8_t *p)
{
    return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
}

inline void Store16(uint8_t *p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

inline void Store8(uint8_t *p, __m128i v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), v);
}

// The store faults when p is not 16-byte aligned, and it is weakly ordered, which is why the
// caller has to fence after the last row.
inline void Stream16(uint8_t *p, __m128i v)
{
    _mm_stream_si128(reinterpret_cast<__m128i *>(p), v);
}

// The copy through memcpy writes exactly four bytes and puts no alignment demand on p.
inline void Store4(uint8_t *p, __m128i v)
{
    const int w = _mm_cvtsi128_si32(v);
    __builtin_memcpy(p, &w, 4);
}

// Works in signed words: the sum before rounding lies between -510 and 4590, so 16 bits are
// enough. With a, b, c, d = 10, 20, 30, 40 it is 9 * 50 - 50 + 8 = 408, and 408 >> 4 gives 25.
void UpscaleRow(const uint8_t *a, const uint8_t *b, const uint8_t *c, const uint8_t *d,
                uint8_t *out, int width)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i eight = _mm_set1_epi16(8);
    int i = 0;
    for (; i + 16 <= width; i += 16) {
        const __m128i va = Load16(a + i), vb = Load16(b + i), vc = Load16(c + i), vd = Load16(d + i);
        __m128i r[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i xa = h ? _mm_unpackhi_epi8(va, zero) : _mm_unpacklo_epi8(va, zero);
            const __m128i xb = h ? _mm_unpackhi_epi8(vb, zero) : _mm_unpacklo_epi8(vb, zero);
            const __m128i xc = h ? _mm_unpackhi_epi8(vc, zero) : _mm_unpacklo_epi8(vc, zero);
            const __m128i xd = h ? _mm_unpackhi_epi8(vd, zero) : _mm_unpacklo_epi8(vd, zero);
            const __m128i bc = _mm_add_epi16(xb, xc);
            __m128i s = _mm_add_epi16(_mm_slli_epi16(bc, 3), bc); // 9 (b + c)
            s = _mm_sub_epi16(s, _mm_add_epi16(xa, xd));
            // The shift must be arithmetic. A dark overshoot such as -502 becomes -32 and packs to
            // 0, while a logical shift would make it a large positive value that packs to 255.
            r[h] = _mm_srai_epi16(_mm_add_epi16(s, eight), 4);
        }
        Store16(out + i, _mm_packus_epi16(r[0], r[1]));
    }
    // i is now the number of pixels done, so the plain kernel finishes the last 0 to 15, or the
    // whole row when width is below 16.
    plain::UpscaleRow(a, b, c, d, out, i, width);
}

void HalveRow(const uint8_t *r0, const uint8_t *r1, uint8_t *out, int outWidth)
{
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i two = _mm_set1_epi16(2);
    // Horizontal pairs summed into words: the even bytes plus the odd ones.
    auto pairs = [low](__m128i v) { return _mm_add_epi16(_mm_and_si128(v, low), _mm_srli_epi16(v, 8)); };
    int i = 0;
    // Sixteen output pixels consume 32 bytes of each source row, so the bound on outWidth also
    // keeps the loads within 2 * outWidth bytes.
    for (; i + 16 <= outWidth; i += 16) {
        __m128i s[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i a = pairs(Load16(r0 + 2 * i + 16 * h)), b = pairs(Load16(r1 + 2 * i + 16 * h));
            // Four bytes plus the rounding 2 reach at most 1022, so nothing overflows and the pack
            // does not clip. Pixels 10, 11, 12 and 14 give 49 >> 2 = 12.
            s[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(a, b), two), 2);
        }
        Store16(out + i, _mm_packus_epi16(s[0], s[1]));
    }
    plain::HalveRow(r0, r1, out, i, outWidth);
}

void AverageRows(const uint8_t *a, const uint8_t *b, uint8_t *out, int width)
{
    int i = 0;
    // The averaging instruction rounds up and keeps the ninth bit internally, so 255 with 255
    // stays 255 without widening to words.
    for (; i + 16 <= width; i += 16)
        Store16(out + i, _mm_avg_epu8(Load16(a + i), Load16(b + i)));
    plain::AverageRows(a, b, out, i, width);
}

// Blue, green and red words of sixteen pixels into BGRG bytes, past the
// cache or not (d 16-byte aligned then).
template <bool kStream>
inline void StoreBgrg16(uint8_t *d, __m128i b0, __m128i b1, __m128i g0, __m128i g1, __m128i r0,
                        __m128i r1)
{
    // Packing with unsigned saturation is the clamp of the whole conversion: negative words become
    // 0 and words above 255 become 255.
    const __m128i B = _mm_packus_epi16(b0, b1);
    const __m128i G = _mm_packus_epi16(g0, g1);
    const __m128i R = _mm_packus_epi16(r0, r1);
    // Pairing both blue and red with green makes the 16-bit interleave below yield B, G, R, G for
    // each pixel, so the fourth byte repeats green and is not a constant alpha.
    const __m128i bgLo = _mm_unpacklo_epi8(B, G), bgHi = _mm_unpackhi_epi8(B, G);
    const __m128i rgLo = _mm_unpacklo_epi8(R, G), rgHi = _mm_unpackhi_epi8(R, G);
    auto store = kStream ? Stream16 : Store16;
    store(d + 0, _mm_unpacklo_epi16(bgLo, rgLo));
    store(d + 16, _mm_unpackhi_epi16(bgLo, rgLo));
    store(d + 32, _mm_unpacklo_epi16(bgHi, rgHi));
    store(d + 48, _mm_unpackhi_epi16(bgHi, rgHi));
}

// Sixteen pixels of one row; the chroma terms hold the -74 x 16 of the
// luma term, each chroma word repeated for its two pixels.
template <bool kStream>
inline void YuvRow16(const uint8_t *y, uint8_t *d, __m128i k74, const __m128i ub[2], const __m128i g[2],
                     const __m128i vr[2])
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i vy = Load16(y);
    __m128i b[2], gg[2], r[2];
    for (int h = 0; h < 2; ++h) {
        // The product is at most 74 * 255 = 18870. With neutral chroma, luma 16 gives 1184 - 1184
        // = 0, and luma 235 gives 16206 >> 6 = 253.
        const __m128i yy = _mm_mullo_epi16(h ? _mm_unpackhi_epi8(vy, zero) : _mm_unpacklo_epi8(vy, zero), k74);
        // 74 y + 129 u - 1184 can pass 32767; saturating there still
        // clamps to 255. The other sums stay within 16 bits.
        b[h] = _mm_srai_epi16(_mm_adds_epi16(yy, ub[h]), 6);
        // g carries +1184 where the blue and red terms carry -1184, because it is subtracted; all
        // three channels thus lose the same luma offset.
        gg[h] = _mm_srai_epi16(_mm_sub_epi16(yy, g[h]), 6);
        r[h] = _mm_srai_epi16(_mm_add_epi16(yy, vr[h]), 6);
    }
    StoreBgrg16<kStream>(d, b[0], b[1], gg[0], gg[1], r[0], r[1]);
}

// Computes the chroma terms once per sixteen columns and applies them to both luma rows through
// YuvRow16. kStream changes just the kind of store, so both table entries give the same pixels.
template <bool kStream>
void YuvToRgb32Rows(const uint8_t *y0, const uint8_t *y1, const uint8_t *u, const uint8_t *v,
                    uint8_t *d0, uint8_t *d1, int width)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i k128 = _mm_set1_epi16(128);
    const __m128i k1184 = _mm_set1_epi16(74 * 16);
    const __m128i k74 = Opaque(_mm_set1_epi16(74)), k129 = Opaque(_mm_set1_epi16(129));
    const __m128i k25 = Opaque(_mm_set1_epi16(25)), k52 = Opaque(_mm_set1_epi16(52));
    const __m128i k102 = Opaque(_mm_set1_epi16(102));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        // Eight chroma samples cover sixteen pixels. Subtracting 128 centres them to -128..127,
        // which keeps the largest product, 129 * -128 = -16512, within a signed word.
        const __m128i uu = _mm_sub_epi16(_mm_unpacklo_epi8(Load8(u + x / 2), zero), k128);
        const __m128i vv = _mm_sub_epi16(_mm_unpacklo_epi8(Load8(v + x / 2), zero), k128);
        const __m128i ub = _mm_sub_epi16(_mm_mullo_epi16(uu, k129), k1184);
        const __m128i g = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(uu, k25), _mm_mullo_epi16(vv, k52)), k1184);
        const __m128i vr = _mm_sub_epi16(_mm_mullo_epi16(vv, k102), k1184);
        // Each chroma sample serves two neighbouring pixels.
        const __m128i ubd[2] = {_mm_unpacklo_epi16(ub, ub), _mm_unpackhi_epi16(ub, ub)};
        const __m128i gd[2] = {_mm_unpacklo_epi16(g, g), _mm_unpackhi_epi16(g, g)};
        const __m128i vrd[2] = {_mm_unpacklo_epi16(vr, vr), _mm_unpackhi_epi16(vr, vr)};
        YuvRow16<kStream>(y0 + x, d0 + 4 * x, k74, ubd, gd, vrd);
        // For a last odd row y1 is null, and then neither y1 nor d1 is used in the loop.
        if (y1)
            YuvRow16<kStream>(y1 + x, d1 + 4 * x, k74, ubd, gd, vrd);
    }
    // x is a multiple of 16 and therefore even, so the plain kernel resumes at the start of a
    // chroma pair. In the streaming form this tail also goes through the plain kernel.
    plain::YuvToRgb32Rows(y0, y1, u, v, d0, d1, x, width);
}

// Four BGRX pixels into twelve BGR bytes: each 64-bit lane keeps its two
// pixels' low three bytes side by side, then the second lane moves down.
inline void StoreBgr4(uint8_t *d, __m128i px)
{
    // Selects the first pixel of each lane, bytes 0 to 2, and drops its fourth byte.
    const __m128i lo24 = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
    const __m128i hi24 = _mm_set_epi32(0x0000FFFF, static_cast<int>(0xFF000000), 0x0000FFFF,
                                       static_cast<int>(0xFF000000));
    // Shifting by 8 bits moves the second pixel from bytes 4..6 to 3..5, closing the gap. A lane
    // B0 G0 R0 X0 B1 G1 R1 X1 becomes B0 G0 R0 B1 G1 R1 0 0.
    const __m128i lanes = _mm_or_si128(_mm_and_si128(px, lo24), _mm_and_si128(_mm_srli_epi64(px, 8), hi24));
    // lanes: bytes 0..5 and 8..13 hold the pixels.
    const __m128i first6 = _mm_set_epi32(0, 0, 0x0000FFFF, -1);
    // Bytes 0..5 stay, and the two-byte shift brings bytes 8..13 down to 6..11, giving twelve
    // contiguous bytes.
    const __m128i packed = _mm_or_si128(_mm_and_si128(lanes, first6),
                                        _mm_andnot_si128(first6, _mm_srli_si128(lanes, 2)));
    // Storing eight bytes and then four writes exactly twelve. A full 16-byte store would run four
    // bytes past the group, and past the row at its end.
    Store8(d, packed);
    Store4(d + 8, _mm_srli_si128(packed, 8));
}

void Rgb32ToRgb24Row(const uint8_t *src, uint8_t *dst, int width)
{
    int x = 0;
    for (; x + 4 <= width; x += 4)
        StoreBgr4(dst + 3 * x, Load16(src + 4 * x));
    plain::Rgb32ToRgb24Row(src, dst, x, width);
}

// Unlike the 32-bit conversion, this one takes luma as it is, with no offset or gain, and adds
// chroma terms in 8-bit fractions, so the two give different colours for the same input.
void YuvToRgb24Row(const uint8_t *y, const uint8_t *u, const uint8_t *v, uint8_t *dst, int width)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i k128 = _mm_set1_epi16(128);
    const __m128i k198 = Opaque(_mm_set1_epi16(198)), k183 = Opaque(_mm_set1_epi16(183));
    const __m128i k88 = Opaque(_mm_set1_epi16(88)), k103 = Opaque(_mm_set1_epi16(103));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i uu = _mm_sub_epi16(_mm_unpacklo_epi8(Load8(u + x / 2), zero), k128);
        const __m128i vv = _mm_sub_epi16(_mm_unpacklo_epi8(Load8(v + x / 2), zero), k128);
        // The factor is 1 + 198/256, split so that the product fits a signed word. For u = 228 the
        // centred value is 100, and 100 + (19800 >> 8) = 177.
        const __m128i bu = _mm_add_epi16(uu, _mm_srai_epi16(_mm_mullo_epi16(uu, k198), 8));
        // Each product is shifted on its own before the sum, and this order affects the result:
        // with both centred values at 1 it gives 0 + 0, whereas shifting the sum 271 would give 1.
        const __m128i gv = _mm_add_epi16(_mm_srai_epi16(_mm_mullo_epi16(vv, k183), 8),
                                         _mm_srai_epi16(_mm_mullo_epi16(uu, k88), 8));
        const __m128i rv = _mm_add_epi16(vv, _mm_srai_epi16(_mm_mullo_epi16(vv, k103), 8));
        const __m128i vy = Load16(y + x);
        __m128i bw[2], gw[2], rw[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i yw = h ? _mm_unpackhi_epi8(vy, zero) : _mm_unpacklo_epi8(vy, zero);
            const __m128i bud = h ? _mm_unpackhi_epi16(bu, bu) : _mm_unpacklo_epi16(bu, bu);
            const __m128i gvd = h ? _mm_unpackhi_epi16(gv, gv) : _mm_unpacklo_epi16(gv, gv);
            const __m128i rvd = h ? _mm_unpackhi_epi16(rv, rv) : _mm_unpacklo_epi16(rv, rv);
            // The three sums stay between about -230 and 480, so plain word additions suffice and
            // the packs below do the clamping.
            bw[h] = _mm_add_epi16(yw, bud);
            gw[h] = _mm_sub_epi16(yw, gvd);
            rw[h] = _mm_add_epi16(yw, rvd);
        }
        const __m128i B = _mm_packus_epi16(bw[0], bw[1]);
        const __m128i G = _mm_packus_epi16(gw[0], gw[1]);
        const __m128i R = _mm_packus_epi16(rw[0], rw[1]);
        const __m128i bgLo = _mm_unpacklo_epi8(B, G), bgHi = _mm_unpackhi_epi8(B, G);
        // Red is paired with zero to fill the fourth byte of each pixel, which StoreBgr4 discards.
        const __m128i rzLo = _mm_unpacklo_epi8(R, zero), rzHi = _mm_unpackhi_epi8(R, zero);
        uint8_t *d = dst + 3 * x;
        // Each call writes twelve bytes, so the four offsets 0, 12, 24 and 36 tile the 48 bytes of
        // sixteen pixels without overlap.
        StoreBgr4(d + 0, _mm_unpacklo_epi16(bgLo, rzLo));
        StoreBgr4(d + 12, _mm_unpackhi_epi16(bgLo, rzLo));
        StoreBgr4(d + 24, _mm_unpacklo_epi16(bgHi, rzHi));
        StoreBgr4(d + 36, _mm_unpackhi_epi16(bgHi, rzHi));
    }
    plain::YuvToRgb24Row(y, u, v, dst, x, width);
}

void Packed422Row(const uint8_t *y, const uint8_t *c1, const uint8_t *c2, uint8_t *dst, int width)
{
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        // Interleaving the chroma first and then with luma gives the byte order c1, y0, c2, y1 for
        // each pixel pair; exchanging c1 and c2 in the call swaps the chroma order.
        const __m128i c = _mm_unpacklo_epi8(Load8(c1 + x / 2), Load8(c2 + x / 2));
        const __m128i vy = Load16(y + x);
        Store16(dst + 2 * x, _mm_unpacklo_epi8(c, vy));
        Store16(dst + 2 * x + 16, _mm_unpackhi_epi8(c, vy));
    }
    plain::Packed422Row(y, c1, c2, dst, x, width);
}

// Per 32-bit pixel (B | G << 8 | R << 16) into 16 bits, then eight pixels
// into sixteen bytes. SSE2 has no unsigned 32-to-16 pack, so the words are
// sign-extended first and packed with signed saturation, which keeps them.
template <bool k565>
inline __m128i Pack16(__m128i p)
{
    __m128i v;
    if (k565) {
        // Each shift lines up the top bits of a channel with its field, and the mask removes the
        // neighbours. B = 0xFF, G = 0x80, R = 0x40 give 0x001F | 0x0400 | 0x4000 = 0x441F.
        v = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 3), _mm_set1_epi32(0x001F)),
                         _mm_and_si128(_mm_srli_epi32(p, 5), _mm_set1_epi32(0x07E0)));
        v = _mm_or_si128(v, _mm_and_si128(_mm_srli_epi32(p, 8), _mm_set1_epi32(0xF800)));
    } else {
        // Green keeps five bits here and red sits one bit lower, leaving bit 15 clear. The same
        // pixel gives 0x001F | 0x0200 | 0x2000 = 0x221F.
        v = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(p, 3), _mm_set1_epi32(0x001F)),
                         _mm_and_si128(_mm_srli_epi32(p, 6), _mm_set1_epi32(0x03E0)));
        v = _mm_or_si128(v, _mm_and_si128(_mm_srli_epi32(p, 9), _mm_set1_epi32(0x7C00)));
    }
    // Without the sign extension a word such as 0xF800 would count as 63488 and saturate to
    // 0x7FFF; as -2048 it passes through the pack with its bits intact.
    return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
}

// The dither added to four pixels of a row (x a multiple of 4).
template <bool k565>
inline __m128i DitherPattern(int row)
{
    alignas(16) uint8_t add[16];
    for (int i = 0; i < 4; ++i) {
        // The row index wraps every four rows. Amounts reach 7 for a 5-bit channel and 3 for 6-bit
        // green, just under one output step of 8 or 4.
        const int m = plain::kBayer4[row & 3][i];
        add[4 * i + 0] = static_cast<uint8_t>(m >> 1);
        add[4 * i + 1] = static_cast<uint8_t>(k565 ? m >> 2 : m >> 1);
        add[4 * i + 2] = static_cast<uint8_t>(m >> 1);
        add[4 * i + 3] = 0;
    }
    return _mm_load_si128(reinterpret_cast<const __m128i *>(add));
}

template <bool k565, bool dither>
void Rgb16Row(const uint8_t *src, uint8_t *dst, int width, int row)
{
    // The pattern spans four pixels and the loop advances by eight, so the same vector suits both
    // halves and stays in phase along the row.
    const __m128i pattern = dither ? DitherPattern<k565>(row) : _mm_setzero_si128();
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        __m128i p0 = Load16(src + 4 * x), p1 = Load16(src + 4 * x + 16);
        if (dither) {
            // The saturating add keeps bright pixels bright: 250 + 7 stays at 255 instead of
            // wrapping to 1.
            p0 = _mm_adds_epu8(p0, pattern);
            p1 = _mm_adds_epu8(p1, pattern);
        }
        Store16(dst + 2 * x, _mm_packs_epi32(Pack16<k565>(p0), Pack16<k565>(p1)));
    }
    if (k565)
        plain::Rgb32To565Row(src, dst, x, width, row, dither);
    else
        plain::Rgb32To555Row(src, dst, x, width, row, dither);
}

// Steps through 4-byte pixels in 16.16 fixed point, two outputs at a time. With step 0x18000 the
// second output sits at 1.5 and mixes source pixels 1 and 2 equally.
void ScaleRowH(const uint8_t *src, int sw, uint8_t *out, int dw, uint32_t step)
{
    const __m128i zero = _mm_setzero_si128();
    uint32_t x = 0;
    int i = 0;
    for (; i + 2 <= dw; i += 2) {
        const uint32_t xa = x, xb = x + step;
        const int ia = static_cast<int>(xa >> 16), ib = static_cast<int>(xb >> 16);
        // The load at ib also reads pixel ib + 1, which must lie inside the row. Testing the
        // further of the two positions covers ia as well.
        if (ib + 1 >= sw)
            break; // the right edge repeats its last pixel: plain form
        // Keeps the top seven bits of the fraction, 0..127, so that a byte times a weight of at
        // most 128 is no more than 32640 and fits a signed word.
        const int fa = static_cast<int>((xa & 0xFFFF) >> 9), fb = static_cast<int>((xb & 0xFFFF) >> 9);
        // Each 8-byte load holds a pixel and its right neighbour.
        const __m128i pa = _mm_unpacklo_epi8(Load8(src + 4 * ia), zero);
        const __m128i pb = _mm_unpacklo_epi8(Load8(src + 4 * ib), zero);
        // Arguments run from the highest word down, so the left pixel in the low half gets 128 -
        // fa and its right neighbour gets fa.
        const __m128i wa = _mm_set_epi16(fa, fa, fa, fa, 128 - fa, 128 - fa, 128 - fa, 128 - fa);
        const __m128i wb = _mm_set_epi16(fb, fb, fb, fb, 128 - fb, 128 - fb, 128 - fb, 128 - fb);
        const __m128i ma = _mm_mullo_epi16(pa, wa), mb = _mm_mullo_epi16(pb, wb);
        // Adds the right pixel's products to the left's. As the weights sum to 128, the total also
        // stays within 32640, and a flat area comes out unchanged after the shift by 7.
        const __m128i sa = _mm_add_epi16(ma, _mm_srli_si128(ma, 8));
        const __m128i sb = _mm_add_epi16(mb, _mm_srli_si128(mb, 8));
        const __m128i s = _mm_srli_epi16(_mm_unpacklo_epi64(sa, sb), 7);
        Store8(out + 4 * i, _mm_packus_epi16(s, s));
        x += 2 * step;
    }
    // x equals i * step here but is not passed on; the plain form gets i and step to continue from
    // the same position.
    plain::ScaleRowH(src, sw, out, i, dw, step);
}

// g is a weight in 128ths: 0 keeps v and 128 gives n. Its magnitude must not exceed 128, since a
// difference of 255 times 129 already overflows the signed word.
void BlendRows(const uint8_t *v, const uint8_t *n, uint8_t *out, int count, int g)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i gg = _mm_set1_epi16(static_cast<short>(g));
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i a = Load16(v + i), b = Load16(n + i);
        __m128i r[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i va = h ? _mm_unpackhi_epi8(a, zero) : _mm_unpacklo_epi8(a, zero);
            const __m128i vb = h ? _mm_unpackhi_epi8(b, zero) : _mm_unpacklo_epi8(b, zero);
            // The arithmetic shift rounds towards minus infinity. For v = 100, n = 50, g = 64 it
            // gives -3200 >> 7 = -25 and a result of 75.
            const __m128i d = _mm_srai_epi16(_mm_mullo_epi16(_mm_sub_epi16(vb, va), gg), 7);
            r[h] = _mm_add_epi16(va, d);
        }
        Store16(out + i, _mm_packus_epi16(r[0], r[1]));
    }
    plain::BlendRows(v, n, out, i, count, g);
}

// Transposes the 8 x 8 block whose rows are a[0..7] into columns c[0..7].
inline void Transpose8x8(const __m128i a[8], __m128i c[8])
{
    // Three rounds of interleaving, by bytes, words and double words, gather each column: b0 pairs
    // rows 0 and 1, c0 holds four rows of columns 0..3, and d0 holds columns 0 and 1 complete.
    const __m128i b0 = _mm_unpacklo_epi8(a[0], a[1]), b1 = _mm_unpacklo_epi8(a[2], a[3]);
    const __m128i b2 = _mm_unpacklo_epi8(a[4], a[5]), b3 = _mm_unpacklo_epi8(a[6], a[7]);
    const __m128i c0 = _mm_unpacklo_epi16(b0, b1), c1 = _mm_unpackhi_epi16(b0, b1);
    const __m128i c2 = _mm_unpacklo_epi16(b2, b3), c3 = _mm_unpackhi_epi16(b2, b3);
    const __m128i d0 = _mm_unpacklo_epi32(c0, c2), d1 = _mm_unpackhi_epi32(c0, c2);
    const __m128i d2 = _mm_unpacklo_epi32(c1, c3), d3 = _mm_unpackhi_epi32(c1, c3);
    // Just the low eight bytes of each c are meaningful; the upper half still holds other data, so
    // users must take the low half.
    c[0] = d0, c[1] = _mm_unpackhi_epi64(d0, d0);
    c[2] = d1, c[3] = _mm_unpackhi_epi64(d1, d1);
    c[4] = d2, c[5] = _mm_unpackhi_epi64(d2, d2);
    c[6] = d3, c[7] = _mm_unpackhi_epi64(d3, d3);
}

// Counter-clockwise, out(i, k) = in(k, w - 1 - i); clockwise,
// out(i, k) = in(h - 1 - k, i). Reading a clockwise block's rows bottom-up
// makes each transposed column come out in output order. Two blocks one
// above the other make 16-byte output rows; the plane is walked in strips
// of 64 source columns so that the output rows a strip feeds stay cached.
void RotatePlaneBlocks(const uint8_t *src, uint8_t *dst, int w, int h, bool clockwise)
{
    // The strip width is a multiple of the block size, so strips begin on block boundaries.
    constexpr int kStrip = 64;
    auto block = [&](int r, int col, __m128i c[8]) {
        __m128i a[8];
        for (int m = 0; m < 8; ++m) {
            const int row = clockwise ? r + 7 - m : r + m;
            // Widening before the multiplication keeps the offset of a large plane from
            // overflowing int.
            a[m] = Load8(src + static_cast<ptrdiff_t>(row) * w + col);
        }
        Transpose8x8(a, c);
    };
    // Source column col + j becomes an output row, counted from the top when clockwise and from
    // the bottom otherwise.
    auto outRow = [&](int col, int j) { return clockwise ? col + j : w - 1 - (col + j); };
    for (int c0 = 0; c0 < w; c0 += kStrip) {
        // The last strip may be narrower. Its width must still be a multiple of 8, or the final
        // block would read beyond the row.
        const int c1 = c0 + kStrip < w ? c0 + kStrip : w;
        int r = 0;
        for (; r + 16 <= h; r += 16) {
            for (int col = c0; col < c1; col += 8) {
                __m128i top[8], bottom[8];
                block(r, col, top);
                block(r + 8, col, bottom);
                // Clockwise, the first source rows land at the right edge. With h = 32 and r = 0
                // this is column 16, so source rows 0..15 fill output columns 31 down to 16.
                const int outCol = clockwise ? h - 16 - r : r;
                for (int j = 0; j < 8; ++j) {
                    // The clockwise order puts the lower block first, since its rows belong
                    // further left in the output.
                    const __m128i row16 = clockwise ? _mm_unpacklo_epi64(bottom[j], top[j])
                                                    : _mm_unpacklo_epi64(top[j], bottom[j]);
                    // Output rows are h bytes long because width and height trade places.
                    Store16(dst + static_cast<ptrdiff_t>(outRow(col, j)) * h + outCol, row16);
                }
            }
        }
        // Runs once when h is an odd multiple of 8. With h = 24, r is 16 and the block goes to
        // output column 0 clockwise or 16 counter-clockwise.
        for (; r < h; r += 8) {
            for (int col = c0; col < c1; col += 8) {
                __m128i c[8];
                block(r, col, c);
                const int outCol = clockwise ? h - 8 - r : r;
                for (int j = 0; j < 8; ++j)
                    Store8(dst + static_cast<ptrdiff_t>(outRow(col, j)) * h + outCol, c[j]);
            }
        }
    }
}

} // namespace

const Kernels &Sse2Kernels()
{
    // Entries are matched to the fields of Kernels by position, so both orders must change
    // together; many signatures are alike, and a swap could compile unnoticed. The null entry is
    // rgb32ToRgb24RowStream, which callers must test before use.
    static const Kernels k = {
        UpscaleRow,
        HalveRow,
        AverageRows,
        YuvToRgb32Rows<false>,
        YuvToRgb32Rows<true>,
        YuvToRgb24Row,
        Packed422Row,
        Rgb32ToRgb24Row,
        nullptr,
        Rgb16Row<true, false>,
        Rgb16Row<false, false>,
        Rgb16Row<true, true>,
        Rgb16Row<false, true>,
        ScaleRowH,
        BlendRows,
        RotatePlaneBlocks,
    };
    return k;
}

} // namespace detail
} // namespace ImageProc
