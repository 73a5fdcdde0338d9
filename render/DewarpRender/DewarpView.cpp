// The views: parameter records, view centres and zooms kept inside the
// circle, the crop, and the outlines with which the main region shows where
// each view looks, their hit test, selection and colours; the hemisphere's
// view parameters.
//
// The constants 1.57, 3.14 and 6.28 (not pi/2, pi and 2 pi) are the
// mappings' own: outlines must lie where the panoramas show.
#include "DewarpRender/DewarpRenderer.h"

#include "PortSupport/ComRelease.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// NaN must be stopped here, because it makes every range comparison false and would slip past
// tests such as "greater than 0.5, refuse".
bool AllFinite(const DWR_DEWARP_PARAMS &p)
{
    const float v[8] = {p.cropLeft, p.cropRight, p.cropTop, p.cropBottom, p.angle, p.zoom, p.centerX, p.centerY};
    return std::all_of(std::begin(v), std::end(v), [](float f) { return std::isfinite(f); });
}

// Cosine and sine of a view's two turns. v tilts it; h turns it around the fisheye axis in modes 1
// and 2, and sideways in mode 3. {1, 0, 1, 0} is no turn.
struct Direction {
    float hCos, hSin, vCos, vSin;
};

// A view plane point (p, q) stays inside the circle with zoom z and the
// direction.
bool EdgeInside(int mode, float p, float q, float z, const Direction &d)
{
    // The ray through the point is tilted by v and scaled to length 0.5; its distance from the
    // centre may reach 0.48, just short of the rim at 0.5. With p = 1, q = 0.5, z = 1 and no turn,
    // n = 1.118 and the distance is 0.224. q counts only by its distance from 0.5, so 0 and 1 give
    // the same answer.
    if (mode == 1 || mode == 2) {
        const double m = p - 0.5, o = -std::fabs(q - 0.5);
        const double A = o * d.vCos + z * d.vSin, C = z * d.vCos - o * d.vSin;
        const double n = std::sqrt(m * m + A * A + C * C);
        const double J = 0.5 * m / n, K = 0.5 * A / n;
        const double L = J * d.hCos - K * d.hSin, M = -(J * d.hSin + K * d.hCos);
        return std::sqrt(L * L + M * M) <= 0.48;
    }
    // The same value as F in ViewToFisheye, the ray's forward part. It must be positive, because a
    // ray pointing backwards would land on the same picture point as one in front.
    if (mode == 3) {
        const double o = p - 0.5, R = z * d.vCos - (q - 0.5) * d.vSin;
        return R * d.hCos - o * d.hSin > 0;
    }
    return true;
}

// A border point (s, r) of a view as a point (u, v) of the fisheye picture
// (fractions of the crop).
void ViewToFisheye(int mode, float s, float r, float z, const Direction &d, double *u, double *v)
{
    // The border point becomes the ray (b, a, z): z is the distance of the view plane, so a larger
    // zoom narrows the view. The ray is turned, scaled to length 0.5 and flattened by dropping its
    // depth. For s = 1, r = 0.5, z = 1 and no turn, u = 0.5 * 0.5 / 1.118 + 0.5 = 0.724 and v =
    // 0.5.
    const double b = s - 0.5, a = mode == 1 ? 0.5 - r : r - 0.5;
    const double D = a * d.vCos + z * d.vSin, C = z * d.vCos - a * d.vSin;
    if (mode == 3) {
        const double E = b * d.hCos + C * d.hSin, F = C * d.hCos - b * d.hSin;
        const double n = std::sqrt(E * E + D * D + F * F);
        *u = 0.5 * E / n + 0.5;
        *v = 0.5 * D / n + 0.5;
        return;
    }
    // Modes 1 and 2 flatten first and then turn by h within the picture; mode 1 counts upwards,
    // hence its flipped r and v.
    const double n = std::sqrt(b * b + D * D + C * C);
    const double X = 0.5 * b / n, Y = 0.5 * D / n;
    *u = X * d.hCos - Y * d.hSin + 0.5;
    *v = mode == 1 ? 0.5 - (X * d.hSin + Y * d.hCos) : X * d.hSin + Y * d.hCos + 0.5;
}

