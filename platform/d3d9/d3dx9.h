#pragma once
// D3DX 9 stand-in (libd3dx9_43.so): the helpers the dewarp renderer links.
//
// - D3DXCompileShader compiles through the shader-compiler stand-in, and
//   only while that library (libd3dcompiler_43.so, beside this one) is
//   loaded in the process; otherwise it fails with a message saying so.
// - The constant table reads the compiled code (d3d9/ShaderCode.h); a
//   handle is the constant's name as the table keeps it. SetDefaults writes
//   0 to every float constant (a GLSL ES constant has no other default).
// - Lines are drawn on the device's render target 0 as quads of the line's
//   width around each segment (pixels whose centres they cover), opaque,
//   without a pixel shader, texture or depth test; antialiasing is kept as
//   a setting and not done.
// - D3DXSaveTextureToFileA writes level 0 of an A8R8G8B8 texture as a
//   24-bit BMP or as a JPG (libjpeg-turbo, quality 90).
//
// Records "D3DX9 D3DXCompileShader(entry, profile)" and
// "D3DX9 D3DXSaveTextureToFileA(format)" in the shared call recorder.
#include "d3d9/d3d9.h"

extern "C" {

struct D3DXVECTOR2 {
    float x, y;
};
struct D3DXVECTOR3 {
    float x, y, z;
};
struct D3DXMATRIX : D3DMATRIX {
};

using D3DXHANDLE = const char *;

enum D3DXREGISTER_SET { D3DXRS_BOOL = 0, D3DXRS_INT4 = 1, D3DXRS_FLOAT4 = 2, D3DXRS_SAMPLER = 3 };
enum D3DXPARAMETER_CLASS { D3DXPC_SCALAR = 0, D3DXPC_VECTOR = 1, D3DXPC_OBJECT = 4 };
enum D3DXPARAMETER_TYPE { D3DXPT_FLOAT = 3, D3DXPT_SAMPLER2D = 12 };

struct D3DXCONSTANT_DESC {
    const char *Name;
    D3DXREGISTER_SET RegisterSet;
    winshim::UINT RegisterIndex;
    winshim::UINT RegisterCount;
    D3DXPARAMETER_CLASS Class;
    D3DXPARAMETER_TYPE Type;
    winshim::UINT Rows;
    winshim::UINT Columns;
    winshim::UINT Elements;
    winshim::UINT StructMembers;
    winshim::UINT Bytes;
    const void *DefaultValue;
};

enum D3DXIMAGE_FILEFORMAT { D3DXIFF_BMP = 0, D3DXIFF_JPG = 1, D3DXIFF_PNG = 3 };

} // extern "C"

struct ID3DXBuffer {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual void *GetBufferPointer() = 0;
    virtual winshim::DWORD GetBufferSize() = 0;

protected:
    ~ID3DXBuffer() = default;
};

struct ID3DXConstantTable {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // Null parent only (no structures); null for an unknown name.
    virtual D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const char *name) = 0;
    virtual HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC *desc, winshim::UINT *count) = 0;
    virtual winshim::UINT GetSamplerIndex(D3DXHANDLE sampler) = 0; // (UINT)-1 for none
    virtual HRESULT SetDefaults(IDirect3DDevice9 *device) = 0;
    virtual HRESULT SetFloat(IDirect3DDevice9 *device, D3DXHANDLE constant, float value) = 0;
    virtual HRESULT SetFloatArray(IDirect3DDevice9 *device, D3DXHANDLE constant, const float *values,
                                  winshim::UINT count) = 0;

protected:
    ~ID3DXConstantTable() = default;
};

struct ID3DXLine {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9 **device) = 0;
    // Begins a scene unless one is open, and sets the line's own state; End
    // puts the device's state back. Draw outside Begin and End does both.
    virtual HRESULT Begin() = 0;
    // A strip through the points.
    virtual HRESULT Draw(const D3DXVECTOR2 *points, winshim::DWORD count, D3DCOLOR colour) = 0;
    virtual HRESULT End() = 0;
    virtual HRESULT SetWidth(float width) = 0;
    virtual float GetWidth() = 0;
    virtual HRESULT SetAntialias(winshim::BOOL antialias) = 0;
    virtual winshim::BOOL GetAntialias() = 0;
    virtual HRESULT OnLostDevice() = 0;
    virtual HRESULT OnResetDevice() = 0;

protected:
    ~ID3DXLine() = default;
};

extern "C" {

HRESULT D3DXCompileShader(const char *source, winshim::UINT length, const void *defines, void *include,
                          const char *entry, const char *profile, winshim::DWORD flags, ID3DXBuffer **shader,
                          ID3DXBuffer **errors, ID3DXConstantTable **constants);
HRESULT D3DXGetShaderConstantTable(const winshim::DWORD *code, ID3DXConstantTable **constants);
HRESULT D3DXCreateLine(IDirect3DDevice9 *device, ID3DXLine **line);
HRESULT D3DXSaveTextureToFileA(const char *path, D3DXIMAGE_FILEFORMAT format, IDirect3DTexture9 *texture,
                               const void *palette);
// Left-handed projection and look-at matrices (row vectors).
D3DXMATRIX *D3DXMatrixPerspectiveFovLH(D3DXMATRIX *out, float fovY, float aspect, float zNear, float zFar);
D3DXMATRIX *D3DXMatrixLookAtLH(D3DXMATRIX *out, const D3DXVECTOR3 *eye, const D3DXVECTOR3 *at,
                               const D3DXVECTOR3 *up);

} // extern "C"

inline D3DXMATRIX *D3DXMatrixIdentity(D3DXMATRIX *out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r][c] = r == c ? 1.0f : 0.0f;
    return out;
}
