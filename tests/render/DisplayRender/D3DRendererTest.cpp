// The Direct3D renderer through DisplayRender's exports, over the Direct3D
// stand-in: pictures read back from the windows' pixels.
#include "RendererFixture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace renderpictures;

// Both sides are even, so a 4:2:0 layout halves them without a remainder, to 32 by 24 chroma
// samples; a YV12 frame here is 64 * 48 * 3 / 2 = 4608 bytes.
constexpr int kW = 64, kH = 48;

// Ties the format flag a port is opened with to the layout its test frame is built in. The two
// must agree, since the expected colours are worked out from the layout.
struct FormatCase {
    uint32_t flags;
    Layout layout;
};
const FormatCase kFormats[] = {{0x1, Layout::YV12},
                               {0x4, Layout::I420},
                               {0x2, Layout::NV12},
                               {0x8, Layout::UYVY},
                               {0x20, Layout::RGB565}};

using D3DRendererTest = RendererFixture;

// Each layout gets its own port and window, and goes through a frame with no window, a show that
// fails, then a frame and show that must paint the four quadrants.
TEST_F(D3DRendererTest, QuadrantFrameInEveryLayoutAfterAFrameBeforeTheFirstShow)
{
    for (const FormatCase &c : kFormats) {
        // Names the layout in a failure message, because the checks below are the same lines for
        // all five.
        SCOPED_TRACE("flags " + std::to_string(c.flags));
        const DR_PORT h = OpenPort(c.flags, 1);
        const DR_HWND window = Window(100, 100, 320, 240);
        const std::vector<uint8_t> frame = QuadrantFrame(c.layout, kW, kH);
        // Before any show the frame goes nowhere; the first show finds no
        // swap chain yet, the next frame makes it.
        EXPECT_EQ(DR_InputFrame(h, frame.data(), kW, kH, nullptr), 1);
        EXPECT_EQ(DR_ShowRegion(h, 0, window), 0);
        // The window still reads as 0 everywhere, which shows that the refused show painted
        // nothing, not even a background.
        EXPECT_EQ(Pixels(window), std::vector<uint32_t>(320 * 240, 0u));
        ASSERT_EQ(FrameAndShow(h, frame, kW, kH, window), 1);
        ExpectQuadrants(window, false, c.layout, 2);
    }
    // The loop destroys no port, so five ports have been opened on the adapter by now and they
    // share this one device.
    EXPECT_EQ(Calls("Direct3D9", "CreateDeviceEx"), 1) << "one device for every port on the adapter";
}

