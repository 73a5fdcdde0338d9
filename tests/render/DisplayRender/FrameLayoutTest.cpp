// Frames in their layouts on every drawing path of DisplayRender: Direct3D,
// DirectDraw with YUV surfaces, DirectDraw on 32- and 24-bit displays
// (software conversion) and the GDI fallback. Every frame lies in a buffer
// of exactly its size ending at a page with no access, so a read past it
// faults.
#include "GuardedBuffer.h"
#include "ImageProc/ImageProc.h"
#include "RendererFixture.h"

namespace {

using namespace renderpictures;

enum class Path { Direct3D, DDrawYuv, DDrawRgb32, DDrawRgb24, Gdi };

const Path kPaths[] = {Path::Direct3D, Path::DDrawYuv, Path::DDrawRgb32, Path::DDrawRgb24, Path::Gdi};

struct Format {
    uint32_t flags;
    Layout layout;
    const char *name;
};

const Format kFormats[] = {{0x1, Layout::YV12, "YV12"}, {0x4, Layout::I420, "I420"}, {0x2, Layout::NV12, "NV12"}};

const char *Name(Path path)
{
    switch (path) {
    case Path::Direct3D:
        return "Direct3D";
    case Path::DDrawYuv:
        return "DirectDraw YUV surfaces";
    case Path::DDrawRgb32:
        return "DirectDraw 32-bit display";
    case Path::DDrawRgb24:
        return "DirectDraw 24-bit display";
    default:
        return "GDI";
    }
}

class FrameLayoutTest : public RendererFixture
{
protected:
    // The display devices of a path; the DirectDraw device list is made
    // when the first port of a path opens and goes with its last port.
    static void Devices(Path path)
    {
        if (path == Path::DDrawRgb32 || path == Path::DDrawRgb24)
            RgbDevices(path == Path::DDrawRgb32 ? 32 : 24);
        else if (path == Path::Gdi)
            ddraw::testing::SetDevices({});
        else
            ddraw::testing::UseMonitorDevices();
    }

    DR_PORT PathPort(Path path, uint32_t flags) { return OpenPort(flags, path == Path::Direct3D ? 1 : 2); }

    void ClosePorts()
    {
        for (DR_PORT h : m_ports)
            DR_DestroyPort(h);
        m_ports.clear();
    }

