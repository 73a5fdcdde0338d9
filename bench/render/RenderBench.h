/*
 * Times a renderer against a plain EGL/GLES pipeline and prints how many times longer the renderer
 * takes. A benchmark program passes RunRatio a step callback; RunRatio makes one test picture,
 * registers the bare path and the step as two benchmarks, and runs them through a RatioReporter.
 * The reporter stores times by benchmark name, and the ratio is looked up by those same names
 * afterwards. BareEgl does its setup in Open, which has to succeed before Frame is called, and
 * Frame relies on the texture, program and framebuffer bindings that Open leaves in the context.
 */
#pragma once
// What the renderers' benchmarks share: the bare path they compare against,
// on a surfaceless EGL context of its own (three I420 plane uploads of the
// picture, one conversion draw into a target of the window's size and its
// read-back), and a reporter that keeps each run's time for the ratio.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

class BareEgl
{
public:
    BareEgl(int pictureWidth, int pictureHeight, int targetWidth, int targetHeight)
        : m_w(pictureWidth), m_h(pictureHeight), m_tw(targetWidth), m_th(targetHeight)
    {
    }

    bool Open()
    {
        // An extension entry point has to be looked up at run time; null means the EGL library
        // doesn't offer it.
        auto get = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!get)
            return false;
        m_display = get(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (!eglInitialize(m_display, &major, &minor) || !eglBindAPI(EGL_OPENGL_ES_API))
            return false;
        // No config is chosen because the context never gets a window or pbuffer surface: drawing
        // goes to a framebuffer object instead.
        const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        m_context = eglCreateContext(m_display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (m_context == EGL_NO_CONTEXT || !eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context))
            return false;
        // I420 chroma planes have half the width and height: a 1920 x 1080 picture gives 960 x 540
        // for U and V.
        const int sizes[3][2] = {{m_w, m_h}, {m_w / 2, m_h / 2}, {m_w / 2, m_h / 2}};
        glGenTextures(3, m_planes);
        for (int i = 0; i < 3; ++i) {
            glActiveTexture(GL_TEXTURE0 + i);
            glBindTexture(GL_TEXTURE_2D, m_planes[i]);
            // Null data only allocates the storage; Frame fills it with glTexSubImage2D, so
            // allocation stays out of the timed loop.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, sizes[i][0], sizes[i][1], 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                         nullptr);
            // GLES 2 samples textures whose sides aren't powers of two only with a non-mipmap
            // filter and edge clamping; with the default settings a 1920 x 1080 plane would read
            // as black.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        glGenTextures(1, &m_target);
        // Unit 3 keeps the target's binding from replacing one of the planes on units 0 to 2.
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, m_target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_tw, m_th, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &m_framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_target, 0);
        glBindTexture(GL_TEXTURE_2D, 0); // drawn into, never sampled
        m_program = Program();
        glUseProgram(m_program);
        // Sampler s0 reads unit 0 (Y), s1 unit 1 (U) and s2 unit 2 (V). The program must be in use
        // when these uniforms are set.
        const char *names[] = {"s0", "s1", "s2"};
        for (int i = 0; i < 3; ++i)
            glUniform1i(glGetUniformLocation(m_program, names[i]), i);
        glActiveTexture(GL_TEXTURE0);
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        return glGetError() == GL_NO_ERROR && m_program;
    }

