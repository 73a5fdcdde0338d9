// Picture routines: values worked out by hand from the formulas, then every
// vector path against the plain one on random pictures of odd and tiny
// sizes, each run on a fresh copy of the input with guard bytes after the
// output.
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
constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

class ImageProcTest : public ::testing::Test
{
protected:
    void TearDown() override { ForceSimdPath(DetectedSimdPath()); }
};

std::vector<SimdPath> AllPaths()
{
    std::vector<SimdPath> paths = {SimdPath::Plain};
    if (DetectedSimdPath() >= SimdPath::SSE2)
        paths.push_back(SimdPath::SSE2);
    if (DetectedSimdPath() >= SimdPath::AVX2)
        paths.push_back(SimdPath::AVX2);
    return paths;
}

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

size_t ChromaSize(int w, int h)
{
    return static_cast<size_t>((w + 1) / 2) * ((h + 1) / 2);
}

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
    return Bytes(n + kGuard, kGuardByte);
}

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
            for (size_t i = 0; i < 4 * LumaSize(w, h); ++i)
                ASSERT_EQ(out[i], c.bgrx[i % 4]) << SimdPathName(path) << " Y " << int(c.y) << " byte " << i;
            EXPECT_TRUE(GuardIntact(out));
        }
    }
}

TEST_F(ImageProcTest, BottomUpDriversWriteTheFirstRowLast)
{
    const int w = 3, h = 2;
    const uint8_t y[] = {16, 16, 16, 235, 235, 235}, u[] = {128, 128}, v[] = {128, 128};
    uint8_t out[24];
    ASSERT_EQ(I420ToRGB32BottomUp(y, u, v, out, 12, w, h), 1);
    EXPECT_EQ(out[0], 253);  // source row 1 on top
    EXPECT_EQ(out[12], 0);   // source row 0 at the bottom
    EXPECT_EQ(I420ToRGB32(y, u, v, out, 11, w, h), 0); // stride below 4W refused

    // Full-range RGB24: red clamps at Y 255, V 255.
    const uint8_t y24[] = {200, 255}, u24[] = {128}, v24[] = {255};
    uint8_t rgb[6];
    ASSERT_EQ(I420ToRGB24BottomUp(y24, u24, v24, rgb, 3, 1, 2), 1);
    const uint8_t expected[6] = {255, 165, 255, 200, 110, 255};
    EXPECT_EQ(Bytes(rgb, rgb + 6), Bytes(expected, expected + 6));
    // Negative terms shift arithmetically: blue 200 - 128 + (-25344 >> 8) < 0.
    const uint8_t low[] = {200}, u0[] = {0}, v0[] = {128};
    ASSERT_EQ(I420ToRGB24BottomUp(low, u0, v0, rgb, 3, 1, 1), 1);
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
        Bytes src = Frame(16, 2, 0, 50, 60);
        const uint8_t blocks[4][4] = {{0, 0, 0, 1}, {1, 2, 3, 4}, {255, 255, 255, 254}, {9, 9, 9, 9}};
        for (int b = 0; b < 8; ++b) {
            const uint8_t *q = blocks[b % 4];
            src[2 * b] = q[0], src[2 * b + 1] = q[1], src[16 + 2 * b] = q[2], src[16 + 2 * b + 1] = q[3];
        }
        Bytes out = Output(8 + 2 * 4);
        ASSERT_EQ(DownscaleFrame2x(src.data(), out.data(), 16, 2), 1);
        const uint8_t expected[16] = {0, 3, 255, 9, 0, 3, 255, 9, 50, 50, 50, 50, 60, 60, 60, 60};
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), Bytes(expected, expected + 16));
        EXPECT_TRUE(GuardIntact(out));

        // Line doubling: rows 10 and 21 give 10, 16, 21, 21.
        Bytes half = Frame(16, 2, 10, 70, 80);
        std::memset(half.data() + 16, 21, 16);
        Bytes full = Output(LumaSize(16, 4) + 2 * ChromaSize(16, 4));
        ASSERT_EQ(DoubleFrameLines(half.data(), full.data(), 16, 4), 1);
        const int rows[4] = {10, 16, 21, 21};
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(full[16 * r + 5], rows[r]) << "row " << r;
        EXPECT_EQ(full[64], 70);
        EXPECT_EQ(full[64 + 16 + 15], 80);
        EXPECT_TRUE(GuardIntact(full));
    }
    // A width that is not a multiple of 16 is refused and nothing is written.
    Bytes big = Frame(360, 4, 1, 2, 3);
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
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(out[2 * x] | out[2 * x + 1] << 8, x % 2 ? 0x1021 : 0xFFFF) << x;
        EXPECT_TRUE(GuardIntact(out));
        ASSERT_EQ(RGB32ToRGB555(out.data(), 2 * w, src.data(), 4 * w, w, 1), 1);
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(out[2 * x] | out[2 * x + 1] << 8, x % 2 ? 0x0801 : 0x7FFF) << x;
        EXPECT_TRUE(GuardIntact(out));

        // The dither adds before truncating and saturates at 255.
        Bytes dark(4 * 8, 0);
        for (int x = 0; x < 8; ++x)
            dark[4 * x] = 4, dark[4 * x + 1] = 2, dark[4 * x + 2] = 4;
        dark[0] = dark[1] = dark[2] = 255;
        Bytes d = Output(16);
        ASSERT_EQ(RGB32ToRGB565Dither(d.data(), 16, dark.data(), 32, 8, 1), 1);
        EXPECT_EQ(d[0] | d[1] << 8, 0xFFFF);
        EXPECT_EQ(d[2] | d[3] << 8, 0x0821); // matrix value 8: +4, +2, +4
        EXPECT_TRUE(GuardIntact(d));

        const uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        Bytes rgb = Output(6);
        ASSERT_EQ(RGB32ToRGB24(rgb.data(), 6, px, 8, 2, 1), 1);
        EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 6), (Bytes{1, 2, 3, 5, 6, 7}));
        EXPECT_TRUE(GuardIntact(rgb));

        // Packed 4:2:2 of an odd width: a row is exactly 2W bytes.
        const uint8_t y[] = {1, 2, 3, 4, 5, 6}, c1[] = {7, 8}, c2[] = {9, 10};
        Bytes packed = Output(12);
        ASSERT_EQ(I420ToPacked422(y, c1, c2, 3, 2, packed.data(), 6, 3, 2), 1);
        EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 12), (Bytes{7, 1, 9, 2, 8, 3, 7, 4, 9, 5, 8, 6}));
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
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 16),
                  (Bytes{0, 0, 0, 0, 100, 50, 25, 5, 100, 50, 25, 5, 100, 50, 25, 5}));
        EXPECT_TRUE(GuardIntact(out));
        // 1 x 3 to 1 x 6: the next row is the same row when it would be the last.
        const uint8_t tall[12] = {0, 0, 0, 0, 100, 100, 100, 100, 200, 200, 200, 200};
        Bytes col = Output(24);
        ASSERT_EQ(ScaleRGB32Bilinear(col.data(), 1, 6, tall, 1, 3), 1);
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
    const Bytes expected[] = {
        {4, 8, 3, 7, 2, 6, 1, 5, 10, 9, 12, 11}, // 0: counter-clockwise
        {5, 1, 6, 2, 7, 3, 8, 4, 9, 10, 11, 12}, // 1: clockwise
        {8, 7, 6, 5, 4, 3, 2, 1, 10, 9, 12, 11}, // 2: half a turn
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, // 5: a copy
    };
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
    const Bytes uv = Random(static_cast<size_t>(w) * ((h + 1) / 2), 2);
    Bytes u, v;
    for (size_t i = 0; i < uv.size(); i += 2)
        u.push_back(uv[i]), v.push_back(uv[i + 1]);
    for (SimdPath path : AllPaths()) {
        ForceSimdPath(path);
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
    EXPECT_EQ(ForceSimdPath(SimdPath::AVX2), DetectedSimdPath());
    EXPECT_LE(ActiveSimdPath(), DetectedSimdPath());
}

