// Picture routines: values worked out by hand from the formulas, then every
// vector path against the plain one on random pictures of odd and tiny
// sizes, each run on a fresh copy of the input in a buffer of exactly its
// size ending at a page with no access, with guard bytes after the output.
#include "GuardedBuffer.h"
#include "ImageProc/ImageProc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace ImageProc;

namespace {

using Bytes = std::vector<uint8_t>;
// Twice the width of a 32-byte AVX2 register, so a whole vector stored just past the end still
// lands in the guard.
constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

// The forced path is state shared by the whole process. Restoring the detected one after each test
// keeps a failed assertion from leaving later tests on a slower path.
class ImageProcTest : public ::testing::Test
{
protected:
    void TearDown() override { ForceSimdPath(DetectedSimdPath()); }
};

// Relies on the enumerators being ordered Plain, SSE2, AVX2: a processor with a higher path is
// taken to run the lower ones too.
std::vector<SimdPath> AllPaths()
{
    std::vector<SimdPath> paths = {SimdPath::Plain};
    if (DetectedSimdPath() >= SimdPath::SSE2)
        paths.push_back(SimdPath::SSE2);
    if (DetectedSimdPath() >= SimdPath::AVX2)
        paths.push_back(SimdPath::AVX2);
    return paths;
}

// std::mt19937 gives the same sequence for a seed on every platform, so a failing picture can be
// made again from its seed.
Bytes Random(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto &b : out)
        b = static_cast<uint8_t>(rng());
    return out;
}

size_t LumaSize(int w, int h)
{
    return static_cast<size_t>(w) * h;
}

// Both halves round down: 5 x 3 has 2 x 1 chroma samples, and a width or height of 1 has none.
size_t ChromaSize(int w, int h)
{
    return static_cast<size_t>(w / 2) * (h / 2);
}

// Lays the planes out tightly as Y, then U, then V, the order in which the tests below compute
// their plane pointers.
Bytes Frame(int w, int h, uint8_t y, uint8_t u, uint8_t v)
{
    Bytes f(LumaSize(w, h) + 2 * ChromaSize(w, h));
    std::memset(f.data(), y, LumaSize(w, h));
    std::memset(f.data() + LumaSize(w, h), u, ChromaSize(w, h));
    std::memset(f.data() + LumaSize(w, h) + ChromaSize(w, h), v, ChromaSize(w, h));
    return f;
}

// An output buffer of n bytes followed by guard bytes.
Bytes Output(size_t n)
{
    // The body is filled with the guard value too, so bytes a routine leaves alone, such as row
    // padding, hold a known value and compare equal between paths.
    return Bytes(n + kGuard, kGuardByte);
}

// Needs a buffer made by Output: with fewer than kGuard bytes the subtraction would wrap round.
bool GuardIntact(const Bytes &out)
{
    for (size_t i = out.size() - kGuard; i < out.size(); ++i)
        if (out[i] != kGuardByte)
            return false;
    return true;
}

// --- values from the formulas -------------------------------------------------

TEST_F(ImageProcTest, VerticalUpscaleInterpolatesOnlyTheMiddleRowsAndClamps)
{
    // Source row r lands on output row 2r. Row 2r + 1 repeats it unless two source rows lie on
    // either side, where it is (9 * (b + c) - (a + d) + 8) >> 4. For 10, 20, 30, 40 that is (450 -
    // 50 + 8) >> 4 = 25. Columns of three rows or fewer have no such place, so they are merely
    // doubled.
    struct {
        std::vector<int> column, expected;
    } cases[] = {
        {{10, 20, 30, 40}, {10, 10, 20, 25, 30, 30, 40, 40}},
        {{0, 255, 255, 0}, {0, 0, 255, 255, 255, 255, 0, 0}},   // (9*510 + 8) >> 4 = 287
        {{255, 0, 0, 255}, {255, 255, 0, 0, 0, 0, 255, 255}},   // (-510 + 8) >> 4 < 0
        {{7}, {7, 7}},
        {{7, 9}, {7, 7, 9, 9}},
        {{1, 2, 3}, {1, 1, 2, 2, 3, 3}},
    };
    for (SimdPath path : AllPaths()) {
        ForceSimdPath(path);
        for (const auto &c : cases) {
            // 37 is two groups of 16, or one of 32, with 5 pixels over. The height comes from the
            // column, so the short cases also run the edge rules on each path.
            const int w = 37, h = static_cast<int>(c.column.size()); // a vector group and a tail
            Bytes src(LumaSize(w, h));
            for (int r = 0; r < h; ++r)
                std::memset(&src[r * w], c.column[r], w);
            Bytes dst = Output(2 * LumaSize(w, h));
            ASSERT_EQ(UpscalePlaneVertical2x(src.data(), dst.data(), w, h, w, w), 1);
            for (int r = 0; r < 2 * h; ++r)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(dst[r * w + x], c.expected[r]) << SimdPathName(path) << " h " << h << " row " << r;
            EXPECT_TRUE(GuardIntact(dst));
        }
    }
}

