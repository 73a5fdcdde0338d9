#pragma once
// Inside of the Direct3D 9 stand-in: the objects behind the interfaces and
// the GL state each device keeps.
#include "d3d9/d3d9.h"
#include "winshim/ComObject.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace d3d9impl {

class Device;

// The process's surfaceless EGL display, made once; EGL_NO_DISPLAY when
// EGL cannot give one.
EGLDisplay Display();

// Formats of plain surfaces (YV16 only passes the format check when a test
// enables it; no surface of it is made).
bool PlainFormat(D3DFORMAT format);
// Formats of dynamic textures.
bool TextureFormat(D3DFORMAT format);
// Compiles and links a program of the vertex text and the fragment text,
// with the attributes bound to locations 0, 1 and 2 in the order given; 0
// on failure (the log, when asked for, says why).
GLuint LinkProgram(const char *vertexText, const char *fragmentText, const char *const attributes[3],
                   std::string *log = nullptr);
// Settings and scripted faults (Direct3D.cpp).
int PitchAlignment();
bool TakeBusyLock();
bool TakeFailure(const char *operation, HRESULT *code);
void RegisterDevice(Device *device);
void UnregisterDevice(Device *device);
// The adapter's monitor in screen coordinates (adapters are the monitors,
// primary first); false for no such adapter.
bool AdapterMonitor(winshim::UINT adapter, winshim::RECT *bounds);
winshim::UINT AdapterCount();

// How a surface is sampled when it is the source of a stretch.
enum class Sampling { Planar, Nv12, Bgra, Rgb, None };
struct SourcePlanes {
    Sampling sampling = Sampling::None;
    GLuint textures[3] = {0, 0, 0};
};

// Serialises the calls of one device and makes its GL context current on
// the calling thread while held; the context that was current before comes
// back at the end.
class ContextScope
{
public:
    explicit ContextScope(Device &device);
    ~ContextScope();
    ContextScope(const ContextScope &) = delete;
    ContextScope &operator=(const ContextScope &) = delete;

private:
    Device &m_device;
    std::unique_lock<std::recursive_mutex> m_lock;
    EGLContext m_previous = EGL_NO_CONTEXT;
    bool m_made = false;
};

using winshim::RefCounted;

class Surface final : public RefCounted<IDirect3DSurface9>
{
public:
    // Plain surfaces and dynamic texture levels live in memory; render
    // targets and depth surfaces on the GPU.
    enum class Kind { Plain, RenderTarget, Depth };
    // Holds a reference on the device unless it belongs to the device itself.
    Surface(Device &device, Kind kind, winshim::UINT width, winshim::UINT height, D3DFORMAT format,
            winshim::DWORD pool, bool holdsDevice);

    HRESULT GetDevice(IDirect3DDevice9 **device) override;
    HRESULT GetDesc(D3DSURFACE_DESC *desc) override;
    HRESULT LockRect(D3DLOCKED_RECT *locked, const winshim::RECT *rect, winshim::DWORD flags) override;
    HRESULT UnlockRect() override;
    HRESULT GetDC(winshim::HDC *dc) override;
    HRESULT ReleaseDC(winshim::HDC dc) override;

    Device &Owner() const { return m_device; }
    Kind SurfaceKind() const { return m_kind; }
    winshim::UINT Width() const { return m_width; }
    winshim::UINT Height() const { return m_height; }
    D3DFORMAT Format() const { return m_format; }
    bool Locked() const { return m_locked; }

    // With the device's context current: the render target's framebuffer
    // (its texture made on first use), and the textures a plain surface is
    // sampled from, uploaded when its memory changed.
    GLuint Framebuffer();
    GLuint RenderTexture();
    SourcePlanes Planes();
    // The texture a draw samples (a dynamic level uploaded when its memory
    // changed, a render target's own texture); 0 when there is none.
    GLuint SampledTexture();
    // A depth surface's buffer for a target of that size: no larger than the
    // surface (0 otherwise). GL ES 2 wants attachments of one size, so the
    // depth values are kept per target size.
    GLuint DepthBuffer(winshim::UINT width, winshim::UINT height);
    // A plain 32-bit surface takes the rows (its size, blue, green, red,
    // alpha); false for any other surface or size.
    bool StoreRows(const std::vector<uint32_t> &pixels);
    // Reads the render target into memory as blue, green, red, alpha rows.
    void ReadBack(std::vector<uint32_t> &out);
    void WriteBack(const std::vector<uint32_t> &pixels);

private:
    ~Surface() override;