// --- vector == plain ---------------------------------------------------------------

// Runs the routine on the plain path and on each vector path the processor
// has; the routine builds its input afresh each time.
void ExpectSameOnEveryPath(const std::string &what, const std::function<Bytes()> &run)
{
    ForceSimdPath(SimdPath::Plain);
    const Bytes reference = run();
    ASSERT_TRUE(GuardIntact(reference)) << what;
    for (SimdPath path : {SimdPath::SSE2, SimdPath::AVX2}) {
        if (ForceSimdPath(path) != path)
            continue;
        const Bytes got = run();
        ASSERT_EQ(got, reference) << what << " on " << SimdPathName(path);
    }
}

const int kWidths[] = {1, 2, 3, 5, 15, 16, 17, 31, 32, 33, 47, 63, 65, 97};
const int kHeights[] = {1, 2, 3, 4, 7};

TEST_F(ImageProcTest, VectorFormsMatchPlainOnYuvConversions)
{
    if (DetectedSimdPath() == SimdPath::Plain)
        GTEST_SKIP() << "no vector path on this processor";
    uint32_t seed = 10;
    for (int w : kWidths) {
        for (int h : kHeights) {
            const std::string size = std::to_string(w) + "x" + std::to_string(h);
            const Bytes frame = Random(LumaSize(w, h) + 2 * ChromaSize(w, h), ++seed);
            auto planes = [&](Bytes &f) {
                uint8_t *u = f.data() + LumaSize(w, h);
                return std::make_pair(u, u + ChromaSize(w, h));
            };
            for (bool bottomUp : {false, true}) {
                ExpectSameOnEveryPath("rgb32 " + size, [&] {
                    Bytes f = frame;
                    Bytes out = Output(static_cast<size_t>(4 * w + 4) * h); // stride of 4W + 4
                    auto [u, v] = planes(f);
                    auto fn = bottomUp ? I420ToRGB32BottomUp : I420ToRGB32;
                    EXPECT_EQ(fn(f.data(), u, v, out.data(), 4 * w + 4, w, h), 1);
                    return out;
                });
            }
            ExpectSameOnEveryPath("rgb24 " + size, [&] {
                Bytes f = frame;
                Bytes out = Output(3 * LumaSize(w, h));
                auto [u, v] = planes(f);
                EXPECT_EQ(I420ToRGB24BottomUp(f.data(), u, v, out.data(), 3 * w, w, h), 1);
                return out;
            });
            ExpectSameOnEveryPath("packed422 " + size, [&] {
                Bytes f = frame;
                Bytes out = Output(2 * LumaSize(w, h));
                auto [u, v] = planes(f);
                EXPECT_EQ(I420ToPacked422(f.data(), u, v, w, (w + 1) / 2, out.data(), 2 * w, w, h), 1);
                return out;
            });
            ExpectSameOnEveryPath("upscale " + size, [&] {
                Bytes f = frame;
                Bytes out = Output(LumaSize(w, 2 * h) + 2 * ChromaSize(w, 2 * h));
                EXPECT_EQ(UpscaleFrameVertical2x(f.data(), out.data(), w, h), 1);
                return out;
            });
            ExpectSameOnEveryPath("upscale plane with strides " + size, [&] {
                Bytes src = Random(static_cast<size_t>(w + 3) * h, seed);
                Bytes out = Output(static_cast<size_t>(w + 5) * 2 * h);
                EXPECT_EQ(UpscalePlaneVertical2x(src.data(), out.data(), w, h, w + 3, w + 5), 1);
                return out;
            });
            ExpectSameOnEveryPath("rotate " + size, [&] {
                Bytes out;
                for (int type = 0; type < 4; ++type) {
                    Bytes f = frame;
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

TEST_F(ImageProcTest, VectorFormsMatchPlainOnFrameResizingAndRotationBlocks)
{
    if (DetectedSimdPath() == SimdPath::Plain)
        GTEST_SKIP() << "no vector path on this processor";
    uint32_t seed = 500;
    for (int w : {16, 32, 48, 80}) {
        for (int h : {1, 2, 3, 5, 7, 16, 32}) {
            const std::string size = std::to_string(w) + "x" + std::to_string(h);
            const Bytes frame = Random(LumaSize(w, h) + 2 * ChromaSize(w, h), ++seed);
            if (h >= 2) {
                ExpectSameOnEveryPath("downscale " + size, [&] {
                    Bytes f = frame;
                    Bytes out = Output(LumaSize(w / 2, h / 2) + 2 * ChromaSize(w / 2, h / 2));
                    EXPECT_EQ(DownscaleFrame2x(f.data(), out.data(), w, h), 1);
                    return out;
                });
            }
            ExpectSameOnEveryPath("double lines " + size, [&] {
                const int rows = (h + 1) / 2;
                Bytes f(frame.begin(), frame.begin() + LumaSize(w, rows) + 2 * ChromaSize(w, rows));
                Bytes out = Output(LumaSize(w, h) + 2 * ChromaSize(w, h));
                EXPECT_EQ(DoubleFrameLines(f.data(), out.data(), w, h), 1);
                return out;
            });
            ExpectSameOnEveryPath("nv12 " + size, [&] {
                Bytes y(frame.begin(), frame.begin() + LumaSize(w, h));
                Bytes uv(frame.begin() + LumaSize(w, h), frame.begin() + LumaSize(w, h) + 2 * ChromaSize(w, h));
                Bytes out = Output(4 * LumaSize(w, h));
                EXPECT_EQ(NV12ToRGB32(y.data(), uv.data(), out.data(), 4 * w, w, h), 1);
                return out;
            });
            ExpectSameOnEveryPath("rotate blocks " + size, [&] {
                Bytes out;
                for (int type = 0; type < 2; ++type) {
                    Bytes f = frame;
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

TEST_F(ImageProcTest, VectorFormsMatchPlainOnRgbRoutines)
{
    if (DetectedSimdPath() == SimdPath::Plain)
        GTEST_SKIP() << "no vector path on this processor";
    uint32_t seed = 900;
    for (int w : kWidths) {
        for (int h : kHeights) {
            const std::string size = std::to_string(w) + "x" + std::to_string(h);
            const Bytes rgb = Random(4 * LumaSize(w, h) + 4 * h, ++seed); // stride 4W + 4
            using Pack = int (*)(uint8_t *, int, const uint8_t *, int, int, int);
            const std::pair<const char *, Pack> packers[] = {
                {"rgb24", RGB32ToRGB24},         {"565", RGB32ToRGB565},
                {"555", RGB32ToRGB555},          {"565 dither", RGB32ToRGB565Dither},
                {"555 dither", RGB32ToRGB555Dither},
            };
            for (const auto &[name, pack] : packers) {
                const int bytes = std::string(name) == "rgb24" ? 3 : 2;
                ExpectSameOnEveryPath(std::string(name) + " " + size, [&, pack = pack, bytes] {
                    Bytes src = rgb;
                    Bytes out = Output(static_cast<size_t>(bytes * w + 1) * h);
                    EXPECT_EQ(pack(out.data(), bytes * w + 1, src.data(), 4 * w + 4, w, h), 1);
                    return out;
                });
            }
        }
    }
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
                                              EXPECT_EQ(ScaleRGB32Bilinear(out.data(), dw, dh, s.data(), sw, sh), 1);
                                              return out;
                                          });
                }
}

} // namespace