    // The frame from an exact-size buffer, given and shown twice (a
    // Direct3D port copies nothing before its first show has set its
    // window, and that show draws nothing).
    static bool Shown(DR_PORT h, const std::vector<uint8_t> &frame, int w, int hgt, DR_HWND window,
                      const DR_SOURCE_WINDOW *crop = nullptr)
    {
        GuardedBuffer exact(frame);
        if (DR_InputFrameEx2(h, exact.data(), w, hgt, nullptr, nullptr, crop) != 1)
            return false;
        DR_ShowRegion(h, 0, window);
        return DR_InputFrameEx2(h, exact.data(), w, hgt, nullptr, nullptr, crop) == 1 &&
               DR_ShowRegion(h, 0, window) == 1;
    }
};

TEST_F(FrameLayoutTest, EverySizeFromTwoByTwoDrawsOnEveryPathFromExactBuffers)
{
    for (Path path : kPaths) {
        Devices(path);
        for (const Format &f : kFormats) {
            SCOPED_TRACE(std::string(Name(path)) + ", " + f.name);
            const DR_PORT h = PathPort(path, f.flags);
            const DR_HWND window = Window(0, 0, 64, 48);
            for (int w = 2; w <= 33; ++w)
                for (int hgt = 2; hgt <= 17; ++hgt)
                    ASSERT_TRUE(Shown(h, QuadrantFrame(f.layout, w, hgt), w, hgt, window)) << w << "x" << hgt;
        }
        ClosePorts();
    }
}

TEST_F(FrameLayoutTest, QuadrantColoursOnEveryPathByTheFramesFormat)
{
    // Shown one to one: the centres of the quarters and the corner pixels
    // (the last odd column and row take the chroma beside them), within 3
    // of the colours BT.601 video range gives.
    const std::pair<int, int> sizes[] = {{64, 48}, {161, 121}, {33, 17}};
    for (Path path : kPaths) {
        Devices(path);
        for (const Format &f : kFormats)
            for (auto [w, hgt] : sizes) {
                SCOPED_TRACE(std::string(Name(path)) + ", " + f.name + ", " + std::to_string(w) + "x" +
                             std::to_string(hgt));
                const DR_PORT h = PathPort(path, f.flags);
                const DR_HWND window = Window(0, 0, w, hgt);
                ASSERT_TRUE(Shown(h, QuadrantFrame(f.layout, w, hgt), w, hgt, window));
                ExpectQuadrants(window, false, f.layout, 3);
                int width = 0;
                const std::vector<uint32_t> px = Pixels(window, &width);
                const std::pair<int, int> corners[] = {{0, 0}, {w - 1, 0}, {0, hgt - 1}, {w - 1, hgt - 1}};
                for (int q = 0; q < 4; ++q) {
                    const auto [x, y] = corners[q];
                    const Rgb got = Pixel(px[static_cast<size_t>(y) * width + x]);
                    EXPECT_TRUE(Near(got, ExpectedDevice(q, f.layout), 3))
                        << "corner " << x << "," << y << ": " << Text(got);
                }
            }
        ClosePorts();
    }
}

TEST_F(FrameLayoutTest, AYv12WindowOfALargerPictureReadsEachRowFromItsPictureRow)
{
    // A 16 x 12 window at (6, 5) of a 40 x 24 picture whose rows differ;
    // grey chroma, so each shown row is the grey of its picture row.
    const int pw = 40, ph = 24, w = 16, hgt = 12, left = 6, top = 5;
    std::vector<uint8_t> picture(static_cast<size_t>(pw) * ph + 2 * (pw / 2) * (ph / 2), 128);
    auto luma = [](int row) { return static_cast<uint8_t>(40 + 7 * row); };
    for (int r = 0; r < ph; ++r)
        std::fill(picture.begin() + r * pw, picture.begin() + (r + 1) * pw, luma(r));
    const DR_SOURCE_WINDOW crop = {pw, ph, 0, left, 0, top};
    for (Path path : kPaths) {
        SCOPED_TRACE(Name(path));
        Devices(path);
        const DR_PORT h = PathPort(path, 0x1);
        const DR_HWND window = Window(0, 0, w, hgt);
        ASSERT_TRUE(Shown(h, picture, w, hgt, window, &crop));
        int width = 0;
        const std::vector<uint32_t> px = Pixels(window, &width);
        for (int r = 0; r < hgt; ++r) {
            const Rgb want = DeviceRgb(Yuv{luma(top + r), 128, 128});
            for (int x : {0, w / 2, w - 1}) {
                const Rgb got = Pixel(px[static_cast<size_t>(r) * width + x]);
                EXPECT_TRUE(Near(got, want, 3)) << "row " << r << ", column " << x << ": " << Text(got) << " want "
                                                << Text(want);
            }
        }
        ClosePorts();
    }
}

TEST_F(FrameLayoutTest, AWindowOfAQuadrantPictureTakesTheChromaOfItsOwnPlace)
{
    // A 32 x 24 window at (24, 12) of an 80 x 48 quadrant picture holds a
    // part of each quadrant, in the same places; chroma read from anywhere
    // but the window's own place gives other colours. Direct3D takes the
    // window on YV12 frames only; the software conversion on each of its
    // instruction sets.
    const int pw = 80, ph = 48, w = 32, hgt = 24;
    const DR_SOURCE_WINDOW crop = {pw, ph, 0, 24, 0, 12};
    const ImageProc::SimdPath detected = ImageProc::DetectedSimdPath();
    for (Path path : kPaths) {
        Devices(path);
        const bool software = path == Path::DDrawRgb32 || path == Path::DDrawRgb24 || path == Path::Gdi;
        for (const Format &f : kFormats) {
            if (path == Path::Direct3D && f.layout != Layout::YV12)
                continue;
            for (int simd = 0; simd <= (software ? static_cast<int>(detected) : 0); ++simd) {
                const auto level = static_cast<ImageProc::SimdPath>(simd);
                ImageProc::ForceSimdPath(level);
                SCOPED_TRACE(std::string(Name(path)) + ", " + f.name + ", " + ImageProc::SimdPathName(level));
                const DR_PORT h = PathPort(path, f.flags);
                const DR_HWND window = Window(0, 0, w, hgt);
                ASSERT_TRUE(Shown(h, QuadrantFrame(f.layout, pw, ph), w, hgt, window, &crop));
                ExpectQuadrants(window, false, f.layout, 3);
            }
        }
        ClosePorts();
    }
    ImageProc::ForceSimdPath(detected);
}

} // namespace
