// Surfaces, textures, swap chains, vertex and index buffers and pixel
// shaders of the Direct3D 9 stand-in.
#include "d3d9/D3D9Internal.h"

#include "gdi/Gdi.h"
#include "winshim/Window.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstring>

namespace d3d9impl {
namespace {

// Keeps Direct3D 9 resources in system memory or in OpenGL ES objects and moves pixels between the
// two. A plain surface lives in m_memory; unlocking, releasing a DC and StoreRows set two dirty
// flags, and Planes and SampledTexture upload the memory again when their own flag is set. A
// render target lives in a GL texture made on first use, and GetDC, ReleaseDC and Present carry
// its pixels to GDI or to a window. Textures and swap chains wrap one surface and pass work on to
// it. Objects that hold a device reference give it up as their last step, after their own cleanup.
constexpr GLenum kUnpackRowLength = 0x0CF2; // GL_UNPACK_ROW_LENGTH
constexpr GLenum kPackRowLength = 0x0D02;   // GL_PACK_ROW_LENGTH

// Bytes of one row before padding.
winshim::UINT RowBytes(D3DFORMAT format, winshim::UINT width)
{
    switch (format) {
    case D3DFMT_UYVY:
    case D3DFMT_YUY2:
        // Two pixels share four bytes, so an odd width is rounded up to a whole pair: width 5
        // gives 6 / 2 * 4 = 12 bytes.
        return (width + 1) / 2 * 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_A8L8:
    case D3DFMT_A4R4G4B4:
        return width * 2;
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8R8G8B8:
        return width * 4;
    default: // L8, and planar: the Y row
        return width;
    }
}

// Blue, green, red, alpha bytes as red, green, blue, alpha (alpha 255 for
// a format without it).
std::vector<uint32_t> SwizzleBgra(const uint8_t *base, int pitch, int width, int height, bool opaque)
{
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = base + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < width; ++x) {
            uint32_t p;
            std::memcpy(&p, row + x * 4, 4);
            // Green and alpha stay in place while red and blue change ends: 0x80112233 becomes
            // 0x80332211, or 0xFF332211 when opaque is set.
            p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
            out[static_cast<size_t>(y) * width + x] = opaque ? (p | 0xFF000000u) : p;
        }
    }
    return out;
}

// A4R4G4B4 (alpha in the top bits) as GL's red, green, blue, alpha nibbles.
std::vector<uint16_t> RotateArgb4444(const uint8_t *base, int pitch, int width, int height)
{
    std::vector<uint16_t> out(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const uint8_t *row = base + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < width; ++x) {
            uint16_t p;
            std::memcpy(&p, row + x * 2, 2);
            // Rotating left by four bits moves alpha from the top nibble to the bottom one, where
            // GL_UNSIGNED_SHORT_4_4_4_4 expects it: 0xF123 becomes 0x123F.
            out[static_cast<size_t>(y) * width + x] = static_cast<uint16_t>((p << 4) | (p >> 12));
        }
    }
    return out;
}

// Total size of a picture, with the chroma planes behind the Y plane. Both planar formats come to
// the same size: for pitch 8 and height 5 there are 3 chroma rows, so YV12 takes 40 + 2 * 4 * 3 =
// 64 bytes and NV12 takes 40 + 8 * 3 = 64.
size_t MemoryBytes(D3DFORMAT format, size_t pitch, size_t height)
{
    const size_t chromaRows = (height + 1) / 2;
    switch (format) {
    case D3DFMT_YV12:
        return pitch * height + 2 * (pitch / 2) * chromaRows;
    case D3DFMT_NV12:
        return pitch * height + pitch * chromaRows;
    default:
        return pitch * height;
    }
}

// Uploads a picture into the texture, making it on first use.
void Upload(GLuint &texture, GLenum format, GLenum type, int width, int height, int rowPixels, const void *data)
{
    // A zero name means no storage exists yet. Later calls replace the contents in place, so one
    // texture must keep the same size and format for its whole life.
    const bool fresh = texture == 0;
    if (fresh)
        glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // With an alignment of 1 the distance between rows is exactly rowPixels pixels. The row length
    // counts pixels, not bytes, so callers divide their pitch by the pixel size.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(kUnpackRowLength, rowPixels);
    if (fresh)
        glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, format, type, data);
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, type, data);
    // The row length is context state; left set, it would skew the next upload that assumes
    // tightly packed rows.
    glPixelStorei(kUnpackRowLength, 0);
}

