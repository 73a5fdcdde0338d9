/*
 * Turns a region's texture count, format and mode into a Direct3D 9 pixel shader and feeds it
 * textures and float constants. Prepare records the choice and runs Compile, which loads the
 * compiler library, compiles the chosen text to byte code and a constant table, and creates the
 * device shader. BindTexture and SetConstant then work from what Compile looked up in that table.
 * The byte code is kept apart from the device shader, so Restore can rebuild the shader on another
 * device without compiling again.
 */
#include "DewarpRender/DewarpShader.h"

#include "DewarpRender/DewarpShared.h"
#include "PortSupport/CriticalSection.h"
#include "PortSupport/RenderSupport.h"
#include "winshim/Module.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Held while a shader is prepared and compiled, by every port.
winshim::CRITICAL_SECTION g_compileLock;
CCriticalSectionOwner g_compileLockOwner(&g_compileLock);

// Prepare holds this lock while it calls Compile, which takes it again, so the critical section
// must let its owning thread re-enter, as the Win32 one does.
class CompileScope
{
public:
    CompileScope() { winshim::EnterCriticalSection(&g_compileLock); }
    ~CompileScope() { winshim::LeaveCriticalSection(&g_compileLock); }
};

constexpr char kD3dxFile[] = "libd3dx9_43.so";
// An array, not a pointer, so that sizeof counts the terminating zero when Load checks and copies
// the name.
constexpr char kCompilerFile[] = "libd3dcompiler_43.so";

} // namespace

// The order must follow DewarpConstant: Compile uses one index for both the name and the handle
// slot.
const char *const kDewarpConstantNames[kConstantCount] = {
    "fHAngleCos", "fHAngleSin", "fVAngleCos", "fVAngleSin", "fZoom",    "fAngle",          "fRX1",     "fRX2",
    "fRY1",       "fRY2",       "fCenterX",   "fCenterY",   "fHeightWidthRatio", "fXRadius", "fYRadius", "Float15",
};

// --- the compiler library ------------------------------------------------------

CShaderLibrary &CShaderLibrary::Instance()
{
    static CShaderLibrary library;
    return library;
}

CShaderLibrary::~CShaderLibrary()
{
    if (m_compiler)
        winshim::FreeLibrary(m_compiler);
    if (m_d3dx)
        winshim::FreeLibrary(m_d3dx);
}

// Has no lock of its own; Compile calls it under the compile lock. Only success is remembered: a
// failure leaves both handles null and the next call tries again.
bool CShaderLibrary::Load()
{
    if (m_loaded)
        return true;
    if (m_compiler)
        winshim::FreeLibrary(m_compiler);
    if (m_d3dx)
        winshim::FreeLibrary(m_d3dx);
    m_compiler = m_d3dx = nullptr;
    // The compiler lies beside the D3DX library this library was linked with.
    char path[PATH_MAX];
    const winshim::DWORD length = winshim::GetModuleFileNameFromAddress(
        reinterpret_cast<const void *>(&D3DXCompileShader), path, sizeof path);
    if (length == 0)
        return false;
    const char *slash = std::strrchr(path, '/');
    const size_t folder = slash ? static_cast<size_t>(slash - path) + 1 : 0;
    // The compiler's name is 6 bytes longer than the one it replaces, so a path that fitted may no
    // longer do so.
    if (std::strcmp(path + folder, kD3dxFile) != 0 || folder + sizeof kCompilerFile > sizeof path)
        return false;
    m_d3dx = winshim::LoadLibraryA(path); // holds the D3DX library while the compiler is used
    if (!m_d3dx)
        return false;
    // Replaces the file name in place; path named the D3DX library until here, so that load has to
    // come first.
    std::memcpy(path + folder, kCompilerFile, sizeof kCompilerFile);
    m_compiler = winshim::LoadLibraryA(path);
    if (!m_compiler) {
        winshim::FreeLibrary(m_d3dx);
        m_d3dx = nullptr;
        return false;
    }
    m_loaded = true;
    return true;
}

// --- a region's shader ------------------------------------------------------------

CDewarpShader::~CDewarpShader()
{
    ReleaseAll();
}

// To change the choice of a compiled object, call ReleaseAll first, since Compile returns at once
// while m_compiled is set.
bool CDewarpShader::Prepare(IDirect3DDevice9 *device, int textureCount, int format, int mode, bool mode8)
{
    CompileScope lock;
    if (!device || format == 0 || textureCount <= 0)
        return false;
    // Kept without adding a reference, so the caller must keep the device alive.
    m_device = device;
    m_textureCount = textureCount < kSamplers ? textureCount : kSamplers;
    m_format = format;
    m_mode = mode;
    m_mode8 = mode8;
    return Compile();
}

