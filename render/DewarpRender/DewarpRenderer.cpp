// The fisheye renderer: initialising, the shared device, input pictures,
// regions, showing, drawing in callbacks and device loss.
#include "DewarpRender/DewarpRenderer.h"

#include "DewarpRender/DewarpShader.h"
#include "DewarpRender/DewarpShared.h"
#include "PortSupport/ComRelease.h"
#include "PortSupport/RenderSupport.h"
#include "winshim/Window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// WriteVertexBuffer copies these structs raw into the vertex buffer and DrawRegion describes them
// to the device as kQuadFvf, so field order and size have to match that format. With rhw 1 the
// positions are already window pixels and no transform is applied.
struct QuadVertex {
    float x, y, z, rhw;
    D3DCOLOR colour;
    float u, v;
};
static_assert(sizeof(QuadVertex) == CDewarpRender::kQuadStride, "28 bytes a vertex");
constexpr winshim::UINT kQuadBytes = 4 * CDewarpRender::kQuadStride; // 112

// Corners top-left, top-right, bottom-left, bottom-right.
constexpr std::array<float, 8> kFullTexture = {0, 0, 1, 0, 0, 1, 1, 1};

// Modes 1 to 3 and 9 are not main modes. AddRegion lets a port hold one main region at a time, and
// the outlines of the other regions are drawn on it.
bool IsMainMode(int mode)
{
    return mode == 0 || (mode >= 4 && mode <= 8);
}

// Formats drawn without a pixel shader.
bool WithoutShader(int format)
{
    // PrepareShader and BindForDraw both branch on this answer and have to agree: for a format not
    // listed here, BindForDraw fails unless PrepareShader has left a shader object in the region.
    switch (format) {
    case 0:
    case 4:
    case 6:
    case 7:
    case 12:
    case 13:
        return true;
    default:
        return false;
    }
}

// How many textures the shader is prepared with and how many BindForDraw binds. For the formats
// InputTextureSpecs accepts, both functions give the same count. An unknown format gets 1 here,
// but CreateInputTextures still refuses it.
int TextureCountFor(int format)
{
    switch (format) {
    case 1:
    case 3:
    case 9:
        return 3;
    case 2:
        return 2;
    default:
        return 1;
    }
}

struct TextureSpec {
    D3DFORMAT format;
    uint32_t width, height, bytesPerPixel;
};

// The input textures of a format for a picture size; 0 for a format the
// renderer does not take. Format 7 has no texture format: its textures
// cannot be made.
int InputTextureSpecs(int format, uint32_t w, uint32_t h, TextureSpec out[3])
{
    switch (format) {
    case 1:
    case 3:
    case 9:
        out[0] = {D3DFMT_L8, w, h, 1};
        // Chroma is halved in both directions, rounding down: a 640 x 480 picture gets two 320 x
        // 240 planes, and a 5 x 5 picture two planes of 2 x 2. Upload computes the same halves.
        out[1] = out[2] = {D3DFMT_L8, w / 2, h / 2, 1};
        return 3;
    case 2:
        out[0] = {D3DFMT_L8, w, h, 1};
        // One texel holds a pair of chroma bytes, so a row of w / 2 texels takes w / 2 * 2 bytes,
        // the row length Upload passes for this format.
        out[1] = {D3DFMT_A8L8, w / 2, h / 2, 2};
        return 2;
    case 4:
        out[0] = {D3DFMT_UYVY, w, h, 2};
        return 1;
    case 6:
        out[0] = {D3DFMT_R5G6B5, w, h, 2};
        return 1;
    case 7:
        out[0] = {D3DFMT_UNKNOWN, w, h, 2};
        return 1;
    case 12:
    case 13:
        out[0] = {D3DFMT_A8R8G8B8, w, h, 4};
        return 1;
    case 14:
    case 15:
        out[0] = {D3DFMT_A4R4G4B4, w, h, 2};
        return 1;
    default:
        return 0;
    }
}

// Packs the colour as alpha, red, green, blue from the high byte down and forces alpha to 255. Red
// 255, green 128, blue 0 gives 0xFFFF8000; a null colour gives opaque white.
D3DCOLOR OpaqueColour(const DWR_COLOR *c)
{
    if (!c)
        return 0xFFFFFFFFu;
    return 0xFF000000u | static_cast<D3DCOLOR>(c->red) << 16 | static_cast<D3DCOLOR>(c->green) << 8 | c->blue;
}

// A null point counts as not finite, so the callers need no null test of their own. It also keeps
// NaN and infinite coordinates from reaching the line drawing.
bool Finite(const DWR_POINTF *p)
{
    return p && std::isfinite(p->x) && std::isfinite(p->y);
}

} // namespace

CDewarpRender::CDewarpRender(int portIndex) : m_portIndex(portIndex)
{
    for (auto &rect : m_texRects)
        rect = kFullTexture;
    // Every region starts as needing a swap chain, so the first Show builds one.
    std::fill(std::begin(m_needsRebuild), std::end(m_needsRebuild), true);
}

CDewarpRender::~CDewarpRender()
{
    // CDewarpPort::DestroyRenderer has already called Release before it deletes the object, so
    // this is a second run. Release therefore has to leave each pointer it frees null.
    Release();
}

// --- initialising and releasing ------------------------------------------------------

int32_t CDewarpRender::Init(int32_t format)
{
    // While the secure desktop is active the Direct3D probe is skipped and Init still succeeds.
    // The flag is remembered, and CheckDevice refuses frames until that desktop is gone.
    m_secureSeen = IsSecureDesktopActive();
    if (!m_secureSeen) {
        // Only a probe: the Direct3D object is asked whether adapter 0 has a hardware device and
        // is then released on both outcomes. The device used for drawing is joined later, by the
        // first frame.
        IDirect3D9Ex *d3d = nullptr;
        if (Direct3DCreate9Ex(D3D_SDK_VERSION, &d3d) != D3D_OK || !d3d)
            return 0;
        D3DCAPS9 caps;
        const HRESULT hr = d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
        d3d->Release();
        if (hr != D3D_OK)
            return 0;
    }
    // Textures of another format would take rows of the wrong length.
    if (m_initialised && format != m_format) {
        ReleaseInputTextures();
        // The shaders were prepared for the old format and texture count, so each region's shader
        // is built again at its next Show.
        ClearShaderReady();
    }
    m_format = format;
    m_textureCount = TextureCountFor(format);
    m_initialised = true;
    static const uint8_t kFirst[9][3] = {{127, 127, 0}, {255, 0, 0},   {0, 255, 0},   {0, 0, 255},  {255, 255, 0},
                                         {127, 0, 255}, {0, 255, 255}, {255, 127, 0}, {0, 127, 127}};
    for (uint32_t i = 0; i < kRegions; ++i) {
        // Regions 0 to 8 take the fixed colours, the later ones a grey that brightens with the
        // index: region 9 gets 71, region 16 gets 127 and region 31 gets 247.
        const uint8_t grey = static_cast<uint8_t>(i * 255 / 32);
        for (int c = 0; c < 3; ++c)
            m_defaultColours[i][c] = i < 9 ? kFirst[i][c] : grey;
        m_defaultColours[i][3] = 255;
    }
    return 1;
}

