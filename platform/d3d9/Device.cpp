// The device: its GL context, render target 0 and scene, stretches with
// colour conversion, and pre-transformed line lists.
#include "d3d9/D3D9Internal.h"

#include "callrecorder/CallRecorder.h"
#include "winshim/Window.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstring>

namespace d3d9impl {
namespace {

const char kVertexShader[] = R"(
attribute vec2 aPos;
attribute vec4 aAttr;
varying vec4 vAttr;
void main() {
    gl_Position = vec4(aPos, 0.0, 1.0);
    vAttr = aAttr;
}
)";

// BT.601 video range; the same formula the tests compute pixels with.
#define YUV_TO_RGB                                                                        \
    "    float yy = 1.1643 * (y - 0.0625);\n"                                                 \
    "    gl_FragColor = vec4(yy + 1.5958 * v, yy - 0.39173 * u - 0.81290 * v, yy + 2.017 * u, 1.0);\n"

const char kPlanarShader[] = "precision highp float;\n"
                             "uniform sampler2D s0, s1, s2;\n"
                             "varying vec4 vAttr;\n"
                             "void main() {\n"
                             "    float y = texture2D(s0, vAttr.xy).r;\n"
                             "    float u = texture2D(s1, vAttr.xy).r - 0.5;\n"
                             "    float v = texture2D(s2, vAttr.xy).r - 0.5;\n" YUV_TO_RGB "}\n";

const char kNv12Shader[] = "precision highp float;\n"
                           "uniform sampler2D s0, s1;\n"
                           "varying vec4 vAttr;\n"
                           "void main() {\n"
                           "    float y = texture2D(s0, vAttr.xy).r;\n"
                           "    vec4 c = texture2D(s1, vAttr.xy);\n"
                           "    float u = c.r - 0.5;\n"
                           "    float v = c.a - 0.5;\n" YUV_TO_RGB "}\n";

const char kBgraShader[] = "precision highp float;\n"
                           "uniform sampler2D s0;\n"
                           "varying vec4 vAttr;\n"
                           "void main() { gl_FragColor = vec4(texture2D(s0, vAttr.xy).bgr, 1.0); }\n";

const char kRgbShader[] = "precision highp float;\n"
                          "uniform sampler2D s0;\n"
                          "varying vec4 vAttr;\n"
                          "void main() { gl_FragColor = vec4(texture2D(s0, vAttr.xy).rgb, 1.0); }\n";

const char kColourShader[] = "precision highp float;\n"
                             "varying vec4 vAttr;\n"
                             "void main() { gl_FragColor = vAttr; }\n";

GLuint Compile(GLenum type, const char *text)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

GLuint Link(const char *fragmentText)
{
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentText);
    if (!vs || !fs) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glBindAttribLocation(program, 0, "aPos");
    glBindAttribLocation(program, 1, "aAttr");
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        glDeleteProgram(program);
        return 0;
    }
    glUseProgram(program);
    const char *samplers[] = {"s0", "s1", "s2"};
    for (int i = 0; i < 3; ++i) {
        const GLint at = glGetUniformLocation(program, samplers[i]);
        if (at >= 0)
            glUniform1i(at, i);
    }
    return program;
}

bool ValidRect(const winshim::RECT &r, winshim::UINT width, winshim::UINT height)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<winshim::UINT>(r.right) <= width && static_cast<winshim::UINT>(r.bottom) <= height;
}

} // namespace

ContextScope::ContextScope(Device &device) : m_device(device), m_lock(device.Mutex())
{
    if (m_device.ScopeDepth()++ == 0) {
        m_previous = eglGetCurrentContext();
        if (m_previous != m_device.Context()) {
            eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, m_device.Context());
            m_made = true;
        }
    }
}

ContextScope::~ContextScope()
{
    if (--m_device.ScopeDepth() == 0 && m_made)
        eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, m_previous);
}