TEST_F(ImageProcTest, YuvToRgb32Values)
{
    // Luma alone gives (74 * (Y - 16)) >> 6, so Y 235 becomes 16206 >> 6 = 253. In the third case
    // blue sums to 34069, above the signed 16-bit limit of 32767, and must saturate instead of
    // wrapping negative. The fourth byte is expected to equal green, as the 151 in the last case
    // shows.
    struct {
        uint8_t y, u, v;
        uint8_t bgrx[4];
    } cases[] = {
        {16, 128, 128, {0, 0, 0, 0}},
        {235, 128, 128, {253, 253, 253, 253}},
        {255, 255, 0, {255, 255, 72, 255}}, // 74*239 + 129*127 passes 16 bits
        {100, 255, 0, {255, 151, 0, 151}},  // red (6216 - 13056) >> 6 floors below 0
    };
    for (SimdPath path : AllPaths()) {
        ForceSimdPath(path);
        for (const auto &c : cases) {
            const int w = 35, h = 3; // odd sizes; groups of 32 and 16 and a tail
            Bytes f = Frame(w, h, c.y, c.u, c.v);
            Bytes out = Output(4 * LumaSize(w, h));
            const uint8_t *u = f.data() + LumaSize(w, h), *v = u + ChromaSize(w, h);
            ASSERT_EQ(I420ToRGB32(f.data(), u, v, out.data(), 4 * w, w, h), 1);
            // The frame is one colour and the rows have no padding, so the byte index modulo 4
            // picks the channel over the whole picture.
            for (size_t i = 0; i < 4 * LumaSize(w, h); ++i)
                ASSERT_EQ(out[i], c.bgrx[i % 4]) << SimdPathName(path) << " Y " << int(c.y) << " byte " << i;
            EXPECT_TRUE(GuardIntact(out));
        }
    }
}

TEST_F(ImageProcTest, OddEdgesTakeTheChromaBesideThemAndFramesWithoutChromaAreRefused)
{
    // 5 x 3: chroma 2 x 1, the second pair far from grey. The last column
    // must look like the one before it, the last row like the row above,
    // and nothing past the exact-size planes is read.
    const int w = 5, h = 3;
    // Pair 0 stays grey and pair 1 is strongly coloured, so a pixel that takes the wrong pair
    // shows a different colour. Luma is the same everywhere, leaving chroma as the sole cause of
    // any difference.
    Bytes frame = Frame(w, h, 128, 128, 128);
    frame[LumaSize(w, h) + 1] = 250;                    // U of pair 1
    frame[LumaSize(w, h) + ChromaSize(w, h) + 1] = 10;  // V of pair 1
    // Builds the same picture with U and V interleaved, so the NV12 routine can be held to the
    // same edge checks.
    Bytes nv12(frame.begin(), frame.begin() + LumaSize(w, h));
    for (size_t i = 0; i < ChromaSize(w, h); ++i) {
        nv12.push_back(frame[LumaSize(w, h) + i]);
        nv12.push_back(frame[LumaSize(w, h) + ChromaSize(w, h) + i]);
    }
    nv12.push_back(0); // rows of W bytes: one unused byte after the pairs
    for (SimdPath path : AllPaths()) {
        ForceSimdPath(path);
        SCOPED_TRACE(SimdPathName(path));
        // Both buffers end at the page with no access: a vector load that runs over the 19 bytes
        // of the planar frame, or the 20 of the NV12 one, faults at once.
        GuardedBuffer f(frame), n(nv12);
        const uint8_t *u = f.data() + LumaSize(w, h), *v = u + ChromaSize(w, h);
        // Copies out one pixel of an output whose rows are exactly w pixels long; it would pick
        // wrong bytes from an output with padded rows.
        auto pixel = [](const Bytes &out, int bytes, int x, int y) {
            return Bytes(out.begin() + (y * w + x) * bytes, out.begin() + (y * w + x + 1) * bytes);
        };
        // Columns 0 to 3 have the two chroma pairs, so column 4 must match column 3, which uses
        // pair 1. Column 1 uses pair 0 and must differ, which proves that chroma was read at all.
        // Every row is expected to look the same, so the checks hold for bottom-up output too.
        auto expectEdges = [&](const Bytes &out, int bytes, const std::string &what) {
            for (int y = 0; y < h; ++y) {
                EXPECT_EQ(pixel(out, bytes, 4, y), pixel(out, bytes, 3, y)) << what << " row " << y;
                EXPECT_NE(pixel(out, bytes, 1, y), pixel(out, bytes, 3, y)) << what << " row " << y;
            }
            for (int x = 0; x < w; ++x) // one chroma row for all three
                for (int y : {0, 2})
                    EXPECT_EQ(pixel(out, bytes, x, y), pixel(out, bytes, x, 1)) << what << " column " << x;
            EXPECT_TRUE(GuardIntact(out)) << what;
        };
        Bytes rgb32 = Output(4 * LumaSize(w, h)), rgb24 = Output(3 * LumaSize(w, h));
        ASSERT_EQ(I420ToRGB32(f.data(), u, v, rgb32.data(), 4 * w, w, h), 1);
        expectEdges(rgb32, 4, "rgb32");
        ASSERT_EQ(I420ToRGB32Strided(f.data(), w, u, v, w / 2, rgb32.data(), 4 * w, w, h), 1);
        expectEdges(rgb32, 4, "rgb32 with strides");
        ASSERT_EQ(NV12ToRGB32Strided(n.data(), w, n.data() + LumaSize(w, h), w, rgb32.data(), 4 * w, w, h), 1);
        expectEdges(rgb32, 4, "nv12");
        ASSERT_EQ(I420ToRGB24BottomUp(f.data(), u, v, rgb24.data(), 3 * w, w, h), 1);
        expectEdges(rgb24, 3, "rgb24");
        Bytes packed = Output(2 * LumaSize(w, h));
        ASSERT_EQ(I420ToPacked422(f.data(), u, v, w, w / 2, packed.data(), 2 * w, w, h), 1);
        // Each pixel takes two bytes, with the first chroma byte ahead of every even column. Byte
        // 8 therefore belongs to column 4 and byte 4 to column 2, which is pair 1.
        for (int y = 0; y < h; ++y)
            EXPECT_EQ(packed[y * 2 * w + 8], packed[y * 2 * w + 4]) << "packed row " << y << ": pair 1's U";
        EXPECT_TRUE(GuardIntact(packed));

        // Width or height 1: no chroma, refused, nothing written.
        for (auto [fw, fh] : {std::pair<int, int>{1, 4}, {4, 1}}) {
            // The fill value shows up any write made before the size check. 64 bytes is what four
            // rows at the 16-byte stride would take.
            Bytes out(64, 0xEE);
            EXPECT_EQ(I420ToRGB32(f.data(), u, v, out.data(), 16, fw, fh), 0);
            EXPECT_EQ(I420ToRGB24BottomUp(f.data(), u, v, out.data(), 12, fw, fh), 0);
            EXPECT_EQ(I420ToPacked422(f.data(), u, v, fw, 2, out.data(), 8, fw, fh), 0);
            EXPECT_EQ(NV12ToRGB32Strided(f.data(), 4, u, 4, out.data(), 16, fw, fh), 0);
            EXPECT_EQ(UpscaleFrameVertical2x(f.data(), out.data(), fw, fh), 0);
            EXPECT_EQ(RotateFrame(out.data(), f.data(), fw, fh, 0), 0);
            EXPECT_EQ(out, Bytes(64, 0xEE));
        }
    }
}

