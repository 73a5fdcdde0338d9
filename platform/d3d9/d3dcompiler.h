#pragma once
// Shader-compiler stand-in (libd3dcompiler_43.so): compiles a GLSL ES 1.00
// fragment text, whose entry point is a function of no arguments that
// writes gl_FragColor, on a GL context of its own. The result is the
// compiled code of d3d9/ShaderCode.h: the text with a main function that
// calls the entry, and the constant table, registers given in the order in
// which the constants first appear in the text (floats, vectors of up to 4
// floats and arrays of them in float registers, 2D samplers in sampler
// registers; other types fail). Targets: pixel-shader profiles "ps_2_0",
// "ps_2_a", "ps_2_b" and "ps_3_0".
//
// Records "D3DCompiler D3DCompile(entry, target)" in the shared call
// recorder.
#include "d3d9/d3d9.h"

#include <cstddef>

struct ID3DBlob {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual void *GetBufferPointer() = 0;
    virtual size_t GetBufferSize() = 0;

protected:
    ~ID3DBlob() = default;
};

constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);

extern "C" {
// Macros and include handlers are not supported (non-null fails with
// E_NOTIMPL). A failed compile returns E_FAIL with the compiler's messages,
// zero-terminated, in *errors when asked for.
HRESULT D3DCompile(const void *source, size_t sourceSize, const char *sourceName, const void *defines,
                   void *include, const char *entry, const char *target, winshim::UINT flags1, winshim::UINT flags2,
                   ID3DBlob **code, ID3DBlob **errors);
}
using PFN_D3DCompile = HRESULT (*)(const void *, size_t, const char *, const void *, void *, const char *,
                                   const char *, winshim::UINT, winshim::UINT, ID3DBlob **, ID3DBlob **);