int32_t CDewarpRender::Release()
{
    // Works on null pointers too, so it may run on a renderer that was never initialised or was
    // released before. Regions and scenes go first, the device reference last.
    ReleaseAllShaders();
    std::vector<uint8_t>().swap(m_conversion);
    delete[] m_userColours;
    m_userColours = nullptr;
    for (uint32_t i = 0; i < kRegions; ++i)
        FreeRegion(i);
    m_mainIndex = -1;
    m_coexist = false;
    ReleaseDeviceResources();
    return 1;
}

// Frees the heap objects of one slot and clears its 3D flags. The swap chain, vertex buffer and
// capture target of the slot are not touched here; DeleteRegion, the undo step of AddRegion and
// ReleaseLostResources deal with those.
void CDewarpRender::FreeRegion(uint32_t index)
{
    m_outlines[index] = Outline();
    if (DewarpRegion *r = m_regions[index]) {
        delete r->shader;
        delete[] r->source;
        delete[] r->destination;
        delete r;
        m_regions[index] = nullptr;
    }
    delete m_params[index];
    m_params[index] = nullptr;
    delete m_scenes[index];
    m_scenes[index] = nullptr;
    m_is3D[index] = false;
    m_sceneRefresh[index] = false;
}

// Deletes the shader objects themselves, compiled code included. ClearShaderReady is the lighter
// form: it keeps the object and only makes PrepareShader replace it at the next Show.
void CDewarpRender::ReleaseAllShaders()
{
    for (DewarpRegion *r : m_regions)
        if (r) {
            delete r->shader;
            r->shader = nullptr;
            r->shaderReady = false;
        }
}

void CDewarpRender::ClearShaderReady()
{
    for (DewarpRegion *r : m_regions)
        if (r)
            r->shaderReady = false;
}

void CDewarpRender::ReleaseInputTextures()
{
    for (IDirect3DTexture9 *&t : m_textures)
        ReleaseAndClear(t);
}

// Drops what was made on the device but keeps the device reference, the shaders and the regions.
// Show finds the null swap chains and vertex buffers and makes them again, and CreateInputTextures
// does the same for the textures. The external target is left to the callers.
void CDewarpRender::ReleaseLostResources()
{
    ReleaseInputTextures();
    ReleaseAndClear(m_line);
    // Swapping with an empty vector gives the memory back, which clear() would not do. The drawing
    // methods reserve it again when they need it.
    std::vector<D3DXVECTOR2>().swap(m_polyline);
    for (uint32_t i = 0; i < kRegions; ++i) {
        ReleaseAndClear(m_vertexBuffers[i]);
        ReleaseAndClear(m_swapChains[i]);
        ReleaseAndClear(m_captureTargets[i]);
        m_captureSizes[i][0] = m_captureSizes[i][1] = 0;
    }
}

void CDewarpRender::ReleaseDeviceResources()
{
    // In external mode the device came from the caller's surface and was never joined through
    // CDewarpShared, so there is no membership to leave.
    if (m_external) {
        ReleaseLostResources();
        ReleaseAndClear(m_externalTarget);
        ReleaseAndClear(m_device);
        m_deviceReady = false;
        return;
    }
    // The shared device may be drawing for another port, so the release and the leaving happen
    // under the render lock.
    CAutoLock lock(&CDewarpShared::Instance().RenderLock());
    ReleaseLostResources();
    ReleaseAndClear(m_externalTarget);
    ReleaseAndClear(m_device);
    CDewarpShared::Instance().Leave(m_portIndex);
    m_deviceReady = false;
}

// --- the device -----------------------------------------------------------------------

bool CDewarpRender::JoinDevice()
{
    // The device and its generation number are taken under one lock, so that they belong together.
    // StaleDevice later compares this number with the current one to notice a replacement.
    CAutoLock lock(&CDewarpShared::Instance().RenderLock());
    uint32_t generation = 0;
    IDirect3DDevice9Ex *device = CDewarpShared::Instance().Join(m_portIndex, &generation);
    if (!device)
        return false;
    ReleaseAndClear(m_device);
    m_device = device;
    m_deviceGeneration = generation;
    m_deviceReady = true;
    // Scenes hold what they made on the device they were bound to, so all of them have to be bound
    // again before they are drawn.
    std::fill(std::begin(m_sceneRefresh), std::end(m_sceneRefresh), true);
    return true;
}

bool CDewarpRender::StaleDevice() const
{
    if (m_external || !m_device)
        return false;
    // Show calls this with the render lock already held, so the lock has to let its owner enter a
    // second time.
    CAutoLock lock(&CDewarpShared::Instance().RenderLock());
    return m_deviceGeneration != CDewarpShared::Instance().Generation();
}

// Brings the port to a usable device with input textures for the current format and size, or
// returns false. InputFrame calls it for each picture, after storing the size; this is where a
// port recovers from a lost or replaced device. Show only tests the outcome through m_deviceReady
// and StaleDevice.
bool CDewarpRender::CheckDevice()
{
    if (m_secureSeen) {
        // As long as the secure desktop stays, each frame is refused and m_deviceReady is false,
        // so Show refuses too. The first frame after it has gone clears the flag and carries on.
        if (IsSecureDesktopActive()) {
            m_deviceReady = false;
            return false;
        }
        m_secureSeen = false;
    }
    // The first frame gets here, and so does the first one after SetParam released the device.
    if (!m_device)
        return JoinDevice() && CreateInputTextures();
    if (StaleDevice()) {
        // Another port replaced the device: what was made on the old one goes.
        ReleaseDeviceResources();
        return JoinDevice() && CreateInputTextures();
    }
    switch (m_device->TestCooperativeLevel()) {
    case D3DERR_DEVICELOST:
        DebugPrint("DewarpRender: port %d: device lost\n", m_portIndex);
        // A lost device cannot be used yet, so the resources go but the reference stays. Later
        // frames ask again, until the device reports that it can be reset or is working.
        ReleaseLostResources();
        m_deviceReady = false;
        return false;
    case D3DERR_DEVICENOTRESET:
        // The shaders keep their compiled code and come back on the new device.
        DebugPrint("DewarpRender: port %d: device not reset\n", m_portIndex);
        ReleaseDeviceResources();
        return JoinDevice() && CreateInputTextures();
    default:
        m_deviceReady = true;
        return CreateInputTextures();
    }
}

