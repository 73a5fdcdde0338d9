// The exported interface of DisplayRender and the library's process-wide
// state. A locked export finds the port's slot, takes its lock, re-checks the
// handle and only then touches the port.
#include "DisplayRender/DisplayRender.h"

#include "DisplayRender/DisplayPort.h"
#include "DisplayRender/DisplayRenderGlobals.h"
#include "PortSupport/RenderSupport.h"

#include <mutex>

namespace {

CDisplayPortTable g_table;
CCriticalSection g_globalLock;
CCriticalSection g_drawLock;

std::mutex g_delegationMutex; // leaf lock: nothing is called under it
// Entry 0 is derived from the others, so the two functions that write the table update it together
// with the port's own entry under the mutex.
int32_t g_delegation[kDelegationEntries] = {};

// Hands the operation to the table, which calls it with the port and its slot index. Exports check
// whatever arguments they can before this call, so that a plainly bad one is refused without
// waiting for the slot lock.
template <class F>
int32_t WithPort(DR_PORT handle, F &&operation)
{
    return g_table.WithSlot(handle, operation);
}

// The drawing exports work only on the thread that is inside a show call
// of the port (and so holds its slot lock); at any other time they return 0.
template <class F>
int32_t WithDrawingPort(DR_PORT handle, F &&operation)
{
    // Tries the lock instead of waiting, so a drawing call from another thread does not block
    // until the show is over. The thread in the callback already holds the lock, so taking it
    // again must succeed there. An idle port can be entered too, which is why IsDrawing is still
    // tested.
    return g_table.TryWithSlot(handle, [&](CDisplayPort &port, int) { return port.IsDrawing() ? operation(port) : 0; });
}

// The size comes to 36 bytes, nine 32-bit fields, and the version reads 1.0.0. The 31 is the
// number of DR_ functions exported below and is written by hand, so it must change when one is
// added or removed.
const DR_INFO_BLOCK kInfoBlock = {
    sizeof(DR_INFO_BLOCK), 1, 0, 0, CDisplayPortTable::kSlotCount, CDisplayPort::kRegionCount, 31, {0, 0},
};

} // namespace

CDisplayPortTable &DisplayPortTable()
{
    return g_table;
}

CCriticalSection &DisplayGlobalLock()
{
    return g_globalLock;
}

CCriticalSection &DisplayDrawLock()
{
    return g_drawLock;
}

// An index outside the table reads as 0, the same as not delegated. The mutex is released on
// return, so the result is a snapshot that another thread may already have changed.
int DelegationEntry(int entry)
{
    if (entry < 0 || entry >= kDelegationEntries)
        return 0;
    std::lock_guard<std::mutex> lock(g_delegationMutex);
    return g_delegation[entry];
}

// The highest index accepted is 499, which uses entry 500; 500 and negative values are ignored.
// Marking a port twice is harmless, since the entries are flags and not counts.
void MarkPortDelegated(int portIndex)
{
    if (portIndex < 0 || portIndex + 1 >= kDelegationEntries)
        return;
    std::lock_guard<std::mutex> lock(g_delegationMutex);
    g_delegation[0] = 1;
    g_delegation[1 + portIndex] = 1;
}

void ClearPortDelegated(int portIndex)
{
    if (portIndex < 0 || portIndex + 1 >= kDelegationEntries)
        return;
    std::lock_guard<std::mutex> lock(g_delegationMutex);
    g_delegation[1 + portIndex] = 0;
    // Entry 0 may fall only when no port is left. With ports 3 and 7 marked, entries 0, 4 and 8
    // are 1: clearing port 3 zeroes entry 4, and the scan stops at entry 8 with entry 0 still 1.
    // Clearing port 7 then lets the scan run through, and entry 0 is zeroed.
    for (int i = 1; i < kDelegationEntries; ++i)
        if (g_delegation[i] == 1)
            return;
    g_delegation[0] = 0;
}