bool CDewarpShader::Compile()
{
    CompileScope lock;
    if (m_compiled)
        return true;
    if (!m_device)
        return false;
    // Code and table survive a failure in the device steps below, so a later call resumes there
    // without compiling.
    if (!m_code || !m_table) {
        const std::string text = ShaderText(ShaderTextNumber(m_textureCount, m_format, m_mode, m_mode8));
        if (text.empty())
            return false;
        m_source = new (std::nothrow) char[kSourceBytes];
        if (!m_source)
            return false;
        std::snprintf(m_source, kSourceBytes, "%s", text.c_str());
        ID3DXBuffer *errors = nullptr;
        // Preset to failure, so a compiler library that cannot be loaded takes the same clean-up
        // path as a compile error.
        HRESULT hr = E_FAIL;
        if (CShaderLibrary::Instance().Load())
            hr = D3DXCompileShader(m_source, static_cast<winshim::UINT>(std::strlen(m_source)), nullptr, nullptr,
                                   "ps_main", "ps_2_0", 1, &m_code, &errors, &m_table);
        if (errors)
            errors->Release();
        delete[] m_source;
        m_source = nullptr;
        if (hr != D3D_OK || !m_code || !m_table) {
            ReleaseAll();
            return false;
        }
    }
    // An earlier attempt may have created the shader and then failed on a sampler.
    if (m_shader) {
        m_shader->Release();
        m_shader = nullptr;
    }
    if (!CheckProcessMemory(kDewarpDeviceMemoryLimit) ||
        m_device->CreatePixelShader(static_cast<const winshim::DWORD *>(m_code->GetBufferPointer()), &m_shader) !=
            D3D_OK)
        return false;
    m_table->SetDefaults(m_device);
    // Three textures need Samp0, Samp1 and Samp2 in the table; one missing fails the whole
    // compile.
    for (int i = 0; i < m_textureCount; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Samp%d", i);
        m_samplerHandles[i] = m_table->GetConstantByName(nullptr, name);
        winshim::UINT count = 1;
        if (!m_samplerHandles[i] || m_table->GetConstantDesc(m_samplerHandles[i], &m_samplerDescs[i], &count) != D3D_OK)
            return false;
    }
    if (m_mode == 9) {
        m_compiled = true;
        return true;
    }
    // A name not in the table just leaves a null handle, which SetConstant skips.
    auto look = [&](int index) { m_constants[index] = m_table->GetConstantByName(nullptr, kDewarpConstantNames[index]); };
    if (m_mode >= 1 && m_mode <= 3)
        for (int index : {kHAngleCos, kHAngleSin, kVAngleCos, kVAngleSin, kZoom, kXRadius, kYRadius})
            look(index);
    if (m_mode >= 4 && m_mode <= 7)
        for (int index : {kAngle, kYRadius})
            look(index);
    // Looked up for every mode but 9: mode 5 ends with these six plus kAngle and kYRadius, mode 8
    // with these six alone.
    for (int index : {kRX1, kRX2, kRY1, kRY2, kCenterX, kCenterY})
        look(index);
    if (m_mode == 0)
        for (int index : {kHeightWidthRatio, kXRadius})
            look(index);
    m_table->SetDefaults(m_device);
    m_compiled = true;
    return true;
}

bool CDewarpShader::Restore(IDirect3DDevice9 *device)
{
    if (!device || !m_code)
        return false;
    if (device == m_device && m_shader)
        return true;
    if (m_shader) {
        m_shader->Release();
        m_shader = nullptr;
    }
    m_device = device;
    if (!CheckProcessMemory(kDewarpDeviceMemoryLimit) ||
        device->CreatePixelShader(static_cast<const winshim::DWORD *>(m_code->GetBufferPointer()), &m_shader) !=
            D3D_OK)
        return false;
    // Constants live in the device's registers, so values set on the old device do not carry over
    // and must be set again.
    if (m_table)
        m_table->SetDefaults(device);
    return true;
}

bool CDewarpShader::Apply()
{
    return m_device && m_shader && m_device->SetPixelShader(m_shader) == D3D_OK;
}

bool CDewarpShader::BindTexture(IDirect3DTexture9 *texture, int i)
{
    if (!m_compiled || !texture || i < 0 || i >= m_textureCount || !m_device)
        return false;
    // The compiler picks the register, so texture i need not sit at stage i.
    return m_device->SetTexture(m_samplerDescs[i].RegisterIndex, texture) == D3D_OK;
}

// Also true for a constant the mode does not use, so a caller may set any index without knowing
// the mode.
bool CDewarpShader::SetConstant(float value, int index)
{
    if (!m_table || !m_device || index < 0 || index >= kConstantCount)
        return false;
    if (m_constants[index])
        m_table->SetFloat(m_device, m_constants[index], value);
    return true;
}

// Leaves the device and the stored choice in place, so Compile can run again without Prepare.
void CDewarpShader::ReleaseAll()
{
    delete[] m_source;
    m_source = nullptr;
    if (m_code)
        m_code->Release();
    if (m_table)
        m_table->Release();
    if (m_shader)
        m_shader->Release();
    m_code = nullptr;
    m_table = nullptr;
    m_shader = nullptr;
    std::memset(m_samplerHandles, 0, sizeof m_samplerHandles);
    std::memset(m_constants, 0, sizeof m_constants);
    m_compiled = false;
}
