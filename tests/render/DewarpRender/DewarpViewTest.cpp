// The view parameters and their limits, the crop, the outlines of the views
// on the main region (boxes against the stated mappings, polygons cut at a
// panorama's seam), hit test, selection, colours, and the hemisphere.
#include "DewarpFixture.h"

#include "DewarpRender/HemisphereScene.h"

namespace {

using namespace dewarptest;
using renderpictures::Near;
using renderpictures::Text;

using DewarpViewTest = DewarpFixture;

// The picture point the hemisphere shows along the camera's line of sight:
// the circle's centre straight down, its edge on the horizon, linear in the
// angle below the horizon; the azimuth turns against the yaw.
Point HemispherePoint(double pitch, double yaw)
{
    // Taking the arcsine of the sine folds a pitch beyond straight down back into range: 2.0
    // becomes about 1.14.
    const double below = std::asin(std::sin(pitch)); // angle of the sight line below the horizon
    // A pitch of pi / 2 gives radius 0, a pitch of 0 gives 0.5, and 0.1 gives about 0.468.
    const double r = 0.5 * (1 - below / (3.14159265 / 2));
    // At yaw 0 the point lies straight above the centre of the picture; at yaw pi / 2 it lies to
    // the left of it.
    return Point{0.5 - std::sin(yaw) * r, 0.5 - std::cos(yaw) * r};
}

TEST_F(DewarpViewTest, ZoomSettingsAndViewCentresStayInsideTheCircle)
{
    const DWR_PORT port = OpenPort(3);
    ASSERT_EQ(DWR_AddRegion(port, Window(80, 60), 1, 1), 1);
    CDewarpRender *r = DewarpRendererForTests(port);
    // This points at the renderer's own region, so the checks below see what each later call
    // changed or left alone.
    const DewarpRegion *view = r->Region(1);
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(view->hCos, 1);
    EXPECT_FLOAT_EQ(view->vCos, 1) << "straight down at the centre";

    struct ZoomCase {
        float setting;
        int32_t accepted;
    };
    // The accepted setting comes first, so the refused ones must leave its zoom in place. The
    // zooms in these tests fit 1 + 7 * setting: 0.59 gives 5.13, and 0.6 would give 5.2.
    for (const ZoomCase &c : {ZoomCase{0.59f, 1}, ZoomCase{0.6f, 0}, ZoomCase{0.000005f, 0}, ZoomCase{1.0f, 0}}) {
        DWR_DEWARP_PARAMS p = Params(c.setting, 0.5f, 0.5f);
        EXPECT_EQ(DWR_SetDewarpParams(port, 1, &p), c.accepted) << c.setting;
        EXPECT_NEAR(view->zoom, 5.13, 1e-5) << "kept after " << c.setting;
    }
    // At zoom 5.13 a centre 0.48 from the middle leaves the circle.
    DWR_DEWARP_PARAMS far = Params(0.59f, 0.98f, 0.5f);
    EXPECT_EQ(DWR_SetDewarpParams(port, 1, &far), 0);
    // A refused call changes nothing: direction and centre are still those of the middle, with no
    // part of the new values taken over.
    EXPECT_FLOAT_EQ(view->hCos, 1);
    EXPECT_FLOAT_EQ(view->hSin, 0);
    EXPECT_FLOAT_EQ(view->centreX, 0.5f);
    // A centre the view can take: the direction the rule gives.
    DWR_DEWARP_PARAMS near = Params(0.2f, 0.65f, 0.4f);
    ASSERT_EQ(DWR_SetDewarpParams(port, 1, &near), 1);
    // The expected direction is worked out by the test's own helper, for mode 1 and the same
    // centre.
    const ViewDirection want = DownwardView(1, 0.65, 0.4);
    EXPECT_NEAR(view->hCos, want.hCos, 1e-5);
    EXPECT_NEAR(view->hSin, want.hSin, 1e-5);
    EXPECT_NEAR(view->vCos, want.vCos, 1e-5);
    EXPECT_NEAR(view->vSin, want.vSin, 1e-5);

    for (int field = 0; field < 8; ++field) {
        DWR_DEWARP_PARAMS p = Params(0.2f, 0.6f, 0.5f);
        // The structure is eight floats in a row, so each field can be reached by index. The other
        // seven values are ordinary ones, which leaves the NaN as the reason for the refusal.
        reinterpret_cast<float *>(&p)[field] = NAN;
        EXPECT_EQ(DWR_SetDewarpParams(port, 1, &p), 0) << "field " << field;
    }
    // Still the centre accepted before the loop, not the 0.6 of the refused calls.
    EXPECT_NEAR(view->centreX, 0.65, 1e-6);
    EXPECT_EQ(DWR_SetDewarpParams(port, 1, nullptr), 0);
    EXPECT_EQ(DWR_SetDewarpParams(port, 2, &near), 0) << "an empty slot";

    // Crop limits outside the picture are not refused but clamped: -0.2 reads back as 0 and 1.3 as
    // 1.
    DWR_DEWARP_PARAMS crop{-0.2f, 1.3f, 0, 1, 0, 0.2f, 0.65f, 0.4f};
    ASSERT_EQ(DWR_SetDewarpParams(port, 1, &crop), 1);
    DWR_DEWARP_PARAMS read{};
    ASSERT_EQ(DWR_GetDewarpParams(port, 1, &read), 1);
    EXPECT_FLOAT_EQ(read.cropLeft, 0);
    EXPECT_FLOAT_EQ(read.cropRight, 1);
    EXPECT_FLOAT_EQ(read.cropTop, 0);
    EXPECT_FLOAT_EQ(read.cropBottom, 1);
    EXPECT_FLOAT_EQ(read.centerX, 0.65f);
    EXPECT_EQ(DWR_GetDewarpParams(port, 1, nullptr), 0);
}

TEST_F(DewarpViewTest, BeneathAPanoramaAViewNearTheMiddleCannotZoomFar)
{
    // The same two views are tried under a panorama and under the plain picture. Only the main
    // region's mode differs, so it must be what refuses zoom 2.4 near the middle.
    for (int main : {4, 0}) {
        const DWR_PORT port = OpenPort(3);
        ASSERT_EQ(DWR_AddRegion(port, Window(200, 50), 0, main), 1);
        ASSERT_EQ(DWR_AddRegion(port, Window(80, 60), 1, 1), 1);
        DWR_DEWARP_PARAMS zoomed = Params(0.2f, 0.55f, 0.5f); // zoom 2.4, 0.05 from the middle
        EXPECT_EQ(DWR_SetDewarpParams(port, 1, &zoomed), main == 4 ? 0 : 1) << "main mode " << main;
        DWR_DEWARP_PARAMS wide = Params(0.1f, 0.55f, 0.5f); // zoom 1.7
        EXPECT_EQ(DWR_SetDewarpParams(port, 1, &wide), 1) << "main mode " << main;
    }
}

// A main region's mode and the angle set on it. The angle is left at 0 for modes 0 and 8, whose
// expected positions do not use it.
struct BoxCase {
    int mainMode;
    float angle; // as given for the main region
};

// Works out by hand where the view's centre falls in the main window for each mode, then compares
// the renderer's box and a hit test at that point with it.
TEST_F(DewarpViewTest, BoxesLieWhereTheMainModesMappingPutsTheViewCentre)
{
    constexpr double W = 400, H = 200, x = 0.6, y = 0.35;
    for (const BoxCase &c : {BoxCase{0, 0}, BoxCase{4, 0.4f}, BoxCase{6, 0.4f}, BoxCase{8, 0}}) {
        SCOPED_TRACE("main mode " + std::to_string(c.mainMode));
        const DWR_PORT port = OpenPort(3);
        ASSERT_EQ(DWR_AddRegion(port, Window(400, 200), 0, c.mainMode), 1);
        ASSERT_EQ(DWR_AddRegion(port, Window(80, 60), 1, 1), 1);
        DWR_DEWARP_PARAMS mainParams = Params(0.005f, 0.5f, 0.5f, c.angle);
        ASSERT_EQ(DWR_SetDewarpParams(port, 0, &mainParams), 1);
        DWR_DEWARP_PARAMS viewParams = Params(0.1f, static_cast<float>(x), static_cast<float>(y));
        ASSERT_EQ(DWR_SetDewarpParams(port, 1, &viewParams), 1);
        // Outline style 1 draws boxes. With style 0 there would be no outline to measure or hit.
        ASSERT_EQ(DWR_SetGlobalOption(port, 1), 1);

        // Mode 4 takes the angle with the opposite sign, mode 6 as it is given.
        const double angle = c.mainMode == 4 ? -c.angle : c.angle;
        double X = x, Y = y;
        // The direction of the view's centre from the middle of the circle. Here cy is -0.15 and
        // dx is 0.1, so e is about -0.983; the 3.14 applies only to centres left of the middle,
        // where atan alone would give the opposite direction.
        const double cy = y - 0.5, dx = x - 0.5, e = std::atan(cy / dx) - (dx < 0 ? 3.14 : 0.0);
        // With angle -0.4, X = 1 - (-0.4 + 1.57 + 0.983) / 6.28, about 0.657. The distance from
        // the middle is about 0.180, so Y is about 0.639: the circle's middle is the lower edge of
        // the panorama.
        if (c.mainMode == 4) {
            X = 1 - (angle + 1.57 - e) / 6.28;
            // Mode 6 runs the other way round in both directions: X = (0.4 + 1.57 + 0.983) / 6.28,
            // about 0.470, and Y about 0.361.
            Y = (0.5 - std::hypot(cy, dx)) * 2;
        } else if (c.mainMode == 6) {
            X = (angle + 1.57 - e) / 6.28;
            // Each row of the circle is stretched to the full width. At y = 0.35 half the row is
            // about 0.477 long, so x = 0.6 moves out to about 0.605, and Y stays as it is.
            Y = 1 - (0.5 - std::hypot(cy, dx)) * 2;
        } else if (c.mainMode == 8) {
            X = 0.5 - (0.5 - x) * 0.5 / std::sqrt(0.25 - (y - 0.5) * (y - 0.5));
        }
        // Four corners in pixels, clockwise from the top left, each 0.05 of the window away from
        // the centre. In mode 0 the centre is at 240, 70, so the box runs from 220 to 260 across
        // and from 60 to 80 down.
        const double want[8] = {(X - 0.05) * W, (Y - 0.05) * H, (X + 0.05) * W, (Y - 0.05) * H,
                                (X + 0.05) * W, (Y + 0.05) * H, (X - 0.05) * W, (Y + 0.05) * H};
        float box[8];
        ASSERT_TRUE(DewarpRendererForTests(port)->OutlineBox(1, box));
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(box[i], want[i], 0.05) << "coordinate " << i;
        int32_t hit = -1;
        // The hit test takes fractions of the window, while the box is in pixels.
        EXPECT_EQ(DWR_HitTestRegion(port, static_cast<float>(X), static_cast<float>(Y), &hit), 1);
        EXPECT_EQ(hit, 1);
    }
    // No box: a view of the circle's centre on a panorama (no direction: atan
    // of 0 / 0), rather than one at no place; any view on modes 5 and 7.
    for (int main : {4, 5, 7}) {
        const DWR_PORT port = OpenPort(3);
        ASSERT_EQ(DWR_AddRegion(port, Window(400, 200), 0, main), 1);
        // The view keeps its starting centre, the middle of the circle.
        ASSERT_EQ(DWR_AddRegion(port, Window(80, 60), 1, 1), 1);
        ASSERT_EQ(DWR_SetGlobalOption(port, 1), 1);
        float box[8];
        EXPECT_FALSE(DewarpRendererForTests(port)->OutlineBox(1, box)) << "main mode " << main;
        int32_t hit = -1;
        EXPECT_EQ(DWR_HitTestRegion(port, 0.5f, 0.5f, &hit), 0);
    }
}

TEST_F(DewarpViewTest, HitTestAndSelection)
{
    const DWR_PORT port = OpenPort(3);
    ASSERT_EQ(DWR_AddRegion(port, Window(200, 200), 0, 0), 1);
    ASSERT_EQ(DWR_AddRegion(port, Window(80, 60), 1, 1), 1);
    ASSERT_EQ(DWR_AddRegion(port, Window(80, 60), 2, 2), 1);
    // With style 1 these give boxes from 0.25 to 0.35 and from 0.65 to 0.75 on both axes, with a
    // gap around 0.5.
    DWR_DEWARP_PARAMS one = Params(0.1f, 0.3f, 0.3f), two = Params(0.1f, 0.7f, 0.7f);
    ASSERT_EQ(DWR_SetDewarpParams(port, 1, &one), 1);
    ASSERT_EQ(DWR_SetDewarpParams(port, 2, &two), 1);
    CDewarpRender *r = DewarpRendererForTests(port);
    int32_t hit = -1;
    EXPECT_EQ(DWR_HitTestRegion(port, 0.3f, 0.3f, &hit), 0) << "style 0: no outlines";
    EXPECT_EQ(DWR_SelectRegion(port, 1), 1) << "style 0 keeps no outline to miss";

    ASSERT_EQ(DWR_SetGlobalOption(port, 1), 1);
    EXPECT_EQ(DWR_HitTestRegion(port, 0.71f, 0.69f, &hit), 1);
    EXPECT_EQ(hit, 2);
    // A hit test is not just a query: it selects the region it finds, and a miss clears the
    // selection.
    EXPECT_TRUE(r->Selected(2));
    EXPECT_FALSE(r->Selected(1));
    EXPECT_EQ(DWR_HitTestRegion(port, 0.5f, 0.5f, &hit), 0) << "between the boxes";
    EXPECT_FALSE(r->Selected(2)) << "the selection is cleared";
    EXPECT_EQ(DWR_HitTestRegion(port, NAN, 0.5f, &hit), 0);

    ASSERT_EQ(DWR_SetGlobalOption(port, 2), 1);
    // Style 2 keeps a polygon of x, y pairs, so more than 8 floats means more points than a box's
    // four corners.
    EXPECT_GT(r->OutlinePoints(1).size(), 8u);
    EXPECT_EQ(DWR_HitTestRegion(port, 0.3f, 0.3f, &hit), 1);
    EXPECT_EQ(hit, 1);
    // Selecting region 2 replaces region 1, which the hit test had just selected.
    EXPECT_EQ(DWR_SelectRegion(port, 2), 1);
    EXPECT_TRUE(r->Selected(2));
    EXPECT_EQ(DWR_SelectRegion(port, 0), 0) << "the main region has no outline";
    EXPECT_FALSE(r->Selected(2)) << "no region stays selected";
    // Region number 32 is refused.
    EXPECT_EQ(DWR_SelectRegion(port, 32), 0);
}

// Pixels of the colour in columns from..to of the window.
int Count(DWR_HWND window, int from, int to, Rgb colour)
{
    // The size comes from the window itself. The caller must keep the columns within the width, as
    // a column beyond it would read the start of the next row.
    int w = 0, h = 0;
    const std::vector<uint32_t> px = winshim::testing::ReadWindowPixels(window, &w, &h);
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = from; x < to; ++x)
            n += Near(renderpictures::Pixel(px[static_cast<size_t>(y) * w + x]), colour, 12);
    return n;
}