// Makes only the textures that are missing, so with a full set this is cheap enough to run for
// each frame. After a failure the textures already made are kept, and the next frame tries the
// rest.
bool CDewarpRender::CreateInputTextures()
{
    TextureSpec specs[3];
    const int count = InputTextureSpecs(m_format, m_width, m_height, specs);
    if (count == 0 || !m_device)
        return false;
    for (int i = 0; i < count; ++i) {
        if (m_textures[i])
            continue;
        // The memory check comes first, so nothing is created above the limit. The textures are
        // dynamic because UploadPlane locks them with the discard flag, which Direct3D allows only
        // for dynamic textures.
        if (!CheckProcessMemory(kDewarpDeviceMemoryLimit) ||
            m_device->CreateTexture(specs[i].width, specs[i].height, 1, D3DUSAGE_DYNAMIC, specs[i].format,
                                    D3DPOOL_DEFAULT, &m_textures[i], nullptr) != D3D_OK) {
            m_textures[i] = nullptr;
            return false;
        }
    }
    return true;
}

// --- pictures ---------------------------------------------------------------------------

int32_t CDewarpRender::InputFrame(const uint8_t *data, uint32_t width, uint32_t height, const DWR_CROP *crop)
{
    // Sides from 1 to 9999 are accepted. The bound also keeps the 32-bit row lengths in Upload, at
    // most four bytes a pixel, far from overflow.
    if (!data || width == 0 || height == 0 || width >= 10000 || height >= 10000)
        return 0;
    // A 4:2:0 picture narrower or lower than 2 has no chroma.
    if ((m_format == 1 || m_format == 2 || m_format == 3 || m_format == 9) && (width < 2 || height < 2))
        return 0;
    // In external mode the pictures come from the caller's surfaces.
    if (m_external)
        return 0;
    if (m_format == 1 && crop) {
        // Summed in 64 bits, so a large offset cannot wrap round and pass the test. With left 600
        // and width 100 the right edge is 700, which needs a fullWidth of at least 700.
        const int64_t right = static_cast<int64_t>(crop->left) + width;
        const int64_t bottom = static_cast<int64_t>(crop->top) + height;
        if (crop->left < 0 || crop->top < 0 || right > crop->fullWidth || bottom > crop->fullHeight)
            return 0;
    }
    // A zero m_width means that no picture has come yet. On a change of size the old textures have
    // to go, because CreateInputTextures keeps any texture that exists without looking at its
    // size.
    if (m_width && (width != m_width || height != m_height))
        ReleaseInputTextures();
    // Stored before CheckDevice, which creates the textures from these members.
    m_width = width;
    m_height = height;
    m_ratio = static_cast<float>(height) / static_cast<float>(width);
    if (!CheckDevice())
        return 0;
    return Upload(data, width, height, m_format == 1 ? crop : nullptr) ? 1 : 0;
}

// Copies one plane into a texture. The stride is the distance between rows in the source and may
// exceed rowBytes when the picture is a window of a larger one; the texture has its own distance,
// the pitch.
bool CDewarpRender::UploadPlane(int texture, const uint8_t *source, uint32_t rows, uint32_t rowBytes,
                                uint32_t stride)
{
    IDirect3DTexture9 *t = m_textures[texture];
    D3DLOCKED_RECT locked;
    if (!t || t->LockRect(0, &locked, nullptr, D3DLOCK_DISCARD) != D3D_OK)
        return false;
    auto *target = static_cast<uint8_t *>(locked.pBits);
    // One block copy is right only when neither side has padding. Otherwise rows are copied one by
    // one: with 100 bytes a row, stride 100 and pitch 128, row 2 goes from offset 200 to offset
    // 256.
    if (static_cast<uint32_t>(locked.Pitch) == rowBytes && stride == rowBytes) {
        std::memcpy(target, source, static_cast<size_t>(rows) * rowBytes);
    } else {
        for (uint32_t y = 0; y < rows; ++y)
            std::memcpy(target + static_cast<size_t>(y) * locked.Pitch, source + static_cast<size_t>(y) * stride,
                        rowBytes);
    }
    return t->UnlockRect(0) == D3D_OK;
}

