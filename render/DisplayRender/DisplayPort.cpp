/*
 * Runs one display port: it owns at most one renderer and a table of regions, and draws a region
 * by passing its rectangles, callback and optional shader to that renderer. A hand-over through
 * SetParam loads a sibling library, after which initialisation, region set-up and the ExtCall
 * methods go there instead. The usual order is InitPort, CreateRegion with its rectangles and
 * callback, then InputFrame and ShowRegion for each picture. A port on an external device takes no
 * frames here and draws through ShowRegionOnSurface. A counter of running draws refuses nested
 * shows and region deletion from a draw callback.
 */
#include "DisplayRender/DisplayPort.h"

#include "DisplayRender/DisplayRenderGlobals.h"
#include "DisplayRender/FrameCopy.h"
#include "DisplayRender/RegionShader.h"
#include "DisplayRender/RendererFactory.h"
#include "d3d9/d3d9.h"
#include "winshim/Module.h"
#include "winshim/SysInfo.h"
#include "winshim/Window.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

// Leaves major and minor untouched when the query fails, so callers must test the result before
// using them.
bool ReadSystemVersion(winshim::DWORD &major, winshim::DWORD &minor)
{
    winshim::OSVERSIONINFOEXA info;
    std::memset(&info, 0, sizeof info);
    // The size must be filled in before the call, because GetVersionExA uses it to tell which form
    // of the structure it was given.
    info.dwOSVersionInfoSize = sizeof info;
    if (!winshim::GetVersionExA(&info))
        return false;
    major = info.dwMajorVersion;
    minor = info.dwMinorVersion;
    return true;
}

// An address inside this library, to find the file it was loaded from.
void OwnModuleMarker() {}

// Counts a running show call, so the drawing exports know they are inside
// one and re-entrant calls that would pull the frame away are refused.
class DrawingScope
{
public:
    explicit DrawingScope(int &counter) : m_counter(counter) { ++m_counter; }
    ~DrawingScope() { --m_counter; }

private:
    // A reference to the port's own counter, so the port must outlive the scope; each early return
    // in a draw method still counts back down.
    int &m_counter;
};

} // namespace

CDisplayPort::CDisplayPort(int portIndex) : m_portIndex(portIndex) {}

CDisplayPort::~CDisplayPort()
{
    if (m_delegated) {
        // The sibling's port has to go before UnbindSibling, since destroyPort points into the
        // library that is unloaded there.
        if (m_sibling.destroyPort && m_siblingPort)
            m_sibling.destroyPort(m_siblingPort);
        m_siblingPort = 0;
        UnbindSibling();
        ClearPortDelegated(m_portIndex);
    } else {
        // Bound but never handed over (the sibling made no port): the
        // library is still ours to unload.
        UnbindSibling();
    }
    // Regions go before the renderer, so their shaders are released while the renderer they were
    // used with still exists.
    for (uint32_t i = 0; i < kRegionCount; ++i)
        FreeRegion(i);
    DestroyRendererNow();
}

void CDisplayPort::DestroyRendererNow()
{
    if (!m_renderer)
        return;
    m_renderer->ReleaseResources();
    delete m_renderer;
    m_renderer = nullptr;
}

// Frees the region with all it owns and empties the slot, so a second call on the same index does
// nothing. The caller checks the index range.
void CDisplayPort::FreeRegion(uint32_t index)
{
    DisplayRegion *region = m_regions[index];
    if (!region)
        return;
    delete region->source;
    delete region->destination;
    // A port that moved from Direct3D to DirectDraw still owns the shaders
    // made before; they go with their region whatever the type is now.
    if (region->shader) {
        region->shader->Release();
        delete region->shader;
    }
    delete region;
    m_regions[index] = nullptr;
}

// The extra argument matters only to the sibling; a port drawing for itself ignores it.
int32_t CDisplayPort::InitPort(uint32_t formatFlags, int32_t rendererType, int32_t extra)
{
    if (m_delegated) {
        if (!SiblingReady() || !m_sibling.initPort)
            return 0;
        if (!m_sibling.initPort(m_siblingPort, formatFlags, rendererType, extra))
            return 0;
        // Marked only after the sibling has accepted the initialisation, so a refused call leaves
        // the entry for this port as it was.
        MarkPortDelegated(m_portIndex);
        return 1;
    }
    return InitRenderer(formatFlags, rendererType);
}