// Shrinks a to the part it shares with b and tells whether anything is left. Rectangles that
// merely touch count as empty, and a is changed even when the result is false. For example {0, 0,
// 100, 100} with {50, 20, 200, 80} leaves {50, 20, 100, 80}.
bool Intersect(winshim::RECT &a, const winshim::RECT &b)
{
    a.left = std::max(a.left, b.left);
    a.top = std::max(a.top, b.top);
    a.right = std::min(a.right, b.right);
    a.bottom = std::min(a.bottom, b.bottom);
    return a.left < a.right && a.top < a.bottom;
}

} // namespace

// --- surfaces ---------------------------------------------------------------

Surface::Surface(Device &device, Kind kind, winshim::UINT width, winshim::UINT height, D3DFORMAT format,
                 winshim::DWORD pool, bool holdsDevice)
    : m_device(device), m_kind(kind), m_width(width), m_height(height), m_format(format), m_pool(pool),
      m_holdsDevice(holdsDevice)
{
    // A surface made without holdsDevice takes no reference, so its owner must see that the device
    // outlives it: the destructor still uses the device.
    if (m_holdsDevice)
        m_device.AddRef();
    // Plain surfaces get zeroed system memory here. Other kinds get no memory; their GL objects
    // are made when first asked for, at a point where the caller can issue GL calls.
    if (m_kind == Kind::Plain) {
        const winshim::UINT alignment = static_cast<winshim::UINT>(PitchAlignment());
        // Rounds the row up to the next multiple of the alignment: 10 bytes with an alignment of 4
        // become 13 / 4 * 4 = 12.
        winshim::UINT pitch = (RowBytes(format, width) + alignment - 1) / alignment * alignment;
        pitch += pitch & 1; // planar chroma rows are half a pitch
        m_pitch = static_cast<int>(pitch);
        m_memory.assign(MemoryBytes(format, pitch, height), 0);
    }
}

Surface::~Surface()
{
    {
        // The inner block ends the scope before the device reference is released below. That
        // release may be the last one, and the scope must not outlive the device it was built on.
        ContextScope scope(m_device);
        if (m_dc)
            gdi::DeleteSurfaceDC(m_dc);
        // GL ignores zero names, so planes that were not created need no test.
        glDeleteTextures(3, m_planes);
        if (m_sampledFramebuffer)
            glDeleteFramebuffers(1, &m_sampledFramebuffer);
        if (m_sampled)
            glDeleteTextures(1, &m_sampled);
        for (auto &entry : m_depthBuffers)
            glDeleteRenderbuffers(1, &entry.second);
        if (m_framebuffer)
            glDeleteFramebuffers(1, &m_framebuffer);
        if (m_texture)
            glDeleteTextures(1, &m_texture);
        m_device.Forget(this);
    }
    if (m_holdsDevice)
        m_device.Release();
}

HRESULT Surface::GetDevice(IDirect3DDevice9 **device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    m_device.AddRef();
    *device = &m_device;
    return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC *desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    // Fields not filled in below, such as the multisample ones, read as zero.
    std::memset(desc, 0, sizeof *desc);
    desc->Format = m_format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = m_kind == Kind::RenderTarget ? D3DUSAGE_RENDERTARGET
                  : m_kind == Kind::Depth      ? D3DUSAGE_DEPTHSTENCIL
                                               : 0;
    desc->Pool = m_pool;
    desc->Width = m_width;
    desc->Height = m_height;
    return D3D_OK;
}

// Hands out a pointer straight into m_memory, for the whole surface: a sub-rectangle is refused
// and the flags are ignored. For planar formats the pointer is the start of the Y plane and the
// chroma follows at the offsets Planes uses.
HRESULT Surface::LockRect(D3DLOCKED_RECT *locked, const winshim::RECT *rect, winshim::DWORD)
{
    if (!locked || rect || m_kind != Kind::Plain)
        return D3DERR_INVALIDCALL;
    // The mutex covers this call, not the time the caller keeps the pointer. From here to
    // UnlockRect it is m_locked that turns away a second lock, GetDC, StoreRows and
    // SampledTexture.
    std::lock_guard<std::recursive_mutex> lock(m_device.Mutex());
    if (m_locked || m_dc)
        return D3DERR_INVALIDCALL;
    // Checked before m_locked is set, so a caller told to wait holds nothing and can simply try
    // again.
    if (TakeBusyLock())
        return D3DERR_WASSTILLDRAWING;
    m_locked = true;
    locked->Pitch = m_pitch;
    locked->pBits = m_memory.data();
    return D3D_OK;
}

