// The device: its GL context, render target 0 and scene, stretches with
// colour conversion, textures, depth surfaces, transforms, pixel shaders and
// the drawing of primitives.
#include "d3d9/D3D9Internal.h"
#include "d3d9/ShaderCode.h"

#include "callrecorder/CallRecorder.h"
#include "winshim/Window.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3d9impl {
namespace {

// The vertex stage of stretches and plane conversions. DrawQuad supplies positions already in clip
// space, and the xy of aAttr carries the texture coordinate to the fragment stage.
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

// Y, U and V come from three separate textures. Chroma is centred by taking off 0.5. A luma byte
// of 235 samples as 0.9216 and gives 1.1643 * (0.9216 - 0.0625), about 1.0, which is white when u
// and v are 0.
const char kPlanarShader[] = "precision highp float;\n"
                             "uniform sampler2D s0, s1, s2;\n"
                             "varying vec4 vAttr;\n"
                             "void main() {\n"
                             "    float y = texture2D(s0, vAttr.xy).r;\n"
                             "    float u = texture2D(s1, vAttr.xy).r - 0.5;\n"
                             "    float v = texture2D(s2, vAttr.xy).r - 0.5;\n" YUV_TO_RGB "}\n";

// Luma comes from one texture and both chroma values from a second: u from red and v from alpha,
// where a luminance-alpha texel puts its first and second byte.
const char kNv12Shader[] = "precision highp float;\n"
                           "uniform sampler2D s0, s1;\n"
                           "varying vec4 vAttr;\n"
                           "void main() {\n"
                           "    float y = texture2D(s0, vAttr.xy).r;\n"
                           "    vec4 c = texture2D(s1, vAttr.xy);\n"
                           "    float u = c.r - 0.5;\n"
                           "    float v = c.a - 0.5;\n" YUV_TO_RGB "}\n";

// Swaps red and blue while sampling, for texels whose first byte is blue. Alpha is forced to 1, so
// the source's fourth byte has no effect on the result.
const char kBgraShader[] = "precision highp float;\n"
                           "uniform sampler2D s0;\n"
                           "varying vec4 vAttr;\n"
                           "void main() { gl_FragColor = vec4(texture2D(s0, vAttr.xy).bgr, 1.0); }\n";

// The same as the shader above without the swap, for texels that already sample in red, green,
// blue order.
const char kRgbShader[] = "precision highp float;\n"
                          "uniform sampler2D s0;\n"
                          "varying vec4 vAttr;\n"
                          "void main() { gl_FragColor = vec4(texture2D(s0, vAttr.xy).rgb, 1.0); }\n";

// The fixed-function stage without a pixel shader: stage 0's texture
// modulated with the diffuse colour, or the diffuse colour alone.
const char kFixedColourShader[] = "precision highp float;\n"
                                  "varying vec4 COLOR0;\n"
                                  "void main() { gl_FragColor = COLOR0; }\n";
// Varyings link by name, so COLOR0 and TEXCOORD0 have to match what the vertex stage in
// d3d9code::kVertexText writes.
const char kFixedTexturedShader[] = "precision highp float;\n"
                                    "uniform sampler2D s0;\n"
                                    "varying vec4 COLOR0;\n"
                                    "varying vec2 TEXCOORD0;\n"
                                    "void main() { gl_FragColor = texture2D(s0, TEXCOORD0) * COLOR0; }\n";
// The place in the array is the attribute location, because LinkProgram binds entry i to location
// i. The order must therefore agree with the d3d9code attribute constants that DrawVertices uses.
const char *const kDrawAttributes[3] = {"aPosition", "aColour", "aTexCoord"};
// DrawQuad feeds locations 0 and 1. The third name fills the slot LinkProgram expects, and GL
// accepts binding a name that the shader does not declare.
const char *const kStretchAttributes[3] = {"aPos", "aAttr", "aUnused"};

// Returns 0 on failure, with the shader object already deleted. The compiler's message is appended
// to log when the caller passed one.
GLuint Compile(GLenum type, const char *text, std::string *log)
{
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        if (log) {
            char text[4096] = {};
            glGetShaderInfoLog(shader, sizeof text, nullptr, text);
            *log += text;
        }
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// A program of the stand-in's own, its samplers on units 0, 1 and 2: a
// stretch's, or a draw's (with the vertex stage pixel shaders take).
GLuint Link(const char *fragmentText, bool draws)
{
    GLuint program = LinkProgram(draws ? d3d9code::kVertexText : kVertexShader, fragmentText,
                                 draws ? kDrawAttributes : kStretchAttributes);
    if (!program)
        return 0;
    // glUniform1i writes to the current program, so the program is made current first. Sampler
    // units are program state and need setting just once.
    glUseProgram(program);
    const char *samplers[] = {"s0", "s1", "s2"};
    for (int i = 0; i < 3; ++i) {
        const GLint at = glGetUniformLocation(program, samplers[i]);
        // A shader that does not use a sampler reports -1 for it: the NV12 text has no s2, for
        // example.
        if (at >= 0)
            glUniform1i(at, i);
    }
    return program;
}

// Vertex formats: position (XYZ or XYZRHW), then NORMAL, DIFFUSE and TEX1
// as present.
struct VertexLayout {
    // Stays false until the checks in LayoutOf have passed; a refused format also keeps a size of
    // 0.
    bool valid = false;
    bool transformed = false; // XYZRHW
    size_t size = 0;
    // Byte offsets inside one vertex, or -1 when the format lacks the part.
    int diffuse = -1, texture = -1;
};

VertexLayout LayoutOf(winshim::DWORD fvf)
{
    VertexLayout l;
    // These bits hold the kind of position, so comparing the masked value tells XYZ and XYZRHW
    // from other position types.
    const winshim::DWORD position = fvf & 0x400E;
    // Refuses bits outside the supported parts, other position types, more than one set of texture
    // coordinates, and a normal together with an already transformed position.
    if ((fvf & ~(0x400Eu | D3DFVF_NORMAL | D3DFVF_DIFFUSE | 0xF00u)) != 0 ||
        (position != D3DFVF_XYZ && position != D3DFVF_XYZRHW) || ((fvf & 0xF00u) >> 8) > 1 ||
        (position == D3DFVF_XYZRHW && (fvf & D3DFVF_NORMAL)))
        return l;
    l.transformed = position == D3DFVF_XYZRHW;
    l.size = l.transformed ? 16 : 12;
    // Parts follow each other in a fixed order. XYZ with normal, diffuse and one texture set gives
    // 12 + 12 = 24 as the diffuse offset, 28 as the texture offset and a size of 36. DrawVertices
    // does not read the normal; it only takes up room.
    if (fvf & D3DFVF_NORMAL)
        l.size += 12;
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = static_cast<int>(l.size);
        l.size += 4;
    }
    if (fvf & D3DFVF_TEX1) {
        l.texture = static_cast<int>(l.size);
        l.size += 8;
    }
    l.valid = true;
    return l;
}

// Vertices a primitive count takes; 0 for an unknown type.
size_t ElementsOf(winshim::DWORD type, winshim::UINT count, GLenum *mode)
{
    // Ten triangles take 30 vertices as a list and 12 as a strip. For an unknown type mode is left
    // unset, so callers must look at the result or give mode a value beforehand.
    switch (type) {
    case D3DPT_LINELIST:
        *mode = GL_LINES;
        return static_cast<size_t>(count) * 2;
    case D3DPT_LINESTRIP:
        *mode = GL_LINE_STRIP;
        return static_cast<size_t>(count) + 1;
    case D3DPT_TRIANGLELIST:
        *mode = GL_TRIANGLES;
        return static_cast<size_t>(count) * 3;
    case D3DPT_TRIANGLESTRIP:
        *mode = GL_TRIANGLE_STRIP;
        return static_cast<size_t>(count) + 2;
    default:
        return 0;
    }
}

// A known vertex format and primitive type, vertices at least a vertex
// apart: the vertices the primitives take and the size of one.
bool DrawArguments(winshim::DWORD fvf, winshim::DWORD type, winshim::UINT count, winshim::UINT stride,
                   size_t *elements, size_t *vertexSize)
{
    // The two outputs are written on failure as well, so callers use them only after a true
    // result.
    const VertexLayout layout = LayoutOf(fvf);
    GLenum mode;
    *elements = ElementsOf(type, count, &mode);
    *vertexSize = layout.size;
    // A valid layout is at least 12 bytes, so passing this test also means the stride is not zero.
    // DrawIndexedPrimitive divides by the stride and depends on that.
    return layout.valid && *elements > 0 && stride >= layout.size;
}

D3DMATRIX Identity()
{
    D3DMATRIX m;
    std::memset(&m, 0, sizeof m);
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

// With row vectors, as Direct3D uses them, the product applies a first and b second. Swapping the
// arguments changes the result.
D3DMATRIX Multiply(const D3DMATRIX &a, const D3DMATRIX &b)
{
    D3DMATRIX out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[r][k] * b.m[k][c];
            out.m[r][c] = sum;
        }
    return out;
}

// D3DCMP_LESSEQUAL has no case of its own: it takes the default, which unknown values share. That
// is also what RenderState reports when no function was set.
GLenum DepthFunction(winshim::DWORD cmp)
{
    switch (cmp) {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    case D3DCMP_ALWAYS:
        return GL_ALWAYS;
    default:
        return GL_LEQUAL;
    }
}

// Right and bottom are exclusive: in a width of 640 a right edge of 640 passes and 641 fails.
// Empty and mirrored rectangles fail. The casts to unsigned come after the tests that make right
// and bottom positive.
bool ValidRect(const winshim::RECT &r, winshim::UINT width, winshim::UINT height)
{
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           static_cast<winshim::UINT>(r.right) <= width && static_cast<winshim::UINT>(r.bottom) <= height;
}

} // namespace

