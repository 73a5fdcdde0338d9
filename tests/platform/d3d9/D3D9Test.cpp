// The Direct3D 9 stand-in: adapters from the monitors, conversion and
// scaling on the GPU read back through the window's pixels, device state,
// drawing while a GDI context is out, device loss and scripted faults.
#include "d3d9/d3d9.h"

#include "DeviceFixture.h"
#include "RenderPictures.h"
#include "callrecorder/CallRecorder.h"
#include "gdi/Gdi.h"
#include "winshim/Window.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace renderpictures;
using winshim::HWND;
using winshim::RECT;

// Adds a source picture to the shared fixture: a frame with one known colour per quadrant, which
// the tests stretch, present and compare with ExpectQuadrants or single pixels.
class D3D9Test : public D3D9Fixture
{
protected:
    // A plain surface holding the quadrant frame in the layout.
    IDirect3DSurface9 *QuadrantSurface(IDirect3DDevice9Ex *device, D3DFORMAT format, int w, int h)
    {
        IDirect3DSurface9 *surface = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(w, h, format, D3DPOOL_DEFAULT, &surface, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_DISCARD), D3D_OK);
        // The copies below rely on the pitch, not the width, for the place of a row. A multiple of
        // 64 also halves evenly for the YV12 chroma rows.
        EXPECT_EQ(locked.Pitch % 64, 0);
        auto *bits = static_cast<uint8_t *>(locked.pBits);
        const int P = locked.Pitch;
        // The planar formats have h rows of one-byte luma followed by half as many rows of chroma.
        // NV12 interleaves its chroma in rows of the full pitch; YV12 has two separate planes with
        // half the pitch.
        if (format == D3DFMT_YV12 || format == D3DFMT_NV12) {
            const std::vector<uint8_t> f = QuadrantFrame(format == D3DFMT_YV12 ? Layout::YV12 : Layout::NV12, w, h);
            for (int y = 0; y < h; ++y)
                std::memcpy(bits + y * P, &f[y * w], w);
            // The planes keep their order and only the spacing changes. For a 64 by 48 frame with
            // a pitch of 128, the second chroma plane starts at byte 3072 + 32 * 24 = 3840 of the
            // packed frame, but at 6144 + 64 * 24 = 7680 of the surface.
            if (format == D3DFMT_YV12)
                for (int plane = 0; plane < 2; ++plane)
                    for (int y = 0; y < h / 2; ++y)
                        std::memcpy(bits + h * P + plane * (P / 2) * (h / 2) + y * (P / 2),
                                    &f[w * h + plane * (w / 2) * (h / 2) + y * (w / 2)], w / 2);
            else
                for (int y = 0; y < h / 2; ++y)
                    std::memcpy(bits + h * P + y * P, &f[w * h + y * w], w);
        } else {
            // What isn't UYVY is filled as RGB565 here, at two bytes a pixel, so the helper suits
            // only the four formats it names. Another format needs its own branch.
            const std::vector<uint8_t> f = QuadrantFrame(format == D3DFMT_UYVY ? Layout::UYVY : Layout::RGB565, w, h);
            for (int y = 0; y < h; ++y)
                std::memcpy(bits + y * P, &f[y * w * 2], w * 2);
        }
        EXPECT_EQ(surface->UnlockRect(), D3D_OK);
        return surface;
    }

};

// Reads the centre of each quadrant of the area, given in the window's own pixels, and compares it
// with the colour expected after conversion from the layout.
void ExpectQuadrants(HWND window, Layout layout, const RECT &area, int tolerance)
{
    int w = 0, h = 0;
    const std::vector<uint32_t> px = winshim::testing::ReadWindowPixels(window, &w, &h);
    const int aw = area.right - area.left, ah = area.bottom - area.top;
    for (int q = 0; q < 4; ++q) {
        // Bit 0 of q chooses the right column and bit 1 the lower row. In an area of 320 by 240 at
        // the origin, q = 3 reads (240, 180), well away from the blended seams.
        const int x = area.left + (q & 1 ? 3 * aw / 4 : aw / 4), y = area.top + (q & 2 ? 3 * ah / 4 : ah / 4);
        const Rgb got = Pixel(px[y * w + x]), want = ExpectedDevice(q, layout);
        EXPECT_TRUE(Near(got, want, tolerance)) << "quadrant " << q << ": " << Text(got) << " want " << Text(want);
    }
}

