/*
 * Lets a test drive the port without a real renderer and read back, in order, which renderer calls
 * the port made. ScriptedFactory installs a factory whose renderers write their calls as text into
 * the shared RendererScript and, InvokeDrawCallback aside, answer with the result scripted there.
 * A test fills in the script, makes its calls and then takes the log. The script must outlive the
 * factory and the renderers, which hold references to it and log even their destruction.
 * FakeDevice and FakeSurface are separate: they play a caller's Direct3D objects.
 */
#pragma once
// A renderer that records each call and answers from a script, made by the
// port through the renderer factory in place of the Direct3D and DirectDraw
// renderers.
#include "DisplayRender/RendererFactory.h"
#include "d3d9/d3d9.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

struct RendererScript {
    // Result of each operation by name; 1 when not scripted.
    std::map<std::string, int32_t> results;
    // Kinds the factory refuses to make.
    bool failDirect3D = false;
    bool failDirectDraw = false;
    // The device handed out by GetD3DDevice.
    IDirect3DDevice9 *device = reinterpret_cast<IDirect3DDevice9 *>(0xD3D);

    // Guards the log alone. The results, the refusal flags and the device are read without it, so
    // they must not be changed while another thread is calling a renderer.
    std::mutex mutex;
    std::vector<std::string> log;

    // The key holds the renderer's name as well, such as "D3D.Present"; an entry under "Present"
    // alone would never be found. The lookup does not add missing keys.
    int32_t Result(const std::string &op)
    {
        auto it = results.find(op);
        return it == results.end() ? 1 : it->second;
    }
    void Add(const std::string &entry)
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(entry);
    }
    // Hands over the entries and leaves the log empty, so a second call returns just what was
    // added after the first.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
};

class ScriptedRenderer : public CVideoRenderer
{
public:
    ScriptedRenderer(RendererScript &script, const char *name) : m_script(script), m_name(name) {}
    // Logs an entry such as "D3D.~", which shows where in the order of calls the port let go of
    // the renderer.
    ~ScriptedRenderer() override { Call("~"); }