extern "C" {

// Creation has two steps: Alloc picks the slot and the handle under the global lock, then Confirm
// finishes after that lock is gone. The caller gets Confirm's result and not Alloc's handle
// directly, because neither step's lock covers the gap between them.
DR_PORT DR_CreatePort(void)
{
    int index = -1;
    uint32_t handle = 0;
    {
        // The global lock is released before the slot lock is taken: the
        // exports that hold both take the slot lock first.
        CAutoLock global(&g_globalLock);
        // Tested before Alloc, so a refusal for memory leaves no slot to give back.
        if (!CheckProcessMemory(kPortCreateMemoryLimit))
            return 0;
        if (!g_table.Alloc(&index, &handle))
            return 0;
    }
    return g_table.Confirm(index, handle);
}

int32_t DR_InitPort(DR_PORT port, uint32_t formatFlags, int32_t rendererType, int32_t extra)
{
    if (formatFlags == 0)
        return 0;
    return WithPort(port, [&](CDisplayPort &p, int) { return p.InitPort(formatFlags, rendererType, extra); });
}

// The three input exports differ only in what they pass to CDisplayPort::InputFrame; this one has
// neither sub-images nor a source window. Just the data pointer is checked here, as the size
// limits depend on the port's format flags.
int32_t DR_InputFrame(DR_PORT port, const uint8_t *data, int32_t width, int32_t height, int32_t *subImageCount)
{
    if (!data)
        return 0;
    return WithPort(port, [&](CDisplayPort &p, int) {
        return p.InputFrame(data, width, height, nullptr, subImageCount, nullptr);
    });
}

int32_t DR_InputFrameEx(DR_PORT port, const uint8_t *data, int32_t width, int32_t height,
                        const DR_SUBIMAGE *subImages, int32_t *subImageCount)
{
    if (!data)
        return 0;
    return WithPort(port, [&](CDisplayPort &p, int) {
        return p.InputFrame(data, width, height, subImages, subImageCount, nullptr);
    });
}

// With a source window, width and height are those of the window, while the layout of the buffer
// follows the rowLength and height given in extra.
int32_t DR_InputFrameEx2(DR_PORT port, const uint8_t *data, int32_t width, int32_t height,
                         const DR_SUBIMAGE *subImages, int32_t *subImageCount, const DR_SOURCE_WINDOW *extra)
{
    if (!data)
        return 0;
    return WithPort(port, [&](CDisplayPort &p, int) {
        return p.InputFrame(data, width, height, subImages, subImageCount, extra);
    });
}

int32_t DR_CreateRegion(DR_PORT port, uint32_t index, int32_t shaderType)
{
    // The index is unsigned, so a caller's -1 arrives as 4294967295 and fails this one test too.
    if (index >= CDisplayPort::kRegionCount)
        return 0;
    return WithPort(port, [&](CDisplayPort &p, int) { return p.CreateRegion(index, shaderType); });
}

int32_t DR_DeleteRegion(DR_PORT port, uint32_t index)
{
    if (index >= CDisplayPort::kRegionCount)
        return 0;
    return WithPort(port, [&](CDisplayPort &p, int) { return p.DeleteRegion(index); });
}

int32_t DR_ShowRegion(DR_PORT port, uint32_t index, DR_HWND window)
{
    if (index >= CDisplayPort::kRegionCount || !window)
        return 0;
    return WithPort(port, [&](CDisplayPort &p, int) { return p.ShowRegion(index, window); });
}

int32_t DR_ShowRegionOnSurface(DR_PORT port, uint32_t index, DR_HWND window, IDirect3DSurface9 *surface)
{
    if (!window)
        return 0;
    return WithPort(port, [&](CDisplayPort &p, int) { return p.ShowRegionOnSurface(index, window, surface); });
}

int32_t DR_SetRegionRects(DR_PORT port, uint32_t index, const RegionRect *source, const RegionRect *destination)
{
    if (index >= CDisplayPort::kRegionCount)
        return 0;
    return WithPort(port, [&](CDisplayPort &p, int) { return p.SetRegionRects(index, source, destination); });
}

// Accepts anything and reports success without looking up a port or taking a lock.
int32_t DR_Reserved7(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return 1;
}

int32_t DR_SetRegionOption(DR_PORT port, uint32_t index, int32_t value)
{
    if (index >= CDisplayPort::kRegionCount)
        return 0;
    return WithPort(port, [&](CDisplayPort &p, int) { return p.SetRegionOption(index, value); });
}

int32_t DR_SetRegionDrawCallback(DR_PORT port, uint32_t index, int32_t mode, DR_DRAWCALLBACK callback,
                                 uintptr_t user)
{
    if (index >= CDisplayPort::kRegionCount)
        return 0;
    return WithPort(port,
                    [&](CDisplayPort &p, int) { return p.SetRegionDrawCallback(index, mode, callback, user); });
}

int32_t DR_Reserved3(int32_t, int32_t, int32_t)
{
    return 1;
}

// A show on another thread holds the slot lock and makes this call wait. IsDrawing can therefore
// be true here only on the thread that is itself inside the show call.
int32_t DR_DestroyPort(DR_PORT port)
{
    return WithPort(port, [&](CDisplayPort &p, int index) {
        // Not from inside the port's own draw callback: the show call that
        // runs it still uses the port.
        if (p.IsDrawing())
            return 0;
        // This runs with the slot lock still held, so no other thread is inside the port. After it
        // p must not be touched, which is why a constant is returned.
        g_table.Free(index);
        return 1;
    });
}

// The flag belongs to the whole port: index must be in range, but it is not passed on.
int32_t DR_SetDisplayFlag(DR_PORT port, uint32_t index, int32_t value)
{
    if (index >= CDisplayPort::kRegionCount)
        return 0;
    return WithPort(port, [&](CDisplayPort &p, int) { return p.SetDisplayFlag(value); });
}

int32_t DR_DrawPolyline(DR_PORT port, const DR_POINTF *const *points, int32_t count, int32_t closed,
                        const float *colour, int32_t width)
{
    return WithDrawingPort(port, [&](CDisplayPort &p) { return p.DrawPolyline(points, count, closed, colour, width); });
}

int32_t DR_DrawRect(DR_PORT port, const RegionRect *rect, const float *colour, int32_t width)
{
    return WithDrawingPort(port, [&](CDisplayPort &p) { return p.DrawRect(rect, colour, width); });
}

int32_t DR_DrawReservedA(DR_PORT port, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e)
{
    return WithDrawingPort(port, [&](CDisplayPort &p) { return p.DrawReservedA(a, b, c, d, e); });
}

int32_t DR_DrawText(DR_PORT port, const RegionRect *rect, const char *text, int32_t fontWidth, int32_t fontHeight,
                    const float *colour, int32_t ignored)
{
    return WithDrawingPort(port, [&](CDisplayPort &p) {
        return p.DrawText(rect, text, fontWidth, fontHeight, colour, ignored);
    });
}

// Draws nothing, yet follows the rule of the drawing exports: 1 inside a draw callback of the
// port, 0 elsewhere.
int32_t DR_ReservedDraw(DR_PORT port, int32_t, float, float, int32_t, int32_t)
{
    return WithDrawingPort(port, [](CDisplayPort &) { return 1; });
}

int32_t DR_DrawReservedB(DR_PORT port, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e)
{
    return WithDrawingPort(port, [&](CDisplayPort &p) { return p.DrawReservedB(a, b, c, d, e); });
}

int32_t DR_QueryDriverInfo(DR_PORT port, uint32_t *record)
{
    return WithPort(port, [&](CDisplayPort &p, int) { return p.QueryDriverInfo(record); });
}

int32_t DR_SetParam(DR_PORT port, int32_t code, const void *value)
{
    return WithPort(port, [&](CDisplayPort &p, int) { return p.SetParam(code, value); });
}

// Needs no port and takes no lock. The caller receives a pointer to the library's own constant
// record, which it must neither write to nor free.
int32_t DR_GetInfoBlock(const DR_INFO_BLOCK **out)
{
    if (!out)
        return 0;
    *out = &kInfoBlock;
    return 1;
}

int32_t DR_GetDeviceState(DR_PORT port, int32_t, int32_t *out)
{
    // Handles are nonzero, so 0 can be refused without a lookup. The unnamed second parameter is
    // ignored.
    if (!port || !out)
        return 0;
    return WithPort(port, [&](CDisplayPort &p, int) { return p.GetDeviceState(out); });
}

// Unlike DR_Reserved3 and DR_Reserved7, this one reports failure.
int32_t DR_Reserved2(int32_t, int32_t)
{
    return 0;
}

int32_t DR_ExtCallA(DR_PORT port, uintptr_t a, uintptr_t b, uintptr_t c)
{
    return WithPort(port, [&](CDisplayPort &p, int) { return p.ExtCallA(a, b, c); });
}

// The draw and global locks that DisplayRenderGlobals.h names for calls B and D are not taken
// here. They belong inside the port's methods, after the slot lock from WithPort, which keeps the
// lock order.
int32_t DR_ExtCallB(DR_PORT port, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d)
{
    return WithPort(port, [&](CDisplayPort &p, int) { return p.ExtCallB(a, b, c, d); });
}

int32_t DR_ExtCallC(DR_PORT port, uintptr_t a, uintptr_t b)
{
    return WithPort(port, [&](CDisplayPort &p, int) { return p.ExtCallC(a, b); });
}

int32_t DR_ExtCallD(DR_PORT port, uintptr_t a, uintptr_t b, uintptr_t c)
{
    return WithPort(port, [&](CDisplayPort &p, int) { return p.ExtCallD(a, b, c); });
}

} // extern "C"