TEST_F(D3D9Test, AdaptersFormatsCapsAndIdentifier)
{
    // With this one the adapter count is 2, so the fixture's own monitor is adapter 0 and this is
    // adapter 1, 1280 - 640 = 640 pixels wide. Index 2 is the first that must be refused.
    winshim::testing::AddMonitor({640, 0, 1280, 480}, false);
    EXPECT_EQ(d3d->GetAdapterCount(), 2u);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d->GetAdapterDisplayMode(1, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 640u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d->GetAdapterDisplayMode(2, &mode), D3DERR_INVALIDCALL);
    for (D3DFORMAT f : {D3DFMT_YV12, D3DFMT_NV12, D3DFMT_UYVY, D3DFMT_YUY2, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8})
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_SURFACE, f), D3D_OK);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_SURFACE, D3DFMT_YV16),
              D3DERR_NOTAVAILABLE);
    // The same query gives the opposite answer once the switch is on. ScriptedFailuresAndBusyLocks
    // counts on YV16 being refused, so the setting must not reach that test.
    d3d9::testing::SetYV16Supported(true);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_SURFACE, D3DFMT_YV16), D3D_OK);
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    // Capabilities are asked for again after the switch, since the structure filled before is only
    // a snapshot.
    d3d9::testing::SetHardwareTransformAndLighting(false);
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_FALSE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    d3d9::testing::SetWhqlLevel(7);
    D3DADAPTER_IDENTIFIER9 id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_EQ(id.WHQLLevel, 7u);
}