TEST_F(DewarpViewTest, OutlinesDrawInTheirColoursAndAreCutAtAPanoramasSeam)
{
    constexpr int W = 480, H = 120;
    const DWR_PORT port = OpenPort(3);
    const DWR_HWND main = Window(W, H);
    ASSERT_EQ(DWR_AddRegion(port, main, 0, 4), 1);
    ASSERT_EQ(DWR_AddRegion(port, Window(80, 60), 1, 1), 1);
    // Aimed below the middle: straight across the panorama's seam.
    DWR_DEWARP_PARAMS p = Params(0.3f, 0.5f, 0.75f);
    ASSERT_EQ(DWR_SetDewarpParams(port, 1, &p), 1);
    ASSERT_EQ(DWR_SetGlobalOption(port, 2), 1);
    // The points lie one after the other as x, y, so the loop steps by two and compares the x of
    // neighbours.
    const std::vector<float> &points = DewarpRendererForTests(port)->OutlinePoints(1);
    bool crosses = false;
    // A jump of more than half the width, 240 pixels, between two neighbouring points can only be
    // the step from one edge of the panorama to the other. Without such a jump the checks below
    // would prove nothing about the cut.
    for (size_t k = 2; k + 1 < points.size(); k += 2)
        crosses = crosses || std::fabs(points[k] - points[k - 2]) > W / 2;
    ASSERT_TRUE(crosses) << "the outline crosses the seam";

    // An I420 frame: 65536 luma bytes followed by 32768 chroma bytes. All of it is set to 128 and
    // the luma is then overwritten with 16. On this black picture the outline is the only coloured
    // thing to count.
    std::vector<uint8_t> frame(256 * 256 * 3 / 2, 128); // black: luma 16, no colour
    std::fill(frame.begin(), frame.begin() + 256 * 256, 16);
    ASSERT_EQ(DWR_InputFrame(port, frame.data(), 256, 256), 1);
    ASSERT_EQ(DWR_ShowRegion(port, 0, main), 1);
    const Rgb red{255, 0, 0}; // region 1's own colour
    // The two parts of the polygon must show in the outer 80 columns on each side. A segment drawn
    // across the seam would also leave red in the middle third, columns 160 to 319.
    EXPECT_GT(Count(main, 0, W / 6, red), 20);
    EXPECT_GT(Count(main, W - W / 6, W, red), 20);
    EXPECT_EQ(Count(main, W / 3, 2 * W / 3, red), 0) << "no line across the panorama";

    const DWR_COLOR green{0, 255, 0, 255};
    ASSERT_EQ(DWR_SetRegionColor(port, 1, &green), 1);
    ASSERT_EQ(DWR_ShowRegion(port, 0, main), 1);
    // The new colour takes effect with the next show, and nothing of the old one remains.
    EXPECT_EQ(Count(main, 0, W, red), 0);
    EXPECT_GT(Count(main, 0, W / 6, Rgb{0, 255, 0}), 20);
}

