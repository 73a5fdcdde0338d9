#include "DisplayRender/RegionShader.h"

int32_t CRegionShader::Prepare(IDirect3DDevice9 *device, int32_t shaderType, uint32_t formatFlags)
{
    if (!device)
        return 0;
    if (m_built)
        return 1;
    m_device = device;
    m_shaderType = shaderType;
    m_formatFlags = formatFlags;
    if (m_source.empty())
        m_source.assign(kSourceBufferSize, '\0');
    m_built = Build();
    return m_built ? 1 : 0;
}

bool CRegionShader::Build()
{
    return false; // no shader texts in this library
}

int32_t CRegionShader::Apply(IDirect3DDevice9 *device)
{
    if (device != m_device)
        m_device = device;
    // Without compiled code there is no pixel shader to create.
    return m_built ? 1 : 0;
}

int32_t CRegionShader::Enable(int32_t /*on*/)
{
    return 1;
}

void CRegionShader::Release()
{
    std::vector<char>().swap(m_source);
    m_built = false;
    m_device = nullptr;
}
