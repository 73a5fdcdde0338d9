#pragma once
// Pixel shaders of the dewarp regions: the compiler library, the texts and
// their choice, compiling, binding and constants.
#include "d3d9/d3dx9.h"
#include "winshim/Sync.h"

#include <cstdint>
#include <string>

// The named float constants, by index.
enum DewarpConstant {
    kHAngleCos,
    kHAngleSin,
    kVAngleCos,
    kVAngleSin,
    kZoom,
    kAngle,
    kRX1,
    kRX2,
    kRY1,
    kRY2,
    kCenterX,
    kCenterY,
    kHeightWidthRatio,
    kXRadius,
    kYRadius,
    kFloat15,
    kConstantCount
};
extern const char *const kDewarpConstantNames[kConstantCount];

// The number (1 to 24) of the text that serves the input and display mode,
// or 0 for none.
int ShaderTextNumber(int textureCount, int format, int mode, bool mode8);
// The text of that number; empty for none.
std::string ShaderText(int number);

// The compiler library, found beside the D3DX library and kept loaded for
// the life of the process once loaded.
class CShaderLibrary
{
public:
    static CShaderLibrary &Instance();
    ~CShaderLibrary();
    bool Load();

private:
    CShaderLibrary() = default;
    void *m_d3dx = nullptr;
    void *m_compiler = nullptr;
    bool m_loaded = false;
};

class CDewarpShader
{
public:
    static constexpr size_t kSourceBytes = 1048576;
    static constexpr int kSamplers = 16;

    CDewarpShader() = default;
    ~CDewarpShader();
    CDewarpShader(const CDewarpShader &) = delete;
    CDewarpShader &operator=(const CDewarpShader &) = delete;

    bool Prepare(IDirect3DDevice9 *device, int textureCount, int format, int mode, bool mode8);
    bool Compile();
    // Makes the pixel shader again from the kept code on another device.
    bool Restore(IDirect3DDevice9 *device);
    bool Apply();
    bool BindTexture(IDirect3DTexture9 *texture, int i);
    bool SetConstant(float value, int index);
    void ReleaseAll();

    bool Compiled() const { return m_compiled; }

private:
    char *m_source = nullptr;
    int m_textureCount = 0;
    int m_format = 1;
    int m_mode = 0;
    bool m_mode8 = false;
    IDirect3DDevice9 *m_device = nullptr;
    IDirect3DPixelShader9 *m_shader = nullptr;
    ID3DXConstantTable *m_table = nullptr;
    ID3DXBuffer *m_code = nullptr;
    D3DXHANDLE m_samplerHandles[kSamplers] = {};
    D3DXCONSTANT_DESC m_samplerDescs[kSamplers] = {};
    D3DXHANDLE m_constants[kConstantCount] = {};
    bool m_compiled = false;
};
