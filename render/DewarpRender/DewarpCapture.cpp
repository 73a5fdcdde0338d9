// Capturing a region into a BMP or JPG file at a size its display mode
// chooses.
#include "DewarpRender/DewarpRenderer.h"

#include "DewarpRender/DewarpShared.h"
#include "PortSupport/ComRelease.h"
#include "PortSupport/RenderSupport.h"

namespace {

// The picture size of a capture for the display mode and the input size W
// x H; false for none.
bool CaptureSize(int mode, uint32_t W, uint32_t H, uint32_t *w, uint32_t *h)
{
    // A width taken from the input height and cut to a whole number: H = 1080 gives 2119.
    const uint32_t g = static_cast<uint32_t>(H * 3.14 / 1.6);
    switch (mode) {
    case 0:
    case 9:
        *w = W;
        *h = H;
        break;
    // H = 1080 gives 675 x 506, since each division drops its remainder.
    case 1:
    case 2:
    case 3:
        *w = H * 5 / 8;
        *h = *w * 3 / 4;
        break;
    case 4:
    case 6:
        // Tall inputs get fixed sizes, tested from the largest down; below 1536 the size follows
        // g, so H = 1080 gives 4238 x 595.
        if (H >= 2048) {
            *w = 6144;
            *h = 864;
        } else if (H >= 1536) {
            *w = 4096;
            *h = 576;
        } else {
            *w = 2 * g;
            *h = g * 9 / 32;
        }
        break;
    case 5:
    case 7:
        if (H >= 3072) {
            *w = 4096;
            *h = 2304;
        } else if (H >= 2048) {
            *w = 3072;
            *h = 1728;
        } else if (H >= 1536) {
            *w = 2048;
            *h = 1152;
        } else {
            *w = g;
            *h = g * 9 / 16;
        }
        break;
    case 8:
        *w = H;
        *h = H * 9 / 16;
        break;
    default:
        return false;
    }
    // Dropped remainders can bring a small input to zero: H = 1 gives width 0 in mode 1, and the
    // capture is refused.
    return *w > 0 && *h > 0;
}

} // namespace

// Chooses the picture size from the region's mode, then, under the render lock, makes sure of a
// target of that size, has RenderCapture draw into it and saves it to path. Answers 1 on success
// and 0 on any failure.
int32_t CDewarpRender::Capture(uint32_t index, const char *path, int32_t flag)
{
    if (!path || index >= kRegions || !m_regions[index] || !m_device || !m_deviceReady)
        return 0;
    // The region must have been shown: its swap chain and vertex buffer.
    if (!m_swapChains[index] || !m_vertexBuffers[index])
        return 0;
    m_captureFormat = flag == 1 ? D3DXIFF_BMP : D3DXIFF_JPG;
    uint32_t width = 0, height = 0;
    if (!CaptureSize(m_regions[index]->mode, m_width, m_height, &width, &height))
        return 0;
    CAutoLock lock(&CDewarpShared::Instance().RenderLock());
    if (StaleDevice())
        return 0;
    // The target is kept between captures and rebuilt only when the size changes. The stored size
    // is zeroed first, so after a failed rebuild the next capture finds a mismatch and tries
    // again.
    if (width != m_captureSizes[index][0] || height != m_captureSizes[index][1]) {
        ReleaseAndClear(m_captureTargets[index]);
        m_captureSizes[index][0] = m_captureSizes[index][1] = 0;
        if (!CheckProcessMemory(kDewarpDeviceMemoryLimit) ||
            m_device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                    &m_captureTargets[index], nullptr) != D3D_OK) {
            m_captureTargets[index] = nullptr;
            return 0;
        }
        m_captureSizes[index][0] = width;
        m_captureSizes[index][1] = height;
    }
    if (!RenderCapture(index, m_captureTargets[index], width, height))
        return 0;
    if (D3DXSaveTextureToFileA(path, static_cast<D3DXIMAGE_FILEFORMAT>(m_captureFormat), m_captureTargets[index],
                               nullptr) != D3D_OK) {
        DebugPrint("Capture failed \n");
        return 0;
    }
    return 1;
}