// Drives the source rectangle through valid, inverted, non-finite and out-of-range values on one
// port, then the destination rectangle on a new window. Rectangles are fractions in the order top,
// bottom, left, right. The steps depend on each other: a refused rectangle is recognised by the
// previous one still being in force.
TEST_F(D3DRendererTest, SourceAndDestinationRectangles)
{
    const DR_PORT h = OpenPort(0x1, 1);
    const DR_HWND window = Window(0, 0, 200, 100);
    const std::vector<uint8_t> frame = QuadrantFrame(Layout::YV12, kW, kH);
    // The result is left unchecked: as in the test above, a window's swap chain comes with a frame
    // that follows a show of it. The checked calls come after this pass.
    FrameAndShow(h, frame, kW, kH, window);

    // The top-left quadrant fills the window red.
    const RegionRect topLeft = {0, 0.5f, 0, 0.5f};
    // The first rectangle argument is the source and the second the destination; a null
    // destination means the whole window.
    ASSERT_EQ(DR_SetRegionRects(h, 0, &topLeft, nullptr), 1);
    ASSERT_EQ(FrameAndShow(h, frame, kW, kH, window), 1);
    // Receives the width of the read-back, so that a pixel is found at y * w + x.
    int w = 0;
    std::vector<uint32_t> px = Pixels(window, &w);
    // (Away from the last pixels, where linear filtering reaches past the
    // quadrant.)
    for (int y : {1, 50, 90})
        for (int x : {1, 100, 190})
            EXPECT_TRUE(Near(Pixel(px[y * w + x]), ExpectedDevice(0, Layout::YV12), 2)) << x << "," << y;

    // Top above bottom: the rectangle is refused and the last one stays;
    // values outside 0..1 are clamped; a non-finite one is refused.
    const RegionRect inverted = {0.8f, 0.2f, 0, 1};
    // The setter still answers 1 for an inverted rectangle. The refusal shows only in the drawing,
    // which succeeds with the rectangle used before.
    ASSERT_EQ(DR_SetRegionRects(h, 0, &inverted, nullptr), 1);
    ASSERT_EQ(FrameAndShow(h, frame, kW, kH, window), 1);
    // With the whole frame as source, x = 150 of 200 would fall in a right-hand quadrant, so
    // quadrant 0 here proves that the top-left source is still in use.
    EXPECT_TRUE(Near(Pixel(Pixels(window)[50 * w + 150]), ExpectedDevice(0, Layout::YV12), 2));
    // NaN compares false with everything, so a test for top above bottom would not catch it; it
    // needs a check of its own.
    const RegionRect nan = {std::numeric_limits<float>::quiet_NaN(), 1, 0, 1};
    ASSERT_EQ(DR_SetRegionRects(h, 0, &nan, nullptr), 1);
    ASSERT_EQ(FrameAndShow(h, frame, kW, kH, window), 1);
    EXPECT_TRUE(Near(Pixel(Pixels(window)[50 * w + 150]), ExpectedDevice(0, Layout::YV12), 2));
    // Clamping gives top 0, bottom 1, left 0.5 and right 1.
    const RegionRect wide = {-3, 7, 0.5f, 9};
    ASSERT_EQ(DR_SetRegionRects(h, 0, &wide, nullptr), 1); // the right half
    ASSERT_EQ(FrameAndShow(h, frame, kW, kH, window), 1);
    // x = 20 of 200 maps to 0.5 + 0.1 * 0.5 = 0.55 of the frame's width and y = 20 of 100 to 0.2
    // of its height, which is the top-right quadrant, number 1.
    EXPECT_TRUE(Near(Pixel(Pixels(window)[20 * w + 20]), ExpectedDevice(1, Layout::YV12), 2));

    // A right-half destination leaves the left half untouched.
    const DR_HWND fresh = Window(0, 0, 200, 100);
    const RegionRect rightHalf = {0, 1, 0.5f, 1};
    // The null source also drops the right-half source set above: the whole frame is expected in
    // the destination.
    ASSERT_EQ(DR_SetRegionRects(h, 0, nullptr, &rightHalf), 1);
    FrameAndShow(h, frame, kW, kH, fresh);
    ASSERT_EQ(FrameAndShow(h, frame, kW, kH, fresh), 1);
    px = Pixels(fresh);
    for (int y : {1, 50, 98})
        for (int x : {1, 50, 98})
            EXPECT_EQ(px[y * w + x], 0u) << x << "," << y;
    // The destination 0.5 to 1 of a 200 pixel width is columns 100 to 200, so all four quadrants
    // are looked for inside those.
    const winshim::RECT right = {100, 0, 200, 100};
    ExpectQuadrants(fresh, false, Layout::YV12, 2, &right);
}

TEST_F(D3DRendererTest, WindowsAcrossMonitorsAndMaximised)
{
    // The second monitor starts at x = 1920, where the primary one ends, so a window can straddle
    // that edge.
    winshim::testing::AddMonitor({1920, 0, 3840, 1080}, false);
    const DR_PORT h = OpenPort(0x1, 1);
    const std::vector<uint8_t> frame = QuadrantFrame(Layout::YV12, kW, kH);
    // Half on each monitor: each half comes from its own device.
    const DR_HWND across = Window(1820, 100, 200, 100);
    FrameAndShow(h, frame, kW, kH, across);
    ASSERT_EQ(FrameAndShow(h, frame, kW, kH, across), 1);
    ExpectQuadrants(across, false, Layout::YV12, 2);
    // One device for each adapter the window touches, though both belong to the same port.
    EXPECT_EQ(Calls("Direct3D9", "CreateDeviceEx"), 2);

    // Maximised on the primary monitor: one pixel past it on every side
    // counts as the primary monitor only.
    CallRecorder::Clear();
    const DR_PORT m = OpenPort(0x1, 1);
    // Covers x from -1 to 1921, so its column 1920 lies on the second monitor. Taken literally,
    // that one column would bring adapter 1 into use for this port.
    const DR_HWND maximised = Window(-1, -1, 1922, 1082);
    FrameAndShow(m, frame, kW, kH, maximised);
    ASSERT_EQ(FrameAndShow(m, frame, kW, kH, maximised), 1);
    EXPECT_EQ(Calls("Direct3D9", "CreateDeviceEx"), 0) << "the port uses adapter 0's existing device";
    // The zero count above cannot show alone that adapter 1 was left out, since its device already
    // existed. Destroying the first port settles it: if the maximised window used adapter 1, that
    // device would stay alive.
    DR_DestroyPort(h);
    // The port opened first has the first entry; it is taken out because its handle has just been
    // destroyed.
    m_ports.erase(m_ports.begin());
    EXPECT_EQ(d3d9::testing::LiveDevices(), 1) << "adapter 1's device went with the only port using it";
}