    int32_t Init(uint32_t flags) override { return Call("Init", std::to_string(flags)); }
    // A 640 x 360 frame with sub-images is logged as "D3D.InputFrame(640x360,subs)". The pixels
    // are never read, so the frame pointer may be anything.
    int32_t InputFrame(const uint8_t *, int32_t w, int32_t h, const DR_SUBIMAGE *subs, int32_t *,
                       const DR_SOURCE_WINDOW *extra) override
    {
        return Call("InputFrame", std::to_string(w) + "x" + std::to_string(h) + (subs ? ",subs" : "") +
                                      (extra ? ",extra" : ""));
    }
    int32_t Present(DR_HWND window) override { return Call("Present", std::to_string(window)); }
    int32_t SetOption(int32_t value) override { return Call("SetOption", std::to_string(value)); }
    // The callback is kept even when the script makes this call fail. With mode 0 and user 5 the
    // log reads "SetDrawCallback(0,cb,5)", or "null" in place of "cb" when the callback is
    // removed.
    int32_t SetDrawCallback(int32_t mode, DR_DRAWCALLBACK cb, uintptr_t user) override
    {
        m_callback = cb;
        m_user = user;
        return Call("SetDrawCallback", std::to_string(mode) + (cb ? ",cb," : ",null,") + std::to_string(user));
    }
    // Runs the region's own callback, not the one from SetDrawCallback, with a made-up device
    // context and a size of 640 x 360. The result is 1 whatever the script says, so a failure
    // cannot be scripted here.
    int32_t InvokeDrawCallback(DisplayRegion *region, int32_t index, int32_t mode) override
    {
        Call("InvokeDrawCallback", std::to_string(index) + "," + std::to_string(mode));
        if (region && region->callback)
            region->callback(region->user, index, 0, reinterpret_cast<void *>(0xDC), 640, 360);
        return 1;
    }
    int32_t SetDisplayFlag(int32_t value) override { return Call("SetDisplayFlag", std::to_string(value)); }
    // Only the point count and the closed flag are logged; the points, the colour and the width
    // are neither read nor recorded.
    int32_t DrawPolyline(const DR_POINTF *const *, int32_t count, int32_t closed, const float *, int32_t) override
    {
        return Call("DrawPolyline", std::to_string(count) + "," + std::to_string(closed));
    }
    int32_t DrawRect(const RegionRect *, const float *, int32_t width) override
    {
        return Call("DrawRect", std::to_string(width));
    }
    int32_t DrawReservedA(uintptr_t a, uintptr_t, uintptr_t, uintptr_t, uintptr_t) override
    {
        return Call("DrawReservedA", std::to_string(a));
    }
    // Null and empty text both leave the argument empty, and Call then drops the brackets, so the
    // two look the same in the log.
    int32_t DrawText(const RegionRect *, const char *text, int32_t, int32_t, const float *, int32_t) override
    {
        return Call("DrawText", text ? text : "");
    }
    int32_t DrawReservedB(uintptr_t a, uintptr_t, uintptr_t, uintptr_t, uintptr_t) override
    {
        return Call("DrawReservedB", std::to_string(a));
    }
    // Element 6 is written, so the record must have at least seven elements. It is filled in even
    // when the script answers with a failure.
    int32_t QueryDriverInfo(uint32_t *record) override
    {
        if (record)
            record[6] = 7; // a driver level, as the real renderers write it
        return Call("QueryDriverInfo");
    }
    int32_t GetD3DDevice(IDirect3DDevice9 **device) override
    {
        const int32_t r = Call("GetD3DDevice");
        // A scripted 0 leaves the caller's pointer untouched. On success the pointer is handed out
        // without AddRef, and by default it is a marker value to compare, not an object to call.
        if (r && device)
            *device = m_script.device;
        return r;
    }
    int32_t AttachExternal(IDirect3DDevice9 *, IDirect3DSurface9 *, DR_HWND window) override
    {
        return Call("AttachExternal", std::to_string(window));
    }
    int32_t DrawVideo() override { return Call("DrawVideo"); }
    int32_t BeginDraw() override { return Call("BeginDraw"); }
    int32_t EndDraw() override { return Call("EndDraw"); }
    int32_t ReleaseResources() override { return Call("ReleaseResources"); }
    int32_t SetRect(const RegionRect *rect, int32_t which) override
    {
        // Left and right alone are logged, with the six decimals of std::to_string: 0.25 and 0.5
        // with which 1 give "SetRect(0.250000:0.500000,1)". A change in top or bottom does not
        // show.
        std::string args = rect ? std::to_string(rect->left) + ":" + std::to_string(rect->right) : "null";
        return Call("SetRect", args + "," + std::to_string(which));
    }
    int32_t SetTargetWindow(DR_HWND window) override { return Call("SetTargetWindow", std::to_string(window)); }
    int32_t SetParam(int32_t code, const void *) override { return Call("SetParam", std::to_string(code)); }
    int32_t GetDeviceState(int32_t *state) override
    {
        // The state is set to 1 whatever result is scripted, so a test can combine a failing call
        // with a filled-in state.
        if (state)
            *state = 1;
        return Call("GetDeviceState");
    }
    int32_t DrawLine(const DR_POINTF *const *, const float *) override { return Call("DrawLine"); }

    // Calls the draw callback the way the DirectDraw renderer does, during
    // Present.
    void CallbackFromPresent() { m_callbackInPresent = true; }

private:
    // The path nearly every method takes: log first, then run the callback if this is Present,
    // then look up the result. The entry is the renderer's name, a dot, the operation and any
    // arguments in brackets, as in "DD.Present(5)".
    int32_t Call(const std::string &op, const std::string &args = "")
    {
        m_script.Add(m_name + "." + op + (args.empty() ? "" : "(" + args + ")"));
        // Present is already in the log by now, so entries the callback causes come after it. Add
        // has released the mutex, so the callback may call the renderer again without a deadlock.
        if (op == "Present" && m_callbackInPresent && m_callback)
            m_callback(m_user, 0, 0, reinterpret_cast<void *>(0xDC), 0, 0);
        return m_script.Result(m_name + "." + op);
    }