// Type 0 chooses automatically, 1 is Direct3D and 2 is DirectDraw; another value is stored and
// accepted without making a renderer. Success stores formatFlags, which InputFrame later uses to
// check frame sizes.
int32_t CDisplayPort::InitRenderer(uint32_t formatFlags, int32_t rendererType)
{
    if (m_renderer)
        return 0; // a port is initialised once
    // With an external device the renderer is made without Init, whatever type was asked for; its
    // device comes with each ShowRegionOnSurface call through AttachExternal.
    if (m_externalDevice) {
        m_renderer = CreateVideoRenderer(RendererKind::Direct3D, m_portIndex, true);
        return m_renderer ? 1 : 0;
    }
    if (rendererType == 0) {
        if (!ChooseAutomatically(formatFlags))
            return 0;
    } else {
        m_rendererType = rendererType;
    }
    switch (m_rendererType) {
    case 1:
        // After an automatic choice of Direct3D the renderer is already made and initialised, so
        // only an explicit request for type 1 creates one here.
        if (!m_renderer) {
            CVideoRenderer *renderer = CreateVideoRenderer(RendererKind::Direct3D, m_portIndex, false);
            if (!renderer)
                return 0;
            const int32_t result = renderer->Init(formatFlags);
            if (result == 0) {
                renderer->ReleaseResources();
                delete renderer;
                return 0;
            }
            m_renderer = renderer;
            // Init answering 2 is still a success, but from then on CreateRegion gives each
            // Direct3D region a shader, even for shader type 0.
            if (result == 2)
                m_regionShaderRule = 0;
        }
        break;
    case 2: {
        CVideoRenderer *renderer = CreateVideoRenderer(RendererKind::DirectDraw, m_portIndex, false);
        if (!renderer)
            return 0;
        // A renderer that failed Init stays attached: the port is not
        // initialised again.
        m_renderer = renderer;
        if (!renderer->Init(formatFlags))
            return 0;
        break;
    }
    default:
        break; // no renderer; nothing is drawn
    }
    m_formatFlags = formatFlags;
    return 1;
}

// Settles m_rendererType, keeping the version test's outcome in m_autoChoice: 0 is undecided, 1 is
// DirectDraw, 2 is try Direct3D. Major version 5 stores 1 and picks type 2 at once; major version
// 6, or a failed query, stores 2 and goes on to Direct3D. Returns false only when no Direct3D
// renderer object could be made.
bool CDisplayPort::ChooseAutomatically(uint32_t formatFlags)
{
    if (m_autoChoice == 1) {
        m_rendererType = 2;
        return true;
    }
    if (m_autoChoice == 0) {
        winshim::DWORD major = 0, minor = 0;
        if (ReadSystemVersion(major, minor) && major <= 5) {
            m_autoChoice = 1;
            m_rendererType = 2;
            return true;
        }
        m_autoChoice = 2;
    }
    CVideoRenderer *renderer = CreateVideoRenderer(RendererKind::Direct3D, m_portIndex, false);
    if (!renderer)
        return false;
    // Direct3D is judged by really initialising it; a renderer that succeeds is kept, so the work
    // is not done twice.
    const int32_t result = renderer->Init(formatFlags);
    if (result != 0) {
        m_renderer = renderer;
        m_rendererType = 1;
        if (result == 2)
            m_regionShaderRule = 0;
    } else {
        // Falling back is not a failure: returning true with type 2 and no renderer lets
        // InitRenderer create the DirectDraw one in its switch.
        m_rendererType = 2;
        renderer->ReleaseResources();
        delete renderer;
    }
    return true;
}

int32_t CDisplayPort::InputFrame(const uint8_t *data, int32_t width, int32_t height,
                                 const DR_SUBIMAGE *subImages, int32_t *subImageCount,
                                 const DR_SOURCE_WINDOW *extra)
{
    if (m_delegated || m_externalDevice)
        return 0;
    // 1..9999; a 4:2:0 frame narrower or lower than 2 has no chroma.
    if (!FrameSizeFits(m_formatFlags, width, height))
        return 0;
    // The size is remembered before the renderer and data checks, so it changes even when the call
    // then answers 0.
    m_frameWidth = width;
    m_frameHeight = height;
    if (!m_renderer || !data)
        return 0;
    if (m_rendererType == 4)
        return 1;
    if (m_rendererType != 1 && m_rendererType != 2)
        return 0;
    const int32_t result =
        m_renderer->InputFrame(data, m_frameWidth, m_frameHeight, subImages, subImageCount, extra);
    // Only an answer of exactly 1 counts as success. After any other, ShowRegion refuses to draw
    // until a later frame is accepted; the early returns above leave this flag alone.
    m_lastInputFailed = result == 1 ? 0 : 1;
    return result;
}