// Opening a port checks the display format, but copying a frame is a separate step that refuses
// this layout. The refusal can appear only once a show has given the renderer a window.
TEST_F(D3DRendererTest, YV16PassesTheCheckButEveryFrameIsRefused)
{
    OpenPort(0x10, 1, 0); // the display cannot hold it
    // Switched on after the first attempt, so that the same flags are tried both without and with
    // display support.
    d3d9::testing::SetYV16Supported(true);
    const DR_PORT h = OpenPort(0x10, 1);
    const DR_HWND window = Window(0, 0, 64, 48);
    // Two bytes a pixel, 64 * 48 * 2 = 6144 in all, filled with one value because the picture is
    // never looked at.
    const std::vector<uint8_t> frame(kW * kH * 2, 0x80);
    EXPECT_EQ(DR_InputFrame(h, frame.data(), kW, kH, nullptr), 1); // no window yet: nothing to copy into
    EXPECT_EQ(DR_ShowRegion(h, 0, window), 0);
    // The same call answered 1 before the show. Now there is a window to copy for, so the copy is
    // tried and refused.
    EXPECT_EQ(DR_InputFrame(h, frame.data(), kW, kH, nullptr), 0);
    EXPECT_EQ(DR_ShowRegion(h, 0, window), 0);
}

// Releases the renderer's resources in mid-use and checks that the port recovers without being
// initialised again by the caller.
TEST_F(D3DRendererTest, ReleasedResourcesComeBackWithTheNextFrame)
{
    const DR_PORT h = OpenPort(0x1, 1);
    const DR_HWND window = Window(0, 0, 160, 120);
    const std::vector<uint8_t> frame = QuadrantFrame(Layout::YV12, kW, kH);
    FrameAndShow(h, frame, kW, kH, window);
    ASSERT_EQ(FrameAndShow(h, frame, kW, kH, window), 1);
    const uint8_t one = 1;
    // No other port is open, so releasing this one's resources takes the shared device with it.
    ASSERT_EQ(DR_SetParam(h, 0x401, &one), 1);
    EXPECT_EQ(d3d9::testing::LiveDevices(), 0) << "the last device went";
    // A show alone does not bring the resources back; that takes a frame.
    EXPECT_EQ(DR_ShowRegion(h, 0, window), 0);
    const DR_HWND fresh = Window(0, 0, 160, 120);
    ASSERT_EQ(FrameAndShow(h, frame, kW, kH, fresh), 1) << "Init runs again before the frame";
    ExpectQuadrants(fresh, false, Layout::YV12, 2);
    // One device from before the release and one made when the frame came in after it.
    EXPECT_EQ(Calls("Direct3D9", "CreateDeviceEx"), 2);
}

