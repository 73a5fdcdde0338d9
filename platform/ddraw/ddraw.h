#pragma once
// DirectDraw 7 stand-in, in software: the calls the display renderer makes.
// Display devices come from a table that tests set (by default one device
// per winshim monitor, 32 bits, every blit capability, YV12 and NV12).
// Surfaces live in memory (rows at a pitch rounded up to 64 bytes; YV12 and
// NV12 laid out as in the Direct3D stand-in). A primary surface is its
// device's monitor: a blit into it lands in the pixels of the window its
// clipper names, clipped to that window and to the monitor.
//
// Blt stretches with the nearest source pixel and converts YV12 and NV12
// to RGB with the BT.601 video-range formula of the Direct3D stand-in.
// GetScanLine moves a fixed number of lines per call and reports a vertical
// blank below the display. Records "DirectDraw DirectDrawCreateEx(i)" (i:
// the device's place in the table) in the shared call recorder.
#include "winshim/Types.h"

#include <cstdint>
#include <string>
#include <vector>

using HRESULT = int32_t;
using ULONG = uint32_t;

constexpr HRESULT DD_OK = 0;
constexpr HRESULT DDERR_GENERIC = static_cast<HRESULT>(0x80004005);
constexpr HRESULT DDERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001);
constexpr HRESULT DDERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT DDERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057);
constexpr HRESULT DDERR_INVALIDRECT = static_cast<HRESULT>(0x88760096);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = static_cast<HRESULT>(0x88760091);
constexpr HRESULT DDERR_SURFACEBUSY = static_cast<HRESULT>(0x887601AE);
constexpr HRESULT DDERR_SURFACELOST = static_cast<HRESULT>(0x887601C2);
constexpr HRESULT DDERR_VERTICALBLANKINPROGRESS = static_cast<HRESULT>(0x88760219);
constexpr HRESULT DDERR_NOTLOCKED = static_cast<HRESULT>(0x887602C8);

constexpr winshim::DWORD DDENUM_ATTACHEDSECONDARYDEVICES = 0x1;
constexpr winshim::DWORD DDSCL_NORMAL = 0x8;
constexpr winshim::DWORD DDSD_CAPS = 0x1;
constexpr winshim::DWORD DDSD_HEIGHT = 0x2;
constexpr winshim::DWORD DDSD_WIDTH = 0x4;
constexpr winshim::DWORD DDSD_PITCH = 0x8;
constexpr winshim::DWORD DDSD_PIXELFORMAT = 0x1000;
constexpr winshim::DWORD DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr winshim::DWORD DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr winshim::DWORD DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr winshim::DWORD DDSCAPS_VIDEOMEMORY = 0x4000;
constexpr winshim::DWORD DDPF_FOURCC = 0x4;
constexpr winshim::DWORD DDPF_RGB = 0x40;
constexpr winshim::DWORD DDCAPS_BLT = 0x40;
constexpr winshim::DWORD DDCAPS_BLTFOURCC = 0x100;
constexpr winshim::DWORD DDFXCAPS_BLTSHRINKX = 0x400;
constexpr winshim::DWORD DDFXCAPS_BLTSHRINKY = 0x1000;
constexpr winshim::DWORD DDFXCAPS_BLTSTRETCHX = 0x4000;
constexpr winshim::DWORD DDFXCAPS_BLTSTRETCHY = 0x10000;
constexpr winshim::DWORD DDBLT_WAIT = 0x1000000;
constexpr winshim::DWORD DDLOCK_WAIT = 0x1;

constexpr winshim::DWORD DDFourCC(char a, char b, char c, char d)
{
    return static_cast<winshim::DWORD>(static_cast<uint8_t>(a)) | (static_cast<winshim::DWORD>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<winshim::DWORD>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<winshim::DWORD>(static_cast<uint8_t>(d)) << 24);
}
constexpr winshim::DWORD FOURCC_YV12 = DDFourCC('Y', 'V', '1', '2');
constexpr winshim::DWORD FOURCC_NV12 = DDFourCC('N', 'V', '1', '2');

// Pointer-free records keep their Windows sizes.
struct DDPIXELFORMAT {
    winshim::DWORD dwSize;
    winshim::DWORD dwFlags;
    winshim::DWORD dwFourCC;
    winshim::DWORD dwRGBBitCount;
    winshim::DWORD dwRBitMask;
    winshim::DWORD dwGBitMask;
    winshim::DWORD dwBBitMask;
    winshim::DWORD dwRGBAlphaBitMask;
};
static_assert(sizeof(DDPIXELFORMAT) == 32, "DDPIXELFORMAT keeps its Windows size");

struct DDSCAPS2 {
    winshim::DWORD dwCaps;
    winshim::DWORD dwCaps2;
    winshim::DWORD dwCaps3;
    winshim::DWORD dwCaps4;
};

struct DDCOLORKEY {
    winshim::DWORD dwColorSpaceLowValue;
    winshim::DWORD dwColorSpaceHighValue;
};

// Natural 64-bit layout (it holds the surface's address), fields in order.
struct DDSURFACEDESC2 {
    winshim::DWORD dwSize;
    winshim::DWORD dwFlags;
    winshim::DWORD dwHeight;
    winshim::DWORD dwWidth;
    winshim::LONG lPitch;
    winshim::DWORD dwBackBufferCount;
    winshim::DWORD dwRefreshRate;
    winshim::DWORD dwAlphaBitDepth;
    winshim::DWORD dwReserved;
    void *lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS2 ddsCaps;
    winshim::DWORD dwTextureStage;
};