Device::Device(winshim::UINT adapter, EGLContext context, const D3DPRESENT_PARAMETERS &params)
    : m_adapter(adapter), m_context(context)
{
    RegisterDevice(this);
    m_implicit = new SwapChain(*this, params, false);
    m_renderTarget = m_implicit->BackBuffer();
}

Device::~Device()
{
    UnregisterDevice(this);
    {
        ContextScope scope(*this);
        SwapChain *implicit = m_implicit;
        m_implicit = nullptr;
        m_renderTarget = nullptr;
        implicit->Release();
        for (GLuint &program : m_programs)
            if (program)
                glDeleteProgram(program);
    }
    eglDestroyContext(Display(), m_context);
}

HRESULT Device::State() const
{
    switch (m_state.load()) {
    case 1:
        return D3DERR_DEVICELOST;
    case 2:
        return D3DERR_DEVICENOTRESET;
    default:
        return D3D_OK;
    }
}

void Device::SetState(d3d9::testing::DeviceState state)
{
    m_state = state == d3d9::testing::DeviceState::Lost ? 1 : state == d3d9::testing::DeviceState::NotReset ? 2 : 0;
}

void Device::Forget(Surface *surface)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_renderTarget == surface)
        m_renderTarget = m_implicit ? m_implicit->BackBuffer() : nullptr;
}

void Device::Forget(VertexBuffer *buffer)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_stream == buffer)
        m_stream = nullptr;
}

HRESULT Device::TestCooperativeLevel()
{
    return State();
}

HRESULT Device::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS *params, IDirect3DSwapChain9 **swapChain)
{
    if (!params || !swapChain)
        return D3DERR_INVALIDCALL;
    *swapChain = nullptr;
    HRESULT code;
    if (TakeFailure("CreateAdditionalSwapChain", &code))
        return code;
    if (State() != D3D_OK)
        return State();
    if (!winshim::IsWindow(params->hDeviceWindow) || !params->Windowed)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto *chain = new SwapChain(*this, *params, true);
    chain->GetPresentParameters(params); // a size of 0 took the window's client size
    *swapChain = chain;
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(winshim::UINT width, winshim::UINT height, D3DFORMAT format,
                                            winshim::DWORD pool, IDirect3DSurface9 **surface, winshim::HANDLE *)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    HRESULT code;
    if (TakeFailure("CreateOffscreenPlainSurface", &code))
        return code;
    if (State() != D3D_OK)
        return State();
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        return D3DERR_INVALIDCALL;
    if (!PlainFormat(format))
        return D3DERR_NOTAVAILABLE;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *surface = new Surface(*this, Surface::Kind::Plain, width, height, format, pool, true);
    return D3D_OK;
}