bool CDewarpRender::Upload(const uint8_t *data, uint32_t w, uint32_t h, const DWR_CROP *crop)
{
    // Offsets are computed as size_t, and the chroma sizes round down as they do in
    // InputTextureSpecs. The caller's buffer has to hold all planes, since its length is not
    // passed and cannot be checked.
    const size_t luma = static_cast<size_t>(w) * h;
    const uint32_t cw = w / 2, ch = h / 2;
    switch (m_format) {
    case 1: {
        // Y, then V and U of W/2 x H/2 each (at five quarters of the luma
        // for even sizes); a window of a larger picture when a crop record
        // comes.
        const size_t fullW = crop ? static_cast<size_t>(crop->fullWidth) : w;
        const size_t fullH = crop ? static_cast<size_t>(crop->fullHeight) : h;
        const size_t left = crop ? static_cast<size_t>(crop->left) : 0, top = crop ? static_cast<size_t>(crop->top) : 0;
        // V lies before U in the data, yet U goes to texture 1 and V to texture 2, the same order
        // as formats 3 and 9 give.
        const uint8_t *v = data + fullW * fullH, *u = v + (fullW / 2) * (fullH / 2);
        // For a full size of 8 x 8, left 2 and top 4, luma starts at 4 * 8 + 2 = 34. V begins at
        // 64 and U at 80; the chroma offset is 2 * 4 + 1 = 9, so the copies start at 73 and 89.
        const size_t chroma = (top / 2) * (fullW / 2) + left / 2;
        return UploadPlane(0, data + top * fullW + left, h, w, static_cast<uint32_t>(fullW)) &&
               UploadPlane(1, u + chroma, ch, cw, static_cast<uint32_t>(fullW / 2)) &&
               UploadPlane(2, v + chroma, ch, cw, static_cast<uint32_t>(fullW / 2));
    }
    case 3:
    case 9:
        return UploadPlane(0, data, h, w, w) && UploadPlane(1, data + luma, ch, cw, cw) &&
               UploadPlane(2, data + luma + static_cast<size_t>(cw) * ch, ch, cw, cw);
    case 2:
        return UploadPlane(0, data, h, w, w) && UploadPlane(1, data + luma, ch, cw * 2, cw * 2);
    case 13: {
        // Blue, green, red rows bottom-up into blue, green, red, alpha rows top-down.
        m_conversion.resize(luma * 4);
        for (uint32_t y = 0; y < h; ++y) {
            // Target row 0 reads the last source row. For 2 x 2 pixels it starts at byte 1 * 2 * 3
            // = 6, and target row 1 starts at byte 0. Source rows are taken as packed, with no
            // padding between them.
            const uint8_t *src = data + static_cast<size_t>(h - 1 - y) * w * 3;
            uint8_t *dst = &m_conversion[static_cast<size_t>(y) * w * 4];
            for (uint32_t x = 0; x < w; ++x) {
                dst[x * 4 + 0] = src[x * 3 + 0];
                dst[x * 4 + 1] = src[x * 3 + 1];
                dst[x * 4 + 2] = src[x * 3 + 2];
                dst[x * 4 + 3] = 255;
            }
        }
        return UploadPlane(0, m_conversion.data(), h, w * 4, w * 4);
    }
    case 12:
        return UploadPlane(0, data, h, w * 4, w * 4);
    case 4:
    case 6:
    case 7:
    case 14:
    case 15:
        return UploadPlane(0, data, h, w * 2, w * 2);
    default:
        return false;
    }
}

// Copies the caller's surface into a texture of the renderer's own, so drawing does not depend on
// the surface after the call. The device is taken from the surface, so a caller may switch to
// another one between calls.
int32_t CDewarpRender::InputSurface(IDirect3DSurface9 *surface)
{
    if (!m_external || !surface)
        return 0;
    IDirect3DDevice9 *device = nullptr;
    if (surface->GetDevice(&device) != D3D_OK || !device)
        return 0;
    // GetDevice adds a reference. For a new device it becomes the one m_device owns; for the same
    // device it is surplus and is released at once.
    if (device != m_device) {
        // Everything made on the previous device goes with it.
        std::fill(std::begin(m_needsRebuild), std::end(m_needsRebuild), true);
        ReleaseLostResources();
        ReleaseAndClear(m_externalTarget);
        ReleaseAndClear(m_device);
        m_device = device;
    } else {
        device->Release();
    }
    D3DSURFACE_DESC desc;
    if (surface->GetDesc(&desc) != D3D_OK || desc.Width == 0 || desc.Height == 0)
        return 0;
    // The target has the size of the surface, so a new size drops it and the creation below makes
    // another. The height to width ratio feeds the shader constants.
    if (desc.Width != m_externalSize[0] || desc.Height != m_externalSize[1]) {
        ReleaseAndClear(m_externalTarget);
        m_externalSize[0] = desc.Width;
        m_externalSize[1] = desc.Height;
        m_ratio = static_cast<float>(desc.Height) / static_cast<float>(desc.Width);
    }
    m_width = desc.Width;
    m_height = desc.Height;
    if (!m_externalTarget &&
        (!CheckProcessMemory(kDewarpDeviceMemoryLimit) ||
         m_device->CreateTexture(desc.Width, desc.Height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                 D3DPOOL_DEFAULT, &m_externalTarget, nullptr) != D3D_OK)) {
        m_externalTarget = nullptr;
        return 0;
    }
    CAutoLock lock(&CDewarpShared::Instance().RenderLock());
    IDirect3DSurface9 *level = nullptr, *saved = nullptr;
    if (m_externalTarget->GetSurfaceLevel(0, &level) != D3D_OK)
        return 0;
    // The current render target is fetched with a reference of its own, put back after the copy
    // and released.
    m_device->GetRenderTarget(0, &saved);
    HRESULT hr = m_device->BeginScene();
    if (hr == D3D_OK) {
        hr = m_device->StretchRect(surface, nullptr, level, nullptr, D3DTEXF_LINEAR);
        m_device->EndScene();
    }
    if (saved) {
        m_device->SetRenderTarget(0, saved);
        saved->Release();
    }
    level->Release();
    if (hr != D3D_OK)
        return 0;
    // An external picture is one texture whatever the input format. m_deviceReady lets Show run,
    // as no CheckDevice call is made in this mode.
    m_textureCount = 1;
    m_deviceReady = true;
    return 1;
}

int32_t CDewarpRender::SetParam(int32_t code, const void *value)
{
    if (!value)
        return 0;
    // Only the first byte is read, so value may point to a single byte.
    const uint8_t byte = *static_cast<const uint8_t *>(value);
    switch (code) {
    case 2:
        // The release has to come before m_external changes, because ReleaseDeviceResources reads
        // it to decide whether the shared device must be left. Setting the mode that is already on
        // releases nothing.
        if ((byte != 0) != m_external)
            ReleaseDeviceResources(); // what the other mode held
        m_external = byte != 0;
        return 1;
    case 3:
        if (byte == 1) {
            ReleaseAllShaders();
            ReleaseDeviceResources();
        }
        return 1;
    default:
        return 0;
    }
}

// --- regions ----------------------------------------------------------------------------