GLuint LinkProgram(const char *vertexText, const char *fragmentText, const char *const attributes[3],
                   std::string *log)
{
    // Both stages are compiled before either result is checked, so the log can hold the messages
    // of both.
    GLuint vs = Compile(GL_VERTEX_SHADER, vertexText, log);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentText, log);
    if (!vs || !fs) {
        // One of the two may be 0 here, which glDeleteShader ignores.
        glDeleteShader(vs);
        glDeleteShader(fs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Locations take effect at link time, so they are bound before glLinkProgram. Fixed locations
    // let DrawVertices and DrawQuad set up vertex arrays without asking the program.
    for (GLuint i = 0; i < 3; ++i)
        glBindAttribLocation(program, i, attributes[i]);
    glLinkProgram(program);
    // A shader attached to a program is only marked here and goes away with the program, so it can
    // be given up whether or not linking worked.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (log) {
            char text[4096] = {};
            glGetProgramInfoLog(program, sizeof text, nullptr, text);
            *log += text;
        }
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// Holds the device's lock for its lifetime and makes the device's context current. Scopes may nest
// on one thread: ScopeDepth going from 0 to 1 does the switch, from 1 to 2 does nothing.
ContextScope::ContextScope(Device &device) : m_device(device), m_lock(device.Mutex())
{
    if (m_device.ScopeDepth()++ == 0) {
        m_previous = eglGetCurrentContext();
        if (m_previous != m_device.Context()) {
            // No surface is bound with the context, so drawing has to go to framebuffer objects.
            eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, m_device.Context());
            m_made = true;
        }
    }
}

// Only the outermost scope that really switched puts the previous context back. The lock is a
// member and is released after this body, so the depth count and the switch are still covered by
// it.
ContextScope::~ContextScope()
{
    if (--m_device.ScopeDepth() == 0 && m_made)
        eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, m_previous);
}

// Render target 0 starts as the back buffer of the implicit swap chain. Like the other binding
// slots it is a plain pointer without a reference of its own; the Forget overloads clear slots
// whose object goes away.
Device::Device(winshim::UINT adapter, EGLContext context, const D3DPRESENT_PARAMETERS &params)
    : m_adapter(adapter), m_context(context), m_world(Identity()), m_view(Identity()), m_projection(Identity())
{
    RegisterDevice(this);
    m_implicit = new SwapChain(*this, params, false);
    m_renderTarget = m_implicit->BackBuffer();
    if (params.EnableAutoDepthStencil) {
        // The size of the device's own back buffer, as Direct3D makes it.
        m_autoDepth = new Surface(*this, Surface::Kind::Depth, m_renderTarget->Width(), m_renderTarget->Height(),
                                  params.AutoDepthStencilFormat, D3DPOOL_DEFAULT, false);
        m_depthStencil = m_autoDepth;
        // Depth testing starts switched on with an automatic depth surface; without this entry
        // RenderState would report 0.
        m_renderStates[D3DRS_ZENABLE] = D3DZB_TRUE;
    }
    for (auto &sampler : m_samplerStates) {
        sampler[D3DSAMP_ADDRESSU] = sampler[D3DSAMP_ADDRESSV] = 1; // wrap (the stand-in clamps)
        // Point filtering is stored explicitly, and BindSampler turns it into GL_NEAREST.
        sampler[D3DSAMP_MAGFILTER] = sampler[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    }
}

Device::~Device()
{
    UnregisterDevice(this);
    {
        // Deleting GL objects needs the device's own context. The block closes the scope before
        // eglDestroyContext, so the context that was current earlier is back by then.
        ContextScope scope(*this);
        SwapChain *implicit = m_implicit;
        // Cleared before the release because Forget falls back to m_implicit for a new render
        // target. With null there it clears the slot and does not ask a chain that is being torn
        // down.
        m_implicit = nullptr;
        m_renderTarget = nullptr;
        implicit->Release();
        Surface *depth = m_autoDepth;
        // Both pointers to the depth surface are dropped first, and the release then goes through
        // the local copy.
        m_autoDepth = nullptr;
        m_depthStencil = nullptr;
        if (depth)
            depth->Release();
        for (GLuint &program : m_programs)
            if (program)
                glDeleteProgram(program);
    }
    eglDestroyContext(Display(), m_context);
}

// Reads an atomic, so it can be called with or without the device's lock.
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
    // State turns 1 into lost and 2 into not reset; 0 means the device works.
    m_state = state == d3d9::testing::DeviceState::Lost ? 1 : state == d3d9::testing::DeviceState::NotReset ? 2 : 0;
}