HRESULT Surface::UnlockRect()
{
    std::lock_guard<std::recursive_mutex> lock(m_device.Mutex());
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    // Two flags, because the memory feeds two separate GL copies: m_planes, refreshed by Planes,
    // and m_sampled, refreshed by SampledTexture. Clearing one must not hide the change from the
    // other.
    m_dirty = true;
    m_sampledDirty = true;
    return D3D_OK;
}

// Gives GDI a 32-bit picture to draw on. A plain surface lends its own memory, so drawing lands
// there directly; a render target is read back into a shadow copy, which ReleaseDC merges into the
// GPU texture. A surface is either locked or has a DC out, not both.
HRESULT Surface::GetDC(winshim::HDC *dc)
{
    if (!dc || (m_format != D3DFMT_X8R8G8B8 && m_format != D3DFMT_A8R8G8B8))
        return D3DERR_INVALIDCALL;
    *dc = nullptr;
    ContextScope scope(m_device);
    if (m_device.State() != D3D_OK)
        return m_device.State();
    if (m_dc || m_locked)
        return D3DERR_INVALIDCALL;
    gdi::PixelSurface pixels;
    std::shared_ptr<void> owner;
    if (m_kind == Kind::Plain) {
        pixels = gdi::PixelSurface{m_memory.data(), static_cast<int>(m_width), static_cast<int>(m_height), m_pitch, 32};
    } else {
        m_shadow = std::make_shared<std::vector<uint32_t>>();
        ReadBack(*m_shadow);
        // A second, untouched copy of the read-back pixels, against which ReleaseDC finds out what
        // GDI drew.
        m_snapshot = *m_shadow;
        pixels = gdi::PixelSurface{reinterpret_cast<uint8_t *>(m_shadow->data()), static_cast<int>(m_width),
                                   static_cast<int>(m_height), static_cast<int>(m_width) * 4, 32};
        // Passes shared ownership of the shadow along with the raw pointer; the plain case has no
        // owner, since the memory belongs to the surface.
        owner = m_shadow;
    }
    m_dc = gdi::CreateSurfaceDC(pixels, owner);
    if (!m_dc)
        return D3DERR_INVALIDCALL;
    *dc = m_dc;
    return D3D_OK;
}

HRESULT Surface::ReleaseDC(winshim::HDC dc)
{
    ContextScope scope(m_device);
    if (!m_dc || dc != m_dc)
        return D3DERR_INVALIDCALL;
    gdi::DeleteSurfaceDC(m_dc);
    m_dc = nullptr;
    if (m_kind == Kind::Plain) {
        m_dirty = true;
        m_sampledDirty = true;
        return D3D_OK;
    }
    // Only what GDI changed goes back: the device may have drawn meanwhile.
    std::vector<uint32_t> current;
    // Compares three pictures: the snapshot from GetDC, the shadow GDI drew on, and what the GPU
    // holds now. If a pixel was 1 in the snapshot, is still 1 in the shadow and is 2 on the GPU,
    // the 2 stays; if the shadow has 3, the 3 wins. Painting a pixel in the colour it already had
    // counts as no change.
    ReadBack(current);
    const std::vector<uint32_t> &drawn = *m_shadow;
    for (size_t i = 0; i < current.size(); ++i)
        if (drawn[i] != m_snapshot[i])
            current[i] = drawn[i];
    WriteBack(current);
    m_shadow.reset();
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint32_t>().swap(m_snapshot);
    return D3D_OK;
}

GLuint Surface::RenderTexture()
{
    // Called for its side effect: the texture and its framebuffer are made together, and m_texture
    // is zero if that failed.
    Framebuffer();
    return m_texture;
}

// Makes the render target's texture and framebuffer on first use and returns the cached name
// afterwards. The first call leaves the new framebuffer bound but later calls bind nothing, so
// callers have to bind the result themselves.
GLuint Surface::Framebuffer()
{
    if (m_kind != Kind::RenderTarget)
        return 0;
    if (m_framebuffer)
        return m_framebuffer;
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(m_width), static_cast<GLsizei>(m_height), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    // There is a single level, and GL's default minifying filter wants mipmaps; without this the
    // texture would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &m_framebuffer);
        glDeleteTextures(1, &m_texture);
        // Both names go back to zero, so the next call starts again instead of returning a dead
        // framebuffer.
        m_framebuffer = m_texture = 0;
        return 0;
    }
    // Storage allocated without data has undefined contents; a new target starts as opaque black.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    return m_framebuffer;
}

