// The shader-compiler stand-in: GLSL ES texts compiled and linked on a
// private GL context, returned as compiled code with their constant table.
#include "d3d9/d3dcompiler.h"

#include "callrecorder/CallRecorder.h"
#include "d3d9/D3D9Internal.h"
#include "d3d9/ShaderCode.h"

#include <EGL/eglext.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The vector is never resized after construction, so the pointer handed out stays good for as long
// as the blob lives.
class Blob final : public winshim::RefCounted<ID3DBlob>
{
public:
    explicit Blob(std::vector<uint8_t> data) : m_data(std::move(data)) {}
    void *GetBufferPointer() override { return m_data.data(); }
    size_t GetBufferSize() override { return m_data.size(); }

private:
    std::vector<uint8_t> m_data;
};

// The terminating zero is part of the blob and of its size: "abc" gives 4 bytes, so a caller can
// print the pointer as a C string.
ID3DBlob *TextBlob(const std::string &text)
{
    std::vector<uint8_t> data(text.begin(), text.end());
    data.push_back(0);
    return new Blob(std::move(data));
}

// D3DCompile pastes the entry name into the shader text, so only a plain name of 1 to 63
// characters passes; null, empty and a leading digit are refused. The casts matter: the character
// tests are undefined for negative char values.
bool Identifier(const char *name)
{
    if (!name || !(std::isalpha(static_cast<unsigned char>(*name)) || *name == '_'))
        return false;
    for (const char *p = name; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '_')
            return false;
    return std::strlen(name) < 64;
}

// Only an exact match passes. The profile just opens the gate: the text is compiled the same way
// for all four.
bool PixelProfile(const char *target)
{
    if (!target)
        return false;
    for (const char *p : {"ps_2_0", "ps_2_a", "ps_2_b", "ps_3_0"})
        if (std::strcmp(target, p) == 0)
            return true;
    return false;
}

// Where the name first appears as a whole word in the text.
size_t FirstUse(const std::string &text, const std::string &name)
{
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // A hit inside a longer word is passed over: for "tint" in "tinted = tint;" the hit at 0 is
    // followed by 'e', so the search goes on and returns 9.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const bool before = at == 0 || !word(text[at - 1]);
        const bool after = at + name.size() >= text.size() || !word(text[at + name.size()]);
        if (before && after)
            return at;
    }
    // A name that is not found sorts behind all those that are.
    return text.size();
}

// One active uniform. The position is only the sort key; count is the array length (1 for a single
// value) and becomes the number of registers.
struct Found {
    std::string name;
    size_t position;
    uint32_t set, count, columns;
};

// The private context, made once; used under the mutex only.
std::mutex g_mutex;
// A failed creation leaves this at EGL_NO_CONTEXT, so the next compile tries again; once made, the
// context is kept for later compiles.
EGLContext g_context = EGL_NO_CONTEXT;

class PrivateContext
{
public:
    PrivateContext()
    {
        m_display = d3d9impl::Display();
        if (m_display == EGL_NO_DISPLAY)
            return;
        if (g_context == EGL_NO_CONTEXT) {
            const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
            g_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        }
        if (g_context == EGL_NO_CONTEXT)
            return;
        // Has to be read before the switch below, which replaces it.
        m_previous = eglGetCurrentContext();
        m_ready = eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, g_context) == EGL_TRUE;
    }
    ~PrivateContext()
    {
        // With no earlier context this leaves the thread without one. That frees the private
        // context for the next compile, which may run on another thread: a context can be current
        // on one thread at a time.
        if (m_ready)
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_previous);
    }
    bool Ready() const { return m_ready; }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_previous = EGL_NO_CONTEXT;
    bool m_ready = false;
};

// The constants of a linked program, in the order they appear in the text.
bool ReadConstants(GLuint program, const std::string &text, std::vector<Found> &out, std::string &error)
{
    // Only uniforms the linker kept are listed; one that is declared but has no effect on the
    // result may get no register.
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char name[128] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        std::string n = name;
        // GL reports an array under its first element: "weights[0]" becomes "weights", the name a
        // caller looks up.
        if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0)
            n.resize(n.size() - 3);
        // BuildCode copies the name with its terminating zero into a field of kNameBytes, so the
        // longest name is one byte shorter.
        if (n.size() >= d3d9code::kNameBytes) {
            error = "constant name too long: " + n;
            return false;
        }
        Found f{n, FirstUse(text, n), d3d9code::kRegisterFloat4, static_cast<uint32_t>(std::max(size, 1)), 1};
        switch (type) {
        case GL_FLOAT:
            break;
        case GL_FLOAT_VEC2:
            f.columns = 2;
            break;
        case GL_FLOAT_VEC3:
            f.columns = 3;
            break;
        case GL_FLOAT_VEC4:
            f.columns = 4;
            break;
        case GL_SAMPLER_2D:
            f.set = d3d9code::kRegisterSampler;
            break;
        // One uniform of another type, such as a mat4 or an int, fails the whole compile.
        default:
            error = "constant type not supported: " + n;
            return false;
        }
        out.push_back(f);
    }
    // Registers are handed out in this order. GL promises no order of its own, so sorting by the
    // text keeps the numbers the same from one driver to another.
    std::stable_sort(out.begin(), out.end(), [](const Found &a, const Found &b) { return a.position < b.position; });
    return true;
}