// The test owns the device and the surface, and the port draws from them. No frame is passed in:
// the surface is the picture, and its last 8 lines must not be shown.
TEST_F(D3DRendererTest, ExternalSurfaceOf1088LinesShows1080)
{
    IDirect3D9Ex *d3d = nullptr;
    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d), D3D_OK);
    const DR_HWND window = Window(0, 0, 192, 108);
    D3DPRESENT_PARAMETERS p;
    // The fields that are not set below have to be zero, since the whole structure is handed to
    // the device creation.
    std::memset(&p, 0, sizeof p);
    p.Windowed = 1;
    IDirect3DDevice9Ex *device = nullptr;
    ASSERT_EQ(d3d->CreateDeviceEx(0, D3DDEVTYPE_HAL, window, 0x44, &p, nullptr, &device), D3D_OK);
    IDirect3DSurface9 *surface = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(1920, 1088, D3DFMT_YV12, D3DPOOL_DEFAULT, &surface, nullptr), D3D_OK);
    // The picture in the first 1080 lines, green padding in the last 8.
    D3DLOCKED_RECT locked;
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
    const std::vector<uint8_t> picture = QuadrantFrame(Layout::YV12, 1920, 1080);
    const Yuv green = ToYuv(Rgb{0, 255, 0});
    auto *bits = static_cast<uint8_t *>(locked.pBits);
    // Surface rows are Pitch bytes apart, which may be more than 1920, while the rows of the
    // packed picture are exactly 1920 apart.
    const int P = locked.Pitch;
    for (int y = 0; y < 1088; ++y)
        for (int x = 0; x < 1920; ++x)
            bits[y * P + x] = y < 1080 ? picture[y * 1920 + x] : green.y;
    for (int plane = 0; plane < 2; ++plane)
        for (int y = 0; y < 544; ++y)
            for (int x = 0; x < 960; ++x)
                bits[1088 * P + plane * (P / 2) * 544 + y * (P / 2) + x] =
                    y < 540 ? picture[1920 * 1080 + plane * 960 * 540 + y * 960 + x] : (plane == 0 ? green.v : green.u);
    // The surface has to be unlocked before it can be drawn from.
    surface->UnlockRect();

    // Opened step by step, because the external-device parameter must be set between creating and
    // initialising the port; it decides which kind of renderer is made.
    const DR_PORT h = DR_CreatePort();
    m_ports.push_back(h);
    const uint8_t one = 1;
    ASSERT_EQ(DR_SetParam(h, DR_PARAM_EXTERNAL_DEVICE, &one), 1);
    ASSERT_EQ(DR_InitPort(h, 0x1, 1, 0), 1);
    ASSERT_EQ(DR_CreateRegion(h, 0, 0), 1);
    ASSERT_EQ(DR_ShowRegionOnSurface(h, 0, window, surface), 1);
    ExpectQuadrants(window, false, Layout::YV12, 2);
    int w = 0;
    const std::vector<uint32_t> px = Pixels(window, &w);
    EXPECT_TRUE(Near(Pixel(px[107 * w + 20]), ExpectedDevice(2, Layout::YV12), 2)) << "no padding in the last row";
    // The port goes first, while the surface and the device it drew with still exist; the test's
    // own references are given back after it.
    DR_DestroyPort(h);
    m_ports.clear();
    surface->Release();
    device->Release();
    d3d->Release();
}

// Passes the same NV12 buffer in repeatedly. A renderer that rearranged the chroma inside the
// caller's buffer would change the second picture and the buffer itself, and both are compared.
TEST_F(D3DRendererTest, Nv12FrameShownTwiceIsTheSameAndUntouched)
{
    const DR_PORT h = OpenPort(0x2, 1);
    const DR_HWND window = Window(0, 0, 128, 96);
    const std::vector<uint8_t> frame = QuadrantFrame(Layout::NV12, kW, kH);
    const std::vector<uint8_t> copy = frame;
    FrameAndShow(h, frame, kW, kH, window);
    ASSERT_EQ(FrameAndShow(h, frame, kW, kH, window), 1);
    const std::vector<uint32_t> first = Pixels(window);
    ASSERT_EQ(FrameAndShow(h, frame, kW, kH, window), 1);
    EXPECT_EQ(Pixels(window), first);
    EXPECT_EQ(frame, copy);
}