// Returns the textures holding the picture together with the way a shader must read them. Memory
// is uploaded if it changed since the last call; otherwise the textures of the earlier call are
// reused.
SourcePlanes Surface::Planes()
{
    SourcePlanes out;
    if (m_kind == Kind::RenderTarget) {
        out.sampling = Sampling::Rgb;
        out.textures[0] = RenderTexture();
        if (!out.textures[0])
            out.sampling = Sampling::None;
        return out;
    }
    const int w = static_cast<int>(m_width), h = static_cast<int>(m_height);
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const uint8_t *base = m_memory.data();
    if (m_dirty) {
        switch (m_format) {
        case D3DFMT_YV12: {
            // V comes before U in memory. With pitch 16 and height 4, V starts at 64 and U at 64 +
            // 8 * 2 = 80. They are uploaded as plane 1 = U and plane 2 = V, the same order as the
            // 4:2:2 case, so both share Sampling::Planar.
            const uint8_t *v = base + static_cast<size_t>(m_pitch) * h;
            const uint8_t *u = v + static_cast<size_t>(m_pitch / 2) * ch;
            Upload(m_planes[0], GL_LUMINANCE, GL_UNSIGNED_BYTE, w, h, m_pitch, base);
            Upload(m_planes[1], GL_LUMINANCE, GL_UNSIGNED_BYTE, cw, ch, m_pitch / 2, u);
            Upload(m_planes[2], GL_LUMINANCE, GL_UNSIGNED_BYTE, cw, ch, m_pitch / 2, v);
            break;
        }
        case D3DFMT_NV12:
            Upload(m_planes[0], GL_LUMINANCE, GL_UNSIGNED_BYTE, w, h, m_pitch, base);
            // Chroma is interleaved in pairs of bytes, one pair a texel: the first byte arrives as
            // luminance, the second as alpha. Two bytes a texel also make the row length half the
            // pitch.
            Upload(m_planes[1], GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, cw, ch, m_pitch / 2,
                   base + static_cast<size_t>(m_pitch) * h);
            break;
        case D3DFMT_UYVY:
        case D3DFMT_YUY2: {
            // Unpacked into three planes of 4:2:2.
            std::vector<uint8_t> y(static_cast<size_t>(w) * h), u(static_cast<size_t>(cw) * h), v(u.size());
            const bool uyvy = m_format == D3DFMT_UYVY;
            for (int row = 0; row < h; ++row) {
                const uint8_t *src = base + static_cast<size_t>(row) * m_pitch;
                for (int pair = 0; pair < cw; ++pair) {
                    // Four bytes carry two pixels: U Y0 V Y1 for UYVY, Y0 U Y1 V for YUY2.
                    const uint8_t *p = src + pair * 4;
                    u[static_cast<size_t>(row) * cw + pair] = uyvy ? p[0] : p[1];
                    v[static_cast<size_t>(row) * cw + pair] = uyvy ? p[2] : p[3];
                    y[static_cast<size_t>(row) * w + 2 * pair] = uyvy ? p[1] : p[0];
                    // With an odd width the last pair has one real pixel. At width 5 the third
                    // pair fills y[4]; its second Y would land in the next row, or past the end on
                    // the last one.
                    if (2 * pair + 1 < w)
                        y[static_cast<size_t>(row) * w + 2 * pair + 1] = uyvy ? p[3] : p[2];
                }
            }
            Upload(m_planes[0], GL_LUMINANCE, GL_UNSIGNED_BYTE, w, h, w, y.data());
            Upload(m_planes[1], GL_LUMINANCE, GL_UNSIGNED_BYTE, cw, h, cw, u.data());
            Upload(m_planes[2], GL_LUMINANCE, GL_UNSIGNED_BYTE, cw, h, cw, v.data());
            break;
        }
        case D3DFMT_R5G6B5:
            Upload(m_planes[0], GL_RGB, GL_UNSIGNED_SHORT_5_6_5, w, h, m_pitch / 2, base);
            break;
        default: // X8R8G8B8, A8R8G8B8: bytes blue, green, red, fourth
            // The bytes go up in memory order, so red and blue arrive exchanged. Sampling::Bgra
            // below tells the reader to swap them, which saves a pass over the pixels here.
            Upload(m_planes[0], GL_RGBA, GL_UNSIGNED_BYTE, w, h, m_pitch / 4, base);
            break;
        }
        m_dirty = false;
    }
    std::copy(std::begin(m_planes), std::end(m_planes), out.textures);
    switch (m_format) {
    case D3DFMT_YV12:
    case D3DFMT_UYVY:
    case D3DFMT_YUY2:
        out.sampling = Sampling::Planar;
        break;
    case D3DFMT_NV12:
        out.sampling = Sampling::Nv12;
        break;
    case D3DFMT_R5G6B5:
        out.sampling = Sampling::Rgb;
        break;
    default:
        out.sampling = Sampling::Bgra;
        break;
    }
    return out;
}

