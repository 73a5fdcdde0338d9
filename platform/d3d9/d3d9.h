#pragma once
// Direct3D 9Ex stand-in: the calls the renderers make, over EGL and
// OpenGL ES 2 on Mesa (surfaceless, no window system). Adapters are the
// winshim monitors, primary first. Each device has its own GL context and
// serialises its calls; render target 0 and the scene are device state.
//
// Surfaces:
// - off-screen plain surfaces live in memory, rows at a pitch of the row
//   rounded up to 64 bytes (a setting). YV12 and NV12 hold the Y plane
//   (H rows), then for YV12 the V and the U plane ((H+1)/2 rows at half
//   the pitch each), for NV12 (H+1)/2 rows of interleaved U and V;
// - render targets and back buffers live on the GPU, rows top-down;
//   GetDC reads them into memory and ReleaseDC writes back only what GDI
//   changed, so device drawing done while a context is out stays.
// StretchRect converts YUV with the BT.601 video-range formula
//   y' = 1.1643 (Y/255 - 0.0625), u' = U/255 - 0.5, v' = V/255 - 0.5,
//   R = y' + 1.5958 v', G = y' - 0.39173 u' - 0.81290 v', B = y' + 2.017 u'.
// Present copies the back buffer into the window's pixels (winshim),
// scaled into the destination rectangle with the nearest pixel, clipped to
// the window and to the device's monitor; alpha is not used.
//
// Textures have one level. Dynamic ones live in memory like plain surfaces
// (L8, A8L8, UYVY, R5G6B5, A8R8G8B8, A4R4G4B4) and are uploaded when drawn
// from; render-target ones (A8R8G8B8) live on the GPU. Sampling gives what
// Direct3D gives: L8 (l, l, l, 1), A8L8 (l, l, l, a), UYVY as RGB by the
// formula above; addressing clamps to the edge, filters are the sampler
// states (linear or nearest).
//
// Drawing: vertices of the formats XYZ or XYZRHW, with NORMAL, DIFFUSE and
// TEX1 as they come, from stream 0, an index buffer (16-bit) or the
// caller's memory. Pre-transformed vertices and the world, view and
// projection transforms place pixel centres on whole coordinates as
// Direct3D 9 does; the cull mode, the depth test (D16 depth surfaces, no
// smaller than the target) and alpha blending follow the render states.
// Without a pixel shader, stage 0's texture is modulated with the diffuse
// colour (white when the vertices carry none; there is no lighting).
// Pixel shaders are made from the compiled code of the shader-compiler
// stand-in (d3d9/ShaderCode.h): a GLSL ES fragment text whose constants
// read the float registers and whose samplers read the texture stages.
//
// Records "Direct3D9 Direct3DCreate9Ex()", "Direct3D9 CreateDeviceEx(i)" and
// "Direct3D9 CreatePixelShader()" in the shared call recorder.
#include "winshim/Types.h"

#include <cstdint>
#include <string>

using HRESULT = int32_t;
using ULONG = uint32_t;
using D3DFORMAT = winshim::DWORD;

constexpr HRESULT D3D_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT D3DERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021C);
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086A);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086C);

constexpr winshim::UINT D3D_SDK_VERSION = 32;

constexpr D3DFORMAT MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<D3DFORMAT>(static_cast<uint8_t>(a)) | (static_cast<D3DFORMAT>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<D3DFORMAT>(static_cast<uint8_t>(c)) << 16) | (static_cast<D3DFORMAT>(static_cast<uint8_t>(d)) << 24);
}
constexpr D3DFORMAT D3DFMT_UNKNOWN = 0;
constexpr D3DFORMAT D3DFMT_A8R8G8B8 = 21;
constexpr D3DFORMAT D3DFMT_X8R8G8B8 = 22;
constexpr D3DFORMAT D3DFMT_R5G6B5 = 23;
constexpr D3DFORMAT D3DFMT_A4R4G4B4 = 26;
constexpr D3DFORMAT D3DFMT_L8 = 50;
constexpr D3DFORMAT D3DFMT_A8L8 = 51;
constexpr D3DFORMAT D3DFMT_D16 = 80;
constexpr D3DFORMAT D3DFMT_INDEX16 = 101;
constexpr D3DFORMAT D3DFMT_YV12 = MakeFourCC('Y', 'V', '1', '2');
constexpr D3DFORMAT D3DFMT_NV12 = MakeFourCC('N', 'V', '1', '2');
constexpr D3DFORMAT D3DFMT_UYVY = MakeFourCC('U', 'Y', 'V', 'Y');
constexpr D3DFORMAT D3DFMT_YUY2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr D3DFORMAT D3DFMT_YV16 = MakeFourCC('Y', 'V', '1', '6');

