// The port: renderer types, the region count and the refused-frame mark,
// handles, regions that fail undoing only their own work, and the
// renderer's operations through its slot-ordered interface.
#include "DewarpFixture.h"

#include "DewarpRender/DewarpRenderBase.h"

namespace {

using namespace dewarptest;

using DewarpPortTest = DewarpFixture;

TEST_F(DewarpPortTest, RendererTypesFramesWithoutRegionsAndHandles)
{
    // Created by hand because OpenPort expects initialisation to succeed. It still goes into
    // m_ports so that TearDown destroys it.
    const DWR_PORT other = DWR_CreatePort();
    m_ports.push_back(other);
    EXPECT_EQ(DWR_InitPort(other, 3, 2), 0) << "type 1 is the only renderer";
    const DWR_HWND window = Window(64, 48);
    EXPECT_EQ(DWR_AddRegion(other, window, 0, 0), 0) << "no renderer";
    EXPECT_EQ(DWR_ShowRegion(other, 0, window), 0);

    const DWR_PORT port = OpenPort(3);
    const std::vector<uint8_t> frame = RampI420(64, 48);
    // The refusal leaves a mark on the port that outlasts the call: adding a region afterwards
    // does not lift it, and only the next accepted frame lets DWR_ShowRegion succeed.
    EXPECT_EQ(DWR_InputFrame(port, frame.data(), 64, 48), 0) << "no region";
    EXPECT_EQ(DWR_AddRegion(port, 0, 0, 0), 0) << "no window";
    ASSERT_EQ(DWR_AddRegion(port, window, 0, 0), 1);
    EXPECT_EQ(DWR_ShowRegion(port, 0, window), 0) << "the refused frame blocks showing";
    ASSERT_EQ(DWR_InputFrame(port, frame.data(), 64, 48), 1);
    EXPECT_EQ(DWR_ShowRegion(port, 0, window), 1);
    EXPECT_EQ(DWR_InputFrame(port, nullptr, 64, 48), 0);
    EXPECT_EQ(DWR_ShowRegion(port, 0, window), 0) << "and so does a refused frame of the renderer";
    EXPECT_EQ(DWR_InputFrame(port, frame.data(), 10000, 48), 0);
    ASSERT_EQ(DWR_InputFrame(port, frame.data(), 64, 48), 1);
    EXPECT_EQ(DWR_ShowRegion(port, 0, window), 1);

    EXPECT_EQ(DWR_InputSurface(port, nullptr), 0);
    EXPECT_EQ(DWR_ReservedPort(port), 0);
    // Answers 1 although no region 5 exists, so the result says nothing about the region.
    EXPECT_EQ(DWR_ReservedRegion(port, 5), 1);
    EXPECT_EQ(DWR_Reserved5(port, 1, 2, 3, 4), 0);
    EXPECT_EQ(DWR_DestroyPort(0), 0);
    // The first call ends the handle; from then on each call with it returns 0. The handle stays
    // in m_ports, which is harmless because TearDown ignores the result of destroying it again.
    EXPECT_EQ(DWR_DestroyPort(port), 1);
    EXPECT_EQ(DWR_DestroyPort(port), 0);
    EXPECT_EQ(DWR_ShowRegion(port, 0, window), 0) << "a destroyed handle";
    EXPECT_EQ(DWR_InitPort(port, 3, 1), 0);
}

TEST_F(DewarpPortTest, FramesOfEveryFormatAndSizeLimits)
{
    const DWR_HWND window = Window(32, 32);
    for (int32_t format : {1, 2, 3, 4, 6, 9, 12, 13, 14, 15}) {
        const DWR_PORT port = OpenPort(format);
        ASSERT_EQ(DWR_AddRegion(port, window, 0, 0), 1);
        // Four bytes for each of 9999 x 2 pixels, 79992 in all. At that depth 2 x 10000 would need
        // 80000, so the refusal below has to come from the size check before pixels are read.
        const std::vector<uint8_t> frame(9999 * 2 * 4, 0x80);
        EXPECT_EQ(DWR_InputFrame(port, frame.data(), 9999, 2), 1) << "format " << format;
        EXPECT_EQ(DWR_InputFrame(port, frame.data(), 2, 10000), 0) << "format " << format;
    }
    // These formats pass DWR_InitPort and DWR_AddRegion; the failure only appears when a frame
    // arrives.
    for (int32_t format : {0, 7, 5}) {
        const DWR_PORT port = OpenPort(format);
        ASSERT_EQ(DWR_AddRegion(port, window, 0, 0), 1);
        const std::vector<uint8_t> frame(64 * 64 * 4, 0x80);
        EXPECT_EQ(DWR_InputFrame(port, frame.data(), 64, 64), 0) << "format " << format << " has no texture";
    }
}

TEST_F(DewarpPortTest, ACropRecordPicksTheWindowOfALargerPicture)
{
    // A 128 x 96 ramp in the Y, V, U order of format 1, of which a 64 x 48
    // window from (32, 24) is shown: its centre is the picture's centre.
    std::vector<uint8_t> picture = RampI420(128, 96);
    const size_t luma = 128 * 96, chroma = luma / 4;
    // RampI420 writes U before V. Exchanging the two planes of 3072 bytes behind the 12288 luma
    // bytes gives the order format 1 reads.
    std::swap_ranges(picture.begin() + luma, picture.begin() + luma + chroma, picture.begin() + luma + chroma);
    const DWR_PORT port = OpenPort(1);
    const DWR_HWND window = Window(64, 48);
    ASSERT_EQ(DWR_AddRegion(port, window, 0, 0), 1);
    const DWR_CROP crop{128, 96, 0, 32, 0, 24};
    ASSERT_EQ(DWR_InputFrameEx(port, picture.data(), 64, 48, &crop), 1);
    ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
    // The 64 x 48 window is shown at its own size, so pixel (8, 6) is picture pixel (40, 30),
    // which is 0.3125 of the way both across and down.
    for (const auto &[x, y] : {std::pair<int, int>{32, 24}, {8, 6}, {56, 42}}) {
        const Point p = DecodeI420(At(window, x, y));
        EXPECT_NEAR(p.u, (32 + x) / 128.0, 0.015) << x << "," << y;
        EXPECT_NEAR(p.v, (24 + y) / 96.0, 0.015) << x << "," << y;
    }
    // Each record breaks one bound: a left edge below 0, 65 + 64 = 129 beyond the width of 128, 49
    // + 48 = 97 beyond the height of 96, and a picture of no size.
    for (const DWR_CROP &bad : {DWR_CROP{128, 96, 0, -2, 0, 0}, DWR_CROP{128, 96, 0, 65, 0, 0},
                                DWR_CROP{128, 96, 0, 0, 0, 49}, DWR_CROP{0, 0, 0, 0, 0, 0}})
        EXPECT_EQ(DWR_InputFrameEx(port, picture.data(), 64, 48, &bad), 0) << bad.left << "," << bad.top;
}

// Follows the circle's texture rectangle and the renderer's bookkeeping through a series of
// refused calls, with one successful view in between, then removes the regions one by one.
TEST_F(DewarpPortTest, RegionsThatFailChangeNothingButTheirOwn)
{
    const DWR_PORT port = OpenPort(3);
    const DWR_HWND main = Window(100, 80), view = Window(80, 60), other = Window(90, 70), gone = Window(10, 10);
    ASSERT_EQ(DWR_AddRegion(port, main, 0, 0), 1);
    CDewarpRender *r = DewarpRendererForTests(port);
    ASSERT_NE(r, nullptr);
    const DWR_DEWARP_PARAMS cropped{0.1f, 0.9f, 0.2f, 0.8f, 0, 0.1f, 0.5f, 0.5f};
    ASSERT_EQ(DWR_SetDewarpParams(port, 0, &cropped), 1);
    // Eight floats hold four corners as pairs across and down: top left, top right, bottom left,
    // bottom right. A circle on its own keeps the full 0..1 even though a crop from 0.1 to 0.9 and
    // 0.2 to 0.8 is set.
    const std::vector<float> full(r->TextureRect(0), r->TextureRect(0) + 8);
    EXPECT_EQ(full, (std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}));