TEST_F(ImageProcTest, AWindowOfAPictureIsReadOnePictureRowOn)
{
    // A 4 x 4 window at (2, 1) of a 9 x 6 picture whose rows differ; grey
    // chroma, so each output row is the grey of its picture row.
    const int pw = 9, ph = 6, w = 4, h = 4, left = 2, top = 1;
    // Constant chroma keeps the odd top row out of the result: whichever chroma row a luma row is
    // paired with, the value is 128.
    Bytes picture = Frame(pw, ph, 0, 128, 128);
    for (int r = 0; r < ph; ++r)
        std::memset(&picture[r * pw], 20 + 30 * r, pw);
    for (SimdPath path : AllPaths()) {
        ForceSimdPath(path);
        GuardedBuffer f(picture);
        const int cStride = pw / 2;
        // Chroma starts at half the window's offset, rounded down: row 1 / 2 = 0, column 2 / 2 =
        // 1. Its stride is that of the picture, 4, not half the window width.
        const uint8_t *u = f.data() + LumaSize(pw, ph) + (top / 2) * cStride + left / 2;
        // One whole chroma plane further on, which is the same sample position in V because both
        // planes have the same size.
        const uint8_t *v = u + ChromaSize(pw, ph);
        Bytes out = Output(4 * LumaSize(w, h));
        ASSERT_EQ(I420ToRGB32Strided(f.data() + top * pw + left, pw, u, v, cStride, out.data(), 4 * w, w, h), 1);
        for (int r = 0; r < h; ++r) {
            // Window row 0 is picture row 1 with luma 50, so (74 * 34) >> 6 = 39. Starting at
            // picture row 0, luma 20, would give 4 instead.
            const int grey = (74 * (20 + 30 * (top + r) - 16)) >> 6;
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(out[(r * w + x) * 4], grey) << SimdPathName(path) << " row " << r << " column " << x;
        }
        EXPECT_TRUE(GuardIntact(out));
    }
}

TEST_F(ImageProcTest, BottomUpDriversWriteTheFirstRowLast)
{
    const int w = 3, h = 2;
    // Luma 16 is black and 235 gives 253, so a single byte tells which source row was written
    // where.
    const uint8_t y[] = {16, 16, 16, 235, 235, 235}, u[] = {128, 128}, v[] = {128, 128};
    uint8_t out[24];
    ASSERT_EQ(I420ToRGB32BottomUp(y, u, v, out, 12, w, h), 1);
    EXPECT_EQ(out[0], 253);  // source row 1 on top
    EXPECT_EQ(out[12], 0);   // source row 0 at the bottom
    EXPECT_EQ(I420ToRGB32(y, u, v, out, 11, w, h), 0); // stride below 4W refused

    // Full-range RGB24: red clamps at Y 255, V 255.
    const uint8_t y24[] = {200, 200, 255, 255}, u24[] = {128}, v24[] = {255};
    uint8_t rgb[12];
    ASSERT_EQ(I420ToRGB24BottomUp(y24, u24, v24, rgb, 6, 2, 2), 1);
    // The bottom source row, luma 255, comes first. U 128 leaves blue equal to luma, V 255 lowers
    // green by 90 (255 to 165, 200 to 110), and red passes 255 in both rows and is clamped.
    const uint8_t expected[12] = {255, 165, 255, 255, 165, 255, 200, 110, 255, 200, 110, 255};
    EXPECT_EQ(Bytes(rgb, rgb + 12), Bytes(expected, expected + 12));
    // Negative terms shift arithmetically: blue 200 - 128 + (-25344 >> 8) < 0.
    const uint8_t low[] = {200, 200, 200, 200}, u0[] = {0}, v0[] = {128};
    // Blue comes to 72 - 99 = -27 and is clamped to 0. U 0 also raises green by 44 to 244, while V
    // 128 leaves red at the luma value.
    ASSERT_EQ(I420ToRGB24BottomUp(low, u0, v0, rgb, 6, 2, 2), 1);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 244);
    EXPECT_EQ(rgb[2], 200);
}