TEST_F(D3D9Test, StretchConvertsEachFormatAndPresentScalesIntoTheDestination)
{
    // The window spans 330 - 10 by 250 - 10, and the back buffer is expected to take that size,
    // 320 by 240.
    const HWND window = winshim::testing::CreateVirtualWindow({10, 10, 330, 250}, true);
    IDirect3DDevice9Ex *device = MakeDevice(window);
    ASSERT_NE(device, nullptr);
    IDirect3DSwapChain9 *chain = MakeChain(device, window);
    ASSERT_NE(chain, nullptr);
    IDirect3DSurface9 *back = nullptr;
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(back->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 320u);
    EXPECT_EQ(desc.Height, 240u);

    const struct {
        D3DFORMAT format;
        Layout layout;
    } cases[] = {{D3DFMT_YV12, Layout::YV12}, {D3DFMT_NV12, Layout::NV12}, {D3DFMT_UYVY, Layout::UYVY},
                 {D3DFMT_R5G6B5, Layout::RGB565}};
    for (const auto &c : cases) {
        IDirect3DSurface9 *frame = QuadrantSurface(device, c.format, 64, 48);
        // Null rectangles mean the whole surface on both sides, so 64 by 48 grows by 5 in both
        // directions. Conversion to RGB happens in this step; the Present after it only shows the
        // result.
        ASSERT_EQ(device->StretchRect(frame, nullptr, back, nullptr, D3DTEXF_LINEAR), D3D_OK);
        ASSERT_EQ(chain->Present(nullptr, nullptr, window, nullptr, 0), D3D_OK);
        ExpectQuadrants(window, c.layout, RECT{0, 0, 320, 240}, 2);
        frame->Release();
    }

    // A source quadrant fills the back buffer; a right-half destination
    // leaves the left half as it was.
    IDirect3DSurface9 *frame = QuadrantSurface(device, D3DFMT_YV12, 64, 48);
    // This is exactly quadrant 0 of the frame, so the whole back buffer takes a single colour.
    const RECT topLeft = {0, 0, 32, 24};
    ASSERT_EQ(device->StretchRect(frame, &topLeft, back, nullptr, D3DTEXF_LINEAR), D3D_OK);
    // The first window still shows the last frame of the loop. A new one starts with zero pixels,
    // which lets the test tell an untouched left half from a painted one.
    const HWND fresh = winshim::testing::CreateVirtualWindow({10, 10, 330, 250}, true);
    const RECT right = {160, 0, 320, 240};
    ASSERT_EQ(chain->Present(nullptr, &right, fresh, nullptr, 0), D3D_OK);
    int w = 0;
    std::vector<uint32_t> px = winshim::testing::ReadWindowPixels(fresh, &w);
    EXPECT_EQ(px[100 * w + 40], 0u);
    EXPECT_TRUE(Near(Pixel(px[100 * w + 240]), ExpectedDevice(0, Layout::YV12), 2));
    // Column 161 lies just inside the destination's left edge at 160, so this catches a picture
    // that starts too late or blends at its border.
    EXPECT_TRUE(Near(Pixel(px[10 * w + 161]), ExpectedDevice(0, Layout::YV12), 2));

    // Refusals leave the target alone.
    const RECT outside = {0, 0, 65, 48};
    EXPECT_EQ(device->StretchRect(frame, &outside, back, nullptr, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    // The other direction fails too: the RGB back buffer can't be stretched into a YV12 surface.
    EXPECT_EQ(device->StretchRect(back, nullptr, frame, nullptr, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT locked;
    // While the surface is locked it can be neither the source of a stretch nor locked a second
    // time. The failed second lock adds nothing to undo, so one unlock is enough.
    ASSERT_EQ(frame->LockRect(&locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(device->StretchRect(frame, nullptr, back, nullptr, D3DTEXF_LINEAR), D3DERR_INVALIDCALL);
    EXPECT_EQ(frame->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL);
    frame->UnlockRect();
    frame->Release();
    back->Release();
    chain->Release();
    // The surfaces and the chain are gone by now, and the device must still be alive on the test's
    // own reference.
    EXPECT_EQ(d3d9::testing::LiveDevices(), 1);
    device->Release();
}

TEST_F(D3D9Test, SceneAndTargetAreDeviceStateAndDrawingSurvivesAnOpenDC)
{
    const HWND window = winshim::testing::CreateVirtualWindow({0, 0, 100, 80}, true);
    IDirect3DDevice9Ex *device = MakeDevice(window);
    IDirect3DSwapChain9 *chain = MakeChain(device, window);
    IDirect3DSurface9 *back = nullptr, *saved = nullptr;
    chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    // GetRenderTarget hands over a reference, so the old target has to be released as well as set
    // back at the end.
    ASSERT_EQ(device->GetRenderTarget(0, &saved), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // The refused call leaves the first scene open; the draw further down still succeeds inside
    // it.
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL) << "a scene inside a scene";

    winshim::HDC dc = nullptr;
    ASSERT_EQ(back->GetDC(&dc), D3D_OK);
    gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::RGB(0, 0, 255));
    gdi::HGDIOBJ old = gdi::SelectObject(dc, pen);
    gdi::MoveToEx(dc, 0, 10, nullptr);
    gdi::LineTo(dc, 100, 10);
    // The old pen goes back in first because GDI doesn't delete an object that is still selected
    // into a context.
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(pen);

    // A red line by the device while the context is out.
    IDirect3DVertexBuffer9 *vb = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(10240, D3DUSAGE_WRITEONLY, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT,
                                         &vb, nullptr),
              D3D_OK);
    // XYZRHW positions are already in target pixels and skip the transforms. Four floats and a
    // colour make 20 bytes, the stride passed to SetStreamSource.
    struct Vertex {
        float x, y, z, rhw;
        uint32_t colour;
    } line[2] = {{5, 40, 1, 1, 0xFFFF0000}, {95, 40, 1, 1, 0xFFFF0000}};
    void *data = nullptr;
    ASSERT_EQ(vb->Lock(0, sizeof line, &data, 0), D3D_OK);
    std::memcpy(data, line, sizeof line);
    vb->Unlock();
    device->SetStreamSource(0, vb, 0, 20);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // The context is released only after this draw. Both lines must reach the window, so neither
    // the drawing through GDI nor the release may overwrite the other's pixels.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_LINELIST, 0, 1), D3D_OK);
    ASSERT_EQ(back->ReleaseDC(dc), D3D_OK);

    ASSERT_EQ(device->EndScene(), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, 0, 1), D3DERR_INVALIDCALL) << "outside a scene";
    // The saved target is set back before its reference is dropped, so the back buffer is no
    // longer the device's target when the chain presents it.
    device->SetRenderTarget(0, saved);
    saved->Release();
    // A window of 0 means the one the chain was made for.
    ASSERT_EQ(chain->Present(nullptr, nullptr, 0, nullptr, 0), D3D_OK);
    int w = 0;
    const std::vector<uint32_t> px = winshim::testing::ReadWindowPixels(window, &w);
    EXPECT_EQ(px[10 * w + 50] & 0xFFFFFF, 0x0000FFu) << "the GDI line";
    EXPECT_EQ(px[40 * w + 50] & 0xFFFFFF, 0xFF0000u) << "the device line";
    // The line runs from x 5 to 95 and lights columns 5 to 94. Row 41, checked next, shows that
    // it's only one pixel thick.
    EXPECT_EQ(px[40 * w + 95] & 0xFFFFFF, 0u) << "a line list leaves out its end point";
    EXPECT_EQ(px[41 * w + 50] & 0xFFFFFF, 0u);
    vb->Release();
    back->Release();
    chain->Release();
    device->Release();
}

TEST_F(D3D9Test, PresentIsClippedToTheDevicesMonitor)
{
    winshim::testing::AddMonitor({640, 0, 1280, 480}, false);
    // The window covers screen columns 540 to 739, so the monitor border at 640 cuts it exactly in
    // the middle.
    const HWND window = winshim::testing::CreateVirtualWindow({540, 100, 740, 200}, true);
    // The device belongs to adapter 1, the added monitor, so only the right half of its window may
    // be painted.
    IDirect3DDevice9Ex *second = MakeDevice(window, 1);
    IDirect3DSwapChain9 *chain = MakeChain(second, window);
    IDirect3DSurface9 *back = nullptr;
    chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    IDirect3DSurface9 *frame = QuadrantSurface(second, D3DFMT_YV12, 64, 48);
    ASSERT_EQ(second->StretchRect(frame, nullptr, back, nullptr, D3DTEXF_LINEAR), D3D_OK);
    ASSERT_EQ(chain->Present(nullptr, nullptr, 0, nullptr, 0), D3D_OK);
    int w = 0;
    const std::vector<uint32_t> px = winshim::testing::ReadWindowPixels(window, &w);
    EXPECT_EQ(px[20 * w + 50], 0u) << "left half lies on the first monitor";
    // Window column 150 is screen column 690. The colour wanted is that of quadrant 1, top right:
    // clipping hides the left half but doesn't shift or squeeze the picture.
    EXPECT_TRUE(Near(Pixel(px[20 * w + 150]), ExpectedDevice(1, Layout::YV12), 2));
    frame->Release();
    back->Release();
    chain->Release();
    second->Release();
}

TEST_F(D3D9Test, LostDevicesFailHarmlessly)
{
    const HWND window = winshim::testing::CreateVirtualWindow({0, 0, 64, 48}, true);
    // The log is emptied before the first device is made, because its creation is one of the two
    // entries expected at the end.
    CallRecorder::Clear();
    IDirect3DDevice9Ex *device = MakeDevice(window);
    IDirect3DSwapChain9 *chain = MakeChain(device, window);
    IDirect3DSurface9 *back = nullptr;
    chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    // The surfaces have to be made while the device still works; once it's lost, creating one
    // fails like the other calls.
    IDirect3DSurface9 *frame = QuadrantSurface(device, D3DFMT_YV12, 64, 48);

    d3d9::testing::SetDeviceState(0, d3d9::testing::DeviceState::Lost);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->StretchRect(frame, nullptr, back, nullptr, D3DTEXF_LINEAR), D3DERR_DEVICELOST);
    EXPECT_EQ(chain->Present(nullptr, nullptr, 0, nullptr, 0), D3DERR_DEVICELOST);
    EXPECT_EQ(device->BeginScene(), D3DERR_DEVICELOST);
    IDirect3DSurface9 *more = nullptr;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_YV12, D3DPOOL_DEFAULT, &more, nullptr),
              D3DERR_DEVICELOST);
    // In Direct3D a lost device can't be reset yet, while one in this state is waiting for a
    // reset. TestCooperativeLevel tells the two apart by its result.
    d3d9::testing::SetDeviceState(0, d3d9::testing::DeviceState::NotReset);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Comparing all 64 * 48 pixels with zero proves that the failed Present left nothing in the
    // window.
    EXPECT_EQ(winshim::testing::ReadWindowPixels(window), std::vector<uint32_t>(64 * 48, 0u));

    // The failed device and its surfaces are still held here, so a replacement can be made on the
    // same window before the old one is released.
    IDirect3DDevice9Ex *fresh = MakeDevice(window);
    EXPECT_EQ(fresh->TestCooperativeLevel(), D3D_OK) << "a device made after is good";
    // The list must match exactly: the surfaces made and the calls refused in between leave no
    // entries under this name.
    EXPECT_EQ(CallRecorder::Texts("Direct3D9"),
              (std::vector<std::string>{"Direct3D9 CreateDeviceEx(0)", "Direct3D9 CreateDeviceEx(0)"}));
    fresh->Release();
    frame->Release();
    back->Release();
    chain->Release();
    device->Release();
}