TEST_F(DewarpViewTest, TheHemisphere)
{
    const DWR_PORT port = OpenPort(3);
    const DWR_HWND window = Window(160, 120);
    ASSERT_EQ(DWR_AddRegion(port, window, 0, 9), 1);
    ASSERT_EQ(DWR_AddRegion(port, Window(80, 60), 1, 1), 1);
    // The camera's starting values are read before anything changes them; the expected picture
    // point and the comparison after the resize depend on them.
    float pitch = 0, yaw = 0, distance = 0, value = 0;
    ASSERT_EQ(DWR_GetViewParam(port, 0, DWR_VIEW_PITCH, &pitch), 1);
    ASSERT_EQ(DWR_GetViewParam(port, 0, DWR_VIEW_YAW, &yaw), 1);
    ASSERT_EQ(DWR_GetViewParam(port, 0, DWR_VIEW_DISTANCE, &distance), 1);
    // View parameter 4 is refused for reading and for writing.
    EXPECT_EQ(DWR_GetViewParam(port, 0, 4, &value), 0);
    EXPECT_EQ(DWR_SetViewParam(port, 0, 4, 1.0f), 0);
    EXPECT_EQ(DWR_SetViewParam(port, 1, DWR_VIEW_PITCH, 1.0f), 0) << "not a hemisphere";
    EXPECT_EQ(DWR_SetViewParam(port, 0, DWR_VIEW_YAW, NAN), 0);

    // Seen from inside, the middle of the window looks along the camera's
    // line of sight, which passes the sphere's centre and meets the sphere
    // where the unit vector of that line points.
    const std::vector<uint8_t> frame = RampI420(256, 256);
    ASSERT_EQ(DWR_InputFrame(port, frame.data(), 256, 256), 1);
    ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
    EXPECT_GT(pitch, 0) << "the camera starts looking down into the picture";
    const Point middle = DecodeI420(At(window, 80, 60));
    const Point want = HemispherePoint(pitch, yaw);
    EXPECT_NEAR(middle.u, want.u, 0.02) << Text(At(window, 80, 60));
    EXPECT_NEAR(middle.v, want.v, 0.02) << Text(At(window, 80, 60));

    CDewarpRender *r = DewarpRendererForTests(port);
    CSceneCamera *camera = r->Scene(0)->Camera();
    EXPECT_FLOAT_EQ(camera->Aspect(), 160.0f / 120.0f);
    // A window of 100 by 200 has an aspect of 0.5, which the camera must hold after the next show.
    winshim::MoveWindow(window, 0, 0, 100, 200, 1);
    ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
    EXPECT_FLOAT_EQ(camera->Aspect(), 0.5f);
    // Compared for exact equality: the resize may change the aspect but must not touch pitch, yaw
    // or distance.
    for (const auto &[which, before] : {std::pair<int, float>{DWR_VIEW_PITCH, pitch}, {DWR_VIEW_YAW, yaw},
                                        {DWR_VIEW_DISTANCE, distance}}) {
        ASSERT_EQ(DWR_GetViewParam(port, 0, which, &value), 1);
        EXPECT_EQ(value, before) << "which " << which;
    }
    ASSERT_EQ(DWR_SetViewParam(port, 0, DWR_VIEW_YAW, 0.8f), 1);
    ASSERT_EQ(DWR_GetViewParam(port, 0, DWR_VIEW_YAW, &value), 1);
    EXPECT_FLOAT_EQ(value, 0.8f);

    // The drawn rings of the first vertex buffer: the bottom pole at the
    // crop's centre, the equator on the crop's rim.
    DWR_DEWARP_PARAMS crop{0.2f, 1.0f, 0.1f, 0.7f, 0, 0.005f, 0.5f, 0.5f};
    ASSERT_EQ(DWR_SetDewarpParams(port, 0, &crop), 1);
    ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
    auto *mesh = dynamic_cast<CHemisphereMesh *>(r->Scene(0)->Model());
    ASSERT_NE(mesh, nullptr);
    void *data = nullptr;
    // A vertex is 32 bytes, or 8 floats, which is why the indices below are multiplied by 8.
    ASSERT_EQ(mesh->VertexBuffer(0)->Lock(0, CHemisphereMesh::kVertices * 32, &data, 0), D3D_OK);
    const auto *v = static_cast<const float *>(data);
    for (int j = 0; j <= 40; ++j) {
        // The mesh has rings of 41 points, so ring 40 is the bottom pole and ring 20 the equator.
        // Point 40 of a ring lies where point 0 does, closing the circle.
        const float *pole = v + (40 * 41 + j) * 8, *equator = v + (20 * 41 + j) * 8;
        EXPECT_NEAR(pole[1], -1, 1e-6);
        // Floats 6 and 7 are the picture coordinates. The crop runs from 0.2 to 1.0 and from 0.1
        // to 0.7, so its centre is at 0.6, 0.4, and all 41 points of the pole must share it.
        EXPECT_NEAR(pole[6], 0.6, 1e-6) << "point " << j;
        EXPECT_NEAR(pole[7], 0.4, 1e-6) << "point " << j;
        const double phi = 2 * 3.14159265 * j / 40;
        EXPECT_NEAR(equator[1], 0, 1e-6);
        // Point 0 lies at 0.6, 0.1, the top of the crop, and point 10, a quarter turn on, at 1.0,
        // 0.4, its right edge.
        EXPECT_NEAR(equator[6], 0.2 + 0.8 * (std::sin(phi) * 0.5 + 0.5), 1e-5) << "point " << j;
        EXPECT_NEAR(equator[7], 0.1 + 0.6 * (-std::cos(phi) * 0.5 + 0.5), 1e-5) << "point " << j;
    }
    mesh->VertexBuffer(0)->Unlock();
}