constexpr winshim::DWORD D3DDEVTYPE_HAL = 1;
constexpr winshim::DWORD D3DRTYPE_SURFACE = 1;
constexpr winshim::DWORD D3DRTYPE_TEXTURE = 3;
constexpr winshim::DWORD D3DPOOL_DEFAULT = 0;
constexpr winshim::DWORD D3DPOOL_SYSTEMMEM = 2;
constexpr winshim::DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr winshim::DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr winshim::DWORD D3DUSAGE_DYNAMIC = 0x200;
constexpr winshim::DWORD D3DUSAGE_WRITEONLY = 0x8;
constexpr winshim::DWORD D3DCREATE_MULTITHREADED = 0x4;
constexpr winshim::DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr winshim::DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr winshim::DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
constexpr winshim::DWORD D3DSWAPEFFECT_DISCARD = 1;
constexpr winshim::DWORD D3DSWAPEFFECT_COPY = 3;
constexpr winshim::DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
constexpr winshim::DWORD D3DPRESENTFLAG_VIDEO = 0x10;
constexpr winshim::DWORD D3DPRESENT_DONOTWAIT = 0x1;
constexpr winshim::UINT D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr winshim::UINT D3DPRESENT_INTERVAL_ONE = 1;
constexpr winshim::UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;
constexpr winshim::DWORD D3DBACKBUFFER_TYPE_MONO = 0;
constexpr winshim::DWORD D3DLOCK_DISCARD = 0x2000;
constexpr winshim::DWORD D3DLOCK_DONOTWAIT = 0x4000;
constexpr winshim::DWORD D3DTEXF_NONE = 0;
constexpr winshim::DWORD D3DTEXF_POINT = 1;
constexpr winshim::DWORD D3DTEXF_LINEAR = 2;
constexpr winshim::DWORD D3DRS_ZENABLE = 7;
constexpr winshim::DWORD D3DRS_ZWRITEENABLE = 14;
constexpr winshim::DWORD D3DRS_SRCBLEND = 19;
constexpr winshim::DWORD D3DRS_DESTBLEND = 20;
constexpr winshim::DWORD D3DRS_CULLMODE = 22;
constexpr winshim::DWORD D3DRS_ZFUNC = 23;
constexpr winshim::DWORD D3DRS_ALPHABLENDENABLE = 27;
constexpr winshim::DWORD D3DRS_LIGHTING = 137;
constexpr winshim::DWORD D3DRS_MULTISAMPLEANTIALIAS = 161;
constexpr winshim::DWORD D3DCULL_NONE = 1;
constexpr winshim::DWORD D3DCULL_CW = 2;
constexpr winshim::DWORD D3DCULL_CCW = 3;
constexpr winshim::DWORD D3DZB_FALSE = 0;
constexpr winshim::DWORD D3DZB_TRUE = 1;
constexpr winshim::DWORD D3DCMP_NEVER = 1;
constexpr winshim::DWORD D3DCMP_LESS = 2;
constexpr winshim::DWORD D3DCMP_EQUAL = 3;
constexpr winshim::DWORD D3DCMP_LESSEQUAL = 4;
constexpr winshim::DWORD D3DCMP_GREATER = 5;
constexpr winshim::DWORD D3DCMP_NOTEQUAL = 6;
constexpr winshim::DWORD D3DCMP_GREATEREQUAL = 7;
constexpr winshim::DWORD D3DCMP_ALWAYS = 8;
constexpr winshim::DWORD D3DBLEND_SRCALPHA = 5;
constexpr winshim::DWORD D3DBLEND_INVSRCALPHA = 6;
constexpr winshim::DWORD D3DFVF_XYZ = 0x2;
constexpr winshim::DWORD D3DFVF_XYZRHW = 0x4;
constexpr winshim::DWORD D3DFVF_NORMAL = 0x10;
constexpr winshim::DWORD D3DFVF_DIFFUSE = 0x40;
constexpr winshim::DWORD D3DFVF_TEX1 = 0x100;
constexpr winshim::DWORD D3DPT_LINELIST = 2;
constexpr winshim::DWORD D3DPT_LINESTRIP = 3;
constexpr winshim::DWORD D3DPT_TRIANGLELIST = 4;
constexpr winshim::DWORD D3DPT_TRIANGLESTRIP = 5;
constexpr winshim::DWORD D3DSAMP_ADDRESSU = 1;
constexpr winshim::DWORD D3DSAMP_ADDRESSV = 2;
constexpr winshim::DWORD D3DSAMP_MAGFILTER = 5;
constexpr winshim::DWORD D3DSAMP_MINFILTER = 6;
constexpr winshim::DWORD D3DSAMP_MIPFILTER = 7;
constexpr winshim::DWORD D3DTS_VIEW = 2;
constexpr winshim::DWORD D3DTS_PROJECTION = 3;
constexpr winshim::DWORD D3DTS_WORLD = 256;
constexpr winshim::DWORD D3DCLEAR_TARGET = 0x1;
constexpr winshim::DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr winshim::DWORD D3DCLEAR_STENCIL = 0x4;
// Texture stages and sampler registers.
constexpr winshim::DWORD kD3DSamplerCount = 16;
// Float constant registers of a pixel shader.
constexpr winshim::UINT kD3DPixelShaderConstants = 224;