// Render target 0 falls back to the implicit back buffer while that chain exists, so it is not
// left empty. The depth slot has no such fallback and becomes null.
void Device::Forget(Surface *surface)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_renderTarget == surface)
        m_renderTarget = m_implicit ? m_implicit->BackBuffer() : nullptr;
    if (m_depthStencil == surface)
        m_depthStencil = nullptr;
}

void Device::Forget(Texture *texture)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // One texture may be set on several stages, so the search goes on after a match.
    for (Texture *&t : m_textures)
        if (t == texture)
            t = nullptr;
}

// Clears the slot only while it still holds this object, so a buffer or shader bound later keeps
// its place.
template <class T>
void Device::Unset(T *&slot, T *object)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (slot == object)
        slot = nullptr;
}

void Device::Forget(IndexBuffer *buffer)
{
    Unset(m_indices, buffer);
}

void Device::Forget(PixelShader *shader)
{
    Unset(m_pixelShader, shader);
}

void Device::Forget(VertexBuffer *buffer)
{
    Unset(m_stream, buffer);
}

// The common gate of most creation calls. It nulls the output, then lets a failure planned for
// this operation win over the device state. D3D_OK is 0, so callers can treat a nonzero result as
// a refusal and return it unchanged.
HRESULT Device::CreationRefused(void *out, const char *operation)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *static_cast<void **>(out) = nullptr;
    HRESULT code;
    if (TakeFailure(operation, &code))
        return code;
    return State();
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
    // A planned failure is taken ahead of the state and parameter checks, the same order as in
    // CreationRefused.
    if (TakeFailure("CreateAdditionalSwapChain", &code))
        return code;
    if (State() != D3D_OK)
        return State();
    // Only windowed chains on an existing window are made. A lost device has already returned its
    // own code, so callers can tell the two cases apart.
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
    if (const HRESULT refused = CreationRefused(surface, "CreateOffscreenPlainSurface"))
        return refused;
    // The limit also keeps sizes small enough for 32 bits: 16384 * 16384 pixels of four bytes are
    // 2^30 bytes.
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        return D3DERR_INVALIDCALL;
    // An unsupported format gets a code of its own, different from the one for bad sizes.
    if (!PlainFormat(format))
        return D3DERR_NOTAVAILABLE;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *surface = new Surface(*this, Surface::Kind::Plain, width, height, format, pool, true);
    return D3D_OK;
}

