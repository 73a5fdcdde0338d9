#pragma once
// Dewarp ports over the Direct3D, D3DX and shader-compiler stand-ins,
// windows to show into, and synthetic fisheye pictures whose colours name
// the point of the picture they were sampled at.
#include "DewarpRender/DewarpPort.h"
#include "DewarpRender/DewarpRender.h"
#include "RenderPictures.h"
#include "callrecorder/CallRecorder.h"
#include "d3d9/d3d9.h"
#include "winshim/Desktop.h"
#include "winshim/Module.h"
#include "winshim/Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace dewarptest {

using renderpictures::Rgb;

// A point of the picture, as fractions 0..1 across and down.
struct Point {
    double u, v;
};

// The I420 picture: luma 128 everywhere, U rising with u and V with v from
// kLow to kLow + kSpan, so that a shown colour names the point sampled
// (chroma samples hold the value of their centres, which linear filtering
// carries between them).
constexpr int kLow = 72, kSpan = 112;
constexpr uint8_t kLuma = 128;

inline std::vector<uint8_t> RampI420(int w, int h)
{
    const int cw = w / 2, ch = h / 2;
    std::vector<uint8_t> f(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch, kLuma);
    uint8_t *u = f.data() + static_cast<size_t>(w) * h, *v = u + static_cast<size_t>(cw) * ch;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            u[y * cw + x] = static_cast<uint8_t>(std::lround(kLow + kSpan * (x + 0.5) / cw));
            v[y * cw + x] = static_cast<uint8_t>(std::lround(kLow + kSpan * (y + 0.5) / ch));
        }
    return f;
}

// The same ramp with interleaved chroma pairs after the luma (format 2).
inline std::vector<uint8_t> RampNv12(int w, int h)
{
    const std::vector<uint8_t> planar = RampI420(w, h);
    const int cw = w / 2, ch = h / 2;
    std::vector<uint8_t> f(planar.begin(), planar.begin() + static_cast<size_t>(w) * h);
    const uint8_t *u = planar.data() + static_cast<size_t>(w) * h, *v = u + static_cast<size_t>(cw) * ch;
    for (int i = 0; i < cw * ch; ++i) {
        f.push_back(u[i]);
        f.push_back(v[i]);
    }
    return f;
}

// The point an I420 ramp colour names, by the shaders' conversion.
inline Point DecodeI420(Rgb c)
{
    const double y = 1.1643 * (kLuma / 255.0 - 0.0625);
    const double u = (c.b / 255.0 - y) / 2.017 + 0.5, v = (c.r / 255.0 - y) / 1.5958 + 0.5;
    return Point{(u * 255 - kLow) / kSpan, (v * 255 - kLow) / kSpan};
}

// The colour the shaders give for a point of the I420 ramp.
inline Rgb RampColour(Point p)
{
    return renderpictures::DeviceRgb(renderpictures::Yuv{
        kLuma, static_cast<uint8_t>(std::lround(kLow + kSpan * p.u)), static_cast<uint8_t>(std::lround(kLow + kSpan * p.v))});
}