    Device &m_device;
    Kind m_kind;
    winshim::UINT m_width, m_height;
    D3DFORMAT m_format;
    winshim::DWORD m_pool;
    bool m_holdsDevice;
    // plain surfaces
    std::vector<uint8_t> m_memory;
    int m_pitch = 0;
    bool m_locked = false;
    bool m_dirty = true;
    GLuint m_planes[3] = {0, 0, 0};
    // render targets
    GLuint m_texture = 0;
    GLuint m_framebuffer = 0;
    // dynamic levels sampled through one texture (UYVY converted into it)
    GLuint m_sampled = 0;
    GLuint m_sampledFramebuffer = 0;
    bool m_sampledDirty = true;
    // depth surfaces
    std::map<std::pair<winshim::UINT, winshim::UINT>, GLuint> m_depthBuffers;
    // GDI
    winshim::HDC m_dc = nullptr;
    std::shared_ptr<std::vector<uint32_t>> m_shadow;
    std::vector<uint32_t> m_snapshot;
};

class SwapChain final : public RefCounted<IDirect3DSwapChain9>
{
public:
    SwapChain(Device &device, const D3DPRESENT_PARAMETERS &params, bool holdsDevice);

    HRESULT Present(const winshim::RECT *source, const winshim::RECT *destination, winshim::HWND destWindowOverride,
                    const void *dirtyRegion, winshim::DWORD flags) override;
    HRESULT GetBackBuffer(winshim::UINT index, winshim::DWORD type, IDirect3DSurface9 **surface) override;
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS *params) override;

    Surface *BackBuffer() const { return m_backBuffer; }

private:
    ~SwapChain() override;

    Device &m_device;
    D3DPRESENT_PARAMETERS m_params;
    bool m_holdsDevice;
    Surface *m_backBuffer;
};

// Vertex and index buffers: memory the device reads when it draws.
template <class Interface>
class MemoryBuffer final : public RefCounted<Interface>
{
public:
    MemoryBuffer(Device &device, winshim::UINT length);

    HRESULT Lock(winshim::UINT offset, winshim::UINT size, void **data, winshim::DWORD flags) override;
    HRESULT Unlock() override;

    const std::vector<uint8_t> &Data() const { return m_data; }

private:
    ~MemoryBuffer() override;

    Device &m_device;
    std::vector<uint8_t> m_data;
    bool m_locked = false;
};
using VertexBuffer = MemoryBuffer<IDirect3DVertexBuffer9>;
using IndexBuffer = MemoryBuffer<IDirect3DIndexBuffer9>;

class Texture final : public RefCounted<IDirect3DTexture9>
{
public:
    // Takes over the reference of its level.
    Texture(Device &device, Surface *level, winshim::DWORD usage);

    HRESULT GetDevice(IDirect3DDevice9 **device) override;
    winshim::DWORD GetLevelCount() override { return 1; }
    HRESULT GetLevelDesc(winshim::UINT level, D3DSURFACE_DESC *desc) override;
    HRESULT GetSurfaceLevel(winshim::UINT level, IDirect3DSurface9 **surface) override;
    HRESULT LockRect(winshim::UINT level, D3DLOCKED_RECT *locked, const winshim::RECT *rect,
                     winshim::DWORD flags) override;
    HRESULT UnlockRect(winshim::UINT level) override;

    Device &Owner() const { return m_device; }
    Surface *Level() const { return m_level; }

private:
    ~Texture() override;

    Device &m_device;
    Surface *m_level;
    winshim::DWORD m_usage;
};

class PixelShader final : public RefCounted<IDirect3DPixelShader9>
{
public:
    struct Uniform {
        GLint location;
        winshim::UINT registerIndex;
        winshim::UINT registerCount;
        winshim::UINT columns;
    };
    // Takes over the linked program (made with the device's context current).
    PixelShader(Device &device, GLuint program, std::vector<Uniform> floats);

