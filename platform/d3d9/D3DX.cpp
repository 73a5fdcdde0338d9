// The D3DX stand-in: shader compiling through the compiler stand-in,
// constant tables, lines and the two matrix functions.
#include "d3d9/d3dx9.h"

#include "callrecorder/CallRecorder.h"
#include "d3d9/ShaderCode.h"
#include "d3d9/d3dcompiler.h"
#include "winshim/ComObject.h"
#include "winshim/Module.h"

#include <dlfcn.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns a copy, so the source may go at once. The reported size is the padded one: 5 bytes in, 8
// out.
class Buffer final : public winshim::RefCounted<ID3DXBuffer>
{
public:
    Buffer(const void *data, size_t size)
        : m_data(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size)
    {
        // Whole words: the code is read as DWORDs.
        m_data.resize((m_data.size() + 3) / 4 * 4, 0);
    }
    void *GetBufferPointer() override { return m_data.data(); }
    winshim::DWORD GetBufferSize() override { return static_cast<winshim::DWORD>(m_data.size()); }

private:
    std::vector<uint8_t> m_data;
};

// The zero at the end is copied too, so the buffer reads as a C string.
ID3DXBuffer *TextBuffer(const std::string &text)
{
    return new Buffer(text.c_str(), text.size() + 1);
}

// Copies the records, so the table outlives the code it was read from. A handle is the address of
// a record's name; the vector never changes after construction, so handles hold for the table's
// life and no longer.
class ConstantTable final : public winshim::RefCounted<ID3DXConstantTable>
{
public:
    explicit ConstantTable(const d3d9code::View &view)
        : m_constants(view.constants, view.constants + view.header->constantCount)
    {
    }

    D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const char *name) override
    {
        // Constants have no members here, so a lookup below a parent finds nothing.
        if (parent || !name)
            return nullptr;
        for (const d3d9code::Constant &c : m_constants)
            if (std::strcmp(c.name, name) == 0)
                return c.name;
        return nullptr;
    }

    // On entry count says how many descriptions fit, on return it is 1. With no desc, or a count
    // of 0, only the count is answered.
    HRESULT GetConstantDesc(D3DXHANDLE handle, D3DXCONSTANT_DESC *desc, winshim::UINT *count) override
    {
        const d3d9code::Constant *c = Find(handle);
        if (!c || !count)
            return D3DERR_INVALIDCALL;
        if (desc && *count >= 1) {
            std::memset(desc, 0, sizeof *desc);
            const bool sampler = c->registerSet == d3d9code::kRegisterSampler;
            desc->Name = c->name;
            desc->RegisterSet = static_cast<D3DXREGISTER_SET>(c->registerSet);
            desc->RegisterIndex = c->registerIndex;
            desc->RegisterCount = c->registerCount;
            // A vec3 array of 2 elements is described as a vector with 3 columns, 2 elements and
            // 24 bytes; a single float is a scalar of 4 bytes.
            desc->Class = sampler ? D3DXPC_OBJECT : c->columns > 1 ? D3DXPC_VECTOR : D3DXPC_SCALAR;
            desc->Type = sampler ? D3DXPT_SAMPLER2D : D3DXPT_FLOAT;
            desc->Rows = 1;
            desc->Columns = c->columns;
            desc->Elements = c->registerCount;
            desc->Bytes = sampler ? 4 : 4 * c->columns * c->registerCount;
        }
        *count = 1;
        return D3D_OK;
    }

    // An unknown handle and a constant that is no sampler both give -1 as a UINT, the largest
    // value, since 0 is a valid index.
    winshim::UINT GetSamplerIndex(D3DXHANDLE handle) override
    {
        const d3d9code::Constant *c = Find(handle);
        return c && c->registerSet == d3d9code::kRegisterSampler ? c->registerIndex : static_cast<winshim::UINT>(-1);
    }

    // The compiled code records no initial values, so each float register goes to 0; samplers are
    // left alone.
    HRESULT SetDefaults(IDirect3DDevice9 *device) override
    {
        if (!device)
            return D3DERR_INVALIDCALL;
        const float zero[4] = {0, 0, 0, 0};
        for (const d3d9code::Constant &c : m_constants)
            if (c.registerSet == d3d9code::kRegisterFloat4)
                for (uint32_t r = 0; r < c.registerCount; ++r)
                    device->SetPixelShaderConstantF(c.registerIndex + r, zero, 1);
        return D3D_OK;
    }

    // Sets the first component of the first register and clears its other three. Further elements
    // of an array keep their values.
    HRESULT SetFloat(IDirect3DDevice9 *device, D3DXHANDLE handle, float value) override
    {
        return SetFloatArray(device, handle, &value, 1);
    }

    HRESULT SetFloatArray(IDirect3DDevice9 *device, D3DXHANDLE handle, const float *values,
                          winshim::UINT count) override
    {
        const d3d9code::Constant *c = Find(handle);
        if (!device || !c || !values || c->registerSet != d3d9code::kRegisterFloat4)
            return D3DERR_INVALIDCALL;
        // Each register takes `columns` values; the rest of it is 0.
        for (uint32_t r = 0; r < c->registerCount && r * c->columns < count; ++r) {
            float reg[4] = {0, 0, 0, 0};
            for (uint32_t k = 0; k < c->columns && r * c->columns + k < count; ++k)
                reg[k] = values[r * c->columns + k];
            // A failure stops here; registers set before it keep their new values.
            const HRESULT hr = device->SetPixelShaderConstantF(c->registerIndex + r, reg, 1);
            if (hr != D3D_OK)
                return hr;
        }
        return D3D_OK;
    }

