// What the regions show, read back from the windows: the circle and its
// mask, the perspective views and panoramas at sample points against the
// outline mappings, pictures drawn without a shader, external surfaces.
#include "DewarpFixture.h"
#include "GuardedBuffer.h"

#include "d3d9/d3d9.h"

namespace {

using namespace dewarptest;
using renderpictures::Near;
using renderpictures::Text;

using DewarpPictureTest = DewarpFixture;

constexpr int kPicture = 256;
// One 8-bit chroma step is 1/112, about 0.009 of the width, because the ramp spreads kSpan levels
// over the whole picture. The tolerance therefore leaves room for about 1.7 levels of rounding and
// filtering.
constexpr double kTolerance = 0.015; // of the picture's width

// Turns the shown colour back into the point it was sampled at and compares both fractions. It
// only suits the YUV ramps drawn through the shaders' conversion; the ARGB ramp needs DecodeArgb.
// The checks are EXPECTs, so a loop over sample points reports each bad one instead of stopping at
// the first.
void ExpectPoint(Rgb got, Point want, const std::string &where)
{
    const Point p = DecodeI420(got);
    EXPECT_NEAR(p.u, want.u, kTolerance) << where << ": " << Text(got);
    EXPECT_NEAR(p.v, want.v, kTolerance) << where << ": " << Text(got);
}

// Shows the same frame twice, before and after dewarp parameters are set. The window has the
// picture's 4:3 shape, so window fractions and picture fractions agree.
TEST_F(DewarpPictureTest, TheCircleShowsThePictureAndBlacksOutTheRimOnceACropIsSet)
{
    constexpr int kW = 320, kH = 240; // height to width 0.75
    const DWR_PORT port = OpenPort(3);
    const DWR_HWND window = Window(200, 150);
    ASSERT_EQ(DWR_AddRegion(port, window, 0, 0), 1);
    const std::vector<uint8_t> frame = RampI420(kW, kH);
    ASSERT_EQ(DWR_InputFrame(port, frame.data(), kW, kH), 1);
    ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
    ExpectPoint(At(window, 100, 75), {0.5, 0.5}, "centre");
    // By the mask formula below, this pixel lies at hypot(0.45, 0.325) = 0.555 from the centre,
    // outside the radius. Seeing picture here proves that no mask is applied yet.
    ExpectPoint(At(window, 10, 10), {0.05, 10 / 150.0}, "corner, no mask before a crop");

    // The bounds are the full 0..1 in both directions, so the picture keeps its place and the mask
    // is the only change to expect.
    const DWR_DEWARP_PARAMS full = Params(0.005f, 0.5f, 0.5f);
    ASSERT_EQ(DWR_SetDewarpParams(port, 0, &full), 1);
    ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
    // The mask is a circle of the x radius (0.4999) in the picture's own
    // proportions: y is squeezed by the height-to-width ratio.
    for (int y = 2; y < 150; y += 12)
        for (int x = 2; x < 200; x += 12) {
            // Example: pixel (2, 2) gives s = 0.01 and r = 0.013, so d = hypot(0.49, 0.365) = 0.61
            // and it must be black. Pixel (98, 2) gives d = 0.365 and must show the picture.
            // Vertically the distance from the centre is at most 0.375, so the circle never cuts
            // the middle of the top or bottom edge.
            const double s = x / 200.0, r = y / 150.0;
            const double d = std::hypot(s - 0.5, r * 0.75 + 0.125 - 0.5);
            if (std::fabs(d - 0.4999) < 0.01)
                continue; // on the rim
            const Rgb got = At(window, x, y);
            if (d > 0.4999)
                EXPECT_TRUE(Black(got)) << x << "," << y << ": " << Text(got);
            else
                ExpectPoint(got, {s, r}, std::to_string(x) + "," + std::to_string(y));
        }
}

// One view to check: zoom, x and y go into the region's parameters, and the same values feed the
// test's own mapping.
struct ViewCase {
    int mode;
    float zoom, x, y;
};

// Puts a circle and three views on one port, hands over a single frame, then compares each view's
// window with the point that ViewPoint computes for the pixel.
TEST_F(DewarpPictureTest, ViewsShowWhatTheirMappingsName)
{
    const DWR_PORT port = OpenPort(3);
    const DWR_HWND main = Window(200, 200);
    ASSERT_EQ(DWR_AddRegion(port, main, 0, 0), 1);
    const ViewCase cases[] = {{1, 0.2f, 0.65f, 0.4f}, {2, 0.1f, 0.35f, 0.6f}, {3, 0.15f, 0.6f, 0.55f}};
    std::vector<DWR_HWND> windows;
    for (const ViewCase &c : cases) {
        windows.push_back(Window(160, 120));
        // The mode doubles as the region index, which keeps slots 1 to 3 distinct and leaves slot
        // 0 to the circle.
        ASSERT_EQ(DWR_AddRegion(port, windows.back(), static_cast<uint32_t>(c.mode), c.mode), 1);
        const DWR_DEWARP_PARAMS p = Params(c.zoom, c.x, c.y);
        ASSERT_EQ(DWR_SetDewarpParams(port, static_cast<uint32_t>(c.mode), &p), 1) << "mode " << c.mode;
    }
    const std::vector<uint8_t> frame = RampI420(kPicture, kPicture);
    ASSERT_EQ(DWR_InputFrame(port, frame.data(), kPicture, kPicture), 1);
    for (size_t k = 0; k < 3; ++k) {
        const ViewCase &c = cases[k];
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ASSERT_EQ(DWR_ShowRegion(port, static_cast<uint32_t>(c.mode), windows[k]), 1);
        // Modes 1 and 2 share a rule that turns about the picture's centre and then tilts away
        // from the axis. Mode 3 finds the tilt from y first, since the sideways angle from x is
        // divided by the tilt's cosine.
        const ViewDirection d = c.mode == 3 ? SideView(c.x, c.y) : DownwardView(c.mode, c.x, c.y);
        int checked = 0;
        for (int y = 6; y < 120; y += 19)
            for (int x = 6; x < 160; x += 21) {
                // The zoom parameter becomes the distance to the view plane, whose half width is
                // 0.5. For 0.2 that is 7 * 0.2 + 1 = 2.4, so the view reaches atan(0.5 / 2.4),
                // about 12 degrees, to either side; a larger zoom narrows it.
                const Point want = ViewPoint(c.mode, x / 160.0, y / 120.0, 7 * c.zoom + 1, d);
                if (std::hypot(want.u - 0.5, want.v - 0.5) > 0.47)
                    continue; // near the rim and the ends of the ramps
                ExpectPoint(At(windows[k], x, y), want, std::to_string(x) + "," + std::to_string(y));
                ++checked;
            }
        // The grid has 6 rows of 8 points, 48 in all. Without this floor, a mapping that put
        // nearly everything near the rim would skip its points and still pass.
        EXPECT_GT(checked, 20);
    }
}

struct PanoramaCase {
    int mode;
    int width, height;
    float angle; // as given; modes 4 and 5 turn the other way
};

// Works backwards from the views test: it picks points of the fisheye, asks PanoramaPixel where
// each should appear in the window, and reads that pixel.
TEST_F(DewarpPictureTest, PanoramasShowWhatTheOutlineMappingsPlaceThere)
{
    for (const PanoramaCase &c : {PanoramaCase{4, 480, 120, 0.3f}, PanoramaCase{6, 480, 120, 0.5f},
                                  PanoramaCase{8, 320, 180, 0}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        const DWR_PORT port = OpenPort(3);
        const DWR_HWND window = Window(c.width, c.height);
        ASSERT_EQ(DWR_AddRegion(port, window, 0, c.mode), 1);
        const DWR_DEWARP_PARAMS p = Params(0.005f, 0.5f, 0.5f, c.angle);
        ASSERT_EQ(DWR_SetDewarpParams(port, 0, &p), 1);
        const std::vector<uint8_t> frame = RampI420(kPicture, kPicture);
        ASSERT_EQ(DWR_InputFrame(port, frame.data(), kPicture, kPicture), 1);
        ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
        // For mode 4 the sign is flipped before the mapping is used. An angle of 0.3 moves the
        // picture by 0.3 / 6.28 = 0.048 of the width, about 23 pixels of 480, so a wrong sign is
        // far outside the tolerance.
        const double angle = c.mode == 4 ? -c.angle : c.angle;
        int checked = 0;
        // Six radii and 13 angles give 78 candidates. The angle steps reach 1.5 but not a quarter
        // turn, so PanoramaPixel never divides by a zero horizontal offset.
        for (double rho = 0.15; rho < 0.46; rho += 0.06)
            for (double phi = -3.0; phi < 3.1; phi += 0.5) {
                const Point fisheye{0.5 + rho * std::cos(phi), 0.5 + rho * std::sin(phi)};
                // Example for mode 4 with rho = 0.27: the height is (0.4999 - 0.27) * 2 / (0.4 *
                // 0.27 + 0.73) = 0.549, row 66 of 120. Mode 6 is upside down to that, at 0.451,
                // row 54.
                const Point at = PanoramaPixel(c.mode, fisheye, angle, 0.4999);
                // The angle can push a point past the left or right end of the panorama. Such
                // points are dropped, not wrapped round, and those close to an edge go too.
                if (!(at.u > 0.02 && at.u < 0.98 && at.v > 0.02 && at.v < 0.98))
                    continue;
                const int x = static_cast<int>(std::lround(at.u * c.width));
                const int y = static_cast<int>(std::lround(at.v * c.height));
                ExpectPoint(At(window, x, y), fisheye, std::to_string(x) + "," + std::to_string(y));
                ++checked;
            }
        EXPECT_GT(checked, 15);
    }
}

// The RGB ramp as a region shows it unchanged: pixel (x, y) of a w x h
// window names the point (x / w, y / h).
void ExpectUnchanged(DWR_HWND window, int w, int h, const std::string &what)
{
    // The three points differ in their fractions across and down, so a mirrored, turned or
    // transposed picture fails at least one. The expected value comes from the whole pixel number,
    // so the integer division does no harm.
    for (const auto &[x, y] : {std::pair<int, int>{w / 4, h / 4}, {3 * w / 4, h / 2}, {w / 2, 3 * h / 4}}) {
        const Point p = DecodeArgb(At(window, x, y));
        EXPECT_NEAR(p.u, static_cast<double>(x) / w, kTolerance) << what << " at " << x << "," << y;
        EXPECT_NEAR(p.v, static_cast<double>(y) / h, kTolerance) << what << " at " << x << "," << y;
    }
}

TEST_F(DewarpPictureTest, Format12ShowsThePictureUnchangedInEveryModeButNineEvenAfterAShaderRegion)
{
    // Another port draws through a pixel shader on the shared device just
    // before each show.
    const DWR_PORT shaded = OpenPort(3);
    const DWR_HWND shadedWindow = Window(64, 64);
    ASSERT_EQ(DWR_AddRegion(shaded, shadedWindow, 0, 1), 1);
    const std::vector<uint8_t> yuv = RampI420(kPicture, kPicture);
    ASSERT_EQ(DWR_InputFrame(shaded, yuv.data(), kPicture, kPicture), 1);

    const std::vector<uint8_t> argb = RampArgb(kPicture, kPicture);
    for (int mode = 0; mode <= 8; ++mode) {
        ASSERT_EQ(DWR_ShowRegion(shaded, 0, shadedWindow), 1);
        const DWR_HWND window = Window(120, 90);
        ASSERT_NE(ShownPort(12, mode, window, argb, kPicture, kPicture), 0u);
        ExpectUnchanged(window, 120, 90, "mode " + std::to_string(mode));
    }
    // SetUp cleared the recorder, so this counts the whole test: the shaded region is shown nine
    // times but compiled once, and the nine format 12 ports add nothing.
    EXPECT_EQ(Calls("D3DCompiler", "D3DCompile"), 1) << "only the other port's region compiles";
}

TEST_F(DewarpPictureTest, AnotherFormatReplacesTheTextures)
{
    const DWR_HWND window = Window(120, 90);
    const DWR_PORT port = ShownPort(3, 0, window, RampI420(kPicture, kPicture), kPicture, kPicture);
    ASSERT_NE(port, 0u);
    ExpectPoint(At(window, 60, 45), {0.5, 0.5}, "planar");

    // Type 2 is refused on a port without a renderer, but accepted here because the port already
    // has one. The region is kept as well: the next frame is taken and shown without another
    // DWR_AddRegion.
    ASSERT_EQ(DWR_InitPort(port, 12, 2), 1) << "the renderer type counts only the first time";
    const std::vector<uint8_t> argb = RampArgb(kPicture, kPicture);
    ASSERT_EQ(DWR_InputFrame(port, argb.data(), kPicture, kPicture), 1);
    ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
    ExpectUnchanged(window, 120, 90, "after format 12");
}

// Region mode 4 is a panorama for format 3, but with format 2 each pixel must show the picture
// point at the same fractions, such as (40, 30) of 160 x 120 at (0.25, 0.25).
TEST_F(DewarpPictureTest, TwoPlanesShowTheWholePictureInAnyMode)
{
    const DWR_HWND window = Window(160, 120);
    ASSERT_NE(ShownPort(2, 4, window, RampNv12(kPicture, kPicture), kPicture, kPicture), 0u);
    for (const auto &[x, y] : {std::pair<int, int>{40, 30}, {120, 60}, {80, 100}})
        ExpectPoint(At(window, x, y), {x / 160.0, y / 120.0}, "not a panorama");
}

TEST_F(DewarpPictureTest, OddSizedPicturesAreReadInTheirLayoutFromExactBuffers)
{
    // Chroma planes of W/2 x H/2, the second one right after the first:
    // read from buffers of exactly that size ending at a page with no access.
    constexpr int kW = 255, kH = 191;
    const std::vector<uint8_t> i420 = RampI420(kW, kH);
    std::vector<uint8_t> yv12 = i420; // V before U
    // Both halves round down: 48705 luma bytes and two planes of 127 x 95 = 12065, 72835 bytes in
    // all. Rounding up would read past the end of the buffer.
    const size_t luma = static_cast<size_t>(kW) * kH, chroma = static_cast<size_t>(kW / 2) * (kH / 2);
    std::copy(i420.begin() + luma, i420.begin() + luma + chroma, yv12.begin() + luma + chroma);
    std::copy(i420.begin() + luma + chroma, i420.end(), yv12.begin() + luma);
    const std::pair<int32_t, std::vector<uint8_t>> formats[] = {{3, i420}, {1, yv12}, {2, RampNv12(kW, kH)}};
    for (const auto &[format, frame] : formats) {
        SCOPED_TRACE("format " + std::to_string(format));
        const DWR_HWND window = Window(170, 128);
        const DWR_PORT port = OpenPort(format);
        ASSERT_EQ(DWR_AddRegion(port, window, 0, 0), 1);
        GuardedBuffer exact(frame);
        ASSERT_EQ(DWR_InputFrame(port, exact.data(), kW, kH), 1);
        ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
        // Expected points are taken at pixel centres here; the half pixel is only about 0.003 of
        // the width, well inside the tolerance.
        for (const auto &[x, y] : {std::pair<int, int>{85, 64}, {30, 100}, {150, 20}})
            ExpectPoint(At(window, x, y), {(x + 0.5) / 170.0, (y + 0.5) / 128.0},
                        std::to_string(x) + "," + std::to_string(y));
        // Half of 1 rounds down to 0, leaving a chroma plane with no columns, or no rows in the
        // next call. The refusal is about the size alone, as the buffer holds more than enough
        // bytes.
        EXPECT_EQ(DWR_InputFrame(port, exact.data(), 1, kH), 0) << "no chroma";
        EXPECT_EQ(DWR_InputFrame(port, exact.data(), kW, 1), 0) << "no chroma";
    }
}

TEST_F(DewarpPictureTest, ExternalModeShowsTheCallersSurface)
{
    // The caller's own device and a render target in quadrants.
    const DWR_HWND callerWindow = Window(64, 48, 500, 500);
    IDirect3D9Ex *d3d = nullptr;
    ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d), D3D_OK);
    D3DPRESENT_PARAMETERS params = {};
    params.Windowed = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    IDirect3DDevice9Ex *device = nullptr;
    ASSERT_EQ(d3d->CreateDeviceEx(0, D3DDEVTYPE_HAL, callerWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                  nullptr, &device),
              D3D_OK);
    IDirect3DSurface9 *surface = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(64, 48, D3DFMT_A8R8G8B8, 0, 0, 0, &surface, nullptr), D3D_OK);
    // Clear works on the device's current render target, so the surface has to be bound before the
    // quadrants are painted.
    device->SetRenderTarget(0, surface);
    const D3DCOLOR colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    for (int q = 0; q < 4; ++q) {
        // Bit 0 of q picks the right half and bit 1 the lower half: q = 3 gives 32, 24, 64, 48.
        // The readback below uses the same order.
        const winshim::RECT r{q & 1 ? 32 : 0, q & 2 ? 24 : 0, q & 1 ? 64 : 32, q & 2 ? 48 : 24};
        device->Clear(1, &r, D3DCLEAR_TARGET, colours[q], 1, 0);
    }

    const DWR_PORT port = OpenPort(1);
    const uint8_t one = 1;
    ASSERT_EQ(DWR_SetParam(port, DWR_PARAM_EXTERNAL, &one), 1);
    EXPECT_EQ(DWR_InputSurface(port, surface), 0) << "no region yet";
    const DWR_HWND window = Window(128, 96);
    ASSERT_EQ(DWR_AddRegion(port, window, 0, 0), 1);
    EXPECT_EQ(DWR_AddRegion(port, Window(32, 32), 1, 9), 0) << "no hemisphere in external mode";
    EXPECT_EQ(DWR_InputSurface(port, nullptr), 0);
    const std::vector<uint8_t> frame = RampI420(64, 48);
    EXPECT_EQ(DWR_InputFrame(port, frame.data(), 64, 48), 0) << "pictures come from surfaces";
    // The refused calls just above must not keep the region from showing once a surface has been
    // accepted.
    ASSERT_EQ(DWR_InputSurface(port, surface), 1);
    ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
    const Rgb want[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int q = 0; q < 4; ++q) {
        // The window is twice the surface's size, so these are the quadrants' centres, away from
        // the seams where filtering could mix colours.
        const Rgb got = At(window, q & 1 ? 96 : 32, q & 2 ? 72 : 24);
        EXPECT_TRUE(Near(got, want[q], 2)) << "quadrant " << q << ": " << Text(got);
    }
    // The port goes before the surface and device it was given. Emptying m_ports leaves TearDown
    // nothing to destroy again, and the releases below must be done before it expects no live
    // device.
    DWR_DestroyPort(port);
    m_ports.clear();
    surface->Release();
    device->Release();
    d3d->Release();
}

} // namespace