    HRESULT GetDevice(IDirect3DDevice9 **device) override;

    Device &Owner() const { return m_device; }
    GLuint Program() const { return m_program; }
    const std::vector<Uniform> &Floats() const { return m_floats; }

private:
    ~PixelShader() override;

    Device &m_device;
    GLuint m_program;
    std::vector<Uniform> m_floats;
};

class Device final : public RefCounted<IDirect3DDevice9Ex>
{
public:
    Device(winshim::UINT adapter, EGLContext context, const D3DPRESENT_PARAMETERS &params);

    HRESULT TestCooperativeLevel() override;
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS *params, IDirect3DSwapChain9 **swapChain) override;
    HRESULT CreateOffscreenPlainSurface(winshim::UINT width, winshim::UINT height, D3DFORMAT format,
                                        winshim::DWORD pool, IDirect3DSurface9 **surface,
                                        winshim::HANDLE *shared) override;
    HRESULT CreateRenderTarget(winshim::UINT width, winshim::UINT height, D3DFORMAT format, winshim::DWORD multiSample,
                               winshim::DWORD quality, winshim::BOOL lockable, IDirect3DSurface9 **surface,
                               winshim::HANDLE *shared) override;
    HRESULT CreateVertexBuffer(winshim::UINT length, winshim::DWORD usage, winshim::DWORD fvf, winshim::DWORD pool,
                               IDirect3DVertexBuffer9 **buffer, winshim::HANDLE *shared) override;
    HRESULT GetRenderTarget(winshim::DWORD index, IDirect3DSurface9 **surface) override;
    HRESULT SetRenderTarget(winshim::DWORD index, IDirect3DSurface9 *surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT StretchRect(IDirect3DSurface9 *source, const winshim::RECT *sourceRect, IDirect3DSurface9 *destination,
                        const winshim::RECT *destRect, winshim::DWORD filter) override;
    HRESULT SetRenderState(winshim::DWORD state, winshim::DWORD value) override;
    HRESULT SetStreamSource(winshim::UINT stream, IDirect3DVertexBuffer9 *buffer, winshim::UINT offset,
                            winshim::UINT stride) override;
    HRESULT SetFVF(winshim::DWORD fvf) override;
    HRESULT DrawPrimitive(winshim::DWORD type, winshim::UINT start, winshim::UINT count) override;
    HRESULT CreateTexture(winshim::UINT width, winshim::UINT height, winshim::UINT levels, winshim::DWORD usage,
                          D3DFORMAT format, winshim::DWORD pool, IDirect3DTexture9 **texture,
                          winshim::HANDLE *shared) override;
    HRESULT CreateIndexBuffer(winshim::UINT length, winshim::DWORD usage, D3DFORMAT format, winshim::DWORD pool,
                              IDirect3DIndexBuffer9 **buffer, winshim::HANDLE *shared) override;
    HRESULT CreateDepthStencilSurface(winshim::UINT width, winshim::UINT height, D3DFORMAT format,
                                      winshim::DWORD multiSample, winshim::DWORD quality, winshim::BOOL discard,
                                      IDirect3DSurface9 **surface, winshim::HANDLE *shared) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9 **surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9 *surface) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9 *renderTarget, IDirect3DSurface9 *destination) override;
    HRESULT Clear(winshim::DWORD count, const winshim::RECT *rects, winshim::DWORD flags, D3DCOLOR colour, float z,
                  winshim::DWORD stencil) override;
    HRESULT GetRenderState(winshim::DWORD state, winshim::DWORD *value) override;
    HRESULT SetTransform(winshim::DWORD state, const D3DMATRIX *matrix) override;
    HRESULT GetTransform(winshim::DWORD state, D3DMATRIX *matrix) override;
    HRESULT SetTexture(winshim::DWORD stage, IDirect3DTexture9 *texture) override;
    HRESULT GetTexture(winshim::DWORD stage, IDirect3DTexture9 **texture) override;
    HRESULT SetSamplerState(winshim::DWORD sampler, winshim::DWORD type, winshim::DWORD value) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9 *buffer) override;
    HRESULT DrawIndexedPrimitive(winshim::DWORD type, int32_t baseVertex, winshim::UINT minIndex,
                                 winshim::UINT vertexCount, winshim::UINT startIndex,
                                 winshim::UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(winshim::DWORD type, winshim::UINT primitiveCount, const void *data,
                            winshim::UINT stride) override;
    HRESULT CreatePixelShader(const winshim::DWORD *function, IDirect3DPixelShader9 **shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9 *shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9 **shader) override;
    HRESULT SetPixelShaderConstantF(winshim::UINT start, const float *data, winshim::UINT count) override;

    winshim::UINT Adapter() const { return m_adapter; }
    EGLContext Context() const { return m_context; }
    std::recursive_mutex &Mutex() { return m_mutex; }
    int &ScopeDepth() { return m_scopeDepth; }
    // D3D_OK, D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET.
    HRESULT State() const;
    void SetState(d3d9::testing::DeviceState state);
    // Objects that go away tell the device, which keeps no reference on them.
    void Forget(Surface *surface);
    void Forget(VertexBuffer *buffer);
    void Forget(Texture *texture);
    void Forget(IndexBuffer *buffer);
    void Forget(PixelShader *shader);
    // With the context current: converts the planes into the framebuffer of
    // that size (the whole of it), as a stretch does.
    bool ConvertPlanes(const SourcePlanes &planes, GLuint framebuffer, int width, int height);

private:
    ~Device() override;
    enum class Program { Planar, Nv12, Bgra, Rgb, FixedColour, FixedTextured, Count };
    GLuint UseProgram(Program program);
    static Program ProgramFor(Sampling sampling);
    // Uses the conversion program of the planes, bound to units 0, 1 and 2.
    bool BindPlanes(const SourcePlanes &planes, GLint filter);
    void DrawQuad(GLuint framebuffer, int targetWidth, int targetHeight, const winshim::RECT &dest, float u0,
                  float v0, float u1, float v1);
    winshim::DWORD RenderState(winshim::DWORD state) const;
    D3DMATRIX *Transform(winshim::DWORD state);
    // The common start of the Create calls: no place for the object, a
    // scripted failure or a lost device refuse (the code), else 0. The
    // place (a pointer to the object pointer) is cleared.
    HRESULT CreationRefused(void *out, const char *operation);
    template <class T>
    void Unset(T *&slot, T *object);
    // Draws vertices read from memory (stride bytes apart, in the current
    // vertex format) as primitives of the type, through the indices when
    // given (each below the vertex count).
    HRESULT DrawVertices(winshim::DWORD type, const uint8_t *vertices, size_t vertexCount, winshim::UINT stride,
                         const std::vector<uint16_t> *indices, size_t elementCount);
    bool BindSampler(winshim::DWORD stage);

    winshim::UINT m_adapter;
    EGLContext m_context;
    std::recursive_mutex m_mutex;
    int m_scopeDepth = 0;
    std::atomic<int> m_state{0};
    SwapChain *m_implicit = nullptr;
    Surface *m_renderTarget = nullptr; // not referenced: the surface forgets itself
    bool m_inScene = false;
    std::map<winshim::DWORD, winshim::DWORD> m_renderStates;
    VertexBuffer *m_stream = nullptr; // not referenced
    winshim::UINT m_streamOffset = 0, m_streamStride = 0;
    winshim::DWORD m_fvf = 0;
    GLuint m_programs[static_cast<int>(Program::Count)] = {};
    Surface *m_autoDepth = nullptr;   // owned
    Surface *m_depthStencil = nullptr; // not referenced
    Texture *m_textures[kD3DSamplerCount] = {};
    winshim::DWORD m_samplerStates[kD3DSamplerCount][14] = {};
    D3DMATRIX m_world, m_view, m_projection;
    IndexBuffer *m_indices = nullptr;
    PixelShader *m_pixelShader = nullptr;
    float m_psConstants[kD3DPixelShaderConstants][4] = {};
};

} // namespace d3d9impl