private:
    // Compares addresses, not text: a string that merely spells the name is no handle, nor is a
    // handle from another table.
    const d3d9code::Constant *Find(D3DXHANDLE handle) const
    {
        for (const d3d9code::Constant &c : m_constants)
            if (handle == c.name)
                return &c;
        return nullptr;
    }

    std::vector<d3d9code::Constant> m_constants;
};

// This library's folder with its slash, or empty.
std::string OwnFolder()
{
    char path[PATH_MAX];
    // The function's own address tells which loaded module this is, wherever it was installed.
    if (winshim::GetModuleFileNameFromAddress(reinterpret_cast<const void *>(&OwnFolder), path, sizeof path) == 0)
        return std::string();
    const char *slash = std::strrchr(path, '/');
    // "/opt/app/libx.so" gives "/opt/app/", ready for a file name to be appended.
    return slash ? std::string(path, static_cast<size_t>(slash - path) + 1) : std::string();
}

// Draws thick lines as quads in screen space. Begin saves the device state it changes and End puts
// it back; a Draw outside such a pair makes its own. The device is referenced from construction to
// destruction.
class Line final : public winshim::RefCounted<ID3DXLine>
{
public:
    explicit Line(IDirect3DDevice9 *device) : m_device(device) { m_device->AddRef(); }

    HRESULT GetDevice(IDirect3DDevice9 **device) override
    {
        if (!device)
            return D3DERR_INVALIDCALL;
        m_device->AddRef();
        *device = m_device;
        return D3D_OK;
    }

    HRESULT Begin() override
    {
        // A second Begin would save the line's own state over the caller's and lose it.
        if (m_begun)
            return D3DERR_INVALIDCALL;
        // The shader and the texture come back with a reference each, which End releases.
        m_device->GetPixelShader(&m_savedShader);
        m_device->GetTexture(0, &m_savedTexture);
        m_device->GetRenderState(D3DRS_ZENABLE, &m_savedZ);
        m_device->GetRenderState(D3DRS_CULLMODE, &m_savedCull);
        m_device->GetRenderState(D3DRS_ALPHABLENDENABLE, &m_savedBlend);
        // Without shader and texture the quads show their plain vertex colour; with depth test,
        // culling and blending off, the caller's settings cannot hide or tint them.
        m_device->SetPixelShader(nullptr);
        m_device->SetTexture(0, nullptr);
        m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        // Positions are taken as finished screen coordinates, so the device's transforms do not
        // move the line.
        m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        // Fails when the caller has already begun a scene. The line then draws inside that scene,
        // and End leaves it open.
        m_ownScene = m_device->BeginScene() == D3D_OK;
        m_begun = true;
        return D3D_OK;
    }