// The code is the header, then the constant records, then the zero-terminated text, filled with
// zeros to a multiple of 4.
std::vector<uint8_t> BuildCode(const std::string &text, const std::vector<Found> &constants)
{
    uint32_t nextFloat = 0, nextSampler = 0;
    std::vector<d3d9code::Constant> records;
    for (const Found &f : constants) {
        d3d9code::Constant c;
        std::memset(&c, 0, sizeof c);
        std::memcpy(c.name, f.name.c_str(), f.name.size() + 1);
        c.registerSet = f.set;
        c.registerCount = f.count;
        c.columns = f.columns;
        // Floats and samplers are numbered apart, and an array takes one register per element:
        // vec4 a[3], sampler2D s, vec2 b give a float registers 0 to 2, s sampler 0 and b float
        // register 3.
        uint32_t &next = f.set == d3d9code::kRegisterSampler ? nextSampler : nextFloat;
        c.registerIndex = next;
        next += f.count;
        records.push_back(c);
    }
    const size_t textBytes = text.size() + 1;
    // A text of 10 characters takes 11 bytes with its zero and is padded to 12; the header gets 11
    // as the text size, while the total counts 12.
    const size_t padded = (textBytes + 3) / 4 * 4;
    const size_t total = sizeof(d3d9code::Header) + records.size() * sizeof(d3d9code::Constant) + padded;
    std::vector<uint8_t> code(total, 0);
    const d3d9code::Header header{d3d9code::kMagic, static_cast<uint32_t>(total), static_cast<uint32_t>(textBytes),
                                  static_cast<uint32_t>(records.size())};
    std::memcpy(code.data(), &header, sizeof header);
    if (!records.empty())
        std::memcpy(code.data() + sizeof header, records.data(), records.size() * sizeof(d3d9code::Constant));
    std::memcpy(code.data() + sizeof header + records.size() * sizeof(d3d9code::Constant), text.c_str(), textBytes);
    return code;
}

} // namespace

extern "C" HRESULT D3DCompile(const void *source, size_t sourceSize, const char *, const void *defines, void *include,
                              const char *entry, const char *target, winshim::UINT, winshim::UINT, ID3DBlob **code,
                              ID3DBlob **errors)
{
    CallRecorder::Record("D3DCompiler", "D3DCompile",
                         CallRecorder::Args(CallRecorder::Quote(entry), CallRecorder::Quote(target)));
    if (code)
        *code = nullptr;
    if (errors)
        *errors = nullptr;
    // Each refusal leaves the code null and, when asked for, a message blob that the caller
    // releases.
    auto fail = [&](const std::string &message, HRESULT result) {
        if (errors)
            *errors = TextBlob(message);
        return result;
    };
    if (!code || !source || sourceSize == 0)
        return fail("no source or no place for the code", D3DERR_INVALIDCALL);
    if (defines || include)
        return fail("macros and include handlers are not supported", E_NOTIMPL);
    if (!Identifier(entry))
        return fail("the entry point is not a name", E_FAIL);
    if (!PixelProfile(target))
        return fail(std::string("unsupported target: ") + (target ? target : "(null)"), E_FAIL);

    const char *text = static_cast<const char *>(source);
    // The size may count a terminating zero. The copy stops there, or the main added below would
    // sit behind it and be cut off by c_str().
    std::string full(text, strnlen(text, sourceSize));
    // GLSL ES starts at main, so the entry point is called from one. The leading newline keeps
    // main out of a // comment that ends the source.
    full += "\nvoid main() { ";
    full += entry;
    full += "(); }\n";

    // Locked before the context is made, so the destructor puts the earlier context back before
    // another thread may enter.
    std::lock_guard<std::mutex> lock(g_mutex);
    PrivateContext context;
    if (!context.Ready())
        return fail("no GL context for compiling", E_FAIL);
    static const char *const attributes[3] = {"aPosition", "aColour", "aTexCoord"};
    std::string log;
    // Linking finds the errors and the active uniforms; what the caller gets is the text, not this
    // program.
    const GLuint program = d3d9impl::LinkProgram(d3d9code::kVertexText, full.c_str(), attributes, &log);
    if (!program)
        return fail(log.empty() ? std::string("compile failed") : log, E_FAIL);
    std::vector<Found> constants;
    std::string error;
    // The result is tested only after the program is deleted, so both outcomes free it while the
    // context is still current.
    const bool read = ReadConstants(program, full, constants, error);
    glDeleteProgram(program);
    if (!read)
        return fail(error, E_FAIL);
    if (constants.size() > d3d9code::kMaxConstants)
        return fail("too many constants", E_FAIL);
    *code = new Blob(BuildCode(full, constants));
    return D3D_OK;
}