int32_t CDewarpRender::AddRegion(uint32_t index, DWR_HWND window, int32_t mode)
{
    // A slot in use is refused, not replaced; the caller has to delete the region first.
    if (index >= kRegions || !window || mode < 0 || mode > 9 || m_regions[index])
        return 0;
    // A failure puts back what this call changed, and only that.
    const int32_t mainBefore = m_mainIndex;
    const bool coexistBefore = m_coexist, mode8Before = m_mode8;
    // The main region's texture corners are saved because adding a view can change them. Without a
    // main region the full texture stands in and is not written back.
    const std::array<float, 8> mainRectBefore = mainBefore >= 0 ? m_texRects[mainBefore] : kFullTexture;
    auto undo = [&]() {
        ReleaseAndClear(m_vertexBuffers[index]);
        FreeRegion(index);
        m_mainIndex = mainBefore;
        m_coexist = coexistBefore;
        m_mode8 = mode8Before;
        if (mainBefore >= 0)
            m_texRects[mainBefore] = mainRectBefore;
        m_texRects[index] = kFullTexture;
        return 0;
    };

    DewarpRegion *region = new (std::nothrow) DewarpRegion();
    DWR_DEWARP_PARAMS *params = new (std::nothrow) DWR_DEWARP_PARAMS();
    // Nothing has been put into the tables yet, so the two objects are simply deleted and undo is
    // not needed.
    if (!region || !params) {
        delete region;
        delete params;
        return 0;
    }
    // The region starts with the renderer's crop. In the public parameters the zoom is scaled: a
    // zoom of 1 is reported as 0 and a zoom of 8 as 1.
    std::copy(std::begin(m_crop), std::end(m_crop), region->crop);
    region->mode = mode;
    region->window = window;
    *params = DWR_DEWARP_PARAMS{m_crop[0], m_crop[1], m_crop[2], m_crop[3], region->angle,
                                (region->zoom - 1) / 7, 0.5f, 0.5f};
    // Entered in the tables before the remaining checks, so that from here on undo can free both
    // through FreeRegion.
    m_regions[index] = region;
    m_params[index] = params;
    m_needsRebuild[index] = true;

    if (IsMainMode(mode)) {
        if (m_mainIndex >= 0)
            return undo();
        m_mainIndex = static_cast<int32_t>(index);
    }
    // The test looks at the whole table, so it does not matter whether the circle or its view was
    // added first.
    if (m_mainIndex >= 0 && m_regions[m_mainIndex]->mode == 0) {
        bool views = false;
        for (DewarpRegion *r : m_regions)
            views = views || (r && r->mode >= 1 && r->mode <= 3);
        if (views) {
            m_coexist = true;
            // The circle is cut to the crop, given as left, right, top, bottom. A crop of 0.1,
            // 0.9, 0.2, 0.8 gives the corners (0.1, 0.2), (0.9, 0.2), (0.1, 0.8) and (0.9, 0.8).
            m_texRects[m_mainIndex] = {m_crop[0], m_crop[2], m_crop[1], m_crop[2],
                                       m_crop[0], m_crop[3], m_crop[1], m_crop[3]};
            // The corners are written only when a vertex buffer is created, so the old buffer has
            // to go for the new ones to show.
            ReleaseAndClear(m_vertexBuffers[m_mainIndex]);
        }
    }
    if (mode == 8 || mode == 0) {
        // m_mode8 is an input to every region's shader, so all of them are prepared again, not
        // just the one for this region.
        ClearShaderReady();
        m_mode8 = mode == 8;
    }
    if (mode == 9) {
        // A hemisphere is refused in external mode. By now the region is in the tables, hence undo
        // and not a plain return.
        if (m_external)
            return undo();
        m_scenes[index] = new (std::nothrow) CHemisphereScene();
        if (!m_scenes[index] || !m_scenes[index]->Init(9))
            return undo();
        m_is3D[index] = true;
        m_sceneRefresh[index] = true;
    }
    // Comes last because it needs the region, the main index and the scene in place: it sets the
    // main window's size and the scene's aspect. A window without a client area makes the whole
    // call fail.
    if (!ReadClientSize(index))
        return undo();
    return 1;
}

int32_t CDewarpRender::DeleteRegion(uint32_t index)
{
    if (index >= kRegions || !m_regions[index])
        return 0;
    // Clears the four colour bytes, so that a region added later in this slot does not inherit
    // them.
    if (m_userColours)
        std::memset(m_userColours[index], 0, 4);
    ReleaseAndClear(m_swapChains[index]);
    ReleaseAndClear(m_vertexBuffers[index]);
    ReleaseAndClear(m_captureTargets[index]);
    m_captureSizes[index][0] = m_captureSizes[index][1] = 0;
    m_needsRebuild[index] = true;
    FreeRegion(index);
    // Without a main region there is no circle to cut, so the slot goes back to the full texture
    // for whatever is added there next.
    if (static_cast<int32_t>(index) == m_mainIndex) {
        m_coexist = false;
        m_mainIndex = -1;
        m_texRects[index] = kFullTexture;
    }
    ClearShaderReady();
    RecomputeOutlines();
    return 1;
}

int32_t CDewarpRender::SetRegionRects(uint32_t index, const DWR_RECT *source, const DWR_RECT *destination)
{
    if (index >= kRegions || !m_regions[index])
        return 0;
    // Stores a rectangle as its edges: x 10, y 20, width 30, height 40 becomes 10, 20, 40, 60. A
    // null rectangle removes the stored one, and an existing array is used again.
    auto store = [](uint32_t *&own, const DWR_RECT *given) {
        if (!given) {
            delete[] own;
            own = nullptr;
            return true;
        }
        if (!own && !(own = new (std::nothrow) uint32_t[4]))
            return false;
        own[0] = given->x;
        own[1] = given->y;
        own[2] = given->x + given->width;
        own[3] = given->y + given->height;
        return true;
    };
    DewarpRegion *r = m_regions[index];
    return store(r->source, source) && store(r->destination, destination) ? 1 : 0;
}

int32_t CDewarpRender::SetRegionDrawCallback(uint32_t index, int32_t tag, DWR_DRAWCALLBACK callback, uintptr_t user)
{
    if (index >= kRegions || !m_regions[index])
        return 0;
    DewarpRegion *r = m_regions[index];
    // A null callback turns the drawing hook off, as DrawRegion tests the pointer before each use.
    r->callback = callback;
    r->user = user;
    r->tag = tag;
    return 1;
}

// Reads the window's client area and, when it differs from the stored size, marks all that depends
// on it: the swap chain, the main window's size, the scene's aspect and the outlines. Show calls
// it before each draw, so a resized window is picked up there.
bool CDewarpRender::ReadClientSize(uint32_t index)
{
    DewarpRegion *r = m_regions[index];
    winshim::RECT client;
    if (!winshim::GetClientRect(r->window, &client))
        return false;
    const int w = client.right - client.left, h = client.bottom - client.top;
    // An empty client area would give a swap chain of no size and a division by zero in the
    // aspect, so it is refused.
    if (w <= 0 || h <= 0)
        return false;
    if (static_cast<uint32_t>(w) != r->clientWidth || static_cast<uint32_t>(h) != r->clientHeight) {
        r->clientWidth = static_cast<uint32_t>(w);
        r->clientHeight = static_cast<uint32_t>(h);
        m_needsRebuild[index] = true;
        if (static_cast<int32_t>(index) == m_mainIndex) {
            m_mainWidth = r->clientWidth;
            m_mainHeight = r->clientHeight;
        }
        if (m_is3D[index] && m_scenes[index]) {
            m_scenes[index]->SetAspect(static_cast<float>(w) / static_cast<float>(h));
            m_sceneRefresh[index] = true;
        }
        RecomputeOutlines();
    }
    return true;
}

