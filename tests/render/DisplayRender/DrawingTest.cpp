// Drawing inside a draw callback on both renderers: polylines, text, lines
// and the pen and font they keep, read back from the window's pixels.
#include "RendererFixture.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace renderpictures;

// GreyFrame, the window of ShowWith and the index in At all rest on this one size, so that a point
// given to a draw call and the pixel read back have the same coordinates.
constexpr int kW = 160, kH = 120; // frame and window alike: one to one

// A frame of one grey, so that drawn colours stand out exactly.
std::vector<uint8_t> GreyFrame()
{
    // 160 x 120 gives 19200 luma bytes and 9600 chroma bytes, 28800 in all. Chroma 128 is neutral,
    // and since both chroma planes hold it their order does not matter.
    std::vector<uint8_t> f(kW * kH * 3 / 2, 128);
    std::fill(f.begin(), f.begin() + kW * kH, 100);
    return f;
}

const float kMagenta[4] = {1, 0, 1, 1};
// Differs from kMagenta in alpha alone, so a second pen made for it could come only from the
// alpha.
const float kMagentaHalf[4] = {1, 0, 1, 0.5f};
constexpr uint32_t kMagentaPixel = 0xFF00FF;

// The user data of DrawCallback. The port keeps its address as an integer, so it must stay in
// place while the port can still call back; as a fixture member it outlives TearDown, which
// destroys the port.
struct Drawing {
    DR_PORT port = 0;
    std::function<void(DR_PORT)> draw;
    int calls = 0;
};

int32_t DrawCallback(uintptr_t user, int32_t, int32_t, void *dc, int32_t, int32_t)
{
    auto *d = reinterpret_cast<Drawing *>(user);
    EXPECT_NE(dc, nullptr);
    ++d->calls;
    // An empty std::function would throw here, so draw has to be set before any show.
    d->draw(d->port);
    return 1;
}

class DrawingTest : public RendererFixture, public ::testing::WithParamInterface<int32_t>
{
protected:
    // Shows one frame with the drawing in the callback; the window's pixels.
    std::vector<uint32_t> ShowWith(std::function<void(DR_PORT)> draw, DR_PORT *portOut = nullptr)
    {
        // The port is opened by the first call and reused by later ones, which lets a test see
        // what the renderer keeps from one show to the next.
        if (!m_port) {
            m_port = OpenPort(0x1, GetParam());
            m_drawing.port = m_port;
            EXPECT_EQ(DR_SetRegionDrawCallback(m_port, 0, 0, DrawCallback, reinterpret_cast<uintptr_t>(&m_drawing)), 1);
        }
        if (portOut)
            *portOut = m_port;
        // The callback stays registered and only its drawing changes. The lambdas capture locals
        // of the test by reference, so they must run while those locals still exist, as they do in
        // the shows below.
        m_drawing.draw = std::move(draw);
        const DR_HWND window = Window(0, 0, kW, kH);
        const std::vector<uint8_t> frame = GreyFrame();
        // A Direct3D port's first show only finds its window.
        if (FrameAndShow(m_port, frame, kW, kH, window) != 1) {
            // The second try comes only when the first did not return 1, so a renderer that draws
            // at once is not made to draw twice; the polyline test expects exactly one callback.
            EXPECT_EQ(FrameAndShow(m_port, frame, kW, kH, window), 1);
        }
        return Pixels(window);
    }

    // Row-major lookup that drops the top byte: (40, 39) is element 39 * 160 + 40 = 6280. It holds
    // only for a window kW wide, and x and y are not checked.
    static uint32_t At(const std::vector<uint32_t> &px, int x, int y) { return px[y * kW + x] & 0xFFFFFF; }

    DR_PORT m_port = 0;
    Drawing m_drawing;
};

