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
#include <vector>

namespace d3d9impl {

class Device;

// The process's surfaceless EGL display, made once; EGL_NO_DISPLAY when
// EGL cannot give one.
EGLDisplay Display();

// Formats of plain surfaces (YV16 only passes the format check when a test
// enables it; no surface of it is made).
bool PlainFormat(D3DFORMAT format);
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
    enum class Kind { Plain, RenderTarget };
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

class VertexBuffer final : public RefCounted<IDirect3DVertexBuffer9>
{
public:
    VertexBuffer(Device &device, winshim::UINT length);

    HRESULT Lock(winshim::UINT offset, winshim::UINT size, void **data, winshim::DWORD flags) override;
    HRESULT Unlock() override;

    const std::vector<uint8_t> &Data() const { return m_data; }

private:
    ~VertexBuffer() override;

    Device &m_device;
    std::vector<uint8_t> m_data;
    bool m_locked = false;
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

private:
    ~Device() override;
    enum class Program { Planar, Nv12, Bgra, Rgb, Colour, Count };
    GLuint UseProgram(Program program);
    static Program ProgramFor(Sampling sampling);
    void DrawQuad(GLuint framebuffer, int targetWidth, int targetHeight, const winshim::RECT &dest, float u0,
                  float v0, float u1, float v1);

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
};

} // namespace d3d9impl
