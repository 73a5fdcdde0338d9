// The DirectDraw stand-in: the device table, blits that stretch and convert,
// primary surfaces over the windows, lost surfaces and the scan line.
#include "ddraw/ddraw.h"

#include "RenderPictures.h"
#include "winshim/Window.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace renderpictures;
using winshim::DWORD;
using winshim::RECT;

// Tests store the object from Open in dd, and TearDown releases it. Surfaces and clippers are the
// test's own to release, since the live-surface count must be 0 by the end.
class DirectDrawTest : public ::testing::Test
{
protected:
    void SetUp() override { winshim::testing::ResetMonitors(640, 480); }
    void TearDown() override
    {
        if (dd)
            dd->Release();
        ddraw::testing::Reset();
        winshim::testing::ResetWindows();
        winshim::testing::ResetMonitors();
        EXPECT_EQ(ddraw::testing::LiveSurfaces(), 0);
    }

    // A null guid asks for the default device. The caller owns the returned reference and is
    // expected to keep it in dd.
    IDirectDraw7 *Open(winshim::GUID *guid)
    {
        void *out = nullptr;
        EXPECT_EQ(DirectDrawCreateEx(guid, &out, &IID_IDirectDraw7, nullptr), DD_OK);
        return static_cast<IDirectDraw7 *>(out);
    }

    // Needs dd to be open. Without a format the pixel-format flag stays off and the choice is left
    // to DirectDraw. A failure is not asserted here: the caller gets a null surface and can read
    // the reason through result.
    IDirectDrawSurface7 *Plain(DWORD w, DWORD h, const DDPIXELFORMAT *format, HRESULT *result = nullptr)
    {
        DDSURFACEDESC2 desc;
        std::memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (format ? DDSD_PIXELFORMAT : 0);
        desc.dwWidth = w;
        desc.dwHeight = h;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        if (format)
            desc.ddpfPixelFormat = *format;
        IDirectDrawSurface7 *s = nullptr;
        const HRESULT hr = dd->CreateSurface(&desc, &s, nullptr);
        if (result)
            *result = hr;
        return s;
    }

    IDirectDraw7 *dd = nullptr;
};

// The two lists run in parallel: entry i of each describes the same enumerated device.
struct Seen {
    std::vector<winshim::HMONITOR> monitors;
    std::vector<bool> guids;
};

// The callback is a plain function pointer, so the lambda captures nothing and finds the list
// through the context argument. It returns 1 to keep the enumeration going.
Seen Enumerate()
{
    Seen seen;
    DirectDrawEnumerateExA(
        [](winshim::GUID *guid, char *, char *, void *context, winshim::HMONITOR monitor) -> winshim::BOOL {
            auto *s = static_cast<Seen *>(context);
            s->monitors.push_back(monitor);
            s->guids.push_back(guid != nullptr);
            return 1;
        },
        &seen, DDENUM_ATTACHEDSECONDARYDEVICES);
    return seen;
}

DDPIXELFORMAT FourCC(DWORD code)
{
    DDPIXELFORMAT f;
    std::memset(&f, 0, sizeof f);
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_FOURCC;
    f.dwFourCC = code;
    return f;
}

TEST_F(DirectDrawTest, DevicesFollowTheMonitorsOrTheTable)
{
    const winshim::HMONITOR second = winshim::testing::AddMonitor({640, 0, 1280, 480}, false);
    Seen seen = Enumerate();
    ASSERT_EQ(seen.monitors.size(), 2u);
    EXPECT_EQ(seen.monitors[1], second);

    // Starts from 33 copies of the second monitor's device and makes them differ by Data1, from
    // 100 to 132. Entry 0 then loses its GUID and its monitor, and entry 1 becomes a 16-bit device
    // without FourCC codes.
    std::vector<ddraw::testing::DeviceEntry> table(33, ddraw::testing::MonitorDevice(second, 0));
    for (int i = 0; i < 33; ++i)
        table[i].guid.Data1 = 100 + i;
    table[0].hasGuid = false;
    table[0].monitor = 0;
    table[1].bitsPerPixel = 16;
    table[1].fourCCs.clear();
    ddraw::testing::SetDevices(table);
    seen = Enumerate();
    EXPECT_EQ(seen.monitors.size(), 33u);
    EXPECT_FALSE(seen.guids[0]);

    dd = Open(&table[1].guid);
    DDCAPS caps;
    // The size field tells the call which version of the structure it may fill, so it is set
    // beforehand. The rest is read only after the call succeeded.
    caps.dwSize = sizeof caps;
    ASSERT_EQ(dd->GetCaps(&caps, nullptr), DD_OK);
    EXPECT_EQ(caps.dwNumFourCCCodes, 0u);
    DDSURFACEDESC2 mode;
    mode.dwSize = sizeof mode;
    ASSERT_EQ(dd->GetDisplayMode(&mode), DD_OK);
    EXPECT_EQ(mode.ddpfPixelFormat.dwRGBBitCount, 16u);
    // At 16 bits per pixel this mask covers six green bits, 5 to 10, with five bits left on either
    // side for blue and red.
    EXPECT_EQ(mode.ddpfPixelFormat.dwGBitMask, 0x7E0u);
    EXPECT_EQ(mode.dwWidth, 640u);
    const DDPIXELFORMAT yv12 = FourCC(FOURCC_YV12);
    // Starts as success, so the error compared below must have been written by Plain.
    HRESULT hr = DD_OK;
    EXPECT_EQ(Plain(16, 16, &yv12, &hr), nullptr);
    EXPECT_EQ(hr, DDERR_INVALIDPIXELFORMAT) << "the device lists no YV12";
}