    // One picture through the path; out holds the target's pixels.
    void Frame(const uint8_t *i420, uint32_t *out)
    {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context);
        const size_t luma = static_cast<size_t>(m_w) * m_h;
        // U follows Y and V follows U, which is a quarter of the luma size: at 1920 x 1080, U
        // starts at byte 2073600 and V at 2592000.
        const uint8_t *planes[3] = {i420, i420 + luma, i420 + luma * 5 / 4};
        // Rows are tightly packed. The default alignment of 4 would misread a plane whose width
        // isn't a multiple of 4, taking 683-byte rows as 684.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int i = 0; i < 3; ++i) {
            glActiveTexture(GL_TEXTURE0 + i);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, i ? m_w / 2 : m_w, i ? m_h / 2 : m_h, GL_LUMINANCE,
                            GL_UNSIGNED_BYTE, planes[i]);
        }
        // Four vertices of x, y, s, t, hence the 16-byte stride and the texture coordinates at
        // quad + 2. The picture's first row (t = 0) lands at y = -1, the row glReadPixels returns
        // first, so the output isn't flipped.
        static const GLfloat quad[] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glViewport(0, 0, m_tw, m_th);
        // With no buffer bound, the attribute pointers below are taken as client memory addresses.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, quad);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, quad + 2);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // The read-back waits for the draw to finish, so the measured time includes the rendering.
        // The buffer must hold target width x height 32-bit pixels.
        glReadPixels(0, 0, m_tw, m_th, GL_BGRA_EXT, GL_UNSIGNED_BYTE, out);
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
        static const char vertex[] = "attribute vec2 aPos; attribute vec2 aTex; varying vec2 vTex;\n"
                                     "void main() { gl_Position = vec4(aPos, 0.0, 1.0); vTex = aTex; }\n";
        // Expands limited-range luma: with neutral chroma, 16 comes out near 0 and 235 near 1.
        // Values outside 0 to 1 are clamped when stored in the 8-bit target.
        static const char fragment[] =
            "precision highp float; uniform sampler2D s0, s1, s2; varying vec2 vTex;\n"
            "void main() {\n"
            "  float y = 1.1643 * (texture2D(s0, vTex).r - 0.0625);\n"
            "  float u = texture2D(s1, vTex).r - 0.5, v = texture2D(s2, vTex).r - 0.5;\n"
            "  gl_FragColor = vec4(y + 1.5958 * v, y - 0.39173 * u - 0.81290 * v, y + 2.017 * u, 1.0);\n"
            "}\n";
        GLuint p = glCreateProgram();
        glAttachShader(p, Compile(GL_VERTEX_SHADER, vertex));
        glAttachShader(p, Compile(GL_FRAGMENT_SHADER, fragment));
        // Locations take effect at link time, so they are bound before it; Frame feeds attributes
        // 0 and 1 by number.
        glBindAttribLocation(p, 0, "aPos");
        glBindAttribLocation(p, 1, "aTex");
        glLinkProgram(p);
        GLint ok = 0;
        // A shader that failed to compile also fails the link, so this one check covers both; the
        // 0 returned makes Open fail.
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        return ok ? p : 0;
    }

    int m_w, m_h, m_tw, m_th;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    GLuint m_planes[3] = {}, m_target = 0, m_framebuffer = 0, m_program = 0;
};

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // Aggregates and failed runs are not recorded, and a later run of the same name replaces
        // the earlier time. Times are in the benchmark's own unit, so both sides of a ratio must
        // use the same one.
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    // The ratio of the two runs' times, 0 when either is missing.
    double Ratio(const std::string &measured, const std::string &baseline) const
    {
        const auto a = times.find(measured), b = times.find(baseline);
        // For example, 12 ms measured over an 8 ms baseline gives 1.5; a zero baseline also gives
        // 0, which avoids the division.
        return a != times.end() && b != times.end() && b->second > 0 ? a->second / b->second : 0;
    }
    std::map<std::string, double> times;
};

// An I420 picture of the size with bytes that vary.
inline std::vector<uint8_t> BenchPicture(int width, int height)
{
    // One luma byte plus half a byte of chroma per pixel: 3110400 bytes at 1920 x 1080. Both sides
    // should be even, as the planes are halved.
    std::vector<uint8_t> v(size_t(width) * height * 3 / 2);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint8_t>(i * 131 + 7);
    return v;
}

// The renderer's step (one picture in and shown; false when refused) is
// timed after one untimed call, which makes the resources; the bare path
// of the same sizes runs first. Prints the ratio with the label.
template <class Step>
int RunRatio(int argc, char **argv, const std::string &name, int width, int height, int targetWidth,
             int targetHeight, Step &&step, const char *label)
{
    const std::vector<uint8_t> picture = BenchPicture(width, height);
    // The lambdas capture by reference, which holds because the benchmarks run before this
    // function returns.
    benchmark::RegisterBenchmark("egl/upload_convert_readback", [&](benchmark::State &state) {
        std::vector<uint32_t> out(size_t(targetWidth) * targetHeight);
        // Context and resources are made before the loop, so only Frame is timed.
        BareEgl egl(width, height, targetWidth, targetHeight);
        if (!egl.Open()) {
            state.SkipWithError("no surfaceless EGL display");
            return;
        }
        for (auto _ : state) {
            egl.Frame(picture.data(), out.data());
            benchmark::ClobberMemory();
        }
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark((name + "/InputFrame+ShowRegion").c_str(), [&](benchmark::State &state) {
        // The library may call this function several times while it settles the iteration count,
        // so the untimed step can run more than once.
        if (!step(picture)) {
            state.SkipWithError("the renderer refused the first picture");
            return;
        }
        for (auto _ : state)
            if (!step(picture)) {
                state.SkipWithError("a picture was refused");
                break;
            }
    })->Unit(benchmark::kMillisecond)->UseRealTime();
    // Removes the flags it recognises from argv; whatever is left over ends the program before
    // anything runs.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ratio =
        reporter.Ratio(name + "/InputFrame+ShowRegion/real_time", "egl/upload_convert_readback/real_time");
    // The ratio is 0, and no line is printed, when a filter or an error left either benchmark
    // without a time.
    if (ratio > 0)
        std::printf("\nRatio (same run; %s): %s / bare EGL = %.2f\n", label, name.c_str(), ratio);
    benchmark::Shutdown();
    return 0;
}