// --- showing --------------------------------------------------------------------------------

bool CDewarpRender::WriteVertexBuffer(uint32_t index, uint32_t width, uint32_t height)
{
    IDirect3DVertexBuffer9 *vb = m_vertexBuffers[index];
    void *data = nullptr;
    if (!vb || vb->Lock(0, kQuadBytes, &data, 0) != D3D_OK)
        return false;
    const std::array<float, 8> &t = m_texRects[index];
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    // A strip of four corners in the order top-left, top-right, bottom-left, bottom-right, in
    // pixels of the back buffer; m_texRects uses the same order. Changing one order without the
    // other would twist the picture.
    const QuadVertex quad[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, t[0], t[1]},
                                {w, 0, 0, 1, 0xFFFFFFFFu, t[2], t[3]},
                                {0, h, 0, 1, 0xFFFFFFFFu, t[4], t[5]},
                                {w, h, 0, 1, 0xFFFFFFFFu, t[6], t[7]}};
    std::memcpy(data, quad, sizeof quad);
    return vb->Unlock() == D3D_OK;
}

// Makes sure the region has a shader for the current format, texture count and mode; BindForDraw
// then applies it. It runs before the scene begins, and after a failure the region has no shader,
// so the next Show tries again.
bool CDewarpRender::PrepareShader(uint32_t index)
{
    DewarpRegion *r = m_regions[index];
    if (WithoutShader(m_format)) {
        m_device->SetPixelShader(nullptr);
        m_device->SetTexture(0, m_external ? m_externalTarget : m_textures[0]);
        return true;
    }
    if (!r->shaderReady) {
        delete r->shader;
        r->shader = new (std::nothrow) CDewarpShader();
        if (!r->shader || !r->shader->Prepare(m_device, m_textureCount, m_format, r->mode, m_mode8)) {
            delete r->shader;
            r->shader = nullptr;
            return false;
        }
        r->shaderReady = true;
    }
    return true;
}

bool CDewarpRender::BindForDraw(uint32_t index)
{
    if (WithoutShader(m_format)) {
        IDirect3DTexture9 *picture = m_external ? m_externalTarget : m_textures[0];
        m_device->SetPixelShader(nullptr);
        return picture && m_device->SetTexture(0, picture) == D3D_OK;
    }
    CDewarpShader *shader = m_regions[index]->shader;
    // Restore gets the current device because the shader object can outlive the one it was made
    // on.
    if (!shader || !shader->Restore(m_device) || !shader->Apply())
        return false;
    // External mode has a single texture, so the planes of the input format play no part.
    if (m_external)
        return shader->BindTexture(m_externalTarget, 0);
    for (int i = 0; i < m_textureCount; ++i)
        if (!shader->BindTexture(m_textures[i], i))
            return false;
    return true;
}

// Each group of modes gets only the constants it uses; the crop and the centre go to all of them.
// Mode 8 gets just those common ones. Formats drawn without a shader have nothing to set.
void CDewarpRender::SetConstants(uint32_t index)
{
    DewarpRegion *r = m_regions[index];
    CDewarpShader *s = r->shader;
    if (!s || WithoutShader(m_format))
        return;
    if (r->mode == 0) {
        s->SetConstant(m_ratio, kHeightWidthRatio);
        s->SetConstant(m_radiusX, kXRadius);
    } else if (r->mode >= 1 && r->mode <= 3) {
        s->SetConstant(r->hCos, kHAngleCos);
        s->SetConstant(r->hSin, kHAngleSin);
        s->SetConstant(r->vCos, kVAngleCos);
        s->SetConstant(r->vSin, kVAngleSin);
        s->SetConstant(r->zoom, kZoom);
        s->SetConstant(m_radiusX, kXRadius);
        s->SetConstant(m_radiusY, kYRadius);
    } else if (r->mode >= 4 && r->mode <= 7) {
        s->SetConstant(r->angle, kAngle);
        s->SetConstant(m_radiusY, kYRadius);
    }
    s->SetConstant(r->crop[0], kRX1);
    s->SetConstant(r->crop[1], kRX2);
    s->SetConstant(r->crop[2], kRY1);
    s->SetConstant(r->crop[3], kRY2);
    s->SetConstant(m_centreX, kCenterX);
    s->SetConstant(m_centreY, kCenterY);
}

void CDewarpRender::SetLinearFilters()
{
    // At least sampler 0 is set, even if the texture count were 0.
    for (int i = 0; i < std::max(m_textureCount, 1); ++i)
        for (winshim::DWORD type : {D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER})
            m_device->SetSamplerState(static_cast<winshim::DWORD>(i), type, D3DTEXF_LINEAR);
}