TEST_P(DrawingTest, PolylineWidthZeroIsTwoPixelsAndTwoPointsCloseToOneLine)
{
    const DR_POINTF a = {20, 40}, b = {60, 40};
    const DR_POINTF *line[] = {&a, &b};
    // Neither 0 nor 1, so a callback that never ran cannot pass for a result.
    int32_t result = -1;
    const std::vector<uint32_t> px =
        ShowWith([&](DR_PORT p) { result = DR_DrawPolyline(p, line, 2, 1, kMagenta, 0); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(m_drawing.calls, 1);
    int rows = 0;
    // Counts down column 40 across the line at y 40; the two painted rows must be 39 and 40, on
    // either side of the coordinate.
    for (int y = 30; y < 50; ++y)
        rows += At(px, 40, y) == kMagentaPixel;
    EXPECT_EQ(rows, 2) << "width 0 draws two pixels wide";
    EXPECT_EQ(At(px, 40, 39), kMagentaPixel);
    EXPECT_EQ(At(px, 40, 40), kMagentaPixel);
    EXPECT_NE(At(px, 61, 40), kMagentaPixel);
    EXPECT_NE(At(px, 60, 40), kMagentaPixel) << "closed with two points: no line back to the first";

    // A triangle closes back to its first point.
    const DR_POINTF c = {60, 80};
    // The closing edge runs diagonally through (40,60), which neither the edge along y 40 nor the
    // one along x 60 touches, so that pixel proves the closing.
    const DR_POINTF *triangle[] = {&a, &b, &c};
    const std::vector<uint32_t> closed =
        ShowWith([&](DR_PORT p) { EXPECT_EQ(DR_DrawPolyline(p, triangle, 3, 1, kMagenta, 1), 1); });
    EXPECT_EQ(At(closed, 40, 60), kMagentaPixel) << "the closing edge from (60,80) to (20,40)";
}

TEST_P(DrawingTest, PensAndFontsAreKept)
{
    const DR_POINTF a = {10, 10}, b = {50, 10};
    const DR_POINTF *line[] = {&a, &b};
    const RegionRect rect = {0.1f, 0.9f, 0.1f, 0.9f};
    CallRecorder::Clear();
    ShowWith([&](DR_PORT p) {
        EXPECT_EQ(DR_DrawPolyline(p, line, 2, 0, kMagenta, 3), 1);
        EXPECT_EQ(DR_DrawPolyline(p, line, 2, 0, kMagentaHalf, 3), 1); // alpha is not part of the pen
        EXPECT_EQ(DR_DrawText(p, &rect, "AB", 0, 24, kMagenta, 0), 1);
        EXPECT_EQ(DR_DrawText(p, &rect, "CD", 0, 24, kMagenta, 0), 1);
    });
    ShowWith([&](DR_PORT p) {
        EXPECT_EQ(DR_DrawPolyline(p, line, 2, 0, kMagenta, 3), 1);
        EXPECT_EQ(DR_DrawText(p, &rect, "EF", 0, 24, kMagenta, 0), 1);
    });
    // Three polylines of one colour and width and three texts of one height, spread over two
    // shows, must have made one pen and one font between them.
    EXPECT_EQ(Calls("Gdi", "CreatePen"), 1);
    EXPECT_EQ(Calls("Gdi", "CreateFontA"), 1);
    ShowWith([&](DR_PORT p) {
        EXPECT_EQ(DR_DrawPolyline(p, line, 2, 0, nullptr, 3), 1); // the default colour: another pen
        EXPECT_EQ(DR_DrawText(p, &rect, "GH", 0, 30, kMagenta, 0), 1);
    });
    EXPECT_EQ(Calls("Gdi", "CreatePen"), 2);
    EXPECT_EQ(Calls("Gdi", "CreateFontA"), 2);
    // The height 30 of the last text call reaches CreateFontA unchanged, and the font must be the
    // last Gdi entry recorded.
    EXPECT_EQ(CallRecorder::Texts("Gdi").back(), "Gdi CreateFontA(30, 0, 134, \"DejaVu Sans Mono\")");
}

TEST_P(DrawingTest, TextStaysInsideItsRectangle)
{
    // Fractions in the order left, right, top, bottom: on 160 x 120 this is x 40 to 79 and y 30 to
    // 59. The text of 24 wide letters and spaces is too long for those 40 pixels.
    const RegionRect rect = {0.25f, 0.5f, 0.25f, 0.5f};
    const std::vector<uint32_t> px = ShowWith([&](DR_PORT p) {
        EXPECT_EQ(DR_DrawText(p, &rect, "WWWW WWWW WWWW WWWW WWWW", 0, 16, kMagenta, 0), 1);
    });
    int inside = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (At(px, x, y) == kMagentaPixel)
                (x >= 40 && x < 80 && y >= 30 && y < 60 ? inside : outside)++;
    // Without a lower bound the test would also pass if no text were drawn at all.
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST_P(DrawingTest, RefusalsInsideAndOutsideTheCallback)
{
    const DR_POINTF a = {10, 10}, b = {50, 10};
    const DR_POINTF nanPoint = {std::numeric_limits<float>::quiet_NaN(), 10};
    const DR_POINTF *line[] = {&a, &b};
    const DR_POINTF *bad[] = {&a, &nanPoint};
    const DR_POINTF *withNull[] = {&a, nullptr};
    const RegionRect rect = {0.1f, 0.9f, 0.1f, 0.9f};
    const RegionRect inverted = {0.1f, 0.9f, 0.9f, 0.1f};
    const RegionRect nanRect = {0.1f, std::numeric_limits<float>::quiet_NaN(), 0.1f, 0.9f};
    const std::vector<uint32_t> px = ShowWith([&](DR_PORT p) {
        EXPECT_EQ(DR_DrawPolyline(p, bad, 2, 0, kMagenta, 1), 0);
        EXPECT_EQ(DR_DrawPolyline(p, withNull, 2, 0, kMagenta, 1), 0);
        EXPECT_EQ(DR_DrawPolyline(p, nullptr, 2, 0, kMagenta, 1), 0);
        EXPECT_EQ(DR_DrawText(p, &inverted, "A", 0, 16, kMagenta, 0), 0);
        EXPECT_EQ(DR_DrawText(p, &nanRect, "A", 0, 16, kMagenta, 0), 0);
        EXPECT_EQ(DR_DrawText(p, &rect, nullptr, 0, 16, kMagenta, 0), 0);
        EXPECT_EQ(DR_DrawRect(p, &nanRect, kMagenta, 1), GetParam() == 1 ? 0 : 1); // DirectDraw: 1, nothing drawn
        // A valid rectangle reports 1 on both renderers, yet the pixel check below expects no pure
        // magenta from it either.
        EXPECT_EQ(DR_DrawRect(p, &rect, kMagenta, 1), 1);
        EXPECT_EQ(DR_ExtCallD(p, 0, reinterpret_cast<uintptr_t>(bad), reinterpret_cast<uintptr_t>(kMagenta)),
                  GetParam() == 1 ? 0 : 1);
    });
    for (uint32_t p : px)
        EXPECT_NE(p & 0xFFFFFF, kMagentaPixel);
    // The port is still open and the arguments are valid, so the 0 can come only from the draw
    // callback having returned.
    EXPECT_EQ(DR_DrawPolyline(m_port, line, 2, 0, kMagenta, 1), 0) << "outside the callback";
    EXPECT_EQ(DR_DrawText(m_port, &rect, "A", 0, 16, kMagenta, 0), 0);
}

TEST_P(DrawingTest, LinesThroughTheFourthExtension)
{
    const DR_POINTF a = {20, 70}, b = {100, 70};
    const DR_POINTF *pair[] = {&a, &b};
    // The same magenta with alpha 0. Direct3D refuses it with 0 while DirectDraw answers 1,
    // although it leaves no line in either case.
    const float clear[4] = {1, 0, 1, 0};
    const std::vector<uint32_t> px = ShowWith([&](DR_PORT p) {
        EXPECT_EQ(DR_ExtCallD(p, 0, reinterpret_cast<uintptr_t>(pair), reinterpret_cast<uintptr_t>(clear)),
                  GetParam() == 1 ? 0 : 1) << "fully transparent";
        EXPECT_EQ(DR_ExtCallD(p, 0, reinterpret_cast<uintptr_t>(pair), reinterpret_cast<uintptr_t>(kMagenta)), 1);
    });
    // Direct3D draws it one pixel wide; DirectDraw draws nothing.
    EXPECT_EQ(At(px, 60, 70) == kMagentaPixel, GetParam() == 1);
    EXPECT_NE(At(px, 60, 71), kMagentaPixel);
}

// The values go to OpenPort as the renderer type: 1 for Direct3D, 2 for DirectDraw.
INSTANTIATE_TEST_SUITE_P(BothRenderers, DrawingTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int32_t> &info) {
                             // GoogleTest builds the test name from this, so it may hold only
                             // letters, digits and underscores.
                             return info.param == 1 ? std::string("Direct3D") : std::string("DirectDraw");
                         });

} // namespace