int32_t CDisplayPort::ShowRegion(uint32_t index, DR_HWND window)
{
    if (m_delegated || index >= kRegionCount)
        return 0;
    // A show call from inside this port's own draw callback would pull the
    // renderer and the region from under the running one.
    if (m_drawing)
        return 0;
    // DrawText sets the flag, so the change of renderer happens at the next show, not in the
    // middle of a draw. Once the type is 2 the test fails and the switch is not repeated.
    if (m_textFlag == 1 && m_rendererType != 2) {
        winshim::DWORD major = 0, minor = 0;
        if (!ReadSystemVersion(major, minor))
            return 0;
        // Text is drawn with DirectDraw on 6.2 and 6.3 (not on 10.0).
        if (major >= 6 && minor >= 2) {
            // The old renderer must go first, because InitRenderer refuses a port that already has
            // one.
            DestroyRendererNow();
            m_rendererType = 2;
            InitRenderer(m_formatFlags, 2);
            if (!m_renderer)
                return 0;
            // The new renderer has not been told of any callback, so the one stored in the region
            // being shown is handed over again.
            if (DisplayRegion *region = m_regions[index]) {
                if (!m_renderer->SetDrawCallback(m_drawCallbackMode, region->callback, region->user))
                    return 0;
            }
        }
    }
    // Ports on an external device are drawn by ShowRegionOnSurface only.
    if (m_externalDevice || m_lastInputFailed)
        return 0;
    DisplayRegion *region = m_regions[index];
    if (!region)
        return 0;
    region->window = window;
    switch (m_rendererType) {
    case 1:
        return DrawDirect3D(region, index, window);
    case 4:
        return 1;
    case 2:
        return DrawDirectDraw(region, window);
    default:
        return 0;
    }
}

// Sets rectangles and window, then draws shader, video and callback between BeginDraw and EndDraw,
// and presents last. Each failure after BeginDraw calls EndDraw before leaving. The result is
// whatever Present answers, not reduced to 1 or 0.
int32_t CDisplayPort::DrawDirect3D(DisplayRegion *region, uint32_t index, DR_HWND window)
{
    CVideoRenderer *r = m_renderer;
    if (!r)
        return 0; // type 1 whose renderer could not be made
    DrawingScope drawing(m_drawing);
    // The second argument selects the rectangle: 1 is the source, 0 the destination.
    r->SetRect(region->source, 1);
    r->SetRect(region->destination, 0);
    if (!r->SetTargetWindow(window))
        return 0;
    {
        // The lock covers only this block, so it is released before the final Present.
        CAutoLock draw(&DisplayDrawLock());
        if (!r->BeginDraw())
            return 0;
        if (region->shader) {
            IDirect3DDevice9 *device = nullptr;
            if (!r->GetD3DDevice(&device)) {
                r->EndDraw();
                r->Present(window);
                return 0;
            }
            if (!region->shader->Prepare(device, region->shaderType, m_formatFlags) ||
                !region->shader->Apply(device) || !region->shader->Enable(1)) {
                r->EndDraw(); // keep BeginDraw and EndDraw paired for the next frame
                return 0;
            }
        }
        if (!r->DrawVideo()) {
            r->EndDraw();
            return 0;
        }
        // The shader is switched off before the callback runs, so that it affects the video and
        // not what the callback draws.
        if (region->shader && !region->shader->Enable(0)) {
            r->EndDraw();
            return 0;
        }
        if (region->callback)
            r->InvokeDrawCallback(region, static_cast<int32_t>(index), m_drawCallbackMode);
        r->EndDraw();
    }
    return r->Present(window);
}