    // The points form one connected strip: count points give count - 1 segments, each a quad of
    // its own with no joint between them.
    HRESULT Draw(const D3DXVECTOR2 *points, winshim::DWORD count, D3DCOLOR colour) override
    {
        if (!points || count < 2)
            return D3DERR_INVALIDCALL;
        const bool own = !m_begun;
        if (own && Begin() != D3D_OK)
            return D3DERR_INVALIDCALL;
        // The device reads these as raw bytes in the format Begin sets: four position floats, then
        // the colour. The order must stay the same as there.
        struct Vertex {
            float x, y, z, rhw;
            D3DCOLOR colour;
        };
        std::vector<Vertex> quads;
        const float half = m_width / 2;
        for (winshim::DWORD i = 0; i + 1 < count; ++i) {
            const float dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
            const float length = std::sqrt(dx * dx + dy * dy);
            // A repeated point has length 0 and would divide by zero below. Written as a negation,
            // the test catches NaN as well.
            if (!(length > 0) || !std::isfinite(length))
                continue;
            // The segment's normal, scaled to half the width. From (0,0) to (10,0) at width 4 it
            // is (0,2), so the corners are (0,2), (0,-2), (10,2) and (10,-2); the two triangles
            // share the edge from b to c.
            const float nx = -dy / length * half, ny = dx / length * half;
            const Vertex a{points[i].x + nx, points[i].y + ny, 0, 1, colour};
            const Vertex b{points[i].x - nx, points[i].y - ny, 0, 1, colour};
            const Vertex c{points[i + 1].x + nx, points[i + 1].y + ny, 0, 1, colour};
            const Vertex d{points[i + 1].x - nx, points[i + 1].y - ny, 0, 1, colour};
            quads.insert(quads.end(), {a, b, c, b, d, c});
        }
        HRESULT hr = D3D_OK;
        // Six vertices a segment: 3 points give 12 vertices and 4 triangles. When every segment
        // was skipped there is nothing to draw, and that counts as success.
        if (!quads.empty())
            hr = m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<winshim::UINT>(quads.size() / 3),
                                           quads.data(), sizeof(Vertex));
        // Runs after a failed draw too, so the caller's state comes back either way; the draw's
        // result is the one returned.
        if (own)
            End();
        return hr;
    }

    HRESULT End() override
    {
        if (!m_begun)
            return D3DERR_INVALIDCALL;
        if (m_ownScene)
            m_device->EndScene();
        m_device->SetPixelShader(m_savedShader);
        m_device->SetTexture(0, m_savedTexture);
        m_device->SetRenderState(D3DRS_ZENABLE, m_savedZ);
        m_device->SetRenderState(D3DRS_CULLMODE, m_savedCull);
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, m_savedBlend);
        // Released only after the device has them back, as these references keep them alive until
        // then. Clearing the pointers lets the next Begin start empty.
        if (m_savedShader)
            m_savedShader->Release();
        if (m_savedTexture)
            m_savedTexture->Release();
        m_savedShader = nullptr;
        m_savedTexture = nullptr;
        m_begun = m_ownScene = false;
        return D3D_OK;
    }

    HRESULT SetWidth(float width) override
    {
        // The negated test also refuses NaN, which would spoil every corner Draw computes.
        if (!(width > 0) || !std::isfinite(width))
            return D3DERR_INVALIDCALL;
        m_width = width;
        return D3D_OK;
    }
    float GetWidth() override { return m_width; }
    HRESULT SetAntialias(winshim::BOOL antialias) override
    {
        m_antialias = antialias;
        return D3D_OK;
    }
    winshim::BOOL GetAntialias() override { return m_antialias; }
    // The line makes no device resources, since its vertices go straight from memory into the
    // draw; there is nothing to give up or rebuild.
    HRESULT OnLostDevice() override { return D3D_OK; }
    HRESULT OnResetDevice() override { return D3D_OK; }

