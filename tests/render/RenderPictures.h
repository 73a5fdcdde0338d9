#pragma once
// Test pictures for the renderers and their stand-ins: a frame in quadrants
// (red, green / blue, white) in each layout the renderers take, and the
// colours a correct conversion gives, computed here from the formulas.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace renderpictures {

struct Yuv {
    uint8_t y, u, v;
};
struct Rgb {
    int r, g, b;
};

inline uint8_t Clamp8(double v)
{
    return static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::round(v))));
}

// BT.601 video range from full-range RGB.
inline Yuv ToYuv(Rgb c)
{
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    return Yuv{Clamp8(16 + 65.481 * r + 128.553 * g + 24.966 * b), Clamp8(128 - 37.797 * r - 74.203 * g + 112.0 * b),
               Clamp8(128 + 112.0 * r - 93.786 * g - 18.214 * b)};
}

// The device paths (Direct3D stretches, DirectDraw YUV blits).
inline Rgb DeviceRgb(Yuv c)
{
    const double y = 1.1643 * (c.y / 255.0 - 0.0625), u = c.u / 255.0 - 0.5, v = c.v / 255.0 - 0.5;
    return Rgb{Clamp8(255 * (y + 1.5958 * v)), Clamp8(255 * (y - 0.39173 * u - 0.81290 * v)),
               Clamp8(255 * (y + 2.017 * u))};
}

// The software conversion (6-bit fixed point, arithmetic shifts).
inline Rgb SoftwareRgb(Yuv c)
{
    const int y = c.y - 16, u = c.u - 128, v = c.v - 128;
    auto clamp = [](int x) { return std::min(255, std::max(0, x)); };
    return Rgb{clamp((74 * y + 102 * v) >> 6), clamp((74 * y - 25 * u - 52 * v) >> 6), clamp((74 * y + 129 * u) >> 6)};
}

const Rgb kQuadrants[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
inline int QuadrantOf(int x, int y, int width, int height)
{
    return (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
}

inline Yuv QuadrantYuv(int q)
{
    return ToYuv(kQuadrants[q]);
}

enum class Layout { I420, YV12, NV12, UYVY, RGB565 };

// The quadrant frame in a layout: planar chroma of W/2 x H/2, NV12 H/2
// rows of W bytes (W/2 pairs), packed layouts two bytes a pixel.
inline std::vector<uint8_t> QuadrantFrame(Layout layout, int w, int h)
{
    const int cw = w / 2, ch = h / 2;
    std::vector<uint8_t> out;
    auto chromaAt = [&](int cx, int cy) { return QuadrantYuv(QuadrantOf(cx * 2, cy * 2, w, h)); };
    switch (layout) {
    case Layout::I420:
    case Layout::YV12: {
        out.resize(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out[static_cast<size_t>(y) * w + x] = QuadrantYuv(QuadrantOf(x, y, w, h)).y;
        uint8_t *first = out.data() + static_cast<size_t>(w) * h;
        uint8_t *second = first + static_cast<size_t>(cw) * ch;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                const Yuv c = chromaAt(x, y);
                first[static_cast<size_t>(y) * cw + x] = layout == Layout::I420 ? c.u : c.v;
                second[static_cast<size_t>(y) * cw + x] = layout == Layout::I420 ? c.v : c.u;
            }
        break;
    }
    case Layout::NV12: {
        out.resize(static_cast<size_t>(w) * h + static_cast<size_t>(w) * ch);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out[static_cast<size_t>(y) * w + x] = QuadrantYuv(QuadrantOf(x, y, w, h)).y;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x + 1 < w; x += 2) {
                const Yuv c = chromaAt(x / 2, y);
                uint8_t *p = out.data() + static_cast<size_t>(w) * h + static_cast<size_t>(y) * w + x;
                p[0] = c.u;
                p[1] = c.v;
            }
        break;
    }
    case Layout::UYVY: {
        out.resize(static_cast<size_t>(w) * h * 2);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x + 1 < w; x += 2) {
                const Yuv c = QuadrantYuv(QuadrantOf(x, y, w, h));
                uint8_t *p = out.data() + (static_cast<size_t>(y) * w + x) * 2;
                p[0] = c.u;
                p[1] = c.y;
                p[2] = c.v;
                p[3] = QuadrantYuv(QuadrantOf(x + 1, y, w, h)).y;
            }
        break;
    }
    case Layout::RGB565: {
        out.resize(static_cast<size_t>(w) * h * 2);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgb c = kQuadrants[QuadrantOf(x, y, w, h)];
                const uint16_t v = static_cast<uint16_t>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
                out[(static_cast<size_t>(y) * w + x) * 2] = static_cast<uint8_t>(v);
                out[(static_cast<size_t>(y) * w + x) * 2 + 1] = static_cast<uint8_t>(v >> 8);
            }
        break;
    }
    }
    return out;
}

// The colour a quadrant shows after each path.
inline Rgb ExpectedDevice(int q, Layout layout)
{
    if (layout == Layout::RGB565) {
        const Rgb c = kQuadrants[q];
        auto expand = [](int v, int bits) { return (v >> (8 - bits)) * 255 / ((1 << bits) - 1); };
        return Rgb{expand(c.r, 5), expand(c.g, 6), expand(c.b, 5)};
    }
    return DeviceRgb(QuadrantYuv(q));
}

inline Rgb ExpectedSoftware(int q)
{
    return SoftwareRgb(QuadrantYuv(q));
}

// A window pixel (blue, green, red, fourth byte) as a colour.
inline Rgb Pixel(uint32_t p)
{
    return Rgb{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

inline bool Near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

inline std::string Text(Rgb c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

} // namespace renderpictures