// The same ramp as blue, green, red, alpha bytes (format 12): red rises
// with u, green with v, blue is 64.
inline std::vector<uint8_t> RampArgb(int w, int h)
{
    std::vector<uint8_t> f(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &f[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = 64;
            p[1] = static_cast<uint8_t>(std::lround(kLow + kSpan * (y + 0.5) / h));
            p[2] = static_cast<uint8_t>(std::lround(kLow + kSpan * (x + 0.5) / w));
            p[3] = 255;
        }
    return f;
}

inline Point DecodeArgb(Rgb c)
{
    return Point{(c.r - kLow) / static_cast<double>(kSpan), (c.g - kLow) / static_cast<double>(kSpan)};
}

// A pixel of a window.
inline Rgb At(DWR_HWND window, int x, int y)
{
    int w = 0;
    const std::vector<uint32_t> px = winshim::testing::ReadWindowPixels(window, &w);
    return renderpictures::Pixel(px[static_cast<size_t>(y) * w + x]);
}

inline bool Black(Rgb c)
{
    return c.r < 8 && c.g < 8 && c.b < 8;
}

class DewarpFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        winshim::testing::ResetMonitors(1920, 1080);
        CallRecorder::Clear();
    }

    void TearDown() override
    {
        for (DWR_PORT h : m_ports)
            DWR_DestroyPort(h);
        m_ports.clear();
        EXPECT_EQ(d3d9::testing::LiveDevices(), 0) << "every device goes with the last port";
        d3d9::testing::Reset();
        winshim::testing::ShowAllLibraries();
        winshim::testing::SetSecureDesktopActive(false);
        winshim::testing::ResetWindows();
        winshim::testing::ResetMonitors();
    }

    DWR_PORT OpenPort(int32_t format)
    {
        const DWR_PORT h = DWR_CreatePort();
        EXPECT_NE(h, 0u);
        m_ports.push_back(h);
        EXPECT_EQ(DWR_InitPort(h, format, 1), 1);
        return h;
    }

    // A port of the format with region 0 of the mode in the window, the
    // frame given and shown (0 when any step fails).
    DWR_PORT ShownPort(int32_t format, int32_t mode, DWR_HWND window, const std::vector<uint8_t> &frame,
                       uint32_t width, uint32_t height)
    {
        const DWR_PORT port = OpenPort(format);
        const bool shown = DWR_AddRegion(port, window, 0, mode) == 1 &&
                           DWR_InputFrame(port, frame.data(), width, height) == 1 &&
                           DWR_ShowRegion(port, 0, window) == 1;
        EXPECT_TRUE(shown) << "format " << format << ", mode " << mode;
        return shown ? port : 0;
    }

    static DWR_HWND Window(int w, int h, int x = 0, int y = 0)
    {
        return winshim::testing::CreateVirtualWindow({x, y, x + w, y + h}, true);
    }

    static DWR_DEWARP_PARAMS Params(float zoom, float x, float y, float angle = 0)
    {
        return DWR_DEWARP_PARAMS{0, 1, 0, 1, angle, zoom, x, y};
    }

    static int Calls(const std::string &component, const std::string &operation)
    {
        int n = 0;
        for (const CallRecorder::Call &c : CallRecorder::Calls(component))
            n += c.operation == operation;
        return n;
    }

    std::vector<DWR_PORT> m_ports;
};

// Where the views and panoramas of the renderer should sample, written from
// the mappings as they are stated (the test's own account of them).
struct ViewDirection {
    double hCos, hSin, vCos, vSin;
};

// Modes 1 and 2 aimed at (x, y), as the view centre rule gives them.
inline ViewDirection DownwardView(int mode, double x, double y)
{
    const double r = std::hypot(x - 0.5, y - 0.5);
    if (r < 0.001)
        return {1, 0, 1, 0};
    return {(mode == 1 ? 0.5 - y : y - 0.5) / r, (0.5 - x) / r, std::sqrt(0.25 - r * r) / 0.5, r / 0.5};
}

inline ViewDirection SideView(double x, double y)
{
    const double a = std::asin((y - 0.5) / 0.5);
    const double b = std::asin(((x - 0.5) / 0.5) / std::cos(a));
    return {std::cos(b), std::sin(b), std::cos(a), std::sin(a)};
}

// The fisheye point a view pixel (s, r) shows.
inline Point ViewPoint(int mode, double s, double r, double zoom, const ViewDirection &d)
{
    const double across = s - 0.5, down = mode == 1 ? 0.5 - r : r - 0.5;
    const double depth = down * d.vCos + zoom * d.vSin, ahead = zoom * d.vCos - down * d.vSin;
    if (mode == 3) {
        const double east = across * d.hCos + ahead * d.hSin, north = ahead * d.hCos - across * d.hSin;
        const double n = std::sqrt(east * east + depth * depth + north * north);
        return {0.5 * east / n + 0.5, 0.5 * depth / n + 0.5};
    }
    const double n = std::sqrt(across * across + depth * depth + ahead * ahead);
    const double X = 0.5 * across / n, Y = 0.5 * depth / n;
    const double u = X * d.hCos - Y * d.hSin + 0.5, rot = X * d.hSin + Y * d.hCos;
    return {u, mode == 1 ? 0.5 - rot : rot + 0.5};
}

// The panorama pixel (fractions of the window) a fisheye point lies at.
inline Point PanoramaPixel(int mode, Point p, double angle, double radiusY, double cx = 0.5, double cy = 0.5)
{
    if (mode == 8) {
        const double X = cx - (cx - p.u) * 0.5 / std::sqrt(0.25 - (p.v - cy) * (p.v - cy));
        return {X, p.v};
    }
    const double A = p.v - 0.5, B = p.u - 0.5;
    const double phi = std::atan(A / B) - (B < 0 ? 3.14 : 0.0);
    const double X = (1.57 - phi + angle) / 6.28, rho = std::hypot(A, B);
    const double h = (radiusY - rho) * 2 / (0.4 * rho + 0.73);
    return mode == 6 ? Point{X, 1 - h} : Point{1 - X, h};
}

} // namespace dewarptest