private:
    ~Line() override
    {
        // A line dropped between Begin and End still restores the state, which must happen before
        // the device reference goes.
        if (m_begun)
            End();
        m_device->Release();
    }

    IDirect3DDevice9 *m_device;
    float m_width = 1.0f;
    winshim::BOOL m_antialias = 0;
    // m_ownScene is true only between a Begin that opened the scene itself and its End.
    bool m_begun = false, m_ownScene = false;
    IDirect3DPixelShader9 *m_savedShader = nullptr;
    IDirect3DTexture9 *m_savedTexture = nullptr;
    winshim::DWORD m_savedZ = 0, m_savedCull = 0, m_savedBlend = 0;
};

D3DXVECTOR3 Subtract(const D3DXVECTOR3 &a, const D3DXVECTOR3 &b)
{
    return D3DXVECTOR3{a.x - b.x, a.y - b.y, a.z - b.z};
}

// The order counts: x cross y gives z, y cross x gives -z. D3DXMatrixLookAtLH relies on it for a
// left-handed view.
D3DXVECTOR3 Cross(const D3DXVECTOR3 &a, const D3DXVECTOR3 &b)
{
    return D3DXVECTOR3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const D3DXVECTOR3 &a, const D3DXVECTOR3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A zero vector comes back as it is instead of being divided by 0.
D3DXVECTOR3 Normalised(const D3DXVECTOR3 &v)
{
    const float length = std::sqrt(Dot(v, v));
    return length > 0 ? D3DXVECTOR3{v.x / length, v.y / length, v.z / length} : v;
}

} // namespace

