// The DirectDraw renderer and its GDI fallback through DisplayRender's
// exports, over the DirectDraw and GDI stand-ins.
#include "RendererFixture.h"

#include <limits>

namespace {

using namespace renderpictures;

constexpr int kW = 64, kH = 48;

using DDrawRendererTest = RendererFixture;

// Each format is drawn through YUV surfaces, and the first frame and show are enough here: no
// unchecked pass comes before, unlike in the Direct3D tests.
TEST_F(DDrawRendererTest, YuvSurfacesShowTheQuadrantFrame)
{
    for (const auto &c : {std::make_pair(0x1u, Layout::YV12), std::make_pair(0x2u, Layout::NV12)}) {
        const DR_PORT h = OpenPort(c.first, 2);
        const DR_HWND window = Window(100, 100, 320, 240);
        ASSERT_EQ(FrameAndShow(h, QuadrantFrame(c.second, kW, kH), kW, kH, window), 1);
        ExpectQuadrants(window, false, c.second, 2);
    }
}

// With RGB-only devices the renderer converts the frame itself. The window has the frame's size,
// so nothing is stretched and the colours are compared with a tolerance of 0.
TEST_F(DDrawRendererTest, SoftwareConversionAtOneToOneIsExact)
{
    for (int bits : {32, 24})
        for (const auto &c : {std::make_pair(0x1u, Layout::YV12), std::make_pair(0x2u, Layout::NV12)}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, flags " + std::to_string(c.first));
            // Has to come before the port is opened, because the device list is read for the first
            // DirectDraw renderer and then kept.
            RgbDevices(bits);
            const DR_PORT h = OpenPort(c.first, 2);
            const DR_HWND window = Window(100, 100, kW, kH);
            ASSERT_EQ(FrameAndShow(h, QuadrantFrame(c.second, kW, kH), kW, kH, window), 1);
            ExpectQuadrants(window, true, c.second, 0);
            // Without this the next round would still run on the previous round's device list and
            // colour depth.
            DR_DestroyPort(h); // the device list goes with the last renderer
            m_ports.clear();
        }
}

// An empty device list leaves GDI to do the painting. That path ignores the region's rectangles,
// both the source and the destination.
TEST_F(DDrawRendererTest, WithoutDevicesGdiPaintsTheWholeFrameOverTheWholeWindow)
{
    ddraw::testing::SetDevices({});
    const DR_PORT h = OpenPort(0x1, 2);
    const RegionRect leftHalf = {0, 1, 0, 0.5f};
    // If either rectangle were used, the right quadrants would be missing or the right half of the
    // window would stay empty.
    ASSERT_EQ(DR_SetRegionRects(h, 0, &leftHalf, &leftHalf), 1); // not used on this path
    const DR_HWND window = Window(10, 10, kW, kH);
    ASSERT_EQ(FrameAndShow(h, QuadrantFrame(Layout::YV12, kW, kH), kW, kH, window), 1);
    ExpectQuadrants(window, true, Layout::YV12, 0);
    // Stretched by 4 across and by 2 down, to show that the frame fills a window of another shape.
    const DR_HWND wide = Window(10, 10, 4 * kW, 2 * kH);
    ASSERT_EQ(FrameAndShow(h, QuadrantFrame(Layout::YV12, kW, kH), kW, kH, wide), 1);
    ExpectQuadrants(wide, true, Layout::YV12, 0);
}

// Two regions share one renderer, which keeps the last rectangles it was given. The port passes on
// only the rectangles a region has, so a region without any is drawn with those of the region
// shown before it.
TEST_F(DDrawRendererTest, RectanglesStayFromRegionToRegion)
{
    const DR_PORT h = OpenPort(0x1, 2);
    ASSERT_EQ(DR_CreateRegion(h, 1, 0), 1);
    const std::vector<uint8_t> frame = QuadrantFrame(Layout::YV12, kW, kH);
    const DR_HWND window = Window(0, 0, 200, 100);
    ASSERT_EQ(FrameAndShow(h, frame, kW, kH, window), 1);
    const RegionRect leftHalf = {0, 1, 0, 0.5f};
    ASSERT_EQ(DR_SetRegionRects(h, 0, &leftHalf, nullptr), 1);
    // No new frame is needed for another show; the renderer still holds the last one.
    ASSERT_EQ(DR_ShowRegion(h, 0, window), 1);
    // Region 1 has no rectangles: the renderer keeps region 0's.
    const DR_HWND other = Window(0, 0, 200, 100);
    ASSERT_EQ(DR_ShowRegion(h, 1, other), 1);
    int w = 0;
    const std::vector<uint32_t> px = Pixels(other, &w);
    // Under the left-half source, x = 150 of 200 maps to 0.375 of the frame's width, in quadrant
    // 0. With the whole frame it would be 0.75, in quadrant 1.
    EXPECT_TRUE(Near(Pixel(px[20 * w + 150]), ExpectedDevice(0, Layout::YV12), 2)) << "the left half again";
    EXPECT_TRUE(Near(Pixel(px[80 * w + 150]), ExpectedDevice(2, Layout::YV12), 2));

    // The top-left quadrant fills the window; a right-half destination
    // leaves the left half as it was.
    const RegionRect topLeft = {0, 0.5f, 0, 0.5f};
    const RegionRect rightHalf = {0, 1, 0.5f, 1};
    ASSERT_EQ(DR_SetRegionRects(h, 1, &topLeft, &rightHalf), 1);
    const DR_HWND fresh = Window(0, 0, 200, 100);
    ASSERT_EQ(DR_ShowRegion(h, 1, fresh), 1);
    const std::vector<uint32_t> right = Pixels(fresh);
    // Columns 98 here and 102 in the next loop lie on either side of the destination's edge at
    // 100.
    for (int y : {2, 50, 90})
        for (int x : {2, 50, 98})
            EXPECT_EQ(right[y * w + x], 0u) << x << "," << y;
    for (int y : {2, 50, 90})
        for (int x : {102, 150, 190})
            EXPECT_TRUE(Near(Pixel(right[y * w + x]), ExpectedDevice(0, Layout::YV12), 2)) << x << "," << y;

    // A non-finite rectangle is refused.
    const RegionRect nan = {0, std::numeric_limits<float>::infinity(), 0, 1};
    // The setter stores the infinite value and answers 1; the show is what fails. The Direct3D
    // renderer differs: it carries on with the last good rectangle.
    ASSERT_EQ(DR_SetRegionRects(h, 0, &nan, nullptr), 1);
    EXPECT_EQ(DR_ShowRegion(h, 0, window), 0);
}

// Covers a window too narrow to draw into, one lying half on each of two monitors, and the same
// window after it has moved wholly to the second.
TEST_F(DDrawRendererTest, SmallWindowsShowNothingAndWindowsAcrossMonitorsShowBothHalves)
{
    winshim::testing::AddMonitor({1920, 0, 3840, 1080}, false);
    const DR_PORT h = OpenPort(0x1, 2);
    const std::vector<uint8_t> frame = QuadrantFrame(Layout::YV12, kW, kH);
    const DR_HWND narrow = Window(0, 0, 9, 100);
    EXPECT_EQ(FrameAndShow(h, frame, kW, kH, narrow), 0);
    // All 9 * 100 = 900 pixels are still 0, so nothing was painted before the refusal.
    EXPECT_EQ(Pixels(narrow), std::vector<uint32_t>(900, 0u));

    const DR_PORT two = OpenPort(0x1, 2);
    const DR_HWND across = Window(1820, 100, 200, 100);
    ASSERT_EQ(FrameAndShow(two, frame, kW, kH, across), 1);
    ExpectQuadrants(across, false, Layout::YV12, 2);
    // Moved onto the second monitor: only its device is used.
    winshim::MoveWindow(across, 2000, 100, 200, 100, 1);
    ASSERT_EQ(FrameAndShow(two, frame, kW, kH, across), 1);
    ExpectQuadrants(across, false, Layout::YV12, 2);
}

// All 33 entries name the primary monitor and are numbered 0 to 32, so the picture can be right
// while the last entry is left out.
TEST_F(DDrawRendererTest, ThirtyThreeDevicesUseThirtyTwo)
{
    std::vector<ddraw::testing::DeviceEntry> devices;
    const winshim::HMONITOR primary = MonitorsNow()[0];
    for (int i = 0; i < 33; ++i)
        devices.push_back(ddraw::testing::MonitorDevice(primary, i));
    // Set before the port is opened, since opening it is what reads the list.
    ddraw::testing::SetDevices(devices);
    const DR_PORT h = OpenPort(0x1, 2);
    const DR_HWND window = Window(10, 10, 160, 120);
    ASSERT_EQ(FrameAndShow(h, QuadrantFrame(Layout::YV12, kW, kH), kW, kH, window), 1);
    ExpectQuadrants(window, false, Layout::YV12, 2);
    // The recorded argument is the entry's number as text, so "32" would be the 33rd device.
    for (const CallRecorder::Call &c : CallRecorder::Calls("DirectDraw"))
        EXPECT_NE(c.arguments, "32") << "the 33rd device is never opened";
    // 32 * 2 = 64, so the entry beyond the limit is not even created for enumeration.
    EXPECT_EQ(Calls("DirectDraw", "DirectDrawCreateEx"), 64); // each of 32 enumerated, then opened
}

// After the surfaces are lost, one frame is refused and the show after it fails as well. The next
// frame is taken without the port being reopened.
TEST_F(DDrawRendererTest, LostSurfacesRefuseOneFrame)
{
    const DR_PORT h = OpenPort(0x1, 2);
    const std::vector<uint8_t> frame = QuadrantFrame(Layout::YV12, kW, kH);
    ASSERT_EQ(FrameAndShow(h, frame, kW, kH, Window(0, 0, 128, 96)), 1);
    ddraw::testing::LoseSurfaces();
    EXPECT_EQ(DR_InputFrame(h, frame.data(), kW, kH, nullptr), 0);
    // A new window, so that the final picture cannot be left over from the first show.
    const DR_HWND fresh = Window(0, 0, 128, 96);
    EXPECT_EQ(DR_ShowRegion(h, 0, fresh), 0);
    ASSERT_EQ(FrameAndShow(h, frame, kW, kH, fresh), 1);
    ExpectQuadrants(fresh, false, Layout::YV12, 2);
}

// First a display that cannot take the frame at all, then NV12 converted in software, where the
// caller's buffer must come through unchanged.
TEST_F(DDrawRendererTest, FramesADisplayCannotTakeAreRefused)
{
    RgbDevices(16);
    const DR_PORT h = OpenPort(0x1, 2);
    const DR_HWND window = Window(0, 0, kW, kH);
    // The answer is -1 and not the 0 that the narrow window gave above: the frame is refused, so
    // there is nothing to show.
    EXPECT_EQ(FrameAndShow(h, QuadrantFrame(Layout::YV12, kW, kH), kW, kH, window), -1);
    EXPECT_EQ(Pixels(window), std::vector<uint32_t>(kW * kH, 0u));

    // NV12 in software: the caller's frame stays.
    // (The device list lives while a DirectDraw renderer does.)
    DR_DestroyPort(h);
    // Drops the destroyed handle, so that the list holds only ports opened from here on.
    m_ports.clear();
    RgbDevices(32);
    const DR_PORT nv12 = OpenPort(0x2, 2);
    std::vector<uint8_t> frame = QuadrantFrame(Layout::NV12, kW, kH);
    const std::vector<uint8_t> copy = frame;
    const DR_HWND shown = Window(0, 0, kW, kH);
    ASSERT_EQ(FrameAndShow(nv12, frame, kW, kH, shown), 1);
    const std::vector<uint32_t> first = Pixels(shown);
    ExpectQuadrants(shown, true, Layout::NV12, 0);
    // The same buffer is passed in again. A conversion done in place would give a different
    // picture the second time.
    ASSERT_EQ(FrameAndShow(nv12, frame, kW, kH, shown), 1);
    EXPECT_EQ(Pixels(shown), first);
    EXPECT_EQ(frame, copy);

    // A crop record leaving its picture.
    DR_SOURCE_WINDOW crop = {kW, kH, 0, 2, 0, 0};
    EXPECT_EQ(DR_InputFrameEx2(nv12, frame.data(), kW, kH, nullptr, nullptr, &crop), 0);
}

// Type 0 lets the port choose. Direct3D is made unavailable in two ways, first by a missing entry
// point and then by a missing library, and both must end in DirectDraw.
TEST_F(DDrawRendererTest, AutomaticChoiceFallsToDirectDrawWithoutDirect3D)
{
    winshim::testing::SetEntryPointHidden("d3d9.dll", "Direct3DCreate9Ex", true);
    const DR_PORT h = OpenPort(0x1, 0);
    const DR_HWND window = Window(0, 0, 128, 96);
    ASSERT_EQ(FrameAndShow(h, QuadrantFrame(Layout::YV12, kW, kH), kW, kH, window), 1);
    ExpectQuadrants(window, false, Layout::YV12, 2);
    EXPECT_EQ(Calls("Direct3D9", "CreateDeviceEx"), 0);
    EXPECT_GT(Calls("DirectDraw", "DirectDrawCreateEx"), 0);

    // Undoes the hidden entry point, so that the second case tests the missing library alone.
    winshim::testing::ShowAllLibraries();
    winshim::testing::SetLibraryHidden("d3d9.dll", true);
    // The shared Direct3D object remembers the library from the first case; without this call,
    // hiding it would have no effect.
    CD3DShared::Instance().ForgetLibraryForTests();
    const DR_PORT other = OpenPort(0x1, 0);
    ASSERT_EQ(FrameAndShow(other, QuadrantFrame(Layout::YV12, kW, kH), kW, kH, window), 1);
    EXPECT_EQ(Calls("Direct3D9", "CreateDeviceEx"), 0);
}

TEST_F(DDrawRendererTest, DriverInfoOnBothRenderers)
{
    // The first word selects whether the driver level is asked for, and the answer comes back in
    // word 6.
    uint32_t record[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    const DR_PORT dd = OpenPort(0x1, 2);
    ASSERT_EQ(DR_QueryDriverInfo(dd, record), 1);
    EXPECT_EQ(record[6], 1u);
    d3d9::testing::SetWhqlLevel(0x20240101);
    const DR_PORT d3d = OpenPort(0x1, 1);
    ASSERT_EQ(DR_QueryDriverInfo(d3d, record), 1);
    EXPECT_EQ(record[6], 0x20240101u);
    // With the first word at 0 the query still answers 1 but leaves word 6 alone; the 5 is a
    // marker that would be overwritten otherwise.
    record[0] = 0;
    record[6] = 5;
    EXPECT_EQ(DR_QueryDriverInfo(d3d, record), 1);
    EXPECT_EQ(record[6], 5u);
}

} // namespace