    // A view whose window is gone: the circle keeps its whole texture.
    winshim::DestroyWindow(gone);
    EXPECT_EQ(DWR_AddRegion(port, gone, 1, 1), 0);
    EXPECT_EQ(r->Region(1), nullptr);
    EXPECT_FALSE(r->Coexisting());
    EXPECT_EQ(std::vector<float>(r->TextureRect(0), r->TextureRect(0) + 8), full);

    ASSERT_EQ(DWR_AddRegion(port, view, 1, 1), 1);
    EXPECT_TRUE(r->Coexisting());
    const std::vector<float> mainRect(r->TextureRect(0), r->TextureRect(0) + 8);
    EXPECT_EQ(mainRect, (std::vector<float>{0.1f, 0.2f, 0.9f, 0.2f, 0.1f, 0.8f, 0.9f, 0.8f}))
        << "the circle shows the crop beside a view";
    EXPECT_EQ(DWR_AddRegion(port, other, 1, 2), 0) << "an occupied slot";
    ASSERT_NE(r->Region(1), nullptr);
    EXPECT_EQ(r->Region(1)->mode, 1) << "the region there stays";
    // Slot 2 is free, so the refusal comes from the mode: the panorama of mode 4 counts as a main
    // region just as the circle does, and a port holds one.
    EXPECT_EQ(DWR_AddRegion(port, other, 2, 4), 0) << "a second main region";
    EXPECT_EQ(r->Region(2), nullptr);
    EXPECT_EQ(r->MainIndex(), 0);
    EXPECT_EQ(DWR_AddRegion(port, other, 3, 10), 0) << "no such mode";
    EXPECT_EQ(std::vector<float>(r->TextureRect(0), r->TextureRect(0) + 8), mainRect);