using D3DCOLOR = winshim::DWORD; // 0xAARRGGBB

// Row vectors: a point p becomes p x M.
struct D3DMATRIX {
    float m[4][4];
};

// Natural 64-bit layout (it holds a window handle), fields in order.
struct D3DPRESENT_PARAMETERS {
    winshim::UINT BackBufferWidth;
    winshim::UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    winshim::UINT BackBufferCount;
    winshim::DWORD MultiSampleType;
    winshim::DWORD MultiSampleQuality;
    winshim::DWORD SwapEffect;
    winshim::HWND hDeviceWindow;
    winshim::BOOL Windowed;
    winshim::BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    winshim::DWORD Flags;
    winshim::UINT FullScreen_RefreshRateInHz;
    winshim::UINT PresentationInterval;
};

struct D3DDISPLAYMODE {
    winshim::UINT Width;
    winshim::UINT Height;
    winshim::UINT RefreshRate;
    D3DFORMAT Format;
};

struct D3DDISPLAYMODEEX {
    winshim::UINT Size;
    winshim::UINT Width;
    winshim::UINT Height;
    winshim::UINT RefreshRate;
    D3DFORMAT Format;
    winshim::DWORD ScanLineOrdering;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    winshim::DWORD Type;
    winshim::DWORD Usage;
    winshim::DWORD Pool;
    winshim::DWORD MultiSampleType;
    winshim::DWORD MultiSampleQuality;
    winshim::UINT Width;
    winshim::UINT Height;
};

struct D3DLOCKED_RECT {
    int32_t Pitch;
    void *pBits;
};

// The head of the capabilities record, up to the device capabilities.
struct D3DCAPS9 {
    winshim::DWORD DeviceType;
    winshim::UINT AdapterOrdinal;
    winshim::DWORD Caps;
    winshim::DWORD Caps2;
    winshim::DWORD Caps3;
    winshim::DWORD PresentationIntervals;
    winshim::DWORD CursorCaps;
    winshim::DWORD DevCaps;
};

struct D3DADAPTER_IDENTIFIER9 {
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    int64_t DriverVersion;
    winshim::DWORD VendorId;
    winshim::DWORD DeviceId;
    winshim::DWORD SubSysId;
    winshim::DWORD Revision;
    winshim::GUID DeviceIdentifier;
    winshim::DWORD WHQLLevel;
};

struct IDirect3DDevice9;

struct IDirect3DSurface9 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9 **device) = 0;
    virtual HRESULT GetDesc(D3DSURFACE_DESC *desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT *locked, const winshim::RECT *rect, winshim::DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
    virtual HRESULT GetDC(winshim::HDC *dc) = 0;
    virtual HRESULT ReleaseDC(winshim::HDC dc) = 0;

protected:
    ~IDirect3DSurface9() = default;
};

struct IDirect3DSwapChain9 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT Present(const winshim::RECT *source, const winshim::RECT *destination,
                            winshim::HWND destWindowOverride, const void *dirtyRegion, winshim::DWORD flags) = 0;
    virtual HRESULT GetBackBuffer(winshim::UINT index, winshim::DWORD type, IDirect3DSurface9 **surface) = 0;
    virtual HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS *params) = 0;

protected:
    ~IDirect3DSwapChain9() = default;
};

struct IDirect3DVertexBuffer9 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT Lock(winshim::UINT offset, winshim::UINT size, void **data, winshim::DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;

protected:
    ~IDirect3DVertexBuffer9() = default;
};