// The direction of (c, d) from the centre as the mappings take it.
double MappingAngle(double c, double d)
{
    // Runs from about -4.71 to 1.57: 0 for a point to the right of the centre, -3.14 for one to
    // the left. The centre itself gives 0 / 0, a NaN that both callers refuse with isfinite.
    return std::atan(c / d) - (d < 0 ? 3.14 : 0.0);
}

} // namespace

// -1 without a main region, which sends the switches on it to their default branch.
int CDewarpRender::MainMode() const
{
    return m_mainIndex >= 0 && m_regions[m_mainIndex] ? m_regions[m_mainIndex]->mode : -1;
}

void CDewarpRender::CircleValues(float *centreX, float *centreY, float *radiusX, float *radiusY) const
{
    *centreX = m_centreX;
    *centreY = m_centreY;
    *radiusX = m_radiusX;
    *radiusY = m_radiusY;
}

// The values are x, y pairs in main-region pixels: top left, top right, bottom right, bottom left.
// Only outline style 1 fills them.
bool CDewarpRender::OutlineBox(uint32_t index, float corners[8]) const
{
    if (index >= kRegions || !m_outlines[index].hasBox)
        return false;
    std::copy(m_outlines[index].box.begin(), m_outlines[index].box.end(), corners);
    return true;
}

// --- view parameters --------------------------------------------------------------------