TEST_F(D3D9Test, ScriptedFailuresAndBusyLocks)
{
    const HWND window = winshim::testing::CreateVirtualWindow({0, 0, 64, 48}, true);
    // The fault is armed for a single call. The direct creation below uses it up, and MakeDevice
    // then succeeds on the same window.
    d3d9::testing::FailNext("CreateDeviceEx", D3DERR_NOTAVAILABLE);
    D3DPRESENT_PARAMETERS p;
    // The fields left at zero include the back buffer's width and height, which for a windowed
    // device means taking the size of the window.
    std::memset(&p, 0, sizeof p);
    p.Windowed = 1;
    IDirect3DDevice9Ex *device = nullptr;
    EXPECT_EQ(d3d->CreateDeviceEx(0, D3DDEVTYPE_HAL, window, 0x44, &p, nullptr, &device), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device, nullptr);
    device = MakeDevice(window);
    IDirect3DSurface9 *surface = nullptr;
    d3d9::testing::FailNext("CreateOffscreenPlainSurface", E_OUTOFMEMORY);
    EXPECT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_YV12, D3DPOOL_DEFAULT, &surface, nullptr),
              E_OUTOFMEMORY);
    // Exactly the call that just failed, repeated: it succeeds because the scripted fault is
    // spent.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_YV12, D3DPOOL_DEFAULT, &surface, nullptr), D3D_OK);
    IDirect3DSurface9 *yv16 = nullptr;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_YV16, D3DPOOL_DEFAULT, &yv16, nullptr),
              D3DERR_NOTAVAILABLE);
    // Two locks are made to find the surface busy, so the third attempt below is the first to
    // succeed. D3DLOCK_DONOTWAIT makes a busy lock return at once with D3DERR_WASSTILLDRAWING
    // instead of waiting.
    d3d9::testing::SetBusyLocks(2);
    D3DLOCKED_RECT locked;
    EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_DONOTWAIT), D3DERR_WASSTILLDRAWING);
    EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_DONOTWAIT), D3DERR_WASSTILLDRAWING);
    EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_DONOTWAIT), D3D_OK);
    surface->UnlockRect();
    IDirect3DDevice9 *owner = nullptr;
    // GetDevice adds a reference to the device it returns, which is why owner is released
    // separately from device.
    ASSERT_EQ(surface->GetDevice(&owner), D3D_OK);
    // The surface reports its device through the base interface, so the pointer is converted to
    // that type before the two are compared.
    EXPECT_EQ(owner, static_cast<IDirect3DDevice9 *>(device));
    owner->Release();
    surface->Release();
    device->Release();
}

} // namespace