TEST_F(ImageProcTest, DownscaleAndLineDoublingValuesAndWidthRule)
{
    for (SimdPath path : AllPaths()) {
        ForceSimdPath(path);
        SCOPED_TRACE(SimdPathName(path));
        // Blocks (0,0/0,1) round down where a mean of means would give 1.
        Bytes src = Frame(16, 4, 0, 50, 60);
        // Each entry is one 2 x 2 block, averaged as (sum + 2) >> 2: 0, 0, 0, 1 gives 3 >> 2 = 0,
        // and 1, 2, 3, 4 gives 12 >> 2 = 3. Averaging pairs first, rounding up each time, would
        // turn the first block into 1.
        const uint8_t blocks[4][4] = {{0, 0, 0, 1}, {1, 2, 3, 4}, {255, 255, 255, 254}, {9, 9, 9, 9}};
        // Eight blocks fill the 16 columns of the top two rows. The lower two rows keep luma 0,
        // hence the eight zeros in the second output row.
        for (int b = 0; b < 8; ++b) {
            const uint8_t *q = blocks[b % 4];
            src[2 * b] = q[0], src[2 * b + 1] = q[1], src[16 + 2 * b] = q[2], src[16 + 2 * b + 1] = q[3];
        }
        // The result is 8 x 2 luma, 16 bytes, followed by two chroma planes of 4 x 1.
        Bytes out = Output(16 + 2 * 4);
        ASSERT_EQ(DownscaleFrame2x(src.data(), out.data(), 16, 4), 1);
        const uint8_t expected[24] = {0, 3, 255, 9, 0, 3, 255, 9, 0, 0, 0, 0, 0, 0, 0, 0,
                                      50, 50, 50, 50, 60, 60, 60, 60};
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 24), Bytes(expected, expected + 24));
        EXPECT_TRUE(GuardIntact(out));

        // Line doubling: rows 10 and 21 give 10, 16, 21, 21.
        Bytes half = Frame(16, 2, 10, 70, 80);
        std::memset(half.data() + 16, 21, 16);
        Bytes full = Output(LumaSize(16, 4) + 2 * ChromaSize(16, 4));
        ASSERT_EQ(DoubleFrameLines(half.data(), full.data(), 16, 4), 1);
        // Row 1 is the rounded mean (10 + 21 + 1) >> 1 = 16. The last row has no row below it to
        // average with and repeats 21.
        const int rows[4] = {10, 16, 21, 21};
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(full[16 * r + 5], rows[r]) << "row " << r;
        // Luma takes 64 bytes and each chroma plane 16, so these two read the first U byte and the
        // very last V byte of the frame.
        EXPECT_EQ(full[64], 70);
        EXPECT_EQ(full[64 + 16 + 15], 80);
        EXPECT_TRUE(GuardIntact(full));
    }
    // A width that is not a multiple of 16 is refused and nothing is written.
    Bytes big = Frame(360, 4, 1, 2, 3);
    // More than either routine could need, so a call that wrongly went ahead would change the fill
    // value and not memory outside the buffer.
    Bytes out(LumaSize(360, 8) * 2, 0xEE);
    EXPECT_EQ(DownscaleFrame2x(big.data(), out.data(), 360, 4), 0);
    EXPECT_EQ(DoubleFrameLines(big.data(), out.data(), 360, 4), 0);
    EXPECT_EQ(out, Bytes(out.size(), 0xEE));
}

TEST_F(ImageProcTest, PackersValues)
{
    for (SimdPath path : AllPaths()) {
        ForceSimdPath(path);
        SCOPED_TRACE(SimdPathName(path));
        // Eleven pixels: vector groups and an odd tail. White, (8,4,16), white...
        const int w = 11;
        // Pixels are stored as blue, green, red and an unused byte. The 0x77 in the fourth byte
        // must not leak into the result, in particular not into the spare top bit of a 555 pixel.
        Bytes src(4 * w);
        for (int x = 0; x < w; ++x) {
            const bool odd = x % 2 == 1;
            src[4 * x + 0] = odd ? 0x08 : 0xFF;
            src[4 * x + 1] = odd ? 0x04 : 0xFF;
            src[4 * x + 2] = odd ? 0x10 : 0xFF;
            src[4 * x + 3] = 0x77;
        }
        Bytes out = Output(2 * w);
        ASSERT_EQ(RGB32ToRGB565(out.data(), 2 * w, src.data(), 4 * w, w, 1), 1);
        // For the odd pixels red 0x10 >> 3 = 2, green 4 >> 2 = 1 and blue 8 >> 3 = 1, packed as 2
        // << 11 | 1 << 5 | 1 = 0x1021.
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(out[2 * x] | out[2 * x + 1] << 8, x % 2 ? 0x1021 : 0xFFFF) << x;
        EXPECT_TRUE(GuardIntact(out));
        ASSERT_EQ(RGB32ToRGB555(out.data(), 2 * w, src.data(), 4 * w, w, 1), 1);
        // Green keeps five bits here, so 4 >> 3 = 0 and it vanishes: 2 << 10 | 1 = 0x0801.
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(out[2 * x] | out[2 * x + 1] << 8, x % 2 ? 0x0801 : 0x7FFF) << x;
        EXPECT_TRUE(GuardIntact(out));

        // The dither adds before truncating and saturates at 255.
        Bytes dark(4 * 8, 0);
        // These values are small enough to truncate to 0 in each channel, so any bit set in the
        // result comes from the dither.
        for (int x = 0; x < 8; ++x)
            dark[4 * x] = 4, dark[4 * x + 1] = 2, dark[4 * x + 2] = 4;
        dark[0] = dark[1] = dark[2] = 255;
        Bytes d = Output(16);
        ASSERT_EQ(RGB32ToRGB565Dither(d.data(), 16, dark.data(), 32, 8, 1), 1);
        EXPECT_EQ(d[0] | d[1] << 8, 0xFFFF);
        // Pixel 1 becomes blue 8, green 4, red 8, which is 1 in each field: 1 << 11 | 1 << 5 | 1 =
        // 0x0821.
        EXPECT_EQ(d[2] | d[3] << 8, 0x0821); // matrix value 8: +4, +2, +4
        EXPECT_TRUE(GuardIntact(d));

        const uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        Bytes rgb = Output(6);
        // The fourth byte of each pixel, here 4 and 8, is dropped and the others close up.
        ASSERT_EQ(RGB32ToRGB24(rgb.data(), 6, px, 8, 2, 1), 1);
        EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 6), (Bytes{1, 2, 3, 5, 6, 7}));
        EXPECT_TRUE(GuardIntact(rgb));

        // Packed 4:2:2 of an odd width: a row is exactly 2W bytes, and the
        // last pixel takes the chroma beside it.
        const uint8_t y[] = {1, 2, 3, 4, 5, 6}, c1[] = {7}, c2[] = {9};
        Bytes packed = Output(12);
        ASSERT_EQ(I420ToPacked422(y, c1, c2, 3, 1, packed.data(), 6, 3, 2), 1);
        // A pair is stored as c1, Y, c2, Y. The odd last pixel has two bytes left, so it gets its
        // luma and c1, here 7 and 3, and no c2. The second row shares the single chroma row.
        EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 12), (Bytes{7, 1, 9, 2, 7, 3, 7, 4, 9, 5, 7, 6}));
        EXPECT_TRUE(GuardIntact(packed));
    }
}