// A good frame is shown first, so that the calls below reach a renderer with a window and are
// refused for their arguments rather than for a missing target.
TEST_F(D3DRendererTest, BadInputIsRefusedWithNothingTouched)
{
    const DR_HWND window = Window(0, 0, 64, 48);
    const std::vector<uint8_t> frame = QuadrantFrame(Layout::YV12, kW, kH);
    const DR_PORT h = OpenPort(0x1, 1);
    FrameAndShow(h, frame, kW, kH, window);
    ASSERT_EQ(FrameAndShow(h, frame, kW, kH, window), 1);

    // A crop window leaving its picture.
    DR_SOURCE_WINDOW crop = {kW, kH, 0, 1, 0, 0};
    EXPECT_EQ(DR_InputFrameEx2(h, frame.data(), kW, kH, nullptr, nullptr, &crop), 0);
    crop = {kW, kH, 0, 0, 0, -2};
    EXPECT_EQ(DR_InputFrameEx2(h, frame.data(), kW, kH, nullptr, nullptr, &crop), 0);
    // The same call with the four trailing values at zero is taken, so the two refusals above come
    // from the crop window and not from the frame.
    crop = {kW, kH, 0, 0, 0, 0};
    EXPECT_EQ(DR_InputFrameEx2(h, frame.data(), kW, kH, nullptr, nullptr, &crop), 1);

    // Multi-picture sub-images: too many, no array, no destination.
    const uint8_t one = 1;
    ASSERT_EQ(DR_SetParam(h, 0x411, &one), 1);
    // Each entry is given valid data, size and destination, which leaves the count of 17 as the
    // only reason to refuse.
    std::vector<DR_SUBIMAGE> subs(17, DR_SUBIMAGE{1, nullptr, frame.data(), kW, kH});
    const RegionRect bottom = {0.75f, 1, 0, 1};
    for (DR_SUBIMAGE &s : subs)
        s.destination = &bottom;
    int32_t count = 17;
    EXPECT_EQ(DR_InputFrameEx(h, frame.data(), kW, kH, subs.data(), &count), 0);
    count = -1;
    EXPECT_EQ(DR_InputFrameEx(h, frame.data(), kW, kH, subs.data(), &count), 0);
    count = 1;
    EXPECT_EQ(DR_InputFrameEx(h, frame.data(), kW, kH, nullptr, &count), 0);
    subs[0].destination = nullptr;
    EXPECT_EQ(DR_InputFrameEx(h, frame.data(), kW, kH, subs.data(), &count), 0);
    subs[0].destination = &bottom;
    // The entry is complete again and is accepted, so the refusals left the renderer usable.
    EXPECT_EQ(DR_InputFrameEx(h, frame.data(), kW, kH, subs.data(), &count), 1);

    // Rows of 2W bytes: one row would run past a one-row YV12 surface.
    const DR_PORT rows = OpenPort(0x40000, 1);
    // One row of 2 * 200 = 400 bytes, where a tightly packed YV12 picture of 200 by 1 holds at
    // most 300.
    const std::vector<uint8_t> row(2 * 200, 0x50);
    EXPECT_EQ(DR_InputFrame(rows, row.data(), 200, 1, nullptr), 1);
    // Gives the renderer its window; until then the frame is accepted without being copied, as the
    // line above shows.
    DR_ShowRegion(rows, 0, window);
    EXPECT_EQ(DR_InputFrame(rows, row.data(), 200, 1, nullptr), 0);
    const std::vector<uint8_t> rows2(2 * 200 * 4, 0x50);
    EXPECT_EQ(DR_InputFrame(rows, rows2.data(), 200, 4, nullptr), 1);
}

// Draws the main frame and one sub-image of the same size as a single picture: the frame in the
// top half of the window, the sub-image in the bottom half.
TEST_F(D3DRendererTest, MultiPictureCompositeShowsTheSubImageBelow)
{
    const DR_PORT h = OpenPort(0x1, 1);
    const uint8_t one = 1;
    ASSERT_EQ(DR_SetParam(h, 0x411, &one), 1);
    const DR_HWND window = Window(0, 0, 100, 200);
    const std::vector<uint8_t> frame = QuadrantFrame(Layout::YV12, kW, kH);
    // A uniform blue sub-image of the frame's size, as a bottom strip.
    std::vector<uint8_t> blue(frame.size());
    const Yuv b = ToYuv(Rgb{0, 0, 255});
    // YV12 order: luma fills bytes 0 to 3071, V the next 768 up to 3839 and U the last 768 up to
    // 4607.
    std::fill(blue.begin(), blue.begin() + kW * kH, b.y);
    std::fill(blue.begin() + kW * kH, blue.begin() + kW * kH * 5 / 4, b.v);
    std::fill(blue.begin() + kW * kH * 5 / 4, blue.end(), b.u);
    const RegionRect bottom = {0.5f, 1, 0, 1};
    DR_SUBIMAGE sub = {1, &bottom, blue.data(), kW, kH};
    int32_t count = 1;
    // Two passes, because the first show has no swap chain yet. Its result is ignored and the show
    // after the loop is the one checked.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(DR_InputFrameEx(h, frame.data(), kW, kH, &sub, &count), 1);
        DR_ShowRegion(h, 0, window);
    }
    ASSERT_EQ(DR_ShowRegion(h, 0, window), 1);
    const winshim::RECT top = {0, 0, 100, 100};
    ExpectQuadrants(window, false, Layout::YV12, 2, &top);
    int w = 0;
    const std::vector<uint32_t> px = Pixels(window, &w);
    // Compared with the colour computed back from the YUV value, since blue does not survive the
    // conversion both ways exactly.
    EXPECT_TRUE(Near(Pixel(px[150 * w + 50]), DeviceRgb(b), 2));
}

} // namespace

