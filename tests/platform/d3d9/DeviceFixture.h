#pragma once
// A Direct3D object over one 640 x 480 monitor, devices and swap chains on
// stand-in windows, and drawing onto a swap chain's back buffer.
#include "RenderPictures.h"
#include "d3d9/d3d9.h"
#include "winshim/Window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

class D3D9Fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        winshim::testing::ResetMonitors(640, 480);
        ASSERT_EQ(Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d), D3D_OK);
    }
    void TearDown() override
    {
        if (d3d)
            d3d->Release();
        d3d9::testing::Reset();
        winshim::testing::ResetWindows();
        winshim::testing::ResetMonitors();
        EXPECT_EQ(d3d9::testing::LiveDevices(), 0);
    }

    IDirect3DDevice9Ex *MakeDevice(winshim::HWND window, winshim::UINT adapter = 0, bool autoDepth = false)
    {
        D3DPRESENT_PARAMETERS p;
        std::memset(&p, 0, sizeof p);
        p.Windowed = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.EnableAutoDepthStencil = autoDepth ? 1 : 0;
        p.AutoDepthStencilFormat = autoDepth ? D3DFMT_D16 : D3DFMT_UNKNOWN;
        IDirect3DDevice9Ex *device = nullptr;
        EXPECT_EQ(d3d->CreateDeviceEx(adapter, D3DDEVTYPE_HAL, window, 0x44, &p, nullptr, &device), D3D_OK);
        return device;
    }

    IDirect3DSwapChain9 *MakeChain(IDirect3DDevice9Ex *device, winshim::HWND window)
    {
        D3DPRESENT_PARAMETERS p;
        std::memset(&p, 0, sizeof p);
        p.Windowed = 1;
        p.SwapEffect = D3DSWAPEFFECT_COPY;
        p.hDeviceWindow = window;
        IDirect3DSwapChain9 *chain = nullptr;
        EXPECT_EQ(device->CreateAdditionalSwapChain(&p, &chain), D3D_OK);
        if (chain) {
            EXPECT_GT(p.BackBufferWidth, 0u) << "a size of 0 takes the window's client size";
        }
        return chain;
    }

    // Sets the chain's back buffer as render target 0 and begins a scene.
    void BeginOn(IDirect3DDevice9Ex *device, IDirect3DSwapChain9 *chain)
    {
        IDirect3DSurface9 *back = nullptr;
        ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
        back->Release();
        ASSERT_EQ(device->BeginScene(), D3D_OK);
    }

    // Ends the scene and presents the chain into its window.
    static void EndAndPresent(IDirect3DDevice9Ex *device, IDirect3DSwapChain9 *chain)
    {
        ASSERT_EQ(device->EndScene(), D3D_OK);
        ASSERT_EQ(chain->Present(nullptr, nullptr, 0, nullptr, 0), D3D_OK);
    }

    // A pre-transformed quad over the whole target, white, its texture
    // coordinates from (0, 0) to (1, 1), drawn with the device's state.
    static HRESULT DrawFullQuad(IDirect3DDevice9Ex *device, float width, float height)
    {
        struct Vertex {
            float x, y, z, rhw;
            D3DCOLOR colour;
            float u, v;
        } quad[4] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                     {width, 0, 0, 1, 0xFFFFFFFF, 1, 0},
                     {0, height, 0, 1, 0xFFFFFFFF, 0, 1},
                     {width, height, 0, 1, 0xFFFFFFFF, 1, 1}};
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        return device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
    }

    // A pixel of the window, red, green and blue.
    static renderpictures::Rgb At(winshim::HWND window, int x, int y)
    {
        int w = 0;
        const std::vector<uint32_t> px = winshim::testing::ReadWindowPixels(window, &w);
        return renderpictures::Pixel(px[static_cast<size_t>(y) * w + x]);
    }

    IDirect3D9Ex *d3d = nullptr;
};