    const std::vector<uint8_t> frame = RampI420(64, 64);
    ASSERT_EQ(DWR_InputFrame(port, frame.data(), 64, 64), 1);
    EXPECT_EQ(DWR_ShowRegion(port, 1, view), 1) << "the first region still shows";
    EXPECT_EQ(DWR_DeleteRegion(port, 7), 0) << "an empty slot";
    EXPECT_EQ(DWR_DeleteRegion(port, 32), 0);
    // The view in slot 1 is still there, but without a main region nothing coexists and the main
    // index falls back to -1.
    ASSERT_EQ(DWR_DeleteRegion(port, 0), 1);
    EXPECT_FALSE(r->Coexisting());
    EXPECT_EQ(r->MainIndex(), -1);
    ASSERT_EQ(DWR_DeleteRegion(port, 1), 1);
    EXPECT_EQ(DWR_InputFrame(port, frame.data(), 64, 64), 0) << "no region left";
    EXPECT_EQ(DWR_ShowRegion(port, 1, view), 0);
}

// Records which operation of the interface was called, in slot order.
TEST_F(DewarpPortTest, TheRendererAnswersThroughItsInterface)
{
    const DWR_HWND window = Window(64, 48);
    // The renderer is a local object used without a port, so TearDown has nothing to destroy for
    // it and Release at the end must free what it holds.
    CDewarpRender renderer(0);
    CDewarpRenderBase *base = &renderer;
    ASSERT_EQ(base->Init(3), 1);
    // The slot comes before the window here, the other way round from DWR_AddRegion. Both regions
    // use the same window.
    EXPECT_EQ(base->AddRegion(0, window, 0), 1);
    EXPECT_EQ(base->AddRegion(1, window, 1), 1);
    const std::vector<uint8_t> frame = RampI420(64, 48);
    EXPECT_EQ(base->InputFrame(frame.data(), 64, 48, nullptr), 1);
    EXPECT_EQ(base->Show(0, window), 1);
    EXPECT_EQ(base->SetRegionDrawCallback(0, 1, nullptr, 0), 1);
    const DWR_POINTF a{1, 1}, b{5, 5};
    EXPECT_EQ(base->DrawLine(&a, &b, nullptr, 0), 0) << "outside a callback";
    const DWR_RECT rect{1, 1, 4, 4};
    EXPECT_EQ(base->DrawRect(&rect, nullptr, 0), 0);
    EXPECT_EQ(base->DrawEllipse(&a, 3, 3, nullptr, 0), 0);
    // The rectangle is given as position and size but kept as edges, so the right edge is 1 + 4 =
    // 5. A null rectangle, passed further down, removes the stored one.
    EXPECT_EQ(base->SetRegionRects(0, &rect, nullptr), 1);
    EXPECT_EQ(renderer.Region(0)->source[2], 5u) << "stored as left, top, right, bottom";
    EXPECT_EQ(base->SetRegionRects(0, nullptr, nullptr), 1);
    EXPECT_EQ(renderer.Region(0)->source, nullptr);
    EXPECT_EQ(base->Capture(0, nullptr, 1), 0);
    EXPECT_EQ(base->ReservedA(0), 1);
    EXPECT_EQ(base->ReservedB(0, 0, 0, 0), 0);
    int32_t hit = -1;
    EXPECT_EQ(base->HitTest(0.5f, 0.5f, &hit), 0) << "style 0";
    // Hit testing finds nothing until this option is set; the same point then reports region 1,
    // the view, and not the circle in slot 0.
    EXPECT_EQ(base->SetGlobalOption(1), 1);
    EXPECT_EQ(base->HitTest(0.5f, 0.5f, &hit), 1);
    EXPECT_EQ(hit, 1);
    EXPECT_EQ(base->Select(1), 1);
    const DWR_COLOR colour{9, 9, 9, 9};
    EXPECT_EQ(base->SetColor(1, &colour), 1);
    const uint8_t off = 0;
    EXPECT_EQ(base->SetParam(2, &off), 1);
    EXPECT_EQ(base->InputSurface(nullptr), 0);
    DWR_DEWARP_PARAMS params{};
    // No parameters were set for this region, so the zoom read back is the default it was created
    // with.
    EXPECT_EQ(base->GetDewarpParams(1, &params), 1);
    EXPECT_NEAR(params.zoom, 0.005, 1e-6);
    EXPECT_EQ(base->SetDewarpParams(1, &params), 1);
    float value = 0;
    // Region 1 exists but has mode 1, so the refusal is due to its mode and not to an empty slot.
    EXPECT_EQ(base->SetViewParam(1, 1, 0.5f), 0) << "not a hemisphere";
    EXPECT_EQ(base->GetViewParam(1, 1, &value), 0);
    EXPECT_EQ(base->DeleteRegion(1), 1);
    // Release drops the remaining region but not the object itself, which can still be asked for
    // its slots afterwards.
    EXPECT_EQ(base->Release(), 1);
    EXPECT_EQ(renderer.Region(0), nullptr);
}

} // namespace