TEST_F(ImageProcTest, BilinearScalingValues)
{
    for (SimdPath path : AllPaths()) {
        ForceSimdPath(path);
        SCOPED_TRACE(SimdPathName(path));
        // 2 x 1 to 4 x 1: the right edge repeats its last pixel; the last two
        // pixels take the third-last.
        const uint8_t wide[8] = {0, 0, 0, 0, 200, 100, 50, 10};
        Bytes out = Output(16);
        ASSERT_EQ(ScaleRGB32Bilinear(out.data(), 4, 1, wide, 2, 1), 1);
        // Output pixel 1 lies halfway between the two source pixels: 200 / 2 = 100. Pixel 2 would
        // fall exactly on the second source pixel, 200, but the last two pixels copy pixel 1, and
        // the vector paths have to keep this rule.
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 16),
                  (Bytes{0, 0, 0, 0, 100, 50, 25, 5, 100, 50, 25, 5, 100, 50, 25, 5}));
        EXPECT_TRUE(GuardIntact(out));
        // 1 x 3 to 1 x 6: the next row is the same row when it would be the last.
        const uint8_t tall[12] = {0, 0, 0, 0, 100, 100, 100, 100, 200, 200, 200, 200};
        Bytes col = Output(24);
        ASSERT_EQ(ScaleRGB32Bilinear(col.data(), 1, 6, tall, 1, 3), 1);
        // Output row 1 lies halfway between source rows 0 and 1 and gives 50. Row 3 lies halfway
        // between 1 and 2, but as row 2 is the last it is not blended in, so the value stays 100.
        const int rows[6] = {0, 50, 100, 100, 200, 200};
        for (int r = 0; r < 6; ++r)
            EXPECT_EQ(col[4 * r], rows[r]) << r;
        EXPECT_TRUE(GuardIntact(col));
    }
}