bool CDewarpRender::SetViewCentre(uint32_t index, float x, float y)
{
    // The index is not checked here. The centre is stored before the later tests, so after a false
    // return the caller must put the old values back, as SetDewarpParams does.
    DewarpRegion *region = m_regions[index];
    const int mode = region->mode;
    const double r = std::sqrt((x - 0.5) * (x - 0.5) + (y - 0.5) * (y - 0.5));
    const float z = region->zoom;
    // A zoomed view needs a margin of 1 / (9z) to the rim: z = 1 allows r up to 0.389, z = 2 up to
    // 0.444. Zoom 0 means none is set; without the exception the division would give infinity and
    // refuse every centre.
    if (z != 0 && r + 1 / (9.0 * z) > 0.5)
        return false;
    region->centreX = x;
    region->centreY = y;
    Direction d{1, 0, 1, 0};
    if (mode == 1 || mode == 2) {
        if (r > 0.5)
            return false;
        // Closer in, the direction from the centre is undefined or unstable, so the view keeps
        // looking straight ahead.
        if (r >= 0.001) {
            // Inverts the projection in ViewToFisheye, where a view's middle lands at r = 0.5 *
            // sin(tilt). In mode 2 the centre (0.8, 0.5) has r = 0.3, giving hCos 0, hSin -1, vCos
            // 0.8 and vSin 0.6.
            d.hCos = static_cast<float>((mode == 1 ? 0.5 - y : y - 0.5) / r);
            d.hSin = static_cast<float>((0.5 - x) / r);
            d.vCos = static_cast<float>(std::sqrt(0.25 - r * r) / 0.5);
            d.vSin = static_cast<float>(r / 0.5);
        }
    } else if (mode == 3) {
        // 0.2304 is 0.48 squared, the same limit as in EdgeInside.
        if ((y - 0.5) * (y - 0.5) + (x - 0.5) * (x - 0.5) > 0.2304)
            return false;
        // The tilt comes first: y depends on it alone, while x is also shortened by its cosine,
        // which has to be divided out before the sideways angle can be taken.
        const double a = std::asin((y - 0.5) / 0.5);
        const double q = ((x - 0.5) / 0.5) / std::cos(a);
        // Written as a negation so that NaN is refused too.
        if (!(q >= -1 && q <= 1))
            return false;
        const double b = std::asin(q);
        d = Direction{static_cast<float>(std::cos(b)), static_cast<float>(std::sin(b)),
                      static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
    }
    // The edges of the view on the side of the circle it looks to.
    std::vector<std::pair<float, float>> edges;
    // Only the outward edges and corner are tested. A centre at (0.7, 0.3) tests the right edge
    // (1, 0.5), the top edge (0.5, 0) and the corner (1, 0); a centre at exactly (0.5, 0.5) tests
    // nothing.
    if (x > 0.5f)
        edges.push_back({1, 0.5f});
    if (x < 0.5f)
        edges.push_back({0, 0.5f});
    if (y > 0.5f)
        edges.push_back({0.5f, 1});
    if (y < 0.5f)
        edges.push_back({0.5f, 0});
    if (x < 0.5f && y < 0.5f)
        edges.push_back({0, 0});
    if (x < 0.5f && y > 0.5f)
        edges.push_back({0, 1});
    if (x > 0.5f && y > 0.5f)
        edges.push_back({1, 1});
    if (y < 0.5f && x > 0.5f)
        edges.push_back({1, 0});
    for (const auto &e : edges)
        if (!EdgeInside(mode, e.first, e.second, z, d))
            return false;
    region->hCos = d.hCos;
    region->hSin = d.hSin;
    region->vCos = d.vCos;
    region->vSin = d.vSin;
    return true;
}

// Measures against the centre stored in the region, so SetViewCentre has to run before it.
bool CDewarpRender::SetZoom(uint32_t index, float setting)
{
    DewarpRegion *region = m_regions[index];
    // Compared as double: the float nearest to 0.6 lies slightly above it, so a setting of 0.6f is
    // refused.
    if (static_cast<double>(setting) > 0.6)
        return false;
    float z = 0;
    if (region->mode >= 1 && region->mode <= 3) {
        if (setting < 0.00001f || setting > 1)
            return false;
        // Maps the setting to a plane distance: 0.3 gives 3.1, and the limit above keeps z below
        // 5.2.
        z = 7 * setting + 1;
    }
    const double r = std::sqrt((region->centreX - 0.5) * (region->centreX - 0.5) +
                               (region->centreY - 0.5) * (region->centreY - 0.5));
    if (z != 0 && r + 1 / (9.0 * z) > 0.5)
        return false;
    const int main = MainMode();
    // With a main region in mode 4 or 6, views near the centre may not zoom far: at r = 0.05 a
    // setting of 0.15 (z = 2.05) passes and 0.2 (z = 2.4) does not.
    if ((main == 4 || main == 6) && r < 0.07 && z > 2.1)
        return false;
    region->zoom = z;
    return true;
}

// One crop serves all regions, whichever region's parameters brought it. The circle is centred in
// it, with radii a hair under half its size: 0.1 to 0.9 gives centre 0.5 and radius 0.3999.
void CDewarpRender::ApplyCrop(float left, float right, float top, float bottom)
{
    left = std::max(left, 0.0f);
    top = std::max(top, 0.0f);
    right = std::min(right, 1.0f);
    bottom = std::min(bottom, 1.0f);
    const float given[4] = {left, right, top, bottom};
    bool same = true;
    for (int i = 0; i < 4; ++i)
        same = same && std::fabs(given[i] - m_crop[i]) <= 0.00001f;
    // An unchanged crop, within 0.00001, must not trigger the scene refresh and the buffer release
    // below.
    if (same) {
        m_radiusX = m_centreX - left - 0.0001f;
        m_radiusY = m_centreY - top - 0.0001f;
        return;
    }
    std::copy(std::begin(given), std::end(given), m_crop);
    m_centreX = (left + right) / 2;
    m_centreY = (top + bottom) / 2;
    m_radiusX = m_centreX - left - 0.0001f;
    m_radiusY = m_centreY - top - 0.0001f;
    for (uint32_t i = 0; i < kRegions; ++i) {
        if (m_regions[i])
            std::copy(std::begin(given), std::end(given), m_regions[i]->crop);
        m_sceneRefresh[i] = true;
    }
    if (m_coexist && m_mainIndex >= 0 && MainMode() != 8) {
        // Corner order is top left, top right, bottom left, bottom right, unlike the outline
        // boxes. The vertex buffer is dropped along with the old corners.
        m_texRects[m_mainIndex] = {left, top, right, top, left, bottom, right, bottom};
        ReleaseAndClear(m_vertexBuffers[m_mainIndex]);
    }
}

int32_t CDewarpRender::SetDewarpParams(uint32_t index, const DWR_DEWARP_PARAMS *params)
{
    if (index >= kRegions || !params || !m_regions[index] || !AllFinite(*params))
        return 0;
    DewarpRegion *region = m_regions[index];
    if (region->mode >= 1 && region->mode <= 3) {
        // Centre and zoom are accepted together or not at all; crop and stored record come later,
        // so a refusal leaves them untouched.
        const DewarpRegion before = *region;
        if (!SetViewCentre(index, params->centerX, params->centerY) || !SetZoom(index, params->zoom)) {
            region->hCos = before.hCos;
            region->hSin = before.hSin;
            region->vCos = before.vCos;
            region->vSin = before.vSin;
            region->zoom = before.zoom;
            region->centreX = before.centreX;
            region->centreY = before.centreY;
            return 0;
        }
    } else if (region->mode >= 4 && region->mode <= 7) {
        // Modes 4 and 5 keep the angle negated. BoxCentre and ToMainPixels read the stored sign,
        // so both must change together with this.
        region->angle = region->mode >= 6 ? params->angle : -params->angle;
    }
    ApplyCrop(params->cropLeft, params->cropRight, params->cropTop, params->cropBottom);
    if (m_params[index])
        *m_params[index] = *params;
    // All outlines, not just this one: the crop's circle and the main region's angle shift every
    // view's outline.
    RecomputeOutlines();
    return 1;
}

int32_t CDewarpRender::GetDewarpParams(uint32_t index, DWR_DEWARP_PARAMS *params)
{
    if (index >= kRegions || !params || !m_regions[index] || !m_params[index])
        return 0;
    // A call for another region may have changed the common crop since this record was stored, so
    // the crop is refreshed from the region, clamped values included.
    DWR_DEWARP_PARAMS &stored = *m_params[index];
    const float *crop = m_regions[index]->crop;
    stored.cropLeft = crop[0];
    stored.cropRight = crop[1];
    stored.cropTop = crop[2];
    stored.cropBottom = crop[3];
    *params = stored;
    return 1;
}

int32_t CDewarpRender::SetViewParam(uint32_t index, int32_t which, float value)
{
    if (index >= kRegions || !m_is3D[index] || !m_scenes[index] || !m_scenes[index]->Camera() || !std::isfinite(value))
        return 0;
    return m_scenes[index]->SetViewParam(which, value) ? 1 : 0;
}

int32_t CDewarpRender::GetViewParam(uint32_t index, int32_t which, float *value)
{
    if (index >= kRegions || !m_is3D[index] || !m_scenes[index])
        return 0;
    return m_scenes[index]->GetViewParam(which, value) ? 1 : 0;
}

// --- outlines -------------------------------------------------------------------------------

void CDewarpRender::RecomputeOutlines()
{
    for (uint32_t i = 0; i < kRegions; ++i)
        if (m_params[i])
            RecomputeOutline(i);
}

bool CDewarpRender::BoxCentre(float x, float y, float *X, float *Y) const
{
    const int main = MainMode();
    const float angle = m_mainIndex >= 0 ? m_regions[m_mainIndex]->angle : 0;
    double bx, by;
    switch (main) {
    case 0:
        bx = x;
        by = y;
        break;
    case 4:
    case 6: {
        const double c = y - 0.5, d = x - 0.5, e = MappingAngle(c, d);
        // The angle around the centre becomes the position across, and the distance from it the
        // height. At angle 0 the point (0.75, 0.5) has e = 0, across = 1.57 / 6.28 = 0.25 and
        // height = 0.5; mode 6 puts it at x 0.25, mode 4 mirrors it to 0.75.
        const double across = (angle + 1.57 - e) / 6.28, height = (0.5 - std::sqrt(c * c + d * d)) * 2;
        bx = main == 4 ? 1 - across : across;
        by = main == 4 ? height : 1 - height;
        break;
    }
    case 8:
        by = y;
        // Stretches each row of the circle to full width. With the centre at (0.5, 0.5), row 0.8
        // has a half chord of 0.4, so x = 0.7 moves to 0.5 + 0.2 * 0.5 / 0.4 = 0.75. Rows 0.5 or
        // more away give no finite value and are refused below.
        bx = m_centreX - (m_centreX - x) * 0.5 / std::sqrt(0.25 - (by - m_centreY) * (by - m_centreY));
        break;
    default: // 5 and 7 have no box
        return false;
    }
    if (!std::isfinite(bx) || !std::isfinite(by))
        return false;
    *X = static_cast<float>(bx);
    *Y = static_cast<float>(by);
    return true;
}

bool CDewarpRender::ToMainPixels(float u, float v, float *x, float *y) const
{
    const int main = MainMode();
    const double W = m_mainWidth, H = m_mainHeight;
    double px, py;
    switch (main) {
    case 0:
        px = u * W;
        py = v * H;
        break;
    case 4:
    case 6: {
        const double A = v - 0.5, B = u - 0.5;
        const double phi = MappingAngle(A, B);
        const double X = (1.57 - phi + m_regions[m_mainIndex]->angle) / 6.28;
        const double rho = std::sqrt(A * A + B * B);
        // Not the linear height of BoxCentre. With m_radiusY = 0.4999, rho = 0.25 gives h = 0.4998
        // / 0.83 = 0.60; below a rho of about 0.112, h exceeds 1 and the bounds test drops the
        // point.
        const double h = (m_radiusY - rho) * 2 / (0.4 * rho + 0.73);
        px = main == 6 ? X * W : (1 - X) * W;
        py = main == 6 ? (1 - h) * H : h * H;
        break;
    }
    case 8: {
        const double Y = v;
        px = (m_centreX - (m_centreX - u) * 0.5 / std::sqrt(0.25 - (Y - m_centreY) * (Y - m_centreY))) * W;
        py = Y * H;
        break;
    }
    default:
        return false;
    }
    if (!std::isfinite(px) || !std::isfinite(py))
        return false;
    // Mode 0 is exempt: RecomputeOutline has already limited u and v to 0..1, and u = 1 lands on W
    // itself.
    if (main != 0 && (px < 0 || px >= W || py < 0 || py >= H))
        return false;
    *x = static_cast<float>(px);
    *y = static_cast<float>(py);
    return true;
}

void CDewarpRender::RecomputeOutline(uint32_t index)
{
    Outline &o = m_outlines[index];
    // Cleared before any test, so a region that no longer qualifies loses its old outline.
    o.points.clear();
    o.hasBox = false;
    const DewarpRegion *region = m_regions[index];
    if (!region || region->mode < 1 || region->mode > 3 || !m_params[index] || !(region->centreX > 0) ||
        !(region->centreY > 0) || m_mainIndex < 0)
        return;
    const float W = static_cast<float>(m_mainWidth), H = static_cast<float>(m_mainHeight);
    if (m_outlineStyle == 1) {
        float X, Y;
        if (!BoxCentre(region->centreX, region->centreY, &X, &Y))
            return;
        // A box reaches 0.05 of the main size each way: centred at (0.5, 0.5) on 1000 by 800
        // pixels it spans (450, 360) to (550, 440).
        o.box = {(X - 0.05f) * W, (Y - 0.05f) * H, (X + 0.05f) * W, (Y - 0.05f) * H,
                 (X + 0.05f) * W, (Y + 0.05f) * H, (X - 0.05f) * W, (Y + 0.05f) * H};
        o.hasBox = true;
        return;
    }
    // A zero size would make the steps below infinite.
    if (m_outlineStyle != 2 || !(W > 0) || !(H > 0))
        return;
    const Direction d{region->hCos, region->hSin, region->vCos, region->vSin};
    std::vector<std::pair<float, float>> border;
    // One point per 20 pixels of main size: a width of 800 gives steps of 0.025. The four loops go
    // round in one direction, top, right, bottom, left, so neighbouring points follow each other
    // in the list.
    const float stepS = 20 / W, stepR = 20 / H;
    for (float s = 0; s < 1; s += stepS)
        border.push_back({s, 0});
    for (float r = 0; r < 1; r += stepR)
        border.push_back({1 - 1 / W, r});
    for (float s = 1 - 1 / W; s >= 0; s -= stepS)
        border.push_back({s, 1 - 1 / H});
    for (float r = 1 - 1 / H; r >= 0; r -= stepR)
        border.push_back({0, r});
    size_t kept = 0;
    for (const auto &p : border) {
        double u, v;
        ViewToFisheye(region->mode, p.first, p.second, region->zoom, d, &u, &v);
        if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1))
            continue;
        // Counts points inside the fisheye picture, including those ToMainPixels then drops, so
        // fewer may be stored.
        if (++kept > kMaxOutlinePoints)
            break;
        float x, y;
        if (ToMainPixels(static_cast<float>(u), static_cast<float>(v), &x, &y)) {
            o.points.push_back(x);
            o.points.push_back(y);
        }
    }
}