// Gives one ordinary texture that can be sampled without knowing the surface's format, unlike
// Planes, which leaves the conversion to the reader. Zero means nothing to sample: a depth
// surface, a locked one, an unsupported format or a failed conversion.
GLuint Surface::SampledTexture()
{
    if (m_kind == Kind::RenderTarget)
        return RenderTexture();
    if (m_kind != Kind::Plain || m_locked)
        return 0;
    if (m_sampled && !m_sampledDirty)
        return m_sampled;
    const int w = static_cast<int>(m_width), h = static_cast<int>(m_height);
    const uint8_t *base = m_memory.data();
    switch (m_format) {
    case D3DFMT_L8:
        Upload(m_sampled, GL_LUMINANCE, GL_UNSIGNED_BYTE, w, h, m_pitch, base);
        break;
    case D3DFMT_A8L8: // bytes luminance, alpha
        Upload(m_sampled, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, w, h, m_pitch / 2, base);
        break;
    case D3DFMT_R5G6B5:
        Upload(m_sampled, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, w, h, m_pitch / 2, base);
        break;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: {
        // The fourth byte of X8R8G8B8 has no defined meaning, so it is replaced by full alpha; for
        // A8R8G8B8 it is kept.
        const std::vector<uint32_t> rgba = SwizzleBgra(base, m_pitch, w, h, m_format == D3DFMT_X8R8G8B8);
        Upload(m_sampled, GL_RGBA, GL_UNSIGNED_BYTE, w, h, w, rgba.data());
        break;
    }
    case D3DFMT_A4R4G4B4: {
        const std::vector<uint16_t> rgba = RotateArgb4444(base, m_pitch, w, h);
        Upload(m_sampled, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, w, h, w, rgba.data());
        break;
    }
    case D3DFMT_UYVY:
    case D3DFMT_YUY2:
    case D3DFMT_YV12:
    case D3DFMT_NV12: {
        // Converted once per change into a texture of its own, as the
        // hardware samples these formats as RGB.
        const SourcePlanes planes = Planes();
        // Texture and framebuffer are made once and reused, as the size of a surface does not
        // change.
        if (!m_sampled) {
            glGenTextures(1, &m_sampled);
            glBindTexture(GL_TEXTURE_2D, m_sampled);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glGenFramebuffers(1, &m_sampledFramebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, m_sampledFramebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_sampled, 0);
        }
        // Returning here leaves m_sampledDirty set, so a failed conversion is tried again on the
        // next call.
        if (!m_device.ConvertPlanes(planes, m_sampledFramebuffer, w, h))
            return 0;
        break;
    }
    default:
        return 0;
    }
    m_sampledDirty = false;
    return m_sampled;
}

// Returns a depth renderbuffer of exactly the given size, at most that of the surface. Direct3D
// accepts a depth surface larger than the render target, but OpenGL ES 2.0 wants attachments of
// equal size, so there is one buffer for each size in use.
GLuint Surface::DepthBuffer(winshim::UINT width, winshim::UINT height)
{
    if (m_kind != Kind::Depth || width == 0 || height == 0 || width > m_width || height > m_height)
        return 0;
    const auto key = std::make_pair(width, height);
    auto it = m_depthBuffers.find(key);
    if (it != m_depthBuffers.end())
        return it->second;
    // A ninth size drops all eight buffers with their contents. Names returned earlier are then
    // invalid, so callers should ask again rather than keep one.
    if (m_depthBuffers.size() >= 8) { // windows that changed size long ago
        for (auto &entry : m_depthBuffers)
            glDeleteRenderbuffers(1, &entry.second);
        m_depthBuffers.clear();
    }
    GLuint buffer = 0;
    glGenRenderbuffers(1, &buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, static_cast<GLsizei>(width),
                          static_cast<GLsizei>(height));
    m_depthBuffers[key] = buffer;
    return buffer;
}