struct IDirect3DTexture9 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9 **device) = 0;
    virtual winshim::DWORD GetLevelCount() = 0;
    virtual HRESULT GetLevelDesc(winshim::UINT level, D3DSURFACE_DESC *desc) = 0;
    virtual HRESULT GetSurfaceLevel(winshim::UINT level, IDirect3DSurface9 **surface) = 0;
    virtual HRESULT LockRect(winshim::UINT level, D3DLOCKED_RECT *locked, const winshim::RECT *rect,
                             winshim::DWORD flags) = 0;
    virtual HRESULT UnlockRect(winshim::UINT level) = 0;

protected:
    ~IDirect3DTexture9() = default;
};

struct IDirect3DIndexBuffer9 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT Lock(winshim::UINT offset, winshim::UINT size, void **data, winshim::DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;

protected:
    ~IDirect3DIndexBuffer9() = default;
};

struct IDirect3DPixelShader9 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9 **device) = 0;

protected:
    ~IDirect3DPixelShader9() = default;
};

struct IDirect3DDevice9 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS *params, IDirect3DSwapChain9 **swapChain) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(winshim::UINT width, winshim::UINT height, D3DFORMAT format,
                                                winshim::DWORD pool, IDirect3DSurface9 **surface,
                                                winshim::HANDLE *shared) = 0;
    virtual HRESULT CreateRenderTarget(winshim::UINT width, winshim::UINT height, D3DFORMAT format,
                                       winshim::DWORD multiSample, winshim::DWORD quality, winshim::BOOL lockable,
                                       IDirect3DSurface9 **surface, winshim::HANDLE *shared) = 0;
    virtual HRESULT CreateVertexBuffer(winshim::UINT length, winshim::DWORD usage, winshim::DWORD fvf,
                                       winshim::DWORD pool, IDirect3DVertexBuffer9 **buffer,
                                       winshim::HANDLE *shared) = 0;
    virtual HRESULT GetRenderTarget(winshim::DWORD index, IDirect3DSurface9 **surface) = 0;
    virtual HRESULT SetRenderTarget(winshim::DWORD index, IDirect3DSurface9 *surface) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9 *source, const winshim::RECT *sourceRect,
                                IDirect3DSurface9 *destination, const winshim::RECT *destRect,
                                winshim::DWORD filter) = 0;
    virtual HRESULT SetRenderState(winshim::DWORD state, winshim::DWORD value) = 0;
    virtual HRESULT SetStreamSource(winshim::UINT stream, IDirect3DVertexBuffer9 *buffer, winshim::UINT offset,
                                    winshim::UINT stride) = 0;
    virtual HRESULT SetFVF(winshim::DWORD fvf) = 0;
    virtual HRESULT DrawPrimitive(winshim::DWORD type, winshim::UINT start, winshim::UINT count) = 0;
    // Textures: one level (levels 0 or 1); dynamic ones in the formats above,
    // render targets A8R8G8B8; the default pool.
    virtual HRESULT CreateTexture(winshim::UINT width, winshim::UINT height, winshim::UINT levels,
                                  winshim::DWORD usage, D3DFORMAT format, winshim::DWORD pool,
                                  IDirect3DTexture9 **texture, winshim::HANDLE *shared) = 0;
    virtual HRESULT CreateIndexBuffer(winshim::UINT length, winshim::DWORD usage, D3DFORMAT format,
                                      winshim::DWORD pool, IDirect3DIndexBuffer9 **buffer,
                                      winshim::HANDLE *shared) = 0;
    virtual HRESULT CreateDepthStencilSurface(winshim::UINT width, winshim::UINT height, D3DFORMAT format,
                                              winshim::DWORD multiSample, winshim::DWORD quality,
                                              winshim::BOOL discard, IDirect3DSurface9 **surface,
                                              winshim::HANDLE *shared) = 0;
    // The device's depth surface: its automatic one (the size of its own
    // back buffer) unless another was set; none is a valid setting.
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9 **surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9 *surface) = 0;
    // Copies a render target into a plain surface of its size and format.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9 *renderTarget, IDirect3DSurface9 *destination) = 0;
    virtual HRESULT Clear(winshim::DWORD count, const winshim::RECT *rects, winshim::DWORD flags, D3DCOLOR colour,
                          float z, winshim::DWORD stencil) = 0;
    virtual HRESULT GetRenderState(winshim::DWORD state, winshim::DWORD *value) = 0;
    virtual HRESULT SetTransform(winshim::DWORD state, const D3DMATRIX *matrix) = 0;
    virtual HRESULT GetTransform(winshim::DWORD state, D3DMATRIX *matrix) = 0;
    // Stages 0..15. The device keeps no reference: a texture that goes away
    // leaves its stage empty.
    virtual HRESULT SetTexture(winshim::DWORD stage, IDirect3DTexture9 *texture) = 0;
    virtual HRESULT GetTexture(winshim::DWORD stage, IDirect3DTexture9 **texture) = 0;
    virtual HRESULT SetSamplerState(winshim::DWORD sampler, winshim::DWORD type, winshim::DWORD value) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9 *buffer) = 0;
    virtual HRESULT DrawIndexedPrimitive(winshim::DWORD type, int32_t baseVertex, winshim::UINT minIndex,
                                         winshim::UINT vertexCount, winshim::UINT startIndex,
                                         winshim::UINT primitiveCount) = 0;
    virtual HRESULT DrawPrimitiveUP(winshim::DWORD type, winshim::UINT primitiveCount, const void *data,
                                    winshim::UINT stride) = 0;
    virtual HRESULT CreatePixelShader(const winshim::DWORD *function, IDirect3DPixelShader9 **shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9 *shader) = 0;
    virtual HRESULT GetPixelShader(IDirect3DPixelShader9 **shader) = 0;
    virtual HRESULT SetPixelShaderConstantF(winshim::UINT start, const float *data, winshim::UINT count) = 0;