HRESULT Device::CreateRenderTarget(winshim::UINT width, winshim::UINT height, D3DFORMAT format, winshim::DWORD,
                                   winshim::DWORD, winshim::BOOL, IDirect3DSurface9 **surface, winshim::HANDLE *)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    HRESULT code;
    if (TakeFailure("CreateRenderTarget", &code))
        return code;
    if (State() != D3D_OK)
        return State();
    if (width == 0 || height == 0 || width > 16384 || height > 16384 ||
        (format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8R8G8B8))
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *surface = new Surface(*this, Surface::Kind::RenderTarget, width, height, format, D3DPOOL_DEFAULT, true);
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(winshim::UINT length, winshim::DWORD, winshim::DWORD, winshim::DWORD,
                                   IDirect3DVertexBuffer9 **buffer, winshim::HANDLE *)
{
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    HRESULT code;
    if (TakeFailure("CreateVertexBuffer", &code))
        return code;
    if (State() != D3D_OK)
        return State();
    if (length == 0 || length > (64u << 20))
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *buffer = new VertexBuffer(*this, length);
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(winshim::DWORD index, IDirect3DSurface9 **surface)
{
    if (!surface || index != 0)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *surface = m_renderTarget;
    if (!m_renderTarget)
        return D3DERR_NOTAVAILABLE;
    m_renderTarget->AddRef();
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(winshim::DWORD index, IDirect3DSurface9 *surface)
{
    auto *s = static_cast<Surface *>(surface);
    if (index != 0 || !s || &s->Owner() != this || s->SurfaceKind() != Surface::Kind::RenderTarget)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_renderTarget = s;
    return D3D_OK;
}

HRESULT Device::BeginScene()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (State() != D3D_OK)
        return State();
    if (m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = false;
    return D3D_OK;
}

Device::Program Device::ProgramFor(Sampling sampling)
{
    switch (sampling) {
    case Sampling::Planar:
        return Program::Planar;
    case Sampling::Nv12:
        return Program::Nv12;
    case Sampling::Bgra:
        return Program::Bgra;
    default:
        return Program::Rgb;
    }
}

GLuint Device::UseProgram(Program program)
{
    GLuint &p = m_programs[static_cast<int>(program)];
    if (!p) {
        const char *texts[] = {kPlanarShader, kNv12Shader, kBgraShader, kRgbShader, kColourShader};
        p = Link(texts[static_cast<int>(program)]);
    }
    if (p)
        glUseProgram(p);
    return p;
}

// Rows are kept top-down: picture row y is GL row y, so a rectangle maps
// straight to normalised coordinates without a flip.
void Device::DrawQuad(GLuint framebuffer, int targetWidth, int targetHeight, const winshim::RECT &dest, float u0,
                      float v0, float u1, float v1)
{
    const float x0 = -1.0f + 2.0f * dest.left / targetWidth, x1 = -1.0f + 2.0f * dest.right / targetWidth;
    const float y0 = -1.0f + 2.0f * dest.top / targetHeight, y1 = -1.0f + 2.0f * dest.bottom / targetHeight;
    const GLfloat positions[] = {x0, y0, x1, y0, x0, y1, x1, y1};
    const GLfloat coords[] = {u0, v0, 0, 0, u1, v0, 0, 0, u0, v1, 0, 0, u1, v1, 0, 0};
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, targetWidth, targetHeight);
    glDisable(GL_BLEND);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 0, coords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

HRESULT Device::StretchRect(IDirect3DSurface9 *source, const winshim::RECT *sourceRect,
                            IDirect3DSurface9 *destination, const winshim::RECT *destRect, winshim::DWORD filter)
{
    auto *src = static_cast<Surface *>(source);
    auto *dst = static_cast<Surface *>(destination);
    if (!src || !dst || &src->Owner() != this || &dst->Owner() != this || src == dst ||
        dst->SurfaceKind() != Surface::Kind::RenderTarget || filter > D3DTEXF_LINEAR)
        return D3DERR_INVALIDCALL;
    const winshim::RECT s = sourceRect ? *sourceRect
                                       : winshim::RECT{0, 0, static_cast<winshim::LONG>(src->Width()),
                                                       static_cast<winshim::LONG>(src->Height())};
    const winshim::RECT d = destRect ? *destRect
                                     : winshim::RECT{0, 0, static_cast<winshim::LONG>(dst->Width()),
                                                     static_cast<winshim::LONG>(dst->Height())};
    if (!ValidRect(s, src->Width(), src->Height()) || !ValidRect(d, dst->Width(), dst->Height()))
        return D3DERR_INVALIDCALL;
    ContextScope scope(*this);
    if (State() != D3D_OK)
        return State();
    if (src->Locked())
        return D3DERR_INVALIDCALL;
    const SourcePlanes planes = src->Planes();
    const GLuint framebuffer = dst->Framebuffer();
    if (planes.sampling == Sampling::None || !framebuffer || !UseProgram(ProgramFor(planes.sampling)))
        return D3DERR_INVALIDCALL;
    const GLint mode = filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, planes.textures[i]);
        if (!planes.textures[i])
            continue;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mode);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mode);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glActiveTexture(GL_TEXTURE0);
    const float w = static_cast<float>(src->Width()), h = static_cast<float>(src->Height());
    DrawQuad(framebuffer, static_cast<int>(dst->Width()), static_cast<int>(dst->Height()), d, s.left / w, s.top / h,
             s.right / w, s.bottom / h);
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::SetRenderState(winshim::DWORD state, winshim::DWORD value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_renderStates[state] = value;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(winshim::UINT stream, IDirect3DVertexBuffer9 *buffer, winshim::UINT offset,
                                winshim::UINT stride)
{
    if (stream != 0)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_stream = static_cast<VertexBuffer *>(buffer);
    m_streamOffset = offset;
    m_streamStride = stride;
    return D3D_OK;
}

HRESULT Device::SetFVF(winshim::DWORD fvf)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_fvf = fvf;
    return D3D_OK;
}

