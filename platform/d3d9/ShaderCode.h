#pragma once
// Compiled pixel-shader code of the stand-ins: what the shader compiler
// (libd3dcompiler_43.so) returns, what D3DX hands on with its constant table
// and what the device's CreatePixelShader takes.
//
// Little-endian, 32-bit aligned: a Header, constantCount Constant records,
// then the GLSL ES 1.00 fragment text (textBytes with its terminating zero,
// padded to a multiple of 4). The text is complete: the compiler appended
// the main function that calls the entry point.
//
// A pixel shader reads what the vertex stage below hands on: texture
// coordinate 0 as `varying vec2 TEXCOORD0` and the diffuse colour as
// `varying vec4 COLOR0`, named after their Direct3D semantics. Its float
// constants read the device's float registers (registerIndex onwards,
// `columns` components of each), its samplers the texture stage of their
// register.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace d3d9code {

constexpr uint32_t kMagic = 0x314C5347; // "GSL1"
constexpr uint32_t kMaxConstants = 256;
constexpr size_t kNameBytes = 64;

// As D3DX's register sets.
enum : uint32_t { kRegisterBool = 0, kRegisterInt4 = 1, kRegisterFloat4 = 2, kRegisterSampler = 3 };

struct Header {
    uint32_t magic;
    uint32_t totalBytes;
    uint32_t textBytes;
    uint32_t constantCount;
};

struct Constant {
    char name[kNameBytes]; // zero-terminated
    uint32_t registerSet;
    uint32_t registerIndex;
    uint32_t registerCount;
    uint32_t columns; // floats read from each register (1..4); 1 for samplers
};
static_assert(sizeof(Header) == 16 && sizeof(Constant) == 80, "fixed layout");

constexpr char kVertexText[] = "attribute vec4 aPosition;\n"
                               "attribute vec4 aColour;\n"
                               "attribute vec2 aTexCoord;\n"
                               "varying vec4 COLOR0;\n"
                               "varying vec2 TEXCOORD0;\n"
                               "void main() {\n"
                               "    gl_Position = aPosition;\n"
                               "    COLOR0 = aColour;\n"
                               "    TEXCOORD0 = aTexCoord;\n"
                               "}\n";
// Attribute locations the vertex stage is linked with.
enum : unsigned { kPositionAttribute = 0, kColourAttribute = 1, kTexCoordAttribute = 2 };

struct View {
    const Header *header = nullptr;
    const Constant *constants = nullptr;
    const char *text = nullptr;
};

// Checks the code against its own sizes (limit: the bytes known to be
// readable, or 0 when only the header's word can be taken). False for code
// that is not of this form.
inline bool Read(const void *code, size_t limit, View &out)
{
    if (!code)
        return false;
    Header h;
    std::memcpy(&h, code, sizeof h);
    if (h.magic != kMagic || h.constantCount > kMaxConstants || (limit && h.totalBytes > limit))
        return false;
    const size_t constantsEnd = sizeof(Header) + static_cast<size_t>(h.constantCount) * sizeof(Constant);
    if (h.textBytes == 0 || constantsEnd + h.textBytes > h.totalBytes)
        return false;
    const auto *base = static_cast<const char *>(code);
    const char *text = base + constantsEnd;
    if (text[h.textBytes - 1] != '\0')
        return false;
    const auto *constants = reinterpret_cast<const Constant *>(base + sizeof(Header));
    for (uint32_t i = 0; i < h.constantCount; ++i) {
        const Constant &c = constants[i];
        if (std::memchr(c.name, 0, kNameBytes) == nullptr || c.registerCount == 0 || c.columns == 0 ||
            c.columns > 4 || c.registerSet > kRegisterSampler)
            return false;
    }
    out.header = static_cast<const Header *>(code);
    out.constants = constants;
    out.text = text;
    return true;
}

} // namespace d3d9code