    RendererScript &m_script;
    std::string m_name;
    DR_DRAWCALLBACK m_callback = nullptr;
    // Passed back to the callback unchanged and never interpreted here.
    uintptr_t m_user = 0;
    // Off unless CallbackFromPresent is called, which the factory does for the "DD" renderers.
    bool m_callbackInPresent = false;
};

// Installs a factory that makes scripted renderers named "D3D" (external
// ones "D3Dx") and "DD" for the script; restores the default when destroyed.
class ScriptedFactory
{
public:
    explicit ScriptedFactory(RendererScript &script) : m_script(script)
    {
        // The lambda captures this, so the factory object has to exist as long as the lambda is
        // installed; the destructor takes it out.
        SetRendererFactory([this](RendererKind kind, int port, bool external) -> CVideoRenderer * {
            const bool d3d = kind == RendererKind::Direct3D;
            const char *name = d3d ? (external ? "D3Dx" : "D3D") : "DD";
            // Logged before the refusal below, so a failed attempt is visible too. A test can thus
            // see the port try one kind and then the other.
            m_script.Add(std::string("make ") + name + " port " + std::to_string(port));
            // Each flag refuses its own kind only; failDirect3D covers the external renderers as
            // well.
            if ((d3d && m_script.failDirect3D) || (!d3d && m_script.failDirectDraw))
                return nullptr;
            // Ownership passes to whoever called the factory; nothing here deletes the renderer.
            auto *r = new ScriptedRenderer(m_script, name);
            if (!d3d)
                r->CallbackFromPresent();
            return r;
        });
    }
    ~ScriptedFactory() { SetRendererFactory(nullptr); }

private:
    RendererScript &m_script;
};