int32_t CDisplayPort::DrawDirectDraw(DisplayRegion *region, DR_HWND window)
{
    CVideoRenderer *r = m_renderer;
    if (!r)
        return 0;
    DrawingScope drawing(m_drawing);
    // A region without a rectangle skips the call, so the renderer keeps the one it had; a refused
    // rectangle ends the show.
    if (region->source && !r->SetRect(region->source, 1))
        return 0;
    if (region->destination && !r->SetRect(region->destination, 0))
        return 0;
    return r->Present(window) != 0 ? 1 : 0;
}

// Draws a region into the caller's surface. SetParam must have set the external device before
// InitPort, so that the renderer was created for this use.
int32_t CDisplayPort::ShowRegionOnSurface(uint32_t index, DR_HWND window, IDirect3DSurface9 *surface)
{
    if (m_delegated || !m_externalDevice || !m_renderer || index >= kRegionCount || !m_regions[index] ||
        !surface || m_drawing)
        return 0;
    IDirect3DDevice9 *device = nullptr;
    if (surface->GetDevice(&device) != D3D_OK || !device)
        return 0;
    device->Release(); // the caller's surface keeps its device

    if (!winshim::IsWindow(window) || !winshim::IsWindowVisible(window))
        return 0;
    DisplayRegion *region = m_regions[index];
    CVideoRenderer *r = m_renderer;
    // The device and surface must be attached before BeginDraw, since this renderer was never
    // given a device by Init.
    r->AttachExternal(device, surface, window);
    r->SetRect(region->source, 1);
    r->SetRect(region->destination, 0);
    CAutoLock draw(&DisplayDrawLock());
    // The global lock is added only while entry 0 reads 1, and comes after the draw lock, the same
    // order as in ExtCallD. Both stay held through Present here.
    CAutoLock global(DelegationEntry(0) == 1 ? &DisplayGlobalLock() : nullptr);
    DrawingScope drawing(m_drawing);
    if (!r->BeginDraw())
        return 0;
    if (!r->DrawVideo()) {
        r->EndDraw();
        return 0;
    }
    if (region->callback)
        r->InvokeDrawCallback(region, static_cast<int32_t>(index), m_drawCallbackMode);
    r->EndDraw();
    return r->Present(window);
}

int32_t CDisplayPort::CreateRegion(uint32_t index, int32_t shaderType)
{
    if (index >= kRegionCount)
        return 0;
    if (m_delegated)
        return SiblingReady() && m_sibling.createRegion
                   ? m_sibling.createRegion(m_siblingPort, index, shaderType)
                   : 0;
    if (m_regions[index])
        return 0;
    DisplayRegion *region = new (std::nothrow) DisplayRegion();
    if (!region)
        return 0;
    // The renderer type must be settled by InitPort before this, or no shader is made. With type
    // 1, shader type 0 gets a shader only when m_regionShaderRule is 0; any other shader type
    // always asks for one.
    if (m_rendererType == 1 && (shaderType != 0 || m_regionShaderRule == 0)) {
        region->shader = new (std::nothrow) CRegionShader();
        // A failed allocation is tolerated: the region is still created and is drawn without a
        // shader.
        if (region->shader)
            region->shaderType = shaderType;
    }
    m_regions[index] = region;
    return 1;
}

int32_t CDisplayPort::DeleteRegion(uint32_t index)
{
    if (index >= kRegionCount)
        return 0;
    if (m_delegated)
        return SiblingReady() && m_sibling.deleteRegion ? m_sibling.deleteRegion(m_siblingPort, index) : 0;
    // The region of a running draw callback stays until the draw is over.
    if (!m_regions[index] || m_drawing)
        return 0;
    FreeRegion(index);
    return 1;
}

int32_t CDisplayPort::SetRegionRects(uint32_t index, const RegionRect *source, const RegionRect *destination)
{
    if (index >= kRegionCount)
        return 0;
    if (m_delegated)
        return SiblingReady() && m_sibling.setRegionRects
                   ? m_sibling.setRegionRects(m_siblingPort, index, source, destination)
                   : 0;
    DisplayRegion *region = m_regions[index];
    if (!region)
        return 0;
    // Copies the caller's rectangle into one the region owns, reusing the existing block; null
    // deletes it. The caller keeps its own memory.
    auto assign = [](RegionRect *&own, const RegionRect *given) {
        if (!given) {
            delete own;
            own = nullptr;
            return true;
        }
        if (!own) {
            own = new (std::nothrow) RegionRect();
            if (!own)
                return false;
        }
        std::memcpy(own, given, sizeof(RegionRect));
        return true;
    };
    // The source is assigned first: if that fails the destination is untouched, but if the
    // destination fails the new source stays.
    if (!assign(region->source, source) || !assign(region->destination, destination))
        return 0;
    return 1;
}