namespace {

// R5G6B5 pixels of one colour.
std::vector<uint8_t> Rgb565(int w, int h, uint16_t value)
{
    // Widened before the multiplication, so that the size is not computed in int.
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 2);
    for (size_t i = 0; i < out.size(); i += 2) {
        // Low byte first: 0xF800 is stored as 00 F8.
        out[i] = static_cast<uint8_t>(value);
        out[i + 1] = static_cast<uint8_t>(value >> 8);
    }
    return out;
}

// An overlay stays on the picture when a later frame brings no sub-images, and it must come from
// the renderer's own copy, because the caller may have reused the buffer by then.
TEST_F(D3DRendererTest, OverlayKeepsItsLastPictureAndNeverRereadsOldData)
{
    const DR_PORT h = OpenPort(0x1, 1);
    const DR_HWND window = Window(0, 0, 128, 96);
    const std::vector<uint8_t> frame = QuadrantFrame(Layout::YV12, kW, kH);
    std::vector<uint8_t> overlay = Rgb565(16, 16, 0xF800); // red
    // A quarter of 128 by 96 is 32 by 24 pixels, so the pixel (10, 10) probed below lies inside
    // the overlay.
    const RegionRect corner = {0, 0.25f, 0, 0.25f};
    DR_SUBIMAGE sub = {1, &corner, overlay.data(), 16, 16};
    int32_t count = 1;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(DR_InputFrameEx(h, frame.data(), kW, kH, &sub, &count), 1);
        DR_ShowRegion(h, 0, window);
    }
    int w = 0;
    // The index uses 128 and not w, because w is filled in by the same expression; the later
    // checks can use w.
    EXPECT_TRUE(Near(Pixel(Pixels(window, &w)[10 * 128 + 10]), Rgb{255, 0, 0}, 2));
    // The caller reuses its buffer; a frame without sub-images must not
    // read it again.
    const std::vector<uint8_t> blue = Rgb565(16, 16, 0x001F);
    // Overwrites the bytes at the address passed in earlier. Reading it again would turn the
    // corner blue.
    std::copy(blue.begin(), blue.end(), overlay.begin()); // in place
    ASSERT_EQ(DR_InputFrame(h, frame.data(), kW, kH, nullptr), 1);
    ASSERT_EQ(DR_ShowRegion(h, 0, window), 1);
    EXPECT_TRUE(Near(Pixel(Pixels(window)[10 * w + 10]), Rgb{255, 0, 0}, 2));
    // A pixel right of x = 64 and below y = 48 shows quadrant 3, so the new frame was drawn and
    // not just the overlay.
    EXPECT_TRUE(Near(Pixel(Pixels(window)[60 * w + 100]), ExpectedDevice(3, Layout::YV12), 2));
}

} // namespace

namespace {

// Without hardware transform and lighting, no device may be made while the secure desktop is
// active. The port has to answer 0 until that ends and then work without being reopened.
TEST_F(D3DRendererTest, SoftwareVertexProcessingMakesNoDeviceOnTheSecureDesktop)
{
    d3d9::testing::SetHardwareTransformAndLighting(false);
    winshim::testing::SetSecureDesktopActive(true);
    const DR_PORT h = OpenPort(0x1, 1);
    const DR_HWND window = Window(0, 0, 128, 96);
    const std::vector<uint8_t> frame = QuadrantFrame(Layout::YV12, kW, kH);
    // This call and the show below only give the renderer a frame and a window; the next frame is
    // the first that needs a device.
    DR_InputFrame(h, frame.data(), kW, kH, nullptr);
    DR_ShowRegion(h, 0, window);
    EXPECT_EQ(DR_InputFrame(h, frame.data(), kW, kH, nullptr), 0);
    EXPECT_EQ(Calls("Direct3D9", "CreateDeviceEx"), 0);
    winshim::testing::SetSecureDesktopActive(false);
    // The same port makes its device now, so the earlier refusal was not remembered as a lasting
    // failure.
    ASSERT_EQ(FrameAndShow(h, frame, kW, kH, window), 1);
    ExpectQuadrants(window, false, Layout::YV12, 2);
}

} // namespace