extern "C" {

// Hands the source to D3DCompile in the compiler library, copies the resulting blobs into D3DX
// buffers and, when asked, reads the constant table from the copy. Every output is cleared first,
// so a failure leaves no code or table to release.
HRESULT D3DXCompileShader(const char *source, winshim::UINT length, const void *defines, void *include,
                          const char *entry, const char *profile, winshim::DWORD flags, ID3DXBuffer **shader,
                          ID3DXBuffer **errors, ID3DXConstantTable **constants)
{
    CallRecorder::Record("D3DX9", "D3DXCompileShader",
                         CallRecorder::Args(CallRecorder::Quote(entry), CallRecorder::Quote(profile)));
    if (shader)
        *shader = nullptr;
    if (errors)
        *errors = nullptr;
    if (constants)
        *constants = nullptr;
    if (!shader)
        return D3DERR_INVALIDCALL;
    // Only a compiler that the process has loaded is used.
    void *compiler = dlopen((OwnFolder() + "libd3dcompiler_43.so").c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!compiler) {
        if (errors)
            *errors = TextBuffer("the shader compiler library is not loaded");
        return E_FAIL;
    }
    // When the symbol is not found, the call below is skipped and counts as E_FAIL.
    auto compile = reinterpret_cast<PFN_D3DCompile>(dlsym(compiler, "D3DCompile"));
    ID3DBlob *code = nullptr, *messages = nullptr;
    const HRESULT hr = compile ? compile(source, length, nullptr, defines, include, entry, profile, flags, 0, &code,
                                         &messages)
                               : E_FAIL;
    // Gives back only the reference dlopen added. The library stays loaded through whoever loaded
    // it, which the lines below need: the blobs' methods are its code.
    dlclose(compiler);
    if (messages) {
        if (errors)
            *errors = new Buffer(messages->GetBufferPointer(), messages->GetBufferSize());
        messages->Release();
    }
    // Success without any code is turned into E_FAIL, so D3D_OK always comes with a shader.
    if (hr != D3D_OK || !code) {
        if (code)
            code->Release();
        return hr != D3D_OK ? hr : E_FAIL;
    }
    auto *buffer = new Buffer(code->GetBufferPointer(), code->GetBufferSize());
    code->Release();
    if (constants && D3DXGetShaderConstantTable(static_cast<const winshim::DWORD *>(buffer->GetBufferPointer()),
                                                constants) != D3D_OK) {
        // The shader pointer is set only after this step, so the caller never sees the buffer
        // dropped here.
        buffer->Release();
        return E_FAIL;
    }
    *shader = buffer;
    return D3D_OK;
}

HRESULT D3DXGetShaderConstantTable(const winshim::DWORD *code, ID3DXConstantTable **constants)
{
    if (!constants)
        return D3DERR_INVALIDCALL;
    *constants = nullptr;
    d3d9code::View view;
    // The view only points into the caller's code; the table made from it copies the records, so
    // the code may be freed afterwards.
    if (!d3d9code::Read(code, 0, view))
        return D3DERR_INVALIDCALL;
    *constants = new ConstantTable(view);
    return D3D_OK;
}

HRESULT D3DXCreateLine(IDirect3DDevice9 *device, ID3DXLine **line)
{
    if (!device || !line)
        return D3DERR_INVALIDCALL;
    *line = new Line(device);
    return D3D_OK;
}

// For row vectors. The angle is in radians; its half-angle tangent, the aspect and zFar - zNear
// are divisors and must not be 0. A right angle with aspect 2 gives yScale 1 and xScale 0.5.
D3DXMATRIX *D3DXMatrixPerspectiveFovLH(D3DXMATRIX *out, float fovY, float aspect, float zNear, float zFar)
{
    if (!out)
        return out;
    const float yScale = 1.0f / std::tan(fovY / 2), xScale = yScale / aspect;
    std::memset(out->m, 0, sizeof out->m);
    out->m[0][0] = xScale;
    out->m[1][1] = yScale;
    // Depth runs from 0 at zNear to 1 at zFar once divided by w, which m[2][3] makes the
    // view-space z. With 1 and 101 the terms are 1.01 and -1.01: z = 1 gives 0, and z = 101 gives
    // 101 / 101 = 1.
    out->m[2][2] = zFar / (zFar - zNear);
    out->m[2][3] = 1.0f;
    out->m[3][2] = -zNear * zFar / (zFar - zNear);
    return out;
}

D3DXMATRIX *D3DXMatrixLookAtLH(D3DXMATRIX *out, const D3DXVECTOR3 *eye, const D3DXVECTOR3 *at,
                               const D3DXVECTOR3 *up)
{
    if (!out || !eye || !at || !up)
        return out;
    const D3DXVECTOR3 z = Normalised(Subtract(*at, *eye));
    // Up must not be parallel to the view direction: the cross product would be zero and leave no
    // x axis.
    const D3DXVECTOR3 x = Normalised(Cross(*up, z));
    // Needs no normalising: z and x are unit vectors at right angles.
    const D3DXVECTOR3 y = Cross(z, x);
    // The axes stand in the columns, and the last row moves the eye to the origin. An eye at
    // (0,0,-5) looking at the origin with y up gives the last row (0,0,5,1), so the origin lies 5
    // in front.
    const float m[4][4] = {{x.x, y.x, z.x, 0},
                           {x.y, y.y, z.y, 0},
                           {x.z, y.z, z.z, 0},
                           {-Dot(x, *eye), -Dot(y, *eye), -Dot(z, *eye), 1}};
    std::memcpy(out->m, m, sizeof m);
    return out;
}

} // extern "C"
