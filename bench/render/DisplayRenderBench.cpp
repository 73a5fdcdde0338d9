// A 1080p I420 frame shown in a 1080p window through DisplayRender's
// Direct3D renderer (DR_InputFrame + DR_ShowRegion over the Direct3D
// stand-in), as a ratio to the bare EGL path in the same run: three plane
// uploads, one conversion draw and the same read-back.
#include "DisplayRender/DisplayRender.h"
#include "winshim/Window.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080;

std::vector<uint8_t> Frame()
{
    std::vector<uint8_t> v(size_t(kW) * kH * 3 / 2);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint8_t>(i * 131 + 7);
    return v;
}

const char kVertex[] = "attribute vec2 aPos; attribute vec2 aTex; varying vec2 vTex;\n"
                       "void main() { gl_Position = vec4(aPos, 0.0, 1.0); vTex = aTex; }\n";
const char kFragment[] = "precision highp float; uniform sampler2D s0, s1, s2; varying vec2 vTex;\n"
                         "void main() {\n"
                         "  float y = 1.1643 * (texture2D(s0, vTex).r - 0.0625);\n"
                         "  float u = texture2D(s1, vTex).r - 0.5, v = texture2D(s2, vTex).r - 0.5;\n"
                         "  gl_FragColor = vec4(y + 1.5958 * v, y - 0.39173 * u - 0.81290 * v, y + 2.017 * u, 1.0);\n"
                         "}\n";

// The bare path on a context of its own.
class BareEgl
{
public:
    bool Open()
    {
        auto get = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!get)
            return false;
        m_display = get(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (!eglInitialize(m_display, &major, &minor) || !eglBindAPI(EGL_OPENGL_ES_API))
            return false;
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        m_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (m_context == EGL_NO_CONTEXT || !eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context))
            return false;
        const int sizes[3][2] = {{kW, kH}, {kW / 2, kH / 2}, {kW / 2, kH / 2}};
        glGenTextures(3, m_planes);
        for (int i = 0; i < 3; ++i) {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(GL_TEXTURE_2D, m_planes[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, sizes[i][0], sizes[i][1], 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                         nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        glGenTextures(1, &m_target);
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, m_target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_target, 0);
        glBindTexture(GL_TEXTURE_2D, 0); // drawn into, never sampled
        m_program = Program();
        glUseProgram(m_program);
        const char *names[] = {"s0", "s1", "s2"};
        for (int i = 0; i < 3; ++i)
            glUniform1i(glGetUniformLocation(m_program, names[i]), i);
        glActiveTexture(GL_TEXTURE0);
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        return glGetError() == GL_NO_ERROR && m_program;
    }

    void Frame(const uint8_t *i420, uint32_t *out)
    {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
        const uint8_t *planes[3] = {i420, i420 + kW * kH, i420 + kW * kH * 5 / 4};
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int i = 0; i < 3; ++i) {
            glActiveTexture(GL_TEXTURE0 + i);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, i ? kW / 2 : kW, i ? kH / 2 : kH, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                            planes[i]);
        }
        static const GLfloat quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glViewport(0, 0, kW, kH);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, quad);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, quad + 2);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glReadPixels(0, 0, kW, kH, GL_BGRA_EXT, GL_UNSIGNED_BYTE, out);
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }

private:
    static GLuint Compile(GLenum type, const char *text)
    {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        return s;
    }
    static GLuint Program()
    {
        GLuint p = glCreateProgram();
        glAttachShader(p, Compile(GL_VERTEX_SHADER, kVertex));
        glAttachShader(p, Compile(GL_FRAGMENT_SHADER, kFragment));
        glBindAttribLocation(p, 0, "aPos");
        glBindAttribLocation(p, 1, "aTex");
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        return ok ? p : 0;
    }

    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    GLuint m_planes[3] = {}, m_target = 0, m_framebuffer = 0, m_program = 0;
};

void Bare(benchmark::State &state)
{
    static const std::vector<uint8_t> frame = Frame();
    std::vector<uint32_t> out(size_t(kW) * kH);
    BareEgl egl;
    if (!egl.Open()) {
        state.SkipWithError("no surfaceless EGL display");
        return;
    }
    for (auto _ : state) {
        egl.Frame(frame.data(), out.data());
        benchmark::ClobberMemory();
    }
}

void DisplayRender(benchmark::State &state)
{
    static const std::vector<uint8_t> frame = Frame();
    winshim::testing::ResetMonitors(kW, kH);
    const DR_HWND window = winshim::testing::CreateVirtualWindow({0, 0, kW, kH}, true);
    const DR_PORT port = DR_CreatePort();
    if (!port || DR_InitPort(port, 0x4, 1, 0) != 1 || DR_CreateRegion(port, 0, 0) != 1) {
        state.SkipWithError("no Direct3D port");
        return;
    }
    // The first show finds the window; the next frame makes its resources.
    DR_InputFrame(port, frame.data(), kW, kH, nullptr);
    DR_ShowRegion(port, 0, window);
    for (auto _ : state) {
        if (DR_InputFrame(port, frame.data(), kW, kH, nullptr) != 1 || DR_ShowRegion(port, 0, window) != 1) {
            state.SkipWithError("a frame was refused");
            break;
        }
    }
    DR_DestroyPort(port);
    winshim::DestroyWindow(window);
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::RegisterBenchmark("egl/upload_convert_readback", Bare)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("DisplayRender/InputFrame+ShowRegion", DisplayRender)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto a = reporter.times.find("DisplayRender/InputFrame+ShowRegion/real_time");
    const auto b = reporter.times.find("egl/upload_convert_readback/real_time");
    if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
        std::printf("\nRatio (same run; 1080p I420 into a 1080p window): DisplayRender / bare EGL = %.2f   "
                    "(goal: within 2)\n",
                    a->second / b->second);
    benchmark::Shutdown();
    return 0;
}