int32_t CDisplayPort::SetRegionDrawCallback(uint32_t index, int32_t mode, DR_DRAWCALLBACK callback,
                                            uintptr_t user)
{
    if (index >= kRegionCount)
        return 0;
    if (m_delegated)
        return SiblingReady() && m_sibling.setRegionDrawCallback
                   ? m_sibling.setRegionDrawCallback(m_siblingPort, index, mode, callback, user)
                   : 0;
    if (DisplayRegion *region = m_regions[index]) {
        region->callback = callback;
        region->user = user;
        // The mode is kept once for the port, so the latest call decides it for all regions, while
        // callback and user belong to the region.
        m_drawCallbackMode = mode;
    }
    if (!m_renderer)
        return 0;
    return m_renderer->SetDrawCallback(mode, callback, user) != 0 ? 1 : 0;
}

int32_t CDisplayPort::SetRegionOption(uint32_t index, int32_t value)
{
    if (index >= kRegionCount)
        return 0;
    if (m_delegated)
        return SiblingReady() && m_sibling.setRegionOption
                   ? m_sibling.setRegionOption(m_siblingPort, index, value)
                   : 0;
    // The index is only range-checked here; the option applies to the renderer as a whole, not to
    // one region.
    return m_renderer ? m_renderer->SetOption(value) : 0;
}

int32_t CDisplayPort::SetDisplayFlag(int32_t value)
{
    return m_renderer ? m_renderer->SetDisplayFlag(value) : 0;
}

int32_t CDisplayPort::QueryDriverInfo(uint32_t *record)
{
    return m_renderer ? m_renderer->QueryDriverInfo(record) : 0;
}

int32_t CDisplayPort::GetDeviceState(int32_t *state)
{
    if (!state)
        return 0;
    return m_renderer ? m_renderer->GetDeviceState(state) : 0;
}

// Reads only the first byte of value for its own codes, but passes the whole pointer on to the
// renderer or sibling, whose answer then replaces the result set here.
int32_t CDisplayPort::SetParam(int32_t code, const void *value)
{
    if (!value)
        return 0;
    const uint8_t byte = *static_cast<const uint8_t *>(value);
    int32_t result = 0;
    if (code == DR_PARAM_EXTERNAL_DEVICE && !m_delegated) {
        m_externalDevice = byte;
        result = 1;
    }
    // BindSibling runs only for a hand-over with byte 1. If binding fails, the code falls through
    // and is treated like an ordinary parameter.
    if (code == DR_PARAM_HAND_OVER && byte == 1 && BindSibling()) {
        // A repeated hand-over keeps the sibling port made the first time.
        if (!m_siblingPort) {
            m_siblingPort = m_sibling.createPort();
            if (!m_siblingPort)
                return 0;
        }
        m_delegated = 1;
        return 1;
    }
    if (m_delegated)
        return SiblingReady() && m_sibling.setParam ? m_sibling.setParam(m_siblingPort, code, value) : 0;
    if (m_renderer)
        result = m_renderer->SetParam(code, value);
    return result;
}

// Binds all entry points or none: a second call returns at once, and a failure leaves no library
// loaded.
bool CDisplayPort::BindSibling()
{
    if (m_siblingModule)
        return true;
    // The sibling lives in the folder this library was loaded from.
    char path[PATH_MAX];
    const winshim::DWORD length = winshim::GetModuleFileNameFromAddress(
        reinterpret_cast<const void *>(&OwnModuleMarker), path, sizeof path);
    if (length == 0)
        return false;
    const char *slash = std::strrchr(path, '/');
    if (!slash)
        return false;
    // For a path of /opt/a/lib.so the last slash is at index 6, so folder is 7 and the sibling's
    // name overwrites from there.
    const size_t folder = static_cast<size_t>(slash - path) + 1; // keeps the slash
    if (folder + sizeof kSiblingLibraryName > sizeof path)
        return false;
    std::memcpy(path + folder, kSiblingLibraryName, sizeof kSiblingLibraryName);

    winshim::HMODULE module = winshim::LoadLibraryA(path);
    if (!module)
        return false;
    SiblingEntries entries = {};
    // The structure is filled as an array, so kSiblingEntryNames must list the names in the order
    // of its members. The assertion guards the number of entries, not their order.
    winshim::FARPROC *slots = reinterpret_cast<winshim::FARPROC *>(&entries);
    static_assert(sizeof(SiblingEntries) == 13 * sizeof(winshim::FARPROC), "13 entry points");
    for (int i = 0; i < 13; ++i) {
        slots[i] = winshim::GetProcAddress(module, kSiblingEntryNames[i]);
        if (!slots[i]) {
            winshim::FreeLibrary(module);
            m_sibling = SiblingEntries{};
            return false;
        }
    }
    // Stored only once every entry was found, so a set m_siblingModule means the whole table is
    // filled.
    m_sibling = entries;
    m_siblingModule = module;
    return true;
}