protected:
    ~IDirect3DDevice9() = default;
};

struct IDirect3DDevice9Ex : IDirect3DDevice9 {
protected:
    ~IDirect3DDevice9Ex() = default;
};

struct IDirect3D9Ex {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual winshim::UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(winshim::UINT adapter, winshim::DWORD flags,
                                         D3DADAPTER_IDENTIFIER9 *identifier) = 0;
    virtual HRESULT GetAdapterDisplayMode(winshim::UINT adapter, D3DDISPLAYMODE *mode) = 0;
    virtual HRESULT CheckDeviceFormat(winshim::UINT adapter, winshim::DWORD deviceType, D3DFORMAT adapterFormat,
                                      winshim::DWORD usage, winshim::DWORD resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT GetDeviceCaps(winshim::UINT adapter, winshim::DWORD deviceType, D3DCAPS9 *caps) = 0;
    virtual HRESULT CreateDeviceEx(winshim::UINT adapter, winshim::DWORD deviceType, winshim::HWND focusWindow,
                                   winshim::DWORD behaviourFlags, D3DPRESENT_PARAMETERS *params,
                                   D3DDISPLAYMODEEX *fullscreenMode, IDirect3DDevice9Ex **device) = 0;

protected:
    ~IDirect3D9Ex() = default;
};

extern "C" {
HRESULT Direct3DCreate9Ex(winshim::UINT sdkVersion, IDirect3D9Ex **out);
}
using PFN_Direct3DCreate9Ex = HRESULT (*)(winshim::UINT, IDirect3D9Ex **);

namespace d3d9 {
namespace testing {
// Adapters' hardware transform and lighting (on by default).
void SetHardwareTransformAndLighting(bool on);
// Off-screen formats CheckDeviceFormat accepts: YV12, NV12, UYVY, YUY2,
// R5G6B5, X8R8G8B8 and A8R8G8B8; YV16 only when enabled.
void SetYV16Supported(bool on);
void SetWhqlLevel(winshim::DWORD level); // 1 by default
void SetPitchAlignment(int bytes);       // 64 by default
// The next n surface locks fail with D3DERR_WASSTILLDRAWING.
void SetBusyLocks(int n);
// The next `times` calls of the operation fail with the code; operations:
// "Direct3DCreate9Ex", "CreateDeviceEx", "CreateAdditionalSwapChain",
// "CreateOffscreenPlainSurface", "CreateRenderTarget", "CreateVertexBuffer",
// "CreateTexture", "CreateIndexBuffer", "CreateDepthStencilSurface",
// "CreatePixelShader".
void FailNext(const std::string &operation, HRESULT code, int times = 1);
enum class DeviceState { Ready, Lost, NotReset };
// Every device of the adapter that exists now; devices made later are ready.
void SetDeviceState(winshim::UINT adapter, DeviceState state);
int LiveDevices();
// Restores every setting above and clears scripted failures.
void Reset();
} // namespace testing
} // namespace d3d9