// Replaces the whole picture from tightly packed pixels of four bytes, for a plain surface of a
// 32-bit format. Refuses a locked surface and a vector that does not hold exactly width * height
// pixels.
bool Surface::StoreRows(const std::vector<uint32_t> &pixels)
{
    if (m_kind != Kind::Plain || m_locked || pixels.size() != static_cast<size_t>(m_width) * m_height)
        return false;
    // Copied row by row because the rows in memory are m_pitch bytes apart, which may include
    // padding.
    for (winshim::UINT y = 0; y < m_height; ++y)
        std::memcpy(m_memory.data() + static_cast<size_t>(y) * m_pitch, pixels.data() + static_cast<size_t>(y) * m_width,
                    static_cast<size_t>(m_width) * 4);
    m_dirty = true;
    m_sampledDirty = true;
    return true;
}

void Surface::ReadBack(std::vector<uint32_t> &out)
{
    // Sized and zeroed before anything can fail, so callers get width * height pixels even without
    // a framebuffer; ReleaseDC indexes its three pictures on that basis.
    out.assign(static_cast<size_t>(m_width) * m_height, 0u);
    const GLuint framebuffer = Framebuffer();
    if (!framebuffer)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Reading as BGRA gives the byte order of Direct3D's 32-bit formats, so no swizzle is needed.
    // WriteBack has to swap by hand because it uploads as RGBA.
    glReadPixels(0, 0, static_cast<GLsizei>(m_width), static_cast<GLsizei>(m_height), GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                 out.data());
}