D3DCOLOR CDewarpRender::OutlineColour(uint32_t index) const
{
    const uint8_t *c = m_defaultColours[index];
    if (m_userColours) {
        const uint8_t *user = m_userColours[index];
        // Four zero bytes mean "not set", as in a fresh table. {0, 0, 0, 255} gives black, whereas
        // {0, 0, 0, 0} falls back to the default; beyond this test the alpha has no effect, as the
        // result is opaque.
        if (user[0] || user[1] || user[2] || user[3])
            c = user;
    }
    return 0xFF000000u | static_cast<D3DCOLOR>(c[0]) << 16 | static_cast<D3DCOLOR>(c[1]) << 8 | c[2];
}

int32_t CDewarpRender::SetGlobalOption(int32_t value)
{
    // 1 draws boxes and 2 traced borders; any other value leaves every region without an outline.
    m_outlineStyle = value;
    RecomputeOutlines();
    return 1;
}

int32_t CDewarpRender::SetColor(uint32_t index, const DWR_COLOR *colour)
{
    if (!colour || index >= kRegions)
        return 0;
    if (!m_userColours) {
        // The trailing parentheses zero the table, which OutlineColour relies on to recognise
        // regions without a colour of their own.
        m_userColours = new (std::nothrow) uint8_t[kRegions][4]();
        if (!m_userColours)
            return 0;
    }
    m_userColours[index][0] = colour->red;
    m_userColours[index][1] = colour->green;
    m_userColours[index][2] = colour->blue;
    m_userColours[index][3] = colour->alpha;
    return 1;
}