// Line lists of pre-transformed vertices with a diffuse colour: x, y, z,
// 1/w as floats, then the colour as A8R8G8B8. Pixel centres lie on whole
// coordinates, as Direct3D 9 places them.
HRESULT Device::DrawPrimitive(winshim::DWORD type, winshim::UINT start, winshim::UINT count)
{
    ContextScope scope(*this);
    if (State() != D3D_OK)
        return State();
    constexpr winshim::UINT kVertexSize = 20;
    if (type != D3DPT_LINELIST || !m_inScene || !m_stream || m_fvf != (D3DFVF_XYZRHW | D3DFVF_DIFFUSE) ||
        m_streamStride < kVertexSize || !m_renderTarget)
        return D3DERR_INVALIDCALL;
    const std::vector<uint8_t> &data = m_stream->Data();
    const uint64_t first = m_streamOffset + static_cast<uint64_t>(start) * 2 * m_streamStride;
    const uint64_t vertices = static_cast<uint64_t>(count) * 2;
    if (count == 0 || first + (vertices - 1) * m_streamStride + kVertexSize > data.size())
        return D3DERR_INVALIDCALL;
    const int width = static_cast<int>(m_renderTarget->Width()), height = static_cast<int>(m_renderTarget->Height());
    std::vector<GLfloat> positions, colours;
    for (uint64_t i = 0; i < vertices; ++i) {
        float xyzw[4];
        winshim::DWORD argb;
        std::memcpy(xyzw, &data[first + i * m_streamStride], sizeof xyzw);
        std::memcpy(&argb, &data[first + i * m_streamStride + 16], sizeof argb);
        positions.push_back(-1.0f + 2.0f * (xyzw[0] + 0.5f) / width);
        positions.push_back(-1.0f + 2.0f * (xyzw[1] + 0.5f) / height);
        colours.push_back(((argb >> 16) & 0xFF) / 255.0f);
        colours.push_back(((argb >> 8) & 0xFF) / 255.0f);
        colours.push_back((argb & 0xFF) / 255.0f);
        colours.push_back(((argb >> 24) & 0xFF) / 255.0f);
    }
    const GLuint framebuffer = m_renderTarget->Framebuffer();
    if (!framebuffer || !UseProgram(Program::Colour))
        return D3DERR_INVALIDCALL;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    auto state = [&](winshim::DWORD s) {
        auto it = m_renderStates.find(s);
        return it == m_renderStates.end() ? 0u : it->second;
    };
    if (state(D3DRS_ALPHABLENDENABLE)) {
        glEnable(GL_BLEND);
        const bool standard =
            state(D3DRS_SRCBLEND) == D3DBLEND_SRCALPHA && state(D3DRS_DESTBLEND) == D3DBLEND_INVSRCALPHA;
        glBlendFunc(standard ? GL_SRC_ALPHA : GL_ONE, standard ? GL_ONE_MINUS_SRC_ALPHA : GL_ZERO);
    } else {
        glDisable(GL_BLEND);
    }
    glLineWidth(1.0f);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions.data());
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 0, colours.data());
    glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(vertices));
    glDisable(GL_BLEND);
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
}

} // namespace d3d9impl