void CDisplayPort::UnbindSibling()
{
    // The pointers lead into the library, so they are cleared before it is unloaded. With nothing
    // bound this is harmless.
    m_sibling = SiblingEntries{};
    if (m_siblingModule) {
        winshim::FreeLibrary(m_siblingModule);
        m_siblingModule = nullptr;
    }
}

// Has a meaning only after a hand-over; a port drawing for itself answers 0.
int32_t CDisplayPort::ExtCallA(uintptr_t a, uintptr_t b, uintptr_t c)
{
    if (!m_delegated)
        return 0;
    return SiblingReady() && m_sibling.extCallA ? m_sibling.extCallA(m_siblingPort, a, b, c) : 0;
}

int32_t CDisplayPort::ExtCallB(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d)
{
    if (!b)
        return 0;
    // Taken before m_delegated is read, so the test and the sibling's call happen under the same
    // lock.
    CAutoLock global(&DisplayGlobalLock());
    if (!m_delegated)
        return 0;
    return SiblingReady() && m_sibling.extCallB ? m_sibling.extCallB(m_siblingPort, a, b, c, d) : 0;
}

int32_t CDisplayPort::ExtCallC(uintptr_t a, uintptr_t b)
{
    if (!m_delegated)
        return 0;
    return SiblingReady() && m_sibling.extCallC ? m_sibling.extCallC(m_siblingPort, a, b) : 0;
}

// Works on both kinds of port: the sibling gets the raw values, while the port's own renderer
// takes b as the line's points and c as its colour. A zero b is refused before any lock is taken.
int32_t CDisplayPort::ExtCallD(uintptr_t a, uintptr_t b, uintptr_t c)
{
    if (!b)
        return 0;
    CAutoLock draw(&DisplayDrawLock());
    CAutoLock global(&DisplayGlobalLock());
    if (m_delegated)
        return SiblingReady() && m_sibling.extCallD ? m_sibling.extCallD(m_siblingPort, a, b, c) : 0;
    if (!m_renderer)
        return 0;
    return m_renderer->DrawLine(reinterpret_cast<const DR_POINTF *const *>(b), reinterpret_cast<const float *>(c));
}

int32_t CDisplayPort::DrawPolyline(const DR_POINTF *const *points, int32_t count, int32_t closed,
                                   const float *colour, int32_t width)
{
    return m_renderer ? m_renderer->DrawPolyline(points, count, closed, colour, width) : 0;
}

int32_t CDisplayPort::DrawRect(const RegionRect *rect, const float *colour, int32_t width)
{
    return m_renderer ? m_renderer->DrawRect(rect, colour, width) : 0;
}

int32_t CDisplayPort::DrawReservedA(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e)
{
    return m_renderer ? m_renderer->DrawReservedA(a, b, c, d, e) : 0;
}

int32_t CDisplayPort::DrawText(const RegionRect *rect, const char *text, int32_t fontWidth,
                               int32_t fontHeight, const float *colour, int32_t ignored)
{
    if (!m_renderer)
        return 0;
    // Set before drawing and whatever the result, so the next ShowRegion considers moving the port
    // to DirectDraw.
    m_textFlag = 1;
    return m_renderer->DrawText(rect, text, fontWidth, fontHeight, colour, ignored);
}

int32_t CDisplayPort::DrawReservedB(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e)
{
    // Without a renderer this answers 1, unlike DrawReservedA, which answers 0.
    return m_renderer ? m_renderer->DrawReservedB(a, b, c, d, e) : 1;
}