// A caller's device and surface for DR_ShowRegionOnSurface: the surface
// answers GetDevice with the device (or fails), and both count references.
class FakeDevice final : public IDirect3DDevice9
{
public:
    // Counts without ever deleting the object, so a FakeDevice can be a local variable and refs
    // can still be read after the last Release.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    // Reports a working device. Apart from the reference counting, the other methods return
    // E_FAIL, so code that tries to draw or create something with this device sees a failure.
    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS *, IDirect3DSwapChain9 **) override { return E_FAIL; }
    HRESULT CreateOffscreenPlainSurface(winshim::UINT, winshim::UINT, D3DFORMAT, winshim::DWORD, IDirect3DSurface9 **,
                                        winshim::HANDLE *) override
    {
        return E_FAIL;
    }
    HRESULT CreateRenderTarget(winshim::UINT, winshim::UINT, D3DFORMAT, winshim::DWORD, winshim::DWORD, winshim::BOOL,
                               IDirect3DSurface9 **, winshim::HANDLE *) override
    {
        return E_FAIL;
    }
    HRESULT CreateVertexBuffer(winshim::UINT, winshim::DWORD, winshim::DWORD, winshim::DWORD,
                               IDirect3DVertexBuffer9 **, winshim::HANDLE *) override
    {
        return E_FAIL;
    }
    HRESULT GetRenderTarget(winshim::DWORD, IDirect3DSurface9 **) override { return E_FAIL; }
    HRESULT SetRenderTarget(winshim::DWORD, IDirect3DSurface9 *) override { return E_FAIL; }
    HRESULT BeginScene() override { return E_FAIL; }
    HRESULT EndScene() override { return E_FAIL; }
    HRESULT StretchRect(IDirect3DSurface9 *, const winshim::RECT *, IDirect3DSurface9 *, const winshim::RECT *,
                        winshim::DWORD) override
    {
        return E_FAIL;
    }
    HRESULT SetRenderState(winshim::DWORD, winshim::DWORD) override { return E_FAIL; }
    HRESULT SetStreamSource(winshim::UINT, IDirect3DVertexBuffer9 *, winshim::UINT, winshim::UINT) override
    {
        return E_FAIL;
    }
    HRESULT SetFVF(winshim::DWORD) override { return E_FAIL; }
    HRESULT DrawPrimitive(winshim::DWORD, winshim::UINT, winshim::UINT) override { return E_FAIL; }
    HRESULT CreateTexture(winshim::UINT, winshim::UINT, winshim::UINT, winshim::DWORD, D3DFORMAT, winshim::DWORD,
                          IDirect3DTexture9 **, winshim::HANDLE *) override
    {
        return E_FAIL;
    }
    HRESULT CreateIndexBuffer(winshim::UINT, winshim::DWORD, D3DFORMAT, winshim::DWORD, IDirect3DIndexBuffer9 **,
                              winshim::HANDLE *) override
    {
        return E_FAIL;
    }
    HRESULT CreateDepthStencilSurface(winshim::UINT, winshim::UINT, D3DFORMAT, winshim::DWORD, winshim::DWORD,
                                      winshim::BOOL, IDirect3DSurface9 **, winshim::HANDLE *) override
    {
        return E_FAIL;
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9 **) override { return E_FAIL; }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9 *) override { return E_FAIL; }
    HRESULT GetRenderTargetData(IDirect3DSurface9 *, IDirect3DSurface9 *) override { return E_FAIL; }
    HRESULT Clear(winshim::DWORD, const winshim::RECT *, winshim::DWORD, D3DCOLOR, float, winshim::DWORD) override
    {
        return E_FAIL;
    }
    HRESULT GetRenderState(winshim::DWORD, winshim::DWORD *) override { return E_FAIL; }
    HRESULT SetTransform(winshim::DWORD, const D3DMATRIX *) override { return E_FAIL; }
    HRESULT GetTransform(winshim::DWORD, D3DMATRIX *) override { return E_FAIL; }
    HRESULT SetTexture(winshim::DWORD, IDirect3DTexture9 *) override { return E_FAIL; }
    HRESULT GetTexture(winshim::DWORD, IDirect3DTexture9 **) override { return E_FAIL; }
    HRESULT SetSamplerState(winshim::DWORD, winshim::DWORD, winshim::DWORD) override { return E_FAIL; }
    HRESULT SetIndices(IDirect3DIndexBuffer9 *) override { return E_FAIL; }
    HRESULT DrawIndexedPrimitive(winshim::DWORD, int32_t, winshim::UINT, winshim::UINT, winshim::UINT,
                                 winshim::UINT) override
    {
        return E_FAIL;
    }
    HRESULT DrawPrimitiveUP(winshim::DWORD, winshim::UINT, const void *, winshim::UINT) override { return E_FAIL; }
    HRESULT CreatePixelShader(const winshim::DWORD *, IDirect3DPixelShader9 **) override { return E_FAIL; }
    HRESULT SetPixelShader(IDirect3DPixelShader9 *) override { return E_FAIL; }
    HRESULT GetPixelShader(IDirect3DPixelShader9 **) override { return E_FAIL; }
    HRESULT SetPixelShaderConstantF(winshim::UINT, const float *, winshim::UINT) override { return E_FAIL; }

    // Starts at 1 for the test's own reference. If the code under test releases what it takes, the
    // count is back at 1 afterwards; a higher number means a reference was kept.
    int refs = 1;
};

class FakeSurface final : public IDirect3DSurface9
{
public:
    // The surface holds no count: AddRef and Release answer 1 and change nothing, so a test cannot
    // check the balance of surface references through it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetDevice(IDirect3DDevice9 **out) override
    {
        // With no device set the call fails and out is not written, which lets a test try a
        // surface that cannot name its device.
        if (!device)
            return D3DERR_INVALIDCALL;
        // As COM requires, the returned pointer carries a reference of its own that the caller
        // must release: refs goes from 1 to 2 here and back to 1 with that Release.
        device->AddRef();
        *out = device;
        return D3D_OK;
    }
    HRESULT GetDesc(D3DSURFACE_DESC *) override { return E_FAIL; }
    HRESULT LockRect(D3DLOCKED_RECT *, const winshim::RECT *, winshim::DWORD) override { return E_FAIL; }
    HRESULT UnlockRect() override { return E_FAIL; }
    HRESULT GetDC(winshim::HDC *) override { return E_FAIL; }
    HRESULT ReleaseDC(winshim::HDC) override { return E_FAIL; }

    // Set by the test and not owned; the device must live as long as the surface may be asked for
    // it.
    FakeDevice *device = nullptr;
};