// Draws one region and presents it in its window. The steps depend on each other: the client size
// decides the swap chain, a new swap chain drops the vertex buffer, and the scene and shader have
// to be ready before DrawRegion. The render lock is held throughout, callback included, because
// ports share the device.
int32_t CDewarpRender::Show(uint32_t index, DWR_HWND window)
{
    if (index >= kRegions || !m_regions[index] || !window || !m_deviceReady || !m_device ||
        !winshim::IsWindow(window) || !winshim::IsWindowVisible(window))
        return 0;
    CAutoLock lock(&CDewarpShared::Instance().RenderLock());
    if (StaleDevice())
        return 0; // the next frame moves this port to the new device
    DewarpRegion *r = m_regions[index];
    // A swap chain belongs to one window, so showing the region in another one forces a new chain.
    if (window != r->window) {
        m_needsRebuild[index] = true;
        r->window = window;
    }
    if (!ReadClientSize(index))
        return 0;
    if (!m_swapChains[index] || m_needsRebuild[index]) {
        // Released before the memory check. If a later step fails the slot stays null, and the
        // next Show starts here again.
        ReleaseAndClear(m_swapChains[index]);
        if (!CheckProcessMemory(kDewarpDeviceMemoryLimit))
            return 0;
        D3DPRESENT_PARAMETERS params;
        std::memset(&params, 0, sizeof params);
        params.Windowed = 1;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.BackBufferFormat = D3DFMT_A8R8G8B8;
        params.BackBufferWidth = r->clientWidth;
        params.BackBufferHeight = r->clientHeight;
        params.hDeviceWindow = window;
        // Without this flag GetDC on the back buffer fails, and the draw callback gets its device
        // context from there.
        params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        // Present does not wait for the vertical retrace, so one window does not hold up the
        // others behind the render lock.
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (m_device->CreateAdditionalSwapChain(&params, &m_swapChains[index]) != D3D_OK) {
            m_swapChains[index] = nullptr;
            return 0;
        }
        m_needsRebuild[index] = false;
        // The quad is stored in pixels of the old client size, so it has to be written again for
        // the new one.
        ReleaseAndClear(m_vertexBuffers[index]);
    }
    // Also reached with a swap chain that is still good, when AddRegion dropped the main region's
    // buffer to change its texture corners.
    if (!m_vertexBuffers[index]) {
        if (m_device->CreateVertexBuffer(kQuadBytes, 0, kQuadFvf, D3DPOOL_DEFAULT, &m_vertexBuffers[index], nullptr) !=
            D3D_OK) {
            m_vertexBuffers[index] = nullptr;
            return 0;
        }
        if (!WriteVertexBuffer(index, r->clientWidth, r->clientHeight))
            return 0;
    }
    if (!RefreshScene(index) || !PrepareShader(index))
        return 0;
    return DrawRegion(index) ? 1 : 0;
}

bool CDewarpRender::RefreshScene(uint32_t index)
{
    if (!m_is3D[index] || !m_sceneRefresh[index])
        return true;
    const DewarpRegion *r = m_regions[index];
    const SceneRegion scene{r->crop[0], r->crop[1], r->crop[2], r->crop[3], r->clientWidth, r->clientHeight};
    if (!m_scenes[index] || !m_scenes[index]->Bind(m_device, &scene))
        return false;
    // Cleared only after the binding worked, so a failure is tried again at the next Show.
    m_sceneRefresh[index] = false;
    return true;
}

// Draws into the back buffer in a fixed order: the picture, the region's callback, the outlines if
// this is the main region, then Present. A failure skips the later drawing steps, but the saved
// render target and depth surface are put back either way.
bool CDewarpRender::DrawRegion(uint32_t index)
{
    DewarpRegion *r = m_regions[index];
    IDirect3DSwapChain9 *chain = m_swapChains[index];
    IDirect3DSurface9 *back = nullptr, *saved = nullptr, *depth = nullptr, *savedDepth = nullptr;
    if (chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK)
        return false;
    m_device->GetRenderTarget(0, &saved);
    bool ok = m_device->SetRenderTarget(0, back) == D3D_OK;
    // The device's own depth surface is the size of the screen.
    if (ok && !m_external &&
        (static_cast<int>(r->clientWidth) > winshim::GetSystemMetrics(winshim::SM_CXSCREEN) ||
         static_cast<int>(r->clientHeight) > winshim::GetSystemMetrics(winshim::SM_CYSCREEN))) {
        // A depth surface smaller than the render target cannot be used with it, so a region wider
        // or higher than the screen gets one of its own. On a 1920 x 1080 screen a client width of
        // 2000 needs it and 1920 does not.
        ok = m_device->CreateDepthStencilSurface(r->clientWidth, r->clientHeight, D3DFMT_D16, 0, 0, 1, &depth,
                                                 nullptr) == D3D_OK;
        if (ok) {
            m_device->GetDepthStencilSurface(&savedDepth);
            m_device->SetDepthStencilSurface(depth);
        }
    }
    if (ok && m_is3D[index]) {
        m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        // The hemisphere needs a cleared depth buffer and may leave parts of the window uncovered.
        // The flat quad covers the whole client area, so it needs no clear.
        m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    }
    if (ok && m_device->BeginScene() == D3D_OK) {
        ok = BindForDraw(index);
        if (!m_is3D[index])
            SetConstants(index);
        SetLinearFilters();
        if (ok && m_is3D[index]) {
            ok = m_scenes[index] && m_scenes[index]->Draw();
            // The scene's draw is followed by unbinding the input textures, so the device holds no
            // reference to them through its texture stages.
            for (int i = 0; i < m_textureCount; ++i)
                m_device->SetTexture(static_cast<winshim::DWORD>(i), nullptr);
        } else if (ok) {
            ok = m_device->SetStreamSource(0, m_vertexBuffers[index], 0, kQuadStride) == D3D_OK &&
                 m_device->SetFVF(kQuadFvf) == D3D_OK && m_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2) == D3D_OK;
        }
        m_device->EndScene();
    } else {
        ok = false;
    }
    // Put back before the own surface is released. The saved one can be null, which sets the
    // device to no depth surface, as it was.
    if (depth) {
        m_device->SetDepthStencilSurface(savedDepth);
        ReleaseAndClear(savedDepth);
        ReleaseAndClear(depth);
    }
    if (ok && r->callback) {
        winshim::HDC dc = nullptr;
        if (back->GetDC(&dc) == D3D_OK) {
            // Set just around the callback: the drawing methods work only while InCallback says
            // so, and the exports use it to refuse calls that would free what is in use here. The
            // back buffer is still the render target, so lines drawn now land on the picture.
            m_callbackRegion = static_cast<int>(index);
            r->callback(r->user, static_cast<int32_t>(index), r->tag, dc, static_cast<int32_t>(r->clientWidth),
                        static_cast<int32_t>(r->clientHeight));
            m_callbackRegion = -1;
            back->ReleaseDC(dc);
        } else {
            ok = false;
        }
    }
    // Drawn after the callback, so the outlines lie over whatever it painted.
    if (ok && static_cast<int32_t>(index) == m_mainIndex && m_outlineStyle != 0)
        DrawOutlines();
    if (saved) {
        m_device->SetRenderTarget(0, saved);
        saved->Release();
    }
    back->Release();
    // With this flag Present returns an error and does not wait when the device is busy. Show then
    // returns 0, although the region itself was drawn.
    return ok && chain->Present(nullptr, nullptr, 0, nullptr, D3DPRESENT_DONOTWAIT) == D3D_OK;
}

// --- drawing ------------------------------------------------------------------------------