// The head of the capabilities record, padded to its Windows size.
struct DDCAPS {
    winshim::DWORD dwSize;
    winshim::DWORD dwCaps;
    winshim::DWORD dwCaps2;
    winshim::DWORD dwCKeyCaps;
    winshim::DWORD dwFXCaps;
    winshim::DWORD dwFXAlphaCaps;
    winshim::DWORD dwPalCaps;
    winshim::DWORD dwSVCaps;
    winshim::DWORD dwAlphaBltConstBitDepths;
    winshim::DWORD dwAlphaBltPixelBitDepths;
    winshim::DWORD dwAlphaBltSurfaceBitDepths;
    winshim::DWORD dwAlphaOverlayConstBitDepths;
    winshim::DWORD dwAlphaOverlayPixelBitDepths;
    winshim::DWORD dwAlphaOverlaySurfaceBitDepths;
    winshim::DWORD dwZBufferBitDepths;
    winshim::DWORD dwVidMemTotal;
    winshim::DWORD dwVidMemFree;
    winshim::DWORD dwMaxVisibleOverlays;
    winshim::DWORD dwCurrVisibleOverlays;
    winshim::DWORD dwNumFourCCCodes;
    winshim::DWORD dwReserved[75];
};
static_assert(sizeof(DDCAPS) == 380, "DDCAPS keeps its Windows size");

struct DDDEVICEIDENTIFIER2 {
    char szDriver[512];
    char szDescription[512];
    int64_t liDriverVersion;
    winshim::DWORD dwVendorId;
    winshim::DWORD dwDeviceId;
    winshim::DWORD dwSubSysId;
    winshim::DWORD dwRevision;
    winshim::GUID guidDeviceIdentifier;
    winshim::DWORD dwWHQLLevel;
};

struct DDBLTFX;

struct IDirectDrawClipper {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT SetHWnd(winshim::DWORD flags, winshim::HWND window) = 0;

protected:
    ~IDirectDrawClipper() = default;
};

struct IDirectDrawSurface7 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT Blt(winshim::RECT *destRect, IDirectDrawSurface7 *source, winshim::RECT *sourceRect,
                        winshim::DWORD flags, DDBLTFX *fx) = 0;
    virtual HRESULT GetDC(winshim::HDC *dc) = 0;
    virtual HRESULT ReleaseDC(winshim::HDC dc) = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2 *desc) = 0;
    virtual HRESULT IsLost() = 0;
    virtual HRESULT Lock(winshim::RECT *rect, DDSURFACEDESC2 *desc, winshim::DWORD flags, winshim::HANDLE event) = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT SetClipper(IDirectDrawClipper *clipper) = 0;
    virtual HRESULT Unlock(winshim::RECT *rect) = 0;

protected:
    ~IDirectDrawSurface7() = default;
};

struct IDirectDraw7 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT CreateClipper(winshim::DWORD flags, IDirectDrawClipper **clipper, void *outer) = 0;
    virtual HRESULT CreateSurface(DDSURFACEDESC2 *desc, IDirectDrawSurface7 **surface, void *outer) = 0;
    virtual HRESULT GetCaps(DDCAPS *driverCaps, DDCAPS *emulationCaps) = 0;
    virtual HRESULT GetDisplayMode(DDSURFACEDESC2 *desc) = 0;
    virtual HRESULT GetFourCCCodes(winshim::DWORD *count, winshim::DWORD *codes) = 0;
    virtual HRESULT GetScanLine(winshim::DWORD *line) = 0;
    virtual HRESULT SetCooperativeLevel(winshim::HWND window, winshim::DWORD flags) = 0;
    virtual HRESULT GetDeviceIdentifier(DDDEVICEIDENTIFIER2 *identifier, winshim::DWORD flags) = 0;

protected:
    ~IDirectDraw7() = default;
};

constexpr winshim::GUID IID_IDirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

using LPDDENUMCALLBACKEXA = winshim::BOOL (*)(winshim::GUID *guid, char *description, char *driverName,
                                               void *context, winshim::HMONITOR monitor);

extern "C" {
HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void *context, winshim::DWORD flags);
HRESULT DirectDrawCreateEx(winshim::GUID *guid, void **directDraw, const winshim::GUID *iid, void *outer);
}

namespace ddraw {
namespace testing {
struct DeviceEntry {
    bool hasGuid = true; // false: the primary display driver
    winshim::GUID guid = {};
    std::string description = "Stand-in display";
    std::string driver = "display";
    winshim::HMONITOR monitor = 0; // 0: no monitor information (the primary screen)
    int bitsPerPixel = 32;         // 16, 24 or 32
    winshim::DWORD greenMask = 0x7E0; // of a 16-bit display
    winshim::DWORD caps = DDCAPS_BLT | DDCAPS_BLTFOURCC;
    winshim::DWORD fxCaps = DDFXCAPS_BLTSHRINKX | DDFXCAPS_BLTSHRINKY | DDFXCAPS_BLTSTRETCHX | DDFXCAPS_BLTSTRETCHY;
    std::vector<winshim::DWORD> fourCCs = {FOURCC_YV12, FOURCC_NV12};
    winshim::DWORD whqlLevel = 1;
    bool failsCreation = false;
};
// The devices enumeration reports, in order; an empty table means none.
void SetDevices(const std::vector<DeviceEntry> &devices);
// Back to the default: one device per monitor at enumeration time.
void UseMonitorDevices();
// The default device of a monitor (its GUID numbered from 1 by place).
DeviceEntry MonitorDevice(winshim::HMONITOR monitor, int place);
// Every surface that exists now is lost until restored (its content too).
void LoseSurfaces();
// Lines GetScanLine moves per call (40 by default).
void SetScanLineStep(int lines);
// The next `times` calls of "DirectDrawCreateEx" or "CreateSurface" fail.
void FailNext(const std::string &operation, HRESULT code, int times = 1);
int LiveSurfaces();
void Reset();
} // namespace testing
} // namespace ddraw