// Draws the region into target and then puts back the device's render target and, outside external
// mode, its depth surface. Once these have been fetched there is no early return: failures only
// clear ok, so the restoring code at the end is reached.
bool CDewarpRender::RenderCapture(uint32_t index, IDirect3DTexture9 *target, uint32_t width, uint32_t height)
{
    DewarpRegion *r = m_regions[index];
    if (!RefreshScene(index) || !PrepareShader(index))
        return false;
    IDirect3DSurface9 *level = nullptr, *saved = nullptr, *depth = nullptr, *savedDepth = nullptr;
    if (target->GetSurfaceLevel(0, &level) != D3D_OK)
        return false;
    // In external mode the caller's device draws without a depth buffer.
    if (!m_external &&
        m_device->CreateDepthStencilSurface(width, height, D3DFMT_D16, 0, 0, 1, &depth, nullptr) != D3D_OK) {
        level->Release();
        return false;
    }
    m_device->GetRenderTarget(0, &saved);
    if (!m_external)
        m_device->GetDepthStencilSurface(&savedDepth);
    bool ok = m_device->SetRenderTarget(0, level) == D3D_OK;
    // Direct3D 9 needs a depth surface at least as large as the render target, so this one has the
    // picture's size, not the window's.
    if (depth)
        m_device->SetDepthStencilSurface(depth);
    m_device->SetRenderState(D3DRS_ZENABLE, depth ? D3DZB_TRUE : D3DZB_FALSE);
    m_device->Clear(0, nullptr, D3DCLEAR_TARGET | (depth ? D3DCLEAR_ZBUFFER : 0), 0, 1.0f, 0);
    // With ok false BeginScene is not called, so EndScene below pairs only with a scene that was
    // begun.
    if (ok && m_device->BeginScene() == D3D_OK) {
        ok = BindForDraw(index);
        SetLinearFilters();
        if (ok && m_is3D[index]) {
            CHemisphereScene *scene = m_scenes[index];
            scene->SetAspect(static_cast<float>(width) / static_cast<float>(height));
            ok = scene->Draw();
            // The scene is the region's own, so the window's aspect goes back in even when Draw
            // failed.
            scene->SetAspect(static_cast<float>(r->clientWidth) / static_cast<float>(r->clientHeight));
            for (int i = 0; i < m_textureCount; ++i)
                m_device->SetTexture(static_cast<winshim::DWORD>(i), nullptr);
        } else if (ok) {
            SetConstants(index);
            // The region's vertex buffer is borrowed: filled for the picture's size here and for
            // the client size again after the draw.
            ok = WriteVertexBuffer(index, width, height) &&
                 m_device->SetStreamSource(0, m_vertexBuffers[index], 0, kQuadStride) == D3D_OK &&
                 m_device->SetFVF(kQuadFvf) == D3D_OK &&
                 m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2) == D3D_OK;
            // The write stands before ok so that it also runs after a failed draw; the other way
            // round, the buffer would keep the picture's vertices.
            ok = WriteVertexBuffer(index, r->clientWidth, r->clientHeight) && ok;
        }
        m_device->EndScene();
    } else {
        ok = false;
    }
    if (saved) {
        m_device->SetRenderTarget(0, saved);
        // GetRenderTarget added a reference, which is given back once the surface is bound again.
        saved->Release();
    }
    if (!m_external) {
        // If no depth surface was bound before, savedDepth is null, and setting it unbinds the
        // temporary one before its release.
        m_device->SetDepthStencilSurface(savedDepth);
        ReleaseAndClear(savedDepth);
    }
    ReleaseAndClear(depth);
    level->Release();
    return ok;
}