bool CDewarpRender::DrawPolyline(const D3DXVECTOR2 *points, size_t count, D3DCOLOR colour, int32_t width)
{
    if (!m_device || count < 2 || width < 0)
        return false;
    // The line object is made at the first use and kept for later calls. ReleaseLostResources
    // drops it with the device, and the next line makes another.
    if (!m_line && D3DXCreateLine(m_device, &m_line) != D3D_OK) {
        m_line = nullptr;
        return false;
    }
    // A width of 0 becomes 2 pixels; negative widths were refused above.
    return m_line->SetWidth(static_cast<float>(width == 0 ? 2 : width)) == D3D_OK &&
           m_line->SetAntialias(1) == D3D_OK &&
           m_line->Draw(points, static_cast<winshim::DWORD>(count), colour) == D3D_OK;
}

int32_t CDewarpRender::DrawLine(const DWR_POINTF *first, const DWR_POINTF *second, const DWR_COLOR *colour,
                                int32_t width)
{
    if (!InCallback() || !Finite(first) || !Finite(second))
        return 0;
    const D3DXVECTOR2 points[2] = {{first->x, first->y}, {second->x, second->y}};
    return DrawPolyline(points, 2, OpaqueColour(colour), width) ? 1 : 0;
}

int32_t CDewarpRender::DrawRect(const DWR_RECT *rect, const DWR_COLOR *colour, int32_t width)
{
    if (!InCallback() || !rect)
        return 0;
    const float x = static_cast<float>(rect->x), y = static_cast<float>(rect->y);
    // Summed as doubles, since x + width in 32 bits could wrap round and put the right edge left
    // of x.
    const float right = static_cast<float>(static_cast<double>(rect->x) + rect->width);
    const float bottom = static_cast<float>(static_cast<double>(rect->y) + rect->height);
    // The first corner is repeated as the fifth point to close the outline.
    const D3DXVECTOR2 points[5] = {{x, y}, {right, y}, {right, bottom}, {x, bottom}, {x, y}};
    return DrawPolyline(points, 5, OpaqueColour(colour), width) ? 1 : 0;
}

int32_t CDewarpRender::DrawEllipse(const DWR_POINTF *centre, int32_t radiusX, int32_t radiusY,
                                   const DWR_COLOR *colour, int32_t width)
{
    if (!InCallback() || !Finite(centre))
        return 0;
    if (m_polyline.capacity() < kMaxOutlinePoints)
        m_polyline.reserve(kMaxOutlinePoints);
    m_polyline.clear();
    // The step is a fortieth of a full turn, so 41 points bring the line back to its start. With
    // centre (100, 50) and radii 20 and 10, point 0 is (120, 50) and point 10 is (100, 60), below
    // the centre as y grows downwards.
    for (int i = 0; i <= 40; ++i) {
        const double angle = i * 0.15707964;
        m_polyline.push_back(D3DXVECTOR2{static_cast<float>(std::cos(angle) * radiusX + centre->x),
                                         static_cast<float>(std::sin(angle) * radiusY + centre->y)});
    }
    return DrawPolyline(m_polyline.data(), m_polyline.size(), OpaqueColour(colour), width) ? 1 : 0;
}

// Draws on the main region's picture where each other region looks. Points come from m_outlines in
// pixels of the main window. Style 1 draws a box, style 2 a polygon, which is closed directly on
// the circle but may have to be split on a panorama.
void CDewarpRender::DrawOutlines()
{
    if (m_polyline.capacity() < kMaxOutlinePoints)
        m_polyline.reserve(kMaxOutlinePoints);
    const float half = m_mainWidth / 2.0f;
    for (uint32_t i = 0; i < kRegions; ++i) {
        if (static_cast<int32_t>(i) == m_mainIndex || !m_regions[i])
            continue;
        const Outline &o = m_outlines[i];
        const D3DCOLOR colour = OutlineColour(i);
        const int32_t width = o.selected ? 3 : 2;
        m_polyline.clear();
        if (m_outlineStyle == 1 && o.hasBox) {
            // Four corners and the first one again: k = 4 takes corner 0.
            for (int k = 0; k <= 4; ++k)
                m_polyline.push_back(D3DXVECTOR2{o.box[(k % 4) * 2], o.box[(k % 4) * 2 + 1]});
            DrawPolyline(m_polyline.data(), m_polyline.size(), colour, width);
            continue;
        }
        // Fewer than four floats is less than two points, which makes no line. It also ensures
        // that front() below and the (n - 1) index have a point to refer to.
        if (m_outlineStyle != 2 || o.points.size() < 4)
            continue;
        const size_t n = std::min(o.points.size() / 2, kMaxOutlinePoints);
        if (MainMode() == 0) {
            // Stops one short of the maximum, so the closing point added after the loop still
            // fits.
            for (size_t k = 0; k < n && m_polyline.size() + 1 < kMaxOutlinePoints; ++k)
                m_polyline.push_back(D3DXVECTOR2{o.points[k * 2], o.points[k * 2 + 1]});
            m_polyline.push_back(m_polyline.front());
            DrawPolyline(m_polyline.data(), m_polyline.size(), colour, width);
            continue;
        }
        // A panorama: the outline is cut where it crosses the seam.
        for (size_t k = 0; k < n; ++k) {
            const D3DXVECTOR2 p{o.points[k * 2], o.points[k * 2 + 1]};
            // A jump of more than half the window means that the outline left at one edge and came
            // back at the other. In a window 800 wide, going from x 790 to x 10 is a jump of 780,
            // more than 400, so the line ends there and a new one starts at 10.
            if (!m_polyline.empty() && std::fabs(p.x - m_polyline.back().x) > half) {
                // A piece of a single point has no length and is dropped.
                if (m_polyline.size() >= 2)
                    DrawPolyline(m_polyline.data(), m_polyline.size(), colour, width);
                m_polyline.clear();
            }
            m_polyline.push_back(p);
        }
        if (m_polyline.size() >= 2)
            DrawPolyline(m_polyline.data(), m_polyline.size(), colour, width);
        const D3DXVECTOR2 last{o.points[(n - 1) * 2], o.points[(n - 1) * 2 + 1]}, first{o.points[0], o.points[1]};
        // The last point is joined to the first only when they lie on the same side of the seam;
        // otherwise the closing line would run across the whole window.
        if (std::fabs(last.x - first.x) < half) {
            const D3DXVECTOR2 join[2] = {last, first};
            DrawPolyline(join, 2, colour, width);
        }
    }
}
