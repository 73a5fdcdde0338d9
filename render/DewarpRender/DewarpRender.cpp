// The exported interface of DewarpRender. An export with a port finds the
// port's slot, takes its lock, checks the handle again and only then touches
// the port; most also take the port's own lock around the renderer.
#include "DewarpRender/DewarpRender.h"

#include "DewarpRender/DewarpPort.h"
#include "DewarpRender/DewarpShared.h"
#include "PortSupport/PortTable.h"
#include "PortSupport/RenderSupport.h"

#include <new>

namespace {

CPortTable<CDewarpPort> g_table;

const DWR_INFO_BLOCK kInfoBlock = {
    sizeof(DWR_INFO_BLOCK), 1, 0, 0, CPortTable<CDewarpPort>::kSlotCount, CDewarpRender::kRegions, 32, 10, 0x0100,
};

// From inside a port's own draw callback, the show call that runs it still
// uses the renderer, the region drawn, its swap chain and back buffer, the
// device and the input textures. The calls that would free or replace one
// of them are refused there: destroying the port, initialising it again
// (another format drops the textures), frame and surface input (a new
// picture, new textures, a recovered device), parameters (device resources
// released, another picture source), showing a region (swap chains and
// render targets rebuilt) and deleting the region being drawn. The others
// (views, colours, outlines, rectangles, callbacks, other regions, capture)
// and the drawing calls work there.
enum class FromCallback { Allowed, Refused };

template <class F>
int32_t WithPort(DWR_PORT handle, bool portLock, FromCallback fromCallback, F &&operation)
{
    return g_table.WithSlot(handle, [&](CDewarpPort &port, int index) {
        if (fromCallback == FromCallback::Refused && port.m_renderer && port.m_renderer->InCallback())
            return 0;
        CAutoLock own(portLock ? &port.m_lock : nullptr);
        return operation(port, index);
    });
}

template <class F>
int32_t WithRenderer(DWR_PORT handle, F &&operation, FromCallback fromCallback = FromCallback::Allowed)
{
    return WithPort(handle, true, fromCallback, [&](CDewarpPort &port, int) {
        return port.m_renderer ? operation(*port.m_renderer) : 0;
    });
}

// The drawing exports work only on the thread that runs a draw callback of
// the port (and so holds its slot lock); at any other time they return 0.
template <class F>
int32_t WithDrawingPort(DWR_PORT handle, F &&operation)
{
    return g_table.TryWithSlot(handle, [&](CDewarpPort &port, int) {
        return port.m_renderer && port.m_renderer->InCallback() ? operation(*port.m_renderer) : 0;
    });
}

int32_t InputFrame(DWR_PORT handle, const uint8_t *data, uint32_t width, uint32_t height, const DWR_CROP *crop)
{
    return WithPort(handle, false, FromCallback::Refused, [&](CDewarpPort &port, int) {
        if (port.m_regionCount < 1) {
            port.m_lastInputFailed = 1;
            return 0;
        }
        CAutoLock own(&port.m_lock);
        const int32_t result = port.m_renderer ? port.m_renderer->InputFrame(data, width, height, crop) : 0;
        port.m_lastInputFailed = result == 1 ? 0 : 1;
        return result;
    });
}

} // namespace

CDewarpRender *DewarpRendererForTests(uint32_t handle)
{
    CDewarpRender *renderer = nullptr;
    g_table.WithSlot(handle, [&](CDewarpPort &port, int) {
        renderer = port.m_renderer;
        return 1;
    });
    return renderer;
}