void Surface::WriteBack(const std::vector<uint32_t> &pixels)
{
    if (!RenderTexture())
        return;
    // Blue, green, red, alpha in memory; red, green, blue, alpha on the GPU.
    std::vector<uint32_t> rgba(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = pixels[i];
        rgba[i] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
    // m_texture is not zero here, so Upload replaces the contents and the texture stays attached
    // to its framebuffer.
    Upload(m_texture, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<int>(m_width), static_cast<int>(m_height),
           static_cast<int>(m_width), rgba.data());
}

// --- swap chains --------------------------------------------------------------

SwapChain::SwapChain(Device &device, const D3DPRESENT_PARAMETERS &params, bool holdsDevice)
    : m_device(device), m_params(params), m_holdsDevice(holdsDevice)
{
    if (m_holdsDevice)
        m_device.AddRef();
    // Starts as an empty rectangle, so if the window's size cannot be had, the fallback below
    // still gives a back buffer of 1 by 1.
    winshim::RECT client{0, 0, 0, 0};
    winshim::GetClientRect(m_params.hDeviceWindow, &client);
    // Zero means the size of the client area. The lower bound of 1 covers a window without any,
    // such as a minimised one.
    if (m_params.BackBufferWidth == 0)
        m_params.BackBufferWidth = static_cast<winshim::UINT>(std::max<winshim::LONG>(client.right, 1));
    if (m_params.BackBufferHeight == 0)
        m_params.BackBufferHeight = static_cast<winshim::UINT>(std::max<winshim::LONG>(client.bottom, 1));
    if (m_params.BackBufferFormat == D3DFMT_UNKNOWN)
        m_params.BackBufferFormat = D3DFMT_X8R8G8B8;
    // The resolved values are stored in m_params, so GetPresentParameters reports what is really
    // in use; GetBackBuffer accepts index 0 alone to match.
    m_params.BackBufferCount = 1;
    m_backBuffer = new Surface(m_device, Surface::Kind::RenderTarget, m_params.BackBufferWidth,
                               m_params.BackBufferHeight, m_params.BackBufferFormat, D3DPOOL_DEFAULT, holdsDevice);
}

SwapChain::~SwapChain()
{
    // Drops the chain's own reference. A caller may still hold the surface from GetBackBuffer, so
    // this need not destroy it.
    m_backBuffer->Release();
    if (m_holdsDevice)
        m_device.Release();
}

HRESULT SwapChain::GetBackBuffer(winshim::UINT index, winshim::DWORD type, IDirect3DSurface9 **surface)
{
    if (!surface || index != 0 || type != D3DBACKBUFFER_TYPE_MONO)
        return D3DERR_INVALIDCALL;
    // The caller receives a reference of its own and must release it.
    m_backBuffer->AddRef();
    *surface = m_backBuffer;
    return D3D_OK;
}

HRESULT SwapChain::GetPresentParameters(D3DPRESENT_PARAMETERS *params)
{
    if (!params)
        return D3DERR_INVALIDCALL;
    *params = m_params;
    return D3D_OK;
}

// Copies the back buffer from the GPU into the window's pixel memory, scaling if the rectangles
// differ in size. The source must lie inside the back buffer, whereas the destination may reach
// past the window and is clipped. Row 0 in GL holds the top of the picture here, so nothing is
// flipped.
HRESULT SwapChain::Present(const winshim::RECT *source, const winshim::RECT *destination,
                           winshim::HWND destWindowOverride, const void *, winshim::DWORD)
{
    ContextScope scope(m_device);
    if (m_device.State() != D3D_OK)
        return m_device.State();
    const winshim::HWND window = destWindowOverride ? destWindowOverride : m_params.hDeviceWindow;
    std::shared_ptr<winshim::WindowPixels> pixels = winshim::GetWindowPixels(window);
    winshim::POINT origin{0, 0};
    if (!pixels || !winshim::ClientToScreen(window, &origin))
        return D3DERR_INVALIDCALL;
    const int bw = static_cast<int>(m_backBuffer->Width()), bh = static_cast<int>(m_backBuffer->Height());
    const winshim::RECT src = source ? *source : winshim::RECT{0, 0, bw, bh};
    if (src.left < 0 || src.top < 0 || src.right > bw || src.bottom > bh || src.left >= src.right ||
        src.top >= src.bottom)
        return D3DERR_INVALIDCALL;
    const GLuint framebuffer = m_backBuffer->Framebuffer();
    if (!framebuffer)
        return D3DERR_INVALIDCALL;

    // Held until the return, so the size read next and the rows written later belong to the same
    // state of the window.
    std::lock_guard<std::mutex> lock(pixels->mutex);
    const int pw = pixels->width, ph = pixels->height;
    const winshim::RECT dst = destination ? *destination : winshim::RECT{0, 0, pw, ph};
    if (dst.left >= dst.right || dst.top >= dst.bottom)
        return D3DERR_INVALIDCALL;
    // What of the destination lies in the window and on this device's monitor.
    winshim::RECT clip = dst;
    winshim::RECT monitor;
    // Nothing visible is a success, not an error.
    if (!Intersect(clip, winshim::RECT{0, 0, pw, ph}))
        return D3D_OK;
    // The monitor is in screen coordinates and is shifted into the window's. With the monitor
    // starting at 1920 and the client area at 1800, columns from 120 on are drawn. If the monitor
    // is unknown, this clip is skipped.
    if (AdapterMonitor(m_device.Adapter(), &monitor) &&
        !Intersect(clip, winshim::RECT{monitor.left - origin.x, monitor.top - origin.y, monitor.right - origin.x,
                                       monitor.bottom - origin.y}))
        return D3D_OK;
    const int cw = clip.right - clip.left, ch = clip.bottom - clip.top;
    const int sw = src.right - src.left, sh = src.bottom - src.top;
    const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (sw == dw && sh == dh) {
        // One to one: straight from the GPU into the window's rows.
        uint32_t *target = pixels->pixels.data() + static_cast<size_t>(clip.top) * pw + clip.left;
        // Makes GL step a full window row after each line it writes, so pixels beside the clip
        // stay untouched. It is reset afterwards because other reads expect tight rows.
        glPixelStorei(kPackRowLength, pw);
        // Skips as much of the source as was clipped from the destination: with dst.left -10,
        // clip.left 0 and src.left 0, reading starts at column 10.
        glReadPixels(src.left + clip.left - dst.left, src.top + clip.top - dst.top, cw, ch, GL_BGRA_EXT,
                     GL_UNSIGNED_BYTE, target);
        glPixelStorei(kPackRowLength, 0);
        return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
    }
    std::vector<uint32_t> part(static_cast<size_t>(sw) * sh);
    glReadPixels(src.left, src.top, sw, sh, GL_BGRA_EXT, GL_UNSIGNED_BYTE, part.data());
    for (int y = clip.top; y < clip.bottom; ++y) {
        // Takes the source row under the centre of the destination row. Going from 2 rows to 4,
        // rows 0 to 3 give 2/8, 6/8, 10/8 and 14/8, so 0, 0, 1, 1. The result stays below sh, and
        // 64-bit arithmetic keeps the product from overflowing.
        const int sy = static_cast<int>((2LL * (y - dst.top) + 1) * sh / (2LL * dh));
        uint32_t *row = pixels->pixels.data() + static_cast<size_t>(y) * pw;
        for (int x = clip.left; x < clip.right; ++x) {
            const int sx = static_cast<int>((2LL * (x - dst.left) + 1) * sw / (2LL * dw));
            row[x] = part[static_cast<size_t>(sy) * sw + sx];
        }
    }
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
}

// --- textures -------------------------------------------------------------------

Texture::Texture(Device &device, Surface *level, winshim::DWORD usage)
    : m_device(device), m_level(level), m_usage(usage)
{
}

Texture::~Texture()
{
    // Must come before the level is released, since that may drop the last reference to the
    // device. The texture itself holds none, and it owns the level reference handed to its
    // constructor.
    m_device.Forget(this);
    m_level->Release(); // the level holds the device
}

HRESULT Texture::GetDevice(IDirect3DDevice9 **device)
{
    return m_level->GetDevice(device);
}

HRESULT Texture::GetLevelDesc(winshim::UINT level, D3DSURFACE_DESC *desc)
{
    if (level != 0 || !desc)
        return D3DERR_INVALIDCALL;
    // The level describes itself as a surface, so type and usage are then replaced by the
    // texture's own.
    m_level->GetDesc(desc);
    desc->Type = D3DRTYPE_TEXTURE;
    desc->Usage = m_usage;
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(winshim::UINT level, IDirect3DSurface9 **surface)
{
    if (level != 0 || !surface)
        return D3DERR_INVALIDCALL;
    // The level is counted separately, so a caller may keep it after the texture is gone.
    m_level->AddRef();
    *surface = m_level;
    return D3D_OK;
}

HRESULT Texture::LockRect(winshim::UINT level, D3DLOCKED_RECT *locked, const winshim::RECT *rect, winshim::DWORD flags)
{
    if (level != 0)
        return D3DERR_INVALIDCALL;
    return m_level->LockRect(locked, rect, flags);
}

HRESULT Texture::UnlockRect(winshim::UINT level)
{
    if (level != 0)
        return D3DERR_INVALIDCALL;
    return m_level->UnlockRect();
}

// --- vertex and index buffers ----------------------------------------------------

template <class Interface>
MemoryBuffer<Interface>::MemoryBuffer(Device &device, winshim::UINT length) : m_device(device), m_data(length, 0)
{
    m_device.AddRef();
}

template <class Interface>
MemoryBuffer<Interface>::~MemoryBuffer()
{
    // Forget needs a living device, so it precedes the release.
    m_device.Forget(this);
    m_device.Release();
}

// Returns a pointer into the buffer's memory, valid for writing up to the end of the range asked
// for. The flags are ignored, and a second Lock fails until Unlock.
template <class Interface>
HRESULT MemoryBuffer<Interface>::Lock(winshim::UINT offset, winshim::UINT size, void **data, winshim::DWORD)
{
    std::lock_guard<std::recursive_mutex> lock(m_device.Mutex());
    // Subtracting after the offset has been checked avoids an unsigned sum that could wrap. With
    // 100 bytes and offset 60, a size up to 40 passes. A size of 0 passes too and yields the
    // pointer at the offset.
    if (!data || m_locked || offset > m_data.size() || size > m_data.size() - offset)
        return D3DERR_INVALIDCALL;
    m_locked = true;
    *data = m_data.data() + offset;
    return D3D_OK;
}

template <class Interface>
HRESULT MemoryBuffer<Interface>::Unlock()
{
    std::lock_guard<std::recursive_mutex> lock(m_device.Mutex());
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    return D3D_OK;
}

// The member bodies are in this source file, so the two kinds in use are instantiated here for
// other units to link against.
template class MemoryBuffer<IDirect3DVertexBuffer9>;
template class MemoryBuffer<IDirect3DIndexBuffer9>;

// --- pixel shaders ------------------------------------------------------------------

PixelShader::PixelShader(Device &device, GLuint program, std::vector<Uniform> floats)
    : m_device(device), m_program(program), m_floats(std::move(floats))
{
    // The shader keeps the device alive, and it owns the program, which its destructor deletes.
    m_device.AddRef();
}

PixelShader::~PixelShader()
{
    {
        // As with surfaces, the scope closes before the device is released, because that release
        // may destroy the device.
        ContextScope scope(m_device);
        m_device.Forget(this);
        glDeleteProgram(m_program);
    }
    m_device.Release();
}

HRESULT PixelShader::GetDevice(IDirect3DDevice9 **device)
{
    if (!device)
        return D3DERR_INVALIDCALL;
    m_device.AddRef();
    *device = &m_device;
    return D3D_OK;
}

} // namespace d3d9impl