TEST_F(ImageProcTest, RotationTypes)
{
    // Y 4 x 2, U and V 2 x 1.
    const uint8_t frame[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The luma rows are 1 2 3 4 and 5 6 7 8. Type 0 turns them into a picture 2 wide and 4 high
    // whose first row is the old right column, 4 8. Each chroma plane is turned by itself, so U 9
    // 10 becomes 10 9 and stays ahead of V.
    const Bytes expected[] = {
        {4, 8, 3, 7, 2, 6, 1, 5, 10, 9, 12, 11}, // 0: counter-clockwise
        {5, 1, 6, 2, 7, 3, 8, 4, 9, 10, 11, 12}, // 1: clockwise
        {8, 7, 6, 5, 4, 3, 2, 1, 10, 9, 12, 11}, // 2: half a turn
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, // 5: a copy
    };
    // Runs in step with the expected table above, so an entry added to one needs its partner in
    // the other.
    const int types[] = {0, 1, 2, 5};
    for (SimdPath path : AllPaths()) {
        ForceSimdPath(path);
        for (int i = 0; i < 4; ++i) {
            Bytes out = Output(12);
            ASSERT_EQ(RotateFrame(out.data(), frame, 4, 2, types[i]), 1);
            EXPECT_EQ(Bytes(out.begin(), out.begin() + 12), expected[i]) << SimdPathName(path) << " type " << types[i];
            EXPECT_TRUE(GuardIntact(out));
        }
    }
}

TEST_F(ImageProcTest, InterleavedChromaIsSplitWithoutTouchingTheInput)
{
    const int w = 48, h = 5;
    const Bytes y = Random(LumaSize(w, h), 1);
    const Bytes uv = Random(static_cast<size_t>(w) * (h / 2), 2);
    Bytes u, v;
    // U comes first in each pair. The split planes feed the planar routine, whose output serves as
    // the reference on the same path.
    for (size_t i = 0; i < uv.size(); i += 2)
        u.push_back(uv[i]), v.push_back(uv[i + 1]);
    for (SimdPath path : AllPaths()) {
        ForceSimdPath(path);
        // The routine gets a private copy, and comparing that copy with the original afterwards
        // shows whether it used its input as scratch space.
        Bytes input = uv;
        Bytes a = Output(4 * LumaSize(w, h)), b = Output(4 * LumaSize(w, h));
        ASSERT_EQ(NV12ToRGB32(y.data(), input.data(), a.data(), 4 * w, w, h), 1);
        ASSERT_EQ(I420ToRGB32(y.data(), u.data(), v.data(), b.data(), 4 * w, w, h), 1);
        EXPECT_EQ(a, b) << SimdPathName(path);
        EXPECT_EQ(input, uv);
    }
    Bytes out(4 * 40);
    EXPECT_EQ(NV12ToRGB32(y.data(), uv.data(), out.data(), 4 * 40, 40, 1), 0); // 40 is not a multiple of 16
}

TEST_F(ImageProcTest, ForcingAPathTheProcessorLacksFallsBack)
{
    EXPECT_EQ(ForceSimdPath(SimdPath::Plain), SimdPath::Plain);
    EXPECT_EQ(ActiveSimdPath(), SimdPath::Plain);
    // AVX2 is the highest path, so the request yields AVX2 where the processor has it and the best
    // available path elsewhere. Both outcomes equal the detected path.
    EXPECT_EQ(ForceSimdPath(SimdPath::AVX2), DetectedSimdPath());
    EXPECT_LE(ActiveSimdPath(), DetectedSimdPath());
}

// --- vector == plain ---------------------------------------------------------------

// Runs the routine on the plain path and on each vector path the processor
// has; the routine builds its input afresh each time.
void ExpectSameOnEveryPath(const std::string &what, const std::function<Bytes()> &run)
{
    // The plain result is the reference, so it must come first. The last path tried stays in force
    // on return, until the next call or TearDown changes it.
    ForceSimdPath(SimdPath::Plain);
    const Bytes reference = run();
    // Comparing the buffers alone would miss an overrun that is the same on both paths. With the
    // reference guard known to be intact, the equality below covers the guards of the vector runs
    // as well.
    ASSERT_TRUE(GuardIntact(reference)) << what;
    for (SimdPath path : {SimdPath::SSE2, SimdPath::AVX2}) {
        // A different return value means the processor lacks this path and another was chosen,
        // which would only repeat a comparison under the wrong name.
        if (ForceSimdPath(path) != path)
            continue;
        const Bytes got = run();
        // An ASSERT leaves this helper but not the test that called it, so the remaining sizes
        // still run after a mismatch.
        ASSERT_EQ(got, reference) << what << " on " << SimdPathName(path);
    }
}

// Widths sit just below, on and just above 16 and 32, and around 64, so that whole vector groups
// are followed by empty, short and long tails. They start at 2 because a width of 1 has no chroma.
const int kWidths[] = {2, 3, 5, 15, 16, 17, 31, 32, 33, 47, 63, 65, 97};
// Odd heights leave a last row without a partner for the routines that share one chroma row
// between two luma rows.
const int kHeights[] = {2, 3, 4, 7};

TEST_F(ImageProcTest, VectorFormsMatchPlainOnYuvConversions)
{
    if (DetectedSimdPath() == SimdPath::Plain)
        GTEST_SKIP() << "no vector path on this processor";
    // Advanced once per size, outside the lambdas. The ones that call Random themselves run once
    // per path and must see an unchanged seed, or each path would get a different picture.
    uint32_t seed = 10;
    for (int w : kWidths) {
        for (int h : kHeights) {
            const std::string size = std::to_string(w) + "x" + std::to_string(h);
            const Bytes frame = Random(LumaSize(w, h) + 2 * ChromaSize(w, h), ++seed);
            // The pointers lie inside the buffer passed in, so they are valid just as long as the
            // lambda's own GuardedBuffer.
            auto planes = [&](GuardedBuffer &f) {
                uint8_t *u = f.data() + LumaSize(w, h);
                return std::make_pair(u, u + ChromaSize(w, h));
            };
            for (bool bottomUp : {false, true}) {
                ExpectSameOnEveryPath("rgb32 " + size, [&] {
                    GuardedBuffer f(frame);
                    // The four spare bytes of each row keep the guard value unless a routine
                    // writes them, so a vector store that spills over the end of a row shows up as
                    // a difference.
                    Bytes out = Output(static_cast<size_t>(4 * w + 4) * h); // stride of 4W + 4
                    auto [u, v] = planes(f);
                    auto fn = bottomUp ? I420ToRGB32BottomUp : I420ToRGB32;
                    EXPECT_EQ(fn(f.data(), u, v, out.data(), 4 * w + 4, w, h), 1);
                    return out;
                });
            }
            ExpectSameOnEveryPath("rgb32 of a window " + size, [&] {
                // The frame as the top-left window of a picture 3 wider.
                const int pw = w + 3, pcw = pw / 2, ph = h + 1;
                GuardedBuffer f(Random(LumaSize(pw, ph) + 2 * ChromaSize(pw, ph), seed));
                const uint8_t *u = f.data() + LumaSize(pw, ph), *v = u + ChromaSize(pw, ph);
                Bytes out = Output(4 * LumaSize(w, h));
                EXPECT_EQ(I420ToRGB32Strided(f.data(), pw, u, v, pcw, out.data(), 4 * w, w, h), 1);
                return out;
            });
            ExpectSameOnEveryPath("nv12 of any width " + size, [&] {
                // A chroma row takes w bytes; with an odd width that is w / 2 pairs and one unused
                // byte.
                GuardedBuffer f(Random(LumaSize(w, h) + static_cast<size_t>(w) * (h / 2), seed));
                Bytes out = Output(4 * LumaSize(w, h));
                EXPECT_EQ(NV12ToRGB32Strided(f.data(), w, f.data() + LumaSize(w, h), w, out.data(), 4 * w, w, h), 1);
                return out;
            });
            ExpectSameOnEveryPath("rgb24 " + size, [&] {
                GuardedBuffer f(frame);
                Bytes out = Output(3 * LumaSize(w, h));
                auto [u, v] = planes(f);
                EXPECT_EQ(I420ToRGB24BottomUp(f.data(), u, v, out.data(), 3 * w, w, h), 1);
                return out;
            });
            ExpectSameOnEveryPath("packed422 " + size, [&] {
                GuardedBuffer f(frame);
                Bytes out = Output(2 * LumaSize(w, h));
                auto [u, v] = planes(f);
                EXPECT_EQ(I420ToPacked422(f.data(), u, v, w, w / 2, out.data(), 2 * w, w, h), 1);
                return out;
            });
            ExpectSameOnEveryPath("upscale " + size, [&] {
                GuardedBuffer f(frame);
                Bytes out = Output(LumaSize(w, 2 * h) + 2 * ChromaSize(w, 2 * h));
                EXPECT_EQ(UpscaleFrameVertical2x(f.data(), out.data(), w, h), 1);
                return out;
            });
            ExpectSameOnEveryPath("upscale plane with strides " + size, [&] {
                GuardedBuffer src(Random(static_cast<size_t>(w + 3) * h, seed));
                // Source and destination strides differ, w + 3 against w + 5, so using one in
                // place of the other changes the result.
                Bytes out = Output(static_cast<size_t>(w + 5) * 2 * h);
                EXPECT_EQ(UpscalePlaneVertical2x(src.data(), out.data(), w, h, w + 3, w + 5), 1);
                return out;
            });
            ExpectSameOnEveryPath("rotate " + size, [&] {
                Bytes out;
                for (int type = 0; type < 4; ++type) {
                    GuardedBuffer f(frame);
                    // A quarter turn swaps width and height in every plane, which leaves the total
                    // size the same as the input's.
                    Bytes one = Output(f.size());
                    EXPECT_EQ(RotateFrame(one.data(), f.data(), w, h, type), 1);
                    // The four outputs are joined, each with its own guard, and the check in
                    // ExpectSameOnEveryPath sees only the last 64 bytes. The guards of the earlier
                    // types have to be checked here.
                    EXPECT_TRUE(GuardIntact(one)) << "type " << type;
                    out.insert(out.end(), one.begin(), one.end());
                }
                return out;
            });
        }
    }
}

TEST_F(ImageProcTest, VectorFormsMatchPlainOnFrameResizingAndRotationBlocks)
{
    if (DetectedSimdPath() == SimdPath::Plain)
        GTEST_SKIP() << "no vector path on this processor";
    uint32_t seed = 500;
    // 160 x 96 and its 80 x 48 chroma planes span several cache tiles of
    // the widest rotation form, with a strip of 16 columns at the right.
    for (int w : {16, 32, 48, 80, 160}) {
        for (int h : {2, 3, 4, 5, 7, 16, 32, 96}) {
            const std::string size = std::to_string(w) + "x" + std::to_string(h);
            const Bytes frame = Random(LumaSize(w, h) + 2 * ChromaSize(w, h), ++seed);
            // Halving 2 or 3 rows leaves a single row, which has no chroma, so these two routines
            // start at height 4.
            if (h >= 4) {
                ExpectSameOnEveryPath("downscale " + size, [&] {
                    GuardedBuffer f(frame);
                    Bytes out = Output(LumaSize(w / 2, h / 2) + 2 * ChromaSize(w / 2, h / 2));
                    EXPECT_EQ(DownscaleFrame2x(f.data(), out.data(), w, h), 1);
                    return out;
                });
                ExpectSameOnEveryPath("double lines " + size, [&] {
                    // The height passed on is that of the output. For h 5 the input has 2 rows and
                    // for h 7 it has 3, so the output ends in an odd row.
                    const int rows = h / 2;
                    GuardedBuffer f(Bytes(frame.begin(), frame.begin() + LumaSize(w, rows) + 2 * ChromaSize(w, rows)));
                    Bytes out = Output(LumaSize(w, h) + 2 * ChromaSize(w, h));
                    EXPECT_EQ(DoubleFrameLines(f.data(), out.data(), w, h), 1);
                    return out;
                });
            }
            ExpectSameOnEveryPath("nv12 " + size, [&] {
                GuardedBuffer y(Bytes(frame.begin(), frame.begin() + LumaSize(w, h)));
                const auto chroma = frame.begin() + LumaSize(w, h);
                // The random planar bytes are simply taken as interleaved pairs. The size fits
                // because the widths here are even: 2 * (w / 2) * (h / 2) is w bytes for each
                // chroma row.
                GuardedBuffer uv(Bytes(chroma, chroma + 2 * ChromaSize(w, h)));
                Bytes out = Output(4 * LumaSize(w, h));
                EXPECT_EQ(NV12ToRGB32(y.data(), uv.data(), out.data(), 4 * w, w, h), 1);
                return out;
            });
            ExpectSameOnEveryPath("rotate blocks " + size, [&] {
                Bytes out;
                // Limited to the two quarter turns, types 0 and 1, which read columns and write
                // rows and so depend on how the picture is cut into blocks.
                for (int type = 0; type < 2; ++type) {
                    GuardedBuffer f(frame);
                    Bytes one = Output(f.size());
                    EXPECT_EQ(RotateFrame(one.data(), f.data(), w, h, type), 1);
                    EXPECT_TRUE(GuardIntact(one)) << "type " << type;
                    out.insert(out.end(), one.begin(), one.end());
                }
                return out;
            });
        }
    }
}

// Outputs larger than any last-level cache (over 32 MiB) are written by
// other stores, on rows whose start is 16-byte aligned: strides that keep
// every row aligned, an odd width for the rest of a row and an odd height
// for a last row without a pair.
TEST_F(ImageProcTest, VectorFormsMatchPlainOnPicturesLargerThanTheCache)
{
    if (DetectedSimdPath() == SimdPath::Plain)
        GTEST_SKIP() << "no vector path on this processor";
    // Both strides are multiples of 16: 13616 is 4 * 3401 + 12 and 10208 is 3 * 3401 + 5. The
    // 24-bit output is 10208 * 3301 = 33,696,608 bytes, barely above 32 MiB (33,554,432), so even
    // a slightly smaller picture would take this case below the limit.
    const int w = 3401, h = 3301, stride32 = 13616, stride24 = 10208;
    const Bytes frame = Random(LumaSize(w, h) + 2 * ChromaSize(w, h), 700);
    const Bytes nv12 = Random(LumaSize(w, h) + static_cast<size_t>(w) * (h / 2), 701);
    // The source rows carry four bytes of padding, so source and destination step by unrelated
    // strides.
    const Bytes rgb = Random(static_cast<size_t>(4 * w + 4) * h, 702);
    for (bool bottomUp : {false, true}) {
        ExpectSameOnEveryPath(bottomUp ? "rgb32 bottom-up" : "rgb32", [&] {
            GuardedBuffer f(frame);
            Bytes out = Output(static_cast<size_t>(stride32) * h);
            const uint8_t *u = f.data() + LumaSize(w, h), *v = u + ChromaSize(w, h);
            auto fn = bottomUp ? I420ToRGB32BottomUp : I420ToRGB32;
            EXPECT_EQ(fn(f.data(), u, v, out.data(), stride32, w, h), 1);
            return out;
        });
    }
    ExpectSameOnEveryPath("nv12", [&] {
        GuardedBuffer f(nv12);
        Bytes out = Output(static_cast<size_t>(stride32) * h);
        EXPECT_EQ(NV12ToRGB32Strided(f.data(), w, f.data() + LumaSize(w, h), w, out.data(), stride32, w, h), 1);
        return out;
    });
    ExpectSameOnEveryPath("rgb24", [&] {
        GuardedBuffer src(rgb);
        Bytes out = Output(static_cast<size_t>(stride24) * h);
        EXPECT_EQ(RGB32ToRGB24(out.data(), stride24, src.data(), 4 * w + 4, w, h), 1);
        return out;
    });
}

TEST_F(ImageProcTest, VectorFormsMatchPlainOnRgbRoutines)
{
    if (DetectedSimdPath() == SimdPath::Plain)
        GTEST_SKIP() << "no vector path on this processor";
    uint32_t seed = 900;
    for (int w : kWidths) {
        for (int h : kHeights) {
            const std::string size = std::to_string(w) + "x" + std::to_string(h);
            // One spare pixel per row, so a packer that ignores the source stride drifts by a
            // pixel on each row.
            const Bytes rgb = Random(4 * LumaSize(w, h) + 4 * h, ++seed); // stride 4W + 4
            using Pack = int (*)(uint8_t *, int, const uint8_t *, int, int, int);
            // All five share one signature, with the destination and its stride ahead of the
            // source, so a single loop can drive them.
            const std::pair<const char *, Pack> packers[] = {
                {"rgb24", RGB32ToRGB24},         {"565", RGB32ToRGB565},
                {"555", RGB32ToRGB555},          {"565 dither", RGB32ToRGB565Dither},
                {"555 dither", RGB32ToRGB555Dither},
            };
            for (const auto &[name, pack] : packers) {
                // Bytes per output pixel, found by name: the 24-bit packer writes three, the
                // 16-bit ones two.
                const int bytes = std::string(name) == "rgb24" ? 3 : 2;
                // The pack = pack capture makes a real variable of a structured binding, which
                // C++17 does not allow a lambda to capture directly.
                ExpectSameOnEveryPath(std::string(name) + " " + size, [&, pack = pack, bytes] {
                    Bytes src = rgb;
                    // One padding byte per row makes the row starts fall on odd and even addresses
                    // in turn when the stride is odd, and shows any store past the end of a row.
                    Bytes out = Output(static_cast<size_t>(bytes * w + 1) * h);
                    EXPECT_EQ(pack(out.data(), bytes * w + 1, src.data(), 4 * w + 4, w, h), 1);
                    return out;
                });
            }
        }
    }
    // Scaling involves no chroma, so sizes of 1 are allowed. Pairing every source size with every
    // output size covers enlarging, shrinking and equal widths, including outputs too narrow for
    // the rule about the last two pixels.
    const int sizes[] = {1, 2, 3, 7, 16, 33, 50};
    for (int sw : sizes)
        for (int sh : {1, 2, 5})
            for (int dw : sizes)
                for (int dh : {1, 3, 8}) {
                    const Bytes src = Random(4 * static_cast<size_t>(sw) * sh, ++seed);
                    ExpectSameOnEveryPath("bilinear " + std::to_string(sw) + "x" + std::to_string(sh) + " to " +
                                              std::to_string(dw) + "x" + std::to_string(dh),
                                          [&] {
                                              Bytes s = src;
                                              Bytes out = Output(4 * static_cast<size_t>(dw) * dh);
                                              // Neither side takes a stride: rows are exactly 4 *
                                              // width bytes, which is how both buffers are sized.
                                              EXPECT_EQ(ScaleRGB32Bilinear(out.data(), dw, dh, s.data(), sw, sh), 1);
                                              return out;
                                          });
                }
}

} // namespace