HRESULT Device::CreateRenderTarget(winshim::UINT width, winshim::UINT height, D3DFORMAT format, winshim::DWORD,
                                   winshim::DWORD, winshim::BOOL, IDirect3DSurface9 **surface, winshim::HANDLE *)
{
    if (const HRESULT refused = CreationRefused(surface, "CreateRenderTarget"))
        return refused;
    // Targets are limited to the two 32-bit formats, and here a wrong format gives the same code
    // as a wrong size.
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
    if (const HRESULT refused = CreationRefused(buffer, "CreateVertexBuffer"))
        return refused;
    // Accepts 1 byte up to 64 MiB, that is 67108864 bytes. Usage, vertex format and pool are
    // ignored.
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
    // Without a target the caller gets null and an error. Otherwise the caller receives a
    // reference that it has to release.
    if (!m_renderTarget)
        return D3DERR_NOTAVAILABLE;
    m_renderTarget->AddRef();
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(winshim::DWORD index, IDirect3DSurface9 *surface)
{
    auto *s = static_cast<Surface *>(surface);
    // Null is refused, unlike in SetDepthStencilSurface: render target 0 cannot be unset through
    // this call.
    if (index != 0 || !s || &s->Owner() != this || s->SurfaceKind() != Surface::Kind::RenderTarget)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // No reference is taken, so the slot does not keep the surface alive. Forget puts the back
    // buffer in its place.
    m_renderTarget = s;
    return D3D_OK;
}

HRESULT Device::BeginScene()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (State() != D3D_OK)
        return State();
    // Scenes do not nest: a second BeginScene without an EndScene between them fails. DrawVertices
    // refuses to draw while this flag is false.
    if (m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The device state is not looked at here, so a scene begun earlier can still be closed after
    // the device was lost.
    if (!m_inScene)
        return D3DERR_INVALIDCALL;
    m_inScene = false;
    return D3D_OK;
}

// Sampling::None would fall into the default as well; BindPlanes turns it away before calling
// this.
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
    // Programs are linked at first use and kept until the device is destroyed. A failed link
    // leaves 0 in the slot, so the next call tries again. The device's context must be current.
    GLuint &p = m_programs[static_cast<int>(program)];
    if (!p) {
        // Indexed by the value of Program, so the order here has to follow that enum. The last two
        // are draws and get the vertex stage that pixel shaders use.
        const char *texts[] = {kPlanarShader, kNv12Shader, kBgraShader, kRgbShader, kFixedColourShader,
                               kFixedTexturedShader};
        p = Link(texts[static_cast<int>(program)],
                 program == Program::FixedColour || program == Program::FixedTextured);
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
    // Maps 0..targetWidth to -1..1. With a target 640 wide, a left edge of 160 becomes -1 + 320 /
    // 640 = -0.5.
    const float x0 = -1.0f + 2.0f * dest.left / targetWidth, x1 = -1.0f + 2.0f * dest.right / targetWidth;
    const float y0 = -1.0f + 2.0f * dest.top / targetHeight, y1 = -1.0f + 2.0f * dest.bottom / targetHeight;
    // Corner order for a triangle strip: top left, top right, bottom left, bottom right. coords
    // follows the same order, padded with two zeros for each vec4.
    const GLfloat positions[] = {x0, y0, x1, y0, x0, y1, x1, y1};
    const GLfloat coords[] = {u0, v0, 0, 0, u1, v0, 0, 0, u0, v1, 0, 0, u1, v1, 0, 0};
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, targetWidth, targetHeight);
    // Depth test, culling and scissoring are not touched here. This works because DrawVertices and
    // Clear switch them off again once they have used them.
    glDisable(GL_BLEND);
    // With no buffer bound, the pointers below are addresses in client memory, read during
    // glDrawArrays while both arrays are still in scope.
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
    // The destination must be a render target, and the source a different surface, because a
    // texture cannot be sampled while it is drawn to. Filters above D3DTEXF_LINEAR are refused.
    if (!src || !dst || &src->Owner() != this || &dst->Owner() != this || src == dst ||
        dst->SurfaceKind() != Surface::Kind::RenderTarget || filter > D3DTEXF_LINEAR)
        return D3DERR_INVALIDCALL;
    const winshim::RECT s = sourceRect ? *sourceRect
                                       : winshim::RECT{0, 0, static_cast<winshim::LONG>(src->Width()),
                                                       static_cast<winshim::LONG>(src->Height())};
    const winshim::RECT d = destRect ? *destRect
                                     : winshim::RECT{0, 0, static_cast<winshim::LONG>(dst->Width()),
                                                     static_cast<winshim::LONG>(dst->Height())};
    // Rectangles are checked, not clipped: one that reaches a pixel over the edge fails the whole
    // call.
    if (!ValidRect(s, src->Width(), src->Height()) || !ValidRect(d, dst->Width(), dst->Height()))
        return D3DERR_INVALIDCALL;
    ContextScope scope(*this);
    if (State() != D3D_OK)
        return State();
    // Checked once the scope holds the lock. A locked source is refused.
    if (src->Locked())
        return D3DERR_INVALIDCALL;
    // The planes and the framebuffer are fetched before BindPlanes, so a binding changed while
    // fetching them cannot disturb the units set up for the quad.
    const SourcePlanes planes = src->Planes();
    const GLuint framebuffer = dst->Framebuffer();
    if (!framebuffer || !BindPlanes(planes, filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST))
        return D3DERR_INVALIDCALL;
    // Texture coordinates are fractions of the whole source: a rectangle from 480 to 960 in a
    // width of 1920 samples from 0.25 to 0.5.
    const float w = static_cast<float>(src->Width()), h = static_cast<float>(src->Height());
    DrawQuad(framebuffer, static_cast<int>(dst->Width()), static_cast<int>(dst->Height()), d, s.left / w, s.top / h,
             s.right / w, s.bottom / h);
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::SetRenderState(winshim::DWORD state, winshim::DWORD value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Stores any state and value without a check. It has an effect only where drawing later asks
    // RenderState for it.
    m_renderStates[state] = value;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(winshim::UINT stream, IDirect3DVertexBuffer9 *buffer, winshim::UINT offset,
                                winshim::UINT stride)
{
    if (stream != 0)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Null is accepted and unbinds the stream; the draw calls then refuse. Offset and stride are
    // not checked here but at draw time, against the vertex format and the buffer's size.
    m_stream = static_cast<VertexBuffer *>(buffer);
    m_streamOffset = offset;
    m_streamStride = stride;
    return D3D_OK;
}

HRESULT Device::SetFVF(winshim::DWORD fvf)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Stored as it is; DrawArguments decides at draw time whether the format is supported.
    m_fvf = fvf;
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(winshim::DWORD type, winshim::UINT start, winshim::UINT count)
{
    ContextScope scope(*this);
    if (State() != D3D_OK)
        return State();
    size_t elements = 0, vertexSize = 0;
    if (!m_stream || !DrawArguments(m_fvf, type, count, m_streamStride, &elements, &vertexSize))
        return D3DERR_INVALIDCALL;
    const std::vector<uint8_t> &data = m_stream->Data();
    // Computed in 64 bits, because start * stride can exceed 32 bits and a wrapped value could
    // pass the range check below.
    const uint64_t first = m_streamOffset + static_cast<uint64_t>(start) * m_streamStride;
    // The last vertex needs its own size and not a full stride. Three vertices of 24 bytes at a
    // stride of 32 need 2 * 32 + 24 = 88 bytes.
    if (first + (elements - 1) * m_streamStride + vertexSize > data.size())
        return D3DERR_INVALIDCALL;
    return DrawVertices(type, data.data() + first, elements, m_streamStride, nullptr, elements);
}

HRESULT Device::DrawPrimitiveUP(winshim::DWORD type, winshim::UINT primitiveCount, const void *data,
                                winshim::UINT stride)
{
    ContextScope scope(*this);
    if (State() != D3D_OK)
        return State();
    size_t elements = 0, vertexSize = 0;
    // The length of data is unknown, so the caller must supply elements vertices, stride bytes
    // apart.
    if (!data || !DrawArguments(m_fvf, type, primitiveCount, stride, &elements, &vertexSize))
        return D3DERR_INVALIDCALL;
    m_stream = nullptr; // as Direct3D does: stream 0 is unset
    return DrawVertices(type, static_cast<const uint8_t *>(data), elements, stride, nullptr, elements);
}

HRESULT Device::DrawIndexedPrimitive(winshim::DWORD type, int32_t baseVertex, winshim::UINT, winshim::UINT,
                                     winshim::UINT startIndex, winshim::UINT primitiveCount)
{
    ContextScope scope(*this);
    if (State() != D3D_OK)
        return State();
    size_t elements = 0, vertexSize = 0;
    // The caller's vertex range arguments are unnamed and ignored; the loop below checks the
    // indices one by one instead.
    if (!m_stream || !m_indices || !DrawArguments(m_fvf, type, primitiveCount, m_streamStride, &elements, &vertexSize))
        return D3DERR_INVALIDCALL;
    const std::vector<uint8_t> &data = m_stream->Data();
    const std::vector<uint8_t> &indexData = m_indices->Data();
    // The first test makes sure that one vertex fits, which also keeps the unsigned subtraction
    // below from wrapping. In the second, an index takes two bytes.
    if (m_streamOffset + vertexSize > data.size() ||
        (static_cast<uint64_t>(startIndex) + elements) * 2 > indexData.size())
        return D3DERR_INVALIDCALL;
    // Whole vertices that fit behind the offset: with 100 bytes, a size of 24 and a stride of 32,
    // 76 / 32 + 1 = 3.
    const size_t vertexCount = (data.size() - m_streamOffset - vertexSize) / m_streamStride + 1;
    // The rewritten indices are 16 bits wide, so the highest vertex number may be 65535.
    if (vertexCount > 65536)
        return D3DERR_INVALIDCALL;
    // OpenGL ES 2 has no base vertex for indexed draws, so the base is added here into a new list:
    // base 100 and index 3 become 103.
    std::vector<uint16_t> indices(elements);
    for (size_t i = 0; i < elements; ++i) {
        uint16_t index;
        std::memcpy(&index, &indexData[(startIndex + i) * 2], 2);
        const int64_t vertex = static_cast<int64_t>(baseVertex) + index;
        // A negative base can push an index below 0, hence the signed 64-bit sum. One bad index
        // refuses the whole draw before anything is drawn.
        if (vertex < 0 || static_cast<uint64_t>(vertex) >= vertexCount)
            return D3DERR_INVALIDCALL;
        indices[i] = static_cast<uint16_t>(vertex);
    }
    // The whole vertex range is handed over, so DrawVertices converts vertices that no index
    // refers to as well. The cost follows the buffer's size, not the primitive count.
    return DrawVertices(type, data.data() + m_streamOffset, vertexCount, m_streamStride, &indices, elements);
}

winshim::DWORD Device::RenderState(winshim::DWORD state) const
{
    // Looks up without inserting, so asking for a state does not store it. States that were not
    // set report the defaults below, and the remaining ones 0.
    auto it = m_renderStates.find(state);
    if (it != m_renderStates.end())
        return it->second;
    switch (state) {
    case D3DRS_ZWRITEENABLE:
        return 1;
    case D3DRS_ZFUNC:
        return D3DCMP_LESSEQUAL;
    case D3DRS_CULLMODE:
        return D3DCULL_CCW;
    default:
        return 0;
    }
}

// An empty stage counts as success and gets texture 0. False means that a texture is set but has
// no GL name to sample from. The caller must have the context current.
bool Device::BindSampler(winshim::DWORD stage)
{
    glActiveTexture(GL_TEXTURE0 + stage);
    Texture *texture = m_textures[stage];
    const GLuint name = texture ? texture->Level()->SampledTexture() : 0;
    glActiveTexture(GL_TEXTURE0 + stage); // the upload may have used another unit
    glBindTexture(GL_TEXTURE_2D, name);
    if (!name)
        return texture == nullptr;
    const winshim::DWORD *states = m_samplerStates[stage];
    // Filters belong to the GL texture, so they are written again at each bind. Values other than
    // linear become nearest.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                    states[D3DSAMP_MAGFILTER] == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    states[D3DSAMP_MINFILTER] == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    // In OpenGL ES 2 a texture whose sides are not powers of two can be sampled only with clamped
    // edges and filters without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

// Pixel centres lie on whole coordinates, as Direct3D 9 places them, and
// rows run top-down (picture row y is GL row y).
HRESULT Device::DrawVertices(winshim::DWORD type, const uint8_t *vertices, size_t vertexCount, winshim::UINT stride,
                             const std::vector<uint16_t> *indices, size_t elementCount)
{
    // The count of 1 is a dummy, as only the mode is wanted. The draw calls have already refused
    // unknown types through DrawArguments.
    GLenum mode = GL_TRIANGLES;
    ElementsOf(type, 1, &mode);
    const VertexLayout layout = LayoutOf(m_fvf);
    // The three draw calls meet here, so this one test refuses drawing outside a scene for all of
    // them.
    if (!m_inScene || !m_renderTarget)
        return D3DERR_INVALIDCALL;
    const float width = static_cast<float>(m_renderTarget->Width());
    const float height = static_cast<float>(m_renderTarget->Height());
    // Row vectors pass through world, then view, then projection. The product is formed once per
    // draw, not per vertex.
    const D3DMATRIX wvp = Multiply(Multiply(m_world, m_view), m_projection);
    // The vectors start zeroed, so vertices without texture coordinates sample at (0, 0).
    std::vector<GLfloat> positions(vertexCount * 4), colours(vertexCount * 4), coords(vertexCount * 2);
    for (size_t i = 0; i < vertexCount; ++i) {
        const uint8_t *v = vertices + i * stride;
        // The 1 stays in place for XYZ vertices, which copy only 12 bytes over the first three
        // values.
        float p[4] = {0, 0, 0, 1};
        std::memcpy(p, v, layout.transformed ? 16 : 12);
        GLfloat *out = &positions[i * 4];
        if (layout.transformed) {
            // The fourth value of XYZRHW is 1/w. The outputs are multiplied by w because GL
            // divides by it again: the screen position stays as given, while colours and
            // coordinates are interpolated with perspective. A value of 0 or less counts as w = 1.
            const float w = p[3] > 0 ? 1.0f / p[3] : 1.0f;
            // The added 0.5 moves a whole coordinate to the centre of its pixel: x = 0 in a width
            // of 640 becomes -1 + 1/640, the middle of the first column.
            out[0] = (-1.0f + 2.0f * (p[0] + 0.5f) / width) * w;
            out[1] = (-1.0f + 2.0f * (p[1] + 0.5f) / height) * w;
            // Direct3D depth runs from 0 to 1, GL's from -1 to 1.
            out[2] = (2.0f * p[2] - 1.0f) * w;
            out[3] = w;
        } else {
            float c[4];
            // The position's w is 1, so the matrix's last row is added as it stands.
            for (int k = 0; k < 4; ++k)
                c[k] = p[0] * wvp.m[0][k] + p[1] * wvp.m[1][k] + p[2] * wvp.m[2][k] + wvp.m[3][k];
            // After the division by w this adds 1 / width, which is half a pixel in a range of 2
            // across the target.
            out[0] = c[0] + c[3] / width;
            // Clip space y points up while picture rows are stored downwards, so y is negated. The
            // half pixel is then added towards the lower rows.
            out[1] = -c[1] + c[3] / height;
            // Takes depth from 0..w to -w..w: a z of 0 gives -w and a z of w gives w.
            out[2] = 2.0f * c[2] - c[3];
            out[3] = c[3];
        }
        // Vertices without a colour are opaque white, so the textured shader's product leaves the
        // texel unchanged.
        winshim::DWORD argb = 0xFFFFFFFFu;
        if (layout.diffuse >= 0)
            std::memcpy(&argb, v + layout.diffuse, 4);
        // The colour is packed as alpha, red, green, blue from the top byte down. 0x80FF0000 gives
        // red 1.0 and alpha 128 / 255, about 0.5.
        colours[i * 4 + 0] = ((argb >> 16) & 0xFF) / 255.0f;
        colours[i * 4 + 1] = ((argb >> 8) & 0xFF) / 255.0f;
        colours[i * 4 + 2] = (argb & 0xFF) / 255.0f;
        colours[i * 4 + 3] = ((argb >> 24) & 0xFF) / 255.0f;
        if (layout.texture >= 0)
            std::memcpy(&coords[i * 2], v + layout.texture, 8);
    }

    const GLuint framebuffer = m_renderTarget->Framebuffer();
    if (!framebuffer)
        return D3DERR_INVALIDCALL;
    // Textures first: a conversion may draw into a framebuffer of its own.
    for (winshim::DWORD stage = 0; stage < kD3DSamplerCount; ++stage)
        if (!BindSampler(stage))
            return D3DERR_INVALIDCALL;
    // BindSampler leaves the last stage's unit active, so unit 0 is selected again.
    glActiveTexture(GL_TEXTURE0);
    GLuint program = 0;
    if (m_pixelShader) {
        program = m_pixelShader->Program();
        glUseProgram(program);
        std::vector<GLfloat> values;
        // Constants live in the device and uniforms in the program, so the values are copied at
        // each draw. A change of constants or shader needs no other tracking.
        for (const PixelShader::Uniform &u : m_pixelShader->Floats()) {
            values.clear();
            // A register holds four floats, of which the uniform takes the first u.columns. Two
            // registers at 3 columns give 6 floats and n = 2. Registers past the end of the
            // constant file are left out, and n is 0 when none remain.
            for (winshim::UINT r = 0; r < u.registerCount && u.registerIndex + r < kD3DPixelShaderConstants; ++r)
                values.insert(values.end(), m_psConstants[u.registerIndex + r],
                              m_psConstants[u.registerIndex + r] + u.columns);
            const GLsizei n = static_cast<GLsizei>(values.size() / u.columns);
            if (n == 0)
                continue;
            switch (u.columns) {
            case 1:
                glUniform1fv(u.location, n, values.data());
                break;
            case 2:
                glUniform2fv(u.location, n, values.data());
                break;
            case 3:
                glUniform3fv(u.location, n, values.data());
                break;
            default:
                glUniform4fv(u.location, n, values.data());
                break;
            }
        }
    } else {
        // Stage 0 alone decides between the two fixed programs; the other stages have no part
        // without a pixel shader.
        program = UseProgram(m_textures[0] ? Program::FixedTextured : Program::FixedColour);
    }
    if (!program)
        return D3DERR_INVALIDCALL;

    // Bound after the textures are ready, since preparing them may have left another framebuffer
    // bound.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    GLuint depth = 0;
    // Without a depth surface the draw goes on untested, even when depth testing is switched on.
    if (RenderState(D3DRS_ZENABLE) && m_depthStencil) {
        depth = m_depthStencil->DepthBuffer(m_renderTarget->Width(), m_renderTarget->Height());
        if (!depth) // a depth surface smaller than the target
            return D3DERR_INVALIDCALL;
    }
    // A name of 0 detaches whatever was attached, so this line serves both cases.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (depth) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(DepthFunction(RenderState(D3DRS_ZFUNC)));
        glDepthMask(RenderState(D3DRS_ZWRITEENABLE) ? GL_TRUE : GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // Direct3D culls by the winding on the screen, whose rows run down.
    const winshim::DWORD cull = RenderState(D3DRS_CULLMODE);
    // Rows are stored top-down, so what is clockwise on the Direct3D screen is counter-clockwise
    // in GL's coordinates. Direct3D's clockwise front faces thus match GL_CCW, and D3DCULL_CCW
    // removes GL's back faces.
    if (cull == D3DCULL_CW || cull == D3DCULL_CCW) {
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glCullFace(cull == D3DCULL_CCW ? GL_BACK : GL_FRONT);
    } else {
        glDisable(GL_CULL_FACE);
    }
    if (RenderState(D3DRS_ALPHABLENDENABLE)) {
        glEnable(GL_BLEND);
        // Only source alpha with inverse source alpha is blended. Any other pair of factors, also
        // one left unset, becomes GL_ONE and GL_ZERO, which overwrites the target.
        const bool standard = RenderState(D3DRS_SRCBLEND) == D3DBLEND_SRCALPHA &&
                              RenderState(D3DRS_DESTBLEND) == D3DBLEND_INVSRCALPHA;
        glBlendFunc(standard ? GL_SRC_ALPHA : GL_ONE, standard ? GL_ONE_MINUS_SRC_ALPHA : GL_ZERO);
    } else {
        glDisable(GL_BLEND);
    }
    glLineWidth(1.0f);
    // With both buffers unbound, the pointers below and the index pointer are plain memory
    // addresses. The vectors outlive the draw call, and GL has read them when it returns.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(d3d9code::kPositionAttribute);
    glEnableVertexAttribArray(d3d9code::kColourAttribute);
    glEnableVertexAttribArray(d3d9code::kTexCoordAttribute);
    glVertexAttribPointer(d3d9code::kPositionAttribute, 4, GL_FLOAT, GL_FALSE, 0, positions.data());
    glVertexAttribPointer(d3d9code::kColourAttribute, 4, GL_FLOAT, GL_FALSE, 0, colours.data());
    glVertexAttribPointer(d3d9code::kTexCoordAttribute, 2, GL_FLOAT, GL_FALSE, 0, coords.data());
    // elementCount counts indices in the first case and vertices in the second.
    if (indices)
        glDrawElements(mode, static_cast<GLsizei>(elementCount), GL_UNSIGNED_SHORT, indices->data());
    else
        glDrawArrays(mode, 0, static_cast<GLsizei>(elementCount));
    // This array points into coords, which is freed on return, while DrawQuad sets up only
    // locations 0 and 1 anew. It is therefore switched off.
    glDisableVertexAttribArray(d3d9code::kTexCoordAttribute);
    // Returns to the state DrawQuad counts on: no depth test, no culling, and no depth attachment
    // left on the target's framebuffer.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
}

// Makes the matching program current and puts plane i on unit i, the unit its sampler si was given
// in Link. The context must be current.
bool Device::BindPlanes(const SourcePlanes &planes, GLint filter)
{
    if (planes.sampling == Sampling::None || !UseProgram(ProgramFor(planes.sampling)))
        return false;
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        // Planes that are not used bind 0, so a texture from an earlier draw does not stay on the
        // unit. The parameters below need a real texture, hence the skip.
        glBindTexture(GL_TEXTURE_2D, planes.textures[i]);
        if (!planes.textures[i])
            continue;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glActiveTexture(GL_TEXTURE0);
    return true;
}

// Draws the whole source over a width by height framebuffer with linear filtering, so chroma
// planes of a smaller size are interpolated. It opens no scope of its own; the caller must have
// the context current.
bool Device::ConvertPlanes(const SourcePlanes &planes, GLuint framebuffer, int width, int height)
{
    if (!framebuffer || !BindPlanes(planes, GL_LINEAR))
        return false;
    DrawQuad(framebuffer, width, height, winshim::RECT{0, 0, width, height}, 0, 0, 1, 1);
    return glGetError() == GL_NO_ERROR;
}

HRESULT Device::CreateTexture(winshim::UINT width, winshim::UINT height, winshim::UINT levels, winshim::DWORD usage,
                              D3DFORMAT format, winshim::DWORD pool, IDirect3DTexture9 **texture, winshim::HANDLE *)
{
    if (const HRESULT refused = CreationRefused(texture, "CreateTexture"))
        return refused;
    const bool target = (usage & D3DUSAGE_RENDERTARGET) != 0;
    // Takes one level (0 also passes) in the default pool. A render target must be A8R8G8B8;
    // another texture needs a format TextureFormat accepts and dynamic usage.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || levels > 1 || pool != D3DPOOL_DEFAULT ||
        (target ? format != D3DFMT_A8R8G8B8 : !TextureFormat(format)) ||
        (!target && !(usage & D3DUSAGE_DYNAMIC)))
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The pixels live in a surface of their own. Its kind decides whether it can be given to
    // SetRenderTarget or serves as a plain one.
    auto *level = new Surface(*this, target ? Surface::Kind::RenderTarget : Surface::Kind::Plain, width, height,
                              format, pool, true);
    *texture = new Texture(*this, level, usage);
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(winshim::UINT length, winshim::DWORD, D3DFORMAT format, winshim::DWORD,
                                  IDirect3DIndexBuffer9 **buffer, winshim::HANDLE *)
{
    if (const HRESULT refused = CreationRefused(buffer, "CreateIndexBuffer"))
        return refused;
    // Only 16-bit indices are accepted, because DrawIndexedPrimitive reads two bytes for each one.
    if (length == 0 || length > (64u << 20) || format != D3DFMT_INDEX16)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *buffer = new IndexBuffer(*this, length);
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(winshim::UINT width, winshim::UINT height, D3DFORMAT format,
                                          winshim::DWORD, winshim::DWORD, winshim::BOOL,
                                          IDirect3DSurface9 **surface, winshim::HANDLE *)
{
    if (const HRESULT refused = CreationRefused(surface, "CreateDepthStencilSurface"))
        return refused;
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || format != D3DFMT_D16)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *surface = new Surface(*this, Surface::Kind::Depth, width, height, format, D3DPOOL_DEFAULT, true);
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9 **surface)
{
    if (!surface)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *surface = m_depthStencil;
    // Having no depth surface is reported as an error with a null result; otherwise the caller has
    // a reference to release.
    if (!m_depthStencil)
        return D3DERR_NOTAVAILABLE;
    m_depthStencil->AddRef();
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9 *surface)
{
    auto *s = static_cast<Surface *>(surface);
    // Null is allowed and unbinds depth. Draws then run without a depth test, and Clear refuses
    // D3DCLEAR_ZBUFFER.
    if (s && (&s->Owner() != this || s->SurfaceKind() != Surface::Kind::Depth))
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_depthStencil = s;
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9 *renderTarget, IDirect3DSurface9 *destination)
{
    auto *src = static_cast<Surface *>(renderTarget);
    auto *dst = static_cast<Surface *>(destination);
    // A straight copy without scaling: both surfaces must have the same size, the source must be a
    // render target and the destination a plain 32-bit surface.
    if (!src || !dst || &src->Owner() != this || &dst->Owner() != this ||
        src->SurfaceKind() != Surface::Kind::RenderTarget || dst->SurfaceKind() != Surface::Kind::Plain ||
        src->Width() != dst->Width() || src->Height() != dst->Height() ||
        (dst->Format() != D3DFMT_A8R8G8B8 && dst->Format() != D3DFMT_X8R8G8B8))
        return D3DERR_INVALIDCALL;
    ContextScope scope(*this);
    if (State() != D3D_OK)
        return State();
    // The pixels go through memory: ReadBack fills the vector from the target, and StoreRows
    // writes it into the plain surface.
    std::vector<uint32_t> pixels;
    src->ReadBack(pixels);
    return dst->StoreRows(pixels) ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::Clear(winshim::DWORD count, const winshim::RECT *rects, winshim::DWORD flags, D3DCOLOR colour, float z,
                      winshim::DWORD)
{
    ContextScope scope(*this);
    if (State() != D3D_OK)
        return State();
    // A depth clear needs a bound depth surface, a nonzero count needs rectangles, and stencil
    // clears are refused.
    if (!m_renderTarget || (count && !rects) || (flags & D3DCLEAR_STENCIL) ||
        ((flags & D3DCLEAR_ZBUFFER) && !m_depthStencil))
        return D3DERR_INVALIDCALL;
    const GLuint framebuffer = m_renderTarget->Framebuffer();
    const winshim::UINT width = m_renderTarget->Width(), height = m_renderTarget->Height();
    GLuint depth = 0;
    if (flags & D3DCLEAR_ZBUFFER) {
        // Yields 0 when the depth surface does not suit the target's size. This is found out
        // before anything is cleared, so a refused call leaves the colours alone too.
        depth = m_depthStencil->DepthBuffer(width, height);
        if (!depth)
            return D3DERR_INVALIDCALL;
    }
    if (!framebuffer)
        return D3DERR_INVALIDCALL;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glClearColor(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
                 ((colour >> 24) & 0xFF) / 255.0f);
    // Depth outside 0..1 is clamped: a z of 1.5 clears to 1.
    glClearDepthf(std::min(1.0f, std::max(0.0f, z)));
    // glClear respects the depth mask. A draw with depth writes switched off leaves the mask
    // false, and the depth clear would then do nothing.
    glDepthMask(GL_TRUE);
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET)
        mask |= GL_COLOR_BUFFER_BIT;
    if (depth)
        mask |= GL_DEPTH_BUFFER_BIT;
    // A count of 0 means the whole target, even if a rectangle pointer was passed.
    if (count == 0) {
        glClear(mask);
    } else {
        glEnable(GL_SCISSOR_TEST);
        for (winshim::DWORD i = 0; i < count; ++i) {
            const winshim::RECT &r = rects[i];
            // Empty or mirrored rectangles are skipped; GL reports an error for a scissor box of
            // negative size.
            if (r.right <= r.left || r.bottom <= r.top)
                continue;
            // GL row y is picture row y here, so top is used without a flip. Edges 10, 20, 110, 70
            // give a box at (10, 20) of 100 by 50.
            glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
            glClear(mask);
        }
        // Left enabled, the last rectangle would also cut off later draws, as neither DrawQuad nor
        // DrawVertices sets the scissor.
        glDisable(GL_SCISSOR_TEST);
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::GetRenderState(winshim::DWORD state, winshim::DWORD *value)
{
    // A state that was not set yields the default from RenderState and is not an error.
    if (!value)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *value = RenderState(state);
    return D3D_OK;
}

// Maps a transform state to its matrix. SetTransform and GetTransform refuse a state that gives
// null here, so the three matrices are the supported ones.
D3DMATRIX *Device::Transform(winshim::DWORD state)
{
    switch (state) {
    case D3DTS_WORLD:
        return &m_world;
    case D3DTS_VIEW:
        return &m_view;
    case D3DTS_PROJECTION:
        return &m_projection;
    default:
        return nullptr;
    }
}

HRESULT Device::SetTransform(winshim::DWORD state, const D3DMATRIX *matrix)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The matrix is copied into the device and multiplied at draw time, so the order of the
    // SetTransform calls does not matter.
    D3DMATRIX *slot = Transform(state);
    if (!matrix || !slot)
        return D3DERR_INVALIDCALL;
    *slot = *matrix;
    return D3D_OK;
}

HRESULT Device::GetTransform(winshim::DWORD state, D3DMATRIX *matrix)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const D3DMATRIX *slot = Transform(state);
    if (!matrix || !slot)
        return D3DERR_INVALIDCALL;
    *matrix = *slot;
    return D3D_OK;
}

HRESULT Device::SetTexture(winshim::DWORD stage, IDirect3DTexture9 *texture)
{
    auto *t = static_cast<Texture *>(texture);
    // Null is allowed and clears the stage; a texture of another device is refused.
    if (stage >= kD3DSamplerCount || (t && &t->Owner() != this))
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Stores the pointer without a reference. Forget clears it from the stages when the texture
    // goes away.
    m_textures[stage] = t;
    return D3D_OK;
}

HRESULT Device::GetTexture(winshim::DWORD stage, IDirect3DTexture9 **texture)
{
    if (stage >= kD3DSamplerCount || !texture)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *texture = m_textures[stage];
    // An empty stage is a success with null, unlike GetRenderTarget; a texture comes with a
    // reference for the caller.
    if (*texture)
        (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetSamplerState(winshim::DWORD sampler, winshim::DWORD type, winshim::DWORD value)
{
    // Direct3D 9 numbers its sampler states from 1 to 13. Of the stored values BindSampler reads
    // just the two filters, so address modes can be set but do not change the picture.
    if (sampler >= kD3DSamplerCount || type == 0 || type >= 14)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_samplerStates[sampler][type] = value;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9 *buffer)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Null unbinds the indices, and DrawIndexedPrimitive then refuses.
    m_indices = static_cast<IndexBuffer *>(buffer);
    return D3D_OK;
}

HRESULT Device::CreatePixelShader(const winshim::DWORD *function, IDirect3DPixelShader9 **shader)
{
    CallRecorder::Record("Direct3D9", "CreatePixelShader");
    if (const HRESULT refused = CreationRefused(shader, "CreatePixelShader"))
        return refused;
    d3d9code::View view;
    // The function must be in the form d3d9code::Read understands, which yields the fragment text
    // and a table of constants. It is parsed before any GL work.
    if (!d3d9code::Read(function, 0, view))
        return D3DERR_INVALIDCALL;
    ContextScope scope(*this);
    // Uses the same vertex text and attribute order as the fixed-function programs, so
    // DrawVertices can feed either kind without a difference.
    const GLuint program = LinkProgram(d3d9code::kVertexText, view.text, kDrawAttributes);
    if (!program)
        return D3DERR_INVALIDCALL;
    glUseProgram(program);
    std::vector<PixelShader::Uniform> floats;
    for (uint32_t i = 0; i < view.header->constantCount; ++i) {
        const d3d9code::Constant &c = view.constants[i];
        const GLint location = glGetUniformLocation(program, c.name);
        // GL gives -1 for a uniform the linked program does not use, so such a constant is left
        // out.
        if (location < 0)
            continue;
        if (c.registerSet == d3d9code::kRegisterSampler) {
            // The program has no owner yet, so it is deleted by hand before the call fails.
            if (c.registerIndex >= kD3DSamplerCount) {
                glDeleteProgram(program);
                return D3DERR_INVALIDCALL;
            }
            // Sampler register n reads texture unit n, the unit BindSampler fills for stage n.
            // This is set once, as the program keeps it.
            glUniform1i(location, static_cast<GLint>(c.registerIndex));
        } else if (c.registerSet == d3d9code::kRegisterFloat4) {
            // Only the location and register range are kept. DrawVertices copies the current
            // values at each draw, so constants may be set before or after the shader is made.
            floats.push_back(PixelShader::Uniform{location, c.registerIndex, c.registerCount, c.columns});
        }
    }
    *shader = new PixelShader(*this, program, std::move(floats));
    return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9 *shader)
{
    auto *s = static_cast<PixelShader *>(shader);
    // Null is allowed and returns drawing to the fixed-function programs.
    if (s && &s->Owner() != this)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_pixelShader = s;
    return D3D_OK;
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9 **shader)
{
    if (!shader)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    *shader = m_pixelShader;
    // No shader is a success with null; otherwise the caller has a reference to release.
    if (*shader)
        (*shader)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetPixelShaderConstantF(winshim::UINT start, const float *data, winshim::UINT count)
{
    // Compares by subtraction because start + count could wrap: 4 + 0xFFFFFFFF is 3 in 32 bits.
    // The first test keeps the subtraction from going below 0.
    if (!data || start > kD3DPixelShaderConstants || count > kD3DPixelShaderConstants - start)
        return D3DERR_INVALIDCALL;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // count is in registers of four floats, so data must hold 4 * count of them. They reach the
    // shader at the next draw.
    std::memcpy(m_psConstants[start], data, sizeof(float) * 4 * count);
    return D3D_OK;
}

} // namespace d3d9impl