extern "C" {

DWR_PORT DWR_CreatePort(void)
{
    if (!CheckProcessMemory(kDewarpPortMemoryLimit))
        return 0;
    int index = -1;
    uint32_t handle = 0;
    if (!g_table.Alloc(&index, &handle))
        return 0;
    return g_table.Confirm(index, handle);
}

int32_t DWR_InitPort(DWR_PORT port, int32_t format, int32_t rendererType)
{
    return WithPort(port, true, FromCallback::Refused, [&](CDewarpPort &p, int index) {
        if (!p.m_renderer) {
            if (rendererType != 1)
                return 0;
            p.m_renderer = new (std::nothrow) CDewarpRender(index);
            if (!p.m_renderer)
                return 0;
        }
        return p.m_renderer->Init(format);
    });
}

int32_t DWR_CaptureRegion(DWR_PORT port, uint32_t region, const char *path, int32_t flag)
{
    return WithRenderer(port, [&](CDewarpRender &r) { return r.Capture(region, path, flag); });
}

int32_t DWR_ShowRegion(DWR_PORT port, uint32_t region, DWR_HWND window)
{
    return WithPort(port, false, FromCallback::Refused, [&](CDewarpPort &p, int) {
        // No window is drawn from a picture that did not arrive.
        if (p.m_lastInputFailed)
            return 0;
        CAutoLock own(&p.m_lock);
        return p.m_renderer ? p.m_renderer->Show(region, window) : 0;
    });
}

int32_t DWR_InputSurface(DWR_PORT port, IDirect3DSurface9 *surface)
{
    if (!surface)
        return 0;
    return WithPort(port, false, FromCallback::Refused, [&](CDewarpPort &p, int) {
        if (p.m_regionCount < 1)
            return 0;
        CAutoLock own(&p.m_lock);
        // In external mode the surface is the picture that arrives.
        const int32_t result = p.m_renderer ? p.m_renderer->InputSurface(surface) : 0;
        if (result == 1)
            p.m_lastInputFailed = 0;
        return result;
    });
}

int32_t DWR_InputFrame(DWR_PORT port, const uint8_t *data, uint32_t width, uint32_t height)
{
    return InputFrame(port, data, width, height, nullptr);
}

int32_t DWR_InputFrameEx(DWR_PORT port, const uint8_t *data, uint32_t width, uint32_t height, const DWR_CROP *crop)
{
    return InputFrame(port, data, width, height, crop);
}

int32_t DWR_ReservedPort(DWR_PORT port)
{
    return WithPort(port, true, FromCallback::Allowed, [](CDewarpPort &, int) { return 0; });
}

int32_t DWR_SetParam(DWR_PORT port, int32_t code, const void *value)
{
    return WithRenderer(port, [&](CDewarpRender &r) { return r.SetParam(code, value); }, FromCallback::Refused);
}

int32_t DWR_DestroyPort(DWR_PORT port)
{
    return WithPort(port, false, FromCallback::Refused, [](CDewarpPort &p, int index) {
        // The port's own lock is left before the port goes; the slot lock
        // keeps other calls out.
        p.DestroyRenderer();
        g_table.Free(index);
        return 1;
    });
}

int32_t DWR_SetRegionRects(DWR_PORT port, uint32_t region, const DWR_RECT *source, const DWR_RECT *destination)
{
    return WithRenderer(port, [&](CDewarpRender &r) { return r.SetRegionRects(region, source, destination); });
}

int32_t DWR_SetRegionDrawCallback(DWR_PORT port, uint32_t region, int32_t tag, DWR_DRAWCALLBACK callback,
                                  uintptr_t user)
{
    return WithRenderer(port, [&](CDewarpRender &r) { return r.SetRegionDrawCallback(region, tag, callback, user); });
}

int32_t DWR_ReservedRegion(DWR_PORT port, int32_t value)
{
    return WithRenderer(port, [&](CDewarpRender &r) { return r.ReservedA(value); });
}

int32_t DWR_DrawLine(DWR_PORT port, const DWR_POINTF *first, const DWR_POINTF *second, const DWR_COLOR *colour,
                     int32_t width)
{
    return WithDrawingPort(port, [&](CDewarpRender &r) { return r.DrawLine(first, second, colour, width); });
}

int32_t DWR_DrawRect(DWR_PORT port, const DWR_RECT *rect, const DWR_COLOR *colour, int32_t width)
{
    return WithDrawingPort(port, [&](CDewarpRender &r) { return r.DrawRect(rect, colour, width); });
}

int32_t DWR_Reserved6(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return 1;
}

int32_t DWR_DrawEllipse(DWR_PORT port, const DWR_POINTF *centre, int32_t radiusX, int32_t radiusY,
                        const DWR_COLOR *colour, int32_t width)
{
    return WithDrawingPort(port,
                           [&](CDewarpRender &r) { return r.DrawEllipse(centre, radiusX, radiusY, colour, width); });
}

int32_t DWR_AddRegion(DWR_PORT port, DWR_HWND window, uint32_t region, int32_t mode)
{
    if (!window)
        return 0;
    return WithPort(port, true, FromCallback::Allowed, [&](CDewarpPort &p, int) {
        if (!p.m_renderer || !p.m_renderer->AddRegion(region, window, mode))
            return 0;
        ++p.m_regionCount;
        return 1;
    });
}

int32_t DWR_DeleteRegion(DWR_PORT port, uint32_t region)
{
    return WithPort(port, true, FromCallback::Allowed, [&](CDewarpPort &p, int) {
        // The region being drawn stays until its draw is over.
        if (!p.m_renderer || p.m_renderer->CallbackRegion() == static_cast<int64_t>(region) ||
            !p.m_renderer->DeleteRegion(region))
            return 0;
        --p.m_regionCount;
        return 1;
    });
}

int32_t DWR_Reserved5(DWR_PORT port, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d)
{
    return WithPort(port, false, FromCallback::Allowed, [&](CDewarpPort &p, int) {
        return p.m_renderer ? p.m_renderer->ReservedB(a, b, c, d) : 0;
    });
}

int32_t DWR_HitTestRegion(DWR_PORT port, float x, float y, int32_t *region)
{
    return WithRenderer(port, [&](CDewarpRender &r) { return r.HitTest(x, y, region); });
}

int32_t DWR_SelectRegion(DWR_PORT port, uint32_t region)
{
    return WithRenderer(port, [&](CDewarpRender &r) { return r.Select(region); });
}

int32_t DWR_SetRegionColor(DWR_PORT port, uint32_t region, const DWR_COLOR *colour)
{
    return WithRenderer(port, [&](CDewarpRender &r) { return r.SetColor(region, colour); });
}

int32_t DWR_SetGlobalOption(DWR_PORT port, int32_t value)
{
    return WithRenderer(port, [&](CDewarpRender &r) { return r.SetGlobalOption(value); });
}

int32_t DWR_GetInfoBlock(const DWR_INFO_BLOCK **out)
{
    if (out)
        *out = &kInfoBlock;
    return static_cast<int32_t>(kInfoBlock.version);
}

int32_t DWR_Reserved1(int32_t)
{
    return 1;
}

int32_t DWR_Reserved0(void)
{
    return 1;
}

int32_t DWR_SetDewarpParams(DWR_PORT port, uint32_t region, const DWR_DEWARP_PARAMS *params)
{
    return WithRenderer(port, [&](CDewarpRender &r) { return r.SetDewarpParams(region, params); });
}

int32_t DWR_GetDewarpParams(DWR_PORT port, uint32_t region, DWR_DEWARP_PARAMS *params)
{
    return WithRenderer(port, [&](CDewarpRender &r) { return r.GetDewarpParams(region, params); });
}

int32_t DWR_SetViewParam(DWR_PORT port, uint32_t region, int32_t which, float value)
{
    return WithRenderer(port, [&](CDewarpRender &r) { return r.SetViewParam(region, which, value); });
}

int32_t DWR_GetViewParam(DWR_PORT port, uint32_t region, int32_t which, float *value)
{
    return WithRenderer(port, [&](CDewarpRender &r) { return r.GetViewParam(region, which, value); });
}

int32_t DWR_Reserved3(int32_t, int32_t, int32_t)
{
    return 1;
}

} // extern "C"
