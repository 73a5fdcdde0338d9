/*
 * Finds the DirectDraw display devices once and keeps them open for the renderers of the process.
 * A renderer counts itself in with AddRenderer, fetches the list with Get, and must stop using the
 * pointer before RemoveRenderer, because the last one out deletes the list. Build works in two
 * passes: the enumeration callback opens each device briefly to read its abilities, then a loop
 * opens the kept ones again with a primary surface and clipper.
 */
#include "DisplayRender/DDrawDeviceList.h"

#include "DisplayRender/ComHelpers.h"
#include <cstring>

namespace {

// Both globals are read and changed under ProcessLock().
int g_renderers = 0;
CDDrawDeviceList *g_list = nullptr;

IDirectDraw7 *Create(winshim::GUID *guid)
{
    // A null guid opens the primary display driver.
    void *out = nullptr;
    if (DirectDrawCreateEx(guid, &out, &IID_IDirectDraw7, nullptr) != DD_OK)
        return nullptr;
    return static_cast<IDirectDraw7 *>(out);
}

} // namespace

CCriticalSection &CDDrawDeviceList::ProcessLock()
{
    // Allocated once and not freed, so the lock outlives static destruction at exit.
    static CCriticalSection *lock = new CCriticalSection();
    return *lock;
}

void CDDrawDeviceList::AddRenderer()
{
    CAutoLock lock(&ProcessLock());
    ++g_renderers;
}

void CDDrawDeviceList::RemoveRenderer()
{
    CAutoLock lock(&ProcessLock());
    // The reset below also brings a count that went under zero back to 0.
    if (--g_renderers > 0)
        return;
    g_renderers = 0;
    delete g_list;
    g_list = nullptr;
}

CDDrawDeviceList *CDDrawDeviceList::Get(int32_t *code)
{
    CAutoLock lock(&ProcessLock());
    if (!g_list) {
        auto *list = new CDDrawDeviceList();
        // Deleting a half-built list releases what it had opened. g_list stays null, so the next
        // Get builds again.
        const int32_t result = list->Build();
        if (result != DDR_OK) {
            delete list;
            if (code)
                *code = result;
            return nullptr;
        }
        g_list = list;
    }
    if (code)
        *code = DDR_OK;
    return g_list;
}

CDDrawDeviceList::~CDDrawDeviceList()
{
    // The clipper and surface go before the DirectDraw object that made them.
    for (Device &d : m_devices) {
        ReleaseAndClear(d.clipper);
        ReleaseAndClear(d.primary);
        ReleaseAndClear(d.directDraw);
    }
}

int32_t CDDrawDeviceList::Build()
{
    // Passed as a plain function pointer, so it captures nothing and gets the list through
    // context. Returning 1 goes on to the next device, so one that cannot be opened or queried is
    // left out without failing the build.
    auto report = [](winshim::GUID *guid, char *description, char *driver, void *context,
                     winshim::HMONITOR monitor) -> winshim::BOOL {
        auto *self = static_cast<CDDrawDeviceList *>(context);
        if (self->Count() >= kMaxDevices)
            return 1; // a 33rd device is skipped
        IDirectDraw7 *dd = Create(guid);
        if (!dd)
            return 1;
        DDCAPS caps;
        std::memset(&caps, 0, sizeof caps);
        caps.dwSize = sizeof caps;
        if (dd->GetCaps(&caps, nullptr) != DD_OK) {
            dd->Release();
            return 1;
        }
        Device d;
        winshim::DWORD codes[64];
        // n goes in as the room in the array and may come back larger, hence the second bound in
        // the loop.
        winshim::DWORD n = sizeof codes / sizeof codes[0];
        if (dd->GetFourCCCodes(&n, codes) == DD_OK)
            for (winshim::DWORD i = 0; i < n && i < sizeof codes / sizeof codes[0]; ++i) {
                if (codes[i] == FOURCC_YV12)
                    d.fourCC |= kFourCCYV12;
                if (codes[i] == FOURCC_NV12)
                    d.fourCC |= kFourCCNV12;
            }
        dd->Release();
        const winshim::DWORD fx = caps.dwFXCaps;
        d.hardwareBlit = (caps.dwCaps & DDCAPS_BLT) && (caps.dwCaps & DDCAPS_BLTFOURCC) &&
                         (fx & DDFXCAPS_BLTSTRETCHX) && (fx & DDFXCAPS_BLTSTRETCHY) && (fx & DDFXCAPS_BLTSHRINKX) &&
                         (fx & DDFXCAPS_BLTSHRINKY);
        // With all six abilities present the word is 0x181 | 0x7E = 0x1FF.
        d.capability = 0x181 | ((caps.dwCaps & DDCAPS_BLT) ? kCapBlt : 0) |
                       ((caps.dwCaps & DDCAPS_BLTFOURCC) ? kCapBltFourCC : 0) |
                       ((fx & DDFXCAPS_BLTSHRINKX) ? kCapShrinkX : 0) | ((fx & DDFXCAPS_BLTSHRINKY) ? kCapShrinkY : 0) |
                       ((fx & DDFXCAPS_BLTSTRETCHX) ? kCapStretchX : 0) |
                       ((fx & DDFXCAPS_BLTSTRETCHY) ? kCapStretchY : 0);
        d.maxVisibleOverlays = caps.dwMaxVisibleOverlays;
        d.hasGuid = guid != nullptr;
        // The guid and strings are copied because the callback's pointers need not outlast the
        // call.
        if (guid)
            d.guid = *guid;
        d.description = description ? description : "";
        d.driver = driver ? driver : "";
        d.monitor = monitor;
        if (monitor) {
            d.monitorInfo.cbSize = sizeof d.monitorInfo;
            d.hasMonitorInfo = winshim::GetMonitorInfoA(monitor, &d.monitorInfo) != 0;
            self->m_monitorInfoCount += d.hasMonitorInfo;
        }
        self->m_devices.push_back(d);
        return 1;
    };
    // If nothing is reported, the loop below has no work and the build succeeds with an empty
    // list.
    DirectDrawEnumerateExA(report, this, DDENUM_ATTACHEDSECONDARYDEVICES);

    // Each device again, with its primary surface and a clipper on it.
    for (Device &d : m_devices) {
        d.directDraw = Create(d.hasGuid ? &d.guid : nullptr);
        if (!d.directDraw)
            return DDR_CALL_FAILED;
        // DirectDraw requires a cooperative level before it creates surfaces.
        if (d.directDraw->SetCooperativeLevel(0, DDSCL_NORMAL) != DD_OK)
            return DDR_CALL_FAILED;
        DDSURFACEDESC2 desc;
        std::memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        desc.dwFlags = DDSD_CAPS;
        desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        // The pointer is cleared on failure so that the destructor does not release it.
        if (d.directDraw->CreateSurface(&desc, &d.primary, nullptr) != DD_OK) {
            d.primary = nullptr;
            return DDR_OUT_OF_MEMORY;
        }
        if (d.directDraw->CreateClipper(0, &d.clipper, nullptr) != DD_OK) {
            d.clipper = nullptr;
            return DDR_OUT_OF_MEMORY;
        }
        if (d.primary->SetClipper(d.clipper) != DD_OK)
            return DDR_CALL_FAILED;
    }
    return DDR_OK;
}