// Takes fractions of the main region. Valid coordinates clear the old selection first, so a miss
// deselects; where outlines overlap, the lowest index wins.
int32_t CDewarpRender::HitTest(float x, float y, int32_t *index)
{
    if (!index || !std::isfinite(x) || !std::isfinite(y))
        return 0;
    const float X = x * m_mainWidth, Y = y * m_mainHeight;
    for (Outline &o : m_outlines)
        o.selected = false;
    for (uint32_t i = 0; i < kRegions; ++i) {
        const Outline &o = m_outlines[i];
        bool inside = false;
        if (m_outlineStyle == 2 && o.points.size() >= 2) {
            // Tests the rectangle around the traced points, not the shape itself, so a hit just
            // outside a curved border still counts.
            float minX = o.points[0], maxX = o.points[0], minY = o.points[1], maxY = o.points[1];
            for (size_t k = 0; k + 1 < o.points.size(); k += 2) {
                minX = std::min(minX, o.points[k]);
                maxX = std::max(maxX, o.points[k]);
                minY = std::min(minY, o.points[k + 1]);
                maxY = std::max(maxY, o.points[k + 1]);
            }
            inside = X >= minX && X <= maxX && Y >= minY && Y <= maxY;
        } else if (m_outlineStyle == 1 && o.hasBox) {
            inside = o.box[0] <= X && X <= o.box[4] && o.box[1] <= Y && Y <= o.box[5];
        }
        if (inside) {
            *index = static_cast<int32_t>(i);
            m_outlines[i].selected = true;
            return 1;
        }
    }
    return 0;
}

int32_t CDewarpRender::Select(uint32_t index)
{
    if (index >= kRegions)
        return 0;
    // Cleared before the outline test, so choosing a region without an outline leaves nothing
    // selected; an index out of range changes nothing.
    for (Outline &o : m_outlines)
        o.selected = false;
    const Outline &o = m_outlines[index];
    if ((m_outlineStyle == 1 && !o.hasBox) || (m_outlineStyle == 2 && o.points.empty()))
        return 0;
    m_outlines[index].selected = true;
    return 1;
}
