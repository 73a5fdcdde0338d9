#pragma once
// Pixel-shader object of a region on a Direct3D port. This library has no
// shader texts: the build step produces nothing, so Prepare always fails
// and a region that owns a shader is never drawn.
#include <cstddef>
#include <cstdint>
#include <vector>

struct IDirect3DDevice9;

class CRegionShader
{
public:
    static constexpr std::size_t kSourceBufferSize = 128 * 1024;

    // 0 for a null device; 1 once built; otherwise stores the arguments,
    // allocates the source buffer and returns the build step's result.
    int32_t Prepare(IDirect3DDevice9 *device, int32_t shaderType, uint32_t formatFlags);
    int32_t Apply(IDirect3DDevice9 *device);
    int32_t Enable(int32_t on);
    void Release();

    bool Built() const { return m_built; }

private:
    bool Build();

    std::vector<char> m_source;
    int32_t m_shaderType = 0;
    uint32_t m_formatFlags = 0;
    IDirect3DDevice9 *m_device = nullptr;
    bool m_built = false;
};