TEST_F(DewarpViewTest, TheHemisphereShowsTheWholeCircleUpToItsRim)
{
    // Looking just below the horizon, the middle of the window shows a
    // point near the circle's edge, all round.
    const DWR_HWND window = Window(160, 120);
    const std::vector<uint8_t> frame = RampI420(256, 256);
    const DWR_PORT port = ShownPort(3, 9, window, frame, 256, 256);
    ASSERT_NE(port, 0u);
    const float pitch = 0.1f;
    ASSERT_EQ(DWR_SetViewParam(port, 0, DWR_VIEW_PITCH, pitch), 1);
    // The four quarter turns and one eighth reach the rim on each side. Yaw 0 expects about 0.5,
    // 0.032 and yaw pi / 2 about 0.032, 0.5, so a mirrored or turned picture fails.
    for (float yaw : {0.0f, 1.5707964f, 3.1415927f, -1.5707964f, 0.7853982f}) {
        ASSERT_EQ(DWR_SetViewParam(port, 0, DWR_VIEW_YAW, yaw), 1);
        ASSERT_EQ(DWR_ShowRegion(port, 0, window), 1);
        const Point want = HemispherePoint(pitch, yaw);
        // Guards the test itself: pitch 0.1 gives a radius of about 0.468, close to the rim at
        // 0.5.
        ASSERT_GT(std::hypot(want.u - 0.5, want.v - 0.5), 0.46) << "a point of the rim";
        const Point got = DecodeI420(At(window, 80, 60));
        EXPECT_NEAR(got.u, want.u, 0.02) << "yaw " << yaw << ": " << Text(At(window, 80, 60));
        EXPECT_NEAR(got.v, want.v, 0.02) << "yaw " << yaw << ": " << Text(At(window, 80, 60));
    }
}

} // namespace