// A YV12 picture with four distinct quadrants goes from a system-memory surface through an RGB
// surface onto the primary one. The quadrants make it visible where each part landed.
TEST_F(DirectDrawTest, BlitsConvertStretchAndLandInTheClippersWindow)
{
    winshim::testing::AddMonitor({640, 0, 1280, 480}, false);
    Seen seen = Enumerate();
    ddraw::testing::DeviceEntry device = ddraw::testing::MonitorDevice(seen.monitors[1], 1);
    dd = Open(&device.guid);

    const int W = 32, H = 16;
    const DDPIXELFORMAT yv12 = FourCC(FOURCC_YV12);
    IDirectDrawSurface7 *frame = Plain(W, H, &yv12);
    ASSERT_NE(frame, nullptr);
    DDSURFACEDESC2 desc;
    desc.dwSize = sizeof desc;
    ASSERT_EQ(frame->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    const std::vector<uint8_t> f = QuadrantFrame(Layout::YV12, W, H);
    auto *bits = static_cast<uint8_t *>(desc.lpSurface);
    const int P = desc.lPitch;
    // Rows are copied one at a time because the surface's pitch may exceed the frame's width.
    for (int y = 0; y < H; ++y)
        std::memcpy(bits + y * P, &f[y * W], W);
    // The two chroma planes follow the luma rows with half the pitch and half the height. With a
    // pitch of 40 they would start at bytes 640 and 640 + 20 x 8 = 800, while in the packed frame
    // they start at 512 and 640.
    for (int plane = 0; plane < 2; ++plane)
        for (int y = 0; y < H / 2; ++y)
            std::memcpy(bits + H * P + plane * (P / 2) * (H / 2) + y * (P / 2), &f[W * H + plane * (W / 2) * (H / 2) + y * (W / 2)],
                        W / 2);
    ASSERT_EQ(frame->Unlock(nullptr), DD_OK);

    // Into an RGB surface twice the size.
    IDirectDrawSurface7 *back = Plain(2 * W, 2 * H, nullptr);
    ASSERT_EQ(back->Blt(nullptr, frame, nullptr, DDBLT_WAIT, nullptr), DD_OK);

    // Then onto the primary surface of the second monitor, through a
    // window that straddles both monitors: only its right part is drawn.
    DDSURFACEDESC2 primaryDesc;
    std::memset(&primaryDesc, 0, sizeof primaryDesc);
    primaryDesc.dwSize = sizeof primaryDesc;
    primaryDesc.dwFlags = DDSD_CAPS;
    primaryDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7 *primary = nullptr;
    ASSERT_EQ(dd->CreateSurface(&primaryDesc, &primary, nullptr), DD_OK);
    IDirectDrawClipper *clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    primary->SetClipper(clipper);
    // The window spans x = 576 to 704, so the border between the monitors at 640 cuts it after 64
    // of its 128 columns.
    const winshim::HWND window = winshim::testing::CreateVirtualWindow({640 - 2 * W, 100, 640 + 2 * W, 100 + 2 * H}, true);
    clipper->SetHWnd(0, window);
    RECT part = {-2 * W, 100, 2 * W, 100 + 2 * H}; // the window in the second monitor's coordinates
    // The 64-pixel-wide surface is stretched over the 128 columns of the window. Column 100
    // therefore shows source column 50, in the upper right quadrant, and column 126 in row 29
    // shows the lower right one.
    ASSERT_EQ(primary->Blt(&part, back, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    int w = 0;
    const std::vector<uint32_t> px = winshim::testing::ReadWindowPixels(window, &w);
    EXPECT_EQ(px[5 * w + 10], 0u) << "on the first monitor";
    EXPECT_TRUE(Near(Pixel(px[5 * w + 2 * W + W / 2 + 20]), ExpectedDevice(1, Layout::YV12), 2));
    EXPECT_TRUE(Near(Pixel(px[(2 * H - 3) * w + 4 * W - 2]), ExpectedDevice(3, Layout::YV12), 2));

    // Lost surfaces refuse until restored.
    ddraw::testing::LoseSurfaces();
    EXPECT_EQ(back->Blt(nullptr, frame, nullptr, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(frame->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DDERR_SURFACELOST);
    // Both surfaces were lost, so both must be restored before the blit between them works again.
    EXPECT_EQ(frame->Restore(), DD_OK);
    EXPECT_EQ(back->Restore(), DD_OK);
    EXPECT_EQ(back->Blt(nullptr, frame, nullptr, DDBLT_WAIT, nullptr), DD_OK);
    // One column wider than the 32-pixel source. The rectangle is refused and not cut down to fit.
    const RECT outside = {0, 0, W + 1, H};
    RECT source = outside;
    EXPECT_EQ(back->Blt(nullptr, frame, &source, DDBLT_WAIT, nullptr), DDERR_INVALIDRECT);

    clipper->Release();
    primary->Release();
    back->Release();
    frame->Release();
}

TEST_F(DirectDrawTest, ScanLineMovesAndPassesThroughTheVerticalBlank)
{
    dd = Open(nullptr);
    ddraw::testing::SetScanLineStep(100);
    DWORD line = 0;
    std::vector<DWORD> lines;
    int blanks = 0;
    for (int i = 0; i < 12; ++i) {
        // The line number is kept only on DD_OK. During the vertical blank the call reports that
        // state in its result.
        const HRESULT hr = dd->GetScanLine(&line);
        if (hr == DDERR_VERTICALBLANKINPROGRESS)
            ++blanks;
        else if (hr == DD_OK)
            lines.push_back(line);
    }
    EXPECT_GT(blanks, 0);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], 100u);
    EXPECT_EQ(lines[1], 200u);
}

} // namespace
